// The memory arena: its size from VOKMEMORY, first-fit splits, merging of free neighbours,
// a full descriptor table, and freeing an address it did not hand out (error 96).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/arena.h"
#include "support/error_trap.h"

using namespace vok;

namespace {

struct ArenaTest : ::testing::Test {
    void TearDown() override { fmbuf_close(); }
    static std::uint32_t off(void* p) { return static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - mem_arena); }
};

TEST(ArenaSize, VokMemoryValues) {
    struct Case { const char* text; std::uint32_t size; } cases[] = {
        {nullptr, 4000000}, {"", 4000000}, {"0", 4000000}, {"8000", 8192000}, {"0.5", 512},
        {"1e1", 10240}, {"abc", 4000000}, {"-5", 4000000}, {"nan", 4000000},
        {"1e30", kArenaMaxSize}, {"inf", kArenaMaxSize},
    };
    for (auto c : cases) EXPECT_EQ(fmbuf_size_from_env(c.text), c.size) << (c.text ? c.text : "(unset)");
}

TEST_F(ArenaTest, InitReadsTheEnvironmentAndSizesTheTable) {
    struct Case { const char* text; std::uint32_t size, capacity; } cases[] = {
        {nullptr, 4000000, 20000}, {"0", 4000000, 20000}, {"8000", 8192000, 40960}, {"0.05", 51, 1},
    };
    for (auto c : cases) {
        if (c.text) setenv("VOKMEMORY", c.text, 1); else unsetenv("VOKMEMORY");
        fmbuf_init();
        EXPECT_EQ(fmbuf_size(), c.size);
        EXPECT_EQ(fmbuf_desc_capacity(), c.capacity);
        EXPECT_EQ(fmbuf_desc_count(), 1u);
        EXPECT_EQ(fmbuf_largest_free(), c.size);
    }
    unsetenv("VOKMEMORY");
}

// Requests are rounded up to 16 bytes: every block starts on a multiple of 16.
TEST_F(ArenaTest, FirstFitSplitsAndTilesTheArena) {
    fmbuf_create(10000);
    void* a = fmbuf_alloc(100);
    void* b = fmbuf_alloc(200);
    void* c = fmbuf_alloc(300);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(off(a), 0u);
    EXPECT_EQ(off(b), 112u);
    EXPECT_EQ(off(c), 320u);
    EXPECT_EQ(fmbuf_desc_count(), 4u);
    fmbuf_free(a);
    // The freed first block is found first for a request that fits it.
    void* d = fmbuf_alloc(50);
    EXPECT_EQ(d, a);
    // A request that does not fit the 48-byte rest goes behind c.
    void* e = fmbuf_alloc(60);
    EXPECT_EQ(off(e), 624u);
    std::uint32_t total = 0;
    for (std::uint32_t i = 0; i < fmbuf_desc_count(); ++i) {
        EXPECT_EQ(fmbuf_descs()[i].offset, total);
        total += fmbuf_descs()[i].size;
    }
    EXPECT_EQ(total, 10000u);
    EXPECT_EQ(fmbuf_alloc(20000), nullptr);
    EXPECT_EQ(fmbuf_alloc(0), nullptr);
}

TEST_F(ArenaTest, FreeingTheMiddleOfThreeMergesWithFreeNeighbours) {
    fmbuf_create(10000);
    void* a = fmbuf_alloc(100);
    void* b = fmbuf_alloc(100);
    void* c = fmbuf_alloc(100);
    void* keep = fmbuf_alloc(100);
    fmbuf_free(a);
    fmbuf_free(c);
    EXPECT_EQ(fmbuf_desc_count(), 5u);
    fmbuf_free(b);
    ASSERT_EQ(fmbuf_desc_count(), 3u);
    EXPECT_EQ(fmbuf_descs()[0].used, 0);
    EXPECT_EQ(fmbuf_descs()[0].size, 336u);
    EXPECT_EQ(fmbuf_descs()[1].used, 1);
    fmbuf_free(keep);
    EXPECT_EQ(fmbuf_desc_count(), 1u);
    EXPECT_EQ(fmbuf_largest_free(), 10000u);
}

// Freeing a block with its pages: the table is what fmbuf_free leaves (merged with a free
// neighbour), the whole pages inside the free block read as zeros when handed out again, and
// the blocks still in use on either side, which share the edge pages, keep their bytes.
TEST_F(ArenaTest, FreeingWithPagesKeepsTheNeighboursBytes) {
    fmbuf_create(1000000);
    auto* before = static_cast<std::uint8_t*>(fmbuf_alloc(100));
    auto* big = static_cast<std::uint8_t*>(fmbuf_alloc(300000));
    auto* spare = static_cast<std::uint8_t*>(fmbuf_alloc(200000));
    auto* after = static_cast<std::uint8_t*>(fmbuf_alloc(100));
    std::memset(before, 0xAB, 100);
    std::memset(big, 0x11, 300000);
    std::memset(spare, 0x22, 200000);
    std::memset(after, 0xCD, 100);
    fmbuf_free(spare);
    fmbuf_free_pages(big);
    ASSERT_EQ(fmbuf_desc_count(), 4u);
    EXPECT_EQ(fmbuf_descs()[1].used, 0);
    EXPECT_EQ(fmbuf_descs()[1].size, 500000u);
    EXPECT_EQ(std::vector<std::uint8_t>(before, before + 100), std::vector<std::uint8_t>(100, 0xAB));
    EXPECT_EQ(std::vector<std::uint8_t>(after, after + 100), std::vector<std::uint8_t>(100, 0xCD));
    auto* again = static_cast<std::uint8_t*>(fmbuf_alloc(500000));
    ASSERT_EQ(again, big);
    EXPECT_EQ(again[250000], 0);
    EXPECT_EQ(again[450000], 0);
    EXPECT_VOK_ERROR(fmbuf_free_pages(before + 16), 96);
}

