// The print commands on the console channel: where ? and ?? put their items, the blank
// between items, SET CONSOLE OFF, scrolling at the bottom, descriptors that claim more
// items than were passed, and arrays printed element by element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/routines.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
#include "runtime/output/output.h"
#include "support/lib_calls.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

class QuietPresenter final : public ConPresenter {
public:
    int columns() override { return 80; }
};

class Output : public ::testing::Test {
protected:
    test::ErrorTrap trap;
    test::CoreFixture core;
    test::LibCalls lc;
    std::vector<std::vector<std::uint8_t>> refs;

    void SetUp() override {
        con_open_with(new QuietPresenter);
        set_state.b[SET_DECIMALS] = 0;
    }
    void TearDown() override { con_close(); }

    static std::string row(int r) { return con_row_text(con_state.buf[0].cells[r], con_last_col() + 1); }
    static void at(int r, int c) { con_set_pos(r, c); }
    static void write(const std::string& s) { con_write(s.data(), s.size()); }
    // Calls a print routine with a descriptor of the item count (imm marks immediates).
    static void print(Routine r, std::vector<VWord> items, unsigned imm = 0) {
        std::vector<VWord> w{static_cast<VWord>(items.size() | (imm << 8))};
        w.insert(w.end(), items.begin(), items.end());
        call_routine(r, w.data(), static_cast<int>(w.size()));
    }
    // An element reference with indexes counted from 0, as compiled code holds them.
    VWord elem(const char* n, const std::vector<std::uint32_t>& idx) {
        auto& o = refs.emplace_back(6 + 4 * idx.size(), 0);
        o[0] = OK_ELEMENT;
        wr32(o.data() + 1, sym_intern(n));
        o[5] = static_cast<std::uint8_t>(idx.size());
        for (std::size_t j = 0; j < idx.size(); ++j) wr32(o.data() + 6 + 4 * j, idx[j]);
        return reinterpret_cast<VWord>(o.data());
    }
    // DECLARE n[sizes...], the elements then 1, 2, 3, ... in logical order.
    void numbered(const char* n, std::vector<std::uint32_t> sizes) {
        for (auto& v : sizes) v -= 1;
        const VWord w[1] = {elem(n, sizes)};
        call_routine(rtn_ALLOC_ARR, w, 1);
        const std::uint8_t* ref = test::LibCalls::op(lc.name(n));
        const std::uint32_t count = arr_locate(ref).length * arr_locate(ref).stride;
        auto* d = static_cast<ArrayDesc*>(sym_slot(sym_intern(n))->cell.array);
        for (std::uint32_t i = 0; i < count; ++i) {
            VarCell* c = d->element(i);
            ASSERT_TRUE(cell_reshape(c, OK_INT16, 2));
            c->u16 = static_cast<std::uint16_t>(i + 1);
        }
    }
};

}  // namespace

TEST_F(Output, QuestionMarkStartsANewLineAndSeparatesItemsByOneBlank) {
    struct Case {
        const char* name;
        std::vector<VWord> items;
        const char* line;
    } cases[] = {
        {"no_items", {}, ""},
        {"one_text", {lc.text("abc")}, "abc"},
        {"text_number_logical", {lc.text("ab"), lc.i16(5), lc.logical(false)}, "ab          5 .F."},
        {"empty_texts_keep_their_blanks", {lc.text(""), lc.text(""), lc.text("x")}, "  x"},
        {"double_rounded", {lc.num(2.5)}, "         3"},
        {"nil", {lc.nil()}, "<NIL>"},
    };
    for (const auto& c : cases) {
        con_clear();
        at(3, 7);
        print(rtn_CMDO_PRIN, c.items);
        EXPECT_EQ(row(3), "") << c.name;
        EXPECT_EQ(row(4), c.line) << c.name;
        EXPECT_EQ(con_row(), 4) << c.name;
        EXPECT_EQ(con_col(), static_cast<int>(std::string(c.line).size())) << c.name;
    }
}

TEST_F(Output, DoubleQuestionMarkWritesWhereTheCursorStands) {
    at(2, 0);
    write("abc");
    print(rtn_CMDO_PPRI, {lc.text("d"), lc.text("e")});
    EXPECT_EQ(row(2), "abcd e");
    EXPECT_EQ(con_row(), 2);
    EXPECT_EQ(con_col(), 6);
    print(rtn_CMDO_PRIN, {lc.text("f")});
    print(rtn_CMDO_PPRI, {lc.text("g")});
    EXPECT_EQ(row(3), "fg");
}

TEST_F(Output, ConsoleOffWritesNothingAndLeavesTheCursor) {
    set_state.b[SET_CONSOLE] = 0;
    at(5, 4);
    print(rtn_CMDO_PRIN, {lc.text("hidden")});
    print(rtn_CMDO_PPRI, {lc.text("hidden")});
    EXPECT_EQ(con_screen_text(0, false), "");
    EXPECT_EQ(con_row(), 5);
    EXPECT_EQ(con_col(), 4);
    set_state.b[SET_CONSOLE] = 1;
    print(rtn_CMDO_PPRI, {lc.text("shown")});
    EXPECT_EQ(row(5), "    shown");
}

