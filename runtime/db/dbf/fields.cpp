// Field values of the built-in driver: the bytes of a field of the current record to a value
// of the value accumulator, and a value back into the field's bytes.
//
//   'C'  text padded with spaces to the field's width
//   'D'  8 digits YYYYMMDD; the empty date is 8 spaces
//   'L'  one byte: 'T', 'Y', 'S' or the byte 1 read as true, anything else as false; written
//        as 'T' or 'F'
//   'M'  the memo's first block number (dbt_file.h)
//   'N'  decimal text right-aligned with spaces, '-' before the first digit of a negative
//        number, '.' and the decimals when the field has decimals
#include <cmath>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/translate.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/dbt_file.h"

namespace vok {

namespace {

// The accumulator's payload for the field kinds that are not bytes of the record.
struct FieldsLocal {
    std::uint8_t logical_byte;
    std::uint8_t double_bytes[8];
};
FieldsLocal g;

[[noreturn]] void raise_name(int code, const char* name) { raise_text_error(code, name); }

bool logical_true(std::uint8_t b) { return b == 'T' || b == 'Y' || b == 'S' || b == 1; }

// The number an 'N' field's text holds.
double number_of(const AreaField& f) {
    double v = 0;
    scan_number(reinterpret_cast<const char*>(f.data), f.length, '.', &v);
    return v;
}

}  // namespace

StepFieldFound field_step_value(WorkArea* w, const char* name, StepField& out) {
    const AreaField* f = find_field(w, name);
    if (!f) return StepFieldFound::None;
    // Without a current record field_get raises its error: the general path's to raise.
    if (w->recno == 0) return StepFieldFound::General;
    if (f->type == 'C') {
        out.text = true;
        out.p = f->data;
        out.len = static_cast<std::uint32_t>(f->length);
        return StepFieldFound::Served;
    }
    if (f->type != 'N') return StepFieldFound::General;
    out.text = false;
    out.number = number_of(*f);
    return StepFieldFound::Served;
}

int field_get(int a, const char* name) {
    WorkArea* w = area_at(a);
    if (!w) return 0;
    AreaField* f = find_field(w, name);
    if (!f) return 0;
    if (w->recno == 0) raise_name(ERR_FIELD_UNAVAILABLE, name);
    operand_state.value_acc.cell = nullptr;
    switch (f->type) {
    case 'C':
        operand_state.value_acc.kind = OK_TEXTZ;
        operand_state.value_acc.data = f->data;
        operand_state.value_acc.length = f->length;
        break;
    case 'D':
        operand_state.value_acc.kind = OK_DATE;
        operand_state.value_acc.data = f->data;
        operand_state.value_acc.length = 8;
        break;
    case 'L':
        g.logical_byte = f->length > 0 && logical_true(f->data[0]) ? 1 : 0;
        operand_state.value_acc.kind = OK_LOGICAL;
        operand_state.value_acc.data = &g.logical_byte;
        operand_state.value_acc.length = 1;
        break;
    case 'M': {
        MemoText t = memo_read(w, *f);
        operand_state.value_acc.kind = OK_TEXTZ;
        operand_state.value_acc.data = t.data;
        operand_state.value_acc.length = static_cast<std::int32_t>(t.length);
        break;
    }
    case 'N': {
        const double v = number_of(*f);
        operand_state.value_acc.kind = OK_DOUBLE;
        operand_state.value_acc.dbl = v;
        wrf64(g.double_bytes, v);
        operand_state.value_acc.data = g.double_bytes;
        operand_state.value_acc.length = 8;
        break;
    }
    default:
        raise_name(ERR_ARG_TYPE, name);
    }
    return 1;
}

bool format_number_field(std::uint8_t* out, int width, int decimals, std::uint8_t kind, std::uint32_t whole,
                         double value) {
    char text[kFixedTextMax];
    int int_len, len;
    bool negative = false;
    if (kind == OK_DOUBLE) {
        if (!std::isfinite(value)) return false;
        FixedDigits f;
        fixed_digits(value, decimals, f);
        negative = f.negative;
        len = fixed_to_text(f, '.', text);
        int_len = f.int_len > 0 ? f.int_len : 1;
        if (negative) ++int_len;
    } else {
        len = int64_to_text(whole, text);
        int_len = len;
    }
    if (int_len > width) return false;
    const int room = decimals > 0 ? decimals + 1 : 0;
    const int spare = width - int_len;
    int at = 0;
    if (room < spare)
        for (; at < spare - room; ++at) out[at] = ' ';
    // The text (with its sign) up to the end of the field: decimals that do not fit are cut.
    for (int i = 0; i < len && at < width; ++i) out[at++] = static_cast<std::uint8_t>(text[i]);
    if (kind != OK_DOUBLE && decimals > 0 && at < width) {
        out[at++] = '.';
        while (at < width) out[at++] = '0';
    }
    while (at < width) out[at++] = ' ';
    return true;
}

namespace {

// A whole value (never below zero) scaled to `decimals` places, as put_number_field lays
// it out: false for more than 15 places or a result of 2^52 or more.
bool whole_scaled(std::uint32_t whole, int decimals, unsigned long long& n) {
    static constexpr unsigned long long kPow10[16] = {1ull, 10ull, 100ull, 1000ull, 10000ull, 100000ull,
                                                      1000000ull, 10000000ull, 100000000ull, 1000000000ull,
                                                      10000000000ull, 100000000000ull, 1000000000000ull,
                                                      10000000000000ull, 100000000000000ull, 1000000000000000ull};
    if (decimals < 0 || decimals > 15 || whole >= (1ull << 52) / kPow10[decimals]) return false;
    n = whole * kPow10[decimals];
    return true;
}

}  // namespace

bool put_number_field(std::uint8_t* out, int width, int decimals, std::uint8_t kind, std::uint32_t whole,
                      double value) {
    unsigned long long n;
    bool negative = false;
    if (kind == OK_DOUBLE ? !fixed_scaled(value, decimals, n, negative) : !whole_scaled(whole, decimals, n))
        return format_number_field(out, width, decimals, kind, whole, value);
    // The text format_number_field lays out, built from its last digit: the decimals, the
    // point, the integer digits (a single 0 below 1), the sign.
    char text[24];   // below 2^52 scaled: at most 16 digits, a point and a sign
    int at = static_cast<int>(sizeof text);
    for (int k = 0; k < decimals; ++k, n /= 10) text[--at] = static_cast<char>('0' + n % 10);
    if (decimals > 0) text[--at] = '.';
    const char* first = digits_before(n, text + at);
    int int_len = static_cast<int>(text + at - first);
    at -= int_len;
    if (negative) {
        text[--at] = '-';
        ++int_len;
    }
    if (int_len > width) return false;
    const int len = static_cast<int>(sizeof text) - at;
    const int room = decimals > 0 ? decimals + 1 : 0;
    const int spare = width - int_len;
    const int pad = room < spare ? spare - room : 0;
    std::memset(out, ' ', static_cast<std::size_t>(pad));
    // Decimals that do not fit are cut; a field wider than the text ends in spaces.
    const int shown = len < width - pad ? len : width - pad;
    std::memcpy(out + pad, text + at, static_cast<std::size_t>(shown));
    std::memset(out + pad + shown, ' ', static_cast<std::size_t>(width - pad - shown));
    return true;
}

void field_put(int a, const char* name, const std::uint8_t* value_op) {
    WorkArea* w = area_in_use(a);
    AreaField* found = find_field(w, name);
    if (!found) raise_name(ERR_FIELD_NOT_FOUND, name);
    field_put_at(w, *found, value_op);
}

namespace {

// The value a field is given, as operand_eval leaves it in value_acc: its kind, its bytes
// and, for a number, the whole number (kinds 1 and 2) or the double.
struct PutValue {
    std::uint8_t kind;
    const std::uint8_t* data;
    std::int32_t length;
    std::uint32_t whole;
    double dbl;
};

// The value record of the field's own type (the common WITH expression's result) read as
// operand_eval would read it, without the load into the accumulator; false for any other
// operand, which operand_eval takes with its checks and errors. (Its reading of a record is
// load_kxrpn's for these four types.)
bool given_record_value(const std::uint8_t* op, char type, PutValue& v) {
    if (op[0] != OK_VALUE) return false;
    const auto* r = reinterpret_cast<const ValueRecord*>(op);
    switch (type) {
    case 'N':
        if (r->type != VT_NUM) return false;
        if (r->subtype == kNumInt) v = {OK_INT16, r->v.bytes, 2, r->v.i16, 0};
        else if (r->subtype == kNumDouble) v = {OK_DOUBLE, r->v.bytes, 8, 0, r->v.dbl};
        else return false;
        return true;
    case 'C': case 'M':
        if (r->type != VT_CHR) return false;
        v = {OK_TEXTZ, r->ptr, r->length, 0, 0};
        return true;
    case 'L':
        if (r->type != VT_LOG) return false;
        v = {OK_LOGICAL, &r->v.log, 1, 0, 0};
        return true;
    case 'D':
        if (r->type != VT_DAT) return false;
        v = {OK_DATE, r->v.bytes, 8, 0, 0};
        return true;
    default:
        return false;
    }
}

}  // namespace

void field_put_at(WorkArea* w, AreaField& f, const std::uint8_t* value_op) {
    // The field's name is the text it was found by.
    if (w->recno == 0) raise_name(ERR_FIELD_UNAVAILABLE, f.name);
    KindMask accepted;
    switch (f.type) {
    case 'N': accepted = KM_NUMBER; break;
    case 'C': case 'M': accepted = KM_TEXT; break;
    case 'L': accepted = KM_LOGICAL; break;
    case 'D': accepted = KM_DATE; break;
    default: raise_name(ERR_ARG_TYPE, f.name);
    }
    PutValue v;
    if (!given_record_value(value_op, f.type, v)) {
        if (operand_eval(value_op, accepted) != 0) rt_error(ERR_TYPE_CONFLICT, value_op);
        const auto& acc = operand_state.value_acc;
        const std::uint32_t whole = acc.kind == OK_INT8 ? acc.u8 : acc.u16;
        v = {acc.kind, acc.data, acc.length, whole, acc.dbl};
    }
    switch (f.type) {
    case 'C': {
        const std::uint32_t n = static_cast<std::uint32_t>(v.length) < f.length ? static_cast<std::uint32_t>(v.length) : f.length;
        std::memmove(f.data, v.data, n);
        std::memset(f.data + n, ' ', f.length - n);
        break;
    }
    case 'L':
        if (f.length > 0) f.data[0] = v.data[0] ? 'T' : 'F';
        break;
    case 'D': {
        const bool empty = std::memcmp(v.data, "00000000", 8) == 0;
        std::uint8_t d[8];
        std::memcpy(d, empty ? reinterpret_cast<const std::uint8_t*>("        ") : v.data, 8);
        std::memcpy(f.data, d, f.length < 8 ? f.length : 8);
        break;
    }
    case 'M':
        if (w->memo_handle <= 0) rt_error(ERR_MEMO_CORRUPT);
        memo_write(w, f, v.data, static_cast<std::uint32_t>(v.length));
        break;
    case 'N':
        // put_number_field writes nothing when it refuses: the field keeps its bytes.
        if (!put_number_field(f.data, f.length, f.decimals, v.kind, v.whole, v.dbl))
            rt_error(ERR_REPLACE_TRUNCATED, value_op);
        break;
    default: break;
    }
}

}  // namespace vok
