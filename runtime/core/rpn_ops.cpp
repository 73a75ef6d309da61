// Operators of the expression machine.
#include "runtime/core/rpn_ops.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/varstore.h"
#include "runtime/core/date_text.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"

namespace vok {

namespace {

// ---- messages ----

constexpr const char* kUnknownType = "<}";

// What an empty text result points at.
struct RpnOpsLocal {
    std::uint8_t empty_text[1] = {0};
};
RpnOpsLocal g;

[[noreturn]] void type_conflict(const ValueRecord* l, char op, const ValueRecord* r) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s %c %s", value_type_name(l->type), op, value_type_name(r->type));
    rt_error_text(ERR_TYPE_CONFLICT, buf);
}

[[noreturn]] void bad_operand(const ValueRecord* v, const char* what) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s : %s", v ? value_type_name(v->type) : kUnknownType, what);
    rt_error_text(ERR_ARG_TYPE, buf);
}

// ---- records ----

// The two operands of a binary operator: the left below the top.
void need(int n) {
    if (rpn_state.depth < n) rt_error(ERR_RPN_UNDERFLOW);
}

using rpn_fast::num_value;
using rpn_fast::set_double;
using rpn_fast::set_int;
bool is_int(const ValueRecord* r) { return rpn_fast::num_is_int(r); }

// A VAR record becomes the value it names, texts borrowed from the variable. A date in a
// variable found without search (a date counted from, as in d + n) is copied at once, by the
// same look at the variable that takes a number.
void resolve(ValueRecord* r) {
    if (!rpn_fast::take_value<true>(r)) load_value(r, kLoadBorrow);
}

// A record that may own a text gives it up before it holds another type.
void drop_text(ValueRecord* r) {
    if ((r->type == VT_CHR || r->type == VT_BIN) && r->owned) wslot_free(r->wslot);
    r->owned = 0;
    r->wslot = kNoWslot;
    r->ptr = nullptr;
    r->length = 0;
    r->capacity = 0;
}

void swap_text(ValueRecord* a, ValueRecord* b) {
    std::swap(a->owned, b->owned);
    std::swap(a->length, b->length);
    std::swap(a->wslot, b->wslot);
    std::swap(a->capacity, b->capacity);
    std::swap(a->ptr, b->ptr);
}

// Builds left + right into the left record, with the least copying: in the left record's own
// string when it has room, else in the right record's (the two then exchange their texts),
// else in a new string. With trim (text subtraction) the left text's trailing blanks move
// behind the right text.
void concat(ValueRecord* l, const std::uint8_t* rp, std::int32_t rl_in, ValueRecord* r, bool trim) {
    const std::uint32_t ll = l->length > 0 ? static_cast<std::uint32_t>(l->length) : 0;
    const std::uint32_t rl = rl_in > 0 ? static_cast<std::uint32_t>(rl_in) : 0;
    std::uint32_t keep = ll;
    if (trim)
        while (keep > 0 && l->ptr[keep - 1] == ' ') --keep;
    const std::uint32_t blanks = ll - keep;
    const std::uint64_t total64 = static_cast<std::uint64_t>(ll) + rl;
    if (total64 >= kMaxConcat) rt_error(ERR_TOO_LONG);
    const std::uint32_t total = static_cast<std::uint32_t>(total64);
    if (total == 0) {
        drop_text(l);
        l->type = VT_CHR;
        l->ptr = g.empty_text;
        return;
    }
    std::uint8_t* dst;
    if (l->owned && l->capacity >= total) {
        dst = l->ptr;
        std::memmove(dst + keep, rp, rl);
    } else if (r && r->owned && rp == r->ptr && r->capacity > total) {
        dst = r->ptr;
        std::memmove(dst + keep, dst, rl);
        std::memcpy(dst, l->ptr, keep);
        swap_text(l, r);
    } else {
        WslotBlock b = wslot_new(total);
        std::memcpy(b.ptr, l->ptr, keep);
        std::memcpy(b.ptr + keep, rp, rl);
        if (l->owned) wslot_free(l->wslot);
        l->owned = 1;
        l->wslot = b.handle;
        l->capacity = b.capacity;
        l->ptr = b.ptr;
        dst = b.ptr;
    }
    if (blanks > 0) std::memset(dst + keep + rl, ' ', blanks);
    if (l->capacity > total) dst[total] = 0;
    l->type = VT_CHR;
    l->length = static_cast<std::int32_t>(total);
}

