// Number built-ins: ROUND's halves and decimals, MOD's signs, STR's widths through the
// routine (negative, absent, NIL), VAL under SET POINT, the binary forms byte by byte, the
// translation tables and the check digits.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "runtime/core/routines.h"
#include "runtime/lib/numbers.h"
#include "runtime/core/set_state.h"
#include "support/lib_calls.h"
#include "support/value_records.h"

using namespace vok;
using vok::test::LibCalls;

namespace {

// Drives the numeric built-ins of the runtime the way a caller would: a test builds argument words
// with LibCalls, runs a routine through it and compares the number or text that comes back. Most
// tests loop over a table of inputs and expected results and stream the input on failure, so that
// the failing row can be told. The random step and the two translation tables are also read
// directly, without a routine. The decimal point in set_state is global and outlives the fixture,
// so a test that changes it must put '.' back before it ends.
class Numbers : public ::testing::Test {
protected:
    vok::test::ErrorTrap trap;
    LibCalls lc;
};

// Takes ints because 0xFE in a braced list of char would be a narrowing error where char is
// signed. The string keeps its length, so zero bytes take part in comparisons.
std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

}  // namespace

TEST_F(Numbers, RoundIntAbsSign) {
    // The decimals argument loses its own fraction: 1.9 acts as 1, so 1234.5678 gives 1234.6.
    // Negative decimals round left of the point, so -2 turns 49 into 0. 2.675 is stored slightly
    // below its written value and must still round up to 2.68.
    struct Case { double v, dec, r; } cases[] = {
        {2.5, 0, 3},   {-2.5, 0, -3},           {1234.5678, 2, 1234.57}, {1234.5678, 1.9, 1234.6},
        {1234.5, -2, 1200}, {49, -2, 0},        {0.125, 2, 0.13},        {2.675, 2, 2.68},
        {-0.001, 2, 0}, {1e300, 2, 1e300},      {5, 1000, 5},            {5, -1000, 0},
    };
    // The comparison is exact: the result must be the very double that the literal 1234.57
    // denotes, not merely one near it.
    for (const auto& c : cases) EXPECT_EQ(lc.call(rtn_ROUND, {lc.num(c.v), lc.num(c.dec)}).num, c.r) << c.v << " " << c.dec;
    // Truncation is towards zero; a floor would give -4 here.
    EXPECT_EQ(lc.call_plain(rtn_uINT, {lc.num(-3.7)}).num, -3);
    EXPECT_EQ(lc.call_plain(rtn_uINT, {lc.num(3.7)}).num, 3);
    EXPECT_EQ(lc.call(rtn_uABS, {lc.num(-4.5)}).num, 4.5);
    // The 16-bit form is unsigned. Read as signed, 65535 would be -1 and the result 1.
    EXPECT_EQ(lc.call(rtn_uABS, {lc.i16(65535)}).num, 65535);
    // The sign is taken from the unrounded value; cutting -0.1 to a whole number first would give
    // 0.
    EXPECT_EQ(lc.call_plain(rtn_SIGN, {lc.num(-0.1)}).num, -1);
    EXPECT_EQ(lc.call_plain(rtn_SIGN, {lc.num(0)}).num, 0);
    EXPECT_EQ(lc.call_plain(rtn_SIGN, {lc.num(7)}).num, 1);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_uINT, {lc.text("x")}), 4);
}

