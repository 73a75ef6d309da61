// Number text: rounding of halves, the zero sign, negative decimals, large and small
// magnitudes, STR's width rules and the number scanner's grammar.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/numtext.h"

using namespace vok;

namespace {

std::string fixed(double v, int dec, char point = '.') {
    FixedDigits f;
    fixed_digits(v, dec, f);
    char buf[kFixedTextMax];
    return std::string(buf, fixed_to_text(f, point, buf));
}

std::string str(double v, int width = -1, int dec = 0, int fill = ' ', char point = '.') {
    char buf[kStrTextMax];
    return std::string(buf, format_str(v, width, dec, fill, point, buf));
}

}  // namespace

TEST(FixedDigits, RoundsHalvesAwayFromZeroAndCleansBinaryNoise) {
    struct Case { double v; int dec; const char* text; } cases[] = {
        {2.5, 0, "3"},         {-2.5, 0, "-3"},        {0.5, 0, "1"},
        {1.5, 0, "2"},         {0.125, 2, "0.13"},     {-0.125, 2, "-0.13"},
        {2.675, 2, "2.68"},    {1.005, 2, "1.01"},     {1234.5678, 2, "1234.57"},
        {3.14159, 2, "3.14"},  {0.05, 2, "0.05"},      {-2.5, 2, "-2.50"},
        {0.4, 0, "0"},         {0.1 + 0.2, 2, "0.30"}, {9.995, 2, "10.00"},
        {999.5, 0, "1000"},    {0.0, 3, "0.000"},      {123.456, 0, "123"},
        {1e-7, 3, "0.000"},    {0.00051, 3, "0.001"},  {123456789012.345, 3, "123456789012.345"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed(c.v, c.dec), c.text) << c.v << " dec " << c.dec;
}

TEST(FixedDigits, ValueThatRoundsToZeroHasNoSign) {
    EXPECT_EQ(fixed(-0.001, 2), "0.00");
    EXPECT_EQ(fixed(-0.0, 0), "0");
    EXPECT_EQ(fixed(-0.4, 0), "0");
    EXPECT_EQ(fixed(-0.5, 0), "-1");
}

TEST(FixedDigits, NegativeDecimalsRoundToTensAndHundreds) {
    struct Case { double v; int dec; const char* text; } cases[] = {
        {1234.5, -2, "1200"}, {49, -2, "0"}, {50, -2, "100"}, {-150, -2, "-200"},
        {99999, -3, "100000"}, {5, -400, "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(fixed(c.v, c.dec), c.text) << c.v << " dec " << c.dec;
}

TEST(FixedDigits, LargeAndTinyMagnitudesStayInsideTheBuffer) {
    EXPECT_EQ(fixed(18446744073709551615.0, 0), "18446744073709552000");  // 2^64: shortest digits
    EXPECT_EQ(fixed(9007199254740993.0, 0), "9007199254740992");       // exact whole numbers
    EXPECT_EQ(fixed(1152921504606846976.0, 0), "1152921504606846976");
    std::string big = fixed(1e300, 2);
    ASSERT_EQ(big.size(), 301u + 3u);
    EXPECT_EQ(big.substr(0, 17), "10000000000000000");
    std::string max = fixed(1.7976931348623157e308, kFixedMaxDecimals);
    EXPECT_EQ(max.size(), 309u + 1u + kFixedMaxDecimals);
    EXPECT_EQ(max.substr(0, 17), "17976931348623157");  // not cleaned past the largest double
    EXPECT_EQ(fixed(5e-324, 2), "0.00");
    std::string tiny = fixed(1.5e-300, kFixedMaxDecimals);
    EXPECT_EQ(tiny.substr(0, 4), "0.00");
    EXPECT_EQ(tiny.substr(2 + 299, 2), "15");
    FixedDigits f;
    fixed_digits(INFINITY, 2, f);
    EXPECT_FALSE(f.finite);
    fixed_digits(NAN, 2, f);
    EXPECT_FALSE(f.finite);
}

TEST(FixedDigits, SixteenDigitValuesKeepTheirIntegerDigits) {
    EXPECT_EQ(fixed(1234567890123456.5, 1), "1234567890123456.5");
    EXPECT_EQ(fixed(1234567890123456.5, 0), "1234567890123457");
    EXPECT_EQ(fixed(123456789012345.5, 1), "123456789012345.5");
    EXPECT_EQ(fixed(1.15 * 3, 1), "3.5");  // 3.4499999999999997 is 3.45 with noise
    EXPECT_EQ(fixed(1e300, 0).substr(0, 3), "100");
}

TEST(RoundDecimal, ReadsTheRoundedTextBack) {
    struct Case { double v; int dec; double r; } cases[] = {
        {2.5, 0, 3},        {-2.5, 0, -3},      {1234.5678, 2, 1234.57},
        {1234.5, -2, 1200}, {49, -2, 0},        {-0.001, 2, 0},
        {0.285, 2, 0.29},   {1e300, 2, 1e300},  {1.23456789, 400, 1.23456789},
        // rounded past the largest double: the infinity of that sign, not 0
        {1.7976931348623157e308, -308, HUGE_VAL}, {-1.7976931348623157e308, -308, -HUGE_VAL},
    };
    for (const auto& c : cases) EXPECT_EQ(round_decimal(c.v, c.dec), c.r) << c.v;
    EXPECT_FALSE(std::signbit(round_decimal(-0.001, 2)));
}

// Whole numbers are written digit for digit, as the exact decimal printf gives them, on both
// sides of 10^15 (below it they take a shorter way) and with any number of places.
TEST(FixedDigits, WholeNumbersHaveTheirOwnDigits) {
    const double values[] = {1, 9, 10, 65535, 65536, 200003, 1583681281, 4294967296.0, 123456789012345.0,
                             999999999999999.0, 1e15, 1e15 + 2, 4503599627370497.0};
    for (double v : values)
        for (double sv : {v, -v})
            for (int dec : {0, 1, 2, 5}) {
                char want[64];
                std::snprintf(want, sizeof want, "%.*f", dec, sv);
                FixedDigits f;
                fixed_digits(sv, dec, f);
                char got[kFixedTextMax];
                const int n = fixed_to_text(f, '.', got);
                EXPECT_EQ(std::string(got, n), want) << sv << " " << dec;
            }
}

TEST(FormatStr, WidthDecimalsAndFill) {
    struct Case { double v; int width, dec, fill; const char* text; } cases[] = {
        {123.456, -1, 0, ' ', "       123"},
        {123.456, 10, 2, ' ', "    123.46"},
        {-5, 4, 0, ' ', "  -5"},
        {-5, 4, 0, '0', "-005"},
        {12345, 3, 0, ' ', "***"},
        {0.5, 5, 2, ' ', " 0.50"},
        {1234567890123.0, -1, 0, ' ', "1234567890123"},
        {5, 0, 0, ' ', ""},
        {5, 3, 5, ' ', "***"},
        {-12.5, 8, 1, '0', "-00012.5"},
        {-12.5, 8, 1, -1, "-12.5"},
        {-12.5, 8, 1, '*', "***-12.5"},
        {-0.001, 6, 2, ' ', "  0.00"},
        {5, -7, 0, ' ', "         5"},  // absent width: the default 10
        {99.99, 4, 1, ' ', "****"},    // 100.0 does not fit
        {1.0, 10, 200, ' ', "**********"},
        {INFINITY, 6, 0, ' ', "******"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(str(c.v, c.width, c.dec, c.fill), c.text) << c.v << " w " << c.width << " d " << c.dec;
    }
    EXPECT_EQ(str(7, 150), std::string(99, ' ') + "7");  // width limited to 100
    std::string huge = str(-1e300);
    EXPECT_EQ(huge.size(), 302u);
    EXPECT_EQ(huge.substr(0, 3), "-10");
    EXPECT_EQ(str(3.5, 6, 2, ' ', ','), "  3,50");
}

// A whole number without decimals is laid out as printf lays out a 64-bit integer: right
// aligned in the width (10 when absent, widened to the digits), zeros after the sign for
// STRZERO, any other fill before it, no fill at all for an empty fill text; stars when a
// given width is too narrow. Around 10^15 the general rounding takes over.
TEST(FormatStr, WholeNumbersAsPrintfWritesThem) {
    const double values[] = {0, -0.0, 1, -1, 7, 9, 10, -10, 99, 123456, -123456, 200002, 4294967295.0,
                             4294967296.0, -4294967296.0, 999999999999999.0, -999999999999999.0, 1e15, -1e15,
                             123456789012345.0};
    for (double v : values) {
        const long long n = static_cast<long long>(v);
        for (int width : {-1, 0, 1, 2, 5, 8, 10, 16, 17, 20}) {
            char want[64];
            const int shown = width < 0 ? 10 : width;
            std::snprintf(want, sizeof want, "%*lld", shown, n);
            std::string spaces = want;
            std::snprintf(want, sizeof want, "%0*lld", shown, n);
            std::string zeros = want;
            std::snprintf(want, sizeof want, "%lld", n);
            std::string bare = want;
            std::string stars(static_cast<std::size_t>(width > 0 ? width : 0), '*');
            if (width >= 0 && static_cast<int>(bare.size()) > width) spaces = zeros = bare = stars;
            std::string other = spaces;
            if (n < 0 && other != stars) {
                const std::size_t pad = other.size() - bare.size();
                other = std::string(pad, 'x') + bare;
            } else {
                for (char& c : other) if (c == ' ') c = 'x';
            }
            EXPECT_EQ(str(v, width, 0, ' '), spaces) << v << " w " << width;
            EXPECT_EQ(str(v, width, 0, '0'), zeros) << v << " w " << width;
            EXPECT_EQ(str(v, width, 0, -1), bare) << v << " w " << width;
            EXPECT_EQ(str(v, width, 0, 'x'), other) << v << " w " << width;
        }
    }
}

TEST(ScanNumber, GrammarOfTheLanguage) {
    struct Case { const char* text; char point; double value; std::size_t used; } cases[] = {
        {"12", '.', 12, 2},          {"  1e3", '.', 1000, 5},    {"-.5", '.', -0.5, 3},
        {"+7x", '.', 7, 2},          {"abc", '.', 0, 0},         {"", '.', 0, 0},
        {".", '.', 0, 0},            {"-", '.', 0, 0},           {"5.", '.', 5, 2},
        {"12,5", ',', 12.5, 4},      {"12.5", ',', 12, 2},       {"1e", '.', 1, 1},
        {"1e+", '.', 1, 1},          {"2E-2", '.', 0.02, 4},     {"0x1A", '.', 0, 1},
        {"inf", '.', 0, 0},          {"nan", '.', 0, 0},         {"\t 3", '.', 3, 3},
        {"000123.4500", '.', 123.45, 11},
        // A number field's shape (blanks, sign, digits, point, decimals) and where it stops.
        {"    12345.25", '.', 12345.25, 12}, {"  -0.00", '.', 0, 7}, {"1.2.3", '.', 1.2, 3},
        {"+-5", '.', 0, 0},          {"7.e2", '.', 700, 4},      {"-12 ", '.', -12, 3},
        {"1e400", '.', HUGE_VAL, 5}, {"-1e400", '.', -HUGE_VAL, 6}, {"1e-400", '.', 0, 6},
        {"0.1", '.', 0.1, 3},        {"123456789012345678901234567890", '.', 1.2345678901234568e29, 30},
    };
    for (const auto& c : cases) {
        double v = -99;
        std::size_t used = scan_number(c.text, std::strlen(c.text), c.point, &v);
        EXPECT_EQ(v, c.value) << c.text;
        EXPECT_EQ(used, c.used) << c.text;
    }
}

// Decimals of few digits, which the scanner divides out itself, against the correctly
// rounded reading of the same text: signs, leading and trailing zeros, up to 19 digits on
// both sides of 2^53, 0 to 24 decimals on both sides of 22, a point other than '.', and the
// values whose text is all zeros (the scanner gives +0 for -0).
TEST(ScanNumber, FewDigitsGiveTheCorrectlyRoundedValue) {
    std::mt19937 rng(2026);
    struct {
        std::mt19937& g;
        std::uint32_t next() { return static_cast<std::uint32_t>(g()); }
    } r{rng};
    for (int i = 0; i < 200000; ++i) {
        std::string digits;
        const std::size_t count = 1 + r.next() % 19;
        for (std::size_t k = 0; k < count; ++k) digits.push_back(static_cast<char>('0' + r.next() % 10));
        const std::size_t point_at = r.next() % (count + 1);
        std::string decimals = digits.substr(point_at);
        decimals += std::string(r.next() % 4 == 0 ? r.next() % 8 : 0, '0');
        if (r.next() % 8 == 0) decimals = std::string(r.next() % 10, '0') + decimals;
        const std::string sign = r.next() % 3 == 0 ? "-" : r.next() % 5 == 0 ? "+" : "";
        const char point = i % 7 == 0 ? ',' : '.';
        const std::string text = "  " + sign + digits.substr(0, point_at) + (decimals.empty() ? "" : point + decimals);
        std::string plain = digits.substr(0, point_at) + (decimals.empty() ? "" : "." + decimals);
        if (plain[0] == '.') plain = "0" + plain;
        double want = 0;
        std::from_chars(plain.data(), plain.data() + plain.size(), want);
        if (sign == "-") want = -want;
        if (want == 0) want = 0.0;
        double v = -99;
        ASSERT_EQ(scan_number(text.data(), text.size(), point, &v), text.size()) << text;
        ASSERT_EQ(std::memcmp(&v, &want, sizeof v), 0) << text << " " << v << " " << want;
    }
    for (const char* text : {"9007199254740992", "9007199254740993", "90071992547409.93", "0.0000000000000000000001",
                             "0.00000000000000000000001", "-0.000", "1e0", "123456789.0123456789"}) {
        double want = 0, v = -99;
        std::from_chars(text, text + std::strlen(text), want);
        if (want == 0) want = 0.0;
        scan_number(text, std::strlen(text), '.', &v);
        EXPECT_EQ(std::memcmp(&v, &want, sizeof v), 0) << text;
    }
}

TEST(ScanNumber, VeryLongDigitRunsAreBounded) {
    std::string s(2000, '9');
    double v = 0;
    EXPECT_EQ(scan_number(s.data(), s.size(), '.', &v), 2000u);
    EXPECT_TRUE(std::isinf(v));
    std::string t = "1" + std::string(900, '0') + ".5e-895";
    EXPECT_EQ(scan_number(t.data(), t.size(), '.', &v), t.size());
    EXPECT_DOUBLE_EQ(v, 1e5);
    std::string u = "0." + std::string(1000, '0') + "1";
    EXPECT_EQ(scan_number(u.data(), u.size(), '.', &v), u.size());
    EXPECT_EQ(v, 0.0);
}

TEST(IntText, SignedDecimal) {
    char buf[24];
    EXPECT_EQ(std::string(buf, int64_to_text(0, buf)), "0");
    EXPECT_EQ(std::string(buf, int64_to_text(-123, buf)), "-123");
    EXPECT_EQ(std::string(buf, int64_to_text(-9223372036854775807LL - 1, buf)), "-9223372036854775808");
}

// The digits written two at a time from the end, as printf writes them: every number below
// 100,000 (odd and even counts of digits, pairs with a zero), each power of ten and its
// neighbours, and the largest 64-bit number; nothing is written before the first digit.
TEST(IntText, DigitsBeforeAnEnd) {
    std::vector<std::uint64_t> values;
    for (std::uint64_t u = 0; u < 100000; ++u) values.push_back(u);
    for (std::uint64_t p = 10; p <= 1000000000000000000ull; p *= 10) values.insert(values.end(), {p - 1, p, p + 1});
    values.push_back(18446744073709551615ull);
    for (std::uint64_t u : values) {
        char room[24];
        std::memset(room, '?', sizeof room);
        const char* first = digits_before(u, room + sizeof room);
        char want[24];
        std::snprintf(want, sizeof want, "%llu", static_cast<unsigned long long>(u));
        ASSERT_EQ(std::string(first, static_cast<const char*>(room + sizeof room)), want);
        ASSERT_TRUE(first == room || first[-1] == '?') << u;
    }
}

namespace {

// A fixed pseudo-random sequence, so that every run checks the same inputs.
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return s;
    }
};

}  // namespace

TEST(NumberTextRandom, EveryDoubleGivesBoundedTextNearItsValue) {
    Lcg r;
    char buf[kFixedTextMax];
    char sbuf[kStrTextMax];
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = r.next();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v)) continue;
        FixedDigits f;
        int dec = static_cast<int>(r.next() % 60) - 10;
        fixed_digits(v, dec, f);
        ASSERT_TRUE(f.finite);
        ASSERT_LE(f.int_len, kFixedMaxIntDigits);
        int n = fixed_to_text(f, '.', buf);
        ASSERT_LE(n, kFixedTextMax);
        // At full precision the text reads back within a few units in the last place.
        double back = round_decimal(v, kFixedMaxDecimals);
        double ulp = std::fabs(v - std::nextafter(v, 0.0));
        ASSERT_LE(std::fabs(back - v), 4 * ulp + 1e-300) << v;
        int width = static_cast<int>(r.next() % 120) - 10;
        int sdec = static_cast<int>(r.next() % 20);
        int len = format_str(v, width, sdec, ' ', '.', sbuf);
        ASSERT_LE(len, kStrTextMax);
        if (width >= 0) { ASSERT_LE(len, width > 100 ? 100 : width) << v << " " << width; }
    }
}

