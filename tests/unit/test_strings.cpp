// String built-ins: boundaries of positions and lengths, the result limits, the code page
// 860 tables, the wildcard matcher's no-backtracking rule, SET EXACT, and memo files.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "runtime/core/routines.h"
#include "runtime/core/text_match.h"
#include "runtime/lib/strings.h"
#include "support/lib_calls.h"

using namespace vok;
using vok::test::LibCalls;
using vok::test::LibResult;

namespace {

// Pins down the edge behaviour of the string built-ins on two levels. Some tests call the
// byte-level helpers directly with a pointer and a length; the others go through the fixture's
// LibCalls, which builds the arguments, calls a routine and hands back text, number, logical value
// and type. Refused arguments are checked by error number. Most tests are tables of rows in which
// a special number such as -1 or -99 stands for an argument left out. The last test compares the
// searches with those of std::string on random input and runs other helpers on buffers of exact
// size.
const std::uint8_t* B(const char* s) { return reinterpret_cast<const std::uint8_t*>(s); }

// The trap is declared first, so it is in place before lc is built and outlives it.
class Strings : public ::testing::Test {
protected:
    vok::test::ErrorTrap trap;
    LibCalls lc;
};

}  // namespace

TEST(WildcardMatch, StarNeverBacktracksInTheText) {
    // After a mismatch the matcher may return to the star in the skeleton but not to earlier text.
    // With "*AAB" on "AAAB", the two A's take the first two bytes and B meets the third A; from
    // there on no second A is left before the B, so the answer is false, though a backtracking
    // matcher would say true. "*B" on "ABAB" still matches because the search can go on forward.
    // Once the text is used up, a "?" behind a star needs no byte: "A*?" matches "A".
    struct Case { const char* sk; const char* tx; bool match; } cases[] = {
        {"A?C*", "ABCDEF", true}, {"*B", "ABAB", true},     {"A", "AB", false},
        {"*.PRG", "A.PRG", true}, {"??", "AB", true},       {"??", "A", false},
        {"*AAB", "AAAB", false},  {"*", "", true},          {"", "", true},
        {"", "A", false},         {"A*", "A", true},        {"A?", "A", false},
        {"*?", "", true},         {"A*?", "A", true},       {"**X", "ABX", true},
        {"*X*", "ABXCD", true},   {"M*N", "MAN", true},     {"M*N", "MANX", false},
        {"?*", "Q", true},        {"A*B*C", "AXBYC", true},
        // After a star the next skeleton byte is searched for literally, even a "?".
        {"*?X", "ABX", false},    {"*?X", "A?X", true},
    };
    for (const auto& c : cases) EXPECT_EQ(wildcard_match_text(c.sk, c.tx), c.match) << c.sk << " ~ " << c.tx;
}

