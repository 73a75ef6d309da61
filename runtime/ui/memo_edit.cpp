// MEMOEDIT, @...EDIT MEMO and IDLEM: the memo editor on the screen. The window with its
// frame, the insert state, the command form's status line and messages, the key loop with
// SET KEY and the idle calls, the user function's modes and answers, leaving with Ctrl+W or
// Esc, and restarting. The text and its commands are in memo_editor.cpp.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/link_table.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/ui/boxes.h"
#include "runtime/output/colors.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/get_read.h"
#include "runtime/ui/inkey.h"
#include "runtime/ui/memo_editor.h"
#include "runtime/ui/screen.h"

namespace vok {

namespace {

// What the screen side keeps beside the editor's text state.
struct MemoScreen {
    MemoEditor ed;
    int top = 0, left = 0, bottom = 0, right = 0;  // the window inside the frame
    bool framed = false;
    std::uint8_t text_attr = 0x70, block_attr = 7, status_attr = 7, frame_attr = 0;
    bool has_proc = false;
    std::uint8_t proc[5] = {};
    const std::uint8_t* clip = nullptr;  // the clipboard variable's operand
    bool restart = false;
    bool command = false;  // @...EDIT MEMO: stores into its target, shows the status line
    const std::uint8_t* target = nullptr;  // the command form's target variable
    // What the status row held before a marker, a prompt or a message was written over it
    // (empty while nothing is kept): put back once the command is done.
    std::string under_status;
};

struct MemoEditLocal {
    bool idlem = false;
    MemoScreen* screen = nullptr;  // the edit whose services run (edits nest)
};
MemoEditLocal g;

void put_text(int row, int col, const std::string& s, std::uint8_t attr) {
    if (row < 0 || row > con_last_row() || s.empty()) return;
    std::vector<std::uint8_t> cells;
    for (std::size_t i = 0; i < s.size() && col + static_cast<int>(i) <= con_last_col(); ++i) {
        cells.push_back(static_cast<std::uint8_t>(s[i]));
        cells.push_back(0);
        cells.push_back(attr);
        cells.push_back(0);
    }
    if (col < 0 || cells.empty()) return;
    con_write_cells(row, col, row, col + static_cast<int>(cells.size() / 4) - 1, cells.data());
}

// --- drawing ----------------------------------------------------------------------------

bool in_block(const MemoEditor& e, int line, int col) {
    if (!e.block_visible) return false;
    const MemoPos& b = e.block_begin;
    const MemoPos& n = e.block_end;
    if (line < b.line || line > n.line) return false;
    if (line == b.line && col < b.col) return false;
    if (line == n.line && col >= n.col) return false;
    return true;
}

void draw_window(MemoScreen& s) {
    MemoEditor& e = s.ed;
    const int first = memo_top_line(e);
    const int width = s.right - s.left + 1;
    for (int r = 0; r < e.rows; ++r) {
        const int line = first + r;
        const std::string text = line < memo_line_count_of(e) ? memo_line_of(e, line) : std::string();
        std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * 4, 0);
        for (int c = 0; c < width; ++c) {
            const int col = e.hscroll + c;
            std::uint8_t ch = col < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(col)]) : ' ';
            if (ch == kMemoTab) ch = ' ';
            cells[static_cast<std::size_t>(c) * 4] = ch;
            const bool block = line < memo_line_count_of(e) && col < std::max<int>(static_cast<int>(text.size()), 1) + 0 &&
                               in_block(e, line, col);
            cells[static_cast<std::size_t>(c) * 4 + 2] = block ? s.block_attr : s.text_attr;
        }
        con_write_cells(s.top + r, s.left, s.top + r, s.right, cells.data());
    }
    e.redraw = false;
}

void place_cursor(MemoScreen& s) {
    con_goto(s.top + s.ed.row, s.left + s.ed.col - s.ed.hscroll);
}

int status_row(const MemoScreen& s) { return s.top - (s.framed ? 2 : 1); }

// Before a command writes on the status row (outside the window): keep what it holds.
void keep_status_row(MemoScreen& s, int row) {
    if (row < 0 || !s.under_status.empty()) return;
    s.under_status = screen_region_save(row, s.left, row, s.right);
}

// The command is done: what the status row held comes back.
void put_back_status_row(MemoScreen& s) {
    if (s.under_status.empty()) return;
    const int row = std::max(0, status_row(s));
    screen_region_restore(row, s.left, row, s.right, reinterpret_cast<const std::uint8_t*>(s.under_status.data()),
                          s.under_status.size());
    s.under_status.clear();
}

