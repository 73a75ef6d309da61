// Procedure activations, the declaration commands and the calls by name.
//
// A level's variables are the slots stamped with its number. Hiding (PRIVATE, PARAMETERS)
// moves a name's outer slot onto the PRIVATE stack and leaves the name without a value;
// aliasing (a parameter passed with @) points the parameter's name at the caller's slot.
// Closing a level undoes both, newest first, and frees what the level made.
#include "runtime/core/fase.h"

#include <cstring>

#include "format/code_unit.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"

namespace vok {

Levels levels;
LevelSaves level_saves;

namespace {

// The reference operand behind an argument: a VAR record's reference, or the operand.
const std::uint8_t* as_ref(const std::uint8_t* op) {
    if (!op) rt_error(ERR_PARAM_TYPE);   // a word that was never pushed: the descriptor claims too much
    if (op[0] == OK_VALUE) {
        const auto* r = reinterpret_cast<const ValueRecord*>(op);
        if (r->type == VT_VAR && r->ptr) return r->ptr;
    }
    return op;
}

bool is_ref_kind(std::uint8_t k) { return k >= OK_ALIASED && k <= OK_BYREF; }

// Saves the name's variable at slot offset `slot`, of generation `gen`, as hidden.
inline void push_priv(SymHandle h, std::int32_t slot, std::uint32_t gen) {
    if (level_saves.npriv >= kMaxHiddenPrivates) rt_error(ERR_TOO_MANY_PRIVATES);
    // Without open aliases no name is one (the search is skipped).
    const bool shared = level_saves.nalias > 0 && var_is_ref_alias(h);
    level_saves.priv[level_saves.npriv++] = {h, slot, levels.fase_depth, shared, gen, -1, 0};
}

// A decorated reference: "@" or "#", the running procedure's name, ":" and the declared
// name. Array element references keep their indexes.
struct DecoratedRef {
    std::uint8_t bytes[6 + 4 * 255];
};

// The handles that decorated names were interned as, by declaration and procedure name: a
// declaration run again (a LOCAL of a procedure called in a loop) finds its handle without
// searching the symbol table. A remembered handle is taken only while its row still holds
// exactly the decorated text (a row deleted or given to another name fails the test), so
// the answer is always the one the symbol table would give.
struct DecoratedHandle {
    const std::uint8_t* ref;
    const char* proc;
    SymHandle handle;
};
struct FaseLocal {
    DecoratedHandle decorated_handles[256];
};
FaseLocal g;

SymHandle intern_decorated(const std::uint8_t* ref, const char* proc, const char* text) {
    const auto key = reinterpret_cast<std::uintptr_t>(ref) ^ (reinterpret_cast<std::uintptr_t>(proc) >> 4);
    DecoratedHandle& e = g.decorated_handles[(key ^ (key >> 8)) & 255];
    if (e.ref == ref && e.proc == proc) {
        const char* held = sym_name(e.handle);
        if (held && std::strcmp(held, text) == 0) return e.handle;
    }
    const SymHandle h = sym_intern(text);
    e = {ref, proc, h};
    return h;
}

void decorate(const std::uint8_t* ref, char prefix, DecoratedRef& out) {
    const char* name = sym_name(ref_symbol(ref));
    if (!name) rt_error(ERR_PARAM_TYPE, ref);
    // Names hold at most kMaxNameLen characters; a longer decorated name is cut there.
    char buf[kMaxNameLen + 1];
    const char* proc = run_state.cur_proc_name ? run_state.cur_proc_name : "";
    std::size_t n = 0;
    buf[n++] = prefix;
    for (const char* p = proc; *p && n < kMaxNameLen; ++p) buf[n++] = *p;
    if (n < kMaxNameLen) buf[n++] = ':';
    for (const char* p = name; *p && n < kMaxNameLen; ++p) buf[n++] = *p;
    buf[n] = 0;
    const SymHandle h = intern_decorated(ref, proc, buf);
    if (ref[0] == OK_ELEMENT) {
        const std::uint8_t count = ref[5];
        out.bytes[0] = OK_ELEMENT;
        wr32(out.bytes + 1, h);
        out.bytes[5] = count;
        std::memcpy(out.bytes + 6, ref + 6, 4u * count);
    } else {
        out.bytes[0] = OK_NAME;
        wr32(out.bytes + 1, h);
    }
}

// Whether a unit with a pool of its own has a constants-bound byte of its own. An initial
// value compiled inside a procedure may carry none: its header then names a pool offset
// where one of its operands starts (or lies), and that byte says nothing about binding.
bool has_bound_byte(const std::uint8_t* u) {
    UnitHeader h;
    unit_header_read(u, h);
    const std::uint32_t body = h.body_length;
    // A damaged header is left to the binding, which refuses it with the system's error.
    if (h.pool_offset > body || h.consts_byte >= body - h.pool_offset) return true;
    const std::uint8_t* b = u + kUnitHeaderSize;
    const std::uint32_t at = h.pool_offset + h.consts_byte;
    if (h.oref_offset <= body && h.oref_count <= (body - h.oref_offset) / 4) {
        for (std::uint32_t i = 0; i < h.oref_count; ++i) {
            const std::uint32_t pos = rd32(b + h.oref_offset + 4 * i);
            if (pos <= body && body - pos >= 4 && rd32(b + pos) == h.consts_byte) return false;
        }
    }
    if (h.nref_offset <= body && h.nref_count <= (body - h.nref_offset) / 4) {
        for (std::uint32_t i = 0; i < h.nref_count; ++i) {
            const std::uint32_t off = rd32(b + h.nref_offset + 4 * i);
            if (h.consts_byte >= off && h.consts_byte - off < 5) return false;
        }
    }
    return b[at] <= 1;
}

// The largest initial-value unit copied for binding: far above what a declaration compiles
// to; a header claiming more is damaged.
constexpr std::uint32_t kMaxInitialiserBody = 1u << 20;

// Runs a declaration's initialiser unit and assigns its value to the reference.
// The initialiser's value, on top of the target's VAR record, assigned as ASSGNR assigns it
// (a variable's number or logical is read first, as the assignment would read it).
void assign_initial() {
    if (rpn_state.depth >= 2) rpn_fast::take_value(rpn_state.stack[rpn_state.depth - 1]);
    if (!rpn_fast::assign(false)) assgnr_kxrpn();
}

void run_initialiser(const std::uint8_t* ref, VWord unit) {
    if (unit == kNoArg || unit == 0) return;
    auto* u = reinterpret_cast<std::uint8_t*>(unit);
    if (!rpn_fast::ldv(ref)) ldv_kxrpn(ref);
    if (u[0] == UNIT_SHARED_PCODE) {
        // No constant area of its own: it runs on the procedure's, bound with it.
        run_unit(u, pcode_current_consts());
        assign_initial();
        return;
    }
    // A pool of its own names its variables by their place in its name pool until they are
    // bound to symbols: once, in place, when the unit has a constants-bound byte.
    if (has_bound_byte(u)) {
        kx_init_const(u);
        run_unit(u);
        assign_initial();
        return;
    }
    // Without one, the binding cannot be remembered in the unit: a copy with a fresh byte
    // behind its body is bound and run instead, and released once its value (which may
    // borrow a text of the copy's pool) has been assigned.
    UnitHeader h;
    unit_header_read(u, h);
    if (h.body_length > kMaxInitialiserBody) rt_error_text(ERR_INTERNAL, "KXINITCONST");
    const std::uint32_t size = kUnitHeaderSize + h.body_length;
    WslotBlock copy = wslot_new(size + 1);
    std::memcpy(copy.ptr, u, size);
    copy.ptr[size] = 0;
    h.consts_byte = h.body_length - h.pool_offset;
    h.body_length += 1;
    unit_header_write(copy.ptr, h);
    kx_init_const(copy.ptr);
    run_unit(copy.ptr);
    assign_initial();
    wslot_free(copy.handle);
}

void alloc_array(const std::uint8_t* ref) {
    const VWord w[1] = {reinterpret_cast<VWord>(ref)};
    call_routine(rtn_ALLOC_ARR, w, 1);
}

// The number of declarations of PRIVATE, PUBLIC, LOCAL and STATIC: pairs after the ArgDesc.
unsigned pair_count(const VWord* args) { return arg_count(args[0]) / 2; }
const std::uint8_t* pair_ref(const VWord* args, unsigned i) { return arg_op(args[1 + 2 * i]); }
VWord pair_init(const VWord* args, unsigned i) { return args[2 + 2 * i]; }

// Binds one PARAMETERS name to an argument operand of the current level.
void bind_parameter(const std::uint8_t* name_ref, const std::uint8_t* arg) {
    if (!arg) rt_error(ERR_PARAM_TYPE);
    const std::uint8_t k = arg[0];
    switch (k) {
        case OK_INT8: case OK_INT16: case OK_DOUBLE: case OK_LOGICAL: case OK_DATE: case OK_NIL: {
            static constexpr std::int32_t kLen[] = {0, 1, 2, 8, 0, 0, 1, 8, 0, 0};
            var_hide(name_ref);
            VarCell* c = cell_make(name_ref, k, kLen[k]);
            if (kLen[k]) std::memcpy(cell_data(c), arg + 1, static_cast<std::size_t>(kLen[k]));
            return;
        }
        case OK_TEXTZ:
            var_hide(name_ref);
            var_store_text(arg + 1, name_ref, static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(arg + 1))));
            return;
        case OK_TEXTC:
            var_hide(name_ref);
            var_store_text(arg + 2, name_ref, arg[1]);
            return;
        case OK_PROCREF: {
            var_hide(name_ref);
            VarCell* c = cell_make(name_ref, OK_PROCREF, 5);
            std::memcpy(cell_data(c), arg + 1, 5);
            return;
        }
        case OK_VALUE: {
            auto* rec = const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(arg));
            var_hide(name_ref);
            if (rec->type == VT_NIL) {
                // A NIL value (a variable that holds NIL, passed by value) binds as NIL
                // rather than failing the way an assignment of NIL does.
                cell_make(name_ref, OK_NIL, 0);
                return;
            }
            // A number or a logical is stored as an assignment stores it, without the
            // target record an assignment needs for everything else.
            if (rec->type == VT_NUM) {
                if (rec->subtype == kNumInt) cell_make(name_ref, OK_INT16, 2)->u16 = rec->v.i16;
                else cell_make(name_ref, OK_DOUBLE, 8)->dbl = rec->v.dbl;
                return;
            }
            if (rec->type == VT_LOG) {
                cell_make(name_ref, OK_LOGICAL, 1)->bytes[0] = rec->v.log;
                return;
            }
            ldv_kxrpn(name_ref);
            ValueRecord* target = rpn_pop();
            assign(true, target, rec);
            return;
        }
        default:
            if (is_ref_kind(k)) {
                if (ref_symbol(arg) != ref_symbol(name_ref)) var_alias(name_ref, arg);
                return;
            }
            rt_error(ERR_PARAM_TYPE, arg);   // NULL or a kind no variable can hold
    }
}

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
    return record_value(reinterpret_cast<const ValueRecord*>(arg), v);
}

