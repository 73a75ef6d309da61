// The console layer: the only code that draws on the screen.
//
// The screen is a model kept here, two screen buffers of character cells (buffer 0 the
// program's screen, buffer 1 the one the debugger draws on), with a logical cursor and
// the current colour attribute. Every drawing and reading call works on the model; a
// presenter shows it (a terminal, or the headless transcript on standard output). All
// coordinates are 0-based (row, column); the screen has kConRows rows and
// con_state.last_col + 1 columns.
//
// A cell is 4 bytes wherever cells leave this layer (screen save and restore): the
// character byte (code page 860), a pad byte, and the 16-bit attribute, little-endian.
//
// Text goes through the teletype writer (con_write and its siblings):
//   - BEL (7) takes no cell and does not move the cursor;
//   - LF (10) goes to the next row, keeping the column; on the last row the whole screen
//     scrolls up one row (the vacated row blank in attribute 7) instead;
//   - CR (13) goes to column 0;
//   - any other byte takes one cell in the colour attribute and advances the column. A
//     byte written in the last column, when more bytes follow in the same call, moves the
//     cursor to column 0 of the next row (scrolling on the last row); when it is the last
//     byte of the call, the cursor stays in the last column, and the next write starts
//     there again. The screen never scrolls by itself when the bottom-right cell is written.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

inline constexpr int kConRows = 25;        // the last row is always 24
inline constexpr int kConMaxCols = 256;    // columns are byte values
inline constexpr int kConCellBytes = 4;    // character, pad, 16-bit attribute
inline constexpr int kConDefaultCols = 80; // before the console opens, and headless
inline constexpr std::uint8_t kConStartAttr = 7;

struct ConCell {
    std::uint8_t ch;
    std::uint8_t pad;
    std::uint16_t attr;
};

struct ConBuffer {
    ConCell cells[kConRows][kConMaxCols];
    std::uint8_t cur_row, cur_col;  // the buffer's own (visible) cursor
    bool cursor_visible;
    std::uint8_t cursor_size;       // percent of a cell: 25, 50 or 100
};

struct ConState {
    ConBuffer buf[2];
    std::uint8_t selected;          // drawing goes here
    std::uint8_t shown;             // what the presenter shows
    std::uint8_t row, col;          // the logical cursor
    std::uint8_t last_row;          // 24
    std::uint8_t last_col;          // 79 until the console opens, then the window's edge
    std::uint8_t attr;              // the attribute of text the teletype writes
    std::uint8_t startup_top;       // the cursor shape to restore at exit
    std::uint8_t startup_bottom;
    bool open;
};

extern ConState con_state;

// What shows the model. The console layer owns the presenter it opens.
class ConPresenter {
public:
    virtual ~ConPresenter() = default;
    // Columns of the window (the screen gets min(columns, kConMaxCols)).
    virtual int columns() = 0;
    // The cursor size the console had before the program started.
    virtual int startup_cursor_size() { return 25; }
    // A row of buffer 0 leaving the top of the screen by a whole-screen scroll.
    virtual void row_scrolled_off(const ConCell* row, int cols) {}
    // Brings the view up to date with the model; force redraws everything.
    virtual void present(bool force) {}
    // The console closes: the final screen is shown for the last time.
    virtual void close() {}
    // Around a child process (RUN, EXEC): give the terminal back, then take it again.
    virtual void suspend() {}
    virtual void resume() {}
};

// --- opening and closing -------------------------------------------------------------
// con_open picks the presenter: the headless one when VOK_CONSOLE=headless or standard
// output is not a terminal, else the terminal one. Buffer 0 is selected and shown, the
// cursor hidden (shape 0, 255), the start-up cursor shape saved.
void con_open();
// Opens over a given presenter (tests); the layer takes ownership.
void con_open_with(ConPresenter* presenter);
// Selects and shows buffer 0, attribute 7, shows the final screen, releases the presenter.
void con_close();
bool con_is_open();

// --- the teletype writer -------------------------------------------------------------
void con_putc(std::uint8_t ch);
void con_write(const void* bytes, std::size_t n);
void con_puts(const char* text);
void con_newline();  // column 0 of the next row, scrolling the screen on the last row

