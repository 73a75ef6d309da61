// The p-code interpreter loop.
//
// One switch over the opcode byte; the instruction pointer, the constant area and the
// code bounds live in locals; operands are read in place; no instruction allocates. Each
// routine call is one indirect call through the call gate. The loop comes in two forms: the
// checked one holds every instruction and operand to the unit's bounds as it runs; the
// unchecked one runs procedures whose code pcode_verify has checked once when it was
// loaded, and there also takes whole statements of numbers in one step (fused_ops.h); an
// instruction that starts such a statement is given an in-memory form of its own the first
// time it runs (no module holds these forms), so that the dispatch goes straight to it. The
// common operations of numbers and logicals are inline in both (rpn_fast.h); everything
// else goes to the machine's routines.
#include "runtime/core/interp.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/code_check.h"
#include "runtime/core/fase.h"
#include "runtime/core/fused_ops.h"
#include "runtime/core/level_entry.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/startup.h"
#include "runtime/core/translate.h"

namespace vok {

std::uint8_t* interp_consts = nullptr;

// Opcodes that share one case share one size.
static_assert(op_size(OP_PUSH1) == op_size(OP_PUSH0) && op_size(OP_PUSHV) == op_size(OP_PUSH0));
static_assert(op_size(OP_QDRVCALL) == op_size(OP_VEDLLCALL));
// The jumps share one case: one size for all seven.
static_assert(op_size(OP_JEQ) == op_size(OP_JMP) && op_size(OP_JNE) == op_size(OP_JMP) &&
              op_size(OP_JGT) == op_size(OP_JMP) && op_size(OP_JGE) == op_size(OP_JMP) &&
              op_size(OP_JLT) == op_size(OP_JMP) && op_size(OP_JLE) == op_size(OP_JMP));

namespace {

// The references pushed by opcode 6 or 7. Each reference lives beside the argument-stack entry that points
// to it, so that it lasts exactly as long as the entry: however many references one call
// hands on, none overwrites another.
struct InterpLocal {
    ProcRef refs[kVStackSize];
};
InterpLocal g;

// Operator routines take no arguments; they get a zeroed window.
const VWord kNoWords[kGateMaxWords] = {};

[[noreturn]] void invalid() { rt_error_text(ERR_INTERNAL, "INVALID INSTRUCTION [PSDCOD]"); }

// A text constant of the pool (a kind-4 operand) as a C text.
const char* pool_text(const std::uint8_t* p) {
    return reinterpret_cast<const char*>(p[0] == OK_TEXTZ ? p + 1 : p);
}

void push_ref(std::uint8_t tag, std::uint32_t value) {
    if (vstack_count() >= kVStackSize) vstack_overflow();
    ProcRef& slot = g.refs[kVStackSize - 1 - vstack_count()];
    slot.tag = tag;
    slot.value = value;
    vstack_push(reinterpret_cast<VWord>(&slot));
}

struct ConstsScope {
    std::uint8_t* saved;
    explicit ConstsScope(std::uint8_t* c) : saved(interp_consts) { interp_consts = c; }
    ~ConstsScope() { interp_consts = saved; }
};

}  // namespace

std::uint8_t* pcode_current_consts() { return interp_consts; }

void pcode_run(const std::uint8_t* ip, std::uint8_t* consts) { pcode_run_bounded(ip, consts, nullptr, nullptr); }

void run_unit(std::uint8_t* unit) { run_unit(unit, unit_pool(unit)); }

void run_unit(std::uint8_t* unit, std::uint8_t* consts) {
    std::uint8_t* code = unit_code(unit);
    std::uint32_t body = rd32(unit + unit_hdr::body_length);
    std::uint32_t len = unit_code_length(unit);
    std::uint32_t pool = rd32(unit + unit_hdr::pool_offset);
    // A unit of shared p-code (an inline code block) has no pool of its own (-1): it runs
    // on the constant area of its user, whose length is not known here.
    const bool own_pool = unit[0] != UNIT_SHARED_PCODE;
    if (len > body || (own_pool && pool > body)) invalid();
    // On its own pool an operand offset must lie inside the body behind the pool.
    std::uint32_t pool_len = own_pool && consts == code + pool ? body - pool : 0xFFFFFFFFu;
    // A unit that only loads an integer or a variable and returns (the common initial value
    // of a declaration) is done here, with the checks the loop would make of it.
    if (len == op_size(OP_LDI) + op_size(OP_RET) && code[5] == OP_RET) {
        if (code[0] == OP_LDI) {
            ConstsScope scope(consts);
            if (!rpn_fast::ldi(rd16(code + 1))) ldi_kxrpn(rd16(code + 1));
            return;
        }
        const std::uint32_t off = rd32(code + 1);
        if (code[0] == OP_LDV && off < pool_len && pool_len - off >= 5 && fused::is_name_ref(consts[off])) {
            ConstsScope scope(consts);
            if (!rpn_fast::ldv(consts + off)) ldv_kxrpn(consts + off);
            return;
        }
    }
    pcode_run_bounded(code, consts, code, code + len, pool_len);
}

namespace {

template <bool kChecked, bool kStep = false>
const std::uint8_t* run_loop(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                             const std::uint8_t* hi, std::uint32_t pool_len, const std::uint8_t* stops = nullptr);
[[gnu::always_inline]] inline void level_run(const LevelOpen& o);

[[gnu::always_inline]] inline void call_direct(ProcEntry& e, const VWord* args, bool first_only = false) {
    LevelOpen o;
    call_open(e, args, first_only, o);
    level_run(o);
    call_close(o);
}

// TOSTK; PUSH0 1; PUSHV index; CALLST stub; DROP 8; POPSTK 1 at ip, with the procedure stub
// as the routine: a call of one argument. Its instructions stay what they are once the unit is
// bound. Byte by byte, as each instruction is known to lie in the code only once the one
// before it is known to be no return or jump.
[[gnu::always_inline]] inline bool one_argument_shape(const std::uint8_t* ip) {
    return ip[1] == OP_PUSH0 && rd32(ip + 2) == 1 && ip[6] == OP_PUSHV && ip[11] == OP_CALLST && ip[16] == OP_DROP &&
           ip[17] == 8 && ip[18] == OP_POPSTK && ip[19] == 1 && callable_at(rd32(ip + 12)) == vecall_proc_stub;
}

// The entry of the procedure the one-argument call at ip names when the loop may take the call
// itself (the callee loaded and verified), else nullptr.
[[gnu::always_inline]] inline ProcEntry* one_argument_callee(const std::uint8_t* ip) {
    return proc_direct_entry(rd32(ip + 7));
}

[[gnu::always_inline]] inline bool call_one_argument(const std::uint8_t* ip, std::uint8_t* consts, PcodeState& st,
                                                     ProcEntry* e) {
    LevelOpen o;
    if (!one_argument_open<false>(ip, consts, st, e, o)) return false;
    level_run(o);
    one_argument_close<false>(o);
    return true;
}

// The in-memory forms of instructions (fused_ops.h) are written into the code here.
inline void code_form(const std::uint8_t* ip, std::uint8_t form) { *const_cast<std::uint8_t*>(ip) = form; }

// The loop. Checked, every instruction and operand is held to the code bounds and the pool
// (when they are known) as it executes; unchecked, the unit passed pcode_verify, which made
// the same checks once for every instruction of the code, and only what can change while it
// runs is looked at (the routine that an index names, a moved instruction pointer). Stepping
// (kStep), the loop returns the first instruction it reaches whose offset from lo is marked in
// `stops` (at the end of the code it returns nullptr).
template <bool kChecked, bool kStep>
const std::uint8_t* run_loop(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                             const std::uint8_t* hi, std::uint32_t pool_len, const std::uint8_t* stops) {
    const bool bounded = kChecked && lo != nullptr;
    const std::uintptr_t ulo = reinterpret_cast<std::uintptr_t>(lo);
    const std::uintptr_t uhi = bounded ? reinterpret_cast<std::uintptr_t>(hi) : ~std::uintptr_t{0};
    // Bounded code: the whole instruction must lie inside the code.
    auto check = [&](const std::uint8_t* p, std::uint32_t size) {
        const std::uintptr_t u = reinterpret_cast<std::uintptr_t>(p);
        if (bounded && (u < ulo || u >= uhi || uhi - u < size)) invalid();
    };
    // D + imm32: an operand of the constant area. On a pool of known length the operand's
    // bytes (need of them) must lie inside it, so that a damaged unit cannot make a load
    // read beyond its pool.
    const bool pool_known = kChecked && pool_len != 0xFFFFFFFFu;
    auto D = [&](const std::uint8_t* at, std::uint32_t need = 1) -> std::uint8_t* {
        std::uint32_t off = rd32(at);
        if (kChecked && (off >= pool_len || pool_len - off < need)) invalid();
        return consts + off;
    };
    // A NUL-ended operand (a text constant, a name): its NUL inside the pool.
    auto Dtext = [&](const std::uint8_t* at) -> std::uint8_t* {
        std::uint8_t* p = D(at);
        if (pool_known && !std::memchr(p, 0, pool_len - static_cast<std::uint32_t>(p - consts))) invalid();
        return p;
    };
    // A counted text: its length byte and that many bytes.
    auto Dcounted = [&](const std::uint8_t* at) -> std::uint8_t* {
        std::uint8_t* p = D(at, 2);
        return D(at, 2u + p[1]);
    };
    // A variable reference, by its kind's size.
    auto Dref = [&](const std::uint8_t* at) -> std::uint8_t* {
        std::uint8_t* p = D(at);
        if (!kChecked) return p;
        switch (p[0]) {
        case OK_NAMETEXT: case OK_NAMETEXT_MOD: return Dtext(at);
        case OK_ELEMENT: return D(at, 6u + 4u * D(at, 6)[5]);
        case OK_ALIASED: return D(at, 6);
        default: return D(at, 5);
        }
    };
    PcodeState st{ip, consts};
    for (;;) {
        if (bounded) check(ip, 1);
        const std::uint8_t op = *ip;
        if (bounded && kOpcodeTable[op].size > 1) check(ip, kOpcodeTable[op].size);
        switch (op) {
        case OP_PUSH0: case OP_PUSH1: case OP_PUSHV:
        push_imm:
            vstack_push(word_from_imm32(rd32(ip + 1)));
            ip += op_size(OP_PUSH0);  // the three are one size
            // The call that the last word was pushed for follows at once (verified code: the
            // next instruction lies inside the code).
            if (!kChecked && *ip == OP_CALL) goto call;
            if (!kChecked && *ip == OP_CALLST) goto callst;
            if (!kChecked && (*ip == OP_PUSH0 || *ip == OP_PUSHV)) goto push_imm;
            break;
        case OP_PUSHD:
            vstack_push(reinterpret_cast<VWord>(D(ip + 1)));
            ip += op_size(OP_PUSHD);
            if (!kChecked && *ip == OP_PUSH0) goto push_imm;
            break;
        case OP_CALL:
        call: {
            Routine r = callable_at(rd32(ip + 1));
            if (!r) invalid();
            ip += op_size(OP_CALL);
            call_gate(r);
            if (!kChecked && *ip == OP_DROP) goto drop;
            break;
        }
        case OP_DROP:
        drop:
            vstack_drop(ip[1]);
            ip += op_size(OP_DROP);
            if (!kChecked && *ip == OP_POPSTK) goto popstk;
            break;
        case OP_REFD: push_ref('D', rd32(ip + 1)); ip += op_size(OP_REFD); break;
        case OP_REFI: push_ref('I', rd32(ip + 1)); ip += op_size(OP_REFI); break;
        case OP_PUSHDATA: {
            std::uint32_t n = rd32(ip + 1);
            const std::uint8_t* data = ip + op_size(OP_PUSHDATA);
            if (bounded && uhi - reinterpret_cast<std::uintptr_t>(data) < n) invalid();  // data <= hi: checked
            vstack_push(reinterpret_cast<VWord>(data));
            ip = data + n;
            break;
        }
        case OP_RET:
            return nullptr;
        case OP_CALLST:
        callst: {
            Routine r = callable_at(rd32(ip + 1));
            if (!r) invalid();
            st.ip = ip + op_size(OP_CALLST);
            st.consts = consts;
            vstack_push(reinterpret_cast<VWord>(&st));
            // A call of a loaded, verified procedure is taken here, as its stub would take it
            // (the stub's words stay on the argument stack): the callee's loop runs straight
            // from this one. Everything else goes through the stub.
            if (!kChecked && r == vecall_proc_stub) {
                const VWord* args = vstack_top();
                if (ProcEntry* e = proc_direct_entry(static_cast<std::uint32_t>(args[1]))) {
                    call_direct(*e, args);
                    ip = st.ip;
                    if (*ip == OP_DROP) goto drop;
                    break;
                }
            }
            call_gate(r);
            // The routine may have moved the saved instruction pointer (re-based code): what
            // follows was not verified from there, so it runs checked.
            if (!kChecked && st.ip != ip + op_size(OP_CALLST)) return run_loop<true>(st.ip, consts, lo, hi, pool_len);
            ip = st.ip;
            if (!kChecked && *ip == OP_DROP) goto drop;
            break;
        }
        case OP_CALLPROC: {
            if (run_state.run_mode != 'R') rt_error_text(ERR_INTERNAL, "RUNPSD");
            if (!link_hooks.proc_call) invalid();
            const std::int32_t index = rds32(ip + 1);
            ip += op_size(OP_CALLPROC);
            link_hooks.proc_call(index, vstack_top());
            break;
        }
        case 12: case 13: case 14: case 31:
            rt_error_text(ERR_INTERNAL, "Nao Liberado");
        case OP_LDI:
            if (!rpn_fast::ldi(rd16(ip + 1))) ldi_kxrpn(rd16(ip + 1));
            ip += op_size(OP_LDI);
            break;
        case OP_LDF: ldf_kxrpn(D(ip + 1, 9)); ip += op_size(OP_LDF); break;
        case OP_LDL: ldl_kxrpn(ip[1]); ip += op_size(OP_LDL); break;
        case OP_LDC: ldc_kxrpn(Dtext(ip + 1)); ip += op_size(OP_LDC); break;
        case OP_LDCX: ldcx_kxrpn(Dcounted(ip + 1)); ip += op_size(OP_LDCX); break;
        case OP_LDD: ldd_kxrpn(D(ip + 1, 9)); ip += op_size(OP_LDD); break;
        case OP_LDV:
        ldv: {
            if (!kChecked) {
                if (const fused::NameConst shape = fused::name_const_shape(ip); shape != fused::NameConst::None) {
                    code_form(ip, shape == fused::NameConst::Compare ? fused::kLdvCompare : fused::kLdvArith);
                    goto ldv_name_const;
                }
                // A FOR loop's step, or a statement: the two begin differently (a statement's
                // second operand is no PRINCL). An LDV that begins neither, whatever the values
                // (an operand of a longer expression, as the d of `d + i % n`), is given its
                // plain form once, so that it is not read for a shape again.
                if (ip[op_size(OP_LDV)] == OP_PRINCL) {
                    bool stepped = false;
                    if (const std::uint8_t* next = fused::loop_step(ip, consts, stepped)) {
                        ip = next;
                        break;
                    }
                    if (stepped) {
                        // Stepped, not tested: as after LDV and PRINCL.
                        ldv_kxrpn(Dref(ip + 1));
                        ip += op_size(OP_LDV) + op_size(OP_PRINCL);
                        break;
                    }
                } else {
                    const fused::StatementShape shape = fused::statement_shape(ip);
                    if (shape.kind == fused::StatementShape::None) {
                        code_form(ip, fused::kLdvPlain);
                        goto ldv_plain;
                    }
                    if (const std::uint8_t* next = fused::statement(shape, consts)) {
                        ip = next;
                        break;
                    }
                }
            }
        ldv_plain:
            const std::uint8_t* ref = Dref(ip + 1);
            if (!rpn_fast::ldv(ref)) ldv_kxrpn(ref);
            ip += op_size(OP_LDV);
            break;
        }
        case fused::kLdvPlain:
            if (kChecked) invalid();
            goto ldv_plain;
        case fused::kLdvCompare: case fused::kLdvArith:
        ldv_name_const:
            if (kChecked) invalid();
            if (const std::uint8_t* next = fused::name_const(ip, consts, *ip == fused::kLdvCompare ? fused::NameConst::Compare : fused::NameConst::Arith)) {
                ip = next;
                break;
            }
            goto ldv_plain;
        case OP_LDP: ldp_kxrpn(D(ip + 1, 6)); ip += op_size(OP_LDP); break;
        case OP_LDN: ldn_kxrpn(); ip += op_size(OP_LDN); break;
        case OP_LDNL: ldnl_kxrpn(); ip += op_size(OP_LDNL); break;
        case OP_LDCB: ldcb_kxrpn(D(ip + 1, 5)); ip += op_size(OP_LDCB); break;
        case OP_TOSTK:
            if (!kChecked) {
                if (fused::return_shape(ip)) {
                    code_form(ip, fused::kTostkReturn);
                    goto tostk_return;
                }
                if (one_argument_shape(ip)) {
                    code_form(ip, fused::kTostkCall1);
                    goto tostk_call1;
                }
            }
        tostk: {
            const void* r = rpn_fast::tostk_value();
            vstack_push(reinterpret_cast<VWord>(r ? r : tostk_kxrpn()));
            ip += op_size(OP_TOSTK);
            if (!kChecked && (*ip == OP_PUSH0 || *ip == OP_PUSHV)) goto push_imm;
            break;
        }
        case fused::kTostkReturn:
        tostk_return:
            if (kChecked) invalid();
            if (fused::return_value()) return nullptr;
            goto tostk;
        case fused::kTostkCall1:
        tostk_call1:
            if (kChecked) invalid();
            if (call_one_argument(ip, consts, st, one_argument_callee(ip))) {
                ip += 20;
                break;
            }
            goto tostk;
        case OP_TOSTKA: vstack_push(reinterpret_cast<VWord>(tostka_kxrpn())); ip += op_size(OP_TOSTKA); break;
        case OP_TOSTKX: vstack_push(reinterpret_cast<VWord>(tostkx_kxrpn())); ip += op_size(OP_TOSTKX); break;
        case OP_POPSTK:
        popstk:
            if (!rpn_fast::popstk_plain(ip[1])) popstk_kxrpn(ip[1]);
            ip += op_size(OP_POPSTK);
            break;
        case OP_STNDX: stndx_kxrpn(rd32(ip + 1)); ip += op_size(OP_STNDX); break;
        case OP_EXPNDMC: expndmc_kxrpn(); ip += op_size(OP_EXPNDMC); break;
        case OP_ADD:
            if (!rpn_fast::arith(BinOp::Add)) {
                // `s := s + x` on a text: appended to the variable's block in place when it applies.
                if ((!bounded || reinterpret_cast<std::uintptr_t>(ip) + 1 < uhi) && ip[1] == OP_ASSGNR &&
                    append_assign_kxrpn()) {
                    ip += op_size(OP_ADD) + op_size(OP_ASSGNR);
                    break;
                }
                rtn_ADD_KXRPN(kNoWords);
            }
            ip += op_size(OP_ADD);
            break;
        case OP_SUB: if (!rpn_fast::arith(BinOp::Sub)) rtn_SUB_KXRPN(kNoWords); ip += op_size(OP_SUB); break;
        case OP_MUL: if (!rpn_fast::arith(BinOp::Mul)) rtn_MUL_KXRPN(kNoWords); ip += op_size(OP_MUL); break;
        case OP_DIV: if (!rpn_fast::arith(BinOp::Div)) rtn_DIV_KXRPN(kNoWords); ip += op_size(OP_DIV); break;
        case OP_EXP: rtn_EXP_KXRPN(kNoWords); ip += op_size(OP_EXP); break;
        case OP_REM: if (!rpn_fast::arith(BinOp::Rem)) rtn_REM_KXRPN(kNoWords); ip += op_size(OP_REM); break;
        case OP_UNV: rtn_UNV_KXRPN(kNoWords); ip += op_size(OP_UNV); break;
        case OP_NEG: rtn_NEG_KXRPN(kNoWords); ip += op_size(OP_NEG); break;
        case OP_PRINCL:
            if (!rpn_fast::step(true, true)) {
                rtn_PRINCL_KXRPN(kNoWords);
            } else if (!kChecked) {
                // The test of a FOR loop behind its step.
                if (const std::uint8_t* next = fused::loop_test(ip + 1, consts)) {
                    ip = next;
                    break;
                }
            }
            ip += op_size(OP_PRINCL);
            break;
        case OP_PRINCR: if (!rpn_fast::step(true, false)) rtn_PRINCR_KXRPN(kNoWords); ip += op_size(OP_PRINCR); break;
        case OP_PRDECL: if (!rpn_fast::step(false, true)) rtn_PRDECL_KXRPN(kNoWords); ip += op_size(OP_PRDECL); break;
        case OP_PRDECR: if (!rpn_fast::step(false, false)) rtn_PRDECR_KXRPN(kNoWords); ip += op_size(OP_PRDECR); break;
        case OP_PSINCL: rtn_PSINCL_KXRPN(kNoWords); ip += op_size(OP_PSINCL); break;
        case OP_PSINCR: rtn_PSINCR_KXRPN(kNoWords); ip += op_size(OP_PSINCR); break;
        case OP_PSDECL: rtn_PSDECL_KXRPN(kNoWords); ip += op_size(OP_PSDECL); break;
        case OP_PSDECR: rtn_PSDECR_KXRPN(kNoWords); ip += op_size(OP_PSDECR); break;
        case OP_CPADD: rtn_CPADD_KXRPN(kNoWords); ip += op_size(OP_CPADD); break;
        case OP_CPSUB: rtn_CPSUB_KXRPN(kNoWords); ip += op_size(OP_CPSUB); break;
        case OP_CPMUL: rtn_CPMUL_KXRPN(kNoWords); ip += op_size(OP_CPMUL); break;
        case OP_CPDIV: rtn_CPDIV_KXRPN(kNoWords); ip += op_size(OP_CPDIV); break;
        case OP_CPEXP: rtn_CPEXP_KXRPN(kNoWords); ip += op_size(OP_CPEXP); break;
        case OP_CPREM: rtn_CPREM_KXRPN(kNoWords); ip += op_size(OP_CPREM); break;
        case OP_CPUNV: rtn_CPUNV_KXRPN(kNoWords); ip += op_size(OP_CPUNV); break;
        case OP_ASSGNL: if (!rpn_fast::assign(true)) assgnl_kxrpn(); ip += op_size(OP_ASSGNL); break;
        case OP_ASSGNR: if (!rpn_fast::assign(false)) assgnr_kxrpn(); ip += op_size(OP_ASSGNR); break;
        case OP_CMP: if (!rpn_fast::compare()) rtn_CMP_KXRPN(kNoWords); ip += op_size(OP_CMP); break;
        case OP_CMPT: if (!rpn_fast::test_logical(true)) rtn_CMPT_KXRPN(kNoWords); ip += op_size(OP_CMPT); break;
        case OP_CMPTX: if (!rpn_fast::test_logical(false)) rtn_CMPTX_KXRPN(kNoWords); ip += op_size(OP_CMPTX); break;
        case OP_CMPDOL: rtn_CMPDOL_KXRPN(kNoWords); ip += op_size(OP_CMPDOL); break;
        case OP_CMPID: if (!rpn_fast::compare()) rtn_CMPID_KXRPN(kNoWords); ip += op_size(OP_CMPID); break;
        case OP_CMPZR: rtn_CMPZR_KXRPN(kNoWords); ip += op_size(OP_CMPZR); break;
        case OP_JMP: case OP_JEQ: case OP_JNE: case OP_JGT: case OP_JGE: case OP_JLT: case OP_JLE: {
            const std::uint8_t* next = ip + op_size(OP_JMP);
            if (fused::jump_taken(op, rpn_state.compare_flags)) {
                next += rds32(ip + 1);
                if (bounded) check(next, 1);
            }
            ip = next;
            break;
        }
        case OP_LINE8:
        line8:
            linfo_line(ip[1]);
            ip += op_size(OP_LINE8);
            // A line's first instruction, or the next line at once (verified code: a line
            // announcement is never the last instruction).
            if (!kChecked && *ip == OP_LDV) goto ldv;
            if (!kChecked && fused::is_ldv_form(*ip)) {
                if (*ip == fused::kLdvPlain) goto ldv_plain;
                goto ldv_name_const;
            }
            if (!kChecked && *ip == OP_LINE8) goto line8;
            break;
        case OP_LINE32: linfo_line(rd32(ip + 1)); ip += op_size(OP_LINE32); break;
        case OP_LINEN8: linfo_line_named(ip[1], pool_text(Dtext(ip + 2))); ip += op_size(OP_LINEN8); break;
        case OP_LINEN32: linfo_line_named(rd32(ip + 1), pool_text(Dtext(ip + 5))); ip += op_size(OP_LINEN32); break;
        case 75: case 76:
            rt_error_text(ERR_CON32W_ONLY, "Recompilar...");
        case OP_DEFCALL: case OP_DEFVAL: case OP_DEFREF: {
            if (!link_hooks.bind) invalid();
            // Binding a value push rewrites the opcode 10 behind it as well (its routine
            // becomes the stub that fetches the value): both instructions must lie inside
            // the code, or the bind step would read and write past it. The call and the
            // reference rewrite only their own five bytes.
            if (op == OP_DEFVAL && lo) {
                if (reinterpret_cast<std::uintptr_t>(hi) - reinterpret_cast<std::uintptr_t>(ip) < 10) invalid();
                if (ip[5] != OP_CALLST) invalid();
            }
            auto* at = const_cast<std::uint8_t*>(ip);
            link_hooks.bind(at);
            // The rewritten instruction runs next; one that is still deferred would loop.
            if (*at == OP_DEFCALL || *at == OP_DEFVAL || *at == OP_DEFREF) invalid();
            break;
        }
        case OP_VEDLLCALL: case OP_QDRVCALL: {
            const ExtBinder& b = op == OP_VEDLLCALL ? link_hooks.vedll : link_hooks.qdrv;
            if (!b.call) invalid();
            const std::uint32_t code = rd32(ip + 1);
            ip += op_size(OP_VEDLLCALL);  // the two are one size
            b.call(code, vstack_top());
            break;
        }
        default:
            invalid();
        }
        if constexpr (kStep) {
            if (stops[ip - lo]) return ip;
        }
    }
}

}  // namespace

bool pcode_one_argument_call(const std::uint8_t* ip) { return one_argument_shape(ip); }

ProcEntry* pcode_one_argument_callee(const std::uint8_t* ip) { return one_argument_callee(ip); }

bool pcode_call_one_argument(const std::uint8_t* ip, std::uint8_t* consts, ProcEntry* e) {
    fase_publish();
    PcodeState st{ip, consts};
    return call_one_argument(ip, consts, st, e);
}

const std::uint8_t* pcode_step_verified(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                                        const std::uint8_t* hi, std::uint32_t pool_len, const std::uint8_t* stops) {
    return run_loop<false, true>(ip, consts, lo, hi, pool_len, stops);
}

void pcode_run_bounded(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                       const std::uint8_t* hi, std::uint32_t pool_len) {
    ConstsScope scope(consts);
    run_loop<true>(ip, consts, lo, hi, pool_len);
}

bool pcode_verify(std::uint8_t* unit) {
    if (unit[0] != UNIT_PCODE) return false;
    const std::uint32_t body = rd32(unit + unit_hdr::body_length);
    const std::uint32_t len = unit_code_length(unit);
    const std::uint32_t pool = rd32(unit + unit_hdr::pool_offset);
    // The code must lie before the pool: what writes into the pool (binding, computed
    // indexes, code-block handles) can then never change an instruction.
    if (len > body || pool > body || pool < len) return false;
    const std::uint8_t* code = unit_code(unit);
    const std::uint8_t* consts = code + pool;
    const std::uint32_t pool_len = body - pool;
    struct Range {
        std::uint32_t off, size;
    };
    std::vector<Range> operands;
    // The instructions tile the code (the walk every reader of outside code shares).
    std::vector<bool> starts;
    if (!code_tiles(code, len, starts)) return false;
    // An operand at D + imm32 with at least `need` bytes inside the pool; its extent is the
    // larger of that and its entry's size by its kind.
    auto operand = [&](std::uint32_t at, std::uint32_t need) {
        const std::uint32_t off = rd32(code + at);
        if (off >= pool_len || pool_len - off < need) return false;
        const std::uint32_t size = operand_entry_size(consts + off, pool_len - off);
        operands.push_back({off, size > need ? size : need});
        return true;
    };
    auto text = [&](std::uint32_t at) {
        const std::uint32_t off = rd32(code + at);
        return off < pool_len && std::memchr(consts + off, 0, pool_len - off) && operand(at, 1);
    };
    auto reference = [&](std::uint32_t at) {
        const std::uint32_t off = rd32(code + at);
        if (off >= pool_len) return false;
        switch (consts[off]) {
        case OK_NAMETEXT: case OK_NAMETEXT_MOD: return text(at);
        case OK_ELEMENT: return pool_len - off >= 6 && operand(at, 6u + 4u * consts[off + 5]);
        case OK_ALIASED: return operand(at, 6);
        default: return operand(at, 5);
        }
    };
    std::uint32_t last = 0;
    for (std::uint32_t i = 0; i < len; ++i) {
        if (!starts[i]) continue;
        const std::uint8_t op = code[i];
        last = i;
        bool ok = true;
        switch (op) {
        case OP_PUSHD: ok = operand(i + 1, 1); break;
        case OP_LDF: case OP_LDD: ok = operand(i + 1, 9); break;
        case OP_LDP: ok = operand(i + 1, 6); break;
        case OP_LDCB: ok = operand(i + 1, 5); break;
        case OP_LDC: ok = text(i + 1); break;
        case OP_LDCX: {
            const std::uint32_t off = rd32(code + i + 1);
            ok = off < pool_len && pool_len - off >= 2 && operand(i + 1, 2u + consts[off + 1]);
            break;
        }
        case OP_LDV: ok = reference(i + 1); break;
        case OP_LINEN8: ok = text(i + 2); break;
        case OP_LINEN32: ok = text(i + 5); break;
        case OP_DEFVAL: ok = len - i >= 10 && code[i + 5] == OP_CALLST; break;
        default: ok = !is_jump(op) || jump_target(code, i, starts) >= 0; break;
        }
        if (!ok) return false;
    }
    // The code cannot run off its end: its last instruction returns or jumps.
    if (len == 0 || !(code[last] == OP_RET || code[last] == OP_JMP)) return false;
    // Operands either are the same entry or lie apart, so that a write into one (a computed
    // index, a bound handle) never changes what was verified of another.
    std::sort(operands.begin(), operands.end(), [](const Range& a, const Range& b) { return a.off < b.off; });
    for (std::size_t k = 1; k < operands.size(); ++k) {
        const Range& a = operands[k - 1];
        const Range& b = operands[k];
        if (a.off == b.off ? a.size != b.size : std::uint64_t{a.off} + a.size > b.off) return false;
    }
    return true;
}

ParamPrologue pcode_param_prologue(const std::uint8_t* unit) {
    static_assert(op_size(OP_PUSHD) == 5 && op_size(OP_PUSH0) == 5 && op_size(OP_CALL) == 5 && op_size(OP_DROP) == 2);
    const std::uint8_t* code = unit_code(unit);
    const std::uint32_t len = unit_code_length(unit);
    ParamPrologue p;
    if (len >= op_size(OP_LINE8) && code[0] == OP_LINE8) {
        p.line = code[1];
        p.at = op_size(OP_LINE8);
    }
    std::uint32_t at = p.at;
    while (p.count < kPrologueNames && at + op_size(OP_PUSHD) <= len && code[at] == OP_PUSHD) {
        ++p.count;
        at += op_size(OP_PUSHD);
    }
    // PUSH0 count / CALL CMD_PARAM / DROP of the words, and an instruction behind it (verified
    // code never ends in the middle: its last instruction returns or jumps).
    if (p.count == 0 || prologue_end(p) >= len) return {};
    const std::uint8_t* q = code + at;
    if (q[0] != OP_PUSH0 || rd32(q + 1) != p.count || q[5] != OP_CALL || callable_at(rd32(q + 6)) != rtn_CMD_PARAM ||
        q[10] != OP_DROP || q[11] != 4u * (p.count + 1u))
        return {};
    return p;
}

namespace {

inline void level_run(const LevelOpen& o) {
    if (o.translated) return translation_run(translation_at(o.translated), o.ip);
    std::uint8_t* code = unit_code(o.unit);
    const std::uint32_t pool_len = rd32(o.unit + unit_hdr::body_length) - rd32(o.unit + unit_hdr::pool_offset);
    run_loop<false>(o.ip, o.consts, code, code + rd32(o.unit + unit_hdr::text_offset), pool_len);
}

inline void verified_level(const ProcEntry& e, std::uint8_t* unit) {
    LevelOpen o;
    level_open(e, unit, o);
    level_run(o);
    level_close(o);
}
}  // namespace

void run_unit_verified(std::uint8_t* unit) {
    LevelOpen o;
    o.outer_consts = interp_consts;
    unit_entry(unit, ParamPrologue{}, o);
    level_run(o);
    interp_consts = o.outer_consts;
}

void run_verified_level(const ProcEntry& e, std::uint8_t* unit) { verified_level(e, unit); }

void rtn_KXEXEPSD(const VWord* args) {
    auto* unit = reinterpret_cast<std::uint8_t*>(args[0]);
    std::uint8_t* consts = unit_pool(unit);
    fase_set_consts(consts);
    kx_init_const(unit);
    LineSave saved = linfo_save();
    std::uint32_t source = rd32(unit + unit_hdr::source_name);
    std::uint32_t body = rd32(unit + unit_hdr::body_length), pool = rd32(unit + unit_hdr::pool_offset);
    std::uint32_t room = pool < body ? body - pool : 0;
    // The name counts only when it ends inside the pool (a damaged unit has no name).
    const bool named = source < room && std::memchr(consts + source, 0, room - source);
    linfo_set(0, named ? pool_text(consts + source) : nullptr, 0);
    run_unit(unit, consts);
    linfo_restore(saved);
}

}  // namespace vok
