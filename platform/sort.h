// The one in-place sort of the system, driven by callbacks (ASORT, the index builder, ...).
//
// Items 0..n-1 stay in the caller's own storage. pivot(k) copies item k's key aside as the
// pivot (exchanges move items afterwards, the copy stays); compare(i) -> negative, 0 or
// positive as item i is below, equal to or above the pivot; exchange(i, j) swaps two items.
// Items already in order are left untouched (no exchange at all). Otherwise a quicksort with
// Hoare partitioning and the middle item as pivot runs; the order of equal keys follows
// from that algorithm, and callers that show it (ASORT, SORT) rely on it.
#pragma once
#include <cstdint>

namespace vok {

using SortPivotFn = void (*)(std::int32_t k);
using SortCompareFn = int (*)(std::int32_t i);
using SortExchangeFn = void (*)(std::int32_t i, std::int32_t j);

void sort_by_callbacks(std::int32_t n, SortCompareFn compare, SortExchangeFn exchange,
                       SortPivotFn pivot);

}  // namespace vok
