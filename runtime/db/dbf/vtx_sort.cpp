// The sort of the index builder and of SORT (see vtx_sort.h).
#include "runtime/db/dbf/vtx_sort.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>

#include "platform/arena.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"

namespace vok {

VtxSortLimits vtx_sort_limits;
VtxSortStats vtx_sort_stats;

// --- memory ------------------------------------------------------------------------------

namespace {

constexpr std::uint32_t kSortReserve = 12801;  // paragraphs

std::uint32_t free_paragraphs() {
    const std::uint32_t p = para_avail();
    return p > 128 ? p - 128 : 0;
}

}  // namespace

bool SortMemory::take(std::size_t item, std::size_t most_items) {
    for (WorkArea* w : areas.work_areas)
        if (w) pool_leave(w);
    const std::uint32_t f = free_paragraphs();
    if (f < kSortReserve) return false;
    heap_items = std::max<std::size_t>(1, (f - kSortReserve) / 2 * std::size_t{16} / item);
    if (most_items) heap_items = std::min(heap_items, most_items);
    if (vtx_sort_limits.heap_items) heap_items = std::min(heap_items, vtx_sort_limits.heap_items);
    block = para_alloc(static_cast<std::uint32_t>((2 * heap_items * item + 15) / 16));
    if (!block) return false;
    std::size_t buffer = (free_paragraphs() / 10) * std::size_t{16};
    if (vtx_sort_limits.buffer_bytes) buffer = std::min(buffer, vtx_sort_limits.buffer_bytes);
    buffer_items = buffer / item;
    if (buffer_items == 0) {
        para_free(block);
        block = nullptr;
        return false;
    }
    return true;
}

// The heaps filled the arena's free memory; it goes back to the system with them, so that
// what the process keeps resident after a sort is what it kept before.
SortMemory::~SortMemory() {
    if (block) fmbuf_free_pages(block);
}

// --- run files ---------------------------------------------------------------------------

RunFile::~RunFile() {
    if (handle_ >= 0) fh_close(handle_);
}

void RunFile::put(const std::uint8_t* item) {
    if (out_.size() >= buffer_items_ * item_) flush();
    out_.insert(out_.end(), item, item + item_);
    ++runs_.back();
}

void RunFile::flush() {
    if (handle_ < 0) {
        char name[kTempNameRoom];
        handle_ = fh_temp(name);
        if (handle_ < 0) rt_error_text(ERR_FILE_OPEN, name[0] ? name : "Vok");
        // The open handle keeps the file; without its name nothing is left behind however
        // the program ends.
        fh_delete(name);
        ++vtx_sort_stats.work_files;
    }
    const auto bytes = static_cast<std::uint32_t>(out_.size());
    if (write_at(handle_, static_cast<std::int64_t>(in_file_ * item_), bytes, out_.data()) != bytes) rt_error(ERR_WRITE);
    in_file_ += out_.size() / item_;
    out_.clear();
}

const std::uint8_t* RunFile::next() {
    const std::uint64_t r = read_++;
    if (r >= in_file_) return out_.data() + (r - in_file_) * item_;
    if (r < in_first_ || r >= in_first_ + in_count_) {
        const std::uint64_t n = std::min<std::uint64_t>(buffer_items_, in_file_ - r);
        in_.resize(n * item_);
        const auto bytes = static_cast<std::uint32_t>(in_.size());
        if (read_at(handle_, static_cast<std::int64_t>(r * item_), bytes, in_.data()) != bytes) rt_error(ERR_FILE_READ);
        in_first_ = r;
        in_count_ = n;
    }
    return in_.data() + (r - in_first_) * item_;
}

void RunFile::reset() {
    out_.clear();
    runs_.clear();
    in_file_ = read_ = in_first_ = in_count_ = 0;
}

// --- selection heaps ---------------------------------------------------------------------

namespace {

// Two items of n bytes in the order memcmp gives them (<0, 0, >0), eight bytes at a time:
// the short items an index sorts are compared without a call, which the heaps make a few
// dozen times for every key.
int item_order(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y) {
            if constexpr (std::endian::native == std::endian::little) {
                x = __builtin_bswap64(x);
                y = __builtin_bswap64(y);
            }
            return x < y ? -1 : 1;
        }
    }
    for (; i < n; ++i)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

}  // namespace

