// The check of a procedure's code when its unit is read from a module (see code_check.h).
//
// Two passes over each piece of code (the procedure's, then each inline unit's):
//   1. a linear walk that finds the instruction starts and checks every instruction on its
//      own (opcode, operands, inline units, the call operands for the fix-up list);
//   2. a walk along the control flow that follows the argument stack: for each word on it,
//      what pushed it (an immediate, a pointer to an operand, inline data, a reference).
//      Block by block: the state at a jump target is the merge of every path into it.
// A call is checked against the convention of the routine it names, looked up by name: how
// the routine name table says it reads its words (a descriptor, or its operands, as many
// as its dictionary signature has positions), the words that the p-code of its callers
// arranges for each routine read that way (kCoreConventions), and procedures (which take a
// descriptor). A call of a routine of the table that does not fit is not damage (a program
// may name any routine): it is refused, and bound to raise an error when it runs.
#include "runtime/core/code_check.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <string>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "frontend/funcdict.h"
#include "platform/bytes_le.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/link_table.h"

namespace vok {

namespace {

// Inline units nest this deep at most (a code block in a code block in ...); far beyond
// what source text compiles to.
constexpr int kMaxInlineDepth = 64;

// What pushed a word of the argument stack.
enum WordOrigin : std::uint8_t {
    W_IMM,     // opcodes 0, 1, 5: a value, never an address
    W_PTR,     // opcode 2 or 26-28: the address of an operand
    W_DATA,    // opcode 8: the address of an inline unit
    W_REF,     // opcode 6: the address of a reference
    W_STATE,   // opcode 10: the interpreter's state
    W_ANY,     // paths that disagree
};

struct Word {
    WordOrigin origin;
    bool exact;             // the value is the same on every path (immediates)
    std::uint32_t value;
    bool operator==(const Word&) const = default;
};

using Stack = std::vector<Word>;

// How a routine reads its words.
enum Shape : std::uint8_t {
    SHAPE_DESC,       // a descriptor, then its arguments
    SHAPE_DECL,       // a descriptor, then pairs of a reference and an initial value
    SHAPE_POINTERS,   // no descriptor: every word it reads is an operand address
    SHAPE_TOSTK,      // no words; pushes an operand address, as opcodes 26-28 do
    SHAPE_WORDS,      // the words its callers' p-code arranges, as a pattern says
    SHAPE_VECALL,     // only behind opcode 10
    SHAPE_NONE,       // no call from code reads its words as the routine does
};

// How a call is read: its shape, the words a SHAPE_POINTERS routine reads, the pattern of
// a SHAPE_WORDS routine.
struct Convention {
    Shape shape;
    unsigned required;
    const char* words;
};

// The routines read as their callers arrange, each with the words every call of it must
// hand over. A pattern spells the words from the top of the argument stack down, one letter
// a word: `d` a descriptor that counts the words after it and marks the immediate ones, `v`
// an immediate, `n` the immediate -1 ("none"), `p` the address of an operand, `u` an inline
// unit (opcode 8), `r` a reference (opcode 6); brackets, groups and counts as in a regular
// expression (`*`, `+`, `?`, `{n}`, `{n,m}`). A routine of the table missing here is never
// entered from code.
struct NamedConvention {
    const char* name;
    Convention convention;
};
constexpr Convention words(const char* pattern) { return {SHAPE_WORDS, 0, pattern}; }
constexpr NamedConvention kCoreConventions[] = {
    {"CMD_LOCAL", {SHAPE_DECL, 0, nullptr}},      {"CMD_STATIC", {SHAPE_DECL, 0, nullptr}},
    {"CMD_PRIVATE", {SHAPE_DECL, 0, nullptr}},    {"CMD_PUBLIC", {SHAPE_DECL, 0, nullptr}},
    {"TOSTK_KXRPN", {SHAPE_TOSTK, 0, nullptr}},   {"TOSTKA_KXRPN", {SHAPE_TOSTK, 0, nullptr}},
    {"TOSTKX_KXRPN", {SHAPE_TOSTK, 0, nullptr}},  {"KXPSDVECALL", {SHAPE_VECALL, 0, nullptr}},
    {"CMD_PARAM", words("dp*")},                  {"PRM_CODEB", words("dp*")},
    {"KLR_RETURN", words("p")},                   {"KXSTCODEB", words("pu")},
    {"ALLOC_ARR", words("p")},                    {"APPEND_TMPARR", words("dp*")},
    {"CREAT_TMPARR", words("")},                  {"TORPN_TMPARR", words("")},
    {"EXEC_KXMAC", words("")},                    {"STNAM_KXMAC", words("")},
    {"KLR_EXPNDSTRMC", words("")},                {"EXPNDSTRMC_KXRPN", words("")},
    {"POP_KXRPN", words("")},                     {"KLR_CLRKEYB", words("")},
    {"KLR_POPTMPSEL", words("")},                 {"KLR_PSHTMPSEL", words("")},
    {"KLR_STFIELD", words("")},                   {"KLR_SORT_OPEN", words("d")},
    {"KLR_SORT_REG", words("d")},                 {"KLR_FORM_REG", words("d")},
    {"CMDO_LPRI", words("dpp?")},
    {"CMDO_PPRI", words("dp{1,4}")},              {"CMDO_PRIN", words("dp*")},
    {"CMDO_SAY", words("d[pv][pv]p")},            {"CMD_ACCE", words("pppp")},
    {"CMD_ACCE_", words("pppp")},                 {"CMD_APPBLNK", words("p")},
    {"CMD_APPNDFRM", words("dp[un][un]p+")},      {"CMD_AVERAGE", words("dpp[pv][un][un]p+u+")},
    {"CMD_BOX", words("d[pv][pv][pv][pv]pp")},    {"CMD_BROWSE", words("p{18}[rn][un][un]")},
    {"CMD_CLEAR", words("vp")},                   {"CMD_CLEGET", words("vv")},
    {"CMD_CLELIN", words("d[pv][pv]p")},          {"CMD_CLEMEM", words("v")},
    {"CMD_CLETO", words("d[pv][pv][pv][pv]p")},   {"CMD_CLOSE", words("pp")},
    {"CMD_COMMIT", words("p")},                   {"CMD_CONTINUE", words("p")},
    {"CMD_COPYF", words("ppvv")},                 {"CMD_COPYFILE", words("pp")},
    {"CMD_COPYSTRU", words("dppp*")},             {"CMD_COPYSTRUX", words("p")},
    {"CMD_COPYTO", words("dp[un][un]p+")},        {"CMD_COUNT", words("ppp[un][un]p")},
    {"CMD_CREATE", words("pppppp")},              {"CMD_CREATEF", words("ppp")},
    {"CMD_CREATEX", words("pp")},                 {"CMD_DELEFILE", words("p")},
    {"CMD_DELETE", words("ppp[un][un]")},         {"CMD_DIR", words("pp")},
    {"CMD_DISPLAY", words("d[un][un]pp[pv]vpvpu*")}, {"CMD_LIST", words("d[un][un]pp[pv]vpvpu*")},
    {"CMD_DOX", words("dp+")},                    {"CMD_EDITM", words("pppv[un][rn]nuuuu[un]{7}")},
    {"CMD_EJEC", words("p")},                     {"CMD_ERASE", words("p")},
    {"CMD_EXEC", words("p")},                     {"CMD_FILL", words("d[pv][pv][pv][pv]p")},
    {"CMD_FIND", words("pp")},                    {"CMD_GET", words("d[pv][pv]pppv")},
    {"CMD_SAYGET", words("d[pv][pv]ppppv")},      {"CMD_GETV", words("d[un]u{0,2}")},
    {"CMD_GOTO", words("pp")},                    {"CMD_INDEXON", words("pppu[un]")},
    {"CMD_INDUSE", words("ppv[un][un]")},         {"CMD_INPUT", words("pp")},
    {"CMD_JOIN", words("dpppup*")},               {"CMD_KEYB", words("dp+")},
    {"CMD_LABEL", words("ppppppp[un][un]")},      {"CMD_LABEL_", words("ppppppp[un][un]")},
    {"CMD_LOCATE", words("ppp[un]u")},            {"CMD_LPRI", words("dpp[pv]")},
    {"CMD_MENU", words("p")},                     {"CMD_PACK", words("pp")},
    {"CMD_PACK_", words("pp")},                   {"CMD_POPUP", words("vp{16}[rn]pp")},
    {"CMD_PPRI", words("dpp[pv]p")},              {"CMD_PRIN", words("dpp[pv]p")},
    {"CMD_PRPT", words("d[pv][pv]pppp")},         {"CMD_QUIT", words("")},
    {"CMD_READ", words("vvv[rn]")},               {"CMD_RECALL", words("ppp[un][un]")},
    {"CMD_REINDEX", words("p")},                  {"CMD_RELEASE", words("dp+")},
    {"CMD_RENAME", words("pp")},                  {"CMD_REPL_S", words("d(pu)+")},
    {"CMD_REPL_X", words("dp[pv][un][un]pu(pu)*")}, {"CMD_REPORT", words("p{11}[un][un]")},
    {"CMD_REPORT_", words("p{11}[un][un]")},      {"CMD_RESTORE", words("vvp")},
    {"CMD_RESTORE_", words("vvp")},               {"CMD_RESTS", words("p")},
    {"CMD_RESTS_", words("p")},                   {"CMD_RUN", words("p")},
    {"CMD_SAVE", words("dppp")},                  {"CMD_SAVES", words("p")},
    {"CMD_SAVES_", words("p")},                   {"CMD_SAY", words("d[pv][pv]ppp")},
    {"CMD_SEEK", words("pp")},                    {"CMD_SELECT", words("p")},
    {"CMD_SELWIN", words("p")},                   {"CMD_SET", words("d[pv]v")},
    {"CMD_SETPRE", words("p")},                   {"CMD_SKIP", words("d[pv]p")},
    {"CMD_SORT", words("d[un][un]p+")},           {"CMD_STALT", words("pv")},
    {"CMD_STBEL", words("d[pv]{0,2}")},           {"CMD_STCRS", words("d[pv]{0,2}")},
    {"CMD_STCOR", words("p")},                    {"CMD_STCUR", words("p")},
    {"CMD_STDAT", words("p")},                    {"CMD_STDAT_", words("p")},
    {"CMD_STDBTYPE", words("ppp")},               {"CMD_STDEC", words("d[pv]?")},
    {"CMD_STDEF", words("p")},                    {"CMD_STDEL", words("p")},
    {"CMD_STDEV", words("pp")},                   {"CMD_STDLM", words("p")},
    {"CMD_STEPOCH", words("d[pv]")},              {"CMD_STFLTR", words("[un]p")},
    {"CMD_STFUN", words("pp")},                   {"CMD_STHOR", words("d[pv]")},
    {"CMD_STIND", words("pp")},                   {"CMD_STKEY", words("p[pr]")},
    {"CMD_STMES", words("d[pv]v")},               {"CMD_STMRG", words("d[pv]")},
    {"CMD_STMRK", words("p")},                    {"CMD_STORD", words("pp")},
    {"CMD_STORE", words("dp+")},                  {"CMD_STPAT", words("p")},
    {"CMD_STPIC", words("vp")},                   {"CMD_STPRN", words("p")},
    {"CMD_STPTO", words("p")},                    {"CMD_STREL", words("dpv(up)*")},
    {"CMD_STSCO", words("pp")},                   {"CMD_STSEP", words("p")},
    {"CMD_STTPC", words("")},                     {"CMD_STTPHD", words("p")},
    {"CMD_STVOI", words("v")},                    {"CMD_STVOKLIB", words("p")},
    {"CMD_SUM", words("dpp[pv][un][un]p+u+")},    {"CMD_TOTAL", words("du[un][un]ppp[pv]p*")},
    {"CMD_TRAN", words("pp")},                    {"CMD_TYPE", words("pppp")},
    {"CMD_UNLOCK", words("pp")},                  {"CMD_UPDATE", words("duppvpu(pu)*")},
    {"CMD_USE", words("p{8}")},                   {"CMD_WAIT", words("ppp")},
    {"CMD_WAIT_", words("ppp")},                  {"CMD_ZAP", words("")},
};
// The letters from `at` that the pattern [p, end) spells, and the position behind them, or
// std::string::npos. A count takes as many words as it can and gives none back: a pattern
// never lets a count be followed by a part that spells the same letters.
std::size_t spell_match(const char* p, const char* end, const std::string& letters, std::size_t at) {
    constexpr std::size_t kNo = std::string::npos;
    while (p < end) {
        // One part: a letter, a bracket of letters, or a group in parentheses.
        const char* part = p;
        const char* part_end;
        if (*p == '(' || *p == '[') {
            const char close = *p == '(' ? ')' : ']';
            part_end = p + 1;
            while (part_end < end && *part_end != close) ++part_end;
            p = part_end + 1;
        } else {
            part_end = ++p;
        }
        // Its count.
        unsigned least = 1, most = 1;
        if (p < end && (*p == '*' || *p == '+' || *p == '?')) {
            least = *p == '+' ? 1 : 0;
            most = *p == '?' ? 1 : ~0u;
            ++p;
        } else if (p < end && *p == '{') {
            char* next;
            least = most = static_cast<unsigned>(std::strtoul(p + 1, &next, 10));
            if (*next == ',') most = static_cast<unsigned>(std::strtoul(next + 1, &next, 10));
            p = next + 1;
        }
        unsigned n = 0;
        while (n < most) {
            std::size_t after = kNo;
            if (*part == '(') {
                after = spell_match(part + 1, part_end, letters, at);
            } else if (at < letters.size()) {
                const char* first = *part == '[' ? part + 1 : part;
                if (std::find(first, part_end, letters[at]) != part_end) after = at + 1;
            }
            if (after == kNo || after == at) break;
            at = after;
            ++n;
        }
        if (n < least) return kNo;
    }
    return at;
}

bool spells(const char* pattern, const std::string& letters) {
    return spell_match(pattern, pattern + std::strlen(pattern), letters, 0) == letters.size();
}

// The words a routine without a descriptor reads: one per position of its signature (the
// compiler passes NIL for the positions a call leaves out).
unsigned signature_positions(const char* signature) {
    unsigned n = 0;
    for (const char* c = signature + 1; *c && *c != ';'; ++c)
        if (*c != '[' && *c != '@') ++n;
    return n;
}

// The words an OPERANDS routine reads: the positions of its dictionary row's signature.
unsigned operand_words(const char* routine) {
    const std::size_t n = std::strlen(routine);
    for (int i = 0; i < kBuiltinFuncCount; ++i) {
        const FuncDictEntry& f = kBuiltinFuncs[i];
        const std::size_t r = std::strlen(f.routine);
        // A compatibility row is called under its routine name with "_" appended.
        if (std::strcmp(f.routine, routine) == 0 ||
            ((f.flags & FF_COMPAT) && n == r + 1 && routine[r] == '_' && std::strncmp(f.routine, routine, r) == 0))
            return signature_positions(f.signature);
    }
    return 0;
}

// The convention of the routine or procedure a call names.
Convention convention_of(const char* name) {
    for (const NamedConvention& s : kCoreConventions)
        if (std::strcmp(s.name, name) == 0) return s.convention;
    const int index = link_index_by_name(name);
    if (index < 0) return {SHAPE_DESC, 0, nullptr};   // a procedure
    switch (link_table[index].args) {
    case RoutineArgs::ARGDESC: return {SHAPE_DESC, 0, nullptr};
    case RoutineArgs::OPERANDS: return {SHAPE_POINTERS, operand_words(name), nullptr};
    case RoutineArgs::CALLER: break;
    }
    return {SHAPE_NONE, 0, nullptr};
}

// The kinds of pool operand that each constant-area opcode loads.
bool kind_fits(std::uint8_t op, std::uint8_t kind) {
    switch (op) {
    case OP_PUSHD: return true;
    case OP_LDF: return kind == OK_DOUBLE;
    case OP_LDC: return kind == OK_TEXTZ;
    case OP_LDCX: return kind == OK_TEXTC;
    case OP_LDD: return kind == OK_DATE;
    case OP_LDV: return kind >= OK_ALIASED && kind <= OK_BYREF && kind != OK_NAMETEXT;
    case OP_LDP: return kind == OK_PROCREF;
    case OP_LDN: case OP_LDNL: return kind == OK_NIL || kind == OK_NULL;
    case OP_LDCB: return kind == OK_CODEBLOCK;
    default: return false;
    }
}

// Reference kinds whose payload is a name offset until the unit's names are bound.
bool names_by_offset(std::uint8_t kind) {
    return kind == OK_ALIASED || kind == OK_NAME || kind == OK_MEMVAR || kind == OK_ELEMENT || kind == OK_BYREF;
}

// One piece of code: a procedure's or an inline unit's, with the pool its operands are in.
struct Region {
    const std::uint8_t* code;
    std::uint32_t length;
    std::uint32_t base;          // offset of code[0] in the procedure's code
    const std::uint8_t* pool;
    std::uint32_t pool_length;
};

class Checker {
public:
    Checker(ExtNameFn ext_name, void* ctx) : ext_name_(ext_name), ctx_(ctx) {}