TEST_F(Output, QuestionMarkOnTheLastRowScrollsTheScreen) {
    at(24, 0);
    write("bottom");
    print(rtn_CMDO_PRIN, {lc.text("next")});
    EXPECT_EQ(row(23), "bottom");
    EXPECT_EQ(row(24), "next");
    EXPECT_EQ(con_row(), 24);
}

TEST_F(Output, LongItemsWrapThroughTheTeletype) {
    at(0, 0);
    print(rtn_CMDO_PRIN, {lc.text(std::string(80, 'a')), lc.text("b")});
    // The list goes out as one run: the 80th character is followed by more, so the blank
    // and "b" go on on the next row instead of overwriting the last column.
    EXPECT_EQ(row(1), std::string(80, 'a'));
    EXPECT_EQ(row(2), " b");
    EXPECT_EQ(con_col(), 2);
}

TEST_F(Output, RunsLongerThanTheBufferNeverEndInTheLastColumn) {
    // From column 64, 4,096 bytes end exactly in the last column of a row: the part that
    // goes out first must not end the write there, or the blank after it would overwrite
    // the last "b".
    at(0, 64);
    print(rtn_CMDO_PPRI, {lc.text(std::string(4096, 'b')), lc.text("c")});
    EXPECT_EQ(row(23), std::string(80, 'b'));
    EXPECT_EQ(row(24), " c");
}

TEST_F(Output, ImmediateItemsShowAsNumbers) {
    print(rtn_CMDO_PRIN, {static_cast<VWord>(42), lc.text("x"), word_from_imm32(static_cast<std::uint32_t>(-7))}, 0b101);
    EXPECT_EQ(row(1), "        42 x         -7");
}

TEST_F(Output, DescriptorClaimingMoreItemsThanPassedIsAnError) {
    // The call gate's window past the passed words is zero: no item there to print.
    const VWord w[2] = {3, lc.text("a")};
    EXPECT_VOK_ERROR(call_routine(rtn_CMDO_PRIN, w, 2), 4);
    std::vector<VWord> many{255};
    EXPECT_VOK_ERROR(call_routine(rtn_CMDO_PPRI, many.data(), 1), 4);
}

TEST_F(Output, NewLineAndColumnSyncLimits) {
    struct Case {
        const char* name;
        bool newline;  // print_newline, else print_col_sync
        int column;
        int end_row, end_col;
    } cases[] = {
        {"newline_at_column", true, 12, 11, 12},
        {"newline_column_cut_to_screen", true, 200, 11, 79},
        {"newline_negative_column", true, -3, 11, 0},
        {"sync_in_screen", false, 30, 10, 30},
        {"sync_last_column", false, 79, 10, 79},
        {"sync_beyond_screen_starts_a_line", false, 80, 11, 0},
        {"sync_negative_column", false, -1, 10, 0},
    };
    for (const auto& c : cases) {
        at(10, 5);
        if (c.newline) print_newline(c.column);
        else print_col_sync(c.column, 0);
        EXPECT_EQ(con_row(), c.end_row) << c.name;
        EXPECT_EQ(con_col(), c.end_col) << c.name;
    }
}

TEST_F(Output, ArraysPrintEveryElementEachAfterTheFirstOnANewLine) {
    numbered("A", {3});
    numbered("B", {2, 3});
    struct Case {
        const char* name;
        Routine routine;
        std::vector<VWord> items;
        std::vector<std::string> rows;  // from row 1 on (? starts a line; ?? writes on row 0 after "x")
    } cases[] = {
        {"one_dimension", rtn_CMDO_PRIN, {lc.text("a"), lc.name("A"), lc.text("end")},
         {"a          1", "         2", "         3 end"}},
        {"two_dimensions_in_row_order", rtn_CMDO_PRIN, {lc.name("B")},
         {"         1", "         2", "         3", "         4", "         5", "         6"}},
        {"one_row", rtn_CMDO_PRIN, {elem("B", {1})}, {"         4", "         5", "         6"}},
        {"one_element_is_a_value", rtn_CMDO_PRIN, {elem("B", {1, 2})}, {"         6"}},
        {"double_question_mark", rtn_CMDO_PPRI, {lc.name("A")}, {"         2", "         3"}},
    };
    for (const auto& c : cases) {
        con_clear();
        at(0, 0);
        write("x");
        print(c.routine, c.items);
        if (c.routine == rtn_CMDO_PPRI) {
            EXPECT_EQ(row(0), "x         1") << c.name;
        }
        for (std::size_t i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(row(static_cast<int>(i) + 1), c.rows[i]) << c.name << " row " << i + 1;
        }
        EXPECT_EQ(row(static_cast<int>(c.rows.size()) + 1), "") << c.name;
    }
}

}  // namespace vok