TEST(CompareTextExact, BothSettings) {
    // With EXACT off, a first text that is a beginning of the second is equal, so "AB" against
    // "ABC" gives 0, but not the other way round. With EXACT on, trailing blanks do not count.
    // Bytes compare as unsigned: 0xFF is greater than 0x01.
    struct Case { bool exact; const char* a; const char* b; int r; } cases[] = {
        {false, "AB", "ABC", 0},  {false, "ABC", "AB", 1},   {false, "", "XYZ", 0},
        {false, "AC", "AB", 1},   {false, "AA", "ABC", -1},  {false, "ABC", "", 1},
        {true, "AB ", "AB", 0},   {true, "AB", "ABC", -1},   {true, "Z", "AB", -1},
        {true, "AC", "AB", 1},    {true, "", "   ", 0},      {true, "\xFF", "\x01", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(compare_text_rule(c.exact, B(c.a), strlen(c.a), B(c.b), strlen(c.b)), c.r)
            << c.exact << " '" << c.a << "' vs '" << c.b << "'";
}

TEST(Soundex, CodesAndDifference) {
    // Leading blanks are skipped, and a text without letters gives "0000". In "Lloyd" the second l
    // adds no digit, yet in "Ck" the k keeps its 2 although C belongs to the same group. Byte 0x87
    // counts as a C; its literal is split because the hex escape would otherwise take in the b.
    struct Case { const char* text; const char* code; } cases[] = {
        {"Robert", "R163"}, {"Rupert", "R163"}, {"", "0000"},   {"   ", "0000"},
        {"  ab", "A100"},   {"Tymczak", "T522"}, {"Lloyd", "L300"}, {"Ck", "C200"},
        {"a\x87" "b", "A210"},
    };
    for (const auto& c : cases) {
        // The code is four characters without a terminator, so the string is built with its
        // length.
        char out[4];
        soundex_code(B(c.text), strlen(c.text), out);
        EXPECT_EQ(std::string(out, 4), c.code) << c.text;
    }
    // The first letter counts for one and each digit that is found for one more, wherever it
    // stands: 163 and 613 share three digits, but R and B differ, which gives 3.
    EXPECT_EQ(soundex_difference("R163", "R163"), 4);
    EXPECT_EQ(soundex_difference("R163", "B613"), 3);
    EXPECT_EQ(soundex_difference("A111", "B100"), 1);  // each digit of the second is used once
    EXPECT_EQ(soundex_difference("A000", "A000"), 4);
}

TEST(InitCap, PortugueseParticles) {
    // A particle goes to lower case only when a blank follows it. An apostrophe or a hyphen starts
    // a new word, so "d'avila" becomes "D'Avila" with both letters raised.
    struct Case { const char* in; const char* out; } cases[] = {
        {"JOAO DA SILVA E d'ALMEIDA", "Joao da Silva e D'Almeida"},
        {"maria dos santos", "Maria dos Santos"},
        {"ana e", "Ana E"},                // "e" at the end has no blank after it
        {"rua do x-salada", "Rua do X-Salada"},
        {"d'avila", "D'Avila"},
        {"o dia de sol", "O Dia de Sol"},
        {"", ""},
    };
    for (const auto& c : cases) {
        // The change is made in place and keeps the length, so it needs a writable copy of the
        // literal.
        std::string s = c.in;
        initcap_bytes(reinterpret_cast<std::uint8_t*>(s.data()), s.size());
        EXPECT_EQ(s, c.out) << c.in;
    }
}

TEST(CharClasses, CodePage860Sets) {
    EXPECT_TRUE(cp_is_lower(135));
    EXPECT_TRUE(cp_is_upper(128));
    EXPECT_FALSE(cp_is_lower(155));
    EXPECT_FALSE(cp_is_upper(155));
    // raw_byte gives the plain capital: c cedilla (135) becomes C and n tilde (164) becomes N.
    // Bytes that are no letters, such as 155, come back unchanged.
    EXPECT_EQ(raw_byte(135), 'C');
    EXPECT_EQ(raw_byte(164), 'N');
    EXPECT_EQ(raw_byte(155), 155);
    EXPECT_EQ(raw_byte(170), 170);
    EXPECT_EQ(raw_byte('z'), 'Z');
    // No byte may be in both sets. The counter is an int because an 8-bit one would never reach
    // 256.
    for (int c = 0; c < 256; ++c) EXPECT_FALSE(cp_is_lower(c) && cp_is_upper(c)) << c;
}

TEST_F(Strings, SubstrLeftRightBoundaries) {
    // A length of -99 means that the argument is left out. Start 0 counts as 1, and a negative
    // start counts from the end: -2 in "abcdef" is position 5. One before the beginning is moved
    // to 1, so -10 gives "ab". Fractions are cut, 2.9 to 2. The values of 1e30 check that numbers
    // beyond the integer range end as ordinary limits.
    struct Case { const char* t; double start; double len; const char* out; } cases[] = {
        {"abcdef", 0, 2, "ab"},  {"abcdef", 1, 2, "ab"},   {"abcdef", -2, -99, "ef"},
        {"abc", 5, -99, ""},     {"abc", 3, -99, "c"},     {"abc", 4, -99, ""},
        {"abcdef", -10, 2, "ab"}, {"abcdef", 2, 100, "bcdef"}, {"abcdef", 2, -1, ""},
        {"abcdef", 2.9, 1, "b"}, {"abcdef", 1e30, 1, ""},  {"", 1, 1, ""},
        {"abcdef", -1e30, 1, "a"}, {"abcdef", 2, -1e30, ""},
    };
    for (const auto& c : cases) {
        auto r = c.len == -99 ? lc.call(rtn_SUBSTR, {lc.text(c.t), lc.num(c.start)})
                              : lc.call(rtn_SUBSTR, {lc.text(c.t), lc.num(c.start), lc.num(c.len)});
        EXPECT_EQ(r.text, c.out) << c.t << " " << c.start << " " << c.len;
    }
    EXPECT_EQ(lc.call(rtn_MID, {lc.text("abcdef"), lc.num(3), lc.num(2)}).text, "cd");
    // The last argument is a bit mask of immediates: bits 1 and 2 mark the second and third
    // argument as plain words, while bit 0 stays clear for the text.
    EXPECT_EQ(lc.call(rtn_SUBSTR, {lc.text("abcdef"), 2, 3}, 0b110).text, "bcd");  // immediates
    EXPECT_EQ(lc.call(rtn_uLEFT, {lc.text("abc"), lc.num(2)}).text, "ab");
    // A negative count returns the whole text here and in uRIGHT, unlike a negative length in
    // SUBSTR, which gives an empty one.
    EXPECT_EQ(lc.call(rtn_uLEFT, {lc.text("abc"), lc.num(-1)}).text, "abc");
    EXPECT_EQ(lc.call(rtn_uLEFT, {lc.text("abc"), lc.num(0)}).text, "");
    EXPECT_EQ(lc.call(rtn_uRIGHT, {lc.text("abc"), lc.num(2)}).text, "bc");
    EXPECT_EQ(lc.call(rtn_uRIGHT, {lc.text("abc"), lc.num(-5)}).text, "abc");
    EXPECT_EQ(lc.call(rtn_uRIGHT, {lc.text("abc"), lc.num(9)}).text, "abc");
}

TEST_F(Strings, TextArgumentGivenAsImmediateIsRefused) {
    // An immediate word where a text is read is no operand address: error 4, not a read
    // through it.
    EXPECT_VOK_ERROR(lc.call(rtn_SUBSTR, {5, lc.num(1)}, 0b01), 4);
    // The bit set in the mask is the position of the argument under test, so 0b100 is the fill
    // text of PAD and 0b1000 the fourth argument of STR.
    EXPECT_VOK_ERROR(lc.call(rtn_uAT, {lc.text("a"), 7}, 0b10), 4);
    EXPECT_VOK_ERROR(lc.call(rtn_PAD, {lc.text("ab"), lc.num(3), 9}, 0b100), 4);
    EXPECT_VOK_ERROR(lc.call(rtn_STR, {lc.num(5), lc.num(3), lc.num(0), 7}, 0b1000), 4);
    EXPECT_VOK_ERROR(lc.call(rtn_MEMOTRAN, {lc.text("a"), 1}, 0b10), 4);
}

TEST_F(Strings, AtAndRat) {
    // A pos of -1 leaves the argument out. The search starts at pos, counted from 1: from 3 the b
    // at 4 is found, from 5 nothing. Zero and negative positions search from the beginning, and an
    // empty needle is never found.
    struct Case { const char* nd; const char* tx; double pos; double expect; } cases[] = {
        {"", "abc", -1, 0},      {"b", "abcb", 3, 4},   {"b", "abcb", 0, 2},  {"b", "abcb", -4, 2},
        {"b", "abcb", 5, 0},     {"cb", "abcb", -1, 3}, {"abcd", "abc", -1, 0}, {"x", "abc", -1, 0},
        {"b", "abcb", 1e12, 0},
    };
    for (const auto& c : cases) {
        auto r = c.pos == -1 ? lc.call(rtn_uAT, {lc.text(c.nd), lc.text(c.tx)})
                             : lc.call(rtn_uAT, {lc.text(c.nd), lc.text(c.tx), lc.num(c.pos)});
        EXPECT_EQ(r.num, c.expect) << c.nd << " in " << c.tx << " from " << c.pos;
    }
    // For RAT the third number is where the searched part ends, and the match must lie wholly
    // inside it: "cb" stands at 3 and 4 in "abcb", so an end of 3 gives 0. Unlike uAT, an empty
    // needle gives the length of the searched part, here 3, 2, and 3 again for an end of 99.
    struct RCase { const char* nd; const char* tx; double end; double expect; } rcases[] = {
        {"", "abc", -1, 3},    {"b", "abcb", -1, 4},  {"b", "abcb", 3, 2},   {"cb", "abcb", 3, 0},
        {"abcd", "abc", -1, 0}, {"a", "abc", 0, 0},    {"", "abc", 2, 2},     {"", "abc", 99, 3},
        {"c", "abc", -5, 0},
    };
    for (const auto& c : rcases) {
        auto r = c.end == -1 ? lc.call(rtn_RAT, {lc.text(c.nd), lc.text(c.tx)})
                             : lc.call(rtn_RAT, {lc.text(c.nd), lc.text(c.tx), lc.num(c.end)});
        EXPECT_EQ(r.num, c.expect) << c.nd << " in " << c.tx << " to " << c.end;
    }
}

TEST_F(Strings, StuffRangesAndLimit) {
    // A start behind the text appends, and a start of 0 counts as 1. A negative delete count
    // removes everything from the start on: "abc" from 2 leaves "a".
    struct Case { const char* t; double s, d; const char* ins; const char* out; } cases[] = {
        {"abcdef", 2, 3, "XY", "aXYef"}, {"abc", 10, 0, "Z", "abcZ"},  {"abc", 0, 1, "Z", "Zbc"},
        {"abc", 1, 99, "Z", "Z"},        {"abc", 2, -1, "", "a"},      {"", 1, 1, "Q", "Q"},
        {"abc", 4, 5, "", "abc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lc.call(rtn_STUFF, {lc.text(c.t), lc.num(c.s), lc.num(c.d), lc.text(c.ins)}).text, c.out)
            << c.t << " " << c.s << " " << c.d;
    // 64,990 + 20 is 65,010 bytes, ten over the limit. The result is cut at the end, so the
    // inserted X's at the front stay.
    std::string big(64990, 'a');
    auto r = lc.call(rtn_STUFF, {lc.text(big), lc.num(1), lc.num(0), lc.text(std::string(20, 'X'))});
    EXPECT_EQ(r.text.size(), 65000u);
    EXPECT_EQ(r.text.substr(0, 10), std::string(10, 'X'));
    // A text already longer than the limit keeps its 65,005 bytes: it is neither cut to 65,000 nor
    // made two bytes longer.
    std::string over(65005, 'a');
    EXPECT_EQ(lc.call(rtn_STUFF, {lc.text(over), lc.num(1), lc.num(0), lc.text("XY")}).text.size(), 65005u);
}

TEST_F(Strings, StrtranStartAndCount) {
    // start is the number of the first occurrence to replace, not a position, and count is how
    // many; -1 leaves them out. A start or count of 0 gives an empty result, while a start behind
    // the last occurrence gives the text unchanged. Matches do not overlap: "aaaa" holds "aa"
    // twice.
    struct Case { const char* t; const char* f; const char* rep; double start, count; const char* out; } cases[] = {
        {"aXbXcX", "X", "-", 2, -1, "aXb-c-"}, {"aXbX", "X", "", 1, 1, "abX"},
        {"abc", "", "-", -1, -1, "abc"},       {"", "X", "-", -1, -1, ""},
        {"aXb", "X", "-", 0, -1, ""},          {"aXb", "X", "-", 1, 0, ""},
        {"aaaa", "aa", "b", -1, -1, "bb"},     {"aXbX", "X", "yy", 5, -1, "aXbX"},
        {"XX", "X", "abc", -1, -1, "abcabc"},  {"aXbXcX", "X", "-", 2, 1, "aXb-cX"},
    };
    for (const auto& c : cases) {
        LibResult r;
        if (c.start == -1)
            r = lc.call(rtn_STRTRAN, {lc.text(c.t), lc.text(c.f), lc.text(c.rep)});
        else if (c.count == -1)
            r = lc.call(rtn_STRTRAN, {lc.text(c.t), lc.text(c.f), lc.text(c.rep), lc.num(c.start)});
        else
            r = lc.call(rtn_STRTRAN, {lc.text(c.t), lc.text(c.f), lc.text(c.rep), lc.num(c.start), lc.num(c.count)});
        EXPECT_EQ(r.text, c.out) << c.t << " " << c.f << " " << c.start << " " << c.count;
    }
    // Without a replacement the matches are simply removed.
    EXPECT_EQ(lc.call(rtn_STRTRAN, {lc.text("aXb"), lc.text("X")}).text, "ab");
    // A replacement that would pass the concatenation limit is refused, not built.
    std::string many(60000, 'X');
    // 60,000 matches of 20 bytes each would come to 1,200,000 bytes.
    EXPECT_VOK_ERROR(lc.call(rtn_STRTRAN, {lc.text(many), lc.text("X"), lc.text(std::string(20, 'y'))}), 109);
}

TEST_F(Strings, StrexpandPlaceholders) {
    // One value fills one placeholder, from left to right; those without a value stay in the text.
    EXPECT_EQ(lc.call(rtn_STREXPAND, {lc.text("{$} and {$}"), lc.text("A")}).text, "A and {$}");
    // An unfinished "{$" at the end is ordinary text and must not be read past.
    EXPECT_EQ(lc.call(rtn_STREXPAND, {lc.text("<{$}|{$}>{$"), lc.text("1"), lc.text("22")}).text, "<1|22>{$");
    EXPECT_EQ(lc.call(rtn_STREXPAND, {lc.text("none"), lc.text("x")}).text, "none");
    // No value at all is error 5, a value that is not text is error 4.
    EXPECT_VOK_ERROR(lc.call(rtn_STREXPAND, {lc.text("{$}")}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_STREXPAND, {lc.text("{$}"), lc.num(5)}), 4);
}

TEST_F(Strings, RepeatPadSpaceLimits) {
    // 2 x 32,501 = 65,002 is over the limit and gives an empty text, not a cut one; one repeat
    // less gives exactly 65,000. SPACE and PAD treat 65,001 in the same way.
    EXPECT_EQ(lc.call(rtn_REPLICATE, {lc.text("ab"), lc.num(32501)}).text, "");
    EXPECT_EQ(lc.call(rtn_REPLICATE, {lc.text("ab"), lc.num(32500)}).text.size(), 65000u);
    EXPECT_EQ(lc.call(rtn_REPLICATE, {lc.text("ab"), lc.num(-1)}).text, "");
    EXPECT_EQ(lc.call(rtn_REPLICATE, {lc.text("ab"), lc.num(3)}).text, "ababab");
    // 4e9 does not fit a signed 32-bit count and must still end as too long.
    EXPECT_EQ(lc.call(rtn_REPLICATE, {lc.text("ab"), lc.num(4e9)}).text, "");
    EXPECT_EQ(lc.call(rtn_SPACE, {lc.num(3)}).text, "   ");
    EXPECT_EQ(lc.call(rtn_SPACE, {lc.num(65000)}).text.size(), 65000u);
    EXPECT_EQ(lc.call(rtn_SPACE, {lc.num(65001)}).text, "");
    EXPECT_EQ(lc.call(rtn_SPACE, {lc.num(-2)}).text, "");
    EXPECT_EQ(lc.call(rtn_SPACE, {4}, 0b1).text, "    ");
    EXPECT_EQ(lc.call(rtn_PAD, {lc.text("abc"), lc.num(5), lc.text("*")}).text, "abc**");
    // PAD also shortens, and an empty fill text counts as a blank.
    EXPECT_EQ(lc.call(rtn_PAD, {lc.text("abcdef"), lc.num(3)}).text, "abc");
    EXPECT_EQ(lc.call(rtn_PAD, {lc.text("ab"), lc.num(4), lc.text("")}).text, "ab  ");
    EXPECT_EQ(lc.call(rtn_PAD, {lc.text("ab"), lc.num(65001)}).text, "");
    EXPECT_EQ(lc.call(rtn_PAD, {lc.text("ab"), lc.num(-1)}).text, "");
    EXPECT_EQ(lc.call(rtn_CHR, {lc.num(65)}).text, "A");
    // The low byte of the number is used: 322 - 256 = 66 is "B", and -1 becomes 0xFF.
    EXPECT_EQ(lc.call(rtn_CHR, {lc.num(256 + 66)}).text, "B");
    EXPECT_EQ(lc.call(rtn_CHR, {lc.num(0)}).text, std::string(1, '\0'));
    EXPECT_EQ(lc.call(rtn_CHR, {lc.num(-1)}).text, "\xFF");
}

TEST_F(Strings, TrimsCaseAndClasses) {
    // Joined from pieces because a literal given as a C string would end at the first zero byte.
    // ALLTRIM removes zero bytes as well as blanks, on both sides and in mixed order.
    std::string nulblank = std::string("  ") + '\0' + " x " + '\0' + ' ';
    EXPECT_EQ(lc.call_plain(rtn_ALLTRIM, {lc.text(nulblank)}).text, "x");
    EXPECT_EQ(lc.call_plain(rtn_ALLTRIM, {lc.text(std::string(" \0 ", 3))}).text, "");
    EXPECT_EQ(lc.call_plain(rtn_RTRIM, {lc.text(std::string("ab\0\0", 4))}).text, "ab");
    EXPECT_EQ(lc.call_plain(rtn_TRIM, {lc.text(" ab ")}).text, " ab");
    EXPECT_EQ(lc.call_plain(rtn_LTRIM, {lc.text(" ab ")}).text, "ab ");
    // Upper case follows the code page: 0x87 becomes 0x80 and 0x95 becomes 0xA9, while 0x9B is no
    // letter and stays.
    EXPECT_EQ(lc.call_plain(rtn_UPPER, {lc.text("a\x87z\x9B\x95")}).text, "A\x80Z\x9B\xA9");
    EXPECT_EQ(lc.call_plain(rtn_LOWER, {lc.text("A\x80\xA9")}).text, "a\x87\x95");
    EXPECT_EQ(lc.call_plain(rtn_uRAW, {lc.text("a\x87\xA4\x9B!")}).text, "ACN\x9B!");
    EXPECT_TRUE(lc.call_plain(rtn_ISALPHA, {lc.text("\x80x")}).log);  // C cedilla lower-cased is a letter
    EXPECT_FALSE(lc.call_plain(rtn_ISALPHA, {lc.text("1")}).log);
    EXPECT_FALSE(lc.call_plain(rtn_ISALPHA, {lc.text("")}).log);
    EXPECT_TRUE(lc.call_plain(rtn_ISLOWER, {lc.text("\xA0")}).log);
    EXPECT_FALSE(lc.call_plain(rtn_ISLOWER, {lc.text("A")}).log);
    EXPECT_TRUE(lc.call_plain(rtn_ISUPPER, {lc.text("\x8F")}).log);
    EXPECT_FALSE(lc.call_plain(rtn_ISUPPER, {lc.text("")}).log);
    EXPECT_EQ(lc.call_plain(rtn_INITCAP, {lc.text("JOAO DA SILVA")}).text, "Joao da Silva");
    EXPECT_EQ(lc.call_plain(rtn_SOUNDEX, {lc.text("Robert")}).text, "R163");
    EXPECT_EQ(lc.call_plain(rtn_DIFFERENCE, {lc.text("Robert"), lc.text("Rupert")}).num, 4);
    EXPECT_TRUE(lc.call_plain(rtn_uLIKE, {lc.text("A?C*"), lc.text("ABCDEF")}).log);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_UPPER, {lc.num(1)}), 4);
}

TEST_F(Strings, LenAndLennum) {
    EXPECT_EQ(lc.call_plain(rtn_LEN, {lc.text("abc")}).num, 3);
    EXPECT_EQ(lc.call_plain(rtn_LEN, {lc.text("")}).num, 0);
    // NULL is answered with -1 and raises no error, for which the strict switch has to be off for
    // a moment.
    EXPECT_EQ(lc.call_plain(rtn_LEN, {lc.null()}).num, -1);
    EXPECT_EQ(operand_state.null_strict, 1) << "the NULL-strict switch is back on";
    EXPECT_VOK_ERROR(lc.call_plain(rtn_LEN, {lc.num(5)}), 4);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_LEN, {lc.nil()}), 4);
    // Both calls above left by way of an error, and the switch must be on again on that path too.
    EXPECT_EQ(operand_state.null_strict, 1);
    // Counts the characters of the number written without padding: -2.25 takes 5 and 1e20 takes
    // 21. 0.1 + 0.2 is not exactly 0.3 in binary but must be written as "0.3", hence 3.
    struct Case { double v; double len; } cases[] = {
        {0.5, 3}, {12.5, 4}, {100, 3}, {0, 1}, {-2.25, 5}, {1e20, 21}, {0.1 + 0.2, 3},
    };
    for (const auto& c : cases) EXPECT_EQ(lc.call_plain(rtn_LENNUM, {lc.num(c.v)}).num, c.len) << c.v;
}

