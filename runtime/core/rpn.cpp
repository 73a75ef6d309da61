// The RPN machine: value records, the value stack, loads, handing values to routines,
// the push helpers and assignment.
#include "runtime/core/rpn.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/fase.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/varstore.h"
#include "runtime/core/numtext.h"

namespace vok {

// Runs a stack of value records taken from a fixed pool. Loads push constants or variable
// references, the tostk functions pop records and hand them to routines as operands, and the psh
// and rsv functions push results. A record passed to a routine stays on the tostk list until
// popstk_kxrpn frees it, because the routine works on a pointer into it. Texts may be borrowed
// from an operand or a variable or be owned as temporary strings, and rpn_free releases just the
// owned ones. rpn_init must run before the first load.
RpnState rpn_state;

namespace {

constexpr int kScratchBytes = kRpnScratchBytes;
constexpr int kScratchDescs = kRpnScratchDescs;

// The descriptors lie in offset order and cover the whole area without gaps, used and free pieces
// alike. Splitting and merging both depend on that order.
struct ScratchDesc {
    std::uint8_t used;
    std::uint16_t off;
    std::uint16_t size;
};

// The scratch area where reference operands are copied.
struct Scratch {
    std::uint8_t bytes[kScratchBytes];
    ScratchDesc descs[kScratchDescs];
    int ndesc = 0;
};
// The same object as rpn_state under a short name, not a copy.
RpnState& m = rpn_state;

// The scratch area, the empty text that values point at, the digits buffer and the array
// component's hook.
struct RpnLocal {
    Scratch sc;
    // Shared by the empty text records. They must not be marked as owning it, since rpn_free would
    // then release a string that was never allocated.
    std::uint8_t empty_text[1] = {0};
    // One buffer for expndmc_kxrpn: its next numeric result overwrites the digits an earlier
    // record points at.
    char digits[32];
    // May be null; assign then refuses arrays as a type error.
    ArrayMoveHook array_move = nullptr;  // runtime_install_hooks
};
RpnLocal g;

[[noreturn]] void overflow() { rt_error(ERR_RPN_OVERFLOW); }
[[noreturn]] void underflow() { rt_error(ERR_RPN_UNDERFLOW); }
[[noreturn]] void bad_type() { rt_error(ERR_RPN_TYPE); }

bool is_ref(std::uint8_t k) { return k >= OK_ALIASED && k <= OK_BYREF; }

// ---- scratch area: first fit, split, merge --------------------------------------------

std::uint8_t* scratch_take(int b) {
    // Takes the first free piece that is large enough. From a free piece of 100 bytes at offset 0,
    // a request for 14 leaves 14 used bytes at 0 and 86 free bytes at 14.
    for (int i = 0; i < g.sc.ndesc; ++i) {
        ScratchDesc& d = g.sc.descs[i];
        if (d.used || d.size < b) continue;
        if (d.size > b) {
            // A split needs one more descriptor, so the table is checked before anything moves. An
            // exact fit works even with a full table.
            if (g.sc.ndesc >= kScratchDescs) rt_error(ERR_RPN_SCRATCH);
            std::memmove(&g.sc.descs[i + 2], &g.sc.descs[i + 1], sizeof(ScratchDesc) * (g.sc.ndesc - i - 1));
            g.sc.descs[i + 1] = {0, static_cast<std::uint16_t>(d.off + b), static_cast<std::uint16_t>(d.size - b)};
            ++g.sc.ndesc;
            d.size = static_cast<std::uint16_t>(b);
        }
        d.used = 1;
        return g.sc.bytes + d.off;
    }
    rt_error(ERR_RPN_SCRATCH);
}

void scratch_give(const std::uint8_t* p) {
    long off = p - g.sc.bytes;
    int i = 0;
    while (i < g.sc.ndesc && !(g.sc.descs[i].used && g.sc.descs[i].off == off)) ++i;
    if (i == g.sc.ndesc) rt_error(ERR_RPN_INTERNAL);
    g.sc.descs[i].used = 0;
    // The following piece is merged first, so that index i still names this piece when the
    // preceding one is looked at. Afterwards no two free pieces lie side by side, which keeps
    // first fit able to find larger requests.
    if (i + 1 < g.sc.ndesc && !g.sc.descs[i + 1].used) {
        g.sc.descs[i].size = static_cast<std::uint16_t>(g.sc.descs[i].size + g.sc.descs[i + 1].size);
        std::memmove(&g.sc.descs[i + 1], &g.sc.descs[i + 2], sizeof(ScratchDesc) * (g.sc.ndesc - i - 2));
        --g.sc.ndesc;
    }
    if (i > 0 && !g.sc.descs[i - 1].used) {
        g.sc.descs[i - 1].size = static_cast<std::uint16_t>(g.sc.descs[i - 1].size + g.sc.descs[i].size);
        std::memmove(&g.sc.descs[i], &g.sc.descs[i + 1], sizeof(ScratchDesc) * (g.sc.ndesc - i - 1));
        --g.sc.ndesc;
    }
}

// ---- records --------------------------------------------------------------------------

void push(ValueRecord* r) {
    // The stack holds pointers, so pushing changes no field of the record.
    if (m.depth >= kValueStackSize) overflow();
    m.stack[m.depth++] = r;
}

// The record comes back already on the stack, so callers fill in its payload and do not push it
// again.
ValueRecord* new_top(std::uint8_t type) {
    ValueRecord* r = rpn_fast::new_record(type);
    if (!r) overflow();
    return r;
}

// The list keeps records alive after they leave the value stack; popstk_kxrpn takes them off
// again.
void tostk_add(ValueRecord* r) {
    if (m.tostk_n >= kValueStackSize) overflow();
    m.tostk[m.tostk_n++] = r;
}

// A record's text moves into a temporary string of its own.
void own_text(ValueRecord* r) {
    // Calling this twice is harmless, because an owned text is left as it is. The old bytes are
    // not released, since the record did not own them.
    if (r->owned) return;
    std::int32_t n = r->length < 0 ? 0 : r->length;
    if (n == 0) {
        r->ptr = g.empty_text;
        r->length = 0;
        return;
    }
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(n));
    std::memmove(b.ptr, r->ptr, static_cast<std::size_t>(n));
    r->ptr = b.ptr;
    r->wslot = b.handle;
    r->capacity = b.capacity;
    r->owned = 1;
}

// A string that the record already owned is not released here, so the record must not own one on
// entry.
void set_owned_copy(ValueRecord* r, const std::uint8_t* p, std::int32_t n) {
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(n < 0 ? 0 : n));
    if (n > 0) std::memmove(b.ptr, p, static_cast<std::size_t>(n));
    r->ptr = b.ptr;
    r->wslot = b.handle;
    r->capacity = b.capacity;
    r->length = n;
    r->owned = 1;
}

