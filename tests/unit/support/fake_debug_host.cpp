// A host record for the debugger's unit tests (see fake_debug_host.h).
#include "support/fake_debug_host.h"

#include <cstring>

#include "platform/console.h"
#include "platform/files.h"
#include "runtime/core/set_state.h"
#include "runtime/db/work_area.h"
#include "runtime/ui/picture.h"

namespace vok::test {

FakeDebugHost* fake_host = nullptr;

namespace {

std::uint8_t g_zero = 0, g_one = 1, g_six = 6, g_seven = 7, g_rows = 24, g_cols = 79;
std::uint16_t g_bell_freq = 980, g_bell_dur = 20;
int g_typeahead = 16;

ConCell& cell(int r, int c) { return con_state.buf[con_state.selected].cells[r][c]; }

void put(int r, int c, std::uint8_t colour, std::uint8_t ch) {
    if (r < 0 || r > 24 || c < 0 || c > 79) return;
    cell(r, c) = {ch, 0, colour};
}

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
    fake_host->last_message = fake_host->row(24);
    while (!fake_host->last_message.empty() && fake_host->last_message.back() == ' ') fake_host->last_message.pop_back();
}
void read_key() {
    FakeDebugHost& f = *fake_host;
    f.key_ascii = f.key_scan = 0;
    if (f.keys.empty()) return;
    if (f.before_key) f.before_key();
    f.key_ascii = f.keys.front().first;
    f.key_scan = f.keys.front().second;
    f.keys.pop_front();
}
bool keys_ran_out() { return fake_host->keys.empty(); }
void sleep_ms(int) {}
int file_open(const char* name) {
    int h = fh_open_exact(name, "rs");
    return h > 0 ? h : -1;
}
void file_close(int h) { fh_close(h); }
const char* picture_of(int letter) {
    int type = letter == 'C' ? 1 : letter == 'D' ? 2 : letter == 'L' ? 3 : 4;
    return default_picture(type).c_str();
}

}  // namespace

FakeDebugHost::FakeDebugHost() {
    DebugHost& h = host;
    h.cur_row = &con_state.row;
    h.cur_col = &con_state.col;
    h.cur_attr = &con_state.attr;
    h.own_cursor = &g_one;
    h.own_cursor_top = &g_six;
    h.own_cursor_bottom = &g_seven;
    h.set_cursor = &set_state.b[SET_CURSOR];
    h.top_row = &g_zero;
    h.last_row = &g_rows;
    h.left_col = &g_zero;
    h.last_col = &g_cols;
    h.bell_frequency = &g_bell_freq;
    h.bell_duration = &g_bell_dur;
    h.sets = &set_state;
    h.key_ascii = &key_ascii;
    h.key_scan = &key_scan;
    h.current_area = &current_area;
    h.work_areas = work_areas;
    h.set_network = &set_state.b[SET_NETWORK];
    h.set_neterr = &set_state.b[SET_NETERR];
    h.set_precedence = &set_state.b[SET_PRECEDENCE];
    h.currency = set_currency;
    h.delimiters = set_delimiters;
    h.delmark = &set_delmark;
    h.point = &set_point;
    h.mark = &set_mark;
    h.separator = &set_separator;
    h.alternate_file = set_alternate_file;
    h.device_file = device_file_name;
    h.printer = printer_name;
    h.default_dir = set_state.default_dir;
    h.path = set_path;
    h.typeahead_keys = &g_typeahead;
    h.write_n_at = write_n_at;
    h.write_text_at = write_text_at;
    h.write_char_at = write_char_at;
    h.blank_box = blank_box;
    h.recolour_box = recolour_box;
    h.save_box = save_box;
    h.restore_box = restore_box;
    h.set_pos = set_pos;
    h.sync_cursor = nothing;
    h.beep = beep;
    h.read_key = read_key;
    h.keys_ran_out = keys_ran_out;
    h.sleep_ms = sleep_ms;
    h.file_open = file_open;
    h.file_read = fh_read;
    h.file_seek = fh_seek;
    h.file_close = file_close;
    h.default_picture = picture_of;
    saved = kdb_host;
    kdb_host = &host;
    fake_host = this;
    con_region(0, 7, 0, 0, 24, 79);
}

FakeDebugHost::~FakeDebugHost() {
    kdb_host = saved;
    fake_host = nullptr;
}

void FakeDebugHost::key(std::uint8_t ascii, std::uint8_t scan) { keys.emplace_back(ascii, scan); }

void FakeDebugHost::type(const std::string& text) {
    for (char c : text) key(static_cast<std::uint8_t>(c), 0);
}

std::string FakeDebugHost::row(int r, int from, int to) const {
    std::string s;
    for (int c = from; c <= to; ++c) s += static_cast<char>(cell(r, c).ch);
    return s;
}

std::uint8_t FakeDebugHost::attr(int r, int c) const { return static_cast<std::uint8_t>(cell(r, c).attr); }

}  // namespace vok::test
