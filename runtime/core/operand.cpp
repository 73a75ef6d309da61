// The operand evaluator and the typed argument readers.
#include "runtime/core/operand.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"

namespace vok {

// Decodes typed operands, each a kind byte followed by its payload, into the one global
// accumulator value_acc. Constants are decoded here, references go through var_find and cell_load,
// and value records go through load_kxrpn. operand_eval reports a refused kind by its return
// value, while arg_expect and arg_number raise an error and the typed readers are built on them.
// The accumulator's data pointer borrows bytes from the operand, record, cell or field, so a
// caller must use or copy them before the next reader runs.
OperandState operand_state;
const std::uint8_t kNullText[7] = {'.', 'N', 'U', 'L', 'L', '.', 0};

namespace {

// The range test needs the reference kinds, 11 to 17, to stay contiguous.
bool is_ref(std::uint8_t k) { return k >= OK_ALIASED && k <= OK_BYREF; }

[[noreturn]] void null_error() { rt_error_text(ERR_PARAM_TYPE, ".NULL."); }

// The mask bit of a loaded kind (after resolution); 0 for kinds that cannot be loaded.
KindMask loaded_bit(std::uint8_t k) {
    switch (k) {
    case OK_INT8: return KM_INT8;
    case OK_INT16: return KM_INT16;
    case OK_DOUBLE: return KM_DOUBLE;
    case OK_TEXTZ: case OK_TEXTC: return KM_TEXT;
    case OK_LOGICAL: return KM_LOGICAL;
    case OK_DATE: return KM_DATE;
    case OK_PROCREF: return KM_PTR;
    case OK_NIL: return KM_NIL;
    // NULL shares NIL's bit, so a mask cannot tell the two apart; a caller that cares must look at
    // the kind or at a length of -1.
    case OK_NULL:
        if (operand_state.null_strict) null_error();
        return KM_NIL;
    case OK_CODEBLOCK: return KM_CODEBLOCK;
    case OK_DATETIME: return KM_DATETIME;
    case OK_BINARY: return KM_BINARY;
    // operand_eval turns this 0 into an internal error when a resolved reference or a record
    // yields such a kind.
    default: return 0;
    }
}

// value_acc holds NIL: length 0, the data on the operand's kind byte.
void acc_nil(const std::uint8_t* op) {
    operand_state.value_acc.kind = OK_NIL;
    operand_state.value_acc.data = op;
    operand_state.value_acc.length = 0;
}

// Fills just the typed copy and the length; the caller sets kind and data. The payload is read
// bytewise as little-endian because operands are unaligned.
void load_numbers(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_INT8: operand_state.value_acc.u8 = op[1]; operand_state.value_acc.length = 1; break;
    case OK_INT16: operand_state.value_acc.u16 = rd16(op + 1); operand_state.value_acc.length = 2; break;
    case OK_DOUBLE: operand_state.value_acc.dbl = rdf64(op + 1); operand_state.value_acc.length = 8; break;
    default: break;
    }
}

// A value loaded in value_acc (kind 1, 2 or 3) to the width's type.
void convert_acc(int width, void* out, const std::uint8_t* op) {
    std::uint8_t k = operand_state.value_acc.kind;
    // Anything but a number stops here, before out is written, so the caller's variable keeps its
    // value on this error.
    if (k != OK_INT8 && k != OK_INT16 && k != OK_DOUBLE) rt_error(ERR_PARAM_TYPE, op);
    // Integer kinds are unsigned: a 16-bit payload of FF FF gives 65535, not -1.
    std::uint32_t whole = k == OK_INT8 ? operand_state.value_acc.u8 : k == OK_INT16 ? operand_state.value_acc.u16 : 0;
    double d = k == OK_DOUBLE ? operand_state.value_acc.dbl : static_cast<double>(whole);
    std::int64_t t = k == OK_DOUBLE ? trunc_to_i64(d) : static_cast<std::int64_t>(whole);
    switch (width) {
    // Narrow widths keep the low bits of the truncated value: 300.7 becomes 300 and then 44 as a
    // byte, and -1.0 becomes 65535 as a 16-bit word.
    case 0: *static_cast<std::uint8_t*>(out) = static_cast<std::uint8_t>(t); break;
    case 1: *static_cast<std::uint16_t*>(out) = static_cast<std::uint16_t>(t); break;
    case 2: *static_cast<std::int32_t*>(out) = static_cast<std::int32_t>(static_cast<std::uint32_t>(t)); break;
    // The double width takes d itself, so the fraction survives.
    default: *static_cast<double*>(out) = d; break;
    }
}

// The name text ref_name returns (undecorated, with its kind for locals and statics).
struct OperandLocal {
    char ref_name[160];
};
OperandLocal g;

}  // namespace

