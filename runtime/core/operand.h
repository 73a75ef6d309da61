// Typed operands and how every runtime routine reads its arguments.
//
// An operand is one OperandKind byte (vm_types.h) followed by its payload, unaligned and
// little-endian. A routine receives its arguments as words (call_gate.h): a pointer to a
// typed operand, or, where the ArgDesc marks it, an immediate integer. It reads each one
// through operand_eval and a KindMask, or through a typed reader that converts and raises
// the system's error (4 "invalid parameter type", 28 where the routine chose it, 7 for an
// undefined name). The readers load the one global accumulator value_acc, which stays valid
// only until the next reader runs; the text readers also return {data, length}.
#pragma once
#include <cmath>
#include <cstdint>

#include "format/vm_types.h"

namespace vok {

struct VarCell;      // varstore.h
struct ValueRecord;  // rpn.h

// The set of kinds a routine accepts.
using KindMask = std::uint16_t;
inline constexpr KindMask KM_REF_ONLY = 0x0001;  // only a reference; refused before loading
inline constexpr KindMask KM_ARRAY = 0x0002;     // a reference whose cell is an array
inline constexpr KindMask KM_INT8 = 0x0004;
inline constexpr KindMask KM_INT16 = 0x0008;
inline constexpr KindMask KM_DOUBLE = 0x0010;
inline constexpr KindMask KM_TEXT = 0x0020;      // kinds 4 and 5
inline constexpr KindMask KM_DATE = 0x0040;
inline constexpr KindMask KM_DATETIME = 0x0080;
inline constexpr KindMask KM_BINARY = 0x0100;
inline constexpr KindMask KM_LOGICAL = 0x0200;
inline constexpr KindMask KM_PTR = 0x0400;
inline constexpr KindMask KM_NIL = 0x0800;       // NIL or NULL
inline constexpr KindMask KM_CODEBLOCK = 0x1000;
inline constexpr KindMask KM_NUMBER = 0x001C;
inline constexpr KindMask KM_NUM_OR_TEXT = 0x003C;
inline constexpr KindMask KM_TEXT_OR_ARRAY = 0x0022;
inline constexpr KindMask KM_ANY_VALUE = 0x0FFE;     // any value or an array, no code block
inline constexpr KindMask KM_REF_NOT_ARRAY = 0x0FFD;

// The value accumulator.
struct ValueAcc {
    std::uint8_t kind;          // 1-21; a counted text shows as 4
    std::int32_t length;        // -1 marks NULL
    const std::uint8_t* data;   // payload; NIL: the operand's kind byte; NULL: ".NULL."
    std::uint8_t u8;            // number copies for kinds 1, 2, 3
    std::uint16_t u16;
    double dbl;
    VarCell* cell;              // the cell the last reference resolved to, or nullptr
};
// The operand reader's state.
struct OperandState {
    ValueAcc value_acc{};
    // 1 at start: meeting a NULL in any reader raises error 4 ".NULL.". Built-ins that must
    // look at NULL values clear it for the time of their work.
    std::uint8_t null_strict = 1;
};
extern OperandState operand_state;

// The text the accumulator shows for NULL.
extern const std::uint8_t kNullText[7];  // ".NULL."

// A word of the argument list as an operand pointer, or as an immediate.
inline const std::uint8_t* arg_op(VWord w) { return reinterpret_cast<const std::uint8_t*>(w); }
inline std::int32_t arg_imm(VWord w) { return static_cast<std::int32_t>(w); }

// Loads the operand and tests its kind: 0 accepted, 1 refused (value_acc loaded in both
// cases, except the early refusal of KM_REF_ONLY).
int operand_eval(const std::uint8_t* op, KindMask mask);
// True for NULL, a reference whose cell or field is NULL, a record holding NULL; an
// undefined variable raises error 7.
bool operand_is_null(const std::uint8_t* op);
// Loads a reference (kinds 11-17) into value_acc: a variable's cell or a field's value;
// undefined: error 7.
void operand_resolve(const std::uint8_t* op);

struct TextArg {
    const std::uint8_t* data;
    std::int32_t length;
};

// Typed readers.
TextArg arg_text(const std::uint8_t* op);       // kind 4/5, else arg_expect(op, 4)
TextArg arg_date(const std::uint8_t* op);       // 8 characters
TextArg arg_datetime(const std::uint8_t* op);   // 8 bytes
TextArg arg_binary(const std::uint8_t* op);
// NIL leaves out unchanged in all of these, so a routine's default survives.
void arg_logical(const std::uint8_t* op, std::uint8_t& out);
void arg_byte(const std::uint8_t* op, std::uint8_t& out);
void arg_word(const std::uint8_t* op, std::uint16_t& out);
void arg_long(const std::uint8_t* op, std::int32_t& out);
void arg_double(const std::uint8_t* op, double& out);
// arg_double into value_acc.dbl.
void acc_double(const std::uint8_t* op);

// The conversion step of the readers: the operand must be (or resolve to) `kind` or NIL.
void arg_expect(const std::uint8_t* op, std::uint8_t kind);
// The number step: width 0 8-bit, 1 16-bit, 2 32-bit, 3 double; out points at that type.
void arg_number(const std::uint8_t* op, int width, void* out);

// Double to integer, truncated toward zero; NaN gives 0, values beyond 64 bits saturate.
// The narrow forms take the low bits of the result. Inline: the built-ins' number arguments
// pass through it.
inline std::int64_t trunc_to_i64(double d) {
    if (std::isnan(d)) return 0;
    if (d >= 9.2233720368547758e18) return INT64_MAX;
    if (d <= -9.2233720368547758e18) return INT64_MIN;
    return static_cast<std::int64_t>(d);
}

// True when the operand lies in code that can be swapped out (never in this system).
bool code_in_swap(const std::uint8_t* op);

// Copies value_acc's bytes (and a NUL): returns length + 1; acc_copy_bytes returns length.
// A NULL (length -1) copies nothing.
int acc_copy_text(std::uint8_t* buffer);
int acc_copy_bytes(std::uint8_t* buffer);

// References (kinds 11-17, and a value record holding one).
int ref_size(const std::uint8_t* op);              // encoded size; non-reference: error 28
int ref_class(const std::uint8_t* op);             // 12 variable, 13 memvar, 14 array, ...
const char* ref_name(const std::uint8_t* op);      // for messages; valid until the next call

}  // namespace vok
