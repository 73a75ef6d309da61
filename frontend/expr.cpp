// The expression compiler and the front end's compile entry points (see expr.h, host.h).
//
// Conventions: on entry to every level the current token (the host's token) is the first
// token of the operand; on return it is the first token behind it. A level that gets the
// expected letter 'A' writes back the type it compiled.
#include "frontend/expr.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "frontend/funcdict.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "frontend/unit_builder.h"
#include "platform/bytes_le.h"
#include "format/opcodes.h"
#include "format/vm_types.h"

namespace vok {

namespace {

// The parser's record (saved and put back around a nested compile and a trial).
struct ParserState {
    // One stack for the constant subscripts of all element references being compiled. A nested
    // reference puts its entries above those of the outer one, and each entry is zero-based.
    std::uint32_t subs[kSubscriptStack];
    int sub_count = 0;
    std::uint32_t kept_len = 0;   // bytes the last kept token added to the source text
    int depth = 0;
    bool overflow = false;        // a kept-text append failed
    bool trial = false;           // a reference argument is being compiled on trial
};
// The one parser record of the process. Nested compiles and trials copy it whole and assign it
// back, so a new field is saved with the rest without further code.
ParserState g;

// Dereferences the host without a test, so an entry point has to check compiler_host() for null
// before it calls anything that ends up here.
CompilerHost& H() { return *compiler_host(); }
Token& tok() { return *H().token; }
std::uint8_t ttype() { return tok().type; }
std::uint8_t tsub() { return tok().subtype; }
UnitBuilder& B() { return emit_builder(); }
// The length of the code so far. Callers compare it before and after a level to see whether an
// operand was compiled at all, and use it as the start of code they may delete again.
std::uint32_t here() { return builder_code_length(B()); }

bool at_end() { return ttype() == TT_EOL || ttype() == TT_EOF; }
bool is_word() { return ttype() == TT_WORD; }
// Rests on the numeric order of the subtypes: those below ST_CALL are keywords, while names,
// elements and calls must be numbered from ST_CALL up.
bool is_keyword() { return is_word() && tsub() < ST_CALL; }

// Appends the current token to the unit's source text, with one blank before it unless it is the
// first. A failed append does not stop the parse; it sets overflow, which compile_expression turns
// into FE_TOO_LARGE at the end.
void keep_current_token() {
    g.kept_len = 0;
    if (!H().keep_text || at_end()) return;
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(tok().text));
    bool first = B().text.length == 0;
    if (!first && add_text(B(), " ", 1)) { g.overflow = true; return; }
    if (add_text(B(), tok().text, len)) { g.overflow = true; return; }
    // Counts the blank too, so that taking the token back removes it as well: "AB" behind other
    // text counts 3, as the first token 2.
    g.kept_len = len + (first ? 0 : 1);
}

void advance() {
    H().read_token();
    keep_current_token();
}

// Undoes one advance() in the scanner and in the kept text. Only the last token can be taken back,
// because kept_len describes just that one and is zeroed here.
void push_back() {
    H().unread_token();
    if (H().keep_text && g.kept_len && B().text.length >= g.kept_len) B().text.length -= g.kept_len;
    g.kept_len = 0;
}

// For messages that do not stop the compile: the caller goes on after it. Errors that end the
// compile travel as return codes instead.
void report(int code, const char* text = nullptr) {
    if (H().report_error) H().report_error(code, text);
}

// The letter Part of a signature position or result: C, N (N D T), L, I, X, A (* B #).
char sig_type(char c) {
    // Subtracting 32 turns an ASCII lower-case letter into upper case, so optional and mandatory
    // positions share one type. A letter without a case counts as 'A', which fits everything.
    switch (c >= 'a' && c <= 'z' ? c - 32 : c) {
    case 'C': return 'C';
    case 'N': case 'D': case 'T': return 'N';
    case 'L': return 'L';
    case 'I': return 'I';
    case 'X': return 'X';
    default: return 'A';
    }
}

// The types that can contradict each other. I, X and A say nothing definite about a value, so they
// take no part in the argument type warning.
bool known(char t) { return t == 'C' || t == 'N' || t == 'L'; }
// A compiled type against an expected one: 'A' on either side fits.
bool fits(char expected, char got) { return expected == 'A' || got == 'A' || expected == got; }

// Leaves the function at once with the code of the failed step. Code already emitted stays in the
// builder, and undoing it is up to whoever saved the builder's state.
#define TRY(x)                      \
    do {                            \
        int r_ = (x);               \
        if (r_) return r_;          \
    } while (0)
// The emitter's functions return true (or non-zero) on failure, and each such failure is passed on
// as FE_TOO_LARGE.
#define EMIT(x)                     \
    do {                            \
        if (x) return FE_TOO_LARGE; \
    } while (0)

int lv_bar(char& t);
int lv_and(char& t);
int lv_unary(char& t);
int compile_typed(char& type);
int compile_name_operand(char& t);
int compile_element(const char* name, bool macro);
int compile_macro_value(char& t);
int compile_call(char used, char& t);
int macro_name_parts(bool* element, std::uint8_t site_kind = OK_NAME);

// Guards the recursion against runaway nesting in hostile text.
struct DepthGuard {
    // The constructor counts up even when the limit is passed and the destructor counts down in
    // either case, so the depth stays balanced on an early return. lv_bar and lv_not each hold one
    // guard per activation.
    bool ok;
    DepthGuard() : ok(++g.depth <= kMaxNesting) {}
    ~DepthGuard() { --g.depth; }
};

// ---- constants ----

bool emit_text_const(const char* s, std::size_t len) {
    // Text of 250 bytes is still stored as counted text; from 251 on it is stored NUL-terminated.
    if (len <= 250) return emit_load_const(OK_TEXTC, s, static_cast<std::uint32_t>(len));
    return emit_load_const(OK_TEXTZ, s, static_cast<std::uint32_t>(len));
}

bool emit_number(double v) {
    // Whole values from 0 to 65535 become integer loads; -1, 2.5 and 65536 become doubles. The
    // range is tested before the cast, because casting a double outside the target's range is
    // undefined. compile_element relies on the upper bound when it reads the operand back as 16
    // bits.
    if (v >= 0 && v <= 65535 && v == static_cast<double>(static_cast<std::uint32_t>(v)))
        return emit_load_int(static_cast<std::uint32_t>(v));
    return emit_load_double(v);
}

double number_value(const char* text) {
    // The C locale's decimal conversion: the longest valid prefix ("2E+-3" is 2).
    return std::strtod(text, nullptr);
}

// ---- aliases ----

// After an alias (its value on the stack, or memvar): the operand behind "->" or ".".
int compile_after_alias(bool memvar, char& t) {
    // Behind the arrow a field may be spelled like a keyword, so the scanner must read the next
    // token as a plain word. Keywords are switched on again only if they were on before.
    const bool keywords = current_scanner().keywords;
    keywords_off();
    advance();
    if (keywords) keywords_on();
    // `alias->(expr)`: the expression runs between the two KLR_ calls, which must stay paired
    // around it. A memory variable prefix selects nothing, so a parenthesis behind it is refused.
    if (ttype() == '(') {
        if (memvar) return FE_INVALID_ALIAS;
        EMIT(emit_call_named("KLR_PSHTMPSEL"));
        advance();
        char it = 'A';
        TRY(lv_bar(it));
        if (ttype() != ')') return FE_MISSING_RPAREN;
        advance();
        EMIT(emit_call_named("KLR_POPTMPSEL"));
        clear_last_op();
        t = it;
        return 0;
    }
    if (ttype() == '&') {
        // a field named by a macro
        bool element = false;
        TRY(macro_name_parts(&element, memvar ? OK_NAME : OK_ALIASED));
        if (!memvar && element) return FE_INVALID_ALIAS;
        if (!memvar) EMIT(emit_stfield());
        t = 'A';
        return 0;
    }
    if (!is_word() || is_keyword()) return FE_INVALID_ALIAS;
    char name[256];
    copy_text(name, tok().text);
    // A memory variable reference is complete in itself, while the OK_ALIASED one still has to be
    // joined with the alias value below it, which emit_stfield() does.
    EMIT(emit_load_const(memvar ? OK_MEMVAR : OK_ALIASED, name, static_cast<std::uint32_t>(std::strlen(name))));
    advance();
    if (!memvar) EMIT(emit_stfield());
    t = 'A';
    return 0;
}

// The alias given as text (a name) or already on the stack (number, expression, macro).
bool is_alias_token() { return ttype() == TT_ALIAS || ttype() == '.'; }

// ---- postfix forms after a name, an element or a macro ----

int compile_postfix(char& t) {
    // On entry `t` is the type the caller expects, and it stays unchanged when no postfix operator
    // follows. The operand's reference is already loaded.
    if (ttype() == TT_INCDEC) {
        EMIT(emit_post_incdec(tsub() == ST_INC ? '+' : '-', 'L'));
        advance();
        if (!fits(t, 'N')) return FE_TYPE_MISMATCH;
        t = 'N';
        return 0;
    }
    if (ttype() == TT_ASSIGNOP) {
        // Indexed by the distance of the subtype from ST_ASSIGN_ADD, so the characters must stand
        // in the order of the subtypes: ST_ASSIGN_ADD + 2 gives '*'. The range test below keeps
        // the index inside the string.
        static const char ops[] = "+-*/%^=|";
        std::uint8_t s = tsub();
        if (s < ST_ASSIGN_ADD || s > ST_ASSIGN_CAT) return FE_SYNTAX;
        char op = ops[s - ST_ASSIGN_ADD];
        char rt = t;
        // Arithmetic operators demand a number on the right and '|' demands text. '+', '-' and '='
        // keep the expected type, since they also work on other types.
        if (op == '*' || op == '/' || op == '%' || op == '^') rt = 'N';
        else if (op == '|') rt = 'C';
        if (!fits(t, rt)) return FE_TYPE_MISMATCH;
        advance();
        if (is_keyword()) return FE_SYNTAX;
        std::uint32_t start = here();
        // Entering at the lowest level makes assignments group to the right: in `a := b := 1` the
        // right operand of the first is the whole second assignment.
        TRY(lv_bar(rt));
        // A level that returned 0 without emitting code found no operand. The same test stands
        // behind the other operands in this parser.
        if (here() == start) return FE_SYNTAX;
        EMIT(emit_compound_assign(op));
        t = rt;
    }
    return 0;
}

// ---- element references ----

// The current token is the array's word (or, for a macro array, the token behind the
// macro's name text, which the caller has pushed).
int compile_element(const char* name, bool macro) {
    // The host may know the name under a qualified spelling; null means the name is used as
    // written. A macro array has only "&" for a name, which is not looked up.
    const char* q = (!macro && H().qualified_lookup) ? H().qualified_lookup(name) : nullptr;
    const char* n = q ? q : name;
    std::uint32_t name_off = intern_name(B(), n, std::strlen(n));
    if (name_off == kNoOffset) return FE_TOO_LARGE;
    std::uint32_t slot = 0;
    // The load is emitted before the subscripts are known. `slot` remembers it, and
    // insert_element_ref() connects it with the finished reference after the last bracket.
    EMIT(emit_load_var_slot(&slot));
    // Where this reference's subscripts begin on the shared stack. For `a[1, b[2]]` the outer list
    // starts at 0 and stores 0 for its 1. The inner one starts at 1, stores 1 for its 2 and drops
    // back to 1, so the outer list's second entry lands at index 1.
    const int base = g.sub_count;
    int count = 0;
    if (!macro) {
        bracket_on();
        advance();   // the "["
        bracket_off();
    }
    if (ttype() != '[') return FE_MISSING_RBRACKET;
    for (;;) {
        advance();   // behind "[" or ","
        if (ttype() == TT_EOL) return FE_MISSING_RBRACKET;
        if (ttype() == TT_EOF) return FE_INCOMPLETE;
        if (ttype() == ']' && count > 0) {
            // "]" after "," closes the list
        } else {
            // The count is handed over as one byte, hence 255; the other limit belongs to the
            // stack shared with the enclosing references.
            if (g.sub_count >= kSubscriptStack || count >= 255) return FE_TOO_LARGE;
            ++count;
            bool number_first = ttype() == TT_NUMBER;
            std::uint32_t start = here();
            char st = 'N';
            TRY(lv_bar(st));
            if (here() == start) return FE_SYNTAX;
            std::uint8_t* code = builder_code(B());
            std::uint32_t len = here() - start;
            // True when the subscript is a bare number: it began with a number token and compiled
            // to just one 5-byte LDI (15) or LDF (16). `a[1+1]` has more code and `a[(1)]` starts
            // with a parenthesis, so both are computed at run time.
            bool single_load = number_first && len == 5 && (code[start] == 15 || code[start] == 16) &&
                               (ttype() == ',' || ttype() == ']');
            if (single_load) {
                // LDI carries the value itself. LDF carries a pool offset, and the added 1 skips
                // the operand's kind byte in front of the double.
                double v = code[start] == 15 ? static_cast<double>(rd16(code + start + 1))
                                             : rdf64(builder_pool(B()) + rd32(code + start + 1) + 1);
                // The bounds come first so that the cast to int is defined. `a[0]` and `a[1.5]`
                // both end here as FE_INVALID_ELEMENT.
                if (v < 1 || v >= kMaxConstSubscript || v != static_cast<double>(static_cast<int>(v)))
                    return FE_INVALID_ELEMENT;
                delete_code(B(), start, 5);
                clear_last_op();
                // `a[3]` thus costs no code: its load was deleted and 2 goes into the reference
                // itself.
                g.subs[g.sub_count++] = static_cast<std::uint32_t>(v) - 1;
            } else {
                // Holds the place of a computed subscript. Its value is stored at run time under
                // its one-based position in the list.
                g.subs[g.sub_count++] = 0;
                EMIT(emit_store_index(static_cast<std::uint32_t>(count)));
            }
        }
        if (ttype() == ',') continue;
        if (ttype() != ']') {
            if (ttype() == TT_EOF) return FE_INCOMPLETE;
            return FE_MISSING_RBRACKET;
        }
        // "a[1][2]" continues the list
        bracket_on();
        // Looks one token ahead with brackets on, because only then is a further "[" recognized.
        // The count runs on, so `a[1][2]` gives the same reference as `a[1,2]`.
        advance();
        bracket_off();
        if (ttype() != '[') break;
    }
    // Inserted last, at the present end of the pool, because operands of the subscripts went into
    // the same pool meanwhile. Only the entries from `base` up belong to this reference.
    bool full = insert_element_ref(B(), *builder_pool_length(B()), slot, name_off,
                                   static_cast<std::uint8_t>(count), g.subs + base);
    g.sub_count = base;
    if (full) return FE_TOO_LARGE;
    clear_last_op();
    return 0;
}

// ---- macros ----

// The parts of a macro name at the current token ("&" parts, words, "." joins), pushed as
// one text, then STNAM_KXMAC: a reference of `site_kind` at run time. When the name is
// followed by "[" the element of the array so named is compiled instead (*element set).
int macro_name_parts(bool* element, std::uint8_t site_kind) {
    *element = false;
    // Remembers where the reference load stands, below the name's parts, because it must be
    // deleted again if the name turns out to be an array's.
    const std::uint32_t site = here();
    EMIT(emit_load_const(site_kind, "&", 1));
    int parts = 0;
    bool want_part = true;
    bool subscripted = false;
    for (;;) {
        // A "&" part may follow another part directly, while a word or a number is taken only at
        // the start or behind a ".".
        if (ttype() == '&') {
            advance();
            if (!is_word() || is_keyword()) return ttype() == TT_EOF ? FE_INCOMPLETE : FE_SYNTAX;
            // The subtype says that this word is followed by a bracket. The name ends with it, and
            // the scanner must deliver the "[" as a token of its own.
            subscripted = tsub() == ST_ELEMENT;
            EMIT(emit_text_const(tok().text, std::strlen(tok().text)));
            EMIT(emit_expand_macro());
        } else if (want_part && is_word() && !is_keyword()) {
            subscripted = tsub() == ST_ELEMENT;
            EMIT(emit_text_const(tok().text, std::strlen(tok().text)));
        } else if (want_part && ttype() == TT_NUMBER) {
            const char* d = tok().text[0] == '.' ? tok().text + 1 : tok().text;
            EMIT(emit_text_const(d, std::strlen(d)));
        } else if (parts > 0 && ttype() == TT_NUMBER && tok().text[0] == '.') {
            // a dot and digits: the digits join the name
            EMIT(emit_text_const(tok().text + 1, std::strlen(tok().text + 1)));
        } else {
            break;
        }
        // From the second part on, each part is joined to the text so far, so however many parts
        // there are, one text lies on the stack at the end.
        if (++parts > 1) EMIT(emit_binary_op('+'));
        if (subscripted) bracket_on();
        advance();
        bracket_off();
        want_part = false;
        // The dot joins parts and does not enter the name. If no part follows it, the next round
        // leaves the loop with the dot already consumed.
        if (ttype() == '.') {
            advance();
            want_part = true;
            continue;
        }
        if (subscripted) break;
    }
    if (parts == 0) return FE_SYNTAX;
    // On this path the caller must go on with compile_element("&", true): the name text is on the
    // stack and the current token is the bracket.
    if (ttype() == '[') {
        // The text names an array: take the "&" reference back (the element reference
        // takes its place) and load the element.
        delete_code(B(), site, op_size(OP_LDV));
        clear_last_op();
        *element = true;
        return 0;
    }
    EMIT(emit_macro_target());
    return 0;
}

// "&" and a variable as an operand: its value (with "." and "&" parts appended) is compiled
// and run at run time; followed by "->" it is an alias instead.
int compile_macro_value(char& t) {
    advance();
    if (!is_word() || is_keyword()) return ttype() == TT_EOF ? FE_INCOMPLETE : FE_SYNTAX;
    bool element = tsub() == ST_ELEMENT;
    char first[256];
    copy_text(first, tok().text);
    const char* q = H().qualified_lookup ? H().qualified_lookup(first) : nullptr;
    const char* vn = q ? q : first;
    // Loads the variable itself, since its value is the macro's text. macro_name_parts() instead
    // pushes the variable's name and has it expanded.
    EMIT(emit_load_const(OK_NAME, vn, static_cast<std::uint32_t>(std::strlen(vn))));
    if (element) bracket_on();
    advance();
    bracket_off();
    while (!element) {
        if (ttype() == '.') {
            advance();
            if (is_word() && !is_keyword()) {
                element = tsub() == ST_ELEMENT;
                EMIT(emit_text_const(tok().text, std::strlen(tok().text)));
            } else if (ttype() == TT_NUMBER) {
                const char* d = tok().text[0] == '.' ? tok().text + 1 : tok().text;
                EMIT(emit_text_const(d, std::strlen(d)));
            } else {
                // Leaves before the '+' below, which would otherwise join a part that was not
                // pushed.
                break;   // nothing to join: the dot ends the macro
            }
        } else if (ttype() == TT_NUMBER && tok().text[0] == '.') {
            EMIT(emit_text_const(tok().text + 1, std::strlen(tok().text + 1)));
        } else if (ttype() == '&') {
            advance();
            if (!is_word() || is_keyword()) return FE_SYNTAX;
            element = tsub() == ST_ELEMENT;
            EMIT(emit_load_const(OK_NAME, tok().text, static_cast<std::uint32_t>(std::strlen(tok().text))));
        } else {
            break;
        }
        EMIT(emit_binary_op('+'));
        if (element) bracket_on();
        advance();
        bracket_off();
    }
    // The joined text already lies on the stack, which is where compile_after_alias() expects its
    // alias value.
    if (ttype() == TT_ALIAS) return compile_after_alias(false, t);
    if (element || ttype() == '[') {
        TRY(compile_element("&", true));
    } else {
        // The buffer has room for "&", a name of 255 characters and the NUL. The length is
        // measured on the built text, so it agrees with what the buffer really holds.
        char ref[258];
        std::snprintf(ref, sizeof ref, "&%s", vn);
        EMIT(emit_load_const(OK_NAME, ref, static_cast<std::uint32_t>(std::strlen(ref))));
    }
    EMIT(emit_macro_eval());
    t = 'A';
    return compile_postfix(t);
}

// ---- references (by-reference arguments, increments) ----

// A name, an element reference or a macro name as a variable reference.
int compile_reference(bool skip_memvar_alias) {
    // With an arrow or dot behind it the prefix adds nothing to a reference, so `M->X` is compiled
    // like `X`. Arguments ask for this; the operand of a leading ++ or -- does not.
    if (skip_memvar_alias && is_word() && (std::strcmp(tok().text, "M") == 0 || std::strcmp(tok().text, "MEMVAR") == 0)) {
        // Only skipped when an alias arrow or dot follows.
        advance();
        if (is_alias_token()) {
            advance();
        } else {
            // It was the variable M itself: go on with the token behind it as current.
            EMIT(emit_load_const(OK_NAME, "M", 1));
            return 0;
        }
    }
    if (ttype() == '&') {
        bool element = false;
        TRY(macro_name_parts(&element));
        if (element) {
            TRY(compile_element("&", true));
            EMIT(emit_macro_eval());
        }
        return 0;
    }
    if (!is_word() || is_keyword()) return FE_SYNTAX;
    // Copied because the next token read replaces tok().text, while the name is still needed
    // afterwards.
    char name[256];
    copy_text(name, tok().text);
    if (tsub() == ST_ELEMENT) return compile_element(name, false);
    const char* q = H().qualified_lookup ? H().qualified_lookup(name) : nullptr;
    const char* n = q ? q : name;
    EMIT(emit_load_const(OK_NAME, n, static_cast<std::uint32_t>(std::strlen(n))));
    advance();
    return 0;
}

// A word with a call's subtype is left out: a function result has no variable to refer to.
bool starts_reference() {
    return ttype() == '&' || (is_word() && (tsub() == ST_NAME || tsub() == ST_ELEMENT));
}

void quiet_report(int, const char*) {}

// At an argument that starts like a reference: true when the reference is the whole
// argument (a "," or ")" follows it), so that it is passed as a reference; false when more
// expression follows (`x := a`, `alias->f`, `a[1] + 1`), so that the argument is compiled
// as an expression and passed by value. The reference is compiled once on trial, with
// nothing reported, and everything it touched is taken back: the unit being built, the
// emitter, the parser state, the token and, through the scanner's mark, the input behind
// the current token. The scanner holds one mark, so a reference argument met inside the
// trial (in a subscript) is taken as an expression there: that reads the same tokens, and
// only the outer trial's outcome is used.
bool reference_argument() {
    // The scanner's single mark is in use during a trial; setting it again would lose the place
    // the outer trial must return to.
    if (g.trial) return false;
    TokenState token;
    H().save_token_state(token);
    mark_scan();
    UnitBuilder unit;
    save_builder_state(B(), unit);
    const EmitterMark em = save_emitter();
    const ParserState parser = g;
    void (*report_error)(int, const char*) = H().report_error;
    // The argument is compiled a second time for real, so a warning given during the trial would
    // appear twice.
    H().report_error = quiet_report;
    g.trial = true;
    const bool whole = compile_reference(true) == 0 && (ttype() == ',' || ttype() == ')');
    H().report_error = report_error;
    // The copy was taken before `trial` was set, so this assignment also ends the trial.
    g = parser;
    restore_emitter(em);
    restore_builder_state(B(), unit);
    rewind_scan();
    H().restore_token_state(token);
    return whole;
}

// ---- code blocks and array literals ----

struct BlockParams {
    const std::uint8_t* unit;
};

// Runs inside compile_unit() before the block's expression is compiled, which puts the parameter
// code at the start of the body. A block without parameters (`{|| x}`) has a null unit and adds
// nothing.
int splice_params(void* ctx) {
    auto* bp = static_cast<BlockParams*>(ctx);
    if (bp->unit && append_unit(B(), bp->unit)) return FE_TOO_LARGE;
    return 0;
}

// The current token is "|" behind "{".
int compile_code_block(char& t) {
    // Both units are built in fixed buffers on the stack, so a block that outgrows one fails as
    // too large, and each nesting of blocks adds another pair.
    std::uint8_t params[kBlockUnitSize];
    std::uint8_t body[kBlockUnitSize];
    BlockParams bp{nullptr};
    advance();
    int count = 0;
    if (ttype() != '|') {
        UnitBuilder saved;
        save_builder_state(B(), saved);
        EmitterMark em = save_emitter();
        // The parameters are compiled as a small unit of their own into `params`, with the
        // enclosing unit's state set aside until it is finished.
        init_unit_builder(B(), params, sizeof params, H().deduplicate, H().segment_marks);
        B().kind = saved.kind;
        clear_last_op();
        const bool keep = H().keep_text;
        H().keep_text = false;   // the parameters' tokens belong to no unit's kept text
        int r = 0;
        while (!r && ttype() != '|') {
            if (ttype() == ',') { advance(); continue; }
            if (!is_word() || tsub() != ST_NAME) { r = FE_SYNTAX; break; }
            const char* q = H().qualified_lookup ? H().qualified_lookup(tok().text) : nullptr;
            const char* n = q ? q : tok().text;
            if (emit_load_const(OK_NAME, n, static_cast<std::uint32_t>(std::strlen(n))) || emit_pass_ref()) r = FE_TOO_LARGE;
            ++count;
            advance();
        }
        // The count is pushed last and is itself a word of the call: `{|a, b| ...}` pushes two
        // references and the number 2, then calls PRM_CODEB with 3 words.
        if (!r && (emit_push_imm(static_cast<std::uint32_t>(count)) ||
                   emit_call_named("PRM_CODEB", static_cast<std::uint32_t>(count + 1))))
            r = FE_TOO_LARGE;
        if (!r) finish_unit(B());
        // Stands before the error return so that a bad parameter list also leaves the enclosing
        // unit and emitter as they were.
        restore_builder_state(B(), saved);
        restore_emitter(em);
        H().keep_text = keep;
        if (r) return r;
        bp.unit = params;
    }
    advance();   // behind the closing "|"
    CompileRequest req;
    req.expected = 'A';
    req.kind = B().kind ? B().kind : static_cast<std::uint8_t>(UNIT_PCODE);
    req.buffer = body;
    req.size = sizeof body;
    std::uint32_t size = 0;
    req.unit_size = &size;
    req.ret = true;
    req.swap = true;
    req.keep_text = false;
    // A block with a constant area of its own needs its constants-bound byte: without it
    // the binding of its names reads the first operand's kind byte as "already bound" and
    // the block's parameters and variables are never turned into symbols.
    req.constants = req.kind == UNIT_PCODE;
    req.pre_parse = splice_params;
    req.pre_parse_ctx = &bp;
    // The body is compiled by a nested compile_unit(), which puts the enclosing unit back before
    // it returns. The current token is then the first one behind the expression.
    TRY(compile_unit(req));
    if (ttype() != '}') return FE_SYNTAX;
    advance();
    // `body` is local to this call, so the finished block must be handed to the emitter before
    // returning.
    EMIT(emit_code_block(body));
    t = 'A';
    return 0;
}

// Array literals hand their elements over in chunks, so that no call passes more words
// than a call's drop count can express.
constexpr int kArrayChunk = 60;

int compile_array_literal(char& t) {
    EMIT(emit_call_named("CREAT_TMPARR"));
    // The temporaries of an enclosing call are counted separately: the count restarts for the
    // elements and is put back at the end, or the outer call would drop too few.
    const std::uint32_t outer_temps = temporaries();
    reset_temporaries();
    int pending = 0;
    // Pushes the number of waiting elements, hands them to APPEND_TMPARR and drops the temporaries
    // they used. It also runs with nothing pending, for `{}` and after a full last chunk, and then
    // passes the count 0.
    auto flush = [&]() -> bool {
        if (emit_push_imm(static_cast<std::uint32_t>(pending)) ||
            emit_call_named("APPEND_TMPARR", static_cast<std::uint32_t>(pending + 1)))
            return true;
        std::uint32_t n = temporaries();
        if (n && emit_drop_temps(n)) return true;
        reset_temporaries();
        pending = 0;
        return false;
    };
    if (ttype() != '}') {
        for (;;) {
            if (ttype() == TT_EOL) return FE_MISSING_RBRACE;
            if (ttype() == TT_EOF) return FE_INCOMPLETE;
            char et = 'A';
            std::uint32_t start = here();
            // A comma must be followed by an element: `{1,}` fails here because primary() refuses
            // the "}".
            TRY(lv_bar(et));
            if (here() == start) return FE_SYNTAX;
            EMIT(emit_pass_value(false, nullptr));
            // With 130 elements the calls carry 61, 61 and 11 words, the count included, which
            // stays below kMaxCallWords.
            if (++pending == kArrayChunk) EMIT(flush());
            if (ttype() == ',') {
                advance();
                continue;
            }
            if (ttype() == '}') break;
            if (ttype() == TT_EOF) return FE_INCOMPLETE;
            return FE_MISSING_RBRACE;
        }
    }
    EMIT(flush());
    advance();   // behind "}"
    EMIT(emit_call_named("TORPN_TMPARR"));
    set_temporaries(outer_temps);
    t = 'A';
    return 0;
}

// ---- function calls ----

struct SigCursor {
    // A place in a signature string. `all_optional` is set by the first "[" and `tail` by ";", and
    // neither is cleared again, so both hold for the rest of the signature.
    const char* p;
    bool all_optional = false;
    bool tail = false;
};

struct SigPos {
    char type;        // C N L I X A
    bool mandatory;
    bool at_allowed;
    bool fixed;       // a fixed-type letter (immediates)
};

// The next position; false when the signature has none left.
bool next_position(SigCursor& c, SigPos& pos) {
    if (!c.tail) {
        while (*c.p == '[') { c.all_optional = true; ++c.p; }
        if (*c.p == ';') c.tail = true;
    }
    // Behind ";" any number of further arguments fits. The pointer stays on the ";", so this
    // branch answers true each time, and a loop over the remaining positions has to stop on
    // `tail`.
    if (c.tail) {
        pos = {'A', false, true, false};
        return true;
    }
    if (!*c.p) return false;
    bool at = false;
    if (*c.p == '@') { at = true; ++c.p; }
    char l = *c.p;
    if (!l) return false;
    ++c.p;
    bool upper = l >= 'A' && l <= 'Z';
    pos.type = sig_type(l);
    // An upper-case letter is mandatory and a lower-case one optional. A "[" before the letter or
    // directly behind it makes the position optional too.
    pos.mandatory = upper && !c.all_optional && *c.p != '[';
    pos.at_allowed = at;
    // The letter is known to be non-zero here. strchr would also find the terminating NUL and
    // report a match for it.
    pos.fixed = std::strchr("CNDTLcndtl", l) != nullptr;
    return true;
}

// "NAME()" of a routine for the argument messages.
void call_text(char* out, std::size_t n, const char* routine, int param) {
    const char* r = routine ? routine : "";
    // A leading "_" and a trailing "$" are left out of the message: "_ABC$" with parameter 2 gives
    // "ABC() : param 2".
    if (*r == '_') ++r;
    std::size_t len = std::strlen(r);
    if (len && r[len - 1] == '$') --len;
    if (param > 0) std::snprintf(out, n, "%.*s() : param %d", static_cast<int>(len), r, param);
    else std::snprintf(out, n, "%.*s()", static_cast<int>(len), r);
}

// IIF / IF: condition, first value, second value; no call.
int compile_iif(char& t) {
    // The current token is still the function's word; this reads the "(" behind it.
    advance();   // "("
    if (ttype() != '(') return FE_MISSING_RPAREN;
    advance();
    if (ttype() == ')') return FE_INVALID_ELEMENT;
    char ct = 'L';
    TRY(compile_typed(ct));
    // Two spellings are accepted, `IIF(c, a, b)` and `IIF(c ? a : b)`. The separator found here
    // decides which one is expected between the two values.
    char sep = ttype() == '?' ? '?' : ',';
    if (ttype() != sep) return at_end() ? FE_MISSING_RPAREN : FE_INVALID_ELEMENT;
    // Taken when the condition is false, to the second value. The target is not known yet, so the
    // jump's place is kept and patched below; a negative place means there was no room.
    std::int32_t j_false = emit_cond_jump('#');
    if (j_false < 0) return FE_TOO_LARGE;
    advance();
    char t1 = t;
    TRY(lv_bar(t1));
    // Skips the second value after the first one was loaded, so exactly one of them is left on the
    // stack.
    std::int32_t j_end = emit_jump(0);
    if (j_end < 0) return FE_TOO_LARGE;
    patch_jump_here(j_false);
    // A jump lands here, so the instruction emitted last need not be the one executed last, and
    // the emitter must not build on it.
    clear_last_op();
    if (ttype() != (sep == '?' ? ':' : ',')) return at_end() ? FE_MISSING_RPAREN : FE_INVALID_ELEMENT;
    advance();
    char t2 = t;
    TRY(lv_bar(t2));
    patch_jump_here(j_end);
    clear_last_op();
    if (ttype() != ')') return ttype() == TT_EOF ? FE_INCOMPLETE : FE_MISSING_RPAREN;
    advance();
    // The result has a definite type only if both values agree: `IIF(c, 1, 2)` is 'N', `IIF(c, 1,
    // "x")` is 'A'.
    if (t == 'A') t = (t1 == t2) ? t1 : 'A';
    return 0;
}

// SWITCH(cond ? value, cond ? value, ... [, # default]); without a default the result is .F.
int compile_switch(char& t) {
    advance();
    if (ttype() != '(') return FE_MISSING_RPAREN;
    advance();
    if (ttype() == ')') return FE_INVALID_ELEMENT;
    // Each value ends with a jump behind the whole construct. The places are collected here and
    // patched together once that end is reached.
    std::int32_t ends[kSwitchJumps];
    int nends = 0;
    bool has_default = false;
    char result = 'A';
    for (;;) {
        // "#" instead of a condition introduces the default value, which must come last because
        // the loop ends with it.
        if (ttype() == TT_RELOP && tsub() == '#') {
            advance();
            char vt = t;
            TRY(lv_bar(vt));
            if (result == 'A') result = vt;
            has_default = true;
            break;
        }
        char ct = 'L';
        TRY(compile_typed(ct));
        if (ttype() != '?') return at_end() ? FE_MISSING_RPAREN : FE_INVALID_ELEMENT;
        std::int32_t j_next = emit_cond_jump('#');
        if (j_next < 0) return FE_TOO_LARGE;
        advance();
        char vt = t;
        TRY(lv_bar(vt));
        if (result == 'A') result = vt;
        if (nends >= kSwitchJumps) return FE_TOO_LARGE;
        ends[nends] = emit_jump(0);
        if (ends[nends++] < 0) return FE_TOO_LARGE;
        // A false condition goes on with the next one, or with the default or .F. when there is
        // none.
        patch_jump_here(j_next);
        clear_last_op();
        if (ttype() != ',') break;
        advance();
    }
    if (!has_default) EMIT(emit_load_logical(false));
    for (int i = 0; i < nends; ++i) patch_jump_here(ends[i]);
    clear_last_op();
    if (ttype() != ')') return ttype() == TT_EOF ? FE_INCOMPLETE : FE_MISSING_RPAREN;
    advance();
    if (t == 'A') t = has_default ? result : (result == 'L' ? 'L' : 'A');
    return 0;
}

int compile_call(char used, char& t) {
    char name[256];
    copy_text(name, tok().text);
    // These three are compiled inline, because a real call would evaluate all of its arguments.
    // Used as a statement ('D'), their value is popped again.
    if (std::strcmp(name, "IIF") == 0 || std::strcmp(name, "IF") == 0 || std::strcmp(name, "SWITCH") == 0) {
        int r = name[0] == 'S' ? compile_switch(t) : compile_iif(t);
        if (!r && used == 'D') EMIT(emit_call_named("POP_KXRPN"));
        return r;
    }
    const char* sig = nullptr;
    std::uint32_t flags = 0;
    if (!H().function_lookup) return FE_TOO_LARGE;
    // Fills in the signature (result letter first, then one letter per position) and the flags. A
    // negative id ends the compile, and the host must supply this function.
    std::int32_t id = H().function_lookup(name, &sig, &flags);
    if (id < 0) return FE_TOO_LARGE;
    if (!sig) sig = "*;";   // a routine of the host's user table: any arguments
    const char* routine = H().extern_name_at ? H().extern_name_at(id) : name;
    char text[300];

    // availability warnings, reported at the call word
    if (used == 'D' && (flags & FF_WARN_DISCARD)) report(FE_RESULT_DISCARDED);
    if (!(flags & FF_NO_AVAIL_WARN)) {
        if (!(flags & FF_AVAILABLE)) report(FE_NOT_AVAILABLE);
        if (H().web && !(flags & FF_WEB)) report(FE_NOT_FOR_WEB);
        if (H().vsp && !(flags & FF_WEB)) report(FE_NOT_FOR_VSP);
    }
    char rt = sig_type(sig[0]);
    if (rt == 'I' || rt == 'X') rt = 'A';
    if (used == 'R' && !fits(t, rt)) return FE_TYPE_MISMATCH;

    advance();
    if (ttype() != '(') return FE_MISSING_RPAREN;
    advance();

    SigCursor cur{sig + 1};
    SigPos pos{};
    int nargs = 0;
    int first_mark = -1;
    bool warned_many = false;
    unsigned fold_bits = 0;
    const bool imm_ok = (flags & FF_IMMEDIATE) && (flags & FF_ARGDESC);
    // Calls nest inside arguments, so each call counts its own temporaries from zero and puts the
    // outer count back when it is done.
    const std::uint32_t outer_temps = temporaries();
    reset_temporaries();
    // `f()` has no argument at all, while `f(,)` has two empty ones.
    bool closed = ttype() == ')';
    while (!closed) {
        if (at_end()) return ttype() == TT_EOF ? FE_INCOMPLETE : FE_MISSING_RPAREN;
        ++nargs;
        bool have = next_position(cur, pos);
        // An argument beyond the signature is still compiled and passed as if any type were
        // allowed; the warning is given once per call.
        if (!have) {
            if (!warned_many) {
                call_text(text, sizeof text, routine, 0);
                report(FE_TOO_MANY_ARGS, text);
                warned_many = true;
            }
            pos = {'A', false, true, false};
        }
        // Marks where this argument's code begins. The marks let the finished arguments be put in
        // reverse order after the closing parenthesis.
        int m = mark_code_segment(B());
        if (m < 0) return FE_TOO_LARGE;
        // An inner call's marks lie above those of the outer call, so each call remembers its
        // first one and later removes only its own.
        if (first_mark < 0) first_mark = m;
        if (ttype() == ',' || ttype() == ')') {
            // an empty argument is NIL
            if (pos.mandatory) {
                call_text(text, sizeof text, routine, nargs);
                report(FE_ARG_OMITTED, text);
            }
            EMIT(emit_load_const(OK_NIL, nullptr, 0));
            EMIT(emit_pass_value(false, nullptr));
        } else if (ttype() == '@') {
            advance();
            if (!pos.at_allowed) {
                call_text(text, sizeof text, routine, nargs);
                report(FE_AT_NOT_ALLOWED, text);
            }
            if (starts_reference()) {
                // Reached also after the warning that "@" is not allowed here; the argument is
                // passed by reference all the same.
                TRY(compile_reference(true));
                EMIT(emit_pass_ref());
            } else {
                call_text(text, sizeof text, routine, nargs);
                report(FE_ARG_TYPE, text);
                char at = 'A';
                std::uint32_t start = here();
                TRY(lv_bar(at));
                if (here() == start) return FE_SYNTAX;
                EMIT(emit_pass_value(false, nullptr));
            }
        } else if (pos.type == 'I' && starts_reference() && reference_argument()) {
            // The trial took back all it had compiled, so the reference is compiled again, this
            // time to stay.
            TRY(compile_reference(true));
            EMIT(emit_pass_ref());
        } else {
            char at = 'A';
            std::uint32_t start = here();
            TRY(lv_bar(at));
            if (here() == start) return FE_SYNTAX;
            char want = pos.type;
            // Only two definite and different types count as a mismatch. It is a warning, and the
            // argument is still passed.
            const bool mismatch = known(want) && known(at) && want != at;
            if (mismatch) {
                call_text(text, sizeof text, routine, nargs);
                report(FE_ARG_TYPE, text);
            }
            if (want == 'X') {
                EMIT(emit_pass_value_or_ref());
            } else {
                // A constant of another type than the position's stays an operand: the
                // routine reads that position as its own type, and an immediate word read
                // as an operand address would be a wild pointer.
                bool folded = false;
                // At most 8 arguments can be immediates, because the descriptor has 8 bits to mark
                // them.
                bool fold = imm_ok && pos.fixed && nargs <= 8 && !mismatch;
                EMIT(emit_pass_value(fold, &folded));
                if (folded) fold_bits |= 1u << (nargs - 1);
            }
        }
        if (ttype() == ',') {
            advance();
            // In `f(a,)` the loop runs once more with ")" as the current token and passes NIL as
            // the second argument.
            if (ttype() == ')') continue;   // a last empty argument follows
            continue;
        }
        if (ttype() == ')') {
            closed = true;
            break;
        }
        if (ttype() == TT_EOF) return FE_INCOMPLETE;
        return FE_MISSING_RPAREN;
    }
    // Positions left: a mandatory one means arguments are missing.
    {
        // Works on a copy, because the next block walks the same remaining positions again from
        // `cur`.
        SigCursor rest = cur;
        SigPos p{};
        while (next_position(rest, p) && !rest.tail)
            if (p.mandatory) {
                call_text(text, sizeof text, routine, 0);
                report(FE_ARGS_MISSING, text);
                break;
            }
    }
    // A routine without a descriptor cannot tell how many words a call pushed: it reads
    // one for every position of its signature. The positions a call leaves out get NIL, as
    // an empty argument does.
    if (!(flags & 0x020)) {
        SigCursor rest = cur;
        SigPos p{};
        while (next_position(rest, p) && !rest.tail) {
            // Each filled-in NIL gets a mark of its own, so it is reversed together with the
            // written arguments and ends up at its position. It also raises nargs, which sets the
            // number of words the call passes.
            int m = mark_code_segment(B());
            if (m < 0) return FE_TOO_LARGE;
            if (first_mark < 0) first_mark = m;
            EMIT(emit_load_const(OK_NIL, nullptr, 0));
            EMIT(emit_pass_value(false, nullptr));
            ++nargs;
        }
    }
    advance();   // behind ")"
    if (first_mark >= 0) {
        // A routine reads the most recently pushed word first. Reversing the segments makes `f(a,
        // b, c)` push c, b, a, so the routine finds a, b, c in source order. It follows that the
        // arguments are evaluated from last to first.
        if (reverse_code_segments(B(), first_mark)) return FE_TOO_LARGE;
        set_mark_count(B(), first_mark);
    }
    clear_last_op();
    std::uint32_t words = static_cast<std::uint32_t>(nargs);
    std::int32_t target = id;
    // The routine is not called directly here: its address becomes one more word on top of the
    // arguments, and KXCALLAPI is the target of the call.
    if (flags & FF_CALLAPI) {
        EMIT(emit_push_routine_addr(id));
        ++words;
        std::uint32_t form = 0;
        target = H().routine_lookup ? H().routine_lookup("KXCALLAPI", &form) : -1;
    }
    if (flags & FF_ARGDESC) {
        // Pushed after the reversal, so it is the first word the routine reads. Three arguments
        // with the first and third as immediates have fold_bits 5 and give 0x503.
        EMIT(emit_push_imm((static_cast<std::uint32_t>(nargs) & 0xFF) | (fold_bits << 8)));
        ++words;
    }
    // `words` covers all that was pushed for the call, so three arguments and a descriptor make 4.
    EMIT(emit_call(target, (flags & FF_PCODE) != 0, words));
    // Read after the call is emitted: the routine still needs the values its argument words point
    // to, so they are dropped behind the call.
    std::uint32_t temps = temporaries();
    if (temps) EMIT(emit_drop_temps(temps));
    if (used == 'D') EMIT(emit_call_named("POP_KXRPN"));
    set_temporaries(outer_temps);   // the caller's handed-over values are still counted
    if (t == 'A') t = rt;
    return 0;
}

// ---- primaries ----

int primary(char& t, bool negate, bool* absorbed) {
    switch (ttype()) {
    case TT_NUMBER: {
        double v = number_value(tok().text);
        // The sign goes into the constant, and `absorbed` tells lv_unary() not to emit a negation
        // as well.
        if (negate) {
            v = -v;
            *absorbed = true;
        }
        if (!fits(t, 'N')) return FE_TYPE_MISMATCH;
        EMIT(emit_number(v));
        advance();
        // A number may itself be an alias, as in `1->NAME`; it is then already loaded as the alias
        // value.
        if (is_alias_token()) return compile_after_alias(false, t);
        t = 'N';
        return 0;
    }
    case TT_STRING:
    case TT_BIGTEXT: {
        if (!fits(t, 'C')) return FE_TYPE_MISMATCH;
        const char* s = tok().text;
        std::size_t len = std::strlen(s);
        // A "&" inside an ordinary string calls for expansion at run time. TT_BIGTEXT is taken
        // literally.
        bool expand = ttype() == TT_STRING && std::memchr(s, '&', len) != nullptr;
        // The token text includes its two delimiters, so a quoted ABC has length 5 and 3 bytes are
        // stored from the second on. A text shorter than 2 has none to remove and gives an empty
        // constant.
        EMIT(emit_text_const(len >= 2 ? s + 1 : s, len >= 2 ? len - 2 : 0));
        if (expand) EMIT(emit_call_named("EXPNDSTRMC_KXRPN"));
        advance();
        t = 'C';
        return 0;
    }
    case TT_LOGICAL:
        if (!fits(t, 'L')) return FE_TYPE_MISMATCH;
        EMIT(emit_load_logical(tsub() == 'T'));
        advance();
        t = 'L';
        return 0;
    case TT_NULL:
        EMIT(emit_load_const(OK_NULL, nullptr, 0));
        advance();
        if (t == 'A') t = 'A';
        return 0;
    case '(': {
        // Words inside the parentheses are read as names. The old setting comes back before the
        // error return, and before the token behind ")" is read, so a keyword there is recognized
        // again.
        const bool keywords = current_scanner().keywords;
        keywords_off();
        advance();
        // Compiled without an expectation, because it may be an alias: `("A")->B` can stand where
        // a number is wanted although the part in parentheses is text. The type is checked once
        // the next token has settled this.
        char it = 'A';
        int r = lv_bar(it);
        if (keywords) keywords_on();
        if (r) return r;
        if (ttype() != ')') return ttype() == TT_EOF ? FE_INCOMPLETE : FE_MISSING_RPAREN;
        advance();
        if (is_alias_token()) {
            if (it != 'A' && it != 'C' && it != 'N') return FE_INVALID_ALIAS;
            return compile_after_alias(false, t);
        }
        if (!fits(t, it)) return FE_TYPE_MISMATCH;
        if (t == 'A') t = it;
        return 0;
    }
    case '{': {
        advance();
        if (ttype() == '|') return compile_code_block(t);
        return compile_array_literal(t);
    }
    case '&':
        return compile_macro_value(t);
    case TT_INCDEC: {
        char op = tsub() == ST_INC ? '+' : '-';
        if (!fits(t, 'N')) return FE_TYPE_MISMATCH;
        advance();
        // A leading ++ or -- needs something it can store to, so `++5` and `++f()` are refused.
        if (!starts_reference()) return FE_SYNTAX;
        TRY(compile_reference(false));
        EMIT(emit_pre_incdec(op, 'L'));
        t = 'N';
        return 0;
    }
    case TT_WORD:
        if (tsub() == ST_CALL) return compile_call('R', t);
        if (tsub() == ST_ELEMENT) {
            char name[256];
            copy_text(name, tok().text);
            TRY(compile_element(name, false));
            char et = t;
            TRY(compile_postfix(et));
            if (t == 'A') t = et;
            return 0;
        }
        if (tsub() == ST_NAME) return compile_name_operand(t);
        return FE_SYNTAX;
    // Closing brackets have codes of their own, which is what an empty operand such as `a[]`
    // reports.
    case ')': return FE_RPAREN_INVALID;
    case ']': return FE_RBRACKET_INVALID;
    case '}': return FE_RBRACE_INVALID;
    case TT_EOF: return FE_INCOMPLETE;
    default: return FE_SYNTAX;
    }
}

// A plain name: a variable by name, the first part of a macro name, or an alias.
int compile_name_operand(char& t) {
    // The name is copied and the token behind it read before anything is emitted, because that
    // token decides between a macro name, an alias and a variable.
    char name[256];
    copy_text(name, tok().text);
    advance();
    if (ttype() == '&') {
        // NAME&x...: a macro name made of parts
        EMIT(emit_load_const(OK_NAME, "&", 1));
        // The leading name is literal text and is not expanded. `A&B.C` with "1" in B names A1C:
        // "A", the value of B joined to it, then "C" joined behind the dot.
        EMIT(emit_text_const(name, std::strlen(name)));
        int parts = 1;
        while (ttype() == '&' || ttype() == '.') {
            bool amp = ttype() == '&';
            advance();
            // With neither a word nor a number behind the dot there is nothing to join, and the
            // dot is already consumed.
            if (!amp && !is_word() && ttype() != TT_NUMBER) break;   // the dot ends the name
            if (!is_word() && ttype() != TT_NUMBER) return FE_SYNTAX;
            const char* s = tok().text[0] == '.' ? tok().text + 1 : tok().text;
            EMIT(emit_text_const(s, std::strlen(s)));
            if (amp) EMIT(emit_expand_macro());
            if (++parts > 1) EMIT(emit_binary_op('+'));
            advance();
        }
        EMIT(emit_macro_target());
        char pt = 'A';
        TRY(compile_postfix(pt));
        if (t == 'A') t = pt;
        return 0;
    }
    if (is_alias_token()) {
        if (std::strcmp(name, "M") == 0 || std::strcmp(name, "MEMVAR") == 0) return compile_after_alias(true, t);
        // The word becomes plain text on the stack, because it names an alias here and not a
        // variable.
        EMIT(emit_text_const(name, std::strlen(name)));
        char at = t;
        TRY(compile_after_alias(false, at));
        TRY(compile_postfix(at));
        if (t == 'A') t = at;
        return 0;
    }
    const char* q = H().qualified_lookup ? H().qualified_lookup(name) : nullptr;
    const char* n = q ? q : name;
    EMIT(emit_load_const(OK_NAME, n, static_cast<std::uint32_t>(std::strlen(n))));
    // The type of a variable is unknown while compiling, so it starts as 'A' and fits any
    // expectation. Only a postfix operator can narrow it.
    char pt = 'A';
    TRY(compile_postfix(pt));
    if (t == 'A') t = pt;
    return 0;
}

// ---- operator levels ----

int lv_unary(char& t) {
    bool neg = false;
    bool numeric = false;
    // Collects a whole row of signs; two minus signs cancel, but the operand must still be a
    // number. A plus alone demands nothing and emits nothing.
    while (ttype() == TT_ADDOP) {
        if (tsub() == '-') {
            neg = !neg;
            numeric = true;
        }
        advance();
    }
    if (numeric && !fits(t, 'N')) return FE_TYPE_MISMATCH;
    char pt = numeric ? 'N' : t;
    bool absorbed = false;
    std::uint32_t start = here();
    TRY(primary(pt, neg, &absorbed));
    if (here() == start) return FE_SYNTAX;
    // Needed when the operand was no number constant. In `-2^2` the sign was already taken into
    // the 2 at this level, below the power, so the result is 4.
    if (neg && !absorbed) EMIT(emit_binary_op('_'));
    if (numeric) {
        if (!fits('N', pt)) return FE_TYPE_MISMATCH;
        pt = 'N';
    }
    if (t == 'A') t = pt;
    return 0;
}

// Compiles what follows a binary operator with the given level and refuses an operand that emitted
// no code.
int right_operand(int (*level)(char&), char& rt) {
    std::uint32_t start = here();
    TRY(level(rt));
    if (here() == start) return FE_SYNTAX;
    return 0;
}

// The numeric operator levels: "^" (and "**") above "*", "/" and "%"; left to right.
int numeric_level(char& t, int (*operand)(char&), bool power) {
    char exp = t;
    char lt = exp;
    TRY(operand(lt));
    // Both numeric levels share one token type, and `power` picks the operators of this one. The
    // loop groups to the left: `2^3^2` is 64, not 512.
    while (ttype() == TT_MULOP && (tsub() == '^') == power) {
        char op = static_cast<char>(tsub());
        if (!fits('N', lt) || !fits(exp, 'N')) return FE_TYPE_MISMATCH;
        advance();
        char rt = 'N';
        TRY(right_operand(operand, rt));
        EMIT(emit_binary_op(op));
        lt = 'N';
    }
    if (exp == 'A') t = lt;
    return 0;
}

int lv_pow(char& t) { return numeric_level(t, lv_unary, true); }
int lv_mul(char& t) { return numeric_level(t, lv_pow, false); }

int lv_add(char& t) {
    char exp = t;
    char lt = exp;
    TRY(lv_mul(lt));
    while (ttype() == TT_ADDOP) {
        char op = static_cast<char>(tsub());
        if (lt != 'N' && lt != 'C' && lt != 'A') return FE_TYPE_MISMATCH;
        advance();
        // The left type is the expectation for the right side, so `"a" + 1` is already refused
        // while the 1 is compiled.
        char rt = lt;
        TRY(right_operand(lv_mul, rt));
        if (rt != 'N' && rt != 'C' && rt != 'A') return FE_TYPE_MISMATCH;
        if (!fits(lt, rt)) return FE_TYPE_MISMATCH;
        EMIT(emit_binary_op(op));
        // The first definite type settles the rest of the chain: after `x + 1` the sum is numeric,
        // and adding "a" is a mismatch.
        if (lt == 'A') lt = rt;
    }
    if (exp == 'A') t = lt;
    return 0;
}

bool compare_fits(char op, char l, char r) {
    // Which operand types a comparison accepts. "$" needs text or an unknown type, the ordering
    // operators refuse logical values, and the remaining ones take equal types or an unknown one.
    auto anc = [](char c) { return c == 'A' || c == 'N' || c == 'C'; };
    switch (op) {
    case '$': return (l == 'C' && r == 'C') || (l == 'A' && (r == 'A' || r == 'C')) || (r == 'A' && l == 'C');
    case '<': case '>': case 'g': case 'l':
        return (l == r && l != 'L') || (l == 'A' && anc(r)) || (r == 'A' && anc(l));
    default: return l == r || l == 'A' || r == 'A';
    }
}

// The operator text of a comparison becomes the message text of code 16.
int compare_mismatch(const char* op_text) {
    copy_text(tok().text, op_text);
    return FE_COMPARE_MISMATCH;
}

int lv_rel(char& t) {
    char exp = t;
    // When a logical value is expected the operands may still be numbers or text, as in `a > 1`,
    // so the expectation is not handed down.
    char lt = exp == 'L' ? 'A' : exp;
    TRY(lv_add(lt));
    if (ttype() == TT_RELOP) {
        char op = static_cast<char>(tsub());
        char op_text[8];
        // Saved before the next token is read over it; a mismatch can only be seen once the right
        // operand is compiled.
        copy_text(op_text, tok().text);
        if (exp != 'A' && exp != 'L') return FE_COMPARE_MISMATCH;
        advance();
        char rt = 'A';
        TRY(right_operand(lv_add, rt));
        if (!compare_fits(op, lt, rt)) return compare_mismatch(op_text);
        if (op == '$') EMIT(emit_compare_substr());
        else if (op == 'e') EMIT(emit_compare_exact());
        else EMIT(emit_compare());
        // "$", "=" and the exact comparison each ask for equality of what their own compare
        // instruction left behind. The other operators are translated to the emitter's relation
        // letters.
        char rel = (op == '$' || op == '=' || op == 'e') ? '=' : op == 'g' ? ';' : op == 'l' ? ',' : op;
        EMIT(emit_compare_to_logical(rel));
        lt = 'L';
        // Comparisons do not chain: `a < b < c` stops at the second operator.
        if (ttype() == TT_RELOP) return FE_INVALID_OPERATOR;
    }
    // Under an expected 'L' the found type is handed back even when it is not logical, which lets
    // the callers report that themselves.
    if (exp == 'A' || exp == 'L') t = lt;
    return 0;
}

int lv_not(char& t) {
    if (ttype() == TT_NOT) {
        // A row of negations recurses here without passing lv_bar, so it needs a guard of its own.
        DepthGuard guard;
        if (!guard.ok) return FE_TOO_LARGE;
        if (t != 'A' && t != 'L') return FE_LOGICAL_MISMATCH;
        advance();
        char it = 'L';
        std::uint32_t start = here();
        TRY(ttype() == TT_NOT ? lv_not(it) : lv_rel(it));
        if (here() == start) return FE_SYNTAX;
        if (it != 'A' && it != 'L') return FE_LOGICAL_MISMATCH;
        EMIT(emit_binary_op('_'));
        t = 'L';
        return 0;
    }
    return lv_rel(t);
}

// .OR. and .AND. (relation: the jump that skips the right operand).
int logical_level(char& t, int (*operand)(char&), char which, char relation) {
    char exp = t;
    char lt = exp;
    TRY(operand(lt));
    while (ttype() == TT_LOGOP && tsub() == which) {
        if ((lt != 'A' && lt != 'L') || (exp != 'A' && exp != 'L')) return FE_LOGICAL_MISMATCH;
        // Tests the left value but leaves it on the stack. If the jump is taken, that value is the
        // result; if not, it is popped and the right operand takes its place. Either way one value
        // remains.
        EMIT(emit_test_logical_keep());
        std::int32_t j = emit_jump_if(relation, 0);
        if (j < 0) return FE_TOO_LARGE;
        EMIT(emit_call_named("POP_KXRPN"));
        advance();
        char rt = 'A';
        TRY(right_operand(operand, rt));
        if (rt != 'A' && rt != 'L') return FE_LOGICAL_MISMATCH;
        patch_jump_here(j);
        clear_last_op();
        lt = 'L';
    }
    if (exp == 'A') t = lt;
    return 0;
}

int lv_or(char& t) { return logical_level(t, lv_not, '0', '='); }
int lv_and(char& t) { return logical_level(t, lv_or, '1', '#'); }

int lv_bar(char& t) {
    DepthGuard guard;
    if (!guard.ok) return FE_TOO_LARGE;
    // `t` is overwritten only at the end, because whether the caller expected something is still
    // needed after the operands.
    char exp = t;
    char lt = exp;
    TRY(lv_and(lt));
    while (ttype() == '|') {
        // "|" joins its operands as text whatever their types, so the right side is compiled
        // without an expectation and the result is 'C'.
        advance();
        char rt = 'A';
        TRY(right_operand(lv_and, rt));
        EMIT(emit_binary_op('|'));
        lt = 'C';
    }
    if (exp == 'A') t = lt;
    else if (exp == 'C' && !fits('C', lt)) return FE_TYPE_MISMATCH;
    return 0;
}

// One expression of an expected type letter, as the entry points take it.
int compile_typed(char& type) {
    char t;
    int r;
    // The letter also chooses the level to start at, and so where the expression stops. With 'N'
    // the text `1 > 2` is read up to the ">", which stays the current token for the caller to
    // judge.
    switch (type) {
    case 'A':
        t = 'A';
        r = lv_bar(t);
        if (!r) type = t;
        return r;
    case 'C':
        t = 'C';
        r = lv_bar(t);
        if (!r && t != 'A' && t != 'C') report(FE_DIFFERENT_TYPE);
        return r;
    case 'L':
        t = 'A';
        // Starts from 'A' so that a value of another type is compiled to the end and only warned
        // about. With 'N' a wrong type is an error.
        r = lv_and(t);
        if (!r && t != 'A' && t != 'L') {
            if (ttype() == TT_EOL) {
                // so that the warning carries the expression's line
                push_back();
                report(FE_DIFFERENT_TYPE);
                advance();
            } else {
                report(FE_DIFFERENT_TYPE);
            }
        }
        return r;
    case 'N':
        t = 'N';
        return lv_add(t);
    default:
        return FE_BAD_EXPECTED_TYPE;
    }
}

}  // namespace

