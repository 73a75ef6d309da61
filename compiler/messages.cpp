// The compiler's message table and its one output path: the message format, the warning
// level that decides which are shown, and the process exits.
#include "compiler/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/files.h"

namespace vok {

// Turns message numbers into console text and ends the process when a condition is fatal.
// compiler_message has print_message filter by warning level, write the head and table text and
// set the per-file flags, then adds the suffix and, for 'F', leaves through compiler_exit. All
// text ends in out_bytes, which picks stdout or the capture string. The level, flags, capture and
// hook are file-level state, so a change affects only later messages.
const MessageEntry compiler_messages[] = {
#define VOK_MESSAGE(NAME, SEVERITY, NUMBER, TEXT) {NAME, SEVERITY, TEXT},
#include "compiler/messages.def"
};
const std::size_t compiler_message_count = sizeof compiler_messages / sizeof compiler_messages[0];

// A linear search by id. An empty table text comes back as nullptr, like an unknown number, so
// print_message then prints the head alone.
const char* find_message_text(unsigned number) {
    for (const MessageEntry& e : std::span(compiler_messages, compiler_message_count))
        if (e.id == number) return e.text[0] ? e.text : nullptr;
    return nullptr;
}

namespace {

MessageState g_state;
std::string* g_capture = nullptr;
ExitHook g_exit_hook = nullptr;

void out_vprintf(const char* fmt, va_list ap) {
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its argument list, so it gets a copy and ap stays fresh for a
    // second pass. A result of 511 characters still fits in small with its NUL; 512 takes the heap
    // path with a 513-byte buffer.
    va_copy(copy, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    if (static_cast<std::size_t>(n) < sizeof small) {
        out_bytes(small, static_cast<std::size_t>(n));
        return;
    }
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, ap);
    out_bytes(big.data(), static_cast<std::size_t>(n));
}

// A class is shown from one level below its digit: at level 2, '3' is printed and '4' is not.
// Class '1' cannot be switched off.
bool warning_shown(char severity, int level) {
    switch (severity) {
    case '1': return true;
    case '2': return level >= 1;
    case '3': return level >= 2;
    case '4': return level >= 3;
    default: return true;
    }
}

}  // namespace

MessageState& message_state() { return g_state; }

// The warning level is left alone, since it holds for the whole run.
void clear_file_message_state() {
    g_state.file_failed = false;
    g_state.error_seen = false;
    g_state.warning_printed = false;
}

void out_bytes(const char* s, std::size_t n) {
    if (g_capture)
        g_capture->append(s, n);
    else
        std::fwrite(s, 1, n, stdout);
}

void out_text(const char* s) {
    std::size_t n = 0;
    while (s[n]) ++n;
    out_bytes(s, n);
}

void out_printf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    out_vprintf(fmt, ap);
    va_end(ap);
}

void out_flush() {
    if (!g_capture) std::fflush(stdout);
}

void set_output_capture(std::string* sink) { g_capture = sink; }

void set_exit_hook(ExitHook hook) { g_exit_hook = hook; }

bool print_message(char severity, unsigned number, const char* source, unsigned line) {
    const bool warning = severity >= '1' && severity <= '4';
    // Leaves before any output or flag change, so a suppressed warning does not count as printed.
    if (warning && !warning_shown(severity, g_state.warning_level)) return true;
    if (severity == 'F' && (!source || !source[0] || line == 0))
        out_text("\n");
    else
        out_printf("\n  %s(%u): ", source ? source : "", line);
    if (warning) {
        out_printf("warning W%u : ", number);
        g_state.warning_printed = true;
    } else if (severity == 'I') {
        out_printf("error E%u  : ", number);
        g_state.error_seen = true;
        g_state.file_failed = true;
    } else if (severity == 'F') {
        out_printf("fatal error F%u : ", number);
        // Unlike an error, a fatal message leaves error_seen as it was.
        g_state.file_failed = true;
    } else {
        out_text("internal error: ");
    }
    if (const char* text = find_message_text(number)) out_printf("%s ", text);
    return false;
}

bool compiler_message(char severity, MessageId id, const char* source, unsigned line,
                      const char* suffix_fmt, ...) {
    // A suppressed message must not print its suffix either.
    if (print_message(severity, id, source, line)) return true;
    if (suffix_fmt) {
        va_list ap;
        va_start(ap, suffix_fmt);
        out_vprintf(suffix_fmt, ap);
        va_end(ap);
    }
    if (severity == 'F') {
        out_text("\n\n");
        compiler_exit(kExitCompilerFatal);
    }
    return false;
}

void fatal_exit(const char* text) {
    out_text("\n");
    out_printf("fatal error F%u : ", unsigned{MSG_FATAL_CONDITION});
    out_printf("%s \n\n", text);
    compiler_exit(kExitFatal);
}

void fatal_exit(const std::string& text) { fatal_exit(text.c_str()); }

void internal_error_exit(const char* text) {
    out_text("\n\n");
    out_text("internal error: ");
    out_printf("%s \n", text);
    out_text("                           please contact support.\n\n");
    compiler_exit(kExitInternal);
}

void compiler_exit(int code) {
    out_flush();
    // A module left half written on the way out goes; the one it was to replace stays.
    fh_delete_work_files();
    if (g_exit_hook) g_exit_hook(code);
    // _Exit runs no destructors or atexit handlers and need not flush stdio, so open streams are
    // flushed here, including anything the hook wrote.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vok
