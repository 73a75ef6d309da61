// The one error routine of a program. Every failure is raised through it with an error
// number and an optional tagged operand (a kind byte followed by the value: 4 and a
// NUL-ended text, 5 and a length byte and the text, 1 and an 8-bit value, 2 and a 16-bit
// value); nullptr stands for "no operand". It never returns.
//
// The runtime defines it in runtime/core (error screen, USERERROR, exit path); the compiler
// defines its own in compiler/. Unit tests install a hook that throws instead
// (rt_error_set_hook below), so that routines which raise can be tested in-process.
#pragma once
#include <cstdint>

namespace vok {

// The error numbers, by name (platform/errors.def).
enum ErrorCode : int {
#define VOK_ERROR(NAME, NUMBER, REACH, TEXT) NAME = NUMBER,
#include "platform/errors.def"
};

[[noreturn]] void rt_error(int code, const void* operand = nullptr);

// rt_error with a kind-4 text operand (the internal tags such as "FMBUF").
[[noreturn]] void rt_error_text(int code, const char* text);

}  // namespace vok

namespace vok {

// A hook that rt_error calls first, with the raw arguments. Unit tests install one that
// throws, which turns an error into a C++ exception they can catch; production leaves it
// empty. The hook is not called again for an error raised while it runs.
using ErrorHook = void (*)(int code, const void* operand);
void rt_error_set_hook(ErrorHook hook);

}  // namespace vok
