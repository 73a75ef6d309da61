// The variable store: symbol table, slots, cells, the 80-byte block pool and the
// temporary strings.
#include "runtime/core/varstore.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/hash_table.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/fase.h"
#include "runtime/core/operand.h"

namespace vok {

// Names, rows, slots and the hooks of other components meet here. The generation count goes up in
// vars_init, vars_close and sym_delete, when table addresses or name offsets change.
VarTables var_tables;
// Lists the slots by level through links held beside the slot table, with kNone as the end of a
// list; slots_used is the high mark of slots taken.
SlotLists slot_lists;

namespace {

constexpr std::uint32_t kItemsLimit = 2048000;  // the largest table the store takes at once
constexpr std::uint32_t kFreeMark = 0xFFFFFFFFu;

constexpr std::int32_t kNone = -1;

// A temporary string: its handle is the index of this row, and the row owns the block until
// wslot_free releases it or wslot_forget hands it over.
struct WslotRow {
    std::int32_t size;   // capacity, -1 when the row is free
    std::uint8_t storage;
    std::uint8_t* ptr;
};

struct Store {
    ArrayFreeHook array_free = nullptr;  // the array component's (runtime_install_hooks)
    // The number of names and of slots the store was opened for. It is also the item number that
    // stands for the text being looked up, one past the last real row.
    int n = 0;
    // Counts the names that exist now, while used_rows also counts rows whose name was deleted.
    int live_names = 0;
    int htab = -1;
    char* names = nullptr;      // the name pool
    std::uint32_t names_cap = 0, names_used = 0;
    // The text sym_find_text is looking for; sym_key hands it to the hash table in place of a
    // stored name.
    const char* probe = nullptr;
    std::uint32_t probe_len = 0;
    // Two arena blocks of the sizes a bit map of the free slots took when the store kept
    // one: the arena's layout, and with it what MEMORY() reports and where memory runs out,
    // stays what it was.
    void* layout_keep[2] = {nullptr, nullptr};
    std::uint8_t* pool = nullptr;
    std::uint8_t* pool_free = nullptr;   // one byte per block, 1 while the block is free
    // Blocks from pool_high upwards are free and are handed out in order; pool_hint is the block
    // given back last, tried first by the next take, or -1.
    int pool_count = 0, pool_high = 0, pool_hint = -1;
    WslotRow* ws = nullptr;
    int ws_hint = -1;
    int ws_live = 0;
    // The position of vars_next. There is one for the whole store, so two walks cannot run
    // interleaved.
    int walk = 0;
    // Kind, first byte and length that newvar_init gives a new cell. They outlive vars_close, as
    // vars_init fills them in only while nv_set is false.
    std::uint8_t nv_kind = OK_LOGICAL, nv_value = 0;
    std::int32_t nv_len = 1;
    bool nv_set = false;
    // The temporary string behind the last long scratch_copy, held until the next long one or
    // scratch_release.
    std::int32_t scratch_ws = kNoWslot;
    std::uint8_t scratch_buf[kScratchText + 1];
};
Store g;

// The store's tables come from the arena in whole paragraphs plus one. items_take leaves
// them as they are: the tables whose entries are each written when first used (rows, slots
// and their links, names, pool blocks) are not written before, so that a program touches
// only the memory of the variables it makes.
void* items_take(std::uint32_t count, std::uint32_t size) {
    // The product is formed in 64 bits so that it cannot wrap before the limit is tested. The size
    // is then rounded up with one paragraph to spare: 96 bytes take 6 + 1 = 7 paragraphs, 100
    // bytes take 6 + 1 + 1 = 8.
    std::uint64_t bytes = std::uint64_t(count) * size;
    if (bytes > kItemsLimit) return nullptr;
    return para_alloc(static_cast<std::uint32_t>(bytes / 16 + 1 + (bytes % 16 ? 1 : 0)));
}
void* items_alloc(std::uint32_t count, std::uint32_t size) {
    void* p = items_take(count, size);
    if (p) std::memset(p, 0, std::size_t(count) * size);
    return p;
}
// Clears the caller's pointer as well, so that a second call on it does nothing.
void items_free(void*& p) {
    if (p) para_free(p);
    p = nullptr;
}
// A typed pointer cannot bind to void*&, so the block is released through a copy and the typed
// pointer is cleared here.
template <class T> void items_free_t(T*& p) {
    void* v = p;
    items_free(v);
    p = nullptr;
}

HashKey sym_key(std::int32_t item) {
    if (item == g.n) return {g.probe, g.probe_len};
    const char* s = g.names + var_tables.rows[item].name;
    return {s, static_cast<std::uint32_t>(std::strlen(s))};
}
// Tells only equal (0) from different (1), not an order. Lengths are compared first, so memcmp
// stays within both names.
int sym_compare(std::int32_t a, std::int32_t b) {
    HashKey ka = sym_key(a), kb = sym_key(b);
    return (ka.len == kb.len && std::memcmp(ka.bytes, kb.bytes, ka.len) == 0) ? 0 : 1;
}

[[noreturn]] void no_memory() { rt_error(ERR_NO_MEMORY); }
[[noreturn]] void too_many_names() { rt_error_text(ERR_TOO_MANY_VARS, "Use WipeVar()"); }
[[noreturn]] void no_wslot() { rt_error_text(ERR_NO_MEMORY, "WSLOT"); }

// ---- links of slots and rows ---------------------------------------------------------

// Points a row at a slot offset (-1: none). An offset that names no live slot leaves the
// row without one, so that no name ever holds a free slot.
void row_point(std::int32_t r, std::int32_t off) {
    SymRow& x = var_tables.rows[r];
    if (x.slot == off) return;
    // The old link has to go first: it is found through the slot the row still points at.
    if (x.slot >= 0) row_unlink(x);
    // Refuses a negative offset, one that is not a multiple of the stride, and one beyond the
    // slots taken so far, whose memory has not been set up and must not be read.
    if (off < 0 || off % kSlotStride || off / kSlotStride >= slot_lists.slots_used) return;
    const int i = off / kSlotStride;
    // Slots below slots_used may have been freed since; their level shows it.
    if (var_tables.slots[i].level == kFreeLevel) return;
    row_link(store_tables(), r, x, i);
}

void open_index() {
    // A quarter more places than names: 1000 names open an index for 1250.
    g.htab = htab_open(static_cast<std::uint32_t>(g.n + g.n / 4), sym_compare, sym_key);
    if (g.htab < 0) no_memory();
}

// ---- 80-byte pool ---------------------------------------------------------------------

std::uint8_t* pool_block(int i) { return g.pool + std::size_t(i) * kPoolBlock; }
// Kept apart from the block: a text in the block may begin with the bytes of the free mark.
bool pool_is_free(int i) { return g.pool_free[i] != 0; }

// Takes the block freed last, else the next one above the high mark, and searches the used range
// only when the high mark has reached the end. Returns null when the pool is full, and the callers
// then turn to the heap.
std::uint8_t* pool_take() {
    int i = -1;
    if (g.pool_hint >= 0 && g.pool_hint < g.pool_high && pool_is_free(g.pool_hint)) {
        i = g.pool_hint;
    } else if (g.pool_high < g.pool_count) {
        i = g.pool_high++;
    } else {
        for (int k = 0; k < g.pool_high; ++k)
            if (pool_is_free(k)) { i = k; break; }
    }
    // The hint serves for one take, so it cannot name a block that has been handed out meanwhile.
    g.pool_hint = -1;
    if (i < 0) return nullptr;
    g.pool_free[i] = 0;
    // Overwrites the free mark at the start of the block.
    wr32(pool_block(i), 0);
    return pool_block(i);
}

// False for every pointer while no pool exists.
bool in_pool(const std::uint8_t* p) {
    return g.pool && p >= g.pool && p < g.pool + std::size_t(g.pool_count) * kPoolBlock;
}

void pool_give(std::uint8_t* p) {
    int i = static_cast<int>((p - g.pool) / kPoolBlock);
    g.pool_free[i] = 1;
    wr32(pool_block(i), kFreeMark);
    // Freeing the topmost block lowers the high mark past the free blocks beneath it. With blocks
    // 0 to 4 in use except 2 and 3, giving back 4 brings the mark from 5 down to 2.
    if (i == g.pool_high - 1) {
        while (g.pool_high > 0 && pool_is_free(g.pool_high - 1)) --g.pool_high;
        // The hint could now lie above the mark, where blocks are taken in order anyway.
        g.pool_hint = -1;
    } else {
        g.pool_hint = i;
    }
}

// ---- storage of cells -----------------------------------------------------------------

void block_free(std::uint8_t storage, std::uint8_t* p) {
    if (!p) return;
    if (storage == kStorePool && in_pool(p)) pool_give(p);
    else if (storage == kStoreHeap) fmbuf_free(p);
}

std::uint8_t* heap_take(std::uint32_t cap) { return static_cast<std::uint8_t*>(fmbuf_alloc(cap)); }

// Releases what a cell owns; its kind and length stay.
void storage_free(VarCell* c) {
    if (c->kind == OK_TEXTZ && c->storage != kStoreInline) {
        block_free(c->storage, c->blk.ptr);
        c->storage = kStoreInline;
        c->blk.ptr = nullptr;
    } else if (c->kind == OK_BINARY) {
        if (c->blk.ptr) fmbuf_free(c->blk.ptr);
        c->blk.ptr = nullptr;
    } else if (c->kind == OK_NAMETEXT) {
        if (g.array_free && c->array) g.array_free(c->array);
        c->array = nullptr;
    }
}

// A heap block for a text or binary cell of len bytes; false when no memory.
bool heap_init(VarCell* c, std::uint32_t len) {
    std::uint32_t cap = heap_capacity(len);
    std::uint8_t* p = heap_take(cap);
    // Without a block the cell becomes NIL, so it does not keep a length that no bytes stand
    // behind.
    if (!p) {
        c->kind = OK_NIL;
        c->length = 0;
        return false;
    }
    c->storage = kStoreHeap;
    c->blk.ptr = p;
    c->blk.cap = cap;
    return true;
}

// A fresh cell of (kind, n); false when no memory.
bool cell_init(VarCell* c, std::uint8_t kind, std::int32_t n) {
    std::memset(c->bytes, 0, sizeof c->bytes);
    c->storage = kStoreInline;
    c->pad = 0;
    // NULL is stored as a logical of length -1; cell_load takes a length below 0 as NULL whatever
    // the kind.
    if (kind == OK_NULL) {
        c->kind = OK_LOGICAL;
        c->length = -1;
        return true;
    }
    c->kind = kind;
    c->length = n;
    std::uint32_t len = n < 0 ? 0 : static_cast<std::uint32_t>(n);
    if (kind == OK_TEXTZ) {
        if (len <= kInlineText) return true;
        // Pool blocks go only to cells of the slot table; other cells, such as those outside it
        // reached through the element hook, use the heap. A full pool also falls through to the
        // heap.
        if (len <= kPoolBlock && cell_in_slots(c)) {
            if (std::uint8_t* p = pool_take()) {
                c->storage = kStorePool;
                c->blk.ptr = p;
                c->blk.cap = kPoolBlock;
                return true;
            }
        }
        return heap_init(c, len);
    }
    if (kind == OK_BINARY) return heap_init(c, len);
    return true;
}

// Kinds whose value fits in the cell itself, so that changing between them needs no storage. The
// array kind is among them although it owns something, which is why cell_reshape tests for it
// separately.
bool simple_kind(std::uint8_t k) {
    return (k >= OK_INT8 && k <= OK_DOUBLE) || (k >= OK_LOGICAL && k <= OK_NIL) || k == OK_NAMETEXT ||
           k == OK_CODEBLOCK || k == OK_DATETIME;
}

std::uint32_t handle_row(SymHandle h, const void* ref) {
    std::uint32_t row = h / 8;
    // A handle is the row number times 8, so its low three bits must be 0: 24 is row 3, while 25
    // raises an internal error, as does a row not yet used.
    if ((h & 7) || row >= static_cast<std::uint32_t>(var_tables.used_rows)) rt_error(ERR_INTERNAL, ref);
    return row;
}

// Null means that the name is known but has no variable at present.
VarCell* var_cell_of(SymHandle h, const void* ref) {
    std::uint32_t row = handle_row(h, ref);
    std::int32_t off = var_tables.rows[row].slot;
    if (off < 0) return nullptr;
    return &var_tables.slots[off / kSlotStride].cell;
}

// The symbol of a name text (kinds 14 and 16): kNoSym when unknown.
SymHandle text_symbol(const std::uint8_t* ref) { return sym_find_text(reinterpret_cast<const char*>(ref + 1)); }

// Reads a field into value_acc through the field hook. An area of -1 means that no alias was
// given; false means no field, and the caller goes on to the variables or reports nothing found.
bool field_read(const std::uint8_t* ref, int area) {
    if (!var_tables.field) return false;
    const char* name;
    if (ref[0] == OK_NAMETEXT || ref[0] == OK_NAMETEXT_MOD) name = reinterpret_cast<const char*>(ref + 1);
    else name = sym_name(rd32(ref + 1));
    // A LOCAL or STATIC name read without an alias is its variable, whatever fields the
    // current table has.
    if (!name || (area < 0 && name_is_decorated(name))) return false;
    // The value will come from a table, so the cell of an earlier lookup must not stay behind as
    // its source.
    operand_state.value_acc.cell = nullptr;
    return var_tables.field(name, area);
}

}  // namespace

// Rounds up to a multiple of 32, with 64 as the least: 1 and 64 give 64, 65 gives 96, 100 gives
// 128.
std::uint32_t heap_capacity(std::uint32_t n) {
    std::uint32_t m = n < 64 ? 64 : n;
    return (m - 1) / 32 * 32 + 32;
}

// Grows a text in place. False leaves the cell as it was, and the caller has to build the longer
// text another way; this is the answer for inline and pool texts, for NULL, and when memory runs
// out.
bool cell_append_text(VarCell* c, const std::uint8_t* p, std::uint32_t n) {
    if (c->kind != OK_TEXTZ || c->storage != kStoreHeap || c->length < 0) return false;
    if (n == 0) return true;
    const std::uint32_t old = static_cast<std::uint32_t>(c->length);
    // Far below the 32-bit range (the callers hold texts to the longest concatenation), so
    // that the spare room cannot overflow.
    if (old > 0x3FFFFFFFu || n > 0x3FFFFFFFu) return false;
    const std::uint32_t total = old + n;
    std::uint8_t* dst = c->blk.ptr;
    if (total > c->blk.cap) {
        // Asks for half as much again, so that a row of appends does not move the text each time.
        // 100 bytes plus 60 make 160 and ask for 240, rounded to 256; if that fails, a block of
        // just 160 is tried.
        std::uint32_t cap = heap_capacity(total + total / 2);
        dst = heap_take(cap);
        if (!dst) {
            cap = heap_capacity(total);
            dst = heap_take(cap);
            if (!dst) return false;
        }
        // The appended bytes may be the old block's: they are copied before it goes.
        std::memcpy(dst, c->blk.ptr, old);
        std::memcpy(dst + old, p, n);
        fmbuf_free(c->blk.ptr);
        c->blk.ptr = dst;
        c->blk.cap = cap;
    } else {
        // The source may lie in this same block, hence memmove.
        std::memmove(dst + old, p, n);
    }
    // The closing zero is a courtesy outside the length: a text that fills its block to the last
    // byte has none.
    if (c->blk.cap > total) dst[total] = 0;
    c->length = static_cast<std::int32_t>(total);
    return true;
}

void varstore_set_element_hook(ElementHook h) { var_tables.element = h; }
void varstore_set_array_free_hook(ArrayFreeHook h) { g.array_free = h; }
void varstore_set_field_hook(FieldReadHook h) { var_tables.field = h; }
void varstore_set_precedence_hook(PrecedenceHook h) { var_tables.precedence = h; }
// The store keeps these pointers and does not copy what they point at, so the area table and the
// current-area number must outlive their use here.
void varstore_set_work_areas(WorkArea* const* areas, int count, const int* current) {
    var_tables.areas = areas;
    var_tables.area_count = count;
    var_tables.current_area = current;
}

// ---- start and end ----------------------------------------------------------------------

void vars_init(int n) {
    // A second start first gives back everything of the first, as the table pointers are about to
    // be overwritten.
    if (var_tables.ready) vars_close();
    ++var_tables.generation;
    g.n = n;
    // Rows below used_rows and slots below slots_used are the ones ever used; each is set up
    // when it is first taken. The probe row behind the table is set up now.
    var_tables.rows = static_cast<SymRow*>(items_take(n + 1, sizeof(SymRow)));
    if (!var_tables.rows) no_memory();
    var_tables.rows[n] = {kNoName, -1, kNone, kNone};
    open_index();
    // Room for 7 bytes a name on average, closing zeros included: 1000 names share 7000 bytes.
    // Longer names can therefore fill the pool before the rows run out, and sym_intern reports
    // both alike.
    g.names_cap = 7u * n;
    g.names = static_cast<char*>(items_take(g.names_cap, 1));
    if (!g.names) no_memory();
    var_tables.names = g.names;
    g.ws = static_cast<WslotRow*>(items_alloc(kMaxTempStrings, sizeof(WslotRow)));
    if (!g.ws) no_memory();
    // The zeroed rows would read as strings of capacity 0 in use; -1 is what marks a row free.
    for (int i = 0; i < kMaxTempStrings; ++i) g.ws[i] = {-1, 0, nullptr};
    var_tables.slots = static_cast<VarSlot*>(items_take(n, sizeof(VarSlot)));
    if (!var_tables.slots) no_memory();
    var_tables.nslots = n;
    slot_lists.links = static_cast<SlotLinks*>(items_take(n, sizeof(SlotLinks)));
    if (!slot_lists.links) no_memory();
    for (std::int32_t& f : slot_lists.level_first) f = kNone;
    slot_lists.free_first = kNone;
    // One bit a slot in 64-bit words, then one bit for each of those words: 1000 slots give 16
    // words and 1 word.
    const std::uint32_t bit_words = static_cast<std::uint32_t>(n + 63) / 64;
    g.layout_keep[0] = items_alloc(bit_words, 8);
    g.layout_keep[1] = items_alloc((bit_words + 63) / 64, 8);
    if (!g.layout_keep[0] || !g.layout_keep[1]) no_memory();
    // One block for every seven variables, but at least 100: 1000 variables give 142 blocks, 500
    // give 100.
    g.pool_count = n / 7 > 100 ? n / 7 : 100;
    g.pool = static_cast<std::uint8_t*>(items_take(g.pool_count, kPoolBlock));
    if (!g.pool) no_memory();
    g.pool_free = static_cast<std::uint8_t*>(items_alloc(g.pool_count, 1));
    if (!g.pool_free) no_memory();
    // Matches pool_high at 0: the blocks are free and pool_take hands them out from the bottom.
    std::memset(g.pool_free, 1, std::size_t(g.pool_count));
    var_tables.used_rows = g.live_names = g.names_used = 0;
    slot_lists.slots_used = g.pool_high = 0;
    g.pool_hint = g.ws_hint = -1;
    g.ws_live = 0;
    g.scratch_ws = kNoWslot;
    slot_lists.visits = 0;
    if (!g.nv_set) {
        g.nv_kind = OK_LOGICAL;
        g.nv_len = 1;
        g.nv_value = 0;
        g.nv_set = true;
    }
    var_tables.ready = true;
}

void vars_close() {
    if (!var_tables.ready) return;
    ++var_tables.generation;
    // Cells and temporary strings release their blocks while the pool, its free bytes and the slot
    // table still exist, since block_free and storage_free work on them.
    for (int i = 0; i < slot_lists.slots_used; ++i)
        if (var_tables.slots[i].level != kFreeLevel) storage_free(&var_tables.slots[i].cell);
    for (int i = 0; i < kMaxTempStrings; ++i)
        if (g.ws[i].size >= 0) block_free(g.ws[i].storage, g.ws[i].ptr);
    if (g.htab >= 0) htab_close(g.htab);
    g.htab = -1;
    items_free_t(g.pool);
    items_free_t(g.pool_free);
    items_free_t(var_tables.slots);
    var_tables.nslots = 0;
    items_free_t(slot_lists.links);
    items_free(g.layout_keep[0]);
    items_free(g.layout_keep[1]);
    items_free_t(g.ws);
    items_free_t(g.names);
    var_tables.names = nullptr;
    items_free_t(var_tables.rows);
    var_tables.ready = false;
}

bool vars_ready() { return var_tables.ready; }

// ---- symbols ----------------------------------------------------------------------------

SymHandle sym_find_text(const char* name) {
    if (!var_tables.ready || !name) return kNoSym;
    g.probe = name;
    g.probe_len = static_cast<std::uint32_t>(std::strlen(name));
    // Item g.n makes sym_key return the probe set just above.
    std::int32_t r = htab_find(g.htab, g.n);
    return r < 0 ? kNoSym : static_cast<SymHandle>(r) * 8;
}

SymHandle sym_intern(const char* name) {
    // An existing name is found whatever the fill of the table: only a new name needs a
    // free row (a full table must not refuse the names it already holds).
    SymHandle found = sym_find_text(name);
    if (found != kNoSym) return found;
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(name));
    int row = -1;
    // Untouched rows are used up before those of deleted names, so the search runs only once the
    // table has been filled.
    if (var_tables.used_rows < g.n) {
        row = var_tables.used_rows;
    } else {
        for (int i = 0; i < g.n; ++i)
            if (var_tables.rows[i].name == kNoName) { row = i; break; }
    }
    if (row < 0) too_many_names();
    if (g.names_used + len + 1 > g.names_cap) too_many_names();
    std::memcpy(g.names + g.names_used, name, len + 1);
    // An untouched row holds whatever the arena left there, and row_point reads its slot field
    // next.
    if (row == var_tables.used_rows) var_tables.rows[row] = {kNoName, -1, kNone, kNone};
    var_tables.rows[row].name = g.names_used;
    row_point(row, -1);   // a reused row lets go of a deleted name's slot
    g.names_used += len + 1;
    // The row must have its name by now, because the index calls sym_key on it.
    htab_insert(g.htab, row);
    if (row == var_tables.used_rows) ++var_tables.used_rows;
    ++g.live_names;
    return static_cast<SymHandle>(row) * 8;
}

