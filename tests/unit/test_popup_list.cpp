// The list engine: where the window starts for an element and a row, where the scroll
// bar's thumb stands, and the pull-down form of POPUP (its frame joined to the menu-bar
// entry above it, Left and Right closing it and handing the key back to the menu bar).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/break_flag.h"
#include "platform/console.h"
#include "platform/key_input.h"
#include "runtime/core/arrays.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/routines.h"
#include "runtime/ui/popup_list.h"
#include "support/lib_calls.h"

namespace vok {
namespace {

TEST(PopupWindow, FirstElementShownForAnElementAndARow) {
    struct Case {
        int element, row, rows, count, first;
    } cases[] = {
        {1, 1, 5, 20, 1},    // the row defaults to the element's number: on the first page
        {4, 4, 5, 20, 1},
        {5, 5, 5, 20, 1},    // the last row of the first page
        {9, 9, 5, 20, 5},    // past the first page: on the last row
        {9, 0, 5, 20, 9},    // on the top row
        {9, 2, 5, 20, 7},
        {9, 8, 5, 20, 5},    // a row past the window: the last row
        {19, 0, 5, 20, 16},  // no later than the last page
        {20, 1, 5, 20, 16},
        {3, 0, 5, 3, 1},     // the whole list fits
        {1, 0, 0, 0, 1},     // no rows at all
    };
    for (const Case& c : cases)
        EXPECT_EQ(popup_first_shown(c.element, c.row, c.rows, c.count), c.first)
            << c.element << " on row " << c.row << " of " << c.rows << ", " << c.count << " items";
}

TEST(PopupWindow, ThumbRowFollowsTheCurrentElement) {
    struct Case {
        int rows, current, count, thumb;
    } cases[] = {
        {3, 1, 7, 0}, {3, 2, 7, 0}, {3, 3, 7, 0}, {3, 5, 7, 1}, {3, 6, 7, 1}, {3, 7, 7, 2},
        {10, 1, 1000, 0}, {10, 1000, 1000, 9}, {10, 999, 1000, 8},
        {4, 1, 4, 0}, {4, 3, 4, 2}, {4, 2, 2, 1},  // the whole list fits: the element's row
    };
    for (const Case& c : cases)
        EXPECT_EQ(popup_thumb_row(c.rows, c.current, c.count), c.thumb) << c.current << " of " << c.count;
}

class QuietPresenter final : public ConPresenter {
public:
    int columns() override { return 80; }
};

// A pull-down of the items "New", "Open", "Save" under a menu-bar entry.
class PullDown : public ::testing::Test {
protected:
    void SetUp() override {
        con_open_with(new QuietPresenter);
        kbd_reset();
        break_flag_clear();
        const std::uint8_t* items = test::LibCalls::op(lc.name("AITEMS"));
        arr_dim1(items, 2);
        const char* texts[3] = {"New", "Open", "Save"};
        for (std::uint32_t i = 0; i < 3; ++i) arr_store(items, i, test::LibCalls::op(lc.text(texts[i])));
        lc.set_num("N", 1);
    }
    void TearDown() override {
        kbd_reset();
        key_input_reset();
        break_flag_clear();
        con_close();
    }
    // Runs POPUP in mode 1 over the rectangle with a frame text, hanging from the entry at
    // column bar_col of width bar_width; the number stored into N.
    double run(const std::string& keys, int top, int left, int bottom, int right, const std::string& frame,
               int bar_col, int bar_width) {
        EXPECT_TRUE(key_input_use_script(keys.c_str(), nullptr));
        const VWord nil = lc.nil();
        const VWord words[20] = {1, lc.num(top), lc.num(left), lc.num(bottom), lc.num(right), lc.name("N"),
                                 lc.name("AITEMS"), nil, nil, nil, nil, lc.text(frame), nil, nil, nil, nil, nil,
                                 static_cast<VWord>(std::intptr_t{-1}), lc.num(bar_col), lc.num(bar_width)};
        call_routine(rtn_CMD_POPUP, words, 20);
        operand_eval(test::LibCalls::op(lc.name("N")), KM_NUMBER);
        acc_double(test::LibCalls::op(lc.name("N")));
        return operand_state.value_acc.dbl;
    }
    static std::uint8_t at(int row, int col) { return con_state.buf[0].cells[row][col].ch; }
    test::ErrorTrap trap;
    test::LibCalls lc;
};

TEST_F(PullDown, FrameJoinsTheMenuBarEntry) {
    struct Case {
        const char* name;
        std::string frame;
        int bar_col, bar_width;
        std::uint8_t left_end, right_end, vertical;  // on the top line under the ends, above them
    } cases[] = {
        {"single, inside the top line", "S", 12, 6, 193, 193, 179},
        {"single, at both corners", "S", 10, 21, 195, 180, 179},
        {"double, at both corners", "D", 10, 21, 204, 185, 186},
        {"double, inside", "D", 14, 3, 202, 202, 186},
        {"a long text's own junctions", "+-+!+-+!.LMR", 10, 21, 'L', 'R', '!'},
        {"a long text, inside", "+-+!+-+!.LMR", 15, 4, 'M', 'M', '!'},
        {"otherwise the corner", "*", 12, 6, '*', '*', '*'},
    };
    for (const Case& c : cases) {
        con_clear();
        EXPECT_EQ(run("{Enter}", 2, 10, 8, 30, c.frame, c.bar_col, c.bar_width), 1) << c.name;
        const int right_col = c.bar_col + c.bar_width - 1;
        EXPECT_EQ(at(2, c.bar_col), c.left_end) << c.name;
        EXPECT_EQ(at(2, right_col), c.right_end) << c.name;
        EXPECT_EQ(at(1, c.bar_col), c.vertical) << c.name;
        EXPECT_EQ(at(1, right_col), c.vertical) << c.name;
        EXPECT_EQ(at(1, right_col + 1), ' ') << c.name;
        EXPECT_EQ(at(3, 11), 'N') << c.name;  // the items inside the frame
    }
}

TEST_F(PullDown, AFrameOnTheTopRowLosesOnlyTheRowAboveTheScreen) {
    EXPECT_EQ(run("{Down}{Enter}", 0, 10, 6, 30, "S", 12, 6), 2);
    EXPECT_EQ(at(0, 12), 193);
    EXPECT_EQ(at(0, 10), 218);
    EXPECT_EQ(at(1, 11), 'N');
}

TEST_F(PullDown, LeftAndRightCloseItAndGoBackToTheMenuBar) {
    struct Case {
        const char* keys;
        KeyPair pushed;
    } cases[] = {
        {"{Left}", {0, SC_LEFT}},
        {"{Right}", {0, SC_RIGHT}},
        {"{C-s}", {0, SC_LEFT}},
        {"{C-d}", {0, SC_RIGHT}},
        {"{C-Home}", {0, SC_CTRL_HOME}},
        {"{C-End}", {0, SC_CTRL_END}},
    };
    for (const Case& c : cases) {
        kbd_reset();
        EXPECT_EQ(run(std::string("{Down}") + c.keys, 2, 10, 8, 30, "S", 12, 6), 0) << c.keys;
        std::uint8_t ascii = 0xFF, scan = 0xFF;
        ASSERT_TRUE(kbd_take_key(&ascii, &scan)) << c.keys;
        EXPECT_EQ((KeyPair{ascii, scan}), c.pushed) << c.keys;
    }
    // Enter chooses and leaves nothing behind.
    kbd_reset();
    EXPECT_EQ(run("{Down}{Enter}", 2, 10, 8, 30, "S", 12, 6), 2);
    EXPECT_TRUE(kbd_next_key().none());
}

}  // namespace
}  // namespace vok
