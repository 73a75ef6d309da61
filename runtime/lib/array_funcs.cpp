// Array built-ins: size queries, filling, inserting and deleting rows, searching, sorting,
// copying and reshaping, over the array operations of runtime/core/arrays.h. Each reads its
// arguments through the operand readers, addresses the array through the reference it was
// given (a name, or an element reference that addresses a row) and pushes one result.
// Positions count from 1 in the language (0 counts as 1) and from 0 inside.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/sort.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/date_text.h"
#include "runtime/core/name_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/array_refs.h"
#include "runtime/lib/array_tables.h"
#include "runtime/lib/directories.h"
#include "runtime/lib/numbers.h"
#include "runtime/lib/strings.h"

namespace vok {

namespace {

// ---- arguments ----

// A position argument: 0 counts as 1.
std::int64_t position_arg(const VWord* args, unsigned i, std::int64_t dflt) {
    // Negative positions pass through unchanged, so callers still have to test for less than 1.
    const std::int64_t v = lib_arg_int(args, i, dflt);
    return v == 0 ? 1 : v;
}

// The element cell of logical position i (from 0) of the level, stepping by its row width.
VarCell* level_cell(const ArrayLevel& l, std::uint32_t i) { return l.desc->element(l.base + i * l.stride); }

void load_cell(VarCell* c) {
    // The value lands in the shared value_acc and replaces what was there; a caller must take what
    // it needs before the next load.
    operand_state.value_acc.cell = c;
    cell_load();
}

// Copies one element cell's value into another element cell.
void copy_cell(VarCell* from, VarCell* to) {
    load_cell(from);
    arr_store_acc(to);
}

// The array a name text names: its descriptor, or nullptr when the text names no array.
ArrayDesc* named_array(const std::uint8_t* op, std::uint8_t* ref) {
    const TextArg t = arg_text(op);
    if (t.length > kNameTextMax) rt_error(ERR_PARAM_TYPE, op);
    // A negative length is read as an empty text. The caller's ref must have room for
    // kParsedRefSize bytes.
    if (!parse_name_text(t.data, static_cast<std::size_t>(std::max(t.length, 0)), ref)) return nullptr;
    // The order matters: cell_find leaves the cell it found in value_acc, and the kind test and
    // the line below read it from there.
    if (ref[0] == OK_ALIASED || !cell_find(ref) || operand_state.value_acc.cell->kind != OK_NAMETEXT) return nullptr;
    return static_cast<ArrayDesc*>(operand_state.value_acc.cell->array);
}

void name_ref_from_text(const std::uint8_t* op, std::uint8_t* ref) {
    const TextArg t = arg_text(op);
    if (t.length < 0 || t.length > kNameTextMax) rt_error(ERR_PARAM_TYPE, op);
    // The text is interned as it stands, without parsing and without looking for a variable, so
    // the name need not exist yet. The reference is the kind byte followed by the symbol number in
    // four bytes.
    ref[0] = OK_NAME;
    wr32(ref + 1, sym_intern_n(t.data, static_cast<std::size_t>(t.length)));
}

// Pushes the value in value_acc as a result of its own (texts copied; NIL as .F.).
void push_acc_copy() {
    const ValueAcc& a = operand_state.value_acc;
    switch (a.kind) {
    case OK_INT8: pshnum_kxrpn(a.u8); break;
    case OK_INT16: pshnum_kxrpn(a.u16); break;
    case OK_DOUBLE: pshf_kxrpn(a.dbl); break;
    case OK_TEXTZ: pshc_kxrpn(a.data, a.length); break;
    case OK_LOGICAL: pshl_kxrpn(a.data[0]); break;
    case OK_DATE: pshd_kxrpn(a.data); break;
    case OK_PROCREF: pshp_kxrpn(a.data); break;
    case OK_DATETIME: psht_kxrpn(a.data); break;
    case OK_BINARY: pshbin_kxrpn(a.data, a.length); break;
    case OK_NULL: pshn_kxrpn(); break;
    // Kinds without a case, OK_NIL and OK_NAMETEXT among them, end here.
    default: pshfalse_kxrpn(); break;
    }
}

// ---- values compared by ASCAN and ASORT ----

struct Value {
    // Numbers of every width sit in number and leave bytes empty; the other kinds use bytes. The
    // bytes are a copy, so a Value outlives the next load into value_acc.
    std::uint8_t kind = OK_NIL;
    double number = 0;
    std::string bytes;
};

Value acc_value() {
    Value v;
    const ValueAcc& a = operand_state.value_acc;
    v.kind = a.kind;
    switch (a.kind) {
    case OK_INT8: v.number = a.u8; break;
    case OK_INT16: v.number = a.u16; break;
    case OK_DOUBLE: v.number = a.dbl; break;
    // Reduced to 0 or 1, so two true values with different nonzero bytes still compare equal.
    case OK_LOGICAL: v.bytes.assign(1, static_cast<char>(a.data[0] ? 1 : 0)); break;
    case OK_DATE: v.bytes.assign(reinterpret_cast<const char*>(a.data), 8); break;
    default:
        // An empty value, or one without data, keeps the empty string and its kind.
        if (a.length > 0 && a.data) v.bytes.assign(reinterpret_cast<const char*>(a.data), static_cast<std::size_t>(a.length));
        break;
    }
    return v;
}

bool is_number(std::uint8_t k) { return k == OK_INT8 || k == OK_INT16 || k == OK_DOUBLE; }

// ASCAN's match of an element against the searched value.
bool scan_match(const Value& want, const Value& el, bool exact_arg) {
    // Numbers compare by value whatever their width, so an OK_INT8 5 matches an OK_DOUBLE 5.0. A
    // number never matches another kind.
    if (is_number(want.kind)) return is_number(el.kind) && want.number == el.number;
    if (want.kind == OK_DATE || want.kind == OK_LOGICAL) return el.kind == want.kind && el.bytes == want.bytes;
    // Past this line both are texts; a wanted value of a remaining kind, such as NIL, matches
    // nothing.
    if (want.kind != OK_TEXTZ || el.kind != OK_TEXTZ) return false;
    // The argument overrides the SET_EXACT setting and counts trailing blanks: "AB " does not
    // match "AB".
    if (exact_arg) return el.bytes == want.bytes;
    // With SET_EXACT off the wanted text need only begin the element: "SM" finds "SMITH", but
    // "SMITH" does not find "SM". An empty wanted text matches the first text element met.
    if (!set_state.b[SET_EXACT]) return want.bytes.empty() || el.bytes.compare(0, want.bytes.size(), want.bytes) == 0;
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // result is empty.
    auto trimmed = [](const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); };
    return trimmed(el.bytes) == trimmed(want.bytes);
}

// ASORT's order: text < logical < date < number; numbers by value, the others on the
// common prefix of their bytes, a shorter value with an equal prefix being less and a
// longer one counting as equal.
int sort_class(std::uint8_t k) {
    if (is_number(k)) return 3;
    if (k == OK_DATE) return 2;
    if (k == OK_LOGICAL) return 1;
    // Texts, and also each kind not named above, NIL included.
    return 0;
}

int sort_compare(const Value& a, const Value& b) {
    const int ca = sort_class(a.kind), cb = sort_class(b.kind);
    // Differing classes settle the order before any value is looked at, so the number 1 comes
    // after the text "9".
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 3) return a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    const std::size_t n = std::min(a.bytes.size(), b.bytes.size());
    const int c = bytes_cmp(a.bytes.data(), b.bytes.data(), n);
    if (c != 0) return c;
    return a.bytes.size() < b.bytes.size() ? -1 : 0;
}

