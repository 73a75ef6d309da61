// The screen model and its drawing calls: the two screen buffers, the teletype writer,
// boxes and cell reads and writes, handing the model to the presenter, and screen dumps.
#include "platform/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/glyphs_cp860.h"
#include "platform/rt_error.h"

namespace vok {

ConState con_state = [] {
    ConState s{};
    s.last_row = kConRows - 1;
    s.last_col = kConDefaultCols - 1;
    s.attr = kConStartAttr;
    return s;
}();

namespace {

// The presenter in use and the screen dumps of the run.
struct ConsoleLocal {
    ConPresenter* presenter = nullptr;
    std::int64_t last_present = 0;
    int dumps = 0;  // dumps written to the VOK_SCREEN file in this run
    ConOutputFailure output_failure = nullptr;
    int output_error = 0;      // errno of the first failed output write
    int failed_fd = -1;        // the descriptor whose write failed: no more writes to it
    bool screen_failed = false;  // the VOK_SCREEN file failed: no more dumps
};
ConsoleLocal g;

// A terminal is redrawn at least this often while text is written without key reads, so
// that a long report still shows progress.
constexpr std::int64_t kPresentIntervalMs = 30;

ConBuffer& sel() { return con_state.buf[con_state.selected]; }


// Writes the shown buffer to the file named by VOK_SCREEN (created by the first dump of
// the run, appended to by later ones): a heading with the name and the cursor, the 25
// rows as text, and with VOK_SCREEN_ATTRS=1 the attributes as two hex digits per cell.
void dump_screen(const char* name) {
    const char* path = std::getenv("VOK_SCREEN");
    if (!path || !*path || g.screen_failed) return;
    std::FILE* f = std::fopen(path, g.dumps++ == 0 ? "w" : "a");
    const std::string what = std::string("the screen file \"") + path + "\"";
    if (!f) {
        g.screen_failed = true;
        con_output_failed(what.c_str(), errno);
        return;
    }
    const ConBuffer& b = con_state.buf[con_state.shown];
    std::fprintf(f, "--- %s cursor %d,%d ---\n", name, b.cur_row, b.cur_col);
    std::string text = con_screen_text(con_state.shown, true);
    std::fwrite(text.data(), 1, text.size(), f);
    const char* attrs = std::getenv("VOK_SCREEN_ATTRS");
    if (attrs && std::strcmp(attrs, "1") == 0) {
        std::fprintf(f, "--- %s attributes ---\n", name);
        for (int r = 0; r <= con_state.last_row; ++r) {
            for (int c = 0; c <= con_state.last_col; ++c) std::fprintf(f, "%02X", b.cells[r][c].attr & 0xFF);
            std::fputc('\n', f);
        }
    }
    const bool failed = std::ferror(f) != 0;
    const int err = errno;
    if (std::fclose(f) != 0 || failed) {
        g.screen_failed = true;
        con_output_failed(what.c_str(), failed ? err : errno);
    }
}

void blank_buffer(ConBuffer& b) {
    for (auto& row : b.cells)
        for (auto& c : row) c = ConCell{' ', 0, kConStartAttr};
    b.cur_row = b.cur_col = 0;
    b.cursor_visible = true;
    b.cursor_size = 25;
}

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A box clipped to the screen; false when nothing of it is on the screen.
bool clip(int& top, int& left, int& bottom, int& right) {
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom > con_state.last_row) bottom = con_state.last_row;
    if (right > con_state.last_col) right = con_state.last_col;
    return top <= bottom && left <= right;
}

// Scrolls a clipped box of the selected buffer up one row.
void box_up(int top, int left, int bottom, int right, std::uint16_t attr) {
    ConBuffer& b = sel();
    const int width = right - left + 1;
    if (con_state.selected == 0 && g.presenter && top == 0 && left == 0 &&
        bottom == con_state.last_row && right == con_state.last_col)
        g.presenter->row_scrolled_off(b.cells[0], con_state.last_col + 1);
    for (int r = top; r < bottom; ++r)
        std::memmove(&b.cells[r][left], &b.cells[r + 1][left], width * sizeof(ConCell));
    for (int c = left; c <= right; ++c) b.cells[bottom][c] = ConCell{' ', 0, attr};
}

void box_down(int top, int left, int bottom, int right, std::uint16_t attr) {
    ConBuffer& b = sel();
    const int width = right - left + 1;
    for (int r = bottom; r > top; --r)
        std::memmove(&b.cells[r][left], &b.cells[r - 1][left], width * sizeof(ConCell));
    for (int c = left; c <= right; ++c) b.cells[top][c] = ConCell{' ', 0, attr};
}

void box_clear(int top, int left, int bottom, int right, std::uint16_t attr) {
    ConBuffer& b = sel();
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) b.cells[r][c] = ConCell{' ', 0, attr};
}