// Gives a fresh NIL cell the value.
inline VarCell* plain_store(VarCell* c, const PlainValue& v) {
    plain_cell(c, v);
    operand_state.value_acc.cell = c;
    return c;
}

// The name's new variable after its save e (a plain one, the newest), in slot i just taken:
// it lives exactly as long as the save, which holds the slot.
inline void hold_new(PrivSave& e, std::uint32_t row, int i, const PlainValue& v) {
    const StoreTables t = store_tables();
    e.made = i;
    e.made_gen = t.slots[i].gen;
    plain_store(&slot_hold(t, row, i, e.level)->cell, v);
}

// The quick binding of the name (handle h, row `row`) whose visible variable, of an outer
// level, is at slot offset `off`, at level `depth`: the variable saved as var_hide saves it
// (a plain save: no alias is open), the name given the freed slot at the head of the free list
// (the caller knows there is one), holding v.
inline void save_and_hold(SymHandle h, std::uint32_t row, std::int32_t off, std::uint8_t depth, const PlainValue& v) {
    const int n = level_saves.npriv;
    const int i = slot_lists.free_first;
    PrivSave& e = level_saves.priv[n];
    e.sym = h;
    e.slot = off;
    e.level = depth;
    e.shared = false;
    e.gen = var_tables.slots[off / kSlotStride].gen;
    level_saves.npriv = n + 1;
    slot_lists.free_first = slot_lists.links[i].next;   // slot_take of a freed slot
    hold_new(e, row, i, v);
}

