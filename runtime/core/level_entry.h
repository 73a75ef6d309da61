// The opening and closing of a procedure's level around a call that the interpreter loop or
// the translated steps take themselves: the argument stack's words of the call, the level's
// record, the caller's line information and constant area kept and the callee's set, the
// prologue's parameters bound. Shared by both loops, so that a call opens and closes the same
// way whichever of them takes it; inline, so that neither pays a call for it.
#pragma once
#include <cstdint>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "format/vm_types.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/interp.h"
#include "runtime/core/line_info.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"

namespace vok {

// The prologue's parts: its instructions behind the names, and where it ends.
inline constexpr std::uint32_t kPrologueTail = op_size(OP_PUSH0) + op_size(OP_CALL) + op_size(OP_DROP);
inline std::uint32_t prologue_end(const ParamPrologue& p) { return p.at + p.count * op_size(OP_PUSHD) + kPrologueTail; }
// Where the loop starts in a verified unit's code: behind the prologue, if it has one.
inline const std::uint8_t* entry_ip(const std::uint8_t* code, const ParamPrologue& p) {
    return p.count ? code + prologue_end(p) : code;
}

// The words a one-argument call's stub leaves on the argument stack (put_call_words).
inline constexpr int kCallWords = 4;

// A verified unit's code at the open level: the prologue's parameters taken in one step, on the
// unit's constant area (which the interpreter then keeps as its own); where the loop behind
// them starts. No binding is pending (whoever opens a level at once has done them first).
[[gnu::always_inline]] inline void unit_entry(std::uint8_t* unit, const ParamPrologue& prologue, LevelOpen& o) {
    std::uint8_t* code = unit_code(unit);
    std::uint8_t* consts = unit_pool(unit);
    o.unit = unit;
    o.consts = consts;
    o.dispatched = false;
    interp_consts = consts;
    if (prologue.count) {
        if (prologue.at) o.dispatched = linfo_line(prologue.line);
        // The name operands, as the PUSHDs would push them.
        const std::uint8_t* names = code + prologue.at + 1;
        if (prologue.count != 1 || !fase_bind_first(consts + rd32(names))) {
            // The words the prologue would push, as the routine it calls reads them: the
            // descriptor, then the name pushed last first (it reads the descriptor's count).
            VWord words[1 + kPrologueNames];
            words[0] = prologue.count;
            for (unsigned i = 0; i < prologue.count; ++i)
                words[1 + i] = reinterpret_cast<VWord>(consts + rd32(names + (prologue.count - 1 - i) * op_size(OP_PUSHD)));
            rtn_CMD_PARAM(words);
        }
    }
    o.ip = entry_ip(code, prologue);
}

// The level just opened for a procedure (its entry and unit) entered, and left again: the
// caller's line information kept and the callee's source set, the level's constant area, the
// prologue's parameters; at the end the caller's constant area and line information back and
// the level closed.
[[gnu::always_inline]] inline void level_open(const ProcEntry& e, std::uint8_t* unit, LevelOpen& o) {
    // What the level needs of the entry is read now: a module loaded while the procedure runs
    // may move the table.
    const ParamPrologue prologue = e.prologue;
    o.translated = e.translated;
    o.line = linfo_save();
    linfo_set(0, e.source, 0);
    fase_set_consts(unit_pool(unit));
    o.outer_consts = interp_consts;
    unit_entry(unit, prologue, o);
}

[[gnu::always_inline]] inline void level_close(const LevelOpen& o) {
    interp_consts = o.outer_consts;
    linfo_restore(o.line);
    close_fase();
}

// A call of a loaded, verified procedure (its entry) with the stub's words on the argument
// stack (`args`: the PcodeState word, the index, the descriptor, the arguments): the stub's
// steps up to the callee's first instruction (call_open) and from its return (call_close),
// with the callee's loop run from the caller's in between. `first_only` as for open_fase.
[[gnu::always_inline]] inline void call_open(ProcEntry& e, const VWord* args, bool first_only, LevelOpen& o) {
    vecall_push();
    std::uint8_t* unit = e.unit;
    open_fase(proc_run_name(e), args + 2, first_only);
    level_open(e, unit, o);
}
[[gnu::always_inline]] inline void call_close(const LevelOpen& o) {
    level_close(o);
    vecall_pop();
}

// The argument of a one-argument call when it is a number or a logical value (computed, not
// a variable's) and no record was handed since the last level opened (so that the level has
// no text to own): it comes off the stack and the level keeps it until its close, off the
// list of handed records, which it would only have been taken from again at the close. Only
// the binding reads it (it owns nothing, so nothing takes it back). It stays a live record
// meanwhile, so that the value stack runs out at the same depth as when it is handed.
// nullptr otherwise (a variable's value is handed). Only the translated steps' calls keep it
// (one_argument_open's kKeep): the general loop's own steps are faster without its code.
// keepable_argument finds it still on the stack, kept_argument takes it off.
[[gnu::always_inline]] inline ValueRecord* keepable_argument() {
    const RpnState& m = rpn_state;
    if (m.depth < 1 || m.tostk_n != m.tostk_held) return nullptr;
    ValueRecord* r = m.stack[m.depth - 1];
    return r->type == VT_NUM || r->type == VT_LOG ? r : nullptr;
}
[[gnu::always_inline]] inline ValueRecord* kept_argument() {
    ValueRecord* r = keepable_argument();
    if (r) --rpn_state.depth;
    return r;
}

// Whether the stub's words fit on the argument stack.
inline bool call_words_fit() { return vstack_fits(kCallWords); }

// The stub's four words of the one-argument call at ip on the argument stack (call_words_fit
// checked), as its instructions push them: the argument's record, the descriptor, the
// callee's index and the word of the caller's state record `st`, which gets the caller's
// resume point and constant area. The words, the state's first.
[[gnu::always_inline]] inline const VWord* put_call_words(const std::uint8_t* ip, std::uint8_t* consts,
                                                           PcodeState& st, const void* r) {
    static_assert(kCallWords == 4);
    VWord* w = vstack_claim(kCallWords);
    w[3] = reinterpret_cast<VWord>(r);
    w[2] = 1;
    w[1] = word_from_imm32(rd32(ip + 7));
    w[0] = reinterpret_cast<VWord>(&st);
    st.ip = ip + 16;
    st.consts = consts;
    return w;
}

// The one-argument call at ip of the procedure entry e (one_argument_callee, or null) taken as
// TOSTK hands its argument, CALLST the call and DROP and POPSTK give back the words and the
// record, when there is room on the argument stack for the four words; `st` is the caller's
// state record the callee's level is handed. False, having done nothing, otherwise. Opened up
// to the callee's first instruction (one_argument_open), and closed from its return
// (one_argument_close); with kKeep the level keeps a number or logical (kept_argument).
template <bool kKeep>
[[gnu::always_inline]] inline bool one_argument_open(const std::uint8_t* ip, std::uint8_t* consts, PcodeState& st,
                                                     ProcEntry* e, LevelOpen& o) {
    if (!e || !call_words_fit()) return false;
    const void* r = o.kept = kKeep ? kept_argument() : nullptr;
    bool first_only = true;
    if (!r) {
        r = rpn_fast::tostk_value();
        if (!r) r = tostk_kxrpn();
        // The argument is the only record handed since the last level opened: the common
        // case, in which the level has no text to own.
        const RpnState& m = rpn_state;
        first_only = m.tostk_n == m.tostk_held + 1 && m.tostk[m.tostk_held] == r;
    }
    call_open(*e, put_call_words(ip, consts, st, r), first_only, o);
    return true;
}

template <bool kKeep>
[[gnu::always_inline]] inline void one_argument_close(const LevelOpen& o) {
    call_close(o);
    vstack_drop(8);
    if (kKeep && o.kept) rpn_fast::free_plain(o.kept);
    else if (!rpn_fast::popstk_plain(1)) popstk_kxrpn(1);
}

// The one-argument call at ip taken in two halves by the translated steps, which then run the
// callee's translation in their own loop: pcode_call_open does everything pcode_call_one_argument
// does before the callee's first instruction (false, having done nothing, where it would refuse,
// or when the callee has no translation), pcode_call_close everything it does after the
// callee's return. The frame stays where it is while the level is open (its state word is
// handed to the level).
[[gnu::always_inline]] inline bool pcode_call_open(const std::uint8_t* ip, std::uint8_t* consts, ProcEntry* e,
                                                   CallFrame& f) {
    if (!e || !e->translated) return false;
    fase_publish();
    return one_argument_open<true>(ip, consts, f.st, e, f.level);
}

// What a call the translated steps leave pending (pending_call_open) needs of its callee's
// entry, read from it once (pending_callee): good while the entry is the same one (the
// procedure table's generation), since a loaded unit's code and what was found in it never
// change.
struct PendingCallee {
    bool pends = false;                       // false: no call is left pending
    std::uint32_t row = 0;                    // the symbol row of the prologue's name
    std::uint8_t* consts = nullptr;           // the unit's constant area
    const char* name = nullptr;               // the name the level runs under
    const char* source = nullptr;             // the source name of its lines
    std::uint32_t line = 0;                   // the prologue's line, announced when `has_line`
    bool has_line = false;
};

// The callee entry e's PendingCallee, with `pends` false where its calls are not left
// pending: its steps do not keep its parameter, the prologue's name is no plain name, or the
// name its level runs under is the table's own (whose pool may move). The symbol table's
// rows are never taken away, so a row found here stays one.
inline void pending_callee(const ProcEntry& e, PendingCallee& c) {
    c = PendingCallee{};
    if (!e.keeps_param || !e.run_name) return;
    const ParamPrologue& p = e.prologue;
    c.consts = unit_pool(e.unit);
    const std::uint8_t* code = unit_code(e.unit);
    SymHandle h;
    if (!plain_row(c.consts + rd32(code + p.at + 1), h, c.row)) return;
    c.pends = true;
    c.name = e.run_name;
    c.source = e.source;
    c.line = p.line;
    c.has_line = p.at != 0;
}

// Whether a call of the callee c may leave its level pending (pending_call_open), as far as
// the callee and the limits say: its steps keep its parameter, and nothing on the way could
// fail or ask the line hooks: the level's depth, its VECALL record and its four words are
// within their limits and the prologue's line cannot make the countdown run out.
[[gnu::always_inline]] inline bool pending_call_fits(const PendingCallee& c) {
    return c.pends && level_depth() < kMaxLevels && vecall_top < kVecallDepth && call_words_fit() &&
           line_info.countdown > 1;
}

// The rest of a pending call once its binding is pending, with `r` the argument's record (off
// the stack, which the level keeps): as one_argument_open<true> and level_open do it; of the
// level's LevelOpen only what its close reads is set (the callee's steps are entered by the
// caller's, which know them).
[[gnu::always_inline]] inline void pending_level_enter(const std::uint8_t* ip, std::uint8_t* consts,
                                                       const PendingCallee& c, CallFrame& f, ValueRecord* r) {
    put_call_words(ip, consts, f.st, r);
    ++vecall_top;
    LevelOpen& o = f.level;
    o.kept = r;
    o.line = linfo_save();
    linfo_enter_quiet(c.line, c.source, c.has_line);
    o.outer_consts = interp_consts;
    interp_consts = c.consts;
}

// pcode_call_open with the callee's level left pending (fase.h), for a callee c whose steps
// keep its parameter pending: taken when pending_call_fits, when its argument is a number or
// logical that the level may keep (keepable_argument) and when the binding may go pending.
// False, having done nothing, otherwise.
[[gnu::always_inline]] inline bool pending_call_open(const std::uint8_t* ip, std::uint8_t* consts,
                                                     const PendingCallee& c, CallFrame& f) {
    if (!pending_call_fits(c)) return false;
    ValueRecord* r = keepable_argument();
    PlainValue v;
    // The level's argument list is where put_call_words leaves it.
    if (!r || !record_value(r, v) || !fase_bind_pending(c.row, v, c.name, vstack_top() - 2, c.consts))
        return false;
    --rpn_state.depth;
    pending_level_enter(ip, consts, c, f, r);
    return true;
}

// pending_call_open for an argument the caller's step has computed and not yet pushed, the
// number n, where the caller knows there is a free record: its record is made off the stack,
// where pending_call_open would take it off. False, having done nothing, where it would
// refuse (the caller then pushes the number and takes the call as it comes).
[[gnu::always_inline]] inline bool pending_number_call_open(const std::uint8_t* ip, std::uint8_t* consts,
                                                            const PendingCallee& c, CallFrame& f,
                                                            const rpn_fast::NumValue& n) {
    if (!pending_call_fits(c)) return false;
    // No record was handed since the last level opened (keepable_argument).
    const RpnState& m = rpn_state;
    PlainValue v;
    if (m.tostk_n != m.tostk_held || !record_value(&n, v) ||
        !fase_bind_pending(c.row, v, c.name, vstack_top() - 2, c.consts))
        return false;
    ValueRecord* r = rpn_fast::fresh_record(VT_NUM);
    rpn_fast::set_number(r, n);
    pending_level_enter(ip, consts, c, f, r);
    return true;
}

[[gnu::always_inline]] inline void pcode_call_close(const CallFrame& f) { one_argument_close<true>(f.level); }

// The close of a level that pending_call_open left pending, while it still is one: what
// pcode_call_close does, for a level with no record that made nothing in the store
// (fase_close_pending), its four words and its VECALL record given back as they were taken.
[[gnu::always_inline]] inline void pending_call_close(const CallFrame& f) {
    const LevelOpen& o = f.level;
    interp_consts = o.outer_consts;
    linfo_restore(o.line);
    fase_close_pending();
    --vecall_top;
    vstack_give(kCallWords);
    rpn_fast::free_plain(o.kept);
}

}  // namespace vok
