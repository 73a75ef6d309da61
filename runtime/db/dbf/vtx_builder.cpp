// Building an order's tree from its table in one pass: every record's key (deleted and
// filtered records too; those failing the FOR condition not) is collected with its record
// number, the items are sorted (in memory while they fit, else through work files: see
// vtx_sort.h), and the tree is written bottom-up, level after level, so that pages are
// well filled and the file is written front to back, each page once.
//
// The sort takes the arena's free memory above a reserve of 12801 + 128 paragraphs (the
// reading, key evaluation and run buffers live in the reserve); less than that is error 97.
//
// While the build runs, the file's signature byte is zero (the file was made so): a program
// killed in the middle leaves an index that opening refuses (error 36) instead of one that
// answers wrongly. The caller writes the real header last.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/closing.h"
#include "runtime/core/set_state.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/dbf/vtx_index.h"
#include "runtime/db/dbf/vtx_sort.h"

namespace vok {

namespace {

constexpr int kWriterPages = 63;

// The index work under way (none: nullptr), see build_refuse_nested.
struct Building {
    const IndexOrder* order = nullptr;
    int area = -1;
};
Building g_building;

// Pages written in page-number order, up to kWriterPages at a time (fewer when memory is
// short).
struct PageWriter {
    IndexOrder* o;
    std::size_t pages;
    std::vector<std::uint8_t> pending;
    std::int32_t first = 0;

    void put(std::int32_t n, const std::uint8_t* page) {
        if (pending.empty()) first = n;
        pending.insert(pending.end(), page, page + kVtxPage);
        if (pending.size() >= pages * kVtxPage) flush();
    }
    void flush() {
        if (pending.empty()) return;
        const auto bytes = static_cast<std::uint32_t>(pending.size());
        if (write_at(o->handle, static_cast<std::int64_t>(first + 1) * kVtxPage, bytes, pending.data()) != bytes)
            rt_error(ERR_WRITE);
        pending.clear();
    }
};

// One level of the tree, fed its entries (child, record number, key) in order: the pages
// are written as they close, the separators for the level above are kept, and finish()
// closes the level's last page and gives its number.
struct LevelWriter {
    IndexOrder* o;
    PageWriter& out;
    bool leaf;
    int s, k, t;
    std::size_t n, i = 0;
    int c = 0;
    std::int32_t page_no;
    std::uint8_t page[kVtxPage];
    std::vector<std::uint8_t> separators;

    LevelWriter(IndexOrder* order, PageWriter& writer, std::size_t entries, bool is_leaf)
        : o(order), out(writer), leaf(is_leaf), s(order->header.key_length + 8), k(order->header.keys_per_page),
          t(k), n(entries), page_no(order->header.next_free++) {
        if (n > static_cast<std::size_t>(k) && n <= 2 * static_cast<std::size_t>(k)) t = static_cast<int>(n / 2);
        std::memset(page, 0, kVtxPage);
    }

    void add(const std::uint8_t* e) {
        const std::size_t remaining = n - i++;
        const auto room = static_cast<std::size_t>(t - c);
        bool close = c == t || (leaf && 2 * c > t && remaining <= static_cast<std::size_t>(t) && remaining > room);
        // The last key goes into a page with room rather than leaving an empty page after it.
        if (close && leaf && remaining == 1 && c < k) close = false;
        if (!close) {
            std::memcpy(page_entry(page, s, c), e, static_cast<std::size_t>(s));
            ++c;
            return;
        }
        page_set_count(page, c);
        page_set_child(page, s, c, leaf ? -1 : static_cast<std::int32_t>(rd32(e)));
        out.put(page_no, page);
        const std::size_t at = separators.size();
        separators.insert(separators.end(), e, e + s);
        wr32(separators.data() + at, static_cast<std::uint32_t>(page_no));
        std::memset(page, 0, kVtxPage);
        page_no = o->header.next_free++;
        c = 0;
    }

