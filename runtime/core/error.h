// The run-time error routine and the error screen.
//
// Every failure of the runtime is raised through rt_error(code, operand) (declared in
// platform/rt_error.h), which never returns. It runs in three stages, each at most once per
// run: 1 the application's USERERROR procedure is asked (not for the codes of broken
// internals and exhausted memory), 2 the work areas are closed, 3 the error screen is
// written; then the program ends with the error number as its status. An error raised
// while the screen is written or the exit path runs ends the process at once.
//
// The screen (written through the teletype writer at the last row, attribute 7):
//
//   ** ERROR R0095: interrupted[: operand text]
//      [SOURCE ]interrupted [03/14/25, 15:09:26]
//      [line(12)[, ]][proc NAME]
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/rt_error.h"

namespace vok {

inline constexpr int kOperandTextMax = 200;  // texts are cut to this many characters

// The error handling's state.
struct ErrorState {
    // How far the error handling has come: 0 none, 1 USERERROR asked, 2 work areas closed,
    // 3 error screen written. Never reset during a run.
    std::uint8_t err_stage = 0;
    ErrorHook hook = nullptr;   // what rt_error_set_hook installed
    bool in_hook = false;       // the hook is running; an error inside it takes the plain path
    bool taking_text = false;   // the operand of error text_of_code is being read for its text
    int text_of_code = 0;
};
extern ErrorState error_state;

// The message of an error code ("[internal]" for codes not in the table).
const char* err_message(int code);

// The display text of a tagged operand (nullptr or -1: none -> "").
std::string operand_text(const void* operand);

// Writes "\r\n\r\n *** ERROR: <message> : <name>\r\n\r\n" and ends the process without
// USEREXIT (a procedure the runtime needs is missing). Status: the code.
[[noreturn]] void rt_error_early(int code, const char* name);

// Cursor shape (6, 7), then the exit path with the code as status.
[[noreturn]] void rt_error_exit(int code);

// The error screen's three lines as the teletype would be given them (for tests).
std::string error_screen_text(int code, const void* operand);

// Back to no error handled (tests only).
void err_reset();

}  // namespace vok
