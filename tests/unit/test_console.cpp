// The console model: the teletype writer's wrapping, scrolling and line ends, the cursor
// shapes, boxes of cells, the two buffers and the headless transcript.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/console.h"
#include "platform/glyphs_cp860.h"
#include "support/error_trap.h"

namespace vok {
namespace {

// Records the rows that scroll off buffer 0.
class RecordingPresenter final : public ConPresenter {
public:
    explicit RecordingPresenter(std::vector<std::string>* out) : out_(out) {}
    int columns() override { return 80; }
    void row_scrolled_off(const ConCell* row, int cols) override { out_->push_back(con_row_text(row, cols)); }

private:
    // Points at the fixture's vector. TearDown closes the console before the fixture's members are
    // destroyed, so no row is recorded into a dead vector.
    std::vector<std::string>* out_;
};

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override { con_open_with(new RecordingPresenter(&scrolled)); }
    void TearDown() override { con_close(); }

    // Reads the cells of buffer 0 directly, whichever buffer is selected. Trailing blanks are
    // trimmed, so an empty row gives "".
    static std::string row_text(int r) { return con_row_text(con_state.buf[0].cells[r], con_last_col() + 1); }
    static void write(const std::string& s) { con_write(s.data(), s.size()); }

    std::vector<std::string> scrolled;
};

TEST_F(ConsoleTest, OpensEightyColumnsWithHiddenCursorAndAttributeSeven) {
    EXPECT_EQ(con_last_row(), 24);
    EXPECT_EQ(con_last_col(), 79);
    EXPECT_EQ(con_attr(), 7);
    EXPECT_FALSE(con_state.buf[0].cursor_visible);
    EXPECT_EQ(con_state.buf[0].cells[10][10].ch, ' ');
    EXPECT_EQ(con_state.buf[0].cells[10][10].attr, 7);
}

// The teletype cases: start position, what is written, where the cursor ends and what
// the start row shows afterwards.
struct TtyCase {
    // When a case scrolls, its text has moved up by the time it is checked, so check_row is then
    // 23 although the case starts on row 24.
    const char* name;
    int row, col;
    std::string text;
    int end_row, end_col;
    int check_row;
    const char* check_text;
    int scrolls;
};

TEST_F(ConsoleTest, TeletypeWrappingScrollingAndLineEnds) {
    const std::string eighty(80, 'x');
    // Filling the last column doesn't move the cursor on at once; the next byte of the same write
    // does. In the last case W goes to row 7, column 79; the CR first wraps to row 8, then returns
    // to column 0, and the LF goes to row 9. For the same reason 80 characters end at column 79
    // and the 81st lands on the next row.
    const TtyCase cases[] = {
        {"CR LF", 3, 0, "AB\r\n", 4, 0, 3, "AB", 0},
        {"LF keeps the column", 3, 0, "AB\n", 4, 2, 3, "AB", 0},
        {"CR alone", 3, 0, "ABC\rX", 3, 1, 3, "XBC", 0},
        {"80 characters stay on the row", 5, 0, eighty, 5, 79, 5, eighty.c_str(), 0},
        {"the 81st goes to the next row", 5, 0, eighty + "y", 6, 1, 6, "y", 0},
        {"BEL takes no cell", 2, 0, "A\aB", 2, 2, 2, "AB", 0},
        {"LF on the last row scrolls", 24, 0, "Z\n", 24, 1, 23, "Z", 1},
        {"wrap on the last row scrolls", 24, 0, eighty + "q", 24, 1, 23, eighty.c_str(), 1},
        {"bottom-right cell does not scroll", 24, 79, "E", 24, 79, 24, "                                                                               E", 0},
        {"a byte in the last column followed by CR LF wraps first", 7, 79, "W\r\n", 9, 0, 7, "                                                                               W", 0},
    };
    for (const TtyCase& c : cases) {
        SCOPED_TRACE(c.name);
        con_clear();
        // The cases share one screen and one record of scrolled rows, so both are emptied for the
        // counts to belong to a single case.
        scrolled.clear();
        con_set_pos(c.row, c.col);
        write(c.text);
        EXPECT_EQ(con_row(), c.end_row);
        EXPECT_EQ(con_col(), c.end_col);
        EXPECT_EQ(row_text(c.check_row), c.check_text);
        EXPECT_EQ(static_cast<int>(scrolled.size()), c.scrolls);
    }
}

// The wrap that waits after the last column lasts only as long as one con_write. A new write
// starts at the cursor's column, 79, and replaces the A instead of going to row 6.
TEST_F(ConsoleTest, LastByteInLastColumnIsOverwrittenByTheNextWrite) {
    con_set_pos(5, 79);
    write("A");
    EXPECT_EQ(con_col(), 79);
    write("B");  // starts in the last column again
    EXPECT_EQ(row_text(5), std::string(79, ' ') + "B");
    EXPECT_EQ(con_row(), 5);
}

TEST_F(ConsoleTest, TextTakesTheColourAttributeAndScrollsGiveAttributeSeven) {
    con_set_attr(0x1E);
    con_set_pos(24, 0);
    write("Y\n");
    EXPECT_EQ(con_state.buf[0].cells[23][0].attr, 0x1E);
    // The row that scrolling opens up is blank in attribute 7, not in the current 0x1E; only
    // written text takes that colour.
    EXPECT_EQ(con_state.buf[0].cells[24][0].attr, 7);  // the vacated row
    EXPECT_EQ(scrolled.size(), 1u);
}

// Unlike an LF in written text, con_newline also returns to column 0. From row 10 it only moves
// down; from row 24 it pushes row 0 off the top.
TEST_F(ConsoleTest, NewlineScrollsOnlyOnTheLastRow) {
    con_set_pos(10, 5);
    con_newline();
    EXPECT_EQ(con_row(), 11);
    EXPECT_EQ(con_col(), 0);
    con_set_pos(0, 0);
    write("top");
    con_set_pos(24, 3);
    con_newline();
    EXPECT_EQ(con_row(), 24);
    ASSERT_EQ(scrolled.size(), 1u);
    EXPECT_EQ(scrolled[0], "top");
}

TEST_F(ConsoleTest, OffScreenPositionsAreClippedNotWrittenOutOfBounds) {
    con_set_pos(30, 200);
    write("abc\r\nxyz");
    con_set_pos(0, 250);
    write("q");
    // Nothing may reach the screen: the positions aren't pulled back to the nearest edge, and the
    // CR LF inside the text doesn't bring it back into view.
    EXPECT_EQ(con_screen_text(0, false), "");
}

struct ShapeCase {
    int top, bottom;
    bool visible;
    int size;  // expected size; -1: unchanged
};

TEST_F(ConsoleTest, CursorShapes) {
    const ShapeCase cases[] = {
        {6, 7, true, 25}, {5, 7, true, 50}, {0, 7, true, 100}, {1, 0, false, -1},
        {0, 255, false, -1}, {7, 7, true, 25}, {4, 7, true, 50}, {0, 9, true, -1},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.top) + "," + std::to_string(c.bottom));
        // No shape gives 77, so finding it afterwards proves that the size was left unchanged.
        con_state.buf[0].cursor_size = 77;
        con_cursor_shape(c.top, c.bottom);
        EXPECT_EQ(con_state.buf[0].cursor_visible, c.visible);
        EXPECT_EQ(con_state.buf[0].cursor_size, c.size < 0 ? 77 : c.size);
    }
}