    std::int32_t finish(std::int32_t below_rightmost) {
        page_set_count(page, c);
        page_set_child(page, s, c, leaf ? -1 : below_rightmost);
        out.put(page_no, page);
        return page_no;
    }
};

}  // namespace

IndexWork::IndexWork(const IndexOrder* o) : outer_order(g_building.order), outer_area(g_building.area) { now(o); }
IndexWork::~IndexWork() { g_building = {outer_order, outer_area}; }
void IndexWork::now(const IndexOrder* o) { g_building = {o, o->area}; }

void build_refuse_nested(int a) {
    if (!g_building.order || closing_begun()) return;
    if (a < 0 || a == g_building.area) raise_order_error(ERR_INDEX_IN_USE, g_building.order);
}

void build_order(WorkArea* w, IndexOrder* o, std::uint8_t unique) {
    const std::int32_t count = static_cast<std::int32_t>(record_count_of(w));
    if (count == 0) return;
    const int a = w->area;
    IndexWork work(o);
    cache_drop(o, false);
    const bool unique_build = unique || set_state.on(SET_UNIQUE) || o->header.unique;
    const int kl = o->header.key_length;
    const std::size_t item = static_cast<std::size_t>(kl) + 4;

    // Read every record in natural order, no order maintained meanwhile.
    const std::uint8_t saved_present = w->indexes_present, saved_active = w->active_order;
    w->indexes_present = 0;
    w->active_order = 0;
    struct Restore {
        WorkArea* w;
        std::uint8_t present, active;
        ~Restore() {
            w->indexes_present = present;
            w->active_order = active;
        }
    } restore{w, saved_present, saved_active};
    SortMemory memory;
    if (!memory.take(item)) raise_order_error(ERR_NO_MEMORY, o);
    ItemSort sort(item, static_cast<std::uint8_t*>(memory.block), memory.heap_items, memory.buffer_items);
    rec_go_record(1, a);
    pool_join(w, true);
    std::uint8_t it[kVtxKeyMax + 4];
    for (;;) {
        const std::int32_t at = w->recno;
        const bool holds = order_for_holds(w, o);
        if (holds) order_key_value(w, o, it);
        // A key that moved the record (GO, SKIP in a user function) does not move the walk.
        if (w->recno != at) rec_go_record(at, a);
        if (holds) {
            // The record number high byte first: equal keys then sort by record number.
            const auto r = static_cast<std::uint32_t>(w->recno);
            it[kl] = static_cast<std::uint8_t>(r >> 24);
            it[kl + 1] = static_cast<std::uint8_t>(r >> 16);
            it[kl + 2] = static_cast<std::uint8_t>(r >> 8);
            it[kl + 3] = static_cast<std::uint8_t>(r);
            sort.add(it);
        }
        if (rec_skip_next(a)) break;
    }
    pool_leave(w);

    // The leaves are written as the sorted items come; in a UNIQUE build each key is
    // compared with the one before it.
    const std::uint32_t free_bytes = fmbuf_largest_free();
    if (free_bytes <= 2048 + 1008) raise_order_error(ERR_NO_MEMORY, o);
    PageWriter out{o, std::min<std::size_t>(kWriterPages, (free_bytes - 2048) / kVtxPage), {}, 0};
    o->header.next_free = 0;
    LevelWriter leaves(o, out, sort.count(), true);
    const std::uint8_t* prev = nullptr;
    std::vector<std::uint8_t> prev_key(static_cast<std::size_t>(kl));
    const int s = kl + 8;
    std::vector<std::uint8_t> e(static_cast<std::size_t>(s));
    sort.finish([&](const std::uint8_t* x) {
        if (unique_build) {
            if (prev && std::memcmp(prev, x, static_cast<std::size_t>(kl)) == 0) raise_order_error(ERR_UNIQUENESS, o);
            std::memcpy(prev_key.data(), x, static_cast<std::size_t>(kl));
            prev = prev_key.data();
        }
        wr32(e.data(), 0xFFFFFFFFu);
        wr32(e.data() + 4, static_cast<std::uint32_t>(x[kl]) << 24 | static_cast<std::uint32_t>(x[kl + 1]) << 16 |
                               static_cast<std::uint32_t>(x[kl + 2]) << 8 | x[kl + 3]);
        std::memcpy(e.data() + 8, x, static_cast<std::size_t>(kl));
        leaves.add(e.data());
    });
    std::int32_t rightmost = leaves.finish(-1);
    std::vector<std::uint8_t> level;
    level.swap(leaves.separators);
    while (!level.empty()) {
        LevelWriter up(o, out, level.size() / static_cast<std::size_t>(s), false);
        for (std::size_t at = 0; at < level.size(); at += static_cast<std::size_t>(s)) up.add(level.data() + at);
        rightmost = up.finish(rightmost);
        level.swap(up.separators);
    }
    out.flush();
    o->header.root = rightmost;
    o->last_written = o->header.next_free - 1;
    order_write_header(o);
    tree_clear_position(o);

    w->indexes_present = saved_present;
    w->active_order = saved_active;
    rec_go_record(1, a);
    if (w->active_order) vtx_sync_order(a, w->active_order - 1);
}

}  // namespace vok
