// The compiler's messages: the message table, the one message format, and the process
// exits with their codes.
//
// Every message starts on a new line with "\n  name(line): " and a head that says its
// class ("warning W%u : ", "error E%u  : ", "fatal error F%u : ", "internal error: "),
// then the message text. Exit codes: 0 success (also an empty command line, -HELP, and an
// option error after its F2308 line), 1 a file had errors, 2 a fatal F2308 condition,
// 3 a fatal compiler message or a preprocessor failure, 4 an internal error.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

// The message numbers, by name (compiler/messages.def).
enum MessageId : unsigned {
#define VOK_MESSAGE(NAME, SEVERITY, NUMBER, TEXT) NAME = NUMBER,
#include "compiler/messages.def"
};

struct MessageEntry {
    MessageId id;
    char severity;     // the class it is normally raised with (messages.def)
    const char* text;  // "" for MSG_INTERNAL, whose raiser prints its own text
};

// The table, one entry per row of messages.def, in its order.
extern const MessageEntry compiler_messages[];
extern const std::size_t compiler_message_count;

// The text of a message number; nullptr when the number has none.
const char* find_message_text(unsigned number);

enum ExitCode : int {
    kExitOk = 0,
    kExitFileErrors = 1,
    kExitFatal = 2,
    kExitCompilerFatal = 3,
    kExitInternal = 4,
};

// Per-run message state: the warning level and the three bytes of the current file.
struct MessageState {
    int warning_level = 2;   // 0-3
    bool file_failed = false;
    bool error_seen = false;
    bool warning_printed = false;
};
MessageState& message_state();
void clear_file_message_state();

// Prints the head and text of a message; returns true when the severity is below the
// warning level (then nothing at all is printed). Severity: '1'-'4' warnings, 'F' fatal,
// 'I' error, anything else an internal error.
bool print_message(char severity, unsigned number, const char* source, unsigned line);

// print_message plus a printf-style suffix (for example ": %s" and a name); a fatal
// severity then prints "\n\n" and ends the run with exit code 3. Returns as print_message.
bool compiler_message(char severity, MessageId id, const char* source, unsigned line,
                      const char* suffix_fmt = nullptr, ...);

// The fatal F2308 exit (code 2) and the internal-error exit (code 4).
[[noreturn]] void fatal_exit(const char* text);
[[noreturn]] void fatal_exit(const std::string& text);
[[noreturn]] void internal_error_exit(const char* text);

// Ends the process with a code, after flushing what was printed. No cleanup runs: the
// outputs of the current file stay as they are.
[[noreturn]] void compiler_exit(int code);

// Console output of the compiler. Everything it prints goes through here, so that tests
// can capture it.
void out_text(const char* s);
void out_bytes(const char* s, std::size_t n);
void out_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void out_flush();

// Test hooks: collect the output in a string instead of stdout (nullptr: stdout again);
// call a hook before the process would exit (a hook that throws keeps the test running).
void set_output_capture(std::string* sink);
using ExitHook = void (*)(int code);
void set_exit_hook(ExitHook hook);

}  // namespace vok