TEST_F(ConsoleTest, StartupShapeShowsTheCursorWithItsOwnSize) {
    EXPECT_FALSE(con_state.buf[0].cursor_visible);
    con_cursor_shape(con_state.startup_top, con_state.startup_bottom);
    EXPECT_TRUE(con_state.buf[0].cursor_visible);
    EXPECT_EQ(con_state.buf[0].cursor_size, 25);
}

// Fills rows 5-10 with their row numbers as text.
void number_rows() {
    // The texts carry no line ends and each is placed with con_set_pos, so filling the rows can't
    // scroll anything.
    for (int r = 5; r <= 10; ++r) {
        con_set_pos(r, 0);
        std::string s = "row" + std::to_string(r);
        con_write(s.data(), s.size());
    }
}

TEST_F(ConsoleTest, RegionScrollsAndClears) {
    struct RegionCase {
        int dir;
        std::vector<std::string> rows5to10;
    };
    // Direction 1 moves the rows up, so row 5 then shows "row6" and row 10 is blank; -1 moves them
    // down, and 0 blanks the box.
    const RegionCase cases[] = {
        {1, {"row6", "row7", "row8", "row9", "row10", ""}},
        {-1, {"", "row5", "row6", "row7", "row8", "row9"}},
        {0, {"", "", "", "", "", ""}},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.dir);
        con_clear();
        number_rows();
        con_region(c.dir, 0x70, 5, 0, 10, 79);
        for (int r = 5; r <= 10; ++r) EXPECT_EQ(row_text(r), c.rows5to10[r - 5]) << "row " << r;
    }
    // The vacated row carries the given attribute.
    con_clear();
    con_region(1, 0x70, 5, 0, 10, 79);
    EXPECT_EQ(con_state.buf[0].cells[10][0].attr, 0x70);
    EXPECT_TRUE(scrolled.empty());  // a box, not the whole screen
}

