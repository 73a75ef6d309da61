// Screen regions and the cursor queries (see screen.h).
#include "runtime/ui/screen.h"

#include <cmath>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/ui/boxes.h"
#include "runtime/output/colors.h"
#include "runtime/ui/get_read.h"

namespace vok {

namespace {

int clamp(int v, int hi) { return v < 0 ? 0 : v > hi ? hi : v; }

// Blanks a rectangle (clamped) in an attribute.
void blank(int top, int left, int bottom, int right, std::uint8_t attr) {
    screen_rect_clamp(top, left, bottom, right);
    con_region(0, attr, top, left, bottom, right);
}

// The reference of the hidden SAVE SCREEN variable; made PUBLIC on first use.
void saved_screen_ref(std::uint8_t ref[5], bool create) {
    const SymHandle h = sym_intern(kSavedScreenName);
    if (create && !sym_slot(h)) slot_new(h, 1);
    ref[0] = OK_NAME;
    wr32(ref + 1, h);
}

// The four coordinates of a region function, then clamped.
void region_args(const VWord* args, int& top, int& left, int& bottom, int& right) {
    top = static_cast<int>(lib_arg_int(args, 1, 0));
    left = static_cast<int>(lib_arg_int(args, 2, 0));
    bottom = static_cast<int>(lib_arg_int(args, 3, 0));
    right = static_cast<int>(lib_arg_int(args, 4, 0));
}

// EXPLODE's pause between boxes: below 1 a time in seconds on the clock, else a count of
// empty loop turns.
void explode_wait(double delay) {
    if (delay < 1) {
        clock_sleep_ms(static_cast<int>(std::lround(delay * 1000)));
        return;
    }
    volatile double n = delay;
    while (n > 0) n = n - 1;
}

}  // namespace

void screen_rect_clamp(int& top, int& left, int& bottom, int& right) {
    top = clamp(top, con_last_row());
    bottom = clamp(bottom, con_last_row());
    left = clamp(left, con_last_col());
    right = clamp(right, con_last_col());
}

std::string screen_region_save(int top, int left, int bottom, int right) {
    screen_rect_clamp(top, left, bottom, right);
    if (bottom < top || right < left) return std::string();
    std::string image(con_box_bytes(top, left, bottom, right), '\0');
    con_read_cells(top, left, bottom, right, image.data());
    // The pad byte and the high attribute byte are always 0 in an image.
    for (std::size_t i = 0; i < image.size(); i += kConCellBytes) {
        image[i + 1] = 0;
        image[i + 3] = 0;
    }
    return image;
}

void screen_region_restore(int top, int left, int bottom, int right, const std::uint8_t* image,
                           std::size_t length) {
    screen_rect_clamp(top, left, bottom, right);
    if (bottom < top || right < left) return;
    std::vector<std::uint8_t> cells(con_box_bytes(top, left, bottom, right));
    con_read_cells(top, left, bottom, right, cells.data());
    const std::size_t whole = (length < cells.size() ? length : cells.size()) / kConCellBytes * kConCellBytes;
    for (std::size_t i = 0; i < whole; i += kConCellBytes) {
        cells[i] = image[i];
        cells[i + 1] = 0;
        cells[i + 2] = image[i + 2];
        cells[i + 3] = 0;
    }
    con_write_cells(top, left, bottom, right, cells.data());
}

// CLEAR [SCREEN] [COLOR c]: the flag word (0 CLEAR, 1 CLEAR SCREEN), the colour text.
// CLEAR also empties the GET list.
void rtn_CMD_CLEAR(const VWord* args) {
    con_set_attr(color_first(arg_op(args[1])));
    con_clear();
    con_fill_attr(0, 0, con_last_row(), con_last_col(), con_attr());
    con_set_pos(0, 0);
    con_sync_cursor();
    if (args[0] == 0) get_list_clear_screen();
}

// @ r, c CLEAR [COLOR c]: blanks from the column to the end of the row.
void rtn_CMD_CLELIN(const VWord* args) {
    const int r = lib_arg_byte(args, 1, 0);
    const int c = lib_arg_byte(args, 2, 0);
    con_set_attr(color_first(lib_argc(args) >= 3 ? arg_op(args[3]) : nullptr));
    blank(r, c, r, con_last_col(), con_attr());
    con_set_pos(clamp(r, con_last_row()), clamp(c, con_last_col()));
    con_sync_cursor();
}

// @ r1, c1 CLEAR TO r2, c2 [COLOR c]: the rectangle blanked, border and interior.
void rtn_CMD_CLETO(const VWord* args) {
    const int r1 = lib_arg_byte(args, 1, 0);
    const int c1 = lib_arg_byte(args, 2, 0);
    const int r2 = lib_arg_byte(args, 3, con_last_row());
    const int c2 = lib_arg_byte(args, 4, con_last_col());
    con_set_attr(color_first(lib_argc(args) >= 5 ? arg_op(args[5]) : nullptr));
    blank(r1, c1, r2, c2, con_attr());
    con_set_pos(clamp(r1, con_last_row()), clamp(c1, con_last_col()));
    con_sync_cursor();
}

// @ r1, c1 FILL TO r2, c2 COLOR c: the rectangle takes the colour, its characters stay.
void rtn_CMD_FILL(const VWord* args) {
    int r1 = lib_arg_byte(args, 1, 0);
    int c1 = lib_arg_byte(args, 2, 0);
    int r2 = lib_arg_byte(args, 3, con_last_row());
    int c2 = lib_arg_byte(args, 4, con_last_col());
    con_set_attr(color_first(lib_argc(args) >= 5 ? arg_op(args[5]) : nullptr));
    screen_rect_clamp(r1, c1, r2, c2);
    con_fill_attr(r1, c1, r2, c2, con_attr());
}

// SCROLL(top, left, bottom, right [, n] [, cColour]): n > 0 up, n < 0 down, 0 blanks.
void rtn_SCROLL(const VWord* args) {
    int top, left, bottom, right;
    region_args(args, top, left, bottom, right);
    screen_rect_clamp(top, left, bottom, right);
    std::int64_t n = lib_arg_int(args, 5, 0);
    const std::int64_t height = bottom - top + 1;
    if (height <= 1 || n > height - 1 || -n > height - 1) n = 0;
    const std::uint8_t attr = color_first(lib_argc(args) >= 6 ? arg_op(args[6]) : nullptr);
    if (bottom >= top && right >= left) {
        if (n == 0) con_region(0, attr, top, left, bottom, right);
        else con_scroll_box(top, left, bottom, right, static_cast<int>(n), attr);
    }
    pshfalse_kxrpn();
}

// EXPLODE(top, left, bottom, right [, cFrame] [, cColour] [, lVertical] [, nDelay]): a box
// growing from the middle to the whole rectangle.
void rtn_EXPLODE(const VWord* args) {
    int top, left, bottom, right;
    region_args(args, top, left, bottom, right);
    screen_rect_clamp(top, left, bottom, right);
    FrameSet frame{};
    frame.ch[8] = ' ';
    if (lib_arg_given(args, 5)) {
        TextArg f = lib_arg_text(args, 5);
        box_frame_chars(f.data, static_cast<std::size_t>(f.length), frame);
    } else {
        box_frame_chars(nullptr, 0, frame);
    }
    con_set_attr(color_first(lib_argc(args) >= 6 ? arg_op(args[6]) : nullptr));
    const bool vertical = lib_arg_logical(args, 7, false);
    const double delay = lib_arg_double(args, 8, 0.005);

    int bl = left + (right - left) / 2 - 1;
    int br = bl + 3;
    int bt = top, bb = bottom;
    if (vertical) {
        bt = top + (bottom - top) / 2 - 1;
        bb = bt + 2;
    }
    while (bl > left && br < right) {
        int t = bt, l = bl, b = bb, r = br;
        screen_rect_clamp(t, l, b, r);
        box_draw(t, l, b, r, frame);
        if (vertical) {
            if (bt > top) --bt;
            if (bb < bottom) ++bb;
        }
        explode_wait(delay);
        bl -= 3;
        br += 3;
    }
    box_draw(top, left, bottom, right, frame);
    if (top + 1 <= con_last_row() && left + 1 <= con_last_col()) {
        con_set_pos(top + 1, left + 1);
        con_sync_cursor();
    }
    pshfalse_kxrpn();
}

// SAVE SCREEN [TO var]: the whole screen's image into the variable, or into the hidden one.
void rtn_CMD_SAVES(const VWord* args) {
    const std::string image = screen_region_save(0, 0, con_last_row(), con_last_col());
    const std::uint8_t* target = arg_ref_of(arg_op(args[0]));
    std::uint8_t hidden[5];
    if (!target) {
        saved_screen_ref(hidden, true);
        target = hidden;
    }
    var_store_text(reinterpret_cast<const std::uint8_t*>(image.data()), target, static_cast<std::int32_t>(image.size()));
}

// The compatibility form: without a variable the image is the command's result.
void rtn_CMD_SAVES_(const VWord* args) {
    const std::uint8_t* target = arg_ref_of(arg_op(args[0]));
    if (target) {
        rtn_CMD_SAVES(args);
        return;
    }
    const std::string image = screen_region_save(0, 0, con_last_row(), con_last_col());
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::int32_t>(image.size()));
}

