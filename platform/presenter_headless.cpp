// The headless presenter: nothing is drawn. Each row that scrolls off the top of buffer 0
// goes to the output as it goes, and when the console closes the final screen follows
// (trailing blank rows dropped, trailing blanks of each row trimmed), all in UTF-8. A
// batch program piped into a file or another program so gives its whole output in order.
//
// Before a child process runs (RUN), the rows from the top through the cursor's row go out,
// so that what the program showed comes before what the child writes; those rows then
// count as written: when they scroll off, or at the end, they are not written again (a
// later change to one of them is not shown).
//
// A write that fails is told to the console layer (con_output_write), which ends the run.
//
// A run ended from outside by SIGTERM, SIGHUP or SIGQUIT (a batch job stopped, its session
// gone) writes the final screen too before it ends by the signal, as the terminal
// presenter gives the terminal back on them: the rows held back are not lost.
#include <csignal>
#include <string>

#include <signal.h>
#include <unistd.h>

#include "platform/console.h"

namespace vok {

namespace {

// The signal handler's write: no report, only async-signal-safe calls.
void write_all(int fd, const char* s, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w <= 0) return;
        s += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Shared with the signal handler, which uses only async-signal-safe calls: the output of
// the open presenter whose final screen is still to be written (or -1), and the rows at the
// top of the screen that are written already.
volatile std::sig_atomic_t g_final_fd = -1;
volatile std::sig_atomic_t g_rows_out = 0;

// The rows from first through last of buffer 0 (at most the screen's non-blank ones);
// `report` tells a failed write to the console layer, which a signal handler may not.
void write_rows(int fd, int first, bool report) {
    char text[kConScreenTextMax];
    const std::size_t n = con_screen_text_to(0, false, text, sizeof text, first);
    if (report) con_output_write(fd, text, n);
    else write_all(fd, text, n);
}

constexpr int kStopSignals[] = {SIGTERM, SIGHUP, SIGQUIT};

extern "C" void on_stop_signal(int sig) {
    const int fd = g_final_fd;
    g_final_fd = -1;
    if (fd >= 0) write_rows(fd, g_rows_out, false);
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_stop_signal;
    // A signal the run was started with ignored (nohup's SIGHUP) stays ignored.
    for (int sig : kStopSignals) {
        struct sigaction was {};
        if (sigaction(sig, nullptr, &was) == 0 && was.sa_handler == SIG_IGN) continue;
        sigaction(sig, &sa, nullptr);
    }
}

class HeadlessPresenter final : public ConPresenter {
public:
    explicit HeadlessPresenter(int fd) : fd_(fd) {
        install_handlers();
        g_rows_out = 0;
        g_final_fd = fd;
    }
    ~HeadlessPresenter() override {
        if (g_final_fd == fd_) g_final_fd = -1;
    }
    int columns() override { return kConDefaultCols; }
    void row_scrolled_off(const ConCell* row, int cols) override {
        if (g_rows_out > 0) {
            g_rows_out = g_rows_out - 1;
            return;
        }
        std::string line = con_row_text(row, cols);
        line += '\n';
        con_output_write(fd_, line.data(), line.size());
    }
    void suspend() override {
        const int through = con_state.buf[0].cur_row;
        for (int r = g_rows_out; r <= through; ++r) {
            std::string line = con_row_text(con_state.buf[0].cells[r], con_state.last_col + 1);
            line += '\n';
            con_output_write(fd_, line.data(), line.size());
        }
        if (through + 1 > g_rows_out) g_rows_out = through + 1;
    }
    void close() override {
        g_final_fd = -1;
        write_rows(fd_, g_rows_out, true);
    }

private:
    int fd_;
};

}  // namespace

ConPresenter* make_headless_presenter(int fd) { return new HeadlessPresenter(fd); }

}  // namespace vok
