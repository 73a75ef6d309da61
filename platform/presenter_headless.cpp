// The headless presenter: nothing is drawn. Each row that scrolls off the top of buffer 0
// goes to the output as it goes, and when the console closes the final screen follows
// (trailing blank rows dropped, trailing blanks of each row trimmed), all in UTF-8. A
// batch program piped into a file or another program so gives its whole output in order.
#include <string>

#include <unistd.h>

#include "platform/console.h"

namespace vok {

namespace {

void write_all(int fd, const std::string& s) {
    std::size_t off = 0;
    while (off < s.size()) {
        ssize_t w = ::write(fd, s.data() + off, s.size() - off);
        if (w <= 0) return;
        off += static_cast<std::size_t>(w);
    }
}

class HeadlessPresenter final : public ConPresenter {
public:
    explicit HeadlessPresenter(int fd) : fd_(fd) {}
    int columns() override { return kConDefaultCols; }
    void row_scrolled_off(const ConCell* row, int cols) override {
        std::string line = con_row_text(row, cols);
        line += '\n';
        write_all(fd_, line);
    }
    void close() override { write_all(fd_, con_screen_text(0, false)); }

private:
    int fd_;
};

}  // namespace

ConPresenter* make_headless_presenter(int fd) { return new HeadlessPresenter(fd); }

}  // namespace vok
