// The debugger's screen, menus, hot keys and run modes (see debug_screen.h).
#include "runtime/debugger/debug_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/code_placement.h"
#include "platform/text.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/status_window.h"

namespace vok {

namespace {

// Needs kdb_host to be set first, by kdb_host_attach or by a test, because the pointer is not
// checked here.
DebugHost& H() { return *kdb_host; }

// Menu items run commands; a check item's handler answers its mark.
template <void (*F)()>
std::uint8_t run() {
    // The 0 is a filler that gives commands the handler signature. kdb_open_menu stores a
    // handler's answer only for check items.
    F();
    return 0;
}

// Being constexpr, it lets the menu arrays below be built from plain literals. The label starts
// zeroed, so the copied text needs no terminator of its own.
constexpr DebugMenuItem item(const char* label, char hot, std::uint8_t (*handler)(),
                             std::uint8_t kind = KDB_ITEM) {
    DebugMenuItem it{kind, {}, static_cast<std::uint8_t>(hot), handler};
    // Every label starts after one column, which a check item's mark takes.
    it.label[0] = ' ';
    // The copy stops after 48 characters and lands one place to the right: "Shell" becomes "
    // Shell".
    for (int i = 0; label[i] && i < 48; ++i) it.label[i + 1] = label[i];
    return it;
}
// The null handler is what kdb_open_menu tests before it calls anything.
constexpr DebugMenuItem separator() { return DebugMenuItem{KDB_ITEM_SEPARATOR, {}, 0, nullptr}; }

std::uint8_t flip_swap_item() { return kdb_cmd_flip_swap(); }
// run<> takes a function without arguments, so each display mode needs its own small wrapper.
void colour_display() { kdb_set_display_mode(0); }
void cga_display() { kdb_set_display_mode(1); }
void mono_display() { kdb_set_display_mode(2); }

// The menu arrays are not const, since check marks are written into label[0] while the debugger
// runs. The key names in the labels are only text; the keys themselves are matched in kdb_hot_keys
// or by the source window.
DebugMenuItem g_file[] = {
    item("Open ...", 'O', run<kdb_view_file_open>),
    item("Directory ...", 'D', run<kdb_view_directory>),
    item("Resume   Alt+R", 'R', run<kdb_cmd_resume>),
    item("Shell", 'S', run<kdb_cmd_shell>),
    separator(),
    item("Exit     Alt+X", 'E', run<kdb_cmd_exit>),
};
DebugMenuItem g_run[] = {
    item("Go                  F5", 'G', run<kdb_cmd_go>),
    item("Single Step         F10", 'S', run<kdb_cmd_step>),
    item("Step Into           F8", 'I', run<kdb_cmd_step_into>),
    item("To Line             F7", 'T', run<kdb_cmd_to_line>),
    item("Animate             F6", 'A', run<kdb_cmd_animate>),
    item("Speed ...", 'p', run<kdb_cmd_speed>),
    separator(),
    item("Breakpoint          F9", 'B', run<kdb_bp_toggle>),
    item("Delete Breakpoint", 'D', run<kdb_bp_clear>),
    item("Watch Point ...", 'P', run<kdb_watch_point_add>),
};
DebugMenuItem g_locate[] = {
    item("Text ...   Ctrl+QF", 'T', run<kdb_view_find>),
    item("Next       Ctrl+L", 'N', run<kdb_view_find_next>),
    item("Line ...   Ctrl+J", 'L', run<kdb_view_goto_line>),
};
DebugMenuItem g_view[] = {
    item("Add ...    Ctrl+W", 'A', run<kdb_watch_add>),
    item("Delete     Ctrl+U", 'D', run<kdb_watch_delete>),
    item("Clear All", 'C', run<kdb_watch_clear>),
    separator(),
    item("Output     F4", 'O', run<kdb_cmd_output>),
};
DebugMenuItem g_sets[] = {
    item("Status Window       F2", 'S', run<kdb_status_toggle>),
    item("Others ...          F3", 'O', run<kdb_sets_window>),
    item("Change          Alt+F2", 'C', run<kdb_change>),
};
// Positions in g_options. The three display items must stay together and in mode order, because
// kdb_set_display_mode marks the item at OPT_COLOR + mode.
enum { OPT_FLIP = 0, OPT_SCREEN50 = 1, OPT_COLOR = 2 };
DebugMenuItem g_options[] = {
    item("Flip/Swap", 'F', flip_swap_item, KDB_ITEM_CHECK),
    item("Screen 50x80    Alt+F6", 'S', run<kdb_cmd_screen_50>, KDB_ITEM_SHOWN),
    item("Color Display", 'C', run<colour_display>),
    item("CGA Display", 'G', run<cga_display>),
    item("Mono Display", 'M', run<mono_display>),
    item("Redraw Screen", 'R', run<kdb_cmd_redraw>),
};
DebugMenuItem g_calls[] = {
    DebugMenuItem{KDB_ITEM_PROC, {}, 0, run<kdb_cmd_calls>},
};

// Takes the length from the array type, so an item added to a menu is counted in
// kdb_menu_bar_table without a second edit.
template <std::size_t N>
constexpr std::uint8_t count_of(const DebugMenuItem (&)[N]) { return static_cast<std::uint8_t>(N); }

void alt_r_resume() { kdb_cmd_resume(); }

// The one record handed to kdb_menu_bar, both for drawing the bar and for running a menu.
// kdb_init_screen fills its place and frame, kdb_set_display_mode its colours, and each caller
// sets the mode.
KdbMenuBarRec g{};

// The source text and status line after a command that may have changed them.
void redraw_windows() {
    kdb_watch_draw();
    kdb_view_draw();
    kdb_draw_menu_bar();
    kdb_draw_status_line();
    // The status panel stands over the right end of the menu bar.
    kdb_status_draw();
}

}  // namespace

// A row for each KC_ entry and a column for each display mode: Color, CGA, Mono. Entry 4 in CGA
// mode, for example, is 0x73. Rows must keep the order of the KC_ names, as kdb_colour indexes by
// them.
const std::uint8_t kdb_colour_table[kKdbColours][3] = {
    {0x02, 0x07, 0x07}, {0x30, 0x70, 0x70}, {0x30, 0x70, 0x70}, {0x1F, 0x1F, 0x0F}, {0x34, 0x73, 0x70},
    {0x30, 0x70, 0x70}, {0x30, 0x70, 0x07}, {0x1F, 0x1F, 0x70}, {0x34, 0x73, 0x0F}, {0x3F, 0x78, 0x08},
    {0x30, 0x07, 0x07}, {0x30, 0x70, 0x07}, {0x1F, 0x1F, 0x70}, {0x2F, 0x0F, 0x07}, {0x0F, 0x0F, 0x07},
    {0x17, 0x17, 0x0F}, {0x07, 0x07, 0x07}, {0x30, 0x70, 0x70}, {0x1F, 0x2F, 0x70}, {0x0E, 0x1F, 0x0F},
    {0x2F, 0x0F, 0x07}, {0x0F, 0x0F, 0x07}, {0x17, 0x17, 0x0F}, {0x07, 0x07, 0x07}, {0x4B, 0x0F, 0x70},
    {0x02, 0x07, 0x07}, {0x07, 0x07, 0x07}, {0x30, 0x70, 0x70}, {0x07, 0x07, 0x07}, {0x02, 0x03, 0x07},
    {0x0C, 0x0F, 0x0F}, {0x03, 0x07, 0x07}, {0x02, 0x07, 0x07}, {0x0C, 0x0C, 0x70}, {0x71, 0x71, 0x07},
    {0x1F, 0x1F, 0x07}, {0x30, 0x48, 0x70}, {0x1F, 0x1F, 0x07}, {0x1E, 0x1E, 0x07}, {0x1F, 0x1F, 0x0F},
};

KdbScreen kdb_screen;
KdbStop kdb_stop;

// Each column is the previous one plus the length of its title: " File " is 6 long, so Run starts
// at 6, and " Run " is 5 long, so Locate starts at 11. Calls must stay last, because kdb_cmd_calls
// takes its window's column from entry kKdbMenus - 1. The entry with column 0xFF ends the table
// and lies beyond the loops that count to kKdbMenus.
DebugMenuBar kdb_menu_bar_table[kKdbMenus + 1] = {
    {0, " File ", 'F', 0, 0x21, count_of(g_file), 17, 0, 0, g_file},
    {6, " Run ", 'R', 0, 0x13, count_of(g_run), 24, 0, 0, g_run},
    {11, " Locate ", 'L', 0, 0x26, count_of(g_locate), 19, 0, 0, g_locate},
    {19, " View ", 'V', 0, 0x2F, count_of(g_view), 19, 0, 0, g_view},
    {25, " Sets ", 'S', 0, 0x1F, count_of(g_sets), 24, 0, 0, g_sets},
    {31, " Options ", 'O', 0, 0x18, count_of(g_options), 24, 0, 0, g_options},
    {40, " Calls ", 'C', 0, 0x2E, count_of(g_calls), 0, 0, 0, g_calls},
    {0xFF, "", 0, 0, 0, 0, 0, 0, 0, nullptr},
};

// An entry with a nonzero first value is matched by ASCII code alone; one with 0 there is matched
// by scan code. So Ctrl+W is found by 0x17, F10 by scan 0x44. The first match wins.
const DebugHotKey kdb_hot_keys[kKdbHotKeys] = {
    {0, 0x13, {}, alt_r_resume},       {0, 0x2D, {}, kdb_cmd_exit},      {0, 0x3F, {}, kdb_cmd_go},
    {0, 0x44, {}, kdb_cmd_step},       {0, 0x42, {}, kdb_cmd_step_into}, {0, 0x40, {}, kdb_cmd_animate},
    {0, 0x41, {}, kdb_cmd_to_line},    {0, 0x43, {}, kdb_bp_toggle},     {0x17, 0x11, {}, kdb_watch_add},
    {0x15, 0x16, {}, kdb_watch_delete}, {0, 0x3E, {}, kdb_cmd_output},   {0, 0x3D, {}, kdb_sets_window},
    {0, 0x3C, {}, kdb_status_toggle},  {0, 0x69, {}, kdb_change},        {0, 0x6D, {}, kdb_cmd_screen_50},
};

// Both indexes are limited to the table, so an entry or a mode out of range gives the nearest
// valid colour instead of reading outside it.
std::uint8_t kdb_colour(int entry) {
    return kdb_colour_table[std::clamp(entry, 0, kKdbColours - 1)][std::min<int>(kdb_attach.display_mode, 2)];
}

// --- set-up and drawing -----------------------------------------------------------------------

VOK_SELDOM void kdb_init_screen() {
    // Works out the layout from the host's bounds and draws nothing. With rows 0 to 24 and columns
    // 0 to 79, the menu bar is row 0, the frame starts at row 1, the source text fills rows 2 to
    // 23 and columns 1 to 78, and the status line shares row 24 with the frame's bottom edge.
    KdbScreen& s = kdb_screen;
    s.top = *H().top_row;
    s.left = *H().left_col;
    s.bottom = *H().last_row;
    s.right = *H().last_col;
    s.src_top = s.top + 2;
    s.src_bottom = s.bottom - 1;
    s.src_left = s.left + 1;
    s.src_right = s.right - 1;
    s.status_row = s.bottom;
    std::memcpy(s.frame, kFrameSingle, 8);
    s.frame[8] = 0;
    g.row = s.top;
    g.left = s.left;
    g.right = s.right;
    g.frame = kFrameSingle;
    // The mark is otherwise written only when the item is chosen from the menu, so it has to be
    // matched to the flag here.
    g_options[OPT_FLIP].label[0] = static_cast<char>(kdb_stop.flip_swap ? kCheckMark : ' ');
    // Comes last to put the colours into g, which the menu bar needs before it is first drawn.
    kdb_set_display_mode(0);
}

// Moves the check mark and copies the menu colours into g again, since g holds colour values and
// not table entries. It draws nothing: a new mode shows when the windows are next drawn, as
// key_step does after a menu command.
void kdb_set_display_mode(int mode) {
    kdb_attach.display_mode = static_cast<std::uint8_t>(std::clamp(mode, 0, 2));
    for (int m = 0; m < 3; ++m)
        g_options[OPT_COLOR + m].label[0] = static_cast<char>(m == kdb_attach.display_mode ? kCheckMark : ' ');
    g.colours = {kdb_colour(KC_BAR),       kdb_colour(KC_BAR_TITLE),    kdb_colour(KC_BAR_HOT),
                     kdb_colour(KC_MENU_FRAME), kdb_colour(KC_MENU_ITEM),   kdb_colour(KC_MENU_CURRENT),
                     kdb_colour(KC_MENU_HOT),   kdb_colour(KC_MENU_DIM)};
}

void kdb_draw_menu_bar() {
    // Set on each call because kdb_open_menu leaves the mode at 2.
    g.mode = 0;
    g.menus = kdb_menu_bar_table;
    kdb_menu_bar(g);
}

namespace {

// The column of the source window's bottom right corner, where the status line ends: left
// of the status panel while that is open.
int status_right() { return kdb_status.open ? kKdbPanelLeft : kdb_screen.right; }

}  // namespace

void kdb_draw_position(std::uint32_t line, int col) {
    char text[kKdbNumberRoom];
    std::snprintf(text, sizeof text, "%05u:%03d %c", static_cast<unsigned>(line), std::clamp(col, 0, 999),
                  kdb_stop.animate ? 'A' : ' ');
    const int len = static_cast<int>(std::strlen(text));
    // Placed by its length so that it ends just left of the corner. With the corner at column 79,
    // 11 characters fill columns 68 to 78.
    kdb_write_at(kdb_screen.status_row, status_right() - len, kdb_colour(KC_STATUS), text);
}

void kdb_draw_status_line() {
    const KdbScreen& s = kdb_screen;
    const std::uint8_t colour = kdb_colour(KC_STATUS);
    const int right = status_right();
    // "Prog:" and the name, upper case; a long name keeps its tail.
    const int room = std::max(0, right - s.left - 20);
    const char* name = kdb_view_file();
    // The 20 columns held back are the 8 characters around the name, 11 for the position and 1 for
    // the border. On an 80-column screen room is 59, so a 70-character name loses its first 11,
    // and the text ends at column 67, right before the position.
    const int len = static_cast<int>(std::strlen(name));
    char text[kKdbNameMax + 16];
    int n = std::snprintf(text, sizeof text, " Prog: %s ", name + std::max(0, len - room));
    // snprintf answers the length the text would have had, so n is cut to what the buffer really
    // holds before the loop uses it as an index.
    n = std::min<int>(n, static_cast<int>(sizeof text) - 1);
    // Starts at 7, the length of " Prog: ", to leave that prefix in mixed case.
    for (int i = 7; i < n; ++i) text[i] = cp_upper(text[i]);
    H().blank_box(s.status_row, s.left + 1, s.status_row, right - 1, colour);
    kdb_write_n_at(s.status_row, s.left + 1, colour, text, static_cast<std::size_t>(std::min(n, right - s.left - 1)));
    // The corner: the panel's opening and closing move it.
    kdb_char_at(s.status_row, right, kdb_colour(KC_FRAME), static_cast<std::uint8_t>(s.frame[4]));
    // Must follow blank_box, which has just wiped the position along with the rest of the row.
    kdb_draw_position(kdb_view_line(), kdb_view_col());
}

void kdb_setup_screen() {
    const KdbScreen& s = kdb_screen;
    // Lowers the request that kdb_enter tests, so later stops keep the screen as it stands. The
    // source area is left blank here; the caller has to draw the text, through kdb_view_open or
    // redraw_windows.
    kdb_stop.set_up = 0;
    // Tells kdb_free that the program's buffer has to be shown again at the end.
    kdb_attach.ever_set_up = 1;
    H().set_page_size(4096);
    kdb_select_buffer(1);
    H().show_buffer(1);
    H().blank_box(s.top, s.left, s.bottom, s.right, kdb_colour(KC_SOURCE));
    kdb_draw_menu_bar();
    // The frame goes before the status line, because its bottom edge lies on the same row and
    // would overwrite the text.
    kdb_draw_box(s.top + 1, s.left, s.bottom, s.right, s.frame, kdb_colour(KC_FRAME));
    kdb_draw_status_line();
}

// --- one stop ---------------------------------------------------------------------------------

namespace {

// The menu whose Alt key this is, or -1.
int menu_of_key(std::uint16_t key) {
    // A key holds its ASCII code in the low byte and its scan code in the high byte. Alt keys have
    // ASCII 0, so 0x2100 opens File, while a typed character is turned away here.
    if (key & 0xFF) return -1;
    for (int m = 0; m < kKdbMenus; ++m)
        if (kdb_menu_bar_table[m].alt_scan == (key >> 8)) return m;
    return -1;
}

// One pass of the key loop: a key for the menus, the hot keys or the source window, or the
// next Animate step.
void key_step() {
    kdb_clear_key();
    for (;;) {
        // The order of the tests matters: a waiting key comes before the next Animate step, so a
        // key can always break in, and the end of the key source is looked at last.
        if (kdb_stop.leave) return;
        if (kdb_key_waiting()) {
            kdb_read_key();
            // Any key stops Animate, whatever else that key does.
            kdb_stop.animate = 0;
            const std::uint16_t key = kdb_last_key();
            const int m = menu_of_key(key);
            if (m >= 0) {
                kdb_open_menu(m);
                redraw_windows();
                return;
            }
            // Menus are tried first, then hot keys, and whatever is left goes to the source
            // window, which gets no full redraw.
            if (kdb_hot_key(key)) {
                redraw_windows();
                return;
            }
            kdb_view_key();
            return;
        }
        // A true watch point holds Animate here until a key comes.
        const bool held = kdb_stop.animate && kdb_watch_points_exist() && kdb_watch_points_hit();
        if (kdb_stop.animate && !held) {
            // Speed counts tenths of a second: 3 waits 300 ms, 0 goes on at once. Each Animate
            // step is a whole stop of its own; the mode run_stop set at the start makes the
            // program stop again at the very next line.
            H().sleep_ms(kdb_stop.speed * 100);
            kdb_stop.leave = 1;
            return;
        }
        // No key will come: the run ends (error 95) instead of waiting for ever.
        if (kdb_ui.ran_out || H().keys_ran_out()) {
            // Reached only with no key waiting and Animate off or held, so keys still queued are
            // used up before the run ends.
            kdb_stop.mode = KDB_EXIT;
            kdb_stop.leave = 1;
            return;
        }
        // The runtime's sleep_ms wakes early for a key only for waits of up to 5 ms; a longer
        // value here would make keys feel slow.
        H().sleep_ms(5);
    }
}

void first_stop_title() {
    const KdbScreen& s = kdb_screen;
    const std::uint8_t colour = kdb_colour(KC_SOURCE);
    // The status line names the stop already while the title shows.
    kdb_draw_status_line();
    H().blank_box(s.src_top, s.src_left, s.src_bottom, s.src_right, colour);
    const int len = static_cast<int>(std::strlen(kKdbTitle));
    const int row = (s.src_top + s.src_bottom) / 2;
    const int col = s.src_left + std::max(0, (s.src_right - s.src_left + 1 - len) / 2);
    kdb_write_at(row, col, kdb_colour(KC_TITLE), kKdbTitle);
    std::uint8_t a = 0, sc = 0;
    // The title does not wait for a key. One that is already there is taken and put back below, so
    // that key_step still acts on it.
    if (kdb_key_waiting()) {
        kdb_read_key();
        a = kdb_ui.key_ascii;
        sc = kdb_ui.key_scan;
    }
    H().blank_box(s.src_top, s.src_left, s.src_bottom, s.src_right, colour);
    kdb_draw_status_line();
    if (a || sc) kdb_put_key_back(a, sc);
    // The window shows the source again (the title only came in front of it).
    kdb_view_draw();
}

KdbRunMode run_stop(const char* source, std::uint32_t line) {
    // Comes first because the title, the status line and the saved top and column all read the
    // view it opens.
    kdb_view_open(source, line);
    // Has to be tested before kdb_stop.line is overwritten below; kKdbNoLine there means that no
    // stop has happened yet.
    if (kdb_stop.line == kKdbNoLine) first_stop_title();
    // The source, line, top row and column are kept for kdb_cmd_resume, which brings the view back
    // here after the user has moved away.
    std::snprintf(kdb_stop.source, sizeof kdb_stop.source, "%s", source);
    kdb_stop.line = line;
    kdb_stop.view_top = kdb_view_top();
    kdb_stop.view_col = kdb_view_col();
    kdb_watch_refresh();
    kdb_status_draw();
    const std::uint8_t own = *H().own_cursor;
    *H().own_cursor = 1;
    H().cursor_shape(*H().own_cursor_top, *H().own_cursor_bottom);
    kdb_view_scroll_mode((*H().kbd_flags & 0x10) != 0);
    kdb_draw_status_line();
    kdb_stop.leave = 0;
    // The values of animate are chosen to fit KdbRunMode: 0 is KDB_GO and 2 is KDB_STEP_INTO. A
    // way out that sets only leave, such as the timed Animate step, therefore answers this mode.
    kdb_stop.mode = static_cast<KdbRunMode>(kdb_stop.animate);
    do {
        kdb_draw_position(kdb_view_line(), kdb_view_col());
        kdb_view_place_cursor();
        // Drawing moved the terminal's cursor: it goes back to the source window even when
        // the window's cursor stayed where it was (a page moves the text, not the row).
        kdb_forget_synced_cursor();
        kdb_sync_cursor();
        key_step();
    } while (!kdb_stop.leave);
    *H().own_cursor = own;
    // A bottom line above the top line hides the cursor, which is what 32 and 6 do.
    if (*H().own_cursor) H().cursor_shape(*H().own_cursor_top, *H().own_cursor_bottom);
    else H().cursor_shape(32, 6);
    kdb_stop.view_col = kdb_view_col();
    return kdb_stop.mode;
}

}  // namespace

// Wraps a stop in the switch between two screens: the program's cursor and colour are saved,
// buffer 1 is selected and shown, run_stop works until a command leaves, and then the program's
// state is put back. The answer goes through kdb_manage to the line information.
KdbRunMode kdb_enter(const char* source, std::uint32_t line) {
    kdb_stop.saved_row = *H().cur_row;
    kdb_stop.saved_col = *H().cur_col;
    kdb_stop.saved_attr = *H().cur_attr;
    // A mark left by an earlier stop would otherwise end this one with KDB_EXIT as soon as no key
    // was waiting.
    kdb_ui.ran_out = 0;
    if (kdb_stop.set_up) kdb_setup_screen();
    kdb_select_buffer(1);
    H().show_buffer(1);
    const KdbRunMode mode = run_stop(source, line);
    // Sets the logical cursor only, so the program's next output goes on where it left off.
    H().set_pos(kdb_stop.saved_row, kdb_stop.saved_col);
    *H().cur_attr = kdb_stop.saved_attr;
    // With Flip/Swap the program's screen is shown while it runs; without, the program
    // draws on its hidden buffer and the debugger's screen stays in view.
    if (kdb_stop.flip_swap) H().show_buffer(0);
    else kdb_select_buffer(0);
    // The program's own cursor shape returns only if SET CURSOR is on; otherwise the cursor stays
    // hidden.
    if (*H().set_cursor) H().cursor_shape(*H().prog_cursor_top, *H().prog_cursor_bottom);
    else H().cursor_shape(32, 6);
    // The run ends after this answer, so the view is released and the program's screen shown, even
    // without Flip/Swap.
    if (mode == KDB_EXIT) kdb_free();
    return mode;
}

bool kdb_hot_key(std::uint16_t key) {
    const std::uint8_t a = static_cast<std::uint8_t>(key & 0xFF), s = static_cast<std::uint8_t>(key >> 8);
    for (const DebugHotKey& k : kdb_hot_keys) {
        // For scan code entries the key's ASCII must be 0, so that an ordinary character from a
        // key with the same scan code is not taken for a command.
        if (k.ascii ? a != k.ascii : (a != 0 || s != k.scan)) continue;
        // The handlers may draw anywhere; attribute and cursor are put back so that the source
        // window goes on as before.
        const std::uint8_t attr = *H().cur_attr, row = *H().cur_row, col = *H().cur_col;
        k.handler();
        *H().cur_attr = attr;
        H().set_pos(row, col);
        return true;
    }
    return false;
}

void kdb_open_menu(int menu) {
    const std::uint8_t attr = *H().cur_attr, row = *H().cur_row, col = *H().cur_col;
    g.mode = 2;
    g.menus = kdb_menu_bar_table;
    g.current = menu;
    kdb_ui.key_ascii = 13;  // as if Enter had been pressed on the title
    kdb_ui.key_scan = 0x1C;
    // kdb_menu_bar answers the menu's number or kKdbNoChoice; the item chosen is read from that
    // menu's current field.
    const std::uint16_t chosen = kdb_menu_bar(g);
    if (chosen != kKdbNoChoice) {
        DebugMenuItem& it = kdb_menu_bar_table[chosen].items[kdb_menu_bar_table[chosen].current];
        if (it.handler) {
            const std::uint8_t mark = it.handler();
            // Without the test of the kind, the 0 that run<> answers would be written over the
            // label's first character and make the label empty.
            if (it.kind == KDB_ITEM_CHECK) it.label[0] = static_cast<char>(mark);
        }
    }
    *H().cur_attr = attr;
    H().set_pos(row, col);
    kdb_sync_cursor();
}

// --- commands ---------------------------------------------------------------------------------

namespace {
// Only records the answer. The loop in run_stop ends once the handler has returned and key_step is
// done, so the redraw after the command still takes place.
void leave_with(KdbRunMode mode) {
    kdb_stop.mode = mode;
    kdb_stop.leave = 1;
}
}  // namespace

void kdb_cmd_go() { leave_with(KDB_GO); }
void kdb_cmd_step() { leave_with(KDB_STEP); }
void kdb_cmd_step_into() { leave_with(KDB_STEP_INTO); }
void kdb_cmd_exit() { leave_with(KDB_EXIT); }

void kdb_cmd_animate() {
    // Must be the value of KDB_STEP_INTO, because run_stop casts it to the mode of each following
    // stop.
    kdb_stop.animate = 2;
    leave_with(KDB_STEP_INTO);
}

void kdb_cmd_to_line() {
    // Marks the line the view's cursor is on, in the file being viewed, which need not be the file
    // of the stop. The mode is left as run_stop set it.
    kdb_to_line_set(kdb_view_file(), kdb_view_line());
    kdb_stop.leave = 1;
}

void kdb_cmd_speed() {
    // The field opens with the present speed as its single digit.
    char text[2] = {static_cast<char>('0' + std::min<int>(kdb_stop.speed, 9)), 0};
    const int left = (kdb_screen.left + kdb_screen.right) / 2 - 6;
    const double v = kdb_prompt(kdb_screen.src_top + 8, left, left + 11, "Speed: 0-9", text, 1,
                                {kdb_colour(KC_PROMPT_FRAME), kdb_colour(KC_PROMPT_TEXT), kdb_colour(KC_PROMPT_FIELD)},
                                kFrameSingle, 'N');
    // Only Enter takes the value over; any other end of the prompt leaves the speed as it was. The
    // clamp keeps it within the one digit the field can show.
    if (kdb_ui.key_ascii == 13) kdb_stop.speed = static_cast<std::uint8_t>(std::clamp(v, 0.0, 9.0));
}

void kdb_cmd_resume() { kdb_view_resume(kdb_stop.source, kdb_stop.line, kdb_stop.view_top, kdb_stop.view_col); }

void kdb_cmd_shell() {
    // Moves below the debugger's screen first, so that the shell's output starts on a fresh line.
    H().set_pos(kdb_screen.bottom, 0);
    H().newline();
    const char* shell = std::getenv("SHELL");
    // An unset and an empty SHELL are treated alike, and sh is run.
    if (!shell || !*shell) shell = "sh";
    H().suspend_console();
    H().run_command(shell);
    H().resume_console();
    // The shell has written over the terminal, so the whole screen is built again. Its result is
    // not looked at.
    kdb_cmd_redraw();
}

// Shows the program's buffer until a key comes, then makes buffer 1 both the shown one and the one
// written to.
void kdb_cmd_output() {
    H().show_buffer(0);
    kdb_wait_key();
    kdb_select_buffer(1);
    H().show_buffer(1);
}

std::uint8_t kdb_cmd_flip_swap() {
    // Takes effect when the stop ends, where kdb_enter chooses which buffer to show. The answer is
    // the mark kdb_open_menu writes in front of the label.
    kdb_stop.flip_swap = kdb_stop.flip_swap ? 0 : 1;
    return kdb_stop.flip_swap ? kCheckMark : ' ';
}

void kdb_cmd_redraw() {
    kdb_stop.set_up = 1;
    kdb_setup_screen();
    // Needed after kdb_setup_screen, which blanks the source area and draws only the bar, the
    // frame and the status line.
    redraw_windows();
}

void kdb_cmd_screen_50() {
    H().show_buffer(0);
    kdb_setup_screen();
    kdb_cmd_redraw();
}

void kdb_cmd_calls() {
    // On an 80-column screen the window runs from column 40 to 65. At depth 3 its frame spans rows
    // 1 to 5, with the calls in rows 2 to 4.
    const int left = kdb_screen.left + kdb_menu_bar_table[kKdbMenus - 1].column;
    const int right = std::min(left + 25, kdb_screen.right);
    const int depth = *H().fase_depth;
    // When the depth is over kKdbCallsMax, the oldest levels are the ones left out, as the list
    // starts from the newest.
    const int lines = std::min(depth, kKdbCallsMax);
    const int top = kdb_screen.top + 1;
    // At depth 0 one empty row is still kept, so the box never collapses.
    const int bottom = std::min(top + 1 + std::max(lines, 1), kdb_screen.bottom);
    void* saved = kdb_save_box(top, left, bottom, right);
    const std::uint8_t text = kdb_colour(KC_CALLS), newest = kdb_colour(KC_CALLS_NEWEST);
    kdb_draw_box(top, left, bottom, right, kFrameSingle, text);
    for (int i = 0; i < std::max(lines, 1); ++i) {
        char line[kKdbNameMax];
        if (i < lines) {
            // Counts down from the current level: depth 3 lists 3, 2, 1, and the first row gets
            // the colour of the newest call.
            const int level = depth - i;
            std::snprintf(line, sizeof line, " %2d %-20.20s", level, H().proc_name_at(level));
        } else {
            line[0] = 0;
        }
        H().blank_box(top + 1 + i, left + 1, top + 1 + i, right - 1, i == 0 ? newest : text);
        kdb_write_n_at(top + 1 + i, left + 1, i == 0 ? newest : text, line,
                       std::min<std::size_t>(std::strlen(line), static_cast<std::size_t>(right - left - 1)));
    }
    // An Enter already queued would close the window before it could be read, so one is dropped.
    // Any other waiting key is left for kdb_wait_key.
    if (kdb_key_waiting() && (kdb_peek_key() & 0xFF) == 13) kdb_read_key();
    kdb_wait_key();
    kdb_restore_box(top, left, bottom, right, saved);
    H().cursor_shape(*H().own_cursor_top, *H().own_cursor_bottom);
}

// Clears the layout and the menu record too, so kdb_init_screen has to run again before anything
// is drawn. The display mode is not touched here; it belongs to kdb_attach.
void kdb_screen_reset() {
    kdb_stop = KdbStop{};
    kdb_screen = KdbScreen{};
    for (int m = 0; m < kKdbMenus; ++m) kdb_menu_bar_table[m].current = kdb_menu_bar_table[m].first = 0;
    g = KdbMenuBarRec{};
}

}  // namespace vok
