// Read-only mappings behind file handles (see file_map.h for when a read is served).
#include "platform/file_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform_limits.h"

namespace vok::file_map {

namespace {

// Larger reads (the read-ahead window, PACK's backups) stay one pread each: they are one
// system call per many records already, and copying them through a mapping would only
// make the whole file resident in the process.
constexpr std::uint32_t kMappedReadMost = 4096;
// How far back from the end of the file a witness is looked for.
constexpr std::int64_t kWitnessSearch = 4096;
// A mapping reaches past the end of its file, so that a growing file needs a new mapping
// only when it has doubled: bytes past the end are never read through it.
constexpr std::size_t kLeastMapping = std::size_t{1} << 20;
// What a mapping may keep resident is bounded: reads are served out of at most
// kResidentChunks chunks of kChunk bytes, over all the slots together (besides the page of
// each file's witness). A chunk is as large as what the system brings into the process at
// one fault (it maps the cached pages around the one touched, 64 KiB), so a chunk is what
// one first read of it costs in memory. A chunk given up is released (MADV_DONTNEED: its
// pages leave the process and stay in the system's page cache).
constexpr std::size_t kChunk = std::size_t{1} << 16;
constexpr int kResidentChunks = 4;
// Reads that jump about a file whose handle allows it (a table opened for this program alone,
// whose records a walk in index order or a SEEK lands on in no order) are served from
// further chunks, scattered ones, as long as the process's resident memory stays below the
// peak it has already had: memory that earlier work had resident and gave back (a sort's
// heaps) then saves system calls, and the peak does not grow. A chunk that becomes scattered
// stays so until its mapping goes, or until the resident memory comes within a chunk of the
// peak (other memory grew back): scattered chunks are then released until kPeakMargin is
// free again. The headroom is looked at again after kHeadroomLook jumping reads, and
// counted down by kChunk at each new scattered chunk in between.
constexpr std::int64_t kPeakMargin = 2 * static_cast<std::int64_t>(kChunk);
constexpr std::uint32_t kHeadroomLook = 4096;

struct Mapping {
    const std::uint8_t* base = nullptr;
    std::size_t length = 0;     // bytes mapped
    std::int64_t known = 0;     // the file reached this size when it was last learnt
    std::int64_t witness = -1;  // a byte that read non-zero; ranges up to it are served
    bool wanted = false;        // the handle asked for a mapping and no fault gave it up
    // The chunks the last look for the witness touched and the witness's own (-1: none);
    // they are outside the resident chunks and released when the witness moves on.
    std::int64_t touched[3] = {-1, -1, -1};
    std::int64_t last_read = -1;  // the chunk the end of the last read asked for lay in
    bool scatter = false;         // jumping reads may be served from scattered chunks
    std::vector<bool> scattered;  // by chunk: a scattered one
};

// A chunk that reads are served from: its slot (-1: none), its number in the file and the
// use counter's value at its last read.
struct Resident {
    int slot = -1;
    std::size_t chunk = 0;
    std::uint32_t used = 0;
};

// The mappings of the handle slots, the resident chunks, and what the fault handler needs:
// the mapping being copied from (none outside a copy), whether a fault was met, the action
// it replaced.
struct MapState {
    Mapping slot[kMaxFiles];
    Resident resident[kResidentChunks];
    std::uint32_t uses = 0;
    const std::uint8_t* copy_low = nullptr;
    const std::uint8_t* copy_high = nullptr;
    volatile std::sig_atomic_t faulted = 0;
    struct sigaction previous {};
    bool handler_installed = false;
    std::size_t page = 4096;
    // The headroom for scattered chunks (bytes), the jumping reads since it was looked at,
    // and the process's resident-size file kept open for the look (-1 not yet, -2 none).
    std::int64_t headroom = 0;
    std::uint32_t since_look = kHeadroomLook;
    int statm = -1;
};
MapState g;

// A fault inside the mapping being copied from: the file was cut beneath it. The page
// becomes a page of zeros, so the copy ends, and the read is noted as faulted; the caller
// then drops the mapping and reads by pread. Any other fault is not ours: the previous
// action comes back and the fault repeats under it.
void on_bus(int, siginfo_t* info, void*) {
    const auto* at = static_cast<const std::uint8_t*>(info->si_addr);
    if (at >= g.copy_low && at < g.copy_high) {
        const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(at) & ~(static_cast<std::uintptr_t>(g.page) - 1);
        void* zeros = ::mmap(reinterpret_cast<void*>(start), g.page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
                             -1, 0);
        if (zeros != MAP_FAILED) {
            g.faulted = 1;
            return;
        }
    }
    ::sigaction(SIGBUS, &g.previous, nullptr);
}

bool install_handler() {
    if (g.handler_installed) return true;
    struct sigaction action {};
    action.sa_sigaction = on_bus;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &g.previous) != 0) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) g.page = static_cast<std::size_t>(page);
    g.handler_installed = true;
    return true;
}