// --- cursor --------------------------------------------------------------------------
void con_set_pos(int row, int col);  // the logical cursor only
void con_goto(int row, int col);     // and the visible cursor when selected == shown
void con_sync_cursor();              // con_goto to the logical cursor
// bottom < top (as signed bytes) hides the cursor; otherwise it is shown, and when bottom
// is at most 8 its size follows the number of scan lines (1-2 25 %, 3-4 50 %, 5+ 100 %).
void con_cursor_shape(int top, int bottom);
int con_row();
int con_col();
int con_last_row();
int con_last_col();
std::uint8_t con_attr();
void con_set_attr(std::uint8_t attr);

// --- boxes of cells ------------------------------------------------------------------
// dir 1 scrolls the box up one row, -1 down one row, 0 clears it; vacated cells become
// blanks in attr. Other dir values raise error 2.
void con_region(int dir, int attr, int top, int left, int bottom, int right);
// n > 0 scrolls up n times, n < 0 down -n times, 0 does nothing.
void con_scroll_box(int top, int left, int bottom, int right, int n, int attr);
void con_clear();  // the whole screen to blanks in attribute 7
void con_fill_attr(int top, int left, int bottom, int right, int attr);
// Bytes a box of cells takes (4 per cell); 0 for an empty box.
std::size_t con_box_bytes(int top, int left, int bottom, int right);
// Reads a box into buf (con_box_bytes of it), row by row; cells off the screen read as
// blanks in attribute 7. Returns the bytes read. An empty box raises error 2.
std::size_t con_read_cells(int top, int left, int bottom, int right, void* buf);
// The same with the whole screen's size as the buffer's size: reads what fits in cap.
std::size_t con_read_cells_capped(int top, int left, int bottom, int right, void* buf, std::size_t cap);
// Writes a box from buf; cells off the screen are skipped. An empty box raises error 2.
void con_write_cells(int top, int left, int bottom, int right, const void* buf);

// --- buffers -------------------------------------------------------------------------
void con_target_buffer(int n);  // draw on buffer n (0, else 1) without showing it
void con_show_buffer(int n);    // draw on it and show it

// --- points that do nothing on this console, kept for their callers ------------------
void con_tone(int frequency, int duration);
void con_refresh();
void con_refresh_span(int row, int col, int length);
void con_nop();  // offered to the debugger

// --- the Linux layer's additions -----------------------------------------------------
// A point where the screen should be up to date: key polls and waits call it.
void con_present();
// Dumps the shown screen to the VOK_SCREEN file under a name (key-script snapshots).
void con_snapshot(const char* name);
// Around a child process: the terminal in its normal mode and primary screen.
void con_suspend();
void con_resume();

// The text of a buffer as UTF-8 lines ("\n" after each), trailing blanks of each row
// trimmed; rows from the first through the last that holds anything but blanks (all rows
// when all_rows is set).
std::string con_screen_text(int buffer, bool all_rows);
// One row of cells as UTF-8, trailing blanks trimmed.
std::string con_row_text(const ConCell* row, int cols);
// The text of con_screen_text written into out (at most cap bytes), its length returned;
// rows before first_row are left out.
// It takes no memory and makes no call but reading the screen, so a signal handler may
// use it. A glyph is at most 3 bytes of UTF-8, so these sizes always hold a whole text.
inline constexpr std::size_t kConRowTextMax = 3 * kConMaxCols;
inline constexpr std::size_t kConScreenTextMax = kConRows * (kConRowTextMax + 1);
std::size_t con_screen_text_to(int buffer, bool all_rows, char* out, std::size_t cap, int first_row = 0);

// The program's output: what the headless presenter writes, the VOK_SCREEN dumps and the
// text written while the console is not open. A write that fails (a full disk, a file that
// cannot be made) is told to the failure action once, with what could not be written and
// the errno, so that the run can end; from then on that output (the descriptor, or the
// screen file) is not written, while the others still are. A closed
// pipe ends the run by SIGPIPE before a write can fail.
using ConOutputFailure = void (*)(const char* what, int err);
void con_set_output_failure_action(ConOutputFailure action);
// The errno of the first failed write of the output, 0 while none has failed.
int con_output_error();
// Writes all n bytes to fd; false (and the failure told) when they cannot be written.
bool con_output_write(int fd, const void* bytes, std::size_t n);
// Tells the failure action (the first time only) that the output named by `what` failed.
void con_output_failed(const char* what, int err);

// Presenters (presenter_headless.cpp, presenter_terminal.cpp). The headless one writes to
// the file descriptor fd.
ConPresenter* make_headless_presenter(int fd);
ConPresenter* make_terminal_presenter();

}  // namespace vok