// Clears what an earlier, perhaps failed, compile left behind. The entries of `subs` can stay,
// since sub_count 0 makes them unreachable. It may be called before a host is set.
void reset_parser_state() {
    g.sub_count = 0;
    g.kept_len = 0;
    g.depth = 0;
    g.overflow = false;
    if (compiler_host()) set_mark_count(B(), 0);
}

int compile_expression(char& type) {
    if (!compiler_host()) return FE_BAD_EXPECTED_TYPE;
    std::uint32_t start = here();
    int r = compile_typed(type);
    // Turns success without any code into a syntax error, and reports here the kept text that did
    // not fit.
    if (!r && here() == start) r = FE_SYNTAX;
    if (!r && g.overflow) r = FE_TOO_LARGE;
    return r;
}

// ---- entry points ----

int compile_unit(CompileRequest& req) {
    // Cleared before the first test, so the caller reads size 0 and "not folded" after a failure
    // too.
    if (req.unit_size) *req.unit_size = 0;
    if (req.folded) *req.folded = false;
    CompilerHost* host = compiler_host();
    if (!host || !req.buffer) return FE_TOO_LARGE;
    UnitBuilder saved;
    save_builder_state(B(), saved);
    EmitterMark em = save_emitter();
    // The copy includes the subscript stack. The nested compile can therefore start at sub_count 0
    // and overwrite entries that an enclosing element reference is still using.
    ParserState ps = g;
    bool old_keep = host->keep_text;

    init_unit_builder(B(), req.buffer, req.size, host->deduplicate, host->segment_marks);
    B().kind = req.kind;
    clear_last_op();
    reset_temporaries();
    set_swap_mode(req.swap);
    host->keep_text = req.keep_text;
    g.sub_count = 0;
    g.overflow = false;
    // The first token was read before this unit existed, so it must be added to the unit's text by
    // hand.
    keep_current_token();

    int r = req.pre_parse ? req.pre_parse(req.pre_parse_ctx) : 0;
    std::uint32_t size = 0;
    if (!r) {
        char type = req.expected;
        r = compile_expression(type);
        if (req.keep_text) {
            // The parser stops one token behind the expression, and advance() has already kept
            // that token; it does not belong to the text.
            if (g.kept_len && B().text.length >= g.kept_len) B().text.length -= g.kept_len;
            g.kept_len = 0;
            // Length 1 of an empty string appends just the NUL. An empty text gets none.
            if (B().text.length && add_text(B(), "", 1)) r = r ? r : FE_TOO_LARGE;
        }
        if (!r && req.constants) {
            std::uint8_t zero = 0;
            std::uint32_t off = add_pool_bytes(B(), &zero, 1);
            if (off == kNoOffset) r = FE_TOO_LARGE;
            else B().consts_byte = off;
        }
        if (!r && req.pass) {
            // Passing as value or reference takes precedence; the fold flag counts only when the
            // value itself is passed.
            if (req.pass & kPassValueOrRef) {
                if (emit_pass_value_or_ref()) r = FE_TOO_LARGE;
            } else if (emit_pass_value((req.pass & kPassFold) != 0, req.folded)) {
                r = FE_TOO_LARGE;
            }
        }
        if (!r && req.ret && emit_return()) r = FE_TOO_LARGE;
        if (!r) {
            // The unit must be finished while its builder is still the active one, before the
            // saved state returns below.
            size = finish_unit(B());
            // The compiled type is written back only on success, and only if the caller left the
            // type open.
            if (req.expected == 'A') req.expected = type;
        }
    }
    if (req.unit_size) *req.unit_size = r ? 0 : size;
    restore_builder_state(B(), saved);
    restore_emitter(em);
    std::uint32_t depth = static_cast<std::uint32_t>(g.depth);
    g = ps;
    g.depth = static_cast<int>(depth);
    host->keep_text = old_keep;
    return r;
}

