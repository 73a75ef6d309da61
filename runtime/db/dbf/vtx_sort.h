// The one sort of records through work files, used by the index builder and by SORT: items (the key bytes, then the record number stored high byte
// first, so that comparing an item's bytes orders equal keys by record number) are sorted
// in memory while they fit in a selection heap; beyond that they are formed into runs by
// replacement selection, the runs spread over seven work files by the polyphase scheme and
// merged, the last merge handing its items to the caller.
//
// Work files are made in the system's temporary directory ("Vok..." through fh_temp) only
// when a run file's buffer overflows, and their names are taken away at once, so the
// files go with their handles: at the end of the sort, and also when an error or the end
// of the program cuts it short.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vok {

// Caps on the sort's memory for tests (0: as the arena gives): items per selection heap,
// bytes of a run file's buffer.
struct VtxSortLimits {
    std::size_t heap_items = 0;
    std::size_t buffer_bytes = 0;
};
extern VtxSortLimits vtx_sort_limits;
// What the last sort did (tests): runs formed, work files made.
struct VtxSortStats {
    std::size_t runs = 0;
    std::size_t work_files = 0;
};
extern VtxSortStats vtx_sort_stats;

using ItemSink = std::function<void(const std::uint8_t* item)>;

// One run file: the runs written to it (their lengths in items), buffered in memory and
// spilled to its work file when the buffer fills.
class RunFile {
public:
    RunFile(std::size_t item, std::size_t buffer_items) : item_(item), buffer_items_(buffer_items) {}
    RunFile(const RunFile&) = delete;
    RunFile& operator=(const RunFile&) = delete;
    ~RunFile();

    void begin_run() { runs_.push_back(0); }
    void put(const std::uint8_t* item);
    std::deque<std::uint64_t>& runs() { return runs_; }
    // The next unread item (valid until the next call).
    const std::uint8_t* next();
    // Emptied: written anew from its start.
    void reset();
    bool spilled() const { return handle_ >= 0; }

private:
    void flush();
    std::size_t item_, buffer_items_;
    std::vector<std::uint8_t> out_, in_;
    std::deque<std::uint64_t> runs_;
    std::uint64_t in_file_ = 0;    // items written to the work file
    std::uint64_t read_ = 0;       // items read so far
    std::uint64_t in_first_ = 0;   // the first item held in in_
    std::uint64_t in_count_ = 0;   // items held in in_
    int handle_ = -1;
};

// A min-heap of items in a block of memory, ordered by their bytes.
struct ItemHeap {
    std::uint8_t* base = nullptr;
    std::size_t item = 0, capacity = 0, count = 0;
    std::uint8_t* at(std::size_t i) { return base + i * item; }
    bool full() const { return count == capacity; }
    void push(const std::uint8_t* x);
    void replace_top(const std::uint8_t* x);
    void pop();
    void sift_down(std::size_t i);
    // x goes into the hole at i, or above it as far as the parents up to the item at `top`
    // are greater than it.
    void place_up(std::size_t i, std::size_t top, const std::uint8_t* x);
};

// The arena's memory for one sort: two selection heaps of items of `item` bytes, taken from
// the free memory above a reserve of 12801 + 128 paragraphs (what reads the records,
// evaluates their keys and fills the run buffers lives in the reserve), and the items of a
// run file's buffer (a tenth of what is left). A heap holds no more than most_items when
// that is given (the caller knows that no more items can come, so more room would be idle).
// Every area leaves the read-ahead pool first. The heaps are freed when the record goes, and
// their pages given back to the system.
struct SortMemory {
    void* block = nullptr;
    std::size_t heap_items = 0, buffer_items = 0;
    SortMemory() = default;
    SortMemory(const SortMemory&) = delete;
    SortMemory& operator=(const SortMemory&) = delete;
    ~SortMemory();
    // False, holding nothing, when the arena cannot give that much (the caller raises
    // error 97).
    bool take(std::size_t item, std::size_t most_items = 0);
};

class ItemSort {
public:
    // heaps: room for 2 * heap_items items; buffer_items: items per run file buffer.
    ItemSort(std::size_t item, std::uint8_t* heaps, std::size_t heap_items, std::size_t buffer_items);
    void add(const std::uint8_t* item);
    std::size_t count() const { return count_; }
    // True when items had to leave memory in runs.
    bool external() const { return runs_ > 0 || next_.count > 0; }
    bool spilled() const;
    // Hands every item to the sink in order.
    void finish(const ItemSink& sink);

private:
    static constexpr int kTapes = 8;  // 7 receive runs, 1 the merge output
    void write_out(std::uint8_t* x);
    void end_run();
    void start_run();
    void empty_heap_as_run(ItemHeap& h);
    void merge(const ItemSink& sink);
    void merge_one_run(const int* inputs, int n, RunFile* out, const ItemSink* sink);

    std::size_t item_;
    ItemHeap cur_, next_;
    std::deque<RunFile> files_;
    std::size_t count_ = 0;
    std::size_t runs_ = 0;
    bool run_open_ = false;
    bool heaped_ = false;  // the current heap is in heap order (the first one is not at first)
    // The polyphase distribution: perfect run counts A, dummy runs D, the level, the tape.
    long a_[kTapes + 1] = {}, d_[kTapes + 1] = {};
    int level_ = 1, tape_ = 1;
};

}  // namespace vok