// var_find answers 0 for an unknown name, 1 for a variable whose cell must still be loaded, and
// another value for a field that it has already put into value_acc.
void operand_resolve(const std::uint8_t* op) {
    int found = var_find(op);
    if (found == 0) rt_error(ERR_UNDEFINED_VAR, op);
    if (found == 1) {
        cell_load();
        return;
    }
    // A field: its value is in value_acc already.
    if (operand_state.value_acc.length < 0) {
        // A negative length is how a NULL field shows itself. With null_strict off it becomes a
        // NULL value with the text ".NULL.", and the length stays negative so that later tests
        // still see it.
        if (operand_state.null_strict) null_error();
        operand_state.value_acc.kind = OK_NULL;
        operand_state.value_acc.data = kNullText;
    }
}

int operand_eval(const std::uint8_t* op, KindMask mask) {
    std::uint8_t k = op[0];
    // The test looks at the operand's own kind byte, so a value record that holds a variable
    // reference is refused too. value_acc still holds the previous value after this return.
    if ((mask & KM_REF_ONLY) && !is_ref(k)) return 1;
    operand_state.value_acc.data = op + 1;
    operand_state.value_acc.kind = k;
    KindMask bit = 0;
    switch (k) {
    case OK_INT8: case OK_INT16: case OK_DOUBLE:
        load_numbers(op);
        bit = loaded_bit(k);
        break;
    case OK_TEXTZ:
        operand_state.value_acc.length = static_cast<std::int32_t>(std::strlen(reinterpret_cast<const char*>(op + 1)));
        bit = KM_TEXT;
        break;
    case OK_TEXTC:
        // A counted text is presented as kind 4, so readers need to test for one text kind. The
        // data starts after the count byte, and its end is given by length, not by a NUL.
        operand_state.value_acc.kind = OK_TEXTZ;
        operand_state.value_acc.data = op + 2;
        operand_state.value_acc.length = op[1];
        bit = KM_TEXT;
        break;
    case OK_LOGICAL: operand_state.value_acc.length = 1; bit = KM_LOGICAL; break;
    case OK_DATE: operand_state.value_acc.length = 8; bit = KM_DATE; break;
    case OK_PROCREF: operand_state.value_acc.length = 5; bit = KM_PTR; break;
    case OK_NIL:
        acc_nil(op);
        bit = KM_NIL;
        break;
    case OK_NULL:
        if (operand_state.null_strict) null_error();
        operand_state.value_acc.length = -1;
        operand_state.value_acc.data = kNullText;
        bit = KM_NIL;
        break;
    case OK_CODEBLOCK: operand_state.value_acc.length = 4; bit = KM_CODEBLOCK; break;
    case OK_DATETIME: operand_state.value_acc.length = 8; bit = KM_DATETIME; break;
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT: case OK_ELEMENT:
    case OK_NAMETEXT_MOD: case OK_BYREF:
        operand_resolve(op);
        // After resolution, kind OK_NAMETEXT means that the cell is an array, not that the operand
        // was spelled as a name text.
        if (operand_state.value_acc.kind == OK_NAMETEXT) bit = KM_ARRAY;
        else if ((bit = loaded_bit(operand_state.value_acc.kind)) == 0) rt_error(ERR_INTERNAL, op);
        break;
    case OK_VALUE:
        load_kxrpn(const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op)));
        // A VAR that names an array reads as one, as the reference itself would.
        if (operand_state.value_acc.kind == OK_NAMETEXT) bit = KM_ARRAY;
        else if ((bit = loaded_bit(operand_state.value_acc.kind)) == 0) rt_error(ERR_INTERNAL, op);
        break;
    default:
        rt_error(ERR_INTERNAL, op);
    }
    // A mask of 0 gives 1 for every operand that loads, which arg_expect and arg_fixed use to load
    // without testing. KM_REF_ONLY matches no loaded bit, so it must be combined with value kinds:
    // KM_NUMBER with an INT16 is 0x1C & 0x08, not zero, hence accepted.
    return (mask & bit) ? 0 : 1;
}