void scroll_screen_up() { box_up(0, 0, con_state.last_row, con_state.last_col, kConStartAttr); }

// The row below, or a scroll when the cursor is on the last row.
void next_row() {
    if (con_state.row >= con_state.last_row)
        scroll_screen_up();
    else
        ++con_state.row;
}

// Writes one run of the teletype at (row, col): BEL takes no cell; cells off the screen
// are dropped. The buffer's own cursor ends behind the run.
void flush_run(const std::uint8_t* s, std::size_t n, int row, int col) {
    ConBuffer& b = sel();
    int c = col;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == 7) continue;
        if (row <= con_state.last_row && c <= con_state.last_col)
            b.cells[row][c] = ConCell{s[i], 0, con_state.attr};
        ++c;
    }
    if (n == 0) return;
    if (c > con_state.last_col) {
        if (row < con_state.last_row) {
            b.cur_row = static_cast<std::uint8_t>(row + 1);
            b.cur_col = 0;
        } else {
            b.cur_row = static_cast<std::uint8_t>(clampi(row, 0, con_state.last_row));
            b.cur_col = con_state.last_col;
        }
    } else {
        b.cur_row = static_cast<std::uint8_t>(clampi(row, 0, con_state.last_row));
        b.cur_col = static_cast<std::uint8_t>(c);
    }
}

void pace() {
    if (!g.presenter) return;
    std::int64_t now = clock_pacing_ms();
    if (now - g.last_present >= kPresentIntervalMs) {
        g.last_present = now;
        g.presenter->present(false);
    }
}

// Before the console opens (or after it closes), text goes straight to standard output
// so that an early error is still seen: line ends pass, BEL is dropped, other bytes are
// shown as their glyphs.
void write_unopened(const std::uint8_t* s, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] == 10 || s[i] == 13)
            out += static_cast<char>(s[i]);
        else if (s[i] != 7)
            out += cp860_glyph(s[i]);
    }
    con_output_write(1, out.data(), out.size());
}

}  // namespace

// --- the program's output ------------------------------------------------------------

void con_set_output_failure_action(ConOutputFailure action) { g.output_failure = action; }

int con_output_error() { return g.output_error; }

void con_output_failed(const char* what, int err) {
    if (g.output_error) return;
    g.output_error = err ? err : EIO;
    if (g.output_failure) g.output_failure(what, g.output_error);
}

bool con_output_write(int fd, const void* bytes, std::size_t n) {
    if (fd == g.failed_fd) return false;
    const char* s = static_cast<const char*>(bytes);
    while (n > 0) {
        const ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            g.failed_fd = fd;
            con_output_failed("the output", w < 0 ? errno : EIO);
            return false;
        }
        s += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// --- opening and closing -------------------------------------------------------------

void con_open() {
    const char* mode = std::getenv("VOK_CONSOLE");
    bool headless = (mode && std::strcmp(mode, "headless") == 0) || !::isatty(1);
    con_open_with(headless ? make_headless_presenter(1) : make_terminal_presenter());
}

void con_open_with(ConPresenter* presenter) {
    if (g.presenter) delete g.presenter;
    g.presenter = presenter;
    blank_buffer(con_state.buf[0]);
    blank_buffer(con_state.buf[1]);
    con_state.selected = con_state.shown = 0;
    con_state.row = con_state.col = 0;
    con_state.last_row = kConRows - 1;
    con_state.last_col = static_cast<std::uint8_t>(clampi(presenter->columns(), 1, kConMaxCols) - 1);
    con_state.attr = kConStartAttr;
    // The shape that shows the cursor again at exit: top 0 and, as bottom, the size the
    // console had (a size above 8 leaves the size alone and only makes it visible).
    con_state.startup_top = 0;
    con_state.startup_bottom = static_cast<std::uint8_t>(clampi(presenter->startup_cursor_size(), 9, 100));
    con_state.buf[0].cursor_size = con_state.buf[1].cursor_size =
        static_cast<std::uint8_t>(clampi(presenter->startup_cursor_size(), 1, 100));
    con_state.open = true;
    con_cursor_shape(0, 255);
    g.last_present = clock_pacing_ms();
    presenter->present(true);
}

void con_close() {
    if (!con_state.open) return;
    con_state.selected = con_state.shown = 0;
    con_state.attr = kConStartAttr;
    dump_screen("exit");
    con_state.open = false;
    if (g.presenter) {
        g.presenter->present(true);
        g.presenter->close();
        delete g.presenter;
        g.presenter = nullptr;
    }
}

bool con_is_open() { return con_state.open; }

// --- the teletype writer -------------------------------------------------------------

void con_write(const void* bytes, std::size_t n) {
    const auto* s = static_cast<const std::uint8_t*>(bytes);
    if (!con_state.open) {
        write_unopened(s, n);
        return;
    }
    std::size_t run = 0;  // where the pending run starts in s
    int run_row = con_state.row, run_col = con_state.col;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t ch = s[i];
        if (ch == 7) continue;
        if (ch == 10 || ch == 13) {
            flush_run(s + run, i - run, run_row, run_col);
            if (ch == 10)
                next_row();
            else
                con_state.col = 0;
            run = i + 1;
            run_row = con_state.row;
            run_col = con_state.col;
            continue;
        }
        if (con_state.col >= con_state.last_col) {
            // The last column: wrap only when more bytes follow in this call.
            if (i + 1 < n) {
                flush_run(s + run, i + 1 - run, run_row, run_col);
                con_state.col = 0;
                next_row();
                run = i + 1;
                run_row = con_state.row;
                run_col = con_state.col;
            }
        } else {
            ++con_state.col;
        }
    }
    flush_run(s + run, n - run, run_row, run_col);
    pace();
}

