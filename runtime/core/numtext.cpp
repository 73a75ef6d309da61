// Number-to-text and text-to-number conversions (see numtext.h for the rounding rule).
#include "runtime/core/numtext.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace vok {

namespace {

// The identifying decimal of a positive finite double: significant digits s[0..n) with no
// trailing zeros and the exponent e, so that the value is 0.s x 10^e.
struct Decimal {
    char s[24];
    int n;
    int e;
};

// Rounds d to its first k significant digits, halves away from zero.
void decimal_round_sig(Decimal& d, int k) {
    if (k >= d.n) return;
    if (k < 0) { d.n = 0; return; }
    bool up = d.s[k] >= '5';
    d.n = k;
    if (up) {
        int i = k - 1;
        while (i >= 0 && d.s[i] == '9') --i;
        if (i < 0) {  // 999.. rounds to 1000..
            d.s[0] = '1';
            d.n = 1;
            d.e += 1;
            return;
        }
        d.s[i] = static_cast<char>(d.s[i] + 1);
        d.n = i + 1;
    }
    while (d.n > 0 && d.s[d.n - 1] == '0') --d.n;
}

void decimal_of(double a, Decimal& d) {
    if (a < 18446744073709551616.0 && a == std::floor(a)) {
        // A whole number of 64 bits or less is written exactly.
        std::uint64_t u = static_cast<std::uint64_t>(a);
        char tmp[24];
        int n = 0;
        while (u) { tmp[n++] = static_cast<char>('0' + u % 10); u /= 10; }
        for (int i = 0; i < n; ++i) d.s[i] = tmp[n - 1 - i];
        d.n = n;
        d.e = n;
        while (d.n > 0 && d.s[d.n - 1] == '0') --d.n;
        return;
    }
    // The shortest digits that identify the double (to_chars guarantees the round trip).
    char buf[40];
    auto r = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific);
    *r.ptr = 0;
    // buf: d[.ddd]e[+-]xx
    int n = 0;
    const char* p = buf;
    d.s[n++] = *p++;
    if (*p == '.') ++p;
    while (*p >= '0' && *p <= '9' && n < 20) d.s[n++] = *p++;
    int exp10 = 0;
    if (*p == 'e') {
        ++p;
        bool eneg = *p == '-';
        if (*p == '-' || *p == '+') ++p;
        while (*p >= '0' && *p <= '9') exp10 = exp10 * 10 + (*p++ - '0');
        if (eneg) exp10 = -exp10;
    }
    d.n = n;
    d.e = exp10 + 1;
    while (d.n > 0 && d.s[d.n - 1] == '0') --d.n;
    if (d.n <= 15) return;
    // 16 or 17 digits are as a rule the noise of binary arithmetic (0.1 + 0.2 is
    // 0.30000000000000004). Take the 15-digit decimal instead when it lies within a few
    // units in the last place of the value; a value that really has 16 or 17 digits
    // (123456789012345.5) lies farther away and keeps them.
    Decimal c = d;
    decimal_round_sig(c, 15);
    char txt[40];
    int k = 0;
    txt[k++] = '0';
    txt[k++] = '.';
    for (int i = 0; i < c.n; ++i) txt[k++] = c.s[i];
    k += std::snprintf(txt + k, sizeof txt - k, "e%d", c.e);
    double back = 0;
    auto res = std::from_chars(txt, txt + k, back);
    double ulp = a - std::nextafter(a, 0.0);  // finite even at the top of the range
    if (res.ec == std::errc() && std::fabs(back - a) <= 4 * ulp) d = c;
}

}  // namespace

