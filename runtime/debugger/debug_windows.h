// What the debugger's screen asks of its windows: the source viewer with its breakpoints
// and the To-Line mark, the watches and watch points, and the status, Change and SETS
// windows. The screen (debug_screen.cpp) calls these at the points of a stop, from its
// menus and hot keys, and the per-line check calls the hit tests.
//
// The per-line check calls kdb_to_line_hit, kdb_bp_hit and the watch-point test only while
// kdb_armed (debug_host.h, set through kdb_set_armed) says there is something to test: the
// To-Line mark keeps KDB_ARMED_TO_LINE set while it is set, the breakpoint table
// KDB_ARMED_BREAKPOINTS while it holds an entry, the watches KDB_ARMED_WATCH_POINTS while a
// watch point exists. The
// source window's area is kdb_screen's src_* rectangle (debug_screen.h), its colours
// kdb_colour(KC_...); prompts go through kdb_prompt (text_ui.h).
#pragma once
#include <cstdint>

namespace vok {

// --- source viewer and breakpoints -------------------------------------------------------
// Opens (or keeps) the file of source and puts the cursor on line; draws the source window.
void kdb_view_open(const char* source, std::uint32_t line);
// Redraws the source window.
void kdb_view_draw();
// Puts the logical cursor on the source window's cursor (before each key of a stop).
void kdb_view_place_cursor();
// A key the menus and hot keys did not take (the last key bytes): the source window's keys.
void kdb_view_key();
// The shown file's name ("" when none), the cursor's line and column, the top row.
const char* kdb_view_file();
std::uint32_t kdb_view_line();
int kdb_view_col();
long kdb_view_top();
// Resume: back to the stop's file and line with the given top row and cursor column.
void kdb_view_resume(const char* source, std::uint32_t line, long top, int col);
// The scroll mode taken at each stop (bit 4 of the keyboard flags).
void kdb_view_scroll_mode(bool on);
// Menu commands.
void kdb_view_file_open();
void kdb_view_directory();
void kdb_view_find();
void kdb_view_find_next();
void kdb_view_goto_line();
void kdb_bp_toggle();          // at the cursor line of the shown file
void kdb_bp_clear();
// The per-line tests: the To-Line mark, then the breakpoint table.
bool kdb_to_line_hit(const char* source, std::uint32_t line);
bool kdb_bp_hit(const char* source, std::uint32_t line);
// The To-Line mark: set at (name, line); cleared when it is at (source, line).
void kdb_to_line_set(const char* name, std::uint32_t line);
void kdb_to_line_clear_at(const char* source, std::uint32_t line);
// KDB_FREE_KDEBUG: closes the file, empties the shown name, search text and options.
void kdb_view_release();

// --- watches and watch points -------------------------------------------------------------
void kdb_watch_refresh();      // new values at a stop
void kdb_watch_draw();
void kdb_watch_add();          // Ctrl+W
void kdb_watch_delete();       // Ctrl+U
void kdb_watch_clear();
void kdb_watch_point_add();
// Whether any watch point exists (the per-line check tests only then) / one is true.
bool kdb_watch_points_exist();
bool kdb_watch_points_hit();

// --- status, Change and SETS -------------------------------------------------------------
void kdb_status_toggle();      // F2
void kdb_status_draw();
void kdb_sets_window();        // F3
void kdb_change();             // Alt+F2

}  // namespace vok