void con_putc(std::uint8_t ch) { con_write(&ch, 1); }

void con_puts(const char* text) { con_write(text, std::strlen(text)); }

void con_newline() {
    con_state.col = 0;
    if (con_state.open) next_row();
    else write_unopened(reinterpret_cast<const std::uint8_t*>("\r\n"), 2);
}

// --- cursor --------------------------------------------------------------------------

void con_set_pos(int row, int col) {
    con_state.row = static_cast<std::uint8_t>(row);
    con_state.col = static_cast<std::uint8_t>(col);
}

void con_goto(int row, int col) {
    con_set_pos(row, col);
    if (con_state.selected == con_state.shown) {
        ConBuffer& b = sel();
        b.cur_row = static_cast<std::uint8_t>(clampi(con_state.row, 0, con_state.last_row));
        b.cur_col = static_cast<std::uint8_t>(clampi(con_state.col, 0, con_state.last_col));
    }
}

void con_sync_cursor() { con_goto(con_state.row, con_state.col); }

void con_cursor_shape(int top, int bottom) {
    const auto t = static_cast<std::int8_t>(top);
    const auto b = static_cast<std::int8_t>(bottom);
    ConBuffer& buf = sel();
    if (b < t) {
        buf.cursor_visible = false;
        return;
    }
    buf.cursor_visible = true;
    if (b <= 8) {
        const int lines = b - t + 1;
        buf.cursor_size = lines <= 2 ? 25 : (lines <= 4 ? 50 : 100);
    }
}

int con_row() { return con_state.row; }
int con_col() { return con_state.col; }
int con_last_row() { return con_state.last_row; }
int con_last_col() { return con_state.last_col; }
std::uint8_t con_attr() { return con_state.attr; }
void con_set_attr(std::uint8_t attr) { con_state.attr = attr; }

// --- boxes of cells ------------------------------------------------------------------

void con_region(int dir, int attr, int top, int left, int bottom, int right) {
    if (dir < -1 || dir > 1) rt_error(ERR_INTERNAL);
    if (!clip(top, left, bottom, right)) return;
    const auto a = static_cast<std::uint16_t>(attr & 0xFF);
    if (dir == 1)
        box_up(top, left, bottom, right, a);
    else if (dir == -1)
        box_down(top, left, bottom, right, a);
    else
        box_clear(top, left, bottom, right, a);
}

void con_scroll_box(int top, int left, int bottom, int right, int n, int attr) {
    // After as many scrolls as the box has rows it is blank; more change nothing.
    long times = n > 0 ? static_cast<long>(n) : -static_cast<long>(n);
    const long height = bottom - top + 1;
    if (times > height) times = height;
    for (long i = 0; i < times; ++i) con_region(n > 0 ? 1 : -1, attr, top, left, bottom, right);
}

void con_clear() { con_region(0, kConStartAttr, 0, 0, con_state.last_row, con_state.last_col); }

void con_fill_attr(int top, int left, int bottom, int right, int attr) {
    if (!clip(top, left, bottom, right)) return;
    ConBuffer& b = sel();
    for (int r = top; r <= bottom; ++r)
        for (int c = left; c <= right; ++c) b.cells[r][c].attr = static_cast<std::uint16_t>(attr & 0xFF);
}