TEST_F(Strings, DescendEmptyNull) {
    // Each byte b becomes 256 - b, kept to eight bits: 'A' (65) gives 191 or 0xBF, 1 gives 0xFF
    // and 0 stays 0. The length is given because of the zero byte.
    auto d = lc.call_plain(rtn_uDESCEND, {lc.text(std::string("A\0\x01", 3))});
    EXPECT_EQ(d.type, VT_CHR);
    EXPECT_EQ(d.text, std::string("\xBF\0\xFF", 3));
    EXPECT_EQ(lc.call_plain(rtn_uDESCEND, {lc.num(5)}).num, -5);
    EXPECT_FALSE(lc.call_plain(rtn_uDESCEND, {lc.logical(true)}).log);
    auto dd = lc.call_plain(rtn_uDESCEND, {lc.date("20240101")});
    EXPECT_EQ(dd.type, VT_DAT);
    // A date keeps its type while its characters are turned like those of a text: '2' is 50, so
    // the first byte is 206.
    EXPECT_EQ(static_cast<std::uint8_t>(dd.text[0]), 256 - '2');
    auto nil = lc.call_plain(rtn_uDESCEND, {lc.nil()});
    EXPECT_EQ(nil.type, VT_LOG);
    EXPECT_FALSE(nil.log);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_uDESCEND, {lc.codeblock(1)}), 4);

    // Tabs, line ends and zero bytes count as blank. A date with month 00 is empty because it is
    // no valid day, and a datetime is filled as soon as one of its two parts is not zero. NIL and
    // NULL are empty without an error; a code block is not empty.
    struct Case { VWord v; bool empty; } cases[] = {
        {lc.text(" \r"), true},           {lc.text(std::string("\0\t\n", 3)), true},
        {lc.text(""), true},              {lc.text(" x"), false},
        {lc.num(0), true},                {lc.num(0.001), false},   {lc.i16(0), true},
        {lc.logical(false), true},        {lc.logical(true), false},
        {lc.date("        "), true},      {lc.date("20240001"), true}, {lc.date("20240101"), false},
        {lc.datetime(0, 0), true},        {lc.datetime(0, 5), false},
        {lc.nil(), true},                 {lc.null(), true},        {lc.codeblock(3), false},
    };
    int row = 0;
    for (const auto& c : cases) EXPECT_EQ(lc.call_plain(rtn_EMPTY, {c.v}).log, c.empty) << "row " << row++;
    EXPECT_EQ(operand_state.null_strict, 1);

    EXPECT_TRUE(lc.call_plain(rtn_ISNULL, {lc.null()}).log);
    EXPECT_FALSE(lc.call_plain(rtn_ISNULL, {lc.text("")}).log);
    auto u = lc.call_plain(rtn_UNNULL, {lc.text("keep")});
    EXPECT_EQ(u.text, "keep");
    EXPECT_EQ(lc.call_plain(rtn_UNNULL, {lc.num(7)}).num, 7);
    auto un = lc.call_plain(rtn_UNNULL, {lc.null()});
    EXPECT_EQ(un.type, VT_LOG);
    EXPECT_FALSE(un.log);
}

