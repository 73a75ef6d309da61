// The built-in driver's VTX index files: one B-tree of fixed-length keys with record
// numbers per file, in 1024-byte pages, each open file an order of its work area.
//
// File layout (little-endian): a 1024-byte header page (signature 0x92, unique flag, next
// free page, keys per page, key length, root page, the changing mark, the key form, then
// from offset 22 the key and FOR texts with their NULs), then page n at (n + 1) * 1024:
// entry count (16-bit), a changed byte (0 in the file), count entries of {child page (-1 in
// a leaf), record number, key}, and the last child. An entry's child holds the entries
// before it. Keys compare as unsigned bytes over the key length, equal keys by record
// number; a number's key is its double in an 8-byte form whose byte order is numeric order
// (number_key_bytes).
//
// The changing mark (offset 13) is set in the file at the first change of a page in memory
// since the header was last written clean, so before any record write that the index does
// not reflect yet, and cleared only when every changed page and then the header have been
// written (after the records they reflect): a program killed in between leaves a file
// whose tree may be torn or behind its table, and every use refuses it (error 84) until
// REINDEX rebuilds it. A file being built (INDEX ON, REINDEX, PACK) holds its header with
// the key text and the mark before any page is written. An index of numeric keys in that
// form has a signature of its own (0x93), so that a program that knows only the older form
// (the double low byte first, not in numeric order) refuses it instead of adding keys in
// its own form; the key form byte (offset 14) is 1 in it too. A numeric index under the
// character signature was written in the older form, or touched by such a program, and is
// refused the same way until it is rebuilt.
//
// The components: vtx_pages.cpp (the page cache shared by every order), vtx_tree.cpp
// (search, movement, insertion and deletion), vtx_orders.cpp (opening, closing, the
// driver's order operations, the locks and the index maintenance of record changes) and
// vtx_builder.cpp (building a tree from the table, REINDEX, emptying).
#pragma once
#include <cstdint>

#include "runtime/db/work_area.h"