// The command form's status line when it has no user function: line, column and position,
// right-aligned in the window's width on the row above the window (or its frame).
void show_status(MemoScreen& s) {
    if (!s.command || s.has_proc) return;
    const int row = status_row(s);
    if (row < 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "Lin %6dCol %5dPos %7zu", s.ed.line + 1, s.ed.col + 1, memo_position(s.ed));
    const std::size_t width = static_cast<std::size_t>(s.right - s.left + 1);
    std::string line(text);
    // Right-aligned: a window narrower than the line shows its right end.
    if (line.size() < width) line.insert(0, width - line.size(), ' ');
    else line.erase(0, line.size() - width);
    put_text(row, s.left, line, s.frame_attr);
}

void show_insert() {
    if (set_state.on(SET_SCOREBOARD)) put_text(0, 60, editors.edit_insert ? "<Ins>   " : "        ", color_set.scoreboard);
    if (editors.edit_insert) con_cursor_shape(4, 7);
    else con_cursor_shape(6, 7);
}

// --- services lent to the commands --------------------------------------------------------

KeyPair next_key(MemoEditor&) {
    kbd_wait_key();
    return kbd_current_key();
}

void show_message(MemoEditor& e, int mode);

void marker(MemoEditor&, const char* text, int col) {
    if (!g.screen || g.screen->has_proc) return;
    const int row = status_row(*g.screen);
    if (row < 0) return;
    keep_status_row(*g.screen, row);
    put_text(row, g.screen->left + col, text, g.screen->status_attr);
}

// A one-line answer on the status row: printable keys append, Backspace takes one off,
// Ctrl+Y empties, Esc and Ctrl+U cancel, Enter accepts.
bool prompt(MemoEditor&, const char* label, std::string& answer, std::size_t max) {
    if (!g.screen) return false;
    const int row = std::max(0, status_row(*g.screen));
    const int width = g.screen->right - g.screen->left + 1;
    keep_status_row(*g.screen, row);
    std::string field = answer;
    for (;;) {
        std::string line = std::string(label) + field;
        const int cursor = g.screen->left + static_cast<int>(line.size());
        line.resize(static_cast<std::size_t>(width), ' ');
        put_text(row, g.screen->left, line, g.screen->status_attr);
        con_goto(row, std::min(cursor, con_last_col()));
        kbd_wait_key();
        const KeyPair k = kbd_current_key();
        if (k.ascii == 27 || k.ascii == 21) {
            g.screen->ed.redraw = true;
            return false;
        }
        if (k.ascii == 13) break;
        if (k.ascii == 8) {
            if (!field.empty()) field.pop_back();
        } else if (k.ascii == 25) {
            field.clear();
        } else if (k.ascii >= 32 && field.size() < max) {
            field.push_back(static_cast<char>(k.ascii));
        }
    }
    answer = field;
    g.screen->ed.redraw = true;
    return true;
}

// --- the user function ---------------------------------------------------------------------

long call_user(MemoScreen& s, int mode) {
    if (!s.has_proc) return 0;
    MemoEditor& e = s.ed;
    const int row = con_row(), col = con_col();
    const KeyPair key = kbd_current_key();
    const int depth = rpn_depth();
    const double args[4] = {static_cast<double>(mode), static_cast<double>(e.line + 1), static_cast<double>(e.col + 1),
                            static_cast<double>(memo_position(e))};
    VWord words[4];
    for (int i = 0; i < 4; ++i) {
        pshnum_kxrpn(args[i]);
        words[i] = reinterpret_cast<VWord>(tostk_kxrpn());
    }
    MemoScreen* outer = g.screen;
    std::uint8_t proc[5];
    std::memcpy(proc, s.proc, 5);
    call_ref_args(4, words, proc);
    g.screen = outer;
    long result = 0;
    if (rpn_depth() > depth) {
        load_kxrpn(top_kxrpn());
        if (operand_state.value_acc.kind == OK_INT8) result = operand_state.value_acc.u8;
        else if (operand_state.value_acc.kind == OK_INT16) result = operand_state.value_acc.u16;
        else if (operand_state.value_acc.kind == OK_DOUBLE) result = static_cast<long>(trunc_to_i64(operand_state.value_acc.dbl));
        while (rpn_depth() > depth) pop_kxrpn();
    }
    popstk_kxrpn(4);
    kbd_set_current_key(key);
    con_goto(row, col);
    return result;
}