TEST_F(Strings, MemotranPairs) {
    // Holds a hard line end (CR LF), a soft one (0x8D LF), a lone CR and a lone LF. Only the two
    // pairs are replaced, by ";" and a blank unless other texts are given.
    std::string t = std::string("a\r\nb") + '\x8D' + "\nc\rd\n";
    EXPECT_EQ(lc.call(rtn_MEMOTRAN, {lc.text(t)}).text, "a;b c\rd\n");
    EXPECT_EQ(lc.call(rtn_MEMOTRAN, {lc.text(t), lc.text("|"), lc.text("_")}).text, "a|b_c\rd\n");
    // NIL leaves the first default in place, and an empty text for the soft line end gives the
    // default blank, not a removal.
    EXPECT_EQ(lc.call(rtn_MEMOTRAN, {lc.text(t), lc.nil(), lc.text("")}).text, "a;b c\rd\n");
    EXPECT_EQ(lc.call(rtn_MEMOTRAN, {lc.text("\r\n\r\n")}).text, ";;");
}

TEST_F(Strings, MemoFilesRoundTrip) {
    // mkdtemp writes the final name over the X's, so this must be an array and not a pointer to a
    // literal.
    char dir[] = "/tmp/vok_memoXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string f = std::string(dir) + "/m.txt";
    EXPECT_TRUE(lc.call_plain(rtn_MEMOWRIT, {lc.text(f), lc.text("abc")}).log);
    // The size is taken with stdio because MEMOREAD drops the end-of-file byte and would not show
    // it.
    FILE* fp = std::fopen(f.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    std::fseek(fp, 0, SEEK_END);
    EXPECT_EQ(std::ftell(fp), 4);  // "abc" and the end-of-file byte
    std::fclose(fp);
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text(f)}).text, "abc");
    // A text that already ends with the end-of-file byte gets no second one.
    EXPECT_TRUE(lc.call_plain(rtn_MEMOWRIT, {lc.text(f), lc.text("xy\x1A")}).log);
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text(f)}).text, "xy");
    EXPECT_TRUE(lc.call_plain(rtn_MEMOWRIT, {lc.text(f), lc.text("")}).log);
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text(f)}).text, "");
    // Reading stops at 65,450 bytes.
    std::string big(70000, 'q');
    EXPECT_TRUE(lc.call_plain(rtn_MEMOWRIT, {lc.text(f), lc.text(big)}).log);
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text(f)}).text.size(), 65450u);
    // A missing file and an empty name both read as an empty text, not as an error; a write that
    // fails returns false.
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text(std::string(dir) + "/none")}).text, "");
    EXPECT_EQ(lc.call_plain(rtn_MEMOREAD, {lc.text("")}).text, "");
    EXPECT_FALSE(lc.call_plain(rtn_MEMOWRIT, {lc.text(std::string(dir) + "/no/such/dir/x"), lc.text("a")}).log);
    std::remove(f.c_str());
    rmdir(dir);
}

