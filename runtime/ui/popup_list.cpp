// The list-selection engine (popup_run) and the commands over it: ACHOICE, POPUP and
// IDLEP.
//
// A list runs over the elements of its items array from 1 to its count, the run of text
// elements the array begins with. The window shows `rows` of them from `first` on; the
// light bar stands on `current`. Whether an element can be chosen is asked each time it is
// drawn or passed over, so a selectable array (or an expression text in it) that changes
// while the list runs is obeyed at once.
#include "runtime/ui/popup_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/link_table.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/ui/boxes.h"
#include "runtime/output/colors.h"
#include "runtime/ui/get_read.h"
#include "runtime/ui/inkey.h"
#include "runtime/ui/light_bar.h"
#include "runtime/ui/screen.h"

namespace vok {

namespace {

constexpr int kPollSleepMs = 5;
constexpr std::uint8_t kHotLetterColour = 15;  // bright white on black

struct PopupListLocal {
    bool idlep = false;
};
PopupListLocal g;

// What an answer of the user function asks for.
enum class Reply { Usual, Leave, Select, Ignore, NextMatch, NoHotSelect, Redraw };
enum class End { None, Select, Leave };

struct List {
    PopupArgs a;
    int top = 0, left = 0, bottom = 0, right = 0;  // the window inside the frame
    int max_rows = 0;  // rows the window has room for
    int rows = 0;      // rows in use: at most the item count
    int width = 0;
    int count = 0;
    int sel_state = 1;  // 0 none selectable, 1 all, 2 by the selectable array
    const std::uint8_t* sel = nullptr;
    int current = 0, first = 1, lit = 0;  // lit: the element the bar was drawn on
    std::uint8_t items_attr = 7, bar_attr = 0x70, frame_attr = 7, disabled_attr = 7, hot_attr = kHotLetterColour;
    bool framed = false;
    FrameSet frame{};
    int scroll_col = 0, thumb_row = -1;
    std::uint8_t thumb_ch = ' ', thumb_attr = 0x70, scroll_line = ' ';
    End end = End::None;
    bool skip_current = false;   // the hot-letter search passes over the current element
    bool no_hot_select = false;  // a hot letter only moves the bar
};

// --- the arrays ---------------------------------------------------------------------------

// A reference whose variable holds an array (a user function may have put something else
// in it since).
bool holds_array(const std::uint8_t* ref) {
    if (!ref) return false;
    if (ref[0] == OK_ELEMENT) return true;
    return cell_find(ref) && operand_state.value_acc.cell->kind == OK_NAMETEXT;
}

std::uint32_t array_length(const std::uint8_t* ref) { return holds_array(ref) ? arr_len(ref) : 0; }

// Element e (from 1) when it is a text.
bool element_text(const std::uint8_t* ref, int e, std::string& out) {
    if (e < 1 || static_cast<std::uint32_t>(e) > array_length(ref)) return false;
    arr_load(ref, static_cast<std::uint32_t>(e - 1));
    if (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC) return false;
    out.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(0, operand_state.value_acc.length)));
    return true;
}

// The number of text elements the array begins with.
int text_run(const std::uint8_t* ref) {
    const std::uint32_t n = array_length(ref);
    std::uint32_t i = 0;
    for (; i < n; ++i) {
        arr_load(ref, i);
        if (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC) break;
    }
    return static_cast<int>(i);
}

// An expression text of a selectable array: .F. disables; anything else, and a text that
// does not compile, enables.
bool expression_enables(const std::string& text) {
    const int depth = rpn_depth();
    bool failed = false;
    eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
    bool on = true;
    if (!failed && rpn_depth() > depth) {
        load_kxrpn(top_kxrpn());
        on = !(operand_state.value_acc.kind == OK_LOGICAL && operand_state.value_acc.data[0] == 0);
    }
    while (rpn_depth() > depth) pop_kxrpn();
    return on;
}