// The state the sort callbacks work on.
struct SortRun {
    // Borrowed from the caller's arguments; it has to stay valid until the sort ends.
    const std::uint8_t* ref;
    ArrayLevel level;
    std::uint32_t first;  // from 0
    bool descending;
    bool columns;         // MSORT: exchange positions in every row
    // A copy of the value and not a position, because exchanges move elements about while the
    // pivot is in use.
    Value pivot;
};
// The callbacks take only positions, so everything else reaches them through this one run, which
// sort_level fills before each sort.
SortRun g;

Value sort_item(std::int32_t k) {
    // k counts from 0 inside the sorted range: with first 3, item 2 is the level's cell 5, the
    // sixth element.
    load_cell(level_cell(g.level, g.first + static_cast<std::uint32_t>(k)));
    return acc_value();
}
void sort_pivot(std::int32_t k) { g.pivot = sort_item(k); }
int sort_cmp(std::int32_t i) {
    const Value v = sort_item(i);
    // Descending order swaps the operands instead of negating the result. A negative answer places
    // item i before the pivot in either direction.
    return g.descending ? sort_compare(g.pivot, v) : sort_compare(v, g.pivot);
}
void sort_exchange(std::int32_t i, std::int32_t j) {
    // The array operations count positions from 1: with first 3, item 0 is position 4.
    const std::int64_t a = g.first + i + 1, b = g.first + j + 1;
    if (g.columns) arr_swap_rows(g.ref, a, b);
    else arr_swap(g.ref, a, b);
}