// Names longer than kMaxNameLen are cut, so two that differ only beyond that length are one
// symbol. The copy is put in capitals before the lookup.
SymHandle sym_intern_n(const std::uint8_t* p, std::size_t n) {
    char buf[kMaxNameLen + 1];
    if (n > kMaxNameLen) n = kMaxNameLen;
    std::memcpy(buf, p, n);
    buf[n] = 0;
    upcase_bytes(buf, n);
    return sym_intern(buf);
}

int sym_count() { return g.live_names; }

// Frees the name but not its variable: the row keeps its slot until the slot is freed or the row
// is given to a new name. Unknown handles and names already deleted are passed over.
void sym_delete(SymHandle h) {
    std::uint32_t row = h / 8;
    if (!var_tables.ready || (h & 7) || row >= static_cast<std::uint32_t>(var_tables.used_rows)) return;
    std::uint32_t off = var_tables.rows[row].name;
    if (off == kNoName) return;
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(g.names + off)) + 1;
    // Closes the gap, so that the name pool stays one run and new names can be added at
    // names_used.
    std::memmove(g.names + off, g.names + off + len, g.names_used - off - len);
    g.names_used -= len;
    for (int i = 0; i < var_tables.used_rows; ++i)
        if (var_tables.rows[i].name != kNoName && var_tables.rows[i].name > off) var_tables.rows[i].name -= len;
    var_tables.rows[row].name = kNoName;
    --g.live_names;
    ++var_tables.generation;
    // The index is built anew from the names left, so one deletion costs a pass over all used
    // rows.
    htab_close(g.htab);
    open_index();
    for (int i = 0; i < var_tables.used_rows; ++i)
        if (var_tables.rows[i].name != kNoName) htab_insert(g.htab, i);
}