void ItemHeap::push(const std::uint8_t* x) { place_up(count++, 0, x); }

void ItemHeap::place_up(std::size_t i, std::size_t top, const std::uint8_t* x) {
    while (i > top) {
        const std::size_t p = (i - 1) / 2;
        if (item_order(at(p), x, item) <= 0) break;
        std::memcpy(at(i), at(p), item);
        i = p;
    }
    std::memcpy(at(i), x, item);
}

void ItemHeap::replace_top(const std::uint8_t* x) {
    std::memcpy(at(0), x, item);
    sift_down(0);
}

void ItemHeap::pop() {
    if (--count > 0) {
        std::memcpy(at(0), at(count), item);
        sift_down(0);
    }
}

// The hole the item leaves goes down along the lesser children to the bottom, one comparison
// a level, and the item is put back from there, climbing as far as it must: an item put in at
// the top (the next key of a run) mostly belongs near the bottom, so that this takes about
// half the comparisons of testing the item against the lesser child at every level.
void ItemHeap::sift_down(std::size_t i) {
    // An item of any size (SORT's keys may be long): the one scratch item grows as needed.
    static std::vector<std::uint8_t> scratch;
    if (scratch.size() < item) scratch.resize(item);
    std::uint8_t* x = scratch.data();
    std::memcpy(x, at(i), item);
    std::size_t hole = i;
    for (;;) {
        std::size_t c = 2 * hole + 1;
        if (c >= count) break;
        if (c + 1 < count && item_order(at(c + 1), at(c), item) < 0) ++c;
        std::memcpy(at(hole), at(c), item);
        hole = c;
    }
    place_up(hole, i, x);
}

// --- the sort ----------------------------------------------------------------------------

ItemSort::ItemSort(std::size_t item, std::uint8_t* heaps, std::size_t heap_items, std::size_t buffer_items)
    : item_(item) {
    cur_ = ItemHeap{heaps, item, heap_items, 0};
    next_ = ItemHeap{heaps + heap_items * item, item, heap_items, 0};
    for (int i = 0; i < kTapes; ++i) files_.emplace_back(item, buffer_items);
    for (int j = 1; j < kTapes; ++j) a_[j] = d_[j] = 1;
    vtx_sort_stats = {};
}

bool ItemSort::spilled() const {
    return std::any_of(files_.begin(), files_.end(), [](const RunFile& f) { return f.spilled(); });
}

void ItemSort::add(const std::uint8_t* x) {
    ++count_;
    if (!cur_.full()) {
        // Until the first run starts the items are only gathered: sorting them all at the
        // end is cheaper than keeping them in heap order.
        if (!heaped_) std::memcpy(cur_.at(cur_.count++), x, item_);
        else cur_.push(x);
        return;
    }
    if (!heaped_) {
        for (std::size_t i = cur_.count / 2; i-- > 0;) cur_.sift_down(i);
        heaped_ = true;
    }
    if (item_order(cur_.at(0), x, item_) <= 0) {
        write_out(cur_.at(0));
        cur_.replace_top(x);
        return;
    }
    if (!next_.full()) {
        next_.push(x);
        return;
    }
    // Both heaps full: the current run ends and the next heap's run begins.
    empty_heap_as_run(cur_);
    end_run();
    std::swap(cur_, next_);
    next_.push(x);
}

void ItemSort::write_out(std::uint8_t* x) {
    if (!run_open_) start_run();
    files_[static_cast<std::size_t>(tape_ - 1)].put(x);
}

void ItemSort::empty_heap_as_run(ItemHeap& h) {
    while (h.count > 0) {
        write_out(h.at(0));
        h.pop();
    }
}

void ItemSort::end_run() { run_open_ = false; }

