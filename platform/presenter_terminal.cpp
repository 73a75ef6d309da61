// The terminal presenter: shows the model on a real terminal.
//
// The terminal is put in raw mode (no signals from keys, no flow control, no CR->NL on
// input, no output processing), switched to its alternate screen with autowrap off (so
// that writing the bottom-right cell can never scroll it), and redrawn by row
// differences against a mirror of what it shows. Colours: the PC's colour bits (blue 1,
// green 2, red 4, intensity 8; background in the high nibble) are mapped to the ANSI
// order (red 1, green 2, blue 4); the background's high bit is a bright background, as a
// PC console shows it, not blinking. Characters go through the code page 860 glyph table.
//
// The screen has 25 rows. A terminal with fewer is asked to grow to 25 (xterm's window
// size request; terminals that cannot resize ignore it). While it stays smaller, it shows
// a band of the screen's rows that follows the cursor: the row where the user types is
// always in view. Where the cursor leaves a choice, the band starts at the top row, unless
// the top row is blank and the bottom one is not.
//
// The cursor's shape goes out as the terminal's cursor-shape sequence: an underline for
// the small PC cursor, a block for the half and full ones (the editors' insert mode).
//
// Whatever way the process ends (close, exit(), a signal that ends it), the terminal is
// given back as it was (its own cursor shape, and its size when it was asked to grow) and
// the last screen is printed as plain text so that it stays readable in the shell.
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/break_flag.h"
#include "platform/console.h"
#include "platform/glyphs_cp860.h"