// Kinds that carry a handle return it unchecked, and handle_row tests it later. Name texts are
// looked up and may give kNoSym, which callers have to test for.
SymHandle ref_symbol(const std::uint8_t* ref) {
    switch (ref[0]) {
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_ELEMENT: case OK_BYREF:
        return rd32(ref + 1);
    case OK_NAMETEXT: case OK_NAMETEXT_MOD:
        return text_symbol(ref);
    default:
        rt_error(ERR_PARAM_TYPE, ref);
    }
}

// ---- slots ------------------------------------------------------------------------------

void sym_bad_handle() { rt_error(ERR_INTERNAL, nullptr); }

VarSlot* sym_slot(SymHandle h) {
    std::uint32_t row = handle_row(h, nullptr);
    return slot_at(var_tables.rows[row].slot);
}
void sym_set_slot_offset(SymHandle h, std::int32_t offset) {
    row_point(static_cast<std::int32_t>(handle_row(h, nullptr)), offset);
}

VarSlot* slot_new(SymHandle h, std::uint8_t level) { return row_slot_new(handle_row(h, nullptr), level); }

void slots_exhausted() { no_memory(); }

// An offset without a slot and a slot already free are passed over, so callers need not check
// first.
void slot_free(std::int32_t offset) {
    VarSlot* s = slot_at(offset);
    if (!s || s->level == kFreeLevel) return;
    slot_end(offset / kSlotStride);
}

