// The translated form of verified code (see translate.h).
#include "runtime/core/translate.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/code_check.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/fase.h"
#include "runtime/core/fused_ops.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/interp.h"
#include "runtime/core/level_entry.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/set_state.h"
#include "runtime/core/text_builtins.h"
#include "runtime/core/varstore.h"

namespace vok {

namespace {

using rpn_fast::NumValue;

struct TExpr;

// What a one-index element's cell is found with: its array's descriptor and the size of its
// one dimension (size 0 when the variable holds no such array: every index then
// falls outside, and the general path decides). Only what runs outside the steps changes an
// array variable or its array (a step stores only into a cell that holds no storage of its
// own, which an array variable's cell never is), so a view taken stays right until the
// names' epoch moves.
struct ArrayView {
    ArrayDesc* desc = nullptr;
    std::uint32_t size = 0;
};

// The cell a symbol row named when the steps last looked, good while the store's epoch is
// still `epoch` (see Translations). A translation keeps one for each row its steps read, which
// all of its operands of that row share: a name that several steps read is looked up once in
// an epoch.
struct NameCell {
    std::uint64_t epoch = 0;
    VarCell* cell = nullptr;
};

// An operand of a step, decoded: a number, a name, an element, a text constant, or a value
// computed of other operands (Tree).
struct TVal {
    enum Form : std::uint8_t { Number, Name, Element, Text, Tree } form = Number;
    bool index_name = false;     // Element: the index is a name (else the constant `index`)
    bool one_index = false;      // Element: of one index, its array's symbol row `array`
    bool field_may = false;      // `row` is a plain name read for its value: a field may come first
    std::uint16_t index = 0;     // Element: the constant index
    std::uint32_t row = 0;       // Name: its symbol row; Element: the index name's row
    std::uint32_t slot = 0;      // Element: the STNDX offset of the index
    std::uint32_t array = 0;     // Element of one index: the array's symbol row
    std::uint8_t* ref = nullptr; // Element: the element reference in the pool
    NumValue k;                  // Number: the constant
    std::uint32_t text_len = 0;  // Text: the constant's length
    const std::uint8_t* text = nullptr; // Text: its bytes
    const TExpr* x = nullptr;    // Tree: how the value is computed
    // Name, and Element's index name: the cell `row` names, as the translation keeps it, and
    // the same as step_cells (or element_direct) last took it from there.
    NameCell* name = nullptr;
    mutable VarCell* cell = nullptr;
    // Element of one index: its array's cells as the array variable held them when the steps
    // last looked, kept the same way (see ArrayView).
    mutable std::uint64_t array_epoch = 0;
    mutable ArrayView view;
};

// A value computed of operands: an operator of two numbers, or a call of one of the
// built-ins CHR, SUBSTR, LEFT, RIGHT, LEN and ASC, its arguments in order.
struct TExpr {
    enum Op : std::uint8_t { Arith, Chr, Substr, Left, Right, Len, Asc } op = Arith;
    BinOp bop = BinOp::Add;
    std::uint8_t argc = 0;
    TVal arg[3];
};

// The built-ins that return a text (in a temporary string of their own).
constexpr bool gives_text(TExpr::Op op) {
    return op == TExpr::Chr || op == TExpr::Substr || op == TExpr::Left || op == TExpr::Right;
}

// What the instructions of a statement with computed values would take on their way, at the
// most: records, handed records, argument words, temporary strings (one for each text a
// built-in returns). Its step runs only while all of it is there, so that a statement that
// would run out of one is left to the instructions, which raise the error where they do.
struct TNeed {
    int records = 0, handed = 0, words = 0, texts = 0;
};

enum Kind : std::uint8_t {
    K_GENERAL,   // the general loop runs the instruction
    K_LINE,      // LINE8
    K_JUMP,      // JMP
    K_ASSIGN,    // t := a
    K_ASSIGN_OP, // t := a op b
    K_ASSIGN_ELEM,  // the same, t an element of one index, a and b names or number constants
    K_UPDATE,    // t := t op b, t a name
    K_UPDATE_NAME,  // the same, b a name and op one of + - * /: two doubles taken straight
    K_UPDATE_ELEM,  // the same, b an element of one index
    K_UPDATE_K,     // the same, b a number constant
    K_COMPARE,   // IF a rel b: a b CMP|CMPID jump
    K_COMPARE_K, // the same, a a name and b a number constant: the name's number compared straight
    K_ARITH,     // a op b, its value left on the stack
    K_ARITH_K,   // the same, a a name and b a number constant: the name's number taken straight
    K_ARITH_K_CALL1, // K_ARITH_K whose value the K_CALL1 behind it takes at once (no line between)
    K_FOR,       // LDV i PRINCL b CMP jump: the step and test of a FOR loop
    K_FOR_K,     // the same, b a number constant: a counter of its kind stepped straight
    K_FOR_NAME,  // the same, b a name
    K_LOOP_K,    // K_FOR_K whose loop is one statement of a typed kind (loop_body): both run by run_loop
    K_LOOP_NAME, // the same of K_FOR_NAME
    K_FOR_STEP,  // LDV i k CPADD k CMPZR jump ... b CMP jump: the same with STEP k, k a constant
    K_OPERATOR,  // ADD, SUB, MUL, DIV of the two values on top
    K_OPERATOR_RETURN,  // the same with a K_RETURN behind it: the number it leaves is returned
    K_CALL1,     // TOSTK and the call of one argument behind it
    K_RETURN,    // TOSTK and the RETURN behind it
    K_RETURN_OF, // a, TOSTK and the RETURN behind them
};

// The kinds of a statement's step, which have operands (TArgs).
constexpr bool is_statement(Kind k) { return k >= K_ASSIGN && k <= K_FOR_STEP; }
constexpr bool is_update(Kind k) { return k >= K_UPDATE && k <= K_UPDATE_K; }
constexpr bool is_for(Kind k) { return k >= K_FOR && k <= K_FOR_STEP; }
// The kinds of statement run_loop runs as a loop's body.
constexpr bool loop_body(Kind k) {
    return k == K_UPDATE_NAME || k == K_UPDATE_ELEM || k == K_UPDATE_K || k == K_ASSIGN_ELEM;
}

struct FieldTwin;
struct TStep;

// What a K_CALL1 step keeps of its callee: its entry, found when the procedure table's
// generation was `generation` (0: not yet), and with it its translation and the step where
// the code behind the prologue starts (none for a callee without a translation), and what a
// call left pending needs of it (level_entry.h). A loaded unit's translation and entry never
// change, so they stay good while the entry is the same one.
struct CallSite {
    ProcEntry* callee = nullptr;
    std::uint32_t generation = 0;
    const Translation* entry_tr = nullptr;
    const TStep* entry_step = nullptr;
    PendingCallee pending;
};

struct TStep {
    Kind kind = K_GENERAL;
    bool has_line = false;        // the line `line` is announced first (a LINE8 before it)
    bool taken[3] = {};           // the jump is taken after less, equal, greater
    BinOp op = BinOp::Add;
    bool names = false;           // a name is read for its value: a field may come first
    bool computed = false;        // an operand is computed (a Tree): the operands' `need` applies
    std::uint32_t line = 0;
    std::int32_t next = -1;       // the step behind the statement
    std::int32_t target = -1;     // the jump's step
    std::int32_t after_step = -1; // K_FOR: the step behind LDV i PRINCL; K_FOR_STEP: behind CPADD
    // The steps behind the statement, of its jump and K_FOR's behind LDV i PRINCL, once the
    // list is complete.
    const TStep* to_next = nullptr;
    const TStep* to_target = nullptr;
    const TStep* to_after = nullptr;
    const std::uint8_t* ip = nullptr;   // the instruction
    const std::uint8_t* iref = nullptr; // K_FOR, K_FOR_STEP: the counter's reference
    const struct TArgs* v = nullptr;    // the operands of a statement
    CallSite* call = nullptr;           // K_CALL1's
    // A statement whose names may be fields that come first: its twin (field_twin), made the
    // first time that is asked.
    mutable FieldTwin* twin = nullptr;
    // Where the loop goes for the step: its kind's code, or for a step that announces its line
    // the announcement first (set by the loop when it first runs the translation).
    mutable const void* code = nullptr;
};

// How run_loop's run of a loop's steps ended: at the step `step`, its line still to be
// announced (Next), or announced already and the step to be run by its own code: the body's
// step (Body) or the FOR step (For).
struct LoopEnd {
    enum How : std::uint8_t { Next, Body, For } how;
    const TStep* step;
};

// A statement's operands: its target (or K_FOR's counter; K_FOR_STEP's step is `a`) and its
// values. Kept apart from the
// steps, for the steps that have them.
struct TArgs {
    TVal t, a, b;
    bool identical = false;   // K_COMPARE: CMPID (==), else CMP (=, <, ...)
    bool texts = false;       // K_COMPARE: an operand is a text whatever the variables hold
    double kb = 0;            // K_UPDATE_K, K_FOR_K: b's constant as a double
    TNeed need;               // with TStep::computed
    // The epoch in which the room for `need`'s handed records, words and temporary strings
    // was last found (other_room).
    mutable std::uint64_t room_epoch = 0;
    // The epoch in which the cells t, a and b keep (their names', their element's index name's
    // and array's) were brought up to date together (step_cells): the typed steps test it
    // once for all of them.
    mutable std::uint64_t cells_epoch = 0;
    // K_LOOP_K, K_LOOP_NAME: the epoch in which run_loop last found the loop's cells of kinds
    // it does not hold (an 8-bit counter, say) or a pass its body's typed code did not take.
    // It is not asked again in that epoch: the steps' own code takes each pass meanwhile.
    mutable std::uint64_t loop_refused = 0;
};

// A step while it is decoded, with its operands.
struct Built : TStep, TArgs {};

// The twin of a statement step that reads names which may be fields that come first (SET
// PRECEDENCE TO FIELDS): which of its operands read such a name, as reads_field finds it while
// no name has left the symbol table (symbol generation `generation`), and a copy of the step
// whose operands that are fields of the selected area are put in as their values of the
// current record (fields_read).
struct FieldTwin {
    std::uint64_t generation = ~std::uint64_t{0};
    bool reads = false;                    // any of t, a, b
    bool t = false, a = false, b = false;  // each of them
    TStep step;
    TArgs args;
};

}  // namespace

struct Translation {
    const std::uint8_t* code = nullptr;
    // The unit's constant area, the end of its code and its pool's length, which the general
    // loop is run on.
    std::uint8_t* consts = nullptr;
    const std::uint8_t* hi = nullptr;
    std::uint32_t pool_len = 0;
    std::vector<TStep> steps;
    std::deque<TArgs> args;          // the steps' operands (addresses stay)
    std::deque<TExpr> exprs;         // their computed values (addresses stay)
    std::deque<NameCell> names;      // the cells of the rows their operands read (addresses stay)
    std::vector<CallSite> calls;     // its K_CALL1 steps', made once the steps are (addresses stay)
    std::vector<std::int32_t> at;   // code offset -> step (-1 where no instruction starts)
    // Code offset -> 1 where the step of a statement (t := a ... the FOR step), a call or a
    // return starts: the general loop hands back there. Lines, jumps and operators it runs as
    // fast itself.
    std::vector<std::uint8_t> stops;
    // The twins of its steps that read fields (addresses stay).
    mutable std::deque<FieldTwin> twins;
    // Its steps read its one parameter alone (keeps_param).
    bool keeps_param = false;
    // The loop has set its steps' code.
    mutable bool coded = false;
};

namespace {

// The translations made, and the epoch of the names' cells: a count that goes up whenever
// something other than the steps has run (the general loop, a call, a line's dispatch, the
// start of a run), which alone can give a name another cell. The steps themselves change no
// binding, so a cell a step looked up stays the name's cell until the count goes up.
//
// A call the steps take into a translated procedure stays in their loop: the callee's level
// is opened as the general path opens it (pcode_call_open, level_entry.h), or left pending
// with its parameter's binding where the callee's steps keep it (pending_call_open), and its
// frame, one per level (by the level's depth, the pending levels counted), keeps what the
// caller's steps resume with at the callee's return.
struct LoopFrame {
    CallFrame call;
    const Translation* caller;
    const TStep* resume;           // the caller's step behind the call
};
struct Translations {
    std::vector<std::unique_ptr<Translation>> made;
    std::uint64_t epoch = 1;
    // By the depth of the level a call opens (one beyond the last level: the call that would
    // open it raises its error before the frame is used).
    LoopFrame frames[kMaxLevels + 2];
    // The table floor's reader of a field's value (translate_set_field_hook).
    StepFieldHook field = nullptr;
};
Translations g;

// The cell the steps find for a name that has none: of no kind and NULL, so that every test
// of a cell's kind fails on it. It is read-only: nothing is stored into a cell before its
// kind has been tested.
constexpr VarCell kNoCell{0, 0, 0, -1, {}};

// A cell's kind with the sign of its length, in one word: it equals a kind only for a cell of
// that kind that is not NULL.
static_assert(offsetof(VarCell, length) == 4 && sizeof(VarCell::length) == 4);
VOK_HOT std::uint64_t live_kind(const VarCell* c) {
    std::uint64_t w;
    std::memcpy(&w, c, sizeof w);
    return w & 0x80000000000000FFull;
}

// The cell symbol row `row` names now, or kNoCell.
VOK_HOT VarCell* store_cell(std::uint32_t row) {
    VarCell* c = var_row_cell(row);
    return c ? c : const_cast<VarCell*>(&kNoCell);
}
// A pending binding's cell, or the store's when none binds the name (fase.h).
[[gnu::noinline]] VarCell* cell_while_pending(std::uint32_t row) {
    VarCell* c = fase_pending_cell(row);
    return c ? c : store_cell(row);
}
VOK_HOT VarCell* some_cell(std::uint32_t row) {
    if (const int n = pending_binds.n) [[unlikely]] {
        // Commonly the newest binding's, in a recursion.
        PendingBind& top = pending_binds.at[n - 1];
        return top.row == row ? &top.cell : cell_while_pending(row);
    }
    return store_cell(row);
}

// The number a name's cell (never nullptr) holds, as cell_number reads it.
VOK_HOT bool name_number(const VarCell* c, NumValue& v) {
    const std::uint64_t k = live_kind(c);
    if (k == OK_DOUBLE) rpn_fast::set_double(&v, c->dbl);
    else if (k == OK_INT16) rpn_fast::set_int(&v, c->u16);
    else if (k == OK_INT8) rpn_fast::set_int(&v, c->bytes[0]);
    else return false;
    return true;
}

// The cell symbol row o.row names now (kNoCell for none).
VOK_HOT VarCell* row_cell(const TVal& o) {
    NameCell& n = *o.name;
    if (n.epoch != g.epoch) {
        n.cell = some_cell(o.row);
        n.epoch = g.epoch;
    }
    return n.cell;
}

// The pending levels and bindings done (fase.h), before a step calls what may look at the
// levels or the store or raise an error: the names' cells move from the bindings to their
// slots.
void publish() {
    if (pending_binds.n) [[unlikely]] {
        fase_publish_all();
        ++g.epoch;
    }
}

// The entry of the procedure a call step calls, when the loop may take the call itself: kept
// in the step's CallSite while the procedure table's generation says it still is that entry.
ProcEntry* callee_found(const TStep& s);
VOK_HOT ProcEntry* callee(const TStep& s) {
    if (s.call->generation != proc_table.generation) [[unlikely]] return callee_found(s);
    return s.call->callee;
}

// ---- reading the code ----

// A name reference of the pool whose symbol row is valid: false otherwise.
bool decode_name(const std::uint8_t* ref, TVal& v, bool& plain) {
    if (!fused::is_name_ref(ref[0])) return false;
    const std::uint32_t h = rd32(ref + 1);
    if ((h & 7) || h / 8 >= static_cast<std::uint32_t>(var_tables.used_rows)) return false;
    v.form = TVal::Name;
    v.row = h / 8;
    plain = ref[0] != OK_MEMVAR;
    return true;
}

// The operand whose load starts at p (as fused::parse_operand reads it), decoded; the
// instruction behind it, or nullptr. `names` is set when a plain name is read for its value
// (the target of an assignment is not; its element's index is).
const std::uint8_t* decode_operand(const std::uint8_t* p, std::uint8_t* consts, TVal& v, bool& names,
                                   bool target = false) {
    fused::Operand o;
    const std::uint8_t* end = fused::parse_operand(p, o);
    if (!end) return nullptr;
    bool plain = false;
    switch (o.form) {
        case fused::Operand::Int:
            v.form = TVal::Number;
            rpn_fast::set_int(&v.k, rd16(p + 1));
            return end;
        case fused::Operand::Double: {
            const std::uint8_t* d = consts + rd32(p + 1);
            if (d[0] != OK_DOUBLE) return nullptr;
            v.form = TVal::Number;
            rpn_fast::set_double(&v.k, rdf64(d + 1));
            return end;
        }
        case fused::Operand::Name:
            if (!decode_name(consts + rd32(p + 1), v, plain)) return nullptr;
            v.field_may = plain && !target;
            names = names || v.field_may;
            return end;
        case fused::Operand::Element: {
            std::uint8_t* ref = consts + rd32(p + 1);
            if (ref[0] != OK_ELEMENT) return nullptr;
            const std::uint32_t slot = rd32(o.index + 6);
            const std::uint32_t last = 6 + 4u * ref[5];
            if (slot < 6 || slot + 4 > last || (slot - 6) % 4) return nullptr;
            if (o.index[0] == OP_LDI) {
                v.index = rd16(o.index + 1);
            } else {
                if (!decode_name(consts + rd32(o.index + 1), v, plain)) return nullptr;
                v.index_name = true;
                v.field_may = plain;
                names = names || plain;
            }
            v.form = TVal::Element;
            v.ref = ref;
            v.slot = slot;
            const std::uint32_t h = rd32(ref + 1);
            if (ref[5] == 1 && !(h & 7) && h / 8 < static_cast<std::uint32_t>(var_tables.used_rows)) {
                v.one_index = true;
                v.array = h / 8;
            }
            return end;
        }
    }
    return nullptr;
}

// The jump's outcome after each result of a compare, as the flags it leaves decide it.
void set_jump(Built& s, std::uint8_t jump) {
    for (int c = -1; c <= 1; ++c) s.taken[c + 1] = fused::jump_taken(jump, rpn_fast::compare_flags_of(c));
}

// ---- reading computed values ----

using Exprs = std::deque<TExpr>;

// The built-in a CALL at p reaches, of those the steps compute, and whether it takes the
// argument descriptor; false for any other routine (a user's function of the name is one).
bool builtin_at(const std::uint8_t* p, TExpr::Op& op, bool& desc) {
    const Routine r = callable_at(rd32(p + 1));
    desc = true;
    if (r == rtn_CHR) op = TExpr::Chr;
    else if (r == rtn_SUBSTR) op = TExpr::Substr;
    else if (r == rtn_uLEFT) op = TExpr::Left;
    else if (r == rtn_uRIGHT) op = TExpr::Right;
    else if (r == rtn_LEN) op = TExpr::Len, desc = false;
    else if (r == rtn_ASC) op = TExpr::Asc, desc = false;
    else return false;
    return true;
}

// The numbers of arguments the steps compute a built-in's call with (others go the long way).
bool arity_taken(TExpr::Op op, unsigned n) {
    return op == TExpr::Substr ? n == 2 || n == 3 : op == TExpr::Left || op == TExpr::Right ? n == 2 : n == 1;
}

// The values a statement's instructions leave, as they are read: each is on the stack, or
// handed to the call that follows (TOSTK, or a word pushed: an immediate or an operand).
struct Reading {
    static constexpr int kMost = 8;
    struct Item {
        TVal v;
        bool handed = false;     // handed to a call
        bool record = false;     // handed: as a record (TOSTK), which the POPSTK behind gives back
        bool immediate = false;  // handed: as an immediate word (PUSH1)
    } st[kMost];
    int depth = 0;
    bool computed = false;       // a value is a Tree
    int records = 0, handed = 0, words = 0;
    TNeed most;
    void count(int r, int h, int w) {
        records += r;
        handed += h;
        words += w;
        most.records = std::max(most.records, records);
        most.handed = std::max(most.handed, handed);
        most.words = std::max(most.words, words);
    }
    Item* push() {
        if (depth == kMost) return nullptr;
        st[depth] = Item{};
        return &st[depth++];
    }
};

// A text constant of the pool (counted or NUL-ended) as an operand; false for anything else.
bool decode_text(const std::uint8_t* c, TVal& v) {
    if (c[0] == OK_TEXTC) {
        v.text = c + 2;
        v.text_len = c[1];
    } else if (c[0] == OK_TEXTZ) {
        v.text = c + 1;
        v.text_len = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(c + 1)));
    } else {
        return false;
    }
    v.form = TVal::Text;
    return true;
}

