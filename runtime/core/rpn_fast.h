// The common operations of the expression machine, inline, for the interpreter's dispatch
// loop: loads, the arithmetic and comparisons of numbers and logicals, assignments of them
// to existing variables and elements, and the increments of counters.
//
// Each operation either does all of its work and returns true, or touches nothing that the
// general routine would not have done the same way and returns false: the caller then runs
// the routine (rpn.cpp, rpn_ops.cpp), which takes the case from where it stands and raises
// whatever error applies. A VAR record that names a number is turned into that number in
// place, exactly as the general path's loading does, so a fast step that gives up halfway
// leaves nothing the routine would see differently.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

#include "runtime/core/date_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_ops.h"
#include "runtime/core/varstore.h"

// The helpers of the hot paths are inlined into the dispatch loop whatever the compiler's
// own estimate: what they save is the calls and the passing of operands through memory.
#define VOK_HOT [[gnu::always_inline]] inline

namespace vok::rpn_fast {

// ---- records ----

// A new record of the type off the free list, not on the stack, where the caller knows there
// is a free one. It is what a cleared record is: no text, no reference, no value.
VOK_HOT ValueRecord* fresh_record(std::uint8_t type) {
    RpnState& m = rpn_state;
    ValueRecord* r = m.free_list[--m.nfree];
    // Field by field: the compiler drops the stores that the caller's own overwrite.
    r->kind = OK_VALUE;
    r->type = type;
    r->owned = 0;
    r->subtype = 0;
    r->state = 0;
    r->scratch = 0;
    r->pad0[0] = r->pad0[1] = 0;
    r->length = 0;
    r->wslot = kNoWslot;
    r->capacity = 0;
    r->pad1 = 0;
    r->ptr = nullptr;
    r->cell = nullptr;
    r->v.dbl = 0;
    return r;
}

// fresh_record pushed on the stack, where the caller knows there is room for it (a free
// record and a place on the stack).
VOK_HOT ValueRecord* take_record(std::uint8_t type) {
    RpnState& m = rpn_state;
    ValueRecord* r = fresh_record(type);
    m.stack[m.depth++] = r;
    return r;
}

// The same anywhere: nullptr when the pool or the stack is full (the general path raises
// error 103).
VOK_HOT ValueRecord* new_record(std::uint8_t type) {
    const RpnState& m = rpn_state;
    if (m.nfree == 0 || m.depth >= kValueStackSize) return nullptr;
    return take_record(type);
}

// Gives back a record that owns nothing (no text, no scratch copy) and is off the stack.
VOK_HOT void free_plain(ValueRecord* r) {
    RpnState& m = rpn_state;
    r->type = VT_FREE;
    m.free_list[m.nfree++] = r;
}

// A number held apart from any record (an operand of a fused statement): the fields of a NUM
// record that its value lives in, by the same names, so that the number rules below serve
// both. The integer and the double are apart, so that the compiler keeps it in registers.
struct NumValue {
    std::uint8_t type = VT_NUM;
    std::uint8_t subtype = kNumInt;
    struct {
        std::uint16_t i16 = 0;
        double dbl = 0;
        std::uint8_t log = 0;   // never read: a NumValue is always a number
    } v;
};

template <class R>
VOK_HOT void set_int(R* r, std::uint32_t v) {
    r->type = VT_NUM;
    r->subtype = kNumInt;
    // The value word in one store: a copy of the whole word read right after (as the fused
    // operators make) then comes straight from that store, not from two narrower ones.
    decltype(r->v) w{};
    w.i16 = static_cast<std::uint16_t>(v);
    r->v = w;
}

template <class R>
VOK_HOT void set_double(R* r, double v) {
    r->type = VT_NUM;
    r->subtype = kNumDouble;
    r->v.dbl = v;
}

// True when v is held as a 16-bit integer (a whole number from 0 to 65535, not -0), as a
// routine's numeric result is (pshnum_kxrpn).
VOK_HOT bool whole_u16(double v) {
    return v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<std::uint32_t>(v)) && !(v == 0 && std::signbit(v));
}

// A record's number set to n's.
VOK_HOT void set_number(ValueRecord* r, const NumValue& n) {
    if (n.subtype == kNumInt) set_int(r, n.v.i16);
    else set_double(r, n.v.dbl);
}

// A new NUM record of the number on the stack, where the caller knows there is room.
VOK_HOT void push_number(const NumValue& n) { set_number(take_record(VT_NUM), n); }