void date_shift(ValueRecord* l, double days) {
    char out[kDateLen];
    date_add_days(reinterpret_cast<const char*>(l->v.bytes), days, out);
    std::memcpy(l->v.bytes, out, kDateLen);
}

long day_number_of(const ValueRecord* r) { return date_day_number(reinterpret_cast<const char*>(r->v.bytes)); }

void arith(BinOp op, ValueRecord* l, ValueRecord* r) {
    static constexpr char kOpChar[] = {'+', '-', '*', '/', '^', '%'};
    const char opc = kOpChar[static_cast<int>(op)];
    if (op != BinOp::Unv && l->type == VT_NUM && r->type == VT_NUM) return rpn_fast::num_binop(op, l, r);
    switch (op) {
        case BinOp::Add:
            if (l->type == VT_CHR && r->type == VT_CHR) return concat(l, r->ptr, r->length, r, false);
            if (l->type == VT_DAT && r->type == VT_NUM) return date_shift(l, num_value(r));
            if (l->type == VT_DAT && r->type == VT_DAT)
                return set_double(l, static_cast<double>(day_number_of(l) + day_number_of(r)));
            break;
        case BinOp::Sub:
            if (l->type == VT_CHR && r->type == VT_CHR) return concat(l, r->ptr, r->length, r, true);
            if (l->type == VT_DAT && r->type == VT_NUM) return date_shift(l, -num_value(r));
            if (l->type == VT_DAT && r->type == VT_DAT)
                return set_double(l, static_cast<double>(day_number_of(l) - day_number_of(r)));
            break;
        default:
            break;
    }
    type_conflict(l, opc, r);
}

// Concatenation of any two values as texts.
void unv(ValueRecord* l, ValueRecord* r) {
    if (l->type != VT_CHR) {
        std::int32_t n = 0;
        const char* t = value_to_text(reinterpret_cast<const std::uint8_t*>(l), &n);
        drop_text(l);
        l->type = VT_CHR;
        if (n > 0) {
            // The text may be the shared buffer: the left record gets its own copy first.
            WslotBlock b = wslot_new(static_cast<std::uint32_t>(n));
            std::memcpy(b.ptr, t, static_cast<std::size_t>(n));
            l->owned = 1;
            l->wslot = b.handle;
            l->capacity = b.capacity;
            l->ptr = b.ptr;
            l->length = n;
        } else {
            l->ptr = g.empty_text;
        }
    }
    if (r->type == VT_CHR) return concat(l, r->ptr, r->length, r, false);
    std::int32_t n = 0;
    const char* t = value_to_text(reinterpret_cast<const std::uint8_t*>(r), &n);
    concat(l, reinterpret_cast<const std::uint8_t*>(t), n, nullptr, false);
}

// ---- the binary routines ----

void binary(BinOp op) {
    need(2);
    ValueRecord* r = rpn_state.stack[rpn_state.depth - 1];
    ValueRecord* l = rpn_state.stack[rpn_state.depth - 2];
    resolve(l);
    resolve(r);
    rpn_binop(op, l, r);
    pop_kxrpn();
}

// ---- appends ----

// Appends the text record r to the text of cell c in place (cell_append_text), as long as the
// result stays below the longest concatenation; false, changing nothing, otherwise: the
// general path then builds the text and raises what it raises.
bool append_to_cell(VarCell* c, const ValueRecord* r) {
    return r->type == VT_CHR && append_text_to_cell(c, r->ptr, r->length);
}