// The operand a PUSHD hands over: a name, a number or a text constant of the pool.
bool decode_pushed(const std::uint8_t* c, TVal& v) {
    bool plain = false;
    switch (c[0]) {
        case OK_INT8: rpn_fast::set_int(&v.k, c[1]); return true;
        case OK_INT16: rpn_fast::set_int(&v.k, rd16(c + 1)); return true;
        case OK_DOUBLE: rpn_fast::set_double(&v.k, rdf64(c + 1)); return true;
        default:
            if (decode_text(c, v)) return true;
            if (!decode_name(c, v, plain)) return false;
            v.field_may = plain;
            return true;
    }
}

// The call at p (a CALL, or the PUSH0 of its descriptor before it) of a built-in the steps
// compute, with the DROP and POPSTK behind it: its arguments taken from the values handed,
// its result on the stack. The instruction behind it, or nullptr.
const std::uint8_t* read_call(const std::uint8_t* p, Reading& r, Exprs& xs) {
    const bool has_desc = p[0] == OP_PUSH0;
    const std::uint32_t desc = has_desc ? rd32(p + 1) : 0;
    if (has_desc) {
        r.count(0, 0, 1);
        p += op_size(OP_PUSH0);
        if (p[0] != OP_CALL) return nullptr;
    }
    TExpr::Op op;
    bool wants_desc = false;
    if (!builtin_at(p, op, wants_desc) || wants_desc != has_desc) return nullptr;
    const unsigned argc = has_desc ? (desc & 0xFF) : 1;
    const unsigned folds = desc >> 8;
    if (!arity_taken(op, argc) || r.depth < static_cast<int>(argc) || (folds >> argc) != 0) return nullptr;
    TExpr x;
    x.op = op;
    x.argc = static_cast<std::uint8_t>(argc);
    int records = 0;
    for (unsigned k = 0; k < argc; ++k) {
        // The first argument was handed last.
        const Reading::Item& it = r.st[r.depth - 1 - static_cast<int>(k)];
        if (!it.handed || it.immediate != (((folds >> k) & 1) != 0)) return nullptr;
        records += it.record;
        x.arg[k] = it.v;
    }
    p += op_size(OP_CALL);
    const unsigned words = argc + (has_desc ? 1 : 0);
    if (p[0] != OP_DROP || p[1] != 4 * words) return nullptr;
    p += op_size(OP_DROP);
    if (records && (p[0] != OP_POPSTK || p[1] != records)) return nullptr;
    if (records) p += op_size(OP_POPSTK);
    // The result is pushed while the handed records are still held; then they go.
    r.count(1, 0, 0);
    r.count(-records, -records, -static_cast<int>(words));
    if (gives_text(op)) ++r.most.texts;
    r.depth -= static_cast<int>(argc);
    Reading::Item* res = r.push();
    res->v.form = TVal::Tree;
    res->v.x = &xs.emplace_back(x);
    r.computed = true;
    return p;
}