TEST_F(Numbers, ModTakesTheDivisorsSign) {
    // C's fmod keeps the dividend's sign, so -7 and 3 leave -1; adding the divisor gives the
    // expected 2. A zero remainder must not be shifted this way, or 6 and 3 would give 3. A zero
    // divisor hands back the dividend.
    struct Case { double a, b, r; } cases[] = {
        {-7, 3, 2}, {7, -3, -2}, {7, 0, 7}, {7.5, 2, 1.5}, {-7, -3, -1}, {6, 3, 0}, {-6, 3, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(lc.call(rtn_MOD, {lc.num(c.a), lc.num(c.b)}).num, c.r) << c.a << " % " << c.b;
}

TEST_F(Numbers, LargerSmallerAndDomains) {
    EXPECT_EQ(lc.call_plain(rtn_uVOK, {lc.num(3), lc.num(5)}).num, 5);
    EXPECT_EQ(lc.call_plain(rtn_uMIN, {lc.num(3), lc.num(5)}).num, 3);
    EXPECT_EQ(lc.call_plain(rtn_uVOK, {lc.date("20240101"), lc.date("20231231")}).text, "20240101");
    EXPECT_EQ(lc.call_plain(rtn_uMIN, {lc.date("20240101"), lc.date("20231231")}).text, "20231231");
    // Mixed types are refused whichever argument comes first, hence the two orders.
    EXPECT_VOK_ERROR(lc.call_plain(rtn_uVOK, {lc.text("a"), lc.num(1)}), 4);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_uMIN, {lc.num(1), lc.text("a")}), 4);
    // Arguments outside the domain give 0 instead of the C library's NaN or minus infinity. A NaN
    // would fail here, since it equals nothing.
    EXPECT_EQ(lc.call(rtn_KLOG, {lc.num(-1)}).num, 0);
    EXPECT_EQ(lc.call(rtn_KLOG, {lc.num(0)}).num, 0);
    // M_E is only the nearest double to e, so this check allows a few units in the last place.
    EXPECT_DOUBLE_EQ(lc.call(rtn_KLOG, {lc.num(M_E)}).num, 1);
    EXPECT_EQ(lc.call(rtn_KLOG10, {lc.num(1000)}).num, 3);
    EXPECT_EQ(lc.call(rtn_KLOG10, {lc.num(-5)}).num, 0);
    EXPECT_EQ(lc.call(rtn_KSQRT, {lc.num(-4)}).num, 0);
    EXPECT_EQ(lc.call(rtn_KSQRT, {lc.num(16)}).num, 4);
    EXPECT_EQ(lc.call(rtn_KEXP, {lc.num(0)}).num, 1);
}

TEST_F(Numbers, RandReseedsOnEveryCall) {
    double a = lc.call(rtn_uRAND, {}).num;
    // Equal results on repeated calls show that no sequence is carried from one call to the next;
    // the line after shows that an absent seed acts as 1.
    EXPECT_EQ(lc.call(rtn_uRAND, {}).num, a);
    EXPECT_EQ(lc.call(rtn_uRAND, {lc.num(1)}).num, a);
    EXPECT_EQ(lc.call(rtn_uRAND, {lc.num(7)}).num, lc.call(rtn_uRAND, {lc.num(7)}).num);
    for (std::uint32_t seed : {0u, 1u, 7u, 12345u, 0xFFFFFFFFu}) {
        int v = rand_next(seed);
        EXPECT_GE(v, 0);
        EXPECT_LE(v, 32767);
    }
    // Guards against a step that ignores its seed, which the range checks above would let through.
    EXPECT_NE(rand_next(1), rand_next(2));
}