void row_set_slot(std::uint32_t row, std::int32_t offset) { row_point(static_cast<std::int32_t>(row), offset); }


// Tells the cells of variables from cells elsewhere; only the former may own pool blocks.
bool cell_in_slots(const VarCell* c) {
    auto p = reinterpret_cast<const std::uint8_t*>(c);
    auto lo = reinterpret_cast<const std::uint8_t*>(var_tables.slots);
    return var_tables.slots && p >= lo && p < lo + std::size_t(g.n) * sizeof(VarSlot);
}

// ---- cells ------------------------------------------------------------------------------

bool cell_find(const std::uint8_t* ref) {
    VarCell* c = nullptr;
    switch (ref[0]) {
    case OK_ALIASED:
        // Byte 5 is the work area, with 255 for the memory variables themselves; another value
        // names a field, which has no cell.
        if (ref[5] != 255) rt_error(ERR_ALIAS_ASSIGN, ref);
        c = var_cell_of(rd32(ref + 1), ref);
        break;
    case OK_NAME: case OK_MEMVAR: case OK_BYREF:
        c = var_cell_of(rd32(ref + 1), ref);
        break;
    case OK_NAMETEXT: case OK_NAMETEXT_MOD:
        rt_error(ERR_BAD_ELEMENT, ref);
    case OK_ELEMENT:
        if (!var_tables.element) rt_error(ERR_BAD_ELEMENT, ref);
        c = var_tables.element(ref, false);
        break;
    default:
        rt_error(ERR_ARG_TYPE, ref);
    }
    operand_state.value_acc.cell = c;
    return c != nullptr;
}