bool selectable(const List& s, int e) {
    if (s.sel_state != 2) return s.sel_state == 1;
    if (static_cast<std::uint32_t>(e) > array_length(s.sel)) return true;
    arr_load(s.sel, static_cast<std::uint32_t>(e - 1));
    if (operand_state.value_acc.kind == OK_LOGICAL) return operand_state.value_acc.data[0] != 0;
    if (s.a.achoice && (operand_state.value_acc.kind == OK_TEXTZ || operand_state.value_acc.kind == OK_TEXTC)) {
        const std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(0, operand_state.value_acc.length)));
        return expression_enables(text);
    }
    return true;
}

// The offset of element e's hot letter in its text (-1: none).
int hot_offset(const List& s, int e, const std::string& text) {
    std::uint8_t hint = 0;
    std::string entry;
    if (s.a.hot && element_text(s.a.hot, e, entry) && !entry.empty()) hint = static_cast<std::uint8_t>(entry[0]);
    return hot_letter_offset(text, hint);
}

// The first selectable element from `from` on in steps of `step` (+1 or -1); 0 when none.
int next_selectable(const List& s, int from, int step) {
    for (int e = from; e >= 1 && e <= s.count; e += step)
        if (selectable(s, e)) return e;
    return 0;
}

// --- drawing ------------------------------------------------------------------------------

void draw_row(const List& s, int r) {
    const int e = s.first + r;
    std::string text;
    std::uint8_t attr = s.items_attr;
    bool on = false;
    if (e <= s.count && element_text(s.a.items, e, text)) {
        on = selectable(s, e);
        if (!on) attr = s.disabled_attr;
    }
    std::string shown = text;
    shown.resize(static_cast<std::size_t>(s.width), ' ');
    put_text_cells(s.top + r, s.left, shown, attr);
    if (!on) return;
    const int h = hot_offset(s, e, text);
    if (h >= 0 && h < s.width) put_cells(s.top + r, s.left + h, static_cast<std::uint8_t>(text[static_cast<std::size_t>(h)]), 1, s.hot_attr);
}

void draw_all(List& s) {
    for (int r = 0; r < s.rows; ++r) draw_row(s, r);
    s.lit = 0;
}

bool shown(const List& s, int e) { return e >= s.first && e < s.first + s.rows; }

void draw_thumb(List& s) {
    if (!s.a.scroll_bar || s.count == 0) return;
    const int t = popup_thumb_row(s.rows, s.current, s.count);
    if (t == s.thumb_row) return;
    if (s.thumb_row >= 0) put_cells(s.top + s.thumb_row, s.scroll_col, s.scroll_line, 1, s.frame_attr);
    put_cells(s.top + t, s.scroll_col, s.thumb_ch, 1, s.thumb_attr);
    s.thumb_row = t;
}

// The bar on the current element (the element it stood on before gets its colours back),
// the thumb, and the cursor on the bar.
void show_bar(List& s) {
    if (s.lit != 0 && s.lit != s.current && shown(s, s.lit)) draw_row(s, s.lit - s.first);
    if (s.current != 0 && shown(s, s.current)) {
        const int row = s.top + s.current - s.first;
        con_fill_attr(row, s.left, row, s.right, s.bar_attr);
        con_goto(row, s.left);
    }
    s.lit = s.current;
    draw_thumb(s);
}

// Makes e current, moving the window so that it shows e.
void move_to(List& s, int e) {
    const int before = s.first;
    s.current = e;
    if (e < s.first) s.first = e;
    if (e > s.first + s.rows - 1) s.first = e - s.rows + 1;
    if (s.first != before) draw_all(s);
}