// A name reference whose cell the quick lookups find (no element, alias or name text).
bool plain_name_ref(const std::uint8_t* ref) { return ref[0] == OK_NAME || ref[0] == OK_MEMVAR || ref[0] == OK_BYREF; }

// ---- comparisons ----


enum class CmpRule { Set, Id, Dollar };

int compare_records(ValueRecord* l, ValueRecord* r, CmpRule rule) {
    if (l->type == VT_CHR && r->type == VT_CHR) {
        if (rule == CmpRule::Dollar) return text_contained(l->ptr, l->length, r->ptr, r->length) ? 0 : 1;
        if (rule == CmpRule::Id) return text_compare_id(l->ptr, l->length, r->ptr, r->length);
        return text_compare_set(l->ptr, l->length, r->ptr, r->length, set_state.on(SET_EXACT));
    }
    int c;
    if (l->type == VT_LOG && r->type == VT_LOG) {
        c = (l->v.log != 0) - (r->v.log != 0);
    } else if (l->type == VT_NUM && r->type == VT_NUM) {
        c = rpn_fast::num_compare(l, r);
    } else if (l->type == VT_DAT && r->type == VT_DAT) {
        // A date that begins with a blank counts as "00000000".
        const char* a = l->v.bytes[0] == ' ' ? "00000000" : reinterpret_cast<const char*>(l->v.bytes);
        const char* b = r->v.bytes[0] == ' ' ? "00000000" : reinterpret_cast<const char*>(r->v.bytes);
        const int m = std::memcmp(a, b, kDateLen);
        c = (m > 0) - (m < 0);
    } else {
        // Named by kind, as the variables' cells are: a variable still a VAR here holds an
        // array, which has no type name.
        char buf[64];
        auto name = [](const ValueRecord* v) { return v->type == VT_VAR ? kUnknownType : value_type_name(v->type); };
        std::snprintf(buf, sizeof buf, "%s = %s", name(l), name(r));
        rt_error_text(ERR_TYPE_CONFLICT, buf);
    }
    if (rule == CmpRule::Dollar) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s : '$'", kUnknownType);
        rt_error_text(ERR_ARG_TYPE, buf);
    }
    return c;
}

void compare(CmpRule rule) {
    need(2);
    ValueRecord* r = rpn_at(0);
    ValueRecord* l = rpn_at(1);
    resolve(l);
    resolve(r);
    rpn_state.compare_flags = rpn_fast::compare_flags_of(compare_records(l, r, rule));
    pop_kxrpn();
    pop_kxrpn();
}

// The logical on top for the truth tests.
bool top_logical() {
    need(1);
    ValueRecord* t = top_kxrpn();
    resolve(t);
    if (t->type != VT_LOG) bad_operand(t, "'? LOG'");
    return t->v.log != 0;
}

// ---- increments ----

// The memory variable that the VAR record on top names.
VarCell* memvar_of(ValueRecord* v) {
    if (v->type != VT_VAR) rt_error(ERR_NOT_VARIABLE);
    const std::uint8_t* ref = v->ptr;
    if (VarCell* c = var_quick_cell(ref)) return c;   // as var_find finds it
    if (var_find(ref) != 1) rt_error(ERR_UNDEFINED_VAR, ref);   // a field or an undefined name
    return operand_state.value_acc.cell;
}

void push_cell_value(const VarCell* c) {
    switch (c->kind) {
        case OK_INT8: pshb_kxrpn(c->bytes[0]); break;
        case OK_INT16: pshi_kxrpn(c->u16); break;
        case OK_DOUBLE: pshf_kxrpn(c->dbl); break;
        default: pshd_kxrpn(c->bytes); break;
    }
}

