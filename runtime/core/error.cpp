// The run-time error routine, its stages and the error screen.
#include "runtime/core/error.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/companion.h"
#include "runtime/core/line_info.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "format/vm_types.h"
#include "runtime/core/date_text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/set_state.h"

namespace vok {

ErrorState error_state;

namespace {

struct ErrorEntry {
    std::uint8_t code;
    const char* message;
    bool fatal;   // the row's REACH is FATAL: USERERROR is not called
};

enum class ErrorReach { USER, FATAL };

// The messages of the error codes; a code that is not here shows "[internal]".
constexpr ErrorEntry kErrorTable[] = {
#define VOK_ERROR(NAME, NUMBER, REACH, TEXT) {NAME, TEXT, ErrorReach::REACH == ErrorReach::FATAL},
#include "platform/errors.def"
};

// The rows marked FATAL in platform/errors.def never reach USERERROR.
bool skips_user_error(int code) {
    for (const ErrorEntry& e : kErrorTable)
        if (e.code == code) return e.fatal;
    return false;
}

std::string cut(const char* p, std::size_t n) { return std::string(p, n > kOperandTextMax ? kOperandTextMax : n); }

char point_char() { return set_state.set_point ? set_state.set_point : '.'; }

std::string double_text(double v) {
    FixedDigits f;
    fixed_digits(v, set_state.b[SET_DECIMALS], f);
    static char buf[kFixedTextMax];
    int n = fixed_to_text(f, point_char(), buf);
    if (!f.finite) return "";
    std::string s(buf, static_cast<std::size_t>(n));
    if (!s.empty() && s.back() == (point_char())) s.pop_back();
    return s;
}

std::string date_text(const char* d8) {
    char buf[kDtocMax + 1];
    std::size_t n = date_to_text(d8, buf);
    return std::string(buf, n);
}

std::string datetime_text(const std::uint8_t* p) {
    DateTimeValue t{rd32(p), rd32(p + 4)};
    char buf[kTtocMax + 1];
    return std::string(buf, datetime_to_text(t, buf));
}

// The value the accumulator holds after an operand was read, by its kind.
std::string acc_text() {
    const ValueAcc& a = operand_state.value_acc;
    if (a.length < 0) return "<NULL>";
    switch (a.kind) {
    case OK_INT8: return std::to_string(a.u8);
    case OK_INT16: return std::to_string(a.u16);
    case OK_DOUBLE: return double_text(a.dbl);
    case OK_TEXTZ:
    case OK_TEXTC: return a.data ? cut(reinterpret_cast<const char*>(a.data), static_cast<std::size_t>(a.length)) : "";
    case OK_LOGICAL: return a.data && a.data[0] ? ".T." : ".F.";
    case OK_DATE: return a.data ? date_text(reinterpret_cast<const char*>(a.data)) : "";
    case OK_DATETIME: return a.data ? datetime_text(a.data) : "";
    case OK_PROCREF: return "<PTR>";
    case OK_NIL: return "<NIL>";
    case OK_NULL: return "<NULL>";
    case OK_BINARY: return "<BIN>";
    default: return "";
    }
}

// The date line's date and time under the current SET DATE, CENTURY and HOURS.
void now_texts(std::string& date, std::string& time) {
    char d[kDtocMax + 1], t[kTimeTextMax + 1];
    std::size_t dn = today_dtoc(d);
    std::size_t tn = now_time_text(t);
    date.assign(d, dn);
    time.assign(t, tn);
}

// The screen in the pieces the teletype is given; `text` is the operand's text.
std::vector<std::string> screen_pieces(int code, const std::string& text) {
    std::vector<std::string> out;
    char head[32];
    std::snprintf(head, sizeof head, "\r\n\r\n** ERROR R%04d: ", code & 0xFF);
    out.emplace_back(head);
    out.emplace_back(err_message(code));
    if (!text.empty()) out.push_back(": " + text);
    out.emplace_back("\r\n");

    std::uint32_t line = 0;
    const char* source = nullptr;
    std::uint8_t step = 0;
    linfo_get(&line, &source, &step);
    out.emplace_back("   ");
    if (line != 0 && source) {
        std::string up(source);
        for (char& c : up) c = cp_upper(c);
        out.push_back(up + " ");
    }
    std::string date, time;
    now_texts(date, time);
    out.push_back("interrupted [" + date + ", " + time + "]");
    out.emplace_back("\r\n");

    out.emplace_back("   ");
    const bool has_proc = run_state.cur_proc_name && *run_state.cur_proc_name;
    if (line != 0) out.push_back("line(" + std::to_string(line) + ")" + (has_proc ? ", " : ""));
    if (has_proc) out.push_back(std::string("proc ") + run_state.cur_proc_name);
    out.emplace_back("\r\n");
    return out;
}

struct HookGuard {
    HookGuard() { error_state.in_hook = true; }
    ~HookGuard() { error_state.in_hook = false; }
};

}  // namespace

void rt_error_set_hook(ErrorHook hook) { error_state.hook = hook; }

const char* err_message(int code) {
    for (const ErrorEntry& e : kErrorTable)
        if (e.code == code) return e.message;
    return "[internal]";
}

std::string operand_text(const void* operand) {
    if (!operand || reinterpret_cast<VWord>(operand) == kNoArg) return "";
    const auto* p = static_cast<const std::uint8_t*>(operand);
    switch (p[0]) {
    case OK_INT8: return std::to_string(p[1]);
    case OK_INT16: return std::to_string(rd16(p + 1));
    case OK_DOUBLE: return double_text(rdf64(p + 1));
    case OK_TEXTZ: return cut(reinterpret_cast<const char*>(p + 1), std::strlen(reinterpret_cast<const char*>(p + 1)));
    case OK_TEXTC: return cut(reinterpret_cast<const char*>(p + 2), p[1]);
    case OK_LOGICAL: return p[1] ? ".T." : ".F.";
    case OK_DATE: return date_text(reinterpret_cast<const char*>(p + 1));
    case OK_DATETIME: return datetime_text(p + 1);
    case OK_PROCREF: return "<PTR>";
    case OK_NIL: return "<NIL>";
    case OK_NULL: return "<NULL>";
    case OK_BINARY: return "<BIN>";
    case OK_ELEMENT:
        // The element with its subscripts counted from 1: A[ 2, 3 ].
    {
        char buf[kOperandTextMax + 1];
        return std::string(buf, arr_elem_text(p, buf, sizeof buf));
    }
    case OK_ALIASED:
    case OK_NAME:
    case OK_MEMVAR:
    {
        const char* n = ref_name(p);
        return n ? cut(n, std::strlen(n)) : "";
    }
    case OK_VALUE:
    {
        // A VAR naming nothing that can be read (a field the table lacks, an undefined
        // name) is shown by its name: reading it would raise a second error from inside
        // the one being reported.
        if (const std::uint8_t* ref = varref_kxrpn(reinterpret_cast<const ValueRecord*>(p));
            ref && ref[0] >= OK_ALIASED && ref[0] <= OK_BYREF && ref[0] != OK_ELEMENT && var_find(ref) == 0)
            return operand_text(ref);
        // A NULL value is shown as "<NULL>" for the same reason.
        std::uint8_t strict = operand_state.null_strict;
        operand_state.null_strict = 0;
        operand_eval(p, KM_ANY_VALUE);
        operand_state.null_strict = strict;
        // An array has no value text: it is shown by its name.
        if (operand_state.value_acc.kind == OK_NAMETEXT) {
            const std::uint8_t* ref = varref_kxrpn(reinterpret_cast<const ValueRecord*>(p));
            return ref ? operand_text(ref) : "";
        }
        return acc_text();
    }
    default: return "";
    }
}

std::string error_screen_text(int code, const void* operand) {
    std::string s;
    for (const std::string& piece : screen_pieces(code, operand_text(operand))) s += piece;
    return s;
}

void rt_error(int code, const void* operand) {
    if (error_state.hook && !error_state.in_hook) {
        HookGuard guard;
        error_state.hook(code, operand);
    }
    // An error raised while the operand of another was being read for its text (the
    // operand is the very value that failed) reports that other error, without a text:
    // reading the operand again would only raise it again.
    if (error_state.taking_text) {
        error_state.taking_text = false;
        code = error_state.text_of_code;
        operand = nullptr;
    }
    code &= 0xFF;
    // Raised while the screen is written or the exit path runs: end at once.
    if (error_state.err_stage >= 3) app_terminate(true, code);

    // The operand's text is taken once and first: closing the work areas frees what it
    // may point into (an index's condition, a field of a table).
    error_state.taking_text = true;
    error_state.text_of_code = code;
    const std::string text = operand_text(operand);
    error_state.taking_text = false;

    if (error_state.err_stage == 0 && !skips_user_error(code)) {
        error_state.err_stage = 1;
        if (run_state.app_running) {
            if (!user_error_hook(code, err_message(code), text.c_str())) {
                app_close_down();
                rt_error_exit(code);
            }
        }
    }
    if (error_state.err_stage < 2) {
        error_state.err_stage = 2;
        if (run_state.app_running) app_close_down();
    }
    std::vector<std::string> pieces = screen_pieces(code, text);
    error_state.err_stage = 3;
    // The program's own screen takes the error screen, also when the debugger's screen
    // was the one drawn on: closing the console shows buffer 0, and the screen must be there.
    if (con_state.selected != 0 || con_state.shown != 0) con_show_buffer(0);
    con_set_attr(kConStartAttr);
    con_set_pos(con_last_row(), 0);
    for (const std::string& piece : pieces) con_write(piece.data(), piece.size());
    rt_error_exit(code);
}

void rt_error_text(int code, const char* text) {
    // A kind-4 operand: the kind byte, the text, its NUL. Kept in a static buffer because
    // rt_error does not return.
    static char buf[260];
    buf[0] = OK_TEXTZ;
    std::strncpy(buf + 1, text, sizeof buf - 2);
    buf[sizeof buf - 1] = 0;
    rt_error(code, buf);
}

void rt_error_early(int code, const char* name) {
    char buf[400];
    std::snprintf(buf, sizeof buf, "\r\n\r\n *** ERROR: %s : %s\r\n\r\n", err_message(code), name ? name : "");
    after_close_text(buf);
    app_terminate(true, code);
}

void rt_error_exit(int code) {
    con_cursor_shape(6, 7);
    app_exit(true, code);
}

void err_reset() {
    error_state.err_stage = 0;
    error_state.in_hook = false;
    error_state.taking_text = false;
}

}  // namespace vok
