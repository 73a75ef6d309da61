// Line information: the current source line and source name of the running code, kept for
// the error screen, PROCLINE() and the debugger, and the per-line hooks through which the
// debugger follows the program.
//
// Compiled code announces each line with opcodes 71-74; the interpreter calls linfo_line /
// linfo_line_named directly (the routines STLINFOD_KXLINFO and STLINFON_KXLINFO do the same
// for callers through the call gate). Without hooks an announcement is two stores.
#pragma once
#include <cstdint>

#include "format/vm_types.h"

namespace vok {

// A hook gets the current source name and line and answers what to do next.
using LineHook = std::uint8_t (*)(const char* source, std::uint32_t line);

enum LineHookAnswer : std::uint8_t {
    LINE_GO_ON = 0,
    LINE_STEP = 1,       // the enter hook runs at the next line
    LINE_STOP = 2,       // the same, requested from outside the stepping
    LINE_INTERRUPT = 3,  // raise error 95 "interrupted"
};

struct LineHooks {
    LineHook check = nullptr;  // asked at every line while no step or stop is pending
    LineHook enter = nullptr;  // asked when a step or stop is pending
};

struct LineInfo {
    std::uint32_t line = 0;               // 0: no line information
    const char* source = nullptr;         // current source name
    const char* base_source = nullptr;    // the running procedure's own source name
    std::uint8_t step = 0;
    std::uint8_t stop = 0;
    LineHooks hooks;
};

extern LineInfo line_info;

// The saved line information of a caller (linfo_save / linfo_restore around a procedure).
struct LineSave {
    std::uint32_t line;
    const char* source;
    const char* base_source;
    std::uint8_t step;
};

// Asks the hooks after an announcement (nothing without a check hook).
void linfo_dispatch();
// Opcodes 71/72: the line, the source name falls back to the base source name; dispatch.
inline void linfo_line(std::uint32_t line) {
    line_info.line = line;
    line_info.source = line_info.base_source;
    if (line_info.hooks.check) linfo_dispatch();
}
// Opcodes 73/74: the line with its own source name (the base stays); dispatch.
void linfo_line_named(std::uint32_t line, const char* name);
// Sets the line, both source names and the step flag, without a dispatch.
void linfo_set(std::uint32_t line, const char* name, std::uint8_t step);
// The current line, source name ("" when the line is 0) and step flag.
void linfo_get(std::uint32_t* line, const char** name, std::uint8_t* step);
LineSave linfo_save();
void linfo_restore(const LineSave& s);
void linfo_stop_request();
void linfo_set_hooks(LineHook check, LineHook enter);
// Sets the step flag and dispatches at once with the current line (the debugger's hot key).
void linfo_step();
// Back to the start-up state (no line, no names, no flags, no hooks); for unit tests.
void linfo_reset();

// The routines of the name table (runtime/core/routines.h):
//   rtn_STLINFOD_KXLINFO  args[0] the line
//   rtn_STLINFON_KXLINFO  args[0] the line, args[1] the source name (const char*)
//   rtn_GTLINFO_KXLINFO   args[0] uint32_t* line out, args[1] const char** name out,
//                         args[2] uint8_t* step out (each may be 0)

}  // namespace vok