// The number a cell holds, as a NUM record; false for anything else (NULL included).
template <class R>
VOK_HOT bool cell_number(const VarCell* c, R& v) {
    if (!c || c->length < 0) return false;
    switch (c->kind) {
        case OK_INT8: set_int(&v, c->bytes[0]); return true;
        case OK_INT16: set_int(&v, c->u16); return true;
        case OK_DOUBLE: set_double(&v, c->dbl); return true;
        default: return false;
    }
}

// Turns a VAR record that names a number or a logical in a variable found without search
// into that value, in place; true when the record is a NUM or LOG value now. With kDates a
// date is taken the same way (copied into the record: a DAT value then).
template <bool kDates = false>
VOK_HOT bool take_value(ValueRecord* r) {
    if (r->type == VT_NUM || r->type == VT_LOG) return true;
    if (r->type != VT_VAR || r->scratch) return false;
    const VarCell* c = var_quick_cell(r->ptr);
    if (cell_number(c, *r)) return true;
    if (!c || c->length < 0) return false;
    if (c->kind == OK_LOGICAL) {
        r->type = VT_LOG;
        r->v.log = c->bytes[0];
        return true;
    }
    if (!kDates || c->kind != OK_DATE) return false;
    r->type = VT_DAT;
    std::memcpy(r->v.bytes, c->bytes, kDateLen);
    return true;
}

// A cell that holds no storage of its own (anything but a text in a block, an array or a
// binary): storing a number or a logical in it only changes its kind, length and value.
VOK_HOT bool cell_plain(const VarCell* c) {
    const std::uint8_t k = c->kind;
    return (k >= OK_INT8 && k <= OK_DOUBLE) || (k >= OK_LOGICAL && k <= OK_NIL) || k == OK_CODEBLOCK ||
           k == OK_DATETIME || (k == OK_TEXTZ && c->storage == kStoreInline);
}

// Stores a NUM or LOG record into a plain cell as an assignment does (value_acc's current
// cell becomes it, as cell_make leaves it).
template <class R>
VOK_HOT void cell_store(VarCell* c, const R& v) {
    if (v.type == VT_LOG) {
        c->kind = OK_LOGICAL;
        c->length = 1;
        c->bytes[0] = v.v.log;
    } else if (v.subtype == kNumInt) {
        c->kind = OK_INT16;
        c->length = 2;
        c->u16 = v.v.i16;
    } else {
        c->kind = OK_DOUBLE;
        c->length = 8;
        c->dbl = v.v.dbl;
    }
    operand_state.value_acc.cell = c;
}

// ++ or -- of a counter's cell while its number stays in its kind (an 8-bit or 16-bit
// integer that would leave its range, or reach below 0, is left to the general path);
// false, changing nothing, for anything else. With `now`, the new number is read back into it
// (as cell_number reads it).
VOK_HOT bool cell_step(VarCell* c, bool up, NumValue* now = nullptr) {
    if (!c || c->length < 0) return false;
    switch (c->kind) {
        case OK_INT8:
            if (up ? c->bytes[0] >= 254 : c->bytes[0] == 0) return false;
            c->bytes[0] = static_cast<std::uint8_t>(up ? c->bytes[0] + 1 : c->bytes[0] - 1);
            if (now) set_int(now, c->bytes[0]);
            return true;
        case OK_INT16:
            if (up ? c->u16 >= 65534 : c->u16 == 0) return false;
            c->u16 = static_cast<std::uint16_t>(up ? c->u16 + 1 : c->u16 - 1);
            if (now) set_int(now, c->u16);
            return true;
        case OK_DOUBLE:
            c->dbl += up ? 1.0 : -1.0;
            if (now) set_double(now, c->dbl);
            return true;
        default: return false;
    }
}

// The two top records as values (see take_value), or false.
VOK_HOT bool top_two_values(ValueRecord*& l, ValueRecord*& r) {
    RpnState& m = rpn_state;
    if (m.depth < 2) return false;
    r = m.stack[m.depth - 1];
    l = m.stack[m.depth - 2];
    return take_value(l) && take_value(r);
}

// ---- the number rules, shared with the general operators ----

template <class R>
VOK_HOT bool num_is_int(const R* r) { return r->subtype == kNumInt; }
template <class R>
VOK_HOT double num_value(const R* r) { return num_is_int(r) ? static_cast<double>(r->v.i16) : r->v.dbl; }

// The number of a routine's argument operand that is a value record holding a number (what a
// call hands over for an expression such as STR(i * 7, 8)'s first): true with d set. False
// for any other operand, which the general reader (lib_arg_double) takes with its errors.
// value_acc is not loaded: only for a routine that reads no accumulator afterwards.
VOK_HOT bool number_record(const std::uint8_t* op, double& d) {
    if (op[0] != OK_VALUE) return false;
    const auto* r = reinterpret_cast<const ValueRecord*>(op);
    if (r->type != VT_NUM || (r->subtype != kNumInt && r->subtype != kNumDouble)) return false;
    d = num_value(r);
    return true;
}

