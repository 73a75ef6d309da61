// The command templates: every statement that is not an assignment, a control structure
// or a declaration compiled elsewhere goes through a table of command templates. A
// template describes one command form (its clause words, its parameters, which of them
// are optional or alternatives) and carries a small code program that says which runtime
// routine to call with which arguments. The engine here is generic; the tables are data
// (compiler/template_tables.cpp), written in the notation of the command syntax and turned
// into element lists and code programs once, when a table set is first selected.
//
// The statement compiler calls compile_command for a statement whose first word is a
// command word. The engine reads the statement's tokens through the shared token stream,
// compiles each parameter into a parameter slot, then runs the code program, which emits
// the pushes and the routine calls through the shared emitter into the procedure image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/messages.h"
#include "frontend/scanner.h"

namespace vok {

// ---- capacities ---------------------------------------------------------------------------

inline constexpr int kParamSlots = 400;                 // ParamSlot entries
inline constexpr std::uint32_t kParamValueArea = 40960; // value area of the slots
inline constexpr std::uint32_t kParamMinFree = 400;     // less free: fatal 1003
inline constexpr int kClauseComma = 44;                 // clause index meaning a "," token

// ---- the data model -------------------------------------------------------------------------

// Parameter kinds (low four bits) and the compatibility-mode raw-word bits.
enum ParamKind : std::uint8_t {
    PK_ANY = 1,        // any expression, passed to the routine
    PK_ANY_FOLD = 2,   // the same, foldable into an immediate under the descriptor flag
    PK_CHAR = 3,       // character expression
    PK_NUM = 4,        // numeric expression, foldable
    PK_VARREF = 5,     // a variable reference
    PK_REPLACE = 6,    // a field or variable to be replaced
    PK_FUNC = 7,       // a function name (a routine reference)
    PK_STRING = 8,     // a quoted string as a text constant
    PK_ARRAY = 9,      // an array to declare
    PK_ARRAY2 = 10,
    PK_RECEIVE = 11,   // a variable to receive a value (TO targets, LOCAL and STATIC names)
    PK_RECEIVE2 = 12,
    PK_NAMEREF = 13,   // a name reference (GET variables)
    PK_UNIT = 14,      // an expression compiled as a code unit of its own
    PK_RAW = 0x40,     // raw word (a file or other name written without quotes)
    PK_RAW_COMMA = 0x20,  // raw word that may contain commas
    PK_RAW_LINE = 0x10,   // raw word running to the end of the line
    PK_AREA = 0x80,    // a name or a number from 0 to 255 (IN and ALIAS clauses)
};

struct ParamDef {
    std::uint8_t kind;   // ParamKind with its high bits
    char dflt;           // '0' '1' 'N' 'S' 'n' 'E'
};

// Syntax elements. Groups hold the index of their closing element; an alternative group's
// bars hold the index of the next bar or of the ")".
enum ElemType : std::uint8_t {
    EL_PARAM = '&', EL_CLAUSE = '.', EL_OPTION = '/', EL_COMMA = ',', EL_ASSIGN = '=',
    EL_OPT = '[', EL_OPT_END = ']', EL_ALT = '(', EL_BAR = '|', EL_ALT_END = ')', EL_END = '!',
};
struct SyntaxElem {
    std::uint8_t type;
    std::uint32_t arg;    // parameter number, clause index (in the template's list), option letter
    std::uint32_t link;   // see above
};

// Code program ops.
enum CodeOpKind : std::uint8_t {
    OPC_ARG = 1,      // emit one argument (sub-op below)
    OPC_UNLESS = 2,   // jump to `target` unless the condition's elements matched
    OPC_JUMP = 3,
    OPC_DESC = 5,     // the next routine call pushes an argument descriptor
    OPC_CALL = 6,     // call routine `value` (index in the routine-name table)
    OPC_ACTION = 7,   // special action `value` 1-6
    OPC_REPEAT = 10,  // the template repeats for a following list element
};
// Argument sub-ops.
enum ArgSubOp : std::uint8_t {
    ARG_INLINE = '&',  // the unit of a kind-14 parameter embedded inline
    ARG_VALUE = 'E',   // the value of a parameter
    ARG_TEXT = 'C',    // a text constant
    ARG_LOGICAL = 'L',
    ARG_IMM = 'N',     // an immediate
    ARG_NIL = 'n',
};
struct CodeOp {
    std::uint8_t op;
    std::uint8_t sub = 0;
    std::int32_t value = 0;     // parameter, routine index, action, immediate, logical, condition
    std::uint32_t target = 0;   // jump target (index in the program)
    const char* text = nullptr; // ARG_TEXT
};

// A condition of the code program: true when any of the elements matched (negated: none).
struct CodeCond {
    std::vector<std::uint32_t> elems;
    bool negate = false;
};

struct CommandTemplate {
    std::uint8_t command = 0;        // index in the command-word table
    bool descriptor = false;         // every routine call pushes an argument descriptor
    std::vector<ParamDef> params;
    std::vector<SyntaxElem> syntax;  // ends with EL_END
    std::vector<CodeOp> code;
    std::vector<std::uint32_t> clauses;  // clause-word indexes; element k means clauses[k]
    std::vector<WordEntry> clause_table;  // the same as a word table (the clause lookup)
    std::vector<CodeCond> conds;          // tested by OPC_UNLESS
    bool repeats = false;                 // the program holds OPC_REPEAT
    bool declares = false;                // the program declares LOCAL or STATIC names (actions 4, 5)
};

// A template as the tables write it: the command word, the syntax in the notation of the
// command reference (words are clause words, <n> parameter n, [ ] ( | ) groups, "," a
// comma, ":=" the colon-equals token, /X an option), the parameter definitions ("n:kind"
// with +40 +20 +10 +80 for the raw-word bits, then the default letter; "0:3S 1:11E"), the
// code program (E0 value of parameter 0, U0 its unit inline, "txt" a text, .T. .F. a
// logical, #n an immediate, #SET_ID the index of the SET byte SET_ID (format/
// set_switches.def), NIL, DESC, CALL:NAME, ACT:n, REPEAT, and ?X { ... } [ ELSE { ... } ]
// with X a clause word or <n>, several joined by "|", "!" before it negating). CALL:NAME/P
// marks a routine that runs p-code, CALL:NAME/C one with a compatibility variant (the
// routine NAME_ the compatibility mode calls), CALL:NAME/PC both; every call of a routine
// carries the same marks.
//
// A set's command words, clause words and routine names are those its templates use, in
// the order they first appear: a new command is its template row.
struct TemplateSource {
    const char* command;
    const char* syntax;
    const char* params;
    const char* code;
    bool descriptor;
    // In the VSP set: 'Y' the same, 'N' left out, 'R' replaced by the set's next
    // replacement form.
    char vsp = 'Y';
};

// One table set: the templates' sources.
struct TemplateSetSource {
    const TemplateSource* templates;
    std::size_t template_count;
    // A VSP set takes the templates above by their vsp letter, and for each 'R' the next
    // of these forms.
    bool vsp = false;
    const TemplateSource* replacements = nullptr;
    std::size_t replacement_count = 0;
};
// The templates a set holds, in order (the VSP selection applied).
std::vector<const TemplateSource*> set_templates(const TemplateSetSource& src);

// The two sets of compiler/template_tables.cpp.
const TemplateSetSource& normal_template_set();
const TemplateSetSource& vsp_template_set();

// A set turned into templates. `error` is empty when every template of the set was
// well formed, else it names the first one that was not ("Invalid template: n"). The word
// tables are those the templates use, each ending with a null name; a routine name's flag
// bit 0 says it runs p-code, bit 1 that it has a compatibility variant.
struct TemplateSet {
    const TemplateSetSource* source = nullptr;
    std::vector<CommandTemplate> templates;
    std::string error;
    std::vector<WordEntry> command_words;
    std::vector<WordEntry> clause_words;
    std::vector<WordEntry> routine_names;
};
// Builds a set (the engine does it once per set and keeps it).
void build_template_set(const TemplateSetSource& src, TemplateSet& out);

// ---- the statement compiler's side ------------------------------------------------------------

// What the engine needs from the statement compiler. Every member may be null; the engine
// then uses its own plain form (noted below).
struct TemplateHost {
    // A message at the current line; severity 'I' error, 'F' fatal (does not return), '1'-'4'
    // warnings. `fmt` is a printf suffix such as ": %s" for `arg`, or null.
    void (*message)(char severity, MessageId number, const char* fmt, const char* arg) = nullptr;
    // The line opcode before the statement (none: no line information).
    void (*statement_line)() = nullptr;
    // Compiles the assignment target at the current token into the emitter's current builder,
    // passed by reference; `target_kind` is the bit set 1 name, 2 element, 4 alias. On success
    // the current token is the one behind the target. False after a reported error.
    // None: plain names, M-> names, elements and macros.
    bool (*assign_target)(int target_kind) = nullptr;
    // LOCAL ('@') and STATIC ('#') names of the procedure; true when the area is full.
    bool (*declare_qualified)(const char* name, char kind) = nullptr;
    // True when the procedure's header declared parameters (PARAMETERS is then refused).
    bool (*header_has_params)() = nullptr;
    // Events to the run: 3 a procedure named (DO, SET PROCEDURE), 6 an external reference.
    int (*event)(int code, const char* name, unsigned data) = nullptr;
    // Routine name -> external-name id and call form (the compiler's routine lookup).
    std::int32_t (*routine_lookup)(const char* name, std::uint32_t* call_form) = nullptr;
    bool compatibility = true;   // raw words and the compatibility variants
};

// Selects the table set for the coming source (the VSP set under -VSP). False when the
// set's templates are not well formed (fatal 9001 for the caller).
bool select_template_set(bool vsp);
const TemplateSet& active_template_set();
// The active set's command words (also the scanner's name test) and routine names (the
// function dictionary's user table).
const WordEntry* template_command_words();
const WordEntry* template_routine_names();
// Command-word lookup in the active set: index or 255.
int command_word_lookup(const char* word);

// Compiles one command. On entry the current token is the statement's first word (as the
// statement compiler read it, command-word mode on). Returns 0 compiled, 1 an error was
// reported (the rest of the statement has been skipped; the statement's line end is the
// next token), 2 the word is no command (nothing was read; the caller compiles the
// statement as an assignment).
int compile_command(const TemplateHost& host);

// The index (in the active set) of the template the last compile_command chose, -1 when
// it chose none; for tests and listings.
int last_command_template();

// The parameter slots are shared with FOR and DO: empties them.
void reset_param_slots();

}  // namespace vok