// After a call-out: the list is as long as the run of texts its array still holds. It can
// only grow when the user function asked for the sizes to be read again.
void resync(List& s, bool reread) {
    int n = text_run(s.a.items);
    if (!reread && n > s.count) n = s.count;
    if (n == s.count && !reread) return;
    s.count = n;
    if (reread) s.rows = std::min(s.max_rows, n);
    s.current = std::min(s.current, n);
    s.first = std::clamp(s.first, 1, std::max(1, n - s.rows + 1));
    if (s.current > 0 && s.current < s.first) s.first = s.current;
    if (s.current > s.first + s.rows - 1) s.first = s.current - s.rows + 1;
    draw_all(s);
}

// --- the user function ------------------------------------------------------------------

Reply reply_of(bool achoice, long answer) {
    static constexpr Reply kAchoice[6] = {Reply::Leave, Reply::Select, Reply::Usual, Reply::NextMatch, Reply::Redraw, Reply::Ignore};
    static constexpr Reply kCommand[6] = {Reply::Leave, Reply::Select, Reply::Ignore, Reply::Usual, Reply::Redraw, Reply::NoHotSelect};
    if (answer < 0 || answer > 5) return Reply::Usual;
    return achoice ? kAchoice[answer] : kCommand[answer];
}

// Calls the user function with the mode, the current element and its window row; the
// colour, the cursor and the current key are kept. What it answers, read by the list's own
// numbering (a result that is no number lets the key be handled as usual); the list it
// emptied is left.
Reply call_user(List& s, int mode) {
    if (!s.a.has_proc) return Reply::Usual;
    const int row = con_row(), col = con_col();
    const std::uint8_t attr = con_attr();
    const KeyPair key = kbd_current_key();
    const int depth = rpn_depth();
    const int values[3] = {mode, s.current, s.current > 0 ? s.current - s.first : 0};
    VWord words[3];
    for (int i = 0; i < 3; ++i) {
        pshi_kxrpn(static_cast<std::uint16_t>(values[i]));
        words[i] = reinterpret_cast<VWord>(tostk_kxrpn());
    }
    std::uint8_t proc[5];
    std::memcpy(proc, s.a.proc, 5);
    call_ref_args(3, words, proc);
    long answer = -1;
    if (rpn_depth() > depth) {
        load_kxrpn(top_kxrpn());
        if (operand_state.value_acc.kind == OK_INT8) answer = operand_state.value_acc.u8;
        else if (operand_state.value_acc.kind == OK_INT16) answer = static_cast<std::int16_t>(operand_state.value_acc.u16);
        else if (operand_state.value_acc.kind == OK_DOUBLE) answer = static_cast<long>(trunc_to_i64(operand_state.value_acc.dbl));
        while (rpn_depth() > depth) pop_kxrpn();
    }
    popstk_kxrpn(3);
    kbd_set_current_key(key);
    con_set_attr(attr);
    con_goto(row, col);
    resync(s, false);
    if (s.count == 0) return Reply::Leave;
    return reply_of(s.a.achoice, answer);
}

// Carries out an answer; true when it used the key up (the list ends, or the key is to be
// ignored).
bool consumed(List& s, Reply r) {
    switch (r) {
    case Reply::Leave: s.end = End::Leave; return true;
    case Reply::Select: s.end = End::Select; return true;
    case Reply::Ignore: return true;
    case Reply::NextMatch: s.skip_current = true; return false;
    case Reply::NoHotSelect: s.no_hot_select = true; return false;
    case Reply::Redraw:
        resync(s, true);
        if (s.count == 0) {
            s.end = End::Leave;
            return true;
        }
        return false;
    case Reply::Usual: return false;
    }
    return false;
}

// --- keys -------------------------------------------------------------------------------

enum class Act { None, Up, Down, PageUp, PageDown, First, Last, Enter, Escape, Side, CtrlSide };