// Returns 1 for a variable, with its cell in value_acc.cell and cell_load still to be called; 2
// for a field, whose value the hook has already read; 0 for neither. The cell is meaningful only
// after a 1.
int var_find(const std::uint8_t* ref) {
    auto var_of = [&](SymHandle h) -> int {
        if (h == kNoSym) return 0;
        VarCell* c = var_cell_of(h, ref);
        operand_state.value_acc.cell = c;
        return c ? 1 : 0;
    };
    switch (ref[0]) {
    case OK_ALIASED:
        if (ref[5] != 255) return field_read(ref, ref[5]) ? 2 : 0;
        return var_of(rd32(ref + 1));
    case OK_MEMVAR:
        return var_of(rd32(ref + 1));
    case OK_ELEMENT:
        return cell_find(ref) ? 1 : 0;
    case OK_NAMETEXT:
        return var_of(text_symbol(ref));
    case OK_NAME: case OK_NAMETEXT_MOD: case OK_BYREF: {
        SymHandle h = ref[0] == OK_NAMETEXT_MOD ? text_symbol(ref) : rd32(ref + 1);
        // Decides a name without alias that both a variable and a field carry. Without a hook the
        // variable wins.
        bool vars_first = var_tables.precedence ? var_tables.precedence() : true;
        if (vars_first) {
            if (var_of(h)) return 1;
            return field_read(ref, -1) ? 2 : 0;
        }
        if (field_read(ref, -1)) return 2;
        return var_of(h);
    }
    default:
        rt_error(ERR_ARG_TYPE, ref);
    }
}

VarCell* var_quick_element(const std::uint8_t* ref, bool create) {
    return var_tables.element ? var_tables.element(ref, create) : nullptr;
}

// Loads value_acc from the cell a lookup has left there. The data pointer leads to the cell's own
// bytes, not to a copy, so it goes stale once the cell is reshaped or freed.
void cell_load() {
    VarCell* c = operand_state.value_acc.cell;
    if (!c) rt_error(ERR_INTERNAL, nullptr);
    operand_state.value_acc.kind = c->kind;
    operand_state.value_acc.length = c->length;
    if (c->length < 0) {
        operand_state.value_acc.kind = OK_NULL;
        operand_state.value_acc.data = kNullText;
        return;
    }
    operand_state.value_acc.data = cell_data(c);
    switch (c->kind) {
    case OK_INT8: operand_state.value_acc.u8 = c->bytes[0]; break;
    case OK_INT16: operand_state.value_acc.u16 = c->u16; break;
    case OK_DOUBLE: operand_state.value_acc.dbl = c->dbl; break;
    default: break;
    }
}

