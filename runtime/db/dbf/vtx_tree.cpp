// The VTX B-tree of one order: search, movement through the keys in order, insertion with
// redistribution and splits, deletion with borrowing and merges.
//
// The order keeps the path of its position from the root: on the upper levels the child
// pointer taken (0..count, count being the last child), on the last level the entry the
// order stands on. Pages are read from the page cache; a page that changes is copied,
// changed and put back, so that no pointer into the cache is held across another request.
#include <cstring>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

struct Node {
    std::int32_t no;
    std::uint8_t b[kVtxPage];
};

int esize(const IndexOrder* o) { return o->header.key_length + 8; }
int kpp(const IndexOrder* o) { return o->header.keys_per_page; }

void load(IndexOrder* o, std::int32_t n, Node& x) {
    std::memcpy(x.b, cache_read(o, n), kVtxPage);
    x.no = n;
}
void store(IndexOrder* o, Node& x) { cache_write(o, x.no, x.b); }

std::int32_t new_page(IndexOrder* o) {
    const std::int32_t n = o->header.next_free++;
    o->header_changed = 1;
    return n;
}

void push(IndexOrder* o, std::int32_t page, std::int32_t index) {
    if (o->depth >= kVtxPathRoom - 1) rt_error(ERR_INDEX_OVERFLOW);
    o->path_pages[o->depth] = page;
    o->path_index[o->depth] = index;
    ++o->depth;
}

void set_position(IndexOrder* o) {
    o->current_page = o->path_pages[o->depth - 1];
    o->current_index = o->path_index[o->depth - 1];
}

