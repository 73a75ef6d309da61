// The runtime's host record for the shared front end, and the entry that compiles an
// expression text into a code unit, binds it and runs it.
//
// Each compilation sets the front end up over the text (the reader hands out the text and
// then the end-of-input byte), with no keyword lookups, a 30-name external pool and the
// built-in function dictionary. Its failure is recorded as one code: 3000 + n for a scanner
// error n, 6000 + n for an error of the expression compiler, 20000 for a called name that
// is neither a routine nor a procedure already loaded. Warnings record nothing.
//
// Names that source text calls are checked here: a name that the dictionary does not hold
// but that names a routine of the routine name table (the machine's own routines such as
// POP_KXRPN or OPEN_FASE, which expect raw words no text can give them) is refused like an
// unknown name (20000), so a text from a file or a user can never call into the machine.
// The routines that the front end itself emits calls to are not affected.
//
// The macro facility proper (EXEC_KXMAC, STNAM_KXMAC, KXSTCODEB, &name expansion) builds on
// rt_compile_text and rt_bind_unit.
#pragma once
#include <cstdint>

#include "frontend/host.h"

namespace vok {

inline constexpr std::uint32_t kMacroExternNames = 30;      // names per macro compilation
inline constexpr std::uint32_t kMacroExternBlock = 512;     // bytes of their texts
inline constexpr std::uint32_t kMacroUnitSize = 4096;       // the unit buffer of one macro
inline constexpr int kMacroUnbound = 20000;                 // recorded for an unbindable name

CompilerHost& runtime_host();

// A text handed to the scanner (the reader_ctx of text_reader_read): its bytes as far as
// each call has room for, then the end-of-input byte 0x1A, then nothing.
struct TextReader {
    const char* text = nullptr;
    std::uint32_t length = 0;
    std::uint32_t at = 0;
    bool done = false;
};
std::uint32_t text_reader_read(void* ctx, char* dst, std::uint32_t count);

// The host routines (also reachable through runtime_host()).
std::int32_t runtime_routine_lookup(const char* name, std::uint32_t* call_form);
std::int32_t runtime_function_lookup(const char* name, const char** signature, std::uint32_t* flags);
void runtime_report_error(int code, const char* text);

// Compiles one expression of any type into buf (kind 0x83, return at the end, constants
// byte reserved). The unit's size, or 0 with the error recorded. `type` receives the
// compiled type letter when given.
std::uint32_t rt_compile_text(const char* text, std::uint32_t length, std::uint8_t* buf, std::uint32_t size,
                              bool keep_text, char* type = nullptr);

// Binds the unit's call sites through the routine name table (and, in run mode 'R', the
// procedures already loaded); 0, or kMacroUnbound with the name recorded. Uses the external
// names of the last rt_compile_text.
int rt_bind_unit(std::uint8_t* unit);

// Compiles, binds and runs a text through the macro facility's run (so a code block the
// text leaves keeps the unit it runs on); its value is left on the value stack. 0, or the
// recorded error code (nothing is pushed then).
int rt_eval_text(const char* text, std::uint32_t length);

// The recorded code of the last compilation (0 none) and its text: the token text, or the
// name that could not be bound, when it belongs to the error; "" otherwise.
int rt_compile_error();
const char* rt_compile_error_text();

}  // namespace vok