TEST_F(Numbers, StrThroughTheRoutine) {
    // nargs decides how many arguments are passed, so w and d are mere fillers in rows that don't
    // use them: a 0 there is not a given width of 0. In the row 5, 3, 5 the text 5.00000 needs
    // seven characters, hence the stars. A null out marks the row checked against the width limit.
    struct Case { double v; int nargs; double w, d; const char* out; } cases[] = {
        {123.456, 1, 0, 0, "       123"},   {123.456, 3, 10, 2, "    123.46"},
        {-5, 2, 4, 0, "  -5"},              {12345, 2, 3, 0, "***"},
        {0.5, 3, 5, 2, " 0.50"},            {1234567890123.0, 1, 0, 0, "1234567890123"},
        {5, 2, 0, 0, ""},                   {5, 3, 3, 5, "***"},
        {5, 2, -3, 0, ""},                  {5, 3, 4, -2, "   5"},
        {5, 2, 1000, 0, nullptr},           {2.5, 2, 3, 0, "  3"},
        // a width far below zero is a given width of 0, not an absent one
        {5, 2, -1e30, 0, ""},
    };
    for (const auto& c : cases) {
        vok::test::LibResult r;
        if (c.nargs == 1) r = lc.call(rtn_STR, {lc.num(c.v)});
        else if (c.nargs == 2) r = lc.call(rtn_STR, {lc.num(c.v), lc.num(c.w)});
        else r = lc.call(rtn_STR, {lc.num(c.v), lc.num(c.w), lc.num(c.d)});
        if (c.out) EXPECT_EQ(r.text, c.out) << c.v << " " << c.w << " " << c.d;
        else EXPECT_EQ(r.text, std::string(99, ' ') + "5");  // width limited to 100
    }
    // Zeros go between sign and digits: -12.5 has five characters, so three zeros fill the width
    // of 8.
    EXPECT_EQ(lc.call(rtn_STR, {lc.num(-12.5), lc.num(8), lc.num(1), lc.text("0")}).text, "-00012.5");
    EXPECT_EQ(lc.call(rtn_STR, {lc.num(-12.5), lc.num(8), lc.num(1), lc.text("")}).text, "-12.5");
    EXPECT_EQ(lc.call(rtn_STR, {lc.num(-12.5), lc.num(8), lc.num(1), lc.nil()}).text, "   -12.5");
    EXPECT_EQ(lc.call(rtn_STR, {lc.num(7), lc.nil(), lc.num(1)}).text, "       7.0");  // NIL width is absent
    // Bit 1 of the mask goes with the second argument, which is passed as a bare 6 and not wrapped
    // by lc.num.
    EXPECT_EQ(lc.call(rtn_STR, {lc.i16(42), 6}, 0b10).text, "    42");                // immediate width
    EXPECT_EQ(lc.call(rtn_STRZERO, {lc.num(-5), lc.num(4)}).text, "-005");
    EXPECT_EQ(lc.call(rtn_STRZERO, {lc.num(5), lc.num(4), lc.num(1)}).text, "05.0");
    set_state.set_point = ',';
    EXPECT_EQ(lc.call(rtn_STR, {lc.num(3.25), lc.num(6), lc.num(2)}).text, "  3,25");
    set_state.set_point = '.';
    EXPECT_VOK_ERROR(lc.call(rtn_STR, {lc.text("5")}), 4);
}

// STR reads a number handed over as an expression's value record (both of its number forms)
// itself: it must lay out what the same number given as a constant lays out, NaN included
// (it reads as 0), and a record of another type must still be refused.
TEST_F(Numbers, StrOfAValueRecordMatchesTheConstant) {
    // subtype selects which of d and i carries the number; the other is a filler. constant holds
    // the same number as an ordinary argument.
    struct Case { std::uint8_t subtype; double d; std::uint16_t i; VWord constant; } cases[] = {
        {kNumInt, 0, 0, lc.i16(0)},          {kNumInt, 0, 65535, lc.i16(65535)},
        {kNumDouble, -12.5, 0, lc.num(-12.5)}, {kNumDouble, 1234567.891, 0, lc.num(1234567.891)},
        {kNumDouble, NAN, 0, lc.num(NAN)},     {kNumDouble, -0.0, 0, lc.num(-0.0)},
    };
    for (const auto& c : cases) {
        ValueRecord r = test::number_record(c.subtype, c.d, c.i);
        // Here 0 means that no width is passed at all, not a width of 0.
        for (double w : {0.0, 8.0}) {
            const std::string want = w ? lc.call(rtn_STR, {c.constant, lc.num(w), lc.num(2)}).text
                                       : lc.call(rtn_STR, {c.constant}).text;
            // The record is passed by address, so r must stay alive until the call returns.
            const std::string got = w ? lc.call(rtn_STR, {reinterpret_cast<VWord>(&r), lc.num(w), lc.num(2)}).text
                                      : lc.call(rtn_STR, {reinterpret_cast<VWord>(&r)}).text;
            EXPECT_EQ(got, want) << c.d << " " << c.i << " width " << w;
        }
    }
    ValueRecord logical = test::logical_record(true);
    EXPECT_VOK_ERROR(lc.call(rtn_STR, {reinterpret_cast<VWord>(&logical)}), 28);  // as the general reader
}

