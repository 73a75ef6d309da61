// The index page cache: every VTX page that an order reads or changes passes through one
// array of slots shared by all orders of all work areas. The array is made at the first
// request, sized by the free memory then (one slot per 10240 free bytes, 2 to 30), and
// freed when the last order lets its pages go. Eviction takes the least recently used
// leaf page, so that the root and inner pages every search passes stay in memory, unless
// the asking order holds fewer than two leaf slots; changed pages are written back when
// evicted and when their order is flushed, in page-number order so the file grows from
// the front.
#include <algorithm>
#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/code_placement.h"
#include "platform/rt_error.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

constexpr std::uint8_t kFreeSlot = 255;
constexpr int kMinSlots = 2;
constexpr int kMaxSlots = 30;
constexpr std::uint32_t kBytesPerSlot = 10240;

struct PageCacheSlot {
    std::uint8_t area;
    std::uint8_t order;
    std::int32_t page_number;
    std::uint32_t use_stamp;
    std::uint8_t page[kVtxPage];
};

// The page cache's slots and use counter.
struct PageCache {
    PageCacheSlot* slots = nullptr;
    int slot_count = 0;
    std::uint32_t use_counter = 0;
};
PageCache g;

const std::uint8_t kCacheOperand[] = {OK_TEXTZ, 'C', 'H', 'K', 'N', 'X', 0};

IndexOrder* slot_order(const PageCacheSlot& s) {
    WorkArea* w = area_at(s.area);
    return w ? order_of(w, s.order) : nullptr;
}

void create_slots() {
    std::uint32_t n = fmbuf_largest_free() / kBytesPerSlot;
    n = std::clamp<std::uint32_t>(n, kMinSlots, kMaxSlots);
    g.slots = static_cast<PageCacheSlot*>(para_alloc(static_cast<std::uint32_t>((n * sizeof(PageCacheSlot) + 15) / 16)));
    if (!g.slots) rt_error(ERR_NO_MEMORY, kCacheOperand);
    g.slot_count = static_cast<int>(n);
    for (int i = 0; i < g.slot_count; ++i) g.slots[i].area = kFreeSlot;
}

// The first child pointer (the last child of an empty page) is -1 in a leaf.
bool is_leaf(const std::uint8_t* page) { return static_cast<std::int32_t>(rd32(page + 3)) == -1; }

void write_slot(PageCacheSlot& s) {
    if (!s.page[2]) return;
    IndexOrder* o = slot_order(s);
    if (o) page_write(o, s.page_number, s.page);
    s.page[2] = 0;
}

PageCacheSlot* lookup(IndexOrder* o, std::int32_t n) {
    ++g.use_counter;
    if (!g.slots) create_slots();
    for (int i = 0; i < g.slot_count; ++i) {
        PageCacheSlot& s = g.slots[i];
        if (s.area == o->area && s.order == o->index && s.page_number == n) {
            s.use_stamp = g.use_counter;
            return &s;
        }
    }
    return nullptr;
}

PageCacheSlot& choose_slot(IndexOrder* o, std::int32_t n) {
    PageCacheSlot* chosen = nullptr;
    for (int i = 0; i < g.slot_count && !chosen; ++i)
        if (g.slots[i].area == kFreeSlot) chosen = &g.slots[i];
    if (!chosen) {
        PageCacheSlot* oldest_leaf = nullptr;
        PageCacheSlot* oldest = nullptr;
        int own_leaves = 0;
        for (int i = 0; i < g.slot_count; ++i) {
            PageCacheSlot& s = g.slots[i];
            if (!oldest || s.use_stamp < oldest->use_stamp) oldest = &s;
            if (!is_leaf(s.page)) continue;
            if (s.area == o->area && s.order == o->index) ++own_leaves;
            if (!oldest_leaf || s.use_stamp < oldest_leaf->use_stamp) oldest_leaf = &s;
        }
        chosen = oldest_leaf && own_leaves >= 2 ? oldest_leaf : oldest;
        write_slot(*chosen);
    }
    chosen->area = o->area;
    chosen->order = o->index;
    chosen->page_number = n;
    chosen->use_stamp = g.use_counter;
    return *chosen;
}

}  // namespace