// Reads the instructions from p that compute values (operand loads, text constants, the
// arithmetic operators, the calls of the built-ins the steps compute and the handing of their
// arguments) up to the first other instruction, which it returns; nullptr for such code that
// the steps do not take.
const std::uint8_t* read_values(const std::uint8_t* p, std::uint8_t* consts, Reading& r, Exprs& xs) {
    for (;;) {
        const std::uint8_t op = p[0];
        BinOp bop;
        Reading::Item* it = nullptr;
        if (op == OP_LDI || op == OP_LDF || fused::is_ldv(op)) {
            bool names = false;
            if (!(it = r.push()) || !(p = decode_operand(p, consts, it->v, names))) return nullptr;
            r.count(1, 0, 0);
        } else if (op == OP_LDCX || op == OP_LDC) {
            if (!(it = r.push()) || !decode_text(consts + rd32(p + 1), it->v)) return nullptr;
            r.count(1, 0, 0);
            p += op_size(static_cast<Opcode>(op));
        } else if (fused::arith_op(op, bop)) {
            if (r.depth < 2 || r.st[r.depth - 1].handed || r.st[r.depth - 2].handed) return nullptr;
            TExpr x;
            x.bop = bop;
            x.argc = 2;
            x.arg[0] = r.st[r.depth - 2].v;
            x.arg[1] = r.st[r.depth - 1].v;
            --r.depth;
            r.st[r.depth - 1] = Reading::Item{};
            r.st[r.depth - 1].v.form = TVal::Tree;
            r.st[r.depth - 1].v.x = &xs.emplace_back(x);
            r.computed = true;
            r.count(-1, 0, 0);
            p += op_size(static_cast<Opcode>(op));
        } else if (op == OP_TOSTK || op == OP_TOSTKX) {
            if (r.depth < 1 || r.st[r.depth - 1].handed) return nullptr;
            r.st[r.depth - 1].handed = r.st[r.depth - 1].record = true;
            r.count(0, 1, 1);
            p += op_size(static_cast<Opcode>(op));
        } else if (op == OP_PUSH1) {
            const std::uint32_t w = rd32(p + 1);
            if (w > 0xFFFF || !(it = r.push())) return nullptr;
            rpn_fast::set_int(&it->v.k, w);
            it->handed = it->immediate = true;
            r.count(0, 0, 1);
            p += op_size(OP_PUSH1);
        } else if (op == OP_PUSHD) {
            if (!(it = r.push()) || !decode_pushed(consts + rd32(p + 1), it->v)) return nullptr;
            it->handed = true;
            r.count(0, 0, 1);
            p += op_size(OP_PUSHD);
        } else if (op == OP_PUSH0 || op == OP_CALL) {
            if (!(p = read_call(p, r, xs))) return nullptr;
        } else {
            return p;
        }
    }
}

// The one value computed from p to the instruction it returns (nullptr when the code there
// is no such value), with `records` already on the stack beneath it.
const std::uint8_t* read_value(const std::uint8_t* p, std::uint8_t* consts, Exprs& xs, int records, TVal& v,
                               Built& args) {
    Reading r;
    r.count(records, 0, 0);
    const std::uint8_t* q = read_values(p, consts, r, xs);
    if (!q || r.depth != 1 || r.st[0].handed) return nullptr;
    v = r.st[0].v;
    args.computed = r.computed;
    args.need = r.most;
    return q;
}

// True when a name the operand reads for its value may be a field that comes first.
bool reads_name(const TVal& v) {
    if (v.field_may) return true;
    if (v.form != TVal::Tree) return false;
    for (unsigned k = 0; k < v.x->argc; ++k)
        if (reads_name(v.x->arg[k])) return true;
    return false;
}

// True when the operand's value is a text whatever the variables hold: a text constant, or
// a built-in's text.
bool gives_text(const TVal& v) { return v.form == TVal::Text || (v.form == TVal::Tree && gives_text(v.x->op)); }

// The statement at ip when its values are computed (a built-in's call, an operator inside an
// operand, a text constant): t := v, t := a op b, t := t op b (for a text t, an append) and
// IF a rel b. `s` when it is none of them.
Built decode_computed(const std::uint8_t* code, const std::uint8_t* ip, std::uint8_t* consts, Exprs& xs,
                      const Built& s) {
    auto offset = [&](const std::uint8_t* p) { return static_cast<std::int32_t>(p - code); };
    const std::size_t mark = xs.size();
    Reading r;
    const std::uint8_t* q = read_values(ip, consts, r, xs);
    Built d = s;
    bool ok = q && r.depth == 2 && !r.st[0].handed && !r.st[1].handed;
    if (ok && (q[0] == OP_CMP || q[0] == OP_CMPID) && fused::is_jump(q[1])) {
        d.kind = K_COMPARE;
        d.a = r.st[0].v;
        d.b = r.st[1].v;
        d.identical = q[0] == OP_CMPID;
        d.texts = gives_text(d.a) || gives_text(d.b);
        set_jump(d, q[1]);
        d.next = offset(q + 1 + op_size(OP_JMP));
        d.target = d.next + rds32(q + 2);
    } else if (ok && q[0] == OP_ASSGNR && (r.st[0].v.form == TVal::Name || r.st[0].v.form == TVal::Element)) {
        d.t = r.st[0].v;
        if (d.t.form == TVal::Name) d.t.field_may = false;   // the target is not read
        const TVal& v = r.st[1].v;
        if (v.form == TVal::Tree && v.x->op == TExpr::Arith) {
            d.a = v.x->arg[0];
            d.b = v.x->arg[1];
            d.op = v.x->bop;
            const bool update = d.t.form == TVal::Name && d.a.form == TVal::Name && d.t.row == d.a.row;
            d.kind = update ? K_UPDATE : K_ASSIGN_OP;
        } else {
            d.kind = K_ASSIGN;
            d.a = v;
        }
        d.next = offset(q + 1);
    } else {
        ok = false;
    }
    if (!ok) {
        xs.resize(mark);
        return s;
    }
    d.names = reads_name(d.t) || reads_name(d.a) || reads_name(d.b);
    d.computed = r.computed;
    d.need = r.most;
    return d;
}

// The limit of a FOR loop from p, an operand or a computed value (LEN(t)), as the CMP and
// jump behind it test it: the instruction behind it, or nullptr.
const std::uint8_t* decode_limit(const std::uint8_t* p, std::uint8_t* consts, Exprs& xs, Built& f) {
    const std::size_t mark = xs.size();
    const std::uint8_t* q = read_value(p, consts, xs, 1, f.b, f);
    if (!q || f.b.form == TVal::Element || f.b.form == TVal::Text || (q[0] != OP_CMP && q[0] != OP_CMPID) ||
        !fused::is_jump(q[1])) {
        xs.resize(mark);
        return nullptr;
    }
    f.names = f.names || reads_name(f.b);
    return q;
}

// The step and test of FOR i := ... TO b STEP k with a constant k, as the compiler writes it:
//   LDV i, k, CPADD, k, CMPZR, JGE positive,
//   b, CMP, JLT out, JMP body,                 (k below zero)
//   positive: b, CMP, JGT out, body: ...       (k zero or above)
// The sign of k picks the test when the code is read; the step then adds k to i and runs
// that test. False when the code has another shape.
bool decode_for_step(const std::uint8_t* code, const std::uint8_t* ip, std::uint8_t* consts, Exprs& xs, Built& f) {
    auto offset = [&](const std::uint8_t* p) { return static_cast<std::int32_t>(p - code); };
    bool plain = false;
    if (!decode_name(consts + rd32(ip + 1), f.t, plain)) return false;
    f.names = f.t.field_may = plain;
    bool constant_names = false;
    const std::uint8_t* p = decode_operand(ip + 5, consts, f.a, constant_names);
    if (!p || f.a.form != TVal::Number || p[0] != OP_CPADD) return false;
    const std::uint8_t* k = p + 1;
    TVal again;
    const std::uint8_t* z = decode_operand(k, consts, again, constant_names);
    if (!z || z - k != p - (ip + 5) || std::memcmp(k, ip + 5, static_cast<std::size_t>(z - k)) != 0) return false;
    if (z[0] != OP_CMPZR || !fused::is_jump(z[1])) return false;
    // CMPZR's flags for k: the jump behind it is taken or not, once and for all.
    const NumValue zero = [] {
        NumValue v;
        rpn_fast::set_int(&v, 0);
        return v;
    }();
    const bool positive =
        fused::jump_taken(z[1], rpn_fast::compare_flags_of(rpn_fast::num_compare(&f.a.k, &zero)));
    const std::uint8_t* behind = z + 1 + op_size(OP_JMP);
    const std::uint8_t* test = positive ? behind + rds32(z + 2) : behind;
    const std::uint8_t* q = decode_limit(test, consts, xs, f);
    if (!q) return false;
    set_jump(f, q[1]);
    const std::uint8_t* after_test = q + 1 + op_size(OP_JMP);
    f.target = offset(after_test) + rds32(q + 2);
    if (positive) {
        f.next = offset(after_test);
    } else {
        if (after_test[0] != OP_JMP) return false;
        f.next = offset(after_test + op_size(OP_JMP)) + rds32(after_test + 1);
    }
    f.kind = K_FOR_STEP;
    f.iref = consts + rd32(ip + 1);
    f.after_step = offset(k);
    return true;
}