TEST(NumberTextRandom, ScannerReadsOnlyItsInput) {
    Lcg r;
    const char alphabet[] = "0123456789+-.eE ,x\t";
    for (int i = 0; i < 20000; ++i) {
        std::size_t n = r.next() % 40;
        std::string s;
        for (std::size_t k = 0; k < n; ++k) s.push_back(alphabet[r.next() % (sizeof alphabet - 1)]);
        std::vector<char> exact(s.begin(), s.end());  // no terminator: a read past the end shows under ASan
        double v = 0;
        std::size_t used = scan_number(exact.data(), exact.size(), i % 2 ? ',' : '.', &v);
        ASSERT_LE(used, n) << s;
        if (used == 0) { ASSERT_EQ(v, 0.0) << s; }
    }
}

namespace {

// The scaled digits of fixed_digits' rounding, as a number, and its sign.
bool general_scaled(double v, int dec, unsigned long long& n, bool& negative) {
    FixedDigits f;
    fixed_digits(v, dec, f);
    if (!f.finite || f.int_len + f.frac_len > 19) return false;
    n = 0;
    for (int i = 0; i < f.int_len + f.frac_len; ++i) n = n * 10 + static_cast<unsigned>(f.digits[i] - '0');
    negative = f.negative;
    return true;
}

}  // namespace