    bool unit(const std::uint8_t* u, std::uint32_t base, int depth);
    const std::vector<std::uint32_t>& call_operands() const { return calls_; }
    const std::vector<std::uint32_t>& refused() const { return refused_; }

private:
    bool instruction(const Region& r, std::uint32_t pos, const std::vector<bool>& starts, int depth);
    bool operand(const Region& r, std::uint8_t op, std::uint32_t offset);
    bool flow(const Region& r, const std::vector<bool>& starts);
    bool step(const Region& r, std::uint32_t pos, Stack& s);
    bool call(const Convention& c, const Stack& s, std::size_t below, std::int64_t words);
    bool refuse(const char* name, std::uint32_t site);
    const char* name_at(const Region& r, std::uint32_t pos) const { return ext_name_(ctx_, rd32(r.code + pos + 1)); }

    ExtNameFn ext_name_;
    void* ctx_;
    std::vector<std::uint32_t> calls_;     // call operand positions in the procedure's code
    std::vector<std::uint32_t> named_;     // pool offsets that the binding gives symbols
    std::vector<std::uint32_t> refused_;   // call operand positions of refused calls
};

bool Checker::unit(const std::uint8_t* u, std::uint32_t base, int depth) {
    UnitHeader h;
    unit_header_read(u, h);
    Region r{u + kUnitHeaderSize, h.text_offset, base, u + kUnitHeaderSize + h.pool_offset,
             h.oref_offset - h.pool_offset};
    std::vector<std::uint32_t> outer_named;
    outer_named.swap(named_);
    for (std::uint32_t i = 0; i < h.nref_count; ++i) named_.push_back(unit_nref(u, i));
    std::sort(named_.begin(), named_.end());
    std::vector<bool> starts;
    bool ok = code_tiles(r.code, r.length, starts);
    for (std::uint32_t pos = 0; ok && pos < r.length; ++pos)
        if (starts[pos]) ok = instruction(r, pos, starts, depth);
    ok = ok && flow(r, starts);
    named_.swap(outer_named);
    return ok;
}

bool Checker::operand(const Region& r, std::uint8_t op, std::uint32_t offset) {
    if (offset >= r.pool_length) return false;
    const std::uint8_t* e = r.pool + offset;
    const std::uint32_t room = r.pool_length - offset;
    // The name of a line operand is a text of the pool (with its kind byte or without).
    if (op == OP_LINEN8 || op == OP_LINEN32) return std::memchr(e, 0, room) != nullptr;
    if (operand_entry_size(e, room) == 0 || !kind_fits(op, e[0])) return false;
    return !names_by_offset(e[0]) || std::binary_search(named_.begin(), named_.end(), offset);
}

bool Checker::instruction(const Region& r, std::uint32_t pos, const std::vector<bool>& starts, int depth) {
    const std::uint8_t* at = r.code + pos;
    const std::uint8_t op = at[0];
    switch (op) {
    case OP_CALLPROC: case OP_REFI: case OP_DEFCALL: case OP_DEFVAL: case OP_DEFREF: case OP_VEDLLCALL:
    case OP_QDRVCALL:
        return false;   // written by the binding, never by the compiler
    case OP_CALLST:
        // The routine number that opcode 10 hands on is pushed by the opcode 5 in front of it.
        if (pos < 5 || !starts[pos - 5] || r.code[pos - 5] != OP_PUSHV) return false;
        [[fallthrough]];
    case OP_CALL: case OP_PUSHV: case OP_REFD:
        calls_.push_back(r.base + pos + 1);
        return true;
    case OP_PUSHD: case OP_LDF: case OP_LDC: case OP_LDCX: case OP_LDD: case OP_LDV: case OP_LDP: case OP_LDN:
    case OP_LDNL: case OP_LDCB:
        return operand(r, op, rd32(at + 1));
    case OP_LINEN8: return operand(r, op, rd32(at + 2));
    case OP_LINEN32: return operand(r, op, rd32(at + 5));
    case OP_PUSHDATA: {
        // Inline data is an inline unit with a pool of its own; its calls are fix-ups of
        // the procedure.
        const std::uint32_t n = rd32(at + 1);
        const std::uint8_t* u = at + 5;
        if (depth >= kMaxInlineDepth || n < kUnitHeaderSize || u[0] != UNIT_PCODE || !unit_is_valid(u, n)) return false;
        if (unit_fixup_count(u) != 0) return false;
        return unit(u, r.base + pos + 5 + kUnitHeaderSize, depth + 1);
    }
    default:
        return true;
    }
}

// The letter of a word in a SHAPE_WORDS pattern.
char word_letter(const Word& w) {
    switch (w.origin) {
    case W_IMM: return w.exact && w.value == 0xFFFFFFFFu ? 'n' : 'v';
    case W_PTR: return 'p';
    case W_DATA: return 'u';
    case W_REF: return 'r';
    default: return '?';
    }
}

// The check of one call against its routine's convention. `below` words of the stack's top
// are not the routine's (the state and the routine number of opcode 10); `words` is the
// count that the drop behind the call gives, or -1 when none follows (at most the words
// there are).
bool Checker::call(const Convention& c, const Stack& s, std::size_t below, std::int64_t words) {
    const std::size_t avail = s.size() - below;
    auto word = [&](std::size_t i) -> const Word& { return s[s.size() - 1 - below - i]; };   // 0: the top
    auto is_pointer = [](const Word& w) {
        return w.origin == W_PTR || w.origin == W_DATA || w.origin == W_REF || w.origin == W_ANY;
    };
    // A descriptor is an immediate that counts the other words of the call (and marks the
    // immediate ones).
    auto counts = [&](const Word& d) {
        return d.origin == W_IMM && d.exact && (d.value & 0xFF) < avail && (words < 0 || (d.value & 0xFF) == words - 1);
    };
    const Shape shape = c.shape;
    if (shape == SHAPE_TOSTK) return words <= 0;
    if (shape == SHAPE_VECALL || shape == SHAPE_NONE) return false;
    if (shape == SHAPE_WORDS) {
        // The words of the call spelled as the pattern spells them.
        std::string spelled;
        if (c.words[0] == 'd') {
            if (avail == 0 || !counts(word(0))) return false;
            spelled = 'd';
            for (unsigned i = 1; i <= (word(0).value & 0xFF); ++i) {
                if (argdesc_is_immediate(word(0).value, i) != (word(i).origin == W_IMM)) return false;
                spelled += word_letter(word(i));
            }
        } else {
            // Without a drop behind it the call hands over no words.
            for (std::int64_t i = 0; i < words; ++i) spelled += word_letter(word(static_cast<std::size_t>(i)));
        }
        return spells(c.words, spelled);
    }
    if (shape == SHAPE_POINTERS) {
        // The words the routine reads: those of the call, and at least the required ones.
        const std::size_t read = words < 0 ? c.required : std::max<std::size_t>(c.required, words);
        if (read > avail) return false;
        for (std::size_t i = 0; i < read; ++i)
            if (!is_pointer(word(i))) return false;
        return true;
    }
    // A call that pushes none reads the words below the code's own: the call that runs this
    // code, whose descriptor and arguments were checked where it was made. Pairs of
    // declarations cannot be read from there.
    if (avail == 0) return shape != SHAPE_DECL;
    const Word& d = word(0);
    if (d.origin == W_ANY) return true;
    if (!counts(d)) return false;
    const unsigned n = d.value & 0xFF;
    if (shape == SHAPE_DECL && n % 2 != 0) return false;
    for (unsigned i = 1; i <= n; ++i) {
        const Word& w = word(i);
        if (w.origin == W_ANY) continue;
        if (shape == SHAPE_DECL && i % 2 == 0 && w.origin == W_IMM) {
            // No initial value: -1 or 0.
            if (!w.exact || (w.value != 0xFFFFFFFFu && w.value != 0)) return false;
            continue;
        }
        if (shape == SHAPE_DECL && i % 2 == 0 && w.origin != W_DATA) return false;
        const bool immediate = argdesc_is_immediate(d.value, i);
        if (immediate != (w.origin == W_IMM) || w.origin == W_STATE) return false;
    }
    return true;
}

// A call whose words do not have the shape its routine reads. A routine of the name table
// is never entered with them: the call is bound to the error of a routine that cannot be
// called, raised when it runs (code compiled from valid source may name any routine of
// the table). Any other such call is damaged code.
bool Checker::refuse(const char* name, std::uint32_t site) {
    if (link_index_by_name(name) < 0) return false;
    refused_.push_back(site);
    return true;
}

// One instruction's effect on the argument stack.
bool Checker::step(const Region& r, std::uint32_t pos, Stack& s) {
    const std::uint8_t* at = r.code + pos;
    const std::uint8_t op = at[0];
    const std::uint32_t next = pos + kOpcodeTable[op].size;
    // The words of a call are the ones the drops behind it remove (a call of more than 63
    // words has several).
    std::int64_t words = -1;
    for (std::uint32_t d = next; d + 2 <= r.length && r.code[d] == OP_DROP; d += 2) words = (words < 0 ? 0 : words) + r.code[d + 1] / 4;
    switch (op) {
    case OP_PUSH0: case OP_PUSH1: case OP_PUSHV: s.push_back({W_IMM, true, rd32(at + 1)}); break;
    case OP_PUSHD: case OP_TOSTK: case OP_TOSTKA: case OP_TOSTKX: s.push_back({W_PTR, true, 0}); break;
    case OP_PUSHDATA: s.push_back({W_DATA, true, 0}); break;
    case OP_REFD: s.push_back({W_REF, true, 0}); break;
    case OP_DROP:
        if (at[1] / 4u > s.size()) return false;
        s.resize(s.size() - at[1] / 4u);
        break;
    case OP_CALL: {
        const char* name = name_at(r, pos);
        if (!name) return false;
        const Convention c = convention_of(name);
        if (words > static_cast<std::int64_t>(s.size())) return false;
        if (!call(c, s, 0, words) && !refuse(name, r.base + pos + 1)) return false;
        if (c.shape == SHAPE_TOSTK) s.push_back({W_PTR, true, 0});
        break;
    }
    case OP_CALLST: {
        // Opcode 10 pushes the state and calls KXPSDVECALL, which takes the state and the
        // routine number off and hands the routine the words below them.
        const char* gate = name_at(r, pos);
        if (!gate || std::strcmp(gate, "KXPSDVECALL") != 0 || s.empty()) return false;
        const char* name = name_at(r, pos - 5);
        s.push_back({W_STATE, true, 0});
        if (!name || words > static_cast<std::int64_t>(s.size() - 2)) return false;
        const Convention c = convention_of(name);
        if (!call(c, s, 2, words) && !refuse(name, r.base + pos - 5 + 1)) return false;
        s.resize(s.size() - 2);
        break;
    }
    default: break;
    }
    return s.size() <= static_cast<std::size_t>(kVStackSize);
}

bool Checker::flow(const Region& r, const std::vector<bool>& starts) {
    // The blocks start at 0 and at every jump target; a target's state is the merge of
    // every path into it, and it is walked again whenever the merge changes it.
    std::vector<bool> leader(r.length, false);
    for (std::uint32_t pos = 0; pos < r.length; ++pos) {
        if (!starts[pos] || !is_jump(r.code[pos])) continue;
        std::int64_t t = jump_target(r.code, pos, starts);
        if (t < 0) return false;
        leader[static_cast<std::size_t>(t)] = true;
        // An opcode 10 takes its routine number from the instruction in front of it.
        if (r.code[t] == OP_CALLST) return false;
    }
    std::vector<Stack> in(r.length);
    std::vector<bool> seen(r.length, false);
    std::vector<std::uint32_t> work;
    auto reach = [&](std::uint32_t to, const Stack& s) {
        if (!seen[to]) {
            seen[to] = true;
            in[to] = s;
            work.push_back(to);
            return true;
        }
        Stack& have = in[to];
        if (have.size() != s.size()) return false;
        bool changed = false;
        for (std::size_t i = 0; i < s.size(); ++i) {
            Word& w = have[i];
            if (w == s[i] || w.origin == W_ANY) continue;
            if (w.origin != s[i].origin) w = {W_ANY, false, 0};
            else if (w.exact) w.exact = false;
            else continue;
            changed = true;
        }
        if (changed) work.push_back(to);
        return true;
    };
    if (r.length == 0) return true;
    if (!reach(0, {})) return false;
    while (!work.empty()) {
        std::uint32_t pos = work.back();
        work.pop_back();
        Stack s = in[pos];
        for (;;) {
            const std::uint8_t op = r.code[pos];
            if (!step(r, pos, s)) return false;
            if (op == OP_RET) break;
            if (is_jump(op)) {
                if (!reach(static_cast<std::uint32_t>(jump_target(r.code, pos, starts)), s)) return false;
                if (op == OP_JMP) break;
            }
            pos += kOpcodeTable[op].size + (op == OP_PUSHDATA ? rd32(r.code + pos + 1) : 0);
            if (pos >= r.length) return false;   // the code must not run off its end
            if (leader[pos]) {
                if (!reach(pos, s)) return false;
                break;
            }
        }
    }
    return true;
}

}  // namespace

bool is_jump(std::uint8_t op) { return op >= OP_JMP && op <= OP_JLE; }

bool code_tiles(const std::uint8_t* code, std::uint32_t length, std::vector<bool>& starts) {
    starts.assign(length, false);
    for (std::uint32_t pos = 0; pos < length;) {
        const std::uint8_t op = code[pos];
        std::uint64_t size = kOpcodeTable[op].size;
        if (size == 0 || pos + size > length) return false;
        if (op == OP_PUSHDATA) size += rd32(code + pos + 1);
        if (pos + size > length) return false;
        starts[pos] = true;
        pos += static_cast<std::uint32_t>(size);
    }
    return true;
}

std::int64_t jump_target(const std::uint8_t* code, std::uint32_t pos, const std::vector<bool>& starts) {
    const std::int64_t target = std::int64_t{pos} + 5 + rds32(code + pos + 1);
    if (target < 0 || target >= static_cast<std::int64_t>(starts.size()) || !starts[static_cast<std::size_t>(target)])
        return -1;
    return target;
}

bool code_check(const std::uint8_t* unit, ExtNameFn ext_name, void* ctx, std::vector<std::uint32_t>* refused) {
    Checker c(ext_name, ctx);
    if (!c.unit(unit, 0, 0)) return false;
    if (refused) {
        *refused = c.refused();
        std::sort(refused->begin(), refused->end());
        refused->erase(std::unique(refused->begin(), refused->end()), refused->end());
    }
    // The fix-up list names the call operands, all of them and nothing else.
    std::vector<std::uint32_t> calls = c.call_operands();
    std::vector<std::uint32_t> fixups;
    for (std::uint32_t i = 0; i < unit_fixup_count(unit); ++i) fixups.push_back(unit_fixup_pos(unit, i));
    std::sort(calls.begin(), calls.end());
    std::sort(fixups.begin(), fixups.end());
    return calls == fixups;
}

}  // namespace vok