// The statement at ip as a step, when it is one the steps take; the step's `next` and
// `target` hold code offsets until the list is complete.
Built decode(const std::uint8_t* code, std::uint32_t i, std::uint8_t* consts, Exprs& xs) {
    Built s;
    const std::uint8_t* ip = code + i;
    s.ip = ip;
    auto offset = [&](const std::uint8_t* p) { return static_cast<std::int32_t>(p - code); };
    if (ip[0] == OP_LINE8) {
        s.kind = K_LINE;
        s.line = ip[1];
        s.next = offset(ip + op_size(OP_LINE8));
        return s;
    }
    if (ip[0] == OP_JMP) {
        s.kind = K_JUMP;
        s.target = offset(ip + op_size(OP_JMP) + rds32(ip + 1));
        return s;
    }
    if (ip[0] == OP_TOSTK && fused::return_shape(ip)) {
        s.kind = K_RETURN;
        return s;
    }
    if (ip[0] == OP_TOSTK && pcode_one_argument_call(ip)) {
        s.kind = K_CALL1;
        s.next = offset(ip + 20);
        return s;
    }
    if (fused::arith_op(ip[0], s.op)) {
        s.kind = K_OPERATOR;
        s.next = offset(ip + 1);
        return s;
    }
    if (!fused::is_ldv(ip[0]) && ip[0] != OP_LDI && ip[0] != OP_LDF) return decode_computed(code, ip, consts, xs, s);
    // The step and test of a FOR loop.
    if (fused::is_ldv(ip[0]) && ip[5] == OP_PRINCL) {
        Built f = s;
        bool plain = false;
        if (!decode_name(consts + rd32(ip + 1), f.t, plain)) return s;
        f.names = f.t.field_may = plain;
        const std::uint8_t* q = decode_limit(ip + 6, consts, xs, f);
        if (!q) return s;
        f.kind = K_FOR;
        f.iref = consts + rd32(ip + 1);
        set_jump(f, q[1]);
        f.after_step = offset(ip + 6);
        f.next = offset(q + 1 + op_size(OP_JMP));
        f.target = f.next + rds32(q + 2);
        return f;
    }
    if (fused::is_ldv(ip[0])) {
        Built f = s;
        if (decode_for_step(code, ip, consts, xs, f)) return f;
    }
    // a b ..., then what follows them.
    Built d = s;
    bool first_read = false;
    const std::uint8_t* p = decode_operand(ip, consts, d.a, first_read);
    // RETURN a: not of a by-reference name, whose value the routines fetch.
    if (p && p[0] == OP_TOSTK && fused::return_shape(p) && !(fused::is_ldv(ip[0]) && consts[rd32(ip + 1)] == OK_BYREF)) {
        d.kind = K_RETURN_OF;
        d.names = first_read;
        return d;
    }
    const std::uint8_t* q = p ? decode_operand(p, consts, d.b, d.names) : nullptr;
    if (!q) return decode_computed(code, ip, consts, xs, s);
    if ((q[0] == OP_CMP || q[0] == OP_CMPID) && fused::is_jump(q[1])) {
        d.kind = K_COMPARE;
        d.identical = q[0] == OP_CMPID;
        d.names = d.names || first_read;
        set_jump(d, q[1]);
        d.next = offset(q + 1 + op_size(OP_JMP));
        d.target = d.next + rds32(q + 2);
        return d;
    }
    if (fused::arith_op(q[0], d.op)) {
        d.kind = K_ARITH;
        d.names = d.names || first_read;
        d.next = offset(q + 1);
        return d;
    }
    // t := a, t := a op b: the first operand is the target.
    if (d.a.form == TVal::Number) return decode_computed(code, ip, consts, xs, s);
    Built e = s;
    decode_operand(ip, consts, e.t, e.names, true);
    if (q[0] == OP_ASSGNR) {
        e.kind = K_ASSIGN;
        e.a = d.b;
        e.names = e.names || d.names;
        e.next = offset(q + 1);
        return e;
    }
    p = decode_operand(p, consts, e.a, e.names);
    q = p ? decode_operand(p, consts, e.b, e.names) : nullptr;
    if (!q || !fused::arith_op(q[0], e.op) || q[1] != OP_ASSGNR) return decode_computed(code, ip, consts, xs, s);
    e.kind = e.t.form == TVal::Name && e.a.form == TVal::Name && e.t.row == e.a.row ? K_UPDATE : K_ASSIGN_OP;
    e.next = offset(q + 2);
    return e;
}

// The kinds of steps of one operand form: t := t op b with b a name, an element of one index
// or a number, for the four operators that keep a double a double; a FOR test against a
// number or a name; a name compared with a number, and a name and a number an operator takes
// (n < 2, n - 1).
void specialise(Built& s) {
    if (s.computed) return;
    const bool op4 = s.op == BinOp::Add || s.op == BinOp::Sub || s.op == BinOp::Mul || s.op == BinOp::Div;
    auto plain_value = [](const TVal& v) { return v.form == TVal::Name || v.form == TVal::Number; };
    if (s.kind == K_ASSIGN_OP && s.t.form == TVal::Element && s.t.one_index && plain_value(s.a) && plain_value(s.b))
        s.kind = K_ASSIGN_ELEM;
    else if (s.kind == K_UPDATE && op4 && s.b.form == TVal::Name) s.kind = K_UPDATE_NAME;
    else if (s.kind == K_UPDATE && op4 && s.b.form == TVal::Element && s.b.one_index) s.kind = K_UPDATE_ELEM;
    else if (s.kind == K_UPDATE && op4 && s.b.form == TVal::Number) s.kind = K_UPDATE_K;
    else if (s.kind == K_FOR && s.b.form == TVal::Number) s.kind = K_FOR_K;
    else if (s.kind == K_FOR && s.b.form == TVal::Name) s.kind = K_FOR_NAME;
    else if (s.kind == K_COMPARE && !s.texts && s.a.form == TVal::Name && s.b.form == TVal::Number) s.kind = K_COMPARE_K;
    else if (s.kind == K_ARITH && s.a.form == TVal::Name && s.b.form == TVal::Number) s.kind = K_ARITH_K;
    else return;
    if (s.b.form == TVal::Number) s.kb = rpn_fast::num_value(&s.b.k);
}

// ---- running it ----

// The element reference with its index stored as STNDX stores it (fused::element_ref);
// nullptr, having written nothing, when the index is no integer.
VOK_HOT std::uint8_t* element_ref(const TVal& o) {
    std::uint32_t index = o.index;
    if (o.index_name) {
        NumValue v;
        if (!rpn_fast::cell_number(row_cell(o), v) || !rpn_fast::num_is_int(&v)) return nullptr;
        index = v.v.i16;
    }
    wr32(o.ref + o.slot, index - 1u);
    return o.ref;
}

// A value a step computes: a number, or a text borrowed from where it lies (a variable, a
// constant, the byte table), never copied.
// Whoever gives one a value sets `text` and the fields of its kind; nothing reads the others.
struct XVal {
    bool text;
    NumValue n;
    const std::uint8_t* p;
    std::uint32_t len;
};

// The value a cell holds when it is a number or a text (NULL is neither).
VOK_HOT bool cell_value(const VarCell* c, XVal& out) {
    if (rpn_fast::cell_number(c, out.n)) {
        out.text = false;
        return true;
    }
    if (!c || c->kind != OK_TEXTZ || c->length < 0) return false;
    if (c->storage == kStoreInline) out.p = c->bytes;
    else if (c->storage == kStorePool || c->storage == kStoreHeap) out.p = c->blk.ptr;
    else return false;
    out.text = true;
    out.len = static_cast<std::uint32_t>(c->length);
    return true;
}

bool value_of(const TVal& o, XVal& out);
bool eval(const TVal& o, NumValue& v);

// A number argument of a built-in as its routine reads it (lib_arg_int): an integer is itself.
std::int64_t int_arg(const NumValue& n, std::int64_t dflt) {
    return rpn_fast::num_is_int(&n) ? n.v.i16 : arg_int_of(n.v.dbl, dflt);
}

// A computed number (an operator's, LEN's or ASC's), as the instructions would compute it;
// false, having changed nothing, for operands of other types or a built-in that returns a
// text (the routine then raises its error).
bool computed_number(const TExpr& x, NumValue& out) {
    switch (x.op) {
        case TExpr::Arith: {
            NumValue b;
            if (!eval(x.arg[0], out) || !eval(x.arg[1], b)) return false;
            rpn_fast::num_binop(x.bop, &out, &b);
            return true;
        }
        case TExpr::Len:
        case TExpr::Asc: {
            XVal a;
            if (!value_of(x.arg[0], a) || !a.text) return false;
            if (x.op == TExpr::Asc) rpn_fast::set_int(&out, a.len > 0 ? a.p[0] : 0);
            else if (a.len <= 0xFFFF) rpn_fast::set_int(&out, a.len);
            else rpn_fast::set_double(&out, a.len);
            return true;
        }
        default: return false;
    }
}

// A computed value: a number (computed_number), or the text a built-in routine returns,
// borrowed from its argument or the byte table; false, having changed nothing, for
// operands of other types.
bool computed_value(const TExpr& x, XVal& out) {
    switch (x.op) {
        case TExpr::Arith:
        case TExpr::Len:
        case TExpr::Asc:
            out.text = false;
            return computed_number(x, out.n);
        case TExpr::Chr: {
            NumValue b;
            if (!eval(x.arg[0], b)) return false;
            out.text = true;
            out.p = byte_text(static_cast<std::uint8_t>(int_arg(b, 0) & 0xFF));
            out.len = 1;
            return true;
        }
        case TExpr::Substr: {
            XVal a;
            NumValue b, c;
            if (!value_of(x.arg[0], a) || !eval(x.arg[1], b) || (x.argc > 2 && !eval(x.arg[2], c)) || !a.text)
                return false;
            const std::int64_t length = x.argc > 2 ? int_arg(c, kArgAbsent) : kArgAbsent;
            std::size_t from = 0;
            std::size_t n;
            if (rpn_fast::num_is_int(&b)) {
                n = substr_range_at(a.len, b.v.i16, length != kArgAbsent, length, &from);
            } else {
                const double start = std::isnan(b.v.dbl) ? 0 : b.v.dbl;   // as NIL reads
                n = substr_range(a.len, start, length != kArgAbsent, length, &from);
            }
            out.text = true;
            out.p = a.p + from;
            out.len = static_cast<std::uint32_t>(n);
            return true;
        }
        case TExpr::Left:
        case TExpr::Right: {
            XVal a;
            NumValue b;
            if (!value_of(x.arg[0], a) || !eval(x.arg[1], b) || !a.text) return false;
            const std::size_t k = left_right_count(a.len, int_arg(b, 0));
            out.text = true;
            out.p = x.op == TExpr::Right ? a.p + a.len - k : a.p;
            out.len = static_cast<std::uint32_t>(k);
            return true;
        }
    }
    return false;
}

// The view of the array an array variable's cell holds, when it has one dimension.
ArrayView array_view(const VarCell* a) {
    if (live_kind(a) != OK_NAMETEXT) return {};
    ArrayDesc* d = static_cast<ArrayDesc*>(a->array);
    if (d->ndims != 1) return {};
    return {d, d->dims()[0].size};
}

// The view of a one-index element's array, kept until the epoch moves.
void keep_view(const TVal& o) {
    if (o.array_epoch != g.epoch) {
        o.view = array_view(some_cell(o.array));
        o.array_epoch = g.epoch;
    }
}

// The cell of a one-index element from the cells it keeps (its index name's, its array's
// view), once they are up to date: when the index is an integer inside the array's
// dimension; nullptr, having changed nothing, otherwise.
VOK_HOT VarCell* element_kept(const TVal& o) {
    std::uint32_t index = o.index;
    if (o.index_name) {
        const VarCell* c = o.cell;
        const std::uint64_t k = live_kind(c);
        if (k == OK_INT16) index = c->u16;
        else if (k == OK_INT8) index = c->bytes[0];
        else return nullptr;
    }
    if (index - 1u >= o.view.size) return nullptr;
    return o.view.desc->element(index - 1u);
}

// The same straight from its array's descriptor, as the array variable's cell holds it now
// (so whatever resized or moved its cells is seen).
VOK_HOT VarCell* element_direct(const TVal& o) {
    if (o.index_name) o.cell = row_cell(o);
    keep_view(o);
    return element_kept(o);
}

// Brings the cells that a step's operands keep (row_cell, keep_view) up to the epoch, with one
// test for all of them; the typed steps then read them straight.
[[gnu::noinline]] void refresh_cells(const TArgs& v) {
    for (const TVal* o : {&v.t, &v.a, &v.b}) {
        if (o->form == TVal::Name || (o->form == TVal::Element && o->index_name)) o->cell = row_cell(*o);
        if (o->form == TVal::Element && o->one_index) keep_view(*o);
    }
    v.cells_epoch = g.epoch;
}
VOK_HOT void step_cells(const TArgs& v) {
    if (v.cells_epoch != g.epoch) [[unlikely]] refresh_cells(v);
}