// A new record of the type owning a new temporary string of n bytes.
std::uint8_t* push_owned(std::uint8_t type, std::int32_t n) {
    // Testing for room before the string is allocated keeps an overflow error from leaving a
    // string that no record owns.
    if (m.depth >= kValueStackSize) overflow();
    WslotBlock b = wslot_new(static_cast<std::uint32_t>(n < 0 ? 0 : n));
    ValueRecord* r = new_top(type);
    r->ptr = b.ptr;
    r->wslot = b.handle;
    r->capacity = b.capacity;
    r->length = n;
    r->owned = 1;
    // The n bytes are not filled in here; the caller writes them.
    return b.ptr;
}

// Fills a (VAR) record from the value in value_acc (a cell or a field), in place.
void record_from_acc(ValueRecord* r, int flags, bool from_cell) {
    // Callers must deal with arrays first, because an array cell's kind falls into the type error
    // at the end.
    std::uint8_t k = operand_state.value_acc.kind;
    // The length is tested as well as the kind, because a NULL may still carry the kind of its
    // variable or field.
    if (operand_state.value_acc.length < 0 || k == OK_NULL) {
        r->type = VT_NULL;
        return;
    }
    const std::uint8_t* d = operand_state.value_acc.data;
    switch (k) {
    case OK_INT8: r->type = VT_NUM; r->subtype = kNumInt; r->v.i16 = d[0]; break;
    case OK_INT16: r->type = VT_NUM; r->subtype = kNumInt; r->v.i16 = rd16(d); break;
    case OK_DOUBLE: r->type = VT_NUM; r->subtype = kNumDouble; r->v.dbl = rdf64(d); break;
    case OK_TEXTZ: case OK_TEXTC:
        r->type = VT_CHR;
        r->length = operand_state.value_acc.length;
        // Taking moves the cell's own block into the record and saves the copy. It is limited to
        // cells, because a field's bytes are not held in a cell.
        if (from_cell && (flags & kLoadTake)) {
            WslotBlock b = wslot_take_cell();
            r->ptr = b.ptr;
            r->wslot = b.handle;
            r->capacity = b.capacity;
            r->owned = 1;
        } else if (flags & kLoadBorrow) {
            // A borrowed text points at the bytes of the cell or field, so it is good just until
            // those change. tostk_own_texts copies such texts when they must last longer.
            r->ptr = const_cast<std::uint8_t*>(d);
            r->owned = 0;
        } else {
            // With neither flag the record gets a copy, and the variable may change afterwards
            // without affecting it.
            set_owned_copy(r, d, operand_state.value_acc.length);
        }
        break;
    case OK_LOGICAL: r->type = VT_LOG; r->v.log = d[0]; break;
    case OK_DATE: r->type = VT_DAT; std::memcpy(r->v.bytes, d, 8); break;
    case OK_PROCREF: r->type = VT_PTR; std::memcpy(r->v.bytes, d, 5); break;
    case OK_NIL: r->type = VT_NIL; break;
    case OK_CODEBLOCK: r->type = VT_CODEBLOCK; r->v.handle = rd32(d); break;
    case OK_DATETIME: r->type = VT_DTIME; std::memcpy(r->v.bytes, d, 8); break;
    case OK_BINARY:
        r->type = VT_BIN;
        // Binary data is copied whatever the flags say.
        set_owned_copy(r, d, operand_state.value_acc.length);
        break;
    default: bad_type();
    }
}

void type_conflict(const ValueRecord* left, const ValueRecord* right) {
    // Gives texts such as "<NUM> = <CHR>". The longest pair, two "<CodeBlock>", needs 11 + 3 + 11
    // + 1 = 26 bytes.
    char text[48];
    std::snprintf(text, sizeof text, "%s = %s", value_type_name(left->type), value_type_name(right->type));
    rt_error_text(ERR_TYPE_CONFLICT, text);
}

}  // namespace

namespace {

// The rows are indexed by the ValueType number, so their order must follow it. The assertion below
// the table checks the number of rows, not the order.
struct ValueTypeRow {
    const char* name;
    char letter;
};
// By ValueType.
constexpr ValueTypeRow kValueTypes[] = {
    {"<CHR>", 'C'}, {"<LOG>", 'L'},  {"<NUM>", 'N'},       {"<DAT>", 'D'},   {"<PTR>", 'P'}, {"<VAR>", 'U'},
    {"<NIL>", 'U'}, {"<NULL>", 'U'}, {"<CodeBlock>", 'U'}, {"<DTIME>", 'T'}, {"<BIN>", 'B'},
};
static_assert(sizeof kValueTypes / sizeof kValueTypes[0] == VT_BIN + 1, "one row per value type");

}  // namespace

