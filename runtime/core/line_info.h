// Line information: the current source line and source name of the running code, kept for
// the error screen, PROCLINE() and the debugger, and the per-line hooks through which the
// debugger follows the program.
//
// Compiled code announces each line with opcodes 71-74; the interpreter calls linfo_line /
// linfo_line_named directly (the routines STLINFOD_KXLINFO and STLINFON_KXLINFO do the same
// for callers through the call gate).
//
// An announcement is two stores and a countdown: only when the countdown reaches zero does
// it call linfo_dispatch, which asks the hooks. The dispatch leaves the countdown at 1 (the
// next line dispatches again) unless the check hook, finding nothing to do, lets the next
// lines go with linfo_idle; whoever arms something the hooks must see at the next line (a
// step or stop request, new hooks, a key stuffed into the type-ahead buffer, the debugger's
// breakpoints and watch points) calls linfo_arm.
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
    LineHook check = nullptr;  // asked when the countdown runs out and no step or stop is pending
    LineHook enter = nullptr;  // asked when a step or stop is pending
};

struct LineInfo {
    std::uint32_t line = 0;               // 0: no line information
    const char* source = nullptr;         // current source name
    const char* base_source = nullptr;    // the running procedure's own source name
    std::uint8_t step = 0;
    std::uint8_t stop = 0;
    // Announcements left until the next dispatch. Not beside `line`: the two stores of an
    // announcement stay apart, so the countdown is one read-modify-write instruction that a
    // signal handler's linfo_arm cannot fall into the middle of.
    std::uint32_t countdown = 1;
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

// Without a check hook the dispatch only sets the countdown again, to this many lines.
inline constexpr std::uint32_t kLineIdleNoHook = 1u << 16;

// Asks the hooks after an announcement (nothing without a check hook).
void linfo_dispatch();
// The next announcement dispatches. Safe in a signal handler (one store), after the hook
// it installs.
inline void linfo_arm() { line_info.countdown = 1; }
// For the check hook that found nothing to do: this line and the next lines - 1 need no
// check (lines >= 1); an arming in between cuts it short.
inline void linfo_idle(std::uint32_t lines) { line_info.countdown = lines; }
// Opcodes 73/74: the line with its own source name (the base stays); dispatch when the
// countdown runs out. True when it dispatched (the hooks may have run anything).
inline bool linfo_line_named(std::uint32_t line, const char* name) {
    LineInfo& li = line_info;
    li.line = line;
    li.source = name;
    if (--li.countdown == 0) [[unlikely]] {
        linfo_dispatch();
        return true;
    }
    return false;
}
// Opcodes 71/72: the line, the source name falls back to the base source name.
inline bool linfo_line(std::uint32_t line) { return linfo_line_named(line, line_info.base_source); }
// Sets the line, both source names and the step flag, without a dispatch (a step flag set
// arms the next line).
inline void linfo_set(std::uint32_t line, const char* name, std::uint8_t step) {
    LineInfo& li = line_info;
    li.line = line;
    li.source = name;
    li.base_source = name;
    li.step = step;
    if (step) linfo_arm();
}
// linfo_set(0, name, 0) and then, when `announced`, linfo_line(line), in one go: the entry of
// a unit whose first line is announced at once, where the caller has seen the countdown above
// 1, so that the hooks are not due: it never dispatches. An arming that came in between (a
// signal handler's) is kept for the next line.
inline void linfo_enter_quiet(std::uint32_t line, const char* name, bool announced) {
    LineInfo& li = line_info;
    li.line = announced ? line : 0;
    li.source = name;
    li.base_source = name;
    li.step = 0;
    if (announced && --li.countdown == 0) [[unlikely]] li.countdown = 1;
}
// The current line, source name ("" when the line is 0) and step flag.
void linfo_get(std::uint32_t* line, const char** name, std::uint8_t* step);
inline LineSave linfo_save() {
    const LineInfo& li = line_info;
    return {li.line, li.source, li.base_source, li.step};
}
// The base source name is restored too: a caller whose current line came from another file
// (an included one) still falls back to its own source name at its next plain line. A step
// flag that comes back (a step over the call) arms the caller's next line, and so does one
// still pending when the unit returns (a step at its RETURN stops at the caller's next line).
inline void linfo_restore(const LineSave& s) {
    linfo_set(s.line, s.source, static_cast<std::uint8_t>(s.step | line_info.step));
    line_info.base_source = s.base_source;
}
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
