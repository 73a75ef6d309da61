// Text helpers: the case rules of code page 860, byte moves, fills and compares, and text
// lengths and equality.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"

using namespace vok;

namespace {

// The table is the whole list of pairs the code page may change, and the sweep of all byte values
// further down relies on it being complete.
TEST(CaseRules, AccentedLettersOfTheCodePage) {
    struct Pair { int lower, upper; } pairs[] = {
        {129, 154}, {130, 144}, {131, 143}, {132, 142}, {133, 145}, {135, 128}, {136, 137},
        {138, 146}, {141, 152}, {147, 140}, {148, 153}, {149, 169}, {151, 157}, {160, 134},
        {161, 139}, {162, 159}, {163, 150}, {164, 165}, {'a', 'A'}, {'z', 'Z'}, {'m', 'M'},
    };
    // Four checks per pair: 135 goes up to 128 and 128 comes down to 135, while a byte already in
    // the wanted case stays as it is.
    for (auto p : pairs) {
        EXPECT_EQ(cp_upper(static_cast<std::uint8_t>(p.lower)), p.upper) << p.lower;
        EXPECT_EQ(cp_lower(static_cast<std::uint8_t>(p.upper)), p.lower) << p.upper;
        EXPECT_EQ(cp_upper(static_cast<std::uint8_t>(p.upper)), p.upper) << p.upper;
        EXPECT_EQ(cp_lower(static_cast<std::uint8_t>(p.lower)), p.lower) << p.lower;
    }
    // Nothing else changes: a byte that moves is an ASCII letter or one of the accented
    // letters above.
    auto listed = [&](int c, bool lower) {
        // For cp_upper only lower-case letters may move, for cp_lower only upper-case ones, so the
        // flag picks both the ASCII range and the column of the table.
        if (lower ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) return true;
        for (auto p : pairs)
            if ((lower ? p.lower : p.upper) == c) return true;
        return false;
    };
    // The counter is an int because a byte counter would wrap from 255 to 0 and the loop would not
    // end.
    for (int c = 0; c < 256; ++c) {
        EXPECT_TRUE(cp_upper(static_cast<std::uint8_t>(c)) == c || listed(c, true)) << c;
        EXPECT_TRUE(cp_lower(static_cast<std::uint8_t>(c)) == c || listed(c, false)) << c;
    }
    // 64, 91, 96 and 123 are the neighbours of A-Z and a-z, where a range test that is off by one
    // would show; 134 and 128 are upper case already.
    for (int c : {155, 0, 64, 91, 96, 123, 0x7F, 255, 134, 128}) EXPECT_EQ(cp_upper(static_cast<std::uint8_t>(c)), c) << c;
    for (int c : {155, 0, 64, 91, 96, 123, 0x7F, 255, 135, 149}) EXPECT_EQ(cp_lower(static_cast<std::uint8_t>(c)), c) << c;
}

TEST(CaseRules, TextAndBytesConvertInPlace) {
    char t[] = "abc\x87\x95xyz\x9b";
    upcase_text(t);
    EXPECT_STREQ(t, "ABC\x80\xa9XYZ\x9b");
    lowcase_text(t);
    EXPECT_STREQ(t, "abc\x87\x95xyz\x9b");
    // This array has no terminator, so both the calls and the comparisons give the length.
    char b[] = {'a', 0, 'b', '\x87'};
    upcase_bytes(b, 4);  // converts through the NUL
    EXPECT_EQ(std::string(b, 4), std::string("A\0B\x80", 4));
    lowcase_bytes(b, 3);
    EXPECT_EQ(std::string(b, 4), std::string("a\0b\x80", 4));
    char f[] = "main\x87.prg";
    ascii_upcase_text(f);
    EXPECT_STREQ(f, "MAIN\x87.PRG");  // file-name folding leaves the code page alone
}

TEST(Bytes, MovesAndCompares) {
    char s[] = "0123456789";
    // A plain copy from the front would read bytes it had just written and give "0101010789".
    EXPECT_EQ(bytes_move(s + 2, s, 5), 5u);  // overlapping upwards
    EXPECT_STREQ(s, "0101234789");
    // Here s[3] is read first and written last, so copying from the end would spoil it.
    bytes_move(s, s + 3, 4);                 // overlapping downwards
    EXPECT_STREQ(s, "1234234789");
    struct Case { const char* a; const char* b; std::size_t n; int r; } cmp[] = {
        {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abd", 2, 0},
        {"\x80", "\x7f", 1, 1},  // unsigned bytes
        {"x", "y", 0, 0},
    };
    for (auto c : cmp) EXPECT_EQ(bytes_cmp(c.a, c.b, c.n), c.r) << c.a << " " << c.b;
}

TEST(Bytes, FillSwapGapInsertReverse) {
    std::uint8_t w[6] = {};
    // The count is in words, and each word is stored low byte first: 0x0720 becomes 20 07.
    words_fill(w, 0x0720, 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(w), 6), std::string("\x20\x07\x20\x07\x20\x07", 6));
    char a[] = "aaaa", b[] = "bbbb";
    bytes_swap(a, b, 2);
    EXPECT_STREQ(a, "bbaa");
    EXPECT_STREQ(b, "aabb");
    char g[8] = "abcd";
    bytes_open_gap(g, 4, 2, '-');
    EXPECT_EQ(std::string(g, 6), "--abcd");
    char ins[10] = "abcdef";
    // The last argument points at the last byte to move, inclusive: ins+1 to ins+3 is "bcd", which
    // lands two places higher.
    bytes_insert(ins + 1, "XY", 2, ins + 3);  // moves "bcd" up, "ef" is overwritten
    EXPECT_EQ(std::string(ins, 6), "aXYbcd");
    char none[4] = "abc";
    // The last byte to move lies before the insertion point, so the range is empty and "Z" simply
    // replaces "c".
    bytes_insert(none + 2, "Z", 1, none + 1);  // nothing to move
    EXPECT_STREQ(none, "abZ");
    EXPECT_EQ(long_reverse(0x11223344u), 0x44332211u);
    char f[4] = "abc";
    bytes_fill(f, 'z', 2);
    EXPECT_STREQ(f, "zzc");
}

TEST(Texts, LengthsAndEquality) {
    char d[8];
    // text_copy and text_bytes count the terminator, text_len does not.
    EXPECT_EQ(text_copy(d, "abc"), 4u);
    EXPECT_STREQ(d, "abc");
    EXPECT_EQ(text_bytes(""), 1u);
    EXPECT_EQ(text_len("abcd"), 4u);
    // The result says only whether the texts differ, not which is greater; a shorter text and a
    // change of case both count as different.
    struct Case { const char* a; const char* b; int r; } cases[] = {
        {"abc", "abc", 0}, {"abc", "abd", 1}, {"abc", "ab", 1}, {"", "", 0}, {"ABC", "abc", 1},
    };
    for (auto c : cases) EXPECT_EQ(texts_differ(c.a, c.b), c.r) << c.a << "/" << c.b;
}

}  // namespace