// A type above VT_BIN has no row, so it gets a fixed text instead of a read past the table.
const char* value_type_name(std::uint8_t type) { return type <= VT_BIN ? kValueTypes[type].name : "<}"; }
char type_letter(std::uint8_t type) { return type <= VT_BIN ? kValueTypes[type].letter : 'U'; }

std::uint8_t value_type_of_kind(std::uint8_t kind) {
    switch (kind) {
    case OK_INT8: case OK_INT16: case OK_DOUBLE: return VT_NUM;
    case OK_TEXTZ: case OK_TEXTC: return VT_CHR;
    case OK_LOGICAL: return VT_LOG;
    case OK_DATE: return VT_DAT;
    case OK_PROCREF: return VT_PTR;
    case OK_NIL: return VT_NIL;
    case OK_NULL: return VT_NULL;
    case OK_CODEBLOCK: return VT_CODEBLOCK;
    case OK_DATETIME: return VT_DTIME;
    case OK_BINARY: return VT_BIN;
    // References and arrays have no value type of their own, so they end here as VT_FREE.
    default: return VT_FREE;
    }
}

void rpn_set_array_move_hook(ArrayMoveHook h) { g.array_move = h; }

void rpn_init() {
    for (auto& r : m.pool) {
        // The kind byte is what lets a record's address be passed as an operand: readers look at
        // the first byte, find OK_VALUE and treat the rest as a ValueRecord.
        r.kind = OK_VALUE;
        r.type = VT_FREE;
    }
    // The lowest record is taken first.
    m.nfree = kValueStackSize;
    // Records are taken from the end of the list, so the list is filled backwards: its last entry
    // is pool[0].
    for (int i = 0; i < kValueStackSize; ++i) m.free_list[i] = &m.pool[kValueStackSize - 1 - i];
    m.depth = 0;
    m.tostk_n = 0;
    m.tostk_held = 0;
    g.sc.ndesc = 1;
    // One free descriptor spans the whole area; scratch_take splits it as needed. With no
    // descriptor at all, every request would fail.
    g.sc.descs[0] = {0, 0, kScratchBytes};
    rpn_state.compare_flags = 0;
}

// Counts the stack alone. Records handed to routines are no longer in it, though they still count
// as live.
int rpn_depth() { return m.depth; }
// Every record in use is off the free list.
int rpn_records_live() { return kValueStackSize - m.nfree; }
int tostk_count() { return m.tostk_n; }

// Counts from the top: with a depth of 3, rpn_at(0) is stack[2] and rpn_at(2) is stack[0].
ValueRecord* rpn_at(int from_top) {
    if (from_top < 0 || from_top >= m.depth) underflow();
    return m.stack[m.depth - 1 - from_top];
}
ValueRecord* top_kxrpn() { return rpn_at(0); }

const std::uint8_t* varref_kxrpn(const ValueRecord* r) { return r && r->type == VT_VAR ? r->ptr : nullptr; }
const std::uint8_t* topref_kxrpn() { return varref_kxrpn(top_kxrpn()); }

void swap_kxrpn() {
    if (m.depth < 2) underflow();
    std::swap(m.stack[m.depth - 1], m.stack[m.depth - 2]);
}

// The popped record is still in use and now belongs to the caller, who must free it, push it again
// or put it on the tostk list. Otherwise the pool loses it.
ValueRecord* rpn_pop() {
    if (m.depth <= 0) underflow();
    return m.stack[--m.depth];
}

// A null pointer and a record that is already free are ignored, so a second call on a record still
// in the pool does nothing.
void rpn_free(ValueRecord* r) {
    if (!r || r->type == VT_FREE) return;
    if ((r->type == VT_CHR || r->type == VT_BIN) && r->owned) wslot_free(r->wslot);
    // A reference copied by own_kxrpn lives in the scratch area and goes back with its record.
    if (r->type == VT_VAR && r->scratch) scratch_give(r->ptr);
    r->owned = 0;
    r->wslot = kNoWslot;
    rpn_fast::free_plain(r);
}

void pop_kxrpn() { rpn_free(rpn_pop()); }

ValueRecord* rpn_new(std::uint8_t type) { return new_top(type); }

// ---- loads ------------------------------------------------------------------------------

void ldi_kxrpn(std::uint16_t v) {
    if (!rpn_fast::ldi(v)) overflow();
}

void ldf_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_DOUBLE) bad_type();
    ValueRecord* r = new_top(VT_NUM);
    r->subtype = kNumDouble;
    r->v.dbl = rdf64(op + 1);
}

void ldl_kxrpn(std::uint8_t v) { new_top(VT_LOG)->v.log = v; }

void ldc_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_TEXTZ) bad_type();
    ValueRecord* r = new_top(VT_CHR);
    // The record points straight at the operand's bytes without a copy, so the operand must
    // outlive the record or own_kxrpn must be called.
    r->ptr = const_cast<std::uint8_t*>(op + 1);
    r->length = static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(op + 1)));
}

void ldcx_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_TEXTC) bad_type();
    ValueRecord* r = new_top(VT_CHR);
    // The length comes from the count byte, so such a text can hold NUL bytes and at most 255
    // characters.
    r->ptr = const_cast<std::uint8_t*>(op + 2);
    r->length = op[1];
}

