// Assignment targets compiled for FOR variables and template target parameters (names,
// array elements, ALIAS->FIELD, macros), and the statement layer's message helpers.
#include "compiler/declare.h"

#include <cstring>
#include <string>

#include "compiler/cmdline.h"
#include "compiler/compile.h"
#include "compiler/messages.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "format/vm_types.h"

namespace vok {

namespace {

Token& tok() { return current_token(); }
bool at_end(std::uint8_t t) { return t == TT_EOL || t == TT_EOF; }
std::uint8_t next() {
    read_token();
    return tok().type;
}

void check_emit(bool full) {
    if (full) report_too_big();
}

bool is_word(const Token& t) { return t.type == TT_WORD; }

// ---- targets ----------------------------------------------------------------------------

void load_name(const char* name, std::uint8_t kind) {
    check_emit(emit_load_const(kind, name, static_cast<std::uint32_t>(std::strlen(name))));
}

// The field behind "->" or "." of ALIAS->FIELD: a plain name or a macro (*macro set).
// `memvar` for the alias M (the field is a memory variable); else the alias text is
// already pushed and the field becomes a field reference resolved by KLR_STFIELD.
bool compile_alias_part(bool memvar, bool* macro) {
    const bool keywords = current_scanner().keywords;
    keywords_off();
    next();
    if (keywords) keywords_on();
    if (tok().type == '&') {
        *macro = true;
        if (const int r = compile_macro_name(memvar ? OK_NAME : OK_ALIASED)) {
            report_front_error(r);
            return false;
        }
        if (!memvar) check_emit(emit_stfield());
        return true;
    }
    if (!is_word(tok()) || tok().subtype == ST_CALL || tok().subtype == ST_ELEMENT) {
        syntax_error();
        return false;
    }
    if (std::strlen(tok().text) > kMaxTargetName) report_too_big();
    load_name(tok().text, memvar ? OK_MEMVAR : OK_ALIASED);
    next();
    if (!memvar) check_emit(emit_stfield());
    return true;
}

}  // namespace

void statement_message(char severity, MessageId number, const char* fmt, const char* arg) {
    const char* src = compile_context().line_source_name.c_str();
    if (fmt)
        compiler_message(severity, number, src, line_number(), fmt, arg ? arg : "");
    else
        compiler_message(severity, number, src, line_number());
}

void statement_error(MessageId number) {
    if (at_end(tok().type)) {
        unread_token();
        statement_message('I', number);
        return;
    }
    statement_message('I', number);
    skip_to_line_end();
}

void report_front_error(int code) {
    CompilerHost* h = compiler_host();
    if (h && h->report_error) h->report_error(code, nullptr);
}

bool compile_assign_target(int target_kind, bool pass_ref) {
    const Token& t = tok();
    bool macro = t.type == '&';
    if (macro) {
        if (const int r = compile_macro_name()) {
            report_front_error(r);
            return false;
        }
    } else if (is_word(t) && t.subtype == ST_ELEMENT) {
        if (!(target_kind & TK_ELEMENT)) {
            syntax_error();
            return false;
        }
        if (compile_element_ref('D') != 0) {
            statement_error(MSG_VARIABLE_EXPECTED);
            return false;
        }
    } else if (is_word(t) && t.subtype != ST_CALL) {
        const std::string name = t.text;
        if (name.size() > kMaxTargetName) report_too_big();
        const std::uint8_t after = next();
        if (!(target_kind & TK_ALIAS) && after == TT_ALIAS && (name == "M" || name == "MEMVAR")) {
            // Where no alias may stand, M->x and MEMVAR->x name the variable x.
            next();
            return compile_assign_target(target_kind, pass_ref);
        }
        if (after == TT_ALIAS || after == '.') {
            if (!(target_kind & TK_ALIAS)) {
                syntax_error();
                return false;
            }
            const bool memvar = name == "M";
            if (!memvar) check_emit(emit_load_const(OK_TEXTC, name.c_str(), static_cast<std::uint32_t>(name.size())));
            if (!compile_alias_part(memvar, &macro)) return false;
        } else {
            if (!(target_kind & TK_NAME)) {
                // The name itself is what is refused.
                const bool ended = at_end(tok().type);
                if (ended) unread_token();
                statement_message('I', MSG_SYNTAX_ERROR, ": %s", name.c_str());
                if (!ended) skip_to_line_end();
                return false;
            }
            const CompilerHost* h = compiler_host();
            const char* q = h && h->qualified_lookup ? h->qualified_lookup(name.c_str()) : nullptr;
            load_name(q ? q : name.c_str(), OK_NAME);
        }
    } else {
        statement_error(MSG_VARIABLE_EXPECTED);
        return false;
    }
    // A reference a macro names is a copy the called routine is handed; it is listed with
    // the handed-over values, so that the drop after the call releases it.
    if (pass_ref) check_emit(macro ? emit_pass_value_or_ref() : emit_pass_ref());
    return true;
}

}  // namespace vok
