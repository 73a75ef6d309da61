// The p-code interpreter loop.
//
// One switch over the opcode byte; the instruction pointer, the constant area and the
// code bounds live in locals; operands are read in place; no instruction allocates. Each
// routine call is one indirect call through the call gate.
#include "runtime/core/interp.h"

#include <cstring>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"

namespace vok {

namespace {

std::uint8_t* g_consts = nullptr;

// References pushed by opcodes 6 and 7 live in a small ring, so that several references
// handed to one routine do not overwrite each other.
constexpr int kRefRing = 16;
ProcRef g_refs[kRefRing];
int g_ref_next = 0;

// Operator routines take no arguments; they get a zeroed window.
const VWord kNoWords[kGateMaxWords] = {};

[[noreturn]] void invalid() { rt_error_text(ERR_INTERNAL, "INVALID INSTRUCTION [PSDCOD]"); }

// A text constant of the pool (a kind-4 operand) as a C text.
const char* pool_text(const std::uint8_t* p) {
    return reinterpret_cast<const char*>(p[0] == OK_TEXTZ ? p + 1 : p);
}

const VWord* push_ref(std::uint8_t tag, std::uint32_t value) {
    ProcRef* r = make_ref(tag, value);
    ProcRef& slot = g_refs[g_ref_next];
    g_ref_next = (g_ref_next + 1) % kRefRing;
    slot = *r;
    vstack_push(reinterpret_cast<VWord>(&slot));
    return nullptr;
}

struct ConstsScope {
    std::uint8_t* saved;
    explicit ConstsScope(std::uint8_t* c) : saved(g_consts) { g_consts = c; }
    ~ConstsScope() { g_consts = saved; }
};

}  // namespace

std::uint8_t* pcode_current_consts() { return g_consts; }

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
    pcode_run_bounded(code, consts, code, code + len, pool_len);
}

