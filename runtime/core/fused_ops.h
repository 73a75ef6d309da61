// Whole statements of verified code done in one step of the dispatch loop: the shapes the
// compiler gives assignments, comparisons with their jump and the step of a FOR loop, over
// numbers in memory variables, array elements and constants.
//
//   t := a            LDV t [index STNDX]  A  ASSGNR
//   t := a op b       LDV t [index STNDX]  A  B  ADD|SUB|MUL|DIV  ASSGNR
//   IF a rel b        A  B  CMP|CMPID  jump
//   FOR ... NEXT      (the VAR on top, just stepped)  B  CMP  jump
//   RETURN a          (a on top)  TOSTK  PUSHV KLR_RETURN  CALLST KXPSDVECALL  DROP 4  POPSTK 1  RET
//
// where an operand A or B is LDI, LDF, LDV of a name, or LDV of an element with one index
// (LDI or LDV of a name) and its STNDX. Such a sequence is only taken as a whole when each
// part would have run through the inline paths of rpn_fast.h without leaving the fast case;
// otherwise nothing is done that the instructions themselves would not do again the same
// way (an index written into an element reference is written again with the same value),
// and the loop runs the instructions one by one. The outcome is the instructions' own: the
// same variables changed, the same compare flags, the same records left on the stack (none),
// the same errors in the same order (an element index out of range, the target's errors
// after its operands were read).
//
// Only verified code is read this way: every instruction looked at lies inside the code, as
// no instruction of such a sequence can be the unit's last.
#pragma once
#include <cstdint>

#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/varstore.h"

