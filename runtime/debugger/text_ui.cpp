// The debugger's text-UI engine (see text_ui.h).
#include "runtime/debugger/text_ui.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/debugger/debug_host.h"

namespace vok {

// Reads keys and draws boxes, a line editor, a prompt, a list and a menu bar, all through the host
// record. The prompt wraps the editor and the menu bar wraps the list; editor, list and bar take
// their keys from kdb_wait_key. kdb_ui is the shared state: it holds the last key and one key put
// back for later. The ending key stays there, so a caller can tell Enter from Esc after a call
// returns.
KdbUi kdb_ui;

namespace {

// There is no null test, so kdb_host must be set before anything that draws or reads keys.
DebugHost& H() { return *kdb_host; }

constexpr int kPollMs = 5;

// Key tests: an extended key by its scan code, a control or plain key by its ASCII byte.
bool ext(std::uint8_t scan) { return kdb_ui.key_ascii == 0 && kdb_ui.key_scan == scan; }
// An ASCII byte of 0 marks an extended key or no key at all, so it must not match.
bool asc(std::uint8_t ascii) { return kdb_ui.key_ascii == ascii && ascii != 0; }

// Scan codes, for use with ext(). SC_ENTER and SC_ESC are only stored beside their ASCII byte when
// a key press is imitated.
enum : std::uint8_t {
    SC_UP = 0x48, SC_DOWN = 0x50, SC_LEFT = 0x4B, SC_RIGHT = 0x4D, SC_HOME = 0x47, SC_END = 0x4F,
    SC_PGUP = 0x49, SC_PGDN = 0x51, SC_INS = 0x52, SC_DEL = 0x53, SC_BS = 0x0E,
    SC_C_LEFT = 0x73, SC_C_RIGHT = 0x74, SC_C_END = 0x75, SC_C_PGDN = 0x76, SC_C_HOME = 0x77,
    SC_C_PGUP = 0x84, SC_ENTER = 0x1C, SC_ESC = 0x01,
};
// ASCII bytes, for use with asc(). A Ctrl+letter key gives the letter's place in the alphabet, so
// Ctrl+S is 19.
enum : std::uint8_t {
    CTRL_A = 1, CTRL_C = 3, CTRL_D = 4, CTRL_E = 5, CTRL_F = 6, CTRL_G = 7, CTRL_BS = 8,
    CTRL_K = 11, CTRL_R = 18, CTRL_S = 19, CTRL_T = 20, CTRL_V = 22, CTRL_X = 24, CTRL_Y = 25,
    KEY_ENTER = 13, KEY_ESC = 27,
};

void set_key(std::uint8_t ascii, std::uint8_t scan) {
    kdb_ui.key_ascii = ascii;
    kdb_ui.key_scan = scan;
}

// Read through the host at each call, so a change of screen size is picked up.
int last_row() { return *H().last_row; }
int last_col() { return *H().last_col; }

// The letter an Alt+letter key stands for (by the keyboard rows of its scan code), else 0.
std::uint8_t alt_letter(std::uint8_t scan) {
    static const struct { std::uint8_t first; const char* keys; } rows[] = {
        {0x10, "QWERTYUIOP[]\\"}, {0x1E, "ASDFGHJKL"}, {0x2C, "ZXCVBNM"}};
    for (const auto& r : rows) {
        const int n = static_cast<int>(std::strlen(r.keys));
        // The offset from the row's first scan code picks the letter: 0x1F is one past 0x1E, so it
        // gives S.
        if (scan >= r.first && scan < r.first + n) return static_cast<std::uint8_t>(r.keys[scan - r.first]);
    }
    return 0;
}

// Digits, letters and everything else from '0' up belong to a word; a blank, a dot or a hyphen
// ends it. The unsigned cast keeps characters from 0x80 up inside words.
bool word_char(char c) { return static_cast<std::uint8_t>(c) >= '0'; }

// The screen under the "No memory ..." warning (three rows of the widest screen).
struct TextUiLocal {
    // Four bytes a cell, 3072 in all. It is static because the warning appears just when an
    // allocation has failed.
    std::uint8_t warn_save[3 * 256 * 4];
};
TextUiLocal g;

}  // namespace

// --- cursor and keys -----------------------------------------------------------------------

void kdb_select_buffer(int n) {
    H().select_buffer(n);
    // The remembered position belongs to the buffer just left; without this, an equal position in
    // the new one would be taken as already synced.
    kdb_forget_synced_cursor();
}

// 255 stands for no known position, so the next sync at an ordinary position goes through.
void kdb_forget_synced_cursor() { kdb_ui.synced_row = kdb_ui.synced_col = 255; }

void kdb_sync_cursor() {
    const std::uint8_t row = *H().cur_row, col = *H().cur_col;
    if (row == kdb_ui.synced_row && col == kdb_ui.synced_col) return;
    // The position counts as synced even when own_cursor is 0 and no move follows. To force a move
    // to the same place later, call kdb_forget_synced_cursor first.
    kdb_ui.synced_row = row;
    kdb_ui.synced_col = col;
    if (*H().own_cursor) H().move_cursor();
}

void kdb_beep() { H().beep(*H().bell_frequency, *H().bell_duration); }

// The latch counts as full when either byte is set, so a key of 0 and 0 cannot be held.
bool kdb_key_waiting() { return kdb_ui.latch_ascii || kdb_ui.latch_scan || H().console_waiting(); }

std::uint16_t kdb_peek_key() {
    // Takes the key off the console but leaves it in the latch, so the next kdb_read_key still
    // delivers it. The result has the scan code in the high byte: Esc, 27 with scan code 1, is
    // 0x011B.
    if (!kdb_ui.latch_ascii && !kdb_ui.latch_scan) H().console_key(&kdb_ui.latch_ascii, &kdb_ui.latch_scan);
    return static_cast<std::uint16_t>(kdb_ui.latch_ascii | (kdb_ui.latch_scan << 8));
}

void kdb_read_key() {
    // A latched key goes ahead of the console, and the latch is emptied so that it is delivered
    // once.
    if (kdb_ui.latch_ascii || kdb_ui.latch_scan) {
        set_key(kdb_ui.latch_ascii, kdb_ui.latch_scan);
        kdb_ui.latch_ascii = kdb_ui.latch_scan = 0;
        return;
    }
    // If the console has nothing, both bytes stay 0, which kdb_wait_key takes as no key yet.
    set_key(0, 0);
    H().console_key(&kdb_ui.key_ascii, &kdb_ui.key_scan);
}

void kdb_wait_key() {
    set_key(0, 0);
    for (;;) {
        kdb_read_key();
        if (kdb_ui.key_ascii || kdb_ui.key_scan) return;
        // No key will ever come: the wait ends as Esc does, and the stop ends the run.
        if (H().keys_ran_out()) {
            // Lets kdb_menu_bar tell this made-up Esc from a typed one and close without waiting
            // again.
            kdb_ui.ran_out = 1;
            set_key(KEY_ESC, SC_ESC);
            return;
        }
        H().sleep_ms(kPollMs);
    }
}

// There is room for one key: a key already latched is lost, and two zeros empty the latch.
void kdb_put_key_back(std::uint8_t ascii, std::uint8_t scan) {
    kdb_ui.latch_ascii = ascii;
    kdb_ui.latch_scan = scan;
}

void kdb_clear_key() { set_key(0, 0); }

// --- writes and boxes -------------------------------------------------------------------------

void kdb_write_at(int row, int col, std::uint8_t colour, const char* text) { H().write_text_at(row, col, colour, text); }
void kdb_write_n_at(int row, int col, std::uint8_t colour, const char* text, std::size_t n) {
    H().write_n_at(row, col, colour, text, n);
}
void kdb_char_at(int row, int col, std::uint8_t colour, std::uint8_t ch) { H().write_char_at(row, col, colour, ch); }

// Cuts the bottom and right to the screen, then raises them to at least the top and left, so the
// box keeps one cell or more. With a last row of 24, rows 20 to 30 become 20 to 24. The top and
// left are not moved.
void kdb_clamp_box(int& top, int& left, int& bottom, int& right) {
    bottom = std::min(bottom, last_row());
    right = std::min(right, last_col());
    bottom = std::max(bottom, top);
    right = std::max(right, left);
}

// The frame string goes clockwise from the top left corner: corner, top, corner, right, corner,
// bottom, corner, left. An optional ninth character fills the inside; without it the inside is
// left as it was.
void kdb_draw_box(int top, int left, int bottom, int right, const char* frame, std::uint8_t colour) {
    kdb_clamp_box(top, left, bottom, right);
    const auto ch = [&](int i) { return static_cast<std::uint8_t>(frame[i]); };
    // A box one row high has no room for corners and becomes a plain line; the same goes for one
    // column below.
    if (top == bottom) {
        for (int c = left; c <= right; ++c) kdb_char_at(top, c, colour, ch(1));
        return;
    }
    if (left == right) {
        for (int r = top; r <= bottom; ++r) kdb_char_at(r, left, colour, ch(7));
        return;
    }
    kdb_char_at(top, left, colour, ch(0));
    kdb_char_at(top, right, colour, ch(2));
    kdb_char_at(bottom, right, colour, ch(4));
    kdb_char_at(bottom, left, colour, ch(6));
    for (int c = left + 1; c < right; ++c) {
        kdb_char_at(top, c, colour, ch(1));
        kdb_char_at(bottom, c, colour, ch(5));
    }
    for (int r = top + 1; r < bottom; ++r) {
        kdb_char_at(r, right, colour, ch(3));
        kdb_char_at(r, left, colour, ch(7));
    }
    if (std::strlen(frame) > 8)
        for (int r = top + 1; r < bottom; ++r)
            for (int c = left + 1; c < right; ++c) kdb_char_at(r, c, colour, ch(8));
}

void* kdb_alloc(std::size_t bytes, bool hard) {
    // Paragraphs are 16 bytes, and one is added after the division, so 100 bytes take 7 and 0
    // bytes still take 1.
    void* p = H().para_alloc(static_cast<std::uint32_t>(bytes / 16 + 1));
    // A hard request raises the memory error on failure. A soft one warns on the bottom three
    // rows, waits for a key and returns null, so its caller must test the result.
    if (p || hard) {
        if (!p) H().raise_error(ERR_NO_MEMORY);
        return p;
    }
    const int bottom = last_row(), top = std::max(0, bottom - 2), right = last_col();
    H().save_box(top, 0, bottom, right, g.warn_save);
    kdb_draw_box(top, 0, bottom, right, kFrameSingle, 0x4F);
    H().blank_box(top + 1, 1, top + 1, right - 1, 0x4F);
    kdb_write_at(top + 1, 2, 0x4F, "No memory ...");
    kdb_wait_key();
    H().restore_box(top, 0, bottom, right, g.warn_save);
    return nullptr;
}

void kdb_release(void* p) {
    if (p) H().para_free(p);
}

// Clamps its own copies of the coordinates. kdb_restore_box clamps in the same way, so it must get
// the same four numbers while the screen size is unchanged.
void* kdb_save_box(int top, int left, int bottom, int right) {
    kdb_clamp_box(top, left, bottom, right);
    // Four bytes a cell: 4 rows of 40 columns need 640. The request is raised to kKdbSaveBytes
    // when that is more.
    const std::size_t need = static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(right - left + 1) * 4;
    void* buf = kdb_alloc(std::max(need, kKdbSaveBytes), true);
    H().save_box(top, left, bottom, right, buf);
    return buf;
}

// Also frees the buffer, so a saved box can be put back only once.
void kdb_restore_box(int top, int left, int bottom, int right, void* saved) {
    if (!saved) return;
    kdb_clamp_box(top, left, bottom, right);
    H().restore_box(top, left, bottom, right, saved);
    kdb_release(saved);
}

// --- the line editor ------------------------------------------------------------------------

namespace {

// The text is held in a buffer padded with blanks: width is the number of cells shown, len the
// text in use, cur the cursor. Typing is limited to index last, which can lie before the end of
// the field when the limit is shorter.
struct Editor {
    const KdbEdit& e;
    int width;
    int last;        // the last usable index
    int len = 0;
    int cur = 0;
    char buf[kKdbEditMax + 1];

