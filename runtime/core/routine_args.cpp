// Reading descriptor arguments and assigning through by-reference arguments (see
// routine_args.h).
#include "runtime/core/routine_args.h"

#include <cmath>

#include "platform/rt_error.h"
#include "runtime/core/rpn.h"

namespace vok {

// Reads a library routine's arguments by number and assigns values back to the variables they
// name. args[0] is the descriptor, so argument i is args[i], and a number beyond its count gives
// the default. An immediate word is used as it stands, and other words go through the typed
// readers of operand.h. The numeric readers start from NaN, which a NIL operand leaves in place,
// so NIL can be told from a real 0.
std::int64_t lib_arg_int(const VWord* args, unsigned i, std::int64_t dflt) {
    if (i > lib_argc(args)) return dflt;
    if (argdesc_is_immediate(args[0], i)) return static_cast<std::uint32_t>(args[i]);
    double d = NAN;  // NIL leaves it
    arg_double(arg_op(args[i]), d);
    return arg_int_of(d, dflt);
}


double lib_arg_double(const VWord* args, unsigned i, double dflt) {
    if (i > lib_argc(args)) return dflt;
    if (argdesc_is_immediate(args[0], i)) return static_cast<double>(static_cast<std::uint32_t>(args[i]));
    double d = NAN;
    arg_double(arg_op(args[i]), d);
    return std::isnan(d) ? dflt : d;
}

TextArg lib_arg_text(const VWord* args, unsigned i) {
    if (i > lib_argc(args)) return TextArg{reinterpret_cast<const std::uint8_t*>(""), 0};
    // An immediate is a number, never the address of a text operand.
    if (argdesc_is_immediate(args[0], i)) rt_error(ERR_PARAM_TYPE);
    TextArg t = arg_text(arg_op(args[i]));
    // A NULL text arrives with length -1; callers get 0, so they can use the length as a size.
    if (t.length < 0) t.length = 0;
    return t;
}

int lib_arg_byte(const VWord* args, unsigned i, int dflt) {
    if (i > lib_argc(args)) return dflt;
    // Just the low byte counts: an immediate 300 gives 44.
    if (argdesc_is_immediate(args[0], i)) return static_cast<int>(args[i] & 0xFF);
    const std::uint8_t* op = arg_op(args[i]);
    // The null and kNoArg tests must come first, because is_nil_operand reads through the pointer.
    if (!op || args[i] == kNoArg || is_nil_operand(op)) return dflt;
    std::uint8_t b = static_cast<std::uint8_t>(dflt);
    arg_byte(op, b);
    return b;
}

bool lib_arg_logical(const VWord* args, unsigned i, bool dflt) {
    if (!lib_arg_given(args, i)) return dflt;
    if (argdesc_is_immediate(args[0], i)) return args[i] != 0;
    std::uint8_t v = dflt ? 1 : 0;
    arg_logical(arg_op(args[i]), v);
    return v != 0;
}

// Looks at the operand itself: a reference to a variable that holds NIL is not NIL here.
bool is_nil_operand(const std::uint8_t* op) {
    return op[0] == OK_NIL || (op[0] == OK_VALUE && reinterpret_cast<const ValueRecord*>(op)->type == VT_NIL);
}

bool lib_arg_given(const VWord* args, unsigned i) {
    if (i > lib_argc(args)) return false;
    if (argdesc_is_immediate(args[0], i)) return true;
    const std::uint8_t* op = arg_op(args[i]);
    return op && args[i] != kNoArg && !is_nil_operand(op);
}

const std::uint8_t* arg_ref_of(const std::uint8_t* op) {
    if (!op || reinterpret_cast<VWord>(op) == kNoArg) return nullptr;
    if (op[0] == OK_VALUE) {
        const auto* r = reinterpret_cast<const ValueRecord*>(op);
        return r->type == VT_VAR && r->ptr ? r->ptr : nullptr;
    }
    return op[0] >= OK_ALIASED && op[0] <= OK_BYREF ? op : nullptr;
}

void assign_top_to(const std::uint8_t* op) {
    const std::uint8_t* ref = arg_ref_of(op);
    if (!ref) {
        pop_kxrpn();
        return;
    }
    // assgnr_kxrpn wants the target below the value. The reference is pushed above the value, and
    // the swap puts the two in order.
    ldv_kxrpn(ref);
    swap_kxrpn();
    assgnr_kxrpn();
}

std::string op_string(VWord w) {
    const std::uint8_t* op = arg_op(w);
    if (!op || w == kNoArg || is_nil_operand(op)) return std::string();
    TextArg t = arg_text(op);
    return t.length > 0 ? std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length))
                        : std::string();
}

std::string trim_blanks(const std::string& s) {
    const std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return std::string();
    // For "  ab " the first non-blank is at 2 and the last at 3, so two characters are kept. The
    // early return makes sure that both exist.
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

}  // namespace vok
