// The debugger's attachment to the runtime and the record of host services it works through.
//
// The runtime never calls the debugger by name in C++: start-up finds the debugger's entry
// points in the routine name table (KDB_INIT_KDEBUG, KDB_CHKBKPT, KDB_MNGRBKPT,
// KDB_FREE_KDEBUG), installs the two hooks of the line information and lets
// KDB_INIT_KDEBUG bind Alt+D through the SET KEY table. The debugger in turn reaches the
// console, the keys, files, memory and the runtime's settings through one DebugHost record,
// so that its screen code never names the console layer and tests can run it over a fake.
//
// Line announcement -> check hook (KDB_CHKBKPT): Alt+D waiting, a watch point true, the
// To-Line mark or a breakpoint -> enter hook (KDB_MNGRBKPT) -> kdb_enter (debug_screen.h).
// The answer (KdbRunMode) tells the line routine what to do next.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

struct SetState;
struct WorkArea;

// What a stop answers: go on, stop at the next line of this level or a caller, stop at the
// very next line (also Animate), or end the run with error 95.
enum KdbRunMode : std::uint8_t { KDB_GO = 0, KDB_STEP = 1, KDB_STEP_INTO = 2, KDB_EXIT = 3 };

inline constexpr std::uint16_t kKdbNoLine = 0xFFFF;     // no line (To-Line mark unset, no stop yet)
inline constexpr std::size_t kKdbSaveBytes = 15000;     // the buffer under boxes, prompts and pull-downs
inline constexpr std::uint8_t kKdbAltDScan = 0x20;      // Alt+D: ASCII 0, this scan code

// The host services. Data members point into other subsystems' state; function members are
// the console, key, file, memory and conversion services. Members nothing calls are left out.
struct DebugHost {
    // --- data ---------------------------------------------------------------------------
    std::uint8_t* cur_row;             // console cursor row
    std::uint8_t* cur_col;             // console cursor column
    std::uint8_t* cur_attr;            // console colour attribute
    std::uint8_t* own_cursor;          // the debugger moves the console cursor (1)
    std::uint8_t* own_cursor_top;      // the debugger's cursor scan lines (6, 7)
    std::uint8_t* own_cursor_bottom;
    std::uint8_t* set_cursor;          // SET CURSOR byte of set_state
    std::uint8_t* prog_cursor_top;     // the program's cursor scan lines
    std::uint8_t* prog_cursor_bottom;
    std::uint8_t* top_row;             // screen limits (0, 24, 0, 79)
    std::uint8_t* last_row;
    std::uint8_t* left_col;
    std::uint8_t* last_col;
    std::uint8_t* bell_on_full;        // the line editor beeps on a full field (0)
    std::uint16_t* bell_duration;      // SET BELL
    std::uint16_t* bell_frequency;
    SetState* sets;                    // set_state (SETS window)
    std::uint8_t* key_ascii;           // the debugger's last key (both 0: none)
    std::uint8_t* key_scan;
    std::uint8_t* stay_when_full;      // a full field or a hot letter does not end the input (0)
    std::uint8_t* insert_mode;         // the line editor's insert mode (0)
    std::uint8_t* kbd_flags;           // keyboard flags; bit 4 Scroll Lock (always 0 here)
    int* current_area;                 // status window
    WorkArea** work_areas;
    std::uint8_t* set_network;         // SETS window
    std::uint8_t* set_neterr;
    std::uint8_t* set_precedence;
    const char* currency;              // the SET CURRENCY text itself (a fixed buffer)
    const char* delimiters;            // 2 characters
    const char* delmark;
    const char* point;
    const char* mark;
    const char* separator;
    const char* alternate_file;
    const char* device_file;
    const char* printer;
    const char* default_dir;           // SET DEFAULT text inside set_state
    const char* path;
    const int* typeahead_keys;         // type-ahead capacity in keys (2 bytes a key)
    std::uint8_t* fase_depth;          // procedure level (Calls window)

    // --- console ------------------------------------------------------------------------
    void (*set_page_size)(int size);
    void (*select_buffer)(int n);                       // writes go to buffer n; forgets the synced cursor
    void (*cursor_shape)(int top, int bottom);          // bottom below top hides it
    void (*show_buffer)(int n);                         // writes go to it and it is shown
    void (*set_pos)(int row, int col);                  // the logical cursor only
    void (*move_cursor)();                              // the console cursor to the logical one
    void (*newline)();
    void (*write_n)(const char* text, std::size_t n);   // at the cursor
    void (*write_text)(const char* text);
    void (*write_char)(std::uint8_t ch);
    void (*write_n_at)(int row, int col, std::uint8_t colour, const char* text, std::size_t n);
    void (*write_text_at)(int row, int col, std::uint8_t colour, const char* text);
    void (*write_char_at)(int row, int col, std::uint8_t colour, std::uint8_t ch);
    void (*beep)(int frequency, int duration);
    void (*write_n_refresh)(const char* text, std::size_t n);
    void (*refresh)();
    void (*refresh_span)(int row, int col, int length);
    void (*write_char_refresh)(std::uint8_t ch);
    void (*blank_box)(int top, int left, int bottom, int right, std::uint8_t colour);
    void (*recolour_box)(int top, int left, int bottom, int right, std::uint8_t colour);
    std::size_t (*save_box)(int top, int left, int bottom, int right, void* buf);  // 4 bytes a cell
    void (*restore_box)(int top, int left, int bottom, int right, const void* buf);
    void (*scroll_box)(int top, int left, int bottom, int right, int n, std::uint8_t colour);