// Control keys by their ASCII byte, extended keys (ASCII 0) by their scan byte.
Act key_act(KeyPair k) {
    switch (k.ascii) {
    case 0: break;
    case 5: return Act::Up;
    case 24: return Act::Down;
    case 18: return Act::PageUp;
    case 3: return Act::PageDown;
    case 1: return Act::First;
    case 6: return Act::Last;
    case 13: return Act::Enter;
    case 27: return Act::Escape;
    case 19: case 4: return Act::Side;
    default: return Act::None;
    }
    switch (k.scan) {
    case SC_UP: return Act::Up;
    case SC_DOWN: return Act::Down;
    case SC_PGUP: return Act::PageUp;
    case SC_PGDN: return Act::PageDown;
    case SC_HOME: case SC_CTRL_PGUP: return Act::First;
    case SC_END: case SC_CTRL_PGDN: return Act::Last;
    case SC_LEFT: case SC_RIGHT: return Act::Side;
    case SC_CTRL_HOME: case SC_CTRL_END: return Act::CtrlSide;
    default: return Act::None;
    }
}

// The cursor and paging keys, for which the user function is called in mode 5.
bool is_cursor_key(KeyPair k) {
    if (k.ascii != 0) return (k.ascii >= 1 && k.ascii <= 6) || k.ascii == 18 || k.ascii == 19 || k.ascii == 24;
    switch (k.scan) {
    case SC_HOME: case SC_END: case SC_UP: case SC_DOWN: case SC_LEFT: case SC_RIGHT: case SC_PGUP: case SC_PGDN:
    case SC_CTRL_END: case SC_CTRL_HOME: case SC_CTRL_PGDN: case SC_CTRL_PGUP:
        return true;
    default:
        return false;
    }
}

// Up or Down past the end: the user function hears of it (mode 1 at the top, 2 at the
// bottom); when it did not act, SET WRAP goes round to the other end.
void step(List& s, int dir) {
    const int n = next_selectable(s, s.current + dir, dir);
    if (n != 0) {
        move_to(s, n);
        return;
    }
    if (consumed(s, call_user(s, dir < 0 ? 1 : 2)) || s.end != End::None) return;
    if (!set_state.on(SET_WRAP)) return;
    const int w = dir < 0 ? next_selectable(s, s.count, -1) : next_selectable(s, 1, 1);
    if (w != 0) move_to(s, w);
}

// PgUp and PgDn: a window on, then the nearest selectable element, first in the same
// direction, else back.
void page(List& s, int dir) {
    const int last_first = std::max(1, s.count - s.rows + 1);
    int target;
    if (dir < 0) {
        target = s.first == 1 ? 1 : std::max(1, s.current - s.rows);
        s.first = std::max(1, s.first - s.rows);
    } else {
        target = s.first == last_first ? s.count : std::min(s.count, s.current + s.rows);
        s.first = std::min(last_first, s.first + s.rows);
    }
    int n = next_selectable(s, target, dir);
    if (n == 0) n = next_selectable(s, target, -dir);
    draw_all(s);
    if (n != 0) move_to(s, n);
}

// A pull-down closes on Left and Right and hands the key to its menu bar.
void close_pull_down(List& s, KeyPair k) {
    std::uint8_t scan = k.scan;
    if (k.ascii == 19) scan = SC_LEFT;
    if (k.ascii == 4) scan = SC_RIGHT;
    kbd_push_key(0, scan);
    s.end = End::Leave;
}

// A printable key: the next selectable element whose hot letter it is.
void hot_key(List& s, std::uint8_t key) {
    const std::uint8_t k = cp_upper(key);
    const bool skip = set_state.on(SET_CONFIRM) || s.skip_current;
    int match = 0;
    std::string text;
    for (int i = 0; i < s.count && match == 0; ++i) {
        const int e = (s.current - 1 + i) % s.count + 1;
        if (skip && e == s.current) continue;
        if (!element_text(s.a.items, e, text)) break;
        const int h = hot_offset(s, e, text);
        if (h >= 0 && cp_upper(static_cast<std::uint8_t>(text[static_cast<std::size_t>(h)])) == k && selectable(s, e)) match = e;
    }
    if (match == 0) return;
    move_to(s, match);
    show_bar(s);
    s.skip_current = false;
    if (consumed(s, call_user(s, 6))) return;
    if (!set_state.on(SET_CONFIRM) && !s.no_hot_select && !s.skip_current) s.end = End::Select;
}