void sort_level(const VWord* args, bool columns) {
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    const ArrayLevel l = arr_locate(ref);
    const std::int64_t start = position_arg(args, 2, 1);
    std::int64_t count = lib_arg_int(args, 3, kArgAbsent);
    const TextArg order = lib_arg_text(args, 4);
    // Also refuses an empty level, where even position 1 lies beyond the length.
    if (start > l.length || start < 1) {
        pshfalse_kxrpn();
        return;
    }
    const std::int64_t rest = l.length - start + 1;
    bool whole = true;
    if (count == kArgAbsent) count = rest;
    // With 10 elements, start 4 and count 9, only the 7 remaining are sorted and the answer is .F.
    if (count > rest) {
        count = rest;
        whole = false;
    }
    // A count of 0 or 1 leaves nothing to order, and a negative one must not reach the sort.
    if (count > 1) {
        // The order's first letter alone decides: D or d gives descending, while another letter or
        // an empty text gives ascending.
        g = SortRun{ref, l, static_cast<std::uint32_t>(start - 1),
                         order.length > 0 && cp_upper(order.data[0]) == 'D', columns, Value{}};
        sort_by_callbacks(static_cast<std::int32_t>(count), sort_cmp, sort_exchange, sort_pivot);
        // Drops the pivot's text, which the global would otherwise hold until the next sort.
        g.pivot = Value{};
    }
    // A negative count sorted nothing and answers .F.; a count of 0 answers .T.
    pshl_kxrpn(whole && count >= 0 ? 1 : 0);
}

// Runs the row operation on the last dimension of every innermost row below the reference.
template <typename F>
void each_innermost(const std::uint8_t* ref, F op) {
    const ArrayLevel l = arr_locate(ref);
    // The reference already addresses a row of the last dimension, or a one-dimensional array, so
    // the operation runs once. For a whole 4 by 3 matrix it runs 4 times, on rows of 3.
    if (l.level + 1 >= l.desc->ndims) {
        op(ref);
        return;
    }
    for (std::uint32_t i = 0; i < l.length; ++i) {
        // The vector owns the row's reference and must live until the recursive call returns.
        const std::vector<std::uint8_t> r = sub_ref(ref, i);
        each_innermost(r.data(), op);
    }
}

// AINS, ADEL, MINS and MDEL: .F. and nothing changed when the position lies beyond the
// length or n is 0 or more than the rows from the position to the end.
void row_change(const VWord* args, bool insert, bool innermost) {
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    const std::int64_t pos = position_arg(args, 2, 1);
    const std::int64_t n = lib_arg_int(args, 3, 1);
    ArrayLevel l = arr_locate(ref);
    // MINS and MDEL work on the last dimension, whichever level the reference addresses.
    if (innermost) l.length = l.desc->dims()[l.desc->ndims - 1].size;
    // With length 10 and position 8, n may be 1 to 3. Everything is tested before the first
    // change, so a refused call never leaves some rows shifted and others not.
    if (pos < 1 || pos > l.length || n <= 0 || n > l.length - pos + 1) {
        pshfalse_kxrpn();
        return;
    }
    // One check serves all rows, as each innermost row has the length of the last dimension.
    auto apply = [&](const std::uint8_t* r) {
        if (insert) arr_insert_rows(r, pos, n);
        else arr_delete_rows(r, pos, n);
    };
    if (innermost) each_innermost(ref, apply);
    else apply(ref);
    pshl_kxrpn(1);
}

}  // namespace

