// The index page cache: every VTX page that an order reads or changes passes through one
// array of slots shared by all orders of all work areas. The array is made at the first
// request, sized by the free memory then (one slot per 10240 free bytes, 2 to 30), and
// freed when the last order lets its pages go. Eviction takes the least recently used
// leaf page, so that the root and inner pages every search passes stay in memory, unless
// the asking order holds fewer than two leaf slots. A page is found through a small hash
// and the slot to give up is the head of a use list, so neither walks the slots; changed
// pages are written back when
// evicted and when their order is flushed, in page-number order so the file grows from
// the front.
#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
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
constexpr std::int8_t kNone = -1;
constexpr int kBuckets = 64;   // a power of two, about twice the slots
constexpr int kAllList = 0;    // the use list of every taken slot
constexpr int kLeafList = 1;   // the use list of the taken slots that hold a leaf
constexpr int kOlder = 0;
constexpr int kNewer = 1;

// A slot of the array (in the arena, so its size shows in MEMORY()): the page it holds, its
// neighbours in the two use lists and in its lookup bucket, and whether the page is a leaf.
struct PageCacheSlot {
    std::uint8_t area;
    std::uint8_t order;
    std::int8_t link[2][2];   // [list][older/newer]
    std::int8_t next_in_bucket;
    std::uint8_t leaf;
    std::int32_t page_number;
    std::uint8_t page[kVtxPage];
};

// The two ends of a use list: the least and the most recently used slot.
struct UseList {
    std::int8_t end[2] = {kNone, kNone};   // [older: the oldest / newer: the newest]
};

// The page cache's slots, and what finds a page and the slot to give up without a search:
// a hash of (area, order, page) to chains of slots, the free slots as bits, the use lists
// (least recently used first, over all taken slots and over the leaves), and each order's
// count of leaf slots.
struct PageCache {
    PageCacheSlot* slots = nullptr;
    int slot_count = 0;
    std::uint32_t free_slots = 0;
    UseList lists[2];
    std::int8_t bucket[kBuckets];
    std::uint8_t own_leaves[kWorkAreas][kMaxOrders] = {};
};
PageCache g;

const std::uint8_t kCacheOperand[] = {OK_TEXTZ, 'C', 'H', 'K', 'N', 'X', 0};

IndexOrder* slot_order(const PageCacheSlot& s) {
    WorkArea* w = area_at(s.area);
    return w ? order_of(w, s.order) : nullptr;
}

int bucket_of(int area, int order, std::int32_t n) {
    const std::uint32_t key = static_cast<std::uint32_t>(n) * 0x9E3779B1u ^ static_cast<std::uint32_t>(area << 4 | order);
    return static_cast<int>((key * 0x85EBCA6Bu) >> 26);
}

void create_slots() {
    std::uint32_t n = fmbuf_largest_free() / kBytesPerSlot;
    n = std::clamp<std::uint32_t>(n, kMinSlots, kMaxSlots);
    g.slots = static_cast<PageCacheSlot*>(para_alloc(static_cast<std::uint32_t>((n * sizeof(PageCacheSlot) + 15) / 16)));
    if (!g.slots) rt_error(ERR_NO_MEMORY, kCacheOperand);
    g.slot_count = static_cast<int>(n);
    for (int i = 0; i < g.slot_count; ++i) {
        g.slots[i].area = kFreeSlot;
        g.slots[i].leaf = 0;
    }
    g.free_slots = n == 32 ? ~0u : (1u << n) - 1;
    g.lists[kAllList] = g.lists[kLeafList] = UseList{};
    std::fill(g.bucket, g.bucket + kBuckets, kNone);
}

// The first child pointer (the last child of an empty page) is -1 in a leaf.
bool is_leaf(const std::uint8_t* page) { return static_cast<std::int32_t>(rd32(page + 3)) == -1; }

void list_remove(int list, int i) {
    std::int8_t* l = g.slots[i].link[list];
    for (int side = kOlder; side <= kNewer; ++side) {
        const int other = side ^ 1;
        if (l[side] == kNone) g.lists[list].end[side] = l[other];
        else g.slots[l[side]].link[list][other] = l[other];
    }
}

void list_push_newest(int list, int i) {
    std::int8_t* l = g.slots[i].link[list];
    l[kOlder] = g.lists[list].end[kNewer];
    l[kNewer] = kNone;
    if (l[kOlder] == kNone) g.lists[list].end[kOlder] = static_cast<std::int8_t>(i);
    else g.slots[l[kOlder]].link[list][kNewer] = static_cast<std::int8_t>(i);
    g.lists[list].end[kNewer] = static_cast<std::int8_t>(i);
}

