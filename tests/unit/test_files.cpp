// The file primitives: handle slots and their limit, open results, names across case,
// devices, sharing and byte locks within and between processes, temporary files, work
// files, file names and path lists, the module search and exec.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/error_trap.h"

using namespace vok;

namespace {

std::string slurp(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}
void put(const std::string& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

struct FilesTest : ::testing::Test {
    std::string dir;
    void SetUp() override {
        char t[] = "/tmp/vokfilesXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { std::system(("rm -rf " + dir).c_str()); }
    std::string at(const std::string& name) const { return dir + "/" + name; }
};

// Runs fn in a child process; -> its exit status.
template <class F> int in_child(F fn) {
    std::fflush(nullptr);  // the child must not write the parent's buffered output again
    pid_t pid = fork();
    if (pid == 0) _exit(fn());
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST_F(FilesTest, SlotsAreHandedOutInOrderThenReusedAndLimited) {
    rlimit rl;
    getrlimit(RLIMIT_NOFILE, &rl);
    if (rl.rlim_cur < 600) {
        rl.rlim_cur = rl.rlim_max < 600 ? rl.rlim_max : 600;
        setrlimit(RLIMIT_NOFILE, &rl);
    }
    put(at("f"), "x");
    std::string f = at("f");
    // Before all 500 slots have been used once, a closed slot is not taken again.
    int a = fh_open(f.c_str(), "rs");
    ASSERT_GE(a, 1000);
    ASSERT_EQ(fh_close(a), 0);
    int b = fh_open(f.c_str(), "rs");
    EXPECT_EQ(b, a + 1);
    std::vector<int> open{b};
    for (;;) {
        auto e = test::catch_vok_error([&] { open.push_back(fh_open(f.c_str(), "rs")); });
        if (e) {
            EXPECT_EQ(e->code, 80);
            break;
        }
        ASSERT_GE(open.back(), 1000) << "open failed after " << open.size();
        ASSERT_LT(open.size(), 600u);
    }
    // The last slot handed out for the first time was 1499; the open after it took the
    // slot closed at the start, and the one after that raised error 80.
    EXPECT_EQ(open[open.size() - 2], 1499);
    EXPECT_EQ(open.back(), a);
    EXPECT_EQ(fh_open_count(), 500);
    // Now the lowest free slot is taken.
    fh_close(1200);
    fh_close(1100);
    EXPECT_EQ(fh_open(f.c_str(), "rs"), 1100);
    EXPECT_EQ(fh_open(f.c_str(), "rs"), 1200);
    for (int h = 1000; h < 1500; ++h) fh_close(h);
    EXPECT_EQ(fh_open_count(), 0);
    EXPECT_EQ(fh_open(f.c_str(), "rs"), 1000);
    fh_close(1000);
}

TEST_F(FilesTest, NoFileHandleDoesNothing) {
    char buf[4] = "abc";
    EXPECT_EQ(fh_read(kNoFile, 3, buf), 0u);
    EXPECT_STREQ(buf, "abc");
    EXPECT_EQ(fh_write(kNoFile, 3, buf), 0u);
    EXPECT_EQ(fh_seek(kNoFile, 2, 0), 0);
    EXPECT_EQ(fh_close(kNoFile), 0);
    EXPECT_EQ(fh_lock(kNoFile, 0, 10), 0);
}

TEST_F(FilesTest, BadHandleNumbersAndLockModes) {
    char buf[4];
    struct Case { int h; } cases[] = {{0}, {999}, {1500}, {-2}, {65535}};
    for (auto c : cases) {
        for (auto fn : std::vector<std::function<void()>>{
                 [&] { fh_read(c.h, 1, buf); }, [&] { fh_write(c.h, 1, buf); },
                 [&] { fh_seek(c.h, 0, 0); }, [&] { fh_close(c.h); }, [&] { fh_lock(c.h, 0, 1); }}) {
            auto e = test::catch_vok_error(fn);
            ASSERT_TRUE(e.has_value()) << c.h;
            EXPECT_EQ(e->code, 2);
            EXPECT_EQ(e->operand, "Invalid Internal Handle");
        }
    }
    put(at("f"), "x");
    int h = fh_open(at("f").c_str(), "rw");
    for (int mode : {2, -1, 7}) {
        auto e = test::catch_vok_error([&] { fh_lock(h, mode, 1); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->operand, "Lock_File");
    }
    fh_close(h);
    // A closed slot's number fails quietly like a closed file.
    EXPECT_EQ(fh_read(h, 1, buf), 0u);
    EXPECT_EQ(fh_seek(h, 0, 0), -1);
}

TEST_F(FilesTest, OpenResults) {
    put(at("data.txt"), "hello");
    mkdir(at("sub").c_str(), 0755);
    struct Case { std::string name; const char* modes; int expect; } cases[] = {
        {at("missing.dbf"), "rs", 0},
        {at("nodir/missing.dbf"), "rs", -1},
        {at("nodir/new.dbf"), "c", -1},
        {at("data.txt/x"), "rs", -1},
        {at("sub"), "rs", -1},
        {at("sub"), "c", -1},
        {"", "rs", -1},
    };
    for (auto& c : cases) EXPECT_EQ(fh_open(c.name.c_str(), c.modes), c.expect) << c.name << " " << c.modes;
    int h = fh_open(at("data.txt").c_str(), "RS");
    ASSERT_GE(h, 1000);
    char buf[16] = {};
    EXPECT_EQ(fh_read(h, 16, buf), 5u);
    EXPECT_STREQ(buf, "hello");
    EXPECT_EQ(fh_write(h, 1, "x"), 0u);  // no write access asked for
    EXPECT_EQ(fh_seek(h, 2, 0), 5);
    EXPECT_EQ(fh_seek(h, 9, 1), 1);      // another whence counts as 0
    EXPECT_EQ(fh_seek(h, 1, 2), 3);
    fh_close(h);
}

TEST_F(FilesTest, CreateWriteAndNamesAcrossCase) {
    int h = fh_open(at("New.Dbf").c_str(), "c");
    ASSERT_GE(h, 1000);
    EXPECT_EQ(fh_write(h, 6, "abcdef"), 6u);
    fh_close(h);
    EXPECT_EQ(slurp(at("New.Dbf")), "abcdef");
    // An existing file is found whatever the case of the name and the "\" separators.
    std::string dos = dir + "\\NEW.DBF";
    h = fh_open(dos.c_str(), "rws");
    ASSERT_GE(h, 1000);
    fh_close(h);
    EXPECT_EQ(fh_open_exact(at("NEW.DBF").c_str(), "rws"), 0);
    // Creating under another case truncates the existing file instead of making a twin.
    h = fh_open(at("NEW.DBF").c_str(), "c");
    ASSERT_GE(h, 1000);
    fh_close(h);
    EXPECT_EQ(slurp(at("New.Dbf")), "");
    struct stat st;
    EXPECT_NE(stat(at("NEW.DBF").c_str(), &st), 0);
    // Directories are matched part by part.
    mkdir(at("Data").c_str(), 0755);
    put(at("Data/Cust.dbf"), "c");
    char out[256];
    ASSERT_TRUE(fh_os_name((dir + "\\DATA\\CUST.DBF").c_str(), out, sizeof out, true));
    EXPECT_EQ(std::string(out), at("Data/Cust.dbf"));
    EXPECT_FALSE(fh_os_name(at("DATA/none.dbf").c_str(), out, sizeof out, true));
    ASSERT_TRUE(fh_os_name(at("DATA/none.dbf").c_str(), out, sizeof out, false));
    EXPECT_EQ(std::string(out), at("Data/none.dbf"));
    EXPECT_FALSE(fh_os_name(at("DATA/CUST.DBF").c_str(), out, 8, true));
}

TEST_F(FilesTest, DevicesOpenLikeFiles) {
    // Two outputs sent to the null device at once must both open, also for "c".
    int a = fh_open("/dev/null", "c");
    int b = fh_open("/dev/null", "c");
    EXPECT_GE(a, 1000);
    EXPECT_GE(b, 1000);
    EXPECT_EQ(fh_write(b, 3, "abc"), 3u);
    fh_close(a);
    fh_close(b);
}

TEST_F(FilesTest, SharingWithinOneProcess) {
    put(at("t.dbf"), "0123456789");
    std::string f = at("t.dbf");
    struct Case { const char* first; const char* second; bool second_opens; } cases[] = {
        {"rw", "rw", false}, {"rw", "rs", false}, {"rs", "rw", false},
        {"rs", "rws", true}, {"rws", "rs", true},
    };
    for (auto c : cases) {
        int a = fh_open(f.c_str(), c.first);
        ASSERT_GE(a, 1000);
        int b = fh_open(f.c_str(), c.second);
        EXPECT_EQ(b >= 1000, c.second_opens) << c.first << " then " << c.second;
        if (b > 0) fh_close(b);
        fh_close(a);
    }
    // A create refused because another handle holds the file leaves the file intact.
    int a = fh_open(f.c_str(), "rws");
    EXPECT_EQ(fh_open(f.c_str(), "c"), -1);
    EXPECT_EQ(slurp(f), "0123456789");
    fh_close(a);
}

// A handle that reads through a mapping of its file gives what pread gives, bytes and count,
// while another descriptor (as another program would) changes, grows, cuts and zeroes the
// file under it, and while the handle itself writes and cuts it: after each change, reads
// at offsets around the first page, the old end, the new end and far past it.
TEST_F(FilesTest, MappedReadsGiveWhatPreadGives) {
    const std::string f = at("m.dbf");
    put(f, std::string(100000, 'x'));
    const int h = fh_open(f.c_str(), "rws");
    ASSERT_GE(h, 1000);
    fh_map_reads(h);
    const int other = ::open(f.c_str(), O_RDWR);
    ASSERT_GE(other, 0);
    const auto write_other = [&](std::int64_t at, const std::string& bytes) {
        ASSERT_EQ(::pwrite(other, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as written", [] {}},
        {"bytes changed by another", [&] { write_other(4000, std::string(200, 'y')); }},
        {"grown past the mapping", [&] { write_other(3 << 20, "tail"); }},
        {"cut far below the end", [&] { ASSERT_EQ(::ftruncate(other, 10000), 0); }},
        {"cut inside the first page", [&] { ASSERT_EQ(::ftruncate(other, 1000), 0); }},
        {"grown again", [&] { write_other(20000, std::string(5000, 'z')); }},
        {"last byte zero", [&] { write_other(24999, std::string(1, '\0')); }},
        {"own write past the end", [&] { EXPECT_EQ(fh_write_at(h, 30000, 3, "abc"), 3u); }},
        {"own cut", [&] { EXPECT_EQ(fh_truncate(h, 4500), 0); }},
    };
    const std::int64_t offsets[] = {0, 990, 4000, 4490, 9990, 20000, 24990, 29999, 50000, 3 << 20};
    const std::uint32_t sizes[] = {1, 10, 42, 1024};
    for (const Step& step : steps) {
        step.change();
        for (std::int64_t offset : offsets)
            for (std::uint32_t n : sizes) {
                char got[1024], want[1024];
                std::memset(got, '?', sizeof got);
                std::memset(want, '?', sizeof want);
                const ssize_t expected = ::pread(other, want, n, offset);
                const std::uint32_t read = fh_read_at(h, offset, n, got);
                ASSERT_EQ(static_cast<ssize_t>(read), std::max<ssize_t>(expected, 0)) << step.what << " at " << offset << ", " << n;
                EXPECT_EQ(std::string(got, read), std::string(want, read)) << step.what << " at " << offset << ", " << n;
            }
    }
    ::close(other);
    fh_close(h);
}

// Makes the process's resident memory peak `bytes` above where it is now, and leaves it
// where it was: room below the peak for scattered chunks.
void raise_resident_peak(std::size_t bytes) {
    void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    std::memset(p, 1, bytes);
    ::munmap(p, bytes);
}

// The process's resident memory now and at its peak, in bytes.
std::int64_t resident_now() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}
std::int64_t resident_peak() {
    struct rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return static_cast<std::int64_t>(u.ru_maxrss) * 1024;
}

// Reads through the mappings of two files larger than what the mappings keep in memory at
// once: walks in order (which move the chunks served from the mapping along and release the
// ones left behind), backwards, across chunk ends and jumping about (left to pread, or served
// from scattered chunks when the handles allow them and the peak leaves room), the two
// handles taking turns, give what pread gives while another descriptor changes bytes in
// chunks served and not, cuts a file below the chunks just served, grows it and zeroes its
// end, and while a handle writes past its end and cuts its file.
TEST_F(FilesTest, MappedReadsThroughLargerFilesGiveWhatPreadGives) {
    raise_resident_peak(std::size_t{8} << 20);
    for (const bool scatter : {false, true}) {
    SCOPED_TRACE(scatter ? "scattered chunks" : "no scattered chunks");
    struct File {
        std::string name;
        int h = 0, other = -1;
    } files[] = {{at("big.dbf")}, {at("big.vtx")}};
    const std::size_t sizes[] = {1500000, 1000000};
    for (int i = 0; i < 2; ++i) {
        std::string bytes(sizes[i], ' ');
        for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = static_cast<char>('A' + (k * 7 + i) % 26);
        put(files[i].name, bytes);
        files[i].h = fh_open(files[i].name.c_str(), "rws");
        ASSERT_GE(files[i].h, 1000);
        fh_map_reads(files[i].h, scatter);
        files[i].other = ::open(files[i].name.c_str(), O_RDWR);
        ASSERT_GE(files[i].other, 0);
    }
    const auto write_other = [&](int i, std::int64_t at, const std::string& bytes) {
        ASSERT_EQ(::pwrite(files[i].other, bytes.data(), bytes.size(), at), static_cast<ssize_t>(bytes.size()));
    };
    struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"as written", [] {}},
        {"bytes changed all over by another", [&] {
             for (std::int64_t at = 0; at < 1500000; at += 50000) write_other(at % 2, at % 1000000, std::string(100, 'y'));
         }},
        {"grown by another", [&] { write_other(0, 2500000, std::string(70000, 'z')); }},
        {"end zeroed by another", [&] { write_other(1, 990000, std::string(10000, '\0')); }},
        {"own write past the end", [&] { EXPECT_EQ(fh_write_at(files[1].h, 1200000, 3, "abc"), 3u); }},
        {"own cut", [&] { EXPECT_EQ(fh_truncate(files[1].h, 300000), 0); }},
        {"cut by another below the chunks read last", [&] { ASSERT_EQ(::ftruncate(files[0].other, 700000), 0); }},
    };
    // The reads of each walk: offset and size.
    std::vector<std::pair<std::int64_t, std::uint32_t>> in_order, backwards, across, jumping;
    for (std::int64_t at = 0; at < 2600000; at += 1000) in_order.emplace_back(at, 1024);
    for (std::int64_t at = 2600000; at >= 0; at -= 4096) backwards.emplace_back(at, 42);
    for (std::int64_t at = 65536; at < 2600000; at += 65536) across.emplace_back(at - 21, 42);
    std::uint32_t seed = 12345;
    for (int k = 0; k < 2000; ++k) {
        seed = seed * 1103515245u + 12345u;
        jumping.emplace_back(static_cast<std::int64_t>(seed % 2600000), 1 + seed % 1024);
    }
    const std::vector<std::pair<std::int64_t, std::uint32_t>>* walks[] = {&in_order, &backwards, &across, &jumping};
    for (const Step& step : steps) {
        step.change();
        for (const auto* walk : walks)
            for (std::size_t k = 0; k < walk->size(); ++k) {
                const File& f = files[k % 2];
                const auto [offset, n] = (*walk)[k];
                char got[1024], want[1024];
                std::memset(got, '?', sizeof got);
                std::memset(want, '?', sizeof want);
                const ssize_t expected = ::pread(f.other, want, n, offset);
                const std::uint32_t read = fh_read_at(f.h, offset, n, got);
                ASSERT_EQ(static_cast<ssize_t>(read), std::max<ssize_t>(expected, 0)) << step.what << ": " << f.name << " at " << offset << ", " << n;
                ASSERT_EQ(std::string(got, read), std::string(want, read)) << step.what << ": " << f.name << " at " << offset << ", " << n;
            }
    }
    for (const File& f : files) {
        ::close(f.other);
        fh_close(f.h);
    }
    }
}

// Jumping reads served from scattered chunks keep the process's resident memory below the
// peak it had: a file larger than the room below the peak, read all over, leaves the peak
// where it was (each chunk of it read would otherwise stay resident), and the bytes are the
// file's.
TEST_F(FilesTest, ScatteredChunksStayBelowTheResidentPeak) {
    const std::string f = at("scattered.dbf");
    const std::size_t size = std::size_t{12} << 20;
    std::string bytes(size, ' ');
    for (std::size_t k = 0; k < size; ++k) bytes[k] = static_cast<char>('a' + k % 23);
    put(f, bytes);
    raise_resident_peak(std::size_t{4} << 20);
    const int h = fh_open(f.c_str(), "rs");
    ASSERT_GE(h, 1000);
    fh_map_reads(h, true);
    const std::int64_t peak = resident_peak();
    const std::int64_t before = resident_now();
    std::uint32_t seed = 99;
    for (int k = 0; k < 60000; ++k) {
        seed = seed * 1103515245u + 12345u;
        const std::int64_t offset = static_cast<std::int64_t>(seed % (size - 42));
        char got[42];
        ASSERT_EQ(fh_read_at(h, offset, 42, got), 42u);
        // Compared in place: the test allocates nothing in the loop, so that its own memory
        // (a sanitizer's quarantine among it) does not move the resident size.
        ASSERT_EQ(std::memcmp(got, bytes.data() + offset, 42), 0) << offset;
    }
    // Some of the room was used, none beyond it (a little slack for the test's own memory).
    EXPECT_GT(resident_now(), before + (std::int64_t{1} << 20));
    EXPECT_LE(resident_peak(), peak + (std::int64_t{256} << 10));
    fh_close(h);
    // Closing the file gives its chunks back.
    EXPECT_LT(resident_now(), before + (std::int64_t{512} << 10));
}

TEST_F(FilesTest, ByteLocksBelongToTheHandle) {
    put(at("t.dbf"), std::string(100, 'x'));
    std::string f = at("t.dbf");
    int a = fh_open(f.c_str(), "rws");
    int b = fh_open(f.c_str(), "rws");
    fh_seek(a, 0, 10);
    EXPECT_EQ(fh_lock(a, 0, 10), 0);
    fh_seek(b, 0, 15);
    EXPECT_EQ(fh_lock(b, 0, 1), -1);
    fh_seek(b, 0, 20);
    EXPECT_EQ(fh_lock(b, 0, 5), 0);
    // Locks far beyond the end of the file (as lock protocols use) work too.
    fh_seek(a, 0, 4000000000LL);
    EXPECT_EQ(fh_lock(a, 0, 1), 0);
    fh_seek(b, 0, 4000000000LL);
    EXPECT_EQ(fh_lock(b, 0, 1), -1);
    fh_seek(a, 0, 10);
    EXPECT_EQ(fh_lock(a, 1, 10), 0);
    fh_seek(b, 0, 15);
    EXPECT_EQ(fh_lock(b, 0, 1), 0);
    fh_close(a);
    fh_close(b);
}

TEST_F(FilesTest, AHandleIsRefusedOverItsOwnLocks) {
    // The table lock protocol relies on this: a file lock holder must not be able to take
    // (and later release, punching a hole into its file lock) a byte inside its own range.
    put(at("t.dbf"), "");
    int a = fh_open(at("t.dbf").c_str(), "rs");  // read access only asked for
    fh_seek(a, 0, 1000000001);
    ASSERT_EQ(fh_lock(a, 0, 1000000000), 0);
    struct Case { std::int64_t pos; std::uint32_t n; int mode; int expect; } steps[] = {
        {2000000000, 1, 0, -1},  // inside the held range
        {1000000000, 2, 0, -1},  // overlapping its start
        {1000000000, 1, 0, 0},   // just before it
        {1500000000, 1, 1, -1},  // not a held range: nothing to unlock
        {1000000001, 999999999, 1, -1},
        {1000000001, 1000000000, 1, 0},
        {2000000000, 1, 0, 0},   // free now
        {2000000000, 1, 1, 0},
        {2000000000, 1, 1, -1},  // already unlocked
    };
    for (auto c : steps) {
        fh_seek(a, 0, c.pos);
        EXPECT_EQ(fh_lock(a, c.mode, c.n), c.expect) << c.pos << "/" << c.n << " mode " << c.mode;
    }
    // The lock taken through the read-only handle excludes another handle.
    int b = fh_open(at("t.dbf").c_str(), "rws");
    fh_seek(b, 0, 1000000000);
    EXPECT_EQ(fh_lock(b, 0, 1), -1);
    fh_close(a);
    EXPECT_EQ(fh_lock(b, 0, 1), 0);
    fh_close(b);
}

TEST_F(FilesTest, AnotherProcessSeesOpensAndLocks) {
    put(at("t.dbf"), std::string(100, 'x'));
    std::string f = at("t.dbf");
    int excl = fh_open(f.c_str(), "rw");
    ASSERT_GE(excl, 1000);
    EXPECT_EQ(in_child([&] { return fh_open(f.c_str(), "rws") == -1 ? 0 : 1; }), 0);
    fh_close(excl);
    int a = fh_open(f.c_str(), "rws");
    fh_seek(a, 0, 50);
    ASSERT_EQ(fh_lock(a, 0, 5), 0);
    int r = in_child([&] {
        int h = fh_open(f.c_str(), "rws");
        if (h < 1000) return 10;
        fh_seek(h, 0, 52);
        if (fh_lock(h, 0, 1) != -1) return 11;   // the parent's lock holds
        fh_seek(h, 0, 60);
        if (fh_lock(h, 0, 1) != 0) return 12;    // another range is free
        return 0;
    });
    EXPECT_EQ(r, 0);
    fh_close(a);
    // Closing the handle released its locks: a child can lock the range now.
    EXPECT_EQ(in_child([&] {
                  int h = fh_open(f.c_str(), "rws");
                  fh_seek(h, 0, 50);
                  return fh_lock(h, 0, 5) == 0 ? 0 : 1;
              }),
              0);
}

TEST_F(FilesTest, DeleteAndRenameNeverReplace) {
    put(at("a.txt"), "A");
    put(at("b.txt"), "B");
    EXPECT_EQ(fh_rename(at("a.txt").c_str(), at("b.txt").c_str()), 0);
    EXPECT_EQ(fh_rename(at("a.txt").c_str(), at("B.TXT").c_str()), 0);  // a twin by case
    EXPECT_EQ(slurp(at("b.txt")), "B");
    EXPECT_NE(fh_rename(at("A.TXT").c_str(), at("c.txt").c_str()), 0);
    EXPECT_EQ(slurp(at("c.txt")), "A");
    EXPECT_NE(fh_rename(at("c.txt").c_str(), at("C.TXT").c_str()), 0);  // only the case changes
    EXPECT_EQ(slurp(at("C.TXT")), "A");
    EXPECT_EQ(fh_rename(at("none").c_str(), at("x").c_str()), 0);
    EXPECT_EQ(fh_delete(at("c.TXT").c_str()), 0);
    EXPECT_NE(fh_delete(at("C.TXT").c_str()), 0);
}

TEST_F(FilesTest, TemporaryFiles) {
    setenv("TMPDIR", dir.c_str(), 1);
    char name[kTempNameRoom];
    int h = fh_temp(name);
    unsetenv("TMPDIR");
    ASSERT_GE(h, 1000);
    EXPECT_EQ(std::string(name).rfind(dir + "/Vok", 0), 0u) << name;
    EXPECT_EQ(fh_write(h, 3, "abc"), 3u);
    EXPECT_EQ(fh_open(name, "rs"), -1);  // held like a file created with "c"
    fh_close(h);
    EXPECT_EQ(slurp(name), "abc");
}

TEST_F(FilesTest, WorkFilesGoUnlessLetGo) {
    put(at("work1"), "a");
    put(at("work2"), "b");
    put(at("kept"), "c");
    fh_work_file_add(at("work1").c_str());
    fh_work_file_add(at("kept").c_str());
    fh_work_file_add(at("work2").c_str());
    fh_work_file_drop(at("kept").c_str());
    fh_delete_work_files();
    struct stat st;
    EXPECT_NE(stat(at("work1").c_str(), &st), 0);
    EXPECT_NE(stat(at("work2").c_str(), &st), 0);
    EXPECT_EQ(slurp(at("kept")), "c");
    // The list is empty afterwards: a file made again under a listed name stays.
    put(at("work1"), "d");
    fh_delete_work_files();
    EXPECT_EQ(slurp(at("work1")), "d");
}

TEST(FileNames, MakeFileName) {
    struct Case { std::string text; std::size_t len; const char* ext; const char* full; const char* base; } cases[] = {
        {"data\\cust", 9, "dbf", "DATA\\CUST.DBF", "CUST"},
        {"cust.x.y", 8, "dbf", "CUST.X.Y", "CUST"},
        {"c:cust", 6, "ntx", "C:CUST.NTX", "CUST"},
        {"dir.d/file", 10, "mem", "DIR.D/FILE.MEM", "FILE"},
        {"name.", 5, "dbf", "NAME.", "NAME"},
        {"cust", 2, "dbf", "CU.DBF", "CU"},
        {"cust", 4, "", "CUST", "CUST"},
        {"a\x87\x95", 3, "txt", "A\x80\xa9.TXT", "A\x80\xa9"},
        {std::string(70, 'a'), 70, "dbf", nullptr, nullptr},
    };
    for (auto& c : cases) {
        const MadeName m = make_file_name(c.text.c_str(), c.len, c.ext);
        if (c.full) {
            EXPECT_STREQ(m.full, c.full) << c.text;
            EXPECT_STREQ(m.base, c.base) << c.text;
        } else {
            EXPECT_EQ(std::string(m.full), std::string(67, 'A') + ".DBF");
            EXPECT_EQ(std::string(m.base), std::string(67, 'A'));
        }
    }
    // The 67 characters are cut before the extension test: the '.' at 68 is not seen.
    std::string longer = std::string(67, 'b') + ".x";
    EXPECT_EQ(std::string(make_file_name(longer.c_str(), longer.size(), "dbf").full), std::string(67, 'B') + ".DBF");
}

TEST(FileNames, PathListElements) {
    const char* list = "c:\\one\\ ;two/;;/;  three  ";
    std::vector<std::string> got;
    char out[kPathElemRoom];
    const char* p = list;
    for (int i = 0; i < 6; ++i) {
        p = path_list_next(p, out);
        got.push_back(out);
    }
    std::vector<std::string> expect = {"c:\\one", "two", "", "/", "  three", ""};
    EXPECT_EQ(got, expect);
    std::string big(300, 'x');
    p = path_list_next(big.c_str(), out);
    EXPECT_EQ(std::strlen(out), 255u);
    EXPECT_EQ(*p, 0);
}

TEST(FileNames, EnvironmentAndDiskFree) {
    setenv("VOK_TEST_ENV", "value", 1);
    char out[4];
    env_copy("VOK_TEST_ENV", out, sizeof out);
    EXPECT_STREQ(out, "val");
    env_copy("VOK_TEST_ENV_UNSET", out, sizeof out);
    EXPECT_STREQ(out, "");
    EXPECT_GT(disk_free("."), 0.0);
    EXPECT_GT(disk_free("C:\\"), 0.0);
    EXPECT_EQ(disk_free("/no/such/dir"), 0.0);
}

TEST_F(FilesTest, ModuleSearchMatchesSortedAndCaseInsensitive) {
    for (const char* n : {"b.vok", "A.VOK", "c.txt", "app2.vok"}) put(at(n), "");
    mkdir(at("dir.vok").c_str(), 0755);
    std::string pattern = dir + "/*.VOK";
    char buf[512];
    std::vector<std::string> got;
    for (char* m = mod_find_first(pattern.c_str(), buf, sizeof buf); m; m = mod_find_next()) {
        got.push_back(m);
        EXPECT_EQ(std::string(buf, dir.size() + 1), dir + "/");
    }
    EXPECT_EQ(got, (std::vector<std::string>{"A.VOK", "app2.vok", "b.vok"}));
    EXPECT_EQ(mod_find_next(), nullptr);
    std::vector<std::string> all;
    for (char* m = mod_find_first((dir + "/*.*").c_str(), buf, sizeof buf); m; m = mod_find_next()) all.push_back(m);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_NE(mod_find_first((dir + "/a?p*").c_str(), buf, sizeof buf), nullptr);
    EXPECT_STREQ(buf + dir.size() + 1, "app2.vok");
    EXPECT_EQ(mod_find_first(pattern.c_str(), buf, pattern.size()), nullptr);   // does not fit
    EXPECT_EQ(mod_find_first((dir + "/none*").c_str(), buf, sizeof buf), nullptr);
    EXPECT_EQ(mod_find_first((dir + "/nodir/*").c_str(), buf, sizeof buf), nullptr);
    // A match that does not fit the room left is skipped.
    std::size_t room = dir.size() + 1 + 6;
    got.clear();
    for (char* m = mod_find_first((dir + "/*.vok").c_str(), buf, room); m; m = mod_find_next()) got.push_back(m);
    EXPECT_EQ(got, (std::vector<std::string>{"A.VOK", "b.vok"}));
}

TEST(Exec, ReplacesTheProcessOrReturns) {
    // "false" exits 1: the child became that program. A missing program returns.
    EXPECT_EQ(in_child([] {
                  const char t[] = "  false   ignored words ";
                  exec_command_text(t, sizeof t - 1);
                  return 42;
              }),
              1);
    EXPECT_EQ(in_child([] {
                  const char t[] = "vok-no-such-program-here";
                  exec_command_text(t, sizeof t - 1);
                  return 42;
              }),
              42);
    EXPECT_EQ(in_child([] {
                  exec_command_text("   ", 3);
                  return 43;
              }),
              43);
}

}  // namespace

TEST_F(FilesTest, IsFileTakesTheNameExactly) {
    put(at("plain.txt"), "x");
    mkdir(at("sub").c_str(), 0755);
    ASSERT_EQ(symlink(at("plain.txt").c_str(), at("link.txt").c_str()), 0);
    ASSERT_EQ(symlink(at("sub").c_str(), at("linkdir").c_str()), 0);
    struct Case {
        std::string name;
        bool want;
    } cases[] = {
        {at("plain.txt"), true}, {at("link.txt"), true},  {at("PLAIN.TXT"), false}, {at("sub"), false},
        {at("linkdir"), false},  {at("none"), false},     {dir + "\\plain.txt", false}, {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(fh_is_file(c.name.c_str()), c.want) << c.name;
    EXPECT_FALSE(fh_is_file(nullptr));
}
