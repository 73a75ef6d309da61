// The hash service over caller-owned items: bucket sizing, tables that cannot be made,
// insert and find with duplicates, collisions in a tiny table and many names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/hash_table.h"
#include "support/error_trap.h"

using namespace vok;

namespace {

// The caller-owned items: names, the probe placed in the last slot.
std::vector<std::string> g_items;

HashKey key_of(std::int32_t i) {
    const std::string& s = g_items[static_cast<std::size_t>(i)];
    return {s.data(), static_cast<std::uint32_t>(s.size())};
}
int compare_items(std::int32_t a, std::int32_t b) { return g_items[a] == g_items[b] ? 0 : 1; }

struct HashTest : ::testing::Test {
    void SetUp() override { fmbuf_create(1000000); }
    void TearDown() override {
        for (int t = 0; t < 30; ++t) htab_close(t);
        fmbuf_close();
        g_items.clear();
    }
    std::int32_t find(int t, const std::string& name) {
        g_items.push_back(name);
        std::int32_t r = htab_find(t, static_cast<std::int32_t>(g_items.size() - 1));
        g_items.pop_back();
        return r;
    }
};

TEST(HashSizing, BucketCounts) {
    struct Case { std::uint32_t n, count; } cases[] = {
        {0, 1}, {1, 1}, {2, 3}, {3, 3}, {4, 5}, {9, 11}, {25, 29}, {643, 643}, {10000, 10007},
        {49999, 49999}, {50000, 0}, {60000, 0},
    };
    for (auto c : cases) EXPECT_EQ(htab_bucket_count_for(c.n), c.count) << c.n;
}

TEST(HashSizing, HashOfBytes) {
    EXPECT_EQ(htab_hash("", 0, 11), 0u);
    EXPECT_EQ(htab_hash("A", 1, 11), 65u % 11);
    EXPECT_EQ(htab_hash("AB", 2, 11), ((65u % 11) * 256 + 66) % 11);
    // Every length and count against the byte-by-byte definition, the largest bytes included.
    std::uint8_t key[40];
    for (std::size_t i = 0; i < sizeof key; ++i) key[i] = static_cast<std::uint8_t>(i % 3 ? 255 - i : 0x80 + i);
    for (std::uint32_t count : {1u, 2u, 11u, 643u, 10007u, 49999u})
        for (std::uint32_t len = 0; len <= sizeof key; ++len) {
            std::uint32_t h = 0;
            for (std::uint32_t i = 0; i < len; ++i) h = (h * 256 + key[i]) % count;
            EXPECT_EQ(htab_hash(key, len, count), h) << count << " " << len;
        }
}

TEST_F(HashTest, OpenRefusesWhatItCannotServe) {
    EXPECT_EQ(htab_open(60000, compare_items, key_of), -1);
    int t = htab_open(9, compare_items, key_of);
    ASSERT_GE(t, 0);
    EXPECT_EQ(htab_buckets(t), 11u);
    EXPECT_EQ(htab_close(t), 0);
    EXPECT_EQ(htab_close(t), 2);
    EXPECT_EQ(htab_close(30), 1);
    EXPECT_EQ(htab_close(-1), 1);
    // All 30 records in use: the 31st open fails, a closed one is reused.
    std::vector<int> open;
    for (int i = 0; i < 30; ++i) open.push_back(htab_open(5, compare_items, key_of));
    for (int i = 0; i < 30; ++i) EXPECT_EQ(open[i], i);
    EXPECT_EQ(htab_open(5, compare_items, key_of), -1);
    htab_close(7);
    EXPECT_EQ(htab_open(5, compare_items, key_of), 7);
}

TEST_F(HashTest, NoArenaRoomGivesMinusOne) {
    fmbuf_create(1000);
    EXPECT_EQ(htab_open(1000, compare_items, key_of), -1);
    int t = htab_open(100, compare_items, key_of);  // 101 buckets: 26 paragraphs
    ASSERT_GE(t, 0);
    EXPECT_EQ(fmbuf_descs()[0].size, ((101u * 4 + 15) / 16 + 1) * 16);
}

TEST_F(HashTest, TablesGoAwayWithTheirArena) {
    g_items = {"A"};
    int t = htab_open(5, compare_items, key_of);
    ASSERT_EQ(htab_insert(t, 0), 0);
    fmbuf_create(100000);  // the old arena, and the table's buckets, are gone
    EXPECT_EQ(htab_find(t, 0), -1);
    EXPECT_EQ(htab_close(t), 2);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(htab_open(5, compare_items, key_of), i);
}

TEST_F(HashTest, InsertFindAndDuplicates) {
    g_items = {"ALPHA", "BETA", "GAMMA", "ALPHA", "DELTA"};
    int t = htab_open(7, compare_items, key_of);
    ASSERT_GE(t, 0);
    EXPECT_EQ(htab_insert(t, 0), 0);
    EXPECT_EQ(htab_insert(t, 1), 1);
    EXPECT_EQ(htab_insert(t, 2), 2);
    EXPECT_EQ(htab_insert(t, 3), 0);  // equal key: the stored item, table unchanged
    EXPECT_EQ(find(t, "ALPHA"), 0);
    EXPECT_EQ(find(t, "GAMMA"), 2);
    EXPECT_EQ(find(t, "DELTA"), -1);
    EXPECT_EQ(find(t, "alpha"), -1);
    EXPECT_EQ(htab_find(29, 0), -1);  // a table that is not open
}

TEST_F(HashTest, CollisionsInATinyTableFillEveryBucket) {
    // Seven keys in seven buckets: the quadratic sequence gives up early and the scan from
    // the start places the rest; every key must still be found afterwards.
    for (int i = 0; i < 7; ++i) g_items.push_back(std::string(1, static_cast<char>('A' + 7 * i)));
    int t = htab_open(7, compare_items, key_of);
    ASSERT_EQ(htab_buckets(t), 7u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(htab_insert(t, i), i);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(find(t, g_items[i]), i) << i;
    for (int i = 0; i < 7; ++i) EXPECT_EQ(htab_insert(t, i), i);
    // Full: a new key can neither be found nor stored, and the probe does not spin.
    auto e = test::catch_vok_error([&] { find(t, "new"); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "HTab full");
}

TEST_F(HashTest, ManyNamesRoundTrip) {
    for (int i = 0; i < 5000; ++i) g_items.push_back("NAME" + std::to_string(i * 7919));
    int t = htab_open(5000 + 5000 / 4, compare_items, key_of);
    ASSERT_GE(t, 0);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(htab_insert(t, i), i);
    for (int i = 0; i < 5000; i += 37) EXPECT_EQ(find(t, g_items[i]), i);
    EXPECT_EQ(find(t, "NAME1"), -1);
}

}  // namespace