// RESTORE SCREEN [FROM var]: the image back onto the whole screen; without a variable the
// hidden one, and nothing when SAVE SCREEN never made it.
void rtn_CMD_RESTS(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    std::uint8_t hidden[5];
    if (!op || args[0] == kNoArg || is_nil_operand(op)) {
        saved_screen_ref(hidden, false);
        if (var_find(hidden) != 1) return;
        op = hidden;
    }
    TextArg t = arg_text(op);
    if (t.length > 0)
        screen_region_restore(0, 0, con_last_row(), con_last_col(), t.data, static_cast<std::size_t>(t.length));
}
void rtn_CMD_RESTS_(const VWord* args) { rtn_CMD_RESTS(args); }

// SAVESCREEN(top, left, bottom, right [, lFlag]).
void rtn_SAVESCREEN(const VWord* args) {
    int top, left, bottom, right;
    region_args(args, top, left, bottom, right);
    const std::string image = screen_region_save(top, left, bottom, right);
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(image.data()), static_cast<std::int32_t>(image.size()));
}
void rtn_SAVESCREEN_(const VWord* args) { rtn_SAVESCREEN(args); }

// RESTSCREEN(top, left, bottom, right, cImage [, lFlag]).
void rtn_RESTSCREEN(const VWord* args) {
    int top, left, bottom, right;
    region_args(args, top, left, bottom, right);
    TextArg t = lib_arg_text(args, 5);
    screen_region_restore(top, left, bottom, right, t.data, static_cast<std::size_t>(t.length));
    pshfalse_kxrpn();
}
void rtn_RESTSCREEN_(const VWord* args) { rtn_RESTSCREEN(args); }

void rtn_ROW(const VWord*) { pshi_kxrpn(static_cast<std::uint16_t>(con_row())); }
void rtn_COL(const VWord*) { pshi_kxrpn(static_cast<std::uint16_t>(con_col())); }
void rtn_VOKROW(const VWord*) { pshi_kxrpn(static_cast<std::uint16_t>(con_last_row())); }
void rtn_VOKCOL(const VWord*) { pshi_kxrpn(static_cast<std::uint16_t>(con_last_col())); }

// POSCUR(nRow, nCol): the cursor moves only when both are on the screen.
void rtn_POSCUR(const VWord* args) {
    const std::int64_t r = lib_arg_int(args, 1, -1);
    if (r >= 0 && r <= con_last_row()) {
        const std::int64_t c = lib_arg_int(args, 2, -1);
        if (c >= 0 && c <= con_last_col()) {
            con_set_pos(static_cast<int>(r), static_cast<int>(c));
            if (set_state.on(SET_CURSOR)) con_sync_cursor();
        }
    }
    pshfalse_kxrpn();
}

}  // namespace vok
