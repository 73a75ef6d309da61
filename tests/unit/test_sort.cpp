// The callback sort: items in order are left alone, random and large inputs come out as
// an ordinary sort's, and a compare that contradicts itself never leaves the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "platform/sort.h"

using namespace vok;

namespace {

// Items are {key, original position}; the compare looks at the key only, so the order of
// equal keys shows what the algorithm does with them.
std::vector<std::pair<int, int>> g_items;
int g_pivot;
int g_exchanges;
int g_compares;

void pivot(std::int32_t k) { g_pivot = g_items[static_cast<std::size_t>(k)].first; }
int compare(std::int32_t i) {
    ++g_compares;
    int v = g_items.at(static_cast<std::size_t>(i)).first;  // at(): an index out of range fails the test
    return v < g_pivot ? -1 : (v > g_pivot ? 1 : 0);
}
void exchange(std::int32_t i, std::int32_t j) {
    ++g_exchanges;
    std::swap(g_items.at(static_cast<std::size_t>(i)), g_items.at(static_cast<std::size_t>(j)));
}

void sort_keys(const std::vector<int>& keys) {
    g_items.clear();
    for (std::size_t i = 0; i < keys.size(); ++i) g_items.push_back({keys[i], static_cast<int>(i)});
    g_exchanges = g_compares = 0;
    sort_by_callbacks(static_cast<std::int32_t>(g_items.size()), compare, exchange, pivot);
}

std::vector<int> keys() {
    std::vector<int> k;
    for (auto& p : g_items) k.push_back(p.first);
    return k;
}

TEST(Sort, ItemsInOrderAreNotTouched) {
    for (auto in : std::vector<std::vector<int>>{{}, {5}, {1, 2, 3}, {1, 1, 1, 1}, {1, 2, 2, 9}}) {
        sort_keys(in);
        EXPECT_EQ(g_exchanges, 0);
        EXPECT_EQ(keys(), in);
    }
}

TEST(Sort, RandomInputsMatchAnOrdinarySort) {
    std::mt19937 rng(12345);
    for (int round = 0; round < 200; ++round) {
        std::vector<int> in(rng() % 60);
        int range = 1 + static_cast<int>(rng() % 20);
        for (int& v : in) v = static_cast<int>(rng() % range);
        sort_keys(in);
        std::vector<int> expect = in;
        std::sort(expect.begin(), expect.end());
        ASSERT_EQ(keys(), expect) << "round " << round;
    }
}

TEST(Sort, OrderOfEqualKeysFollowsThePartition) {
    // Worked by hand on the partition loop. Pivot key 1 (item 2): items 0 and 4 exchange,
    // then the equal items 1 and 2; the part [0, 1] then exchanges its two equal items again.
    sort_keys({3, 1, 1, 2, 1});
    std::vector<std::pair<int, int>> expect = {{1, 2}, {1, 4}, {1, 1}, {2, 3}, {3, 0}};
    EXPECT_EQ(g_items, expect);
}

TEST(Sort, ReversedAndLargeInputs) {
    std::vector<int> in;
    for (int i = 2000; i > 0; --i) in.push_back(i);
    sort_keys(in);
    std::vector<int> expect = in;
    std::sort(expect.begin(), expect.end());
    EXPECT_EQ(keys(), expect);
}

// A compare that contradicts itself (a user's code block) must neither run off the items
// nor sort for ever.
int g_calls;
int liar(std::int32_t i) {
    (void)g_items.at(static_cast<std::size_t>(i));
    return (++g_calls % 3) - 1;
}
int always_below(std::int32_t i) {
    (void)g_items.at(static_cast<std::size_t>(i));
    return -1;
}
int always_above(std::int32_t i) {
    (void)g_items.at(static_cast<std::size_t>(i));
    return 1;
}

TEST(Sort, ContradictingCompareStaysInBounds) {
    for (SortCompareFn f : {liar, always_below, always_above}) {
        sort_keys({5, 4, 3, 2, 1, 0, 9, 8});
        g_calls = 0;
        sort_by_callbacks(static_cast<std::int32_t>(g_items.size()), f, exchange, pivot);
        EXPECT_EQ(g_items.size(), 8u);
    }
}

}  // namespace