// The common binding done in one step: a plain name taking a number or a logical (an
// immediate, a constant or a value record) while what the name has now, if anything, was made
// at an outer level. The outer variable is saved as var_hide saves it and the name gets a new
// slot holding the value, as cell_make would make it (held by the save when the name is no
// by-reference parameter). False, having done nothing, for everything else, which the general
// path binds.
inline bool bind_plain(const std::uint8_t* name_ref, const Fase& f, unsigned k) {
    SymHandle h;
    std::uint32_t row;
    PlainValue v;
    if (!plain_row(name_ref, h, row) || !plain_value(f, k, v)) return false;
    // A row points only at a slot of the table (a live one).
    const std::uint8_t depth = levels.fase_depth;
    const std::int32_t off = var_tables.rows[row].slot;
    if (off >= 0 && var_tables.slots[off / kSlotStride].level != kFreeLevel) {
        const VarSlot& s = var_tables.slots[off / kSlotStride];
        if (s.level == depth) return false;
        push_priv(h, off, s.gen);
        PrivSave& e = level_saves.priv[level_saves.npriv - 1];
        if (!e.shared) {
            hold_new(e, row, slot_take(store_tables()), v);
            return true;
        }
    }
    plain_store(&row_slot_new(row, depth)->cell, v);
    return true;
}

