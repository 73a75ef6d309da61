// The memory arena: one heap block tiled by an address-ordered table of descriptors.
#include "platform/arena.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/rt_error.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The sanitizer build marks the arena's free space unaddressable, so that a read of a block
// after it was freed (or past its end) is reported where it happens, as for the heap.
#define ARENA_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ARENA_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ARENA_POISON(p, n) ((void)(p), (void)(n))
#define ARENA_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace vok {

std::uint8_t* mem_arena = nullptr;

namespace {

// The arena's descriptors and sizes.
struct Arena {
    ArenaDesc* descs = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    std::uint32_t size = 0;
    std::uint32_t generation = 0;
    // Every descriptor before this index is handed out: the first-fit search starts here.
    std::uint32_t first_maybe_free = 0;
};
Arena g;

// Removes descriptor i; the table closes up.
void remove_desc(std::uint32_t i) {
    std::memmove(g.descs + i, g.descs + i + 1, (g.count - i - 1) * sizeof(ArenaDesc));
    --g.count;
}

// A request rounded up to the alignment every block keeps; 0 when that passes 32 bits.
std::uint32_t aligned_size(std::uint32_t bytes) {
    if (bytes > UINT32_MAX - (kArenaAlign - 1)) return 0;
    return (bytes + kArenaAlign - 1) & ~(kArenaAlign - 1);
}

}  // namespace

std::uint32_t fmbuf_size_from_env(const char* text) {
    if (!text) return kArenaDefaultSize;
    // The value is in kilobytes and may be a fraction; a product that is 0, negative or not
    // a number falls back to the default, and one beyond 32-bit offsets to the largest arena.
    double kb = std::strtod(text, nullptr);
    double bytes = kb * 1024.0;
    if (std::isnan(bytes) || bytes < 1.0) return kArenaDefaultSize;
    if (bytes >= static_cast<double>(kArenaMaxSize)) return kArenaMaxSize;
    return static_cast<std::uint32_t>(bytes);
}

void fmbuf_init() { fmbuf_create(fmbuf_size_from_env(std::getenv("VOKMEMORY"))); }

void fmbuf_create(std::uint32_t size) {
    fmbuf_close();
    if (size == 0) size = kArenaDefaultSize;
    // A tiny arena still needs its one initial descriptor.
    std::uint32_t capacity = size / kArenaBytesPerDesc;
    if (capacity == 0) capacity = 1;
    // calloc: zero-filled, and aligned for any object on this platform.
    mem_arena = static_cast<std::uint8_t*>(std::calloc(size, 1));
    g.descs = static_cast<ArenaDesc*>(std::calloc(capacity, sizeof(ArenaDesc)));
    if (!mem_arena || !g.descs) {
        fmbuf_close();
        rt_error(ERR_NO_MEMORY);
    }
    g.size = size;
    g.capacity = capacity;
    g.count = 1;
    g.first_maybe_free = 0;
    g.descs[0] = ArenaDesc{0, 0, size};
    ARENA_POISON(mem_arena, size);
}

void fmbuf_close() {
    ++g.generation;
    if (mem_arena) ARENA_UNPOISON(mem_arena, g.size);
    std::free(g.descs);
    std::free(mem_arena);
    g.descs = nullptr;
    mem_arena = nullptr;
    g.count = g.capacity = g.size = 0;
    g.first_maybe_free = 0;
}

