// The check of a procedure's code when its unit is read from a module (see code_check.h).
//
// Two passes over each piece of code (the procedure's, then each inline unit's):
//   1. a linear walk that finds the instruction starts and checks every instruction on its
//      own (opcode, operands, inline units, the call operands for the fix-up list);
//   2. a walk along the control flow that follows the argument stack: for each word on it,
//      what pushed it (an immediate, a pointer to an operand, inline data, a reference).
//      Block by block: the state at a jump target is the merge of every path into it.
// A call is checked against the convention of the routine it names, looked up by name: how
// the routine's row in format/routines.def says it reads its words (a descriptor; its
// operands, as many as its dictionary signature has positions; or the words its pattern
// spells), and procedures (which take a descriptor). A program may name any routine: a
// call that does not fit a routine of the table that is no function, made as a program
// calls a name it does not know as a function (a descriptor that counts its words, every
// argument the address of its value), is no damage. It is refused, and bound to raise
// "invalid number of parameters" or "invalid parameter type" with the routine's name when
// it runs. Any other call that does not fit is damaged code.
#include "runtime/core/code_check.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "format/routine_words.h"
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
    SHAPE_POINTERS,   // no descriptor: every word it reads is an operand address
    SHAPE_TOSTK,      // no words; pushes an operand address, as opcodes 26-28 do
    SHAPE_WORDS,      // the words its callers' p-code arranges, as its pattern spells
    SHAPE_NONE,       // no call from code enters it
};

// How a call is read: its shape, the words a SHAPE_POINTERS routine reads, the pattern of
// a SHAPE_WORDS routine.
struct Convention {
    Shape shape;
    unsigned required;
    const char* words;
};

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

// The convention of the routine or procedure a call names, as the routine's row in
// format/routines.def declares it.
Convention convention_of(const char* name) {
    const int index = link_index_by_name(name);
    if (index < 0) return {SHAPE_DESC, 0, nullptr};   // a procedure
    const LinkEntry& e = link_table[index];
    switch (e.args) {
    case RoutineArgs::ARGDESC: return {SHAPE_DESC, 0, nullptr};
    case RoutineArgs::OPERANDS: return {SHAPE_POINTERS, operand_words(name), nullptr};
    case RoutineArgs::WORDS: return {SHAPE_WORDS, 0, e.words};
    case RoutineArgs::TOSTK: return {SHAPE_TOSTK, 0, nullptr};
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
    const std::vector<RefusedCall>& refused() const { return refused_; }

private:
    bool instruction(const Region& r, std::uint32_t pos, const std::vector<bool>& starts, int depth);
    bool operand(const Region& r, std::uint8_t op, std::uint32_t offset);
    bool flow(const Region& r, const std::vector<bool>& starts);
    bool step(const Region& r, std::uint32_t pos, Stack& s);
    bool call(const Convention& c, const Stack& s, std::size_t below, std::int64_t words);
    bool refuse(const char* name, const Stack& s, std::size_t below, std::int64_t words, std::uint32_t site);
    const char* name_at(const Region& r, std::uint32_t pos) const { return ext_name_(ctx_, rd32(r.code + pos + 1)); }

    ExtNameFn ext_name_;
    void* ctx_;
    std::vector<std::uint32_t> calls_;     // call operand positions in the procedure's code
    std::vector<std::uint32_t> named_;     // pool offsets that the binding gives symbols
    std::vector<RefusedCall> refused_;     // the refused calls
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
    switch (c.shape) {
    case SHAPE_TOSTK: return words <= 0;
    case SHAPE_NONE: return false;
    case SHAPE_WORDS: {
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
        return words_fit(c.words, spelled);
    }
    case SHAPE_POINTERS: {
        // The words the routine reads: those of the call, and at least the required ones.
        const std::size_t read = words < 0 ? c.required : std::max<std::size_t>(c.required, words);
        if (read > avail) return false;
        for (std::size_t i = 0; i < read; ++i)
            if (!is_pointer(word(i))) return false;
        return true;
    }
    case SHAPE_DESC: break;
    }
    // A call that pushes none reads the words below the code's own: the call that runs this
    // code, whose descriptor and arguments were checked where it was made.
    if (avail == 0) return true;
    const Word& d = word(0);
    if (d.origin == W_ANY) return true;
    if (!counts(d)) return false;
    for (unsigned i = 1; i <= (d.value & 0xFF); ++i) {
        const Word& w = word(i);
        if (w.origin == W_ANY) continue;
        const bool immediate = argdesc_is_immediate(d.value, i);
        if (immediate != (w.origin == W_IMM) || w.origin == W_STATE) return false;
    }
    return true;
}

// A call whose words do not fit its routine. The compiler writes every call of a built-in
// function in the form its dictionary row gives, so a function's call that does not fit is
// damaged code. Any other routine of the table that source text names as a function is
// called as a procedure would be: the words a descriptor counts, every argument the
// address of its value. Such a call is no damage (valid source may name any routine), but
// the routine is never entered with those words: the call is refused, bound to raise its
// error when it runs. Any other call that does not fit is damaged code.
bool Checker::refuse(const char* name, const Stack& s, std::size_t below, std::int64_t words, std::uint32_t site) {
    const int index = link_index_by_name(name);
    if (index < 0 || words < 1) return false;
    const LinkEntry& e = link_table[index];
    if (e.args == RoutineArgs::ARGDESC || e.args == RoutineArgs::OPERANDS) return false;
    if (!call({SHAPE_DESC, 0, nullptr}, s, below, words)) return false;
    for (std::int64_t i = 1; i < words; ++i)
        if (s[s.size() - 1 - below - static_cast<std::size_t>(i)].origin != W_PTR) return false;
    refused_.push_back({site, call_misfit(e, static_cast<std::size_t>(words))});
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
        if (!call(c, s, 0, words) && !refuse(name, s, 0, words, r.base + pos + 1)) return false;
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
        if (!call(c, s, 2, words) && !refuse(name, s, 2, words, r.base + pos - 5 + 1)) return false;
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

ErrorCode call_misfit(const LinkEntry& e, std::size_t words) {
    bool count_fits = false;
    switch (e.args) {
    case RoutineArgs::WORDS: count_fits = words_count_fits(e.words, words); break;
    case RoutineArgs::OPERANDS: count_fits = words == operand_words(e.name); break;
    case RoutineArgs::ARGDESC: count_fits = words >= 1; break;
    case RoutineArgs::TOSTK: count_fits = words == 0; break;
    case RoutineArgs::CALLER: break;
    }
    return count_fits ? ERR_PARAM_TYPE : ERR_PARAM_COUNT;
}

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

bool code_check(const std::uint8_t* unit, ExtNameFn ext_name, void* ctx, std::vector<RefusedCall>* refused) {
    Checker c(ext_name, ctx);
    if (!c.unit(unit, 0, 0)) return false;
    if (refused) {
        // A block walked again refuses its calls again.
        *refused = c.refused();
        auto by_site = [](const RefusedCall& a, const RefusedCall& b) { return a.site < b.site; };
        std::sort(refused->begin(), refused->end(), by_site);
        auto same_site = [](const RefusedCall& a, const RefusedCall& b) { return a.site == b.site; };
        refused->erase(std::unique(refused->begin(), refused->end(), same_site), refused->end());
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