// Binds argument k of the current level to a PARAMETERS name: an immediate integer (never
// read as an address) or a typed operand. Kept out of line: bind_plain's callers stay light.
[[gnu::noinline]] void bind_argument(const std::uint8_t* name_ref, unsigned k) {
    const Fase& f = levels.fase[levels.fase_depth];
    if (argdesc_is_immediate(f.args[0], k)) {
        const std::int32_t v = arg_imm(f.args[k]);
        var_hide(name_ref);
        if (v >= 0 && v <= 0xFFFF) {
            cell_make(name_ref, OK_INT16, 2)->u16 = static_cast<std::uint16_t>(v);
        } else {
            cell_make(name_ref, OK_DOUBLE, 8)->dbl = static_cast<double>(v);
        }
        return;
    }
    bind_parameter(name_ref, static_cast<const std::uint8_t*>(fase_arg(k)));
}

// Calls the target with the arguments after the first one of a routine's list (DO ... WITH,
// CALL): the descriptor counts one less and its immediate bits move down by one.
void call_rest(const std::uint8_t* procref, const VWord* args) {
    const unsigned count = argdesc_count(args[0]);
    VWord words[kGateMaxWords] = {};
    // A routine is handed at most kGateMaxWords words, its descriptor and the name among
    // them: no more arguments than that are read or passed on.
    unsigned rest = count > 1 ? count - 1 : 0;
    if (rest > kGateMaxWords - 2) rest = kGateMaxWords - 2;
    const VWord imm = (args[0] >> 9) & 0x7F;
    words[0] = static_cast<VWord>(rest) | (imm << 8);
    for (unsigned i = 0; i < rest; ++i) words[1 + i] = args[2 + i];
    // A routine gets the arguments the way it reads them (or refuses the call); any other
    // reference names a procedure.
    const std::uint32_t value = rd32(procref + 1);
    if (procref[0] == 'D') call_program_routine(value, words);
    else call_routine(Callee{nullptr, static_cast<std::int32_t>(value)}, words, static_cast<int>(rest + 1));
}