// fmod(x, y). Two whole numbers below 2^53 (the common a % b) take the integer remainder,
// which is the same number (the sign of x, a zero as signed as x), without fmod's loop.
VOK_HOT double num_rem(double x, double y) {
    constexpr double kWhole = 9007199254740992.0;   // 2^53
    if (y != 0 && x > -kWhole && x < kWhole && y > -kWhole && y < kWhole) {
        const auto a = static_cast<std::int64_t>(x), b = static_cast<std::int64_t>(y);
        if (static_cast<double>(a) == x && static_cast<double>(b) == y) {
            const std::int64_t m = a % b;
            return m != 0 ? static_cast<double>(m) : std::copysign(0.0, x);
        }
    }
    return std::fmod(x, y);
}

// l op r on two NUM records, the result in l. Numbers stay 16-bit integers only while the
// operation keeps them whole and in range; a negative result is always a double, and no
// integer is ever divided by zero.
template <class R>
VOK_HOT void num_binop(BinOp op, R* l, const R* r) {
    const bool ints = num_is_int(l) && num_is_int(r);
    const std::uint32_t a = l->v.i16, b = r->v.i16;
    switch (op) {
        case BinOp::Add:
            if (ints && a < 32768 && b < 32768) return set_int(l, a + b);
            return set_double(l, num_value(l) + num_value(r));
        case BinOp::Sub:
            if (ints && a > b) return set_int(l, a - b);
            return set_double(l, num_value(l) - num_value(r));
        case BinOp::Mul:
            if (ints) {
                const std::uint64_t p = std::uint64_t{a} * b;
                if (p <= 65535) return set_int(l, static_cast<std::uint32_t>(p));
                return set_double(l, static_cast<double>(p));
            }
            return set_double(l, num_value(l) * num_value(r));
        case BinOp::Div:
            if (ints && b != 0 && a % b == 0) return set_int(l, a / b);
            return set_double(l, num_value(l) / num_value(r));
        case BinOp::Exp: return set_double(l, std::pow(num_value(l), num_value(r)));
        case BinOp::Rem: return set_double(l, num_rem(num_value(l), num_value(r)));
        case BinOp::Unv: return;
    }
}

// num_binop for an operator known only when it runs, the common + and - as constants: their
// arithmetic inline, without the operator's switch.
template <class R>
VOK_HOT void num_op(BinOp op, R* l, const R* r) {
    if (op == BinOp::Add) num_binop(BinOp::Add, l, r);
    else if (op == BinOp::Sub) num_binop(BinOp::Sub, l, r);
    else num_binop(op, l, r);
}

// -1, 0 or 1 for two NUM records: two integers as unsigned 16-bit values, otherwise as
// doubles (NaN compares greater).
template <class R>
VOK_HOT int num_compare(const R* l, const R* r) {
    if (num_is_int(l) && num_is_int(r)) return (l->v.i16 > r->v.i16) - (l->v.i16 < r->v.i16);
    const double a = num_value(l), b = num_value(r);
    return a < b ? -1 : a == b ? 0 : 1;
}

// The flags a compare's result c (-1, 0 or 1: less, equal, greater) leaves, read from a table:
// one load instead of the tests of c.
VOK_HOT std::uint8_t compare_flags_of(int c) {
    static constexpr std::uint8_t kFlagsOf[3] = {kFlagLess, kFlagEqual, 0};
    return kFlagsOf[c + 1];
}

// ---- operations ----

inline bool ldv(const std::uint8_t* op) {
    if (op[0] < OK_ALIASED || op[0] > OK_BYREF) return false;
    ValueRecord* r = new_record(VT_VAR);
    if (!r) return false;
    r->ptr = const_cast<std::uint8_t*>(op);
    return true;
}

inline bool ldi(std::uint16_t v) {
    ValueRecord* r = new_record(VT_NUM);
    if (!r) return false;
    r->v.i16 = v;
    return true;
}

// A binary operator (not concatenation) on two numbers.
VOK_HOT bool arith(BinOp op) {
    RpnState& m = rpn_state;
    if (m.depth < 2) return false;
    ValueRecord* r = m.stack[m.depth - 1];
    ValueRecord* l = m.stack[m.depth - 2];
    // Two numbers already (results of calls or operators) need no loading.
    if ((l->type != VT_NUM || r->type != VT_NUM) &&
        (!top_two_values(l, r) || l->type != VT_NUM || r->type != VT_NUM))
        return false;
    num_op(op, l, r);
    --rpn_state.depth;
    free_plain(r);
    return true;
}