TEST_F(ConsoleTest, RegionWithAnUnknownDirectionIsError2) {
    EXPECT_VOK_ERROR(con_region(2, 7, 0, 0, 1, 1), 2);
}

TEST_F(ConsoleTest, ScrollBoxCountsAndPartialColumns) {
    number_rows();
    // The box covers just the letters "row", and the digits from column 3 on stay put. Row 5
    // receives the "row" of row 7 and still reads "row5", while rows 9 and 10 lose their letters
    // and keep "   9" and "   10".
    con_scroll_box(5, 0, 10, 2, 2, 7);  // only columns 0-2 move
    EXPECT_EQ(row_text(5), "row5");
    EXPECT_EQ(row_text(8), "row8");
    EXPECT_EQ(row_text(9), "   9");
    EXPECT_EQ(row_text(10), "   10");
    con_clear();
    number_rows();
    con_scroll_box(5, 0, 10, 79, -1, 7);
    EXPECT_EQ(row_text(6), "row5");
    // A count of 0 moves nothing, unlike direction 0 of con_region, which clears. A count larger
    // than the box's height empties it.
    con_scroll_box(5, 0, 10, 79, 0, 7);
    EXPECT_EQ(row_text(6), "row5");
    con_scroll_box(5, 0, 10, 79, 1000000, 7);
    EXPECT_EQ(row_text(6), "");
}

TEST_F(ConsoleTest, WholeScreenScrollSendsRowsOffTheTop) {
    con_set_pos(0, 0);
    write("first");
    con_set_pos(1, 0);
    write("second");
    // A box as large as the screen counts as a real scroll: its rows go to the presenter, topmost
    // first. A smaller box drops its rows without reporting them.
    con_scroll_box(0, 0, 24, 79, 2, 7);
    ASSERT_EQ(scrolled.size(), 2u);
    EXPECT_EQ(scrolled[0], "first");
    EXPECT_EQ(scrolled[1], "second");
}

TEST_F(ConsoleTest, CellsRoundTripByteExactWithPadAndWideAttribute) {
    // Each cell takes four bytes: the character, a pad byte and a two-byte attribute with its low
    // byte first, so the second cell has attribute 0x1234. The pad 0x55 and the attribute's high
    // byte must both survive the round trip.
    const std::uint8_t cells[] = {'A', 0x55, 0x1E, 0x00, 0xC9, 0x00, 0x34, 0x12};
    con_write_cells(3, 4, 3, 5, cells);
    std::uint8_t back[8] = {};
    EXPECT_EQ(con_read_cells(3, 4, 3, 5, back), 8u);
    EXPECT_EQ(std::memcmp(cells, back, 8), 0);
    EXPECT_EQ(con_box_bytes(0, 0, 0, 9), 40u);
    EXPECT_EQ(con_box_bytes(0, 0, 24, 79), 25u * 80u * 4u);
    // Cells off the screen read as blanks in attribute 7 and are skipped when written.
    std::uint8_t edge[8] = {};
    // Column 80 is just past the edge, so the second cell, bytes 4 to 7, is the one made up.
    con_read_cells(24, 79, 24, 80, edge);
    EXPECT_EQ(edge[4], ' ');
    EXPECT_EQ(edge[6], 7);
    con_write_cells(24, 79, 24, 80, cells);
    EXPECT_EQ(con_state.buf[0].cells[24][79].ch, 'A');
    // The capped read stops at the buffer's size.
    std::uint8_t small[6] = {};
    // Only whole cells are copied: six bytes have room for one cell of four, and the other two
    // stay unused.
    EXPECT_EQ(con_read_cells_capped(3, 4, 3, 5, small, sizeof small), 4u);
}

TEST_F(ConsoleTest, EmptyBoxIsError2) {
    std::uint8_t buf[4];
    EXPECT_VOK_ERROR(con_read_cells(5, 5, 4, 5, buf), 2);
    EXPECT_VOK_ERROR(con_write_cells(5, 5, 5, 4, buf), 2);
}