// The chunks of a slot are no longer resident (its mapping goes).
void forget_chunks(const Mapping& m) {
    const int slot = static_cast<int>(&m - g.slot);
    for (Resident& r : g.resident)
        if (r.slot == slot) r.slot = -1;
}

void unmap(Mapping& m) {
    forget_chunks(m);
    if (m.base) ::munmap(const_cast<std::uint8_t*>(m.base), m.length);
    m.scattered.clear();
    std::fill(std::begin(m.touched), std::end(m.touched), -1);
    m.last_read = -1;
    m.base = nullptr;
    m.length = 0;
    m.known = 0;
    m.witness = -1;
}

// The file was cut beneath the mapping: reads go by pread from now on.
void give_up(Mapping& m) {
    unmap(m);
    m.wanted = false;
}

// Chunk c of a mapping leaves the process, unless reads are served from it or it holds the
// witness or the bytes the last look for it read.
void release(const Mapping& m, std::int64_t c) {
    if (std::find(std::begin(m.touched), std::end(m.touched), c) != std::end(m.touched)) return;
    if (static_cast<std::size_t>(c) < m.scattered.size() && m.scattered[static_cast<std::size_t>(c)]) return;
    const int slot = static_cast<int>(&m - g.slot);
    for (const Resident& r : g.resident)
        if (r.slot == slot && static_cast<std::int64_t>(r.chunk) == c) return;
    const auto from = static_cast<std::size_t>(c) * kChunk;
    if (from < m.length) ::madvise(const_cast<std::uint8_t*>(m.base) + from, std::min(kChunk, m.length - from), MADV_DONTNEED);
}

std::int64_t chunk_of(std::int64_t byte) { return byte < 0 ? -1 : byte / static_cast<std::int64_t>(kChunk); }

// Notes that the look for the witness (which 0 and 1: the two ends of the bytes it read) or
// the witness itself (2) is in chunk c now; a chunk none of them is in any longer is released.
void touch(Mapping& m, int which, std::int64_t c) {
    const std::int64_t before = m.touched[which];
    if (before == c) return;
    m.touched[which] = c;
    if (before >= 0 && std::find(std::begin(m.touched), std::end(m.touched), before) == std::end(m.touched))
        release(m, before);
}

// Marks the start and end of a copy out of a mapping for the fault handler; the fences
// keep the compiler from moving the copy's loads across them.
void copy_begins(const Mapping& m) {
    g.copy_low = m.base;
    g.copy_high = m.base + m.length;
    std::atomic_signal_fence(std::memory_order_seq_cst);
}
// -> true when the copy met a fault.
bool copy_ends() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g.copy_low = g.copy_high = nullptr;
    const bool faulted = g.faulted != 0;
    g.faulted = 0;
    return faulted;
}