    // --- keys: the console's input queue -----------------------------------------------
    // (The latch, the last key and the waits over these are the engine's: text_ui.h.)
    bool (*console_waiting)();                          // a key waits at the console
    void (*sleep_ms)(int ms);
    bool (*console_key)(std::uint8_t* ascii, std::uint8_t* scan);  // one key from the console
    bool (*keys_ran_out)();                             // the source can give no more keys

    // --- memory, files, conversions, runtime --------------------------------------------
    void* (*para_alloc)(std::uint32_t paragraphs);
    void (*para_free)(void* p);
    int (*file_open)(const char* name);                 // -> handle, < 0 when it fails
    std::uint32_t (*file_read)(int h, std::uint32_t n, void* buf);
    std::int64_t (*file_seek)(int h, int whence, std::int64_t offset);
    void (*file_close)(int h);
    double (*text_to_double)(const char* text);
    const char* (*default_picture)(int type);           // 1 character, 2 date, 3 logical, 4 numeric
    void (*raise_error)(int error);                     // does not come back
    const char* (*proc_name_at)(int level);             // "" at or beyond fase_depth
    int (*run_command)(const char* command);            // Shell: the standard command runner
    void (*suspend_console)();                          // around Shell, as for RUN
    void (*resume_console)();
};

// The host pointer: the runtime's record after KDB_INIT_KDEBUG, a test's fake otherwise.
extern DebugHost* kdb_host;
// The runtime's record (data members filled by KDB_INIT_KDEBUG).
DebugHost& kdb_runtime_host();
// Fills the runtime's record's data members and points kdb_host at it.
void kdb_host_attach();
// Points a record's members at the runtime's SET state, work areas, type-ahead buffer and
// level depth (what the status and SETS windows read); kdb_host_attach starts with it, and
// a test's host may too.
void kdb_host_point_at_state(DebugHost& h);

// Debugger-wide state of the attachment.
struct KdbAttach {
    std::uint8_t enter_on_hit = 1;  // 0 while kdb_is_breakpoint only asks
    std::uint8_t busy = 0;          // the debugger runs (a stop, a watch point's p-code): hooks answer 0
    std::uint8_t display_mode = 0;  // 0 Color, 1 CGA, 2 Mono
    std::uint8_t ever_set_up = 0;   // the debugger's screen was set up at least once
};
extern KdbAttach kdb_attach;

// What the per-line check has to look at besides the keys: the windows keep these bits
// (through kdb_set_armed, which also makes the next line ask) while they hold a To-Line mark,
// breakpoints or watch points; with none of them, no key waiting in the program's buffer and
// the key source quiet, the check lets the line information skip its next lines.
enum KdbArmed : std::uint8_t {
    KDB_ARMED_TO_LINE = 1,
    KDB_ARMED_BREAKPOINTS = 2,
    KDB_ARMED_WATCH_POINTS = 4,
};
extern std::uint8_t kdb_armed;
// Raises (on) or lowers the given bits; raising one arms the next line's check.
void kdb_set_armed(std::uint8_t bits, bool on);

// The per-line check's Alt+D test: true (key taken) when Alt+D waits first and a line is known.
bool kdb_check_hotkey(const char* source);
// The per-line check with the enter-on-hit flag lowered: whether (source, line) would stop.
bool kdb_is_breakpoint(const char* source, std::uint32_t line);
// The two hooks (what KDB_CHKBKPT and KDB_MNGRBKPT answer).
std::uint8_t kdb_check(const char* source, std::uint32_t line);
std::uint8_t kdb_manage(const char* source, std::uint32_t line);
// KDB_FREE_KDEBUG's work.
void kdb_free();

// Back to the start-up state (tests).
void kdb_attach_reset();

// The routines of the name table (runtime/core/routines.h):
//   rtn_KDB_INIT_KDEBUG  no arguments
//   rtn_KDB_CHKBKPT      args[0] kDebugHookCall, args[1] source name, args[2] line,
//                        args[3] std::uint8_t* answer out (runtime/core/debugger_attach.h)
//   rtn_KDB_MNGRBKPT     the same; either, called with kDebugHookNative and a LineHook*,
//                        stores its hook function there
//   rtn_KDB_FREE_KDEBUG  no arguments

}  // namespace vok