namespace vok {

namespace {

// Shared with the signal handlers; only async-signal-safe calls use them.
termios g_saved_tty{};
bool g_have_tty = false;
volatile std::sig_atomic_t g_raw = 0;     // terminal currently in our mode
volatile std::sig_atomic_t g_resized = 0; // SIGWINCH seen: redraw everything

constexpr char kLeave[] = "\x1b[0m\x1b[?7h\x1b[0 q\x1b[?25h\x1b[?1049l";
// The size request that gives the terminal its rows back (empty while none was asked).
char g_size_back[32] = {};
volatile std::sig_atomic_t g_size_back_len = 0;
constexpr char kEnter[] = "\x1b[?1049h\x1b[?7l\x1b[?25l\x1b[0m\x1b[2J";

void write_raw(const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(1, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Gives the terminal back. Safe inside a signal handler.
void leave_terminal() {
    if (!g_raw) return;
    g_raw = 0;
    write_raw(kLeave, sizeof kLeave - 1);
    if (g_have_tty) tcsetattr(0, TCSAFLUSH, &g_saved_tty);
}

// Puts back the size the terminal had before it was asked for 25 rows. Safe inside a
// signal handler.
void give_size_back() {
    const int n = g_size_back_len;
    g_size_back_len = 0;
    if (n > 0) write_raw(g_size_back, static_cast<std::size_t>(n));
}

// While SET CANCEL is on, Ctrl-C is the terminal's interrupt key: the kernel sends SIGINT
// even while the program reads no keys, so that a second Ctrl-C can end a loop (the break
// flag's rule). Every other signal key stays off. While SET CANCEL is off, Ctrl-C is an
// ordinary key byte.
void set_interrupt_key(termios& t, bool on) {
    if (on) {
        t.c_lflag |= ISIG;
        t.c_cc[VINTR] = 3;
        t.c_cc[VQUIT] = _POSIX_VDISABLE;
        t.c_cc[VSUSP] = _POSIX_VDISABLE;
    } else {
        t.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    }
}

// SETCANCEL switched the handler: the terminal follows while it is in our mode.
void on_break_switch(bool on) {
    if (!g_raw || !g_have_tty) return;
    termios t{};
    if (tcgetattr(0, &t) != 0) return;
    set_interrupt_key(t, on);
    tcsetattr(0, TCSANOW, &t);
}

void enter_terminal() {
    if (g_have_tty) {
        termios raw = g_saved_tty;
        raw.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON | INLCR | IGNCR | ISTRIP | BRKINT);
        raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
        raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        set_interrupt_key(raw, break_enabled());
        tcsetattr(0, TCSAFLUSH, &raw);
    }
    write_raw(kEnter, sizeof kEnter - 1);
    g_raw = 1;
}

constexpr int kFatalSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The last screen as plain text, as a normal close leaves it. Safe inside a signal handler.
void write_last_screen() {
    char text[kConScreenTextMax];
    write_raw(text, con_screen_text_to(0, false, text, sizeof text));
}

// A signal that ends the run gives the terminal back with the last screen printed, as a
// normal close does, and then ends the run by that signal. The default action is put back
// first, so that a fault while the screen is written ends the run at once.
extern "C" void on_fatal_signal(int sig) {
    signal(sig, SIG_DFL);
    if (g_raw) {
        leave_terminal();
        give_size_back();
        write_last_screen();
    }
    raise(sig);
}

extern "C" void on_winch(int) { g_resized = 1; }

extern "C" void at_process_exit() {
    leave_terminal();
    give_size_back();
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    std::atexit(at_process_exit);
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_fatal_signal;
    for (int sig : kFatalSignals) sigaction(sig, &sa, nullptr);
    struct sigaction wa {};
    sigemptyset(&wa.sa_mask);
    wa.sa_flags = SA_RESTART;
    wa.sa_handler = on_winch;
    sigaction(SIGWINCH, &wa, nullptr);
}

int pc_to_ansi(int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); }

void append_sgr(std::string& out, int attr) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 0x0F;
    out += "\x1b[0;";
    out += std::to_string((fg & 8 ? 90 : 30) + pc_to_ansi(fg & 7));
    out += ';';
    out += std::to_string((bg & 8 ? 100 : 40) + pc_to_ansi(bg & 7));
    out += 'm';
}

void append_goto(std::string& out, int row, int col) {
    out += "\x1b[";
    out += std::to_string(row + 1);
    out += ';';
    out += std::to_string(col + 1);
    out += 'H';
}

bool same(const ConCell& a, const ConCell& b) { return a.ch == b.ch && (a.attr & 0xFF) == (b.attr & 0xFF); }

bool blank_row(const ConBuffer& b, int row, int cols) {
    for (int c = 0; c < cols; ++c)
        if (b.cells[row][c].ch != ' ' && b.cells[row][c].ch != 0) return false;
    return true;
}

// DECSCUSR: 1 a blinking block, 3 a blinking underline.
int cursor_style(const ConBuffer& b) { return b.cursor_size > 25 ? 1 : 3; }

class TerminalPresenter final : public ConPresenter {
public:
    TerminalPresenter() {
        g_have_tty = ::isatty(0) && tcgetattr(0, &g_saved_tty) == 0;
        install_handlers();
        break_set_switch_action(on_break_switch);
        enter_terminal();
        measure();
        ask_for_rows();
    }
    ~TerminalPresenter() override { leave_terminal(); }

    int columns() override { return cols_; }