// fase_bind_first for everything its own steps leave out.
[[gnu::noinline]] bool bind_first_general(const std::uint8_t* name_ref) {
    const Fase& f = levels.fase[levels.fase_depth];
    return f.argc >= 1 && bind_plain(name_ref, f, 1);
}
}  // namespace

// bind_plain's held path for the first argument, in steps that need no call: the name has a
// variable of an outer level, no alias is open (the save is a plain one), a PRIVATE save
// and a freed slot are at hand. Anything else goes the general way.
bool fase_bind_first(const std::uint8_t* name_ref) {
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
    save_and_hold(h, row, off, depth, v);
    return true;
}

// ---- pending bindings ----

PendingBinds pending_binds;

void fase_publish_all() {
    PendingBinds& p = pending_binds;
    const int n = p.n;
    p.n = 0;
    // The levels' records first, oldest first, as their calls would have opened them; then
    // the bindings, which stamp each level's depth (the order of the saves is theirs alone).
    for (int k = 0; k < n; ++k) {
        const PendingBind& b = p.at[k];
        level_record_open(b.name, b.args);
        fase_set_consts(b.consts);
    }
    for (int k = 0; k < n; ++k) {
        const PendingBind& b = p.at[k];
        // Nothing stores into the cell: it holds the plain value it was given.
        const PlainValue v{b.cell.kind, b.cell.length, cell_bits(b.cell)};
        save_and_hold(b.row * 8, b.row, var_tables.rows[b.row].slot, b.level, v);
    }
}

// ---- levels ----

void fase_overflow() { rt_error_text(ERR_INTERNAL, "Phase Overflow"); }

namespace {
// Undoes one PRIVATE save of the closing level d (taken off the stack already): the name's
// variable of this level ends and what it hid comes back.
[[gnu::noinline]] void restore_save(const PrivSave& e, std::uint8_t d) {
    const std::int32_t cur = sym_slot_offset(e.sym);
    const std::uint32_t row = e.sym / 8;   // checked by sym_slot_offset
    VarSlot* s = slot_at(cur);
    if (e.shared) {
        // What was hidden is a caller's variable: it belongs to the caller, so it is
        // never freed here, and the name gets it back only while the alias through
        // which it reached it is still open (an outer level's).
        if (!var_is_ref_alias(e.sym) || !save_alive(e)) return;
        if (cur < 0 || !s || s->level == kFreeLevel) {
            sym_set_slot_offset(e.sym, e.slot);
        } else if (s->level >= d) {
            slot_free(cur);
            sym_set_slot_offset(e.sym, e.slot);
        }
        return;
    }
    // A hidden variable that was freed meanwhile is not brought back: its slot may
    // belong to another name by now.
    const std::int32_t back = save_alive(e) ? e.slot : kNoSlot;
    if (cur < 0 || !s || s->level == kFreeLevel) {
        row_set_slot(row, back);
    } else if (s->level < d) {
        // Declared PUBLIC meanwhile: the public variable stays, the hidden one goes.
        slot_free(back);
    } else {
        row_slot_end(row, back);
    }
}

// By-reference parameters of the level d let go of the caller's variables.
[[gnu::noinline]] void release_aliases(std::uint8_t d) {
    while (level_saves.nalias > 0 && level_saves.alias[level_saves.nalias - 1].level >= d) {
        sym_set_slot_offset(level_saves.alias[level_saves.nalias - 1].sym, kNoSlot);
        --level_saves.nalias;
    }
}

// level_release for the level d, inlined into close_fase.
inline void release_level(const std::uint8_t d) {
    // 1. By-reference parameters let go of the caller's variables.
    if (level_saves.nalias > 0) release_aliases(d);
    // 2. What PRIVATE and PARAMETERS hid comes back, newest first.
    const std::uint32_t used = static_cast<std::uint32_t>(var_tables.used_rows);
    for (int n = level_saves.npriv; n > 0 && level_saves.priv[n - 1].level >= d; n = level_saves.npriv) {
        const PrivSave& e = level_saves.priv[n - 1];
        level_saves.npriv = n - 1;
        // The commonest: the variable the binding made, still held, ends and what it hid
        // comes back unless it was freed meanwhile. A held slot that cannot end that way
        // goes on the level's list and the steps below decide, as for any other.
        if (slot_held(e.made, e.made_gen)) {
            if (held_slot_end(e.sym / 8, e.made, save_alive(e) ? e.slot : kNoSlot)) continue;
            slot_list_held(e.made);
        }
        // The common case here: a plain save (no alias) of a name that holds a variable of
        // this level (a parameter, a PRIVATE), which ends; what it hid comes back unless it
        // was freed meanwhile. A row's slot is a live one.
        const std::uint32_t row = e.sym / 8;
        if (!e.shared && !(e.sym & 7) && row < used) {
            const std::int32_t cur = var_tables.rows[row].slot;
            if (cur >= 0) {
                const std::uint8_t level = var_tables.slots[cur / kSlotStride].level;
                if (level >= d && level != kFreeLevel) {
                    row_slot_end(row, save_alive(e) ? e.slot : kNoSlot);
                    continue;
                }
            }
        }
        restore_save(e, d);
    }
    // 3. Everything else the level made ends with it, also slots no name reaches any more
    //    (a deleted name's, or a released by-reference parameter's new one).
    slots_free_level(d);
}
}  // namespace