TEST_F(Strings, InPlaceResultsReuseAnOwnedArgument) {
    // A text the value stack owns may become the result in place; the bytes must still be
    // the argument's, changed once.
    struct Case { Routine r; const char* in; const char* out; } cases[] = {
        {rtn_UPPER, "ma\x87\xE3", "MA\x80\xE3"},
        {rtn_LOWER, "MA\x80Z", "ma\x87z"},
        {rtn_uRAW, "a\xA0" "b", "AAB"},
        {rtn_INITCAP, "ANA DE SOUSA", "Ana de Sousa"},
    };
    for (const auto& c : cases) {
        std::string in = c.in;
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(in.data()), static_cast<std::int32_t>(in.size()));
        // The routine gets the address of the record on top of the value stack. The stack still
        // owns that record, so the test pops it after the call.
        const std::uint8_t* arg = tostk_kxrpn();
        EXPECT_EQ(lc.call_plain(c.r, {reinterpret_cast<VWord>(arg)}).text, c.out) << c.in;
        popstk_kxrpn(1);
    }
    // Depth and live records are checked apart: a record could be off the stack and still not be
    // given back.
    EXPECT_EQ(rpn_depth(), 0);
    EXPECT_EQ(rpn_records_live(), 0) << "no record is lost or kept";
}