void fixed_digits(double v, int decimals, FixedDigits& out) {
    if (decimals > kFixedMaxDecimals) decimals = kFixedMaxDecimals;
    if (decimals < -kFixedMaxIntDigits) decimals = -kFixedMaxIntDigits;
    out.negative = false;
    out.int_len = 0;
    out.frac_len = decimals > 0 ? decimals : 0;
    if (!std::isfinite(v)) {
        out.finite = false;
        return;
    }
    out.finite = true;
    bool neg = std::signbit(v);
    double a = std::fabs(v);
    // A whole number below 10^15 (counters, keys, amounts without a fraction) has just its
    // own digits, at most 15 of them, with nothing to round to the requested places and no
    // binary noise to clean: the digits are written at once.
    if (decimals >= 0 && a != 0 && a < 1e15) {
        const auto whole = static_cast<std::uint64_t>(a);
        if (static_cast<double>(whole) == a) {
            char rev[16];
            int n = 0;
            for (std::uint64_t u = whole; u != 0; u /= 10) rev[n++] = static_cast<char>('0' + u % 10);
            for (int i = 0; i < n; ++i) out.digits[i] = rev[n - 1 - i];
            std::memset(out.digits + n, '0', static_cast<std::size_t>(out.frac_len));
            out.int_len = n;
            out.negative = neg;
            return;
        }
    }
    Decimal d{};
    if (a != 0) decimal_of(a, d);
    // Keep the digits up to the requested place: e + decimals of them.
    decimal_round_sig(d, d.e + decimals);
    bool zero = d.n == 0;
    int int_len = zero || d.e <= 0 ? 0 : d.e;
    char* q = out.digits;
    for (int i = 0; i < int_len; ++i) *q++ = i < d.n ? d.s[i] : '0';
    for (int k = 0; k < out.frac_len; ++k) {
        int pos = d.e + k;  // s[0] stands for 10^(e-1), fraction digit k for 10^-(k+1)
        *q++ = (!zero && pos >= 0 && pos < d.n) ? d.s[pos] : '0';
    }
    out.int_len = int_len;
    out.negative = neg && !zero;
}