// Gives an existing cell a new kind and length, reusing its storage where it can. The old contents
// are not carried over dependably, so the caller writes the value afterwards. False means no
// memory; a kind the cell cannot take raises an error.
bool cell_reshape(VarCell* c, std::uint8_t k, std::int32_t n) {
    std::uint8_t from = c->kind;
    if (k == OK_NULL) {
        // NULL keeps whatever storage the cell has: only the length says NULL.
        c->length = -1;
        return true;
    }
    // These cells own nothing, so they can be relabelled or set up afresh without releasing
    // anything. An array cell is left to the last branch, which lets go of the array first.
    if (simple_kind(from) && from != OK_NAMETEXT) {
        if (simple_kind(k)) {
            c->kind = k;
            c->length = n;
            return true;
        }
        if (k == OK_TEXTZ && n <= kInlineText) {
            c->kind = k;
            c->storage = kStoreInline;
            c->length = n;
            return true;
        }
        if (k == OK_TEXTZ || k == OK_BINARY) return cell_init(c, k, n);
    } else if (from == OK_TEXTZ) {
        if (k != OK_TEXTZ) {
            if (simple_kind(k) || k == OK_BINARY) {
                // An inline text owns no block, so a change of label is enough; a binary needs a
                // heap block and takes the longer way.
                if (c->storage == kStoreInline && k != OK_BINARY) {
                    c->kind = k;
                    c->length = n;
                    return true;
                }
                storage_free(c);
                return cell_init(c, k, n);
            }
        } else if (c->storage == kStoreInline) {
            if (n <= kInlineText) {
                c->length = n;
                return true;
            }
            return cell_init(c, k, n);
        } else if (c->storage == kStorePool || c->storage == kStoreHeap) {
            // A NULL text has length -1 but may still hold its block; it counts as empty here.
            std::int32_t old = c->length < 0 ? 0 : c->length;
            if (n <= kInlineText) {
                storage_free(c);
                c->storage = kStoreInline;
                c->length = n;
                return true;
            }
            // Keeps the block when the length moves by at most 80 and the text still fits. For 200
            // bytes in a block of 224, lengths 150 and 220 keep it; 250 does not fit, and 100 is
            // 100 shorter, so both get new storage.
            bool keep = n <= old ? (old - n <= 80) : (n - old <= 80 && static_cast<std::uint32_t>(n) <= c->blk.cap);
            if (keep) {
                c->length = n;
                return true;
            }
            storage_free(c);
            return cell_init(c, k, n);
        }
    } else if (from == OK_NAMETEXT || from == OK_BINARY) {
        if (simple_kind(k) || k == OK_TEXTZ || k == OK_BINARY) {
            storage_free(c);
            return cell_init(c, k, n);
        }
    }
    rt_error_text(ERR_INTERNAL, "cell");
}

// The pointer leads into the cell for inline texts and simple values, and to the separate block
// otherwise. It must be fetched again after a reshape.
std::uint8_t* cell_data(VarCell* c) {
    if (c->kind == OK_TEXTZ) {
        if (c->storage == kStoreInline) return c->bytes;
        if (c->storage == kStorePool || c->storage == kStoreHeap) return c->blk.ptr;
        rt_error_text(ERR_INTERNAL, "getcont_dync()");
    }
    if (c->kind == OK_BINARY) return c->blk.ptr;
    return c->bytes;
}

// Empties the cell but leaves its slot alone: the variable still exists and is NIL.
void cell_free(VarCell* c) {
    storage_free(c);
    c->kind = OK_NIL;
    c->storage = kStoreInline;
    c->length = 0;
}

// Finds the cell of a reference, or creates it, and gives it the kind and length asked for. The
// value itself is for the caller to write. Failures raise errors, so the result is never null.
VarCell* cell_make(const std::uint8_t* ref, std::uint8_t kind, std::int32_t length) {
    VarCell* c = nullptr;
    switch (ref[0]) {
    case OK_ALIASED: case OK_NAMETEXT:
        rt_error(ERR_BAD_ELEMENT, ref);
    case OK_NAMETEXT_MOD:
        rt_error(ERR_ARG_TYPE, ref);
    case OK_ELEMENT:
        if (!var_tables.element) rt_error(ERR_BAD_ELEMENT, ref);
        c = var_tables.element(ref, true);
        if (!c) rt_error(ERR_BAD_ELEMENT, ref);
        break;
    case OK_NAME: case OK_MEMVAR: case OK_BYREF: {
        SymHandle h = rd32(ref + 1);
        c = var_cell_of(h, ref);
        if (!c) {
            // A name without a variable gets one at the current procedure level, fase_depth.
            VarSlot* s = slot_new(h, levels.fase_depth);
            c = &s->cell;
            // The fresh slot's cell has no kind to rely on yet, so it is initialised; cell_reshape
            // would act on whatever kind it found there.
            if (!cell_init(c, kind, length)) no_memory();
            operand_state.value_acc.cell = c;
            return c;
        }
        break;
    }
    default:
        rt_error(ERR_ARG_TYPE, ref);
    }
    if (!cell_reshape(c, kind, length)) no_memory();
    operand_state.value_acc.cell = c;
    return c;
}

void var_store_text(const std::uint8_t* p, const std::uint8_t* ref, std::int32_t length) {
    VarCell* c = cell_make(ref, OK_TEXTZ, length);
    // A length below 0 copies nothing and leaves a NULL text; 0 leaves an empty one.
    if (length > 0) std::memmove(cell_data(c), p, static_cast<std::size_t>(length));
}

