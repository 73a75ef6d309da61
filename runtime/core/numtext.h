// Our own conversions between numbers and decimal text, in the C locale.
//
// Every number the system shows (?, STR, STRZERO, ROUND, TRANSFORM, LENNUM, concatenation,
// messages) goes through fixed_digits, so the rounding rule is decided here once:
//
//   * the double is first reduced to the decimal that identifies it: exact digits for a
//     whole number below 2^64, otherwise its 17 significant digits cleaned to 15 (or to all
//     its integer digits when it has 16), so that 2.675, typed by a user and stored as
//     2.67499999999999982236431605997495353221893310546875, is taken as 2.675;
//   * that decimal is rounded to the requested decimals with halves away from zero
//     (2.5 gives 3, -2.5 gives -3, 0.125 with 2 decimals gives 0.13);
//   * a value that rounds to zero carries no minus sign (-0.001 with 2 decimals is 0.00).
//
// The C library's conversions round exact halves to even and depend on the locale, so
// they decide nothing here. The scanner reads only the number grammar of the language:
// no hexadecimal, infinity or NaN forms.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// Bounds of the conversion: a double has at most 309 integer digits; decimals beyond 340
// add nothing but zeros and are refused by clamping.
inline constexpr int kFixedMaxIntDigits = 309;
inline constexpr int kFixedMaxDecimals = 340;

// The rounded decimal form of a number.
struct FixedDigits {
    bool finite;     // false for infinities and NaN (nothing else is filled)
    bool negative;   // the rounded value is below zero
    int int_len;     // digits before the point, no leading zeros (0 when below 1)
    int frac_len;    // digits after the point: the requested decimals, 0 when negative
    char digits[kFixedMaxIntDigits + kFixedMaxDecimals + 8];  // int digits, then frac digits
};

// Rounds v to `decimals` places (negative: to tens, hundreds, ...; clamped to
// -kFixedMaxIntDigits..kFixedMaxDecimals). Pure; no allocation.
void fixed_digits(double v, int decimals, FixedDigits& out);

// The quick form of fixed_digits for the common case: v rounded to 0-15 decimals as the whole
// number n = |v| x 10^decimals of its rounded digits, and whether the rounded value is below
// zero, exactly as fixed_digits rounds it. False, with nothing decided, when v is not finite,
// the scaled value reaches 2^52 or lies so near a half between two whole numbers that the
// identifying decimal of v must decide (fixed_digits does that).
bool fixed_scaled(double v, int decimals, unsigned long long& n, bool& negative);

// Plain fixed-point text: "-" when negative, the integer digits or a single "0", then
// `point` and the decimals when there are any. Returns the length; `out` needs room for
// 2 + int digits + decimals (kFixedTextMax covers every case). No NUL is written.
inline constexpr int kFixedTextMax = kFixedMaxIntDigits + kFixedMaxDecimals + 4;
int fixed_to_text(const FixedDigits& f, char point, char* out);

// v rounded to `decimals` places as a number again (ROUND): the rounded text read back.
double round_decimal(double v, int decimals);

// The text of STR and STRZERO. width < 0 means absent (10, widened to show the number in
// full); a given width is limited to 0-100, decimals to 0-100. fill < 0 means no fill
// character. Returns the length written to out (at most 309 + 100 + 2, never above
// kStrTextMax).
inline constexpr int kStrTextMax = kFixedMaxIntDigits + 104;
int format_str(double v, int width, int decimals, int fill, char point, char* out);

// Reads the number at the start of text[0..len): white space, an optional sign, digits,
// an optional point (`point`, usually '.') with digits, an optional exponent. What follows
// is ignored. Returns the number of bytes taken (0 when there is no number, *value = 0).
// A value beyond the double range gives an infinity of that sign, one below it 0.
std::size_t scan_number(const char* text, std::size_t len, char point, double* value);

// Decimal digits of a signed whole number; returns the length (no NUL).
int int64_to_text(long long v, char* out);

// The decimal digits of u written so that the last one is end[-1], two at a time; returns
// where the first is. There is at least one digit (0 is "0"); room for 20 is enough.
char* digits_before(std::uint64_t u, char* end);

// "00" to "99": the two digits of n at kDigitPairs + 2 * n, for n below 100.
extern const char kDigitPairs[201];

}  // namespace vok