void handle_key(List& s, KeyPair k) {
    s.skip_current = false;
    s.no_hot_select = false;
    if (s.a.has_proc) {
        const int mode = is_cursor_key(k) ? (s.a.mode == 0 ? 0 : 5) : 3;
        if (consumed(s, call_user(s, mode))) return;
    }
    if (k.ascii >= 32) {
        hot_key(s, k.ascii);
        return;
    }
    switch (key_act(k)) {
    case Act::Up: step(s, -1); break;
    case Act::Down: step(s, 1); break;
    case Act::PageUp: page(s, -1); break;
    case Act::PageDown: page(s, 1); break;
    case Act::First: if (const int n = next_selectable(s, 1, 1)) move_to(s, n); break;
    case Act::Last: if (const int n = next_selectable(s, s.count, -1)) move_to(s, n); break;
    case Act::Enter: s.end = End::Select; break;
    case Act::Escape: s.end = End::Leave; break;
    case Act::Side:
        if (s.a.achoice) s.end = End::Leave;
        else if (s.a.mode == 1) close_pull_down(s, k);
        break;
    case Act::CtrlSide:
        if (s.a.mode == 1) close_pull_down(s, k);
        break;
    case Act::None: break;
    }
}

// Waits for a key: SET KEY procedures run here (SET FUNCTION is not expanded), and the
// user function's idle calls; false when the list ended while waiting.
bool wait_key(List& s) {
    bool idle_done = false;
    for (;;) {
        while (!kbd_key_ready()) {
            if (s.a.has_proc && (g.idlep || !idle_done)) {
                idle_done = true;
                consumed(s, call_user(s, g.idlep ? 5 : s.a.idle_mode));
                if (s.end != End::None) return false;
                show_bar(s);
            }
            // Without idle calls to make, the wait is for the input itself (and a run whose
            // keys have run out ends through the break flag).
            kbd_idle(s.a.has_proc && g.idlep && !key_input_exhausted() ? kPollSleepMs : -1);
        }
        kbd_wait_key();
        if (const ProcRef* bound = set_key_find(key_to_inkey(kbd_current_key()))) {
            const ProcRef proc = *bound;
            call_key_proc(&proc);
            resync(s, false);
            if (s.count == 0) return false;
            draw_all(s);
            show_bar(s);
            continue;
        }
        return true;
    }
}

// --- setting up -------------------------------------------------------------------------

// A text operand, or nullptr for any other kind (it counts as absent).
const std::uint8_t* text_op(const std::uint8_t* op) {
    return op && operand_eval(op, KM_TEXT) == 0 ? op : nullptr;
}

std::string text_of(const std::uint8_t* op) {
    if (!text_op(op)) return std::string();
    return std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(0, operand_state.value_acc.length)));
}

// The standard entry of a colour text, dflt when it gives none.
std::uint8_t first_colour(const std::uint8_t* op, std::uint8_t dflt) {
    std::uint8_t attrs[4] = {dflt, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(text_op(op), attrs);
    return attrs[0];
}

void read_selectable(List& s) {
    const std::uint8_t* op = s.a.selectable;
    if (!op || is_nil_operand(op)) return;
    const std::uint8_t* ref = arg_ref_of(op);
    if (ref && holds_array(ref)) {
        s.sel_state = 2;
        s.sel = ref;
        return;
    }
    if (operand_eval(op, KM_LOGICAL | KM_TEXT | KM_NIL) != 0) rt_error(ERR_PARAM_TYPE, op);
    if (operand_state.value_acc.kind == OK_LOGICAL) s.sel_state = operand_state.value_acc.data[0] != 0 ? 1 : 0;
}

void read_colours(List& s) {
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, color_set.standard, kColorFromSet};
    color_parse_operand(text_op(s.a.colours), attrs);
    s.items_attr = attrs[0];
    s.bar_attr = set_state.on(SET_INTENSITY) ? attrs[1] : attrs[0];
    s.frame_attr = attrs[2];
    s.disabled_attr = attrs[3];
    s.hot_attr = first_colour(s.a.hot_colour, kHotLetterColour);
    s.thumb_attr = first_colour(s.a.thumb_colour, s.bar_attr);
    const std::string thumb = text_of(s.a.thumb);
    s.thumb_ch = thumb.empty() ? ' ' : static_cast<std::uint8_t>(thumb[0]);
}

