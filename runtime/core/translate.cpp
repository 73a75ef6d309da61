// The translated form of verified code (see translate.h).
#include "runtime/core/translate.h"

#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/code_check.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/fase.h"
#include "runtime/core/fused_ops.h"
#include "runtime/core/interp.h"
#include "runtime/core/line_info.h"
#include "runtime/core/loader.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/varstore.h"

namespace vok {

namespace {

using rpn_fast::NumValue;

// A number operand of a step, decoded.
struct TVal {
    enum Form : std::uint8_t { Number, Name, Element } form = Number;
    bool index_name = false;     // Element: the index is a name (else the constant `index`)
    bool field_may = false;      // `row` is a plain name read for its value: a field may come first
    std::uint16_t index = 0;     // Element: the constant index
    std::uint32_t row = 0;       // Name: its symbol row; Element: the index name's row
    std::uint32_t slot = 0;      // Element: the STNDX offset of the index
    std::uint8_t* ref = nullptr; // Element: the element reference in the pool
    NumValue k;                  // Number: the constant
    // The cell `row` named when the steps last looked (Name, and Element's index name),
    // good while the store's epoch is still `epoch` (see Translations).
    mutable std::uint64_t epoch = 0;
    mutable VarCell* cell = nullptr;
};

enum Kind : std::uint8_t {
    K_GENERAL,   // the general loop runs the instruction
    K_LINE,      // LINE8
    K_JUMP,      // JMP
    K_ASSIGN,    // t := a
    K_ASSIGN_OP, // t := a op b
    K_UPDATE,    // t := t op b, t a name
    K_COMPARE,   // IF a rel b: a b CMP|CMPID jump
    K_ARITH,     // a op b, its value left on the stack
    K_FOR,       // LDV i PRINCL b CMP jump: the step and test of a FOR loop
    K_FOR_STEP,  // LDV i k CPADD k CMPZR jump ... b CMP jump: the same with STEP k, k a constant
    K_OPERATOR,  // ADD, SUB, MUL, DIV of the two values on top
    K_CALL1,     // TOSTK and the call of one argument behind it
    K_RETURN,    // TOSTK and the RETURN behind it
    K_RETURN_OF, // a, TOSTK and the RETURN behind them
};

// The kinds of a statement's step, which have operands (TArgs).
constexpr bool is_statement(Kind k) { return k >= K_ASSIGN && k <= K_FOR_STEP; }
constexpr bool is_for(Kind k) { return k == K_FOR || k == K_FOR_STEP; }

struct TStep {
    Kind kind = K_GENERAL;
    bool has_line = false;        // the line `line` is announced first (a LINE8 before it)
    bool taken[3] = {};           // the jump is taken after less, equal, greater
    BinOp op = BinOp::Add;
    bool names = false;           // a name is read for its value: a field may come first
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
    // K_CALL1: the callee's entry, found when the procedure table's generation was
    // `callee_generation` (0: not yet).
    mutable ProcEntry* callee = nullptr;
    mutable std::uint32_t callee_generation = 0;
};

// A statement's operands: its target (or K_FOR's counter; K_FOR_STEP's step is `a`) and its
// values. Kept apart from the
// steps, for the steps that have them.
struct TArgs {
    TVal t, a, b;
};

// A step while it is decoded, with its operands.
struct Built : TStep, TArgs {};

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
    std::vector<std::int32_t> at;   // code offset -> step (-1 where no instruction starts)
    // Code offset -> 1 where the step of a statement (t := a ... the FOR step), a call or a
    // return starts: the general loop hands back there. Lines, jumps and operators it runs as
    // fast itself.
    std::vector<std::uint8_t> stops;
};

namespace {

// The translations made, and the epoch of the names' cells: a count that goes up whenever
// something other than the steps has run (the general loop, a call, a line's dispatch, the
// start of a run), which alone can give a name another cell. The steps themselves change no
// binding, so a cell a step looked up stays the name's cell until the count goes up.
//
// A call the steps take into a translated procedure stays in their loop: the callee's level
// is opened as the general path opens it (pcode_call_open), and its frame, one per level (by
// the level's depth), keeps what the caller's steps resume with at the callee's return.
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
};
Translations g;

// The cell symbol row o.row names now.
VOK_HOT VarCell* row_cell(const TVal& o) {
    if (o.epoch != g.epoch) {
        o.cell = var_row_cell(o.row);
        o.epoch = g.epoch;
    }
    return o.cell;
}

// The entry of the procedure a call step calls, when the loop may take the call itself: kept
// in the step while the procedure table's generation says it still is that entry.
VOK_HOT ProcEntry* callee(const TStep& s) {
    if (s.callee_generation != proc_table.generation) [[unlikely]] {
        s.callee = pcode_one_argument_callee(s.ip);
        if (!s.callee) return nullptr;
        s.callee_generation = proc_table.generation;
    }
    return s.callee;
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
            return end;
        }
    }
    return nullptr;
}

