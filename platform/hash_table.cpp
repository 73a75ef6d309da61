// The hash service: 30 open-addressing tables of item indices over callers' arrays.
#include "platform/hash_table.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/platform_limits.h"
#include "platform/rt_error.h"

namespace vok {

namespace {

struct HashTable {
    char state = 'F';              // 'F' free, 'O' open
    std::uint8_t* buckets = nullptr;  // count 32-bit item indices, -1 empty
    std::uint32_t count = 0;
    HashKeyFn key = nullptr;
    HashCompareFn compare = nullptr;
    std::uint32_t arena = 0;       // the arena generation its buckets came from
};

struct HashTableLocal {
    HashTable tables[kMaxHashTables];
};
HashTableLocal g;

// Buckets live in arena blocks that need not be 4-aligned; memcpy keeps the access defined
// and compiles to a plain load.
inline std::int32_t bucket(const HashTable& h, std::uint32_t i) {
    std::int32_t v;
    std::memcpy(&v, h.buckets + 4 * static_cast<std::size_t>(i), 4);
    return v;
}
inline void set_bucket(HashTable& h, std::uint32_t i, std::int32_t v) {
    std::memcpy(h.buckets + 4 * static_cast<std::size_t>(i), &v, 4);
}

// Odd and not divisible by any whole number from 3 up to (not including) half of itself.
bool passes_prime_test(std::uint32_t n) {
    if (n % 2 == 0) return false;
    for (std::uint32_t k = 3; 2 * k < n; k += 2)
        if (n % k == 0) return false;
    return true;
}

// A table whose buckets belonged to an arena that has since been closed is free again:
// its blocks are gone with that arena.
bool is_open(const HashTable& h) { return h.state == 'O' && h.arena == fmbuf_generation(); }

HashTable* open_table(int t) {
    if (t < 0 || t >= kMaxHashTables || !is_open(g.tables[t])) return nullptr;
    return &g.tables[t];
}

// The bucket that ends the probe for item: empty, or holding an item with an equal key.
std::uint32_t probe(const HashTable& h, std::int32_t item) {
    HashKey k = h.key(item);
    std::uint32_t slot = htab_hash(k.bytes, k.len, h.count);
    std::uint32_t step = 1;
    for (;;) {
        std::int32_t v = bucket(h, slot);
        if (v == -1 || h.compare(v, item) == 0) return slot;
        slot += step;
        if (slot >= h.count) slot -= h.count;
        step += 2;
        if (step >= h.count) break;
    }
    // The quadratic sequence is exhausted: scan from the start. An item stored here by an
    // earlier scan is found again because an equal key also ends the scan.
    for (std::uint32_t i = 0; i < h.count; ++i) {
        std::int32_t v = bucket(h, i);
        if (v == -1 || h.compare(v, item) == 0) return i;
    }
    rt_error_text(ERR_INTERNAL, "HTab full");
}

}  // namespace

std::uint32_t htab_hash(const void* key, std::uint32_t len, std::uint32_t count) {
    if (count == 0) return 0;
    const auto* b = static_cast<const std::uint8_t*>(key);
    // h = (h * 256 + byte) % count for each byte, with one division for up to six bytes: the
    // remainder of the whole sum is the remainder of the steps, and a count below 2^16 keeps
    // h * 256^6 plus six bytes inside 64 bits.
    static_assert(kHashMaxBuckets <= 0x10000);
    std::uint64_t h = 0;
    for (std::uint32_t i = 0; i < len;) {
        const std::uint32_t end = len - i > 6 ? i + 6 : len;
        for (; i < end; ++i) h = h * 256u + b[i];
        h %= count;
    }
    return static_cast<std::uint32_t>(h);
}

std::uint32_t htab_bucket_count_for(std::uint32_t n) {
    if (n >= kHashMaxBuckets) return 0;
    std::uint32_t c = n;
    while (!passes_prime_test(c)) ++c;
    return c >= kHashMaxBuckets ? 0 : c;
}

int htab_open(std::uint32_t n, HashCompareFn compare, HashKeyFn key) {
    int t = 0;
    while (t < kMaxHashTables && is_open(g.tables[t])) ++t;
    if (t == kMaxHashTables || !compare || !key) return -1;
    std::uint32_t count = htab_bucket_count_for(n);
    if (count == 0) return -1;
    auto* b = static_cast<std::uint8_t*>(htab_para_alloc((count * 4 + 15) / 16 + 1));
    if (!b) return -1;
    HashTable& h = g.tables[t];
    h.buckets = b;
    h.count = count;
    h.key = key;
    h.compare = compare;
    h.arena = fmbuf_generation();
    std::memset(b, 0xFF, 4 * static_cast<std::size_t>(count));  // every bucket -1
    h.state = 'O';
    return t;
}

int htab_close(int t) {
    if (t < 0 || t >= kMaxHashTables) return 1;
    HashTable& h = g.tables[t];
    if (!is_open(h)) return 2;
    htab_para_free(h.buckets);
    h = HashTable{};
    return 0;
}

std::int32_t htab_find(int t, std::int32_t probe_item) {
    const HashTable* h = open_table(t);
    if (!h) return -1;
    return bucket(*h, probe(*h, probe_item));
}

std::int32_t htab_insert(int t, std::int32_t item) {
    HashTable* h = open_table(t);
    if (!h) return -1;
    std::uint32_t slot = probe(*h, item);
    std::int32_t v = bucket(*h, slot);
    if (v != -1) return v;
    set_bucket(*h, slot, item);
    return item;
}

std::uint32_t htab_buckets(int t) {
    const HashTable* h = open_table(t);
    return h ? h->count : 0;
}

void* htab_para_alloc(std::uint32_t n) { return para_alloc(n); }
void htab_para_free(void* p) { para_free(p); }
std::uint32_t htab_para_avail() { return para_avail(); }

}  // namespace vok