void step_variable(bool up, bool post, bool keep) {
    need(1);
    ValueRecord* v = top_kxrpn();
    VarCell* c = memvar_of(v);
    const std::uint8_t* ref = v->ptr;
    const bool steppable = c->length >= 0 && (c->kind == OK_INT8 || c->kind == OK_INT16 || c->kind == OK_DOUBLE || c->kind == OK_DATE);
    if (!steppable) rt_error(ERR_ARG_TYPE, ref);
    if (post && keep) {
        push_cell_value(c);   // the old value takes the VAR's place
        swap_kxrpn();
        pop_kxrpn();
    } else if (!keep) {
        pop_kxrpn();
    }
    auto make_u16 = [&](std::uint32_t x) {
        if (!cell_reshape(c, OK_INT16, 2)) rt_error(ERR_NO_MEMORY);
        c->u16 = static_cast<std::uint16_t>(x);
    };
    auto make_double = [&](double x) {
        if (!cell_reshape(c, OK_DOUBLE, 8)) rt_error(ERR_NO_MEMORY);
        c->dbl = x;
    };
    switch (c->kind) {
        case OK_INT8: {
            const unsigned x = c->bytes[0];
            if (up) {
                if (x >= 254) make_u16(x + 1);
                else c->bytes[0] = static_cast<std::uint8_t>(x + 1);
            } else {
                if (x == 0) make_double(-1.0);
                else c->bytes[0] = static_cast<std::uint8_t>(x - 1);
            }
            break;
        }
        case OK_INT16: {
            const unsigned x = c->u16;
            if (up) {
                if (x >= 65534) make_double(static_cast<double>(x) + 1.0);
                else c->u16 = static_cast<std::uint16_t>(x + 1);
            } else {
                if (x == 0) make_double(-1.0);
                else c->u16 = static_cast<std::uint16_t>(x - 1);
            }
            break;
        }
        case OK_DOUBLE:
            c->dbl += up ? 1.0 : -1.0;
            break;
        default: {   // a date, one day on or back
            char out[kDateLen];
            date_add_days(reinterpret_cast<const char*>(c->bytes), up ? 1.0 : -1.0, out);
            std::memcpy(c->bytes, out, kDateLen);
            break;
        }
    }
}

// ---- compound assignment ----

void compound(BinOp op) {
    need(2);
    ValueRecord* v = rpn_at(1);
    if (v->type != VT_VAR) rt_error(ERR_NOT_VARIABLE);
    const std::uint8_t* ref = v->ptr;
    const int found = var_find(ref);
    if (found == 0) rt_error(ERR_UNDEFINED_VAR, ref);
    if (found == 2) rt_error(ERR_NOT_MEMVAR, ref);
    VarCell* target = operand_state.value_acc.cell;

    ValueRecord* r = rpn_pop();
    // When the right operand reads the same variable, the variable's text is copied rather
    // than taken over, so that the right operand's bytes stay where they are.
    bool same = false;
    if (r->type == VT_VAR && var_find(r->ptr) == 1) same = operand_state.value_acc.cell == target;
    resolve(r);
    // A text appended to a text in a heap block grows the block in place.
    if (op == BinOp::Add && append_to_cell(target, r)) {
        rpn_free(r);
        operand_state.value_acc.cell = target;
        return;
    }

    ValueRecord* x = rpn_new(VT_VAR);
    rpn_pop();
    x->ptr = const_cast<std::uint8_t*>(ref);
    load_value(x, kLoadMemvar | (same ? 0 : kLoadTake));
    if (x->type == VT_VAR) {   // an array: no operator applies
        rpn_free(x);
        rpn_free(r);
        rt_error(ERR_RPN_TYPE);
    }
    rpn_binop(op, x, r);
    rpn_free(r);

    switch (x->type) {
        case VT_CHR:
            if (x->owned) {
                wslot_to_var(ref, x->wslot, x->length);
                x->owned = 0;
                x->wslot = kNoWslot;
            } else {
                var_store_text(x->ptr, ref, x->length);
            }
            break;
        case VT_NUM:
            if (is_int(x)) cell_make(ref, OK_INT16, 2)->u16 = x->v.i16;
            else cell_make(ref, OK_DOUBLE, 8)->dbl = x->v.dbl;
            break;
        case VT_DAT:
            std::memcpy(cell_data(cell_make(ref, OK_DATE, 8)), x->v.bytes, kDateLen);
            break;
        default:
            rpn_free(x);
            rt_error(ERR_RPN_TYPE);
    }
    rpn_free(x);
}

}  // namespace