std::size_t con_box_bytes(int top, int left, int bottom, int right) {
    if (bottom < top || right < left) return 0;
    return static_cast<std::size_t>(bottom - top + 1) * static_cast<std::size_t>(right - left + 1) * kConCellBytes;
}

std::size_t con_read_cells_capped(int top, int left, int bottom, int right, void* buf, std::size_t cap) {
    if (bottom < top || right < left) rt_error_text(ERR_INTERNAL, "ReadConsoleOutput");
    auto* out = static_cast<std::uint8_t*>(buf);
    const ConBuffer& b = sel();
    std::size_t off = 0;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c) {
            if (off + kConCellBytes > cap) return off;
            ConCell cell{' ', 0, kConStartAttr};
            if (r >= 0 && r <= con_state.last_row && c >= 0 && c <= con_state.last_col) cell = b.cells[r][c];
            out[off] = cell.ch;
            out[off + 1] = cell.pad;
            wr16(out + off + 2, cell.attr);
            off += kConCellBytes;
        }
    }
    return off;
}

std::size_t con_read_cells(int top, int left, int bottom, int right, void* buf) {
    return con_read_cells_capped(top, left, bottom, right, buf, con_box_bytes(top, left, bottom, right));
}

void con_write_cells(int top, int left, int bottom, int right, const void* buf) {
    if (bottom < top || right < left) rt_error_text(ERR_INTERNAL, "WriteConsoleOutput");
    const auto* in = static_cast<const std::uint8_t*>(buf);
    ConBuffer& b = sel();
    std::size_t off = 0;
    for (int r = top; r <= bottom; ++r) {
        for (int c = left; c <= right; ++c, off += kConCellBytes) {
            if (r < 0 || r > con_state.last_row || c < 0 || c > con_state.last_col) continue;
            b.cells[r][c] = ConCell{in[off], in[off + 1], rd16(in + off + 2)};
        }
    }
}

// --- buffers -------------------------------------------------------------------------

void con_target_buffer(int n) { con_state.selected = n ? 1 : 0; }

void con_show_buffer(int n) {
    con_state.selected = con_state.shown = n ? 1 : 0;
    if (g.presenter) g.presenter->present(true);
}

// --- empty points --------------------------------------------------------------------

void con_tone(int, int) {}
void con_refresh() { con_present(); }
void con_refresh_span(int, int, int) { con_present(); }
void con_nop() {}

// --- the Linux layer's additions -----------------------------------------------------

void con_present() {
    if (!g.presenter) return;
    g.last_present = clock_pacing_ms();
    g.presenter->present(false);
}

void con_snapshot(const char* name) {
    if (con_state.open) dump_screen(name);
}

void con_suspend() {
    if (g.presenter) g.presenter->suspend();
}

void con_resume() {
    if (g.presenter) {
        g.presenter->resume();
        g.presenter->present(true);
    }
}

namespace {

// Appends the row's text to out (at most cap bytes in all); the new length.
std::size_t row_text_to(const ConCell* row, int cols, char* out, std::size_t n, std::size_t cap) {
    int end = cols;
    while (end > 0 && (row[end - 1].ch == ' ' || row[end - 1].ch == 0)) --end;
    for (int c = 0; c < end; ++c)
        for (const char* g = cp860_glyph(row[c].ch); *g && n < cap; ++g) out[n++] = *g;
    return n;
}

bool row_blank(const ConCell* row, int cols) {
    for (int c = 0; c < cols; ++c)
        if (row[c].ch != ' ' && row[c].ch != 0) return false;
    return true;
}

}  // namespace

std::size_t con_screen_text_to(int buffer, bool all_rows, char* out, std::size_t cap, int first_row) {
    const ConBuffer& b = con_state.buf[buffer ? 1 : 0];
    const int cols = con_state.last_col + 1;
    int last = con_state.last_row;
    if (!all_rows)
        while (last >= 0 && row_blank(b.cells[last], cols)) --last;
    std::size_t n = 0;
    for (int r = first_row < 0 ? 0 : first_row; r <= last; ++r) {
        n = row_text_to(b.cells[r], cols, out, n, cap);
        if (n < cap) out[n++] = '\n';
    }
    return n;
}

std::string con_row_text(const ConCell* row, int cols) {
    char text[kConRowTextMax];
    return std::string(text, row_text_to(row, cols, text, 0, sizeof text));
}

std::string con_screen_text(int buffer, bool all_rows) {
    std::string out(kConScreenTextMax, '\0');
    out.resize(con_screen_text_to(buffer, all_rows, out.data(), out.size()));
    return out;
}

}  // namespace vok
