// The hash service: up to 30 open-addressing tables over arrays that their callers own.
//
// A table stores only item indices (32-bit, -1 for an empty bucket). The caller's key
// callback gives an item's key bytes, its compare callback says whether two items' keys are
// equal. A lookup places the probe key in an item of its own (often one past the end of the
// caller's array) and asks for that item. Tables never grow: the owner sizes them with
// slack, closes them and opens larger ones. The bucket count is prime-like (below) and
// probing is quadratic (offsets 1, 4, 9, ... from the home bucket).
//
// Bucket arrays come from the arena through the service's own paragraph entry points.
#pragma once
#include <cstdint>

namespace vok {

struct HashKey {
    const void* bytes;
    std::uint32_t len;
};
using HashKeyFn = HashKey (*)(std::int32_t item);
using HashCompareFn = int (*)(std::int32_t stored, std::int32_t probe);  // 0 when equal

inline constexpr std::uint32_t kHashMaxBuckets = 50000;  // a count of this or more is refused

// Opens a table of at least n buckets: -> table number 0-29, or -1 (no free table, too many
// buckets, no arena room).
int htab_open(std::uint32_t n, HashCompareFn compare, HashKeyFn key);
// -> 0 closed, 1 number out of range, 2 not open.
int htab_close(int t);
// The item stored for a key equal to the probe item's key, or -1.
std::int32_t htab_find(int t, std::int32_t probe);
// Stores the item unless an equal key is stored: -> the stored item's index, or item itself.
// A probe that finds neither an equal key nor an empty bucket raises error 2 "HTab full".
std::int32_t htab_insert(int t, std::int32_t item);

// The hash of key bytes for a table of count buckets: h = (h * 256 + b) mod count.
std::uint32_t htab_hash(const void* key, std::uint32_t len, std::uint32_t count);
// The bucket count htab_open chooses for n (0 when refused).
std::uint32_t htab_bucket_count_for(std::uint32_t n);
// The bucket count of an open table (0 when not open).
std::uint32_t htab_buckets(int t);

// The service's own arena entry points (same behaviour as para_alloc, para_free, para_avail).
void* htab_para_alloc(std::uint32_t n);
void htab_para_free(void* p);
std::uint32_t htab_para_avail();

}  // namespace vok