// The cell of an element: one index straight from the descriptor (element_direct), anything
// else through the element hook from the index element_ref stores, with its errors; nullptr
// where the general path decides.
VOK_HOT VarCell* element_at(const TVal& o, bool create) {
    if (o.one_index)
        if (VarCell* c = element_direct(o)) return c;
    // The element hook may raise an error, which nothing may see while a binding is pending:
    // the general path then decides. (A caller may hold a name's cell, which doing the
    // bindings here would move.)
    if (pending_binds.n || !element_ref(o)) return nullptr;
    return var_quick_element(o.ref, create);
}

// The number of an element (not inline in eval: its descriptor's tests are long).
[[gnu::noinline]] bool element_number(const TVal& o, NumValue& v) {
    return rpn_fast::cell_number(element_at(o, false), v);
}

// The number an operand stands for, or false for a text or no number.
VOK_HOT bool eval(const TVal& o, NumValue& v) {
    if (o.form == TVal::Name) return name_number(row_cell(o), v);
    if (o.form == TVal::Number) {
        v = o.k;
        return true;
    }
    if (o.form == TVal::Tree) return computed_number(*o.x, v);
    return o.form == TVal::Element && element_number(o, v);
}

// The number an operand stands for pushed as a new record, where the caller knows there is
// room for it; false, having pushed nothing, for a text or no number. A name's number goes
// from its cell to the record, not through memory as eval's may.
VOK_HOT bool push_value(const TVal& o) {
    if (o.form == TVal::Name) {
        NumValue v;
        if (!name_number(row_cell(o), v)) return false;
        rpn_fast::push_number(v);
        return true;
    }
    NumValue v;
    if (!eval(o, v)) return false;
    rpn_fast::push_number(v);
    return true;
}

bool value_of(const TVal& o, XVal& out) {
    switch (o.form) {
        case TVal::Number:
            out.text = false;
            out.n = o.k;
            return true;
        case TVal::Name: return cell_value(row_cell(o), out);
        case TVal::Element: return cell_value(element_at(o, false), out);
        case TVal::Text:
            out.text = true;
            out.p = o.text;
            out.len = o.text_len;
            return true;
        case TVal::Tree: return computed_value(*o.x, out);
    }
    return false;
}

// Room for what the instructions of a statement with computed values would take on their
// way beside its records: handed records, argument words, temporary strings. Only what runs
// outside the steps takes or gives them back, so once found it holds for the step until
// the epoch moves.
[[gnu::noinline]] bool other_room(const TArgs& v) {
    const TNeed& w = v.need;
    if (rpn_state.tostk_n + w.handed > kValueStackSize || !vstack_fits(w.words) ||
        (w.texts != 0 && wslot_live() + w.texts > kMaxTempStrings))
        return false;
    v.room_epoch = g.epoch;
    return true;
}
// The records the stack and the free list both have left, which fused::room_for tests.
VOK_HOT int records_left() { return std::min(rpn_state.nfree, kValueStackSize - rpn_state.depth); }

// t := t + b for a text t held in a heap block and a text b: b appended to t's block in place,
// as the general loop's append (append_assign_kxrpn) does it.
VOK_HOT bool append(const TStep& s) {
    VarCell* c = row_cell(s.v->t);
    if (!c || c->kind != OK_TEXTZ || c->storage != kStoreHeap || c->length < 0) return false;
    XVal x;
    if (!value_of(s.v->b, x) || !x.text || !append_text_to_cell(c, x.p, static_cast<std::int32_t>(x.len))) return false;
    operand_state.value_acc.cell = c;
    return true;
}

// t := a, or t := a op b (b given): as fused::assign_numbers does it.
// A target element's index is taken before the values are read, and its cell found after
// them, as the instructions do (an index that is no integer leaves the statement to them
// before anything is read; the store's errors come after the values').
VOK_HOT bool assign(const TStep& s, const TVal* b) {
    VarCell* direct = nullptr;
    std::uint8_t* tref = nullptr;
    if (s.v->t.form == TVal::Element) {
        if (s.v->t.one_index) direct = element_direct(s.v->t);
        if (!direct && !(tref = element_ref(s.v->t))) return false;
    }
    NumValue va, vb;
    if (!eval(s.v->a, va)) return false;
    if (b) {
        if (!eval(*b, vb)) return false;
        rpn_fast::num_binop(s.op, &va, &vb);
    }
    if (tref) publish();
    VarCell* c = direct ? direct : tref ? var_quick_element(tref, true) : row_cell(s.v->t);
    if (!c || !rpn_fast::cell_plain(c)) return false;
    rpn_fast::cell_store(c, va);
    return true;
}

// t := a for a name t that has a cell and a text a held by a name, written as a constant or
// read from a field: stored by the general loop's own store of a borrowed text
// (var_store_text), on the target's reference in the pool (the LDV the statement starts with).
// A value of another form (a text a built-in returns is handed to the variable, not copied),
// a target without a cell (the store would make it one) and a value that is no text are left
// to the general loop.
bool assign_text(const TStep& s, std::uint8_t* consts) {
    const TVal& a = s.v->a;
    if (s.v->t.form != TVal::Name || (a.form != TVal::Name && a.form != TVal::Text) || !fused::is_ldv(s.ip[0]) ||
        row_cell(s.v->t) == &kNoCell)
        return false;
    XVal x;
    if (!value_of(a, x) || !x.text) return false;
    publish();
    var_store_text(x.p, consts + rd32(s.ip + 1), static_cast<std::int32_t>(x.len));
    return true;
}

// The number of a name (from the cell it keeps) or of a number constant.
VOK_HOT bool kept_number(const TVal& o, NumValue& v) {
    if (o.form == TVal::Number) {
        v = o.k;
        return true;
    }
    return name_number(o.cell, v);
}

// t := a op b for an element t of one index and names or constants a and b, from the cells
// the step keeps (once step_cells has brought them up to date): as assign does it, the
// element's cell found before the values are read.
VOK_HOT bool assign_element(const TStep& s) {
    const TArgs& v = *s.v;
    VarCell* c = element_kept(v.t);
    NumValue va, vb;
    if (!c || !kept_number(v.a, va) || !kept_number(v.b, vb) || !rpn_fast::cell_plain(c)) return false;
    rpn_fast::num_op(s.op, &va, &vb);
    rpn_fast::cell_store(c, va);
    return true;
}

// t := t op b on t's cell c, b's number read by read_b (only when c holds a number): c is
// read and written once. False, having changed nothing, when either holds no number.
template <class ReadB>
VOK_HOT bool update_cell(BinOp op, VarCell* c, ReadB read_b) {
    NumValue va, vb;
    if (!rpn_fast::cell_number(c, va) || !read_b(vb)) return false;
    rpn_fast::num_binop(op, &va, &vb);
    // A cell holding a number is a plain one.
    rpn_fast::cell_store(c, va);
    return true;
}

// t := t op b for a name t.
VOK_HOT bool update(const TStep& s) {
    return update_cell(s.op, row_cell(s.v->t), [&](NumValue& vb) { return eval(s.v->b, vb); });
}

// x op y for the four operators that keep a double a double (the common one without the
// switch); false, x unchanged, for another.
VOK_HOT bool double_op(BinOp op, double& x, double y) {
    if (op == BinOp::Add) x += y;
    else if (op == BinOp::Sub) x -= y;
    else if (op == BinOp::Mul) x *= y;
    else if (op == BinOp::Div) x /= y;
    else return false;
    return true;
}

// t := t op b for a name t and a number b (y, held as a double when y_double), straight on
// doubles: when t holds a number and one of the two is a double, num_binop's rule gives the
// double of op on their values, whatever the operator, and t's cell becomes it. False,
// having changed nothing, otherwise (two integers, or t no number).
VOK_HOT bool update_doubles(const TStep& s, VarCell* c, double y, bool y_double) {
    const std::uint64_t k = live_kind(c);
    double x;
    if (k == OK_DOUBLE) x = c->dbl;
    else if (!y_double) return false;
    else if (k == OK_INT16) x = c->u16;
    else if (k == OK_INT8) x = c->bytes[0];
    else return false;
    if (!double_op(s.op, x, y)) return false;
    c->kind = OK_DOUBLE;
    c->length = 8;
    c->dbl = x;
    operand_state.value_acc.cell = c;
    return true;
}

// The number of b in t := t op b, a step of kind K_UPDATE_NAME, K_UPDATE_ELEM or K_UPDATE_K
// (from the cells the step keeps, once step_cells has brought them up to date): false when
// b holds none.
template <Kind update>
VOK_HOT bool update_operand(const TStep& s, NumValue& y) {
    if constexpr (update == K_UPDATE_K) {
        y = s.v->b.k;
        return true;
    } else {
        const VarCell* d = update == K_UPDATE_NAME ? s.v->b.cell : element_kept(s.v->b);
        return d && name_number(d, y);
    }
}

// t := t op b for a name t of such a step.
template <Kind update>
VOK_HOT bool update_typed(const TStep& s) {
    NumValue y;
    VarCell* c = s.v->t.cell;
    return update_operand<update>(s, y) && update_doubles(s, c, rpn_fast::num_value(&y), !rpn_fast::num_is_int(&y));
}

// The step that the result c of a compare (-1, 0 or 1: less, equal, greater) leads to under
// the step's jump, with the flags set as the compare leaves them. Chosen by a branch, not a
// conditional move: the next step's address then does not wait for the compare's operands,
// and the steps go on at the predicted one meanwhile (in a loop, nearly always right).
VOK_HOT const TStep* after_compare(const TStep& s, int c) {
    rpn_state.compare_flags = rpn_fast::compare_flags_of(c);
    if (__builtin_expect_with_probability(s.taken[c + 1], 0, 0.999)) return s.to_target;
    return s.to_next;
}

// A FOR limit as num_compare takes it: a 16-bit integer or a double.
struct Limit {
    bool whole;          // held as an integer, `i`
    std::uint16_t i;
    double d;            // its value
};

// The limit of a FOR step whose limit is a constant (`constant`) or a name (its cell kept up
// to date by step_cells): false when the name holds no number.
template <bool constant>
VOK_HOT bool plain_limit(const TStep& s, Limit& l) {
    if constexpr (constant) {
        l = {rpn_fast::num_is_int(&s.v->b.k), s.v->b.k.v.i16, s.v->kb};
        return true;
    }
    NumValue n;
    if (!name_number(s.v->b.cell, n)) return false;
    l = {rpn_fast::num_is_int(&n), n.v.i16, rpn_fast::num_value(&n)};
    return true;
}

// A FOR counter as the steps step it, held as a double, or as a 16-bit integer that stays one
// (as cell_step and num_compare take them): one up, false (unchanged) when it would leave
// its kind; its number stored into its cell; compared with the limit (-1, 0 or 1).
VOK_HOT bool count_up(double& now) {
    now += 1.0;
    return true;
}
VOK_HOT bool count_up(std::uint16_t& now) {
    if (now >= 65534) return false;
    ++now;
    return true;
}
VOK_HOT void store_count(VarCell* c, double now) { c->dbl = now; }
VOK_HOT void store_count(VarCell* c, std::uint16_t now) { c->u16 = now; }
VOK_HOT int limit_compare(double now, const Limit& l) { return now < l.d ? -1 : now == l.d ? 0 : 1; }
VOK_HOT int limit_compare(std::uint16_t now, const Limit& l) {
    return l.whole ? (now > l.i) - (now < l.i) : limit_compare(static_cast<double>(now), l);
}