void ldd_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_DATE) bad_type();
    std::memcpy(new_top(VT_DAT)->v.bytes, op + 1, 8);
}

void ldv_kxrpn(const std::uint8_t* op) {
    // Later steps read the reference by its kind byte, for example ref_size when it is copied, so
    // other operands are refused at once.
    if (!is_ref(op[0])) bad_type();
    if (!rpn_fast::ldv(op)) overflow();
}

// A PTR constant pushes a PTR record, so that an expression that loads one keeps the
// stack balanced (as pshp_kxrpn does for results).
void ldp_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_PROCREF) bad_type();
    std::memcpy(new_top(VT_PTR)->v.bytes, op + 1, 5);
}

void ldn_kxrpn() { new_top(VT_NIL); }
void ldnl_kxrpn() { new_top(VT_NULL); }

void ldcb_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_CODEBLOCK) bad_type();
    new_top(VT_CODEBLOCK)->v.handle = rd32(op + 1);
}

void ldt_kxrpn(const std::uint8_t* op) {
    if (op[0] != OK_DATETIME) bad_type();
    std::memcpy(new_top(VT_DTIME)->v.bytes, op + 1, 8);
}

void ldop_kxrpn(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_INT8: ldi_kxrpn(op[1]); break;
    case OK_INT16: ldi_kxrpn(rd16(op + 1)); break;
    case OK_DOUBLE: ldf_kxrpn(op); break;
    case OK_TEXTZ: ldc_kxrpn(op); break;
    case OK_TEXTC: ldcx_kxrpn(op); break;
    case OK_LOGICAL: ldl_kxrpn(op[1]); break;
    case OK_DATE: ldd_kxrpn(op); break;
    case OK_PROCREF: ldp_kxrpn(op); break;
    case OK_NIL: ldn_kxrpn(); break;
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT: case OK_ELEMENT:
    case OK_NAMETEXT_MOD: case OK_BYREF:
        ldv_kxrpn(op);
        break;
    case OK_VALUE: {
        auto* r = const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op));
        // The record itself moves back to the stack. Its entry on the tostk list must be cleared,
        // or popstk_kxrpn would free a record that the stack still uses.
        tostk_take(r);
        push(r);
        break;
    }
    case OK_CODEBLOCK: ldcb_kxrpn(op); break;
    case OK_DATETIME: ldt_kxrpn(op); break;
    // NULL and binary operands have no load here and count as a type error.
    default: bad_type();
    }
}

// ---- handing values to routines ----------------------------------------------------------

const std::uint8_t* tostk_kxrpn() {
    // The popped record goes onto the tostk list before the lookup, and the result is either its
    // address or the reference it holds. By-reference arguments and arrays stay references; other
    // variables are replaced by their value inside the record.
    ValueRecord* r = rpn_pop();
    tostk_add(r);
    if (r->type != VT_VAR) return reinterpret_cast<const std::uint8_t*>(r);
    // Returned without a lookup, so the routine gets the variable itself and can assign to it.
    if (r->ptr[0] == OK_BYREF) return r->ptr;
    int found = var_find(r->ptr);
    if (found == 0) rt_error(ERR_UNDEFINED_VAR, r->ptr);
    // An array is passed by its reference, since record_from_acc has no record form for it.
    if (found == 1 && operand_state.value_acc.cell->kind == OK_NAMETEXT && operand_state.value_acc.cell->length >= 0) return r->ptr;
    if (found == 1) cell_load();
    // The pointer and the flag are saved because record_from_acc may overwrite r->ptr with the
    // address of the text.
    const std::uint8_t* ref = r->ptr;
    bool scratch = r->scratch;
    // Borrowing avoids a copy for each text argument; tostk_own_texts later copies those that must
    // survive another call.
    record_from_acc(r, kLoadBorrow, found == 1);
    if (scratch) {
        scratch_give(ref);
        r->scratch = 0;
    }
    return reinterpret_cast<const std::uint8_t*>(r);
}

const std::uint8_t* tostkx_kxrpn() {
    ValueRecord* r = rpn_pop();
    tostk_add(r);
    // The reference is handed over without a lookup, so the variable may even be undefined; a
    // plain value goes over as its record.
    if (r->type == VT_VAR) return r->ptr;
    return reinterpret_cast<const std::uint8_t*>(r);
}

const std::uint8_t* tostka_kxrpn() {
    ValueRecord* r = rpn_pop();
    if (r->type != VT_VAR) {
        rpn_free(r);
        rt_error(ERR_NOT_VARIABLE);
    }
    const std::uint8_t* ref = r->ptr;
    // A reference copied into the scratch area must outlive the call: the record stays
    // listed until POPSTK frees it with its copy.
    if (r->scratch) tostk_add(r);
    else rpn_free(r);
    // Without a scratch copy, the reference lies outside the record, so the pointer is still good
    // after the record was freed.
    return ref;
}

void popstk_kxrpn(int n) {
    if (n < 0 || n > m.tostk_n) underflow();
    for (int i = 0; i < n; ++i) {
        // Entries go newest first, so n must cover just the arguments of the call that ended.
        ValueRecord* r = m.tostk[--m.tostk_n];
        // tostk_take leaves a null entry where a record went back to the stack. It still counts
        // towards n, but there is nothing to free.
        if (r) rpn_free(r);
    }
    // Without this, records added later below the old mark would be skipped by tostk_own_texts and
    // keep borrowed texts.
    if (m.tostk_held > m.tostk_n) m.tostk_held = m.tostk_n;
}

