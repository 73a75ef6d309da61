// Assignment targets compiled in-process: each text is read from its first token, compiled
// with compile_assign_target of a target kind into one unit and listed one instruction a
// line (call targets by name, operands as "text", @name or k<kind>); the messages of
// refused targets with their line numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "compiler/cmdline.h"
#include "compiler/compile.h"
#include "compiler/declare.h"
#include "compiler/messages.h"
#include "front_harness.h"
#include "frontend/funcdict.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "frontend/unit_builder.h"
#include "platform/arena.h"

namespace vok::test {
namespace {

std::string g_source;
std::size_t g_pos = 0;
std::uint8_t g_unit[20000];
UnitBuilder g_builder;
CompilerHost g_host;

std::uint32_t read_src(void*, char* dst, std::uint32_t count) {
    const std::size_t n = std::min<std::size_t>(count - 1, g_source.size() - g_pos);
    std::memcpy(dst, g_source.data() + g_pos, n);
    g_pos += n;
    if (g_pos < g_source.size()) return static_cast<std::uint32_t>(n);
    dst[n] = 0x1A;
    return static_cast<std::uint32_t>(n + 1);
}

std::int32_t routine_lookup(const char* name, std::uint32_t* form) {
    if (form) *form = 0;
    return intern_extern_name(name);
}

// The compiler's way with a front-end error: reported at its line, the statement skipped.
void report_front(int code, const char*) {
    const bool ended = current_token().type == TT_EOL || current_token().type == TT_EOF;
    if (ended) unread_token();
    statement_message('I', static_cast<MessageId>(6000u + static_cast<unsigned>(code)));
    if (!ended) skip_to_line_end();
}

// LOCAL LOC of procedure T.
const char* qualified(const char* name) { return std::strcmp(name, "LOC") == 0 ? "@T:LOC" : nullptr; }

struct FatalExit {
    int code;
};
[[noreturn]] void exit_hook(int code) { throw FatalExit{code}; }

struct Compiled {
    bool ok = false;
    std::string listing;
    std::string after;      // the token behind the target
    std::string messages;
};

Compiled compile_target_text(const std::string& text, int kind) {
    if (!mem_arena) fmbuf_create(kArenaDefaultSize);   // the dictionary's tables live in the arena
    g_source = text + "\n";
    g_pos = 0;
    // The statement layer's context (its syntax errors name the source), the external
    // names and the function dictionary.
    if (!compile_init(compile_context())) {
        ADD_FAILURE() << "no working memory";
        return {};
    }
    compile_context().line_source_name = "t.prg";
    ScannerSetup setup;
    setup.reader = read_src;
    init_scanner(setup);
    reset_token_stream();
    reset_line_count();
    install_front_host(g_host, g_builder, g_unit, sizeof g_unit, routine_lookup, report_front);
    g_host.qualified_lookup = qualified;

    Compiled c;
    std::string out;
    set_output_capture(&out);
    set_exit_hook(exit_hook);
    cmdword_off();
    read_token();
    try {
        c.ok = compile_assign_target(kind);
        c.after = current_token().type == TT_EOL ? "<eol>" : current_token().type == TT_EOF ? "<eof>" : current_token().text;
    } catch (const FatalExit& f) {
        c.after = "<exit " + std::to_string(f.code) + ">";
    }
    set_exit_hook(nullptr);
    set_output_capture(nullptr);
    set_emit_builder(nullptr);
    // The messages without the lines' leading blanks, one a line.
    for (std::size_t p = 0; p < out.size();) {
        std::size_t e = out.find('\n', p);
        if (e == std::string::npos) e = out.size();
        std::string line = out.substr(p, e - p);
        const std::size_t first = line.find_first_not_of(' ');
        if (first != std::string::npos) c.messages += line.substr(first) + "\n";
        p = e + 1;
    }
    c.listing = finished_unit_listing(g_builder, g_unit);
    for (char& ch : c.listing)
        if (ch == '\n') ch = ';';
    return c;
}

struct TargetCase {
    const char* text;
    int kind;
    const char* listing;   // instructions separated by ";"
    const char* after;
};

const TargetCase kTargets[] = {
    // A name is passed by reference; its own name or, declared LOCAL, its qualified one.
    {"x = 1", TK_ASSIGN, "LDV @X;TOSTKA;", "="},
    {"loc := 1", TK_ASSIGN, "LDV @@T:LOC;TOSTKA;", ":="},
    {"for = 1", TK_ASSIGN, "LDV @FOR;TOSTKA;", "="},
    // Where no alias may stand, M-> and MEMVAR-> only say that a variable is meant.
    {"M->x TO y", TK_ASSIGN, "LDV @X;TOSTKA;", "TO"},
    {"MEMVAR->loc = 1", TK_ASSIGN, "LDV @@T:LOC;TOSTKA;", "="},
    {"M->a[2] = 1", TK_ASSIGN, "LDV k15;TOSTKA;", "="},
    // An element reference keeps its subscripts.
    {"a[1, i] := 2", TK_ASSIGN, "LDV k15;LDV @I;STNDX;TOSTKA;", ":="},
    // A macro names its variable at run time.
    // A macro target is a scratch reference: handed over counted, so the drop releases it.
    {"&v = 1", TK_ASSIGN, "LDV @&;LDCX \"V\";EXPNDMC;CALL STNAM_KXMAC;DROP 0;TOSTKX;", "="},
    // Aliases: M-> is a memory variable; any other alias names a field of that area.
    {"M->x WITH 1", TK_REPLACE, "LDV @X;TOSTKA;", "WITH"},
    {"cust->name WITH 1", TK_REPLACE, "LDCX \"CUST\";LDV k11;CALL KLR_STFIELD;DROP 0;TOSTKA;", "WITH"},
    {"cust.name WITH 1", TK_REPLACE, "LDCX \"CUST\";LDV k11;CALL KLR_STFIELD;DROP 0;TOSTKA;", "WITH"},
    {"cust->&f WITH 1", TK_REPLACE,
     "LDCX \"CUST\";LDV k11;LDCX \"F\";EXPNDMC;CALL STNAM_KXMAC;DROP 0;CALL KLR_STFIELD;DROP 0;TOSTKX;", "WITH"},
    // DECLARE takes elements only.
    {"a[3], b[4]", TK_DECLARE, "LDV k15;TOSTKA;", ","},
};

TEST(Declare, TargetListings) {
    for (const TargetCase& c : kTargets) {
        SCOPED_TRACE(c.text);
        const Compiled r = compile_target_text(c.text, c.kind);
        EXPECT_TRUE(r.ok) << r.messages;
        EXPECT_EQ(r.messages, "");
        EXPECT_EQ(r.listing, c.listing);
        EXPECT_EQ(r.after, c.after);
    }
}

struct RefusedCase {
    const char* text;
    int kind;
    const char* message;   // the first message line
    const char* after;     // the line end is left to be read again
};

const RefusedCase kRefused[] = {
    // Fields are changed with REPLACE: an alias where the kind has no alias bit.
    {"cust->name = 1", TK_ASSIGN, "t.prg(1): error E1002  : syntax error : ->", "<eol>"},
    {"a[1] := 2", TK_PARAMS, "t.prg(1): error E1002  : syntax error : A", "<eol>"},
    {"a := 2", TK_DECLARE, "t.prg(1): error E1002  : syntax error : A", "<eol>"},
    {"5 = 1", TK_ASSIGN, "t.prg(1): error E2004  : variable name expected ", "<eol>"},
    {"f() = 1", TK_ASSIGN, "t.prg(1): error E2004  : variable name expected ", "<eol>"},
    {"", TK_ASSIGN, "t.prg(1): error E2004  : variable name expected ", "<eol>"},
    {"cust-> = 1", TK_REPLACE, "t.prg(1): error E1002  : syntax error : =", "<eol>"},
    {"&", TK_ASSIGN, "t.prg(1): error E6012  : invalid expression syntax ", "<eol>"},
};

TEST(Declare, RefusedTargets) {
    for (const RefusedCase& c : kRefused) {
        SCOPED_TRACE(c.text);
        const Compiled r = compile_target_text(c.text, c.kind);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.messages.substr(0, r.messages.find('\n')), c.message) << r.messages;
        EXPECT_EQ(r.after, c.after);
    }
}

TEST(Declare, NameOfFortyNineCharactersIsFatal) {
    const Compiled ok = compile_target_text(std::string(48, 'N') + " = 1", TK_ASSIGN);
    EXPECT_TRUE(ok.ok) << ok.messages;
    const Compiled r = compile_target_text(std::string(49, 'N') + " = 1", TK_ASSIGN);
    EXPECT_EQ(r.after, "<exit 3>");
    EXPECT_NE(r.messages.find("fatal error F1005 : procedure or function too big"), std::string::npos) << r.messages;
}

}  // namespace
}  // namespace vok::test
