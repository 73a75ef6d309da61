// The field editor (see field_editor.h).
#include "runtime/ui/field_editor.h"

#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/text.h"
#include "runtime/core/date_text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/set_state.h"
#include "runtime/output/colors.h"

namespace vok {

// Edits one field at a time, in place on the console, as a character buffer with an optional
// template of the same length. edit_start loads a value at the console cursor; edit_char_allowed
// then filters and converts a typed key, edit_key stores it and edit_operation carries out moves
// and deletions, all on this one shared object. Most positions are typed over or inserted into,
// while the integer part of a number is reread as digits, changed and written back right-aligned.
// edit_exit_convert finally turns the buffer into a value.
FieldEditor field_editor;

namespace {

FieldEditor& E = field_editor;

int size() { return static_cast<int>(E.text.size()); }

// Out-of-range indexes count as not editable, which is what stops the scans in run_of and the word
// moves at both ends of the text. Without a template every position inside the text is editable.
bool editable_at(int i) {
    if (i < 0 || i >= size()) return false;
    if (E.tmpl.empty()) return true;
    const char t = E.tmpl[static_cast<std::size_t>(i)];
    return t && std::strchr("!#&9ALNXY", t) != nullptr;
}

bool confirm_on() { return set_state.on(SET_CONFIRM); }

void ring() {
    if (set_state.on(SET_BELL)) con_tone(set_state.set_bell.frequency, set_state.set_bell.duration);
}

// The next editable position after i (or before it), -1 when there is none.
int next_editable(int i) {
    for (int k = i + 1; k < size(); ++k)
        if (editable_at(k)) return k;
    return -1;
}
int prev_editable(int i) {
    for (int k = i - 1; k >= 0; --k)
        if (editable_at(k)) return k;
    return -1;
}

// The run of editable positions that holds i.
void run_of(int i, int& start, int& end) {
    start = end = i;
    while (editable_at(start - 1)) --start;
    while (editable_at(end + 1)) ++end;
}

void find_data_end() {
    // Literals are skipped along with blanks: with template "999-999" and text "12 -   " data_end
    // becomes 1. An all-blank field gives -1.
    int k = E.last;
    while (k >= E.first && (!editable_at(k) || E.text[static_cast<std::size_t>(k)] == ' ')) --k;
    E.data_end = k >= E.first ? k : -1;
}

bool is_number() { return E.type == kEditNumber; }

// --- numbers: the integer part as a digit string --------------------------------------

// The editable positions of the integer part, left to right.
std::vector<int> int_positions() {
    std::vector<int> p;
    for (int i = 0; i < E.point && i < size(); ++i)
        if (editable_at(i)) p.push_back(i);
    return p;
}
int units_pos() {
    const std::vector<int> p = int_positions();
    return p.empty() ? -1 : p.back();
}

// The fields whose sign is shown in the column before them, by the field's screen
// position, with what that column showed before: a later edit or display of the same field
// finds its own sign there and can give the column back. They outlast each edit (which
// starts a new `field_editor`), so they are the file's own record.
struct OuterSign {
    int row, col;
    std::uint8_t cell[4];
};
struct FieldEditorLocal {
    std::vector<OuterSign> outer_signs;
};
FieldEditorLocal g;

OuterSign* outer_sign_at(int row, int col) {
    for (OuterSign& o : g.outer_signs)
        if (o.row == row && o.col == col) return &o;
    return nullptr;
}

// Shows the minus sign in the column before the field, or gives the column back what it
// showed.
void set_sign_outside(bool on) {
    if (on == E.sign_outside || E.col <= 0) return;
    E.sign_outside = on;
    const std::uint8_t minus[4] = {'-', 0, E.attr, 0};
    con_write_cells(E.row, E.col - 1, E.row, E.col - 1, on ? minus : E.sign_cell);
    OuterSign* o = outer_sign_at(E.row, E.col);
    if (on && !o) g.outer_signs.push_back(OuterSign{E.row, E.col, {E.sign_cell[0], E.sign_cell[1], E.sign_cell[2], E.sign_cell[3]}});
    if (!on && o) g.outer_signs.erase(g.outer_signs.begin() + (o - g.outer_signs.data()));
}

// Yields the integer part without separators or leading zeros: "1,234" gives "1234". A part with
// no digits gives "0", so digits is never empty; int_fits and int_write index by its length and
// rely on that.
void int_read(std::string& digits, bool& negative) {
    digits.clear();
    negative = E.sign_outside;
    for (int i = 0; i < E.point && i < size(); ++i) {
        const char c = E.text[static_cast<std::size_t>(i)];
        // Tested before editable_at because int_write may have put the minus on a separator's
        // position.
        if (c == '-') negative = true;
        else if (editable_at(i) && c >= '0' && c <= '9') digits += c;
    }
    const std::size_t nz = digits.find_first_not_of('0');
    digits = nz == std::string::npos ? std::string("0") : digits.substr(nz);
}

// Room for an integer part of n digits (and a sign: a position before the first digit, or
// the column before the field).
bool int_fits(std::size_t n, bool negative) {
    const std::vector<int> p = int_positions();
    if (n > p.size()) return false;
    if (!negative) return true;
    // With template "999" two digits start at position 1 and leave 0 for the sign; three start at
    // 0, so the sign then needs sign_room.
    return p[p.size() - n] - 1 >= 0 || E.sign_room;
}

// Right-aligns the digits on the editable positions: template "9,999" shows 123 as "  123" and
// -123 as " -123", the minus taking the comma's place. E.first moves to the leftmost character
// written; it limits the cursor on the left and, when it is 0, tells edit_key that the part is
// full.
void int_write(const std::string& digits, bool negative) {
    const std::vector<int> p = int_positions();
    if (p.empty()) return;
    for (int i = 0; i < E.point && i < size(); ++i) E.text[static_cast<std::size_t>(i)] = ' ';
    const std::size_t n = digits.size() < p.size() ? digits.size() : p.size();
    const int firstd = p[p.size() - n];
    for (std::size_t k = 0; k < n; ++k) E.text[static_cast<std::size_t>(p[p.size() - n + k])] = digits[digits.size() - n + k];
    const char sep = E.flags.f[0] == 'E' ? '.' : set_state.set_separator;
    for (int i = firstd; i < E.point; ++i)
        if (E.tmpl[static_cast<std::size_t>(i)] == ',') E.text[static_cast<std::size_t>(i)] = sep;
    E.first = firstd;
    if (negative && firstd > 0) {
        E.text[static_cast<std::size_t>(firstd - 1)] = '-';
        E.first = firstd - 1;
    }
    set_sign_outside(negative && firstd == 0 && E.sign_room);
}

// Leaves zeros, not blanks, and puts the cursor on the units position in integer entry, ready for
// digits to shift in from the right.
void number_clear() {
    int_write("0", false);
    for (int i = E.point + 1; i < size(); ++i)
        if (editable_at(i)) E.text[static_cast<std::size_t>(i)] = '0';
    const int u = units_pos();
    if (u >= 0) {
        E.pos = u;
        E.int_entry = true;
    }
}

// A digit typed in integer entry: shifted in at the units position.
void int_digit(char d) {
    std::string digits;
    bool negative;
    int_read(digits, negative);
    // A lone zero is replaced, not extended: typing 1, 2, 3 after a clear gives "1", "12", "123",
    // with the cursor on units throughout.
    if (digits == "0") digits = d;
    else if (int_fits(digits.size() + 1, negative)) digits += d;
    else {
        ring();
        return;
    }
    int_write(digits, negative);
    E.pos = units_pos();
}

// Minus is ignored while the integer part is zero, so it has to follow a nonzero digit; plus just
// removes the sign.
void int_sign(bool minus) {
    std::string digits;
    bool negative;
    int_read(digits, negative);
    if (minus) {
        if (negative || digits == "0") return;
        // An integer part that fills the field, with no free column before it, leaves no
        // position for the sign: the key is refused like a digit that does not fit.
        if (!int_fits(digits.size(), true)) {
            ring();
            return;
        }
        negative = true;
    } else {
        negative = false;
    }
    int_write(digits, negative);
}

// Del or Backspace on the integer part: the digit at the cursor goes, the digits left of
// it move one place right.
void int_delete_at(int at) {
    std::string digits;
    bool negative;
    int_read(digits, negative);
    if (E.text[static_cast<std::size_t>(at)] == '-') {
        int_write(digits, false);
        return;
    }
    // The digit's index counted from the right.
    int from_right = 0;
    for (int i = at + 1; i < E.point; ++i)
        if (editable_at(i) && E.text[static_cast<std::size_t>(i)] >= '0' && E.text[static_cast<std::size_t>(i)] <= '9') ++from_right;
    const char c = E.text[static_cast<std::size_t>(at)];
    if (c < '0' || c > '9') return;
    // Counting from the right is unaffected by stripped leading zeros. In "1,234" with `at` on the
    // 3, from_right is 1, idx is 4 - 1 - 1 = 2 and "124" is written back. On a stripped zero idx
    // is negative and nothing is erased.
    const int idx = static_cast<int>(digits.size()) - 1 - from_right;
    if (idx >= 0) digits.erase(static_cast<std::size_t>(idx), 1);
    if (digits.empty()) digits = "0";
    int_write(digits, negative && digits != "0");
    if (E.pos < E.first) E.pos = E.first;
}

// --- generic editing ---------------------------------------------------------------

// Shift the run holding `at` left by n from `at`, filling its end.
void close_up(int at, int n) {
    // Only the run moves, so text behind a template literal keeps its place. Decimals are filled
    // with zeros: deleting the 3 of "12.34" gives "12.40". Copying upwards from `at` reads each
    // source before it is overwritten.
    int s, e;
    run_of(at, s, e);
    const char fill = is_number() ? '0' : ' ';
    for (int k = at; k <= e; ++k) {
        const int from = k + n;
        E.text[static_cast<std::size_t>(k)] = from <= e ? E.text[static_cast<std::size_t>(from)] : fill;
    }
}

void blank_from(int at) {
    for (int k = at; k < size(); ++k)
        if (editable_at(k)) E.text[static_cast<std::size_t>(k)] = ' ';
}

void clear_field() {
    if (is_number()) number_clear();
    else blank_from(E.first);
}

// Keeps the cursor inside the window, scrolling it; returns true when it scrolled.
bool follow_cursor() {
    if (E.win_width <= 0) return false;
    if (E.pos < E.win_left) {
        E.win_left = E.pos;
        return true;
    }
    if (E.pos >= E.win_left + E.win_width) {
        E.win_left = E.pos - E.win_width + 1;
        return true;
    }
    return false;
}

void after_move() {
    // A masked field is redrawn even without scrolling, because edit_redraw uses the cursor
    // position to decide how far the mask reaches.
    if (follow_cursor() || E.flags.mask) edit_redraw(0);
    edit_place_cursor();
}

void after_change() {
    E.changed = true;
    find_data_end();
    follow_cursor();
    edit_redraw(0);
    edit_place_cursor();
}

// The cast matters: where char is signed, bytes from 128 up would be negative and would end a
// word.
bool is_word_char(char c) { return static_cast<unsigned char>(c) >= '0'; }

}  // namespace

bool edit_is_letter(int c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    static const unsigned char kLower[] = {129, 130, 131, 132, 133, 135, 136, 138, 141, 147, 148, 149, 151, 160, 161, 162, 163, 164};
    const std::uint8_t lc = cp_lower(static_cast<std::uint8_t>(c));
    for (unsigned char l : kLower)
        if (lc == l) return true;
    return false;
}

// A whole copy, text and template included. The outer_signs record and the flags in `editors` lie
// outside it and keep what a key procedure did to them.
FieldEditor edit_state_save() { return field_editor; }
void edit_state_restore(const FieldEditor& saved) { field_editor = saved; }

// Loads the value and shows it at the console cursor; only mode 1 also places the cursor for
// editing. `negative` asks for a minus in the column before the field. The result is the window's
// width in columns, 0 when the row has none left.
int edit_start(int mode, int avail, const std::string& text, const std::string& tmpl, const PictureFlags& flags,
               int type, bool no_mouse, bool negative) {
    const int row = con_row(), col = con_col();
    const bool keep = mode == 2 && E.row == row && E.col == col && E.text.size() == text.size();
    const int keep_left = E.win_left;
    // The column before the field: when this field's sign is shown there (and the screen
    // still shows it), what it showed before the sign; otherwise what it shows now.
    std::uint8_t before[4] = {' ', 0, 7, 0};
    if (col > 0) con_read_cells(row, col - 1, row, col - 1, before);
    OuterSign* own = outer_sign_at(row, col);
    if (own && before[0] != '-') {
        g.outer_signs.erase(g.outer_signs.begin() + (own - g.outer_signs.data()));
        own = nullptr;
    }
    const bool own_sign = own != nullptr;
    if (own) std::memcpy(before, own->cell, sizeof before);
    E = FieldEditor{};
    std::memcpy(E.sign_cell, before, sizeof before);
    // Carries over a minus already on the screen, so that the later set_sign_outside call sees it
    // and removes it when the new value is not negative.
    E.sign_outside = own_sign;
    E.row = row;
    E.col = col;
    E.attr = con_attr();
    E.no_mouse = no_mouse;
    E.flags = flags;
    if (type == kEditText && E.flags.f[8] == 'P' && !E.flags.mask) E.flags.mask = '*';
    if (type != kEditText) E.flags.mask = 0;
    E.type = type >= 1 && type <= 3 ? kEditNumber : type;
    E.text = text;
    E.tmpl = tmpl;
    if (E.type == kEditNumber) {
        // Every numeric template character but comma and point becomes '9', so later code has only
        // digit positions and those two to tell apart.
        for (char& t : E.tmpl)
            if (t != ',' && t != '.') t = '9';
    } else if (E.type == kEditDate) {
        // The text itself supplies the template: "12/31/99" becomes "99/99/99", and the separators
        // turn into literals that the cursor skips.
        E.tmpl = E.text;
        for (char& t : E.tmpl)
            if (t == ' ' || (t >= '0' && t <= '9')) t = '9';
    }
    if (!E.tmpl.empty()) {
        // Both strings are brought to one length because later code uses one index for both; the
        // template positions added here accept any character.
        if (E.tmpl.size() > E.text.size()) E.text.resize(E.tmpl.size(), ' ');
        if (E.tmpl.size() < E.text.size()) E.tmpl.resize(E.text.size(), 'X');
    }
    const int len = size();
    // The window.
    int width = len;
    if (E.type == kEditText && E.flags.width > 0 && len >= E.flags.width) width = E.flags.width;
    const int left = con_last_col() + 1 - col;
    if (avail > 0 && avail < left && width > avail) width = avail;
    if (left < width) {
        width = left > 0 ? left : 0;
        if (E.type == kEditText) E.flags.width = width;
    }
    E.win_width = width;
    // Editable bounds and the end of the data.
    E.first = 0;
    while (E.first < len && !editable_at(E.first)) ++E.first;
    E.last = len - 1;
    while (E.last > E.first && !editable_at(E.last)) --E.last;
    if (E.first >= len) E.first = E.last = len > 0 ? len - 1 : 0;
    E.point = len;
    if (E.type == kEditNumber) {
        const std::size_t p = E.tmpl.find('.');
        if (p != std::string::npos) {
            E.point = static_cast<int>(p);
            E.has_dec = next_editable(E.point) >= 0;
        }
    }
    find_data_end();
    if (keep) E.win_left = keep_left;
    if (mode == 2) E.win_left = 0;
    if (E.type == kEditNumber) {
        const std::vector<int> p = int_positions();
        // The outer column serves only when digits can fill the field from its very first position
        // and that column shows a blank, so no other text is overwritten.
        E.sign_room = col > 0 && E.win_left == 0 && !p.empty() && p[0] == 0 && E.sign_cell[0] == ' ';
        if (negative && !E.sign_room) {
            for (char& c : E.text)
                if (c >= '0' && c <= '9') c = '*';
        }
    }
    set_sign_outside(negative && E.sign_room);
    // A character value whose @S width is above its length: the rest of it blanked.
    if (E.type == kEditText && E.flags.width > len) {
        for (int k = len; k < E.flags.width && col + k <= con_last_col(); ++k) {
            const std::uint8_t cell[4] = {' ', 0, E.attr, 0};
            con_write_cells(row, col + k, row, col + k, cell);
        }
        E.flags.width = len;
    }
    if (mode == 1) {
        E.pos = E.first;
        if (E.type == kEditNumber && units_pos() >= 0) {
            // E.first moves to the first digit or minus, so that Left cannot enter the blanks
            // before the number.
            for (int i = 0; i < E.point; ++i)
                if (E.text[static_cast<std::size_t>(i)] == '-' || (E.text[static_cast<std::size_t>(i)] >= '0' && E.text[static_cast<std::size_t>(i)] <= '9')) {
                    E.first = i;
                    break;
                }
            E.pos = units_pos();
            E.int_entry = true;
        }
        follow_cursor();
    }
    edit_redraw(0);
    if (mode == 1) edit_place_cursor();
    return width;
}

// A count of 0 redraws the whole window and the outer minus; a positive count redraws that many
// cells from the cursor on, clipped to the window.
void edit_redraw(int count) {
    if (E.win_width <= 0) return;
    if (E.sign_outside && count == 0 && E.col > 0) {
        const std::uint8_t minus[4] = {'-', 0, E.attr, 0};
        con_write_cells(E.row, E.col - 1, E.row, E.col - 1, minus);
    }
    int from = E.win_left, to = E.win_left + E.win_width;
    if (count > 0) {
        from = E.pos;
        if (from + count < to) to = from + count;
    }
    if (to > size()) to = size();
    // The mask reaches to the last nonblank or to the character before the cursor, whichever is
    // further right, so that blanks just typed are masked too.
    int mask_to = E.data_end;
    if (E.pos - 1 > mask_to) mask_to = E.pos - 1;
    for (int i = from; i < to; ++i) {
        if (i < E.win_left) continue;
        std::uint8_t c = static_cast<std::uint8_t>(E.text[static_cast<std::size_t>(i)]);
        if (E.flags.mask && E.type == kEditText && i <= mask_to && editable_at(i)) c = E.flags.mask;
        const std::uint8_t cell[4] = {c, 0, E.attr, 0};
        const int sc = E.col + (i - E.win_left);
        if (sc > con_last_col()) break;
        con_write_cells(E.row, sc, E.row, sc, cell);
    }
}

void edit_place_cursor() {
    int c = E.col + (E.pos - E.win_left);
    if (c > con_last_col()) c = con_last_col();
    con_goto(E.row, c);
}

// Returns the key, converted to the case that the template or flags ask for, or -1 when the
// position refuses it. It has to run before edit_key, which stores the character without a test of
// its own.
int edit_char_allowed(int key) {
    if (size() == 0) return -1;
    const bool number = is_number();
    if (number && (key == set_state.set_point || key == '.' || key == ',')) return key;
    char t = E.tmpl.empty() ? (E.type == kEditLogical ? 'L' : 'X') : E.tmpl[static_cast<std::size_t>(E.pos)];
    const bool letter = edit_is_letter(key);
    int k = key;
    const bool text_flags = E.type == kEditText || E.type == kEditLogical;
    if (letter) {
        // Case is converted before the class test below, so "y" at a Y position becomes "Y" and is
        // accepted.
        if (t == '!' || t == 'Y' || (text_flags && E.flags.f[2] == '!')) k = cp_upper(static_cast<std::uint8_t>(k));
        else if (t == '&' || (text_flags && E.flags.f[0] == '&')) k = cp_lower(static_cast<std::uint8_t>(k));
    }
    const bool digit = k >= '0' && k <= '9';
    const bool sign = k == '-' || k == '+';
    if (text_flags && E.flags.f[7] == 'A' && t != '#' && t != '9') t = 'A';
    bool ok;
    switch (t) {
    case '#': ok = digit || sign || k == ' ' || k == '.'; break;
    case '9': ok = digit || (sign && number); break;
    case 'A': ok = letter; break;
    case 'L': case '&': ok = k != 0 && std::strchr("TFYSNtfysn", k) != nullptr; break;
    case 'Y': ok = k == 'Y' || k == 'N' || k == 'S'; break;
    case 'N': ok = letter || digit; break;
    default: ok = true; break;
    }
    if (!ok) {
        ring();
        return -1;
    }
    return k;
}

// Returns true when the field is filled to its end and SET CONFIRM is off, telling the caller that
// it can be left.
bool edit_key(int key) {
    if (size() == 0) return false;
    const char c = static_cast<char>(key);
    E.changed = true;
    const bool first_key = !E.typed;
    E.typed = true;
    if (is_number()) {
        const int units = units_pos();
        const bool point_key = key == set_state.set_point || key == '.' || key == ',';
        // A first digit at the units position replaces the number: with 123 shown, 5 gives 5, not
        // 1235. If the cursor was moved elsewhere beforehand, the old number is kept for
        // correction, unless the key is a point.
        if (first_key && (E.pos == units || point_key)) number_clear();
        if (point_key) {
            if (E.has_dec) {
                // The point ends integer entry: after 12 it jumps to the first decimal, where
                // digits are placed at the cursor instead of shifted in.
                E.pos = next_editable(E.point);
                E.int_entry = false;
            }
            after_change();
            return false;
        }
        if (c == '-' || c == '+') {
            int_sign(c == '-');
            find_data_end();
            edit_redraw(0);
            edit_place_cursor();
            return false;
        }
        if (E.int_entry && units >= 0) {
            int_digit(c);
            after_change();
            // E.first is 0 once the digits or their minus reach the left edge. With decimals the
            // field stays open, since those are still to be typed.
            return !E.has_dec && E.first == 0 && !confirm_on();
        }
    } else if (first_key && E.flags.f[9] == 'K' && E.pos == E.first) {
        blank_from(E.first);
    }
    // Ordinary typing at the cursor.
    if (E.pos != E.last) {
        if (editors.edit_insert) {
            int s, e;
            run_of(E.pos, s, e);
            // Works from the end backwards, and the last character of the run drops out: X typed
            // on the B of "ABCD" gives "AXBC".
            for (int k = e; k > E.pos; --k) E.text[static_cast<std::size_t>(k)] = E.text[static_cast<std::size_t>(k - 1)];
        }
        E.text[static_cast<std::size_t>(E.pos)] = c;
        const int n = next_editable(E.pos);
        if (n >= 0) E.pos = n;
        after_change();
        return false;
    }
    // On the last position the character overwrites, even in insert mode, and the cursor stays
    // there.
    E.text[static_cast<std::size_t>(E.pos)] = c;
    find_data_end();
    edit_redraw(0);
    edit_place_cursor();
    ring();
    return !confirm_on();
}

EditOp edit_control_key(int scan) {
    switch (scan) {
    case 75: case 31: return kOpLeft;
    case 77: case 32: return kOpRight;
    case 71: return kOpHome;
    case 79: return kOpEnd;
    case 115: case 30: return kOpWordLeft;
    case 116: case 33: return kOpWordRight;
    case 83: case 34: return kOpDelete;
    case 14: case 35: return kOpBackspace;
    case 20: return kOpDeleteWord;
    case 21: return kOpClearEnd;
    case 37: return kOpClearField;
    case 82: case 47: return kOpInsert;
    default: return kOpNone;
    }
}

// Returns true when the operation went through the change path, false for moves, the insert switch
// and refused deletions.
bool edit_operation(EditOp op) {
    if (op == kOpInsert) {
        editors.edit_insert = !editors.edit_insert;
        return false;
    }
    if (size() == 0) return false;
    E.moved = true;
    const bool number = is_number();
    switch (op) {
    case kOpLeft: {
        const int p = prev_editable(E.pos);
        if (p >= 0 && p >= E.first) E.pos = p;
        if (number && E.pos < E.point) E.int_entry = true;
        after_move();
        return false;
    }
    case kOpRight: {
        const int n = next_editable(E.pos);
        if (n >= 0) E.pos = n;
        if (number && E.pos > E.point) E.int_entry = false;
        after_move();
        return false;
    }
    case kOpHome:
        if (number && units_pos() >= 0) {
            E.pos = units_pos();
            E.int_entry = true;
        } else {
            E.pos = E.first;
        }
        E.win_left = 0;
        follow_cursor();
        edit_redraw(0);
        edit_place_cursor();
        return false;
    case kOpEnd: {
        // "ABC" in ten columns has data_end 2, so End goes to 3; a blank field goes to its first
        // position, a full one to its last.
        int p = E.data_end < 0 ? E.first : next_editable(E.data_end);
        if (p < 0) p = E.last;
        E.pos = p;
        if (number) E.int_entry = E.pos < E.point;
        after_move();
        return false;
    }
    case kOpWordLeft: {
        int p = E.pos;
        while (editable_at(p - 1) && p - 1 >= E.first && E.text[static_cast<std::size_t>(p - 1)] == ' ') --p;
        while (editable_at(p - 1) && p - 1 >= E.first && is_word_char(E.text[static_cast<std::size_t>(p - 1)])) --p;
        // A character below '0', such as a comma, is neither blank nor word character; one step
        // across it keeps the move from sticking there.
        if (p == E.pos && editable_at(p - 1) && p - 1 >= E.first) --p;
        E.pos = p;
        if (number) E.int_entry = E.pos < E.point;
        after_move();
        return false;
    }
    case kOpWordRight: {
        int p = E.pos;
        while (editable_at(p + 1) && E.text[static_cast<std::size_t>(p)] != ' ') ++p;
        while (editable_at(p + 1) && E.text[static_cast<std::size_t>(p)] == ' ') ++p;
        E.pos = p;
        if (number) E.int_entry = E.pos < E.point;
        after_move();
        return false;
    }
    case kOpDelete:
        if (number && E.pos < E.point) int_delete_at(E.pos);
        else if (editable_at(E.pos)) close_up(E.pos, 1);
        after_change();
        return true;
    case kOpBackspace:
        if (number && E.pos < E.point) {
            // In integer entry the cursor rests on the last digit typed, so Backspace removes the
            // digit under it, not the one before.
            int_delete_at(E.pos);
        } else {
            const int p = prev_editable(E.pos);
            if (p < 0 || E.pos <= E.first) return false;
            E.pos = p;
            // From the first decimal Backspace only steps back into the integer part; nothing is
            // deleted by that press.
            if (number && p < E.point) {
                E.int_entry = true;
                after_move();
                return false;
            }
            close_up(p, 1);
        }
        after_change();
        return true;
    case kOpDeleteWord: {
        if (number && E.int_entry) return false;
        int s, e;
        run_of(E.pos, s, e);
        int p = E.pos;
        while (p <= e && E.text[static_cast<std::size_t>(p)] != ' ') ++p;
        while (p <= e && E.text[static_cast<std::size_t>(p)] == ' ') ++p;
        if (p > E.pos) close_up(E.pos, p - E.pos);
        after_change();
        return true;
    }
    case kOpClearEnd:
        if (number) number_clear();
        else blank_from(E.pos);
        after_change();
        return true;
    case kOpClearField:
        E.pos = E.first;
        E.win_left = 0;
        // Comes after the cursor reset because number_clear moves the cursor on to the units
        // position.
        clear_field();
        after_change();
        return true;
    default:
        return false;
    }
}

// Returns 0 when nothing was changed, with `out` left as it was, 1 when the member of `out` for
// the type is filled, and 2 when the text is not a valid date.
int edit_exit_convert(int type, int length, EditValue& out) {
    if (!E.changed) return 0;
    E.changed = false;
    const int t = type >= 1 && type <= 3 ? kEditNumber : type;
    switch (t) {
    case kEditNumber: {
        std::string s;
        for (int i = 0; i < size(); ++i) {
            const char tc = E.tmpl.empty() ? '9' : E.tmpl[static_cast<std::size_t>(i)];
            const char c = E.text[static_cast<std::size_t>(i)];
            // The point comes from the template, so scan_number gets '.' whatever the field shows:
            // "1,234.50" is passed as "1234.50".
            if (tc == '.') s += '.';
            else if (tc == ',') {
                // The minus can stand on a comma's position, as in " -123"; skipping it with the
                // separators would lose the sign.
                if (c == '-') s += c;
            } else if (c != ' ') {
                s += c;
            }
        }
        if (E.sign_outside) s.insert(0, 1, '-');
        double v = 0;
        scan_number(s.data(), s.size(), '.', &v);
        out.number = v;
        return 1;
    }
    case kEditText: {
        std::string s;
        // The R flag leaves the literals out: template "999-999" with text "555-123" gives
        // "555123".
        if (E.flags.f[5] == 'R' && !E.tmpl.empty()) {
            for (int i = 0; i < size(); ++i)
                if (editable_at(i)) s += E.text[static_cast<std::size_t>(i)];
        } else {
            s = E.text;
        }
        if (length >= 0 && static_cast<int>(s.size()) > length) s.resize(static_cast<std::size_t>(length));
        out.text = s;
        return 1;
    }
    case kEditLogical: {
        const char c = E.text.empty() ? ' ' : cp_upper(E.text[0]);
        // Anything but F or N counts as true, a blank included.
        out.logical = !(c == 'F' || c == 'N');
        return 1;
    }
    default: {
        // text_to_date is given the E flag's format through the global SET values, so both are put
        // back right after the call, before either return.
        const std::uint8_t saved_date = set_state.b[SET_DATE];
        const char saved_mark = set_state.set_mark;
        if (E.flags.f[0] == 'E') {
            set_state.b[SET_DATE] = DATE_BRITISH;
            set_state.set_mark = '/';
        }
        const bool ok = text_to_date(E.text.data(), E.text.size(), out.date);
        set_state.b[SET_DATE] = saved_date;
        set_state.set_mark = saved_mark;
        if (ok) return 1;
        if (set_state.on(SET_SCOREBOARD)) {
            scoreboard_message("Invalid Date", 60, true);
            editors.edit_message_shown = true;
        }
        return 2;
    }
    }
}

// Builds the whole row in one buffer, so that blanks overwrite what a longer earlier message left;
// text past the right edge is cut. The cursor and attribute are put back because a message can
// appear in the middle of an edit.
void scoreboard_message(const char* text, int column, bool only_scoreboard) {
    if (only_scoreboard && !set_state.on(SET_SCOREBOARD)) return;
    const int width = con_last_col() + 1;
    if (column > con_last_col()) column = con_last_col();
    if (column < 0) column = 0;
    std::vector<std::uint8_t> cells(static_cast<std::size_t>(width) * 4, 0);
    for (int c = 0; c < width; ++c) {
        cells[static_cast<std::size_t>(c) * 4] = ' ';
        cells[static_cast<std::size_t>(c) * 4 + 2] = color_set.scoreboard;
    }
    const std::size_t n = std::strlen(text);
    for (std::size_t k = 0; k < n && column + static_cast<int>(k) < width; ++k)
        cells[(static_cast<std::size_t>(column) + k) * 4] = static_cast<std::uint8_t>(text[k]);
    const int row = con_row(), col = con_col();
    const std::uint8_t attr = con_attr();
    con_write_cells(0, 0, 0, width - 1, cells.data());
    con_set_attr(attr);
    con_goto(row, col);
}

}  // namespace vok