// The slot was used: it becomes the most recently used one. A slot that is that already (a
// walk reads the page it stands on again to step from it) stays where it is.
void touch(int i) {
    if (g.lists[kAllList].end[kNewer] != i) {
        list_remove(kAllList, i);
        list_push_newest(kAllList, i);
    }
    if (g.slots[i].leaf && g.lists[kLeafList].end[kNewer] != i) {
        list_remove(kLeafList, i);
        list_push_newest(kLeafList, i);
    }
}

// The slot's page has new contents (it was just used): it joins or leaves the leaves.
void contents_changed(int i) {
    PageCacheSlot& s = g.slots[i];
    if (s.leaf) {
        list_remove(kLeafList, i);
        --g.own_leaves[s.area][s.order];
    }
    s.leaf = is_leaf(s.page) ? 1 : 0;
    if (s.leaf) {
        list_push_newest(kLeafList, i);
        ++g.own_leaves[s.area][s.order];
    }
}

// The slot becomes free (its page, written or not, is forgotten).
void free_slot(int i) {
    PageCacheSlot& s = g.slots[i];
    if (s.area == kFreeSlot) return;
    std::int8_t* at = &g.bucket[bucket_of(s.area, s.order, s.page_number)];
    while (*at != i) at = &g.slots[*at].next_in_bucket;
    *at = s.next_in_bucket;
    list_remove(kAllList, i);
    if (s.leaf) {
        list_remove(kLeafList, i);
        --g.own_leaves[s.area][s.order];
        s.leaf = 0;
    }
    s.area = kFreeSlot;
    g.free_slots |= 1u << i;
}

void write_slot(PageCacheSlot& s) {
    if (!s.page[2]) return;
    IndexOrder* o = slot_order(s);
    if (o) page_write(o, s.page_number, s.page);
    s.page[2] = 0;
}

PageCacheSlot* lookup(IndexOrder* o, std::int32_t n) {
    if (!g.slots) create_slots();
    for (int i = g.bucket[bucket_of(o->area, o->index, n)]; i != kNone; i = g.slots[i].next_in_bucket) {
        PageCacheSlot& s = g.slots[i];
        if (s.page_number == n && s.area == o->area && s.order == o->index) {
            touch(i);
            return &s;
        }
    }
    return nullptr;
}

// The slot for a page not in the cache: the first free one; else the least recently used
// leaf, unless the asking order holds fewer than two leaf slots, when the least recently
// used slot of all goes (written back first when changed).
PageCacheSlot& choose_slot(IndexOrder* o, std::int32_t n) {
    int i;
    if (g.free_slots) {
        i = std::countr_zero(g.free_slots);
    } else {
        const int oldest_leaf = g.lists[kLeafList].end[kOlder];
        i = oldest_leaf != kNone && g.own_leaves[o->area][o->index] >= 2 ? oldest_leaf : g.lists[kAllList].end[kOlder];
        write_slot(g.slots[i]);
        free_slot(i);
    }
    PageCacheSlot& s = g.slots[i];
    g.free_slots &= ~(1u << i);
    s.area = o->area;
    s.order = o->index;
    s.page_number = n;
    s.leaf = 0;
    std::int8_t& head = g.bucket[bucket_of(s.area, s.order, n)];
    s.next_in_bucket = head;
    head = static_cast<std::int8_t>(i);
    list_push_newest(kAllList, i);
    return s;
}

int slot_index(const PageCacheSlot& s) { return static_cast<int>(&s - g.slots); }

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
        free_slot(slot_index(s));
        raise_order_error(ERR_FILE_READ, o);
    }
    // A page holds at most keys-per-page entries when it is written: a larger count is
    // damage, which the tree must not act on (it would move entries past the page).
    if (page_count(s.page) > o->header.keys_per_page) {
        free_slot(slot_index(s));
        rt_error(ERR_INDEX_OVERFLOW);
    }
    s.page[2] = 0;
    contents_changed(slot_index(s));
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
    contents_changed(slot_index(*s));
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
        if (s.area == o->area && s.order == o->index) free_slot(i);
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
        if (g.slots[i].area == o->area && g.slots[i].order == o->index) free_slot(i);
}

int cache_slot_count() { return g.slots ? g.slot_count : 0; }

bool cache_holds(const IndexOrder* o, std::int32_t n) {
    if (!g.slots) return false;
    for (int i = g.bucket[bucket_of(o->area, o->index, n)]; i != kNone; i = g.slots[i].next_in_bucket)
        if (g.slots[i].page_number == n && g.slots[i].area == o->area && g.slots[i].order == o->index) return true;
    return false;
}

}  // namespace vok