void level_release() { release_level(levels.fase_depth); }

void close_general() {
    const bool open = levels.fase_depth > 0;
    if (open) {
        release_level(levels.fase_depth);
        --levels.fase_depth;
    }
    if (!levels.result_set) pshfalse_kxrpn();
    levels.result_set = 0;
    // With no level open there is no saved name to go back to.
    if (open) run_state.cur_proc_name = levels.fase[levels.fase_depth].proc_name;
}

const char* proc_name_at(int level) {
    if (level >= 0 && level < levels.fase_depth) return levels.fase[level].proc_name;
    return run_state.cur_proc_name;
}

unsigned fase_argc() { return levels.fase[levels.fase_depth].argc; }
const void* fase_arg(unsigned n) {
    const Fase& f = levels.fase[levels.fase_depth];
    if (n == 0 || n > f.argc || !f.args) return nullptr;
    return reinterpret_cast<const void*>(f.args[n]);
}

bool var_hide(const void* ref_in) {
    const auto* ref = as_ref(static_cast<const std::uint8_t*>(ref_in));
    const SymHandle h = ref_symbol(ref);
    if (h == kNoSym) return false;
    const std::int32_t off = sym_slot_offset(h);
    VarSlot* s = slot_at(off);
    if (!s || s->level == kFreeLevel) {
        sym_set_slot_offset(h, kNoSlot);
        return false;
    }
    if (s->level == levels.fase_depth) return false;
    push_priv(h, off, s->gen);
    sym_set_slot_offset(h, kNoSlot);
    return true;
}

void var_alias(const void* name_ref_in, const void* target_ref_in) {
    const auto* name_ref = as_ref(static_cast<const std::uint8_t*>(name_ref_in));
    const auto* target_ref = as_ref(static_cast<const std::uint8_t*>(target_ref_in));
    const SymHandle hn = ref_symbol(name_ref);
    if (hn == kNoSym) return;
    const std::int32_t own = sym_slot_offset(hn);
    if (own >= 0) {
        push_priv(hn, own, slot_generation(own));
        sym_set_slot_offset(hn, kNoSlot);
    }
    const SymHandle ht = ref_symbol(target_ref);
    if (ht == kNoSym) return;   // nothing to share: the name stays without a value
    const std::int32_t toff = sym_slot_offset(ht);
    if (toff < 0) return;
    if (level_saves.nalias >= kMaxByRefAliases) rt_error(ERR_TOO_MANY_RENVARS);
    level_saves.alias[level_saves.nalias++] = {hn, levels.fase_depth, toff, slot_generation(toff)};
    sym_set_slot_offset(hn, toff);
}

void fase_forget_saves() {
    level_saves.npriv = 0;
    level_saves.nalias = 0;
}

bool var_is_ref_alias(std::uint32_t sym) {
    for (int i = 0; i < level_saves.nalias; ++i)
        if (level_saves.alias[i].sym == sym) return true;
    return false;
}