// The jump's outcome after each result of a compare, as the flags it leaves decide it.
void set_jump(Built& s, std::uint8_t jump) {
    for (int c = -1; c <= 1; ++c) s.taken[c + 1] = fused::jump_taken(jump, rpn_fast::compare_flags_of(c));
}

// The step and test of FOR i := ... TO b STEP k with a constant k, as the compiler writes it:
//   LDV i, k, CPADD, k, CMPZR, JGE positive,
//   b, CMP, JLT out, JMP body,                 (k below zero)
//   positive: b, CMP, JGT out, body: ...       (k zero or above)
// The sign of k picks the test when the code is read; the step then adds k to i and runs
// that test. False when the code has another shape.
bool decode_for_step(const std::uint8_t* code, const std::uint8_t* ip, std::uint8_t* consts, Built& f) {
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
    const std::uint8_t* q = decode_operand(test, consts, f.b, f.names);
    if (!q || f.b.form == TVal::Element || (q[0] != OP_CMP && q[0] != OP_CMPID) || !fused::is_jump(q[1])) return false;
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
Built decode(const std::uint8_t* code, std::uint32_t i, std::uint8_t* consts) {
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
    if (!fused::is_ldv(ip[0]) && ip[0] != OP_LDI && ip[0] != OP_LDF) return s;
    // The step and test of a FOR loop.
    if (fused::is_ldv(ip[0]) && ip[5] == OP_PRINCL) {
        Built f = s;
        bool plain = false;
        if (!decode_name(consts + rd32(ip + 1), f.t, plain)) return s;
        f.names = f.t.field_may = plain;
        const std::uint8_t* q = decode_operand(ip + 6, consts, f.b, f.names);
        if (!q || f.b.form == TVal::Element || (q[0] != OP_CMP && q[0] != OP_CMPID) || !fused::is_jump(q[1])) return s;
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
        if (decode_for_step(code, ip, consts, f)) return f;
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
    if (!q) return s;
    if ((q[0] == OP_CMP || q[0] == OP_CMPID) && fused::is_jump(q[1])) {
        d.kind = K_COMPARE;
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
    if (d.a.form == TVal::Number) return s;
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
    if (!q || !fused::arith_op(q[0], e.op) || q[1] != OP_ASSGNR) return s;
    e.kind = e.t.form == TVal::Name && e.a.form == TVal::Name && e.t.row == e.a.row ? K_UPDATE : K_ASSIGN_OP;
    e.next = offset(q + 2);
    return e;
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

VOK_HOT bool eval(const TVal& o, NumValue& v) {
    switch (o.form) {
        case TVal::Number: v = o.k; return true;
        case TVal::Name: return rpn_fast::cell_number(row_cell(o), v);
        case TVal::Element: {
            const std::uint8_t* ref = element_ref(o);
            return ref && rpn_fast::cell_number(var_quick_element(ref, false), v);
        }
    }
    return false;
}

// t := a, or t := a op b (b given): as fused::assign_numbers does it.
VOK_HOT bool assign(const TStep& s, const TVal* b) {
    std::uint8_t* tref = nullptr;
    if (s.v->t.form == TVal::Element && !(tref = element_ref(s.v->t))) return false;
    NumValue va, vb;
    if (!eval(s.v->a, va)) return false;
    if (b) {
        if (!eval(*b, vb)) return false;
        rpn_fast::num_binop(s.op, &va, &vb);
    }
    VarCell* c = tref ? var_quick_element(tref, true) : row_cell(s.v->t);
    if (!c || !rpn_fast::cell_plain(c)) return false;
    rpn_fast::cell_store(c, va);
    return true;
}

// t := t op b for a name t: its cell is read and written once.
VOK_HOT bool update(const TStep& s) {
    VarCell* c = row_cell(s.v->t);
    NumValue va, vb;
    if (!rpn_fast::cell_number(c, va) || !eval(s.v->b, vb)) return false;
    rpn_fast::num_binop(s.op, &va, &vb);
    // A cell holding a number is a plain one.
    rpn_fast::cell_store(c, va);
    return true;
}

// True when a name the step reads for its value may be a field that comes first (with SET
// PRECEDENCE TO FIELDS and a table in the selected area): a plain name that is no LOCAL or
// STATIC one. The general path then decides.
[[gnu::noinline]] bool reads_field(const TStep& s) {
    for (const TVal* v : {&s.v->t, &s.v->a, &s.v->b})
        if (v->field_may && !var_row_decorated(v->row)) return true;
    return false;
}

// The step the compare of a with b under the step's jump leads to.
VOK_HOT const TStep* compare_jump(const TStep& s, const NumValue& a, const NumValue& b) {
    const int c = rpn_fast::num_compare(&a, &b);
    rpn_state.compare_flags = rpn_fast::compare_flags_of(c);
    return s.taken[c + 1] ? s.to_target : s.to_next;
}

// The test of a FOR step whose counter now holds `now`: the step the compare with the limit
// leads to. A limit that is no number leaves the test to the general loop, as though the
// counter had been stepped by its own instructions (LDV i and PRINCL, or k and CPADD).
VOK_HOT const TStep* for_test(const TStep& s, const NumValue& now) {
    NumValue limit;
    if (eval(s.v->b, limit)) return compare_jump(s, now, limit);
    ldv_kxrpn(s.iref);
    return s.to_after;
}

}  // namespace

bool translate_enabled() {
    static const bool on = [] {
        const char* v = std::getenv("VOK_TRANSLATE");
        return !(v && std::strcmp(v, "0") == 0);
    }();
    return on;
}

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
        Built b = decode(code, i, consts);
        if (is_statement(b.kind) || b.kind == K_RETURN_OF) {
            t->args.push_back(b);
            b.v = &t->args.back();
        }
        t->steps.push_back(b);
    }
    // Code offsets to steps: a statement ends, and a jump lands, on an instruction inside
    // the code (verified code); anything else leaves the instruction to the general loop.
    auto step_of = [&](std::int32_t off) {
        return off >= 0 && static_cast<std::uint32_t>(off) < len ? t->at[off] : -1;
    };
    for (TStep& s : t->steps) {
        const bool next = s.kind != K_GENERAL && s.kind != K_JUMP && s.kind != K_RETURN && s.kind != K_RETURN_OF;
        const bool target = s.kind == K_JUMP || s.kind == K_COMPARE || is_for(s.kind);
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
    g.made.push_back(std::move(t));
    return static_cast<std::uint32_t>(g.made.size());
}

const Translation& translation_at(std::uint32_t number) { return *g.made[number - 1]; }

namespace {
// The step of translation t that starts at instruction ip.
inline const TStep* step_at(const Translation& t, const std::uint8_t* ip) { return &t.steps[t.at[ip - t.code]]; }
}  // namespace

void translation_run(const Translation& t, const std::uint8_t* ip) {
    // The translation that runs: the one the loop started on, or a callee's while its call is
    // open here (the levels above the one the loop started on).
    const Translation* tr = &t;
    const std::uint8_t start_depth = levels.fase_depth;
    const TStep* s = step_at(t, ip);
    // Whether a field of the selected area comes before a plain name (var_fields_first): the
    // steps themselves change neither the area nor SET PRECEDENCE, so it is asked once and
    // known until something else has run.
    int fields = -1;
    auto fields_come_first = [&](const TStep& st) {
        if (!st.names) return false;
        if (fields < 0) fields = var_fields_first();
        return fields && reads_field(st);
    };
    // Something other than the steps has run (or is about to start them): what the steps
    // know of the names may be out of date.
    auto others_ran = [&] {
        fields = -1;
        ++g.epoch;
    };
    others_ran();
    for (;;) {
        if (s->has_line && linfo_line(s->line)) others_ran();
        switch (s->kind) {
            case K_GENERAL:
            general:
                ip = pcode_step_verified(s->ip, tr->consts, tr->code, tr->hi, tr->pool_len, tr->stops.data());
                others_ran();
                if (!ip) goto returned;
                s = step_at(*tr, ip);
                continue;
            case K_LINE:
                if (linfo_line(s->line)) others_ran();
                s = s->to_next;
                continue;
            case K_JUMP:
                s = s->to_target;
                continue;
            case K_ASSIGN:
                if (!fused::room_for(2) || fields_come_first(*s) || !assign(*s, nullptr)) goto general;
                s = s->to_next;
                continue;
            case K_ASSIGN_OP:
                if (!fused::room_for(3) || fields_come_first(*s) || !assign(*s, &s->v->b)) goto general;
                s = s->to_next;
                continue;
            case K_UPDATE:
                if (!fused::room_for(3) || fields_come_first(*s) || !update(*s)) goto general;
                s = s->to_next;
                continue;
            case K_COMPARE: {
                NumValue va, vb;
                if (!fused::room_for(2) || fields_come_first(*s) || !eval(s->v->a, va) || !eval(s->v->b, vb))
                    goto general;
                s = compare_jump(*s, va, vb);
                continue;
            }
            case K_ARITH: {
                NumValue va, vb;
                if (!fused::room_for(2) || fields_come_first(*s) || !eval(s->v->a, va) || !eval(s->v->b, vb))
                    goto general;
                rpn_fast::num_binop(s->op, &va, &vb);
                rpn_fast::push_number(va);
                s = s->to_next;
                continue;
            }
            case K_OPERATOR:
                if (!rpn_fast::arith(s->op)) goto general;
                s = s->to_next;
                continue;
            case K_CALL1: {
                ProcEntry* e = callee(*s);
                LoopFrame& f = g.frames[levels.fase_depth + 1];
                if (pcode_call_open(s->ip, tr->consts, e, f.call)) {
                    f.caller = tr;
                    f.resume = s->to_next;
                    tr = &translation_at(f.call.level.translated);
                    s = step_at(*tr, f.call.level.ip);
                    others_ran();
                    continue;
                }
                const bool called = pcode_call_one_argument(s->ip, tr->consts, e);
                others_ran();
                if (!called) goto general;
                s = s->to_next;
                continue;
            }
            case K_RETURN:
                if (fused::return_value()) goto returned;
                goto general;
            case K_RETURN_OF: {
                // The number the load and TOSTK would hand KLR_RETURN, pushed as the result.
                NumValue va;
                if (!fused::room_for(1) || !fused::return_room() || fields_come_first(*s) ||
                    !eval(s->v->a, va))
                    goto general;
                rpn_fast::push_number(va);
                fused::return_set();
                goto returned;
            }
            case K_FOR: {
                if (!fused::room_for(2) || fields_come_first(*s)) goto general;
                NumValue va;
                if (!rpn_fast::cell_step(row_cell(s->v->t), true, &va)) goto general;
                s = for_test(*s, va);
                continue;
            }
            case K_FOR_STEP: {
                if (!fused::room_for(2) || fields_come_first(*s)) goto general;
                VarCell* c = row_cell(s->v->t);
                NumValue va;
                if (!rpn_fast::cell_number(c, va)) goto general;
                rpn_fast::num_binop(BinOp::Add, &va, &s->v->a.k);
                // A cell holding a number is a plain one.
                rpn_fast::cell_store(c, va);
                s = for_test(*s, va);
                continue;
            }
        }
        // The code of the level returned: the level this loop started on ends the loop; a
        // call's level is closed, and its caller's steps go on behind the call.
    returned:
        if (levels.fase_depth == start_depth) return;
        {
            const LoopFrame& f = g.frames[levels.fase_depth];
            pcode_call_close(f.call);
            tr = f.caller;
            s = f.resume;
            others_ran();
        }
    }
}

}  // namespace vok
