// A host record for the debugger's unit tests (see fake_debug_host.h).
#include "support/fake_debug_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "runtime/core/set_state.h"
#include "runtime/db/work_area.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/output/picture.h"

namespace vok::test {

// Stands in for the debugger's console, keyboard and file services, so that tests script the keys
// and read back the screen. The constructor fills a DebugHost record with pointers to runtime
// state and to the plain functions here, then publishes it through kdb_host. Drawing calls change
// the console model's cells, which row and attr read back. Key calls drain the queue that key and
// type fill. The plain functions carry no object argument, so beep and the key functions reach the
// live object through fake_host and need one to exist.
FakeDebugHost* fake_host = nullptr;

namespace {

// The record points straight at these, so a value changed through it stays changed for the next
// fake. The limits are last indexes, not counts: 24 and 79 give 25 rows of 80 columns, the range
// that put accepts.
std::uint8_t g_zero = 0, g_six = 6, g_seven = 7, g_rows = 24, g_cols = 79;
std::uint16_t g_bell_freq = 980, g_bell_dur = 20;
int g_typeahead = 16;

// Follows the selected buffer at each call and checks no bounds; put does that for the writers.
ConCell& cell(int r, int c) { return con_state.buf[con_state.selected].cells[r][c]; }

void put(int r, int c, std::uint8_t colour, std::uint8_t ch) {
    if (r < 0 || r > 24 || c < 0 || c > 79) return;
    cell(r, c) = {ch, 0, colour};
}

// Cells past the edge are dropped by put, but the position still advances by the full n: three
// characters at column 78 fill 78 and 79 and leave col at 81. write_char_at leaves the position
// alone.
void write_n_at(int r, int c, std::uint8_t colour, const char* t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) put(r, c + static_cast<int>(i), colour, static_cast<std::uint8_t>(t[i]));
    con_state.row = static_cast<std::uint8_t>(r);
    con_state.col = static_cast<std::uint8_t>(c + static_cast<int>(n));
}
void write_text_at(int r, int c, std::uint8_t colour, const char* t) { write_n_at(r, c, colour, t, std::strlen(t)); }
void write_char_at(int r, int c, std::uint8_t colour, std::uint8_t ch) { put(r, c, colour, ch); }
void blank_box(int t, int l, int b, int r, std::uint8_t colour) { con_region(0, colour, t, l, b, r); }
void recolour_box(int t, int l, int b, int r, std::uint8_t colour) { con_fill_attr(t, l, b, r, colour); }
std::size_t save_box(int t, int l, int b, int r, void* buf) { return con_read_cells(t, l, b, r, buf); }
void restore_box(int t, int l, int b, int r, const void* buf) { con_write_cells(t, l, b, r, buf); }
void set_pos(int r, int c) { con_set_pos(r, c); }
void nothing() {}
void beep(int, int) {
    ++fake_host->beeps;
    // The text is copied at the moment of the beep, so later drawing on row 24 cannot change what
    // a test sees.
    fake_host->last_message = fake_host->row(24, 1, 78);  // inside the frame's corners
    std::string& m = fake_host->last_message;
    while (!m.empty() && m.back() == ' ') m.pop_back();
    // For an all-blank row m is already empty and find_first_not_of gives npos; min turns that
    // into 0, so nothing is erased.
    m.erase(0, std::min(m.size(), m.find_first_not_of(' ')));
}
bool console_key(std::uint8_t* ascii, std::uint8_t* scan) {
    FakeDebugHost& f = *fake_host;
    *ascii = *scan = 0;
    if (f.keys.empty()) return false;
    // The pending key is still queued while the callback runs, and front is read afterwards, so
    // the callback must leave at least one key there.
    if (f.before_key) f.before_key();
    *ascii = f.keys.front().first;
    *scan = f.keys.front().second;
    f.keys.pop_front();
    return true;
}
bool console_waiting() { return !fake_host->keys.empty(); }
bool keys_ran_out() { return fake_host->keys.empty(); }
// Returns at once, so delays cost a test no time.
void sleep_ms(int) {}
int file_open(const char* name) {
    int h = fh_open_exact(name, "rs");
    // Every result that is not a positive handle, 0 included, is reported as -1.
    return h > 0 ? h : -1;
}
void file_close(int h) { fh_close(h); }
const char* picture_of(int type) { return default_picture(type).c_str(); }
// Paragraphs of 16 bytes, from the C heap with the size in front.
void* para_alloc(std::uint32_t paragraphs) { return std::calloc(paragraphs, 16); }
void para_free(void* p) { std::free(p); }
double text_to_double(const char* text) { return std::strtod(text, nullptr); }
// While an ErrorTrap is in scope this ends in its throwing hook, so the test receives a VokError.
void raise_error(int error) { rt_error(error); }
void page_size(int) {}
void cursor_shape(int top, int bottom) { con_cursor_shape(top, bottom); }
void to_buffer(int n) { con_target_buffer(n); }
void show(int n) { con_show_buffer(n); }

}  // namespace

