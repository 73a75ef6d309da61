// Stand-ins for the debugger's windows until they are built: the source window shows the
// stop's file name and line, the To-Line mark is one (name, line) pair, and the watch,
// breakpoint and status commands do nothing. Each function leaves this file when its
// window is built.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/text_ui.h"

namespace vok {

namespace {

// Two pairs of a name and a line are the only state here: the stop being shown and the To-Line
// mark. Opening a stop copies its pair and draws at once, and resuming goes through the same path
// with the top row and column ignored. The hit test, set and clear work on the second pair alone.
// The drawing and cursor calls go through kdb_host, which has to be set first.
char g_file[kKdbNameMax + 1] = {};
std::uint32_t g_line = 0;
char g_to_name[kKdbNameMax + 1] = {};
// kKdbNoLine stands for no mark; clearing resets only this line and leaves the old name behind.
std::uint32_t g_to_line = kKdbNoLine;

// A null name becomes an empty string and a longer one is cut to kKdbNameMax characters, so out
// needs kKdbNameMax + 1 bytes.
void copy_name(char* out, const char* name) {
    std::snprintf(out, kKdbNameMax + 1, "%s", name ? name : "");
}

}  // namespace

void kdb_view_open(const char* source, std::uint32_t line) {
    copy_name(g_file, source);
    g_line = line;
    kdb_view_draw();
}

void kdb_view_draw() {
    const KdbScreen& s = kdb_screen;
    kdb_host->blank_box(s.src_top, s.src_left, s.src_bottom, s.src_right, kdb_colour(KC_SOURCE));
    // The 32 spare bytes cover the two brackets, up to ten digits and the terminator.
    char text[kKdbNameMax + 32];
    std::snprintf(text, sizeof text, "%s(%u)", g_file, static_cast<unsigned>(g_line));
    // The text is clipped to the window: with columns 1 to 78, at most 78 characters are written.
    kdb_write_n_at(s.src_top, s.src_left, kdb_colour(KC_CURSOR_BAR), text,
                   std::min<std::size_t>(std::strlen(text), static_cast<std::size_t>(s.src_right - s.src_left + 1)));
}

void kdb_view_place_cursor() { kdb_host->set_pos(kdb_screen.src_top, kdb_screen.src_left); }
void kdb_view_key() {}
const char* kdb_view_file() { return g_file; }
std::uint32_t kdb_view_line() { return g_line; }
int kdb_view_col() { return 0; }
long kdb_view_top() { return 0; }
void kdb_view_resume(const char* source, std::uint32_t line, long, int) { kdb_view_open(source, line); }
void kdb_view_scroll_mode(bool) {}
void kdb_view_file_open() {}
void kdb_view_directory() {}
void kdb_view_find() {}
void kdb_view_find_next() {}
void kdb_view_goto_line() {}
void kdb_bp_toggle() {}
void kdb_bp_clear() {}
// Comparing the line first keeps the string compare for matching lines; a null source never hits.
bool kdb_to_line_hit(const char* source, std::uint32_t line) {
    return line == g_to_line && source && std::strcmp(source, g_to_name) == 0;
}
bool kdb_bp_hit(const char*, std::uint32_t) { return false; }
void kdb_to_line_set(const char* name, std::uint32_t line) {
    copy_name(g_to_name, name);
    g_to_line = line;
}
// A mark set at another place survives this call.
void kdb_to_line_clear_at(const char* source, std::uint32_t line) {
    if (kdb_to_line_hit(source, line)) g_to_line = kKdbNoLine;
}
void kdb_view_release() { g_file[0] = 0; }

void kdb_watch_refresh() {}
void kdb_watch_draw() {}
void kdb_watch_add() {}
void kdb_watch_delete() {}
void kdb_watch_clear() {}
void kdb_watch_point_add() {}
bool kdb_watch_points_exist() { return false; }
bool kdb_watch_points_hit() { return false; }

void kdb_status_toggle() {}
void kdb_status_draw() {}
void kdb_sets_window() {}
void kdb_change() {}

}  // namespace vok
