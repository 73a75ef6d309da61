// The debugger's source window (see source_viewer.h and debug_windows.h).
#include "runtime/debugger/source_viewer.h"

#include <algorithm>
#include <cstring>

#include "platform/code_placement.h"
#include "runtime/debugger/breakpoints.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_search.h"
#include "runtime/debugger/text_ui.h"

namespace vok {

// The functions below work on this one object through V. The file line in the window's top row is
// not stored: it is V.line - V.row, so whatever changes one of the two without the other scrolls
// the window.
KdbViewer kdb_viewer;

namespace {

KdbViewer& V = kdb_viewer;

// Keys of the window: control characters, and extended keys by their scan codes.
enum : std::uint8_t {
    A_CTRL_A = 1, A_CTRL_C = 3, A_CTRL_D = 4, A_CTRL_E = 5, A_CTRL_F = 6, A_BS = 8, A_TAB = 9,
    A_CTRL_J = 10, A_CTRL_L = 12, A_ENTER = 13, A_CTRL_Q = 17, A_CTRL_R = 18, A_CTRL_S = 19,
    A_CTRL_X = 24, A_CTRL_Z = 26, A_ESC = 27,
};
enum : std::uint8_t {
    S_HOME = 0x47, S_UP = 0x48, S_PGUP = 0x49, S_LEFT = 0x4B, S_RIGHT = 0x4D, S_END = 0x4F,
    S_DOWN = 0x50, S_PGDN = 0x51, S_CTRL_LEFT = 0x73, S_CTRL_RIGHT = 0x74, S_CTRL_END = 0x75,
    S_CTRL_PGDN = 0x76, S_CTRL_HOME = 0x77, S_CTRL_PGUP = 0x84,
    // Letters after Ctrl+Q, by scan code.
    S_Q_R = 0x13, S_Q_C = 0x2E, S_Q_P = 0x19, S_Q_G = 0x22, S_Q_J = 0x24, S_Q_F = 0x21,
};

// The pointers are taken from kdb_host again at each call, and LineCache::open copies the struct,
// so a cache opened earlier keeps the functions it was given.
const SourceIo& host_io() {
    static SourceIo io;
    io.read = kdb_host->file_read;
    io.seek = kdb_host->file_seek;
    return io;
}

// A colon counts too, so a name such as "c:main" gets no source directory in front.
bool has_directory(const std::string& name) {
    return name.find_first_of(":\\/") != std::string::npos;
}

bool file_exists(const std::string& name) {
    int h = kdb_host->file_open(name.c_str());
    if (h < 0) return false;
    kdb_host->file_close(h);
    return true;
}

// Setting the handle to -1 makes a second call do nothing, so callers need not check whether a
// file is open.
void close_file() {
    if (V.handle >= 0) kdb_host->file_close(V.handle);
    V.handle = -1;
}

// The shown text of a line ("" past the end of the file).
std::string text_of(std::uint32_t n) {
    std::uint32_t top = V.line - static_cast<std::uint32_t>(V.row);
    // Passing the top row's line as keep lets the cache start a new window there when it can, so
    // painting the rows downwards does not push the upper ones out. For a line above the top there
    // is nothing to keep, hence 0.
    if (!V.cache.load(n, n >= top ? top : 0)) return {};
    return line_text(V.cache.raw_line(n));
}

// Asking is not free of effect: load may move the cache's window to the line.
bool line_exists(std::uint32_t n) { return V.cache.load(n, V.line - static_cast<std::uint32_t>(V.row)); }

// After the last character of a line (trailing blanks do not count).
int line_end(std::uint32_t n) {
    std::string t = text_of(n);
    std::size_t e = t.find_last_not_of(' ');
    // "ab  " gives 2; an empty or all-blank line gives 0.
    return e == std::string::npos ? 0 : static_cast<int>(e) + 1;
}

// Everything from '0' up is part of a word, including ':', '_' and, through the unsigned cast,
// bytes from 0x80 on. Blanks, '(', ',' and '.' separate words.
bool is_word(char c) { return static_cast<unsigned char>(c) >= '0'; }

// Keeps the cursor column inside the shown columns, moving them sideways by 7.
void follow_column() {
    int cols = kdb_view_cols();
    // Column 250 is allowed, one past the last character a line can show. With 78 columns, offset
    // 0 and cursor column 80, one step to offset 7 is enough, as 80 is below 85. The rightward
    // limit is 251 - 78 = 173, which still shows column 250.
    V.col = std::clamp(V.col, 0, kSourceLineText);
    while (V.col < V.offset) V.offset = std::max(0, V.offset - kKdbSideScroll);
    while (V.col >= V.offset + cols) V.offset = std::min(V.offset + kKdbSideScroll, kSourceLineText + 1 - cols);
    if (V.offset < 0) V.offset = 0;
}

void paint_row(int r) {
    std::uint32_t top = V.line - static_cast<std::uint32_t>(V.row);
    std::uint32_t n = top + static_cast<std::uint32_t>(r);
    int cols = kdb_view_cols();
    // The row starts as blanks over the full width, so a short line or a row past the end of the
    // file overwrites what stood there before.
    std::string shown(static_cast<std::size_t>(cols), ' ');
    std::uint8_t colour = kdb_colour(KC_SOURCE);
    if (V.cache.load(n, top)) {
        std::string t = line_text(V.cache.raw_line(n));
        for (int c = 0; c < cols && V.offset + c < static_cast<int>(t.size()); ++c) shown[c] = t[V.offset + c];
        if (kdb_is_breakpoint(V.key.c_str(), n)) colour = kdb_colour(KC_BREAKPOINT);
        // A breakpoint under the cursor bar must still be recognisable, so its colour has bits 4
        // to 6 flipped (0x4F becomes 0x3F) instead of giving way to the plain bar colour.
        if (n == V.line)
            colour = colour == kdb_colour(KC_BREAKPOINT) ? static_cast<std::uint8_t>(colour ^ 0x70) : kdb_colour(KC_CURSOR_BAR);
    }
    kdb_write_n_at(kdb_screen.src_top + r, kdb_screen.src_left, colour, shown.data(), shown.size());
}

void line_up() {
    if (V.line <= 1) return;
    --V.line;
    if (V.row > 0 && !(V.scroll && V.line >= static_cast<std::uint32_t>(V.row))) --V.row;
}

void line_down() {
    if (!line_exists(V.line + 1)) return;
    ++V.line;
    // On the bottom row, or in scroll mode, the row stays while the line grows, which moves the
    // text up under the bar.
    if (V.row < kdb_view_rows() - 1 && !V.scroll) ++V.row;
}

void page(int direction) {
    int rows = kdb_view_rows();
    for (int i = 0; i < rows; ++i) {
        if (direction < 0 && V.line > 1) --V.line;
        else if (direction > 0 && line_exists(V.line + 1)) ++V.line;
    }
    V.row = std::min<int>(V.row, static_cast<int>(V.line) - 1);
}

void word_left() {
    std::string t = text_of(V.line);
    // The cursor may stand beyond the text, so the column is cut to its length before t[c - 1] is
    // read. In "foo bar", column 5 goes to 4, and column 4 goes over the blank to 0.
    int c = std::min<int>(V.col, static_cast<int>(t.size()));
    while (c > 0 && !is_word(t[c - 1])) --c;
    while (c > 0 && is_word(t[c - 1])) --c;
    V.col = c;
}

void word_right() {
    std::string t = text_of(V.line);
    // The end leaves out trailing blanks and is at most the text's length, so the loops below stay
    // inside t. In "foo bar", column 1 goes to 4, column 4 goes to 7, and from 7 the next line is
    // tried.
    int end = line_end(V.line);
    int c = V.col;
    if (c >= end) {
        // At the end of a line: the first word of the next one.
        if (!line_exists(V.line + 1)) return;
        line_down();
        t = text_of(V.line);
        end = line_end(V.line);
        c = 0;
        while (c < end && !is_word(t[c])) ++c;
        V.col = c;
        return;
    }
    while (c < end && is_word(t[c])) ++c;
    while (c < end && !is_word(t[c])) ++c;
    V.col = c;
}

void to_last_line() { kdb_view_goto(V.cache.last_line()); }

void ctrl_q() {
    kdb_wait_key();
    // The second key is told by its scan code, not its character. The goto cases do not draw;
    // kdb_view_key does that after this returns.
    switch (kdb_ui.key_scan) {
    case S_Q_R: kdb_view_goto(1); break;
    case S_Q_C: to_last_line(); break;
    case S_Q_P:
        if (kdb_stop.line != kKdbNoLine) kdb_view_open(kdb_stop.source, kdb_stop.line);
        break;
    case S_Q_G:
    case S_Q_J: kdb_view_goto_line(); break;
    case S_Q_F: kdb_view_find(); break;
    default: break;
    }
}

// Reads the key that ended the last prompt, so it must be called before anything else waits for a
// key.
bool ended_with_esc() { return kdb_ui.key_ascii == A_ESC; }

KdbPromptColours prompt_colours() {
    return {kdb_colour(KC_PROMPT_FRAME), kdb_colour(KC_PROMPT_TEXT), kdb_colour(KC_PROMPT_FIELD)};
}

// A text prompt across the window's width: false after Esc.
bool text_prompt(const char* prompt, std::string& value, int limit) {
    // The limit must not exceed kKdbPromptText, as the prompt edits the text in this buffer. A
    // longer value is cut to the limit first.
    char buf[kKdbPromptText + 1];
    std::size_t n = std::min<std::size_t>(value.size(), static_cast<std::size_t>(limit));
    std::memcpy(buf, value.data(), n);
    buf[n] = 0;
    kdb_prompt(kdb_prompt_row(), kdb_screen.src_left - 1, kdb_screen.src_right + 1, prompt, buf, limit,
               prompt_colours(), kFrameSingle, 'C');
    // After Esc the caller's value is left as it was.
    if (ended_with_esc()) return false;
    value = buf;
    return true;
}

// Searches from the cursor by the search text and options.
void find_next() {
    // The search itself does not change V.line, but reading other lines moves the cache; the saved
    // position is needed when nothing is found.
    std::uint32_t start = V.line;
    int start_row = V.row;
    int start_col = V.col;
    std::uint32_t n = V.line;
    // Repeating a search must not find the same place again. With the cursor on a hit at column 8,
    // forward starts at 9 and backward takes matches that end at or before 8. The shown text is
    // searched, with tabs already widened, so the position found is directly a cursor column.
    int pos = V.backward ? kdb_find_backward(text_of(n), V.search, V.col, V.ignore_case)
                         : kdb_find_forward(text_of(n), V.search, V.col + 1, V.ignore_case);
    while (pos < 0) {
        if (V.backward) {
            if (n <= 1) break;
            --n;
            std::string t = text_of(n);
            pos = kdb_find_backward(t, V.search, static_cast<int>(t.size()), V.ignore_case);
        } else {
            if (!line_exists(n + 1)) break;
            ++n;
            pos = kdb_find_forward(text_of(n), V.search, 0, V.ignore_case);
        }
    }
    if (pos < 0) {
        kdb_view_goto(start);
        // kdb_view_goto may choose another row even for an unchanged line: with 20 rows and the
        // cursor on row 19 it picks row 3. The old row is therefore put back after it.
        V.row = std::min<int>(start_row, static_cast<int>(start) - 1);
        V.col = start_col;
        kdb_view_draw();
        kdb_message("String not Found...");
        return;
    }
    kdb_view_goto(n);
    V.col = pos;
    follow_column();
    kdb_view_draw();
}

// Opens the file of a running source name (or a name File Open completed).
void open_file(const std::string& key, const std::string& completed) {
    // The old handle is closed before V.handle is overwritten, or it would be lost. The names are
    // set even if opening fails, so kdb_view_open does not try the same source again each time.
    close_file();
    V.key = key;
    V.file = completed;
    V.line = 1;
    V.row = 0;
    V.col = 0;
    V.offset = 0;
    V.handle = kdb_host->file_open(completed.c_str());
    if (V.handle < 0) {
        V.handle = -1;
        V.size = 0;
        // The cache must be reopened without a file here, otherwise it would go on showing lines
        // of the previous one.
        V.cache.open(host_io(), -1, 0);
        kdb_draw_status_line();
        kdb_message("File not Found...");
        return;
    }
    // Seeking to the end (whence 2) yields the size, which the cache needs to tell when its window
    // reaches the file's end.
    V.size = kdb_host->file_seek(V.handle, 2, 0);
    if (V.size < 0) V.size = 0;
    V.cache.open(host_io(), V.handle, V.size);
    kdb_draw_status_line();
}

}  // namespace

// --- names ---------------------------------------------------------------------------------

bool kdb_find_source(std::string& name, const char* ext) {
    // No separator is added here: V.dir is stored with one at its end.
    std::string full = has_directory(name) ? name : V.dir + name;
    // A full name over the limit leaves the caller's name untouched, without the directory.
    if (static_cast<int>(full.size()) > kKdbSourceNameMax) return false;
    name = full;
    std::size_t dot = name.rfind('.');
    // "main.c" counts as having an extension, as 4 + 3 >= 6. "main.prg" does not, as 7 < 8, so ext
    // is tried behind it and the name stays whole if no such file exists. The search for a
    // separator after the dot keeps "../x" from counting.
    if (dot != std::string::npos && dot + 3 >= name.size() && name.find_first_of("\\/:", dot) == std::string::npos)
        return false;
    std::size_t ext_len = ext ? std::strlen(ext) : 0;
    if (static_cast<int>(name.size() + ext_len) > kKdbSourceNameMax) return false;
    // With an empty ext the call only puts the directory in front, which is what kdb_view_open
    // uses it for.
    if (ext_len == 0) return false;
    if (file_exists(name + ext)) {
        name += ext;
        return false;
    }
    return true;
}

// --- geometry and placement ------------------------------------------------------------------

int kdb_view_rows() { return std::max(1, kdb_screen.src_bottom - kdb_screen.src_top + 1); }
// At least 1, so that the row buffer and the clamps built on these sizes stay valid in a rectangle
// with no room.
int kdb_view_cols() { return std::max(1, kdb_screen.src_right - kdb_screen.src_left + 1); }

int kdb_prompt_row() {
    int cursor = kdb_screen.src_top + V.row;
    // In the upper half the box goes just below the cursor, in the lower half 4 rows above it, so
    // the cursor line stays visible. With 20 rows from screen row 1, cursor row 5 gives 7 and
    // cursor row 15 gives 12.
    return V.row < kdb_view_rows() / 2 ? cursor + 1 : std::max(kdb_screen.top, cursor - 4);
}

int kdb_number_prompt_left() {
    int left = kdb_screen.src_left + V.col - V.offset;
    // The number box spans left to left + 15, so its left column is at most right - 15: with a
    // right edge of 79 that is 64.
    return std::max(kdb_screen.left, std::min(left, kdb_screen.right - 15));
}

void kdb_view_goto(std::uint32_t target) {
    if (target < 1) target = 1;
    // Stepping stops at the last line of the file.
    if (!V.cache.load(target, 0)) target = std::max<std::uint32_t>(1, V.cache.last_line());
    int rows = kdb_view_rows();
    long row = static_cast<long>(V.row) + (static_cast<long>(target) - static_cast<long>(V.line));
    if (row < 0 || row >= rows - 2) row = std::min(3, rows - 1);
    V.line = target;
    V.row = static_cast<int>(std::min<long>(row, static_cast<long>(target) - 1));
}

// --- what the screen calls ---------------------------------------------------------------

void kdb_view_open(const char* source, std::uint32_t line) {
    std::string key = source ? source : "";
    // An empty V.file forces a reopening even for the same source; other functions here clear it
    // for that purpose.
    if (V.file.empty() || !kdb_same_source(V.key.c_str(), key.c_str())) {
        std::string completed = key;
        kdb_find_source(completed, "");
        open_file(key, completed);
    }
    kdb_view_goto(line);
    // The offset must be settled before drawing, since paint_row cuts the text by it.
    follow_column();
    kdb_view_draw();
}

void kdb_view_draw() {
    for (int r = 0; r < kdb_view_rows(); ++r) paint_row(r);
}

void kdb_view_place_cursor() {
    kdb_host->set_pos(kdb_screen.src_top + V.row, kdb_screen.src_left + V.col - V.offset);
}

// The pointer is into V.file and does not outlast a change of that name.
const char* kdb_view_file() { return V.file.c_str(); }
std::uint32_t kdb_view_line() { return V.line; }
int kdb_view_col() { return V.col; }
// This is the cursor's row within the window, not a line number; kdb_view_resume takes it back as
// its top.
long kdb_view_top() { return V.row; }

void kdb_view_resume(const char* source, std::uint32_t line, long top, int col) {
    // The cleared name makes kdb_view_open open the file afresh. That call places the cursor by
    // its own rules, so the given row and column are set after it.
    V.file.clear();
    V.offset = 0;
    kdb_view_open(source, line);
    // The window may have fewer rows than when the row was noted, and the line may have been cut
    // to the file's last, so the row is limited by both. Neither limit falls below 0, as clamp
    // requires.
    V.row = static_cast<int>(std::clamp<long>(top, 0, std::min<long>(kdb_view_rows() - 1, static_cast<long>(V.line) - 1)));
    V.col = col;
    follow_column();
    kdb_view_draw();
}

void kdb_view_scroll_mode(bool on) { V.scroll = on; }

void kdb_view_key() {
    std::uint8_t a = kdb_ui.key_ascii;
    std::uint8_t s = kdb_ui.key_scan;
    // An ASCII value of 0 marks an extended key, told by its scan code. Keys not handled return
    // without redrawing; the other moves change only V and share the column check and drawing at
    // the end.
    if (a == 0) {
        switch (s) {
        case S_UP: line_up(); break;
        case S_DOWN: line_down(); break;
        case S_PGUP: page(-1); break;
        case S_PGDN: page(1); break;
        case S_LEFT:
            // At column 0 the cursor goes to the end of the line above. Moving right has no
            // counterpart: it runs on past the text up to column 250.
            if (V.col > 0) --V.col;
            else if (V.line > 1) { line_up(); V.col = line_end(V.line); }
            break;
        case S_RIGHT: V.col = std::min(V.col + 1, kSourceLineText); break;
        case S_CTRL_LEFT: word_left(); break;
        case S_CTRL_RIGHT: word_right(); break;
        case S_HOME: V.col = 0; break;
        case S_END: V.col = line_end(V.line); break;
        case S_CTRL_HOME:
            // Subtracting the row gives the line in the window's top row.
            V.line -= static_cast<std::uint32_t>(V.row);
            V.row = 0;
            V.col = 0;
            break;
        case S_CTRL_END:
            // Line and row grow together, so the window stands still; in a file shorter than the
            // window the cursor stops at its last line.
            while (V.row < kdb_view_rows() - 1 && line_exists(V.line + 1)) {
                ++V.line;
                ++V.row;
            }
            V.col = line_end(V.line);
            break;
        case S_CTRL_PGUP: kdb_view_goto(1); break;
        case S_CTRL_PGDN: to_last_line(); break;
        default: return;
        }
    } else {
        switch (a) {
        case A_CTRL_E: line_up(); break;
        case A_ENTER:
        case A_CTRL_X: line_down(); break;
        case A_CTRL_R: page(-1); break;
        case A_CTRL_C: page(1); break;
        case A_CTRL_S:
        case A_BS:
            if (V.col > 0) --V.col;
            else if (V.line > 1) { line_up(); V.col = line_end(V.line); }
            break;
        case A_CTRL_D: V.col = std::min(V.col + 1, kSourceLineText); break;
        case A_TAB: V.col = std::min(V.col + kSourceTabWidth, kSourceLineText); break;
        case A_CTRL_A: word_left(); break;
        case A_CTRL_F: word_right(); break;
        // This command and the next do their own drawing, so they return at once.
        case A_CTRL_J: kdb_view_goto_line(); return;
        case A_CTRL_L: kdb_view_find_next(); return;
        case A_CTRL_Z: V.scroll = !V.scroll; break;
        case A_CTRL_Q: ctrl_q(); break;
        default: return;
        }
    }
    follow_column();
    kdb_view_draw();
}

// --- menu commands ---------------------------------------------------------------------

void kdb_view_file_open() {
    std::string name = V.file;
    // Esc also gives up the file shown.
    if (!text_prompt("File to open:", name, kKdbPromptText)) {
        // The next stop opens the running source again.
        close_file();
        V.file.clear();
        return;
    }
    std::string key = name;
    std::string completed = name;
    // For "main" with directory "src/", src/main.prj is tried first and src/main.prg only if that
    // is missing. If the second exists, the breakpoint key becomes "main.prg": the directory's 4
    // characters are dropped.
    if (kdb_find_source(completed, ".prj")) kdb_find_source(completed = name, ".prg");
    // Breakpoints carry the name without the source directory in front.
    if (!has_directory(key) && completed.size() > V.dir.size()) key = completed.substr(V.dir.size());
    else key = completed;
    open_file(key, completed);
    kdb_view_goto(1);
    kdb_view_draw();
}

void kdb_view_directory() {
    std::string dir = V.dir;
    if (!text_prompt("Source Directory:", dir, kKdbDirMax)) return;
    // An empty entry means no source directory.
    if (!dir.empty() && dir.find_last_of("\\/:") != dir.size() - 1) dir += '/';
    for (char& c : dir)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    V.dir = dir;
    // The same source name may now mean another file, so the shown one is forgotten and the stop
    // line's source is looked up again.
    V.file.clear();
    if (kdb_stop.line != kKdbNoLine) kdb_view_open(kdb_stop.source, kdb_stop.line);
}

void kdb_view_find() {
    std::string text;
    if (!text_prompt("Search for:", text, kKdbPromptText) || text.empty()) return;
    std::string options = V.options;
    if (!text_prompt("Opcoes [BI] (Back Ignore-case) : ", options, kKdbOptionsMax)) return;
    // Raised to capitals first, so "bi" works like "BI". The search settings are stored only after
    // both prompts, so Esc in either leaves the previous search ready for repeating.
    for (char& c : options)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    V.search = text;
    V.options = options;
    V.backward = options.find('B') != std::string::npos;
    V.ignore_case = options.find('I') != std::string::npos;
    find_next();
}

void kdb_view_find_next() { find_next(); }

void kdb_view_goto_line() {
    int left = kdb_number_prompt_left();
    double n = kdb_prompt(kdb_prompt_row(), left, left + 15, "Goto Line:", V.number_text, kKdbGotoDigits,
                          prompt_colours(), kFrameSingle, 'N');
    if (ended_with_esc()) return;
    // The value is limited before the conversion, because converting a double outside the 32-bit
    // range is undefined.
    kdb_view_goto(n < 1 ? 1 : n > 4e9 ? 4000000000u : static_cast<std::uint32_t>(n));
    follow_column();
    kdb_view_draw();
}

void kdb_bp_toggle() {
    if (V.file.empty()) return;
    if (kdb_is_breakpoint(V.key.c_str(), V.line)) {
        kdb_delete_breakpoint(V.key.c_str(), V.line);
    } else if (kdb_add_breakpoint(V.key.c_str(), V.line)) {
        kdb_message("Overflow Breakpoints...");
    }
    paint_row(V.row);
}

void kdb_bp_clear() {
    kdb_clear_breakpoints();
    // Any visible row may have shown a breakpoint, so the whole window is drawn.
    kdb_view_draw();
}

// Closes the file and forgets the search and number texts, while the source directory and scroll
// mode stay. The cleared file name makes the next kdb_view_open open its source again.
VOK_SELDOM void kdb_view_release() {
    close_file();
    V.file.clear();
    V.search.clear();
    V.options.clear();
    V.backward = V.ignore_case = false;
    V.number_text[0] = 0;
}

// --- the message box ---------------------------------------------------------------------

void kdb_message(const char* text) {
    int row = kdb_screen.status_row;
    int left = kdb_screen.left;
    int right = kdb_screen.right;
    void* saved = kdb_save_box(row, left, row, right);
    // The cursor position is read before the box is drawn, so that it can be restored after the
    // key.
    std::uint8_t r = *kdb_host->cur_row, c = *kdb_host->cur_col;
    // The message stands alone on the line, the rest of which is blank until the key.
    kdb_host->blank_box(row, left + 1, row, right - 1, kdb_colour(KC_TITLE));
    kdb_write_at(row, left + 1, kdb_colour(KC_TITLE), text);
    kdb_host->beep(*kdb_host->bell_frequency, *kdb_host->bell_duration);
    kdb_wait_key();
    kdb_clear_key();
    kdb_restore_box(row, left, row, right, saved);
    kdb_host->set_pos(r, c);
    kdb_sync_cursor();
}

void kdb_viewer_reset() {
    if (kdb_host && V.handle >= 0) kdb_host->file_close(V.handle);
    // The object is destroyed and built again in the same place, so V and kdb_viewer still refer
    // to it. The handle is closed first, because KdbViewer has no destructor of its own to do it.
    V.~KdbViewer();
    new (&V) KdbViewer();
}

}  // namespace vok
