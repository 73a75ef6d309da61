// The command templates: statements compiled in-process through the template engine into
// one code unit, listed one instruction a line (call targets by name, operands as "text",
// @name or #number), and the messages of malformed commands with their line numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/templates.h"
#include "format/routine_words.h"
#include "format/set_switches.h"
#include "format/vm_types.h"
#include "front_harness.h"
#include "frontend/expr.h"
#include "frontend/funcdict.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "frontend/unit_builder.h"
#include "platform/arena.h"

namespace vok::test {
namespace {

// ---- the harness: a statement loop over a source text that sends every command word to
// compile_command, with a host like the compiler's ----

struct Harness {
    // Held without an end byte; read_src adds the 0x1A that stops the scanner.
    std::string source;
    // Index of the next source byte to hand out. read_src moves it forward and it stops at
    // source.size().
    std::size_t pos = 0;
    std::string messages;   // "L<line> E<number>[: text]\n" per message
    std::vector<int> chosen;   // the template of each command compiled
    std::vector<std::string> declared;
    std::vector<std::string> events;
    // The answer has_params gives to the template engine: whether the procedure header already
    // named parameters.
    bool header_params = false;
};
// The callbacks below get no usable context argument, so they reach the running harness through
// this pointer. compile_text points it at a local Harness and clears it before returning; a
// callback called outside that span would have nothing to write to.
Harness* g_h = nullptr;

// These work areas are shared by successive compilations and set up again by compile_text.
// Whatever a test wants to keep must therefore be copied out first, which is why Compiled holds
// strings and vectors and no pointers into them.
std::uint32_t g_offsets[10000];
char g_block[102400];
std::uint8_t g_unit[300000];
UnitBuilder g_builder;
CompilerHost g_host;

// Hands the scanner the next piece of source. At most count - 1 bytes are copied, so that a place
// is left for the 0x1A when the source runs out with this piece; count must thus be at least 1.
// Ten bytes read with a count of 4 come as 3, 3, 3 and then 1 plus the end byte. An empty source
// gives the end byte alone.
std::uint32_t read_src(void*, char* dst, std::uint32_t count) {
    Harness& h = *g_h;
    const std::size_t n = std::min<std::size_t>(count - 1, h.source.size() - h.pos);
    std::memcpy(dst, h.source.data() + h.pos, n);
    h.pos += n;
    if (h.pos == h.source.size()) {
        dst[n] = 0x1A;
        return static_cast<std::uint32_t>(n + 1);
    }
    return static_cast<std::uint32_t>(n);
}

// Carries no data: the message is already in the harness when note throws it, and compile_text
// only has to leave its loop.
struct FatalSeen {};

void note(char severity, MessageId number, const char* fmt, const char* arg) {
    std::string line = "L" + std::to_string(line_number()) + " " + (severity == '1' ? "W" : severity == 'F' ? "F" : "E") +
                       std::to_string(number);
    if (fmt && arg) {
        // A longer text is cut at 511 characters, which keeps an oversized token from overrunning
        // the buffer.
        char buf[512];
        std::snprintf(buf, sizeof buf, fmt, arg);
        line += buf;
    }
    g_h->messages += line + "\n";
    // Thrown last, after the line has been stored, so a test can still compare the fatal message.
    if (severity == 'F') throw FatalSeen{};   // a fatal message ends the run
}


// Receives the errors of the expression front end and numbers them from 6000, so code 12 is listed
// as E6012. If the expression broke off at the end of the line, that token is put back for the
// statement loop and the text is left empty; skipping from there would swallow the next statement.
// Otherwise the rest of the line is dropped, so one bad expression gives one message.
void report_front(int code, const char*) {
    const bool ended = current_token().type == TT_EOL || current_token().type == TT_EOF;
    if (ended) unread_token();
    note('I', static_cast<MessageId>(6000u + static_cast<unsigned>(code)), ": %s", ended ? "" : current_token().text);
    if (!ended) skip_to_line_end();
}

// Resolves the routine that a template or the front end wants to call. A true result of
// lookup_func means the name is not in the dictionary: it is interned as it stands and form
// becomes 1. A known name yields its routine, or itself if no routine is given, and FF_COMPAT
// appends an underscore, which is how CMD_STDAT becomes CMD_STDAT_. Both callers' choices end in
// intern_extern_name, whose number is returned.
std::int32_t routine_lookup(const char* name, std::uint32_t* form) {
    const char* routine = nullptr;
    std::uint32_t flags = 0;
    if (lookup_func(name, &routine, nullptr, &flags)) {
        if (form) *form = 1;
        return intern_extern_name(name);
    }
    if (form) *form = flags & FF_PCODE;
    std::string r = routine ? routine : name;
    if (flags & FF_COMPAT) r += '_';
    return intern_extern_name(r.c_str());
}

// The counterpart for functions called in expressions, which also need a signature. A name missing
// from the dictionary, or one listed without a signature, gets kUnknownSignature; the missing one
// gets kUnknownFlags as well. No underscore is added here, unlike in routine_lookup. The caller
// may pass null for either output.
std::int32_t function_lookup(const char* name, const char** sig, std::uint32_t* flags) {
    const char* routine = nullptr;
    const char* s = nullptr;
    std::uint32_t f = 0;
    if (lookup_func(name, &routine, &s, &f)) {
        if (sig) *sig = kUnknownSignature;
        if (flags) *flags = kUnknownFlags;
        return intern_extern_name(name);
    }
    if (sig) *sig = s ? s : kUnknownSignature;
    if (flags) *flags = f;
    return intern_extern_name(routine ? routine : name);
}

// Notes the kind character in front of the name: LOCAL a arrives as "@A" and STATIC c as "#C".
// Repeated declarations are stored again, in source order, and qualified depends on that order.
bool declare(const char* name, char kind) {
    g_h->declared.push_back(std::string(1, kind) + name);
    return false;
}

// With g_qualify a declared name is compiled under a qualified name, as the compiler does
// it: kind, the procedure T, ":" and the name; the first declaration's kind holds.
bool g_qualify = false;
// Searches the declarations from the oldest on, so after "@X" a later "#X" changes nothing and X
// stays "@T:X". Null means undeclared, and the name is then used plain. The result points into a
// static string that the next successful lookup overwrites.
const char* qualified(const char* name) {
    static std::string q;
    for (const std::string& d : g_h->declared)
        if (d.substr(1) == name) return (q = d.substr(0, 1) + "T:" + name).c_str();
    return nullptr;
}
bool has_params() { return g_h->header_params; }
// Keeps the code and the name in one string, such as "3:lib"; the third argument is not recorded.
// The result is 0 for each event.
int event(int code, const char* name, unsigned) {
    g_h->events.push_back(std::to_string(code) + ":" + name);
    return 0;
}

// What a test may look at after compile_text has returned and its Harness is gone.
struct Compiled {
    std::string listing;
    std::string messages;
    std::vector<int> chosen;
    std::vector<std::string> declared;
    std::vector<std::string> events;
};

// Compiles one source text from a fresh start and returns what it produced. compatibility selects
// the routine lookup and the raw word rules, vsp the smaller template set, params the answer of
// has_params. The steps build on each other: the template set is chosen before the dictionary
// takes its routine names, scanner and line count are reset before the first token is read, and
// the front host is installed before compile_command can emit into g_builder.
Compiled compile_text(const std::string& src, bool compatibility = true, bool vsp = false, bool params = false) {
    Harness h;
    h.source = src;
    h.header_params = params;
    g_h = &h;
    if (!mem_arena) fmbuf_create(kArenaDefaultSize);   // the dictionary's hash tables live in the arena
    EXPECT_TRUE(select_template_set(vsp)) << active_template_set().error;
    init_extern_names(g_offsets, 10000, g_block, sizeof g_block);
    EXPECT_FALSE(init_func_dict(kBuiltinFuncs, template_routine_names()));

    ScannerSetup setup;
    setup.reader = read_src;
    setup.name_test = command_word_lookup;
    init_scanner(setup);
    reset_token_stream();
    // The scanner counts lines across calls, so without this the "L1" of the expected messages
    // would hold for the first text alone.
    reset_line_count();

    install_front_host(g_host, g_builder, g_unit, sizeof g_unit, routine_lookup, report_front);
    g_host.function_lookup = function_lookup;
    // Set on request only: with this hook in place declared names are emitted in qualified form,
    // and the plain listings of the other tests would no longer match.
    if (g_qualify) g_host.qualified_lookup = qualified;
    set_pcode_call_form(true);

    TemplateHost th;
    th.message = note;
    th.declare_qualified = declare;
    th.header_has_params = has_params;
    th.event = event;
    // Outside compatibility mode the routine is interned under the very name the template gives,
    // so no underscore variant can be picked. The lambda captures nothing and therefore converts
    // to the same function pointer type as routine_lookup, which the conditional needs.
    th.routine_lookup = compatibility ? routine_lookup : [](const char* name, std::uint32_t* form) {
        const char* routine = nullptr;
        std::uint32_t flags = 0;
        lookup_func(name, &routine, nullptr, &flags);
        if (form) *form = flags & FF_PCODE;
        return intern_extern_name(name);
    };
    th.compatibility = compatibility;

    // The try block is the body of the loop, so the break in the handler leaves the loop. After a
    // fatal message the rest of the source is not read, but the unit is still finished and listed
    // below.
    for (;;) try {
        // Both switches are turned on before each statement, so that its first word is read as a
        // command word whatever the previous command left them at.
        cmdword_on();
        keywords_on();
        const std::uint8_t t = read_raw_token();
        // An empty line, or the end of a statement just compiled, is no statement of its own.
        if (t == TT_EOL) continue;
        if (t == TT_EOF) break;
        if (t == TT_WORD) {
            // Result 2 leaves both the message and the skipping of the line to this loop. For
            // other results nothing more is done here: malformed commands have by then reported
            // through th.message or report_front.
            const int r = compile_command(th);
            if (r == 2) {
                note('I', MSG_EQUALS_EXPECTED, ": %s", current_token().text);
                skip_to_line_end();
            }
            // Recorded once per command word, whether or not its command compiled.
            // EveryTemplateOnce relies on this for its check that one statement gives one entry.
            h.chosen.push_back(last_command_template());
            continue;
        }
        // A statement that begins with something other than a word, such as a number or a sign, is
        // refused here and compiling goes on with the next line.
        note('I', MSG_SYNTAX_ERROR, ": %s", current_token().text);
        skip_to_line_end();
    } catch (const FatalSeen&) {
        break;
    }
    // Detaches the emitter before the unit is finished, so that nothing further is written into
    // g_builder while it is being listed.
    set_emit_builder(nullptr);

    Compiled c;
    c.listing = finished_unit_listing(g_builder, g_unit);
    c.messages = h.messages;
    c.chosen = h.chosen;
    c.declared = h.declared;
    c.events = h.events;
    // h ends with this function; a callback that came later would otherwise follow a dangling
    // pointer.
    g_h = nullptr;
    return c;
}

// Only the calls of a listing, in order.
std::string calls_of(const std::string& listing) {
    // Collects the called names, each followed by a blank, as in "CMD_STCOR CMD_QUIT ". The prefix
    // "CALL " includes its blank and so passes over CALLST, whose target is named by the PUSHV in
    // front of it; taking both kinds of line gives one name per call. The last line need not end
    // in a newline.
    std::string out;
    std::size_t p = 0;
    while (p < listing.size()) {
        std::size_t e = listing.find('\n', p);
        if (e == std::string::npos) e = listing.size();
        const std::string line = listing.substr(p, e - p);
        if (line.rfind("CALL ", 0) == 0) out += line.substr(5) + " ";
        else if (line.rfind("PUSHV ", 0) == 0) out += line.substr(6) + " ";
        p = e + 1;
    }
    return out;
}

// A listing joined into one line, instructions separated by ";".
std::string joined(const std::string& listing) {
    std::string out = listing;
    for (char& c : out)
        if (c == '\n') c = ';';
    return out;
}

// The listing is a std::string and not a literal because the switch rows are put together at run
// time by set_switch.
struct ListingCase {
    const char* statement;
    std::string listing;   // instructions separated by ";"
};

// The push of a SET byte's index (format/set_switches.def), and a whole SET switch command
// with a constant value, as the listings show them.
std::string push_set(int index) { return "PUSH0 " + std::to_string(index); }
// A switch call passes three words: the descriptor, the value and the index, pushed in reverse,
// and DROP 12 takes back their twelve bytes. The descriptor 770 is 0x302: the low byte counts two
// words after it, bit 8 marks the first of them as immediate and bit 9 the second.
std::string set_switch(int index, int value) {
    return push_set(index) + ";PUSH0 " + std::to_string(value) + ";PUSH0 770;CALL CMD_SET;DROP 12;";
}

// One instance of every template of the normal set, in the order of the set: the routine
// each calls and the operands it passes (pushed last first, the descriptor last).
const ListingCase kEveryTemplate[] = {
    {"?? a, \"b\"",
     "PUSHD \"b\";LDV @A;TOSTK;PUSH0 2;CALL CMDO_PPRI;DROP 12;POPSTK 1;"},
    {"ACCEPT \"Name: \" TO cName",
     "PUSHD \"\";PUSHD \"\";LDV @CNAME;TOSTKA;PUSHD \"Name: \";CALL CMD_ACCE_;DROP 16;"},
    {"APPEND BLANK",
     "PUSHD \"\";PUSHV CMD_APPBLNK;CALLST KXPSDVECALL;DROP 4;"},
    {"APPEND FROM old FIELDS a, b FOR x > 1",
     "PUSHD \"\";PUSHD \"\";PUSHD \"A\";LDV @B;TOSTKA;LDV @A;TOSTKA;PUSHD \"\";PUSHD \"\";PUSHDATA;PUSH0 4294967295;PUSHD \"old\";PUSH0 522;PUSHV CMD_APPNDFRM;CALLST KXPSDVECALL;DROP 44;"},
    {"@ 2, 3 SAY \"x\"",
     "PUSHD \"x\";PUSH1 3;PUSH1 2;PUSH0 771;CALL CMDO_SAY;DROP 16;"},
    {"AVERAGE a, b TO x, y FOR c",
     "PUSHDATA;PUSHDATA;LDV @Y;TOSTKA;LDV @X;TOSTKA;PUSHDATA;PUSH0 4294967295;PUSHD \"\";PUSHD \"A\";PUSHD \"\";PUSH0 2057;PUSHV CMD_AVERAGE;CALLST KXPSDVECALL;DROP 40;"},
    {"BROWSE FIELDS aF",
     "PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;LDV @AF;TOSTKA;PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHV CMD_BROWSE;CALLST KXPSDVECALL;DROP 84;"},
    {"CANCEL",
     "CALL CMD_QUIT;DROP 0;"},
    {"CLEAR SCREEN",
     "PUSHD \"\";PUSH0 1;CALL CMD_CLEAR;DROP 8;"},
    {"CLOSE ALL",
     "PUSHD \"\";PUSHD \"A\";CALL CMD_CLOSE;DROP 8;"},
    {"COMMIT",
     "PUSHD \"\";CALL CMD_COMMIT;DROP 4;"},
    {"CONTINUE",
     "PUSHD \"\";PUSHV CMD_CONTINUE;CALLST KXPSDVECALL;DROP 4;"},
    {"COPY FIELDS TO m_ BLANK",
     "PUSH0 1;PUSH0 1;PUSHD \"m_\";PUSHD \"\";CALL CMD_COPYF;DROP 16;"},
    {"COPY FILE a.txt TO b.txt",
     "PUSHD \"b.txt\";PUSHD \"a.txt\";CALL CMD_COPYFILE;DROP 8;"},
    {"COPY STRUCTURE TO new FIELDS a, b",
     "LDV @B;TOSTKA;LDV @A;TOSTKA;PUSHD \"new\";PUSHD \"\";PUSH0 4;CALL CMD_COPYSTRU;DROP 20;"},
    {"COPY TO out WHILE a FOR b",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"R\";PUSHDATA;PUSHDATA;PUSHD \"out\";PUSH0 8;PUSHV CMD_COPYTO;CALLST KXPSDVECALL;DROP 36;"},
    {"COUNT FOR a TO n",
     "LDV @N;TOSTKA;PUSH0 4294967295;PUSHDATA;PUSHD \"\";PUSHD \"\";PUSHD \"A\";PUSHV CMD_COUNT;CALLST KXPSDVECALL;DROP 24;"},
    {"CREATE new FROM ext",
     "PUSHD \"ext\";PUSHD \"new\";PUSHD \"\";CALL CMD_CREATEF;DROP 12;"},
    {"DECLARE a[3]",
     "LDV k15;TOSTKA;CALL ALLOC_ARR;DROP 4;"},
    {"DEFINE DBTYPE X DRIVER drv",
     "PUSHD \"drv\";PUSHD \"X\";PUSHD \"\";CALL CMD_STDBTYPE;DROP 12;"},
    {"DELETE NEXT 5 FOR a",
     "PUSH0 4294967295;PUSHDATA;PUSHD \"\";PUSHD #5;PUSHD \"N\";PUSHV CMD_DELETE;CALLST KXPSDVECALL;DROP 20;"},
    {"DIR *.prg",
     "PUSHD \"\";PUSHD \"*.prg\";CALL CMD_DIR;DROP 8;"},
    {"DISPLAY a, b OFF",
     "PUSHDATA;PUSHDATA;PUSHD \"\";PUSH0 0;PUSHD \"\";PUSH0 0;PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSH0 4294967295;PUSH0 4294967295;PUSH0 41739;PUSHV CMD_DISPLAY;CALLST KXPSDVECALL;DROP 48;"},
    {"EDIT MEMO mText",
     "PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 4294967295;PUSH0 1;PUSHD \"\";PUSHD k9;LDV @MTEXT;TOSTKA;PUSHV CMD_EDITM;CALLST KXPSDVECALL;DROP 72;"},
    {"EJECT",
     "PUSHD k9;CALL CMD_EJEC;DROP 4;"},
    {"ERASE junk.txt",
     "PUSHD \"junk.txt\";CALL CMD_ERASE;DROP 4;"},
    {"EXECUTE prog arg",
     "PUSHD \"prog arg\";CALL CMD_EXEC;DROP 4;"},
    {"FIND smith",
     "PUSHD \"\";PUSHD \"smith\";PUSHV CMD_FIND;CALLST KXPSDVECALL;DROP 8;"},
    {"GO TOP",
     "PUSHD \"\";PUSHD \"T\";PUSHV CMD_GOTO;CALLST KXPSDVECALL;DROP 8;"},
    {"GOTO 5",
     "PUSHD \"\";PUSHD #5;PUSHV CMD_GOTO;CALLST KXPSDVECALL;DROP 8;"},
    {"INDEX ON name TO names UNIQUE",
     "PUSH0 4294967295;PUSHDATA;PUSHD #1;PUSHD \"\";PUSHD \"names\";PUSHV CMD_INDEXON;CALLST KXPSDVECALL;DROP 20;"},
    {"INPUT \"n? \" TO n",
     "LDV @N;TOSTKA;PUSHD \"n? \";CALL CMD_INPUT;DROP 8;"},
    {"JOIN WITH b TO c FOR a FIELDS x, y",
     "LDV @Y;TOSTKA;LDV @X;TOSTKA;PUSHDATA;PUSHD \"c\";PUSHD \"b\";PUSHD \"\";PUSH0 6;PUSHV CMD_JOIN;CALLST KXPSDVECALL;DROP 28;"},
    {"KEYBOARD \"abc\", 13",
     "PUSHD #13;PUSHD \"abc\";PUSHD \"\";PUSH0 3;CALL CMD_KEYB;DROP 16;"},
    {"LABEL FORM lbl SAMPLE",
     "PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSHD #0;PUSHD #1;PUSHD \"\";PUSHD \"A\";PUSHD \"lbl\";PUSHV CMD_LABEL_;CALLST KXPSDVECALL;DROP 36;"},
    {"LIST name, age FOR age > 30",
     "PUSHDATA;PUSHDATA;PUSHD \"\";PUSH0 0;PUSHD \"\";PUSH0 1;PUSHD \"\";PUSHD \"A\";PUSHD \"\";PUSHDATA;PUSH0 4294967295;PUSH0 41227;PUSHV CMD_LIST;CALLST KXPSDVECALL;DROP 48;"},
    {"LOCAL x := 5",
     "PUSHDATA;LDV @X;TOSTKA;PUSH0 2;CALL CMD_LOCAL;DROP 12;"},
    {"LOCATE FOR a",
     "PUSHDATA;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSHD \"A\";PUSHV CMD_LOCATE;CALLST KXPSDVECALL;DROP 20;"},
    {"LPRINT a, b",
     "LDV @B;TOSTK;LDV @A;TOSTK;PUSH0 2;CALL CMDO_LPRI;DROP 12;POPSTK 2;"},
    {"MENU TO nChoice",
     "LDV @NCHOICE;TOSTKA;PUSHV CMD_MENU;CALLST KXPSDVECALL;DROP 4;"},
    {"PACK",
     "PUSHD #0;PUSHD \"\";PUSHV CMD_PACK_;CALLST KXPSDVECALL;DROP 8;"},
    {"PARAMETERS a, b",
     "LDV @B;TOSTKA;LDV @A;TOSTKA;PUSH0 2;CALL CMD_PARAM;DROP 12;"},
    {"POPUP 1, 2, 10, 20 TO nSel",
     "PUSHD k9;PUSHD k9;PUSH0 4294967295;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD \"\";PUSHD \"\";PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;PUSHD k9;LDV @NSEL;TOSTKA;PUSHD #20;PUSHD #10;PUSHD #2;PUSHD #1;PUSH0 0;PUSHV CMD_POPUP;CALLST KXPSDVECALL;DROP 80;"},
    {"PRINT a PICTURE \"99\"",
     "PUSHD \"\";PUSHD k9;PUSHD \"99\";LDV @A;TOSTK;PUSH0 4;CALL CMD_PRIN;DROP 20;POPSTK 1;"},
    {"PRIVATE a",
     "PUSH0 4294967295;LDV @A;TOSTKA;PUSH0 514;CALL CMD_PRIVATE;DROP 12;"},
    {"PUBLIC a",
     "PUSH0 4294967295;LDV @A;TOSTKA;PUSH0 514;CALL CMD_PUBLIC;DROP 12;"},
    {"QUIT",
     "CALL CMD_QUIT;DROP 0;"},
    {"READ SAVE",
     "PUSH0 4294967295;PUSH0 0;PUSH0 0;PUSH0 1;PUSHV CMD_READ;CALLST KXPSDVECALL;DROP 16;"},
    {"RECALL ALL",
     "PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSHD \"A\";PUSHV CMD_RECALL;CALLST KXPSDVECALL;DROP 20;"},
    {"REINDEX",
     "PUSHD \"\";PUSHV CMD_REINDEX;CALLST KXPSDVECALL;DROP 4;"},
    {"RELEASE ALL LIKE a*",
     "PUSHD \"a*\";PUSHD \"L\";PUSH0 2;CALL CMD_RELEASE;DROP 12;"},
    {"RENAME a.txt TO b.txt",
     "PUSHD \"b.txt\";PUSHD \"a.txt\";CALL CMD_RENAME;DROP 8;"},
    {"REPLACE a WITH 1, b WITH 2 FOR c",
     "PUSHDATA;LDV @B;TOSTKA;PUSHDATA;LDV @A;TOSTKA;PUSHDATA;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSH0 1032;PUSHV CMD_REPL_X;CALLST KXPSDVECALL;DROP 36;"},
    {"REPORT FORM rep TO PRINTER",
     "PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD #0;PUSHD \"\";PUSHD #1;PUSHD #0;PUSHD #0;PUSHD #0;PUSHD \"\";PUSHD \"\";PUSHD \"A\";PUSHD \"rep\";PUSHV CMD_REPORT_;CALLST KXPSDVECALL;DROP 52;"},
    {"RESTORE FROM vars ADDITIVE",
     "PUSHD \"vars\";PUSH0 0;PUSH0 1;CALL CMD_RESTORE_;DROP 12;"},
    {"RESTORE SCREEN FROM sc",
     "LDV @SC;TOSTK;CALL CMD_RESTS;DROP 4;POPSTK 1;"},
    {"RETURN x",
     "LDV @X;TOSTK;PUSHV KLR_RETURN;CALLST KXPSDVECALL;DROP 4;POPSTK 1;RET;"},
    {"RUN ls -l",
     "PUSHD \"ls -l\";CALL CMD_RUN;DROP 4;"},
    {"SAVE TO vars ALL LIKE a*",
     "PUSHD \"a*\";PUSHD \"L\";PUSHD \"vars\";PUSH0 3;CALL CMD_SAVE;DROP 16;"},
    {"SEEK \"key\"",
     "PUSHD \"\";PUSHD \"key\";PUSHV CMD_SEEK;CALLST KXPSDVECALL;DROP 8;"},
    {"SELECT 2",
     "PUSHD #2;CALL CMD_SELECT;DROP 4;"},
    {"SET ALTERNATE TO log ADDITIVE",
     "PUSH0 1;PUSHD \"log\";CALL CMD_STALT;DROP 8;"},
    {"SET BELL ON",
     set_switch(SET_BELL, 1)},
    {"SET CARRY ON",
     ""},
    {"SET CENTURY ON",
     set_switch(SET_CENTURY, 1)},
    {"SET COLOR TO W/N,N/W",
     "PUSHD \"W/N,N/W\";CALL CMD_STCOR;DROP 4;"},
    {"SET COLOUR TO W/N",
     "PUSHD \"W/N\";CALL CMD_STCOR;DROP 4;"},
    {"SET CONFIRM ON",
     set_switch(SET_CONFIRM, 1)},
    {"SET CONSOLE OFF",
     set_switch(SET_CONSOLE, 0)},
    {"SET CURRENCY TO \"R$\"",
     "PUSHD \"R$\";CALL CMD_STCUR;DROP 4;"},
    {"SET CURSOR OFF",
     set_switch(SET_CURSOR, 0)},
    {"SET DATE TO BRITISH",
     "PUSHD \"BRITISH\";CALL CMD_STDAT_;DROP 4;"},
    {"SET DBTYPE TO vtx",
     "PUSHD \"\";PUSHD \"\";PUSHD \"vtx\";CALL CMD_STDBTYPE;DROP 12;"},
    {"SET DEBUG ON",
     ""},
    {"SET DECIMALS TO 4",
     "PUSH1 4;PUSH0 257;CALL CMD_STDEC;DROP 8;"},
    {"SET DEFAULT TO data",
     "PUSHD \"data\";CALL CMD_STDEF;DROP 4;"},
    {"SET DELETED ON",
     set_switch(SET_DELETED, 1)},
    {"SET DELIMITERS TO \"[]\"",
     "PUSHD \"[]\";CALL CMD_STDLM;DROP 4;"},
    {"SET DELMARK TO \"*\"",
     "PUSHD \"*\";CALL CMD_STDEL;DROP 4;"},
    {"SET DEVICE TO PRINTER",
     "PUSHD \"\";PUSHD \"P\";CALL CMD_STDEV;DROP 8;"},
    {"SET ECHO OFF",
     ""},
    {"SET EPOCH TO 1950",
     "PUSH1 1950;PUSH0 257;CALL CMD_STEPOCH;DROP 8;"},
    {"SET ESCAPE OFF",
     set_switch(SET_ESCAPE, 0)},
    {"SET EXACT ON",
     set_switch(SET_EXACT, 1)},
    {"SET EXCLUSIVE OFF",
     set_switch(SET_EXCLUSIVE, 0)},
    {"SET FILTER TO a > 1",
     "PUSHD \"\";PUSHDATA;PUSHV CMD_STFLTR;CALLST KXPSDVECALL;DROP 8;"},
    {"SET FIXED ON",
     set_switch(SET_FIXED, 1)},
    {"SET FUNCTION 2 TO \"dir\"",
     "PUSHD \"dir\";PUSHD #2;PUSHV CMD_STFUN;CALLST KXPSDVECALL;DROP 8;"},
    {"SET HEADING OFF",
     ""},
    {"SET HOURS TO 12",
     "PUSH1 12;PUSH0 257;CALL CMD_STHOR;DROP 8;"},
    {"SET HYPERBUFFR ON",
     ""},
    {"SET INDEX TO a, b",
     "PUSHD \"\";PUSHD \"a, b\";PUSHV CMD_STIND;CALLST KXPSDVECALL;DROP 8;"},
    {"SET INTENSITY OFF",
     set_switch(SET_INTENSITY, 0)},
    {"SET KEY 28 TO help",
     "REFD HELP;PUSHD #28;PUSHV CMD_STKEY;CALLST KXPSDVECALL;DROP 8;"},
    {"SET MARGIN TO 5",
     "PUSH1 5;PUSH0 257;CALL CMD_STMRG;DROP 8;"},
    {"SET MARK TO \"/\"",
     "PUSHD \"/\";CALL CMD_STMRK;DROP 4;"},
    {"SET VOKLIB TO mylib",
     "PUSHD \"mylib\";CALL CMD_STVOKLIB;DROP 4;"},
    {"SET MESSAGE TO 24 CENTER",
     "PUSH0 1;PUSH1 24;PUSH0 770;CALL CMD_STMES;DROP 12;"},
    {"SET NEAR ON",
     set_switch(SET_SOFTSEEK, 1)},
    {"SET NOSNOW ON",
     set_switch(SET_NOSNOW, 1)},
    {"SET ORDER TO 2",
     "PUSHD \"\";PUSHD #2;PUSHV CMD_STORD;CALLST KXPSDVECALL;DROP 8;"},
    {"SET PATH TO data",
     "PUSHD \"data\";CALL CMD_STPAT;DROP 4;"},
    {"SET PICTURE NUMERIC TO \"999\"",
     "PUSHD \"999\";PUSH0 4;CALL CMD_STPIC;DROP 8;"},
    {"SET POINT TO \",\"",
     "PUSHD \",\";CALL CMD_STPTO;DROP 4;"},
    {"SET PRECEDENCE TO FIELDS",
     "PUSHD #1;CALL CMD_SETPRE;DROP 4;"},
    {"SET PRINTER ON",
     push_set(SET_PRINT) + ";PUSHD #1;PUSH0 514;CALL CMD_SET;DROP 12;"},
    {"SET PROCEDURE TO lib",
     ""},
    {"SET RECBUFFER ON",
     ""},
    {"SET RELATION TO key INTO b",
     "PUSHD \"b\";PUSHDATA;PUSH0 0;PUSHD \"\";PUSH0 516;PUSHV CMD_STREL;CALLST KXPSDVECALL;DROP 20;"},
    {"SET SAFETY OFF",
     ""},
    {"SET SCOREBOARD OFF",
     "PUSHD \"\";PUSHD #0;CALL CMD_STSCO;DROP 8;"},
    {"SET SEPARATOR TO \".\"",
     "PUSHD \".\";CALL CMD_STSEP;DROP 4;"},
    {"SET SOFTSEEK ON",
     set_switch(SET_SOFTSEEK, 1)},
    {"SET STATUS OFF",
     ""},
    {"SET STEP OFF",
     ""},
    {"SET TALK OFF",
     ""},
    {"SET TOPCHARS TO x",
     "PUSHV CMD_STTPC;CALLST KXPSDVECALL;DROP 0;"},
    {"SET TYPEAHEAD TO 50",
     "PUSHD #50;CALL CMD_STTPHD;DROP 4;"},
    {"SET UNIQUE ON",
     set_switch(SET_UNIQUE, 1)},
    {"SET VOID ON",
     "PUSH0 1;CALL CMD_STVOI;DROP 4;"},
    {"SET WRAP ON",
     set_switch(SET_WRAP, 1)},
    {"SKIP 2",
     "PUSHD \"\";PUSH1 2;PUSH0 258;PUSHV CMD_SKIP;CALLST KXPSDVECALL;DROP 12;"},
    {"SORT TO out ON name /D",
     "PUSHD #0;PUSHD #1;LDV @NAME;TOSTKA;PUSHD \"\";PUSHD \"out\";PUSHD \"\";PUSHD \"\";PUSH0 4294967295;PUSH0 4294967295;PUSH0 777;PUSHV CMD_SORT;CALLST KXPSDVECALL;DROP 40;"},
    {"STATIC n := 0",
     "PUSHDATA;LDV @N;TOSTKA;PUSH0 2;CALL CMD_STATIC;DROP 12;"},
    {"STORE 0 TO a, b",
     "LDV @B;TOSTKA;LDV @A;TOSTKA;PUSHD #0;PUSH0 3;CALL CMD_STORE;DROP 16;"},
    {"SUM a TO x",
     "PUSHDATA;LDV @X;TOSTKA;PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD \"A\";PUSHD \"\";PUSH0 6151;PUSHV CMD_SUM;CALLST KXPSDVECALL;DROP 32;"},
    {"TOTAL ON key TO out",
     "PUSHD \"\";PUSHD \"A\";PUSHD \"out\";PUSHD \"\";PUSH0 4294967295;PUSH0 4294967295;PUSHDATA;PUSH0 1543;PUSHV CMD_TOTAL;CALLST KXPSDVECALL;DROP 32;"},
    {"TRANSLATE \"a\" TO \"b\"",
     "PUSHD \"b\";PUSHD \"a\";CALL CMD_TRAN;DROP 8;"},
    {"TYPE readme.txt",
     "PUSHD \"\";PUSHD #0;PUSHD #0;PUSHD \"readme.txt\";CALL CMD_TYPE;DROP 16;"},
    {"UNLOCK ALL",
     "PUSHD \"\";PUSHD \"A\";CALL CMD_UNLOCK;DROP 8;"},
    {"UPDATE ON key FROM b REPLACE x WITH b->x",
     "PUSHDATA;LDV @X;TOSTKA;PUSH0 0;PUSHD \"b\";PUSHD \"\";PUSHDATA;PUSH0 2054;PUSHV CMD_UPDATE;CALLST KXPSDVECALL;DROP 28;"},
    {"USE cust",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD #0;PUSHD #0;PUSHD \"\";PUSHD \"\";PUSHD \"cust\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;"},
    {"WAIT \"Press\" TO k",
     "PUSHD \"\";LDV @K;TOSTKA;PUSHD \"Press\";PUSHV CMD_WAIT_;CALLST KXPSDVECALL;DROP 12;"},
    {"ZAP",
     "CALL CMD_ZAP;DROP 0;"},
};

// The position of a row is part of the check: row i has to choose template i. A template added to
// the set therefore needs its row at the same place, or the later rows fail too. Rows with an
// empty listing, such as SET CARRY ON, still prove that the statement is accepted and finds its
// own template while emitting no code.
TEST(Templates, EveryTemplateOnce) {
    const std::size_t n = sizeof kEveryTemplate / sizeof kEveryTemplate[0];
    // A template without a row stops the test here, before rows and templates are compared out of
    // step.
    ASSERT_EQ(n, normal_template_set().template_count);
    for (std::size_t i = 0; i < n; ++i) {
        const ListingCase& c = kEveryTemplate[i];
        SCOPED_TRACE(c.statement);
        const Compiled r = compile_text(std::string(c.statement) + "\n");
        EXPECT_EQ(r.messages, "");
        // Guards the access to chosen[0] below, and would also catch a statement that was taken
        // for two commands.
        ASSERT_EQ(r.chosen.size(), 1u);
        EXPECT_EQ(r.chosen[0], static_cast<int>(i));
        EXPECT_EQ(joined(r.listing), c.listing);
    }
}

// Forms that choose between routines, clause orders, defaults and the scope pair.
const ListingCase kForms[] = {
    {"@ 2, 3",
     "PUSHD \"\";PUSH1 3;PUSH1 2;PUSH0 771;CALL CMD_CLELIN;DROP 16;"},
    {"@ 2, 3 SAY x COLOR \"r\"",
     "PUSHD \"r\";PUSHD \"\";LDV @X;TOSTK;PUSH1 3;PUSH1 2;PUSH0 773;CALL CMD_SAY;DROP 24;POPSTK 1;"},
    {"@ 1, 1, 5, 5 BOX",
     "PUSHD \"\";PUSHD \"S\";PUSH1 5;PUSH1 5;PUSH1 1;PUSH1 1;PUSH0 3846;CALL CMD_BOX;DROP 28;"},
    {"@ 1, 1, 5, 5 BOX \"+-+|+-+|\" COLOR \"w\"",
     "PUSHD \"w\";PUSHD \"+-+|+-+|\";PUSH1 5;PUSH1 5;PUSH1 1;PUSH1 1;PUSH0 3846;CALL CMD_BOX;DROP 28;"},
    {"@ 1, 1 TO 5, 5 DOUBLE",
     "PUSHD \"\";PUSHD \"D\";PUSH1 5;PUSH1 5;PUSH1 1;PUSH1 1;PUSH0 3846;CALL CMD_BOX;DROP 28;"},
    {"@ 1, 1 TO 5, 5 PANEL",
     "PUSHD \"\";PUSHD \"P\";PUSH1 5;PUSH1 5;PUSH1 1;PUSH1 1;PUSH0 3846;CALL CMD_BOX;DROP 28;"},
    {"@ 1, 1 CLEAR",
     "PUSHD \"\";PUSHD k9;PUSHD k9;PUSH1 1;PUSH1 1;PUSH0 773;CALL CMD_CLETO;DROP 24;"},
    {"@ 1, 1 CLEAR TO 4, 4",
     "PUSHD \"\";PUSH1 4;PUSH1 4;PUSH1 1;PUSH1 1;PUSH0 3845;CALL CMD_CLETO;DROP 24;"},
    {"@ 1, 1 FILL TO 4, 4 COLOR \"r\"",
     "PUSHD \"r\";PUSH1 4;PUSH1 4;PUSH1 1;PUSH1 1;PUSH0 3845;CALL CMD_FILL;DROP 24;"},
    {"@ 1, 1 COLOR \"w\"",
     "PUSHD \"w\";PUSH1 1;PUSH1 1;PUSH0 771;CALL CMD_CLELIN;DROP 16;"},
    {"@ 5, 5 GET n",
     "PUSH0 0;PUSHD \"\";PUSHD \"\";LDV @N;TOSTKA;PUSH1 5;PUSH1 5;PUSH0 8966;PUSHV CMD_GET;CALLST KXPSDVECALL;DROP 28;"},
    {"@ 5, 5 GET n RANGE 1, 9",
     "PUSH0 0;PUSHD \"\";PUSHD \"\";LDV @N;TOSTKA;PUSH1 5;PUSH1 5;PUSH0 8966;PUSHV CMD_GET;CALLST KXPSDVECALL;DROP 28;PUSHDATA;PUSHDATA;PUSH0 4294967295;PUSH0 259;PUSHV CMD_GETV;CALLST KXPSDVECALL;DROP 16;"},
    {"@ 5, 5 GET n WHEN a VALID b",
     "PUSH0 0;PUSHD \"\";PUSHD \"\";LDV @N;TOSTKA;PUSH1 5;PUSH1 5;PUSH0 8966;PUSHV CMD_GET;CALLST KXPSDVECALL;DROP 28;PUSHDATA;PUSHDATA;PUSH0 2;PUSHV CMD_GETV;CALLST KXPSDVECALL;DROP 12;"},
    {"@ 1, 2 SAY \"a\" GET v VALID v > 0",
     "PUSH0 0;PUSHD \"\";PUSHD \"\";LDV @V;TOSTKA;PUSHD \"a\";PUSH1 2;PUSH1 1;PUSH0 17159;PUSHV CMD_SAYGET;CALLST KXPSDVECALL;DROP 32;PUSHDATA;PUSH0 4294967295;PUSH0 258;PUSHV CMD_GETV;CALLST KXPSDVECALL;DROP 12;"},
    {"@ 1, 2 PROMPT \"x\" MESSAGE \"m\"",
     "PUSHD \"\";PUSHD k9;PUSHD \"m\";PUSHD \"x\";PUSH1 2;PUSH1 1;PUSH0 774;CALL CMD_PRPT;DROP 28;"},
    {"CLEAR",
     "PUSHD \"\";PUSH0 0;CALL CMD_CLEAR;DROP 8;"},
    {"CLEAR GETS",
     "PUSH0 0;PUSH0 0;CALL CMD_CLEGET;DROP 8;"},
    {"CLEAR GETS LOCAL",
     "PUSH0 0;PUSH0 1;CALL CMD_CLEGET;DROP 8;"},
    {"CLEAR TYPEAHEAD",
     "CALL KLR_CLRKEYB;DROP 0;"},
    {"CLEAR ALL",
     "PUSH0 0;CALL CMD_CLEMEM;DROP 4;"},
    {"CLEAR MEMORY",
     "PUSH0 1;CALL CMD_CLEMEM;DROP 4;"},
    {"CLEAR COLOR \"w\"",
     "PUSHD \"w\";PUSH0 0;CALL CMD_CLEAR;DROP 8;"},
    {"PRINT 1, 2, 3, 4, 5, 6, 7, 8, 9, 10",
     "PUSHD #10;PUSHD #9;PUSHD #8;PUSHD #7;PUSHD #6;PUSHD #5;PUSHD #4;PUSHD #3;PUSHD #2;PUSHD #1;PUSH0 10;CALL CMDO_PRIN;DROP 44;"},
    {"? a, b PICTURE \"99\"",
     "PUSHD \"\";PUSHD k9;PUSHD \"99\";LDV @A;TOSTK;PUSH0 4;CALL CMD_PRIN;DROP 20;PUSHD \"\";PUSHD k9;PUSHD \"99\";LDV @B;TOSTK;PUSH0 4;CALL CMD_PRIN;DROP 20;POPSTK 2;"},
    {"? a NOLINEFEED",
     "LDV @A;TOSTK;PUSH0 1;CALL CMDO_PPRI;DROP 8;POPSTK 1;"},
    {"? a NOLINEFEED COLUMN 5",
     "PUSHD \"\";PUSH1 5;PUSHD \"\";LDV @A;TOSTK;PUSH0 1028;CALL CMD_PPRI;DROP 20;POPSTK 1;"},
    {"SET NEAR ON",
     set_switch(SET_SOFTSEEK, 1)},
    {"SET SOFTSEEK ON",
     set_switch(SET_SOFTSEEK, 1)},
    {"SET TALK OFF",
     ""},
    {"SET CENTURY (lOn)",
     push_set(SET_CENTURY) + ";LDV @LON;TOSTK;PUSH0 514;CALL CMD_SET;DROP 12;POPSTK 1;"},
    {"SET PRINTER TO out",
     "PUSHD \"out\";CALL CMD_STPRN;DROP 4;"},
    {"SET DECIMALS TO",
     "PUSH0 0;CALL CMD_STDEC;DROP 4;"},
    {"USE",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD #0;PUSHD #0;PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;"},
    {"USE cust INDEX a, b NEW ORDER 2",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD #0;PUSHD #0;PUSHD \"\";PUSHD \"N\";PUSHD \"cust\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;PUSH0 4294967295;PUSH0 4294967295;PUSH0 0;PUSHD \"\";PUSHD \"a\";PUSHV CMD_INDUSE;CALLST KXPSDVECALL;DROP 20;PUSH0 4294967295;PUSH0 4294967295;PUSH0 0;PUSHD \"\";PUSHD \"b\";PUSHV CMD_INDUSE;CALLST KXPSDVECALL;DROP 20;PUSHD \"\";PUSHD \"2\";PUSHV CMD_STORD;CALLST KXPSDVECALL;DROP 8;PUSHD \"\";PUSHD \"T\";PUSHV CMD_GOTO;CALLST KXPSDVECALL;DROP 8;"},
    {"USE cust INDEX a KEY k UNIQUE, b EXCLUSIVE",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD #1;PUSHD #0;PUSHD \"\";PUSHD \"\";PUSHD \"cust\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;PUSH0 4294967295;PUSHDATA;PUSH0 1;PUSHD \"\";PUSHD \"a\";PUSHV CMD_INDUSE;CALLST KXPSDVECALL;DROP 20;PUSH0 4294967295;PUSH0 4294967295;PUSH0 0;PUSHD \"\";PUSHD \"b\";PUSHV CMD_INDUSE;CALLST KXPSDVECALL;DROP 20;"},
    {"USE IN 3",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD #0;PUSHD #0;PUSHD \"\";PUSHD #3;PUSHD \"\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;"},
    {"USE \"c:\\data\\cust\" ALIAS c SHARED",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"S\";PUSHD #0;PUSHD \"c\";PUSHD \"\";PUSHD \"c:\\data\\cust\";PUSHV CMD_USE;CALLST KXPSDVECALL;DROP 32;"},
    {"COPY TO x WHILE a FOR b",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"R\";PUSHDATA;PUSHDATA;PUSHD \"x\";PUSH0 8;PUSHV CMD_COPYTO;CALLST KXPSDVECALL;DROP 36;"},
    {"COPY TO x FOR b WHILE a",
     "PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHD \"R\";PUSHDATA;PUSHDATA;PUSHD \"x\";PUSH0 8;PUSHV CMD_COPYTO;CALLST KXPSDVECALL;DROP 36;"},
    {"GO BOTTOM IN 2",
     "PUSHD #2;PUSHD \"B\";PUSHV CMD_GOTO;CALLST KXPSDVECALL;DROP 8;"},
    {"SKIP IN 2",
     "PUSHD #2;PUSHD k9;PUSH0 2;PUSHV CMD_SKIP;CALLST KXPSDVECALL;DROP 12;"},
    {"SKIP -1 ALIAS cust",
     "PUSHD \"cust\";PUSHD k3;PUSH0 2;PUSHV CMD_SKIP;CALLST KXPSDVECALL;DROP 12;"},
    {"SELECT cust",
     "PUSHD \"cust\";CALL CMD_SELECT;DROP 4;"},
    {"SELECT (n)",
     "LDV @N;TOSTK;CALL CMD_SELECT;DROP 4;POPSTK 1;"},
    {"DECLARE a[3], b[4]",
     "LDV k15;TOSTKA;CALL ALLOC_ARR;DROP 4;LDV k15;TOSTKA;CALL ALLOC_ARR;DROP 4;"},
    {"LOCAL x := 1, y",
     "PUSHDATA;LDV @X;TOSTKA;PUSH0 2;CALL CMD_LOCAL;DROP 12;PUSH0 4294967295;LDV @Y;TOSTKA;PUSH0 514;CALL CMD_LOCAL;DROP 12;"},
    {"STATIC s",
     "PUSH0 4294967295;LDV @S;TOSTKA;PUSH0 514;CALL CMD_STATIC;DROP 12;"},
    {"PRIVATE a, b := 2",
     "PUSH0 4294967295;LDV @A;TOSTKA;PUSH0 514;CALL CMD_PRIVATE;DROP 12;PUSHDATA;LDV @B;TOSTKA;PUSH0 2;CALL CMD_PRIVATE;DROP 12;"},
    {"READ FUNCTION f()",
     "REFD F;PUSH0 0;PUSH0 0;PUSH0 0;PUSHV CMD_READ;CALLST KXPSDVECALL;DROP 16;"},
    {"REPLACE a WITH 1 b WITH 2",
     "PUSHDATA;LDV @B;TOSTKA;PUSHDATA;LDV @A;TOSTKA;PUSH0 4;PUSHV CMD_REPL_S;CALLST KXPSDVECALL;DROP 20;"},
    {"REPLACE a WITH 1 NEXT 3",
     "PUSHDATA;LDV @A;TOSTKA;PUSH0 4294967295;PUSH0 4294967295;PUSH1 3;PUSHD \"N\";PUSH0 3590;PUSHV CMD_REPL_X;CALLST KXPSDVECALL;DROP 28;"},
    {"REPLACE a WITH 1 RECORD",
     "PUSHDATA;LDV @A;TOSTKA;PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD \"E\";PUSH0 3078;PUSHV CMD_REPL_X;CALLST KXPSDVECALL;DROP 28;"},
    {"DELETE FILE x.dbf",
     "PUSHD \"x.dbf\";CALL CMD_DELEFILE;DROP 4;"},
    {"DELETE",
     "PUSH0 4294967295;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSHD \"\";PUSHV CMD_DELETE;CALLST KXPSDVECALL;DROP 20;"},
    {"RECALL REST WHILE a",
     "PUSHDATA;PUSH0 4294967295;PUSHD \"\";PUSHD \"\";PUSHD \"R\";PUSHV CMD_RECALL;CALLST KXPSDVECALL;DROP 20;"},
    {"SET DELE ON",
     set_switch(SET_DELETED, 1)},
    {"SET INDEX TO a, b",
     "PUSHD \"\";PUSHD \"a, b\";PUSHV CMD_STIND;CALLST KXPSDVECALL;DROP 8;"},
    // The file list runs to the end of the line, or to the IN clause behind it.
    {"SET INDEX TO a, b IN x",
     "PUSHD \"x\";PUSHD \"a, b\";PUSHV CMD_STIND;CALLST KXPSDVECALL;DROP 8;"},
    {"SET INDEX TO a IN 2",
     "PUSHD #2;PUSHD \"a\";PUSHV CMD_STIND;CALLST KXPSDVECALL;DROP 8;"},
    {"SET ORDER TO TAG name IN 2",
     "PUSHD #2;PUSHD \"name\";PUSHV CMD_STORD;CALLST KXPSDVECALL;DROP 8;"},
    {"SET DEVICE TO FILE out.txt",
     "PUSHD \"out.txt\";PUSHD \"F\";CALL CMD_STDEV;DROP 8;"},
    {"SET RELATION TO k1 INTO b, k2 INTO c ADDITIVE",
     "PUSHD \"c\";PUSHDATA;PUSHD \"b\";PUSHDATA;PUSH0 1;PUSHD \"\";PUSH0 518;PUSHV CMD_STREL;CALLST KXPSDVECALL;DROP 28;"},
    {"SORT TO out ON a /D, b /C FOR x",
     "PUSHD #1;PUSHD #0;LDV @B;TOSTKA;PUSHD #0;PUSHD #1;LDV @A;TOSTKA;PUSHD \"\";PUSHD \"out\";PUSHD \"\";PUSHD \"\";PUSHDATA;PUSH0 4294967295;PUSH0 268;PUSHV CMD_SORT;CALLST KXPSDVECALL;DROP 52;"},
    {"SAVE SCREEN TO s",
     "LDV @S;TOSTKA;CALL CMD_SAVES;DROP 4;"},
    {"CLOSE INDEX",
     "PUSHD \"\";PUSHD \"I\";CALL CMD_CLOSE;DROP 8;"},
    {"CLOSE cust",
     "PUSHD \"cust\";PUSHD \"\";CALL CMD_CLOSE;DROP 8;"},
};

// Unlike EveryTemplateOnce this does not look at template numbers, since many rows share a
// template. Some statements expand into several calls: USE with two indexes, NEW and ORDER calls
// CMD_USE, twice CMD_INDUSE, then CMD_STORD and CMD_GOTO. In "? a, b PICTURE" each value has its
// own call, and one POPSTK 2 at the end releases both loaded values.
TEST(Templates, Forms) {
    for (const ListingCase& c : kForms) {
        SCOPED_TRACE(c.statement);
        const Compiled r = compile_text(std::string(c.statement) + "\n");
        EXPECT_EQ(r.messages, "");
        EXPECT_EQ(joined(r.listing), c.listing);
    }
}

TEST(Templates, ClauseOrderDoesNotMatter) {
    // Two spellings that have to compile to the same code. The last pair differs in its command
    // word and not in its clauses: NEAR and SOFTSEEK set the same byte.
    const struct {
        const char* a;
        const char* b;
    } pairs[] = {
        {"COPY TO x WHILE a FOR b", "COPY TO x FOR b WHILE a"},
        {"USE c ALIAS k NEW EXCLUSIVE", "USE c EXCLUSIVE NEW ALIAS k"},
        {"ACCEPT TO v COLOR \"w\" PICTURE \"X\"", "ACCEPT TO v PICTURE \"X\" COLOR \"w\""},
        {"LIST a FOR b WHILE c NEXT 4", "LIST a NEXT 4 WHILE c FOR b"},
        {"SET NEAR ON", "SET SOFTSEEK ON"},
    };
    for (const auto& p : pairs) {
        SCOPED_TRACE(p.a);
        // Compiling b reuses the builder and the unit of a, which is harmless because a.listing is
        // a string of its own.
        const Compiled a = compile_text(std::string(p.a) + "\n");
        const Compiled b = compile_text(std::string(p.b) + "\n");
        EXPECT_EQ(a.messages, "");
        EXPECT_EQ(a.listing, b.listing);
    }
}

// Raw words: a bare name is its own text in compatibility mode and a variable under
// -EXTENDED; a quoted name or a parenthesised expression is the same in both.
TEST(Templates, RawWordsFollowTheMode) {
    // Pairs of rows with the same statement show what the mode changes: USE cust pushes the text
    // "cust" in compatibility mode and loads the variable CUST without it, while SELECT 7 is the
    // number 7 in both.
    const struct {
        const char* statement;
        bool compatibility;
        // Searched for anywhere in the joined listing, so the pushes of the other operands need
        // not be spelled out.
        const char* first_push;
    } cases[] = {
        {"USE cust", true, "PUSHD \"cust\""},
        {"USE cust", false, "LDV @CUST"},
        {"USE \"cust\"", true, "PUSHD \"cust\""},
        {"USE \"cust\"", false, "PUSHD \"cust\""},
        {"USE (cName)", true, "LDV @CNAME"},
        {"ERASE c:\\tmp\\x.txt", true, "PUSHD \"c:\\tmp\\x.txt\""},
        {"SET PATH TO a, b; c", true, "PUSHD \"a, b; c\""},
        {"SELECT 7", true, "PUSHD #7"},
        {"SELECT 7", false, "PUSHD #7"},
        {"SELECT cust", false, "LDV @CUST"},
        {"SET DATE TO &cFmt", true, "LDCX \"&cFmt\";CALL EXPNDSTRMC_KXRPN"},
        // File names that begin as a path does: from the root, from the current directory.
        {"USE /data/cust", true, "PUSHD \"/data/cust\""},
        {"USE \\data\\cust", true, "PUSHD \"\\data\\cust\""},
        {"USE ../x ALIAS y", true, "PUSHD \"../x\""},
        {"USE ./x", true, "PUSHD \"./x\""},
        {"SET PATH TO /data", true, "PUSHD \"/data\""},
        {"SORT TO /tmp/s ON a /D", true, "PUSHD \"/tmp/s\""},
        {"COPY TO ../o FOR .T.", true, "PUSHD \"../o\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + (c.compatibility ? "" : " -EXTENDED"));
        // Passing the mode per row matters because it decides both how a bare name is read and
        // which lookup resolves the routine.
        const Compiled r = compile_text(std::string(c.statement) + "\n", c.compatibility);
        EXPECT_EQ(r.messages, "");
        const std::string l = joined(r.listing);
        // The file (or the only value) is the last one pushed before the call's own words.
        EXPECT_NE(l.find(c.first_push), std::string::npos) << l;
    }
    // The compatibility variants are called only in compatibility mode.
    EXPECT_EQ(calls_of(compile_text("SET DATE TO ansi\n", true).listing), "CMD_STDAT_ ");
    // The same statement without compatibility goes through the lambda in compile_text, which
    // keeps the template's own name and adds no underscore.
    EXPECT_EQ(calls_of(compile_text("SET DATE TO ansi\n", false).listing), "CMD_STDAT ");
}

// The message text is compared whole, so an additional message fails the row as much as a missing
// one.
struct ErrorCase {
    const char* name;
    std::string source;
    const char* messages;   // "L<line> E<number>[: text]" per message
    // Written as calls_of returns it, with a blank after each name. The sources end in a good
    // statement, often QUIT, or have one in between, and its routine appearing here shows that
    // compiling went on.
    const char* calls;      // the routines that the statements around them still call
};

// Malformed commands: the message, on the statement's line, and compiling goes on with the
// next statement.
const std::vector<ErrorCase>& error_cases() {
    // Built on the first call and kept. A refused statement normally leaves no call behind, but
    // list_element_missing keeps ALLOC_ARR because its first element was complete. In
    // continued_line the number is 2, the physical line on which the stray sign stands, and not
    // the line where the statement began. string_expected has no message at all: SET COLOR TO with
    // nothing behind it is accepted.
    static const std::vector<ErrorCase> cases = {
        {"unknown_set_word", "SET FOO ON\nQUIT\n", "L1 E1002: FOO\n", "CMD_QUIT "},
        {"eleven_print_values", "? 1,2,3,4,5,6,7,8,9,10,11\nQUIT\n", "L1 E1002: ,\n", "CMD_QUIT "},
        {"local_with_equals", "LOCAL x = 5\nQUIT\n", "L1 E1002: =\n", "CMD_QUIT "},
        {"extra_characters", "EJECT 1 2\nQUIT\n", "L1 E1002: 2\n", "CMD_QUIT "},
        {"stray_operator", "SKIP 1 )\nQUIT\n", "L1 E1002: )\n", "CMD_QUIT "},
        {"redundant_clause", "COPY TO x FOR a FOR b\nQUIT\n", "L1 E2001: FOR\n", "CMD_QUIT "},
        {"redundant_word", "READ SAVE SAVE\nQUIT\n", "L1 E2001: SAVE\n", "CMD_QUIT "},
        {"switch_without_value", "SET CENTURY\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"required_clause_missing", "ACCEPT \"x\"\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"alternative_missing", "GO\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"group_not_finished", "@ 1, 2, 3\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"parameter_without_default", "COUNT FOR a\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"to_without_target", "STORE 1 TO\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"function_expected", "READ FUNCTION 3\nQUIT\n", "L1 E2007\n", "CMD_QUIT "},
        {"no_parameters_passed", "READ FUNCTION f(1)\nQUIT\n", "L1 E2008\n", "CMD_QUIT "},
        {"call_not_closed", "READ FUNCTION f(\nQUIT\n", "L1 E3102\n", "CMD_QUIT "},
        {"variable_expected", "STORE 1 TO 5\nQUIT\n", "L1 E2004\n", "CMD_QUIT "},
        {"string_expected", "SET COLOR TO\nQUIT\n", "", "CMD_STCOR CMD_QUIT "},
        {"bad_expression", "SEEK 1 +\nQUIT\n", "L1 E6012: \n", "CMD_QUIT "},
        {"area_number_too_big", "SELECT 256\nQUIT\n", "L1 E1002: 256\n", "CMD_QUIT "},
        {"form_word_unknown", "APPEND WITH x\nQUIT\n", "L1 E1002: WITH\n", "CMD_QUIT "},
        {"line_numbers", "QUIT\nSET FOO\n\n? 1,\nSKIP\nGO\n", "L2 E1002: FOO\nL4 E2011\nL6 E2011\n",
         "CMD_QUIT CMD_SKIP "},
        {"continued_line", "SKIP ;\n 1 )\nQUIT\n", "L2 E1002: )\n", "CMD_QUIT "},
        {"list_element_missing", "DECLARE a[1], \nQUIT\n", "L1 E2011\n", "ALLOC_ARR CMD_QUIT "},
        // LOCATE and JOIN search for a condition: their FOR clause must be given.
        {"locate_without_for", "LOCATE NEXT 3\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
        {"join_without_for", "JOIN WITH b TO c FIELDS x\nQUIT\n", "L1 E2011\n", "CMD_QUIT "},
    };
    return cases;
}

// Checks the two halves of recovery together: the message with its line, and the calls that
// remain. A parser that skipped too far would lose CMD_QUIT, one that stopped too early would add
// a second message.
TEST(Templates, MalformedCommands) {
    for (const ErrorCase& c : error_cases()) {
        SCOPED_TRACE(c.name);
        const Compiled r = compile_text(c.source);
        EXPECT_EQ(r.messages, c.messages);
        EXPECT_EQ(calls_of(r.listing), c.calls);
    }
}

// A call holds at most 90 argument words, the most the runtime's gate hands a routine;
// one drop takes back 63 of them, so a call of more words is followed by a second drop.
// REPLACE takes its 40 pairs with a scope, WHILE and FOR (85 words) in one call, the
// arguments in source order.
TEST(Templates, CallsOfManyWordsTakeSeveralDrops) {
    // replace(2, "") gives "REPLACE f0 WITH 0, f1 WITH 1" and a QUIT line; the tail goes between
    // the last pair and the line end.
    auto replace = [](int pairs, const char* tail) {
        std::string s = "REPLACE";
        for (int i = 0; i < pairs; ++i) s += (i ? ", f" : " f") + std::to_string(i) + " WITH " + std::to_string(i);
        return s + tail + "\nQUIT\n";
    };
    const struct {
        // A pair takes two words and the descriptor one more, so 31 pairs make 63 words, just what
        // a single DROP 252 removes. 32 pairs make 65, leaving 2 words or 8 bytes for a second
        // drop. The longest tail adds four words, two for the scope and one each for WHILE and
        // FOR: 80 + 4 + 1 = 85, and 22 words or 88 bytes remain after the first drop.
        int pairs;
        const char* tail;
        const char* drops;
    } cases[] = {
        {31, "", "CALLST KXPSDVECALL;DROP 252;"},                          // 62 operands and the descriptor
        {32, "", "CALLST KXPSDVECALL;DROP 252;DROP 8;"},                   // 65 words
        {40, "", "CALLST KXPSDVECALL;DROP 252;DROP 72;"},                  // 81 words
        {40, " ALL FOR x WHILE y", "CALLST KXPSDVECALL;DROP 252;DROP 88;"},   // 85 words
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.pairs) + c.tail);
        const Compiled r = compile_text(replace(c.pairs, c.tail));
        EXPECT_EQ(r.messages, "");
        // The tail also decides the routine: with a scope or a condition it is CMD_REPL_X, without
        // them CMD_REPL_S. CMD_QUIT behind it shows that the long call did not upset the next
        // statement.
        EXPECT_EQ(calls_of(r.listing), std::string(c.tail[0] ? "CMD_REPL_X" : "CMD_REPL_S") + " CMD_QUIT ");
        EXPECT_NE(joined(r.listing).find(c.drops), std::string::npos) << joined(r.listing);
    }
    // The pairs arrive in source order: the first field is the last one pushed.
    const std::string l = joined(compile_text(replace(40, "")).listing);
    EXPECT_LT(l.find("LDV @F39"), l.find("LDV @F0;"));
    // The descriptor of 40 plain pairs is the bare count 80, since none of these operands is
    // immediate and no mark is added above the low byte.
    EXPECT_NE(l.find("PUSH0 80;"), std::string::npos);
}

// The parameters of one statement share a 40,960-byte value area: a parameter that does
// not fit in what is left is the front end's "expression too large", and compiling goes on.
TEST(Templates, ParameterAreaFull) {
    // keyboard(2, 3) gives KEYBOARD "kkk", "kkk" followed by a QUIT line.
    auto keyboard = [](int texts, int length) {
        std::string s = "KEYBOARD ";
        for (int i = 0; i < texts; ++i) s += (i ? ", \"" : "\"") + std::string(length, 'k') + "\"";
        return s + "\nQUIT\n";
    };
    // Twelve texts of 2,000 bytes are 24,000 and fit into the area; twenty of 2,500 are 50,000 and
    // cannot.
    EXPECT_EQ(compile_text(keyboard(12, 2000)).messages, "");
    Compiled r = compile_text(keyboard(20, 2500));
    // Front end code 200 as report_front numbers it. Only the first nine characters are compared,
    // because the text behind the colon is the token at which the parser gave up.
    EXPECT_EQ(r.messages.substr(0, 9), "L1 E6200:");
    // The refused KEYBOARD leaves no call at all, not even one with the texts that did fit.
    EXPECT_EQ(calls_of(r.listing), "CMD_QUIT ");
}

// Watches the effects that do not show in the emitted code, through the lists filled by the
// declare and event callbacks.
TEST(Templates, SpecialActions) {
    // LOCAL and STATIC declare their names; SET PROCEDURE reports each file for the tree
    // compile and emits nothing; RETURN ends the procedure.
    Compiled r = compile_text("LOCAL a, b := 1\nSTATIC c\nSET PROCEDURE TO lib\n");
    // The kind characters tell the two commands apart: "@" for LOCAL and "#" for STATIC. Names
    // arrive in upper case, in source order, and an initial value changes nothing about the entry.
    EXPECT_EQ(r.declared, (std::vector<std::string>{"@A", "@B", "#C"}));
    EXPECT_EQ(r.events, (std::vector<std::string>{"3:lib"}));
    // Two names in one LOCAL give two calls, and SET PROCEDURE adds none.
    EXPECT_EQ(calls_of(r.listing), "CMD_LOCAL CMD_LOCAL CMD_STATIC ");
    r = compile_text("RETURN\n");
    // Without a value there is nothing to hand over, so KLR_RETURN is not called and the return
    // instruction stands alone.
    EXPECT_EQ(joined(r.listing), "RET;");
    r = compile_text("READ FUNCTION myfunc\n");
    // The function's name is reported in upper case under code 6, here without the parentheses
    // that READ FUNCTION f() uses.
    EXPECT_EQ(r.events, (std::vector<std::string>{"6:MYFUNC"}));
    // PARAMETERS after a header with parameters is refused (fatal; the harness records it).
    r = compile_text("PARAMETERS a\n", true, false, true);
    EXPECT_EQ(r.messages.substr(0, 8), "L1 F1009");
}

TEST(Templates, DeclaredAgainKeepsThePlainName) {
    // The runtime decorates the name a declaration hands it; a name declared before is
    // handed over plain all the same, while other statements and a declared array's
    // subscripts use the qualified names.
    g_qualify = true;
    // g_qualify is a global that later tests see as well, so it is switched off directly after the
    // compilation, before a check can leave the test.
    const Compiled r = compile_text("LOCAL x, n\nLOCAL x\n? x\nSTATIC x\nLOCAL a[n]\n");
    g_qualify = false;
    // The list keeps both entries for the second X and the "#X" after it. qualified takes the
    // first match, which is why the checks below expect X under its "@" form and the "#" form
    // nowhere.
    EXPECT_EQ(r.declared, (std::vector<std::string>{"@X", "@N", "@X", "#X", "@A"}));
    const std::string l = joined(r.listing);
    // The first @ is the listing's mark for a name, the second belongs to the qualified name.
    // TOSTKA is how a declaration passes its variable, so the pair must not occur for X, whereas
    // the TOSTK of "? x" must have it.
    EXPECT_EQ(l.find("@@T:X;TOSTKA"), std::string::npos) << l;
    EXPECT_EQ(l.find("@#T:X"), std::string::npos) << l;
    EXPECT_NE(l.find("LDV @@T:X;TOSTK;"), std::string::npos) << l;
    // k15 is followed by the subscript of the array, and N was declared in the first statement, so
    // it appears qualified although it stands inside a declaration.
    EXPECT_NE(l.find("LDV k15;LDV @@T:N;"), std::string::npos) << l;
}

// The routines of the runtime's table (format/routines.def), by name.
std::set<std::string> runtime_routines() {
    std::set<std::string> names;
// Each row of the included file becomes one insert. Aliases are added too, so a template that
// calls a routine by its alias also passes.
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) names.insert(NAME);
#define VOK_ALIAS(ID, NAME) names.insert(NAME);
#include "format/routines.def"
    return names;
}

// What a new template row relies on, for both sets: every routine a template calls (and its
// compatibility variant NAME_ when it has one) is in the runtime's table, every clause word
// is a word of some template, the templates of one command word stand together and every
// command word has a template.
TEST(Templates, SetsHoldTogether) {
    // Reads the tables themselves and compiles no statement, so a mistake in a row is found even
    // if no listing covers it.
    const std::set<std::string> routines = runtime_routines();
    for (const TemplateSetSource* s : {&normal_template_set(), &vsp_template_set()}) {
        TemplateSet built;
        // Built into a local set, which lets both sets be examined in turn without selecting
        // either for compiling.
        build_template_set(*s, built);
        EXPECT_EQ(built.error, "");
        std::set<int> seen;
        std::set<std::uint32_t> clauses_used;
        for (std::size_t i = 0; i < built.templates.size(); ++i) {
            const CommandTemplate& t = built.templates[i];
            // True at the start of each run of templates with the same command. If insert then
            // finds the command already present, its templates are split: with commands 1, 1, 2, 1
            // the fourth template fails.
            if (i == 0 || built.templates[i - 1].command != t.command) {
                EXPECT_TRUE(seen.insert(t.command).second) << i;
            }
            clauses_used.insert(t.clauses.begin(), t.clauses.end());
        }
        // Both word lists hold one entry more than the words in use, hence the + 1. A command word
        // without a template, or a clause word that no template mentions, makes its list longer
        // and the sides unequal.
        EXPECT_EQ(seen.size() + 1, built.command_words.size());
        EXPECT_EQ(clauses_used.size() + 1, built.clause_words.size());
        for (const WordEntry& r : built.routine_names) {
            // Entries without a name are no routines and are passed over.
            if (!r.name) continue;
            EXPECT_TRUE(routines.count(r.name)) << r.name;
            // Bit 2 of the flags marks a routine that compatibility mode calls by its underscore
            // name, so that name has to be in the table as well.
            if (r.flags & 2) {
                EXPECT_TRUE(routines.count(std::string(r.name) + "_")) << r.name;
            }
        }
    }
}

// Every SET template that calls the switch routine pushes its byte by the name of its row
// in format/set_switches.def, never as a number; every switch row has its SET command, and
// the switch routine's form of it pushes the row's index. (What SET() then reports is
// checked by tests/lists/set_switches.sh, which runs the commands.)
TEST(Templates, SetSwitchesByName) {
    // Works on the template sources, as the compiled form no longer shows whether an index was
    // written by name or as a number.
    for (const TemplateSetSource* s : {&normal_template_set(), &vsp_template_set()}) {
        for (const TemplateSource* t : set_templates(*s)) {
            // The word before the current one. In the notation operands precede the call, so at
            // CALL:CMD_SET it is the operand pushed last, which must be the SET byte.
            std::string last;
            std::string code = t->code;
            std::size_t p = 0;
            while (p < code.size()) {
                std::size_t e = code.find(' ', p);
                if (e == std::string::npos) e = code.size();
                const std::string w = code.substr(p, e - p);
                if (w == "CALL:CMD_SET") {
                    EXPECT_EQ(last.rfind("#SET_", 0), 0u) << t->command << " " << t->syntax;
                }
                // Two blanks in a row give an empty word; it is not stored, or the operand before
                // it would be forgotten.
                if (!w.empty()) last = w;
                p = e + 1;
            }
        }
    }
    // Filled from the rows of the table, so a new switch is tried without a change here.
    const struct {
        const char* name;
        int index;
    } switches[] = {
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) {NAME, INDEX},
#include "format/set_switches.def"
    };
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.name);
        for (const char* value : {" ON", " OFF"}) {
            const Compiled r = compile_text(std::string("SET ") + sw.name + value + "\n");
            EXPECT_EQ(r.messages, "");
            const std::string l = joined(r.listing);
            // A switch may be served by a routine of its own, or by no code; for those it is
            // enough that the command compiles without a message. Where CMD_SET is called the
            // listing has to begin with the push of this row's index.
            if (l.find("CALL CMD_SET;") != std::string::npos) {
                EXPECT_EQ(l.rfind(push_set(sw.index) + ";", 0), 0u) << l;
            }
        }
    }
}

TEST(Templates, MalformedNotation) {
    // Malformed notation is refused with the template's number.
    const struct {
        // The three columns of a template row: the syntax with its numbered parameters, their
        // kinds and defaults, and the code that pushes operands and calls routines. Each case
        // below is broken in one of them.
        const char* syntax;
        const char* params;
        const char* code;
    } bad[] = {
        {"[ TO <0>", "0:1E", "E0 CALL:CMD_X"},          // group not closed
        {"TO <1>", "0:1E", "E0 CALL:CMD_X"},            // undefined parameter
        {"TO <0>", "0:1E", "E0 CALL:CMD_X/P"},          // marks unlike the routine's first call
        {"TO <0>", "0:1E", "E0 CALL:CMD_X/Q"},          // unknown mark
        {"TO <0>", "0:1E", "E0 #SET_NOSUCH CALL:CMD_X"}, // no such SET byte
        {"TO <0>", "0:15E", "E0 CALL:CMD_X"},           // unknown kind
        {"TO <0>", "0:1Q", "E0 CALL:CMD_X"},            // unknown default letter
        {"TO <0>", "0:1E", "E0 CALL:"},                 // no routine name
        {"TO <0>", "0:1E", "?FROM { E0 } CALL:CMD_X"},  // condition on no element
        {"TO <0>", "0:1E", "?TO { E0 CALL:CMD_X"},      // block not closed
        {"TO <0> )", "0:1E", "E0 CALL:CMD_X"},          // stray ")"
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.syntax + std::string(" / ") + b.code);
        // A well-formed template stands first and the bad one second, so the expected "Invalid
        // template: 2" shows both that the good row was accepted and that the number names the
        // right one.
        const TemplateSource src[] = {{"X", "TO <0>", "0:1E", "E0 CALL:CMD_X", false}, {"X", b.syntax, b.params, b.code, false}};
        const TemplateSetSource set{src, 2};
        TemplateSet built;
        build_template_set(set, built);
        EXPECT_EQ(built.error, "Invalid template: 2");
    }
}

TEST(Templates, VspSetLacksScreenCommands) {
    // Commands of the normal set that have no template here. Their first word is no command word,
    // so the message is about the statement as a whole and its prefix is enough for the
    // comparison.
    for (const char* s : {"ACCEPT TO x", "@ 1, 1 SAY 2", "BROWSE", "READ", "WAIT", "KEYBOARD \"a\""}) {
        SCOPED_TRACE(s);
        const Compiled r = compile_text(std::string(s) + "\n", true, true);
        EXPECT_EQ(r.messages.substr(0, 8), "L1 E1004");
    }
    // Forms that the set leaves out: SET and CLEAR have no such word; RESTORE and SAVE keep
    // only their file form, which then lacks its FROM or TO.
    const struct {
        // These commands exist in the smaller set, so the message comes from inside the template:
        // an unknown word is named, while a missing clause has no text.
        const char* statement;
        const char* message;
    } forms[] = {
        {"SET COLOR TO w", "L1 E1002: COLOR\n"},
        {"CLEAR SCREEN", "L1 E1002: SCREEN\n"},
        {"RESTORE SCREEN", "L1 E2011\n"},
        {"SAVE SCREEN", "L1 E2011\n"},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.statement);
        EXPECT_EQ(compile_text(std::string(f.statement) + "\n", true, true).messages, f.message);
    }
    // SET TOPCHARS compiles in this set too but calls nothing, whereas the normal set calls
    // CMD_STTPC for it.
    EXPECT_EQ(calls_of(compile_text("USE cust\nCLEAR ALL\nSET TOPCHARS TO x\n", true, true).listing),
              "CMD_USE CMD_CLEMEM ");
}


// ---- every form of every template held to its routines' words ----

// The words each routine of format/routines.def declares (null: none), by name.
struct RoutineRow {
    // Shared by a routine and its aliases, and the link that routine_row follows from one to the
    // other.
    const char* id;
    const char* name;
    // The pattern of argument words, or null if the row declares none; args then decides how a
    // call is judged.
    const char* words;
    // The ARGS column as text. The values compared are ALIAS, ARGDESC and OPERANDS.
    const char* args;
};
const RoutineRow kRoutineRows[] = {
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) {#ID, NAME, VOK_ROW_WORDS(ARGS), #ARGS},
#define VOK_ALIAS(ID, NAME) {#ID, NAME, nullptr, "ALIAS"},
#include "format/routines.def"
};
// Finds the row that describes a called name. An alias carries no words of its own, so a second
// pass looks for the row with the same id that is no alias. Null means that the table does not
// know the name, which the caller takes as a procedure.
const RoutineRow* routine_row(const std::string& name) {
    for (const RoutineRow& r : kRoutineRows) {
        if (name != r.name) continue;
        if (std::strcmp(r.args, "ALIAS") != 0) return &r;
        for (const RoutineRow& of : kRoutineRows)
            if (std::strcmp(of.id, r.id) == 0 && std::strcmp(of.args, "ALIAS") != 0) return &of;
    }
    return nullptr;
}

// Every call of a listing held to its routine's row: a routine whose words its callers
// arrange gets words its pattern spells (format/routine_words.h, the matcher the load check
// uses); a function gets a descriptor that counts and marks its words. "" when every call
// fits, else what does not.
std::string calls_that_do_not_fit(const std::string& listing) {
    struct Word {
        // The kind of word: 'v' an immediate value, 'n' the immediate 4294967295 that stands for
        // an omitted operand, 'p' an address, 'u' a PUSHDATA word, 'r' a REFD word.
        char letter;
        // Meaningful for the immediates alone; the descriptor is read from here.
        std::uint64_t value;
        std::string name;   // PUSHV: the routine it names
    };
    // The argument words as the listing pushes them, the last one at the back. No values are
    // computed, only the kinds are followed.
    std::vector<Word> stack;
    std::string faults;
    std::istringstream in(listing);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Judges one call. below is the number of words lying above the arguments: 0 for CALL and 1
    // for CALLST, where the routine itself was pushed last. words is the number of argument words,
    // and a call that claims more than the stack holds is reported before a word is touched.
    auto check = [&](const std::string& name, std::size_t below, std::size_t words) {
        if (words + below > stack.size()) return faults += name + ": more words than pushed\n", void();
        // Counts from the top, so word(0) is the word pushed last: the descriptor if there is one,
        // otherwise the first argument.
        auto word = [&](std::size_t i) -> const Word& { return stack[stack.size() - 1 - below - i]; };
        std::string letters;
        for (std::size_t i = 0; i < words; ++i) letters += word(i).letter;
        const RoutineRow* row = routine_row(name);
        const char* pattern = row ? row->words : nullptr;
        // A name of no row is a procedure's, which takes a descriptor as a function does.
        const bool function = !row || std::strcmp(row->args, "ARGDESC") == 0;
        // A descriptor counts the words after it and marks the immediate ones.
        bool fits = words >= 1 && word(0).letter != 'p' && (word(0).value & 0xFF) == words - 1;
        // Compares each mark with the kind of its word. For SKIP 2 the words are 258, 2 and an
        // address: 258 is 0x102, its low byte 2 equals the three words less one, the first word is
        // marked and immediate, the second neither. One disagreement ends the loop.
        for (std::size_t i = 1; fits && i < words; ++i)
            fits = argdesc_is_immediate(static_cast<VWord>(word(0).value), static_cast<unsigned>(i)) ==
                   (word(i).letter == 'v' || word(i).letter == 'n');
        // A pattern beginning with d demands a valid descriptor, and the letter is changed to 'd'
        // after that test has passed. Other patterns describe calls without one, so the result of
        // the descriptor test is dropped for them and the matcher alone decides. A function
        // without a pattern keeps the descriptor's verdict.
        if (pattern) {
            if (pattern[0] == 'd' && fits) letters[0] = 'd';
            fits = (pattern[0] != 'd' || fits) && words_fit(pattern, letters);
        } else if (!function) {
            // An operand function reads the address of each value.
            fits = row && std::strcmp(row->args, "OPERANDS") == 0 && letters.find_first_not_of('p') == std::string::npos;
        }
        // Collects the fault and goes on, so one listing can show several bad calls; the letters
        // let a reader see which word is off.
        if (!fits) faults += name + " [" + letters + "] does not fit " + (pattern ? pattern : row ? row->args : "a procedure") + "\n";
    };
    for (std::size_t k = 0; k < lines.size(); ++k) {
        std::istringstream l(lines[k]);
        std::string op, arg;
        l >> op;
        std::getline(l >> std::ws, arg);
        // A call's words are what the drops behind it take (more than 63 take two).
        std::size_t words = 0;
        // Calls themselves do not say how many words they take. Adding up the drops directly
        // behind gives it: DROP 252 and DROP 8 are 63 + 2 = 65 words.
        for (std::size_t d = k + 1; d < lines.size() && lines[d].rfind("DROP ", 0) == 0; ++d)
            words += std::stoul(lines[d].substr(5)) / 4;
        if (op == "PUSH0" || op == "PUSH1") {
            const std::uint64_t v = std::stoull(arg);
            // 4294967295 is 32 one bits, the word the templates push for an operand that was not
            // given. It counts as immediate like the others but has a letter of its own, so that a
            // pattern can allow or forbid it.
            stack.push_back({v == 0xFFFFFFFFu ? 'n' : 'v', v, ""});
        } else if (op == "PUSHV") {
            // The name is kept because the CALLST that follows has no routine in its own line.
            stack.push_back({'v', 0, arg});
        } else if (op == "PUSHD" || op == "TOSTK" || op == "TOSTKA" || op == "TOSTKX") {
            stack.push_back({'p', 0, ""});
        } else if (op == "PUSHDATA") {
            stack.push_back({'u', 0, ""});
        } else if (op == "REFD") {
            stack.push_back({'r', 0, ""});
        } else if (op == "DROP") {
            // Takes the words back after the call has been judged. More than were pushed means
            // that the simulated stack no longer mirrors the code, so the rest of the listing is
            // not looked at.
            const std::size_t n = std::stoul(arg) / 4;
            if (n > stack.size()) return faults + "a drop below the words pushed\n";
            stack.resize(stack.size() - n);
        } else if (op == "CALL") {
            check(arg, 0, words);
        } else if (op == "CALLST") {
            // The top word has to be one that PUSHV left; any other word has an empty name.
            if (stack.empty() || stack.back().name.empty()) return faults + "opcode 10 without its routine\n";
            check(stack.back().name, 1, words);
            // The routine's own word goes with the call, and the drops behind it count the
            // arguments alone.
            stack.pop_back();
        } else if (op.size() > 1 && op[0] == 'J') {
            // Following the pushes line by line holds only for straight code; behind a branch the
            // stack could differ by path. Instructions not named in this chain, such as LDV or
            // POPSTK, leave the simulated stack as it is.
            return faults + "a jump among a statement's pushes\n";
        }
    }
    return faults;
}

// A template's syntax as a tree: words, parameters, optional groups, alternatives. Every
// group has a number, and a form of the statement says which optional groups it gives
// and which alternative each choice takes (by default none, and the first).
struct SyntaxItem {
    // WORD uses word, PARAM uses param, and the two group kinds use group and parts; fields that
    // do not apply stay empty or -1.
    enum Kind { WORD, PARAM, OPTION, CHOICE } kind;
    std::string word;
    int param = -1;
    int group = -1;
    std::vector<std::vector<SyntaxItem>> parts;   // OPTION: one; CHOICE: the alternatives
};
using SyntaxSeq = std::vector<SyntaxItem>;
using Form = std::map<int, int>;   // group -> 1 given (OPTION) or the alternative (CHOICE)

// reach and width are indexed by group number and grow together, one entry for each group in the
// order in which the groups open.
struct SyntaxTree {
    SyntaxSeq seq;
    std::vector<Form> reach;   // per group: the choices of its enclosing groups that reach it
    std::vector<int> width;    // per group: 0 for an option, the alternatives of a choice
};

// Parses a sequence up to a closing sign or a "|", which is left for the caller to consume; i is
// shared by the whole recursion. For "( ON | OFF ) [ <0> ]" the result is a choice with number 0
// and width 2 and an option with number 1 and width 0, holding parameter 0. reach is the path of
// choices that leads to this sequence.
SyntaxSeq parse_syntax(const std::vector<std::string>& t, std::size_t& i, SyntaxTree& tree, const Form& reach) {
    SyntaxSeq seq;
    while (i < t.size() && t[i] != "]" && t[i] != "|" && t[i] != ")") {
        const std::string& w = t[i];
        if (w == "[" || w == "(") {
            // The next free number is the present length of reach, so the entry has to be added
            // before nested groups are parsed and take numbers of their own.
            SyntaxItem item{w == "[" ? SyntaxItem::OPTION : SyntaxItem::CHOICE, "", -1, static_cast<int>(tree.reach.size()), {}};
            tree.reach.push_back(reach);
            tree.width.push_back(0);
            do {
                // The path for the nested sequence is the outer one plus this group's own choice.
                // The number of parts parsed so far is the index of the alternative about to
                // begin.
                Form inner = reach;
                inner[item.group] = w == "[" ? 1 : static_cast<int>(item.parts.size());
                // Steps over the opening sign on the first round and over a "|" on the later ones.
                ++i;
                item.parts.push_back(parse_syntax(t, i, tree, inner));
            } while (i < t.size() && t[i] == "|");
            // Known only after the last alternative. The entry is reached by number, because
            // nested groups have meanwhile been appended to the same vector.
            if (item.kind == SyntaxItem::CHOICE) tree.width[item.group] = static_cast<int>(item.parts.size());
            // Steps over the closing sign at which the inner sequence stopped.
            ++i;
            seq.push_back(std::move(item));
        } else if (w.size() > 2 && w.front() == '<' && w.back() == '>') {
            // stoi starts behind the "<" and stops at the ">", so "<12>" is parameter 12.
            seq.push_back({SyntaxItem::PARAM, "", std::stoi(w.substr(1)), -1, {}});
            ++i;
        } else {
            seq.push_back({SyntaxItem::WORD, w, -1, -1, {}});
            ++i;
        }
    }
    return seq;
}

// Writes the statement text for one form, with a blank before each piece so that it can be
// appended to the command word. Groups are resolved on the way down: a nested group that lies in
// an omitted option or an untaken alternative is not visited, whatever the form says about it.
void spell_form(const SyntaxSeq& seq, const Form& form, const std::function<std::string(int)>& value, std::string& out) {
    for (const SyntaxItem& item : seq) {
        if (item.kind == SyntaxItem::WORD) {
            out += " " + item.word;
        } else if (item.kind == SyntaxItem::PARAM) {
            out += " " + value(item.param);
        } else {
            const auto f = form.find(item.group);
            // -1 stands for an option that the form does not mention, which is then left out; a
            // choice that is not mentioned takes alternative 0, since one of them must be written.
            const int chosen = f == form.end() ? (item.kind == SyntaxItem::OPTION ? -1 : 0) : f->second;
            if (item.kind == SyntaxItem::OPTION && chosen == 1) spell_form(item.parts[0], form, value, out);
            if (item.kind == SyntaxItem::CHOICE) spell_form(item.parts[static_cast<std::size_t>(chosen)], form, value, out);
        }
    }
}

// The ways a parameter is written: a constant (a number where a number may stand, which a
// descriptor's template folds into an immediate), a name, a parenthesised expression, a
// macro.
enum ValueWay { AS_CONSTANT, AS_NAME, AS_PARENTHESES, AS_MACRO };
// Spells parameter n in one of the four ways. The number is part of the names, as in v3, f3 or
// &m3, so that the parameters of a statement remain distinct.
std::string parameter_text(int n, int kind, ValueWay way) {
    const std::string name = "v" + std::to_string(n);
    // The low four bits are the kind, the higher ones flags such as PK_RAW.
    const int k = kind & 0x0F;
    // The kinds for which a parenthesised expression is tried. The others stand for names, and
    // AS_PARENTHESES falls back to the plain name for them.
    const bool expression = k == PK_ANY || k == PK_ANY_FOLD || k == PK_CHAR || k == PK_NUM || k == PK_UNIT;
    // This kind and the next ones have one spelling for all four ways, so their statements are
    // compiled repeatedly with the same text in that place.
    if (k == PK_FUNC) return "f" + std::to_string(n);
    if (k == PK_STRING) return "\"s\"";
    if (k == PK_ARRAY || k == PK_ARRAY2) return name + "[3]";
    switch (way) {
    case AS_CONSTANT:
        if (k == PK_ANY || k == PK_ANY_FOLD || k == PK_NUM) return "2";
        // A raw parameter takes a bare word as its own text, so that is its constant; an ordinary
        // character value needs quotes.
        if (k == PK_CHAR) return (kind & PK_RAW) ? "word" + std::to_string(n) : "\"s\"";
        // A comparison keeps this kind an expression to be evaluated. What remains are names, for
        // which a constant would not be accepted.
        return k == PK_UNIT ? name + " > 1" : name;
    case AS_NAME: return name;
    case AS_PARENTHESES: return expression ? "(" + name + ")" : name;
    case AS_MACRO: return "&m" + std::to_string(n);
    }
    return name;
}

// The forms of a template: none of its optional groups; each group on its own with what
// reaches it (so every list from one element to its longest, every alternative of every
// choice); every group at once, with each alternative.
std::vector<Form> template_forms(const SyntaxTree& tree) {
    // Begins with the empty form. With an option as group 0 and an independent choice of two as
    // group 1 the list becomes: nothing, the option, the choice's first and second alternative,
    // then everything with the first and everything with the second, six forms in all. Trying each
    // group singly keeps the number near the sum of the alternatives and not their product.
    std::vector<Form> forms = {{}};
    int widest = 1;
    for (std::size_t g = 0; g < tree.reach.size(); ++g) {
        widest = std::max(widest, tree.width[g]);
        // An option given (1), or each alternative of a choice.
        for (int c = tree.width[g] == 0 ? 1 : 0; c < std::max(tree.width[g], 2); ++c) {
            // The enclosing groups have to be chosen as well, or spell_form would not come to this
            // group.
            Form f = tree.reach[g];
            f[static_cast<int>(g)] = c;
            forms.push_back(f);
        }
    }
    for (int c = 0; c < widest; ++c) {
        Form all;
        // Choices differ in width, so a smaller one stays at its last alternative while the widest
        // runs on: with c = 2 a choice of two takes 1.
        for (std::size_t g = 0; g < tree.reach.size(); ++g) all[static_cast<int>(g)] = tree.width[g] == 0 ? 1 : std::min(c, tree.width[g] - 1);
        forms.push_back(all);
    }
    return forms;
}

// The matcher: letters, choices, groups and counts; a count followed by a part of the same
// letters gives back what that part needs; the count of words alone.
TEST(TemplateWords, PatternsSpellTheirWords) {
    // The long pattern shows the giving back: behind p{0,15} it still needs five words, p, [pv]
    // and three p. In "dpnnpvppp" exactly five remain, so the counted part takes none; "dpnnppp"
    // has three left and fails.
    const struct {
        const char* pattern;
        const char* words;
        bool fits;
    } cases[] = {
        {"", "", true},           {"", "p", false},         {"pp", "pp", true},     {"pp", "pv", false},
        {"d[pv]?", "d", true},    {"d[pv]?", "dv", true},   {"d[pv]?", "dvv", false},
        {"d([pv]v)?", "dpv", true}, {"d([pv]v)?", "dp", false},
        {"d(pu)+", "dpupu", true}, {"d(pu)+", "dpup", false}, {"d(pu)+", "d", false},
        {"dp{0,10}", "d", true},  {"dp{0,10}", "dpppppppppp", true}, {"dp{0,10}", "dppppppppppp", false},
        {"dp[un][un]p{0,15}p[pv]ppp", "dpnnpvppp", true},   {"dp[un][un]p{0,15}p[pv]ppp", "dpnuppppppp", true},
        {"dp[un][un]p{0,15}p[pv]ppp", "dpnnppp", false},   {"p{2}[rn]", "ppn", true}, {"p{2}[rn]", "pppn", false},
        {"d(p(un)*)*", "dpununp", true}, {"d(p(un)*)*", "dpunu", false},
    };
    for (const auto& c : cases) EXPECT_EQ(words_fit(c.pattern, c.words), c.fits) << c.pattern << " " << c.words;
    EXPECT_FALSE(words_fit("p", "."));   // a word of no kind fits nothing
    // Counts alone, without letters: d(pu)+ spells 1 + 2 words per round, so 3 and 5 are possible
    // and 4 is not.
    EXPECT_TRUE(words_count_fits("d(pu)+", 5));
    EXPECT_FALSE(words_count_fits("d(pu)+", 4));
    EXPECT_TRUE(words_count_fits("pp", 2));
    EXPECT_FALSE(words_count_fits("", 1));
}

// Every form of every template of both sets, with every way of writing its parameters, in
// compatibility mode and (for the normal set) without it: each statement that compiles
// hands every routine it calls the words the routine's row declares.
TEST(TemplateWords, EveryFormFitsItsRoutines) {
    struct SetRun {
        // The smaller set runs in compatibility mode alone, the normal one in both modes.
        const TemplateSetSource* set;
        bool vsp;
        bool compatibility;
    } runs[] = {{&normal_template_set(), false, true}, {&normal_template_set(), false, false}, {&vsp_template_set(), true, true}};
    for (const SetRun& run : runs) {
        for (const TemplateSource* t : set_templates(*run.set)) {
            // Parameter number to kind, read from the params column. "0:1E" gives parameter 0 the
            // kind 1; the default letter behind it plays no part here. Behind a "+" come flags in
            // hexadecimal: "0:3+10" would be 3 with 0x10, or 0x13.
            std::map<int, int> kinds;
            std::istringstream defs(t->params);
            for (std::string d; defs >> d;) {
                const std::size_t colon = d.find(':');
                std::size_t used = 0;
                int kind = std::stoi(d.substr(colon + 1), &used);
                const std::string rest = d.substr(colon + 1 + used);
                if (!rest.empty() && rest[0] == '+') kind |= std::stoi(rest.substr(1), nullptr, 16);
                kinds[std::stoi(d.substr(0, colon))] = kind;
            }
            // Splitting at blanks is enough, as the notation sets brackets and bars apart from the
            // words around them.
            std::vector<std::string> tokens;
            std::istringstream syn(t->syntax);
            for (std::string w; syn >> w;) tokens.push_back(w);
            SyntaxTree tree;
            std::size_t i = 0;
            tree.seq = parse_syntax(tokens, i, tree, {});
            // Counts the statements that compiled, since the refused ones are skipped in silence
            // below.
            int compiled = 0;
            for (const Form& form : template_forms(tree)) {
                for (ValueWay way : {AS_CONSTANT, AS_NAME, AS_PARENTHESES, AS_MACRO}) {
                    // The spelled form is appended to the command word, and the lambda supplies
                    // each parameter in the way being tried, according to its kind.
                    std::string statement = t->command;
                    spell_form(tree.seq, form, [&](int n) { return parameter_text(n, kinds[n], way); }, statement);
                    const Compiled c = compile_text(statement + "\n", run.compatibility, run.vsp);
                    if (!c.messages.empty()) continue;   // a form the compiler refuses calls nothing
                    ++compiled;
                    const std::string faults = calls_that_do_not_fit(c.listing);
                    EXPECT_EQ(faults, "") << statement << (run.compatibility ? "" : " (-EXTENDED)")
                                          << (run.vsp ? " (VSP)" : "") << "\n" << joined(c.listing);
                }
            }
            // Without this a template whose forms were all refused would pass although none of its
            // calls had been examined.
            EXPECT_GT(compiled, 0) << t->command << " " << t->syntax;
        }
    }
}


// Every statement the statement compiler writes without a template (?, ??, RETURN, DO, a
// header's parameters, and the calls of expressions: arrays, code blocks, macros, aliased
// expressions, fields, discarded results), each in a procedure of its own, compiled by vok:
// every call hands its routine the words the routine's row declares.
TEST(TemplateWords, StatementsOutsideTheTemplatesFitTheirRoutines) {
    std::vector<std::string> statements;
    // Lists of no value up to ten for both print commands, with five ways of writing a value: 2 x
    // 5 x 11 = 110 statements.
    for (const char* print : {"?", "??"}) {
        for (const char* value : {"2", "v", "(v + 1)", "&m", "\"s\""}) {
            std::string list;
            for (int n = 0; n <= 10; ++n) {
                // Stored before the list grows, so the first round gives the bare command and the
                // last one ten values.
                statements.push_back(std::string(print) + list);
                list += (n ? ", " : " ") + std::string(value);
            }
        }
    }
    for (const char* s : {"RETURN v", "RETURN (v)", "RETURN &m", "RETURN 2", "DO sub", "DO sub WITH 1, v, @w, a[1]",
                          "DO (cName) WITH 1", "DO &m WITH \"x\"", "x := {1, v, \"s\"}", "x := {}", "x := {|a, b| a + b}",
                          "x := b->(v + 1)", "&m := 1", "x := &m", "x := &m.1", "LEN(v)",
                          "x := SUBSTR(v, 1, 2)", "x := f(1, v)", "EVAL({|| 1})", "x := v[1, 2]"})
        statements.push_back(s);
    // One procedure per statement, S0, S1 and so on, so that a bad call can be traced to its
    // statement through the index. H is added for the code that a header with parameters produces.
    std::string source;
    for (std::size_t i = 0; i < statements.size(); ++i) source += "PROCEDURE S" + std::to_string(i) + "\n" + statements[i] + "\n";
    source += "FUNCTION H(a, b)\nRETURN a\n";
    ScratchDir d;
    d.write("t.prg", source);
    const RunResult r = run_vok(d.dir(), "t.prg");
    // A statement that vok refuses ends the test here, with the compiler's output; there would be
    // no module to read.
    ASSERT_EQ(r.status, 0) << r.out;
    const Module m = read_module(d.path("t.vok"));
    ASSERT_EQ(m.result, 0);
    for (std::size_t i = 0; i < statements.size(); ++i) {
        // Fetches the listing of a single procedure. The same check as for the templates applies
        // to it, so both ways of emitting calls are held to one table.
        const std::string listing = m.code("S" + std::to_string(i));
        EXPECT_EQ(calls_that_do_not_fit(listing), "") << statements[i] << "\n" << listing;
    }
    EXPECT_EQ(calls_that_do_not_fit(m.code("H")), "") << m.code("H");
}

}  // namespace
}  // namespace vok::test