// The last block of an arena whose size is not a multiple of 16 is taken whole by a request
// that fits it unrounded.
TEST_F(ArenaTest, FullTableRefusesASplitButNotAnExactFit) {
    fmbuf_create(600);  // a table of three descriptors
    ASSERT_EQ(fmbuf_desc_capacity(), 3u);
    void* a = fmbuf_alloc(100);
    void* b = fmbuf_alloc(100);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(fmbuf_desc_count(), 3u);
    EXPECT_EQ(fmbuf_alloc(10), nullptr);      // would need a fourth descriptor
    EXPECT_EQ(fmbuf_largest_free(), 376u);
    void* rest = fmbuf_alloc(376);            // exact fit: no split
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(off(rest), 224u);
    EXPECT_EQ(fmbuf_largest_free(), 0u);
    EXPECT_EQ(para_avail(), 0u);
}

TEST_F(ArenaTest, FreeingAnAddressNotHandedOutRaises96) {
    fmbuf_create(10000);
    auto* a = static_cast<std::uint8_t*>(fmbuf_alloc(100));
    int outside = 0;
    struct Case { void* p; } cases[] = {{a + 1}, {a + 50}, {&outside}, {nullptr}};
    for (auto c : cases) {
        auto e = test::catch_vok_error([&] { fmbuf_free(c.p); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, 96);
        EXPECT_EQ(e->operand, "FMBUF");
    }
    // Freeing the start of a free block is accepted: it is a descriptor's offset.
    fmbuf_free(a);
    fmbuf_free(a);
    EXPECT_EQ(fmbuf_desc_count(), 1u);
}

TEST_F(ArenaTest, ParagraphsAreSixteenBytes) {
    fmbuf_create(16000);
    void* p = para_alloc(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(fmbuf_descs()[0].size, 160u);
    EXPECT_EQ(para_avail(), (16000u - 160u) / 16u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(para_alloc(0x20000000u), nullptr);  // n x 16 beyond 32 bits
    EXPECT_EQ(fmbuf_alloc(0xFFFFFFF9u), nullptr);  // rounded up beyond 32 bits
    para_free(p);
    EXPECT_EQ(para_avail(), 1000u);
}

// A long mixed run of requests and frees: every request gets the first free block in address
// order that is large enough (as a scan of the table from its start finds it), or nothing when
// that block needs a split and the descriptor table is full; every block starts on a multiple
// of 16; and the table stays in address order, tiling the arena with no two free neighbours.
TEST_F(ArenaTest, EveryRequestTakesTheFirstBlockThatFits) {
    fmbuf_create(64005);   // the last block is not a multiple of 16
    std::vector<void*> held;
    std::uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int step = 0; step < 4000; ++step) {
        if (held.empty() || next() % 3 != 0) {
            const std::uint32_t bytes = 1 + next() % 700;
            std::uint32_t expect = 0xFFFFFFFFu;
            for (std::uint32_t i = 0; i < fmbuf_desc_count(); ++i)
                if (!fmbuf_descs()[i].used && fmbuf_descs()[i].size >= bytes) {
                    // A split that the full table cannot take refuses the request.
                    const bool split = fmbuf_descs()[i].size > ((bytes + 15) & ~15u);
                    if (!split || fmbuf_desc_count() < fmbuf_desc_capacity()) expect = fmbuf_descs()[i].offset;
                    break;
                }
            void* p = fmbuf_alloc(bytes);
            if (expect == 0xFFFFFFFFu) {
                EXPECT_EQ(p, nullptr) << "step " << step;
                continue;
            }
            ASSERT_NE(p, nullptr) << "step " << step;
            EXPECT_EQ(off(p), expect) << "step " << step;
            EXPECT_EQ(off(p) % 16, 0u) << "step " << step;
            held.push_back(p);
        } else {
            const std::size_t k = next() % held.size();
            fmbuf_free(held[k]);
            held.erase(held.begin() + static_cast<std::ptrdiff_t>(k));
        }
        std::uint32_t at = 0;
        for (std::uint32_t i = 0; i < fmbuf_desc_count(); ++i) {
            const ArenaDesc& d = fmbuf_descs()[i];
            ASSERT_EQ(d.offset, at) << "step " << step;
            if (i > 0) {
                ASSERT_FALSE(!d.used && !fmbuf_descs()[i - 1].used) << "step " << step;
            }
            at += d.size;
        }
        ASSERT_EQ(at, fmbuf_size()) << "step " << step;
    }
    for (void* p : held) fmbuf_free(p);
    EXPECT_EQ(fmbuf_desc_count(), 1u);
}

}  // namespace