// Starts from a cleared parser record, so it must not be called from inside another compile;
// compile_unit() is the entry that nests. After a failure the type handed back is the expected
// one.
int compile_expr(char expected, char* compiled_type) {
    if (!compiler_host()) return FE_BAD_EXPECTED_TYPE;
    reset_parser_state();
    char t = expected;
    int r = compile_expression(t);
    if (compiled_type) *compiled_type = t;
    return r;
}

// The current token must be the function's word. Any letter other than 'D' means that the result
// is used and stays on the stack.
int compile_func_call(char used) {
    if (!compiler_host()) return FE_BAD_EXPECTED_TYPE;
    if (!is_word() || tsub() != ST_CALL) return FE_INVALID_ELEMENT;
    char t = 'A';
    return compile_call(used == 'D' ? 'D' : 'R', t);
}

// 'D' expects the array's word as the current token. 'I' expects the name text already on the
// stack and the "[" as the current token.
int compile_element_ref(char form) {
    if (!compiler_host()) return FE_BAD_EXPECTED_TYPE;
    if (form == 'D') {
        if (!is_word()) return FE_INVALID_ELEMENT;
        char name[256];
        copy_text(name, tok().text);
        return compile_element(name, false);
    }
    if (form == 'I') return compile_element("&", true);
    return FE_INCOMPLETE;
}