bool var_alias_shares(std::uint32_t sym, std::int32_t slot) {
    if (slot < 0) return false;
    for (int i = 0; i < level_saves.nalias; ++i) {
        const RefAlias& a = level_saves.alias[i];
        if (a.sym == sym && a.slot == slot && a.gen == slot_generation(slot)) return true;
    }
    return false;
}

int private_saves_live() { return level_saves.npriv; }
int ref_aliases_live() { return level_saves.nalias; }

void fase_reset() {
    levels.fase_depth = 0;
    levels.result_set = 0;
    level_saves.npriv = 0;
    level_saves.nalias = 0;
    pending_binds.n = 0;
    std::memset(levels.fase, 0, sizeof levels.fase);
}

// ---- routines ----

void rtn_OPEN_FASE(const VWord* args) {
    open_fase(reinterpret_cast<const char*>(args[0]), reinterpret_cast<const VWord*>(args[1]));
}

void rtn_CLOSE_FASE(const VWord*) { close_fase(); }

void rtn_PCOUNT(const VWord*) { pshi_kxrpn(levels.fase[levels.fase_depth].argc); }

namespace {
// The procedure's result, made to outlive the level's variables.
void push_result(const std::uint8_t* op) {
    switch (op[0]) {
        case OK_NIL: pshn_kxrpn(); break;
        case OK_NULL: pshnull_kxrpn(); break;
        case OK_CODEBLOCK: {
            pshcb_kxrpn(rd32(op + 1));
            break;
        }
        default:
            if (is_ref_kind(op[0])) {
                ldv_kxrpn(op);
                load_value(top_kxrpn(), 0);
            } else {
                pshop_kxrpn(op);
            }
    }
}
}  // namespace

void rtn_KLR_RETURN(const VWord* args) {
    push_result(arg_op(args[0]));
    levels.result_set = 1;
}

void rtn_uRETU(const VWord* args) {
    if (argdesc_count(args[0]) == 0) pshfalse_kxrpn();
    else if (argdesc_is_immediate(args[0], 1)) pshnum_kxrpn(static_cast<double>(arg_imm(args[1])));
    else push_result(arg_op(args[1]));
    levels.result_set = 1;
}

void rtn_CMD_PRIVATE(const VWord* args) {
    const unsigned n = pair_count(args);
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t* ref = as_ref(pair_ref(args, i));
        if (ref[0] == OK_ELEMENT) {
            var_hide(ref);
            alloc_array(ref);
        } else if (var_hide(ref)) {
            cell_make(ref, OK_NIL, 0);
        }
        run_initialiser(ref, pair_init(args, i));
    }
}

void rtn_CMD_PUBLIC(const VWord* args) {
    const unsigned n = pair_count(args);
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t* ref = as_ref(pair_ref(args, i));
        if (ref[0] == OK_ELEMENT) {
            alloc_array(ref);
        } else if (!cell_find(ref)) {
            newvar_init(cell_make(ref, OK_NIL, 0));
        }
        var_set_level(ref, 1);
        run_initialiser(ref, pair_init(args, i));
    }
}

void rtn_CMD_LOCAL(const VWord* args) {
    const unsigned n = pair_count(args);
    for (unsigned i = 0; i < n; ++i) {
        DecoratedRef d;
        decorate(as_ref(pair_ref(args, i)), '@', d);
        if (d.bytes[0] == OK_ELEMENT) alloc_array(d.bytes);
        else cell_make(d.bytes, OK_NIL, 0);
        run_initialiser(d.bytes, pair_init(args, i));
    }
}

void rtn_CMD_STATIC(const VWord* args) {
    const unsigned n = pair_count(args);
    for (unsigned i = 0; i < n; ++i) {
        DecoratedRef d;
        decorate(as_ref(pair_ref(args, i)), '#', d);
        DecoratedRef name = d;
        name.bytes[0] = OK_NAME;   // existence is a question of the name, not an element
        if (cell_find(name.bytes)) continue;
        if (d.bytes[0] == OK_ELEMENT) alloc_array(d.bytes);
        else newvar_init(cell_make(d.bytes, OK_NIL, 0));
        var_set_level(name.bytes, 1);
        run_initialiser(d.bytes, pair_init(args, i));
    }
}