// A pull-down's frame joined to the menu-bar entry above it: under the entry's two ends the
// frame's top line gets the tee that fits, and the row above the frame's vertical.
void join_menu_bar(const List& s, const std::string& text, int top, int left, int right) {
    if (s.a.bar_width <= 0) return;
    const std::uint8_t corner = s.frame.ch[0];
    std::uint8_t tee[3] = {corner, corner, corner};
    if (corner == 218) {
        tee[0] = 195; tee[1] = 193; tee[2] = 180;
    } else if (corner == 201) {
        tee[0] = 204; tee[1] = 202; tee[2] = 185;
    } else {
        for (std::size_t k = 0; k < 3; ++k)
            if (text.size() > 9 + k) tee[k] = static_cast<std::uint8_t>(text[9 + k]);
    }
    const int ends[2] = {s.a.bar_col, s.a.bar_col + s.a.bar_width - 1};
    for (const int x : ends) {
        if (x >= left && x <= right) put_cells(top, x, x == left ? tee[0] : x == right ? tee[2] : tee[1], 1, s.frame_attr);
        put_cells(top - 1, x, s.frame.ch[7], 1, s.frame_attr);
    }
}

void draw_frame(List& s) {
    const std::string text = text_of(s.a.frame);
    if (text.empty()) return;
    box_frame_chars(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), s.frame);
    const std::uint8_t saved = con_attr();
    con_set_attr(s.frame_attr);
    box_draw(s.top, s.left, s.bottom, s.right, s.frame);
    con_set_attr(saved);
    if (s.a.mode == 1) join_menu_bar(s, text, s.top, s.left, s.right);
    s.framed = true;
    if (s.bottom - s.top >= 2) {
        ++s.top;
        --s.bottom;
    }
    if (s.right - s.left >= 2) {
        ++s.left;
        --s.right;
    }
}

// Everything up to the first drawing of the list; false for an empty list.
bool set_up(List& s) {
    s.top = s.a.top & 0xFF;
    s.left = s.a.left & 0xFF;
    s.bottom = s.a.bottom & 0xFF;
    s.right = s.a.right & 0xFF;
    screen_rect_clamp(s.top, s.left, s.bottom, s.right);
    s.bottom = std::max(s.bottom, s.top);
    s.right = std::max(s.right, s.left);
    s.count = text_run(s.a.items);
    if (s.count == 0) return false;
    read_selectable(s);
    read_colours(s);
    draw_frame(s);
    s.max_rows = s.bottom - s.top + 1;
    s.rows = std::min(s.max_rows, s.count);
    s.bottom = s.top + s.rows - 1;
    s.width = s.right - s.left + 1;
    s.scroll_col = s.a.bar_right ? s.right + 1 : s.left - 1;
    if (s.framed) s.scroll_line = s.a.bar_right ? s.frame.ch[3] : s.frame.ch[7];
    const int e = std::clamp(s.a.initial, 1, s.count);
    s.first = popup_first_shown(e, s.a.initial_row < 0 ? e : s.a.initial_row, s.rows, s.count);
    s.current = e;
    if (!selectable(s, e)) {
        s.current = next_selectable(s, 1, 1);
        if (s.current != 0 && !shown(s, s.current)) s.first = std::min(s.current, std::max(1, s.count - s.rows + 1));
    }
    return true;
}

}  // namespace

