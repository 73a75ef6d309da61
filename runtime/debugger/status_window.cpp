// The debugger's status panel and Change (see status_window.h).
#include "runtime/debugger/status_window.h"

#include <algorithm>

#include "runtime/core/set_state.h"
#include "runtime/db/work_area.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/debugger/watches.h"

namespace vok {

// Paints a table-driven panel for one work area and the SET switches, and runs a key loop that
// steps the area and flips switches. Each item is drawn by turning its code into text through
// kdb_status_item_text, which reads the host record again at each paint. Only the open mark, the
// shown area and the shown order are kept here, in kdb_status. kdb_status_toggle has to open the
// panel first: drawing and changing both return at once while it is closed.
KdbStatus kdb_status;

namespace {

// What the items show.
enum : int {
    // The codes below SC_SWITCH are answered one by one in value_text and flag_value. They must
    // stay under 100, because flag_value and change_item take anything from SC_SWITCH up as an
    // index into the set_state bytes.
    SC_NONE, SC_ALIAS, SC_MODE, SC_CURRENT, SC_AREA_NO, SC_AREAS_USED, SC_RECNO, SC_RECCOUNT,
    SC_TAG, SC_ORDER_MARK, SC_ORDER_NO, SC_ORDER_COUNT,
    SC_BOF, SC_EOF, SC_FOUND, SC_FILT, SC_RELAT, SC_NETWORK, SC_NETERR, SC_RLOCK, SC_FLOCK,
    SC_FOR, SC_UNQVIOL, SC_PREC,
    SC_SWITCH = 100,  // + the index of a set_state byte
};

// Arguments for kdb_colour, which gives the attribute byte; they are not attributes themselves.
enum : int { KC_PANEL = 26, KC_CHANGE_HELP = 27, KC_FLAG_OFF = 29, KC_VALUE = 30, KC_FIXED = 31 };

// A switch's code: the index of its set_state byte above SC_SWITCH.
constexpr int sw(int set_index) { return static_cast<int>(SC_SWITCH) + set_index; }

// A horizontal rule for the items of width 14, which run from column 66 to 79.
constexpr const char kLine[] = "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";

}  // namespace

// The order of the rows is the order in which Change visits the selectable items: alias, tag, then
// the switches column by column. The row of 255 ends the loops over the table, so it must stay
// last.
const KdbStatusItem kdb_status_items[] = {
    {0, 66, 1, KST_TEXT, 10, nullptr, SC_ALIAS},
    {0, 78, 0, KST_TEXT, 1, nullptr, SC_MODE},
    {0, 79, 0, KST_TEXT, 1, nullptr, SC_CURRENT},
    {1, 66, 0, KST_FIXED, 14, kLine, SC_NONE},
    {2, 66, 0, KST_FIXED, 4, "area", SC_NONE},
    {2, 70, 0, KST_NUMBER, 3, nullptr, SC_AREA_NO},
    {2, 73, 0, KST_FIXED, 2, "..", SC_NONE},
    {2, 75, 0, KST_NUMBER, 3, nullptr, SC_AREAS_USED},
    {3, 67, 0, KST_FIXED, 3, "rec", SC_NONE},
    {3, 70, 0, KST_NUMBER, 9, nullptr, SC_RECNO},
    {4, 68, 0, KST_FIXED, 2, "of", SC_NONE},
    {4, 70, 0, KST_NUMBER, 9, nullptr, SC_RECCOUNT},
    {6, 66, 0, KST_FLAG, 3, "BOF", SC_BOF},
    {6, 70, 0, KST_FLAG, 3, "EOF", SC_EOF},
    {6, 74, 0, KST_FLAG, 5, "FOUND", SC_FOUND},
    {7, 66, 0, KST_FLAG, 4, "FILT", SC_FILT},
    {7, 74, 0, KST_FLAG, 5, "RELAT", SC_RELAT},
    {8, 66, 0, KST_FIXED, 14, kLine, SC_NONE},
    {9, 66, 0, KST_FLAG, 7, "NETWORK", SC_NETWORK},
    {9, 74, 0, KST_FLAG, 6, "NETERR", SC_NETERR},
    {10, 66, 0, KST_FLAG, 5, "RLOCK", SC_RLOCK},
    {10, 74, 0, KST_FLAG, 5, "FLOCK", SC_FLOCK},
    {11, 66, 0, KST_FIXED, 14, kLine, SC_NONE},
    {12, 66, 1, KST_TEXT, 10, nullptr, SC_TAG},
    {12, 78, 0, KST_FIXED, 1, ".", SC_NONE},
    {12, 79, 0, KST_TEXT, 1, nullptr, SC_ORDER_MARK},
    {14, 66, 0, KST_FIXED, 5, "order", SC_NONE},
    {14, 71, 0, KST_NUMBER, 2, nullptr, SC_ORDER_NO},
    {14, 73, 0, KST_FIXED, 2, "..", SC_NONE},
    {14, 75, 0, KST_NUMBER, 2, nullptr, SC_ORDER_COUNT},
    {15, 66, 0, KST_FLAG, 3, "FOR", SC_FOR},
    {15, 73, 0, KST_FLAG, 7, "UNQVIOL", SC_UNQVIOL},
    {16, 66, 0, KST_FIXED, 14, kLine, SC_NONE},
    {17, 66, 1, KST_FLAG, 4, "ALTE", sw(SET_ALTERNATE)},
    {18, 66, 1, KST_FLAG, 4, "CENT", sw(SET_CENTURY)},
    {19, 66, 1, KST_FLAG, 4, "CURS", sw(SET_CURSOR)},
    {20, 66, 1, KST_FLAG, 4, "ESCA", sw(SET_ESCAPE)},
    {21, 66, 1, KST_FLAG, 4, "INTE", sw(SET_INTENSITY)},
    {22, 66, 1, KST_FLAG, 4, "NOSN", sw(SET_NOSNOW)},
    {23, 66, 1, KST_FLAG, 4, "SCOR", sw(SET_SCOREBOARD)},
    {17, 71, 1, KST_FLAG, 4, "CONF", sw(SET_CONFIRM)},
    {18, 71, 1, KST_FLAG, 4, "DELE", sw(SET_DELETED)},
    {19, 71, 1, KST_FLAG, 4, "EXAC", sw(SET_EXACT)},
    {20, 71, 1, KST_FLAG, 4, "MOUS", sw(SET_MOUSE)},
    {21, 71, 1, KST_FLAG, 4, "PREC", SC_PREC},
    {22, 71, 1, KST_FLAG, 4, "UNIQ", sw(SET_UNIQUE)},
    {23, 71, 1, KST_FLAG, 4, "BELL", sw(SET_BELL)},
    {17, 76, 1, KST_FLAG, 4, "CONS", sw(SET_CONSOLE)},
    {18, 76, 1, KST_FLAG, 4, "DELI", sw(SET_DELIMITERS)},
    {19, 76, 1, KST_FLAG, 4, "EXCL", sw(SET_EXCLUSIVE)},
    {20, 76, 1, KST_FLAG, 4, "FIXE", sw(SET_FIXED)},
    {21, 76, 1, KST_FLAG, 4, "NEAR", sw(SET_SOFTSEEK)},
    {22, 76, 1, KST_FLAG, 4, "PRIN", sw(SET_PRINT)},
    {23, 76, 1, KST_FLAG, 4, "WRAP", sw(SET_WRAP)},
    {24, 66, 0, KST_FIXED, 14, kLine, SC_NONE},
    {255, 0, 0, 0, 0, nullptr, SC_NONE},
};

namespace {

// Turns 255 into the current area at first use and stores it. From then on the panel stays on that
// area, even if the program selects another, until Change steps it or a reset.
int shown_area() {
    if (kdb_status.area == kKdbNoArea) kdb_status.area = static_cast<std::uint8_t>(*kdb_host->current_area);
    return kdb_status.area;
}

// An index out of range gives null just as an unused area does, so callers need only the one test.
WorkArea* area(int a) { return a >= 0 && a < kWorkAreas ? kdb_host->work_areas[a] : nullptr; }

int areas_in_use() {
    int n = 0;
    for (int a = 0; a < kWorkAreas; ++a) n += area(a) != nullptr;
    return n;
}

// A number's text, or middle dots for 0.
std::string number_text(long v, int width) {
    // The dots fill the whole width: 0 in a field of 3 gives three dots.
    if (v == 0) return std::string(static_cast<std::size_t>(width), kKdbDot);
    return std::to_string(v);
}

// An empty result means no value, and the caller turns it into dots; the marks return a blank
// instead, which stays a blank. The table pointer is null whenever the area is, so w is tested
// before t is used, and a driver entry that is null counts as 0 or no text.
std::string value_text(int code, int width) {
    int a = shown_area();
    WorkArea* w = area(a);
    const DriverTable* t = w ? w->table : nullptr;
    switch (code) {
    case SC_ALIAS: return w ? std::string(w->alias) : std::string();
    case SC_MODE: return w ? std::string(1, w->open_mode == 'E' ? 'E' : 'S') : std::string();
    case SC_CURRENT: return a == *kdb_host->current_area ? "*" : " ";
    // Areas count from 0 inside and from 1 on the panel, so area 0 shows as 1 and not as dots.
    case SC_AREA_NO: return number_text(a + 1, width);
    case SC_AREAS_USED: return number_text(areas_in_use(), width);
    case SC_RECNO: return number_text(w && t->record_number ? t->record_number(w) : 0, width);
    // The driver's entries differ in what they take: this one wants the area number, while
    // record_number above wants the work area itself.
    case SC_RECCOUNT: return number_text(w && t->record_count ? t->record_count(a) : 0, width);
    case SC_TAG: {
        const char* tag = w && t->order_alias && kdb_status.order > 0 ? t->order_alias(a, kdb_status.order) : nullptr;
        return tag ? std::string(tag) : std::string();
    }
    case SC_ORDER_MARK:
        // The star appears only when the shown order is the one the driver reports as set; order 0
        // gets no star even if both are 0.
        return w && t->get_order && t->get_order(w) == kdb_status.order && kdb_status.order > 0 ? "*" : " ";
    case SC_ORDER_NO: return number_text(w ? kdb_status.order : 0, width);
    case SC_ORDER_COUNT: return number_text(w && t->order_count ? t->order_count(a) : 0, width);
    default: return {};
    }
}

// Switches, precedence and the network flags are answered before the area is looked up, so they
// work with no table open. The flags after that are false for an unused area.
bool flag_value(int code) {
    const SetState& s = *kdb_host->sets;
    if (code >= SC_SWITCH) return s.b[code - SC_SWITCH] != 0;
    // This flag is lit when the stored value is 0, the reverse of the switches.
    if (code == SC_PREC) return *kdb_host->set_precedence == 0;
    if (code == SC_NETWORK) return *kdb_host->set_network != 0;
    if (code == SC_NETERR) return *kdb_host->set_neterr != 0;
    int a = shown_area();
    WorkArea* w = area(a);
    if (!w) return false;
    const DriverTable* t = w->table;
    switch (code) {
    case SC_BOF: return t->is_bof && t->is_bof(w);
    case SC_EOF: return t->is_eof && t->is_eof(w);
    case SC_FOUND: return w->found != 0;
    // The value for no filter is -1, so 0 counts as a filter.
    case SC_FILT: return w->filter != -1;
    case SC_RELAT: return w->relation_count > 0;
    case SC_RLOCK:
        // Lit only while the area stands on the record it has locked; moving to another record
        // turns the flag off although lock_state is still 'R'.
        return w->lock_state == 'R' && t->record_number && w->locked_record == t->record_number(w);
    case SC_FLOCK: return w->lock_state == 'F';
    // A refusal by any UNIQUE order counts, whatever its number.
    case SC_UNQVIOL: return t->unique_violation && t->unique_violation(a) != 0;
    default: return false;
    }
}

// Values and lit flags share one colour; the flag argument matters only for KST_FLAG items.
std::uint8_t item_colour(const KdbStatusItem& item, bool flag) {
    if (item.type == KST_FIXED) return kdb_colour(KC_FIXED);
    if (item.type == KST_FLAG && !flag) return kdb_colour(KC_FLAG_OFF);
    return kdb_colour(KC_VALUE);
}

void paint_item(const KdbStatusItem& item, bool highlight) {
    bool flag = false;
    std::string text = kdb_status_item_text(item, &flag);
    std::uint8_t c = item_colour(item, flag);
    // Swaps the foreground and background colours and drops the two high bits of each half: 0x1F
    // becomes 0x71.
    if (highlight) c = static_cast<std::uint8_t>(((c & 0x07) << 4) | ((c >> 4) & 0x07));
    kdb_write_n_at(item.row, item.col, c, text.data(), text.size());
}

void paint_panel() {
    for (const KdbStatusItem* i = kdb_status_items; i->row != 255; ++i) paint_item(*i, false);
}

// The source window and the frame beside it, at the width the panel leaves.
void frame_right_side(int col) {
    std::uint8_t frame = kdb_colour(KC_FRAME);
    kdb_char_at(1, col, frame, 0xBF);
    for (int r = 2; r < kdb_screen.status_row; ++r) kdb_char_at(r, col, frame, 0xB3);
}

void redraw_windows() {
    kdb_watch_layout();
    kdb_watch_draw();
    kdb_view_draw();
}

// Wraps at both ends, as adding n keeps the index from going negative: from 0 backwards gives n -
// 1. Starting at -1 with direction 1 tests item 0 first. The table must hold at least one
// selectable item, or the loop would not end.
int next_selectable(int from, int direction) {
    int n = 0;
    while (kdb_status_items[n].row != 255) ++n;
    int i = from;
    do {
        i = (i + direction + n) % n;
    } while (!kdb_status_items[i].selectable);
    return i;
}

void change_item(const KdbStatusItem& item, int direction) {
    if (item.code == SC_ALIAS) {
        int a = kdb_status_next_area(shown_area(), direction);
        kdb_status.area = static_cast<std::uint8_t>(a);
        WorkArea* w = area(a);
        // The shown order follows the one set in the new area, or 0 when its driver has no
        // get_order, which shows as dots.
        kdb_status.order = static_cast<std::uint8_t>(w && w->table->get_order ? w->table->get_order(w) : 0);
    } else if (item.code == SC_PREC) {
        *kdb_host->set_precedence = !*kdb_host->set_precedence;
    } else if (item.code >= SC_SWITCH) {
        // The byte is the host's own, the same one flag_value reads, so the switch changes for the
        // program and not just on the panel.
        std::uint8_t& b = kdb_host->sets->b[item.code - SC_SWITCH];
        b = !b;
    }
    // A step of the area alters most values, so the whole panel is painted; kdb_change puts the
    // highlight back on its next pass.
    paint_panel();
}

}  // namespace

// The result is exactly item.width characters long. The flag pointer may be null, and it is left
// untouched for items that are not flags, so a caller must set its own start value.
std::string kdb_status_item_text(const KdbStatusItem& item, bool* flag) {
    std::string text;
    switch (item.type) {
    case KST_FIXED: text = item.text; break;
    case KST_FLAG: {
        bool on = flag_value(item.code);
        if (flag) *flag = on;
        text = item.text;
        if (!on)
            for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        break;
    }
    default:
        text = value_text(item.code, item.width);
        if (text.empty()) text.assign(item.width, kKdbDot);
        break;
    }
    // Blanks wipe out a longer value painted earlier, as when 42 in a field of 9 gets seven
    // blanks. A longer text is cut, so a 12-character alias loses its last two letters.
    text.resize(item.width, ' ');
    return text;
}

int kdb_status_next_area(int from, int direction) {
    int a = from;
    for (int n = 0; n < kWorkAreas; ++n) {
        // Adding kWorkAreas - 1 steps back by one without a negative remainder: from area 0 it
        // lands on the last one. After kWorkAreas steps the walk is back at the start.
        a = (a + (direction < 0 ? kWorkAreas - 1 : 1)) % kWorkAreas;
        if (area(a)) return a;
    }
    return from;
}

void kdb_status_toggle() {
    int right = kdb_screen.right;
    if (!kdb_status.open) {
        // Must come before kdb_status_draw, which does nothing while this is 0.
        kdb_status.open = 1;
        kdb_host->blank_box(0, kKdbPanelLeft, 0, right, kdb_colour(KC_BAR));
        // The source window ends at column 63, just inside the frame drawn at 64. It is set before
        // redraw_windows runs.
        kdb_screen.src_right = kKdbPanelLeft - 1;
        frame_right_side(kKdbPanelLeft);
        redraw_windows();
        kdb_status_draw();
        return;
    }
    kdb_status.open = 0;
    kdb_host->blank_box(0, kKdbPanelLeft, 0, right, kdb_colour(KC_BAR));
    kdb_screen.src_right = right - 1;
    std::uint8_t frame = kdb_colour(KC_FRAME);
    // Wipes the panel from row 1 down through the status row, so the frame pieces cleared with it
    // are drawn again below.
    kdb_host->blank_box(1, kKdbPanelLeft, kdb_screen.status_row, right, frame);
    // Stops short of the right edge, where frame_right_side puts the corner.
    for (int c = kKdbPanelLeft; c < right; ++c) kdb_char_at(1, c, frame, 0xC4);
    frame_right_side(right);
    kdb_char_at(kdb_screen.status_row, kKdbPanelLeft, frame, 0xC4);
    kdb_char_at(kdb_screen.status_row, kKdbPanelLeft + 1, frame, 0xC4);
    // The blanking reached row 0 and the status row, so both lines are drawn again in full.
    kdb_draw_menu_bar();
    kdb_draw_status_line();
    redraw_windows();
}

void kdb_status_draw() {
    if (!kdb_status.open) return;
    // Column 64 belongs to the panel only in row 0; from row 1 down it carries the frame, so the
    // panel's box starts one column further right.
    kdb_host->blank_box(0, kKdbPanelLeft, 0, kKdbPanelLeft, kdb_colour(KC_BAR));
    kdb_host->blank_box(0, kKdbPanelLeft + 1, kdb_screen.status_row, kdb_screen.right, kdb_colour(KC_PANEL));
    paint_panel();
}

void kdb_change() {
    if (!kdb_status.open) return;
    static const char kHelp[] = " \x1B\x12\x1A Move   PgDn,PgUp-Change   BARRA-Toggle status   ESC-Exit ";
    kdb_write_at(kdb_screen.status_row, kdb_screen.left + 1, kdb_colour(KC_CHANGE_HELP), kHelp);
    int i = next_selectable(-1, 1);
    for (;;) {
        paint_item(kdb_status_items[i], true);
        // When the keys have run out this returns Esc, so the loop ends then too.
        kdb_wait_key();
        paint_item(kdb_status_items[i], false);
        std::uint8_t a = kdb_ui.key_ascii, s = kdb_ui.key_scan;
        if (a == 27) break;
        // Tab, Down and Right go forward. The test for an ASCII byte of 0 keeps out keypad digits,
        // which share these scan codes.
        if (a == 9 || (a == 0 && (s == 0x50 || s == 0x4D))) i = next_selectable(i, 1);
        else if ((a == 0 && (s == 0x0F || s == 0x48 || s == 0x4B))) i = next_selectable(i, -1);
        else if ((a == 0 && s == 0x51) || a == 32) change_item(kdb_status_items[i], 1);
        else if (a == 0 && s == 0x49) change_item(kdb_status_items[i], -1);
    }
    // Puts back the line that the help text covered.
    kdb_draw_status_line();
    kdb_view_draw();
}

// Closed, no area chosen yet, order 1. The screen is not repainted.
void kdb_status_reset() { kdb_status = KdbStatus{}; }

}  // namespace vok