void* fmbuf_alloc(std::uint32_t bytes) {
    if (!mem_arena || bytes == 0) return nullptr;
    // Every block starts on a multiple of kArenaAlign: sizes are rounded up to it, so the
    // blocks that follow stay aligned. Only the arena's last block may be shorter than its
    // rounded request (an arena whose size is not a multiple); it is then taken whole.
    const std::uint32_t need = aligned_size(bytes);
    if (need == 0) return nullptr;
    bool free_before = false;   // a free descriptor (too small) lies between the start and i
    for (std::uint32_t i = g.first_maybe_free; i < g.count; ++i) {
        ArenaDesc& d = g.descs[i];
        if (d.used) continue;
        if (d.size < bytes) {
            free_before = true;
            continue;
        }
        if (d.size > need) {
            // The split needs one more descriptor; a full table refuses the request.
            if (g.count == g.capacity) return nullptr;
            std::memmove(g.descs + i + 2, g.descs + i + 1, (g.count - i - 1) * sizeof(ArenaDesc));
            ++g.count;
            g.descs[i + 1] = ArenaDesc{0, d.offset + need, d.size - need};
            d.size = need;
        }
        d.used = 1;
        if (!free_before) g.first_maybe_free = i + 1;
        ARENA_UNPOISON(mem_arena + d.offset, bytes);
        return mem_arena + d.offset;
    }
    return nullptr;
}

void fmbuf_free(void* p) {
    auto* b = static_cast<std::uint8_t*>(p);
    // Compare as addresses only after checking that p lies in the arena at all.
    if (mem_arena && b >= mem_arena && b < mem_arena + g.size) {
        const std::uint32_t off = static_cast<std::uint32_t>(b - mem_arena);
        // The table is in address order: the block's descriptor is found by halving.
        const ArenaDesc* end = g.descs + g.count;
        const ArenaDesc* at = std::lower_bound(static_cast<const ArenaDesc*>(g.descs), end, off,
                                               [](const ArenaDesc& d, std::uint32_t o) { return d.offset < o; });
        if (at != end && at->offset == off) {
            std::uint32_t i = static_cast<std::uint32_t>(at - g.descs);
            g.descs[i].used = 0;
            ARENA_POISON(mem_arena + off, g.descs[i].size);
            if (i > 0 && !g.descs[i - 1].used) {
                g.descs[i - 1].size += g.descs[i].size;
                remove_desc(i);
                --i;
            }
            if (i + 1 < g.count && !g.descs[i + 1].used) {
                g.descs[i].size += g.descs[i + 1].size;
                remove_desc(i + 1);
            }
            if (i < g.first_maybe_free) g.first_maybe_free = i;
            return;
        }
    }
    rt_error_text(ERR_ALLOCATION, "FMBUF");
}

void fmbuf_free_pages(void* p) {
    fmbuf_free(p);
    // The free block that now holds p, and the whole pages inside it.
    const auto off = static_cast<std::uint32_t>(static_cast<std::uint8_t*>(p) - mem_arena);
    const ArenaDesc* end = g.descs + g.count;
    const ArenaDesc* at = std::upper_bound(static_cast<const ArenaDesc*>(g.descs), end, off,
                                           [](std::uint32_t o, const ArenaDesc& d) { return o < d.offset; });
    const ArenaDesc& d = at[-1];
    const long page_size = ::sysconf(_SC_PAGESIZE);
    if (page_size <= 0) return;
    const auto page = static_cast<std::uintptr_t>(page_size);
    const auto from = (reinterpret_cast<std::uintptr_t>(mem_arena + d.offset) + page - 1) & ~(page - 1);
    const auto to = reinterpret_cast<std::uintptr_t>(mem_arena + d.offset + d.size) & ~(page - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

std::uint32_t fmbuf_largest_free() {
    std::uint32_t best = 0;
    for (std::uint32_t i = 0; i < g.count; ++i)
        if (!g.descs[i].used && g.descs[i].size > best) best = g.descs[i].size;
    return best;
}

void* para_alloc(std::uint32_t n) {
    if (n > kArenaMaxSize / 16) return nullptr;
    return fmbuf_alloc(n * 16);
}
void para_free(void* p) { fmbuf_free(p); }
std::uint32_t para_avail() { return fmbuf_largest_free() >> 4; }

std::uint32_t fmbuf_generation() { return g.generation; }
std::uint32_t fmbuf_size() { return g.size; }
std::uint32_t fmbuf_desc_count() { return g.count; }
std::uint32_t fmbuf_desc_capacity() { return g.capacity; }
const ArenaDesc* fmbuf_descs() { return g.descs; }

}  // namespace vok
