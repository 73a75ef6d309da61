// The SETS window (F3): the SET values that are not switches, in a box over the source
// window until a key is pressed. Every value is read when the window draws, so a setting
// changed since the last stop (SET CURRENCY TO among them) shows as it is now.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/core/set_state.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/sets_window.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/status_window.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/debugger/watches.h"

namespace vok {

namespace {

// Two tables drive the window: one places the labels, the other gives each value its position,
// field width and code. kdb_sets_value turns a code into text of exactly that width, read from the
// host record and its SET state. kdb_sets_window draws frame, dividers, labels and values in that
// order, waits for a key, then has the covered windows redrawn and puts the cursor back. kdb_host
// and its sets pointer must be valid before either is called.
enum : int { KC_SETS_FRAME = 35, KC_SETS_TITLE = 36, KC_SETS_LINE = 37, KC_SETS_LABEL = 38, KC_SETS_VALUE = 39 };

// The tables and dividers below use absolute screen positions, so moving the box means changing
// them as well.
constexpr int kTop = 3, kLeft = 15, kBottom = 17, kRight = 63;

struct SetsLabel {
    int row, col;
    const char* text;
};
constexpr SetsLabel kLabels[] = {
    {4, 17, "CURR"}, {5, 17, "DELI"}, {6, 17, "DELM"}, {7, 17, "POIN"}, {8, 17, "MARK"},
    {9, 17, "SEPA"}, {5, 30, "DECI"}, {6, 30, "HOUR"}, {7, 30, "MARG"}, {8, 30, "MESS"},
    {9, 30, "TYPE"}, {4, 50, "PICTURE"}, {5, 44, "C"}, {6, 44, "D"}, {7, 44, "L"},
    {8, 44, "N"}, {9, 44, "DATE"}, {11, 17, "ALTERNATE"}, {12, 17, "DEVICE"},
    {13, 17, "PRINTER"}, {15, 17, "DEFAULT"}, {16, 17, "PATH"},
};

// The width is both the limit and the padding of the field.
struct SetsValue {
    int row, col, width, code;
};
// The widths keep neighbours apart: the typeahead value fills columns 36 to 40, just short of the
// divider at 41, and the 35-wide fields end at column 61, inside the frame at 63. A new code needs
// a row here, or its text comes out empty.
constexpr SetsValue kValues[] = {
    {4, 23, 9, SV_CURRENCY}, {5, 23, 2, SV_DELIMITERS}, {6, 23, 1, SV_DELMARK},
    {7, 23, 1, SV_POINT}, {8, 23, 1, SV_MARK}, {9, 23, 1, SV_SEPARATOR},
    {5, 36, 2, SV_DECIMALS}, {6, 36, 2, SV_HOURS}, {7, 36, 2, SV_MARGIN},
    {8, 36, 2, SV_MESSAGE}, {8, 39, 1, SV_MESSAGE_CENTER}, {9, 36, 5, SV_TYPEAHEAD},
    {5, 47, 15, SV_PICTURE_C}, {6, 47, 15, SV_PICTURE_D}, {7, 47, 3, SV_PICTURE_L},
    {8, 47, 15, SV_PICTURE_N}, {9, 50, 10, SV_DATE}, {11, 27, 30, SV_ALTERNATE},
    {11, 59, 3, SV_ALT_ADDITIVE}, {12, 27, 35, SV_DEVICE}, {13, 27, 35, SV_PRINTER},
    {15, 27, 35, SV_DEFAULT}, {16, 27, 35, SV_PATH},
};

// Stops at the first zero byte or after n characters, so a full field without a terminator is read
// correctly; a null pointer gives an empty string.
std::string chars(const char* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; p && i < n && p[i]; ++i) s += p[i];
    return s;
}

std::string number(unsigned v) {
    char buf[kKdbNumberRoom];
    // The returned string is a copy made before buf goes out of scope.
    return kdb_utoa(v, buf);
}

int width_of(int code) {
    for (const SetsValue& v : kValues)
        if (v.code == code) return v.width;
    return 0;
}

}  // namespace