    void present(bool force) override {
        if (!g_raw) return;
        if (g_resized) {
            g_resized = 0;
            measure();
            force = true;
        }
        std::string out;
        if (force || !valid_) {
            out += "\x1b[0m\x1b[2J";
            sgr_ = -1;
        }
        const ConBuffer& b = con_state.buf[con_state.shown];
        const int cols = con_state.last_col + 1;
        const int rows = term_rows_ < kConRows ? term_rows_ : kConRows;
        const int shown_cols = cols < term_cols_ ? cols : term_cols_;
        const int top = band_top(b, rows, shown_cols);
        if (top != top_) {
            top_ = top;
            force = true;
            out += "\x1b[0m\x1b[2J";
            sgr_ = -1;
        }
        for (int r = 0; r < rows; ++r) {
            const ConCell* row = b.cells[r + top];
            int first = 0, last = shown_cols - 1;
            if (valid_ && !force) {
                while (first < shown_cols && same(row[first], mirror_[r][first])) ++first;
                if (first == shown_cols) continue;
                while (last > first && same(row[last], mirror_[r][last])) --last;
            }
            append_goto(out, r, first);
            for (int c = first; c <= last; ++c) {
                const ConCell& cell = row[c];
                if ((cell.attr & 0xFF) != sgr_) {
                    sgr_ = cell.attr & 0xFF;
                    append_sgr(out, sgr_);
                }
                out += cp860_glyph(cell.ch);
                mirror_[r][c] = cell;
            }
        }
        valid_ = true;
        // The cursor: position, visibility and shape, sent when they change.
        const int shape = cursor_style(b);
        if (force || b.cur_row != cur_row_ || b.cur_col != cur_col_ || b.cursor_visible != cur_vis_ ||
            shape != cur_shape_ || !out.empty()) {
            append_goto(out, b.cur_row - top, b.cur_col);
            if (force || shape != cur_shape_) {
                out += "\x1b[";
                out += std::to_string(shape);
                out += " q";
            }
            out += b.cursor_visible ? "\x1b[?25h" : "\x1b[?25l";
            cur_row_ = b.cur_row;
            cur_col_ = b.cur_col;
            cur_vis_ = b.cursor_visible;
            cur_shape_ = shape;
        }
        write_raw(out.data(), out.size());
    }

    void close() override {
        leave_terminal();
        give_size_back();
        write_last_screen();
    }

    void suspend() override { leave_terminal(); }

    void resume() override {
        enter_terminal();
        valid_ = false;
    }

private:
    void measure() {
        winsize ws{};
        term_rows_ = kConRows;
        term_cols_ = kConDefaultCols;
        if (ioctl(1, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
            term_rows_ = ws.ws_row;
            term_cols_ = ws.ws_col;
        }
        if (cols_ == 0) cols_ = term_cols_ < kConMaxCols ? term_cols_ : kConMaxCols;
    }

    // A terminal of fewer rows than the screen is asked for them once; the answer (when
    // there is one) comes as a size change.
    void ask_for_rows() {
        if (term_rows_ >= kConRows || !g_raw) return;
        const std::string grow = "\x1b[8;" + std::to_string(kConRows) + ";" + std::to_string(term_cols_) + "t";
        const std::string back = "\x1b[8;" + std::to_string(term_rows_) + ";" + std::to_string(term_cols_) + "t";
        if (back.size() >= sizeof g_size_back) return;
        std::memcpy(g_size_back, back.data(), back.size());
        g_size_back_len = static_cast<std::sig_atomic_t>(back.size());
        write_raw(grow.data(), grow.size());
    }

    // The first screen row the terminal shows: 0 when all rows fit; else the band keeps
    // the visible cursor's row, and then the top row unless only the bottom one shows
    // something.
    static int band_top(const ConBuffer& b, int rows, int cols) {
        const int most = kConRows - rows;
        if (most <= 0) return 0;
        int lo = 0, hi = most;  // the tops that keep the cursor's row in view
        if (b.cursor_visible) {
            lo = b.cur_row - rows + 1 > 0 ? b.cur_row - rows + 1 : 0;
            hi = b.cur_row < most ? b.cur_row : most;
        }
        int top = blank_row(b, 0, cols) && !blank_row(b, kConRows - 1, cols) ? most : 0;
        if (top < lo) top = lo;
        if (top > hi) top = hi;
        return top;
    }

    ConCell mirror_[kConRows][kConMaxCols]{};
    int top_ = 0;   // the first screen row shown
    bool valid_ = false;
    int sgr_ = -1;
    int cols_ = 0;  // fixed when the console opens
    int term_rows_ = kConRows, term_cols_ = kConDefaultCols;
    int cur_row_ = -1, cur_col_ = -1, cur_shape_ = -1;
    bool cur_vis_ = false;
};

}  // namespace

ConPresenter* make_terminal_presenter() { return new TerminalPresenter(); }

}  // namespace vok
