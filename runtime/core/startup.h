// The runtime program's start-up, command line and exit path.
//
//   usage:  vokrun [-q] [-d] [-e <proc>]  prog1..progN  [-P prm1..prmN]
//
// vm_main initialises the core in a fixed order, reads the command line (switches and
// module names in one pass), loads the companion module and the named modules, calls the
// entry procedure with the -P parameters, and ends through the one exit path that every
// way out takes (normal end, QUIT, a fatal error, a failed start): app_exit, which calls
// USEREXIT while the application runs, then app_terminate.
//
// Exit status: the low 8 bits of the exit code. At the normal end the entry procedure's
// numeric result, else the ERRORLEVEL code; after a fatal error the error number; QUIT
// with 0; a failed start (a start-up message) with 1, the usage text alone with 0.
#pragma once
#include <cstdint>

namespace vok {

inline constexpr int kEntryNameMax = 200;       // entry procedure name buffer
inline constexpr int kModuleNameMax = 200;      // longer module names are "File Not Found"

// --- process-wide start-up state -----------------------------------------------------
struct RunState {
    std::uint8_t app_running = 0;            // 1 once the companion module is in (or the entry runs)
    std::uint8_t run_mode = 0;               // 'R' before anything is loaded
    const char* cur_proc_name = "VOKRUN";    // the running procedure's name
    std::uint8_t errorlevel_code = 0;        // what ERRORLEVEL(n) sets; the status of a non-numeric end
    std::uint8_t quiet_flag = 0;             // -q: no banner, no "Loading: " line, no warnings
    std::uint8_t debug_flag = 0;             // -d: the debugger stops at the first line
};
extern RunState run_state;

// The module name as typed on the command line (PROGNAME()); "" before the first module.
const char* program_name();

// --- the run -------------------------------------------------------------------------
// main calls this and nothing else.
[[noreturn]] void vm_main(int argc, char** argv);
// Initialises the core (arena, console, output formats, variable store, RPN machine,
// routine-name index, SET state, hooks), names being the variable store's size.
void vm_init(int names);
// True when the run must stop at once (usage shown, a switch error, a module not found,
// a companion that failed to load, no module named); false when the entry procedure ran
// to its end. entry is a buffer of kEntryNameMax + 1 bytes.
bool app_start(int argc, char** argv, char* entry);
// The command-line walk; *param_index is the first word after -p (argc without -p).
bool args_parse(int argc, char** argv, char* entry, int* param_index);
// Loads the companion module for the program's own path; false on success.
bool companion_load(const char* own_path);

// The exit path: USEREXIT while the application runs, then app_terminate. use_code set:
// the status is code & 0xFF; clear (QUIT): 0.
[[noreturn]] void app_exit(bool use_code, int code);
// Cursor shape back to the start-up one, the loader's tables and the routine-name index
// released, the console closed, the arena freed, the process ended.
[[noreturn]] void app_terminate(bool use_code, int code);
// Installs the start-up's hook: a failed write of the program's output (the console
// layer's report) is said on standard error and ends the run with status 1.
void startup_install_hooks();
// Text written to standard output once the console is closed (the early error message),
// so that it is not lost with the terminal's alternate screen.
void after_close_text(const char* text);

// The closing steps of the normal end and of a fatal error: the work areas closed, the
// printer channels flushed, the debugger released (QUIT's closing steps), every VEDLL
// library released.
void app_close_down();

// QUIT calls this first; it does nothing.
void quit_hook();

// Two line ends, "VOKRUN Error : ", the text, ": " and the operand when there is one,
// a line end. Does not stop the program.
void startup_message(const char* text, const char* operand);
// The banner (unless quiet) and the usage text.
void show_banner();
void show_usage();

// The exit code of a normal end: the result operand on top of the value stack.
// Numbers give their value (8-bit, low byte of 16-bit, a double truncated towards zero);
// anything else (or no operand) gives errorlevel_code.
int exit_code_of(const void* result_operand);

// Back to the state before vm_main (tests only).
void startup_reset();

}  // namespace vok
