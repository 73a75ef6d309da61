// The compiler's message table and its one output path: the message format, the warning
// level that decides which are shown, and the process exits.
#include "compiler/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace vok {

// The table keeps its historical order: the search stops at the first equal number, and
// 6100-6200 and 6150-6155 stand between 6015 and 6016.
const MessageEntry compiler_messages[] = {
    {1001, "invalid command"},
    {1002, "syntax error"},
    {1003, "internal error (Overflow PRMCTRL)"},
    {1004, "unknown command ('=' expected)"},
    {1005, "procedure or function too big"},
    {1006, "internal error (Overflow RELPOI)"},
    {1007, "procedure/function redefined"},
    {1008, "expression too big"},
    {1009, "invalid parameters reception"},
    {1010, "too many procs/funcs: Split .PRG file"},
    {2001, "redundant clause"},
    {2002, "character expression expected"},
    {2003, "numeric expression expected"},
    {2004, "variable name expected"},
    {2005, "array expected"},
    {2006, "array name expected"},
    {2007, "function expected"},
    {2008, "parameter passing not expected"},
    {2009, "data type mismatch"},
    {2010, "invalid expression"},
    {2011, "incomplete command"},
    {2012, "extra characters ignored"},
    {2013, "command available only in CON32/W"},
    {2014, "command available only in UNIX"},
    {2015, "prototype redefinition"},
    {2016, "prototype not provided"},
    {2017, "parameter data types not checked"},
    {3001, "syntax error"},
    {3002, "decimal point expected"},
    {3003, ".AND. expected"},
    {3004, ".OR. expected"},
    {3005, ".NOT. or ! expected"},
    {3006, "unterminated string"},
    {3007, "premature end of file encountered"},
    {3101, "missing \"(\""},
    {3102, "missing \")\""},
    {4001, "EOF not expected"},
    {4002, "DO WHILE: missing ENDDO"},
    {4003, "DO: missing WHILE (DO ... WHILE)"},
    {4004, "DO LOOP not closed"},
    {4005, "DO CASE: missing ENDCASE"},
    {4006, "FOR: missing CASE"},
    {4007, "IF: missing ENDIF"},
    {4008, "IF: invalid ELSE/ELSEIF"},
    {4009, "DO CASE: invalid CASE "},
    {4010, "invalid nesting of control struc"},
    {5001, "could not open file"},
    {5002, "PREPROCESSOR: out of memory"},
    {5003, "PREPROCESSOR: overflow"},
    {5004, "error on open of temporary file"},
    {5005, "error on write to temporary file"},
    {5006, "error on read from temporary file"},
    {5007, "#DEFINE: quantity exceeded"},
    {5008, "#DEFINE: space exceeded"},
    {5009, "invalid directive"},
    {5010, "constant redefined"},
    {5020, "#INCLUDE: file not found (2)"},
    {5030, "#INCLUDE: Too deeply nested"},
    {5031, "#INCLUDE: nesting buffer overflow"},
    {5040, "#ENDIF: missing"},
    {5050, "too many pre-processor modules (MPLT)"},
    {5051, "too many pre-processor modules (MPLB)"},
    {6001, "missing ')'"},
    {6002, "'(' invalid"},
    {6003, "')' invalid"},
    {6004, "missing ']'"},
    {6005, "']' invalid"},
    {6006, "missing '}'"},
    {6007, "'{' invalid"},
    {6008, "incomplete expression"},
    {6009, "invalid expresssion element"},
    {6010, "extra ','"},
    {6011, "invalid alias"},
    {6012, "invalid expression syntax"},
    {6013, "invalid date"},
    {6014, "data type mismatch in expression"},
    {6015, "invalid operator"},
    {6100, "[internal] invalid data type in expression"},
    {6101, "[internal] invalid prefix in expression"},
    {6200, "expression too large"},
    {6150, "function return value discarded"},
    {6151, "function not available in CON32/W"},
    {6152, "function not available in UNIX"},
    {6153, "function not available for web use"},
    {6154, "function not available for Web/VSP"},
    {6155, "different expression type expected"},
    {6016, "type mismatch: comparison"},
    {6017, "type mismatch: logical construction"},
    {6020, "too many arguments"},
    {6021, "@ not allowed in argument"},
    {6022, "arguments missing in function"},
    {6023, "argument cannot be omitted"},
    {6024, "incorrect argument type"},
    {9002, "FUNCTION/PROCEDURE definition not allowed"},
    {9003, "invalid value"},
    {9004, "too many prototypes"},
    {9005, "internal library func name not allowed"},
    {9001, ""},
};

const char* find_message_text(unsigned number) {
    for (const MessageEntry* e = compiler_messages; e->text[0]; ++e)
        if (e->number == number) return e->text;
    return nullptr;
}

namespace {

MessageState g_state;
std::string* g_capture = nullptr;
ExitHook g_exit_hook = nullptr;

void out_vprintf(const char* fmt, va_list ap) {
    char small[512];
    va_list copy;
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
        g_state.file_failed = true;
    } else {
        out_text("internal error: ");
    }
    if (const char* text = find_message_text(number)) out_printf("%s ", text);
    return false;
}

bool compiler_message(char severity, unsigned number, const char* source, unsigned line,
                      const char* suffix_fmt, ...) {
    if (print_message(severity, number, source, line)) return true;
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
    out_printf("fatal error F%u : ", 2308u);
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
    if (g_exit_hook) g_exit_hook(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace vok