// ======================= sizes =======================

void rtn_ALEN(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    const std::uint8_t* ref = arg_ref_of(op);
    // The null test comes first: an operand that is no reference has nothing for holds_array to
    // look at.
    if (!ref || !holds_array(ref)) rt_error(ERR_PARAM_TYPE, op);
    // The count belongs to the whole array, even when the reference addresses just one of its
    // rows.
    pshnum_kxrpn(arr_locate(ref).desc->count);
}

void rtn_ADIM(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    const std::uint8_t* ref = arg_ref_of(op);
    if (!ref || !holds_array(ref)) rt_error(ERR_ARRAY_UNDECLARED, op);
    pshnum_kxrpn(arr_locate(ref).desc->ndims);
}

void rtn_ARRAYLEN(const VWord* args) {
    std::uint8_t ref[kParsedRefSize];
    const ArrayDesc* d = named_array(arg_op(args[0]), ref);
    // A text that names no array answers 0 here, where ARRAYCONT and ARRAYSTORE raise an error.
    pshnum_kxrpn(d ? d->count : 0);
}

// ======================= elements by name =======================

void rtn_ARRAYCONT(const VWord* args) {
    std::uint8_t ref[kParsedRefSize];
    ArrayDesc* d = named_array(arg_op(args[1]), ref);
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, arg_op(args[1]));
    const std::int64_t n = lib_arg_int(args, 2, 1);
    // The number runs over all elements of the array, not over one dimension: a 4 by 3 matrix
    // accepts 1 to 12.
    if (n < 1 || n > d->count) rt_error(ERR_BAD_ELEMENT, arg_op(args[1]));
    const std::uint8_t saved = operand_state.null_strict;
    // Switched off for this one load and put back before the result is pushed, so the setting of
    // the running program is unchanged.
    operand_state.null_strict = 0;
    load_cell(d->element(static_cast<std::uint32_t>(n - 1)));
    operand_state.null_strict = saved;
    push_acc_copy();
}

void rtn_ARRAYSTORE(const VWord* args) {
    std::uint8_t ref[kParsedRefSize];
    ArrayDesc* d = named_array(arg_op(args[1]), ref);
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, arg_op(args[1]));
    std::int32_t n = 1;
    arg_long(arg_op(args[2]), n);
    // The lower bound is tested first, so the cast to unsigned never sees a negative number.
    if (n < 1 || static_cast<std::uint32_t>(n) > d->count) rt_error(ERR_BAD_ELEMENT, arg_op(args[1]));
    VarCell* el = d->element(static_cast<std::uint32_t>(n - 1));
    // Evaluation leaves the value in value_acc, from which arr_store_acc takes it, so no other
    // load may come in between. A whole array is refused as a value.
    if (operand_eval(arg_op(args[0]), KM_ANY_VALUE) || operand_state.value_acc.kind == OK_NAMETEXT)
        rt_error(ERR_PARAM_TYPE, arg_op(args[0]));
    arr_store_acc(el);
    pshfalse_kxrpn();
}

void rtn_AINIT(const VWord* args) {
    const unsigned argc = lib_argc(args);
    std::uint8_t ref[kParsedRefSize];
    name_ref_from_text(arg_op(args[1]), ref);
    if (argc < 2) rt_error(ERR_BAD_ELEMENT, arg_op(args[1]));
    // arr_dim1 takes the highest index counted from 0, not the size. Three values make argc 4, so
    // 2 is passed and the array gets 3 elements.
    arr_dim1(ref, argc - 2);
    // Argument 1 is the name, so argument 2 fills element 0.
    for (unsigned i = 2; i <= argc; ++i) arr_store(ref, i - 2, arg_op(args[i]));
    pshfalse_kxrpn();
}

