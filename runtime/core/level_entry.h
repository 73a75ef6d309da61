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

// The prologue's one name bound to the level's first argument: as a pending binding when the
// level keeps its number or logical `kept` and the binding may go pending, else eagerly (the
// bindings pending below done first).
[[gnu::always_inline]] inline bool bind_first(const std::uint8_t* name_ref, const ValueRecord* kept) {
    if (kept && fase_bind_pending(name_ref, kept)) return true;
    fase_publish();
    return fase_bind_first(name_ref);
}

// A verified unit's code at the open level: the prologue's parameters taken in one step, on the
// unit's constant area (which the interpreter then keeps as its own); where the loop behind
// them starts.
// `pending`: the binding may go pending (a call the translated steps take into a procedure
// whose steps keep its parameter pending).
[[gnu::always_inline]] inline void unit_entry(std::uint8_t* unit, const ParamPrologue& prologue, LevelOpen& o,
                                              bool pending = false) {
    std::uint8_t* code = unit_code(unit);
    std::uint8_t* consts = unit_pool(unit);
    o.unit = unit;
    o.consts = consts;
    o.dispatched = false;
    interp_consts = consts;
    const std::uint8_t* ip = code;
    if (prologue.count) {
        if (prologue.at) o.dispatched = linfo_line(prologue.line);
        // The name operands, as the PUSHDs would push them.
        const std::uint8_t* names = code + prologue.at + 1;
        if (prologue.count != 1 || !bind_first(consts + rd32(names), pending ? o.kept : nullptr)) {
            // The words the prologue would push, as the routine it calls reads them: the
            // descriptor, then the name pushed last first (it reads the descriptor's count).
            VWord words[1 + kPrologueNames];
            words[0] = prologue.count;
            for (unsigned i = 0; i < prologue.count; ++i)
                words[1 + i] = reinterpret_cast<VWord>(consts + rd32(names + (prologue.count - 1 - i) * op_size(OP_PUSHD)));
            rtn_CMD_PARAM(words);
        }
        ip = code + prologue_end(prologue);
    }
    o.ip = ip;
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
    unit_entry(unit, prologue, o, e.keeps_param && o.kept);
}

// `bare`: the level made nothing in the store (its binding was still pending), so that only
// its result is left to look at.
[[gnu::always_inline]] inline void level_close(const LevelOpen& o, bool bare = false) {
    interp_consts = o.outer_consts;
    linfo_restore(o.line);
    if (bare && levels.result_set) close_pop(levels.fase_depth);
    else close_fase();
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
[[gnu::always_inline]] inline void call_close(const LevelOpen& o, bool bare = false) {
    level_close(o, bare);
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
[[gnu::always_inline]] inline ValueRecord* kept_argument() {
    RpnState& m = rpn_state;
    if (m.depth < 1 || m.tostk_n != m.tostk_held) return nullptr;
    ValueRecord* r = m.stack[m.depth - 1];
    if (r->type != VT_NUM && r->type != VT_LOG) return nullptr;
    --m.depth;
    return r;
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
    if (!e || vstack_count() + 4 > kVStackSize) return false;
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
    vstack_put(reinterpret_cast<VWord>(r));
    vstack_put(1);
    vstack_put(word_from_imm32(rd32(ip + 7)));
    st.ip = ip + 16;
    st.consts = consts;
    vstack_put(reinterpret_cast<VWord>(&st));
    call_open(*e, vstack_top(), first_only, o);
    return true;
}

template <bool kKeep>
[[gnu::always_inline]] inline void one_argument_close(const LevelOpen& o, bool bare = false) {
    call_close(o, bare);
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
    // The bindings pending below stay so only when this level's may go pending too, and when
    // nothing on the way there raises an error (a dispatch of the prologue's line does them
    // itself before it asks the hooks).
    if (!e->keeps_param || levels.fase_depth >= kMaxLevels || vecall_top >= kVecallDepth) fase_publish();
    return one_argument_open<true>(ip, consts, f.st, e, f.level);
}

[[gnu::always_inline]] inline void pcode_call_close(const CallFrame& f) {
    one_argument_close<true>(f.level, fase_drop_pending(levels.fase_depth));
}

}  // namespace vok
