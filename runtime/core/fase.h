// Procedure activations (levels) and variable scopes.
//
// Every procedure call, code-block evaluation and entry into the program opens a level and
// closes it on return. The level number stamps every variable slot, PRIVATE save and alias
// made while it is open; closing the level is what ends LOCAL, PRIVATE and parameter
// variables, brings back what PRIVATE hid and detaches by-reference parameters.
//
// LOCAL and STATIC variables are ordinary variables under decorated names: "@" (LOCAL) or
// "#" (STATIC), the running procedure's name, ":" and the declared name. Source names cannot
// contain those characters, so they never collide with PRIVATE or PUBLIC names.
//
// The running procedure's name, cur_proc_name, belongs to the start-up (startup.h); opening
// a level saves it in the outer record and closing the level restores it.
#pragma once
#include <cstdint>
#include <cstring>

#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "format/vm_types.h"

namespace vok {

// One activation record.
struct Fase {
    std::uint8_t argc;          // low byte of the callee's ArgDesc
    const VWord* args;          // [0] the ArgDesc word, [1..argc] pointers to typed operands
    const void* consts;         // constant area of the unit running at this level
    const char* proc_name;      // name running at this level when the next level opened
};

// The open levels.
struct Levels {
    Fase fase[kMaxLevels + 1];
    // 0 before the entry procedure, 1 for it, at most 30; the pending levels (below) are not
    // counted until their records are made (level_depth counts them).
    std::uint8_t fase_depth = 0;
    std::uint8_t result_set = 0;    // the procedure left its result on the value stack
};
extern Levels levels;

// Opens a level for the procedure `name` with its argument list (an ArgDesc word followed
// by one operand pointer per argument; nullptr counts as no arguments). The 31st level
// raises error 2 "Phase Overflow". The list must stay valid while the level is open.
// Inline: every procedure call opens one.
// `first_only`: the caller knows that the one record handed since the last level opened, if
// any, is the first argument (which the procedure binds first): there is nothing to own.
inline void open_fase(const char* name, const VWord* arg_list, bool first_only = false);
[[noreturn]] void fase_overflow();
// The count of an ArgDesc: the most argument words a routine reads behind its descriptor.
// The call gate hands it no more, so a descriptor that claims more is held to that.
inline unsigned arg_count(VWord desc) {
    const unsigned n = argdesc_count(desc);
    return n < kGateMaxWords - 1 ? n : kGateMaxWords - 1;
}

// Releases the level's variables, closes it, pushes .F. as its result when no RETURN left
// one, and restores cur_proc_name. Inline (below): every procedure call closes one.
inline void close_fase();
// close_fase for every level.
void close_general();

// The first step of close_fase: aliases, then PRIVATE saves newest first, then every slot
// stamped with the closing level.
void level_release();

// The procedure name running at a level: the record's name below the depth, else
// cur_proc_name.
const char* proc_name_at(int level);

// The constant area of the current level's unit (set and read by the interpreter).
inline void fase_set_consts(const void* consts) { levels.fase[levels.fase_depth].consts = consts; }
inline const void* fase_consts() { return levels.fase[levels.fase_depth].consts; }

// The current level's arguments: count and the operand pointer of argument n (1-based);
// nullptr when n is beyond the count.
unsigned fase_argc();
const void* fase_arg(unsigned n);

// PARAMETERS of the one name `name_ref` (a name operand of the unit's pool) taking the
// current level's first argument, when the one-step binding applies (a plain name, a number
// or logical, nothing of the name made at this level). False, having done nothing, otherwise:
// the caller then binds through CMD_PARAM.
bool fase_bind_first(const std::uint8_t* name_ref);

// Hides the variable a reference names, when it is visible and was made at an outer level:
// saves its slot on the PRIVATE stack (170 entries; error 48) and leaves the name without
// one. True when something was hidden.
bool var_hide(const void* ref);

// Makes the parameter name share the target's variable (a by-reference parameter). The
// parameter's own variable, if any, is saved as a PRIVATE save; the alias goes on the alias
// stack (25 entries; error 50).
void var_alias(const void* name_ref, const void* target_ref);

// CLEAR MEMORY: forgets every PRIVATE save and alias (the variables they named are freed by
// the store; nothing may bring them back when the levels close).
void fase_forget_saves();

// True while the name (a symbol handle) is a by-reference parameter of an open level.
bool var_is_ref_alias(std::uint32_t sym);

// True when the slot is the caller's variable that one of the name's open by-reference
// aliases shares (not a variable the name got of its own since, under PRIVATE or PUBLIC).
// RELEASE of the name then only detaches it (sets its slot to none), never freeing the
// caller's variable.
bool var_alias_shares(std::uint32_t sym, std::int32_t slot);

// Number of live PRIVATE saves and aliases (for tests and the debugger).
int private_saves_live();
int ref_aliases_live();

// Back to no levels, empty stacks (tests; the runtime never does this).
void fase_reset();

// The level's record: the next depth, its name and arguments, the caller's name kept. What
// open_fase does once the records handed to the level are settled; a pending level's record
// is made so when its binding is done (fase_publish_all).
inline void level_record_open(const char* name, const VWord* arg_list) {
    levels.fase[levels.fase_depth].proc_name = run_state.cur_proc_name;
    ++levels.fase_depth;
    Fase& f = levels.fase[levels.fase_depth];
    f.argc = arg_list ? static_cast<std::uint8_t>(arg_count(arg_list[0])) : 0;
    f.args = arg_list;
    f.consts = nullptr;
    f.proc_name = name;
    run_state.cur_proc_name = name;
    levels.result_set = 0;
}

inline void open_fase(const char* name, const VWord* arg_list, bool first_only) {
    if (levels.fase_depth >= kMaxLevels) fase_overflow();
    if (first_only) rpn_state.tostk_held = rpn_state.tostk_n;
    else tostk_own_pending(arg_list);
    level_record_open(name, arg_list);
}

// ---- PRIVATE saves and by-reference aliases ----

// One hidden variable (PRIVATE, PARAMETERS) and one by-reference parameter.
struct PrivSave {
    SymHandle sym;
    std::int32_t slot;     // the hidden variable's slot offset
    std::uint8_t level;
    bool shared;           // the slot was a caller's variable, reached through an alias
    std::uint32_t gen;     // the slot's generation when saved (a freed slot's changes)
    // The slot index the binding made for the name and holds (see SlotLinks in the store),
    // -1 for none, and that slot's generation.
    std::int32_t made;
    std::uint32_t made_gen;
};
struct RefAlias {
    SymHandle sym;         // the parameter name
    std::uint8_t level;
    std::int32_t slot;     // the caller's variable it shares, and that slot's generation
    std::uint32_t gen;
};

// What the open levels hid or shared, undone when each closes. Only the activations change
// it; it is shown here so that a check of the store can tell which save holds which slot.
struct LevelSaves {
    PrivSave priv[kMaxHiddenPrivates];
    int npriv = 0;
    RefAlias alias[kMaxByRefAliases];
    int nalias = 0;
};
extern LevelSaves level_saves;

// ---- pending bindings ----
//
// A call that the translated steps take into a procedure whose one parameter they alone read
// (translation_keeps_param) may leave that parameter's binding pending, and with it the
// level's record: the level's words are on the argument stack and its VECALL record is taken
// as always, but its record in `levels` is not made yet, nor the save of the name's outer
// variable, the slot of its new variable and the name's move to it. The parameter's value
// lives in the pending binding's own cell meanwhile, which the steps read as the variable
// (fase_pending_cell; they never assign such a parameter). Nothing else may see the levels or
// the store while a binding is pending: whatever is about to look at them or change them (the
// general loop, the line hooks, a call that opens its level at once, anything that can raise
// an error) first makes every pending level's record and does every pending binding, oldest
// first, exactly as the call would have done them (fase_publish). A level whose binding is
// still pending when it closes only drops it (fase_close_pending): it made nothing that its
// close would undo.
//
// A binding goes pending only where the eager one would take its quick path and could not
// fail when it is done later: the name has a live variable of an outer level (or a pending
// binding below), no alias is open, a PRIVATE save and a freed slot are at hand for it and
// for every binding pending below it. The pending bindings are always those of the newest
// levels, one a level: the levels' depth counts them (level_depth).
struct PendingBind {
    std::uint32_t row;     // the parameter's symbol row (its handle is row * 8)
    std::uint8_t level;
    int slot;              // the freed slot its binding will take
    VarCell cell;          // the parameter's variable while pending
    // The level's record, as open_fase would make it: the procedure's name, its argument
    // list (on the argument stack) and its unit's constant area.
    const char* name;
    const VWord* args;
    const void* consts;
};
struct PendingBinds {
    PendingBind at[kMaxLevels + 1];
    int n = 0;
};
extern PendingBinds pending_binds;

// The depth of the newest level, the pending ones counted.
inline int level_depth() { return levels.fase_depth + pending_binds.n; }

// ---- the pieces of the quick bindings ----

// A number or a logical that bind_plain binds: the cell's kind and length and the first 8
// bytes of its value (the rest are zero), as cell_make and the store of the value leave them.
struct PlainValue {
    std::uint8_t kind;
    std::int32_t length;
    std::uint64_t bits;
};

// A value record of a number or logical (or a number held apart from any record, by the same
// fields) as a PlainValue; false for anything else.
template <class R>
inline bool record_value(const R* rec, PlainValue& v) {
    if (rec->type == VT_NUM) {
        if (rec->subtype == kNumInt) {
            v = {OK_INT16, 2, rec->v.i16};
        } else {
            v = {OK_DOUBLE, 8, 0};
            std::memcpy(&v.bits, &rec->v.dbl, 8);
        }
        return true;
    }
    if (rec->type == VT_LOG) {
        v = {OK_LOGICAL, 1, rec->v.log};
        return true;
    }
    return false;
}

// Gives a fresh NIL cell the value.
inline void plain_cell(VarCell* c, const PlainValue& v) {
    c->kind = v.kind;
    c->length = v.length;
    std::memcpy(c->bytes, &v.bits, 8);
}

// The first 8 bytes of a cell's value, as a PlainValue holds them.
inline std::uint64_t cell_bits(const VarCell& c) {
    std::uint64_t bits;
    std::memcpy(&bits, c.bytes, 8);
    return bits;
}

// The row of a plain name reference (a name or MEMVAR of a valid handle); false otherwise.
inline bool plain_row(const std::uint8_t* name_ref, SymHandle& h, std::uint32_t& row) {
    if (name_ref[0] != OK_NAME && name_ref[0] != OK_MEMVAR) return false;
    h = rd32(name_ref + 1);
    row = h / 8;
    return !(h & 7) && row < static_cast<std::uint32_t>(var_tables.used_rows);
}

// Whether the name of symbol row `row` has a live variable of a level other than `depth` (the
// variable a binding at `depth` hides).
inline bool outer_live(std::uint32_t row, std::uint8_t depth) {
    const std::int32_t off = var_tables.rows[row].slot;
    if (off < 0) return false;
    const VarSlot& outer = var_tables.slots[off / kSlotStride];
    return outer.level != depth && outer.level != kFreeLevel;
}

// The level of the procedure `name` with the argument list `args` (whose first argument is a
// number or logical, `v`) opened as a pending level, on the constant area `consts`, its first
// argument bound to the parameter name of symbol row `row` (plain_row) as a pending binding;
// false, having done nothing, where the binding may not go pending (the caller then opens the
// level at once). The caller has made sure that opening the level cannot fail.
// Inline: every call the translated steps take into such a procedure binds one.
inline bool fase_bind_pending(std::uint32_t row, const PlainValue& v, const char* name, const VWord* args,
                              const void* consts) {
    PendingBinds& p = pending_binds;
    const int k = p.n;
    const std::uint8_t depth = static_cast<std::uint8_t>(levels.fase_depth + k + 1);
    // The freed slot it will take (the next one after those the bindings below it take), and
    // what it will hide: a pending binding of the name below it (commonly the newest, in a
    // recursion), else the name's variable.
    int i;
    if (k) {
        const PendingBind& top = p.at[k - 1];
        i = slot_lists.links[top.slot].next;
        if (top.row != row) {
            int j = k - 2;
            while (j >= 0 && p.at[j].row != row) --j;
            if (j < 0 && !outer_live(row, depth)) return false;
        }
    } else {
        i = slot_lists.free_first;
        if (!outer_live(row, depth)) return false;
    }
    if (i == -1 || level_saves.nalias > 0 || level_saves.npriv + k >= kMaxHiddenPrivates) return false;
    PendingBind& b = p.at[k];
    b.row = row;
    b.level = depth;
    b.slot = i;
    b.cell = VarCell{};
    plain_cell(&b.cell, v);
    b.name = name;
    b.args = args;
    b.consts = consts;
    p.n = k + 1;
    return true;
}

// Makes every pending level's record and does every pending binding (out of line: rare).
void fase_publish_all();
inline void fase_publish() {
    if (pending_binds.n) fase_publish_all();
}

// The cell a pending binding gives symbol row `row`, or nullptr when none does (the newest
// binding of the name is its visible one).
inline VarCell* fase_pending_cell(std::uint32_t row) {
    for (int k = pending_binds.n - 1; k >= 0; --k)
        if (pending_binds.at[k].row == row) return &pending_binds.at[k].cell;
    return nullptr;
}

// The newest level, whose binding is still pending, closes: it has no record in `levels` and
// made nothing in the store, so its binding is only dropped, and its caller's result flag
// is left as close_pop leaves it.
inline void fase_close_pending() {
    --pending_binds.n;
    levels.result_set = 0;
}

// ---- the close of a level ----

// A slot offset that names no slot (a name with no variable).
inline constexpr std::int32_t kNoSlot = -1;

// True while the saved slot still holds the variable that was hidden: a slot freed
// meanwhile (and perhaps given to another variable since) is not that variable any more.
inline bool save_alive(const PrivSave& e) {
    const VarSlot* saved = slot_at(e.slot);
    return saved && saved->level != kFreeLevel && saved->gen == e.gen;
}

// The end of a close once the level d has nothing left: it is gone, its caller's name is back.
inline void close_pop(std::uint8_t d) {
    levels.fase_depth = static_cast<std::uint8_t>(d - 1);
    levels.result_set = 0;
    run_state.cur_proc_name = levels.fase[d - 1].proc_name;
}

// close_fase in steps that need no call, for the two commonest levels, with no alias open
// and a result left: one that made nothing (no save, no slot), and one whose newest save is
// the one of a parameter's held variable that only its name reaches, which release_level's
// first step ends. Whatever else there is to do (more saves of the level, slots on its list,
// the .F. result) the general close does.
inline void close_fase() {
    const std::uint8_t d = levels.fase_depth;
    const int n = level_saves.npriv;
    if (d == 0 || level_saves.nalias > 0) return close_general();
    if (n == 0 || level_saves.priv[n - 1].level < d) {
        // The level hid nothing (the saves go newest first, so none of the older ones is
        // its): with no slot of its own either, and a result left, it only closes.
        if (slot_lists.level_first[d] != -1 || !levels.result_set) return close_general();
        return close_pop(d);
    }
    const PrivSave& e = level_saves.priv[n - 1];
    const int i = e.made;
    if (!slot_held(i, e.made_gen)) return close_general();
    // A value that owns storage is ended by the general close (held_slot_end would free it
    // the same way): without the call that freeing needs, this path keeps its registers.
    const VarSlot& m = var_tables.slots[i];
    if (kOwningKinds >> (m.cell.kind & 31) & 1) return close_general();
    if (!held_slot_end(e.sym / 8, i, save_alive(e) ? e.slot : kNoSlot)) return close_general();
    level_saves.npriv = n - 1;
    if ((n > 1 && level_saves.priv[n - 2].level >= d) || slot_lists.level_first[d] != -1 || !levels.result_set)
        return close_general();
    close_pop(d);
}

}  // namespace vok
