// The debugger's screen: one stop between the enter hook and a run command, the layout of
// console buffer 1 (menu bar, framed source window, status line), the seven menus, the
// fifteen hot keys, the run modes with Animate, and the commands that belong to no single
// window (Resume, Shell, Output, Flip/Swap, display colours, Redraw, Calls, Exit).
#pragma once
#include <cstdint>

#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/text_ui.h"

namespace vok {

inline constexpr int kKdbColours = 40;
inline constexpr int kKdbMenus = 7;
inline constexpr int kKdbHotKeys = 15;
inline constexpr int kKdbCallsMax = 22;        // lines of the Calls window
inline constexpr int kKdbNameMax = 260;        // a source name kept for a stop
inline constexpr const char kKdbTitle[] = "vokrun debugger";

// Colour table entries by use (each entry: Color, CGA and Mono attributes).
enum KdbColour : int {
    KC_FRAME = 0, KC_STATUS = 1,
    KC_BAR = 2, KC_BAR_TITLE = 3, KC_BAR_HOT = 4, KC_MENU_FRAME = 5, KC_MENU_ITEM = 6,
    KC_MENU_CURRENT = 7, KC_MENU_HOT = 8, KC_MENU_DIM = 9, KC_MENU_10 = 10,
    KC_CALLS = 11, KC_CALLS_NEWEST = 12,
    KC_PROMPT_FRAME = 13, KC_PROMPT_TEXT = 14, KC_PROMPT_FIELD = 15,
    KC_SOURCE = 16, KC_TITLE = 17, KC_CURSOR_BAR = 18, KC_BREAKPOINT = 19,
    KC_WATCH_FIRST = 20,      // 20-25 watch prompt and window
    KC_STATUS_FIRST = 26,     // 26, 27, 29-32 status window and Change
    KC_SETS_FIRST = 35,       // 35-39 SETS window
};
extern const std::uint8_t kdb_colour_table[kKdbColours][3];
// The attribute of an entry in the current display mode.
std::uint8_t kdb_colour(int entry);

// The screen's geometry, computed from the host's screen limits by kdb_init_screen.
struct KdbScreen {
    int top, left, bottom, right;               // the screen limits
    int src_top, src_left, src_bottom, src_right;  // source text rows and columns (inside the frame)
    int status_row;                             // the status line (the last row)
    char frame[9];
};
extern KdbScreen kdb_screen;

// The state of the stops, kept for the whole run.
struct KdbStop {
    KdbRunMode mode = KDB_GO;
    std::uint8_t leave = 0;
    std::uint8_t animate = 0;             // 2 while Animate is on
    std::uint8_t speed = 0;               // tenths of a second, 0-9
    std::uint8_t set_up = 1;              // 1 until the screen is set up (Redraw raises it)
    std::uint8_t flip_swap = 1;
    char source[kKdbNameMax + 1] = {};    // where the stop is
    std::uint32_t line = kKdbNoLine;      // kKdbNoLine before the first stop
    long view_top = 0;                    // the viewer's top row and cursor column at the stop
    int view_col = 0;
    std::uint8_t saved_row = 0, saved_col = 0, saved_attr = 0;
};
extern KdbStop kdb_stop;

extern DebugMenuBar kdb_menu_bar_table[kKdbMenus + 1];

struct DebugHotKey {
    std::uint8_t ascii, scan;
    std::uint8_t pad[2];
    void (*handler)();
};
extern const DebugHotKey kdb_hot_keys[kKdbHotKeys];

// One stop at (source, line): answers the run mode.
KdbRunMode kdb_enter(const char* source, std::uint32_t line);
// Screen state from the host's limits: window limits, frame, display mode 0, colours.
void kdb_init_screen();
// Runs a hot key's handler (colour and cursor kept): whether the key was one.
bool kdb_hot_key(std::uint16_t key);
// Sets the screen up on buffer 1 (page size, buffer, menu bar, frame, status line).
void kdb_setup_screen();
// Writes the status line: "Prog:" and the shown file name, the position indicator.
void kdb_draw_status_line();
void kdb_draw_position(std::uint32_t line, int col);
// Draws the menu bar (display only).
void kdb_draw_menu_bar();
// Opens the menu bar with a menu's pull-down open (the Alt+letter of a title).
void kdb_open_menu(int menu);

// Commands (menu and hot-key handlers).
void kdb_cmd_go();
void kdb_cmd_step();
void kdb_cmd_step_into();
void kdb_cmd_animate();
void kdb_cmd_to_line();
void kdb_cmd_speed();
void kdb_cmd_resume();
void kdb_cmd_shell();
void kdb_cmd_output();
void kdb_cmd_exit();
void kdb_cmd_calls();
void kdb_cmd_redraw();
void kdb_cmd_screen_50();
std::uint8_t kdb_cmd_flip_swap();
void kdb_set_display_mode(int mode);

// Back to the start-up state (tests).
void kdb_screen_reset();

}  // namespace vok