int popup_first_shown(int element, int row, int rows, int count) {
    if (rows <= 0) return 1;
    if (row < element) {
        row = std::min(row, rows - 1);
        return std::max(1, std::min(element - row, count - rows + 1));
    }
    return element <= rows ? 1 : element - rows + 1;
}

int popup_thumb_row(int rows, int current, int count) {
    if (count <= rows) return std::max(0, current - 1);
    const int t = static_cast<int>(static_cast<long long>(rows) * current / count);
    return t > 0 ? t - 1 : 0;
}

int popup_run(const PopupArgs& args) {
    List s;
    s.a = args;
    if (!set_up(s)) return 0;
    const std::uint8_t saved_cursor = set_state.b[SET_CURSOR];
    cursor_switch(set_state.on(SET_MOUSE) || !set_state.on(SET_INTENSITY));
    draw_all(s);
    draw_thumb(s);
    if (s.current == 0) consumed(s, call_user(s, 4));
    while (s.end == End::None && s.count > 0) {
        if (s.current == 0 || !selectable(s, s.current)) {
            const int n = next_selectable(s, 1, 1);
            if (n == 0) break;
            move_to(s, n);
        }
        show_bar(s);
        if (!wait_key(s)) break;
        handle_key(s, kbd_current_key());
    }
    cursor_switch(saved_cursor != 0);
    return s.end == End::Select ? s.current : 0;
}

namespace {

// --- the arguments ----------------------------------------------------------------------

// A number operand, dflt for a missing operand or any other kind.
std::int64_t number_of(const std::uint8_t* op, std::int64_t dflt) {
    if (!op || operand_eval(op, KM_NUMBER) != 0) return dflt;
    acc_double(op);
    return trunc_to_i64(operand_state.value_acc.dbl);
}

bool logical_of(const std::uint8_t* op, bool dflt) {
    if (!op || operand_eval(op, KM_LOGICAL) != 0) return dflt;
    return operand_state.value_acc.data[0] != 0;
}

// The array a reference argument names, nullptr for anything else.
const std::uint8_t* array_of(const std::uint8_t* op) {
    const std::uint8_t* ref = op ? arg_ref_of(op) : nullptr;
    return holds_array(ref) ? ref : nullptr;
}

// The argument words of ACHOICE (behind an ArgDesc) or of the command (operands, NIL for
// what its clauses leave out), read the one way both need.
struct ArgWords {
    const VWord* args;
    bool desc;
    // Argument i as an operand: nullptr when absent, NIL or an immediate.
    const std::uint8_t* op(unsigned i) const {
        if (desc && (!lib_arg_given(args, i) || argdesc_is_immediate(args[0], i))) return nullptr;
        const std::uint8_t* o = arg_op(args[i]);
        return o && !is_nil_operand(o) ? o : nullptr;
    }
    std::int64_t number(unsigned i, std::int64_t dflt) const {
        if (desc && lib_arg_given(args, i) && argdesc_is_immediate(args[0], i)) return lib_arg_int(args, i, dflt);
        return number_of(op(i), dflt);
    }
};

// What both give in the same order: the rectangle as arguments 1 to 4, and from `look` on
// the hot-letter colour, the frame, the colours, the scroll bar, its side, the thumb and
// the thumb's colour.
void read_common(PopupArgs& a, const ArgWords& w, unsigned look) {
    a.top = static_cast<int>(w.number(1, 0) & 0xFF);
    a.left = static_cast<int>(w.number(2, 0) & 0xFF);
    a.bottom = static_cast<int>(w.number(3, 0) & 0xFF);
    a.right = static_cast<int>(w.number(4, 0) & 0xFF);
    a.hot_colour = w.op(look);
    a.frame = w.op(look + 1);
    a.colours = w.op(look + 2);
    a.scroll_bar = logical_of(w.op(look + 3), false);
    a.bar_right = logical_of(w.op(look + 4), true);
    a.thumb = w.op(look + 5);
    a.thumb_colour = w.op(look + 6);
}

// The procedure a user-function name names: none for an empty or blank text (or another
// kind); error 49 when the name names nothing.
bool user_function(const std::uint8_t* op, std::uint8_t out[5]) {
    const std::string name = trim_blanks(text_of(op));
    if (name.empty()) return false;
    const ProcRef ref = ref_by_value(op);
    std::memcpy(out, &ref, 5);
    return true;
}

// The list runs with the current variable (what READVAR reports) of the caller's choice;
// the one before it comes back afterwards.
int run_with_var(const PopupArgs& a, std::vector<std::uint8_t> var) {
    std::vector<std::uint8_t> saved = read_current_var();
    if (!var.empty()) read_set_current_var(std::move(var));
    const int result = popup_run(a);
    read_set_current_var(std::move(saved));
    return result;
}

}  // namespace

