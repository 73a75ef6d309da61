// The variable store: every memory variable of a run.
//
// One symbol table interns every variable name (a handle is the name's row times 8, valid
// for the whole run); each name with a value points at a slot that carries the value's
// cell and the procedure level that created it. Texts up to 8 bytes live inside the cell,
// texts up to 80 bytes of variables in 80-byte pool blocks, longer ones in heap blocks
// rounded to 32 bytes (at least 64). Texts that are not yet in a variable live in the
// temporary strings (WSLOT); they move into variables by handing over their block.
// Scoping (which slot a name uses, when it dies) belongs to the activations; arrays to the
// array component, which installs its hooks here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/vm_types.h"
#include "platform/bytes_le.h"

namespace vok {

// Storage byte of a text or binary cell.
inline constexpr std::uint8_t kStoreInline = 0;
inline constexpr std::uint8_t kStorePool = 1;
inline constexpr std::uint8_t kStoreHeap = 2;
inline constexpr int kInlineText = 8;        // texts up to this length stay in the cell
inline constexpr int kPoolBlock = 80;        // bytes of a pool block
inline constexpr int kMaxNameLen = 63;       // names are cut to this length
inline constexpr int kScratchText = 250;     // scratch_copy's shared buffer
inline constexpr std::uint8_t kFreeLevel = 255;
inline constexpr int kSlotStride = 32;       // slot offsets count in these units

// A variable's value. The same layout holds array elements (outside the slot area).
struct VarCell {
    std::uint8_t kind;     // OperandKind: 1-4, 6-9, 14 (array), 19-21
    std::uint8_t storage;  // kind 4/21: kStoreInline, kStorePool, kStoreHeap
    std::uint16_t pad;
    std::int32_t length;   // -1 = NULL (on a cell of any kind)
    union {
        std::uint8_t bytes[16];      // kinds 1, 6 (byte 0), 7, 8 (5-byte ProcRef), 20, inline text
        std::uint16_t u16;           // kind 2
        double dbl;                  // kind 3
        std::uint32_t handle;        // kind 19
        void* array;                 // kind 14: the array's descriptor
        struct {
            std::uint8_t* ptr;       // kind 4 (pool or heap) and 21
            std::uint32_t cap;
        } blk;
    };
};
static_assert(sizeof(VarCell) == 24);

struct VarSlot {
    std::uint8_t level;  // procedure level that created it; kFreeLevel when free
    // Counts the times the slot was freed: an offset kept outside the rows (a PRIVATE save)
    // tells with it whether the slot still holds the variable it was taken from.
    std::uint32_t gen;
    VarCell cell;
};
static_assert(sizeof(VarSlot) == 32);

// A symbol table row: the name (an offset into the name pool, all ones when the row is
// empty) and the slot offset of its current variable (-1 when it has none); the other rows
// pointing at the same slot (its owner, by-reference parameters sharing it, deleted names
// still holding it) are linked through ref_prev and ref_next (row indexes, -1 at the ends).
// A row's name offset when the row holds no name (a deleted one's, or the probe row).
inline constexpr std::uint32_t kNoName = 0xFFFFFFFFu;
struct SymRow {
    std::uint32_t name;
    std::int32_t slot;
    std::int32_t ref_prev, ref_next;
};

// Seams for components built later (see the setters at the end).
using ElementHook = VarCell* (*)(const std::uint8_t* ref, bool create);
using FieldReadHook = bool (*)(const char* name, int area);
using PrecedenceHook = bool (*)();
struct WorkArea;

// The part of the store that a name's lookup reads: the rows, the slots and the hooks. The
// store keeps it; the inline lookups below read it so that the hot paths of the expression
// machine find a variable without a call.
struct VarTables {
    SymRow* rows = nullptr;     // n rows and the probe row
    const char* names = nullptr; // the name pool the rows' name offsets point into
    VarSlot* slots = nullptr;
    int nslots = 0;             // N, the slots and rows of the table
    int used_rows = 0;          // rows ever used
    ElementHook element = nullptr;
    FieldReadHook field = nullptr;
    PrecedenceHook precedence = nullptr;
    // The database layer's work-area records and the selected area's number (none before it
    // starts): a plain name can be a field only while the selected area has a table, which
    // the hot paths test without a call.
    WorkArea* const* areas = nullptr;
    int area_count = 0;
    const int* current_area = nullptr;
    // The times a name left the symbol table (sym_generation).
    std::uint64_t generation = 0;
    bool ready = false;          // the store is made (vars_init) and not closed
};
extern VarTables var_tables;

// What each slot is tied to, beside the slot area (whose 32-byte slots stay as they are):
// its neighbours among the slots of the same level, and the first row pointing at it. They
// let a closing level visit only the slots it made and the rows that reach them.
//
// A live slot is in one of two states:
// - listed: on the list of the level it is stamped with (prev and next slot indexes, -1 at
//   the ends);
// - held: on no list (prev is kHeldBySave, next -1). A parameter's variable made while the
//   name's outer variable is saved (a PRIVATE save of its level) is held: the save records
//   the slot and its generation, and undoing the save ends the slot, so that a call costs no
//   list upkeep. Exactly one open save records a held slot; taking it off a list (a
//   re-stamp, a free) turns it into an ordinary one, and the save, which finds the slot no
//   longer held (or of another generation), then leaves it to the general steps. A save
//   that finds its slot still held but cannot end it directly puts it on its level's list
//   first (slot_list_held), so that the level's end frees it as any other.
struct SlotLinks {
    std::int32_t prev, next;  // slot indexes, -1 at the ends
    std::int32_t rows;        // first row pointing at the slot, -1 for none
};
inline constexpr std::int32_t kHeldBySave = -2;

// The lists of the slots, kept by the store; the inline steps of the levels below (a new
// slot for a parameter, the end of a level's variable) work on them without a call.
struct SlotLists {
    SlotLinks* links = nullptr;     // one per slot
    std::int32_t level_first[256];  // first slot stamped with each level, -1 for none
    // The freed slots below slots_used, linked through the `next` of their links (a free
    // slot is on no level's list), the last freed first: a new slot is that one, else the
    // next never-used one, so that finding one never searches.
    std::int32_t free_first = -1;
    int slots_used = 0;             // slots ever handed out
    std::uint64_t visits = 0;       // see vars_visits
};
extern SlotLists slot_lists;

// Start and end of the store. N names (10,000 at start-up).
void vars_init(int n);
void vars_close();
bool vars_ready();

// Symbols.
using SymHandle = std::uint32_t;
inline constexpr SymHandle kNoSym = 0xFFFFFFFFu;
SymHandle sym_intern(const char* name);                       // error 94 "Use WipeVar()"
SymHandle sym_intern_n(const std::uint8_t* p, std::size_t n); // cut to 63, upper-cased
SymHandle sym_find_text(const char* name);                    // kNoSym when unknown
// The name of a symbol handle; nullptr for a bad handle.
inline const char* sym_name(SymHandle h) {
    const std::uint32_t row = h / 8;
    if (!var_tables.ready || (h & 7) || row >= static_cast<std::uint32_t>(var_tables.used_rows)) return nullptr;
    const std::uint32_t at = var_tables.rows[row].name;
    return at == kNoName ? nullptr : var_tables.names + at;
}
// A LOCAL or STATIC variable's name: "@" or "#", the procedure, ":" and the declared name
// (characters source names cannot hold). Such a name is the procedure's own variable, never
// a field of a table.
inline bool name_is_decorated(const char* name) { return name[0] == '@' || name[0] == '#'; }
SymHandle ref_symbol(const std::uint8_t* ref);                // kinds 11-17; else error 4
// Removes a name (WIPEVAR): its row becomes free; the value stays in its slot.
void sym_delete(SymHandle h);
// Rows in use (names interned and not deleted).
int sym_count();
// Counts the times a name left the symbol table (a deleted name, the store made or closed):
// while it stays the same, every name interned since it was read still has its handle.
inline std::uint64_t sym_generation() { return var_tables.generation; }

// Cells.
// Finds the reference's cell; true when found (value_acc.cell is it).
bool cell_find(const std::uint8_t* ref);
// 0 none, 1 variable (value_acc.cell set), 2 field (value in value_acc, cell none).
int var_find(const std::uint8_t* ref);
// Copies value_acc.cell into value_acc (a NULL cell loads as kind 10, length -1).
void cell_load();
// Finds or creates the reference's cell and reshapes it to (kind, length).
VarCell* cell_make(const std::uint8_t* ref, std::uint8_t kind, std::int32_t length);
// false when memory ran out (the caller raises error 97).
bool cell_reshape(VarCell* cell, std::uint8_t kind, std::int32_t length);
std::uint8_t* cell_data(VarCell* cell);
// Frees the storage a cell owns and leaves it NIL (array elements, released values).
void cell_free(VarCell* cell);
// True for a cell inside the slot area (only those use pool blocks).
bool cell_in_slots(const VarCell* cell);
void var_store_text(const std::uint8_t* p, const std::uint8_t* ref, std::int32_t length);
// RELEASE: frees the name's slot and leaves the name without one; a by-reference
// parameter only lets go of its caller's variable.
void var_release(const std::uint8_t* ref);
// CLEAR MEMORY: empties the PRIVATE and alias stacks and frees every slot.
void vars_clear();
// Frees every slot stamped with the level and detaches every row (deleted names too) that
// points at one: what a closing level made can neither leak nor be reached afterwards.
// The store keeps the slots of each level in a list of their own, and for each slot the
// rows that point at it, so this costs what the level made, not the size of the table.
inline void slots_free_level(std::uint8_t level);
void slots_free_list(std::uint8_t level);   // its walk, kept out of line
// Re-stamps the name's slot (PUBLIC and STATIC use 1); level 255 frees it.
void var_set_level(const std::uint8_t* ref, std::uint8_t level);
// The slots and rows that closing levels have visited since the store was made (a new slot
// is found without a search): what keeps procedure calls cheap is that this grows with what
// the levels made, never with the size of the table (tests watch it; nothing else needs it).
std::uint64_t vars_visits();

// Slots by symbol (for the activations): the name's current slot (or nullptr), its slot
// offset (-1 for none) and setting it, a new slot for the name at a level (the name's row
// then points at it; error 97 when none is left), freeing a slot by offset (its storage
// with it; every name that pointed at it is left without a slot) and the slot at an
// offset. Setting an offset that names no live slot leaves the name without one. New
// slots of cell_make get the level fase_depth.
VarSlot* sym_slot(SymHandle h);
inline std::int32_t sym_slot_offset(SymHandle h);
void sym_set_slot_offset(SymHandle h, std::int32_t offset);
VarSlot* slot_new(SymHandle h, std::uint8_t level);   // error 97 when none is left
// slot_new and sym_set_slot_offset for a row already known to be in use (handle / 8), and
// the end of a level's variable: frees the row's slot (it has one) and points the row at
// back, a live slot offset or -1.
inline VarSlot* row_slot_new(std::uint32_t row, std::uint8_t level);
void row_set_slot(std::uint32_t row, std::int32_t offset);
inline void row_slot_end(std::uint32_t row, std::int32_t back);
// Frees live slot i (slot_free without its checks): its storage, its place on its level's
// list, every row reaching it; the slot goes to the front of the free list.
inline void slot_end(int i);
// Error 97 when no slot is left (kept out of line).
[[noreturn]] void slots_exhausted();
void slot_free(std::int32_t offset);
inline VarSlot* slot_at(std::int32_t offset);   // nullptr beyond the slots ever handed out
// Changes each time the slot at the offset is freed: an offset kept with its generation
// names the same variable only while the generation is unchanged.
inline std::uint32_t slot_generation(std::int32_t offset);

// New PUBLIC and STATIC variables and array elements start with this value.
void newvar_set(std::uint8_t kind, std::int32_t length, std::uint8_t value);
void newvar_get(std::uint8_t& kind, std::int32_t& length, std::uint8_t& value);
// Initialises a cell with the new-variable default.
void newvar_init(VarCell* cell);

// Walk of the names with values, in table order.
struct VarWalkItem {
    const char* name;
    std::uint8_t level;
    std::int32_t length;
    std::uint8_t kind;
    VarCell* cell;
};
void vars_rewind();
bool vars_next(VarWalkItem& item);

// Temporary strings.
inline constexpr std::int32_t kNoWslot = -1;
struct WslotBlock {
    std::uint8_t* ptr;
    std::int32_t handle;
    std::uint32_t capacity;
};
WslotBlock wslot_new(std::uint32_t n);                       // error 97 "WSLOT"
std::int32_t wslot_adopt(std::uint8_t storage, std::uint8_t* p, std::uint32_t size);
void wslot_free(std::int32_t h);
void wslot_forget(std::int32_t h);
std::uint8_t* wslot_ptr(std::int32_t h);
std::uint32_t wslot_capacity(std::int32_t h);
std::uint8_t wslot_storage(std::int32_t h);
int wslot_live();
WslotBlock wslot_take_cell();
void wslot_to_var(const std::uint8_t* ref, std::int32_t h, std::int32_t length);
void wslot_to_cell(VarCell* cell, std::int32_t h, std::int32_t length);

// Reference builders for the built-ins (buffers of at least 6 bytes).
void nameref_make(std::uint8_t* dst, const std::uint8_t* ref);
void elemref_make(std::uint8_t* dst, const std::uint8_t* ref, int room);
void ref_copy(std::uint8_t* dst, const std::uint8_t* ref);
// A copy of up to 250 bytes in the shared text buffer, else in a temporary string kept
// until scratch_release.
const std::uint8_t* scratch_copy(const std::uint8_t* p, std::int32_t n);
void scratch_release();

// Heap text blocks: the capacity for n bytes (the larger of n and 64, rounded up to 32).
std::uint32_t heap_capacity(std::uint32_t n);
// Appends n bytes (which may lie in the cell's own block) to the text of a cell held in a heap
// block: in the block while it has room, else in a new block with room for half as much again
// (just the text's own capacity when the arena has no more), so that a text grown by appends
// is copied a bounded number of times per byte. false, changing nothing, for a cell whose text
// is not in a heap block, or when the arena has no block for the longer text (the caller's
// general path then raises its error).
bool cell_append_text(VarCell* c, const std::uint8_t* p, std::uint32_t n);

// Seams for components built later. Arrays: resolving an element reference (kind 15) to
// its cell (create: make a missing variable; errors 15, 102, 17 are the hook's), and
// freeing an array descriptor. Fields: reading a field by name into value_acc (area -1 the
// current work area, else the work-area number); true when the field exists. Precedence: true when variables come
// before fields (SET PRECEDENCE). Without a hook: elements raise error 17, arrays are not
// freed, names are never fields, variables come first.
using ArrayFreeHook = void (*)(void* desc);
void varstore_set_element_hook(ElementHook h);
void varstore_set_array_free_hook(ArrayFreeHook h);
void varstore_set_field_hook(FieldReadHook h);
void varstore_set_precedence_hook(PrecedenceHook h);
// The work-area records (count of them) and the selected area's number, read to tell whether a
// plain name may be a field of the selected area.
void varstore_set_work_areas(WorkArea* const* areas, int count, const int* current);

// A bad symbol handle (not a row, or not a multiple of 8): error 2.
[[noreturn]] void sym_bad_handle();

inline std::int32_t sym_slot_offset(SymHandle h) {
    const std::uint32_t row = h / 8;
    if ((h & 7) || row >= static_cast<std::uint32_t>(var_tables.used_rows)) sym_bad_handle();
    return var_tables.rows[row].slot;
}
inline VarSlot* slot_at(std::int32_t offset) {
    if (offset < 0) return nullptr;
    const std::uint32_t i = static_cast<std::uint32_t>(offset) / kSlotStride;
    return i < static_cast<std::uint32_t>(slot_lists.slots_used) ? &var_tables.slots[i] : nullptr;
}
inline std::uint32_t slot_generation(std::int32_t offset) {
    const VarSlot* s = slot_at(offset);
    return s ? s->gen : 0;
}

// ---- the slot lists' steps ----

// The kinds whose cells may own storage: freeing one of them needs more than a reset.
inline constexpr std::uint32_t kOwningKinds = (1u << OK_TEXTZ) | (1u << OK_BINARY) | (1u << OK_NAMETEXT);
static_assert(OK_TEXTZ < 32 && OK_BINARY < 32 && OK_NAMETEXT < 32);

// The store's three tables, read once by a step: after a store of a byte (a level, a kind),
// which may alias anything, a pointer read from the globals again would be loaded again.
struct StoreTables {
    VarSlot* slots;
    SymRow* rows;
    SlotLinks* links;
};
inline StoreTables store_tables() { return {var_tables.slots, var_tables.rows, slot_lists.links}; }

inline void level_link(SlotLinks* links, int i, std::uint8_t level) {
    SlotLinks& l = links[i];
    l.prev = -1;
    l.next = slot_lists.level_first[level];
    if (l.next != -1) links[l.next].prev = i;
    slot_lists.level_first[level] = i;
}
inline void level_unlink(SlotLinks* links, int i, std::uint8_t level) {
    SlotLinks& l = links[i];
    if (l.prev == kHeldBySave) {   // on no list
        l.prev = l.next = -1;
        return;
    }
    if (l.prev != -1) links[l.prev].next = l.next;
    else slot_lists.level_first[level] = l.next;
    if (l.next != -1) links[l.next].prev = l.prev;
    l.prev = l.next = -1;
}
inline void level_link(int i, std::uint8_t level) { level_link(slot_lists.links, i, level); }
inline void level_unlink(int i, std::uint8_t level) { level_unlink(slot_lists.links, i, level); }
// Takes a row that has a slot off the rows pointing at that slot; it is left without one.
inline void row_unlink(const StoreTables& t, SymRow& x) {
    if (x.ref_prev != -1) t.rows[x.ref_prev].ref_next = x.ref_next;
    else t.links[x.slot / kSlotStride].rows = x.ref_next;
    if (x.ref_next != -1) t.rows[x.ref_next].ref_prev = x.ref_prev;
    x.slot = -1;
    x.ref_prev = x.ref_next = -1;
}
inline void row_unlink(SymRow& x) { row_unlink(store_tables(), x); }
// Points row r (x), which has no slot, at live slot i.
inline void row_link(const StoreTables& t, std::int32_t r, SymRow& x, int i) {
    x.slot = i * kSlotStride;
    x.ref_prev = -1;
    x.ref_next = t.links[i].rows;
    if (x.ref_next != -1) t.rows[x.ref_next].ref_prev = r;
    t.links[i].rows = r;
}

// Every row pointing at slot i lets go of it.
inline void rows_detach(const StoreTables& t, int i) {
    std::int32_t r = t.links[i].rows;
    if (r == -1) return;
    t.links[i].rows = -1;
    do {
        ++slot_lists.visits;
        SymRow& x = t.rows[r];
        r = x.ref_next;
        x.slot = -1;
        x.ref_prev = x.ref_next = -1;
    } while (r != -1);
}

// The first and the last step of freeing slot i: its value's storage goes, and then, once
// nothing is tied to it, the slot goes to the front of the free list.
inline void slot_value_end(VarSlot* s) {
    if (kOwningKinds >> (s->cell.kind & 31) & 1) cell_free(&s->cell);
    s->cell.kind = OK_NIL;
    s->cell.length = 0;
}
inline void slot_to_free(const StoreTables& t, VarSlot* s, int i) {
    s->level = kFreeLevel;
    ++s->gen;
    t.links[i].next = slot_lists.free_first;
    slot_lists.free_first = i;
}

inline void slot_end(const StoreTables& t, int i) {
    VarSlot* const s = &t.slots[i];
    slot_value_end(s);
    level_unlink(t.links, i, s->level);
    // No name keeps a freed slot: a later variable may take it.
    rows_detach(t, i);
    slot_to_free(t, s, i);
}
inline void slot_end(int i) { slot_end(store_tables(), i); }

// A slot for a new variable: the last freed one, else the next never-used one, so that every
// slot is used before error 97.
inline int slot_take(const StoreTables& t) {
    int i = slot_lists.free_first;
    if (i != -1) slot_lists.free_first = t.links[i].next;
    else if (slot_lists.slots_used < var_tables.nslots) t.slots[i = slot_lists.slots_used++].gen = 0;
    else slots_exhausted();
    return i;
}

// Points the row at slot i, just taken, as its only row, and stamps the slot NIL at the level.
inline VarSlot* row_take_slot(const StoreTables& t, std::uint32_t row, int i, std::uint8_t level) {
    SymRow& x = t.rows[row];
    if (x.slot >= 0) row_unlink(t, x);
    // A free slot has no rows: the name's is the first.
    x.slot = i * kSlotStride;
    x.ref_prev = x.ref_next = -1;
    t.links[i].rows = static_cast<std::int32_t>(row);
    VarSlot* const s = &t.slots[i];
    s->level = level;
    s->cell = VarCell{};
    s->cell.kind = OK_NIL;
    return s;
}

inline VarSlot* row_slot_new(std::uint32_t row, std::uint8_t level) {
    const StoreTables t = store_tables();
    const int i = slot_take(t);
    level_link(t.links, i, level);
    return row_take_slot(t, row, i, level);
}

// row_take_slot for slot i, just taken, that the caller's newest save holds (see SlotLinks):
// on no list. The save keeps the index and the slot's generation.
inline VarSlot* slot_hold(const StoreTables& t, std::uint32_t row, int i, std::uint8_t level) {
    t.links[i].prev = kHeldBySave;
    t.links[i].next = -1;
    return row_take_slot(t, row, i, level);
}

// True while slot i (-1 for none) is the held slot of that generation (its save's).
inline bool slot_held(int i, std::uint32_t gen) {
    return static_cast<std::uint32_t>(i) < static_cast<std::uint32_t>(slot_lists.slots_used) &&
           slot_lists.links[i].prev == kHeldBySave && var_tables.slots[i].gen == gen;
}

// Puts held slot i on the list of its level: an ordinary slot from then on.
inline void slot_list_held(int i) {
    slot_lists.links[i].prev = -1;
    level_link(i, var_tables.slots[i].level);
}

// Ends held slot i when the row is its only one, and points the row at back (a live slot
// offset, not i's, or -1): row_slot_end without the list upkeep. False, having done nothing,
// when another row reaches the slot or the row has left it.
inline bool held_slot_end(std::uint32_t row, int i, std::int32_t back) {
    const StoreTables t = store_tables();
    SymRow& x = t.rows[row];
    if (x.slot != i * kSlotStride || x.ref_prev != -1 || x.ref_next != -1) return false;
    VarSlot* const s = &t.slots[i];
    slot_value_end(s);
    t.links[i].prev = -1;
    t.links[i].rows = -1;
    ++slot_lists.visits;   // the row it detached, as rows_detach counts it
    slot_to_free(t, s, i);
    if (back < 0) {
        x.slot = -1;
        return true;
    }
    row_link(t, static_cast<std::int32_t>(row), x, back / kSlotStride);
    return true;
}

inline void row_slot_end(std::uint32_t row, std::int32_t back) {
    const StoreTables t = store_tables();
    SymRow& x = t.rows[row];
    slot_end(t, x.slot / kSlotStride);
    // The row let go of the slot with it. back may have been that slot (a variable of an
    // outer level made PUBLIC at level 1): no name keeps a free slot.
    if (back < 0) return;
    const int b = back / kSlotStride;
    if (t.slots[b].level == kFreeLevel) return;
    row_link(t, static_cast<std::int32_t>(row), x, b);
}

inline void slots_free_level(std::uint8_t level) {
    // Most levels have ended their variables by now (their saves did): nothing to walk.
    if (level != kFreeLevel && slot_lists.level_first[level] != -1) slots_free_list(level);
}

// The element hook's cell (nullptr without the hook).
VarCell* var_quick_element(const std::uint8_t* ref, bool create);

// The cell of an existing variable or element that the reference names, for the hot paths of
// the expression machine. For a value (create false) it is the cell var_find finds; for an
// assignment's target (create true) the cell cell_make reshapes, an element through the hook
// with its errors. nullptr whenever the general path has more to decide: no such variable, a
// field that comes first by SET PRECEDENCE, a name given as text, an alias, a bad handle (the
// general path raises its errors). value_acc is not touched.
// The same for a reference known to be a name (kinds 12, 13 and 17).
// True when the selected work area has a table, so that a plain name may be one of its fields.
inline bool var_area_open() {
    if (!var_tables.current_area) return false;
    const unsigned a = static_cast<unsigned>(*var_tables.current_area);
    return a < static_cast<unsigned>(var_tables.area_count) && var_tables.areas[a] != nullptr;
}

// True when a field of the current work area would come before a plain name's variable (SET
// PRECEDENCE TO FIELDS). With no table in the selected area no name is a field: that test
// goes first.
inline bool var_fields_first() {
    return var_area_open() && var_tables.field && var_tables.precedence && !var_tables.precedence();
}

// True when symbol row `row` (a valid row) holds a LOCAL or STATIC name now.
inline bool var_row_decorated(std::uint32_t row) {
    const std::uint32_t at = var_tables.rows[row].name;
    return at != kNoName && name_is_decorated(var_tables.names + at);
}

// The cell that symbol row `row` (a valid row) names now, or nullptr when it has none.
inline VarCell* var_row_cell(std::uint32_t row) {
    const std::int32_t off = var_tables.rows[row].slot;
    return off < 0 ? nullptr : &var_tables.slots[static_cast<std::uint32_t>(off) / kSlotStride].cell;
}

[[gnu::always_inline]] inline VarCell* var_name_cell(const std::uint8_t* ref, bool create = false) {
    const std::uint32_t h = rd32(ref + 1);
    const std::uint32_t row = h / 8;
    if ((h & 7) || row >= static_cast<std::uint32_t>(var_tables.used_rows)) return nullptr;
    // A LOCAL or STATIC row is its cell whatever the precedence, so it is told first: the
    // fields-first question (the open area, the precedence hook) is asked of plain names only.
    if (!create && ref[0] != OK_MEMVAR && !var_row_decorated(row) && var_fields_first()) return nullptr;
    return var_row_cell(row);
}

[[gnu::always_inline]] inline VarCell* var_quick_cell(const std::uint8_t* ref, bool create = false) {
    const std::uint8_t k = ref[0];
    if (k == OK_NAME || k == OK_MEMVAR || k == OK_BYREF) return var_name_cell(ref, create);
    return k == OK_ELEMENT ? var_quick_element(ref, create) : nullptr;
}

}  // namespace vok
