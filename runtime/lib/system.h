// System built-ins: the routines that reach the process and the runtime itself.
//
//   RUN / !            a command through the command interpreter (below)
//   QUIT               the quit hook, the closing sequence, the exit path with status 0
//   ERRORLEVEL([n])    the exit code in force before the call; n sets a new one
//   EVAL, WIPEBLOCK    code blocks; EVALCOMP, EVALEXEC, EVALUATE expression texts
//   GETE, GETENV       environment variables
//   ISFUNC, MEMORY, NETERR, NETWORK, NETNAME, OS, PROGNAME, PROCLINE, PROCNAME   queries
//   STORE, SET VOKLIB  assignment to several variables; a module loaded as a library
//   BELL               the SET BELL tone (the console makes no sound); .F.
//   KXONXOFF, REDRAW, TERMLOG, TERMNAME, TERMWRITE, ISCOLOR, ISCOLOUR, ISPRINTER,
//   PRINSTATUS, VIDEOMODE, ISMOUSE   inert: fixed answers, no effect
//
// The routines are declared in runtime/core/routines.h (rtn_CMD_RUN, rtn_EVAL, ...).
//
// QUIT ends through the closing sequence of runtime/core/closing.h.
//
// RUN hands the command text to `$COMSPEC -c TEXT` when COMSPEC is set, else to
// `/bin/sh -c TEXT`, as one argument (no second layer of splitting or quoting). The
// terminal goes back to its normal mode around the child, the child runs as a process
// group of its own in the terminal's foreground (it gets the keyboard and the interrupt
// and quit signals; the runtime ignores them while it waits), and when the time limit
// runs out the whole group is killed, so that nothing the command started outlives it.
// Nothing about the outcome reaches the program.
#pragma once
#include <cstdint>
#include <string>

#include "platform/process.h"
#include "runtime/core/closing.h"
#include "format/vm_types.h"

namespace vok {

// RUN waits this long for its child before it kills it.
inline constexpr int kRunTimeLimitMs = 30000;
// The interpreter when COMSPEC is not set.
inline constexpr const char* kRunDefaultShell = "/bin/sh";
// SET VOKLIB: longer names raise error 4 with the name.
inline constexpr std::size_t kVoklibNameMax = 260;
// ISFUNC looks at no more of the name than this.
inline constexpr std::size_t kIsFuncNameMax = 200;
// The handle a variable keeps once WIPEBLOCK released its block: EVAL of it raises
// error 4 "WipeBlock()".
inline constexpr std::uint32_t kReleasedBlock = 0xFFFFFFFFu;

// Results of EVALCOMP, EVALEXEC and EVALUATE in their by-reference nError.
inline constexpr int kEvalNotAUnit = 6015;     // EVALEXEC: the text is not a code unit
inline constexpr int kEvalCannotRun = 301;     // EVALEXEC: the unit names what this run lacks

// ---- RUN ------------------------------------------------------------------------------

// What became of the child (see platform/process.h); NotStarted also when the text holds
// a NUL byte.
using RunOutcome = ChildOutcome;

// The interpreter RUN uses: COMSPEC when it is set and not empty, else /bin/sh.
std::string run_interpreter();
// Runs the text through the interpreter and waits at most limit_ms for it; the terminal is
// handed over around it. rtn_CMD_RUN calls it with kRunTimeLimitMs.
RunOutcome run_command(const std::string& text, int limit_ms);

// ---- code units from text -------------------------------------------------------------

// The check EVALEXEC makes before it runs bytes a program hands it: 0 when the bytes are
// a code unit as EVALCOMP gives it (header and sections consistent, the instructions
// tiling the code, every jump landing on an instruction of the unit, constants not yet
// bound); kEvalCannotRun when the unit is sound but calls a routine, procedure or name
// this run does not have; kEvalNotAUnit otherwise.
int eval_unit_check(const std::uint8_t* bytes, std::size_t length);

// ---- environment ----------------------------------------------------------------------

// GETE/GETENV: the variable of exactly that name, else the first whose name matches
// ignoring ASCII case (the names programs use were case-blind where they were written);
// "" when none is set.
std::string env_lookup(const std::string& name);

// The keyboard's pause between polls.
void sleep_ms(int ms);

// ERRORLEVEL's full 16-bit code (the exit status keeps its low 8 bits).
std::uint16_t errorlevel_value();

// Back to the start-up state (tests).
void system_reset();

}  // namespace vok