void rtn_MINIT(const VWord* args) {
    const unsigned argc = lib_argc(args);
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    // Exactly two dimensions are required, since the row's elements are filled by a single index.
    if (arr_ndims(ref) != 2) rt_error(ERR_ARRAY_SHAPE, ref);
    const std::int64_t row = position_arg(args, 2, 1);
    if (row < 1 || row > arr_len(ref)) rt_error(ERR_ARRAY_SHAPE, ref);
    const std::vector<std::uint8_t> r = sub_ref(ref, static_cast<std::uint32_t>(row - 1));
    const std::uint32_t width = arr_len(r.data());
    // Values beyond the row's width are ignored, and elements without a value keep what they had.
    for (unsigned i = 3; i <= argc && i - 3 < width; ++i) arr_store(r.data(), i - 3, arg_op(args[i]));
    pshfalse_kxrpn();
}

void rtn_ADECLARE(const VWord* args) {
    const std::uint8_t* names = arg_op(args[0]);
    const std::uint8_t* sizes = arg_op(args[1]);
    if (operand_eval(sizes, KM_NUMBER | KM_ARRAY)) rt_error(ERR_PARAM_TYPE, sizes);
    // Noted now, because evaluating the names below overwrites value_acc.
    const bool size_list = operand_state.value_acc.kind == OK_NAMETEXT;
    std::int32_t one_size = 0;
    if (!size_list) arg_long(sizes, one_size);
    auto declare = [](const std::uint8_t* p, std::int32_t n, std::int64_t size) {
        std::uint8_t ref[kParsedRefSize];
        ref[0] = OK_NAME;
        wr32(ref + 1, sym_intern_n(p, static_cast<std::size_t>(n)));
        // The highest index again: size 5 passes 4. Sizes of 1 and less, negative ones included,
        // give an array of one element.
        arr_dim1(ref, size > 1 ? static_cast<std::uint32_t>(size - 1) : 0);
    };
    if (operand_eval(names, KM_TEXT_OR_ARRAY)) rt_error(ERR_PARAM_TYPE, names);
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        if (operand_state.value_acc.length > 500) rt_error(ERR_PARAM_TYPE, names);
        // The name is copied out because loading a size reuses the accumulator its bytes are read
        // through.
        const std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        std::int64_t size = one_size;
        if (size_list) {
            // A single name with a list of sizes takes the first size.
            arr_load(arg_ref_of(sizes), 0);
            if (!is_number(operand_state.value_acc.kind)) rt_error(ERR_PARAM_TYPE, sizes);
            size = trunc_to_i64(operand_state.value_acc.kind == OK_DOUBLE ? operand_state.value_acc.dbl : acc_value().number);
        }
        declare(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()), size);
        pshl_kxrpn(1);
        return;
    }
    const std::uint8_t* nref = arg_ref_of(names);
    const std::uint32_t count = arr_locate(nref).length;
    // One size serves all the names, so no name can then run out of sizes.
    const std::uint32_t nsizes = size_list ? arr_locate(arg_ref_of(sizes)).length : count;
    bool all = true;
    for (std::uint32_t i = 0; i < count; ++i) {
        arr_load(nref, i);
        if (operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length > kNameTextMax) rt_error(ERR_PARAM_TYPE, names);
        const std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        // Names left without a size are still checked for type but not declared: 3 names with 2
        // sizes declare 2 arrays and answer .F.
        if (i >= nsizes) {
            all = false;
            continue;
        }
        std::int64_t size = one_size;
        if (size_list) {
            arr_load(arg_ref_of(sizes), i);
            if (!is_number(operand_state.value_acc.kind)) rt_error(ERR_PARAM_TYPE, sizes);
            size = trunc_to_i64(acc_value().number);
        }
        declare(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()), size);
    }
    pshl_kxrpn(all ? 1 : 0);
}

// ======================= filling and rows =======================

