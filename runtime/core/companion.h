// Calls of the companion module's procedures by name.
//
// The companion module is a module written in the language and shipped beside the runtime.
// The runtime calls these procedures of it by name, each time looking the name up in the
// procedure table and calling it through phs_call with an argument list (ArgDesc,
// then one typed operand per argument). Each procedure's result is taken off the value stack
// afterwards.
//
//   USERERROR   the error routine, before the error screen: (error number, message,
//               operand text cut to 150 characters, source name, line, procedure name);
//               .F. suppresses the screen. Absent: counts as .T.
//   USEREXIT    the exit path while the application runs; no arguments.
//   KLR_TYPEF, KLR_DIRFILE, KLR_LABEL, KLR_LABEL_PROC, KLR_REPORT, KLR_REPORT_PROC,
//   KLR_SORT, KLR_SORT_PROC
//               the commands that the companion carries out; absent, the run ends at once
//               with the early error message (error 49 and the name), without USEREXIT.
#pragma once
#include <cstdint>
#include <string>

#include "format/vm_types.h"

namespace vok {

inline constexpr int kUserErrorOperandMax = 150;   // USERERROR's operand text is cut here

// What a companion procedure left as its result (read before it is taken off the stack).
struct CompanionResult {
    std::uint8_t type = 0xFF;   // ValueType of the result, 0xFF when none was left
    bool logical = false;       // a LOG result's value
    std::string text;           // a CHR result's bytes
};

// Calls the procedure `name` with the argument list (args[0] the ArgDesc; nullptr for no
// arguments). False, and nothing called, when the companion has no such procedure.
bool companion_try(const char* name, const VWord* args, CompanionResult* result = nullptr);

// The same for the procedures the runtime cannot do without: absent, the run ends with
// "\r\n\r\n *** ERROR: procedure/function not found : NAME\r\n\r\n" and status 49.
void companion_call(const char* name, const VWord* args);

// The start-up loaded the companion module: its procedures are the table's entries from
// first_entry on (a later module may replace some of them).
void companion_loaded(std::int32_t first_entry);
// Whether the running line belongs to a procedure of the companion module (the debugger
// steps over them: the user has no source for them).
bool companion_line_running();

// The error routine's USERERROR call: false when USERERROR returned .F. (no error screen).
// The source name, line and procedure name are the current ones.
bool user_error_hook(int code, const char* message, const char* operand_text);

// The exit path's USEREXIT call (only while the application runs).
void user_exit_call();

}  // namespace vok