// The step and test of a FOR loop whose counter's cell c holds `now` (of c's kind): the step
// the test against l leads to, now and c one up; nullptr, having changed nothing, for a
// counter that would leave its kind.
template <class Count>
VOK_HOT const TStep* count_and_test(const TStep& s, VarCell* c, Count& now, const Limit& l) {
    if (!count_up(now)) return nullptr;
    store_count(c, now);
    return after_compare(s, limit_compare(now, l));
}

// The step and test of a FOR loop against a constant or a name's number, from the cells the
// step keeps (once step_cells has brought them up to date), for a counter held as a double
// or a 16-bit integer (count_up): the step the test leads to, or nullptr, having changed
// nothing, for a counter of another kind or a limit that is no number.
template <bool constant>
VOK_HOT const TStep* for_plain(const TStep& s) {
    Limit l;
    VarCell* c = s.v->t.cell;
    if (!plain_limit<constant>(s, l)) return nullptr;
    const std::uint64_t k = live_kind(c);
    if (k == OK_DOUBLE) {
        double now = c->dbl;
        return count_and_test(s, c, now, l);
    }
    if (k == OK_INT16) {
        std::uint16_t now = c->u16;
        return count_and_test(s, c, now, l);
    }
    return nullptr;
}

// The line announcements of the steps run_loop runs, made without a store to the countdown
// at each: the lines left until the next dispatch are counted here, from the countdown as it
// was at the start, and written back when the run ends, with the last line announced. The
// steps run here read neither (only what runs outside the steps does). A signal handler's
// linfo_arm, which stores 1 into the countdown, is seen at the next pass of the loop, and
// the countdown is written back only when nothing armed it meanwhile (one
// compare-and-swap, which the handler cannot fall into the middle of).
class LineRun {
public:
    // True when n more lines can be announced here: none of them would dispatch, and the
    // countdown was not armed. Otherwise they are left to the plain announcements.
    VOK_HOT bool take(std::uint32_t n) {
        if (left_ < n || countdown().load(std::memory_order_relaxed) != start_) return false;
        left_ -= n;
        taken_ = true;
        return true;
    }
    // Lines taken but not announced after all.
    VOK_HOT void give_back(std::uint32_t n) { left_ += n; }
    // Writes back what the run announced, `last` the step whose line came last (nullptr when
    // none did); returns how it ended.
    VOK_HOT LoopEnd end(LoopEnd how, const TStep* last) {
        if (taken_ && last) {
            line_info.line = last->line;
            line_info.source = line_info.base_source;
        }
        std::uint32_t expected = start_;
        countdown().compare_exchange_strong(expected, left_ + 1, std::memory_order_relaxed);
        return how;
    }

private:
    static std::atomic_ref<std::uint32_t> countdown() { return std::atomic_ref<std::uint32_t>(line_info.countdown); }
    std::uint32_t start_ = countdown().load(std::memory_order_relaxed);
    // The lines that can be announced here: all but the one that dispatches.
    std::uint32_t left_ = start_ > 0 ? start_ - 1 : 0;
    bool taken_ = false;
};

// The body's step in run_loop; an update's target is the cell tc. When it holds a double
// (`held`) its number is held in x: the step computes as update_doubles does on it and
// stores the number alone (kind and length stay). Otherwise the numbers go as update takes
// them (two integers, say), b read as the typed steps read it (update_operand, which raises
// no error). False, having changed nothing, where the step's own code decides.
template <Kind body, bool held>
VOK_HOT bool loop_step(const TStep& s, VarCell* tc, double& x) {
    if constexpr (body == K_ASSIGN_ELEM) {
        return assign_element(s);
    } else if constexpr (!held) {
        return update_cell(s.op, tc, [&](NumValue& y) { return update_operand<body>(s, y); });
    } else {
        NumValue y;
        double r = x;
        if (!update_operand<body>(s, y) || !double_op(s.op, r, rpn_fast::num_value(&y))) return false;
        x = r;
        tc->dbl = r;
        operand_state.value_acc.cell = tc;
        return true;
    }
}

// A FOR step f (its line announced) and the one statement of its loop, the body, run in a
// loop of their own while their typed code takes them and no line dispatches: the steps'
// dispatch, the guards (tested once by the caller: these steps take no records and change
// no binding, no area and no SET PRECEDENCE), the cells' epoch test and the countdown's
// store at every line stay out of the loop. Each pass announces the body's line and f's
// (those of them it has) at once. The limit l and the numbers of the counter (`now`, of its
// cell c's kind) and of an update's target (x, when `held`: a double) are held here, so that
// no step waits for the last one's store to come back from memory: run_loop has seen that the
// body stores into none of the other two (nor the counter into the limit), and nothing else
// run here stores into a cell. Nothing run here raises an error either: what would is left
// to the steps' own code. What the steps do is what f's and the body's own code would do.
// It starts on a cache line, so that where its few hot blocks fall does not move with the
// code before it in the program (the same instructions ran a fifth slower when a change
// elsewhere moved a block of the loop across a line).
template <Kind body, bool held, class Count>
[[gnu::noinline, gnu::aligned(64)]] LoopEnd run_loop(const TStep& f, VarCell* c, Count now, const Limit l) {
    const TStep& b = *f.to_next;
    const std::uint32_t pass_lines = b.has_line + f.has_line, for_lines = f.has_line;
    // The step whose line a pass announces last, and the one a body left to its own code
    // announced last.
    const TStep* const pass_last = f.has_line ? &f : b.has_line ? &b : nullptr;
    const TStep* const body_last = b.has_line ? &b : pass_last;
    VarCell* tc = b.v->t.cell;
    double x = held ? tc->dbl : 0;
    LineRun lines;
    for (;;) {
        const TStep* to = count_and_test(f, c, now, l);
        if (!to) return lines.end({LoopEnd::For, &f}, pass_last);
        if (to != &b || !lines.take(pass_lines)) return lines.end({LoopEnd::Next, to}, pass_last);
        if (!loop_step<body, held>(b, tc, x)) {
            // A body its typed code does not take (a text appended, say) is likely not to be
            // taken at the next pass either: the steps' own code runs the loop in this epoch.
            f.v->loop_refused = g.epoch;
            lines.give_back(for_lines);
            return lines.end({LoopEnd::Body, &b}, body_last);
        }
    }
}

template <Kind body, bool held = false>
LoopEnd run_loop(const TStep& f, VarCell* c, const Limit& l) {
    const std::uint64_t k = live_kind(c);
    if (k == OK_DOUBLE) return run_loop<body, held>(f, c, c->dbl, l);
    if (k == OK_INT16) return run_loop<body, held>(f, c, c->u16, l);
    f.v->loop_refused = g.epoch;
    return {LoopEnd::For, &f};
}

// run_loop for the kinds of f and of its body, when the body's target is neither the counter
// nor the limit, the limit not the counter, and the limit a number (else f runs by its own
// code, and run_loop is not asked again in this epoch).
LoopEnd run_loop(const TStep& f) {
    const TStep& b = *f.to_next;
    // Nothing run there moves the epoch: the cells the two steps keep stay up to date.
    step_cells(*f.v);
    step_cells(*b.v);
    VarCell* c = f.v->t.cell;
    const VarCell* t = b.kind == K_ASSIGN_ELEM ? nullptr : b.v->t.cell;   // an element is no name's cell
    const VarCell* limit = f.kind == K_LOOP_NAME ? f.v->b.cell : nullptr;
    Limit l;
    const bool limit_ok =
        f.kind == K_LOOP_K ? plain_limit<true>(f, l) : limit != c && limit != t && plain_limit<false>(f, l);
    if (!limit_ok || t == c) {
        f.v->loop_refused = g.epoch;
        return {LoopEnd::For, &f};
    }
    const bool held = t && t->kind == OK_DOUBLE && t->length == 8;
    switch (b.kind) {
        case K_UPDATE_NAME: return held ? run_loop<K_UPDATE_NAME, true>(f, c, l) : run_loop<K_UPDATE_NAME>(f, c, l);
        case K_UPDATE_ELEM: return held ? run_loop<K_UPDATE_ELEM, true>(f, c, l) : run_loop<K_UPDATE_ELEM>(f, c, l);
        case K_UPDATE_K: return held ? run_loop<K_UPDATE_K, true>(f, c, l) : run_loop<K_UPDATE_K>(f, c, l);
        default: return run_loop<K_ASSIGN_ELEM>(f, c, l);
    }
}

// True when a name the step reads for its value may be a field that comes first (with SET
// PRECEDENCE TO FIELDS and a table in the selected area): a plain name that is no LOCAL or
// STATIC one. The general path then decides.
bool reads_field(const TVal& v) {
    if (v.field_may && !var_row_decorated(v.row)) return true;
    if (v.form == TVal::Tree)
        for (unsigned k = 0; k < v.x->argc; ++k)
            if (reads_field(v.x->arg[k])) return true;
    return false;
}
// The twin of statement step s of translation tr, with what reads_field finds of its operands
// now.
FieldTwin& field_twin(const Translation& tr, const TStep& s) {
    if (!s.twin) [[unlikely]] {
        FieldTwin& f = tr.twins.emplace_back();
        f.args = *s.v;
        f.step = s;
        f.step.v = &f.args;
        s.twin = &f;
    }
    FieldTwin& f = *s.twin;
    const std::uint64_t now = sym_generation();
    if (f.generation != now) [[unlikely]] {
        f.t = reads_field(s.v->t);
        f.a = reads_field(s.v->a);
        f.b = reads_field(s.v->b);
        f.reads = f.t || f.a || f.b;
        f.generation = now;
    }
    return f;
}

// A value the step reads that reads a name which may be a field (reads_field), `v` of its
// twin: a plain name that is a field of the selected area put in as the constant of the
// field's value in the current record, read now. False when the general path must read it: a
// field the hook does not serve, or a name that may be a field inside a computed value or as
// an element's index.
bool field_value_in(TVal& v) {
    if (v.form != TVal::Name || !g.field) return false;
    const char* name = sym_name(v.row * 8);
    StepField f;
    if (!name) return false;
    switch (g.field(name, f)) {
        case StepFieldFound::None: return true;   // no such field: the name is its variable
        case StepFieldFound::General: return false;
        case StepFieldFound::Served: break;
    }
    if (f.text) {
        v.form = TVal::Text;
        v.text = f.p;
        v.text_len = f.len;
    } else {
        v.form = TVal::Number;
        rpn_fast::set_double(&v.k, f.number);
    }
    return true;
}

// A statement step whose names may be fields that come first (SET PRECEDENCE TO FIELDS), as
// the general loop would read them: its twin (field_twin, made by then), whose values that are
// fields of the selected area hold their values of the current record (a name that is no
// field stays the variable's). nullptr when the general path must decide: a value
// field_value_in leaves to it, or a target that is itself a field.
const TStep* fields_read(const TStep& s) {
    FieldTwin& f = *s.twin;
    if (f.t) {
        TVal t = s.v->t;
        if (!field_value_in(t) || t.form != TVal::Name) return nullptr;
    }
    // The values read the last time are put back first: a name may be a field no longer.
    if (f.a) {
        f.args.a = s.v->a;
        if (!field_value_in(f.args.a)) return nullptr;
        // t := t op b reads t from its target's cell: a field t is read by the general loop.
        if (is_update(s.kind) && f.args.a.form != TVal::Name) return nullptr;
    }
    if (f.b) {
        f.args.b = s.v->b;
        if (!field_value_in(f.args.b)) return nullptr;
    }
    return &f.step;
}