void tostk_own_texts(const VWord* args) {
    // A null args means no argument list, and then no record counts as an argument.
    const unsigned argc = args ? arg_count(args[0]) : 0;
    // Immediate words are left out of the comparison, because a number could happen to equal a
    // record's address.
    auto is_argument = [&](const ValueRecord* r) {
        for (unsigned k = 1; k <= argc; ++k)
            if (!argdesc_is_immediate(args[0], k) && args[k] == reinterpret_cast<VWord>(r)) return true;
        return false;
    };
    // Starts at the mark left by the last run, as older entries were dealt with then.
    for (int i = m.tostk_held; i < m.tostk_n; ++i) {
        ValueRecord* r = m.tostk[i];
        // A borrowed text points into a variable that the coming call may change, so it gets its
        // own copy. The call's own arguments are left as they are.
        if (r && r->type == VT_CHR && !r->owned && !is_argument(r)) own_text(r);
    }
    m.tostk_held = m.tostk_n;
}

// Clears the entry but keeps its place, so the counts passed to popstk_kxrpn still fit. False
// means that the record was not on the list, and then nothing has changed.
bool tostk_take(ValueRecord* r) {
    for (int i = m.tostk_n - 1; i >= 0; --i)
        if (m.tostk[i] == r) {
            m.tostk[i] = nullptr;
            return true;
        }
    return false;
}

void stndx_kxrpn(std::uint32_t slot_offset) {
    // Expects the index on top of the stack and the element reference below it. The index is
    // removed and the reference stays.
    ValueRecord* num = top_kxrpn();
    std::int32_t v = 0;
    if (num->type == VT_NUM) {
        load_kxrpn(num);
        // A double index is cut towards zero: 2.9 selects element 2.
        v = num->subtype == kNumInt ? num->v.i16 : static_cast<std::int32_t>(trunc_to_i64(num->v.dbl));
    } else if (num->type == VT_VAR) {
        arg_long(num->ptr, v);
    } else {
        rt_error(ERR_ARG_TYPE, num);
    }
    ValueRecord* target = rpn_at(1);
    if (target->type != VT_VAR || target->ptr[0] != OK_ELEMENT) rt_error(ERR_ARG_TYPE, target);
    // The slot must be one of the reference's index slots.
    std::uint32_t first = 6, end = 6 + 4u * target->ptr[5];
    if (slot_offset < first || slot_offset + 4 > end || (slot_offset - first) % 4) rt_error_text(ERR_INTERNAL, "STNDX");
    pop_kxrpn();
    // Indexes count from 1 in the language and from 0 in the reference, so 1 is stored as 0. The
    // write goes through the record's pointer, and after own_kxrpn that is the scratch copy rather
    // than the original reference.
    wr32(target->ptr + slot_offset, static_cast<std::uint32_t>(v) - 1u);
}

void expndmc_kxrpn() {
    // Takes a text off the stack, uses it as a variable name and pushes that variable's value as a
    // text.
    ValueRecord* r = rpn_pop();
    load_kxrpn(r);
    if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_ARG_TYPE, r);
    SymHandle h = sym_intern_n(operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length));
    // The record is freed after the name was interned, because the accumulator may still point at
    // the record's own string until then.
    rpn_free(r);
    // Static, so the reference stays in place after the return; each call overwrites it.
    static std::uint8_t ref[5];
    ref[0] = OK_NAME;
    wr32(ref + 1, h);
    if (operand_eval(ref, KM_NUM_OR_TEXT) != 0) rt_error(ERR_ARG_TYPE, ref);
    ValueRecord* out;
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        const std::uint8_t* d = operand_state.value_acc.data;
        std::int32_t n = operand_state.value_acc.length;
        out = new_top(VT_CHR);
        // The new record points at the variable's own bytes, so it shows the value as long as the
        // variable is not changed.
        out->ptr = const_cast<std::uint8_t*>(d);
        out->length = n;
        return;
    }
    double d = operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl;
    // Numbers lose their fraction: 12.9 is pushed as "12".
    int n = int64_to_text(trunc_to_i64(d), g.digits);
    out = new_top(VT_CHR);
    out->ptr = reinterpret_cast<std::uint8_t*>(g.digits);
    out->length = n;
}

void own_kxrpn() {
    ValueRecord* r = top_kxrpn();
    if (r->type == VT_CHR) {
        own_text(r);
        return;
    }
    if (r->type == VT_VAR) {
        // The reference is already a private copy, and a second one would lose track of the first.
        if (r->scratch) return;
        if (!is_ref(r->ptr[0])) bad_type();
        // The copy takes the whole encoded reference, including its index slots, so stndx_kxrpn
        // can change them without touching the original. The scratch flag makes rpn_free give the
        // piece back.
        int n = ref_size(r->ptr);
        std::uint8_t* copy = scratch_take(n);
        std::memcpy(copy, r->ptr, static_cast<std::size_t>(n));
        r->ptr = copy;
        r->scratch = 1;
    }
}

// ---- into the accumulator ------------------------------------------------------------------

