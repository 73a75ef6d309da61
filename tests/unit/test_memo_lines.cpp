// The memo line engine: how a text falls into lines of a given length under the wrap rule,
// what each line shows, where it starts, and that a walk continued from the cache gives
// what a scan from the start gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/ui/memo_lines.h"

namespace vok {
namespace {

const std::uint8_t* bytes(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

// A case: the text, line length, tab size, wrap, and the lines as "position:shown text"
// (the shown text without its padding blanks).
struct LineCase {
    const char* name;
    std::string text;
    int length;
    int tab;
    bool wrap;
    std::vector<std::string> lines;
};

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const std::string S = "\x8D\n";  // a soft return
const std::string H = "\r\n";    // a hard return

const LineCase kLineCases[] = {
    {"empty", "", 10, 4, true, {}},
    {"three letters", "abc", 10, 4, true, {"1:abc"}},
    {"ending with a hard return", "abc" + H, 10, 4, true, {"1:abc"}},
    {"two hard lines", "abc" + H + "de", 10, 4, true, {"1:abc", "6:de"}},
    {"empty line between", "a" + H + H + "b", 10, 4, true, {"1:a", "4:", "6:b"}},
    {"exactly the length then CR LF", "abcde" + H + "f", 5, 4, true, {"1:abcde", "8:f"}},
    {"soft return", "abc" + S + "de", 10, 4, true, {"1:abc", "6:de"}},
    {"wrap after a blank", "aaa bbb ccc", 8, 4, true, {"1:aaa bbb", "9:ccc"}},
    {"wrap keeps a full line before a blank", "aaaa bbbb", 4, 3, true, {"1:aaaa", "6:bbbb"}},
    {"wrap after a hyphen", "ab-cdef", 5, 4, true, {"1:ab-", "4:cdef"}},
    {"word longer than the line is cut", "abcdefghij", 4, 3, true, {"1:abcd", "5:efgh", "9:ij"}},
    {"wrap moves the word down", "aaa bbbbb", 6, 4, true, {"1:aaa", "5:bbbbb"}},
    {"no wrap cuts anywhere", "aaa bbbbb", 6, 4, false, {"1:aaa bb", "7:bbb"}},
    {"no wrap: a blank at the cut is dropped", "abcd efgh", 4, 3, false, {"1:abcd", "6:efgh"}},
    {"tabs come out as blanks", "a\tb", 10, 4, true, {"1:a    b"}},
    {"a tab fills the line", "abc\tdefg", 6, 4, true, {"1:abc", "5:defg"}},
    {"0x1A ends the text", "abc\x1A" "def", 10, 4, true, {"1:abc"}},
    {"0x8D without a line feed keeps the next byte", "ab\x8D" "cd", 10, 4, true, {"1:ab", "4:cd"}},
    {"CR without a line feed keeps the next byte", "ab\rcd", 10, 4, true, {"1:ab", "4:cd"}},
    {"line length below 4 counts as 4", "abcdef", 2, 1, true, {"1:abcd", "5:ef"}},
};

class MemoLines : public ::testing::TestWithParam<LineCase> {
protected:
    void SetUp() override { memo_line_cache_reset(); }
};

TEST_P(MemoLines, CountLinesAndPositions) {
    const LineCase& c = GetParam();
    const MemoLineRules r = memo_rules(c.length, c.tab, c.wrap);
    const std::uint8_t* t = bytes(c.text);
    EXPECT_EQ(memo_line_count(t, c.text.size(), r, true), c.lines.size());
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        std::size_t start = 0;
        ASSERT_TRUE(memo_line_start(t, c.text.size(), i + 1, r, true, start)) << "line " << i + 1;
        const std::string shown = memo_line_text(t, c.text.size(), start, r);
        EXPECT_EQ(shown.size(), static_cast<std::size_t>(r.length));
        EXPECT_EQ(std::to_string(start + 1) + ":" + trimmed(shown), c.lines[i]) << "line " << i + 1;
    }
    std::size_t start = 0;
    EXPECT_FALSE(memo_line_start(t, c.text.size(), c.lines.size() + 1, r, true, start));
}

INSTANTIATE_TEST_SUITE_P(Table, MemoLines, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& i) {
                             std::string n;
                             for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

// Texts long enough for the cache to matter; a walk with restart .F. line by line gives
// the lines a scan from the start gives, and an earlier line after a later one is right too.
TEST(MemoLineCache, ContinuedWalkMatchesRestartedScan) {
    std::string prose;
    for (int i = 0; i < 300; ++i)
        prose += "word" + std::to_string(i) + (i % 7 == 0 ? "-x " : " ") + (i % 23 == 0 ? H : (i % 31 == 0 ? S : ""));
    const std::string tabs = "a\tbb\tccc\t" + H + "\t\t\tzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzzz" + S + "end";
    for (const std::string& text : {prose, tabs}) {
        for (bool wrap : {true, false}) {
            const MemoLineRules r = memo_rules(17, 4, wrap);
            memo_line_cache_reset();
            const std::size_t count = memo_line_count(bytes(text), text.size(), r, true);
            std::vector<std::size_t> starts;
            for (std::size_t i = 1; i <= count; ++i) {
                std::size_t s = 0;
                ASSERT_TRUE(memo_line_start(bytes(text), text.size(), i, r, true, s));
                starts.push_back(s);
            }
            memo_line_cache_reset();
            for (std::size_t i = 1; i <= count; ++i) {
                std::size_t s = 0;
                ASSERT_TRUE(memo_line_start(bytes(text), text.size(), i, r, false, s));
                EXPECT_EQ(s, starts[i - 1]) << "line " << i << " wrap " << wrap;
            }
            EXPECT_EQ(memo_line_count(bytes(text), text.size(), r, false), count);
            std::size_t s = 0;
            ASSERT_TRUE(memo_line_start(bytes(text), text.size(), 3, r, false, s));  // back again
            EXPECT_EQ(s, starts[2]);
        }
    }
}

// Restart .F. on another text rescans rather than continuing in bytes that are not there.
TEST(MemoLineCache, AnotherTextRescans) {
    memo_line_cache_reset();
    const MemoLineRules r = memo_rules(10, 4, true);
    const std::string first = "a" + H + "b" + H + "c" + H + "d";
    const std::string second = "xxxxx" + H + "yy";
    std::size_t s = 0;
    ASSERT_TRUE(memo_line_start(bytes(first), first.size(), 3, r, true, s));
    EXPECT_EQ(s, 6u);
    EXPECT_FALSE(memo_line_start(bytes(second), second.size(), 3, r, false, s));
    ASSERT_TRUE(memo_line_start(bytes(second), second.size(), 2, r, false, s));
    EXPECT_EQ(s, 7u);
    EXPECT_EQ(memo_line_count(bytes(second), second.size(), r, false), 2u);
    // Other rules on the same text rescan as well.
    EXPECT_EQ(memo_line_count(bytes(second), second.size(), memo_rules(4, 3, true), false), 3u);
}

TEST(MemoLines, RulesFromArguments) {
    struct { int length, tab, want_length, want_tab; } cases[] = {
        {79, 4, 79, 4}, {3, 4, 4, 3}, {10, 10, 10, 9}, {10, 12, 10, 9}, {10, -1, 10, 0},
    };
    for (auto& c : cases) {
        const MemoLineRules r = memo_rules(c.length, c.tab, true);
        EXPECT_EQ(r.length, c.want_length);
        EXPECT_EQ(r.tab, c.want_tab);
    }
}

TEST(MemoLines, HardReturnsReplaceOnlySoftReturns) {
    struct { std::string in, out; } cases[] = {
        {"ab" + S + "cd" + H + "ef", "ab" + H + "cd" + H + "ef"},
        {"ab\ncd\n", "ab\ncd\n"},  // line-feed-only text keeps every letter
        {"\x8D", "\r"},
        {"", ""},
    };
    for (auto& c : cases) {
        std::string t = c.in;
        memo_hard_returns(reinterpret_cast<std::uint8_t*>(t.data()), t.size());
        EXPECT_EQ(t, c.out);
    }
}

}  // namespace
}  // namespace vok
