// VTX indexes through the built-in driver: trees built and changed key by key are checked
// by an independent reader of the file after every change that matters, against the keys
// the test expects; movement, SEEK, UNIQUE and FOR orders, and mutated files.
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "platform/arena.h"
#include "platform/files.h"
#include "runtime/db/dbf/vtx_index.h"
#include "runtime/db/dbf/vtx_sort.h"
#include "support/lib_calls.h"
#include "support/vtx_check.h"

namespace vok {
namespace {

using test::catch_vok_error;
using test::ErrorTrap;

// A table (T.DBF unless named) of one character field K of the given width, no records.
void write_table(int width, const char* file = "T.DBF") {
    const int hl = 32 + 32 + 1, rl = 1 + width;
    std::string b(32, '\0');
    b[0] = '\x03';
    b[8] = static_cast<char>(hl & 0xFF);
    b[9] = static_cast<char>(hl >> 8);
    b[10] = static_cast<char>(rl & 0xFF);
    b[11] = static_cast<char>(rl >> 8);
    std::string d(32, '\0');
    d[0] = 'K';
    d[11] = 'C';
    d[16] = static_cast<char>(width);
    b += d;
    b += '\x0D';
    b += '\x1A';
    std::ofstream(file, std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

std::vector<std::uint8_t> text_op(const std::string& s) {
    std::vector<std::uint8_t> op(s.size() + 2, 0);
    op[0] = OK_TEXTZ;
    std::copy(s.begin(), s.end(), op.begin() + 1);
    return op;
}

struct PutK {
    std::vector<std::uint8_t> value;
};
void put_k(void* context) { builtin_driver.put_field(0, "K", static_cast<PutK*>(context)->value.data()); }

class VtxIndex : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/issue18-vtx-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::string(getcwd(nullptr, 0));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        init_work_areas();
        set_state.b[SET_NETWORK] = 0;
    }
    void TearDown() override {
        catch_vok_error([] { builtin_driver.close_table(0); });
        catch_vok_error([] { builtin_driver.close_table(1); });
        for (const char* f : {"T.DBF", "I.VTX", "J.VTX"}) std::remove(f);
        EXPECT_EQ(chdir(old_.c_str()), 0);
        rmdir(dir_.c_str());
    }

    void open_table(int width) {
        write_table(width);
        ASSERT_TRUE(builtin_driver.open_table("", &builtin_driver, 0, "T", 1, "", "", 0, 0, 1));
        areas.work_areas[0]->lock_state = 'N';
        areas.current_area = 0;
    }
    int create(const char* file, const char* key, const char* cond = nullptr, std::uint8_t unique = 0) {
        auto k = text_op(key);
        auto c = text_op(cond ? cond : "");
        const int n = builtin_driver.create_index(0, file, "", k.data(), cond ? c.data() : nullptr, unique);
        areas.work_areas[0]->indexes_present = 1;
        builtin_driver.set_order_number(0, n + 1);
        return n;
    }
    void append(const std::string& key) {
        ASSERT_FALSE(builtin_driver.append_blank(0));
        replace(key);
    }
    void replace(const std::string& key) {
        PutK p{text_op(key)};
        builtin_driver.replace_frame(0, put_k, &p);
    }
    // The file's tree checked clean and holding exactly these (key, record) pairs.
    void expect_tree(const char* file, std::vector<std::pair<std::string, std::uint32_t>> want, int width) {
        builtin_driver.flush_table(0);
        for (auto& [k, r] : want) k.resize(static_cast<std::size_t>(width), ' ');
        std::sort(want.begin(), want.end());
        const test::VtxReport rep = test::vtx_check(file);
        ASSERT_EQ(rep.fault, "") << file;
        ASSERT_EQ(rep.entries.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(rep.entries[i].key, want[i].first) << i;
            EXPECT_EQ(rep.entries[i].record, want[i].second) << i;
        }
    }
    // Record numbers in the active order, forwards.
    std::vector<std::int32_t> walk() {
        std::vector<std::int32_t> out;
        builtin_driver.go_top(0);
        while (!areas.work_areas[0]->eof) {
            out.push_back(areas.work_areas[0]->recno);
            if (builtin_driver.skip_next(0)) break;
        }
        return out;
    }

    test::LibCalls lc_;
    ErrorTrap trap_;
    std::string dir_, old_;
};

// Random keys through appends and replacements, in trees of 3 and of 100 keys per page
// (keys of 200 and of 2 characters), with the tree checked after each batch and the
// order walked in both directions.
TEST_F(VtxIndex, AppendsAndReplacementsKeepTheTreeInStep) {
    for (const int width : {200, 2, 12}) {
        SCOPED_TRACE(width);
        open_table(width);
        create("I", "K");
        std::mt19937 rng(static_cast<unsigned>(width));
        std::vector<std::string> keys;
        auto random_key = [&] {
            std::string k;
            for (int i = 0; i < std::min(width, 3); ++i) k += static_cast<char>('A' + rng() % 6);
            return k;
        };
        auto expected = [&] {
            std::vector<std::pair<std::string, std::uint32_t>> v;
            for (std::size_t i = 0; i < keys.size(); ++i) v.push_back({keys[i], static_cast<std::uint32_t>(i + 1)});
            return v;
        };
        for (int round = 0; round < 6; ++round) {
            for (int i = 0; i < 60; ++i) {
                keys.push_back(random_key());
                append(keys.back());
            }
            for (int i = 0; i < 40; ++i) {
                const int r = static_cast<int>(rng() % keys.size()) + 1;
                builtin_driver.go_record(r, 0);
                keys[static_cast<std::size_t>(r - 1)] = random_key();
                replace(keys[static_cast<std::size_t>(r - 1)]);
            }
            expect_tree("I.VTX", expected(), width);
        }
        // The walk in index order is the sorted order; backwards its reverse.
        auto want = expected();
        for (auto& [k, r] : want) k.resize(static_cast<std::size_t>(width), ' ');
        std::sort(want.begin(), want.end());
        const std::vector<std::int32_t> forward = walk();
        ASSERT_EQ(forward.size(), want.size());
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(forward[i], static_cast<std::int32_t>(want[i].second));
        builtin_driver.go_bottom(0);
        for (std::size_t i = want.size(); i-- > 0;) {
            EXPECT_EQ(areas.work_areas[0]->recno, static_cast<std::int32_t>(want[i].second));
            if (builtin_driver.skip_prev(0)) break;
        }
        EXPECT_TRUE(areas.work_areas[0]->bof);
        // REINDEX builds the same entries bottom-up.
        builtin_driver.reindex(0);
        expect_tree("I.VTX", expected(), width);
        // Shrinking: every key replaced by one value merges pages down to fewer levels.
        for (std::size_t r = 1; r <= keys.size(); ++r) {
            builtin_driver.go_record(static_cast<std::int32_t>(r), 0);
            keys[r - 1] = "ZZ";
            replace(keys[r - 1]);
        }
        expect_tree("I.VTX", expected(), width);
        builtin_driver.close_table(0);
    }
}

TEST_F(VtxIndex, BuiltTreesHaveTheirShape) {
    // 2-character keys: 100 per page. n keys with 100 < n <= 200 give two leaves of n / 2
    // and n - n / 2 - 1 entries around one separator; up to 100, one leaf page 0.
    struct Case {
        int records, depth;
    } cases[] = {{0, 1}, {1, 1}, {100, 1}, {101, 2}, {150, 2}, {200, 2}, {5000, 2}, {20000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        open_table(2);
        std::vector<std::pair<std::string, std::uint32_t>> want;
        for (int i = 1; i <= c.records; ++i) {
            const std::string k{static_cast<char>('A' + i % 26), static_cast<char>('a' + i / 26 % 26)};
            append(k);
            want.push_back({k, static_cast<std::uint32_t>(i)});
        }
        create("I", "K");
        expect_tree("I.VTX", want, 2);
        const test::VtxReport rep = test::vtx_check("I.VTX");
        EXPECT_EQ(rep.depth, c.depth);
        EXPECT_EQ(rep.keys_per_page, 100);
        if (c.records > 100 && c.records <= 200) {
            std::ifstream in("I.VTX", std::ios::binary);
            std::vector<char> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(static_cast<unsigned char>(f[1024]), c.records / 2);
            EXPECT_EQ(static_cast<unsigned char>(f[2048]), c.records - c.records / 2 - 1);
        }
        builtin_driver.close_table(0);
    }
}

TEST_F(VtxIndex, SeekFindsTheFirstKeyThatBeginsWithTheText) {
    open_table(10);
    for (const char* k : {"delta", "alpha", "charlie", "bravo", "alpine", "echo"}) append(k);
    create("I", "K");
    auto seek = [](const std::string& key) {
        builtin_driver.seek_key(0, reinterpret_cast<const std::uint8_t*>(key.data()), static_cast<int>(key.size()));
        return std::make_pair(static_cast<bool>(areas.work_areas[0]->found), areas.work_areas[0]->eof ? 0 : areas.work_areas[0]->recno);
    };
    struct Case {
        const char* key;
        bool exact, found;
        std::int32_t recno;
    } cases[] = {
        {"al", false, true, 2},   {"al", true, false, 2},   {"alpine", true, true, 5}, {"b", false, true, 4},
        {"zulu", false, false, 0}, {"c", true, false, 3},    {"", false, true, 2},
    };
    for (const Case& c : cases) {
        set_state.b[SET_EXACT] = c.exact;
        const auto [found, recno] = seek(c.key);
        EXPECT_EQ(found, c.found) << c.key << c.exact;
        EXPECT_EQ(recno, c.recno) << c.key << c.exact;
    }
    set_state.b[SET_EXACT] = 0;
}

TEST_F(VtxIndex, UniqueAndForOrders) {
    open_table(4);
    for (const char* k : {"b", "a", "c"}) append(k);
    create("I", "K", nullptr, 1);
    create("J", "K", "K > 'a'");
    // A replacement to a key another record holds is refused and undone.
    builtin_driver.go_record(1, 0);
    replace("c");
    EXPECT_EQ(areas.work_areas[0]->unique_violation, 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(areas.work_areas[0]->current + 1), 4), "b   ");
    replace("b");
    EXPECT_EQ(areas.work_areas[0]->unique_violation, 0);
    // The FOR order holds only the keys that satisfy it; a key turning false loses its entry.
    expect_tree("J.VTX", {{"b", 1}, {"c", 3}}, 4);
    builtin_driver.go_record(3, 0);
    replace("0");
    expect_tree("J.VTX", {{"b", 1}}, 4);
    expect_tree("I.VTX", {{"0", 3}, {"a", 2}, {"b", 1}}, 4);
    // A blank record's key already held by a UNIQUE order: nothing is appended.
    replace("    ");
    EXPECT_TRUE(builtin_driver.append_blank(0));
    EXPECT_EQ(areas.work_areas[0]->unique_violation, 1);
    EXPECT_EQ(rec_record_count(0), 3);
    // Syncing the FOR order on a record it does not hold goes to end of file.
    builtin_driver.set_order_number(0, 2);
    builtin_driver.go_record(2, 0);
    builtin_driver.sync_order(0, 1);
    EXPECT_TRUE(areas.work_areas[0]->eof);
    // A UNIQUE build over equal keys fails with error 69.
    builtin_driver.close_indexes(0);
    builtin_driver.go_record(1, 0);
    replace("a");
    EXPECT_VOK_ERROR(create("J", "K", nullptr, 1), 69);
}

TEST_F(VtxIndex, OrdersAreChosenByNumberOrTag) {
    open_table(4);
    append("x");
    create("I", "K");
    create("J", "K");
    struct Case {
        std::vector<std::uint8_t> op;
        int order;  // -1: error 4, -2: error 63
    } cases[] = {{text_op("i"), 1}, {text_op("J"), 2}, {text_op("1"), 1}, {text_op(""), 0},
                 {text_op("x"), -1}, {text_op("16"), -2}, {text_op("3"), -2}};
    for (const Case& c : cases) {
        auto e = catch_vok_error([&] { builtin_driver.set_order(0, c.op.data()); });
        if (c.order >= 0) {
            EXPECT_FALSE(e.has_value());
            EXPECT_EQ(areas.work_areas[0]->active_order, c.order);
        } else {
            ASSERT_TRUE(e.has_value());
            EXPECT_EQ(e->code, c.order == -1 ? 4 : 63);
        }
    }
    // An index already open cannot be opened again.
    EXPECT_VOK_ERROR(builtin_driver.open_index(0, "I", 1, nullptr, nullptr, 0), 46);
}

// Orders of different areas share the cache; closing one frees only its slots, closing
// the last frees the array. With the default arena the array has its 30 slots.
TEST_F(VtxIndex, OrdersShareThePageCache) {
    open_table(200);
    for (int i = 0; i < 200; ++i) append(std::to_string(i * 37 % 200));
    create("I", "K");
    write_table(2, "U.DBF");
    ASSERT_TRUE(builtin_driver.open_table("", &builtin_driver, 1, "U", 1, "", "", 0, 0, 1));
    areas.work_areas[1]->lock_state = 'N';
    auto k = text_op("K");
    builtin_driver.create_index(1, "J", "", k.data(), nullptr, 0);
    EXPECT_EQ(cache_slot_count(), 30);
    // The first order walks its 200 keys through the cache (its tree has 3 keys a page, so
    // many more pages than slots) and keeps slots when the other area closes.
    EXPECT_EQ(walk().size(), 200u);
    builtin_driver.close_table(1);
    std::remove("U.DBF");
    EXPECT_EQ(cache_slot_count(), 30);
    EXPECT_EQ(walk().size(), 200u);
    expect_tree("I.VTX", [] {
        std::vector<std::pair<std::string, std::uint32_t>> v;
        for (int i = 0; i < 200; ++i) v.push_back({std::to_string(i * 37 % 200), static_cast<std::uint32_t>(i + 1)});
        return v;
    }(), 200);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(cache_slot_count(), 0);
}

// The page cache gives up the same slot as a plain search of the slots would: the first
// free one; else the least recently used leaf, unless the asking order holds fewer than two
// leaf slots, when the least recently used of all goes. A model doing that search follows
// 4,000 random reads and writes of the pages of two orders (trees of 3 keys a page, far
// more pages than slots), and after each the cache holds exactly the model's pages.
TEST_F(VtxIndex, PageCacheEvictsAsASearchOfTheSlotsWould) {
    open_table(200);
    for (int i = 0; i < 200; ++i) append(std::to_string(i * 37 % 200));
    create("I", "K");
    create("J", "K");
    IndexOrder* orders[] = {order_of(areas.work_areas[0], 0), order_of(areas.work_areas[0], 1)};
    for (IndexOrder* o : orders) cache_drop(o, false);
    struct Slot {
        int order = -1;  // -1: free
        std::int32_t page = 0;
        std::uint64_t used = 0;
        bool leaf = false;
    };
    std::vector<Slot> model(static_cast<std::size_t>(cache_slot_count()));
    ASSERT_EQ(model.size(), 30u);
    std::uint64_t clock = 0;
    // One request of order k's page n, whose image is a leaf or not, in the model.
    const auto request = [&](int k, std::int32_t n, bool leaf) {
        ++clock;
        Slot* s = nullptr;
        for (Slot& m : model)
            if (m.order == k && m.page == n) s = &m;
        for (Slot& m : model)
            if (!s && m.order < 0) s = &m;
        if (!s) {
            Slot *oldest = nullptr, *oldest_leaf = nullptr;
            int own = 0;
            for (Slot& m : model) {
                if (!oldest || m.used < oldest->used) oldest = &m;
                if (!m.leaf) continue;
                own += m.order == k;
                if (!oldest_leaf || m.used < oldest_leaf->used) oldest_leaf = &m;
            }
            s = oldest_leaf && own >= 2 ? oldest_leaf : oldest;
        }
        *s = Slot{k, n, clock, leaf};
    };
    std::mt19937 random(48);
    std::uint8_t image[kVtxPage];
    for (int step = 0; step < 4000; ++step) {
        const int k = static_cast<int>(random() % 2);
        IndexOrder* o = orders[k];
        // Mostly the few pages near the root, as searches read them, and the rest at random.
        const std::int32_t pages = o->header.next_free;
        const std::int32_t n = static_cast<std::int32_t>(random() % 3 ? random() % 8 : random() % pages);
        const bool leaf_before = [&] {
            std::memcpy(image, cache_read(o, n), kVtxPage);
            return static_cast<std::int32_t>(image[3] | image[4] << 8 | image[5] << 16 | image[6] << 24) == -1;
        }();
        request(k, n, leaf_before);
        if (random() % 5 == 0) {
            cache_write(o, n, image);
            request(k, n, leaf_before);
        }
        for (int j = 0; j < 2; ++j)
            for (std::int32_t p = 0; p < orders[j]->header.next_free; ++p) {
                bool in_model = false;
                for (const Slot& m : model) in_model = in_model || (m.order == j && m.page == p);
                ASSERT_EQ(cache_holds(orders[j], p), in_model) << "step " << step << ", order " << j << ", page " << p;
            }
    }
}

// The key bytes of numbers compare as unsigned bytes in numeric order.
TEST_F(VtxIndex, NumberKeysCompareInNumericOrder) {
    const double ascending[] = {-1e300, -1000.25, -1, -0.5, -1e-300, 0, 1e-300, 0.5, 1, 2, 1000.25, 1e300};
    std::vector<std::array<std::uint8_t, 8>> keys;
    for (double d : ascending) {
        std::array<std::uint8_t, 8> k{};
        number_key_bytes(d, k.data());
        keys.push_back(k);
    }
    for (std::size_t i = 1; i < keys.size(); ++i)
        EXPECT_LT(std::memcmp(keys[i - 1].data(), keys[i].data(), 8), 0) << ascending[i];
    std::array<std::uint8_t, 8> zero{}, minus_zero{};
    number_key_bytes(0.0, zero.data());
    number_key_bytes(-0.0, minus_zero.data());
    EXPECT_EQ(zero, minus_zero);
}

// The changing mark is in the file from the first page written back until the pages are
// flushed; a file left with it, or with numeric keys in the older form, is opened but
// refused (error 84) at every use until REINDEX rebuilds it.
TEST_F(VtxIndex, TornAndOlderFormFilesAreRefusedUntilRebuilt) {
    auto mark = [](const char* file, int at) {
        std::ifstream in(file, std::ios::binary);
        in.seekg(at);
        return in.get();
    };
    auto set_byte = [](const char* file, int at, char value) {
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(at);
        f.put(value);
    };
    open_table(200);
    for (int i = 0; i < 200; ++i) append(std::to_string(i * 37 % 200));
    create("I", "K");
    EXPECT_EQ(mark("I.VTX", 13), 0);
    EXPECT_EQ(mark("I.VTX", 14), 1);
    // 3 keys a page, many more pages than cache slots: replacing every key writes pages
    // back before any flush.
    for (int i = 1; i <= 200; ++i) {
        builtin_driver.go_record(i, 0);
        replace(std::to_string(i * 11 % 200) + "x");
    }
    EXPECT_EQ(mark("I.VTX", 13), 1);
    builtin_driver.flush_table(0);
    EXPECT_EQ(mark("I.VTX", 13), 0);
    EXPECT_EQ(test::vtx_check("I.VTX").fault, "");
    builtin_driver.close_indexes(0);

    auto use = [] {
        auto e = catch_vok_error([] {
            builtin_driver.open_index(0, "I", 1, nullptr, nullptr, 0);
            areas.work_areas[0]->indexes_present = 1;
            builtin_driver.set_order_number(0, 1);
            builtin_driver.go_top(0);
            builtin_driver.skip_next(0);
        });
        while (rpn_depth() > 0) pop_kxrpn();
        return e ? e->code : 0;
    };
    set_byte("I.VTX", 13, 1);
    EXPECT_EQ(use(), 84);
    // Closing the refused order leaves the mark; REINDEX rebuilds the file without it.
    builtin_driver.close_indexes(0);
    EXPECT_EQ(mark("I.VTX", 13), 1);
    EXPECT_EQ(use(), 84);
    builtin_driver.reindex(0);
    EXPECT_EQ(mark("I.VTX", 13), 0);
    EXPECT_EQ(walk().size(), 200u);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(use(), 0);
    builtin_driver.close_indexes(0);
    // The older key form matters only to numeric keys.
    set_byte("I.VTX", 14, 0);
    EXPECT_EQ(use(), 0);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(mark("I.VTX", 0), 0x92);
    create("I", "VAL(K)");
    EXPECT_EQ(mark("I.VTX", 14), 1);
    // Numeric keys in their form have a signature of their own, which a program knowing
    // only the older form refuses.
    EXPECT_EQ(mark("I.VTX", 0), 0x93);
    builtin_driver.close_indexes(0);
    set_byte("I.VTX", 14, 0);
    EXPECT_EQ(use(), 84);
    builtin_driver.reindex(0);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(use(), 0);
    builtin_driver.close_indexes(0);
    // Under the character signature (written by such a program, or by a build before the
    // numeric signature) a numeric index is refused until REINDEX writes its own again;
    // a character index under the numeric signature likewise.
    set_byte("I.VTX", 0, static_cast<char>(0x92));
    EXPECT_EQ(use(), 84);
    builtin_driver.reindex(0);
    EXPECT_EQ(mark("I.VTX", 0), 0x93);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(use(), 0);
    builtin_driver.close_indexes(0);
    create("I", "K");
    builtin_driver.close_indexes(0);
    set_byte("I.VTX", 0, static_cast<char>(0x93));
    EXPECT_EQ(use(), 84);
    builtin_driver.reindex(0);
    EXPECT_EQ(mark("I.VTX", 0), 0x92);
    builtin_driver.close_indexes(0);
    EXPECT_EQ(use(), 0);
    builtin_driver.close_indexes(0);
    set_byte("I.VTX", 0, static_cast<char>(0x94));
    EXPECT_EQ(use(), 36);
}

// Mutated index files are refused with the system's errors, never read wrongly.
TEST_F(VtxIndex, MutatedFilesAreRefused) {
    open_table(8);
    for (int i = 0; i < 300; ++i) append(std::to_string(i * 7919 % 1000));
    create("I", "K");
    builtin_driver.close_indexes(0);
    std::ifstream in("I.VTX", std::ios::binary);
    const std::vector<char> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    auto open_with = [&](std::vector<char> bytes) {
        std::ofstream("I.VTX", std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        auto e = catch_vok_error([] {
            builtin_driver.open_index(0, "I", 1, nullptr, nullptr, 0);
            areas.work_areas[0]->indexes_present = 1;
            builtin_driver.set_order_number(0, 1);
            builtin_driver.go_top(0);
            while (!areas.work_areas[0]->eof && !builtin_driver.skip_next(0)) {
            }
        });
        builtin_driver.close_indexes(0);
        while (rpn_depth() > 0) pop_kxrpn();  // what the error recovery of a program does
        return e ? e->code : 0;
    };
    struct Case {
        int offset;
        char value;
        int code;
    } cases[] = {{0, '\x90', 84}, {0, '\x00', 36}, {8, '\x01', 36}, {6, '\x07', 36}, {2, '\x7F', 36},
                 {9, '\x70', 37}, {22, '\x00', 36}, {13, '\x01', 84},
                 // a page count above keys per page (the leaves come first in a built file)
                 {1025, '\x7F', 43}};
    for (const Case& c : cases) {
        std::vector<char> bad = good;
        bad[static_cast<std::size_t>(c.offset)] = c.value;
        EXPECT_EQ(open_with(bad), c.code) << c.offset;
    }
    EXPECT_EQ(open_with(std::vector<char>(good.begin(), good.begin() + 10)), 36);
    // Random bytes in the pages: an error or a clean walk, never a crash.
    std::mt19937 rng(7);
    for (int round = 0; round < 200; ++round) {
        std::vector<char> bad = good;
        for (int i = 0; i < 4; ++i) bad[1024 + rng() % (bad.size() - 1024)] = static_cast<char>(rng());
        open_with(bad);
    }
    EXPECT_EQ(open_with(good), 0);
}

}  // namespace
}  // namespace vok

namespace vok {
namespace {

std::string file_bytes(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Files in a directory.
int files_in(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The sort held to a few items per heap and a few bytes per run buffer, with its work
// files in a directory of the test's own.
class VtxExternalSort : public VtxIndex {
protected:
    void SetUp() override {
        VtxIndex::SetUp();
        const char* t = std::getenv("TMPDIR");
        old_tmp_ = t ? t : "";
        had_tmp_ = t != nullptr;
        tmp_ = dir_ + "/work";
        mkdir(tmp_.c_str(), 0700);
        setenv("TMPDIR", tmp_.c_str(), 1);
    }
    void TearDown() override {
        vtx_sort_limits = {};
        if (had_tmp_) setenv("TMPDIR", old_tmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        rmdir(tmp_.c_str());
        VtxIndex::TearDown();
    }
    std::string tmp_, old_tmp_;
    bool had_tmp_ = false;
};

// Builds through runs and work files give the file the in-memory build gives, byte for
// byte: random keys with many duplicates (equal keys in record order), keys in order (one
// long run), keys in reverse order (every run the heap's size), a heap of one item; runs
// that stay in their buffers and runs spilled to work files; enough runs for several
// merge phases with dummy runs. No work file and no handle is left afterwards.
TEST_F(VtxExternalSort, GivesTheSameFileAsTheInMemoryBuild) {
    enum Keys { kRandom, kAscending, kDescending };
    struct Case {
        const char* name;
        Keys keys;
        int records, width;
        std::size_t heap_items, buffer_bytes;
        bool spills;
        std::size_t min_runs;
    } cases[] = {
        {"random, spilled", kRandom, 3000, 8, 16, 64, true, 50},
        {"random, few runs in buffers", kRandom, 500, 3, 100, 0, false, 2},
        {"ascending", kAscending, 2000, 6, 10, 48, true, 1},
        {"descending", kDescending, 2000, 6, 10, 48, true, 100},
        {"heap of one item", kRandom, 400, 4, 1, 24, true, 50},
        {"long keys", kRandom, 300, 200, 5, 1000, true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_table(c.width);
        std::mt19937 rng(7);
        std::vector<std::pair<std::string, std::uint32_t>> want;
        for (int i = 1; i <= c.records; ++i) {
            std::string k;
            if (c.keys == kRandom) {
                for (int j = 0; j < std::min(c.width, 4); ++j) k += static_cast<char>('A' + rng() % 5);
            } else {
                const int v = c.keys == kAscending ? i : c.records - i;
                k = std::to_string(100000 + v).substr(static_cast<std::size_t>(6 - std::min(c.width, 6)));
            }
            append(k);
            want.push_back({k, static_cast<std::uint32_t>(i)});
        }
        create("I", "K");
        builtin_driver.flush_table(0);
        const std::string in_memory = file_bytes("I.VTX");
        EXPECT_EQ(vtx_sort_stats.runs, 0u);
        const int handles = fh_open_count();
        vtx_sort_limits = {c.heap_items, c.buffer_bytes};
        builtin_driver.reindex(0);
        expect_tree("I.VTX", want, c.width);
        EXPECT_EQ(file_bytes("I.VTX"), in_memory);
        EXPECT_GE(vtx_sort_stats.runs, c.min_runs);
        EXPECT_EQ(vtx_sort_stats.work_files > 0, c.spills);
        EXPECT_EQ(fh_open_count(), handles);
        EXPECT_EQ(files_in(tmp_), 0);
        vtx_sort_limits = {};
        builtin_driver.close_table(0);
    }
}

// Builds cut short: a UNIQUE build whose duplicate shows only in the last merge (error
// 69), and work files that cannot be made (error 58); either way no work file and no
// handle of one is left.
TEST_F(VtxExternalSort, BuildsCutShortLeaveNoWorkFiles) {
    struct Case {
        const char* name;
        bool unique;
        bool temp_dir_missing;
        int error;
    } cases[] = {{"duplicate", true, false, 69}, {"no temporary directory", false, true, 58}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open_table(6);
        for (int i = 0; i < 600; ++i) append(std::to_string(100000 + i * 7919 % 600));
        append("100123");
        if (c.temp_dir_missing) setenv("TMPDIR", (tmp_ + "/missing").c_str(), 1);
        vtx_sort_limits = {8, 40};
        const int handles = fh_open_count();
        EXPECT_VOK_ERROR(create("I", "K", nullptr, c.unique ? 1 : 0), c.error);
        EXPECT_EQ(vtx_sort_stats.work_files > 0, !c.temp_dir_missing);
        EXPECT_EQ(fh_open_count(), handles);
        EXPECT_EQ(files_in(tmp_), 0);
        setenv("TMPDIR", tmp_.c_str(), 1);
        vtx_sort_limits = {};
        builtin_driver.close_table(0);
    }
}

// With less free memory than the sort's reserve the build stops with error 97 at once.
TEST_F(VtxExternalSort, TooLittleMemoryIsError97) {
    open_table(4);
    for (int i = 0; i < 50; ++i) append("k" + std::to_string(i));
    std::vector<void*> taken;
    while (para_avail() > 12801 + 128 - 1) {
        void* p = para_alloc(std::min<std::uint32_t>(para_avail() - 12801, 4096));
        if (!p) break;
        taken.push_back(p);
    }
    EXPECT_VOK_ERROR(create("I", "K"), 97);
    for (void* p : taken) para_free(p);
    create("J", "K");
    const test::VtxReport rep = test::vtx_check("J.VTX");
    EXPECT_EQ(rep.fault, "");
    EXPECT_EQ(rep.entries.size(), 50u);
}

}  // namespace
}  // namespace vok