    // Writes the full width and not just len, so that cells freed by a deletion are painted blank.
    void show() { kdb_write_n_at(e.row, e.left, e.colour, buf, static_cast<std::size_t>(width)); }
    void trim() {
        while (len > 0 && buf[len - 1] == ' ') --len;
    }
    // Closes the gap and fills the end with blanks: in a field of 6, removing 2 at index 2 turns
    // "abcdef" into "abef" and two blanks. Trailing blanks left by the cut no longer count as
    // text.
    void erase(int at, int n) {
        if (n <= 0 || at >= width) return;
        n = std::min(n, width - at);
        std::memmove(buf + at, buf + at + n, static_cast<std::size_t>(width - at - n));
        std::memset(buf + width - n, ' ', static_cast<std::size_t>(n));
        // A cut may reach past the text, as Ctrl+Y's does; the length then stops at the cut and
        // not below it.
        if (at < len) len = std::max(at, len - n);
        trim();
        show();
    }
    void shape() {
        // A tall cursor shows insert mode, a low one overwriting.
        if (*H().insert_mode) H().cursor_shape(4, 7);
        else H().cursor_shape(6, 7);
    }
};

}  // namespace

// Returns the number typed when type is 'N' and the line was accepted, otherwise 0. A 0 therefore
// does not tell Esc from Enter; the key left in kdb_ui does. The text buffer needs room for the
// smaller of limit and field width, plus the terminator.
double kdb_edit_line(const KdbEdit& e) {
    Editor ed{e, std::clamp(e.right - e.left + 1, 1, kKdbEditMax), 0, 0, 0, {}};
    // A limit of 0 or less makes this -1, and the test for printing characters below then takes no
    // typing.
    ed.last = std::min(ed.width, std::max(e.limit, 0)) - 1;
    std::memset(ed.buf, ' ', sizeof ed.buf);
    const int given = e.text ? static_cast<int>(strnlen(e.text, static_cast<std::size_t>(ed.width))) : 0;
    ed.len = std::min(given, ed.last + 1);
    if (ed.len > 0) std::memcpy(ed.buf, e.text, static_cast<std::size_t>(ed.len));
    // The cursor starts behind the text, or on the last cell when the text fills the field.
    ed.cur = std::max(0, std::min(ed.len, ed.last));
    void* saved = e.save ? kdb_save_box(e.row, e.left, e.row, e.left + ed.width - 1) : nullptr;
    ed.show();
    ed.shape();
    // A character typed as the very first key replaces the given text; a first key such as an
    // arrow keeps it for editing.
    bool first = true;
    bool accept = false;
    for (;;) {
        H().set_pos(e.row, e.left + ed.cur);
        kdb_sync_cursor();
        kdb_wait_key();
        const std::uint8_t a = kdb_ui.key_ascii;
        if (a == KEY_ENTER) {
            accept = true;
            break;
        }
        if (a == KEY_ESC) break;
        const bool was_first = first;
        first = false;
        if (a >= 32 && ed.last >= 0) {
            // Digits only: a sign or a decimal point is ignored.
            if (e.type == 'N' && (a < '0' || a > '9')) continue;
            if (was_first) {
                std::memset(ed.buf, ' ', static_cast<std::size_t>(ed.width));
                ed.len = ed.cur = 0;
            }
            // Typing in the last cell ends the edit as Enter would, unless stay_when_full is set;
            // then the cell is just overwritten. With a limit of 3, the third digit accepts the
            // line.
            if (ed.cur >= ed.last) {
                ed.buf[ed.last] = static_cast<char>(a);
                ed.len = ed.last + 1;
                ed.show();
                if (*H().stay_when_full) continue;
                if (*H().bell_on_full) kdb_beep();
                set_key(KEY_ENTER, SC_ENTER);
                accept = true;
                break;
            }
            if (*H().insert_mode && ed.cur < ed.len) {
                // Moves the rest one cell right and drops the character in the last cell: in a
                // full field of 4, inserting x at index 1 turns "abcd" into "axbc".
                std::memmove(ed.buf + ed.cur + 1, ed.buf + ed.cur, static_cast<std::size_t>(ed.last - ed.cur));
                ed.len = std::min(ed.len + 1, ed.last + 1);
            }
            ed.buf[ed.cur++] = static_cast<char>(a);
            ed.len = std::max(ed.len, ed.cur);
            ed.show();
            continue;
        }
        if (ext(SC_LEFT) || asc(CTRL_S)) {
            if (ed.cur > 0) --ed.cur;
        } else if (ext(SC_RIGHT) || asc(CTRL_D)) {
            if (ed.cur < ed.last) ++ed.cur;
        } else if (ext(SC_HOME)) {
            ed.cur = 0;
        } else if (ext(SC_END)) {
            ed.cur = std::max(0, std::min(ed.len, ed.last));
        } else if (ext(SC_C_LEFT) || asc(CTRL_A)) {
            while (ed.cur > 0 && !word_char(ed.buf[ed.cur - 1])) --ed.cur;
            while (ed.cur > 0 && word_char(ed.buf[ed.cur - 1])) --ed.cur;
        } else if (ext(SC_C_RIGHT) || asc(CTRL_F)) {
            while (ed.cur < ed.len && word_char(ed.buf[ed.cur])) ++ed.cur;
            while (ed.cur < ed.len && !word_char(ed.buf[ed.cur])) ++ed.cur;
            // The walk can stop one past the last usable index when the text is full, so the
            // cursor is pulled back.
            ed.cur = std::max(0, std::min(ed.cur, ed.last));
        } else if (asc(CTRL_BS) || ext(SC_BS)) {
            // The cursor steps back first, and the character it lands on is removed.
            if (ed.cur > 0) ed.erase(--ed.cur, 1);
        } else if (ext(SC_DEL) || asc(CTRL_G)) {
            ed.erase(ed.cur, 1);
        } else if (asc(CTRL_T)) {
            // The cut covers the rest of the word and the gap after it, and at least one cell when
            // there is nothing to skip.
            int end = ed.cur;
            while (end < ed.len && word_char(ed.buf[end])) ++end;
            while (end < ed.len && !word_char(ed.buf[end])) ++end;
            ed.erase(ed.cur, std::max(end - ed.cur, 1));
        } else if (asc(CTRL_Y)) {
            ed.erase(ed.cur, ed.width - ed.cur);
        } else if (asc(CTRL_K)) {
            ed.cur = 0;
            ed.erase(0, ed.width);
        } else if (ext(SC_INS) || asc(CTRL_V)) {
            *H().insert_mode = *H().insert_mode ? 0 : 1;
            // The mode belongs to the host and outlives this edit, so the next one starts with the
            // same shape.
            ed.shape();
        }
    }
    if (saved) kdb_restore_box(e.row, e.left, e.row, e.left + ed.width - 1, saved);
    // Esc leaves the caller's text as it was.
    if (!accept) return 0;
    if (e.text) {
        std::memcpy(e.text, ed.buf, static_cast<std::size_t>(ed.len));
        // Ends the text at len, so the padding blanks are not handed over.
        e.text[ed.len] = 0;
    }
    if (e.type != 'N') return 0;
    char digits[21];
    // Room for 20 digits and the terminator; digits beyond that are left out of the number.
    const int n = std::min(ed.len, 20);
    std::memcpy(digits, ed.buf, static_cast<std::size_t>(n));
    digits[n] = 0;
    return H().text_to_double(digits);
}

// --- the prompt -----------------------------------------------------------------------------

void kdb_draw_prompt_box(int row, int left, int right, const char* prompt, KdbPromptColours colours,
                         const char* frame) {
    // Four rows: the frame's top, the prompt, the field and the frame's bottom.
    kdb_draw_box(row, left, row + 3, right, frame, colours.frame);
    H().blank_box(row + 1, left + 1, row + 2, right - 1, colours.prompt);
    kdb_write_n_at(row + 1, left + 1, colours.prompt, prompt,
                   std::min<std::size_t>(std::strlen(prompt), static_cast<std::size_t>(std::max(right - left - 1, 0))));
}

// Everything the box disturbs is noted first and put back afterwards: the cells, the attribute,
// and the cursor's place and shape.
double kdb_prompt(int row, int left, int right, const char* prompt, char* text, int limit,
                  KdbPromptColours colours, const char* frame, char type) {
    const std::uint8_t attr = *H().cur_attr, crow = *H().cur_row, ccol = *H().cur_col;
    void* saved = kdb_save_box(row, left, row + 3, right);
    kdb_draw_prompt_box(row, left, right, prompt, colours, frame);
    // The last value is false because the whole box is already saved here, the field's row
    // included.
    const KdbEdit e{type, row + 2, left + 1, right - 1, colours.field, text, limit, false};
    const double v = kdb_edit_line(e);
    const std::uint16_t key = kdb_last_key();
    kdb_restore_box(row, left, row + 3, right, saved);
    *H().cur_attr = attr;
    H().set_pos(crow, ccol);
    kdb_sync_cursor();
    H().cursor_shape(*H().own_cursor_top, *H().own_cursor_bottom);
    // Comes last, so the caller finds the key that ended the edit whatever the steps above did
    // with keys.
    set_key(static_cast<std::uint8_t>(key & 0xFF), static_cast<std::uint8_t>(key >> 8));
    return v;
}

// --- the list -----------------------------------------------------------------------------

namespace {

// Separators and other kinds are passed over by the cursor and, apart from separators, painted
// dim.
bool choosable(const DebugMenuItem& it) { return it.kind == KDB_ITEM || it.kind == KDB_ITEM_CHECK; }

int step_choosable(const KdbList& l, int from, int dir) {
    for (int k = 1; k <= l.count; ++k) {
        // The double remainder turns a negative index into a valid one: from 0 backwards in a list
        // of 5, -1 becomes 4. The count must not be 0.
        const int i = ((from + dir * k) % l.count + l.count) % l.count;
        if (choosable(l.items[i])) return i;
    }
    return from;
}

// The first item that can be chosen at or after i (then before it), else i.
int near_choosable(const KdbList& l, int i) {
    // Page moves hand in indexes beyond the ends, so 3 less a page of 10 becomes 0.
    i = std::clamp(i, 0, l.count - 1);
    for (int k = i; k < l.count; ++k)
        if (choosable(l.items[k])) return k;
    for (int k = i; k >= 0; --k)
        if (choosable(l.items[k])) return k;
    return i;
}

// Finds the hot letter in the label with its case as given, else the first character that is not
// blank. A blank label gives -1, and paint_list then colours nothing.
int hot_column(const DebugMenuItem& it) {
    const char* hot = it.hot ? std::strchr(it.label, it.hot) : nullptr;
    if (hot) return static_cast<int>(hot - it.label);
    for (int i = 0; it.label[i]; ++i)
        if (it.label[i] != ' ') return i;
    return -1;
}

void paint_list(KdbList& l) {
    const bool framed = l.frame != nullptr;
    const int in_left = framed ? l.left + 1 : l.left;
    const int in_right = framed ? l.right - 1 : l.right;
    const int width = std::max(in_right - in_left + 1, 0);
    // Scrolls just far enough to show the current item: with 5 rows, first 0 and current 7, first
    // becomes 3 and rows 3 to 7 are seen.
    if (l.current < l.first) l.first = l.current;
    if (l.current >= l.first + l.rows) l.first = l.current - l.rows + 1;
    for (int v = 0; v < l.rows; ++v) {
        const int row = (framed ? l.top + 1 : l.top) + v;
        const int i = l.first + v;
        if (i >= l.count) {
            H().blank_box(row, in_left, row, in_right, l.colours.item);
            continue;
        }
        const DebugMenuItem& it = l.items[i];
        if (it.kind == KDB_ITEM_SEPARATOR) {
            // In a framed list the rule joins the frame with a tee at each side; without a frame
            // it is a plain line.
            kdb_char_at(row, l.left, l.colours.frame, framed ? 0xC3 : 0xC4);
            for (int c = in_left; c <= in_right; ++c) kdb_char_at(row, c, l.colours.frame, 0xC4);
            if (framed) kdb_char_at(row, l.right, l.colours.frame, 0xB4);
            continue;
        }
        char text[sizeof it.label + 1];
        std::memset(text, ' ', sizeof text);
        // The length is bounded by the array, so a label that fills it without a terminator is
        // copied whole.
        const std::size_t n = strnlen(it.label, sizeof it.label);
        std::memcpy(text, it.label, n);
        // Dim goes before the current colour, so an item that cannot be chosen does not look
        // selected even when the list holds no other.
        const std::uint8_t colour = !choosable(it) ? l.colours.dim : i == l.current ? l.colours.current : l.colours.item;
        kdb_write_n_at(row, in_left, colour, text, static_cast<std::size_t>(std::min<int>(width, sizeof text)));
        const int hc = hot_column(it);
        if (choosable(it) && i != l.current && hc >= 0 && hc < width)
            kdb_char_at(row, in_left + hc, l.colours.item_hot, static_cast<std::uint8_t>(it.label[hc]));
    }
    if (framed && l.count > l.rows) {
        // Puts the frame's own character back where the mark stood, or old marks would stay on the
        // border.
        if (l.mark_row >= 0) kdb_char_at(l.mark_row, l.right, l.colours.frame, static_cast<std::uint8_t>(l.frame[3]));
        // The mark moves in proportion to the current item: with 5 rows, item 7 of 10 puts it on
        // the fourth inner row. As current is below count, it stays inside the frame.
        l.mark_row = l.top + 1 + l.rows * l.current / l.count;
        kdb_char_at(l.mark_row, l.right, l.colours.frame, 0xFE);
    }
}

}  // namespace

// Returns the chosen index, or kKdbNoChoice for Esc, an empty list or a sideways exit. The list's
// current and first are updated either way, which lets kdb_menu_bar remember them.
std::uint16_t kdb_menu_run(KdbList& l) {
    l.left_sideways = 0;
    if (l.count <= 0) return kKdbNoChoice;
    const bool framed = l.frame != nullptr;
    l.bottom = l.top + l.count - 1 + (framed ? 2 : 0);
    kdb_clamp_box(l.top, l.left, l.bottom, l.right);
    // Counted after clamping: a list longer than the screen gets only the rows that fit, and
    // scrolls.
    l.rows = std::max(1, l.bottom - l.top + 1 - (framed ? 2 : 0));
    // No mark is on the border yet, so the first paint has none to remove.
    l.mark_row = -1;
    l.current = near_choosable(l, l.current);
    // A position remembered from before may lie past the last full page.
    l.first = std::clamp(l.first, 0, std::max(0, l.count - l.rows));
    if (framed) kdb_draw_box(l.top, l.left, l.bottom, l.right, l.frame, l.colours.frame);
    for (;;) {
        paint_list(l);
        kdb_wait_key();
        const std::uint8_t a = kdb_ui.key_ascii;
        if (a == KEY_ESC) return kKdbNoChoice;
        if (a == KEY_ENTER) return static_cast<std::uint16_t>(l.current);
        if (ext(SC_UP) || asc(CTRL_E)) {
            l.current = step_choosable(l, l.current, -1);
        } else if (ext(SC_DOWN) || asc(CTRL_X)) {
            l.current = step_choosable(l, l.current, 1);
        } else if (ext(SC_PGUP) || asc(CTRL_R)) {
            l.current = near_choosable(l, l.current - l.rows);
        } else if (ext(SC_PGDN) || asc(CTRL_C)) {
            l.current = near_choosable(l, l.current + l.rows);
        } else if (ext(SC_HOME) || ext(SC_C_PGUP) || asc(CTRL_A)) {
            l.current = near_choosable(l, 0);
        } else if (ext(SC_END) || ext(SC_C_PGDN) || asc(CTRL_F)) {
            // One step back from item 0 wraps to the last item that can be chosen.
            l.current = step_choosable(l, 0, -1);
        } else if (ext(SC_LEFT) || asc(CTRL_S) || ext(SC_C_HOME) || ext(SC_RIGHT) || asc(CTRL_D) || ext(SC_C_END)) {
            // Only a list pulled down from the bar can be left sideways; elsewhere these keys do
            // nothing.
            if (!l.from_bar) continue;
            l.left_sideways = (ext(SC_LEFT) || asc(CTRL_S) || ext(SC_C_HOME)) ? -1 : 1;
            return kKdbNoChoice;
        } else {
            // A plain letter and Alt with that letter work alike.
            const std::uint8_t letter = a >= 32 ? cp_upper(a) : a == 0 ? alt_letter(kdb_ui.key_scan) : 0;
            if (!letter) continue;
            for (int k = 1; k <= l.count; ++k) {
                // The search starts behind the current item and comes round to it last, so items
                // with the same letter are reached in turn.
                const int i = (l.current + k) % l.count;
                const DebugMenuItem& it = l.items[i];
                if (it.kind != KDB_ITEM || cp_upper(it.hot) != letter) continue;
                l.current = i;
                // With this set the letter only moves the cursor; otherwise the item is painted as
                // current and taken at once, with Enter left as the key.
                if (*H().stay_when_full) break;
                paint_list(l);
                set_key(KEY_ENTER, SC_ENTER);
                return static_cast<std::uint16_t>(i);
            }
        }
    }
}

// --- the menu bar ---------------------------------------------------------------------------

namespace {

// The menus end at a column of 0xFF, so an array without that entry must not be passed.
int menu_count(const KdbMenuBarRec& b) {
    int n = 0;
    while (b.menus[n].column != 0xFF) ++n;
    return n;
}

void paint_bar(const KdbMenuBarRec& b, int selected) {
    H().blank_box(b.row, b.left, b.row, b.right, b.colours.bar);
    for (int m = 0; b.menus[m].column != 0xFF; ++m) {
        const DebugMenuBar& menu = b.menus[m];
        const std::uint8_t colour = m == selected ? b.colours.title : b.colours.bar;
        const int col = b.left + menu.column;
        kdb_write_at(b.row, col, colour, menu.title);
        const char* hot = std::strchr(menu.title, menu.hot);
        if (hot && m != selected)
            kdb_char_at(b.row, col + static_cast<int>(hot - menu.title), b.colours.title_hot,
                        static_cast<std::uint8_t>(*hot));
    }
}

}  // namespace

// Returns the index of the menu in which an item was chosen; the item itself is in that menu's
// current. Esc on the bar or a menu that runs a handler gives kKdbNoChoice. In any mode but 2 the
// bar is only painted.
std::uint16_t kdb_menu_bar(KdbMenuBarRec& b) {
    const int count = menu_count(b);
    if (b.mode != 2 || count == 0) {
        paint_bar(b, -1);
        return kKdbNoChoice;
    }
    b.current = std::clamp(b.current, 0, count - 1);
    // The test looks at the key still in kdb_ui, so the caller must leave it there.
    bool open = kdb_ui.key_ascii == KEY_ENTER;  // opened by its Alt key: the pull-down at once
    std::uint16_t answer = kKdbNoChoice;
    for (;;) {
        paint_bar(b, b.current);
        if (!open) {
            kdb_wait_key();
            const std::uint8_t a = kdb_ui.key_ascii;
            if (a == KEY_ESC) break;
            if (ext(SC_LEFT) || asc(CTRL_S)) b.current = (b.current + count - 1) % count;
            else if (ext(SC_RIGHT) || asc(CTRL_D)) b.current = (b.current + 1) % count;
            else if (ext(SC_HOME) || asc(CTRL_A)) b.current = 0;
            else if (ext(SC_END) || asc(CTRL_F)) b.current = count - 1;
            else if (ext(SC_DOWN) || asc(CTRL_X) || a == KEY_ENTER) open = true;
            continue;
        }
        open = false;
        DebugMenuBar& menu = b.menus[b.current];
        // Such a menu has no list to pull down: its handler runs at once and the bar closes with
        // no choice.
        if (menu.count >= 1 && menu.items[0].kind == KDB_ITEM_PROC) {
            if (menu.items[0].handler) menu.items[0].handler();
            break;
        }
        KdbList l{};
        l.top = b.row + 1;
        l.left = b.left + menu.column + 1;
        l.right = l.left + menu.width + 1;
        // Shifts the box left by what sticks out: with a last column of 79 and a right edge of 84,
        // it moves by 5.
        if (l.right > last_col()) {
            l.left -= l.right - last_col();
            l.right = last_col();
        }
        l.colours = b.colours;
        l.frame = b.frame;
        l.items = menu.items;
        l.count = menu.count;
        l.first = menu.first;
        l.current = menu.current;
        l.from_bar = true;
        // The same height that kdb_menu_run works out for a framed list, count plus two frame
        // rows, so the saved cells cover what it draws.
        const int bottom = l.top + l.count + 1;
        void* saved = kdb_save_box(l.top, l.left, bottom, l.right);
        const std::uint16_t choice = kdb_menu_run(l);
        kdb_restore_box(l.top, l.left, bottom, l.right, saved);
        // Kept in the menu, so it opens at the same item and scroll position next time.
        menu.first = static_cast<std::uint16_t>(l.first);
        menu.current = static_cast<std::uint16_t>(l.current);
        if (choice != kKdbNoChoice) {
            set_key(KEY_ENTER, SC_ENTER);
            answer = static_cast<std::uint16_t>(b.current);
            break;
        }
        // With no keys left, the bar closes instead of waiting for another one.
        if (kdb_ui.ran_out) break;
        // Moving sideways opens the neighbouring menu at once, round the ends if needed. After a
        // typed Esc this is 0, and control goes back to the bar with nothing pulled down.
        if (l.left_sideways) {
            b.current = (b.current + count + l.left_sideways) % count;
            open = true;
        }
    }
    // An index of -1 matches no menu, so the bar is left with nothing highlighted on each way out
    // of the loop.
    paint_bar(b, -1);
    return answer;
}

// --- numbers --------------------------------------------------------------------------------

char* kdb_utoa(unsigned v, char* out) {
    // The caller's buffer must hold kKdbNumberRoom bytes; a longer result is cut to fit and still
    // terminated.
    std::snprintf(out, kKdbNumberRoom, "%u", v);
    return out;
}

char* kdb_dtoa(double v, int dec, char* out) {
    // The number of decimals is held to 0 to 20. The buffer has the same size rule as in kdb_utoa.
    std::snprintf(out, kKdbNumberRoom, "%.*f", std::clamp(dec, 0, 20), v);
    return out;
}

// Also drops a latched key and the mark that the keys ran out.
void kdb_ui_reset() { kdb_ui = KdbUi{}; }

}  // namespace vok