// = and == of two numbers or two logicals (they differ only for texts).
inline bool compare() {
    ValueRecord *l, *r;
    if (!top_two_values(l, r)) return false;
    int c;
    if (l->type == VT_NUM && r->type == VT_NUM) c = num_compare(l, r);
    else if (l->type == VT_LOG && r->type == VT_LOG) c = (l->v.log != 0) - (r->v.log != 0);
    else return false;
    rpn_state.compare_flags = compare_flags_of(c);
    rpn_state.depth -= 2;
    free_plain(r);
    free_plain(l);
    return true;
}

// The truth test of a logical on top (CMPT pops it, CMPTX keeps it).
inline bool test_logical(bool pop) {
    RpnState& m = rpn_state;
    if (m.depth < 1) return false;
    ValueRecord* t = m.stack[m.depth - 1];
    if (!take_value(t) || t->type != VT_LOG) return false;
    rpn_state.compare_flags = t->v.log ? kFlagEqual : kFlagLess;
    if (pop) {
        --m.depth;
        free_plain(t);
    }
    return true;
}

// The assignment of a number or a logical to an existing variable or element with a plain
// cell.
inline bool assign(bool keep) {
    RpnState& m = rpn_state;
    if (m.depth < 2) return false;
    ValueRecord* value = m.stack[m.depth - 1];
    ValueRecord* target = m.stack[m.depth - 2];
    if (target->type != VT_VAR || target->scratch) return false;
    if (value->type != VT_NUM && value->type != VT_LOG) return false;
    VarCell* c = var_quick_cell(target->ptr, true);
    if (!c || !cell_plain(c)) return false;
    cell_store(c, *value);
    --m.depth;
    if (keep) m.stack[m.depth - 1] = value;
    else free_plain(value);
    if (!keep) --m.depth;
    free_plain(target);
    return true;
}

// TOSTK of a value: the top record moves to the list of records handed to the called
// routine, and the caller pushes its address on the argument stack. A VAR naming a number or
// a logical becomes that value first, as the general path makes it; any other VAR (an
// array, a reference passed with @, a text) is left to the general path.
inline ValueRecord* tostk_value() {
    RpnState& m = rpn_state;
    if (m.depth < 1 || m.tostk_n >= kValueStackSize) return nullptr;
    ValueRecord* r = m.stack[m.depth - 1];
    if (r->type == VT_VAR && (r->ptr[0] == OK_BYREF || !take_value(r))) return nullptr;
    --m.depth;
    m.tostk[m.tostk_n++] = r;
    return r;
}

// A handed record POPSTK may give back as it is: an empty entry, or one that owns nothing
// (numbers, logicals, dates, borrowed texts, VARs without a copy of their reference).
VOK_HOT bool handed_plain(const ValueRecord* r) { return !r || !(r->owned || (r->type == VT_VAR && r->scratch)); }
VOK_HOT void handed_free(ValueRecord* r) {
    if (r && r->type != VT_FREE) free_plain(r);
}

// POPSTK of n plain handed records; false, having freed nothing, when any is not plain.
inline bool popstk_plain(int n) {
    RpnState& m = rpn_state;
    if (n == 1 && m.tostk_n > 0) {   // the one argument of a call, without the loops
        if (!handed_plain(m.tostk[m.tostk_n - 1])) return false;
        handed_free(m.tostk[--m.tostk_n]);
        if (m.tostk_held > m.tostk_n) m.tostk_held = m.tostk_n;
        return true;
    }
    if (n < 0 || n > m.tostk_n) return false;
    ValueRecord** first = &m.tostk[m.tostk_n - n];
    for (int i = 0; i < n; ++i)
        if (!handed_plain(first[i])) return false;
    for (int i = n - 1; i >= 0; --i) handed_free(first[i]);   // the most recent first
    m.tostk_n -= n;
    if (m.tostk_held > m.tostk_n) m.tostk_held = m.tostk_n;
    return true;
}

// ++ and -- of a counter named by the VAR on top (the pre forms: keep leaves the VAR on the
// stack as the expression's value).
inline bool step(bool up, bool keep) {
    RpnState& m = rpn_state;
    if (m.depth < 1) return false;
    ValueRecord* v = m.stack[m.depth - 1];
    if (v->type != VT_VAR || (!keep && v->scratch)) return false;
    if (!cell_step(var_quick_cell(v->ptr), up)) return false;
    if (!keep) {
        --m.depth;
        free_plain(v);
    }
    return true;
}

}  // namespace vok::rpn_fast
