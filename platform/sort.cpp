// The callback-driven sort: an in-order check, then Hoare quicksort with the middle pivot.
//
// The partition loop is followed exactly: the order in which equal keys end up is visible
// to programs (ASORT, SORT) and must not change with the implementation.
#include "platform/sort.h"

namespace vok {

namespace {

struct Sorter {
    SortCompareFn compare;
    SortExchangeFn exchange;
    SortPivotFn pivot;

    // Sorts [start, end]. The larger part is handled by the loop and the smaller by
    // recursion, so the depth stays logarithmic whatever the input.
    void sort(std::int32_t start, std::int32_t end) {
        while (start < end) {
            pivot(start + (end - start) / 2);
            std::int32_t i = start;
            std::int32_t j = end;
            while (i <= j) {
                // The bounds only matter for a compare callback that contradicts itself
                // (a user's code block); a consistent one always stops at the pivot.
                while (i <= end && compare(i) < 0) ++i;
                while (j >= start && compare(j) > 0) --j;
                if (i < j) {
                    exchange(i, j);
                    ++i;
                    --j;
                } else if (i == j) {
                    ++i;
                }
            }
            // A consistent compare always shrinks both parts; a contradicting one may not,
            // and then the range is left as it is rather than partitioned for ever.
            if (j >= end || i <= start) return;
            // [start, j] and [i, end] remain; each is sorted when it holds more than one item.
            if (j - start < end - i) {
                if (start < j) sort(start, j);
                start = i;
            } else {
                if (i < end) sort(i, end);
                end = j;
            }
        }
    }
};

}  // namespace

void sort_by_callbacks(std::int32_t n, SortCompareFn compare, SortExchangeFn exchange,
                       SortPivotFn pivot) {
    if (n < 2 || !compare || !exchange || !pivot) return;
    bool in_order = true;
    for (std::int32_t k = 1; k < n; ++k) {
        pivot(k);
        if (compare(k - 1) > 0) {
            in_order = false;
            break;
        }
    }
    if (in_order) return;
    Sorter{compare, exchange, pivot}.sort(0, n - 1);
}

}  // namespace vok