namespace vok::fused {

// The jump of a conditional (or plain) jump opcode under the compare flags.
VOK_HOT bool jump_taken(std::uint8_t op, std::uint8_t flags) {
    const bool eq = (flags & kFlagEqual) != 0, lt = (flags & kFlagLess) != 0;
    switch (op) {
        case OP_JMP: return true;
        case OP_JEQ: return eq;
        case OP_JNE: return !eq;
        case OP_JGT: return !eq && !lt;
        case OP_JGE: return !lt;
        case OP_JLT: return lt;
        default: return eq || lt;
    }
}

VOK_HOT bool is_jump(std::uint8_t op) { return op >= OP_JMP && op <= OP_JLE; }

VOK_HOT bool is_name_ref(std::uint8_t k) { return k == OK_NAME || k == OK_MEMVAR || k == OK_BYREF; }

// True while the stack could take the n records that the instructions would push on their
// way: a statement that would overflow the stack is left to them, so that they raise the
// overflow exactly where they always did.
VOK_HOT bool room_for(int n) { return rpn_state.nfree >= n && rpn_state.depth + n <= kValueStackSize; }

// In-memory forms of instructions, given to a verified unit's code the first time the
// instruction runs with one of the statements below behind it (see the loop): the dispatch
// then goes straight to that statement, without reading the instructions behind again. No
// module holds them: the opcode table gives them no size, so a unit holding one fails its
// check, and the checked loop refuses them. A TOSTK with a RETURN or a one-argument call
// behind it; an LDV that starts `name rel constant` or `name op constant`, and one that can
// start no statement (the instruction behind it is none that one begins with). An operand
// read from the code is an LDV in any of its forms.
inline constexpr std::uint8_t kTostkReturn = 0xF0;
inline constexpr std::uint8_t kTostkCall1 = 0xF1;
inline constexpr std::uint8_t kLdvCompare = 0xF2;
inline constexpr std::uint8_t kLdvArith = 0xF3;
inline constexpr std::uint8_t kLdvPlain = 0xF4;
static_assert(kOpcodeTable[kTostkReturn].size == 0 && kOpcodeTable[kTostkCall1].size == 0 &&
              kOpcodeTable[kLdvCompare].size == 0 && kOpcodeTable[kLdvArith].size == 0 &&
              kOpcodeTable[kLdvPlain].size == 0);
static_assert(kLdvArith == kLdvCompare + 1 && kLdvPlain == kLdvCompare + 2);
VOK_HOT bool is_ldv_form(std::uint8_t op) { return static_cast<std::uint8_t>(op - kLdvCompare) <= 2; }
VOK_HOT bool is_ldv(std::uint8_t op) { return op == OP_LDV || is_ldv_form(op); }

// One operand of a statement, as read from the code.
struct Operand {
    enum Form : std::uint8_t { Int, Double, Name, Element } form;
    const std::uint8_t* at;     // its load instruction
    const std::uint8_t* index;  // Element: the index's load instruction (then STNDX)
};

// The operand whose load starts at p, and the instruction behind it; nullptr when p starts
// no operand.
VOK_HOT const std::uint8_t* parse_operand(const std::uint8_t* p, Operand& o) {
    switch (p[0]) {
        case OP_LDI: o = {Operand::Int, p, nullptr}; return p + 5;
        case OP_LDF: o = {Operand::Double, p, nullptr}; return p + 5;
        case OP_LDV: case kLdvCompare: case kLdvArith: case kLdvPlain:
            if ((p[5] == OP_LDI || is_ldv(p[5])) && p[10] == OP_STNDX) {
                o = {Operand::Element, p, p + 5};
                return p + 15;
            }
            o = {Operand::Name, p, nullptr};
            return p + 5;
        default: return nullptr;
    }
}

using rpn_fast::cell_number;
using rpn_fast::NumValue;

// The element reference of an Element operand with its index stored as STNDX stores it;
// nullptr (having written nothing) when STNDX would not take the fast case.
inline std::uint8_t* element_ref(const Operand& o, std::uint8_t* consts) {
    std::uint8_t* ref = consts + rd32(o.at + 1);
    if (ref[0] != OK_ELEMENT) return nullptr;
    std::uint32_t index;
    if (o.index[0] == OP_LDI) {
        index = rd16(o.index + 1);
    } else {
        const std::uint8_t* iref = consts + rd32(o.index + 1);
        if (!is_name_ref(iref[0])) return nullptr;
        NumValue v;
        if (!cell_number(var_name_cell(iref), v) || !rpn_fast::num_is_int(&v)) return nullptr;
        index = v.v.i16;
    }
    const std::uint32_t slot = rd32(o.index + 6);
    const std::uint32_t end = 6 + 4u * ref[5];
    if (slot < 6 || slot + 4 > end || (slot - 6) % 4) return nullptr;
    wr32(ref + slot, index - 1u);
    return ref;
}

// The operand's value as a NUM record; false when it is anything but a number read on the
// fast path.
VOK_HOT bool eval_operand(const Operand& o, std::uint8_t* consts, NumValue& v) {
    switch (o.form) {
        case Operand::Int:
            rpn_fast::set_int(&v, rd16(o.at + 1));
            return true;
        case Operand::Double: {
            const std::uint8_t* p = consts + rd32(o.at + 1);
            if (p[0] != OK_DOUBLE) return false;
            rpn_fast::set_double(&v, rdf64(p + 1));
            return true;
        }
        case Operand::Name: {
            const std::uint8_t* ref = consts + rd32(o.at + 1);
            return is_name_ref(ref[0]) && cell_number(var_name_cell(ref), v);
        }
        case Operand::Element: {
            const std::uint8_t* ref = element_ref(o, consts);
            return ref && cell_number(var_quick_element(ref, false), v);
        }
    }
    return false;
}

VOK_HOT bool arith_op(std::uint8_t op, BinOp& out) {
    switch (op) {
        case OP_ADD: out = BinOp::Add; return true;
        case OP_SUB: out = BinOp::Sub; return true;
        case OP_MUL: out = BinOp::Mul; return true;
        case OP_DIV: out = BinOp::Div; return true;
        case OP_REM: out = BinOp::Rem; return true;
        default: return false;
    }
}

// Compares a with the operand b under the CMP or CMPID at p, then takes the jump behind it:
// the instruction that runs next, or nullptr when b is no number.
VOK_HOT const std::uint8_t* compare_jump_to(const NumValue& a, const Operand& b, const std::uint8_t* p,
                                            std::uint8_t* consts) {
    NumValue vb;
    if (!eval_operand(b, consts, vb)) return nullptr;
    rpn_state.compare_flags = rpn_fast::compare_flags_of(rpn_fast::num_compare(&a, &vb));
    const std::uint8_t* j = p + 1;
    return j + 5 + (jump_taken(j[0], rpn_state.compare_flags) ? rds32(j + 1) : 0);
}

// The same with b read from the code at p: nullptr also when p starts no such sequence.
VOK_HOT const std::uint8_t* compare_jump(const NumValue& a, const std::uint8_t* p, std::uint8_t* consts) {
    Operand b;
    if (!(p = parse_operand(p, b)) || (p[0] != OP_CMP && p[0] != OP_CMPID) || !is_jump(p[1])) return nullptr;
    return compare_jump_to(a, b, p, consts);
}

// The step and test of a FOR loop, LDV i; PRINCL; B; CMP; jump, at ip (the LDV): the counter
// stepped in its cell, compared with B, the jump taken. nullptr when the counter is not a
// counter the fast step takes; `stepped` tells that the step itself was done but B was not
// a number, so that the caller goes on as after the PRINCL (the VAR of i pushed).
VOK_HOT const std::uint8_t* loop_step(const std::uint8_t* ip, std::uint8_t* consts, bool& stepped) {
    stepped = false;
    if (ip[5] != OP_PRINCL || !room_for(2)) return nullptr;
    const std::uint8_t* ref = consts + rd32(ip + 1);
    if (!is_name_ref(ref[0])) return nullptr;
    VarCell* c = var_name_cell(ref);
    NumValue va;
    if (!rpn_fast::cell_step(c, true, &va)) return nullptr;
    stepped = true;
    return compare_jump(va, ip + 6, consts);
}

// t := a or t := a op b, with t and a (and b) the operands read so far: t's index first, as
// its STNDX comes first, then the value, then the store into t's cell.
VOK_HOT bool assign_numbers(const Operand& t, const Operand& a, const Operand* b, BinOp op, std::uint8_t* consts) {
    std::uint8_t* tref = consts + rd32(t.at + 1);
    if (t.form == Operand::Element) {
        if (!(tref = element_ref(t, consts))) return false;
    } else if (t.form != Operand::Name || !is_name_ref(tref[0])) {
        return false;
    }
    NumValue va, vb;
    if (!eval_operand(a, consts, va)) return false;
    if (b) {
        if (!eval_operand(*b, consts, vb)) return false;
        rpn_fast::num_binop(op, &va, &vb);
    }
    VarCell* c = var_quick_cell(tref, true);
    if (!c || !rpn_fast::cell_plain(c)) return false;
    rpn_fast::cell_store(c, va);
    return true;
}

// IF a rel b, with the CMP or CMPID at q: the jump taken.
VOK_HOT const std::uint8_t* compare_statement(const Operand& a, const Operand& b, const std::uint8_t* q,
                                              std::uint8_t* consts) {
    if (!is_jump(q[1]) || !room_for(2)) return nullptr;
    NumValue va;
    if (!eval_operand(a, consts, va)) return nullptr;
    return compare_jump_to(va, b, q, consts);
}

// a op b, with its operator at q: its value left on the stack.
VOK_HOT const std::uint8_t* arith_statement(const Operand& a, const Operand& b, BinOp op, const std::uint8_t* q,
                                            std::uint8_t* consts) {
    if (!room_for(2)) return nullptr;
    NumValue va, vb;
    if (!eval_operand(a, consts, va) || !eval_operand(b, consts, vb)) return nullptr;
    rpn_fast::num_binop(op, &va, &vb);
    rpn_fast::push_number(va);
    return q + 1;
}

// `name rel constant` and `name op constant` (IF n < 2, n - 1) at ip: LDV, LDI, then CMP or
// CMPID and a jump, or an arithmetic operator. The instructions stay what they are once the
// unit is bound.
enum class NameConst : std::uint8_t { None, Compare, Arith };
VOK_HOT NameConst name_const_shape(const std::uint8_t* ip) {
    if (ip[0] != OP_LDV || ip[5] != OP_LDI) return NameConst::None;
    const std::uint8_t* q = ip + 10;
    BinOp op;
    // A compare is no jump: the instruction behind it lies inside the code.
    if ((q[0] == OP_CMP || q[0] == OP_CMPID) && is_jump(q[1])) return NameConst::Compare;
    return arith_op(q[0], op) ? NameConst::Arith : NameConst::None;
}

// Such a statement done, with its shape known: the instruction that runs next, or nullptr when
// the name holds no number (or the stack has no room), nothing having been done.
VOK_HOT const std::uint8_t* name_const(const std::uint8_t* ip, std::uint8_t* consts, NameConst shape) {
    const Operand n{Operand::Name, ip, nullptr}, k{Operand::Int, ip + 5, nullptr};
    const std::uint8_t* q = ip + 10;
    if (shape == NameConst::Compare) return compare_statement(n, k, q, consts);
    BinOp op = BinOp::Add;
    arith_op(q[0], op);
    return arith_statement(n, k, op, q, consts);
}

// The shape of the statement that begins with the operand load at ip, read from the code
// alone: its operands and operator, or None when the instructions make none of the
// statements below, whatever the values. The commonest shapes, a name and an integer
// constant compared or combined (`IF n < 2`, `n - 1`), never come here: the loop gives that
// LDV a form of its own the first time it runs.
struct StatementShape {
    enum Kind : std::uint8_t { None, SumOfNames, Assign, Compare, Arith, AssignArith } kind = None;
    Operand a{}, b{}, c{};
    const std::uint8_t* q = nullptr;     // behind b: the ASSGNR, CMP, CMPID or operator
    const std::uint8_t* next = nullptr;  // the instruction behind the statement (Arith, the assignments)
    BinOp op = BinOp::Add;
};

VOK_HOT StatementShape statement_shape(const std::uint8_t* ip) {
    StatementShape s;
    // The second operand starts right behind the first, or the first is an element whose
    // index load is there.
    const std::uint8_t second = ip[5];
    if (second != OP_LDI && second != OP_LDF && !is_ldv(second)) return s;
    // t := a + b over names, the counting loop's statement (`n := n + i`).
    if (is_ldv(second) && ip[0] == OP_LDV && is_ldv(ip[10]) && ip[15] == OP_ADD && ip[16] == OP_ASSGNR) {
        s.a = {Operand::Name, ip, nullptr};
        s.b = {Operand::Name, ip + 5, nullptr};
        s.c = {Operand::Name, ip + 10, nullptr};
        s.next = ip + 17;
        s.kind = StatementShape::SumOfNames;
        return s;
    }
    const std::uint8_t* p = parse_operand(ip, s.a);
    if (!p) return s;
    const std::uint8_t* q = s.q = parse_operand(p, s.b);
    if (!q) return s;
    switch (q[0]) {
        case OP_ASSGNR:   // a := b
            s.next = q + 1;
            s.kind = StatementShape::Assign;
            return s;
        case OP_CMP: case OP_CMPID:   // IF a rel b: a compare is no jump, q[1] lies in the code
            if (is_jump(q[1])) s.kind = StatementShape::Compare;
            return s;
        default: break;
    }
    if (arith_op(q[0], s.op)) {
        s.next = q + 1;
        s.kind = StatementShape::Arith;
        return s;
    }
    // a := b op c
    const std::uint8_t* e = parse_operand(q, s.c);
    if (!e || !arith_op(e[0], s.op) || e[1] != OP_ASSGNR) return s;
    s.next = e + 2;
    s.kind = StatementShape::AssignArith;
    return s;
}

// The statement of that shape done: the instruction that runs next, or nullptr when its
// operands are no numbers (or the stack has no room for what its instructions would push),
// nothing having been done. Nothing is evaluated before the whole shape is known.
VOK_HOT const std::uint8_t* statement(const StatementShape& s, std::uint8_t* consts) {
    switch (s.kind) {
        case StatementShape::None: return nullptr;
        case StatementShape::SumOfNames:
            return room_for(3) && assign_numbers(s.a, s.b, &s.c, BinOp::Add, consts) ? s.next : nullptr;
        case StatementShape::Assign:
            return room_for(2) && assign_numbers(s.a, s.b, nullptr, s.op, consts) ? s.next : nullptr;
        case StatementShape::Compare: return compare_statement(s.a, s.b, s.q, consts);
        case StatementShape::Arith: return arith_statement(s.a, s.b, s.op, s.q, consts);
        case StatementShape::AssignArith:
            return room_for(3) && assign_numbers(s.a, s.b, &s.c, s.op, consts) ? s.next : nullptr;
    }
    return nullptr;
}

// The test of a FOR loop after its counter was stepped (PRINCL with the VAR kept on top):
// the VAR's number against the operand at p, the VAR popped, the jump taken.
VOK_HOT const std::uint8_t* loop_test(const std::uint8_t* p, std::uint8_t* consts) {
    RpnState& m = rpn_state;
    if (m.depth < 1) return nullptr;
    ValueRecord* v = m.stack[m.depth - 1];
    if (v->type != VT_VAR || v->scratch || !room_for(1)) return nullptr;
    NumValue va;
    if (!cell_number(var_quick_cell(v->ptr), va)) return nullptr;
    const std::uint8_t* next = compare_jump(va, p, consts);
    if (!next) return nullptr;
    --m.depth;
    rpn_fast::free_plain(v);
    return next;
}

// The instructions of a RETURN behind a value's TOSTK at ip: TOSTK  PUSHV KLR_RETURN  CALLST
// KXPSDVECALL  DROP 4  POPSTK 1  RET. They stay what they are once the unit is bound.
VOK_HOT bool return_shape(const std::uint8_t* ip) {
    // Byte by byte: each instruction is known to lie inside the code only once the one before
    // it is known to be no return or jump.
    if (ip[1] != OP_PUSHV || ip[6] != OP_CALLST || ip[11] != OP_DROP || ip[12] != 4 || ip[13] != OP_POPSTK ||
        ip[14] != 1 || ip[15] != OP_RET)
        return false;
    // The two routines as the compiler names them (another name of them goes the long way).
    return rd32(ip + 7) == LINK_KXPSDVECALL && rd32(ip + 2) == LINK_KLR_RETURN;
}

// RETURN of a number or a logical on top of the stack, at a TOSTK with the return_shape behind
// it: the routines would hand the record to KLR_RETURN, which takes it back from the handed
// list onto the stack as the procedure's result, and POPSTK would then find its entry empty.
// Done here, the record stays where it is and the result is marked as set; true when the
// procedure ends so. Taken only while every step would succeed (room on both stacks and for
// one more VECALL record); otherwise, and for any other value, the instructions run one by one.
// Room for the RETURN's steps: a place on the handed list, three words on the argument stack
// and one more VECALL record.
VOK_HOT bool return_room() {
    return rpn_state.tostk_n < kValueStackSize && vstack_fits(3) && vecall_depth() < kVecallDepth;
}
// The record on top is the procedure's result.
VOK_HOT void return_set() { levels.result_set = 1; }

VOK_HOT bool return_value() {
    RpnState& m = rpn_state;
    if (m.depth < 1 || !return_room()) return false;
    ValueRecord* r = m.stack[m.depth - 1];
    if (r->type == VT_VAR && (r->ptr[0] == OK_BYREF || !rpn_fast::take_value(r))) return false;
    if (r->type != VT_NUM && r->type != VT_LOG) return false;
    return_set();
    return true;
}

}  // namespace vok::fused
