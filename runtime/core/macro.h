// The run-time macro facility: text compiled and run while a program runs.
//
// A text (an & macro of compiled code, an EVAL of text, an index key or FOR condition, a
// GET validation, a debugger watch) is compiled by the shared front end through the
// runtime's host (rt_host.h) into a code unit of its own, in a temporary string of 4,096
// bytes, and its calls are bound at once: a macro can call a built-in routine or a
// procedure already loaded, never a name bound later, and never one of the machine's own
// routines. The unit is then run once (registered as a code block for the run, its result
// made self-contained, the block freed) or kept as a code block.
//
// Compiled code reaches the facility through three routines: EXEC_KXMAC (a macro used as a
// value), STNAM_KXMAC (a macro used as an assignment target) and KXSTCODEB (a code-block
// constant; codeblocks.cpp). Command text is expanded here too (&name replaced by the
// variable's value), and the code-block table asks this facility to recompile a kept text
// that holds & macros.
//
// Failures of a compilation are results, not errors: the recorded code (3000 + n scanner,
// 6000 + n expression compiler or expansion, 20000 a routine name that cannot be bound)
// and the text that belongs to it; callers raise error 120 "macro evaluation problem" with
// raise_error_kxmac. A macro that expands or runs itself stops after a fixed depth with
// error 120, never by running out of machine stack.
#pragma once
#include <cstdint>

namespace vok {

// Capacities of the facility, each with the failure it gives.
inline constexpr int kMacroRunDepth = 20;          // macro runs inside macro runs; error 120
inline constexpr int kMacroExpandDepth = 16;       // &name values expanded inside values; code 200
inline constexpr int kMacroExpandName = 32;        // an expanded name with its kind byte; code 200
inline constexpr int kMacroArrayName = 63;         // an array named by a macro
inline constexpr int kMacroRecompileBuffer = 250;  // a kept text expanded for recompiling
inline constexpr int kMacroOperandMax = 30;        // the operand text of error 120

// Errors the facility raises.

// Codes recorded by the expansion (as 6000 + code, like the expression compiler's).
inline constexpr int kMacroCodeReadFail = 6008;    // the token after & could not be read
inline constexpr int kMacroCodeNotName = 6012;     // & is not followed by a plain name
inline constexpr int kMacroCodeOverflow = 6200;    // output, name or depth too large

// Compiles one expression of any type into a new temporary string of 4,096 bytes and binds
// it. Returns the unit (kind 0x83) with its temporary string in *handle; on failure the
// string is released, *handle is -1, nullptr is returned and the error state holds the
// reason. *folded (when given) tells whether a pass folded into a load (never: nothing is
// passed here).
std::uint8_t* compile_kxmac(const char* text, std::uint32_t length, std::int32_t* handle, bool* folded = nullptr);
// The next compile_kxmac keeps the source text in the unit (code blocks and keys whose
// text is shown later); each compilation clears the request.
void keep_text_kxmac();

// Runs the unit once: registered as a code block (table full: error 97), evaluated, its
// result made self-contained and left on the value stack, the block freed. A unit of kind
// 0x83 runs as a copy of its own; when the run leaves code blocks in that copy (a block
// written in the macro's text runs on the copy's code and constants), the copy stays for
// the rest of the run instead of being released. A 0x84 unit runs in place, so its owner
// must not release it while blocks made by it live (the facility's own callers do not).
void run_kxmac(std::uint8_t* unit);
// The guarded run: the unit must be executable (kind 0x80-0x84, else error 121); when a
// variable name it refers to (not an & name, not an array) names neither a variable nor a
// field, nothing runs and true is returned; otherwise run_kxmac and false.
bool run_checked_kxmac(std::uint8_t* unit);
// compile_kxmac, and when it succeeded run_kxmac and the temporary string released; the
// value stays on the value stack. *failed tells whether it did not compile (nothing is
// pushed then).
void eval_kxmac(const char* text, std::uint32_t length, bool* failed);
// True when the block starts with an executable unit kind (0x80-0x84).
bool is_code_unit(const std::uint8_t* block);

// A code block from text (index keys, conditions, the built-ins): compiled with its text
// kept, registered, the compile's temporary string released. The handle, or -1 when the
// text does not compile (error state set). A full table raises `full_error` (97 for
// expressions, 90 for the conditions of commands).
int block_from_text_kxmac(const char* text, std::uint32_t length, int full_error = 97);

// Writes the text with every &name expanded into buffer (NUL-ended). True on failure, the
// error state then holds the code (output reaching the capacity: 6200).
bool expand_kxmac(const char* text, std::uint32_t length, char* buffer, std::uint32_t capacity);
// True when the text holds an & token before its end.
bool has_macro_kxmac(const char* text, std::uint32_t length);

// The error state: *code receives the recorded code (0 none); the result is the text that
// belongs to the error, or "".
const char* get_error_kxmac(int* code);
// Raises `error` with the operand "? Func" (code 20000) or "ERR <code>", then " : " and the
// error text when there is one, cut to 30 characters.
[[noreturn]] void raise_error_kxmac(int error);

// The type letter of an expression text for the compatibility TYPE: 0 when it does not
// compile, 'U' when it names a variable that does not exist, else the letter of its value.
char macro_type_letter(const std::uint8_t* text, std::int32_t length);

// Back to the start-up state (tests): error state, keep-text request, depth counters.
void macro_reset();

// Installs the code blocks' recompiling hooks and TYPE's expression hook (part of
// runtime_install_hooks).
void macro_install_hooks();

}  // namespace vok