void rtn_AFILL(const VWord* args) {
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    const std::uint32_t len = arr_locate(ref).length;
    const std::int64_t start = position_arg(args, 3, 1);
    std::int64_t count = lib_arg_int(args, 4, kArgAbsent);
    if (start < 1 || start > len) {
        pshfalse_kxrpn();
        return;
    }
    const std::int64_t rest = len - start + 1;
    const bool all_to_end = count == kArgAbsent;
    if (all_to_end) count = rest;
    // With 10 elements, start 4 and count 9, the 7 to the end are filled and the answer is .F. A
    // count of 0 or less fills nothing and answers .T.
    const std::int64_t n = std::min(count, rest);
    // A call without the value fills with NIL: the words beyond the count are not its own.
    static const std::uint8_t kNil[] = {OK_NIL};
    const std::uint8_t* value = lib_arg_given(args, 2) ? arg_op(args[2]) : kNil;
    for (std::int64_t i = 0; i < n; ++i) arr_store(ref, static_cast<std::uint32_t>(start - 1 + i), value);
    pshl_kxrpn(n == count ? 1 : 0);
}

void rtn_AINS(const VWord* args) { row_change(args, true, false); }
void rtn_ADEL(const VWord* args) { row_change(args, false, false); }
void rtn_MINS(const VWord* args) { row_change(args, true, true); }
void rtn_MDEL(const VWord* args) { row_change(args, false, true); }

void rtn_AXCHG(const VWord* args) {
    const std::uint8_t* ref = array_arg(arg_op(args[0]));
    std::int32_t a = 0, b = 0;
    arg_long(arg_op(args[1]), a);
    arg_long(arg_op(args[2]), b);
    // Both positions go on as given, counted from 1, without the reading of 0 as 1 that
    // position_arg gives elsewhere.
    arr_swap(ref, a, b);
    pshfalse_kxrpn();
}

void rtn_AREDIM(const VWord* args) {
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    const std::int64_t n = lib_arg_int(args, 2, 0);
    // An existing array is resized by n above 0, released by 0 and left alone by a negative n.
    // Without an array, only n above 0 does anything.
    if (holds_array(ref)) {
        if (n > 0) {
            arr_resize(ref, n);
        } else if (n == 0) {
            std::uint8_t name[kParsedRefSize];
            // The release works on the variable, so a plain name reference is made from the one
            // given.
            nameref_make(name, ref);
            var_release(name);
        }
    } else if (n > 0) {
        // The limit is applied before the cast to 32 bits: a huge n still asks for one element
        // more than the maximum instead of wrapping to a small size. The - 1 turns the size into
        // the highest index.
        arr_dim1(ref, static_cast<std::uint32_t>(std::min<std::int64_t>(n, kMaxArrayElements + 1) - 1));
    }
    pshfalse_kxrpn();
}

// ======================= searching and sorting =======================

void rtn_ASCAN(const VWord* args) {
    const std::uint8_t* ref = array_arg(arg_op(args[1]));
    if (lib_argc(args) < 2) rt_error(ERR_PARAM_COUNT);
    Value want;
    // An immediate argument carries the number in the argument word itself, not an operand to
    // evaluate, and is read as unsigned 32 bits.
    if (argdesc_is_immediate(args[0], 2)) {
        want.kind = OK_DOUBLE;
        want.number = static_cast<double>(static_cast<std::uint32_t>(args[2]));
    } else {
        if (operand_eval(arg_op(args[2]), KM_ANY_VALUE)) rt_error(ERR_PARAM_TYPE, arg_op(args[2]));
        // Copied out of value_acc, which every element loaded in the loop overwrites.
        want = acc_value();
    }
    const ArrayLevel l = arr_locate(ref);
    const std::int64_t start = position_arg(args, 3, 1);
    std::int64_t count = lib_arg_int(args, 4, kArgAbsent);
    const bool exact = lib_arg_logical(args, 5, false);
    std::uint32_t found = 0;
    if (start >= 1 && start <= l.length) {
        const std::int64_t rest = l.length - start + 1;
        // A count past the end is cut without notice. A negative one skips the loop, and the
        // answer is 0 as for no match.
        if (count == kArgAbsent || count > rest) count = rest;
        for (std::int64_t i = 0; i < count && !found; ++i) {
            load_cell(level_cell(l, static_cast<std::uint32_t>(start - 1 + i)));
            // Back to a position from 1, counted from the level's start and not from the start
            // argument: start 4 with a match at i 2 answers 6.
            if (scan_match(want, acc_value(), exact)) found = static_cast<std::uint32_t>(start + i);
        }
    }
    pshnum_kxrpn(found);
}