namespace vok {

inline constexpr int kVtxPage = 1024;
inline constexpr std::uint8_t kVtxSignature = 0x92;        // character and date keys
inline constexpr std::uint8_t kVtxNumberSignature = 0x93;  // numeric keys (number_key_bytes)
inline constexpr std::uint8_t kVtxOldSignature = 0x90;
inline constexpr int kVtxHeaderBytes = 15;     // the fields, marks included
inline constexpr std::uint8_t kVtxKeyForm = 1;  // numeric keys in numeric byte order
inline constexpr int kVtxTextsAt = 22;
inline constexpr int kVtxTextsRoom = 498;      // both texts with their NULs
inline constexpr int kVtxTextsRead = 490;
inline constexpr int kVtxKeyMin = 2;
inline constexpr int kVtxKeyMax = 200;
inline constexpr int kVtxPathRoom = 20;        // a search deeper than 19 levels: error 43
inline constexpr int kVtxNameRoom = 260;
inline constexpr int kVtxTagRoom = 9;
inline constexpr std::int64_t kIndexLockOffset = 1000000000;       // in the VTX file
inline constexpr std::int64_t kIndexMaintenanceOffset = 2000000000;  // in the DBF file

// Keys per page for a key length: room for one more entry during a change.
inline int vtx_keys_per_page(int key_length) { return 1013 / (key_length + 8) - 1; }

// The header fields (the first 15 bytes of the file).
struct VtxHeader {
    std::uint8_t signature;
    std::uint8_t unique;
    std::int32_t next_free;
    std::uint16_t keys_per_page;
    std::uint8_t key_length;
    std::int32_t root;
    std::uint8_t changing;   // the file's pages are being changed (see above)
    std::uint8_t key_form;   // kVtxKeyForm
};
void vtx_header_read(const std::uint8_t* b, VtxHeader& h);
void vtx_header_write(const VtxHeader& h, std::uint8_t* b);

// One open index file of a work area.
struct IndexOrder {
    char file_name[kVtxNameRoom];
    char tag[kVtxTagRoom];
    int handle;
    std::uint8_t lockable;
    std::int32_t path_pages[kVtxPathRoom];
    std::int32_t path_index[kVtxPathRoom];   // child taken on upper levels, the entry on the last
    std::int32_t depth;                      // path levels in use
    std::int32_t current_page;               // -1: no position
    std::int32_t current_index;
    std::int32_t last_written;
    std::uint8_t header_changed;
    std::int32_t key;                        // code-block handles; FOR -1 when none
    std::int32_t for_cond;
    std::uint8_t lock_count;
    std::uint8_t refused;                    // torn or in the older key form: rebuild first
    std::uint8_t fresh;                      // opened, not yet positioned
    std::uint8_t batch_written;              // a page of the marked batch is in the file
    std::uint8_t batch_others;               // the marked batch holds more than one record's change
    std::uint32_t walk_steps;                // SKIPs one way since the walk began
    std::int32_t walk_at;                    // the record the last SKIP reached, negative backward
    std::uint8_t unbuilt;                    // made by INDEX ON, its build not done: closing deletes it
    VtxHeader header;
    std::uint8_t area;
    std::uint8_t index;                      // 0-14 in the area
};

// The order of an area (nullptr when that entry is free).
inline IndexOrder* order_of(const WorkArea* w, int i) {
    return i >= 0 && i < kMaxOrders ? static_cast<IndexOrder*>(w->orders[i]) : nullptr;
}

// ---- pages: a page image in memory ----

struct VtxPageImage {
    std::uint8_t b[kVtxPage];
};
int page_count(const std::uint8_t* p);
void page_set_count(std::uint8_t* p, int n);
// Entry i of a page of entry size s; i == count is the last child's place.
inline std::uint8_t* page_entry(std::uint8_t* p, int s, int i) { return p + 3 + i * s; }
inline const std::uint8_t* page_entry(const std::uint8_t* p, int s, int i) { return p + 3 + i * s; }
std::int32_t page_child(const std::uint8_t* p, int s, int i);  // i == count: the last child
void page_set_child(std::uint8_t* p, int s, int i, std::int32_t child);
void page_empty_leaf(std::uint8_t* p);

// ---- the page cache (vtx_pages.cpp) ----

// The page for reading: valid until the next cache request. Error 59 with the tag when it
// lies beyond the file or cannot be read.
const std::uint8_t* cache_read(IndexOrder* o, std::int32_t n);
// Puts a changed page image into the cache (written back later).
void cache_write(IndexOrder* o, std::int32_t n, const std::uint8_t* image);
// Writes the order's changed pages, in page-number order.
void cache_flush(IndexOrder* o);
// Flushes the order and frees its slots; with release, frees the slot array when no slot
// is in use.
void cache_drop(IndexOrder* o, bool release);
// Frees the order's slots without writing them (their changes are given up).
void cache_drop_unwritten(IndexOrder* o);
// Slots of the array (0 when it does not exist), and whether a page of an order is in
// one (its use not counted), for tests.
int cache_slot_count();
bool cache_holds(const IndexOrder* o, std::int32_t n);
// Writes a page image straight to the file (filler pages first when it lies beyond).
void page_write(IndexOrder* o, std::int32_t n, std::uint8_t* image);

// ---- the tree (vtx_tree.cpp) ----

enum class SearchResult { found, next, none };
// Compares a key with an entry's key, then record numbers (r = 0: keys only).
int entry_compare(const IndexOrder* o, const std::uint8_t* key, std::uint32_t r, const std::uint8_t* entry);
// Positions the order on the first entry not less than (key, r); r = 0 finds the leftmost
// equal key.
SearchResult tree_search(IndexOrder* o, const std::uint8_t* key, std::uint32_t r);
// Record number at the position, 0 for none.
std::uint32_t tree_position_record(IndexOrder* o);
// The key at the position (copied into out, key-length bytes); false without a position.
bool tree_position_key(IndexOrder* o, std::uint8_t* out);
// (key, r) compared with the entry at the position (as entry_compare); 0 without a position.
int tree_position_compare(IndexOrder* o, const std::uint8_t* key, std::uint32_t r);
std::uint32_t tree_first(IndexOrder* o);
std::uint32_t tree_last(IndexOrder* o);
std::uint32_t tree_next(IndexOrder* o);
std::uint32_t tree_prev(IndexOrder* o);
// Adds (key, r); error 69 with the tag for an equal key in a UNIQUE order.
void tree_insert(IndexOrder* o, const std::uint8_t* key, std::uint32_t r);
// Removes the entry at the position.
void tree_delete(IndexOrder* o);
void tree_clear_position(IndexOrder* o);

// ---- orders (vtx_orders.cpp) ----

// The 8 key bytes of a number: the double high byte first, with the sign bit flipped for
// a positive number and every bit flipped for a negative one, so that the bytes compare as
// unsigned in numeric order (-0 is 0).
void number_key_bytes(double d, std::uint8_t* out);
// The key bytes of a value: a text's bytes (at most *length), a date's 8 characters, a
// number's key bytes (with stored_number, the double as stored, low byte first: what an
// outside driver is given). False for any other kind.
bool key_bytes_of(const std::uint8_t* op, std::uint8_t* out, int* length, bool stored_number = false);

// The key of the area's current record into out (key-length bytes); error 40 for a key
// of another type. Returns the value's own length before padding.
int order_key_value(WorkArea* w, IndexOrder* o, std::uint8_t* out);
// The FOR condition on the current record (true without one).
bool order_for_holds(WorkArea* w, IndexOrder* o);
[[noreturn]] void raise_order_error(int code, const IndexOrder* o);
// The header of the order written to its file with the changing mark cleared (error 20 on
// a short write); the caller has written the changed pages first.
void order_write_header(IndexOrder* o);
// The changing mark set in the file, once per batch: at the first change of a page since
// the header was last written clean.
void order_mark_changing(IndexOrder* o);
// The index lock of one order and the index maintenance byte of an area (both nested;
// they do something only on shared areas in network mode).
// order_lock is false (nothing held, the order refused) when the file holds the mark.
bool order_lock(WorkArea* w, IndexOrder* o);
void order_unlock(WorkArea* w, IndexOrder* o);
void maintenance_take(WorkArea* w);
void maintenance_release(WorkArea* w);
// Writes the changed headers and pages of every order of the area (flush_table).
void orders_flush(WorkArea* w);
// The changing mark written into every order's file of the area, before a change of the
// table that the indexes will follow only by being emptied or rebuilt (ZAP, PACK).
void orders_mark_changing(WorkArea* w);
// The index locks of a shared area's orders held past one change, until the table has
// been flushed: the pages and the header that clears the changing mark are written only
// after the record they reflect (the holder's end releases them, which settles them).
struct OrdersHeld {
    WorkArea* w;
    IndexOrder* held[kMaxOrders] = {};
    int count = 0;
    ~OrdersHeld();
    void hold(IndexOrder* o);
    void hold_all();
};
// The append's part: false when a UNIQUE order already holds the blank record's key
// (the unique-violation byte set); otherwise the new record's keys go in afterwards.
bool orders_accept_blank(WorkArea* w);
void orders_add_record(WorkArea* w);
// The area's unwritten records were given up (write_failed): each order whose changes in
// memory are only those of the appended record is set back to its file (pages dropped, the
// header read again and written clean); any other with changes in memory is left marked
// and refused.
void orders_give_up(WorkArea* w);
// Movement in the active order (used by the record movement of records.cpp).
void order_go_top(int a);
void order_go_bottom(int a);
int order_skip_next(int a);
int order_skip_prev(int a);

// Driver slots.
int vtx_get_order(const WorkArea* w);
void vtx_set_order(int a, const std::uint8_t* op);
void vtx_seek_key(int a, const std::uint8_t* key, int length);
int vtx_open_index(int a, const char* file, int len, const std::uint8_t* key_op, const std::uint8_t* for_op,
                   std::uint8_t unique);
int vtx_create_index(int a, const char* file, const char* tag, const std::uint8_t* key_op, const std::uint8_t* for_op,
                     std::uint8_t unique);
int vtx_order_count(int a);
void vtx_sync_order(int a, int order_index);
void vtx_close_indexes(int a);
const char* vtx_order_key(int a, int order_index);
const char* vtx_order_for(int a, int order_index);
const char* vtx_order_tag(int a, int order_index);
const char* vtx_order_file(int a, int order_index);
void vtx_replace_frame(int a, void (*update)(void*), void* context);

// ---- the builder (vtx_builder.cpp) ----

// Fills the order's empty file from every record of the table; the caller writes the
// header afterwards.
void build_order(WorkArea* w, IndexOrder* o, std::uint8_t unique);
// While an index is opened, created, emptied or built, the key and FOR expressions it
// evaluates (a user function among them) may not change that table or its orders, nor
// start another build: the driver's operations that would (closing or reopening the
// table, opening, creating, closing, emptying or rebuilding an index, SET ORDER, PACK,
// ZAP, APPEND, REPLACE) call build_refuse_nested first, with their area, or -1 for an
// operation that builds in any area. It raises error 46 "index already in use" with the
// tag of the index being worked on; nothing outside such work, nor once the program has
// begun to close down. IndexWork marks the work for as long as it lives (nested marks
// name the innermost order and give the outer one back).
struct IndexWork {
    explicit IndexWork(const IndexOrder* o);
    ~IndexWork();
    void now(const IndexOrder* o);   // the order the work has come to
    IndexWork(const IndexWork&) = delete;
    IndexWork& operator=(const IndexWork&) = delete;
    const IndexOrder* outer_order;
    int outer_area;
};
void build_refuse_nested(int a);
// Recreates the order's file empty (error 58 with the tag when it cannot); with building,
// marked as not yet built (see write_fresh_file).
void empty_order(IndexOrder* o, bool building);
void vtx_empty_indexes(int a);
void vtx_reindex(int a);

}  // namespace vok
