// The compiler's memory pool, file table and string helpers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "compiler/cmem.h"

namespace vok {
namespace {

// Checks the compiler's memory pool, its numbered file handles and its string helpers by calling
// them directly, without running the compiler. The pool is state shared by the whole process, so
// the pool tests release it when they finish, and this one also releases it first to see it being
// created. The file tests expect failures as return values, and the string tests compare small
// inputs with exact results.
TEST(CompilerPool, CreatedOnFirstRequestAndFirstFit) {
    cm_pool_release();
    EXPECT_FALSE(cm_pool_created());
    EXPECT_EQ(cm_largest_free_units(), kCompilerPoolSize / 16);
    cm_free(reinterpret_cast<void*>(0x1234));  // before the pool exists: nothing happens
    void* a = cm_alloc(100);                   // 7 units
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(cm_pool_created());
    void* b = cm_alloc_units(10);
    void* c = cm_alloc_units(3);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(c, nullptr);
    // The 100 bytes of a are rounded up to 7 units of 16 bytes, so b starts 112 bytes after a.
    EXPECT_EQ(static_cast<char*>(b) - static_cast<char*>(a), 112);
    cm_free(b);
    void* d = cm_alloc_units(4);  // first fit: into the hole b left
    EXPECT_EQ(d, b);
    // One unit into a's seven, so the address lies inside the pool without being one that was
    // handed out.
    cm_free(static_cast<char*>(a) + 16);  // not the start of a block: ignored
    // At this point d fills 4 of the 10 units b had and the other 6 are free. Freeing d must
    // therefore join free space on both sides for the pool to become one block again.
    cm_free(a);
    cm_free(d);
    cm_free(c);
    EXPECT_EQ(cm_largest_free_units(), kCompilerPoolSize / 16);  // everything merged again
    EXPECT_EQ(cm_alloc(kCompilerPoolSize + 1), nullptr);
    EXPECT_EQ(cm_alloc_units(0), nullptr);
    cm_pool_release();
}

TEST(CompilerPool, FreeingAnUnknownPointerChangesNothing) {
    void* a = cm_alloc_units(5);
    // Measured while a is still held, so releasing a can only keep or raise the figure; the check
    // below is a lower bound for that reason.
    const std::size_t before = cm_largest_free_units();
    int local = 0;
    cm_free(&local);
    cm_free(a);
    cm_free(a);  // twice: the second is ignored
    EXPECT_GE(cm_largest_free_units(), before);
    cm_pool_release();
}

TEST(CompilerFiles, BadHandlesGiveResultsNotErrors) {
    char buf[4];
    // Opened files get handles from 1000 up, so the list mixes numbers below that range with ones
    // inside it that have no open file.
    for (int h : {-1, 0, 999, 1500, 1499, 1000}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(cf_read(h, buf, sizeof buf), 0);
        EXPECT_EQ(cf_write(h, buf, sizeof buf), 0);
        EXPECT_EQ(cf_seek(h, 0, 0), -1);
        EXPECT_EQ(cf_close(h), -1);
    }
}

TEST(CompilerFiles, OpenResults) {
    char tmpl[] = "/tmp/vokcmemXXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // A missing file in an existing directory gives 0, while a missing directory gives -1, for
    // reading and creating alike.
    EXPECT_EQ(cf_open((dir + "/missing.prg").c_str(), "rs"), 0);
    EXPECT_EQ(cf_open((dir + "/nodir/x.prg").c_str(), "rs"), -1);
    EXPECT_EQ(cf_open((dir + "/nodir/x.vok").c_str(), "c"), -1);
    const int h = cf_open((dir + "/Mixed.PRG").c_str(), "c");
    ASSERT_GE(h, 1000);
    EXPECT_EQ(cf_write(h, "abc", 3), 3);
    EXPECT_EQ(cf_close(h), 0);
    EXPECT_EQ(cf_read(h, nullptr, 0), 0);  // closed now
    // An existing file is found whatever the case of its name.
    const int r = cf_open((dir + "/mixed.prg").c_str(), "rs");
    ASSERT_GE(r, 1000);
    // Zero-filled, so the three bytes read are already terminated when buf becomes a string.
    char buf[8] = {};
    EXPECT_EQ(cf_read(r, buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf), "abc");
    // The origin comes before the offset: 0 bytes from the end of a 3-byte file is position 3.
    EXPECT_EQ(cf_seek(r, 2, 0), 3);
    cf_close(r);
    // The lower-case pattern matches, but the result keeps the spelling on disk.
    const std::vector<std::string> found = cf_find_files(dir + "/*.prg");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], dir + "/Mixed.PRG");
    EXPECT_TRUE(cf_find_files(dir + "/*.none").empty());
    std::string temp;
    const int t = cf_temp(temp);
    ASSERT_GE(t, 1000);
    EXPECT_NE(temp.find("/Vok"), std::string::npos);
    cf_close(t);
    EXPECT_EQ(cf_delete(temp.c_str()), 0);
    std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(CompilerStrings, Names) {
    const struct {
        const char* name;
        bool has_ext;
        const char* with_vok;
    } cases[] = {
        {"a", false, "a.vok"},
        {"a.prg", true, "a.vok"},
        {"dir.x/a", false, "dir.x/a.vok"},
        {"dir.x\\a", false, "dir.x\\a.vok"},
        {"./x", false, "./x.vok"},
        {"x.", true, "x.vok"},
        {"a.b.c", true, "a.b.vok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_extension(c.name), c.has_ext);
        std::string n = c.name;
        set_extension(n, "vok");
        EXPECT_EQ(n, c.with_vok);
    }
}

TEST(CompilerStrings, AsciiCaseLeavesOtherBytes) {
    // Neither z nor Z is a hex digit, so the escape \x87 ends before it.
    std::string s = "Abc\x87z\x80";
    ascii_upper_str(s);
    EXPECT_EQ(s, "ABC\x87Z\x80");
    ascii_lower_str(s);
    EXPECT_EQ(s, "abc\x87z\x80");
}

TEST(CompilerStrings, FindHelpers) {
    EXPECT_EQ(find_text("hello world", "wor"), 6);
    EXPECT_EQ(find_text("hello", "x"), -1);
    EXPECT_EQ(join_message("file not found: ", "a.prg"), "file not found: a.prg");
    // The entries start at offsets 0, 4 and 7, each a length byte and its characters. AB must skip
    // ABC at 0, since the lengths differ, and give 4. Its entry ends at byte 6, so a table length
    // of 6 cuts it.
    const std::uint8_t table[] = {3, 'A', 'B', 'C', 2, 'A', 'B', 1, 'X'};
    EXPECT_EQ(find_counted_name(table, sizeof table, "AB"), 4);
    EXPECT_EQ(find_counted_name(table, sizeof table, "ABC"), 0);
    EXPECT_EQ(find_counted_name(table, sizeof table, "X"), 7);
    EXPECT_EQ(find_counted_name(table, sizeof table, "Y"), -1);
    EXPECT_EQ(find_counted_name(table, 6, "AB"), -1);  // a cut entry is not read
    std::uint8_t buf[8];
    // append_bytes moves the offset itself, from 0 to 2 to 4, so the second call continues behind
    // the first.
    std::size_t off = 0;
    append_bytes(buf, off, "ab", 2);
    append_bytes(buf, off, "cd", 2);
    EXPECT_EQ(off, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 4), "abcd");
}

}  // namespace
}  // namespace vok