// Looks at the length that var_find leaves and does not call cell_load or operand_resolve, so
// null_strict raises nothing here. The lookup still changes value_acc, so a value loaded earlier
// must be used before this call.
bool operand_is_null(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_NULL:
        return true;
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT: case OK_ELEMENT:
    case OK_NAMETEXT_MOD: case OK_BYREF: {
        int found = var_find(op);
        if (found == 0) rt_error(ERR_UNDEFINED_VAR, op);
        if (found == 1) return operand_state.value_acc.cell->length < 0;
        return operand_state.value_acc.length < 0;
    }
    case OK_VALUE: {
        auto* r = reinterpret_cast<const ValueRecord*>(op);
        if (r->type == VT_NULL) return true;
        // The record holds a reference here, so the answer comes from the variable behind it.
        if (r->type == VT_VAR) return operand_is_null(r->ptr);
        return false;
    }
    default:
        return false;
    }
}

// Returns with value_acc holding either the wanted kind or NIL, and raises an error otherwise.
// Callers must therefore check for NIL before they use the payload.
void arg_expect(const std::uint8_t* op, std::uint8_t kind) {
    switch (op[0]) {
    case OK_NIL:
        acc_nil(op);
        return;
    case OK_NULL:
        // A NULL constant is refused whatever null_strict says.
        rt_error(ERR_PARAM_TYPE, op);
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT: case OK_ELEMENT:
    case OK_NAMETEXT_MOD: case OK_BYREF:
        operand_resolve(op);
        if (operand_state.value_acc.kind != kind && operand_state.value_acc.kind != OK_NIL) rt_error(ERR_PARAM_TYPE, op);
        return;
    case OK_VALUE:
        load_kxrpn(const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op)));
        if (operand_state.value_acc.kind != kind && operand_state.value_acc.kind != OK_NIL) rt_error(ERR_PARAM_TYPE, op);
        return;
    default:
        // A counted text passes for OK_TEXTZ because operand_eval reports it under that kind.
        if (op[0] == kind || (kind == OK_TEXTZ && op[0] == OK_TEXTC)) {
            operand_eval(op, 0);
            return;
        }
        rt_error(ERR_PARAM_TYPE, op);
    }
}

TextArg arg_text(const std::uint8_t* op) {
    if (op[0] == OK_TEXTZ || op[0] == OK_TEXTC) {
        operand_eval(op, KM_TEXT);
    } else {
        arg_expect(op, OK_TEXTZ);
        // NIL reads as an empty text. The data pointer is then not a text, so callers must go by
        // the length.
        if (operand_state.value_acc.kind == OK_NIL) operand_state.value_acc.length = 0;
    }
    return {operand_state.value_acc.data, operand_state.value_acc.length};
}

