// How library routines read the arguments of a call that carries an ArgDesc, and how they
// hand a value back through an argument that names a variable.
//
// Behind an ArgDesc (args[0]) a numeric argument may arrive as an immediate word (an
// unsigned 32-bit value) instead of a pointer to a typed operand; the readers here take
// either form, so that no routine decides that again. Argument numbers count from 1.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/core/operand.h"
#include "format/vm_types.h"

namespace vok {

inline unsigned lib_argc(const VWord* args) { return argdesc_count(args[0]); }
// The value given for "absent": a NIL argument leaves it in place too.
inline constexpr std::int64_t kArgAbsent = INT64_MIN;
// Argument i as a whole number: an immediate as its unsigned 32-bit value, a typed operand
// through arg_long (kind 3 truncated toward zero). Absent (beyond the count) or NIL: dflt.
std::int64_t lib_arg_int(const VWord* args, unsigned i, std::int64_t dflt);
// A typed operand's number d as lib_arg_int reads it: dflt for NaN (what NIL leaves),
// else truncated toward zero, never reading as kArgAbsent (-1e30 saturates there).
inline std::int64_t arg_int_of(double d, std::int64_t dflt) {
    if (std::isnan(d)) return dflt;
    const std::int64_t v = trunc_to_i64(d);
    return v == kArgAbsent ? kArgAbsent + 1 : v;
}
// Argument i as a double (an immediate as its unsigned 32-bit value).
double lib_arg_double(const VWord* args, unsigned i, double dflt);
// Argument i as a text (NIL reads as the empty text; absent, the empty text too). An
// immediate there is error 4.
TextArg lib_arg_text(const VWord* args, unsigned i);
// Argument i as a byte, the way the screen and output commands read their numbers: an
// immediate's low byte, a typed operand through arg_byte; absent or NIL: dflt.
int lib_arg_byte(const VWord* args, unsigned i, int dflt);
// Argument i as a logical: an immediate is true when not 0; absent or NIL: dflt.
bool lib_arg_logical(const VWord* args, unsigned i, bool dflt);
// True for the NIL constant and a value record holding NIL.
bool is_nil_operand(const std::uint8_t* op);
// True when argument i was given and is not NIL (an immediate counts as given).
bool lib_arg_given(const VWord* args, unsigned i);

// The variable reference behind an operand (a reference operand, or a VAR record holding
// one); nullptr when the operand is a plain value (or absent).
const std::uint8_t* arg_ref_of(const std::uint8_t* op);
// Assigns the value on top of the value stack to the variable an operand names and takes
// the value off. An operand that names no variable has nothing to receive it: the value
// just goes.
void assign_top_to(const std::uint8_t* op);

// A routine's operand as a text of its own: "" for a missing or NIL operand.
std::string op_string(VWord w);
// The text without its leading and trailing blanks.
std::string trim_blanks(const std::string& s);

}  // namespace vok