// An unknown code falls through to an empty string, since width_of answers 0 for it.
std::string kdb_sets_value(int code) {
    const DebugHost& h = *kdb_host;
    const SetState& s = *h.sets;
    std::string v;
    switch (code) {
    case SV_CURRENCY: v = chars(h.currency, kSetCurrencyMax); break;
    case SV_DELIMITERS: v = chars(h.delimiters, 2); break;
    case SV_DELMARK: v = chars(h.delmark, 1); break;
    case SV_POINT: v = chars(h.point, 1); break;
    case SV_MARK: v = chars(h.mark, 1); break;
    case SV_SEPARATOR: v = chars(h.separator, 1); break;
    case SV_DECIMALS: v = number(s.b[SET_DECIMALS]); break;
    case SV_HOURS: v = number(s.b[SET_HOURS]); break;
    case SV_MARGIN: v = number(s.b[SET_MARGIN]); break;
    case SV_MESSAGE: v = number(s.b[SET_MESSAGE]); break;
    case SV_MESSAGE_CENTER: v = s.b[SET_MESSAGE_CENTER] ? "C" : ""; break;
    // A host without a typeahead setting shows 0.
    case SV_TYPEAHEAD: v = number(h.typeahead_keys ? static_cast<unsigned>(*h.typeahead_keys) : 0); break;
    case SV_PICTURE_C: v = h.default_picture(1); break;
    case SV_PICTURE_D: v = h.default_picture(2); break;
    case SV_PICTURE_L: v = h.default_picture(3); break;
    case SV_PICTURE_N: v = h.default_picture(4); break;
    case SV_DATE: v = date_format_name(s.b[SET_DATE]); break;
    case SV_ALTERNATE: v = chars(h.alternate_file, kSetNameMax); break;
    case SV_ALT_ADDITIVE: v = s.b[SET_ALT_ADDITIVE] ? "ADD" : ""; break;
    case SV_DEVICE:
        // The byte is 'S' or 'P' for the two fixed devices; with other values the device file's
        // name is shown.
        v = s.b[SET_DEVICE] == 'S' ? "SCREEN" : s.b[SET_DEVICE] == 'P' ? "PRINTER" : chars(h.device_file, kSetNameMax);
        break;
    case SV_PRINTER: v = chars(h.printer, kSetNameMax); break;
    case SV_DEFAULT: v = chars(h.default_dir, kSetDefaultMax); break;
    case SV_PATH: v = chars(h.path, kSetPathMax); break;
    default: break;
    }
    // Cuts long values and pads short ones: with a width of 2, "3" becomes "3" and one blank, and
    // a path of 50 characters keeps its first 35.
    v.resize(static_cast<std::size_t>(width_of(code)), ' ');
    return v;
}

void kdb_sets_window() {
    kdb_draw_box(kTop, kLeft, kBottom, kRight, kFrameDoubleTop, kdb_colour(KC_SETS_FRAME));
    kdb_host->blank_box(kTop + 1, kLeft + 1, kBottom - 1, kRight - 1, kdb_colour(KC_SETS_VALUE));
    // The title is 11 characters wide, so starting at column 34 centres it on column 39, the
    // middle of 15 to 63.
    kdb_write_at(kTop, 34, kdb_colour(KC_SETS_TITLE), "  S E T S  ");
    std::uint8_t line = kdb_colour(KC_SETS_LINE);
    // The dividers start at row 5 because the currency field on row 4 spans columns 23 to 31 and
    // would be crossed by the one at 27.
    for (int r = 5; r < 10; ++r) {
        kdb_char_at(r, 27, line, 0xB3);
        kdb_char_at(r, 41, line, 0xB3);
    }
    // 47 characters from column 16 reach column 62, filling the row between the two sides of the
    // frame.
    std::string across(47, '\xC4');
    kdb_write_n_at(10, 16, line, across.data(), across.size());
    kdb_write_n_at(14, 16, line, across.data(), across.size());
    for (const SetsLabel& l : kLabels) kdb_write_at(l.row, l.col, kdb_colour(KC_SETS_LABEL), l.text);
    for (const SetsValue& v : kValues) {
        std::string text = kdb_sets_value(v.code);
        kdb_write_n_at(v.row, v.col, kdb_colour(KC_SETS_VALUE), text.data(), text.size());
    }
    // Cursor and attribute are kept by value here, since the redraws after the key may change
    // them; they are put back last.
    std::uint8_t row = *kdb_host->cur_row, col = *kdb_host->cur_col, attr = *kdb_host->cur_attr;
    kdb_wait_key();
    // The window goes as the stop's source comes back.
    if (kdb_stop.line != kKdbNoLine)
        kdb_view_resume(kdb_stop.source, kdb_stop.line, kdb_stop.view_top, kdb_stop.view_col);
    else
        kdb_view_draw();
    // The box reaches row 17. When the source window ends higher, say at row 15, the box also
    // covered rows below it that the source redraw does not restore.
    if (kdb_screen.src_bottom < kBottom) kdb_watch_draw();
    kdb_status_draw();
    *kdb_host->cur_row = row;
    *kdb_host->cur_col = col;
    *kdb_host->cur_attr = attr;
}

}  // namespace vok