void pcode_run_bounded(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                       const std::uint8_t* hi, std::uint32_t pool_len) {
    ConstsScope scope(consts);
    const bool bounded = lo != nullptr;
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
    const bool pool_known = pool_len != 0xFFFFFFFFu;
    auto D = [&](const std::uint8_t* at, std::uint32_t need = 1) -> std::uint8_t* {
        std::uint32_t off = rd32(at);
        if (off >= pool_len || pool_len - off < need) invalid();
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
            vstack_push(word_from_imm32(rd32(ip + 1)));
            ip += 5;
            break;
        case OP_PUSHD:
            vstack_push(reinterpret_cast<VWord>(D(ip + 1)));
            ip += 5;
            break;
        case OP_CALL: {
            Routine r = callable_at(rd32(ip + 1));
            if (!r) invalid();
            ip += 5;
            call_gate(r);
            break;
        }
        case OP_DROP:
            vstack_drop(ip[1]);
            ip += 2;
            break;
        case OP_REFD: push_ref('D', rd32(ip + 1)); ip += 5; break;
        case OP_REFI: push_ref('I', rd32(ip + 1)); ip += 5; break;
        case OP_PUSHDATA: {
            std::uint32_t n = rd32(ip + 1);
            if (bounded && uhi - reinterpret_cast<std::uintptr_t>(ip + 5) < n) invalid();  // ip + 5 <= hi: checked
            vstack_push(reinterpret_cast<VWord>(ip + 5));
            ip += 5 + static_cast<std::size_t>(n);
            break;
        }
        case OP_RET:
            return;
        case OP_CALLST: {
            Routine r = callable_at(rd32(ip + 1));
            if (!r) invalid();
            st.ip = ip + 5;
            st.consts = consts;
            vstack_push(reinterpret_cast<VWord>(&st));
            call_gate(r);
            // The routine may have moved the saved instruction pointer (re-based code).
            ip = st.ip;
            break;
        }
        case OP_CALLPROC: {
            if (run_mode != 'R') rt_error_text(ERR_INTERNAL, "RUNPSD");
            Routine thunk = link_hooks.proc_thunk ? link_hooks.proc_thunk(rds32(ip + 1)) : nullptr;
            if (!thunk) invalid();
            ip += 5;
            call_gate(thunk);
            break;
        }
        case 12: case 13: case 14: case 31:
            rt_error_text(ERR_INTERNAL, "Nao Liberado");
        case OP_LDI: ldi_kxrpn(rd16(ip + 1)); ip += 5; break;
        case OP_LDF: ldf_kxrpn(D(ip + 1, 9)); ip += 5; break;
        case OP_LDL: ldl_kxrpn(ip[1]); ip += 2; break;
        case OP_LDC: ldc_kxrpn(Dtext(ip + 1)); ip += 5; break;
        case OP_LDCX: ldcx_kxrpn(Dcounted(ip + 1)); ip += 5; break;
        case OP_LDD: ldd_kxrpn(D(ip + 1, 9)); ip += 5; break;
        case OP_LDV: ldv_kxrpn(Dref(ip + 1)); ip += 5; break;
        case OP_LDP: ldp_kxrpn(D(ip + 1, 6)); ip += 5; break;
        case OP_LDN: ldn_kxrpn(); ip += 5; break;
        case OP_LDNL: ldnl_kxrpn(); ip += 5; break;
        case OP_LDCB: ldcb_kxrpn(D(ip + 1, 5)); ip += 5; break;
        case OP_TOSTK: vstack_push(reinterpret_cast<VWord>(tostk_kxrpn())); ip += 1; break;
        case OP_TOSTKA: vstack_push(reinterpret_cast<VWord>(tostka_kxrpn())); ip += 1; break;
        case OP_TOSTKX: vstack_push(reinterpret_cast<VWord>(tostkx_kxrpn())); ip += 1; break;
        case OP_POPSTK: popstk_kxrpn(ip[1]); ip += 2; break;
        case OP_STNDX: stndx_kxrpn(rd32(ip + 1)); ip += 5; break;
        case OP_EXPNDMC: expndmc_kxrpn(); ip += 1; break;
        case OP_ADD: rtn_ADD_KXRPN(kNoWords); ip += 1; break;
        case OP_SUB: rtn_SUB_KXRPN(kNoWords); ip += 1; break;
        case OP_MUL: rtn_MUL_KXRPN(kNoWords); ip += 1; break;
        case OP_DIV: rtn_DIV_KXRPN(kNoWords); ip += 1; break;
        case OP_EXP: rtn_EXP_KXRPN(kNoWords); ip += 1; break;
        case OP_REM: rtn_REM_KXRPN(kNoWords); ip += 1; break;
        case OP_UNV: rtn_UNV_KXRPN(kNoWords); ip += 1; break;
        case OP_NEG: rtn_NEG_KXRPN(kNoWords); ip += 1; break;
        case OP_PRINCL: rtn_PRINCL_KXRPN(kNoWords); ip += 1; break;
        case OP_PRINCR: rtn_PRINCR_KXRPN(kNoWords); ip += 1; break;
        case OP_PRDECL: rtn_PRDECL_KXRPN(kNoWords); ip += 1; break;
        case OP_PRDECR: rtn_PRDECR_KXRPN(kNoWords); ip += 1; break;
        case OP_PSINCL: rtn_PSINCL_KXRPN(kNoWords); ip += 1; break;
        case OP_PSINCR: rtn_PSINCR_KXRPN(kNoWords); ip += 1; break;
        case OP_PSDECL: rtn_PSDECL_KXRPN(kNoWords); ip += 1; break;
        case OP_PSDECR: rtn_PSDECR_KXRPN(kNoWords); ip += 1; break;
        case OP_CPADD: rtn_CPADD_KXRPN(kNoWords); ip += 1; break;
        case OP_CPSUB: rtn_CPSUB_KXRPN(kNoWords); ip += 1; break;
        case OP_CPMUL: rtn_CPMUL_KXRPN(kNoWords); ip += 1; break;
        case OP_CPDIV: rtn_CPDIV_KXRPN(kNoWords); ip += 1; break;
        case OP_CPEXP: rtn_CPEXP_KXRPN(kNoWords); ip += 1; break;
        case OP_CPREM: rtn_CPREM_KXRPN(kNoWords); ip += 1; break;
        case OP_CPUNV: rtn_CPUNV_KXRPN(kNoWords); ip += 1; break;
        case OP_ASSGNL: assgnl_kxrpn(); ip += 1; break;
        case OP_ASSGNR: assgnr_kxrpn(); ip += 1; break;
        case OP_CMP: rtn_CMP_KXRPN(kNoWords); ip += 1; break;
        case OP_CMPT: rtn_CMPT_KXRPN(kNoWords); ip += 1; break;
        case OP_CMPTX: rtn_CMPTX_KXRPN(kNoWords); ip += 1; break;
        case OP_CMPDOL: rtn_CMPDOL_KXRPN(kNoWords); ip += 1; break;
        case OP_CMPID: rtn_CMPID_KXRPN(kNoWords); ip += 1; break;
        case OP_CMPZR: rtn_CMPZR_KXRPN(kNoWords); ip += 1; break;
        case OP_JMP: case OP_JEQ: case OP_JNE: case OP_JGT: case OP_JGE: case OP_JLT: case OP_JLE: {
            const std::uint8_t f = compare_flags;
            const bool eq = (f & kFlagEqual) != 0, lt = (f & kFlagLess) != 0;
            bool jump;
            switch (op) {
            case OP_JMP: jump = true; break;
            case OP_JEQ: jump = eq; break;
            case OP_JNE: jump = !eq; break;
            case OP_JGT: jump = !eq && !lt; break;
            case OP_JGE: jump = !lt; break;
            case OP_JLT: jump = lt; break;
            default: jump = eq || lt; break;
            }
            const std::uint8_t* next = ip + 5;
            if (jump) {
                next += rds32(ip + 1);
                if (bounded) check(next, 1);
            }
            ip = next;
            break;
        }
        case OP_LINE8: linfo_line(ip[1]); ip += 2; break;
        case OP_LINE32: linfo_line(rd32(ip + 1)); ip += 5; break;
        case OP_LINEN8: linfo_line_named(ip[1], pool_text(Dtext(ip + 2))); ip += 6; break;
        case OP_LINEN32: linfo_line_named(rd32(ip + 1), pool_text(Dtext(ip + 5))); ip += 9; break;
        case 75: case 76:
            rt_error_text(ERR_CON32W_ONLY, "Recompilar...");
        case OP_DEFCALL: case OP_DEFVAL: case OP_DEFREF: {
            if (!link_hooks.bind) invalid();
            // Binding a value push rewrites the opcode 10 behind it as well (its routine
            // becomes the stub that fetches the value): both instructions must lie inside
            // the code, or the bind step would read and write past it. The call and the
            // reference rewrite only their own five bytes.
            if (op == OP_DEFVAL && bounded) {
                check(ip, 10);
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
            Routine r = b.target ? b.target(rd32(ip + 1)) : nullptr;
            if (!r) invalid();
            ip += 5;
            call_gate(r);
            break;
        }
        default:
            invalid();
        }
    }
}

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