void var_release(const std::uint8_t* ref) {
    SymHandle h = ref_symbol(ref);
    if (h == kNoSym) return;
    std::uint32_t row = handle_row(h, ref);
    // A by-reference parameter shares its caller's slot: only the name lets go of it, so
    // the caller's variable stays valid. A variable of the parameter's own is freed.
    const std::int32_t off = var_tables.rows[row].slot;
    // The offset was read beforehand because freeing the slot detaches the row from it.
    if (!var_alias_shares(h, off)) slot_free(off);
    row_point(static_cast<std::int32_t>(row), -1);
}

void vars_clear() {
    // Hidden outer slots are freed too: nothing can reach them once the stacks are empty.
    fase_forget_saves();
    for (int i = 0; i < slot_lists.slots_used; ++i)
        if (var_tables.slots[i].level != kFreeLevel) slot_free(i * kSlotStride);
    // Covers rows that still point somewhere after the slots are gone.
    for (int i = 0; i < var_tables.used_rows; ++i) row_point(i, -1);
}

// The level's own list: freeing a slot takes it off the list and detaches every row that
// reaches it, deleted names included.
void slots_free_list(std::uint8_t level) {
    // The head is read afresh on each turn, since slot_free has just taken the previous one off
    // the list.
    while (slot_lists.level_first[level] != kNone) {
        ++slot_lists.visits;
        slot_free(slot_lists.level_first[level] * kSlotStride);
    }
}

std::uint64_t vars_visits() { return slot_lists.visits; }

void var_set_level(const std::uint8_t* ref, std::uint8_t level) {
    SymHandle h = ref_symbol(ref);
    if (h == kNoSym) return;
    VarSlot* s = sym_slot(h);
    if (!s || s->level == level) return;
    const std::int32_t off = sym_slot_offset(h);
    if (level == kFreeLevel) {   // a slot of no level is a free one
        slot_free(off);
        return;
    }
    const int i = off / kSlotStride;
    // The slot has to leave its list under the old level before the level changes, or the wrong
    // list head would be adjusted.
    level_unlink(i, s->level);
    s->level = level;
    level_link(i, level);
}

void newvar_set(std::uint8_t kind, std::int32_t length, std::uint8_t value) {
    g.nv_kind = kind;
    g.nv_len = length;
    g.nv_value = value;
    g.nv_set = true;
}
void newvar_get(std::uint8_t& kind, std::int32_t& length, std::uint8_t& value) {
    kind = g.nv_kind;
    length = g.nv_len;
    value = g.nv_value;
}
// Overwrites the cell without releasing it, so it is for cells that own nothing. The default value
// is a single byte; the others are zero.
void newvar_init(VarCell* c) {
    std::memset(c, 0, sizeof *c);
    c->kind = g.nv_kind;
    c->length = g.nv_len;
    c->bytes[0] = g.nv_value;
}

void vars_rewind() { g.walk = 0; }
// Walks the rows in table order and skips deleted names and names without a variable. Names that
// share a slot each get their turn. The item points into the name pool and the slot table, so
// deleting a name during the walk shifts the text it shows. Call vars_rewind first.
bool vars_next(VarWalkItem& it) {
    while (g.walk < var_tables.used_rows) {
        SymRow& r = var_tables.rows[g.walk++];
        if (r.name == kNoName || r.slot < 0) continue;
        VarSlot* s = slot_at(r.slot);
        if (!s) continue;
        it = {g.names + r.name, s->level, s->cell.length, s->cell.kind, &s->cell};
        return true;
    }
    return false;
}

// ---- temporary strings -------------------------------------------------------------------

namespace {
// The row returned still counts as free until the caller writes its size, so a failed allocation
// in wslot_new leaves no row behind.
int ws_row() {
    if (g.ws_hint >= 0 && g.ws[g.ws_hint].size < 0) {
        int r = g.ws_hint;
        g.ws_hint = -1;
        return r;
    }
    for (int i = 0; i < kMaxTempStrings; ++i)
        if (g.ws[i].size < 0) return i;
    no_wslot();
}
// Stops at a handle out of range or already freed, so a stale one is noticed as long as its row
// has not been taken again.
WslotRow& ws_at(std::int32_t h) {
    if (h < 0 || h >= kMaxTempStrings || g.ws[h].size < 0) rt_error_text(ERR_INTERNAL, "WSLOT");
    return g.ws[h];
}
}  // namespace

// Up to 80 bytes come from the pool while it has a free block; 81 bytes take a heap block of 96.
// The row records the capacity only, so the caller keeps the length of the text.
WslotBlock wslot_new(std::uint32_t n) {
    int r = ws_row();
    std::uint8_t* p = nullptr;
    std::uint8_t storage = kStoreHeap;
    std::uint32_t cap = 0;
    if (n <= kPoolBlock && (p = pool_take())) {
        storage = kStorePool;
        cap = kPoolBlock;
    } else {
        cap = heap_capacity(n);
        p = heap_take(cap);
        if (!p) no_wslot();
    }
    g.ws[r] = {static_cast<std::int32_t>(cap), storage, p};
    ++g.ws_live;
    return {p, r, cap};
}

// The block changes owner without being copied: from here on the row releases it, and the giver
// must drop its pointer.
std::int32_t wslot_adopt(std::uint8_t storage, std::uint8_t* p, std::uint32_t size) {
    int r = ws_row();
    g.ws[r] = {static_cast<std::int32_t>(size), storage, p};
    ++g.ws_live;
    return r;
}

void wslot_free(std::int32_t h) {
    if (h == kNoWslot) return;
    WslotRow& w = ws_at(h);
    block_free(w.storage, w.ptr);
    wslot_forget(h);
}

// Gives up the row but not the block, for use when a cell has become its owner.
void wslot_forget(std::int32_t h) {
    if (h == kNoWslot) return;
    WslotRow& w = ws_at(h);
    w = {-1, 0, nullptr};
    g.ws_hint = h;
    --g.ws_live;
}

