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
// Whatever way the process ends (close, exit(), a signal that ends it), the terminal is
// given back as it was and the last screen is printed as plain text so that it stays
// readable in the shell.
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
        write_last_screen();
    }
    raise(sig);
}

extern "C" void on_winch(int) { g_resized = 1; }

extern "C" void at_process_exit() { leave_terminal(); }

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

class TerminalPresenter final : public ConPresenter {
public:
    TerminalPresenter() {
        g_have_tty = ::isatty(0) && tcgetattr(0, &g_saved_tty) == 0;
        install_handlers();
        break_set_switch_action(on_break_switch);
        enter_terminal();
        measure();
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
        for (int r = 0; r < rows; ++r) {
            int first = 0, last = shown_cols - 1;
            if (valid_ && !force) {
                while (first < shown_cols && same(b.cells[r][first], mirror_[r][first])) ++first;
                if (first == shown_cols) continue;
                while (last > first && same(b.cells[r][last], mirror_[r][last])) --last;
            }
            append_goto(out, r, first);
            for (int c = first; c <= last; ++c) {
                const ConCell& cell = b.cells[r][c];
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
        const int shape = b.cursor_size >= 100 ? 1 : 3;  // blinking block or underline
        if (force || b.cur_row != cur_row_ || b.cur_col != cur_col_ || b.cursor_visible != cur_vis_ ||
            shape != cur_shape_ || !out.empty()) {
            append_goto(out, b.cur_row, b.cur_col);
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

    ConCell mirror_[kConRows][kConMaxCols]{};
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