// A mapping of `length` bytes of the file that starts on a multiple of kChunk, so that a
// chunk is what one fault brings in (the system maps the pages around the one touched in
// blocks of the address space); nullptr when the system refuses.
void* map_aligned(int fd, std::size_t length) {
    void* room = ::mmap(nullptr, length + kChunk, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return nullptr;
    const auto low = reinterpret_cast<std::uintptr_t>(room);
    const std::uintptr_t at = (low + kChunk - 1) & ~static_cast<std::uintptr_t>(kChunk - 1);
    void* base = ::mmap(reinterpret_cast<void*>(at), length, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0);
    if (base == MAP_FAILED) {
        ::munmap(room, length + kChunk);
        return nullptr;
    }
    // The room before and after the mapping goes back.
    if (at > low) ::munmap(room, at - low);
    const std::uintptr_t high = low + length + kChunk;
    if (high > at + length) ::munmap(reinterpret_cast<void*>(at + length), high - (at + length));
    return base;
}

// The file has `size` bytes: the mapping covers them, and the witness is the last non-zero
// byte near the end (the one before stays when the end holds only zeros).
void learn(Mapping& m, int fd, std::int64_t size) {
    if (size <= 0) return;
    if (static_cast<std::uint64_t>(size) > m.length) {
        std::size_t length = std::max<std::size_t>(2 * static_cast<std::size_t>(size), kLeastMapping);
        length = (length + g.page - 1) & ~(g.page - 1);
        const std::int64_t witness = m.witness;
        unmap(m);
        void* base = map_aligned(fd, length);
        if (!base) {
            m.wanted = false;
            return;
        }
        m.base = static_cast<const std::uint8_t*>(base);
        m.length = length;
        m.witness = witness;
    }
    m.known = std::max(m.known, size);
    copy_begins(m);
    std::int64_t at = size - 1;
    const std::int64_t stop = std::max<std::int64_t>(m.witness + 1, size - kWitnessSearch);
    while (at >= stop && m.base[at] == 0) --at;
    if (copy_ends()) return give_up(m);
    if (at >= stop) m.witness = at;
    touch(m, 0, chunk_of(std::min(std::max(at, stop), size - 1)));
    touch(m, 1, chunk_of(size - 1));
    touch(m, 2, chunk_of(m.witness));
}

// Bytes the process can still make resident before its resident memory comes within
// kPeakMargin of the largest it has had (negative: it is there already); 0 when the system
// does not tell.
std::int64_t headroom_now() {
    struct rusage usage {};
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
    if (g.statm == -1) {
        g.statm = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
        if (g.statm < 0) g.statm = -2;
    }
    if (g.statm < 0) return 0;
    // "size resident ...", in pages.
    char text[128];
    const ssize_t got = ::pread(g.statm, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    text[got] = 0;
    const char* resident = std::strchr(text, ' ');
    if (!resident) return 0;
    const std::int64_t now = std::strtoll(resident + 1, nullptr, 10) * static_cast<std::int64_t>(g.page);
    return static_cast<std::int64_t>(usage.ru_maxrss) * 1024 - now - kPeakMargin;
}

// Scattered chunks are released, of any mapping, until `bytes` have gone or none is left.
void release_scattered(std::int64_t bytes) {
    for (Mapping& m : g.slot)
        for (std::size_t c = 0; c < m.scattered.size() && bytes > 0; ++c) {
            if (!m.scattered[c]) continue;
            m.scattered[c] = false;
            release(m, static_cast<std::int64_t>(c));
            bytes -= static_cast<std::int64_t>(kChunk);
        }
}

// -> true when a read of chunk c of the slot's mapping, which jumps about the file, may be
// served from it: the chunk is scattered, or becomes so while the headroom allows.
bool scattered(Mapping& m, std::size_t c) {
    if (!m.scatter) return false;
    if (++g.since_look >= kHeadroomLook) {
        g.since_look = 0;
        g.headroom = headroom_now();
        if (g.headroom < -static_cast<std::int64_t>(kChunk)) release_scattered(-g.headroom);
    }
    if (c < m.scattered.size() && m.scattered[c]) return true;
    if (g.headroom < static_cast<std::int64_t>(kChunk)) return false;
    if (m.scattered.size() <= c) m.scattered.resize(m.length / kChunk + 1);
    m.scattered[c] = true;
    g.headroom -= static_cast<std::int64_t>(kChunk);
    return true;
}

// -> true when reads of chunk c of the slot's mapping may be served from it: the chunk is
// resident, or becomes so. A chunk takes a free place; once every place is taken, only a
// chunk the slot's previous read asked for, or one beside it (a read moving through the
// file in order), takes the place of the least recently read chunk, which is released. Any
// other read (one that jumps about the file) goes by pread (a fault costs more than a pread,
// and the resident memory would grow with the file), unless it is served from a scattered
// chunk.
bool resident(int slot, std::size_t c, std::int64_t previous) {
    const std::uint32_t now = ++g.uses;
    bool full = true;
    for (Resident& r : g.resident) {
        if (r.slot == slot && r.chunk == c) {
            r.used = now;
            return true;
        }
        full = full && r.slot >= 0;
    }
    // A jump about the file, with every place taken: the place to give up is not looked for.
    const auto at = static_cast<std::int64_t>(c);
    if (full && (previous < 0 || at < previous - 1 || at > previous + 1)) return scattered(g.slot[slot], c);
    Resident* oldest = &g.resident[0];
    for (Resident& r : g.resident)
        if (oldest->slot >= 0 && (r.slot < 0 || r.used < oldest->used)) oldest = &r;
    if (oldest->slot >= 0) {
        const Resident gone = *oldest;
        oldest->slot = -1;
        release(g.slot[gone.slot], static_cast<std::int64_t>(gone.chunk));
    }
    *oldest = Resident{slot, c, now};
    return true;
}

}  // namespace

void enable(int slot, int fd, bool scatter) {
    Mapping& m = g.slot[slot];
    unmap(m);
    m.wanted = false;
    m.scatter = scatter;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !install_handler()) return;
    m.wanted = true;
    learn(m, fd, static_cast<std::int64_t>(st.st_size));
}