FakeDebugHost::FakeDebugHost() {
    DebugHost& h = host;
    // The runtime's state as the real host sees it; the bell, the type-ahead capacity and
    // the screen are the fake's own.
    kdb_host_point_at_state(h);
    // Assigned after kdb_host_point_at_state, so these pointers win wherever both set the same
    // field.
    h.cur_row = &con_state.row;
    h.cur_col = &con_state.col;
    h.cur_attr = &con_state.attr;
    h.own_cursor = &kdb_ui.own_cursor;
    h.bell_on_full = &kdb_ui.bell_on_full;
    h.stay_when_full = &kdb_ui.stay_when_full;
    h.insert_mode = &kdb_ui.insert;
    h.kbd_flags = &kdb_ui.kbd_flags;
    h.own_cursor_top = &g_six;
    h.own_cursor_bottom = &g_seven;
    h.top_row = &g_zero;
    h.last_row = &g_rows;
    h.left_col = &g_zero;
    h.last_col = &g_cols;
    h.bell_frequency = &g_bell_freq;
    h.bell_duration = &g_bell_dur;
    h.key_ascii = &kdb_ui.key_ascii;
    h.key_scan = &kdb_ui.key_scan;
    h.typeahead_keys = &g_typeahead;
    h.write_n_at = write_n_at;
    h.write_text_at = write_text_at;
    h.write_char_at = write_char_at;
    h.blank_box = blank_box;
    h.recolour_box = recolour_box;
    h.save_box = save_box;
    h.restore_box = restore_box;
    h.set_pos = set_pos;
    h.move_cursor = nothing;
    h.beep = beep;
    h.console_key = console_key;
    h.console_waiting = console_waiting;
    h.keys_ran_out = keys_ran_out;
    h.sleep_ms = sleep_ms;
    h.file_open = file_open;
    h.file_read = fh_read;
    h.file_seek = fh_seek;
    h.file_close = file_close;
    h.default_picture = picture_of;
    h.para_alloc = para_alloc;
    h.para_free = para_free;
    h.text_to_double = text_to_double;
    h.raise_error = raise_error;
    h.set_page_size = page_size;
    h.cursor_shape = cursor_shape;
    h.select_buffer = to_buffer;
    h.show_buffer = show;
    // Must be read before kdb_host is overwritten, because the destructor puts this pointer back.
    saved = kdb_host;
    kdb_host = &host;
    fake_host = this;
    // Clears what an earlier test drew, in attribute 7, so that row starts from blanks.
    con_region(0, 7, 0, 0, 24, 79);
}

FakeDebugHost::~FakeDebugHost() {
    kdb_host = saved;
    fake_host = nullptr;
}

void FakeDebugHost::key(std::uint8_t ascii, std::uint8_t scan) { keys.emplace_back(ascii, scan); }

void FakeDebugHost::type(const std::string& text) {
    // The cast keeps bytes above 127 as 128 to 255, and scan code 0 marks them as plain
    // characters.
    for (char c : text) key(static_cast<std::uint8_t>(c), 0);
}

// Both ends are included, so the defaults give 80 characters; the caller must keep r, from and to
// on the screen.
std::string FakeDebugHost::row(int r, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(cell(r, c).ch);
    return s;
}

std::uint8_t FakeDebugHost::attr(int r, int c) const { return static_cast<std::uint8_t>(cell(r, c).attr); }

}  // namespace vok::test
