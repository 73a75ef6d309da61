// The debugger's source window over a fake host: where a stop puts the cursor and the
// window, the cursor bar and breakpoint colours, the keys, search, Goto Line, name
// completion, a missing file, and the breakpoint table with the To-Line mark.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "runtime/debugger/breakpoints.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_search.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/text_ui.h"
#include "support/fake_debug_host.h"

namespace vok {
namespace {

constexpr std::uint8_t kEnter = 13, kEsc = 27;

class ViewerTest : public ::testing::Test {
protected:
    test::FakeDebugHost fake;
    std::string dir;
    std::string src;

    void SetUp() override {
        char t[] = "/tmp/issue27b-viewXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
        kdb_viewer_reset();
        kdb_breakpoints_reset();
        kdb_screen = KdbScreen{0, 0, 24, 79, 2, 1, 23, 78, 24, {}};
        kdb_stop = KdbStop{};
        std::string text;
        for (int i = 1; i <= 100; ++i) text += "line " + std::to_string(i) + "\r\n";
        src = write("src.prg", text);
    }
    void TearDown() override {
        kdb_viewer_reset();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The shown text of a window row, trailing blanks dropped.
    std::string shown(int r) {
        std::string s = fake.row(kdb_screen.src_top + r, kdb_screen.src_left, kdb_screen.src_right);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    std::uint8_t colour(int r) { return fake.attr(kdb_screen.src_top + r, kdb_screen.src_left); }
    void press(std::uint8_t ascii, std::uint8_t scan = 0) {
        kdb_ui.key_ascii = ascii;
        kdb_ui.key_scan = scan;
        kdb_view_key();
    }
};

TEST_F(ViewerTest, StopsPlaceTheCursorAndMoveTheWindowOnlyWhenTheyMust) {
    struct Step {
        std::uint32_t line;
        int row;           // the cursor's row afterwards
        const char* top;   // the window's first row
    } steps[] = {
        {30, 3, "line 27"},   // far away: the fourth row
        {35, 8, "line 27"},   // visible: the window stays
        {47, 3, "line 44"},   // in the last two rows: the fourth row again
        {45, 1, "line 44"},   // going back within the window
        {20, 3, "line 17"},   // above the window
        {2, 1, "line 1"},     // near the top: the row cannot pass the first line
    };
    for (const Step& s : steps) {
        kdb_view_open(src.c_str(), s.line);
        SCOPED_TRACE(s.line);
        EXPECT_EQ(kdb_viewer.row, s.row);
        EXPECT_EQ(shown(0), s.top);
        EXPECT_EQ(shown(s.row), "line " + std::to_string(s.line));
        EXPECT_EQ(colour(s.row), kdb_colour(KC_CURSOR_BAR));
        EXPECT_EQ(colour(s.row == 0 ? 1 : 0), kdb_colour(KC_SOURCE));
    }
    EXPECT_STREQ(kdb_view_file(), src.c_str());
}

TEST_F(ViewerTest, GotoLineStaysInsideTheFile) {
    kdb_view_open(src.c_str(), 10);
    struct Case {
        const char* typed;
        std::uint32_t line;
    } cases[] = {{"500", 100}, {"0", 1}, {"", 1}, {"42", 42}, {"7x-.", 7}};
    for (const Case& c : cases) {
        fake.type(c.typed);
        fake.key(kEnter, 28);
        kdb_view_goto_line();
        EXPECT_EQ(kdb_view_line(), c.line) << c.typed;
    }
    // Esc changes nothing.
    fake.type("3");
    fake.key(kEsc, 1);
    kdb_view_goto_line();
    EXPECT_EQ(kdb_view_line(), 7u);
}

TEST_F(ViewerTest, KeysMoveTheCursorAndTheShownColumns) {
    std::string text = "short\n" + std::string(300, 'x') + "\n\tword1 word2\nlast";
    std::string path = write("keys.prg", text);
    kdb_view_open(path.c_str(), 1);
    press(0, 0x4F);  // End
    EXPECT_EQ(kdb_view_col(), 5);
    press(0, 0x50);  // Down
    for (int i = 0; i < 300; ++i) press(0, 0x4D);  // Right, up to column 250
    EXPECT_EQ(kdb_view_col(), kSourceLineText);
    EXPECT_GT(kdb_viewer.offset, 0);
    EXPECT_LT(kdb_view_col() - kdb_viewer.offset, kdb_view_cols());
    press(0, 0x47);  // Home: column 0, the window sideways back to its start
    EXPECT_EQ(kdb_view_col(), 0);
    EXPECT_EQ(kdb_viewer.offset, 0);
    press(0x06);     // Ctrl+F at column 0 of a word: the next word of the line
    press(0x06);
    EXPECT_EQ(kdb_view_line(), 3u);  // past the end of the long line: the first word below
    EXPECT_EQ(kdb_view_col(), 4);    // after the tab's four blanks
    press(0x06);
    EXPECT_EQ(kdb_view_col(), 10);
    press(0x01);     // Ctrl+A: back to the word's start
    EXPECT_EQ(kdb_view_col(), 4);
    press(0, 0x76);  // Ctrl+PgDn: the last line
    EXPECT_EQ(kdb_view_line(), 4u);
    press(0, 0x50);  // nothing past the last line
    EXPECT_EQ(kdb_view_line(), 4u);
    press(0, 0x47);
    press(0, 0x4B);  // Left at column 0: the end of the line above
    EXPECT_EQ(kdb_view_line(), 3u);
    EXPECT_EQ(kdb_view_col(), 15);
    fake.key(0x11, 0x13);  // Ctrl+Q R: line 1
    press(0x11);
    EXPECT_EQ(kdb_view_line(), 1u);
}

TEST_F(ViewerTest, PagesAndScrollMode) {
    kdb_view_open(src.c_str(), 50);
    press(0, 0x51);  // PgDn
    EXPECT_EQ(kdb_view_line(), 72u);
    EXPECT_EQ(kdb_viewer.row, 3);
    press(0, 0x49);  // PgUp
    EXPECT_EQ(kdb_view_line(), 50u);
    press(0x1A);     // Ctrl+Z: Up scrolls the window, the cursor keeps its row
    press(0, 0x48);
    EXPECT_EQ(kdb_view_line(), 49u);
    EXPECT_EQ(kdb_viewer.row, 3);
    EXPECT_EQ(shown(3), "line 49");
}

TEST_F(ViewerTest, SearchForwardBackwardIgnoringCaseAndNotFound) {
    std::string path = write("find.prg", "alpha\nBeta beta\nGAMMA\nbeta\n\x93rfao\n");
    kdb_view_open(path.c_str(), 1);
    struct Step {
        const char* text;     // nullptr: Next
        const char* options;
        std::uint32_t line;
        int col;
        const char* message;
    } steps[] = {
        {"beta", "", 2, 5, ""},
        {nullptr, nullptr, 4, 0, ""},
        {nullptr, nullptr, 4, 0, "String not Found..."},  // the cursor goes back
        {"BETA", "i", 4, 0, "String not Found..."},  // nothing after the cursor any more
        {"beta", "b", 2, 5, ""},      // backward: the last occurrence above
        {"gamma", "BI", 2, 5, "String not Found..."},
        {"ORFAO", "I", 5, 0, ""},     // an accented capital folds to its plain letter
    };
    for (const Step& s : steps) {
        fake.last_message.clear();
        if (s.text) {
            fake.type(s.text);
            fake.key(kEnter, 28);
            fake.type(s.options);
            fake.key(kEnter, 28);
            kdb_view_find();
        } else {
            kdb_view_find_next();
        }
        fake.keys.clear();
        SCOPED_TRACE(s.text ? s.text : "next");
        EXPECT_EQ(kdb_view_line(), s.line);
        EXPECT_EQ(kdb_view_col(), s.col);
        EXPECT_EQ(fake.last_message, s.message);
    }
}

TEST(ViewerSearch, FoldAndPositions) {
    struct Fold {
        unsigned char in, out;
    } folds[] = {{'a', 'A'}, {'z', 'Z'}, {'A', 'A'}, {'1', '1'}, {0x80, 'C'}, {0x87, 'C'},
                 {0x93, 'O'}, {0x9B, 0x9B}, {0x9D, 'U'}, {0xA4, 'N'}, {0xA9, 'O'}, {0xAA, 0xAA}};
    for (const Fold& f : folds) EXPECT_EQ(kdb_search_fold(f.in), f.out) << int(f.in);
    EXPECT_EQ(kdb_find_forward("abcabc", "abc", 1, false), 3);
    EXPECT_EQ(kdb_find_forward("abcabc", "abc", 4, false), -1);
    EXPECT_EQ(kdb_find_forward("abcABC", "abc", 1, true), 3);
    EXPECT_EQ(kdb_find_backward("abcabc", "abc", 6, false), 3);
    EXPECT_EQ(kdb_find_backward("abcabc", "abc", 5, false), 0);  // must end before the cursor
    EXPECT_EQ(kdb_find_backward("abcabc", "abc", 2, false), -1);
    EXPECT_EQ(kdb_find_forward("ab", "", 1, false), 1);  // no text yet: the next column
}

TEST_F(ViewerTest, MissingFileShowsTheMessageAndAnEmptyWindow) {
    fake.key(' ', 0);
    kdb_view_open((dir + "/absent.prg").c_str(), 5);
    EXPECT_EQ(fake.last_message, "File not Found...");
    EXPECT_EQ(kdb_viewer.handle, -1);
    EXPECT_EQ(kdb_view_line(), 1u);
    EXPECT_EQ(shown(0), "");
    // The status line is back as it was after the key.
    EXPECT_NE(fake.row(24).find("ABSENT.PRG"), std::string::npos);
    kdb_view_release();
    EXPECT_STREQ(kdb_view_file(), "");
}

TEST_F(ViewerTest, NameCompletion) {
    write("both.prj", "");
    write("both.prg", "");
    write("only.prg", "");
    write("a.b.c", "");
    struct Case {
        const char* name;
        const char* ext;
        bool not_kept;
        const char* result;  // after the directory
    } cases[] = {
        {"both", ".prj", false, "both.prj"},
        {"only", ".prj", true, "only"},
        {"only", ".prg", false, "only.prg"},
        {"a.b.c", ".prg", false, "a.b.c"},  // a "." among the last three: opened as it is
        {"x.ch", ".prg", false, "x.ch"},
        {"prog", "", false, "prog"},        // a running source gets the directory only
    };
    kdb_viewer.dir = dir + "/";
    for (const Case& c : cases) {
        std::string name = c.name;
        EXPECT_EQ(kdb_find_source(name, c.ext), c.not_kept) << c.name;
        EXPECT_EQ(name, dir + "/" + c.result) << c.name;
    }
    std::string absolute = "/elsewhere/file.prg";
    kdb_find_source(absolute, "");
    EXPECT_EQ(absolute, "/elsewhere/file.prg");
    std::string too_long(300, 'n');
    EXPECT_FALSE(kdb_find_source(too_long, ".prg"));
    EXPECT_EQ(too_long, std::string(300, 'n'));
}

TEST_F(ViewerTest, FileOpenTriesPrjBeforePrgAndEscForgetsTheName) {
    write("other.prj", "from prj\n");
    write("other.prg", "from prg\n");
    kdb_viewer.dir = dir + "/";
    kdb_view_open("src.prg", 12);
    fake.type("other");
    fake.key(kEnter, 28);
    kdb_view_file_open();
    EXPECT_EQ(std::string(kdb_view_file()), dir + "/other.prj");
    EXPECT_EQ(kdb_viewer.key, "other.prj");
    EXPECT_EQ(shown(0), "from prj");
    fake.key(kEsc, 1);
    kdb_view_file_open();
    EXPECT_STREQ(kdb_view_file(), "");
}

TEST_F(ViewerTest, BreakpointToggleColoursAndOverflow) {
    kdb_view_open(src.c_str(), 30);
    kdb_bp_toggle();
    EXPECT_EQ(kdb_breakpoints.count, 1);
    EXPECT_TRUE(kdb_bp_hit(src.c_str(), 30));
    EXPECT_EQ(colour(3), kdb_colour(KC_BREAKPOINT) ^ 0x70);  // under the bar
    press(0, 0x50);
    EXPECT_EQ(colour(3), kdb_colour(KC_BREAKPOINT));
    press(0, 0x48);
    kdb_bp_toggle();
    EXPECT_EQ(kdb_breakpoints.count, 0);
    // A line marked only by the To-Line mark: the toggle removes nothing and adds nothing.
    kdb_to_line_set(src.c_str(), 30);
    kdb_bp_toggle();
    EXPECT_EQ(kdb_breakpoints.count, 0);
    kdb_to_line_clear_at(src.c_str(), 30);
    for (std::uint32_t l = 1; l <= kKdbBreakpoints; ++l) ASSERT_FALSE(kdb_add_breakpoint(src.c_str(), l + 40));
    fake.key(' ', 0);
    kdb_bp_toggle();
    EXPECT_EQ(fake.last_message, "Overflow Breakpoints...");
    EXPECT_EQ(kdb_breakpoints.count, kKdbBreakpoints);
    kdb_bp_clear();
    EXPECT_EQ(kdb_breakpoints.count, 0);
}

TEST(Breakpoints, WholeNamesInOrderAndTheToLineMark) {
    kdb_breakpoints_reset();
    const std::string long_name = "/home/someone/projects/accounting/year-end/closing_procedures.prg";
    const std::string other = long_name.substr(0, 19);
    ASSERT_FALSE(kdb_add_breakpoint(long_name.c_str(), 7));
    ASSERT_FALSE(kdb_add_breakpoint("b.prg", 3));
    ASSERT_FALSE(kdb_add_breakpoint(long_name.c_str(), 9));
    EXPECT_TRUE(kdb_armed & KDB_ARMED_BREAKPOINTS);  // the per-line check looks at the table
    EXPECT_TRUE(kdb_bp_hit(long_name.c_str(), 7));
    EXPECT_FALSE(kdb_bp_hit(other.c_str(), 7));  // never a prefix of the name
    EXPECT_TRUE(kdb_bp_hit("B.PRG", 3));         // ASCII case and "\" folded
    EXPECT_TRUE(kdb_same_source("dir\\a.prg", "dir/A.prg"));
    EXPECT_FALSE(kdb_same_source("a.prg", "a.prg.bak"));
    kdb_delete_breakpoint("b.prg", 3);
    ASSERT_EQ(kdb_breakpoints.count, 2);
    EXPECT_EQ(kdb_breakpoints.table[1].line, 9u);  // the later entries moved up
    kdb_delete_breakpoint("b.prg", 3);             // nothing left to delete
    EXPECT_EQ(kdb_breakpoints.count, 2);
    EXPECT_FALSE(kdb_to_line_hit("b.prg", 0xFFFF));  // no mark
    kdb_to_line_set("b.prg", 12);
    EXPECT_TRUE(kdb_armed & KDB_ARMED_TO_LINE);
    EXPECT_TRUE(kdb_to_line_hit("b.prg", 12));
    kdb_to_line_clear_at("b.prg", 11);
    EXPECT_TRUE(kdb_to_line_hit("b.prg", 12));
    kdb_to_line_clear_at("b.prg", 12);
    EXPECT_FALSE(kdb_to_line_hit("b.prg", 12));
    EXPECT_FALSE(kdb_armed & KDB_ARMED_TO_LINE);
    kdb_clear_breakpoints();
    EXPECT_FALSE(kdb_armed & KDB_ARMED_BREAKPOINTS);
    kdb_breakpoints_reset();
}

}  // namespace
}  // namespace vok