void rtn_ASORT(const VWord* args) { sort_level(args, false); }
void rtn_MSORT(const VWord* args) { sort_level(args, true); }

// ======================= copying =======================

namespace {

void copy_elements(const VWord* args, bool keep_target) {
    const std::uint8_t* src = array_arg(arg_op(args[1]));
    const std::uint8_t* dst = array_arg(arg_op(args[2]));
    // Only a one-dimensional source is accepted; the target may also be an element reference that
    // addresses a row.
    if (!holds_array(src) || arr_ndims(src) != 1) rt_error(ERR_PARAM_TYPE, src);
    const ArrayLevel s = arr_locate(src);
    const std::int64_t start = position_arg(args, 3, 1);
    std::int64_t count = lib_arg_int(args, 4, kArgAbsent);
    const std::int64_t tpos = position_arg(args, 5, 1);
    if (start < 1 || start > s.length) {
        pshfalse_kxrpn();
        return;
    }
    const std::int64_t rest = s.length - start + 1;
    if (count == kArgAbsent) count = rest;
    const bool plain = dst[0] != OK_ELEMENT;
    // A plain name that holds no array is dimensioned in both forms. An existing one that is
    // shorter than count is dimensioned anew only when keep_target is false; an addressed row
    // never is.
    if (plain && (!holds_array(dst) || (!keep_target && arr_locate(dst).length < count))) {
        // Sized by what can be copied: source length 10, start 8 and count 5 make a target of 3.
        // The later comparison with count then answers .F.
        const std::int64_t n = std::max<std::int64_t>(1, std::min(rest, count));
        // Dimensioning the source's own array would destroy the elements still to be copied.
        if (ref_symbol(dst) == ref_symbol(src)) {
            pshfalse_kxrpn();
            return;
        }
        arr_dim1(dst, static_cast<std::uint32_t>(n - 1));
    }
    // Both levels are located afresh, because arr_dim1 may just have made the target's array.
    const ArrayLevel s2 = arr_locate(src);
    const ArrayLevel t = arr_locate(dst);
    std::int64_t copied = 0;
    // Stops at whichever ends first: the count, the source or the target. A negative target
    // position fails the ti test at once and copies nothing.
    for (std::int64_t si = start - 1, ti = tpos - 1; copied < count && si < s2.length && ti >= 0 && ti < t.length;
         ++si, ++ti, ++copied)
        copy_cell(level_cell(s2, static_cast<std::uint32_t>(si)), level_cell(t, static_cast<std::uint32_t>(ti)));
    pshl_kxrpn(copied == count ? 1 : 0);
}

}  // namespace

void rtn_ACOPY(const VWord* args) { copy_elements(args, false); }
void rtn_ACOPY_(const VWord* args) { copy_elements(args, true); }

void rtn_MCOPY(const VWord* args) {
    const std::uint8_t* src = array_arg(arg_op(args[0]));
    const std::uint8_t* dst = array_arg(arg_op(args[1]));
    const ArrayLevel s = arr_locate(src);
    const std::uint32_t nd = s.desc->ndims;
    // The sizes array below has room for 10 dimensions.
    if (nd > 10) {
        pshfalse_kxrpn();
        return;
    }
    // An array copied onto itself is left alone and answers .T.
    if (ref_symbol(src) != ref_symbol(dst)) {
        std::uint32_t sizes[10];
        // arr_dimn takes highest indexes, so each size goes down by one.
        for (std::uint32_t i = 0; i < nd; ++i) sizes[i] = s.desc->dims()[i].size - 1;
        arr_dimn(dst, nd, sizes);
        // The descriptors are fetched after arr_dimn has made the target. Both arrays now have the
        // same shape, so one running index addresses matching elements.
        ArrayDesc* from = arr_locate(src).desc;
        ArrayDesc* to = arr_locate(dst).desc;
        for (std::uint32_t i = 0; i < from->count; ++i) copy_cell(from->element(i), to->element(i));
    }
    pshl_kxrpn(1);
}