// ACHOICE(top, left, bottom, right, items [, selectable [, user function [, initial element
// [, initial row [, hot letters [, hot-letter colour [, frame [, colours [, scroll bar
// [, bar on the right [, thumb [, thumb colour]]]]]]]]]]]]).
void rtn_ACHOICE(const VWord* args) {
    const ArgWords w{args, true};
    PopupArgs a;
    a.mode = 3;
    a.achoice = true;
    a.idle_mode = 0;
    read_common(a, w, 11);
    a.items = array_of(w.op(5));
    a.selectable = w.op(6);
    a.has_proc = user_function(w.op(7), a.proc);
    a.initial = static_cast<int>(w.number(8, 1) & 0xFFFF);
    if (lib_arg_given(args, 9)) a.initial_row = static_cast<int>(w.number(9, 0) & 0xFFFF);
    a.hot = array_of(w.op(10));
    pshi_kxrpn(static_cast<std::uint16_t>(run_with_var(a, {})));
}

// POPUP: mode, top, left, bottom, right, variable, items, selectable, initial row, hot
// letters, hot-letter colour, frame, colours, scroll bar, side, thumb, thumb colour, the
// user function's reference (-1: none), menu-bar column, menu-bar width.
void rtn_CMD_POPUP(const VWord* args) {
    const ArgWords w{args, false};
    PopupArgs a;
    a.mode = static_cast<std::int32_t>(args[0]);
    a.achoice = false;
    a.idle_mode = 5;
    read_common(a, w, 10);
    const std::uint8_t* var = w.op(5);
    const std::uint8_t* ref = var ? arg_ref_of(var) : nullptr;
    if (!ref) rt_error(ERR_PARAM_TYPE, var);
    a.initial = var_find(ref) != 0 ? static_cast<int>(std::clamp<std::int64_t>(number_of(ref, 1), 0, 0xFFFF)) : 1;
    a.items = array_of(w.op(6));
    a.selectable = w.op(7);
    if (w.op(8)) a.initial_row = static_cast<int>(std::clamp<std::int64_t>(w.number(8, 0), 0, 0xFFFF));
    a.hot = array_of(w.op(9));
    if (args[17] != 0 && args[17] != static_cast<VWord>(std::intptr_t{-1})) {
        a.has_proc = true;
        std::memcpy(a.proc, arg_op(args[17]), 5);
    }
    a.bar_col = static_cast<int>(w.number(18, 0));
    a.bar_width = static_cast<int>(w.number(19, 0));
    const int result = run_with_var(a, std::vector<std::uint8_t>(ref, ref + ref_size(ref)));
    pshi_kxrpn(static_cast<std::uint16_t>(result));
    assign_top_to(ref);
}

void rtn_IDLEP(const VWord* args) {
    const bool old = g.idlep;
    if (lib_arg_given(args, 1)) g.idlep = lib_arg_logical(args, 1, old);
    pshl_kxrpn(old ? 1 : 0);
}

}  // namespace vok