namespace {
// For NIL the length is 0 and data does not point at a payload, so a caller must test the length
// before it takes the 8 bytes of a date or datetime.
TextArg arg_fixed(const std::uint8_t* op, std::uint8_t kind) {
    if (op[0] == kind) operand_eval(op, 0);
    else arg_expect(op, kind);
    return {operand_state.value_acc.data, operand_state.value_acc.length};
}
}  // namespace

TextArg arg_date(const std::uint8_t* op) { return arg_fixed(op, OK_DATE); }
TextArg arg_datetime(const std::uint8_t* op) { return arg_fixed(op, OK_DATETIME); }
TextArg arg_binary(const std::uint8_t* op) {
    arg_expect(op, OK_BINARY);
    return {operand_state.value_acc.data, operand_state.value_acc.length};
}

void arg_logical(const std::uint8_t* op, std::uint8_t& out) {
    if (op[0] == OK_LOGICAL) {
        operand_eval(op, KM_LOGICAL);
        out = op[1];
        return;
    }
    if (op[0] == OK_NIL) return;
    arg_expect(op, OK_LOGICAL);
    // A variable or record that holds NIL leaves out as it was, the same as the NIL constant
    // handled above.
    if (operand_state.value_acc.kind == OK_NIL) return;
    out = operand_state.value_acc.data[0];
}

// Each branch loads the number and lets convert_acc write it, leaves out untouched for NIL, or
// raises an error. Width must match the type behind out, since the pointer carries no type.
void arg_number(const std::uint8_t* op, int width, void* out) {
    switch (op[0]) {
    case OK_NIL:
        acc_nil(op);
        return;
    case OK_INT8: case OK_INT16: case OK_DOUBLE:
        operand_state.value_acc.kind = op[0];
        operand_state.value_acc.data = op + 1;
        load_numbers(op);
        convert_acc(width, out, op);
        return;
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT: case OK_ELEMENT:
    case OK_NAMETEXT_MOD: case OK_BYREF:
        operand_resolve(op);
        convert_acc(width, out, op);
        return;
    case OK_VALUE: {
        auto* r = const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op));
        if (r->type == VT_NUM) {
            load_kxrpn(r);
            convert_acc(width, out, op);
            return;
        }
        if (r->type == VT_VAR) {
            // The reference inside the record is read as if it had been passed directly, so both
            // forms convert alike.
            arg_number(r->ptr, width, out);
            return;
        }
        if (r->type == VT_NIL) {
            acc_nil(op);
            return;
        }
        // A record of the wrong type raises error 28, while a plain operand of the wrong kind
        // raises error 4 below.
        rt_error(ERR_ARG_TYPE, op);
    }
    default:
        rt_error(ERR_PARAM_TYPE, op);
    }
}

void arg_byte(const std::uint8_t* op, std::uint8_t& out) { arg_number(op, 0, &out); }
void arg_word(const std::uint8_t* op, std::uint16_t& out) { arg_number(op, 1, &out); }
void arg_long(const std::uint8_t* op, std::int32_t& out) { arg_number(op, 2, &out); }
void arg_double(const std::uint8_t* op, double& out) { arg_number(op, 3, &out); }
void acc_double(const std::uint8_t* op) {
    // Starting from the present dbl lets a NIL operand leave it as it is. The write back is needed
    // because an integer operand fills u8 or u16 and not dbl.
    double d = operand_state.value_acc.dbl;
    arg_number(op, 3, &d);
    operand_state.value_acc.dbl = d;
}

bool code_in_swap(const std::uint8_t*) { return false; }

int acc_copy_bytes(std::uint8_t* buffer) {
    std::int32_t n = operand_state.value_acc.length < 0 ? 0 : operand_state.value_acc.length;
    // memmove allows the buffer to overlap the accumulator's bytes.
    if (n) std::memmove(buffer, operand_state.value_acc.data, static_cast<std::size_t>(n));
    return n;
}
// The buffer needs room for length + 1 bytes: "AB" writes three and returns 3, and a NULL writes
// the NUL alone and returns 1.
int acc_copy_text(std::uint8_t* buffer) {
    int n = acc_copy_bytes(buffer);
    buffer[n] = 0;
    return n + 1;
}

