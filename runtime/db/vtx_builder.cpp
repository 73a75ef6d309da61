// Building an order's tree from its table in one pass: every record's key (deleted and
// filtered records too; those failing the FOR condition not) is collected with its record
// number, the items are sorted, and the tree is written bottom-up, level after level, so
// that pages are well filled and the file is written front to back, each page once.
//
// While the build runs, the file's signature byte is zero (the file was made so): a program
// killed in the middle leaves an index that opening refuses (error 36) instead of one that
// answers wrongly. The caller writes the real header last.
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/set_state.h"
#include "runtime/db/builtin_driver.h"
#include "runtime/db/db_io.h"
#include "runtime/db/vtx_index.h"

namespace vok {

namespace {

constexpr int kWriterPages = 63;

// Pages written in page-number order, kWriterPages at a time.
struct PageWriter {
    IndexOrder* o;
    std::vector<std::uint8_t> pending;
    std::int32_t first = 0;

    void put(std::int32_t n, const std::uint8_t* page) {
        if (pending.empty()) first = n;
        pending.insert(pending.end(), page, page + kVtxPage);
        if (pending.size() >= static_cast<std::size_t>(kWriterPages) * kVtxPage) flush();
    }
    void flush() {
        if (pending.empty()) return;
        const auto bytes = static_cast<std::uint32_t>(pending.size());
        if (write_at(o->handle, static_cast<std::int64_t>(first + 1) * kVtxPage, bytes, pending.data()) != bytes)
            rt_error(ERR_WRITE);
        pending.clear();
    }
};

// One level of the tree from its entries in order (child, record number, key): the pages
// are written, the separators for the level above are returned, and *rightmost is the
// level's last page.
std::vector<std::uint8_t> build_level(IndexOrder* o, PageWriter& out, const std::vector<std::uint8_t>& entries,
                                      bool leaf, std::int32_t below_rightmost, std::int32_t* rightmost) {
    const int s = o->header.key_length + 8, k = o->header.keys_per_page;
    const int n = static_cast<int>(entries.size() / s);
    int t = k;
    if (n > k && n <= 2 * k) t = n / 2;
    std::vector<std::uint8_t> separators;
    std::uint8_t page[kVtxPage];
    std::memset(page, 0, kVtxPage);
    std::int32_t page_no = o->header.next_free++;
    int c = 0;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t* e = entries.data() + static_cast<std::size_t>(i) * s;
        const int remaining = n - i;
        bool close = c == t || (leaf && 2 * c > t && remaining <= t && remaining > t - c);
        // The last key goes into a page with room rather than leaving an empty page after it.
        if (close && leaf && remaining == 1 && c < k) close = false;
        if (!close) {
            std::memcpy(page_entry(page, s, c), e, static_cast<std::size_t>(s));
            ++c;
            continue;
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
    page_set_count(page, c);
    page_set_child(page, s, c, leaf ? -1 : below_rightmost);
    out.put(page_no, page);
    *rightmost = page_no;
    return separators;
}

}  // namespace

void build_order(WorkArea* w, IndexOrder* o, std::uint8_t unique) {
    const std::int32_t count = static_cast<std::int32_t>(record_count_of(w));
    if (count == 0) return;
    const int a = w->area;
    cache_drop(o, false);
    const bool unique_build = unique || set_state.on(SET_UNIQUE) || o->header.unique;
    const int kl = o->header.key_length, item = kl + 4;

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
    std::vector<std::uint8_t> items;
    items.reserve(static_cast<std::size_t>(count) * item);
    rec_go_record(1, a);
    pool_join(w);
    std::uint8_t key[kVtxKeyMax];
    for (;;) {
        if (order_for_holds(w, o)) {
            order_key_value(w, o, key);
            const std::size_t at = items.size();
            items.resize(at + item);
            std::memcpy(items.data() + at, key, static_cast<std::size_t>(kl));
            wr32(items.data() + at + kl, static_cast<std::uint32_t>(w->recno));
        }
        if (rec_skip_next(a)) break;
    }
    pool_leave(w);

    // Sort by key bytes, equal keys by record number.
    const std::size_t n = items.size() / item;
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    const std::uint8_t* base = items.data();
    std::sort(order.begin(), order.end(), [&](std::uint32_t x, std::uint32_t y) {
        const int c = std::memcmp(base + static_cast<std::size_t>(x) * item, base + static_cast<std::size_t>(y) * item,
                                  static_cast<std::size_t>(kl));
        return c != 0 ? c < 0 : x < y;  // items were collected in record order
    });
    if (unique_build)
        for (std::size_t i = 1; i < n; ++i)
            if (std::memcmp(base + static_cast<std::size_t>(order[i - 1]) * item,
                            base + static_cast<std::size_t>(order[i]) * item, static_cast<std::size_t>(kl)) == 0)
                raise_order_error(ERR_UNIQUENESS, o);

    // The leaf entries in order.
    const int s = kl + 8;
    std::vector<std::uint8_t> level(n * static_cast<std::size_t>(s));
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* e = level.data() + i * s;
        const std::uint8_t* it = base + static_cast<std::size_t>(order[i]) * item;
        wr32(e, 0xFFFFFFFFu);
        std::memcpy(e + 4, it + kl, 4);
        std::memcpy(e + 8, it, static_cast<std::size_t>(kl));
    }
    std::vector<std::uint8_t>().swap(items);

    PageWriter out{o, {}, 0};
    o->header.next_free = 0;
    std::int32_t rightmost = -1;
    bool leaf = true;
    for (;;) {
        std::vector<std::uint8_t> up = build_level(o, out, level, leaf, rightmost, &rightmost);
        if (up.empty()) break;
        level.swap(up);
        leaf = false;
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