int page_count(const std::uint8_t* p) { return rd16(p); }
void page_set_count(std::uint8_t* p, int n) { wr16(p, static_cast<std::uint16_t>(n)); }
std::int32_t page_child(const std::uint8_t* p, int s, int i) { return static_cast<std::int32_t>(rd32(p + 3 + i * s)); }
void page_set_child(std::uint8_t* p, int s, int i, std::int32_t child) { wr32(p + 3 + i * s, static_cast<std::uint32_t>(child)); }
void page_empty_leaf(std::uint8_t* p) {
    std::memset(p, 0, kVtxPage);
    wr32(p + 3, 0xFFFFFFFFu);
}

namespace {

[[noreturn]] void page_write_failed(IndexOrder* o) {
    write_failed(area_at(o->area));
    raise_order_error(ERR_WRITE, o);
}

}  // namespace

void page_write(IndexOrder* o, std::int32_t n, std::uint8_t* image) {
    order_mark_changing(o);
    o->batch_written = 1;
    // The file never gets a hole: pages between the last written and this one are written
    // first (their own slots overwrite them later).
    if (n > o->last_written + 1) {
        std::uint8_t filler[kVtxPage];
        page_empty_leaf(filler);
        for (std::int32_t f = o->last_written + 1; f < n; ++f)
            if (write_at(o->handle, static_cast<std::int64_t>(f + 1) * kVtxPage, kVtxPage, filler) != kVtxPage)
                page_write_failed(o);
    }
    image[2] = 0;
    if (write_at(o->handle, static_cast<std::int64_t>(n + 1) * kVtxPage, kVtxPage, image) != kVtxPage)
        page_write_failed(o);
    if (n > o->last_written) o->last_written = n;
}

const std::uint8_t* cache_read(IndexOrder* o, std::int32_t n) {
    if (PageCacheSlot* s = lookup(o, n)) return s->page;
    if (n < 0 || n >= o->header.next_free || n > o->last_written + g.slot_count) raise_order_error(ERR_FILE_READ, o);
    PageCacheSlot& s = choose_slot(o, n);
    if (read_at(o->handle, static_cast<std::int64_t>(n + 1) * kVtxPage, kVtxPage, s.page) != kVtxPage) {
        s.area = kFreeSlot;
        raise_order_error(ERR_FILE_READ, o);
    }
    // A page holds at most keys-per-page entries when it is written: a larger count is
    // damage, which the tree must not act on (it would move entries past the page).
    if (page_count(s.page) > o->header.keys_per_page) {
        s.area = kFreeSlot;
        rt_error(ERR_INDEX_OVERFLOW);
    }
    s.page[2] = 0;
    return s.page;
}

void cache_write(IndexOrder* o, std::int32_t n, const std::uint8_t* image) {
    // The mark reaches the file before the change can: a record written afterwards is
    // then never ahead of an index that does not say it is being changed.
    order_mark_changing(o);
    PageCacheSlot* s = lookup(o, n);
    if (!s) s = &choose_slot(o, n);
    std::memcpy(s->page, image, kVtxPage);
    s->page[2] = 1;
}

void cache_flush(IndexOrder* o) {
    if (!g.slots) return;
    PageCacheSlot* changed[kMaxSlots];
    int n = 0;
    for (int i = 0; i < g.slot_count; ++i)
        if (g.slots[i].area == o->area && g.slots[i].order == o->index && g.slots[i].page[2]) changed[n++] = &g.slots[i];
    std::sort(changed, changed + n, [](const PageCacheSlot* x, const PageCacheSlot* y) { return x->page_number < y->page_number; });
    for (int i = 0; i < n; ++i) write_slot(*changed[i]);
}

void cache_drop(IndexOrder* o, bool release) {
    if (!g.slots) return;
    cache_flush(o);
    bool in_use = false;
    for (int i = 0; i < g.slot_count; ++i) {
        PageCacheSlot& s = g.slots[i];
        if (s.area == o->area && s.order == o->index) s.area = kFreeSlot;
        if (s.area != kFreeSlot) in_use = true;
    }
    if (release && !in_use) {
        para_free(g.slots);
        g.slots = nullptr;
        g.slot_count = 0;
    }
}

void cache_drop_unwritten(IndexOrder* o) {
    if (!g.slots) return;
    for (int i = 0; i < g.slot_count; ++i)
        if (g.slots[i].area == o->area && g.slots[i].order == o->index) g.slots[i].area = kFreeSlot;
}

VOK_SELDOM void cache_reset_counter() { g.use_counter = 0; }
int cache_slot_count() { return g.slots ? g.slot_count : 0; }

}  // namespace vok