std::uint8_t* wslot_ptr(std::int32_t h) { return ws_at(h).ptr; }
std::uint32_t wslot_capacity(std::int32_t h) { return static_cast<std::uint32_t>(ws_at(h).size); }
std::uint8_t wslot_storage(std::int32_t h) { return ws_at(h).storage; }
int wslot_live() { return g.ws_live; }

// Moves the text of the current cell into a temporary string. A block is handed over and the cell
// becomes NIL; an inline text is copied and its cell stays as it was. The length is not returned,
// so it must be read from the cell beforehand.
WslotBlock wslot_take_cell() {
    VarCell* c = operand_state.value_acc.cell;
    if (!c || c->kind != OK_TEXTZ) rt_error_text(ERR_INTERNAL, "WSLOT");
    std::int32_t n = c->length < 0 ? 0 : c->length;
    if (c->storage != kStoreInline) {
        std::uint32_t cap = c->storage == kStorePool ? kPoolBlock : c->blk.cap;
        std::int32_t h = wslot_adopt(c->storage, c->blk.ptr, cap);
        WslotBlock b{c->blk.ptr, h, cap};
        // The cell must let go of the block, or both it and the row would release it.
        c->kind = OK_NIL;
        c->storage = kStoreInline;
        c->length = 0;
        c->blk.ptr = nullptr;
        return b;
    }
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(n));
    std::memcpy(b.ptr, c->bytes, static_cast<std::size_t>(n));
    return b;
}

// Moves a temporary string into a cell. On every path that returns, the handle is used up and must
// not be freed again.
void wslot_to_cell(VarCell* c, std::int32_t h, std::int32_t n) {
    WslotRow& w = ws_at(h);
    std::uint8_t* src = w.ptr;
    if (n <= kInlineText) {
        if (!cell_reshape(c, OK_TEXTZ, n)) no_wslot();
        std::memmove(cell_data(c), src, static_cast<std::size_t>(n < 0 ? 0 : n));
        wslot_free(h);
        return;
    }
    std::uint32_t cap = static_cast<std::uint32_t>(w.size);
    // Takes the block over rather than copying when the cell may own it and little is wasted: 100
    // bytes in a heap block of 128 leave 28 spare and are adopted, while in one of 256 they leave
    // 156 and are copied into a smaller block.
    bool adopt = (w.storage == kStorePool && cell_in_slots(c)) ||
                 (w.storage == kStoreHeap && cap - static_cast<std::uint32_t>(n) < 64);
    if (adopt) {
        // The cell's old block goes before its fields are overwritten; the new one still belongs
        // to the row at this point.
        if (c->kind == OK_TEXTZ || c->kind == OK_BINARY || c->kind == OK_NAMETEXT) storage_free(c);
        c->kind = OK_TEXTZ;
        c->length = n;
        c->storage = w.storage;
        c->blk.ptr = src;
        c->blk.cap = cap;
        wslot_forget(h);
        return;
    }
    if (!cell_reshape(c, OK_TEXTZ, n)) no_wslot();
    std::memmove(cell_data(c), src, static_cast<std::size_t>(n));
    wslot_free(h);
}

void wslot_to_var(const std::uint8_t* ref, std::int32_t h, std::int32_t n) {
    VarCell* c;
    if (ref[0] == OK_ELEMENT) {
        if (!var_tables.element) rt_error(ERR_BAD_ELEMENT, ref);
        c = var_tables.element(ref, true);
        if (!c) rt_error(ERR_BAD_ELEMENT, ref);
    } else if (cell_find(ref)) {
        // An existing variable keeps its storage until the move decides (its block may
        // take the text without a new allocation).
        c = operand_state.value_acc.cell;
    } else {
        // A new variable starts as NIL, without storage, because wslot_to_cell may give it the
        // block as it is.
        c = cell_make(ref, OK_NIL, 0);
    }
    wslot_to_cell(c, h, n);
    operand_state.value_acc.cell = c;
}

// ---- reference builders ------------------------------------------------------------------

void nameref_make(std::uint8_t* dst, const std::uint8_t* ref) {
    dst[0] = OK_NAME;
    std::memcpy(dst + 1, ref + 1, 4);
}

void elemref_make(std::uint8_t* dst, const std::uint8_t* ref, int room) {
    if (ref[0] == OK_NAME) {
        dst[0] = OK_ELEMENT;
        std::memcpy(dst + 1, ref + 1, 4);
        // A plain name has no byte 5 to copy, so it is set to 0 here.
        dst[5] = 0;
        return;
    }
    int n = ref_size(ref);
    if (n > room) rt_error(ERR_ARG_TYPE, ref);
    std::memcpy(dst, ref, static_cast<std::size_t>(n));
}

void ref_copy(std::uint8_t* dst, const std::uint8_t* ref) {
    std::memcpy(dst, ref, 5);
    // Six bytes are written in each case, but a plain name is only five long and its sixth must
    // not be read.
    dst[5] = ref[0] == OK_NAME ? 0 : ref[5];
}

// Gives a zero-terminated copy that stays valid until the next call or scratch_release. Short
// texts use the fixed buffer, longer ones a temporary string; a negative length counts as empty.
const std::uint8_t* scratch_copy(const std::uint8_t* p, std::int32_t n) {
    if (n < 0) n = 0;
    if (n <= kScratchText) {
        // The source may be the result of an earlier call and lie in this same buffer, hence
        // memmove.
        std::memmove(g.scratch_buf, p, static_cast<std::size_t>(n));
        g.scratch_buf[n] = 0;
        return g.scratch_buf;
    }
    // One long copy is held at a time, so the previous one gives back its row before a new one is
    // taken.
    scratch_release();
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(n) + 1);
    std::memcpy(b.ptr, p, static_cast<std::size_t>(n));
    b.ptr[n] = 0;
    g.scratch_ws = b.handle;
    return b.ptr;
}

void scratch_release() {
    if (g.scratch_ws != kNoWslot) wslot_free(g.scratch_ws);
    g.scratch_ws = kNoWslot;
}

}  // namespace vok