void show_message(MemoEditor& e, int mode) {
    if (!g.screen) return;
    MemoScreen& s = *g.screen;
    if (s.has_proc) {
        call_user(s, mode);
        return;
    }
    const int row = std::max(0, status_row(s));
    keep_status_row(s, row);
    std::string text = mode == 5 ? "Espaco insuficiente para edicao..." : "String nao Localizada...";
    text.resize(static_cast<std::size_t>(s.right - s.left + 1), ' ');
    put_text(row, s.left, text, s.status_attr);
    kbd_wait_key();  // the key that ends the message is dropped
    kbd_set_current_key({});
    e.redraw = true;
}

// --- the clipboard variable ----------------------------------------------------------------

void clip_copy(MemoScreen& s) {
    if (!s.clip || !arg_ref_of(s.clip) || !s.ed.block_visible) return;
    const std::string t = memo_block_text(s.ed);
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::int32_t>(t.size()));
    assign_top_to(s.clip);
}

void clip_insert(MemoScreen& s) {
    if (!s.clip) return;
    if (operand_eval(s.clip, KM_TEXT) != 0) rt_error(ERR_PARAM_TYPE, s.clip);
    const std::string t(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(0, operand_state.value_acc.length)));
    memo_insert_text(s.ed, t);
}

// --- one edit ------------------------------------------------------------------------------

struct MemoArgs {
    bool command = false;  // @...EDIT MEMO
    const std::uint8_t* target = nullptr;  // its target variable
    const std::uint8_t* colour = nullptr;
    const std::uint8_t* frame = nullptr;
    std::string text;
    int top, left, bottom, right;
    bool edit;
    int length, tab;
    std::int64_t buf_row, buf_col;
    int win_row, win_col;
    bool wrap;
    bool has_proc = false;
    std::uint8_t proc[5] = {};
    const std::uint8_t* clip = nullptr;  // the clipboard variable
};

enum class Leave { Saved, Escaped };

bool abort_confirmed() {
    if (!set_state.on(SET_SCOREBOARD)) return true;
    const std::string under = screen_region_save(0, 60, 0, con_last_col());
    put_text(0, 60, "Abort Edit? (Y/N)", color_set.scoreboard);
    bool yes = false;
    for (;;) {
        kbd_wait_key();
        const std::uint8_t a = kbd_current_key().ascii;
        if (a == 'Y' || a == 'y') { yes = true; break; }
        if (a == 'N' || a == 'n') break;
    }
    screen_region_restore(0, 60, 0, con_last_col(), reinterpret_cast<const std::uint8_t*>(under.data()), under.size());
    return yes;
}

// Carries out the user function's answer to a key; true when the key is handled by it.
bool apply_answer(MemoScreen& s, long answer, KeyPair& key, bool& save, bool& escape) {
    MemoEditor& e = s.ed;
    if (answer == 0) return false;
    if (answer >= 1 && answer <= 31) {
        key = {static_cast<std::uint8_t>(answer), 0};
        return false;
    }
    switch (answer) {
    case 33:
        if (key.ascii != 0) {
            const bool ins = editors.edit_insert;
            memo_handle_key(e, {key.ascii < 32 ? static_cast<std::uint8_t>(' ') : key.ascii, 0});
            editors.edit_insert = ins;
        }
        break;
    case 34: e.wrap = !e.wrap; break;
    case 35:
        if (s.command) save = true;  // the command form saves and leaves
        else e.scroll_mode = !e.scroll_mode;
        break;
    case 36: s.restart = true; escape = true; break;
    case 37: s.restart = true; save = true; break;
    case 38: memo_block_mark(e, false); break;
    case 39: memo_block_mark(e, true); break;
    case 40: memo_block_toggle(e); break;
    case 41: memo_block_copy(e, false); break;
    case 42: clip_insert(s); break;
    case 43: memo_block_copy(e, true); break;
    case 44: memo_block_delete(e); break;
    case 45: clip_copy(s); break;
    case 100: key = {0, SC_CTRL_RIGHT}; return false;
    case 101: key = {0, SC_CTRL_END}; return false;
    default: break;
    }
    if (answer >= 38 && answer <= 45) e.redraw = true;
    return true;
}