TEST(StringsRandom, SearchesAgreeWithTheNaiveOnesAndStayInBounds) {
    // The fixed seed makes each run the same, so a failing round can be repeated.
    std::uint64_t s = 12345;
    // A linear congruential generator modulo 2^64. The low bits of such a sequence repeat after
    // short periods, so the upper 31 are used.
    auto next = [&s] { return (s = s * 6364136223846793005ull + 1442695040888963407ull) >> 33; };
    const char alphabet[] = "AB*?";
    for (int i = 0; i < 20000; ++i) {
        std::string tx, nd, sk;
        // Text and needle use only A and B and stay short, which makes matches, repeats and empty
        // strings frequent; the skeleton draws from all four characters.
        for (std::size_t k = next() % 12; k > 0; --k) tx.push_back(alphabet[next() % 2]);
        for (std::size_t k = next() % 4; k > 0; --k) nd.push_back(alphabet[next() % 2]);
        for (std::size_t k = next() % 6; k > 0; --k) sk.push_back(alphabet[next() % 4]);
        // Exact-size copies: a read past either end shows under ASan.
        std::vector<std::uint8_t> t(tx.begin(), tx.end()), n(nd.begin(), nd.end()), k(sk.begin(), sk.end());
        // Runs from -2 to 13, so it lies before the beginning as well as behind the longest text
        // of 11 bytes.
        std::int64_t start = static_cast<std::int64_t>(next() % 16) - 2;
        std::size_t at = text_at(n.data(), n.size(), t.data(), t.size(), start);
        std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
        // std::string finds an empty needle where text_at gives 0, so that case is sorted out
        // first. Positions differ by one: start 3 is index 2, and an index found is compared as
        // index + 1.
        std::size_t naive = nd.empty() || from > tx.size() ? std::string::npos : tx.find(nd, from);
        ASSERT_EQ(at, naive == std::string::npos ? 0 : naive + 1) << nd << " in " << tx << " from " << start;
        std::size_t rat = text_rat(n.data(), n.size(), t.data(), t.size(), start);
        if (!nd.empty() && start >= 0) {
            std::size_t e = std::min<std::size_t>(start, tx.size());
            // rfind wants the last index at which a match may begin: with an end of 3 and a needle
            // of 2 that is 1. The test before it keeps the unsigned subtraction from wrapping.
            std::size_t last = e >= nd.size() ? tx.rfind(nd, e - nd.size()) : std::string::npos;
            ASSERT_EQ(rat, last == std::string::npos ? 0 : last + 1) << nd << " in " << tx << " to " << start;
        }
        // The answer is not checked here; the call is made for its memory reads on the exact-size
        // buffers.
        wildcard_match(k.data(), k.size(), t.data(), t.size());
        char code[4];
        soundex_code(t.data(), t.size(), code);
        // Changes t in place, so it comes after the searches that read t.
        initcap_bytes(t.data(), t.size());
        std::size_t sfrom = 0;
        std::size_t cnt = substr_range(t.size(), static_cast<double>(start) * 1.5, next() % 2, start, &sfrom);
        // A range that is not empty must lie inside the text. With a count of 0 the offset has no
        // meaning and may be anything, which the added sfrom allows for.
        ASSERT_LE(sfrom + cnt, t.size() + (cnt == 0 ? sfrom : 0));
        if (cnt) { ASSERT_LT(sfrom, t.size()); }
    }
}