TEST_F(ConsoleTest, FillAttrKeepsCharacters) {
    write("abc");
    // The box ends at column 1, so the c in column 2 shows that its neighbour keeps attribute 7.
    con_fill_attr(0, 0, 0, 1, 0x4F);
    EXPECT_EQ(con_state.buf[0].cells[0][0].ch, 'a');
    EXPECT_EQ(con_state.buf[0].cells[0][0].attr, 0x4F);
    EXPECT_EQ(con_state.buf[0].cells[0][2].attr, 7);
}

TEST_F(ConsoleTest, SecondBufferTakesDrawingWithoutMovingTheShownCursor) {
    con_goto(3, 4);
    // This selects where drawing goes without changing what is shown. The con_goto that follows
    // therefore moves neither cursor: buffer 1 stays on row 0 and buffer 0 on row 3.
    con_target_buffer(1);
    con_set_pos(0, 0);
    write("debug");
    con_goto(10, 10);  // the selected buffer is not shown: no visible move
    EXPECT_EQ(con_state.buf[0].cells[0][0].ch, ' ');
    EXPECT_EQ(con_state.buf[1].cells[0][0].ch, 'd');
    EXPECT_EQ(con_state.buf[1].cur_row, 0);
    EXPECT_EQ(con_state.buf[0].cur_row, 3);
    EXPECT_EQ(con_state.shown, 0);
    con_show_buffer(1);
    EXPECT_EQ(con_state.shown, 1);
    con_goto(10, 10);
    EXPECT_EQ(con_state.buf[1].cur_row, 10);
    // Showing a buffer also selects it, so later drawing goes to the visible one.
    con_show_buffer(0);
    EXPECT_EQ(con_state.selected, 0);
}

TEST(ConsoleGlyphs, ControlBytesShowAsPcGlyphsAndHighBytesAsCodePage860) {
    struct GlyphCase {
        unsigned char byte;
        const char* utf8;
    };
    const GlyphCase cases[] = {
        {0x00, " "}, {0x01, "\u263A"}, {0x0A, "\u25D9"}, {0x0D, "\u266A"}, {0x1B, "\u2190"},
        {0x7F, "\u2302"}, {'A', "A"}, {0x80, "\u00C7"}, {0x84, "\u00E3"}, {0x87, "\u00E7"},
        {0x8C, "\u00D4"}, {0xC9, "\u2554"}, {0xDB, "\u2588"}, {0xE1, "\u00DF"},
    };
    for (const GlyphCase& c : cases) EXPECT_STREQ(cp860_glyph(c.byte), c.utf8) << int(c.byte);
    for (int b = 0; b < 256; ++b) {
        const char* g = cp860_glyph(static_cast<unsigned char>(b));
        ASSERT_NE(g[0], 0);
        // A raw control byte would act on the terminal instead of showing a glyph. The cast
        // matters because the first byte of a multi-byte UTF-8 glyph is negative where char is
        // signed, and would then compare as less than 0x20.
        EXPECT_FALSE(static_cast<unsigned char>(g[0]) < 0x20) << b;  // nothing raw
    }
}

// The headless transcript: rows scrolled off as they go, then the final screen with
// trailing blank rows dropped and trailing blanks trimmed.
TEST(ConsoleHeadless, TranscriptHasScrolledRowsThenTheFinalScreen) {
    char path[] = "/tmp/vok_console_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    con_open_with(make_headless_presenter(fd));
    for (int i = 0; i < 27; ++i) {
        std::string line = "\r\nline " + std::to_string(i) + "   ";
        con_write(line.data(), line.size());
    }
    const unsigned char accented[] = {0x87, 0xC9, 0};
    con_puts(reinterpret_cast<const char*>(accented));
    // Closing the console writes the final screen, so it has to come before the descriptor is
    // closed and the file is read.
    con_close();
    ::close(fd);
    std::ifstream in(path);
    std::stringstream got;
    got << in.rdbuf();
    std::remove(path);
    std::string want = "\n";  // the first row, left blank by the first line end
    for (int i = 0; i < 26; ++i) want += "line " + std::to_string(i) + "\n";
    // The three blanks after 26 remain because the two glyphs follow them; on the other rows they
    // are at the end and are trimmed.
    want += "line 26   \u00E7\u2554\n";
    EXPECT_EQ(got.str(), want);
}

}  // namespace
}  // namespace vok
