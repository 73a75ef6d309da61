// The statement compiler: keyword and directive tables, the procedure-qualified names of
// LOCAL and STATIC, prototypes, the host routines of the scanner, expression compiler and
// templates, then procedures, statements, $ directives and the driver for one source text.
#include "compiler/compile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "compiler/cmdline.h"
#include "compiler/cmem.h"
#include "compiler/emitter.h"
#include "compiler/messages.h"
#include "compiler/proc_image.h"
#include "compiler/templates.h"
#include "compiler/control.h"
#include "compiler/declare.h"
#include "frontend/expr.h"
#include "frontend/funcdict.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "platform/text.h"

namespace vok {

namespace {

// ---- keyword tables ---------------------------------------------------------------------

// Statement keywords: the command-word lookup at a statement start (index = keyword code,
// StatementKeyword).
const WordEntry kStatementKeywords[] = {
    {"CASE", 0}, {"DO", 0}, {"ELSE", 0}, {"ELSEIF", 0}, {"END", 0}, {"ENDCASE", 0}, {"ENDDO", 0},
    {"ENDIF", 0}, {"ENDLOOP", 0}, {"EXIT", 0}, {"FOR", 0}, {"FUNCTION", 0}, {"IF", 0}, {"LOOP", 0},
    {"NEXT", 0}, {"NOTE", 0}, {"OTHERWISE", 0}, {"PROCEDURE", 0}, {"WHILE", 0}, {nullptr, 0},
};

// Header keywords: the clause-word lookup after the first word of a statement
// (HeaderKeyword).
const WordEntry kHeaderKeywords[] = {
    {"CASE", 0}, {"LOOP", 0}, {"NOSWAP", 0}, {"STEP", 0}, {"SWAP", 0}, {"TO", 0}, {"WHILE", 0},
    {"WITH", 0}, {nullptr, 0},
};

// The $ directives, in the order of their table (four-letter rule).
enum Directive {
    DIR_CHR, DIR_CLP, DIR_CLIPPER, DIR_DAT, DIR_ECHO, DIR_EXTENDED, DIR_LINEINFO, DIR_LOG, DIR_LOVK,
    DIR_MOVK, DIR_NOLINEINFO, DIR_NOSWAP, DIR_NOVK, DIR_NUM, DIR_OBJ, DIR_OVK, DIR_PAUSE,
    DIR_PROTOTYPE, DIR_RESPONSE, DIR_CLIP, DIR_SWAP, DIR_TREE, DIR_VAR, DIR_VARIABLES, DIR_WARNING,
    DIR_LINNUM, DIR_SRCNAME,
};
const WordEntry kDirectives[] = {
    {"CHR", 0}, {"CLP", 0}, {"CLIPPER", 0}, {"DAT", 0}, {"ECHO", 0}, {"EXTENDED", 0},
    {"LINEINFO", 0}, {"LOG", 0}, {"LOVK", 0}, {"MOVK", 0}, {"NOLINEINFO", 0}, {"NOSWAP", 0},
    {"NOVK", 0}, {"NUM", 0}, {"OBJ", 0}, {"OVK", 0}, {"PAUSE", 0}, {"PROTOTYPE", 0},
    {"RESPONSE", 0}, {"CLIP", 0}, {"SWAP", 0}, {"TREE", 0}, {"VAR", 0}, {"VARIABLES", 0},
    {"WARNING", 0}, {"_LINNUM", 0}, {"_SRCNAME", 0}, {nullptr, 0},
};

int statement_lookup(const char* w) { return word_table_lookup(kStatementKeywords, w); }
int header_lookup(const char* w) { return word_table_lookup(kHeaderKeywords, w); }
int command_test(const char* w) { return command_word_lookup(w); }

// ---- state ------------------------------------------------------------------------------


// Set once per run: the context the driver compiles with, and the buffers of the
// module's external names (they live across the files of a single module).
struct CompileRun {
    CompileContext* ctx = nullptr;
    std::uint32_t* extern_offsets = nullptr;
    char* extern_block = nullptr;
};
CompileRun run;

struct QualifiedName {
    std::string name;       // upper case
    std::string decorated;  // kind, procedure, ":", name
};

struct Prototype {
    std::string name;
    std::string signature;
};

// What the compilation of one source file changes; compile_source starts each file from a
// fresh record.
struct CompileState {
    CompilerHost host;
    bool main_started = false;
    std::vector<std::int32_t> defined;       // ids of this source's procedures
    std::vector<std::string> params;         // the header's parameter names
    std::string proc_source;                 // source name the procedure's lines started with
    std::vector<std::string> line_sources;   // other source names its line opcodes named
    // The procedure's LOCAL and STATIC names ($PROCEDURE-qualified).
    std::vector<QualifiedName> qnames = std::vector<QualifiedName>(kQualifiedCapacity);
    int qcount = 0;
    std::size_t qtext = 0;
    std::string qproc;
    // The $PROTOTYPE declarations.
    std::vector<Prototype> protos;
    std::size_t proto_text = 0;
};
CompileState g;

Token& tok() { return current_token(); }

const char* src_name() { return run.ctx->line_source_name.c_str(); }

std::string without_dir(const std::string& name) { return name.substr(name_part_start(name)); }


void report(char severity, MessageId number, const char* fmt = nullptr, const char* arg = nullptr) {
    if (fmt) {
        // A token can be nearly 30,000 bytes long; a message shows its beginning.
        const std::string shown = std::string(arg ? arg : "").substr(0, kShownTextLimit);
        compiler_message(severity, number, src_name(), line_number(), fmt, shown.c_str());
    } else
        compiler_message(severity, number, src_name(), line_number());
}

bool at_end(std::uint8_t t) { return t == TT_EOL || t == TT_EOF; }

void syntax_err() {
    if (tok().type == TT_EOL) {
        unread_token();
        report('I', MSG_SYNTAX_ERROR, ": %s", "");
    } else {
        report('I', MSG_SYNTAX_ERROR, ": %s", tok().text);
    }
    skip_to_line_end();
}

[[noreturn]] void too_big() {
    report('F', MSG_PROC_TOO_BIG);
    compiler_exit(kExitCompilerFatal);  // not reached: a fatal message ends the run
}


// ---- procedure-qualified names -------------------------------------------------------------
//
// LOCAL and STATIC variables are ordinary variables under names that source text cannot
// spell: the kind ('@' LOCAL, '#' STATIC), the procedure's name, ":" and the variable's
// name. Every reference inside the declaring procedure is compiled under that name. The
// table has the room of the image buffer's qualified-name area: 36 names and 20 bytes of
// text for each.



void reset_qualified_names(const std::string& proc) {
    g.qcount = 0;
    g.qtext = 0;
    g.qproc = proc.substr(0, kQualifiedProcName);
}

// True when the table is full; a name declared before keeps its first kind.
[[maybe_unused]] bool declare_qualified(const char* given, char kind) {
    std::string name(given);
    ascii_upper_str(name);
    for (int i = 0; i < g.qcount; ++i)
        if (g.qnames[i].name == name) return false;
    if (g.qcount == kQualifiedCapacity || g.qtext + name.size() + 1 > kQualifiedText) return true;
    std::string decorated = std::string(1, kind) + g.qproc + ":" + name;
    // The run time cuts a variable's name to kRuntimeNameKept characters: a name that
    // agrees with an earlier one in them would silently be that variable.
    for (int i = 0; i < g.qcount; ++i)
        if (g.qnames[i].decorated.compare(0, kRuntimeNameKept, decorated, 0, kRuntimeNameKept) == 0)
            report('F', MSG_PROC_TOO_BIG, ": %s", name.c_str());
    g.qnames[g.qcount++] = {name, std::move(decorated)};
    g.qtext += name.size() + 1;
    return false;
}

const char* qualified_lookup(const char* given) {
    if (g.qcount == 0) return nullptr;
    std::string name(given);
    ascii_upper_str(name);
    for (int i = 0; i < g.qcount; ++i)
        if (g.qnames[i].name == name) return g.qnames[i].decorated.c_str();
    return nullptr;
}

// ---- function prototypes ($PROTOTYPE) ---------------------------------------------------



const Prototype* find_prototype(const std::string& name) {
    for (const Prototype& p : g.protos)
        if (p.name == name) return &p;
    return nullptr;
}

// ---- host routines ----------------------------------------------------------------------

std::int32_t intern_or_fatal(const char* name) {
    const std::int32_t id = intern_extern_name(name);
    if (id < 0) {
        compiler_message('F', MSG_INTERNAL, src_name(), line_number(), "No Memory");
    }
    return id;
}

std::string upper(const char* s) {
    std::string r(s);
    ascii_upper_str(r);
    return r;
}

std::int32_t compiler_routine_lookup(const char* name, std::uint32_t* call_form) {
    const char* routine = nullptr;
    std::uint32_t flags = 0;
    const std::string key = upper(name);
    if (lookup_func(key.c_str(), &routine, nullptr, &flags)) {
        if (call_form) *call_form = 1;
        return intern_or_fatal(name);
    }
    if (call_form) *call_form = flags & FF_PCODE;
    std::string r = routine ? routine : key;
    if ((flags & FF_COMPAT) && run.ctx->compatibility) r += '_';
    return intern_or_fatal(r.c_str());
}

std::int32_t compiler_function_lookup(const char* name, const char** signature, std::uint32_t* flags) {
    const char* routine = nullptr;
    const char* sig = nullptr;
    std::uint32_t f = 0;
    const std::string key = upper(name);
    bool unknown = lookup_func(key.c_str(), &routine, &sig, &f);
    // A compatibility variant written by its routine name is that routine.
    if (unknown && !lookup_func_variant(key.c_str(), &sig, &f)) unknown = false;
    if (unknown) {
        // A procedure or function of some module: bound by name when it is loaded. Its
        // prototype, when one was declared, says its argument types.
        const Prototype* p = find_prototype(key);
        if (signature) *signature = p ? p->signature.c_str() : kUnknownSignature;
        if (flags) *flags = kUnknownFlags;
        if (!p) {
            compiler_message('4', MSG_NO_PROTOTYPE, src_name(), line_number(), ": %s", key.c_str());
            compiler_message('4', MSG_TYPES_NOT_CHECKED, src_name(), line_number(), ": %s", key.c_str());
        }
        host_callbacks().on_compiler_event(EV_EXTERN_REF, key.c_str(), 1, nullptr);
        return intern_or_fatal(key.c_str());
    }
    if (!sig) {
        // A routine of the command tables (the dictionary's user table) has no signature
        // and only its call form and variant flags; called by name like any unknown
        // function it takes any arguments, so it is told how many came (the argument
        // descriptor) and warned about as little as such a function.
        f |= kUnknownFlags & ~static_cast<std::uint32_t>(FF_PCODE);
    }
    if (signature) *signature = sig ? sig : kUnknownSignature;
    if (flags) *flags = f;
    std::string r = routine ? routine : key;
    if ((f & FF_COMPAT) && run.ctx->compatibility) r += '_';
    return intern_or_fatal(r.c_str());
}

void compiler_report_error(int code, const char* text) {
    // The frontend's codes are their message numbers less 6000.
    const auto number = static_cast<MessageId>(6000u + static_cast<unsigned>(code));
    const FrontClass c = classify_front_code(code);
    // An expression that stopped at a scanning error: the scanner's message is the
    // statement's one, and the rest of the statement is skipped.
    if (tok().type == TT_ERROR && (c == FrontClass::ErrorNoText || c == FrontClass::Error)) {
        skip_to_line_end();
        return;
    }
    // At the end of the statement the message belongs to its line, and the line end has
    // no text to show.
    const bool ended = at_end(tok().type);
    if (ended) unread_token();
    const char* t = text ? text : (ended ? "" : tok().text);
    const bool call = !text && tok().type == TT_WORD && tok().subtype == ST_CALL;
    switch (c) {
    case FrontClass::Fatal: report('F', number, call ? ": %s()" : ": %s", t); break;
    case FrontClass::Warning4: report('4', number, code == FE_DIFFERENT_TYPE ? nullptr : ": %s", t); break;
    case FrontClass::Warning3: report('3', number, code == FE_DIFFERENT_TYPE ? nullptr : ": %s", t); break;
    case FrontClass::ErrorNoText: report('I', number); break;
    case FrontClass::Error: report('I', number, call ? ": %s()" : ": %s", t); break;
    }
    if ((c == FrontClass::ErrorNoText || c == FrontClass::Error) && !ended) skip_to_line_end();
}

// The scanner's errors: messages 3001, 3006 and 3007, errors of the file.
void scan_error(void*, int code) {
    // The scanner's codes are their message numbers less 3000.
    const auto number = static_cast<MessageId>(3000u + static_cast<unsigned>(code));
    if (code < 6)
        report('I', number, ": %s", tok().text);
    else
        report('I', number);
    skipline_on();
}

std::uint32_t read_source(void*, char* dst, std::uint32_t count) {
    const std::size_t n = host_callbacks().on_read_block(reinterpret_cast<std::uint8_t*>(dst), count);
    return static_cast<std::uint32_t>(n < count ? n + 1 : n);
}

void setup_scanner() {
    ScannerSetup setup;
    setup.reader = read_source;
    setup.error = scan_error;
    setup.cmdword_lookup = statement_lookup;
    setup.clause_lookup = header_lookup;
    setup.name_test = command_test;
    setup.token_limit = kTokenLimit;
    init_scanner(setup);
    reset_token_stream();
    reset_line_count();
}

void setup_host() {
    g.host = CompilerHost{};
    g.host.web = false;
    g.host.vsp = run.ctx->vsp;
    set_host_token_routines(g.host);
    g.host.routine_lookup = compiler_routine_lookup;
    g.host.function_lookup = compiler_function_lookup;
    g.host.report_error = compiler_report_error;
    g.host.qualified_lookup = qualified_lookup;
    g.host.deduplicate = true;
    set_compiler_host(&g.host);
    configure_compiler_emitter();
}

// ---- what the command templates reach through their host --------------------------------

void template_message(char severity, MessageId number, const char* fmt, const char* arg) {
    report(severity, number, fmt, arg);
}

int template_event(int code, const char* name, unsigned data) {
    return host_callbacks().on_compiler_event(code, name, data, nullptr);
}

bool template_header_has_params();
void statement_line();

TemplateHost make_template_host() {
    TemplateHost h;
    h.message = template_message;
    h.statement_line = statement_line;
    h.header_has_params = template_header_has_params;
    h.declare_qualified = declare_qualified;
    h.assign_target = [](int kind) { return compile_assign_target(kind, true); };
    h.event = template_event;
    h.routine_lookup = compiler_routine_lookup;
    h.compatibility = run.ctx->compatibility;
    return h;
}

// ---- procedures -------------------------------------------------------------------------

// The duplicate check of a source's procedures.
[[maybe_unused]] bool template_header_has_params() { return !g.params.empty(); }

void check_proc_defined(const char* name) {
    const std::int32_t id = intern_or_fatal(name);
    for (std::int32_t d : g.defined)
        if (d == id) report('F', MSG_PROC_REDEFINED, ": %s", name);
    if (static_cast<int>(g.defined.size()) == kMaxProcsPerFile) report('F', MSG_TOO_MANY_PROCS);
    g.defined.push_back(id);
}

// Header fields of the procedure's unit and the source its line opcodes start with.
void start_proc_lines() {
    reset_qualified_names(current_proc_name());
    UnitBuilder& b = proc_builder();
    g.proc_source = without_dir(run.ctx->line_source_name);
    g.line_sources.clear();
    b.source_name = add_pool_bytes(b, g.proc_source.c_str(), g.proc_source.size() + 1);
    b.first_line = line_number();
    host_callbacks().on_compiler_event(EV_NOTHING_8, current_proc_name().c_str(), 0, nullptr);
}

// The line opcode before a statement.
void statement_line() {
    if (!run.ctx->line_info) return;
    const std::string now = without_dir(run.ctx->line_source_name);
    if (now == g.proc_source) {
        if (emit_line(line_number())) too_big();
    } else {
        // Each source name is one text constant of the unit; a procedure names at most
        // kMaxLineSources of them.
        bool known = false;
        for (const std::string& n : g.line_sources) known = known || n == now;
        if (!known) {
            if (static_cast<int>(g.line_sources.size()) == kMaxLineSources)
                compiler_message('F', MSG_INTERNAL, src_name(), line_number(), "LINFO Overflow");
            g.line_sources.push_back(now);
        }
        const int r = emit_line_src(now.c_str(), line_number());
        if (r == EMIT_POOL_FULL) compiler_message('F', MSG_INTERNAL, src_name(), line_number(), "CONST Overflow");
        if (r != EMIT_OK) too_big();
    }
    host_callbacks().on_compiler_event(EV_NOTHING_7, nullptr, 0, nullptr);
}

void check_emit(bool full) {
    if (full) too_big();
}

void emit_param_reception() {
    if (g.params.empty()) return;
    for (auto it = g.params.rbegin(); it != g.params.rend(); ++it)
        check_emit(emit_push_operand_addr(12 /* variable by name */, it->c_str(), static_cast<std::uint32_t>(it->size())));
    check_emit(emit_push_imm(static_cast<std::uint32_t>(g.params.size())));
    std::uint32_t form = 0;
    const std::int32_t id = compiler_routine_lookup("CMD_PARAM", &form);
    check_emit(emit_call(id, form != 0, static_cast<std::uint32_t>(g.params.size() + 1)));
}

int statements(bool exit_allowed, std::int32_t loop_target);

// Statements until the procedure ends: PROCEDURE, FUNCTION or the end of input. Any other
// block-end keyword at this level is a syntax error and is skipped.
void compile_proc_body() {
    for (;;) {
        statements(false, -1);
        const Token& t = tok();
        if (t.type == TT_EOF) break;
        if (t.type == TT_WORD && (t.subtype == KW_PROCEDURE || t.subtype == KW_FUNCTION)) break;
        read_raw_token();
        syntax_err();
    }
    check_emit(emit_return());
}

void begin_proc_code() {
    set_swap_mode(true);
    start_proc_lines();
    statement_line();
    emit_param_reception();
    compile_proc_body();
}

// `empty`: the source holds no statement; the procedure still has a line (its last), where
// a run under the debugger stops as at any program's first line.
void compile_main_proc(bool empty = false) {
    const std::string name = main_proc_name(run.ctx->source_name);
    check_proc_defined(name.c_str());
    host_callbacks().on_compiler_event(EV_MAIN_BEGIN, name.c_str(), run.ctx->file_start_flags, nullptr);
    g.main_started = true;
    set_swap_mode(true);
    start_proc_lines();
    if (empty) statement_line();
    compile_proc_body();
}

// A header that ends too early: fatal 2011, reported on the header's own line.
void incomplete_header() {
    unread_token();
    report('F', MSG_INCOMPLETE_COMMAND);
}

void compile_param_list() {
    // The current token is "(".
    for (;;) {
        std::uint8_t t = read_raw_token();
        if (at_end(t)) incomplete_header();
        if (t == ')' && g.params.empty()) return;
        if (t != TT_WORD) report('F', MSG_SYNTAX_ERROR, ": %s", tok().text);
        if (static_cast<int>(g.params.size()) == kMaxParams) report('F', MSG_PRMCTRL_OVERFLOW);
        // The names with their end bytes stay short of the last byte of the list's area.
        std::size_t used = 0;
        for (const std::string& p : g.params) used += p.size() + 1;
        if (used + std::strlen(tok().text) + 1 >= kParamListText) report('F', MSG_PRMCTRL_OVERFLOW);
        g.params.emplace_back(tok().text);
        t = read_raw_token();
        if (at_end(t)) incomplete_header();
        if (t == ')') return;
        if (t != ',') report('F', MSG_SYNTAX_ERROR, ": %s", tok().text);
    }
}

void compile_proc_header(int kind) {
    cmdword_off();
    keywords_off();
    g.params.clear();
    std::uint8_t flags = run.ctx->file_start_flags;
    std::uint8_t t = read_raw_token();
    if (at_end(t)) incomplete_header();
    if (t != TT_WORD) report('F', MSG_SYNTAX_ERROR, ": %s", tok().text);
    const std::string name = tok().text;
    const char* routine = nullptr;
    if (!lookup_func(name.c_str(), &routine, nullptr, nullptr)) report('F', MSG_LIBRARY_NAME_REFUSED, ": %s", routine ? routine : name.c_str());
    const bool has_params = tok().subtype == ST_CALL;
    check_proc_defined(name.c_str());
    if (has_params) {
        if (read_raw_token() != '(') report('F', MSG_SYNTAX_ERROR, ": %s", tok().text);
        compile_param_list();
    }
    keywords_on();
    bool swap_seen = false, noswap_seen = false;
    for (;;) {
        t = read_raw_token();
        if (at_end(t)) {
            unread_token();
            break;
        }
        if (t == TT_COMMENT) {
            skip_to_line_end();
            break;
        }
        if (t == TT_WORD && tok().subtype == HK_SWAP && !swap_seen) {
            swap_seen = true;
            flags |= kProcSwap;
        } else if (t == TT_WORD && tok().subtype == HK_NOSWAP && !noswap_seen) {
            noswap_seen = true;
            flags &= static_cast<std::uint8_t>(~kProcSwap);
        } else {
            syntax_err();
            break;
        }
    }
    flags &= static_cast<std::uint8_t>(~kProcNative);  // module mode: every procedure is p-code
    if (host_callbacks().on_compiler_event(kind, name.c_str(), flags, nullptr) != 0) report('F', MSG_DEFINITION_REFUSED);
}

// ---- statements -------------------------------------------------------------------------

bool is_relop_assign(const Token& t) { return t.type == TT_RELOP && t.subtype == '='; }

// The next significant token (the expression compiler's way of reading).
std::uint8_t next() {
    read_token();
    return tok().type;
}

// After an expression the current token must end the statement; anything else is
// ignored with warning 2012.
void end_statement() {
    const Token& t = tok();
    if (at_end(t.type)) {
        unread_token();
        return;
    }
    report('1', MSG_EXTRA_CHARACTERS, ": %s", t.text);
    skip_to_line_end();
}

// A failed front-end call: its result code is reported once, here.
void front_failed(int code) { compiler_report_error(code, nullptr); }

void load_by_name(const std::string& given) {
    if (given.size() > kMaxTargetName) too_big();
    const char* q = qualified_lookup(given.c_str());
    const std::string name = q ? q : given;
    check_emit(emit_load_const(12 /* variable by name */, name.c_str(), static_cast<std::uint32_t>(name.size())));
}

void compile_assignment() {
    statement_line();
    cmdword_off();
    if (!compile_assign_target(TK_ASSIGN, false)) return;
    const Token& op = tok();
    if (op.type == TT_INCDEC) {
        check_emit(emit_post_incdec(op.subtype == ST_INC ? '+' : '-', 'D'));
        next();
        end_statement();
        return;
    }
    if (is_relop_assign(op) || op.type == TT_ASSIGNOP) {
        const bool plain = op.type == TT_RELOP || op.subtype == ST_ASSIGN;
        const std::uint8_t sub = op.subtype;
        if (at_end(next())) {
            unread_token();
            report('I', MSG_INCOMPLETE_COMMAND);
            return;
        }
        char type = 'A';
        if (const int r = compile_expr('A', &type)) {
            front_failed(r);
            return;
        }
        if (plain) {
            check_emit(emit_assign('D'));
        } else {
            static const char kSigns[] = {'+', '-', '*', '/', '%', '^', 0, '|'};
            check_emit(emit_compound_assign(kSigns[sub - ST_ASSIGN_ADD]));
            check_emit(emit_call_named("pop_kxrpn", 0));
        }
        end_statement();
        return;
    }
    if (at_end(op.type)) {
        unread_token();
        report('I', MSG_EQUALS_EXPECTED);
        return;
    }
    report('I', MSG_EQUALS_EXPECTED, ": %s", op.text);
    skip_to_line_end();
}

void compile_increment() {
    statement_line();
    const char sign = tok().subtype == ST_INC ? '+' : '-';
    cmdword_off();
    next();
    if (!compile_assign_target(TK_ASSIGN, false)) return;
    check_emit(emit_pre_incdec(sign, 'D'));
    end_statement();
}

bool is_return_word(const char* w) {
    return std::strcmp(w, "RETU") == 0 || std::strcmp(w, "RETUR") == 0 || std::strcmp(w, "RETURN") == 0;
}

void compile_call_statement() {
    statement_line();
    cmdword_off();
    const bool ret = is_return_word(tok().text);
    if (const int r = compile_func_call(ret ? 'R' : 'D')) {
        front_failed(r);
        return;
    }
    if (ret) check_emit(emit_return());
    end_statement();
}

// Compiles the expression at the current token and passes its value.
bool compile_passed_value(char expected) {
    char type = expected;
    if (const int r = compile_expr(expected, &type)) {
        front_failed(r);
        return false;
    }
    bool folded = false;
    check_emit(emit_pass_value(false, &folded));
    return true;
}

// The argument segments of one call. Each argument is compiled into a code segment of its
// own; before the call the segments are put in reverse order, so that the routine gets
// its operands in source order behind the descriptor. The expression compiler resets the
// builder's segment marks when it starts an expression, so the marks are kept here and
// handed to the builder only for the reversal.
struct ArgSegments {
    SegmentMark marks[kCompilerSegmentMarks];
    int count = 0;
    // False when a call has more arguments than one call can take.
    bool mark() {
        if (count == kCompilerSegmentMarks) return false;
        const UnitBuilder& b = proc_builder();
        marks[count++] = {b.code.length, b.orefs.length, b.fixups.length};
        return true;
    }
    void reverse() {
        if (count < 2) return;
        UnitBuilder& b = proc_builder();
        const int saved = b.mark_count;
        for (int i = 0; i < count; ++i) b.marks[i] = marks[i];
        b.mark_count = count;
        const bool full = reverse_code_segments(b, 0);
        b.mark_count = saved;
        if (full) too_big();
    }
};

void too_many_arguments() {
    report('I', MSG_TOO_MANY_ARGS);
    skip_to_line_end();
}

// Calls a routine by name with `words` argument words already pushed, then releases the
// values handed over.
// False when the call has more argument words than one drop can take back.
bool call_routine(const char* routine, std::uint32_t words) {
    const std::uint32_t temps = temporaries();
    std::uint32_t form = 0;
    const std::int32_t id = compiler_routine_lookup(routine, &form);
    if (emit_call(id, form != 0, words)) {
        if (words > static_cast<std::uint32_t>(kMaxCallWords)) return false;
        too_big();
    }
    if (temps) check_emit(emit_drop_temps(temps));
    reset_temporaries();
    return true;
}

// ? and ?? with their list of values: each value in a code segment of its own, the
// segments reversed (the routine gets its operands in source order after the
// descriptor), the descriptor, one call.
void compile_print(const char* routine) {
    statement_line();
    cmdword_off();
    ArgSegments segs;
    std::uint32_t count = 0;
    reset_temporaries();
    if (!at_end(next())) {
        for (;;) {
            if (!segs.mark()) return too_many_arguments();
            if (!compile_passed_value('A')) return;
            ++count;
            if (tok().type != ',') break;
            next();
        }
        segs.reverse();
    }
    check_emit(emit_push_imm(count));
    if (!call_routine(routine, count + 1)) return too_many_arguments();
    end_statement();
}

// RETURN [value].
void compile_return() {
    statement_line();
    cmdword_off();
    reset_temporaries();
    if (!at_end(next())) {
        if (!compile_passed_value('A')) return;
        call_routine("KLR_RETURN", 1);  // one word always fits
    }
    check_emit(emit_return());
    end_statement();
}

// DO name [WITH arguments]: CMD_DOX with the name and the arguments, the name in slot 0.
void compile_do_call() {
    statement_line();
    cmdword_off();
    ArgSegments segs;
    reset_temporaries();
    segs.mark();
    std::string reported;
    next();
    if (run.ctx->compatibility && tok().type == TT_WORD && tok().subtype != ST_CALL && tok().subtype != ST_ELEMENT) {
        // A name is read again as a raw word: its text as written is the procedure's name.
        rescan_token();
        rawword_on();
        read_raw_token();
        rawword_off();
        const std::size_t n = std::strlen(tok().text);
        reported.assign(tok().text + 1, n >= 2 ? n - 2 : 0);
        check_emit(emit_push_text_addr(reported.c_str()));
        next();
    } else {
        if (tok().type == '&') {
            // A macro names the procedure by its text: the word as written is read as a
            // text whose macros are expanded when the call runs, so that DO &cProc calls
            // the procedure cProc names, as DO (cProc) does.
            rescan_token();
            rawword_on();
            read_raw_token();
            rawword_off();
        } else if (tok().type == TT_STRING && std::strlen(tok().text) >= 2) {
            reported.assign(tok().text + 1, std::strlen(tok().text) - 2);
        }
        if (!compile_passed_value('C')) return;
    }
    if (!reported.empty()) host_callbacks().on_compiler_event(EV_DO_NAME, reported.c_str(), 0, nullptr);
    std::uint32_t slots = 1;
    if (tok().type == TT_WORD && tok().subtype == HK_WITH) {
        next();
        for (;;) {
            if (static_cast<int>(slots) == kMaxDoSlots) too_big();
            if (!segs.mark()) return too_many_arguments();
            if (tok().type == '@') {
                if (next() != TT_WORD || tok().subtype < ST_CALL || tok().subtype == ST_ELEMENT) {
                    report('I', MSG_VARIABLE_EXPECTED);
                    if (!at_end(tok().type)) skip_to_line_end();
                    else unread_token();
                    return;
                }
                load_by_name(tok().text);
                check_emit(emit_pass_value_or_ref());
                next();
            } else if (tok().type == TT_WORD && tok().subtype == ST_ELEMENT) {
                if (!compile_passed_value('A')) return;
            } else {
                char type = 'A';
                if (const int r = compile_expr('A', &type)) {
                    front_failed(r);
                    return;
                }
                check_emit(emit_pass_value_or_ref());
            }
            ++slots;
            if (tok().type != ',') break;
            next();
        }
    }
    segs.reverse();
    check_emit(emit_push_imm(slots));
    std::string routine;
    host_callbacks().on_compiler_event(EV_DOX_ROUTINE, nullptr, 0, &routine);
    if (!call_routine(routine.c_str(), slots + 1)) return too_many_arguments();
    end_statement();
}

// ---- directives -------------------------------------------------------------------------

// The text argument of a directive (without its delimiters); false after a message.
bool directive_text(std::string& out) {
    const std::uint8_t t = read_raw_token();
    if (at_end(t)) {
        unread_token();
        report('I', MSG_INCOMPLETE_COMMAND);
        return false;
    }
    if (t != TT_STRING) {
        syntax_err();
        return false;
    }
    const std::size_t n = std::strlen(tok().text);
    out.assign(tok().text + 1, n >= 2 ? n - 2 : 0);
    return true;
}

bool directive_number(long& out, std::string& text) {
    const std::uint8_t t = read_raw_token();
    if (at_end(t)) {
        unread_token();
        report('I', MSG_INCOMPLETE_COMMAND);
        return false;
    }
    if (t != TT_NUMBER) {
        syntax_err();
        return false;
    }
    text = tok().text;
    out = std::strtol(tok().text, nullptr, 10);
    return true;
}

// The type word of a prototype: CHR, DAT, LOG, NUM (and VAR for an argument) by the
// directive table's four-letter rule, or "?"; 0 for anything else.
char prototype_type(bool argument) {
    const Token& t = tok();
    if (t.type == '?') return '*';
    if (t.type != TT_WORD) return 0;
    switch (word_table_lookup(kDirectives, t.text)) {
    case DIR_CHR: return 'C';
    case DIR_DAT: return 'D';
    case DIR_LOG: return 'L';
    case DIR_NUM: return 'N';
    case DIR_VAR: return argument ? 'I' : 0;
    default: return 0;
    }
}

// $PROTOTYPE type NAME(arguments): the signature a function of some module is checked
// against. A part in [ ] is optional (lower-case letters; a nested part writes "["), "@"
// marks an argument passed by reference, "..." any further arguments.
void compile_prototype() {
    keywords_off();  // a function may be named like a clause word
    bracket_on();
    std::uint8_t t = read_raw_token();
    if (at_end(t)) {
        unread_token();
        report('I', MSG_INCOMPLETE_COMMAND);
        return;
    }
    const char result = prototype_type(false);
    if (!result) return syntax_err();
    t = read_raw_token();
    if (t != TT_WORD || tok().subtype != ST_CALL) {
        if (at_end(t)) {
            unread_token();
            report('I', MSG_INCOMPLETE_COMMAND);
            return;
        }
        return syntax_err();
    }
    std::string name = tok().text;
    ascii_upper_str(name);
    read_raw_token();  // "("
    std::string sig(1, result);
    int depth = 0;
    bool at_ref = false;
    for (;;) {
        t = read_raw_token();
        if (at_end(t)) {
            unread_token();
            report('I', depth ? MSG_EXPR_MISSING_BRACKET : MSG_INCOMPLETE_COMMAND);
            return;
        }
        if (t == ')') break;
        if (t == ',') continue;
        if (t == '[') {
            if (depth++ > 0) sig += '[';
            continue;
        }
        if (t == ']') {
            if (depth == 0) return syntax_err();
            --depth;
            continue;
        }
        if (t == '@') {
            at_ref = true;
            continue;
        }
        if (t == '.') {
            if (read_raw_token() != '.' || read_raw_token() != '.') return syntax_err();
            sig += ';';
            continue;
        }
        char c = prototype_type(true);
        if (!c) return syntax_err();
        if (depth > 0) c = c == '*' ? '#' : ascii_lower(c);
        if (at_ref) sig += '@';
        at_ref = false;
        sig += c;
    }
    if (depth > 0) {
        report('I', MSG_EXPR_MISSING_BRACKET);
        return;
    }
    if (sig.size() > kMaxSignature) report('F', MSG_TOO_MANY_PROTOTYPES);
    if (const Prototype* p = find_prototype(name)) {
        if (p->signature != sig) report('3', MSG_PROTOTYPE_REDEFINED, ": %s", name.c_str());
        return;
    }
    if (static_cast<int>(g.protos.size()) == kMaxPrototypes ||
        g.proto_text + name.size() + sig.size() + 2 > kPrototypeText)
        report('F', MSG_TOO_MANY_PROTOTYPES);
    g.protos.push_back({name, sig});
    g.proto_text += name.size() + sig.size() + 2;
}

void compile_directive() {
    CompileContext& ctx = *run.ctx;
    cmdword_off();
    keywords_off();
    std::uint8_t t = read_raw_token();
    keywords_on();
    if (at_end(t)) {
        unread_token();
        report('I', MSG_INCOMPLETE_COMMAND);
        return;
    }
    const int d = t == TT_WORD ? word_table_lookup(kDirectives, tok().text) : 255;
    if (d == 255) {
        syntax_err();
        return;
    }
    std::string text;
    long n = 0;
    switch (d) {
    case DIR_CLP:
    case DIR_CLIPPER:
    case DIR_CLIP: ctx.compatibility = true; break;
    case DIR_EXTENDED: ctx.compatibility = false; break;
    case DIR_ECHO:
        if (!directive_text(text)) return;
        host_callbacks().on_echo(text.c_str());
        break;
    case DIR_LINEINFO: ctx.line_info = true; break;
    case DIR_NOLINEINFO: ctx.line_info = false; break;
    case DIR_SWAP: ctx.file_start_flags |= kProcSwap; break;
    case DIR_NOSWAP: ctx.file_start_flags &= static_cast<std::uint8_t>(~kProcSwap); break;
    case DIR_OVK: ctx.module_output = true; break;
    case DIR_LOVK: ctx.single_module = true; break;
    case DIR_NOVK:
        if (!directive_text(text)) return;
        // The source names the module: it is always a ".vok" file.
        set_extension(text, "vok");
        ctx.single_module = true;
        ctx.module_name = text;
        ctx.module_name_fixed = true;
        break;
    case DIR_MOVK:
        if (!directive_text(text)) return;
        ctx.main_name = text;
        ctx.main_name_given = true;
        break;
    case DIR_OBJ:
        // No object file exists in this system; the name is read and kept, never deleted.
        if (!directive_text(text)) return;
        ctx.object_name = text;
        break;
    case DIR_PAUSE: ctx.pause = true; break;
    case DIR_TREE: ctx.tree_compile = true; break;
    case DIR_PROTOTYPE:
        compile_prototype();
        break;
    case DIR_VARIABLES:
        if (!directive_number(n, text)) return;
        if (n < 1000 || n > 10000) report('I', MSG_INVALID_VALUE, ": %s", text.c_str());
        ctx.variables = static_cast<std::uint32_t>(n);
        break;
    case DIR_WARNING:
        if (!directive_number(n, text)) return;
        if (n > 2) report('I', MSG_INVALID_VALUE, ": %s", text.c_str());
        message_state().warning_level = static_cast<int>(n > 3 ? 3 : (n < 0 ? 0 : n));
        break;
    case DIR_LINNUM:
        if (!directive_number(n, text)) return;
        set_line_number(static_cast<std::uint32_t>(n > 0 ? n - 1 : 0));
        break;
    case DIR_SRCNAME:
        if (!directive_text(text)) return;
        ctx.line_source_name = text;
        prev_line();
        break;
    default:  // CHR, DAT, LOG, NUM, VAR, RESPONSE
        syntax_err();
        return;
    }
    skip_to_line_end();
}

// ---- the statement loop -----------------------------------------------------------------

bool is_comment_start(const Token& t) {
    return (t.type == TT_MULOP && (t.subtype == '*' || t.subtype == '^')) ||
           (t.type == TT_ASSIGNOP && t.subtype == ST_ASSIGN_MUL);
}

bool is_dollar(const Token& t) { return t.type == TT_RELOP && t.subtype == '$'; }

void skip_line() {
    skipline_on();
    skip_to_line_end();
    skipline_off();
}

// Compiles one statement that starts with a plain name or DO, FOR, IF.
void compile_statement(bool exit_allowed, std::int32_t loop_target) {
    const Token& t = tok();
    const int kw = t.subtype;
    const std::string word = t.text;
    if (peek_assign_op()) {
        compile_assignment();
        return;
    }
    if (t.type == TT_WORD && peek_element_assign()) {
        // A command word that names an array here (aT[i] := x): its element is assigned.
        current_token().subtype = ST_ELEMENT;
        compile_assignment();
        return;
    }
    if (kw == KW_DO) {
        keywords_on();
        cmdword_off();
        const std::uint8_t n = read_raw_token();
        const bool header = n == TT_WORD && tok().subtype <= HK_WITH && tok().subtype != ST_NAME &&
                            tok().subtype != ST_CALL && tok().subtype != ST_ELEMENT;
        unread_token();
        if (!at_end(n) && !header) {
            compile_do_call();
            return;
        }
    }
    if (kw == KW_DO || kw == KW_FOR || kw == KW_IF) {
        compile_control(kw, exit_allowed, loop_target);
        return;
    }
    if (compile_command(make_template_host()) != 2) return;
    if (std::strcmp(t.text, "?") == 0) {
        compile_print("CMDO_PRIN");
        return;
    }
    if (std::strcmp(t.text, "??") == 0) {
        compile_print("CMDO_PPRI");
        return;
    }
    if (word_abbreviates(t.text, "RETURN")) {
        compile_return();
        return;
    }
    compile_assignment();
}

// Statements until a block-end keyword or the end of input (both left to be read again).
int statements(bool exit_allowed, std::int32_t loop_target) {
    for (;;) {
        cmdword_on();
        bracket_off();
        keywords_on();
        const std::uint8_t type = read_raw_token();
        const Token& t = tok();
        if (type == TT_EOL) continue;
        if (type == TT_EOF) {
            unread_token();
            return 1;
        }
        if (type == '&') {
            compile_assignment();
            continue;
        }
        if (type == TT_COMMENT) {
            skip_line();
            continue;
        }
        if (is_dollar(t)) {
            compile_directive();
            continue;
        }
        if (is_comment_start(t)) {
            skip_line();
            continue;
        }
        if (type == TT_INCDEC) {
            compile_increment();
            continue;
        }
        if (type == TT_WORD) {
            const std::uint8_t kw = t.subtype;
            if (kw == KW_NOTE) {
                skip_line();
            } else if (kw == ST_CALL) {
                compile_call_statement();
            } else if (kw == ST_ELEMENT) {
                compile_assignment();
            } else if (kw == ST_NAME || kw == KW_DO || kw == KW_FOR || kw == KW_IF) {
                compile_statement(exit_allowed, loop_target);
            } else {
                unread_token();
                return 1;
            }
            continue;
        }
        syntax_err();
        cmdword_off();
    }
}

}  // namespace

// ---- the statement layer ----------------------------------------------------------------

int compile_statements(bool exit_allowed, std::int32_t loop_target) { return statements(exit_allowed, loop_target); }
void set_host_token_routines(CompilerHost& h) {
    host_use_token_stream(h);
    h.extern_name_at = extern_name_at;
    h.segment_marks = kCompilerSegmentMarks;
}

void syntax_error() { syntax_err(); }
void report_too_big() { too_big(); }
void emit_statement_line() { statement_line(); }

// ---- driver -----------------------------------------------------------------------------

bool compile_init(CompileContext& ctx) {
    run.ctx = &ctx;
    if (!run.extern_offsets) {
        run.extern_offsets = new (std::nothrow) std::uint32_t[kExternCapacity];
        run.extern_block = static_cast<char*>(cm_alloc(kExternBlock));
        if (!run.extern_offsets || !run.extern_block) return false;
    }
    init_extern_names(run.extern_offsets, kExternCapacity, run.extern_block, kExternBlock);
    // The VSP set under -VSP, else the normal one; its routine names are the function
    // dictionary's user table.
    if (!select_template_set(ctx.vsp))
        compiler_message('F', MSG_INTERNAL, nullptr, 0, "%s", active_template_set().error.c_str());
    const WordEntry* routines = template_routine_names();
    return !init_func_dict(kBuiltinFuncs, routines);
}

void compile_source(CompileContext& ctx) {
    run.ctx = &ctx;
    ctx.line_source_name = ctx.source_name;
    g = CompileState{};
    setup_scanner();
    setup_host();
    for (;;) {
        cmdword_on();
        keywords_on();
        bracket_off();
        const std::uint8_t type = read_raw_token();
        const Token& t = tok();
        if (type == TT_EOL) continue;
        if (type == TT_EOF) {
            // A source without a procedure (empty, or comments and directives only) is
            // the program that does nothing: its main procedure is a bare return, so that
            // it writes a module that runs, as any other source does.
            if (g.defined.empty()) {
                unread_token();
                compile_main_proc(true);
                continue;
            }
            std::string next_main;
            if (host_callbacks().on_compiler_event(EV_SOURCE_END, nullptr, 0, &next_main) == 1) break;
            // A further source (-M) continues in the same module. Its implicit main
            // procedure (named after the file, as the host's answer says) begins, as in any
            // source, only at a statement before the first PROCEDURE or FUNCTION: a file that
            // holds just "FUNCTION name" must not get a second, empty unit of that name.
            ctx.line_source_name = ctx.source_name;
            g.defined.clear();
            g.main_started = false;
            setup_scanner();
            setup_host();
            continue;
        }
        if (type == TT_WORD && (t.subtype == KW_PROCEDURE || t.subtype == KW_FUNCTION)) {
            compile_proc_header(EV_PROC_BEGIN);
            begin_proc_code();
            continue;
        }
        if (type == TT_WORD && t.subtype == KW_NOTE) {
            skip_line();
            continue;
        }
        if (type == TT_COMMENT || (is_comment_start(t))) {
            skip_line();
            continue;
        }
        if (is_dollar(t)) {
            compile_directive();
            continue;
        }
        if ((type == TT_WORD || type == '&' || type == TT_INCDEC) && !g.main_started) {
            unread_token();
            compile_main_proc();
            continue;
        }
        syntax_err();
        cmdword_off();
    }
}

std::vector<std::string> compile_extern_names() {
    std::vector<std::string> names;
    const std::uint32_t n = extern_names_count();
    names.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) names.emplace_back(extern_name_at(static_cast<std::int32_t>(i)));
    return names;
}

void reset_compile_extern_names() {
    if (run.extern_offsets) init_extern_names(run.extern_offsets, kExternCapacity, run.extern_block, kExternBlock);
}

void compile_free() {
    free_func_dict();
    reset_extern_names();
}

}  // namespace vok