// The step the compare of a with b under the step's jump leads to.
VOK_HOT const TStep* compare_jump(const TStep& s, const NumValue& a, const NumValue& b) {
    const int c = rpn_fast::num_compare(&a, &b);
    return after_compare(s, c);
}

// IF a rel b of two texts (or two numbers), as the general compare takes them (= under SET
// EXACT's rule, == as they are): the step it leads to, or nullptr for values of other types.
VOK_HOT const TStep* compare_values(const TStep& s) {
    XVal a, b;
    if (!value_of(s.v->a, a) || !value_of(s.v->b, b) || a.text != b.text) return nullptr;
    if (!a.text) return compare_jump(s, a.n, b.n);
    const auto la = static_cast<std::int32_t>(a.len), lb = static_cast<std::int32_t>(b.len);
    const int c = s.v->identical ? text_compare_id(a.p, la, b.p, lb)
                                 : text_compare_set(a.p, la, b.p, lb, set_state.on(SET_EXACT));
    return after_compare(s, c);
}

// The test of a FOR step whose counter now holds `now`: the step the compare with the limit
// leads to, or nullptr for a limit that is no number (the caller leaves the test to the
// general loop, as though the counter had been stepped by its own instructions: LDV i and
// PRINCL, or k and CPADD).
VOK_HOT const TStep* for_test(const TStep& s, const NumValue& now) {
    NumValue limit;
    if (eval(s.v->b, limit)) return compare_jump(s, now, limit);
    return nullptr;
}

}  // namespace

bool translate_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("VOK_TRANSLATE");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return on;
}

namespace {
// Whether an operand reads no plain name but the parameter (symbol row p), and that only as a
// name or an element's index, which the steps find through some_cell: LOCAL and STATIC names
// are never a parameter. An element's array is read from the store, so it must be one of
// those too.
bool reads_own(const TVal& v, std::uint32_t p) {
    auto own = [&](std::uint32_t row) { return row == p || var_row_decorated(row); };
    switch (v.form) {
        case TVal::Name: return own(v.row);
        case TVal::Element: {
            const std::uint32_t h = rd32(v.ref + 1);
            if ((h & 7) || h / 8 >= static_cast<std::uint32_t>(var_tables.used_rows) || !var_row_decorated(h / 8))
                return false;
            return !v.index_name || own(v.row);
        }
        case TVal::Tree:
            for (unsigned i = 0; i < v.x->argc; ++i)
                if (!reads_own(v.x->arg[i], p)) return false;
            return true;
        default: return true;
    }
}

// Whether the steps of translation t, of a unit whose prologue takes one name, read that
// parameter alone, and never store into it: a call the steps take into it may then leave the
// parameter's binding pending (fase.h). Its general instructions need not be looked at: the
// bindings are done before any of them runs.
bool keeps_param(const Translation& t, std::uint8_t* unit) {
    const ParamPrologue pro = pcode_param_prologue(unit);
    if (pro.count != 1) return false;
    const std::uint8_t* ref = t.consts + rd32(t.code + pro.at + 1);
    TVal name;
    bool plain;
    if (!decode_name(ref, name, plain)) return false;
    const std::uint32_t p = name.row;
    for (const TArgs& a : t.args) {
        if (a.t.form == TVal::Name && a.t.row == p) return false;
        if (!reads_own(a.t, p) || !reads_own(a.a, p) || !reads_own(a.b, p)) return false;
    }
    return true;
}
}  // namespace

std::uint32_t translation_make(std::uint8_t* unit) {
    const std::uint8_t* code = unit_code(unit);
    const std::uint32_t len = unit_code_length(unit);
    std::uint8_t* consts = unit_pool(unit);
    std::vector<bool> starts;
    if (!code_tiles(code, len, starts)) return 0;
    auto t = std::make_unique<Translation>();
    t->code = code;
    t->consts = consts;
    t->hi = code + rd32(unit + unit_hdr::text_offset);
    t->pool_len = rd32(unit + unit_hdr::body_length) - rd32(unit + unit_hdr::pool_offset);
    t->at.assign(len, -1);
    for (std::uint32_t i = 0; i < len; ++i) {
        if (!starts[i]) continue;
        t->at[i] = static_cast<std::int32_t>(t->steps.size());
        Built b = decode(code, i, consts, t->exprs);
        specialise(b);
        if (is_statement(b.kind) || b.kind == K_RETURN_OF) {
            t->args.push_back(b);
            b.v = &t->args.back();
        }
        t->steps.push_back(b);
    }
    // The K_CALL1 steps' CallSites, all made at once so that their addresses stay.
    t->calls.resize(std::count_if(t->steps.begin(), t->steps.end(), [](const TStep& s) { return s.kind == K_CALL1; }));
    for (std::size_t i = 0, k = 0; i < t->steps.size(); ++i)
        if (t->steps[i].kind == K_CALL1) t->steps[i].call = &t->calls[k++];
    // The operands that read a row share its cell.
    std::unordered_map<std::uint32_t, NameCell*> cells;
    auto share = [&](TVal& v) {
        if (v.form != TVal::Name && !(v.form == TVal::Element && v.index_name)) return;
        NameCell*& c = cells[v.row];
        if (!c) c = &t->names.emplace_back();
        v.name = c;
    };
    for (TArgs& a : t->args)
        for (TVal* v : {&a.t, &a.a, &a.b}) share(*v);
    for (TExpr& x : t->exprs)
        for (unsigned k = 0; k < x.argc; ++k) share(x.arg[k]);
    // Code offsets to steps: a statement ends, and a jump lands, on an instruction inside
    // the code (verified code); anything else leaves the instruction to the general loop.
    auto step_of = [&](std::int32_t off) {
        return off >= 0 && static_cast<std::uint32_t>(off) < len ? t->at[off] : -1;
    };
    for (TStep& s : t->steps) {
        const bool next = s.kind != K_GENERAL && s.kind != K_JUMP && s.kind != K_RETURN && s.kind != K_RETURN_OF;
        const bool target = s.kind == K_JUMP || s.kind == K_COMPARE || s.kind == K_COMPARE_K || is_for(s.kind);
        if (next) s.next = step_of(s.next);
        if (target) s.target = step_of(s.target);
        if (is_for(s.kind)) s.after_step = step_of(s.after_step);
        if ((next && s.next < 0) || (target && s.target < 0) || (is_for(s.kind) && s.after_step < 0))
            s.kind = K_GENERAL;
    }
    // A line announced before a statement: announced by the statement's step, which gives
    // the general loop the statement itself when it does not take it.
    for (TStep& s : t->steps) {
        if (s.kind != K_LINE || t->steps[s.next].kind == K_LINE) continue;
        const std::uint32_t line = s.line;
        s = t->steps[s.next];
        s.has_line = true;
        s.line = line;
    }
    // A jump runs the step it jumps to in its place (announcing its own line first), unless
    // both announce a line or the target is itself a jump or a line: the dispatch then goes
    // straight on.
    for (TStep& s : t->steps) {
        if (s.kind != K_JUMP) continue;
        const TStep& to = t->steps[s.target];
        if (to.kind == K_JUMP || to.kind == K_LINE || (s.has_line && to.has_line)) continue;
        const bool has_line = s.has_line || to.has_line;
        const std::uint32_t line = s.has_line ? s.line : to.line;
        s = to;
        s.has_line = has_line;
        s.line = line;
    }
    t->stops.assign(len, 0);
    for (std::uint32_t i = 0; i < len; ++i)
        if (t->at[i] >= 0) {
            const Kind k = t->steps[t->at[i]].kind;
            t->stops[i] = is_statement(k) || k == K_CALL1 || k == K_RETURN || k == K_RETURN_OF;
        }
    for (TStep& s : t->steps) {
        const TStep* base = t->steps.data();
        if (s.next >= 0) s.to_next = base + s.next;
        if (s.target >= 0) s.to_target = base + s.target;
        if (s.after_step >= 0) s.to_after = base + s.after_step;
    }
    // An operator whose value a RETURN takes at once (no line between them).
    for (TStep& s : t->steps)
        if (s.kind == K_OPERATOR && s.to_next->kind == K_RETURN && !s.to_next->has_line) s.kind = K_OPERATOR_RETURN;
    // A number computed for a call of one argument that takes it at once.
    for (TStep& s : t->steps)
        if (s.kind == K_ARITH_K && s.to_next->kind == K_CALL1 && !s.to_next->has_line) s.kind = K_ARITH_K_CALL1;
    // A FOR step whose loop is one statement of a kind run_loop takes (the statement's step
    // goes on at the FOR step, which goes on at the statement).
    for (TStep& s : t->steps)
        if ((s.kind == K_FOR_K || s.kind == K_FOR_NAME) && s.to_next->to_next == &s && loop_body(s.to_next->kind))
            s.kind = s.kind == K_FOR_K ? K_LOOP_K : K_LOOP_NAME;
    t->keeps_param = keeps_param(*t, unit);
    g.made.push_back(std::move(t));
    return static_cast<std::uint32_t>(g.made.size());
}

const Translation& translation_at(std::uint32_t number) { return *g.made[number - 1]; }

bool translation_keeps_param(std::uint32_t number) { return translation_at(number).keeps_param; }

void translate_set_field_hook(StepFieldHook h) { g.field = h; }

namespace {
// The step of translation t that starts at instruction ip.
inline const TStep* step_at(const Translation& t, const std::uint8_t* ip) { return &t.steps[t.at[ip - t.code]]; }

[[gnu::noinline]] ProcEntry* callee_found(const TStep& s) {
    CallSite& c = *s.call;
    ProcEntry* e = c.callee = pcode_one_argument_callee(s.ip);
    c.entry_tr = nullptr;
    c.entry_step = nullptr;
    c.pending = PendingCallee{};
    if (!e) return nullptr;
    c.generation = proc_table.generation;
    if (e->translated) {
        c.entry_tr = &translation_at(e->translated);
        c.entry_step = step_at(*c.entry_tr, entry_ip(unit_code(e->unit), e->prologue));
        pending_callee(*e, c.pending);
    }
    return e;
}
}  // namespace