int ref_size(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_ALIASED: return 6;
    case OK_NAME: case OK_MEMVAR: case OK_BYREF: return 5;
    // An element reference is the kind byte, a 4-byte name handle, a count byte and 4 bytes per
    // index, so two indexes make 6 + 8 = 14 bytes.
    case OK_ELEMENT: return 6 + 4 * op[5];
    case OK_NAMETEXT: case OK_NAMETEXT_MOD:
        // The 2 covers the kind byte and the closing NUL.
        return static_cast<int>(std::strlen(reinterpret_cast<const char*>(op + 1))) + 2;
    default: rt_error(ERR_ARG_TYPE, op);
    }
}

// Folds the reference kinds into three classes, and describes a record by the operand kind that
// its value would have. A plain value answers with its own kind byte, so callers can compare
// results in one numbering.
int ref_class(const std::uint8_t* op) {
    switch (op[0]) {
    case OK_MEMVAR: return OK_MEMVAR;
    case OK_NAMETEXT: case OK_ELEMENT: return OK_NAMETEXT;
    case OK_ALIASED: case OK_NAME: case OK_NAMETEXT_MOD: case OK_BYREF: return OK_NAME;
    case OK_VALUE: {
        auto* r = reinterpret_cast<const ValueRecord*>(op);
        switch (r->type) {
        case VT_CHR: return OK_TEXTZ;
        case VT_LOG: return OK_LOGICAL;
        case VT_NUM: return r->subtype == kNumInt ? OK_INT16 : OK_DOUBLE;
        case VT_DAT: return OK_DATE;
        case VT_PTR: return OK_PROCREF;
        case VT_VAR: return ref_class(r->ptr);
        case VT_NIL: return OK_NIL;
        case VT_NULL: return OK_NULL;
        case VT_CODEBLOCK: return OK_CODEBLOCK;
        case VT_DTIME: return OK_DATETIME;
        case VT_BIN: return OK_BINARY;
        default: rt_error(ERR_INTERNAL, op);
        }
    }
    default: return op[0];
    }
}

// The result lies in one shared buffer, so a message that needs two names must copy the first.
// Names longer than 159 characters are cut.
const char* ref_name(const std::uint8_t* op) {
    const char* name = nullptr;
    bool undecorate = false;
    switch (op[0]) {
    case OK_ALIASED: name = sym_name(rd32(op + 1)); break;
    case OK_NAMETEXT: case OK_NAMETEXT_MOD: name = reinterpret_cast<const char*>(op + 1); break;
    case OK_NAME: case OK_MEMVAR: case OK_ELEMENT: case OK_BYREF:
        name = sym_name(rd32(op + 1));
        undecorate = true;
        break;
    case OK_VALUE: {
        auto* r = reinterpret_cast<const ValueRecord*>(op);
        if (r->type == VT_VAR) return ref_name(r->ptr);
        rt_error(ERR_ARG_TYPE, op);
    }
    default: rt_error(ERR_ARG_TYPE, op);
    }
    if (!name) name = "";
    if (undecorate && name_is_decorated(name)) {
        const char* colon = std::strchr(name, ':');
        if (colon) {
            // The part after the first colon is shown: a decorated name that starts with '@' and
            // has TOTAL after its colon gives "TOTAL {Local}".
            std::snprintf(g.ref_name, sizeof g.ref_name, "%s%s", colon + 1,
                          name[0] == '@' ? " {Local}" : " {Static}");
            return g.ref_name;
        }
    }
    std::snprintf(g.ref_name, sizeof g.ref_name, "%s", name);
    return g.ref_name;
}

}  // namespace vok
