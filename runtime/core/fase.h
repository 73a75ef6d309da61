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

#include "runtime/core/call_gate.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "format/vm_types.h"
#include "platform/bytes_le.h"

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
    std::uint8_t fase_depth = 0;    // 0 before the entry procedure, 1 for it, at most 30
    std::uint8_t result_set = 0;    // the procedure left its result on the value stack
};
extern Levels levels;

// Opens a level for the procedure `name` with its argument list (an ArgDesc word followed
// by one operand pointer per argument; nullptr counts as no arguments). The 31st level
// raises error 2 "Phase Overflow". The list must stay valid while the level is open.
// Inline: every procedure call opens one.
inline void open_fase(const char* name, const VWord* arg_list);
[[noreturn]] void fase_overflow();
// The count of an ArgDesc: the most argument words a routine reads behind its descriptor.
// The call gate hands it no more, so a descriptor that claims more is held to that.
inline unsigned arg_count(VWord desc) {
    const unsigned n = argdesc_count(desc);
    return n < kGateMaxWords - 1 ? n : kGateMaxWords - 1;
}

// Releases the level's variables, closes it, pushes .F. as its result when no RETURN left
// one, and restores cur_proc_name. Inline: every procedure call closes one (the common
// level in a few steps, the rest through close_general).
inline void close_fase();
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
// the caller then binds through CMD_PARAM. Inline: the common call binds in a few steps,
// the rest through bind_first_general.
inline bool fase_bind_first(const std::uint8_t* name_ref);
bool bind_first_general(const std::uint8_t* name_ref);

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

inline void open_fase(const char* name, const VWord* arg_list) {
    if (levels.fase_depth >= kMaxLevels) fase_overflow();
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

// What the open levels hid or shared, undone when each closes.
struct LevelSaves {
    PrivSave priv[kMaxHiddenPrivates];
    int npriv = 0;
    RefAlias alias[kMaxByRefAliases];
    int nalias = 0;
};
extern LevelSaves level_saves;

// True while the saved slot still holds the variable that was hidden: a slot freed
// meanwhile (and perhaps given to another variable since) is not that variable any more.
inline bool save_alive(const PrivSave& e) {
    const VarSlot* saved = slot_at(e.slot);
    return saved && saved->level != kFreeLevel && saved->gen == e.gen;
}

// ---- the one-step call: its parameter and the end of its level ----

// A number or a logical that bind_plain binds: the cell's kind and length and the first 8
// bytes of its value (the rest are zero), as cell_make and the store of the value leave them.
struct PlainValue {
    std::uint8_t kind;
    std::int32_t length;
    std::uint64_t bits;
};

// Argument k of the level as a PlainValue (an immediate, a constant or a value record of a
// number or logical); false for anything else.
inline bool plain_value(const Fase& f, unsigned k, PlainValue& v) {
    if (argdesc_is_immediate(f.args[0], k)) {
        const std::int32_t i = arg_imm(f.args[k]);
        if (i >= 0 && i <= 0xFFFF) {
            v = {OK_INT16, 2, static_cast<std::uint16_t>(i)};
        } else {
            const double d = static_cast<double>(i);
            v = {OK_DOUBLE, 8, 0};
            std::memcpy(&v.bits, &d, 8);
        }
        return true;
    }
    const auto* arg = reinterpret_cast<const std::uint8_t*>(f.args[k]);
    if (!arg || arg[0] != OK_VALUE) return false;
    const auto* rec = reinterpret_cast<const ValueRecord*>(arg);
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
inline VarCell* plain_store(VarCell* c, const PlainValue& v) {
    c->kind = v.kind;
    c->length = v.length;
    std::memcpy(c->bytes, &v.bits, 8);
    operand_state.value_acc.cell = c;
    return c;
}

// The row of a plain name reference (a name or MEMVAR of a valid handle); false otherwise.
inline bool plain_row(const std::uint8_t* name_ref, SymHandle& h, std::uint32_t& row) {
    if (name_ref[0] != OK_NAME && name_ref[0] != OK_MEMVAR) return false;
    h = rd32(name_ref + 1);
    row = h / 8;
    return !(h & 7) && row < static_cast<std::uint32_t>(var_tables.used_rows);
}

// bind_plain's held path for the first argument, in steps that need no call: the name has a
// variable of an outer level, no alias is open (the save is a plain one), a PRIVATE save
// and a freed slot are at hand. Anything else goes the general way.
inline bool fase_bind_first(const std::uint8_t* name_ref) {
    const std::uint8_t depth = levels.fase_depth;
    const Fase& f = levels.fase[depth];
    SymHandle h;
    std::uint32_t row;
    if (f.argc < 1 || !plain_row(name_ref, h, row)) return bind_first_general(name_ref);
    const std::int32_t off = var_tables.rows[row].slot;
    const int i = slot_lists.free_first;
    const int n = level_saves.npriv;
    if (off < 0 || level_saves.nalias > 0 || n >= kMaxHiddenPrivates || i == -1) return bind_first_general(name_ref);
    const VarSlot& outer = var_tables.slots[off / kSlotStride];
    if (outer.level == depth || outer.level == kFreeLevel) return bind_first_general(name_ref);
    PlainValue v;
    if (!plain_value(f, 1, v)) return bind_first_general(name_ref);
    const StoreTables t = store_tables();
    PrivSave& e = level_saves.priv[n];
    e.sym = h;
    e.slot = off;
    e.level = depth;
    e.shared = false;
    e.gen = outer.gen;
    e.made = i;
    e.made_gen = t.slots[i].gen;
    level_saves.npriv = n + 1;
    slot_lists.free_first = t.links[i].next;
    t.links[i].prev = kHeldBySave;
    t.links[i].next = -1;
    plain_store(&row_take_slot(t, row, i, depth)->cell, v);
    return true;
}

// The first step of release_level in steps that need no call, for the commonest level: no
// alias open, its newest save the one of a parameter's held variable that only its name
// reaches. Whatever else there is to do (more saves of the level, slots on its list, the .F.
// result) the general close does after it.
inline void close_fase() {
    const std::uint8_t d = levels.fase_depth;
    const int n = level_saves.npriv;
    if (d == 0 || level_saves.nalias > 0 || n == 0) return close_general();
    const PrivSave& e = level_saves.priv[n - 1];
    const int i = e.made;
    if (e.level < d || i < 0 || !slot_held(i, e.made_gen)) return close_general();
    const VarSlot& m = var_tables.slots[i];
    if (kOwningKinds >> (m.cell.kind & 31) & 1) return close_general();
    if (!held_slot_end(e.sym / 8, i, save_alive(e) ? e.slot : -1)) return close_general();
    level_saves.npriv = n - 1;
    if ((n > 1 && level_saves.priv[n - 2].level >= d) || slot_lists.level_first[d] != -1 || !levels.result_set)
        return close_general();
    levels.fase_depth = static_cast<std::uint8_t>(d - 1);
    levels.result_set = 0;
    run_state.cur_proc_name = levels.fase[d - 1].proc_name;
}

}  // namespace vok
