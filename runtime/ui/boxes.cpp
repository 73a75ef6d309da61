// Frames and boxes (see boxes.h).
#include "runtime/ui/boxes.h"

#include <cstring>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/text.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/output/colors.h"
#include "runtime/ui/screen.h"

namespace vok {

namespace {

// Code page 860 line and block characters.
constexpr std::uint8_t kSingleFrame[8] = {218, 196, 191, 179, 217, 196, 192, 179};
constexpr std::uint8_t kDoubleFrame[8] = {201, 205, 187, 186, 188, 205, 200, 186};
constexpr std::uint8_t kSolidBlock = 219;

}  // namespace

// Slot 8, the fill, is written only when the text has nine or more characters, so the caller must
// zero the frame first if it wants no fill by default.
void box_frame_chars(const std::uint8_t* text, std::size_t length, FrameSet& frame) {
    if (length >= 2) {
        // The cap of 9 keeps the copy inside ch. With "+-|", n is 3 and slots 3 to 7 all become
        // "|".
        const std::size_t n = length < 9 ? length : 9;
        std::memcpy(frame.ch, text, n);
        for (std::size_t i = n; i < 8; ++i) frame.ch[i] = text[n - 1];
        return;
    }
    const std::uint8_t c = length == 1 ? static_cast<std::uint8_t>(cp_upper(static_cast<char>(text[0]))) : 'S';
    if (c == 'S') std::memcpy(frame.ch, kSingleFrame, 8);
    else if (c == 'D') std::memcpy(frame.ch, kDoubleFrame, 8);
    else std::memset(frame.ch, c == 'P' ? kSolidBlock : c, 8);
}

void put_cells(int row, int col, std::uint8_t ch, int count, std::uint8_t attr) {
    // Rejecting counts below 1 here keeps the cast to size_t from wrapping, and lets box_draw pass
    // an empty inner width without a test of its own.
    if (count <= 0 || row < 0 || row > con_last_row()) return;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(count) * kConCellBytes);
    for (int i = 0; i < count; ++i) {
        cells[static_cast<std::size_t>(i) * kConCellBytes] = ch;
        cells[static_cast<std::size_t>(i) * kConCellBytes + 1] = 0;
        // The attribute fills the cell's last two bytes, low byte first, after the character and a
        // zero byte.
        wr16(&cells[static_cast<std::size_t>(i) * kConCellBytes + 2], attr);
    }
    con_write_cells(row, col, row, col + count - 1, cells.data());
}

void box_draw(int top, int left, int bottom, int right, const FrameSet& f) {
    const std::uint8_t a = con_attr();
    // This test precedes the one for a single column, so a box of one cell shows the top
    // character.
    if (top == bottom) {
        put_cells(top, left, f.ch[1], right - left + 1, a);
        return;
    }
    if (left == right) {
        for (int r = top + 1; r <= bottom; ++r) put_cells(r, left, f.ch[7], 1, a);
        return;
    }
    // Columns strictly between the sides: left 10 and right 14 give 3, while adjacent sides give 0
    // and only the corners and sides are drawn.
    const int inner = right - left - 1;
    put_cells(top, left, f.ch[0], 1, a);
    put_cells(top, left + 1, f.ch[1], inner, a);
    put_cells(top, right, f.ch[2], 1, a);
    for (int r = top + 1; r < bottom; ++r) {
        put_cells(r, left, f.ch[7], 1, a);
        // Without a fill character the cells inside the box keep what they showed before.
        if (f.ch[8]) put_cells(r, left + 1, f.ch[8], inner, a);
        put_cells(r, right, f.ch[3], 1, a);
    }
    put_cells(bottom, left, f.ch[6], 1, a);
    put_cells(bottom, left + 1, f.ch[5], inner, a);
    put_cells(bottom, right, f.ch[4], 1, a);
}

}  // namespace vok

namespace vok {

// @ top, left, bottom, right BOX frame [COLOR c]: the box in the colour text's standard
// entry, the cursor then inside its top-left corner.
void rtn_CMD_BOX(const VWord* args) {
    int top = lib_arg_byte(args, 1, 0);
    int left = lib_arg_byte(args, 2, 0);
    int bottom = lib_arg_byte(args, 3, 0);
    int right = lib_arg_byte(args, 4, 0);
    // The colour must be set before box_draw, which reads the console's current attribute. The
    // count is tested first so that args[6] is read only when it exists.
    con_set_attr(color_first(lib_argc(args) >= 6 ? arg_op(args[6]) : nullptr));
    FrameSet frame{};
    const TextArg f = lib_argc(args) >= 5 && lib_arg_given(args, 5) ? lib_arg_text(args, 5)
                                                                    : TextArg{reinterpret_cast<const std::uint8_t*>(""), 0};
    box_frame_chars(f.data, static_cast<std::size_t>(f.length), frame);
    screen_rect_clamp(top, left, bottom, right);
    box_draw(top, left, bottom, right, frame);
    int r = top, c = left;
    // On the last row or column the cursor stays on the border instead of leaving the screen.
    if (r + 1 <= con_last_row()) ++r;
    if (c + 1 <= con_last_col()) ++c;
    con_set_pos(r, c);
    con_sync_cursor();
}

}  // namespace vok