// The tape of the next run by the polyphase distribution: runs go round the tapes until
// each holds its share of the next perfect distribution (the generalised Fibonacci numbers
// of order 7); the shares not reached are the dummy runs d_.
void ItemSort::start_run() {
    if (runs_ > 0) {
        if (d_[tape_] < d_[tape_ + 1]) {
            ++tape_;
        } else {
            if (d_[tape_] == 0) {
                ++level_;
                const long a = a_[1];
                for (int j = 1; j < kTapes; ++j) {
                    d_[j] = a + a_[j + 1] - a_[j];
                    a_[j] = a + a_[j + 1];
                }
            }
            tape_ = 1;
        }
    }
    --d_[tape_];
    files_[static_cast<std::size_t>(tape_ - 1)].begin_run();
    ++runs_;
    ++vtx_sort_stats.runs;
    run_open_ = true;
}

void ItemSort::finish(const ItemSink& sink) {
    if (!external()) {
        std::vector<std::uint32_t> order(cur_.count);
        std::iota(order.begin(), order.end(), 0u);
        std::sort(order.begin(), order.end(),
                  [&](std::uint32_t x, std::uint32_t y) { return item_order(cur_.at(x), cur_.at(y), item_) < 0; });
        for (std::uint32_t i : order) sink(cur_.at(i));
        return;
    }
    // The current heap ends the current run, the next heap makes the last one.
    empty_heap_as_run(cur_);
    end_run();
    if (next_.count > 0) {
        empty_heap_as_run(next_);
        end_run();
    }
    merge(sink);
}

// Polyphase merging: in each phase runs from the seven input tapes (dummy runs first) are
// merged onto the eighth until the seventh is empty; the tapes then turn round, the
// emptied one becoming the output. The last phase's single run goes to the sink.
void ItemSort::merge(const ItemSink& sink) {
    int t[kTapes + 1];
    for (int j = 1; j <= kTapes; ++j) t[j] = j - 1;
    files_[static_cast<std::size_t>(t[kTapes])].reset();
    for (;;) {
        const bool last = level_ == 1;
        while (d_[kTapes - 1] > 0 || !files_[static_cast<std::size_t>(t[kTapes - 1])].runs().empty()) {
            bool all_dummy = true;
            for (int j = 1; j < kTapes; ++j) all_dummy = all_dummy && d_[j] > 0;
            if (all_dummy) {
                ++d_[kTapes];
                for (int j = 1; j < kTapes; ++j) --d_[j];
                continue;
            }
            int inputs[kTapes];
            int n = 0;
            for (int j = 1; j < kTapes; ++j) {
                if (d_[j] == 0) inputs[n++] = t[j];
                else --d_[j];
            }
            merge_one_run(inputs, n, last ? nullptr : &files_[static_cast<std::size_t>(t[kTapes])], last ? &sink : nullptr);
        }
        if (last) return;
        --level_;
        const int t_out = t[kTapes];
        const long d_out = d_[kTapes];
        for (int j = kTapes; j > 1; --j) {
            t[j] = t[j - 1];
            d_[j] = d_[j - 1];
        }
        t[1] = t_out;
        d_[1] = d_out;
        files_[static_cast<std::size_t>(t[kTapes])].reset();
    }
}

void ItemSort::merge_one_run(const int* inputs, int n, RunFile* out, const ItemSink* sink) {
    const std::uint8_t* cur[kTapes] = {};
    std::uint64_t left[kTapes] = {};
    for (int i = 0; i < n; ++i) {
        RunFile& f = files_[static_cast<std::size_t>(inputs[i])];
        if (f.runs().empty()) continue;
        left[i] = f.runs().front();
        f.runs().pop_front();
        if (left[i] > 0) cur[i] = f.next();
    }
    if (out) out->begin_run();
    for (;;) {
        int m = -1;
        for (int i = 0; i < n; ++i)
            if (cur[i] && (m < 0 || item_order(cur[i], cur[m], item_) < 0)) m = i;
        if (m < 0) return;
        if (out) out->put(cur[m]);
        else (*sink)(cur[m]);
        cur[m] = --left[m] > 0 ? files_[static_cast<std::size_t>(inputs[m])].next() : nullptr;
    }
}

}  // namespace vok