namespace {
// The names taken the general way (see bind_parameters).
[[gnu::noinline]] void bind_rest(const VWord* args, bool last_first) {
    const unsigned names = arg_count(args[0]);
    const Fase& f = levels.fase[levels.fase_depth];
    const unsigned n = names < f.argc ? names : f.argc;
    for (unsigned k = 1; k <= names; ++k) {
        const unsigned pos = last_first ? names - k + 1 : k;
        const std::uint8_t* name_ref = as_ref(arg_op(args[pos]));
        if (k > n) var_hide(name_ref);
        else if (!bind_plain(name_ref, f, k)) bind_argument(name_ref, k);
    }
}

// PARAMETERS and code-block parameters: the k-th name taken is bound to the k-th argument of
// the current level; names beyond the arguments are hidden only, and stay undefined until
// assigned.
void bind_parameters(const VWord* args, bool last_first) {
    // One name taking an argument that bind_plain binds is the common call; everything
    // else goes the general way.
    if (arg_count(args[0]) == 1 && fase_bind_first(as_ref(arg_op(args[1])))) return;
    bind_rest(args, last_first);
}
}  // namespace

void rtn_CMD_PARAM(const VWord* args) { bind_parameters(args, false); }

// A code block's parameter names arrive last first.
void rtn_PRM_CODEB(const VWord* args) { bind_parameters(args, true); }

void rtn_WIPEVAR(const VWord* args) {
    if (argdesc_count(args[0]) != 1) rt_error(ERR_PARAM_COUNT);
    TextArg t = arg_text(arg_op(args[1]));
    char name[kMaxNameLen + 1];
    std::size_t n = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    if (n > static_cast<std::size_t>(kMaxNameLen)) n = kMaxNameLen;
    std::memcpy(name, t.data, n);
    name[n] = 0;
    upcase_text(name);
    const SymHandle h = sym_find_text(name);
    // Names the levels will still touch when they close (saved by PRIVATE, or by-reference
    // parameters) are left alone: deleting one would let a later name take its row.
    bool saved = var_is_ref_alias(h);
    for (int i = 0; i < level_saves.npriv && !saved; ++i) saved = level_saves.priv[i].sym == h;
    if (h != kNoSym && !saved) sym_delete(h);
    pshfalse_kxrpn();
}

void rtn_CMD_DOX(const VWord* args) {
    if (argdesc_count(args[0]) < 1) rt_error(ERR_PARAM_COUNT);   // no name to call
    const int depth = rpn_depth();
    ProcRef target = ref_by_value(arg_op(args[1]));   // error 49 when nothing has the name
    call_rest(reinterpret_cast<const std::uint8_t*>(&target), args);
    while (rpn_depth() > depth) pop_kxrpn();
}

void rtn_CALL(const VWord* args) {
    if (argdesc_count(args[0]) < 1) rt_error(ERR_PARAM_COUNT);   // no reference to call
    const std::uint8_t* op = arg_op(args[1]);
    if (operand_eval(op, KM_PTR) != 0) rt_error(ERR_ARG_TYPE, op);
    std::uint8_t procref[5];
    std::memcpy(procref, operand_state.value_acc.data, 5);
    call_rest(procref, args);
}

void rtn_ADDRESS(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    TextArg t = arg_text(op);
    char name[51];
    std::size_t n = 0;
    const std::size_t len = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    for (std::size_t i = 0; i < len && n < 50; ++i) {
        const char c = cp_upper(static_cast<char>(t.data[i]));
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (!ok) break;
        name[n++] = c;
    }
    name[n] = 0;
    const std::optional<ProcRef> r = ref_by_name(name);
    if (!r) rt_error(ERR_PROC_NOT_FOUND, op);
    pshp_kxrpn(reinterpret_cast<const std::uint8_t*>(&*r));
}

}  // namespace vok