void load_kxrpn(ValueRecord* r) {
    // Cleared first, so that a cell from an earlier reference is not taken for this value's cell.
    operand_state.value_acc.cell = nullptr;
    switch (r->type) {
    // The accumulator points at the record's text without copying it, so the record must stay
    // alive while the value is in use.
    case VT_CHR: operand_state.value_acc.kind = OK_TEXTZ; operand_state.value_acc.length = r->length; operand_state.value_acc.data = r->ptr; break;
    case VT_LOG: operand_state.value_acc.kind = OK_LOGICAL; operand_state.value_acc.length = 1; operand_state.value_acc.data = &r->v.log; break;
    case VT_NUM:
        if (r->subtype == kNumInt) {
            operand_state.value_acc.kind = OK_INT16;
            operand_state.value_acc.length = 2;
            // The number is put into u16 as well as behind data, because convert_acc reads the
            // typed copy.
            operand_state.value_acc.u16 = r->v.i16;
        } else if (r->subtype == kNumDouble) {
            operand_state.value_acc.kind = OK_DOUBLE;
            operand_state.value_acc.length = 8;
            operand_state.value_acc.dbl = r->v.dbl;
        } else {
            bad_type();
        }
        operand_state.value_acc.data = r->v.bytes;
        break;
    case VT_DAT: operand_state.value_acc.kind = OK_DATE; operand_state.value_acc.length = 8; operand_state.value_acc.data = r->v.bytes; break;
    case VT_PTR: operand_state.value_acc.kind = OK_PROCREF; operand_state.value_acc.length = 5; operand_state.value_acc.data = r->v.bytes; break;
    case VT_VAR:
        // load_value has already found this cell, so the name needs no second lookup.
        if (r->state == 1 && r->cell) {
            operand_state.value_acc.cell = r->cell;
            cell_load();
        } else {
            operand_resolve(r->ptr);
        }
        // Brings each form of NULL to one state: kind NULL, length -1 and the text ".NULL.", or
        // the error while null_strict is set.
        if (operand_state.value_acc.length < 0 || operand_state.value_acc.kind == OK_NULL) {
            if (operand_state.null_strict) rt_error_text(ERR_PARAM_TYPE, ".NULL.");
            operand_state.value_acc.kind = OK_NULL;
            operand_state.value_acc.length = -1;
            operand_state.value_acc.data = kNullText;
        }
        break;
    case VT_NIL: operand_state.value_acc.kind = OK_NIL; operand_state.value_acc.length = 0; operand_state.value_acc.data = &r->kind; break;
    case VT_NULL:
        if (operand_state.null_strict) rt_error_text(ERR_PARAM_TYPE, ".NULL.");
        operand_state.value_acc.kind = OK_NULL;
        operand_state.value_acc.length = -1;
        operand_state.value_acc.data = kNullText;
        break;
    case VT_CODEBLOCK: operand_state.value_acc.kind = OK_CODEBLOCK; operand_state.value_acc.length = 4; operand_state.value_acc.data = r->v.bytes; break;
    case VT_DTIME: operand_state.value_acc.kind = OK_DATETIME; operand_state.value_acc.length = 8; operand_state.value_acc.data = r->v.bytes; break;
    case VT_BIN: operand_state.value_acc.kind = OK_BINARY; operand_state.value_acc.length = r->length; operand_state.value_acc.data = r->ptr; break;
    default: bad_type();
    }
}

void load_value(ValueRecord* r, int flags) {
    // Replaces a variable record by its value in place. Other records already hold a value and are
    // left alone.
    if (r->type != VT_VAR) return;
    const std::uint8_t* ref = r->ptr;
    int found;
    if (flags & kLoadMemvar) {
        if (r->state == 2) rt_error(ERR_NOT_MEMVAR);
        // With kLoadMemvar the search goes through cell_find alone and not through var_find, so a
        // field does not answer to the name.
        found = cell_find(ref) ? 1 : 0;
    } else {
        found = var_find(ref);
    }
    if (found == 0) rt_error(ERR_UNDEFINED_VAR, ref);
    if (found == 1) {
        VarCell* c = operand_state.value_acc.cell;
        if (c->kind == OK_NAMETEXT && c->length >= 0) {
            // An array stays a variable record with its cell remembered. State 1 together with the
            // cell is what assign tests before it calls the array hook.
            r->state = 1;
            r->cell = c;
            return;
        }
        cell_load();
    }
    bool scratch = r->scratch;
    record_from_acc(r, flags, found == 1);
    if (scratch) {
        scratch_give(ref);
        r->scratch = 0;
    }
}

// ---- results -----------------------------------------------------------------------------

void pshb_kxrpn(std::uint8_t v) { ldi_kxrpn(v); }
void pshi_kxrpn(std::uint16_t v) { ldi_kxrpn(v); }
void pshf_kxrpn(double v) {
    ValueRecord* r = new_top(VT_NUM);
    r->subtype = kNumDouble;
    r->v.dbl = v;
}
void pshnum_kxrpn(double v) {
    // A number that fits the 16-bit integer form is pushed in that form, and everything else stays
    // a double.
    if (rpn_fast::whole_u16(v))
        ldi_kxrpn(static_cast<std::uint16_t>(v));
    else
        pshf_kxrpn(v);
}
// Turns any nonzero byte into 1, whereas ldl_kxrpn stores the byte it is given.
void pshl_kxrpn(std::uint8_t v) { ldl_kxrpn(v ? 1 : 0); }
void pshfalse_kxrpn() { ldl_kxrpn(0); }
void pshd_kxrpn(const std::uint8_t* d) { std::memcpy(new_top(VT_DAT)->v.bytes, d, 8); }
void psht_kxrpn(const std::uint8_t* d) { std::memcpy(new_top(VT_DTIME)->v.bytes, d, 8); }
void pshp_kxrpn(const std::uint8_t* p) { std::memcpy(new_top(VT_PTR)->v.bytes, p, 5); }
void pshn_kxrpn() { new_top(VT_NIL); }
void pshnull_kxrpn() { new_top(VT_NULL); }
void pshcb_kxrpn(std::uint32_t handle) { new_top(VT_CODEBLOCK)->v.handle = handle; }