// ---- exported helpers ----

bool append_text_to_cell(VarCell* c, const std::uint8_t* p, std::int32_t length) {
    if (c->kind != OK_TEXTZ || c->length < 0) return false;
    const std::uint32_t n = length > 0 ? static_cast<std::uint32_t>(length) : 0;
    if (std::uint64_t{static_cast<std::uint32_t>(c->length)} + n >= kMaxConcat) return false;
    return cell_append_text(c, p, n);
}

bool append_assign_kxrpn() {
    RpnState& m = rpn_state;
    if (m.depth < 3) return false;
    ValueRecord* r = m.stack[m.depth - 1];
    ValueRecord* l = m.stack[m.depth - 2];
    ValueRecord* t = m.stack[m.depth - 3];
    if (t->type != VT_VAR || l->type != VT_VAR || t->scratch || l->scratch) return false;
    if (!plain_name_ref(t->ptr) || !plain_name_ref(l->ptr)) return false;
    // The left operand must read the very cell the assignment writes (a field that comes
    // first, a name without a variable: no cell here, the general path decides).
    VarCell* c = var_name_cell(l->ptr);
    if (!c || c->kind != OK_TEXTZ || c->storage != kStoreHeap || c != var_name_cell(t->ptr, true)) return false;
    // The operands become values as the operator makes them; the left one then borrows the
    // cell's text, and the operator's routine, should the append not apply, finds them so.
    resolve(l);
    resolve(r);
    if (l->type != VT_CHR || l->owned || l->ptr != c->blk.ptr || l->length != c->length) return false;
    if (!append_to_cell(c, r)) return false;
    m.depth -= 3;
    rpn_free(r);
    rpn_free(l);
    rpn_free(t);
    operand_state.value_acc.cell = c;
    return true;
}

const char* kind_type_name(std::uint8_t kind) { return value_type_name(value_type_of_kind(kind)); }

int text_compare_set(const std::uint8_t* a, std::int32_t la_in, const std::uint8_t* b, std::int32_t lb_in, bool exact) {
    std::uint32_t la = text_length_of(la_in), lb = text_length_of(lb_in);
    if (exact) {
        while (la > 0 && a[la - 1] == ' ') --la;
        while (lb > 0 && b[lb - 1] == ' ') --lb;
        return text_prefix_then_length(a, la, b, lb);
    }
    if (lb == 0) return 0;
    if (lb <= la) {
        const int m = std::memcmp(a, b, lb);
        return (m > 0) - (m < 0);
    }
    const int m = la ? std::memcmp(a, b, la) : 0;
    if (m == 0) return -1;   // the left text is a prefix of the longer right one
    return m < 0 ? -1 : 1;
}

bool text_contained(const std::uint8_t* a, std::int32_t la_in, const std::uint8_t* b, std::int32_t lb_in) {
    const std::uint32_t la = text_length_of(la_in), lb = text_length_of(lb_in);
    if (la == 0) return true;
    if (la > lb) return false;
    if (la == 1) return std::memchr(b, a[0], lb) != nullptr;
    for (std::uint32_t i = 0; i + la <= lb; ++i)
        if (b[i] == a[0] && std::memcmp(b + i, a, la) == 0) return true;
    return false;
}

void date_add_days(const char* d8, double days, char* out8) {
    // Truncated toward zero and held within what any date can move (more than 10,000
    // years either way gives one of the two ends anyway).
    double t = std::trunc(days);
    if (!(t == t)) t = 0;   // NaN moves nothing
    if (t > 1e8) t = 1e8;
    if (t < -1e8) t = -1e8;
    long d = date_day_number(d8) + static_cast<long>(t);
    date_from_day_number(d < 0 ? 0 : d, out8);
}