bool fixed_scaled(double v, int decimals, unsigned long long& n, bool& negative) {
    static constexpr double kPow10[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    constexpr double kLimit = 4503599627370496.0;   // 2^52: below it a double keeps its fraction
    if (decimals < 0 || decimals > 15 || !std::isfinite(v)) return false;
    const double a = std::fabs(v);
    const double s = a * kPow10[decimals];
    if (!(s < kLimit)) return false;
    // The decimal fixed_digits rounds is within 4.5 units in the last place of a (the
    // shortest digits within half a unit, their 15-digit cleaning within 4.5); scaled, and
    // with the rounding of the product, s lies within 6 s 2^-52 of the scaled decimal. Outside
    // a band many times as wide around the half both round to the same whole number.
    // 0 <= s < 2^52, so the truncation through an integer is the floor, exactly.
    const double whole = static_cast<double>(static_cast<std::int64_t>(s));
    const double fraction = s - whole;   // exact below 2^52
    const double margin = s * 0x1p-44 + 0x1p-60;
    if (std::fabs(fraction - 0.5) <= margin) return false;
    n = static_cast<unsigned long long>(whole) + (fraction > 0.5 ? 1 : 0);
    negative = n != 0 && std::signbit(v);
    return true;
}

int fixed_to_text(const FixedDigits& f, char point, char* out) {
    char* q = out;
    if (f.negative) *q++ = '-';
    if (f.int_len == 0) {
        *q++ = '0';
    } else {
        std::memcpy(q, f.digits, f.int_len);
        q += f.int_len;
    }
    if (f.frac_len > 0) {
        *q++ = point;
        std::memcpy(q, f.digits + f.int_len, f.frac_len);
        q += f.frac_len;
    }
    return static_cast<int>(q - out);
}

double round_decimal(double v, int decimals) {
    if (!std::isfinite(v)) return v;
    FixedDigits f;
    fixed_digits(v, decimals, f);
    char buf[kFixedTextMax];
    int n = fixed_to_text(f, '.', buf);
    double r = 0;
    auto res = std::from_chars(buf, buf + n, r);
    // Rounded beyond the largest double (1.8e308 to hundreds of digits): an infinity, as
    // the decimal reads; from_chars leaves r untouched then.
    if (res.ec == std::errc::result_out_of_range && f.int_len > 0) r = f.negative ? -HUGE_VAL : HUGE_VAL;
    return r == 0 ? 0.0 : r;
}

namespace {

// format_str's layout of a number's digits: `int_len` integer digits (none: a single 0) and
// then `decimals` fraction digits at `digits`, with the sign and the fill, in `width` (stars
// when a given width is too narrow).
int str_layout(const char* digits, int int_len, int decimals, bool negative, int width, bool width_given, int fill,
               char point, char* out) {
    int room = width - decimals - (decimals ? 1 : 0);
    const int int_digits = int_len > 0 ? int_len : 1;
    const int needed = int_digits + (negative ? 1 : 0);
    if (room < needed) {
        if (width_given) {
            std::memset(out, '*', width);
            return width;
        }
        room = needed;
        width = needed;
    }
    char* q = out;
    if (fill >= 0) {
        const int pad = room - needed;
        if (negative && fill == '0') *q++ = '-';
        for (int i = 0; i < pad; ++i) *q++ = static_cast<char>(fill);
        if (negative && fill != '0') *q++ = '-';
    } else if (negative) {
        *q++ = '-';
    }
    if (int_len == 0) {
        *q++ = '0';
    } else {
        std::memcpy(q, digits, int_len);
        q += int_len;
    }
    if (decimals) {
        *q++ = point;
        std::memcpy(q, digits + int_len, decimals);
        q += decimals;
    }
    const int len = static_cast<int>(q - out);
    if (len > width) {
        std::memset(out, '*', width);
        return width;
    }
    return len;
}

}  // namespace

int format_str(double v, int width, int decimals, int fill, char point, char* out) {
    bool width_given = width >= 0;
    if (!width_given) width = 10;
    if (width > 100) width = 100;
    if (decimals < 0) decimals = 0;
    if (decimals > 100) decimals = 100;
    // A whole number below 10^15 shown without decimals (counters, keys, the usual STR(n, w)):
    // its digits written at once, with no rounding to do.
    const double a = std::fabs(v);
    if (decimals == 0 && a < 1e15 && static_cast<double>(static_cast<std::uint64_t>(a)) == a) {
        const auto whole = static_cast<std::uint64_t>(a);
        char digits[16];
        const char* first = digits_before(whole, digits + sizeof digits);
        const int count = whole != 0 ? static_cast<int>(digits + sizeof digits - first) : 0;
        return str_layout(first, count, 0, whole != 0 && std::signbit(v), width, width_given, fill, point, out);
    }
    FixedDigits f;
    fixed_digits(v, decimals, f);
    if (!f.finite) {
        // An infinity or NaN has no digits to show: the overflow form.
        std::memset(out, '*', width);
        return width;
    }
    return str_layout(f.digits, f.int_len, decimals, f.negative, width, width_given, fill, point, out);
}

std::size_t scan_number(const char* text, std::size_t len, char point, double* value) {
    *value = 0;
    std::size_t i = 0;
    while (i < len && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                       text[i] == '\v' || text[i] == '\f'))
        ++i;
    static constexpr double kPow10[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    // The common shape first (a field's text, a literal: sign, digits, point, decimals, no
    // exponent), in one pass over the text: the significant digits as a whole number of at
    // most 2^53 with at most 22 decimals is that number divided by a power of ten, both
    // exact, which the one division rounds as from_chars rounds the decimal (correctly).
    {
        std::size_t j = i;
        const bool neg = j < len && text[j] == '-';
        if (j < len && (text[j] == '+' || text[j] == '-')) ++j;
        // The digits as a whole number; `digits` counts them from the first that is not a
        // leading zero, and past 19 of them the general reading below takes over.
        std::uint64_t whole = 0;
        int digits = 0;
        auto digit_run = [&](std::size_t k) {
            for (; k < len; ++k) {
                const unsigned d = static_cast<unsigned char>(text[k]) - unsigned{'0'};
                if (d > 9) break;
                if (whole == 0 && d == 0) continue;
                if (digits < 19) whole = whole * 10 + d;
                ++digits;
            }
            return k;
        };
        const std::size_t int_end = digit_run(j);
        const std::size_t int_count = int_end - j;
        std::size_t frac_count = 0;
        j = int_end;
        if (j < len && text[j] == point) {
            const std::size_t frac_end = digit_run(j + 1);
            frac_count = frac_end - (j + 1);
            if (int_count > 0 || frac_count > 0) j = frac_end;
        }
        if (int_count == 0 && frac_count == 0) return 0;
        const bool exponent = j < len && (text[j] == 'e' || text[j] == 'E');
        if (!exponent && digits <= 19 && whole <= (std::uint64_t{1} << 53) && frac_count <= 22) {
            const double r = static_cast<double>(whole) / kPow10[frac_count];
            *value = neg ? -r : r;
            if (*value == 0) *value = 0.0;
            return j;
        }
    }
    // Any other number is copied in canonical form (sign, digits, '.', digits, 'e', exponent)
    // for from_chars, so that a SET POINT other than '.' needs no second pass; leading zeros
    // are dropped and digits past 800 are counted only, which keeps the copy bounded.
    char buf[880];
    int n = 0;
    bool neg = false;
    if (i < len && (text[i] == '+' || text[i] == '-')) {
        neg = text[i] == '-';
        ++i;
    }
    int int_count = 0, frac_count = 0;
    long long dropped_int = 0;  // integer digits beyond the buffer, as a power of ten
    bool any_nonzero = false;
    int int_sig = 0;  // significant integer digits seen
    while (i < len && text[i] >= '0' && text[i] <= '9') {
        if (text[i] != '0' || any_nonzero) {
            any_nonzero = true;
            ++int_sig;
            if (n < 800) buf[n++] = text[i];
            else ++dropped_int;
        }
        ++int_count;
        ++i;
    }
    if (n == 0) buf[n++] = '0';
    if (i < len && text[i] == point) {
        std::size_t j = i + 1;
        int fn = 0;
        while (j < len && text[j] >= '0' && text[j] <= '9') {
            if (fn == 0 && n < 801) buf[n++] = '.';
            if (n < 860 && dropped_int == 0) buf[n++] = text[j];
            ++fn;
            ++j;
        }
        frac_count = fn;
        if (int_count > 0 || frac_count > 0) i = j;
    }
    long long exp10 = dropped_int;
    if (i < len && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        bool eneg = false;
        if (j < len && (text[j] == '+' || text[j] == '-')) {
            eneg = text[j] == '-';
            ++j;
        }
        if (j < len && text[j] >= '0' && text[j] <= '9') {
            long long e = 0;
            while (j < len && text[j] >= '0' && text[j] <= '9') {
                if (e < 100000) e = e * 10 + (text[j] - '0');
                ++j;
            }
            exp10 += eneg ? -e : e;
            i = j;
        }
    }
    if (exp10 != 0) {
        if (exp10 > 99999) exp10 = 99999;
        if (exp10 < -99999) exp10 = -99999;
        n += std::snprintf(buf + n, sizeof buf - n, "e%lld", exp10);
    }
    double r = 0;
    auto res = std::from_chars(buf, buf + n, r, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: decide by the magnitude of the text.
        r = exp10 - dropped_int + int_sig > 0 ? HUGE_VAL : 0.0;
    }
    *value = neg ? -r : r;
    if (*value == 0) *value = 0.0;
    return i;
}

int int64_to_text(long long v, char* out) {
    char tmp[24];
    const unsigned long long u = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
    const char* first = digits_before(u, tmp + sizeof tmp);
    const int n = static_cast<int>(tmp + sizeof tmp - first);
    int k = 0;
    if (v < 0) out[k++] = '-';
    std::memcpy(out + k, first, static_cast<std::size_t>(n));
    return k + n;
}

const char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* digits_before(std::uint64_t u, char* end) {
    while (u >= 100) {
        const std::uint64_t rest = u / 100;
        const std::uint64_t pair = u - rest * 100;
        u = rest;
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * pair, 2);
    }
    if (u >= 10) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * u, 2);
    } else {
        *--end = static_cast<char>('0' + u);
    }
    return end;
}

}  // namespace vok