void pshc_kxrpn(const std::uint8_t* p, std::int32_t n) {
    if (m.depth >= kValueStackSize) overflow();
    // An empty or negative length needs no temporary string; the record points at the shared empty
    // text.
    if (n <= 0) {
        ValueRecord* r = new_top(VT_CHR);
        r->ptr = g.empty_text;
        r->length = 0;
        return;
    }
    // The copy is made before the record exists, so that a source in a record's own
    // temporary string stays valid while it is read.
    std::memmove(push_owned(VT_CHR, n), p, static_cast<std::size_t>(n));
}

void pshz_kxrpn(const char* text) {
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(std::strlen(text)));
}

void pshbin_kxrpn(const std::uint8_t* p, std::int32_t n) {
    if (m.depth >= kValueStackSize) overflow();
    ValueRecord* r = new_top(VT_BIN);
    set_owned_copy(r, p, n);
}

std::uint8_t* rsv_kxrpn(std::uint8_t kind, std::int32_t n) {
    switch (kind) {
    case OK_TEXTZ: case OK_TEXTC: return push_owned(VT_CHR, n);
    // Dates and datetimes live inside the record, so n plays no part and the caller must write
    // exactly 8 bytes.
    case OK_DATE: return new_top(VT_DAT)->v.bytes;
    case OK_DATETIME: return new_top(VT_DTIME)->v.bytes;
    case OK_BINARY: return push_owned(VT_BIN, n);
    default: bad_type();
    }
}

std::uint8_t* rsvarg_kxrpn(const std::uint8_t* arg, std::int32_t n) {
    if (arg[0] == OK_VALUE) {
        auto* r = const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(arg));
        // Reuses the argument's own string when n fits and at most 200 bytes would be left over: a
        // capacity of 256 serves n = 100 but not n = 20. tostk_take comes last, so the record
        // leaves the list just when all the other tests have passed.
        if (r->type == VT_CHR && r->owned && n >= 0 && r->capacity >= static_cast<std::uint32_t>(n) &&
            r->capacity - static_cast<std::uint32_t>(n) <= 200 && tostk_take(r)) {
            push(r);
            // The result now shares its storage with the argument, so a caller that still reads
            // the argument must not overwrite bytes it needs.
            r->length = n;
            return r->ptr;
        }
    }
    return rsv_kxrpn(OK_TEXTZ, n);
}

void pshop_kxrpn(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_INT8: ldi_kxrpn(op[1]); break;
    case OK_INT16: ldi_kxrpn(rd16(op + 1)); break;
    case OK_DOUBLE: ldf_kxrpn(op); break;
    // Unlike ldop_kxrpn, this copies texts, so the pushed value does not depend on the operand
    // staying in place.
    case OK_TEXTZ: pshz_kxrpn(reinterpret_cast<const char*>(op + 1)); break;
    case OK_TEXTC: pshc_kxrpn(op + 2, op[1]); break;
    case OK_LOGICAL: ldl_kxrpn(op[1]); break;
    case OK_DATE: ldd_kxrpn(op); break;
    case OK_PROCREF: ldp_kxrpn(op); break;
    case OK_DATETIME: ldt_kxrpn(op); break;
    case OK_VALUE: {
        auto* r = const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op));
        if (r->type == VT_FREE) rt_error(ERR_ARG_TYPE, op);
        // As in ldop_kxrpn, the record must leave the tostk list before it goes back onto the
        // stack.
        tostk_take(r);
        push(r);
        // Flags 0 makes load_value copy a text, so the pushed result is independent of the
        // variable.
        if (r->type == VT_VAR) load_value(r, 0);
        else if (r->type == VT_CHR) own_text(r);
        break;
    }
    default: rt_error(ERR_ARG_TYPE, op);
    }
}

// ---- assignment ----------------------------------------------------------------------------

void assign(bool keep, ValueRecord* target, ValueRecord* value) {
    // Loaded before the target is checked, so that a conflict message names the type of the value
    // and not "<VAR>".
    if (value->type == VT_VAR) load_value(value, kLoadBorrow);
    if (target->type != VT_VAR) type_conflict(target, value);
    const std::uint8_t* ref = target->ptr;
    VarCell* c;
    switch (value->type) {
    case VT_CHR:
        // The string can be handed to the variable when the record is about to go. With keep set,
        // the record stays on the stack and needs its string, so the other branch is used.
        if (value->owned && !keep) {
            wslot_to_var(ref, value->wslot, value->length);
            // The variable has the string now. Clearing the owner mark keeps the rpn_free that
            // follows in assgnr_kxrpn from releasing it.
            value->owned = 0;
            value->wslot = kNoWslot;
            value->ptr = g.empty_text;
        } else {
            var_store_text(value->ptr, ref, value->length);
        }
        break;
    case VT_LOG: c = cell_make(ref, OK_LOGICAL, 1); c->bytes[0] = value->v.log; break;
    case VT_NUM:
        if (value->subtype == kNumInt) {
            c = cell_make(ref, OK_INT16, 2);
            c->u16 = value->v.i16;
        } else {
            c = cell_make(ref, OK_DOUBLE, 8);
            c->dbl = value->v.dbl;
        }
        break;
    case VT_DAT: c = cell_make(ref, OK_DATE, 8); std::memcpy(c->bytes, value->v.bytes, 8); break;
    case VT_PTR: c = cell_make(ref, OK_PROCREF, 5); std::memcpy(c->bytes, value->v.bytes, 5); break;
    case VT_CODEBLOCK:
        c = cell_make(ref, OK_CODEBLOCK, 4);
        c->handle = value->v.handle;
        cb_note_stored(c->handle);
        break;
    case VT_DTIME: c = cell_make(ref, OK_DATETIME, 8); std::memcpy(c->bytes, value->v.bytes, 8); break;
    case VT_BIN: {
        // The bytes may lie in the target's own block: copy them out first.
        WslotBlock tmp = wslot_new(static_cast<std::uint32_t>(value->length));
        std::memcpy(tmp.ptr, value->ptr, static_cast<std::size_t>(value->length));
        c = cell_make(ref, OK_BINARY, value->length);
        std::memcpy(cell_data(c), tmp.ptr, static_cast<std::size_t>(value->length));
        wslot_free(tmp.handle);
        break;
    }
    case VT_NULL: cell_make(ref, OK_NULL, -1); break;
    case VT_VAR:
        // load_value leaves a variable record in this state just for an array; without the hook it
        // is a type error.
        if (value->state == 1 && value->cell && value->cell->kind == OK_NAMETEXT && g.array_move) {
            g.array_move(ref, value);
            break;
        }
        bad_type();
    default:
        bad_type();
    }
    // Freed last, because ref may point at a scratch copy that goes with the target.
    rpn_free(target);
}