TEST_F(Numbers, ValReadsTheLeadingNumber) {
    // Reading stops at the first byte that cannot continue the number: 0x1A yields the 0 before
    // the x, and 1e yields 1 because its exponent has no digits.
    struct Case { const char* t; double v; } cases[] = {
        {"12", 12},   {"abc", 0},   {"  1e3", 1000}, {"-.5", -0.5}, {"0x1A", 0}, {"inf", 0},
        {"nan", 0},   {"", 0},      {"3.5kg", 3.5},  {"+2", 2},     {"1e", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(lc.call_plain(rtn_VAL, {lc.text(c.t)}).num, c.v) << c.t;
    // The 1 is byte 255 and the 2 is byte 256, so the result is 1 and not 12.
    std::string longer = std::string(254, ' ') + "12";  // only the first 255 bytes count
    EXPECT_EQ(lc.call_plain(rtn_VAL, {lc.text(longer)}).num, 1);
    set_state.set_point = ',';
    EXPECT_EQ(lc.call_plain(rtn_VAL, {lc.text("12,5")}).num, 12.5);
    EXPECT_EQ(lc.call_plain(rtn_VAL, {lc.text("12.5")}).num, 12.5);  // "." still reads as the point
    set_state.set_point = '.';
    // With '.' as the point again, the comma ends the number.
    EXPECT_EQ(lc.call_plain(rtn_VAL, {lc.text("12,5")}).num, 12);
}

TEST_F(Numbers, BinaryFormsByteExact) {
    // Low byte first: -2 is 0xFFFE in 16 bits. The same two bytes read back as -2 signed and as
    // 65534 unsigned.
    EXPECT_EQ(lc.call(rtn_I2BIN, {lc.num(-2)}).text, bytes({0xFE, 0xFF}));
    EXPECT_EQ(lc.call_plain(rtn_BIN2I, {lc.text(bytes({0xFE, 0xFF}))}).num, -2);
    EXPECT_EQ(lc.call_plain(rtn_BIN2W, {lc.text(bytes({0xFE, 0xFF}))}).num, 65534);
    // 16777217 is 2^24 + 1, which single precision cannot hold; the expected bytes are those of
    // 16777216.
    EXPECT_EQ(lc.call(rtn_L2BIN, {lc.num(16777217)}).text, bytes({0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(lc.call(rtn_L2BIN, {lc.num(-1)}).text, bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(lc.call_plain(rtn_BIN2L, {lc.text(bytes({0xFF, 0xFF, 0xFF, 0xFF}))}).num, -1);
    EXPECT_EQ(lc.call_plain(rtn_BIN2L, {lc.text(bytes({0x01, 0x02, 0x03, 0x04}))}).num, 0x04030201);
    EXPECT_EQ(lc.call(rtn_W2BIN, {lc.num(65535)}).text, bytes({0xFF, 0xFF}));
    EXPECT_EQ(lc.call(rtn_W2BIN, {lc.num(258)}).text, bytes({0x02, 0x01}));
    EXPECT_EQ(lc.call(rtn_I2BIN, {lc.num(3.9)}).text, bytes({0x03, 0x00}));
    std::string f = lc.call(rtn_F2BIN, {lc.num(1.5)}).text;
    EXPECT_EQ(f, bytes({0, 0, 0, 0, 0, 0, 0xF8, 0x3F}));
    EXPECT_EQ(lc.call_plain(rtn_BIN2F, {lc.text(f)}).num, 1.5);
    // Short texts read their missing bytes as zeros, never past the text.
    EXPECT_EQ(lc.call_plain(rtn_BIN2I, {lc.text("\x05")}).num, 5);
    EXPECT_EQ(lc.call_plain(rtn_BIN2L, {lc.text("")}).num, 0);
    // The two letters fill the lowest bytes, giving the bit pattern 0x6261. With a zero exponent
    // field that is a subnormal double, a count of steps of 2^-1074.
    EXPECT_EQ(lc.call_plain(rtn_BIN2F, {lc.text("ab")}).num, 0x6261 * std::ldexp(1.0, -1074));
}

TEST_F(Numbers, EbcdicTables) {
    std::string all;
    // Starts at 1, so the byte for c sits at index c - 1 of the result; zero bytes are checked
    // separately below.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string e = lc.call_plain(rtn_ASC2EBC, {lc.text(all)}).text;
    // Must be an ASSERT, because the loop below indexes the result up to 254.
    ASSERT_EQ(e.size(), 255u);
    for (int c = 1; c < 256; ++c) EXPECT_EQ(static_cast<std::uint8_t>(e[c - 1]), kAscToEbc[c]);
    EXPECT_EQ(lc.call_plain(rtn_EBC2ASC, {lc.text(std::string(3, '\0'))}).text, std::string(3, '\0'));
    // A few entries of each table against their published rows.
    EXPECT_EQ(kAscToEbc[0x1C], 0x22);
    EXPECT_EQ(kAscToEbc['A'], 0xC1);
    EXPECT_EQ(kAscToEbc['a'], 0x81);
    EXPECT_EQ(kAscToEbc['0'], 0xF0);
    EXPECT_EQ(kAscToEbc[0x9B], 0x4A);
    EXPECT_EQ(kAscToEbc[0xFE], 0x9F);
    EXPECT_EQ(kEbcToAsc[0x22], 0x1C);
    // The tables are not inverses over the whole range, so the round trip below covers printable
    // ASCII only.
    EXPECT_EQ(kEbcToAsc[0x1C], 0x20);
    EXPECT_EQ(kEbcToAsc[0xC1], 'A');
    EXPECT_EQ(kEbcToAsc[0x8F], 0xC5);
    EXPECT_EQ(kEbcToAsc[0xF9], '9');
    EXPECT_EQ(lc.call_plain(rtn_EBC2ASC, {lc.text("\xC8\x89")}).text, "Hi");
    for (int c = 0x20; c < 0x7F; ++c) EXPECT_EQ(kEbcToAsc[kAscToEbc[c]], c) << c;  // printable ASCII survives
}

TEST_F(Numbers, CheckDigits) {
    // A null pointer skips that routine for the row, while an empty string is an expected result.
    // For MOD10, doubling from the left every other digit of 799273987 and adding the digits of
    // each product gives 5+9+9+2+5+3+9+8+5 = 55, and 5 completes 60. For MOD11, 123 weighted 2, 3,
    // 4 from the right gives 16, which leaves 5, and 11 - 5 = 6. The dashes in 1-2-3 take no
    // weight, or the result would change.
    struct Case { const char* t; const char* d10; const char* d11; } cases[] = {
        {"7992739871", "4", nullptr}, {"799273987", "5", nullptr}, {"123", nullptr, "6"},
        {"abc", "", ""},              {"", "", ""},                {"0", "0", "0"},
        {"1-2-3", nullptr, "6"},
    };
    for (const auto& c : cases) {
        if (c.d10) { EXPECT_EQ(lc.call_plain(rtn_MOD10, {lc.text(c.t)}).text, c.d10) << c.t; }
        if (c.d11) { EXPECT_EQ(lc.call_plain(rtn_MOD11, {lc.text(c.t)}).text, c.d11) << c.t; }
    }
    // Only the first 5,000 (MOD10) and 256 (MOD11) bytes are read.
    std::string pad(5000, 'x');
    // The pad fills the limit exactly, so the only digit lies one byte beyond it. Were it read,
    // the result would not be empty.
    EXPECT_EQ(lc.call_plain(rtn_MOD10, {lc.text(pad + "5")}).text, "");
    std::string pad11(256, 'x');
    EXPECT_EQ(lc.call_plain(rtn_MOD11, {lc.text(pad11 + "5")}).text, "");
}