// Waits for a key, running bound keys and the idle calls.
KeyPair wait_key(MemoScreen& s, bool first) {
    bool idle_done = !first;
    for (;;) {
        while (!kbd_key_ready()) {
            if (s.has_proc && (g.idlem || !idle_done)) {
                call_user(s, g.idlem || s.command ? 6 : 0);
                idle_done = true;
                if (s.ed.redraw) draw_window(s);
                place_cursor(s);
            }
            // Without idle calls to make, the wait is for the input itself (and a run whose
            // keys have run out ends through the break flag).
            kbd_idle(s.has_proc && g.idlem && !key_input_exhausted() ? 5 : -1);
        }
        kbd_wait_key();
        const InkeyCode code = key_to_inkey(kbd_current_key());
        if (const ProcRef* p = set_key_find(code)) {
            const ProcRef copy = *p;
            MemoScreen* outer = g.screen;
            call_key_proc(&copy);
            g.screen = outer;
            draw_window(s);
            place_cursor(s);
            continue;
        }
        function_key_stuff(code);
        return kbd_current_key();
    }
}

// The command form's target is a database field when its name finds a field (a variable of
// that name comes first, as everywhere a name is read).
bool target_is_field(const MemoScreen& s) {
    const std::uint8_t* ref = arg_ref_of(s.target);
    return ref && var_find(ref) == 2;
}

// Stores a text into the command form's target: a field through REPLACE's path (the record
// locked first, the memo written, the orders kept), never a new variable of its name; a
// variable by assignment; a target that names neither (an empty constant text) takes nothing.
void store_target(MemoScreen& s, const std::string& t) {
    if (target_is_field(s)) {
        EditValue v;
        v.text = t;
        const std::uint8_t* ref = arg_ref_of(s.target);
        // A lock that cannot be had is the error REPLACE gives for an unlocked record.
        if (write_field(ref, kEditText, v, true, true) == kFieldLockRefused) write_field(ref, kEditText, v, false, true);
        return;
    }
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::int32_t>(t.size()));
    assign_top_to(s.target);
}

// Saving: the current line written back, the text without its final 0x1A the result; the
// command form stores it into its target.
std::string save_text(MemoScreen& s) {
    std::string t = memo_editor_result(s.ed);
    if (s.command) store_target(s, t);
    s.ed.altered = false;
    s.ed.saved = true;
    return t;
}

Leave run_edit(MemoScreen& s) {
    MemoEditor& e = s.ed;
    for (;;) {
        put_back_status_row(s);
        if (e.redraw) draw_window(s);
        show_status(s);
        place_cursor(s);
        KeyPair key = wait_key(s, true);
        bool save = false, escape = false;
        bool handled = false;
        const bool cursor = memo_is_cursor_key(key, editors.edit_insert);
        if (s.has_proc) {
            // MEMOEDIT gives 1 while unaltered and 2 once altered, the command form the reverse.
            const long answer = call_user(s, cursor ? 0 : (e.altered != s.command ? 2 : 1));
            handled = apply_answer(s, answer, key, save, escape);
        }
        if (!handled && !save && !escape) {
            switch (memo_handle_key(e, key)) {
            case kMemoSave:
                if (s.command) save_text(s);  // the command form stays in the editor
                else save = true;
                break;
            case kMemoEscape: escape = abort_confirmed(); break;
            case kMemoInsertToggled: show_insert(); break;
            case kMemoClipCopy: clip_copy(s); break;
            case kMemoClipInsert: clip_insert(s); break;
            case kMemoAfterQuick: call_user(s, 0); break;
            default: break;
            }
            if (cursor && s.has_proc) call_user(s, 0);
        }
        if (save) return Leave::Saved;
        if (escape) return Leave::Escaped;
    }
}