void assgnl_kxrpn() {
    if (m.depth < 2) underflow();
    ValueRecord* value = rpn_pop();
    ValueRecord* target = rpn_pop();
    // The value takes the target's place.
    push(value);
    // Keep is true because the value remains on the stack as the result of the assignment.
    assign(true, target, value);
}

void assgnr_kxrpn() {
    if (m.depth < 2) underflow();
    ValueRecord* value = rpn_pop();
    ValueRecord* target = rpn_pop();
    // Keep is false, since the value is freed right after, so an owned string can move without a
    // copy.
    assign(false, target, value);
    rpn_free(value);
}

bool rpn_exit_code(const std::uint8_t* op, int& code) {
    // A NULL result is not an error at the very end of the run: it just gives no status.
    const std::uint8_t strict = operand_state.null_strict;
    operand_state.null_strict = 0;
    // The return value is not needed: the kind left in the accumulator decides below.
    operand_eval(op, KM_ANY_VALUE);
    operand_state.null_strict = strict;
    switch (operand_state.value_acc.kind) {
    case OK_INT8: code = operand_state.value_acc.u8; return true;
    case OK_INT16: code = operand_state.value_acc.u16 & 0xFF; return true;
    // An exit code keeps the low 8 bits: 256.0 gives 0 and -1.0 gives 255.
    case OK_DOUBLE: code = static_cast<int>(trunc_to_i64(operand_state.value_acc.dbl) & 0xFF); return true;
    // Other kinds leave code unchanged, so the caller's default stands.
    default: return false;
    }
}

bool rpn_top_exit_code(int& code) {
    // The depth test comes first, since top_kxrpn raises an error on an empty stack.
    return m.depth > 0 && rpn_exit_code(reinterpret_cast<const std::uint8_t*>(top_kxrpn()), code);
}

// ---- the routines of the name table ---------------------------------------------------------

void rtn_LDI_KXRPN(const VWord* a) { ldi_kxrpn(static_cast<std::uint16_t>(a[0])); }
void rtn_LDF_KXRPN(const VWord* a) { ldf_kxrpn(arg_op(a[0])); }
void rtn_LDL_KXRPN(const VWord* a) { ldl_kxrpn(static_cast<std::uint8_t>(a[0])); }
void rtn_LDC_KXRPN(const VWord* a) { ldc_kxrpn(arg_op(a[0])); }
void rtn_LDCX_KXRPN(const VWord* a) { ldcx_kxrpn(arg_op(a[0])); }
void rtn_LDD_KXRPN(const VWord* a) { ldd_kxrpn(arg_op(a[0])); }
void rtn_LDV_KXRPN(const VWord* a) { ldv_kxrpn(arg_op(a[0])); }
void rtn_LDP_KXRPN(const VWord* a) { ldp_kxrpn(arg_op(a[0])); }
void rtn_LDN_KXRPN(const VWord*) { ldn_kxrpn(); }
void rtn_LDNL_KXRPN(const VWord*) { ldnl_kxrpn(); }
void rtn_LDCB_KXRPN(const VWord* a) { ldcb_kxrpn(arg_op(a[0])); }
// The operand pointer goes onto the word stack, from which a later call takes its arguments.
void rtn_TOSTK_KXRPN(const VWord*) { vstack_push(reinterpret_cast<VWord>(tostk_kxrpn())); }
void rtn_TOSTKA_KXRPN(const VWord*) { vstack_push(reinterpret_cast<VWord>(tostka_kxrpn())); }
void rtn_TOSTKX_KXRPN(const VWord*) { vstack_push(reinterpret_cast<VWord>(tostkx_kxrpn())); }
void rtn_POP_KXRPN(const VWord*) { pop_kxrpn(); }
// Here the word is the count of records to free, not an operand pointer.
void rtn_POPSTK_KXRPN(const VWord* a) { popstk_kxrpn(static_cast<int>(a[0])); }
void rtn_ASSGNL_KXRPN(const VWord*) { assgnl_kxrpn(); }
void rtn_ASSGNR_KXRPN(const VWord*) { assgnr_kxrpn(); }
void rtn_STNDX_KXRPN(const VWord* a) { stndx_kxrpn(static_cast<std::uint32_t>(a[0])); }
void rtn_EXPNDMC_KXRPN(const VWord*) { expndmc_kxrpn(); }

}  // namespace vok