int compile_macro_name(std::uint8_t site_kind) {
    if (!compiler_host()) return FE_BAD_EXPECTED_TYPE;
    bool element = false;
    int r = macro_name_parts(&element, site_kind);
    // An element cannot follow an alias. With another kind of reference the element is compiled
    // and then evaluated as a macro.
    if (!r && element && site_kind == OK_ALIASED) r = FE_INVALID_ALIAS;
    if (!r && element) {
        r = compile_element("&", true);
        if (!r && emit_macro_eval()) r = FE_TOO_LARGE;
    }
    return r;
}

// Makes a unit from the one string token at hand without running the parser. The token is not
// consumed, and no return instruction is added.
int compile_string_unit(std::uint8_t* buffer, std::uint32_t size, std::uint32_t* size_out, bool swap, bool pass) {
    if (size_out) *size_out = 0;
    CompilerHost* host = compiler_host();
    if (!host || !buffer) return FE_TOO_LARGE;
    if (ttype() != TT_STRING && ttype() != TT_BIGTEXT) return FE_SYNTAX;
    UnitBuilder saved;
    save_builder_state(B(), saved);
    EmitterMark em = save_emitter();
    bool old_keep = host->keep_text;
    host->keep_text = false;
    init_unit_builder(B(), buffer, size, host->deduplicate, host->segment_marks);
    B().kind = UNIT_PCODE;
    clear_last_op();
    set_swap_mode(swap);
    // The delimiters and a "&" are treated as primary() treats them, so a string means the same in
    // both places.
    const char* s = tok().text;
    std::size_t len = std::strlen(s);
    bool expand = ttype() == TT_STRING && std::memchr(s, '&', len) != nullptr;
    int r = 0;
    if (emit_text_const(len >= 2 ? s + 1 : s, len >= 2 ? len - 2 : 0)) r = FE_TOO_LARGE;
    if (!r && expand && emit_call_named("EXPNDSTRMC_KXRPN")) r = FE_TOO_LARGE;
    if (!r && pass && emit_pass_value(false, nullptr)) r = FE_TOO_LARGE;
    // Finishing is skipped after a failure and the size is then 0, while the saved state is put
    // back in either case.
    std::uint32_t n = r ? 0 : finish_unit(B());
    if (size_out) *size_out = n;
    restore_builder_state(B(), saved);
    restore_emitter(em);
    host->keep_text = old_keep;
    return r;
}

}  // namespace vok
