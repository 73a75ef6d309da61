// Number built-ins: arithmetic (ABS, INT, ROUND, MOD, SIGN, the larger and smaller of two
// values, LOG, LOG10, SQRT, EXP, RAND), number text (STR, STRZERO, VAL), binary forms
// (BIN2I, BIN2W, BIN2L, BIN2F and their inverses), the ASCII-EBCDIC translation and the
// MOD10 / MOD11 check digits. The routines themselves are declared in
// runtime/core/routines.h (rtn_uABS, rtn_STR, ...).
// How the built-ins read descriptor arguments is runtime/core/routine_args.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "format/vm_types.h"

namespace vok {

// ---- pure helpers, exposed for the tests and for other components ----

// The remainder of MOD: the sign of the divisor; b = 0 gives a.
double mod_divisor_sign(double a, double b);
// Check digits of MOD10 / MOD11: '0'-'9', or 0 when the text holds no digit. (MOD11 gives
// 10 for r = 1 in no case: r of 0 or 1 give 0.)
char mod10_digit(const std::uint8_t* p, std::size_t n);
char mod11_digit(const std::uint8_t* p, std::size_t n);
// The two translation tables (256 bytes each).
extern const std::uint8_t kAscToEbc[256];
extern const std::uint8_t kEbcToAsc[256];
// RAND's generator: seeded with `seed`, its next value 0-32767. The generator is our own
// (a fixed linear congruential generator), so that results do not depend on the C library.
int rand_next(std::uint32_t seed);

}  // namespace vok