// Sets the window, colours, text and cursor up; error 97 when the text does not fit.
void set_up(MemoScreen& s, const MemoArgs& a) {
    MemoEditor& e = s.ed;
    e.block_begin = e.block_end = MemoPos{};
    e.block_visible = false;
    int top = a.top, left = a.left, bottom = a.bottom, right = a.right;
    screen_rect_clamp(top, left, bottom, right);
    if (bottom < top) bottom = top;
    if (right < left) right = left;
    if (set_state.on(SET_SCOREBOARD) && top < bottom) ++top;
    if (a.command && !a.has_proc && top < bottom) ++top;  // room for the status line
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(a.colour, attrs);
    s.text_attr = attrs[1];
    s.block_attr = attrs[3];
    s.status_attr = attrs[0];
    s.frame_attr = attrs[2];
    s.framed = false;
    if (a.frame && operand_eval(a.frame, KM_TEXT) == 0 && operand_state.value_acc.length > 0) {
        FrameSet f{};
        box_frame_chars(operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length), f);
        const std::uint8_t saved = con_attr();
        con_set_attr(s.frame_attr);
        box_draw(top, left, bottom, right, f);
        con_set_attr(saved);
        if (bottom - top >= 2 && right - left >= 2) {
            ++top; ++left; --bottom; --right;
            s.framed = true;
        }
    }
    s.top = top; s.left = left; s.bottom = bottom; s.right = right;
    s.has_proc = a.has_proc;
    std::memcpy(s.proc, a.proc, 5);
    s.clip = a.clip;
    s.command = a.command;
    s.target = a.target;
    e.rows = bottom - top + 1;
    e.width = right - left + 1;
    e.length = a.length > 0 ? a.length : e.width - 1;
    e.length = std::clamp(e.length, 4, 254);
    e.tab = std::clamp(a.tab, 0, e.length - 1);
    e.edit = a.edit;
    e.wrap = a.wrap;
    if (!e.edit) editors.edit_insert = false;
    show_insert();
    if (!memo_editor_load(e, reinterpret_cast<const std::uint8_t*>(a.text.data()), a.text.size())) rt_error(ERR_NO_MEMORY);
    const std::int64_t count = memo_line_count_of(e);
    const std::int64_t buf_row = std::clamp<std::int64_t>(a.buf_row < 1 ? 1 : a.buf_row, 1, count);
    e.col = static_cast<int>(std::clamp<std::int64_t>(a.buf_col < 1 ? 0 : a.buf_col - 1, 0, e.length));
    e.line = static_cast<int>(buf_row - 1);
    e.row = std::clamp(a.win_row, 0, e.rows - 1);
    if (e.row > e.line) e.row = e.line;
    e.hscroll = 0;
    if (e.col >= e.width) e.hscroll = e.col - e.width + 1;
    e.scroll_mode = false;  // Scroll Lock reads as off
    e.altered = e.saved = e.leave = false;
    e.redraw = true;
    e.line_saved = memo_line_of(e, e.line);
    e.line_saved_of = e.line;
    e.services = {next_key, prompt, show_message, marker};
    draw_window(s);
}

std::string memo_edit(MemoArgs a) {
    MemoScreen s;
    MemoScreen* outer = g.screen;
    const std::string given = a.text;
    std::string result = a.text;
    for (;;) {
        g.screen = &s;
        s.restart = false;
        set_up(s, a);
        if (s.has_proc) {
            s.ed.altered = false;
            for (int guard = 0; guard < 1000; ++guard) {
                const long answer = call_user(s, 3);
                if (answer == 0) break;
                KeyPair key{};
                bool save = false, escape = false;
                if (!apply_answer(s, answer, key, save, escape) && !key.none()) memo_handle_key(s.ed, key);
            }
            if (s.ed.redraw) draw_window(s);
        }
        const Leave how = run_edit(s);
        if (how == Leave::Saved) {
            result = save_text(s);
        } else if (!s.restart) {
            if (s.command) {
                // The command form puts the text it was given back into a variable target;
                // a field still holds it.
                if (s.ed.edit && !s.ed.saved && arg_ref_of(s.target) && !target_is_field(s)) store_target(s, given);
            } else {
                result = given;
            }
        }
        if (!s.restart) break;
        a.text = result;
    }
    g.screen = outer;
    return result;
}

// The procedure a user-function argument names: none for an empty text; error 49 when it
// names nothing.
bool user_proc(const std::uint8_t* op, std::uint8_t out[5]) {
    if (!op || operand_eval(op, KM_TEXT) != 0 || operand_state.value_acc.length <= 0) return false;
    bool blank = true;
    for (std::int32_t i = 0; i < operand_state.value_acc.length; ++i) blank = blank && operand_state.value_acc.data[i] == ' ';
    if (blank) return false;
    const ProcRef p = ref_by_value(op);
    std::memcpy(out, &p, 5);
    return true;
}

const std::uint8_t* arg_or_null(const VWord* args, unsigned i) {
    return lib_arg_given(args, i) ? arg_op(args[i]) : nullptr;
}