// Never cloned: the steps keep the addresses of its code (TStep::code), which only this one body
// may jump to.
[[gnu::noclone]] void translation_run(const Translation& t, const std::uint8_t* ip) {
    // The translation that runs: the one the loop started on, or a callee's while its call is
    // open here (the levels above the one the loop started on).
    const Translation* tr = &t;
    // The frame of the newest level (by its depth, level_depth), kept here: only the calls and
    // returns the loop takes itself move it (whatever else runs leaves the levels as it found
    // them); the loop ends when the level it started on returns.
    LoopFrame* const start_frame = &g.frames[level_depth()];
    LoopFrame* frame = start_frame;
    const TStep* s = step_at(t, ip);
    // Whether a field of the selected area comes before a plain name (var_fields_first): the
    // steps themselves change neither the area nor SET PRECEDENCE, so it is asked once and
    // known until something else has run.
    // -1 until asked, then 0 (no field comes first: the common case, one test) or 1.
    int fields = -1;
    auto fields_come_first = [&](const TStep& st) {
        if (fields == 0 || !st.names) return false;
        if (fields < 0) fields = var_fields_first();
        return fields != 0 && field_twin(*tr, st).reads;
    };
    // The records left (records_left): the steps that take or give back records count them
    // again, and so does anything else that runs.
    int records = 0;
    // Room for what the statement's instructions would take on their way: n records, and for
    // a statement with computed values what its reading counted.
    auto room = [&](const TStep& st, int n) {
        if (!st.computed) return records >= n;
        return records >= std::max(n, st.v->need.records) && (st.v->room_epoch == g.epoch || other_room(*st.v));
    };
    // The step to run for st, with room for n records: st itself, or when a name it reads may
    // be a field that comes first, the copy of it that reads the fields (fields_read);
    // nullptr when the general loop must run it.
    auto with_fields = [&](const TStep& st, int n) -> const TStep* {
        if (!room(st, n)) return nullptr;
        if (!fields_come_first(st)) return &st;
        // The table floor's reader of fields runs: nothing may be pending.
        publish();
        return fields_read(st);
    };
    // Something other than the steps has run (or is about to start them): what the steps
    // know of the names and the records may be out of date.
    auto others_ran = [&] {
        fields = -1;
        records = records_left();
        ++g.epoch;
    };
    // A level opened or closed by a call the loop took: the names' bindings and the records
    // moved, so they are looked at again. Opening and closing a level change neither the
    // selected area nor SET PRECEDENCE, so what `fields` knows stays true, unless the line
    // hooks ran meanwhile.
    auto level_moved = [&] {
        records = records_left();
        ++g.epoch;
    };
    // A FOR test whose limit is no number: the counter on the stack, the general loop goes on.
    auto limit_not_number = [&](const TStep& st) {
        publish();
        ldv_kxrpn(st.iref);
        records = records_left();
        return st.to_after;
    };
    // The code of each kind, in Kind's order. Every step ends with a jump of its own to the
    // next step's code (VOK_NEXT_STEP), so that the processor predicts each kind's successor
    // apart instead of all of them at one shared jump; a kind always has its code, so the
    // jump needs no bounds test.
    static const void* const kCode[] = {
        &&k_general, &&k_line, &&k_jump, &&k_assign, &&k_assign_op, &&k_assign_elem,
        &&k_update, &&k_update_name, &&k_update_elem, &&k_update_k, &&k_compare, &&k_compare_k,
        &&k_arith, &&k_arith_k, &&k_arith_k_call1, &&k_for, &&k_for_k, &&k_for_name, &&k_loop_k, &&k_loop_name, &&k_for_step,
        &&k_operator, &&k_operator_return, &&k_call1, &&k_return, &&k_return_of};
    static_assert(sizeof kCode / sizeof kCode[0] == K_RETURN_OF + 1);
    // Each step's code, where the steps of a translation are first run: the dispatch is one
    // jump through the step, with no test of its line.
    const void* const announce_code = &&announce;
    auto code_steps = [&](const Translation& x) {
        for (const TStep& st : x.steps) st.code = st.has_line ? announce_code : kCode[st.kind];
        x.coded = true;
    };
#define VOK_NEXT_STEP() goto* s->code
    if (!t.coded) code_steps(t);
    others_ran();
    VOK_NEXT_STEP();
    announce:
        // A step's line, then its kind's code.
        if (linfo_line(s->line)) others_ran();
        goto* kCode[s->kind];
    k_general:
    general:
        fase_publish();
        ip = pcode_step_verified(s->ip, tr->consts, tr->code, tr->hi, tr->pool_len, tr->stops.data());
        others_ran();
        if (!ip) goto returned;
        s = step_at(*tr, ip);
        VOK_NEXT_STEP();
    k_line:
        if (linfo_line(s->line)) others_ran();
        s = s->to_next;
        VOK_NEXT_STEP();
    k_jump:
        s = s->to_target;
        VOK_NEXT_STEP();
    k_assign: {
        const TStep* st = with_fields(*s, 2);
        if (!st || !(assign(*st, nullptr) || assign_text(*st, tr->consts))) goto general;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    k_assign_elem:
        if (records >= 3 && !fields_come_first(*s) && (step_cells(*s->v), assign_element(*s))) {
            s = s->to_next;
            VOK_NEXT_STEP();
        }
        // Anything else is K_ASSIGN_OP's.
    k_assign_op: {
        const TStep* st = with_fields(*s, 3);
        if (!st || !assign(*st, &st->v->b)) goto general;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    k_update_name:
        if (records >= 3 && !fields_come_first(*s) && (step_cells(*s->v), update_typed<K_UPDATE_NAME>(*s))) {
            s = s->to_next;
            VOK_NEXT_STEP();
        }
        goto update;
    k_update_elem:
        if (records >= 3 && !fields_come_first(*s) && (step_cells(*s->v), update_typed<K_UPDATE_ELEM>(*s))) {
            s = s->to_next;
            VOK_NEXT_STEP();
        }
        goto update;
    k_update_k:
        if (records >= 3 && !fields_come_first(*s) && (step_cells(*s->v), update_typed<K_UPDATE_K>(*s))) {
            s = s->to_next;
            VOK_NEXT_STEP();
        }
        goto update;
    k_update:
    update: {
        // t := t + b on a text t is an append.
        const TStep* st = with_fields(*s, 3);
        if (!st || (!update(*st) && !(st->op == BinOp::Add && append(*st)))) goto general;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    k_compare_k: {
        // A name holding no number (a text, NIL) is the general loop's, as K_COMPARE
        // would leave it.
        NumValue va;
        if (records < 2 || fields_come_first(*s) || !name_number(row_cell(s->v->a), va)) goto general;
        s = compare_jump(*s, va, s->v->b.k);
        VOK_NEXT_STEP();
    }
    k_compare: {
        NumValue va, vb;
        const TStep* st = with_fields(*s, 2);
        if (!st) goto general;
        if (!st->v->texts && eval(st->v->a, va) && eval(st->v->b, vb)) {
            s = compare_jump(*st, va, vb);
            VOK_NEXT_STEP();
        }
        // Two texts.
        const TStep* to = compare_values(*st);
        if (!to) goto general;
        s = to;
        VOK_NEXT_STEP();
    }
    k_arith_k: {
        NumValue va;
        if (records < 2 || fields_come_first(*s) || !name_number(row_cell(s->v->a), va)) goto general;
        rpn_fast::num_op(s->op, &va, &s->v->b.k);
        rpn_fast::push_number(va);
        --records;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    k_arith_k_call1: {
        // K_ARITH_K, and then the call behind it: where the call leaves its level pending, the
        // number is its argument without going through the stack.
        NumValue va;
        if (records < 2 || fields_come_first(*s) || !name_number(row_cell(s->v->a), va)) goto general;
        rpn_fast::num_op(s->op, &va, &s->v->b.k);
        s = s->to_next;
        callee(*s);
        if (pending_number_call_open(s->ip, tr->consts, s->call->pending, frame[1].call, va))
            goto call_entered;
        rpn_fast::push_number(va);
        --records;
        goto k_call1;
    }
    k_arith: {
        NumValue va, vb;
        if (records < 2 || fields_come_first(*s) || !eval(s->v->a, va) || !eval(s->v->b, vb))
            goto general;
        rpn_fast::num_binop(s->op, &va, &vb);
        rpn_fast::push_number(va);
        --records;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    k_operator:
        if (!rpn_fast::arith(s->op)) goto general;
        // Two records became one.
        ++records;
        s = s->to_next;
        VOK_NEXT_STEP();
    k_operator_return:
        // The number the operator leaves on top is the procedure's result, as K_RETURN takes
        // it; without the room for the RETURN's steps, K_RETURN's instructions run.
        if (!rpn_fast::arith(s->op)) goto general;
        s = s->to_next;
        if (!fused::return_room()) goto general;
        fused::return_set();
        goto returned;
    k_call1: {
        ProcEntry* e = callee(*s);
        LoopFrame& f = frame[1];
        const CallSite& c = *s->call;
        if (pending_call_open(s->ip, tr->consts, c.pending, f.call)) goto call_entered;
        if (pcode_call_open(s->ip, tr->consts, e, f.call)) {
            // A dispatch of the prologue's line may have changed what the steps know of the
            // fields (others_ran).
            if (f.call.level.dispatched) fields = -1;
            goto call_entered;
        }
        const bool called = pcode_call_one_argument(s->ip, tr->consts, e);
        others_ran();
        if (!called) goto general;
        s = s->to_next;
        VOK_NEXT_STEP();
    }
    call_entered: {
        // The call step s opened its callee's level or left it pending (its frame is the next
        // one): the callee's steps go on.
        LoopFrame& f = *++frame;
        const CallSite& c = *s->call;
        f.caller = tr;
        f.resume = s->to_next;
        tr = c.entry_tr;
        s = c.entry_step;
        if (!tr->coded) code_steps(*tr);
        level_moved();
        VOK_NEXT_STEP();
    }
    k_return:
        if (fused::return_value()) goto returned;
        goto general;
    k_return_of: {
        // The number the load and TOSTK would hand KLR_RETURN, pushed as the result.
        if (records < 1 || !fused::return_room() || fields_come_first(*s) || !push_value(s->v->a)) goto general;
        fused::return_set();
        goto returned;
    }
    k_loop_k:
    k_loop_name:
        if (s->v->loop_refused != g.epoch && records >= 3 && !fields_come_first(*s) &&
            !fields_come_first(*s->to_next)) {
            const LoopEnd e = run_loop(*s);
            s = e.step;
            if (e.how == LoopEnd::Next) VOK_NEXT_STEP();
            if (e.how == LoopEnd::Body) goto* kCode[s->kind];
        }
        // The FOR step by its own code.
        if (s->kind == K_LOOP_NAME) goto k_for_name;
    k_for_k:
        if (records >= 2 && !fields_come_first(*s)) {
            step_cells(*s->v);
            if (const TStep* to = for_plain<true>(*s)) {
                s = to;
                VOK_NEXT_STEP();
            }
        }
        goto for_general;
    k_for_name:
        if (records >= 2 && !fields_come_first(*s)) {
            step_cells(*s->v);
            if (const TStep* to = for_plain<false>(*s)) {
                s = to;
                VOK_NEXT_STEP();
            }
        }
        // Anything else is K_FOR's.
    k_for:
    for_general: {
        if (!room(*s, 2) || fields_come_first(*s)) goto general;
        NumValue va;
        if (!rpn_fast::cell_step(row_cell(s->v->t), true, &va)) goto general;
        const TStep* to = for_test(*s, va);
        s = to ? to : limit_not_number(*s);
        VOK_NEXT_STEP();
    }
    k_for_step: {
        if (!room(*s, 2) || fields_come_first(*s)) goto general;
        VarCell* c = row_cell(s->v->t);
        NumValue va;
        if (!rpn_fast::cell_number(c, va)) goto general;
        rpn_fast::num_binop(BinOp::Add, &va, &s->v->a.k);
        // A cell holding a number is a plain one.
        rpn_fast::cell_store(c, va);
        const TStep* to = for_test(*s, va);
        s = to ? to : limit_not_number(*s);
        VOK_NEXT_STEP();
    }
    // The code of the level returned: the level this loop started on ends the loop; a
    // call's level is closed, and its caller's steps go on behind the call.
returned:
    if (frame == start_frame) return;
    {
        // The newest level is a pending one while any is.
        const LoopFrame& f = *frame--;
        if (pending_binds.n) pending_call_close(f.call);
        else pcode_call_close(f.call);
        tr = f.caller;
        s = f.resume;
        level_moved();
    }
    VOK_NEXT_STEP();
#undef VOK_NEXT_STEP
}

}  // namespace vok