namespace {

// The copy of a read that the mapping serves (read: its chunks are resident or scattered).
// Apart from read, so that a read left to pread (one a record in index order) costs only
// the look at the chunks.
[[gnu::noinline]] bool serve(Mapping& m, std::int64_t offset, std::uint32_t n, void* buffer) {
    touch(m, 2, chunk_of(m.witness));
    copy_begins(m);
    std::memcpy(buffer, m.base + offset, n);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const bool witness_holds = m.base[m.witness] != 0;
    if (copy_ends()) {
        give_up(m);
        return false;
    }
    if (!witness_holds) {
        // The witness was written over with 0 (or the file was cut): the size is learnt
        // again after the pread that serves this read.
        m.known = 0;
        m.witness = -1;
    }
    return witness_holds;
}

}  // namespace

bool read(int slot, std::int64_t offset, std::uint32_t n, void* buffer) {
    Mapping& m = g.slot[slot];
    if (n == 0 || n > kMappedReadMost || offset + n > m.witness + 1) return false;
    const auto first = static_cast<std::size_t>(offset) / kChunk;
    const auto last = static_cast<std::size_t>(offset + n - 1) / kChunk;
    const std::int64_t previous = m.last_read;
    m.last_read = static_cast<std::int64_t>(last);
    if (!resident(slot, first, previous) || (last != first && !resident(slot, last, previous))) return false;
    return serve(m, offset, n, buffer);
}

void reached(int slot, int fd, std::int64_t reached) {
    Mapping& m = g.slot[slot];
    if (!m.wanted || reached <= m.known) return;
    struct stat st;
    if (::fstat(fd, &st) == 0) learn(m, fd, static_cast<std::int64_t>(st.st_size));
}

void wrote(int slot, int fd, std::int64_t offset, std::uint32_t n, const void* buffer) {
    Mapping& m = g.slot[slot];
    const std::int64_t end = offset + n;
    if (!m.wanted || n == 0 || end <= m.known) return;
    // The last byte just written is a witness of its own when it is not 0 (the common case
    // of a table's records and its end mark): no need to ask the system for the size.
    if (static_cast<std::uint64_t>(end) <= m.length && static_cast<const std::uint8_t*>(buffer)[n - 1] != 0) {
        m.known = end;
        m.witness = end - 1;
        return;
    }
    reached(slot, fd, end);
}

void truncated(int slot, std::int64_t n) {
    Mapping& m = g.slot[slot];
    if (!m.wanted) return;
    m.known = std::min(m.known, n);
    if (m.witness >= n) m.witness = -1;
}

void close(int slot) {
    unmap(g.slot[slot]);
    g.slot[slot].wanted = false;
    g.slot[slot].scatter = false;
}

}  // namespace vok::file_map