// The arguments in MEMOEDIT's order; the user function is left to the caller.
MemoArgs memo_args_of(const VWord* args) {
    MemoArgs a;
    const std::uint8_t* text = arg_or_null(args, 1);
    if (text && operand_eval(text, KM_TEXT) == 0)
        a.text.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(0, operand_state.value_acc.length)));
    a.top = lib_arg_byte(args, 2, 0);
    a.left = lib_arg_byte(args, 3, 0);
    a.bottom = lib_arg_byte(args, 4, con_last_row());
    a.right = lib_arg_byte(args, 5, con_last_col());
    a.edit = lib_arg_logical(args, 6, true);
    const int length = lib_arg_byte(args, 8, 0);
    a.length = length == 255 ? 254 : length;
    a.tab = static_cast<int>(std::clamp<std::int64_t>(lib_arg_int(args, 9, 4), 0, 255));
    a.buf_row = lib_arg_int(args, 10, 1);
    a.buf_col = lib_arg_int(args, 11, 0);
    a.win_row = static_cast<int>(std::clamp<std::int64_t>(lib_arg_int(args, 12, 0), 0, 255));
    a.win_col = static_cast<int>(std::clamp<std::int64_t>(lib_arg_int(args, 13, 0), 0, 255));
    a.colour = arg_or_null(args, 14);
    a.frame = arg_or_null(args, 15);
    a.clip = arg_or_null(args, 16);
    a.wrap = lib_arg_logical(args, 17, true);
    return a;
}

// The units @...EDIT MEMO hands over: each given one is registered, run, and its value kept
// on the value stack for the length of the edit; the blocks are freed however it ends.
struct EditUnits {
    static constexpr std::uint8_t kNil[1] = {OK_NIL};  // an absent argument
    static VWord absent() { return reinterpret_cast<VWord>(kNil); }
    std::vector<int> blocks;
    int depth = rpn_depth();
    VWord value(VWord w) {
        if (w == kNoArg || w == 0 || arg_op(w)[0] < 0x80) return absent();
        const int h = cb_register_cmd(const_cast<std::uint8_t*>(arg_op(w)));
        blocks.push_back(h);
        return reinterpret_cast<VWord>(cb_eval(h));
    }
    void pop() {
        while (rpn_depth() > depth) pop_kxrpn();
    }
    ~EditUnits() {
        for (int h : blocks) cb_free(h);
    }
};

}  // namespace

void rtn_MEMOEDIT(const VWord* args) {
    MemoArgs a = memo_args_of(args);
    a.has_proc = user_proc(arg_or_null(args, 7), a.proc);
    if (a.has_proc) a.edit = true;
    const std::string out = memo_edit(a);
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(out.data()), static_cast<std::int32_t>(out.size()));
}

// @...EDIT MEMO: target variable, clipboard variable, frame, update flag (0 with NOUPDATE),
// colour unit, the user function's reference (-1 for none), then the units of text, top,
// left, bottom, right, line length, tab size, buffer row and column, window row and column
// and word wrap (-1 each when absent). The text is the target's unless a text unit is given.
void rtn_CMD_EDITM(const VWord* args) {
    EditUnits units;
    const VWord colour = units.value(args[4]);
    const VWord text = units.value(args[6]);
    VWord m[18];
    m[0] = 17;
    m[1] = text != EditUnits::absent() ? text : args[0];
    for (unsigned i = 0; i < 4; ++i) m[2 + i] = units.value(args[7 + i]);  // the window
    m[6] = m[7] = EditUnits::absent();  // the edit flag and user function are taken below
    for (unsigned i = 0; i < 6; ++i) m[8 + i] = units.value(args[11 + i]);
    m[14] = colour;
    m[15] = args[2];
    m[16] = args[1];
    m[17] = units.value(args[17]);
    MemoArgs a = memo_args_of(m);
    a.command = true;
    a.target = arg_op(args[0]);
    if (static_cast<std::int32_t>(args[5]) != -1 && args[5] != 0) {
        a.has_proc = true;
        std::memcpy(a.proc, arg_op(args[5]), 5);
    }
    a.edit = args[3] != 0 || a.has_proc;
    memo_edit(a);
    units.pop();
}

void rtn_IDLEM(const VWord* args) {
    const bool old = g.idlem;
    if (lib_arg_given(args, 1)) g.idlem = lib_arg_logical(args, 1, old);
    pshl_kxrpn(old ? 1 : 0);
}

}  // namespace vok