void rpn_binop(BinOp op, ValueRecord* left, ValueRecord* right) {
    if (op == BinOp::Unv) return unv(left, right);
    arith(op, left, right);
}

// ---- routines ----

void rtn_ADD_KXRPN(const VWord*) { binary(BinOp::Add); }
void rtn_SUB_KXRPN(const VWord*) { binary(BinOp::Sub); }
void rtn_MUL_KXRPN(const VWord*) { binary(BinOp::Mul); }
void rtn_DIV_KXRPN(const VWord*) { binary(BinOp::Div); }
void rtn_EXP_KXRPN(const VWord*) { binary(BinOp::Exp); }
void rtn_REM_KXRPN(const VWord*) { binary(BinOp::Rem); }
void rtn_UNV_KXRPN(const VWord*) { binary(BinOp::Unv); }

void rtn_NEG_KXRPN(const VWord*) {
    need(1);
    ValueRecord* t = top_kxrpn();
    resolve(t);
    if (t->type == VT_LOG) {
        t->v.log = t->v.log ? 0 : 1;
    } else if (t->type == VT_NUM) {
        set_double(t, -num_value(t));
    } else {
        bad_operand(t, "'NOT'");
    }
}

void rtn_PRINCL_KXRPN(const VWord*) { step_variable(true, false, true); }
void rtn_PRINCR_KXRPN(const VWord*) { step_variable(true, false, false); }
void rtn_PRDECL_KXRPN(const VWord*) { step_variable(false, false, true); }
void rtn_PRDECR_KXRPN(const VWord*) { step_variable(false, false, false); }
void rtn_PSINCL_KXRPN(const VWord*) { step_variable(true, true, true); }
void rtn_PSINCR_KXRPN(const VWord*) { step_variable(true, true, false); }
void rtn_PSDECL_KXRPN(const VWord*) { step_variable(false, true, true); }
void rtn_PSDECR_KXRPN(const VWord*) { step_variable(false, true, false); }

void rtn_CPADD_KXRPN(const VWord*) { compound(BinOp::Add); }
void rtn_CPSUB_KXRPN(const VWord*) { compound(BinOp::Sub); }
void rtn_CPMUL_KXRPN(const VWord*) { compound(BinOp::Mul); }
void rtn_CPDIV_KXRPN(const VWord*) { compound(BinOp::Div); }
void rtn_CPEXP_KXRPN(const VWord*) { compound(BinOp::Exp); }
void rtn_CPREM_KXRPN(const VWord*) { compound(BinOp::Rem); }
void rtn_CPUNV_KXRPN(const VWord*) { compound(BinOp::Unv); }

void rtn_CMP_KXRPN(const VWord*) { compare(CmpRule::Set); }
void rtn_CMPID_KXRPN(const VWord*) { compare(CmpRule::Id); }
void rtn_CMPDOL_KXRPN(const VWord*) { compare(CmpRule::Dollar); }

void rtn_CMPZR_KXRPN(const VWord*) {
    need(1);
    ValueRecord* t = top_kxrpn();
    resolve(t);
    if (t->type != VT_NUM) bad_operand(t, "'? LOG'");
    const double v = num_value(t);
    rpn_state.compare_flags = v == 0 ? kFlagEqual : (v < 0 ? kFlagLess : 0);
    pop_kxrpn();
}

void rtn_CMPT_KXRPN(const VWord*) {
    const bool t = top_logical();
    rpn_state.compare_flags = t ? kFlagEqual : kFlagLess;
    pop_kxrpn();
}

void rtn_CMPTX_KXRPN(const VWord*) {
    rpn_state.compare_flags = top_logical() ? kFlagEqual : kFlagLess;
}

}  // namespace vok