// ======================= directory and field tables =======================

namespace {

// A longer mask is not cut; it finds nothing and the result is 0.
constexpr std::size_t kDirMaskMax = 132;

// The operands the tables are filled with.
std::vector<std::uint8_t> num_operand(double v) {
    // One kind byte and the eight bytes of the double.
    std::vector<std::uint8_t> op(9);
    op[0] = OK_DOUBLE;
    wrf64(op.data() + 1, v);
    return op;
}
std::vector<std::uint8_t> date_operand(const WallTime& t) {
    // One kind byte and eight date characters, with no room for a NUL.
    std::vector<std::uint8_t> op(9);
    op[0] = OK_DATE;
    ymd_to_text(static_cast<unsigned>(t.year), static_cast<unsigned>(t.month), static_cast<unsigned>(t.day),
                reinterpret_cast<char*>(op.data() + 1));
    return op;
}

// ADIR, ADIR_ and MDIR: the entries (files and directories) the mask matches.
void directory_table(const VWord* args, bool keep, bool matrix) {
    const TextArg m = lib_arg_given(args, 1) ? lib_arg_text(args, 1) : TextArg{nullptr, 0};
    std::string mask(reinterpret_cast<const char*>(m.data), m.length > 0 ? static_cast<std::size_t>(m.length) : 0);
    while (!mask.empty() && mask.back() == ' ') mask.pop_back();
    // A missing, empty or blank mask lists everything.
    if (mask.empty()) mask = "*";
    const std::vector<DirEntry> found =
        mask.size() <= kDirMaskMax && mask.find('\0') == std::string::npos ? dir_search(mask.c_str(), false)
                                                                          : std::vector<DirEntry>();
    const auto count = static_cast<std::uint32_t>(found.size());
    // The result is pushed before the tables are touched, so the returns below need no push of
    // their own.
    pshnum_kxrpn(count);
    if (count == 0) return;
    std::vector<std::uint8_t> rows[5];
    // A column without a table keeps a null reference and is passed over when storing.
    const std::uint8_t* refs[5] = {};
    std::uint32_t lengths[5] = {};
    if (matrix) {
        const std::uint8_t* t = table_arg(args, 2);
        if (!t) return;
        matrix_rows(t, 5, count, rows, refs, lengths);
    } else {
        // Arguments 2 to 6 take, in this order, name, size, date, time and attributes; each may be
        // left out.
        for (unsigned k = 0; k < 5; ++k)
            if ((refs[k] = table_arg(args, k + 2))) lengths[k] = table_length(refs[k], count, keep);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const DirEntry& e = found[i];
        const FileStatus& st = e.status;
        char hms[kTimeTextMax + 1];
        const std::size_t n = hms_to_text(static_cast<unsigned>(st.modified.hour), static_cast<unsigned>(st.modified.minute),
                                          static_cast<unsigned>(st.modified.second), hms);
        // These vectors own the operand bytes, so they must live until the stores below are done.
        const std::vector<std::uint8_t> values[5] = {
            text_operand(e.name), num_operand(st.size), date_operand(st.modified),
            text_operand(std::string(hms, n)), text_operand(attrib_letters(st))};
        // A table shorter than the number of entries gets only the first ones, while the pushed
        // result still counts all: 8 entries into a table of 5 fill 5 and answer 8.
        for (unsigned k = 0; k < 5; ++k)
            if (refs[k] && lengths[k] > i) arr_store(refs[k], i, values[k].data());
    }
}

}  // namespace

void rtn_ADIR(const VWord* args) { directory_table(args, false, false); }
void rtn_ADIR_(const VWord* args) { directory_table(args, true, false); }
void rtn_MDIR(const VWord* args) { directory_table(args, false, true); }
}  // namespace vok