// fixed_scaled decides the ordinary values (so that field writes take it) and, wherever it
// decides, gives fixed_digits' own rounding: halves away from zero on the identifying
// decimal (2.675 to 2.68), no sign on a value that rounds to zero. Near a half it leaves
// the decision to fixed_digits.
TEST(NumText, ScaledRoundingIsFixedDigitsRounding) {
    struct Case {
        double v;
        int dec;
        bool decided;
        unsigned long long n;
        bool negative;
    } cases[] = {
        {0.25, 2, true, 25, false},    {-1.5, 1, true, 15, true},     {7.0, 0, true, 7, false},
        {-0.001, 2, true, 0, false},   {-0.0, 2, true, 0, false},     {1234.5678, 2, true, 123457, false},
        {2.675, 2, false, 0, false},   {2.5, 0, false, 0, false},     {HUGE_VAL, 2, false, 0, false},
        {1e16, 0, false, 0, false},    {1.5, 16, false, 0, false},    {std::nan(""), 0, false, 0, false},
    };
    for (const Case& c : cases) {
        unsigned long long n = 0;
        bool negative = false;
        ASSERT_EQ(fixed_scaled(c.v, c.dec, n, negative), c.decided) << c.v << " to " << c.dec;
        if (!c.decided) continue;
        EXPECT_EQ(n, c.n) << c.v;
        EXPECT_EQ(negative, c.negative) << c.v;
    }
    std::mt19937_64 rng(52);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-20, 16), places(0, 15);
    int decided = 0;
    for (int i = 0; i < 200000; ++i) {
        double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        // Every fourth value a half at some place, or right beside one.
        if (i % 4 == 0) v = (std::floor(v) + 0.5) / std::pow(10.0, places(rng) % 4);
        if (i % 8 == 0) v = std::nextafter(v, i % 16 ? 0.0 : 1e300);
        const int dec = places(rng);
        unsigned long long n = 0, want = 0;
        bool negative = false, want_negative = false;
        if (!fixed_scaled(v, dec, n, negative)) continue;
        ++decided;
        ASSERT_TRUE(general_scaled(v, dec, want, want_negative)) << v << " to " << dec;
        ASSERT_EQ(n, want) << v << " to " << dec;
        ASSERT_EQ(negative, want_negative) << v << " to " << dec;
    }
    EXPECT_GT(decided, 100000);
}