// First entry of the page not less than (key, r).
int bisect(const IndexOrder* o, const std::uint8_t* page, const std::uint8_t* key, std::uint32_t r) {
    const int s = esize(o);
    int lo = 0, hi = page_count(page);
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (entry_compare(o, key, r, page_entry(page, s, mid)) > 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Entries [from, to) of a page appended to a run of entries.
void gather(const Node& x, int s, int from, int to, std::vector<std::uint8_t>& out) {
    out.insert(out.end(), x.b + 3 + from * s, x.b + 3 + to * s);
}
// An entry with its child replaced, appended.
void gather_entry(const std::uint8_t* e, int s, std::int32_t child, std::vector<std::uint8_t>& out) {
    const std::size_t at = out.size();
    out.insert(out.end(), e, e + s);
    wr32(out.data() + at, static_cast<std::uint32_t>(child));
}

// The page becomes n entries from a run and a last child.
void fill(Node& x, int s, const std::uint8_t* entries, int n, std::int32_t last) {
    std::memset(x.b, 0, kVtxPage);
    page_set_count(x.b, n);
    if (n > 0) std::memcpy(x.b + 3, entries, static_cast<std::size_t>(n) * s);
    page_set_child(x.b, s, n, last);
}

// The entry moves stay inside the page whatever its count says (a damaged page that the
// read checks let through is an index error, never a write past the page).
void insert_at(Node& x, int s, int i, const std::uint8_t* entry) {
    const int n = page_count(x.b);
    if (i < 0 || i > n || 7 + (n + 1) * s > kVtxPage) rt_error(ERR_INDEX_OVERFLOW);
    std::uint8_t* at = page_entry(x.b, s, i);
    std::memmove(at + s, at, static_cast<std::size_t>(n - i) * s + 4);
    std::memcpy(at, entry, static_cast<std::size_t>(s));
    page_set_count(x.b, n + 1);
}

void remove_at(Node& x, int s, int i) {
    const int n = page_count(x.b);
    if (i < 0 || i >= n || 7 + n * s > kVtxPage) rt_error(ERR_INDEX_UNDERFLOW);
    std::uint8_t* at = page_entry(x.b, s, i);
    std::memmove(at, at + s, static_cast<std::size_t>(n - i - 1) * s + 4);
    std::memset(page_entry(x.b, s, n) , 0, static_cast<std::size_t>(s));
    page_set_count(x.b, n - 1);
}

// A page left empty by a merge: no longer reachable, never reused.
void abandon(IndexOrder* o, Node& x) {
    page_empty_leaf(x.b);
    store(o, x);
}

// Splits the run `seq` (n entries) around entry m: left gets [0, m) and the child of
// entry m as its last child, the separator (entry m, child left) goes into the parent at
// j, right gets the rest and its own last child.
void split_run(int s, const std::vector<std::uint8_t>& seq, int m, Node& left, Node& right, std::int32_t right_last,
               Node& parent, int j) {
    const int n = static_cast<int>(seq.size()) / s;
    const std::uint8_t* mid = seq.data() + static_cast<std::size_t>(m) * s;
    fill(left, s, seq.data(), m, static_cast<std::int32_t>(rd32(mid)));
    fill(right, s, mid + s, n - m - 1, right_last);
    std::memcpy(page_entry(parent.b, s, j), mid, static_cast<std::size_t>(s));
    page_set_child(parent.b, s, j, left.no);
}

// After an insert: a leaf moves entries to a neighbour with room instead of splitting.
bool redistribute(IndexOrder* o, Node& x, Node& parent, int j) {
    const int s = esize(o), k = kpp(o), h = page_count(x.b);
    std::vector<std::uint8_t> seq;
    if (j > 0) {
        Node l;
        load(o, page_child(parent.b, s, j - 1), l);
        const int d = page_count(l.b);
        const int m = (h + d) / 2;
        if (m < k) {
            gather(l, s, 0, d, seq);
            gather_entry(page_entry(parent.b, s, j - 1), s, page_child(l.b, s, d), seq);
            gather(x, s, 0, h, seq);
            split_run(s, seq, m, l, x, page_child(x.b, s, h), parent, j - 1);
            store(o, l);
            store(o, x);
            store(o, parent);
            return true;
        }
    }
    if (j < page_count(parent.b)) {
        Node r;
        load(o, page_child(parent.b, s, j + 1), r);
        const int hr = page_count(r.b);
        const int m = (h + hr) / 2;
        if (m < k) {
            gather(x, s, 0, h, seq);
            gather_entry(page_entry(parent.b, s, j), s, page_child(x.b, s, h), seq);
            gather(r, s, 0, hr, seq);
            split_run(s, seq, m, x, r, page_child(r.b, s, hr), parent, j);
            store(o, x);
            store(o, r);
            store(o, parent);
            return true;
        }
    }
    return false;
}

// A page over keys-per-page entries: redistributed (leaves) or split, up to the root.
void fix_overflow(IndexOrder* o, int level, Node& x) {
    const int s = esize(o), k = kpp(o);
    for (;;) {
        const int c = page_count(x.b);
        if (c <= k) {
            store(o, x);
            return;
        }
        Node parent;
        int j = 0;
        if (level == 0) {
            parent.no = new_page(o);
            std::memset(parent.b, 0, kVtxPage);
            page_set_child(parent.b, s, 0, x.no);
            o->header.root = parent.no;
            o->header_changed = 1;
        } else {
            load(o, o->path_pages[level - 1], parent);
            j = o->path_index[level - 1];
            if (page_child(x.b, s, 0) == -1 && redistribute(o, x, parent, j)) return;
        }
        Node q;
        q.no = new_page(o);
        const int m = (c + 1) / 2;
        std::vector<std::uint8_t> seq;
        gather(x, s, 0, c, seq);
        const std::int32_t last = page_child(x.b, s, c);
        // Room for the separator in the parent; the pointer after it goes to the new page.
        std::uint8_t sep[kVtxPage];
        std::memcpy(sep, seq.data() + static_cast<std::size_t>(m - 1) * s, static_cast<std::size_t>(s));
        insert_at(parent, s, j, sep);
        split_run(s, seq, m - 1, x, q, last, parent, j);
        page_set_child(parent.b, s, j + 1, q.no);
        store(o, x);
        store(o, q);
        x = parent;
        if (level > 0) --level;
    }
}

// After a delete: a page under a third full borrows from a neighbour or is merged with one.
// Returns false when the page was merged (its parent lost an entry).
bool borrow_or_merge(IndexOrder* o, Node& x, Node& parent, int j) {
    const int s = esize(o), k = kpp(o), e = page_count(x.b);
    const bool has_left = j > 0, has_right = j < page_count(parent.b);
    if (!has_left && !has_right) return true;
    bool merge_right = !has_left;
    Node l, r;
    std::vector<std::uint8_t> seq;
    if (has_left) {
        load(o, page_child(parent.b, s, j - 1), l);
        const int f = page_count(l.b);
        if (e + f >= k) {
            gather(l, s, 0, f, seq);
            gather_entry(page_entry(parent.b, s, j - 1), s, page_child(l.b, s, f), seq);
            gather(x, s, 0, e, seq);
            split_run(s, seq, (e + f) / 2, l, x, page_child(x.b, s, e), parent, j - 1);
            store(o, l);
            store(o, x);
            store(o, parent);
            return true;
        }
    }
    if (has_right) {
        load(o, page_child(parent.b, s, j + 1), r);
        const int b = page_count(r.b);
        if (e + b < k) {
            merge_right = true;
        } else {
            gather(x, s, 0, e, seq);
            gather_entry(page_entry(parent.b, s, j), s, page_child(x.b, s, e), seq);
            gather(r, s, 0, b, seq);
            split_run(s, seq, e + b - (e + b) / 2, x, r, page_child(r.b, s, b), parent, j);
            store(o, x);
            store(o, r);
            store(o, parent);
            return true;
        }
    }
    seq.clear();
    if (merge_right) {
        const int b = page_count(r.b);
        gather(x, s, 0, e, seq);
        gather_entry(page_entry(parent.b, s, j), s, page_child(x.b, s, e), seq);
        gather(r, s, 0, b, seq);
        fill(x, s, seq.data(), static_cast<int>(seq.size()) / s, page_child(r.b, s, b));
        remove_at(parent, s, j);
        page_set_child(parent.b, s, j, x.no);
        abandon(o, r);
    } else {
        const int f = page_count(l.b);
        gather(l, s, 0, f, seq);
        gather_entry(page_entry(parent.b, s, j - 1), s, page_child(l.b, s, f), seq);
        gather(x, s, 0, e, seq);
        fill(x, s, seq.data(), static_cast<int>(seq.size()) / s, page_child(x.b, s, e));
        remove_at(parent, s, j - 1);
        abandon(o, l);
    }
    store(o, x);
    store(o, parent);
    return false;
}

// Climbs from the last level to the nearest ancestor entry after the position.
std::uint32_t climb_forward(IndexOrder* o) {
    const int s = esize(o);
    --o->depth;
    while (o->depth > 0) {
        const int d = o->depth - 1;
        const std::uint8_t* pg = cache_read(o, o->path_pages[d]);
        if (o->path_index[d] < page_count(pg)) {
            set_position(o);
            return rd32(page_entry(pg, s, o->path_index[d]) + 4);
        }
        --o->depth;
    }
    tree_clear_position(o);
    return 0;
}

std::uint32_t climb_backward(IndexOrder* o) {
    const int s = esize(o);
    --o->depth;
    while (o->depth > 0) {
        const int d = o->depth - 1;
        if (o->path_index[d] > 0) {
            --o->path_index[d];
            set_position(o);
            return rd32(page_entry(cache_read(o, o->path_pages[d]), s, o->path_index[d]) + 4);
        }
        --o->depth;
    }
    tree_clear_position(o);
    return 0;
}

// Down from page p along first (forward) or last (backward) children to a leaf entry.
std::uint32_t descend(IndexOrder* o, std::int32_t p, bool forward) {
    const int s = esize(o);
    for (;;) {
        const std::uint8_t* pg = cache_read(o, p);
        const int n = page_count(pg);
        const std::int32_t child = page_child(pg, s, forward ? 0 : n);
        if (child == -1) {
            push(o, p, forward ? 0 : n - 1);
            if (n == 0) return forward ? climb_forward(o) : climb_backward(o);
            set_position(o);
            return rd32(page_entry(pg, s, forward ? 0 : n - 1) + 4);
        }
        push(o, p, forward ? 0 : n);
        p = child;
    }
}

}  // namespace

int entry_compare(const IndexOrder* o, const std::uint8_t* key, std::uint32_t r, const std::uint8_t* entry) {
    const int c = std::memcmp(key, entry + 8, o->header.key_length);
    if (c != 0 || r == 0) return c < 0 ? -1 : c > 0 ? 1 : 0;
    const std::uint32_t er = rd32(entry + 4);
    return r < er ? -1 : r > er ? 1 : 0;
}

void tree_clear_position(IndexOrder* o) {
    o->depth = 0;
    o->current_page = -1;
    o->current_index = -1;
}

SearchResult tree_search(IndexOrder* o, const std::uint8_t* key, std::uint32_t r) {
    const int s = esize(o);
    tree_clear_position(o);
    int hit_depth = -1;
    std::int32_t p = o->header.root;
    for (;;) {
        const std::uint8_t* pg = cache_read(o, p);
        const int n = page_count(pg);
        const int i = bisect(o, pg, key, r);
        push(o, p, i);
        const bool exact = i < n && entry_compare(o, key, r, page_entry(pg, s, i)) == 0;
        const std::int32_t child = page_child(pg, s, i);
        if (exact && (child == -1 || r != 0)) {
            set_position(o);
            return SearchResult::found;
        }
        if (exact) hit_depth = o->depth;
        if (child != -1) {
            p = child;
            continue;
        }
        if (i < n) {
            set_position(o);
            return SearchResult::next;
        }
        if (hit_depth >= 0) {
            o->depth = hit_depth;
            set_position(o);
            return SearchResult::found;
        }
        // Nothing greater in this leaf: the nearest ancestor entry that is greater.
        const int leaf_depth = o->depth;
        for (int d = leaf_depth - 2; d >= 0; --d) {
            if (o->path_index[d] < page_count(cache_read(o, o->path_pages[d]))) {
                o->depth = d + 1;
                set_position(o);
                return SearchResult::next;
            }
        }
        // Every entry is smaller: stand on the last one.
        if (n > 0) {
            o->path_index[leaf_depth - 1] = n - 1;
            set_position(o);
        } else {
            climb_backward(o);
        }
        return SearchResult::none;
    }
}

std::uint32_t tree_position_record(IndexOrder* o) {
    if (o->current_page < 0) return 0;
    return rd32(page_entry(cache_read(o, o->current_page), esize(o), o->current_index) + 4);
}

bool tree_position_key(IndexOrder* o, std::uint8_t* out) {
    if (o->current_page < 0) return false;
    std::memcpy(out, page_entry(cache_read(o, o->current_page), esize(o), o->current_index) + 8, o->header.key_length);
    return true;
}

int tree_position_compare(IndexOrder* o, const std::uint8_t* key, std::uint32_t r) {
    if (o->current_page < 0) return 0;
    return entry_compare(o, key, r, page_entry(cache_read(o, o->current_page), esize(o), o->current_index));
}

std::uint32_t tree_first(IndexOrder* o) {
    tree_clear_position(o);
    return descend(o, o->header.root, true);
}

std::uint32_t tree_last(IndexOrder* o) {
    tree_clear_position(o);
    return descend(o, o->header.root, false);
}

std::uint32_t tree_next(IndexOrder* o) {
    if (o->current_page < 0) return 0;
    const int s = esize(o);
    const int d = o->depth - 1;
    const std::uint8_t* pg = cache_read(o, o->path_pages[d]);
    const int i = o->path_index[d];
    const std::int32_t child = page_child(pg, s, i + 1);
    if (child != -1) {
        o->path_index[d] = i + 1;
        return descend(o, child, true);
    }
    if (i + 1 < page_count(pg)) {
        o->path_index[d] = i + 1;
        set_position(o);
        return rd32(page_entry(pg, s, i + 1) + 4);
    }
    return climb_forward(o);
}

std::uint32_t tree_prev(IndexOrder* o) {
    if (o->current_page < 0) return 0;
    const int s = esize(o);
    const int d = o->depth - 1;
    const std::uint8_t* pg = cache_read(o, o->path_pages[d]);
    const int i = o->path_index[d];
    const std::int32_t child = page_child(pg, s, i);
    if (child != -1) return descend(o, child, false);
    if (i > 0) {
        o->path_index[d] = i - 1;
        set_position(o);
        return rd32(page_entry(pg, s, i - 1) + 4);
    }
    return climb_backward(o);
}

void tree_insert(IndexOrder* o, const std::uint8_t* key, std::uint32_t r) {
    const int s = esize(o), kl = o->header.key_length;
    tree_clear_position(o);
    std::int32_t p = o->header.root;
    for (;;) {
        const std::uint8_t* pg = cache_read(o, p);
        const int n = page_count(pg);
        const int i = bisect(o, pg, key, r);
        if (o->header.unique) {
            const bool equal_after = i < n && std::memcmp(key, page_entry(pg, s, i) + 8, kl) == 0;
            const bool equal_before = i > 0 && std::memcmp(key, page_entry(pg, s, i - 1) + 8, kl) == 0;
            if (equal_after || equal_before) raise_order_error(ERR_UNIQUENESS, o);
        }
        push(o, p, i);
        const std::int32_t child = page_child(pg, s, i);
        if (child == -1) break;
        p = child;
    }
    Node x;
    load(o, p, x);
    std::uint8_t entry[kVtxPage];
    wr32(entry, 0xFFFFFFFFu);
    wr32(entry + 4, r);
    std::memcpy(entry + 8, key, static_cast<std::size_t>(kl));
    insert_at(x, s, o->path_index[o->depth - 1], entry);
    fix_overflow(o, o->depth - 1, x);
    tree_clear_position(o);
}

void tree_delete(IndexOrder* o) {
    if (o->current_page < 0) return;
    const int s = esize(o), k = kpp(o);
    int level = o->depth - 1;
    Node x;
    load(o, o->path_pages[level], x);
    int i = o->path_index[level];
    if (page_child(x.b, s, i) != -1) {
        // An inner entry: its in-order predecessor, the last entry of the rightmost leaf
        // under its child, takes its place and is removed from that leaf instead.
        std::int32_t p = page_child(x.b, s, i);
        for (;;) {
            const std::uint8_t* pg = cache_read(o, p);
            const int n = page_count(pg);
            const std::int32_t last = page_child(pg, s, n);
            if (last == -1) {
                if (n == 0) rt_error(ERR_INDEX_UNDERFLOW);
                push(o, p, n - 1);
                break;
            }
            push(o, p, n);
            p = last;
        }
        Node leaf;
        load(o, p, leaf);
        const int n = page_count(leaf.b);
        std::memcpy(page_entry(x.b, s, i) + 4, page_entry(leaf.b, s, n - 1) + 4, static_cast<std::size_t>(s - 4));
        store(o, x);
        x = leaf;
        level = o->depth - 1;
        i = n - 1;
    }
    remove_at(x, s, i);
    while (level > 0 && page_count(x.b) < k / 3) {
        Node parent;
        load(o, o->path_pages[level - 1], parent);
        if (borrow_or_merge(o, x, parent, o->path_index[level - 1])) {
            tree_clear_position(o);
            return;
        }
        if (level - 1 == 0 && page_count(parent.b) == 0) {
            // The root's last entry went down: the tree loses a level.
            o->header.root = x.no;
            o->header_changed = 1;
            abandon(o, parent);
            tree_clear_position(o);
            return;
        }
        x = parent;
        --level;
    }
    store(o, x);
    tree_clear_position(o);
}

}  // namespace vok
