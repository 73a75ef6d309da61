// The front end's host record and entry points.
//
// The scanner, the expression compiler and the function dictionary are built once and
// driven by two programs: the runtime (macros, code blocks from text, index keys, watches)
// and the compiler (whole source files). Everything that differs between the two is reached
// through one CompilerHost record that each program fills and installs with
// set_compiler_host. frontend/ never links against either program.
//
// ExternNamePool collects the names of the routines and procedures that the code being
// compiled calls; a call site holds the name's id (its external-name number).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "format/vm_types.h"
#include "frontend/scanner.h"

namespace vok {

struct CompilerHost {
    Token* token = nullptr;        // the current token (text, type, subtype)
    bool keep_text = false;        // tokens consumed are appended to the unit's kept text
    bool web = false;              // functions without the web flag give warning 153
    bool vsp = false;              // ... warning 154
    // token stream
    std::uint8_t (*read_raw_token)() = nullptr;
    bool (*read_token)() = nullptr;
    void (*unread_token)() = nullptr;
    void (*save_token_state)(TokenState&) = nullptr;
    void (*restore_token_state)(const TokenState&) = nullptr;
    void (*classify_word)() = nullptr;
    // name -> external-name id, or -1; call_form receives the call-form flag (0x01)
    std::int32_t (*routine_lookup)(const char* name, std::uint32_t* call_form) = nullptr;
    // name -> external-name id, or -1; the signature and the FuncFlags of the function
    std::int32_t (*function_lookup)(const char* name, const char** signature, std::uint32_t* flags) = nullptr;
    const char* (*extern_name_at)(std::int32_t id) = nullptr;
    // A result code of the front end. `text` is the message's text when the front end makes
    // one (the argument messages: "SUBSTR() : param 2"); null means the current token text.
    void (*report_error)(int code, const char* text) = nullptr;
    // name -> replacement text, or null (the compiler's procedure-qualified names)
    const char* (*qualified_lookup)(const char* name) = nullptr;
    // builder limits: segment marks (20 in the runtime, 80 in the compiler); deduplication
    int segment_marks = 20;
    bool deduplicate = true;
};

// Installs the record, gives its routine lookup to the emitter and resets the parser state.
void set_compiler_host(CompilerHost* host);
CompilerHost* compiler_host();

// Asks for one whole code unit.
using PreParseFn = int (*)(void* ctx);
struct CompileRequest {
    char expected = 'A';               // 'A' 'C' 'L' 'N'; on return the compiled type for 'A'
    std::uint8_t kind = 0x83;          // unit kind
    std::uint8_t* buffer = nullptr;    // output buffer for the unit
    std::uint32_t size = 0;            // its size
    std::uint32_t* unit_size = nullptr;  // out: the finished unit's size, 0 on failure
    std::uint32_t pass = 0;            // 0: value stays; else passed (bit 2: value or ref, bit 1: may fold)
    bool ret = false;                  // end the unit with a return
    bool swap = false;                 // SWAP mode for the emitter, restored afterwards
    bool* folded = nullptr;            // out: the pass folded into the preceding load
    bool keep_text = false;            // kept source text for the duration of the request
    bool constants = false;            // reserve the constants-initialised byte
    PreParseFn pre_parse = nullptr;    // called after the builder is set up; nonzero = result
    void* pre_parse_ctx = nullptr;
};

// Pass options of CompileRequest.
inline constexpr std::uint32_t kPassFold = 0x2;
inline constexpr std::uint32_t kPassValueOrRef = 0x4;

// Entry points; each returns 0 or a front-end result code (see expr.h).
int compile_unit(CompileRequest& req);
int compile_expr(char expected, char* compiled_type = nullptr);
int compile_func_call(char used);     // 'R' result used, 'D' discarded
int compile_element_ref(char form);   // 'D' a named array, 'I' an array named by a macro
int compile_string_unit(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* size_out, bool swap, bool pass);
// A macro that names a target; `site_kind` is the kind of the reference it fills in: a
// name, or (OK_ALIASED) the field behind an alias.
int compile_macro_name(std::uint8_t site_kind = OK_NAME);

// ---- ExternNamePool ----
void init_extern_names(std::uint32_t* offsets, std::uint32_t capacity, char* block, std::uint32_t block_size);
void reset_extern_names();
// -> the name's id (an equal name, upper-cased, shares it), or -1 when the pool is full or
// its index cannot be opened.
std::int32_t intern_extern_name(const char* name);
const char* extern_names_text();
const std::uint32_t* extern_names_offsets();
std::uint32_t extern_names_count();
std::uint32_t extern_names_size();
const char* extern_name_at(std::int32_t id);   // null for an unknown id

// Copies a text into a fixed buffer, cut to fit (names and message texts are short).
template <std::size_t N>
void copy_text(char (&dst)[N], const char* src) {
    std::size_t n = std::strlen(src);
    if (n >= N) n = N - 1;
    std::memcpy(dst, src, n);
    dst[n] = 0;
}

// Error classes of the front end's result codes.
enum class FrontClass { Fatal, Warning4, Warning3, ErrorNoText, Error };
FrontClass classify_front_code(int code);
// True for the classes that make a runtime compilation fail.
inline bool front_code_fails(FrontClass c) { return c != FrontClass::Warning3 && c != FrontClass::Warning4; }

// Points a host's token routines at the shared scanner's token stream (both programs read
// tokens the same way; only their lookups and error reports differ).
void host_use_token_stream(CompilerHost& h);

}  // namespace vok
