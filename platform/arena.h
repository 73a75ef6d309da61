// The memory arena: all dynamic memory of the runtime and of the compiler comes from one
// block taken from the heap once at start-up and released at exit.
//
// The arena is tiled by a table of block descriptors kept in address order (no gaps, two
// free neighbours never stay apart). A request is served first fit; a block bigger than the
// request is split, which needs one more descriptor: when the table is full the request
// fails even though the block would fit. Every block starts at a multiple of 16 bytes from
// the arena's start (which is aligned for any object): a request is rounded up to 16, so
// any record can be placed at the start of any block. Paragraph callers (para_*) ask for
// multiples of 16.
//
// Failures are results (nullptr) for the allocators; the callers raise error 97 with a tag
// of their own. Freeing a pointer that is not the start of a block raises error 96 "FMBUF".
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// One block of the arena.
struct ArenaDesc {
    std::uint8_t used;     // 1 handed out, 0 free
    std::uint32_t offset;  // from the arena's start
    std::uint32_t size;    // in bytes
};

inline constexpr std::uint32_t kArenaDefaultSize = 4000000;   // VOKMEMORY missing or 0
inline constexpr std::uint32_t kArenaMaxSize = 0xFFFFFFF0u;   // offsets and sizes are 32-bit
inline constexpr std::uint32_t kArenaBytesPerDesc = 200;      // table capacity = size / 200
inline constexpr std::uint32_t kArenaAlign = 16;              // every block starts on a multiple

// The arena's byte block (null while no arena exists).
extern std::uint8_t* mem_arena;

// Reads VOKMEMORY (kilobytes, a decimal number that may have a fraction or an exponent)
// and creates the arena; a missing, empty, zero, negative or unreadable value gives the
// default 4,000,000 bytes, a value beyond the 32-bit range the largest arena.
void fmbuf_init();
// The arena size fmbuf_init would choose for a VOKMEMORY text (null: not set).
std::uint32_t fmbuf_size_from_env(const char* text);

// Creates an arena of size bytes and its descriptor table (capacity size / 200, at least
// 1); error 97 "insufficient memory" when either cannot be had. An existing arena is
// released first.
void fmbuf_create(std::uint32_t size);
// Releases the table and the arena block. Blocks still handed out are not freed one by one.
void fmbuf_close();

void* fmbuf_alloc(std::uint32_t bytes);   // first fit; nullptr when nothing fits
void fmbuf_free(void* p);                 // error 96 "FMBUF" for a pointer not handed out
// fmbuf_free, and the whole pages of the free block that then holds p go back to the system:
// a large block that was written all over (a sort's heaps) leaves the process's resident
// memory instead of staying there unused. Those pages read as zeros when next used.
void fmbuf_free_pages(void* p);
std::uint32_t fmbuf_largest_free();       // bytes of the largest free block, 0 when none

void* para_alloc(std::uint32_t n);        // n paragraphs of 16 bytes
void para_free(void* p);
std::uint32_t para_avail();               // the largest free block in paragraphs

// Counts arenas: it changes with every fmbuf_create and fmbuf_close, so that a holder of
// arena blocks (the hash service) can tell that its blocks went away with an old arena.
std::uint32_t fmbuf_generation();

// Inspection (MEMORY(), tests).
std::uint32_t fmbuf_size();               // arena size in bytes, 0 when none
std::uint32_t fmbuf_desc_count();         // descriptors in use
std::uint32_t fmbuf_desc_capacity();      // table capacity
const ArenaDesc* fmbuf_descs();           // the table, fmbuf_desc_count() entries

}  // namespace vok
