// The interpreter: every instruction group on small units built in memory, the jumps and
// their flags, calls with descriptors and immediates, deferred calls, the refused opcodes
// and code that leaves its unit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/fused_ops.h"
#include "runtime/core/interp.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

using namespace vok;
using vok::test::catch_vok_error;
using vok::test::PcodeAsm;

namespace {

std::vector<VWord> g_args;
int g_calls = 0;
void rec(const VWord* a) {
    g_args.assign(a, a + 8);
    ++g_calls;
}
std::int32_t g_long = 0;
void read_long(const VWord* a) { arg_long(arg_op(a[1]), g_long); }
void set_flags(const VWord* a) { rpn_state.compare_flags = static_cast<std::uint8_t>(a[0]); }
void count_to_three(const VWord*) {
    if (++g_calls == 3) rt_error_text(2, "stop");
}

std::uint16_t top_int() {
    ValueRecord* r = top_kxrpn();
    EXPECT_EQ(r->type, VT_NUM);
    return r->v.i16;
}

// A unit that sets the flags, runs one conditional jump and leaves 1 when it jumped.
bool jumped(std::uint8_t flags, std::uint8_t opcode) {
    PcodeAsm a;
    a.op(OP_PUSH0).imm32(flags).call(set_flags).op(OP_DROP).imm8(4);
    std::uint32_t j = a.jump(opcode);
    a.op(OP_LDI).imm32(0).op(OP_RET);
    a.land(j);
    a.op(OP_LDI).imm32(1).op(OP_RET);
    rpn_init();
    run_unit(a.finish());
    bool r = top_int() == 1;
    pop_kxrpn();
    return r;
}

}  // namespace

TEST(Interp, ConstantsOfEveryKind) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    std::uint8_t date[8] = {'2', '0', '2', '4', '1', '2', '3', '1'};
    std::string counted = "\x03xyz";
    a.op(OP_LDI).imm32(0xFFFF);
    a.ld_double(-2.5);
    a.op(OP_LDL).imm8(1);
    a.ld(OP_LDC, OK_TEXTZ, "text");
    a.ld(OP_LDCX, OK_TEXTC, "xyz");
    a.ld(OP_LDD, OK_DATE, date, 8);
    a.op(OP_LDN).imm32(0);
    a.op(OP_LDNL).imm32(0);
    a.ld(OP_LDCB, OK_CODEBLOCK, nullptr, 0);
    a.op(OP_RET);
    run_unit(a.finish());
    ASSERT_EQ(rpn_depth(), 9);
    struct Expect {
        std::uint8_t type;
    } want[] = {{VT_NUM}, {VT_NUM}, {VT_LOG}, {VT_CHR}, {VT_CHR}, {VT_DAT}, {VT_NIL}, {VT_NULL}, {VT_CODEBLOCK}};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(rpn_at(8 - i)->type, want[i].type) << i;
    EXPECT_EQ(rpn_at(8)->v.i16, 0xFFFF);
    EXPECT_EQ(rpn_at(7)->v.dbl, -2.5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rpn_at(5)->ptr), 4), "text");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rpn_at(4)->ptr), 3), "xyz");
    EXPECT_EQ(std::memcmp(rpn_at(3)->v.bytes, date, 8), 0);
    EXPECT_EQ(rpn_at(0)->v.handle, 0xFFFFFFFFu);
}

TEST(Interp, VariablesAssignedAndPassedToARoutine) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    // x := 5; rec(x) with an ArgDesc of one argument; then x := "abc" + nothing.
    a.ld(OP_LDV, OK_NAME, "X").op(OP_LDI).imm32(5).op(OP_ASSGNR);
    a.ld(OP_LDV, OK_NAME, "X").op(OP_TOSTK);
    a.op(OP_PUSH1).imm32(1);  // ArgDesc last
    a.call(rec).call(read_long).op(OP_DROP).imm8(8).op(OP_POPSTK).imm8(1);
    a.op(OP_RET);
    std::uint8_t* unit = a.finish();
    kx_init_const(unit);
    run_unit(unit);
    EXPECT_EQ(argdesc_count(g_args[0]), 1u);
    EXPECT_EQ(g_long, 5);
    EXPECT_EQ(vstack_depth(), 0);
    EXPECT_EQ(rpn_depth(), 0);
    EXPECT_EQ(rpn_records_live(), 0);
}

TEST(Interp, ImmediatesAreSignExtendedAndOperandsAddressed) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.op(OP_PUSH0).imm32(0xFFFFFFFF);                    // "absent"
    a.op(OP_PUSHV).imm32(0x7FFFFFFF);
    a.ld(OP_PUSHD, OK_TEXTZ, "operand");
    a.op(OP_PUSH1).imm32(0x0203);                         // 3 arguments, 2nd... immediate bits
    a.call(rec).op(OP_DROP).imm8(16).op(OP_RET);
    run_unit(a.finish());
    EXPECT_EQ(argdesc_count(g_args[0]), 3u);
    EXPECT_TRUE(argdesc_is_immediate(g_args[0], 2));
    EXPECT_FALSE(argdesc_is_immediate(g_args[0], 1));
    EXPECT_STREQ(reinterpret_cast<const char*>(arg_op(g_args[1]) + 1), "operand");
    EXPECT_EQ(arg_imm(g_args[2]), 0x7FFFFFFF);
    EXPECT_EQ(g_args[3], kNoArg);
}

TEST(Interp, ConditionalJumpsByFlags) {
    vok::test::CoreFixture core;
    struct Case {
        const char* what;
        std::uint8_t flags;
        bool jeq, jne, jgt, jge, jlt, jle;
    } cases[] = {
        {"less", kFlagLess, false, true, false, false, true, true},
        {"equal", kFlagEqual, true, false, false, true, false, true},
        {"greater", 0, false, true, true, true, false, false},
        {"other bits ignored", 0x84, false, true, true, true, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(jumped(c.flags, OP_JEQ), c.jeq) << c.what;
        EXPECT_EQ(jumped(c.flags, OP_JNE), c.jne) << c.what;
        EXPECT_EQ(jumped(c.flags, OP_JGT), c.jgt) << c.what;
        EXPECT_EQ(jumped(c.flags, OP_JGE), c.jge) << c.what;
        EXPECT_EQ(jumped(c.flags, OP_JLT), c.jlt) << c.what;
        EXPECT_EQ(jumped(c.flags, OP_JLE), c.jle) << c.what;
        EXPECT_TRUE(jumped(c.flags, OP_JMP)) << c.what;
    }
}

TEST(Interp, JumpsAfterComparingTwoAndThree) {
    vok::test::CoreFixture core;
    struct Case {
        std::uint8_t opcode;
        bool jumps;
    } cases[] = {{OP_JEQ, false}, {OP_JNE, true}, {OP_JGT, false}, {OP_JGE, false}, {OP_JLT, true}, {OP_JLE, true}};
    for (const Case& c : cases) {
        PcodeAsm a;
        a.op(OP_LDI).imm32(2).op(OP_LDI).imm32(3).op(OP_CMP);
        std::uint32_t j = a.jump(c.opcode);
        a.op(OP_LDI).imm32(0).op(OP_RET);
        a.land(j);
        a.op(OP_LDI).imm32(1).op(OP_RET);
        rpn_init();
        run_unit(a.finish());
        EXPECT_EQ(top_int() == 1, c.jumps) << int(c.opcode);
        EXPECT_EQ(rpn_depth(), 1) << int(c.opcode);  // the comparison consumed both values
    }
}

TEST(Interp, JumpOfZeroContinuesAndABackwardJumpLoops) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.op(OP_JMP).imm32(0).op(OP_LDI).imm32(9).op(OP_RET);
    run_unit(a.finish());
    EXPECT_EQ(top_int(), 9);
    PcodeAsm loop;
    loop.call(count_to_three).op(OP_JMP).imm32(static_cast<std::uint32_t>(-10)).op(OP_RET);
    g_calls = 0;
    auto e = catch_vok_error([&] { run_unit(loop.finish()); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "stop");
    EXPECT_EQ(g_calls, 3);
}

TEST(Interp, InlineDataIsPushedAndSkipped) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.op(OP_PUSHDATA).imm32(0);
    std::uint32_t call_at = a.pos();
    a.call(rec);
    a.op(OP_PUSHDATA).imm32(3).imm8('a').imm8('b').imm8('c');
    a.call(rec).op(OP_DROP).imm8(8).op(OP_RET);
    std::uint8_t* unit = a.finish();
    g_calls = 0;
    std::vector<VWord> first;
    run_unit(unit);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(std::memcmp(arg_op(g_args[0]), "abc", 3), 0);
    EXPECT_EQ(arg_op(g_args[1]), unit_code(unit) + call_at);  // length 0: the next instruction
}

namespace {
void skip_next(const VWord* a) {
    auto* st = reinterpret_cast<PcodeState*>(a[0]);
    st->ip += 5;  // skip the LDI behind the call
    g_args.assign(a, a + 2);
}
}  // namespace

TEST(Interp, StateCallSeesAndMovesTheInstructionPointer) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.op(OP_PUSHV).imm32(77);
    a.op(OP_CALLST).imm32(callable_index(skip_next));
    a.op(OP_LDI).imm32(1);
    a.op(OP_LDI).imm32(2).op(OP_DROP).imm8(8).op(OP_RET);
    std::uint8_t* unit = a.finish();
    run_unit(unit);
    EXPECT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_int(), 2);
    EXPECT_EQ(g_args[1], 77u);
    EXPECT_EQ(vstack_depth(), 0);
}

TEST(Interp, ReferencesPushedForOneCallStayDistinct) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.op(OP_REFD).imm32(5).op(OP_REFI).imm32(9).call(rec).op(OP_DROP).imm8(8).op(OP_RET);
    run_unit(a.finish());
    auto* i = reinterpret_cast<const ProcRef*>(g_args[0]);
    auto* d = reinterpret_cast<const ProcRef*>(g_args[1]);
    EXPECT_EQ(i->tag, 'I');
    EXPECT_EQ(i->value, 9u);
    EXPECT_EQ(d->tag, 'D');
    EXPECT_EQ(d->value, 5u);
}

// More references than any fixed ring would hold, all handed to one routine.
TEST(Interp, ManyReferencesForOneCallStayDistinct) {
    vok::test::CoreFixture core;
    constexpr int kRefs = 40;
    static std::vector<ProcRef> seen;
    seen.clear();
    PcodeAsm a;
    for (int k = 0; k < kRefs; ++k) a.op(k % 2 ? OP_REFI : OP_REFD).imm32(static_cast<std::uint32_t>(100 + k));
    a.call([](const VWord* w) {
        for (int k = 0; k < kRefs; ++k) seen.push_back(*reinterpret_cast<const ProcRef*>(w[k]));
    });
    a.op(OP_DROP).imm8(4 * kRefs).op(OP_RET);
    run_unit(a.finish());
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kRefs));
    for (int k = 0; k < kRefs; ++k) {
        // The most recent word comes first: the last reference pushed.
        const int pushed = kRefs - 1 - k;
        EXPECT_EQ(seen[k].tag, pushed % 2 ? 'I' : 'D') << k;
        EXPECT_EQ(seen[k].value, static_cast<std::uint32_t>(100 + pushed)) << k;
    }
}

namespace {
int g_binds = 0;
std::uint32_t g_bind_target = 0;
void bind_to_call(std::uint8_t* ip) {
    ++g_binds;
    ip[0] = OP_CALL;
    wr32(ip + 1, g_bind_target);
}
void call_of(std::int32_t index, const VWord* args) {
    if (index == 4) rec(args);
}
}  // namespace

TEST(Interp, DeferredCallIsRewrittenOnceAndProceduresNeedRunModeR) {
    vok::test::CoreFixture core;
    LinkHooks saved = link_hooks;
    link_hooks.bind = bind_to_call;
    link_hooks.proc_call = call_of;
    g_bind_target = callable_index(rec);
    PcodeAsm a;
    std::uint32_t start = a.pos();
    a.op(OP_DEFCALL).imm32(0);
    a.op(OP_CALLPROC).imm32(4);
    a.op(OP_RET);
    (void)start;
    std::uint8_t* unit = a.finish();
    g_binds = g_calls = 0;
    std::uint8_t mode = run_state.run_mode;
    run_state.run_mode = 'R';
    run_unit(unit);
    run_unit(unit);
    EXPECT_EQ(g_binds, 1);
    EXPECT_EQ(g_calls, 4);
    EXPECT_EQ(unit_code(unit)[0], OP_CALL);
    run_state.run_mode = 'C';
    auto e = catch_vok_error([&] { run_unit(unit); });
    run_state.run_mode = mode;
    link_hooks = saved;
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "RUNPSD");
}

TEST(Interp, RefusedOpcodesAndCodeLeavingItsUnit) {
    vok::test::CoreFixture core;
    struct Case {
        std::vector<std::uint8_t> code;
        int error;
        const char* operand;
    } cases[] = {
        {{12}, 2, "Nao Liberado"},
        {{13}, 2, "Nao Liberado"},
        {{14}, 2, "Nao Liberado"},
        {{31}, 2, "Nao Liberado"},
        {{75}, 171, "Recompilar..."},
        {{76}, 171, "Recompilar..."},
        {{77}, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {{82, 0, 0, 0, 0}, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {{84}, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {{255}, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {{OP_JMP, 100, 0, 0, 0, OP_RET}, 2, "INVALID INSTRUCTION [PSDCOD]"},        // beyond the end
        {{OP_JMP, 0xF0, 0xFF, 0xFF, 0xFF}, 2, "INVALID INSTRUCTION [PSDCOD]"},      // before the start
        {{OP_LDI, 1, 0, 0, 0}, 2, "INVALID INSTRUCTION [PSDCOD]"},                  // runs off the end
        {{OP_LDI, 1}, 2, "INVALID INSTRUCTION [PSDCOD]"},                           // cut instruction
        {{OP_PUSHDATA, 50, 0, 0, 0, OP_RET}, 2, "INVALID INSTRUCTION [PSDCOD]"},    // data beyond the end
        {{OP_CALL, 0xFF, 0xFF, 0xFF, 0x00, OP_RET}, 2, "INVALID INSTRUCTION [PSDCOD]"},  // no such callable
        {{OP_DEFCALL, 0, 0, 0, 0}, 2, "INVALID INSTRUCTION [PSDCOD]"},              // no bind hook
        {{OP_VEDLLCALL, 0, 0, 0, 0}, 2, "INVALID INSTRUCTION [PSDCOD]"},            // no binder
        {{OP_LDC, 0xFF, 0xFF, 0, 0, OP_RET}, 2, "INVALID INSTRUCTION [PSDCOD]"},  // operand outside
        {{OP_DROP, 4, OP_RET}, 2, "VStack Underflow"},
    };
    LinkHooks saved = link_hooks;
    link_hooks = LinkHooks{};
    for (const Case& c : cases) {
        PcodeAsm a;
        for (std::uint8_t b : c.code) a.imm8(b);
        std::uint8_t* unit = a.finish();
        rpn_init();
        vstack_reset();
        auto e = catch_vok_error([&] { run_unit(unit); });
        ASSERT_TRUE(e) << int(c.code[0]);
        EXPECT_EQ(e->code, c.error) << int(c.code[0]);
        EXPECT_EQ(e->operand, c.operand) << int(c.code[0]);
    }
    link_hooks = saved;
}

namespace {
int g_value_binds = 0;
// Binds a deferred value push the way the loader does: the push gets its target and the
// opcode 10 behind it the stub it calls (bytes 6-9 of the pair).
void bind_value(std::uint8_t* ip) {
    ++g_value_binds;
    if (ip[0] == OP_DEFVAL) wr32(ip + 6, callable_index(rec));
    ip[0] = ip[0] == OP_DEFVAL ? OP_PUSHV : OP_CALL;
    wr32(ip + 1, ip[0] == OP_CALL ? callable_index(rec) : 0u);
}
}  // namespace

// Binding a deferred value push rewrites the opcode 10 that follows it: a push placed at
// the end of the code, or with that instruction cut, is refused before the bind step can
// touch bytes past the code. A deferred call or reference rewrites only its own five bytes.
TEST(Interp, DeferredInstructionsMustHoldWhatTheirBindingRewrites) {
    vok::test::CoreFixture core;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> code;
        bool refused;
    } cases[] = {
        {"value push at the end", {OP_DEFVAL, 0, 0, 0, 0}, true},
        {"value push with its opcode 10 cut", {OP_DEFVAL, 0, 0, 0, 0, OP_CALLST, 0, 0}, true},
        {"value push with its opcode 10 missing", {OP_DEFVAL, 0, 0, 0, 0, OP_RET}, true},
        {"value push with its opcode 10", {OP_DEFVAL, 0, 0, 0, 0, OP_CALLST, 0, 0, 0, 0, OP_DROP, 4, OP_RET}, false},
        {"call at the end", {OP_DEFCALL, 0, 0, 0, 0}, true},  // bound, then runs off the end
        {"call", {OP_DEFCALL, 0, 0, 0, 0, OP_RET}, false},
    };
    LinkHooks saved = link_hooks;
    link_hooks = LinkHooks{};
    link_hooks.bind = bind_value;
    for (const Case& c : cases) {
        PcodeAsm a;
        for (std::uint8_t b : c.code) a.imm8(b);
        std::uint8_t* unit = a.finish();
        // What lies behind the code (the pool, the rest of the buffer) must stay as it is.
        std::uint8_t* behind = unit_code(unit) + c.code.size();
        const std::vector<std::uint8_t> before(behind, behind + 10);
        rpn_init();
        vstack_reset();
        g_value_binds = 0;
        auto e = catch_vok_error([&] { run_unit(unit); });
        EXPECT_EQ(bool(e), c.refused) << c.name;
        if (e) {
            EXPECT_EQ(e->operand, "INVALID INSTRUCTION [PSDCOD]") << c.name;
        }
        if (c.code[0] == OP_DEFVAL && c.refused) {
            EXPECT_EQ(g_value_binds, 0) << c.name;
        }
        EXPECT_EQ(std::vector<std::uint8_t>(behind, behind + 10), before) << c.name;
    }
    link_hooks = saved;
}

// A damaged unit whose operand starts inside its pool but runs past the pool's end: the
// load is refused instead of reading beyond the unit.
TEST(Interp, OperandsRunningPastThePoolAreRefused) {
    vok::test::CoreFixture core;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> tail;  // the pool's last bytes, where the operand is moved
        std::uint8_t opcode;
    } cases[] = {
        {"double", {OK_DOUBLE}, OP_LDF},
        {"date", {OK_DATE, '2', '0'}, OP_LDD},
        {"code block", {OK_CODEBLOCK, 1}, OP_LDCB},
        {"text without its NUL", {OK_TEXTZ, 'x', 'y'}, OP_LDC},
        {"counted text longer than the pool", {OK_TEXTC, 9, 'x'}, OP_LDCX},
        {"element reference with its indexes cut", {OK_ELEMENT, 0, 0, 0, 0, 3, 0, 0}, OP_LDV},
        {"name without its NUL", {OK_NAMETEXT_MOD, 'A', 'B'}, OP_LDV},
    };
    for (const Case& c : cases) {
        PcodeAsm a;
        a.op(c.opcode).imm32(0).op(OP_RET);
        a.ld(OP_LDC, OK_TEXTZ, "padding of the pool");
        std::uint8_t* unit = a.finish();
        std::uint8_t* consts = unit_pool(unit);
        const std::uint32_t pool_len = rd32(unit + unit_hdr::body_length) - rd32(unit + unit_hdr::pool_offset);
        const std::uint32_t at = pool_len - static_cast<std::uint32_t>(c.tail.size());
        std::memcpy(consts + at, c.tail.data(), c.tail.size());
        wr32(unit_code(unit) + 1, at);
        rpn_init();
        auto e = catch_vok_error([&] { run_unit(unit); });
        if (!e) {
            ADD_FAILURE() << "no error: " << c.name;
            continue;
        }
        EXPECT_EQ(e->code, 2) << c.name;
        EXPECT_EQ(e->operand, "INVALID INSTRUCTION [PSDCOD]") << c.name;
    }
    // A line instruction's source name at the pool's end without its NUL.
    PcodeAsm a;
    a.op(OP_LINEN8).imm8(3).imm32(0).op(OP_RET);
    a.ld(OP_LDC, OK_TEXTZ, "padding");
    std::uint8_t* unit = a.finish();
    const std::uint32_t pool_len = rd32(unit + unit_hdr::body_length) - rd32(unit + unit_hdr::pool_offset);
    unit_pool(unit)[pool_len - 1] = 'Z';
    wr32(unit_code(unit) + 2, pool_len - 1);
    auto e = catch_vok_error([&] { run_unit(unit); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "INVALID INSTRUCTION [PSDCOD]");
}

namespace {
std::uint32_t g_line = 99;
std::string g_source;
void read_line(const VWord*) {
    const char* name = nullptr;
    std::uint8_t step = 0;
    linfo_get(&g_line, &name, &step);
    g_source = name ? name : "";
}
}  // namespace

TEST(Interp, LineOpcodesAndTheProcedureRunner) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.source("main.prg");
    a.call(read_line);
    a.op(OP_LINE8).imm8(7).call(read_line);
    a.op(OP_PUSH0).imm32(0).op(OP_DROP).imm8(4);
    a.op(OP_LINE32).imm32(300);
    std::uint32_t at300 = 0;
    a.call(read_line);
    a.op(OP_RET);
    (void)at300;
    std::uint8_t* unit = a.finish();
    linfo_set(12, "outer.prg", 0);
    VWord args[1] = {reinterpret_cast<VWord>(unit)};
    rtn_KXEXEPSD(args);
    EXPECT_EQ(g_line, 300u);
    EXPECT_EQ(g_source, "main.prg");
    std::uint32_t line = 0;
    const char* name = nullptr;
    linfo_get(&line, &name, nullptr);
    EXPECT_EQ(line, 12u);  // restored
    EXPECT_STREQ(name, "outer.prg");

    PcodeAsm b;
    std::uint32_t off = intern_operand(b.builder(), OK_TEXTZ, "inc.prg", 7);
    b.op(OP_LINEN8).imm8(5).imm32(off).call(read_line);
    b.op(OP_LINEN32).imm32(70000).imm32(off).call(read_line);
    b.op(OP_RET);
    g_line = 0;
    run_unit(b.finish());
    EXPECT_EQ(g_line, 70000u);
    EXPECT_EQ(g_source, "inc.prg");
}

// A damaged unit whose source name runs to the end of its pool without a NUL: the
// procedure runner does not read the bytes behind the unit as the name.
TEST(Interp, ProcedureRunnerIgnoresASourceNameWithoutItsEnd) {
    vok::test::CoreFixture core;
    PcodeAsm a;
    a.source("main.prg");
    a.op(OP_LINE8).imm8(1).call(read_line);
    a.op(OP_RET);
    std::uint8_t* unit = a.finish();
    const std::uint32_t body = rd32(unit + unit_hdr::body_length);
    const std::uint32_t pool_len = body - rd32(unit + unit_hdr::pool_offset);
    unit_pool(unit)[pool_len - 1] = 'Z';
    wr32(unit + unit_hdr::source_name, pool_len - 1);
    std::memset(unit_code(unit) + body, 'Q', 32);  // what follows the unit in its buffer
    g_source = "unread";
    VWord args[1] = {reinterpret_cast<VWord>(unit)};
    rtn_KXEXEPSD(args);
    EXPECT_EQ(g_source.find('Q'), std::string::npos) << g_source;
}

TEST(Interp, ComputedIndexAndMacroThroughPcode) {
    vok::test::CoreFixture core;
    // An element reference gets its index from STNDX; &name reads the variable it names.
    PcodeAsm a;
    a.ld_elem("ARR", 1).op(OP_LDI).imm32(3).op(OP_STNDX).imm32(6);
    a.op(OP_TOSTKX).op(OP_PUSH1).imm32(1).call(rec).op(OP_DROP).imm8(8).op(OP_POPSTK).imm8(1);
    a.ld(OP_LDV, OK_NAME, "TARGET").ld(OP_LDC, OK_TEXTZ, "target value").op(OP_ASSGNR);
    a.ld(OP_LDC, OK_TEXTZ, "target").op(OP_EXPNDMC);
    a.op(OP_RET);
    std::uint8_t* unit = a.finish();
    kx_init_const(unit);
    run_unit(unit);
    const std::uint8_t* elem = arg_op(g_args[1]);
    EXPECT_EQ(elem[0], OK_ELEMENT);
    EXPECT_EQ(rd32(elem + 6), 2u);
    ValueRecord* r = top_kxrpn();
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r->ptr), static_cast<std::size_t>(r->length)), "target value");
}

namespace {
std::uint8_t* g_inner_unit = nullptr;
std::uint8_t* g_seen_consts = nullptr;
void see_consts(const VWord*) { g_seen_consts = pcode_current_consts(); }
void run_inner(const VWord* a) {
    g_args.assign(a, a + 3);
    run_unit(g_inner_unit);
}
void inner_call(std::int32_t index, const VWord* args) {
    if (index == 1) run_inner(args);
}
}  // namespace

TEST(Interp, ProcedureCallsNestLoopsAndRestoreTheConstantArea) {
    vok::test::CoreFixture core;
    LinkHooks saved = link_hooks;
    link_hooks.proc_call = inner_call;
    std::uint8_t mode = run_state.run_mode;
    run_state.run_mode = 'R';
    PcodeAsm inner;
    inner.call(see_consts).op(OP_LDI).imm32(42).op(OP_RET);
    g_inner_unit = inner.finish();
    PcodeAsm outer;
    outer.ld(OP_PUSHD, OK_TEXTZ, "arg").op(OP_PUSH1).imm32(1);
    outer.op(OP_CALLPROC).imm32(1).op(OP_DROP).imm8(8).call(see_consts).op(OP_RET);
    std::uint8_t* unit = outer.finish();
    run_unit(unit);
    EXPECT_EQ(argdesc_count(g_args[0]), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(arg_op(g_args[1]) + 1), "arg");
    EXPECT_EQ(top_int(), 42);  // the procedure's result stays for its caller
    EXPECT_EQ(g_seen_consts, unit_pool(unit));
    EXPECT_EQ(pcode_current_consts(), nullptr);
    // A procedure reference reaches the same thunk.
    VWord words[1] = {7};
    g_args.clear();
    call_ref_args(1, words, 'I', 1);
    EXPECT_EQ(g_args[0], 1u);
    EXPECT_EQ(g_args[1], 7u);
    run_state.run_mode = mode;
    link_hooks = saved;
}

// An inline code block is a unit of shared p-code: it has no pool of its own (-1) and runs
// on the constant area of the code that uses it.
TEST(Interp, SharedPcodeRunsOnItsUsersConstantArea) {
    vok::test::CoreFixture core;
    PcodeAsm user;
    user.ld(OP_LDC, OK_TEXTZ, "shared");
    user.op(OP_RET);
    std::uint8_t* owner = user.finish();
    std::uint8_t* consts = unit_pool(owner);
    std::uint32_t text_off = rd32(unit_code(owner) + 1);

    PcodeAsm block;
    block.op(OP_LDC).imm32(text_off);
    block.op(OP_RET);
    std::uint8_t* unit = block.finish();
    unit[0] = UNIT_SHARED_PCODE;
    wr32(unit + unit_hdr::pool_offset, 0xFFFFFFFFu);
    run_unit(unit, consts);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rpn_at(0)->ptr), 6), "shared");
}

// A unit is verified once: only code whose every instruction, jump and operand holds runs
// without the checks, and code that does not hold runs checked with the errors it always
// had (or none, where the damage is never executed).
TEST(Interp, OnlyCodeThatHoldsRunsUnchecked) {
    vok::test::CoreFixture core;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> code;
        bool verified;
        int error;   // 0: runs to its end
        const char* operand;
    } cases[] = {
        {"a load and a return", {OP_LDI, 1, 0, 0, 0, OP_RET}, true, 0, ""},
        {"a jump into an instruction", {OP_JMP, 1, 0, 0, 0, OP_LDI, OP_RET, OP_RET, OP_RET, OP_RET, OP_RET}, false, 0, ""},
        {"a jump to the end", {OP_JMP, 1, 0, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"code running off its end", {OP_LDI, 1, 0, 0, 0}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"a conditional jump last", {OP_JEQ, 0, 0, 0, 0}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"an operand outside the pool", {OP_LDC, 0xFF, 0xFF, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"inline data beyond the end", {OP_PUSHDATA, 50, 0, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"a refused opcode", {12, OP_RET}, false, 2, "Nao Liberado"},
        // The forms the loop gives instructions in memory are no opcodes of a unit.
        {"a TOSTK's form for a RETURN", {fused::kTostkReturn, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"a TOSTK's form for a call", {fused::kTostkCall1, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"an LDV's form for a compare", {fused::kLdvCompare, 0, 0, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"an LDV's form for an operator", {fused::kLdvArith, 0, 0, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"an LDV's form for a load alone", {fused::kLdvPlain, 0, 0, 0, 0, OP_RET}, false, 2, "INVALID INSTRUCTION [PSDCOD]"},
        {"a fault only met at run time", {OP_DROP, 4, OP_RET}, true, 2, "VStack Underflow"},
    };
    for (const Case& c : cases) {
        PcodeAsm a;
        for (std::uint8_t b : c.code) a.imm8(b);
        std::uint8_t* unit = a.finish();
        rpn_init();
        vstack_reset();
        EXPECT_EQ(pcode_verify(unit), c.verified) << c.what;
        auto e = catch_vok_error([&] {
            if (c.verified) run_unit_verified(unit);
            else run_unit(unit);
        });
        EXPECT_EQ(e.has_value(), c.error != 0) << c.what;
        if (e && c.error) {
            EXPECT_EQ(e->code, c.error) << c.what;
            EXPECT_EQ(e->operand, c.operand) << c.what;
        }
    }
    // Two operands that overlap: a write into one could change what was checked of the other.
    PcodeAsm a;
    a.ld(OP_LDC, OK_TEXTZ, "abcdef");
    const std::uint32_t first = rd32(a.builder().code.base + 1);
    a.op(OP_LDC).imm32(first + 2).op(OP_RET);
    EXPECT_FALSE(pcode_verify(a.finish()));
}

namespace {
// What the counting loop's routine does at the iteration it is set for.
enum class Twist { None, ReleaseN, HideN, TextInN, NearTheTopInN, DoubleCounter, TextCounter };
Twist g_twist = Twist::None;
int g_round = 0;
void twist(const VWord*) {
    ++g_round;
    std::uint8_t n[5] = {OK_NAME}, i[5] = {OK_NAME};
    wr32(n + 1, sym_intern("N"));
    wr32(i + 1, sym_intern("I"));
    if (g_round != 3) return;
    switch (g_twist) {
        case Twist::None: break;
        case Twist::ReleaseN: var_release(n); break;
        case Twist::HideN:   // as a called procedure's PRIVATE N would, at a level of its own
            open_fase("HIDER", nullptr);
            var_hide(n);
            break;
        case Twist::TextInN: var_store_text(reinterpret_cast<const std::uint8_t*>("text"), n, 4); break;
        case Twist::NearTheTopInN: cell_make(n, OK_INT16, 2)->u16 = 65530; break;
        case Twist::DoubleCounter: cell_make(i, OK_DOUBLE, 8)->dbl = 4.5; break;
        case Twist::TextCounter: var_store_text(reinterpret_cast<const std::uint8_t*>("x"), i, 1); break;
    }
}
}  // namespace

// The whole statements that verified code runs in one step give what their instructions
// give, also when the loop's routine changes the variables under them: N := N + I and the
// step and test of I, five rounds, with a twist in the third.
TEST(Interp, FusedStatementsAgreeWithTheirInstructions) {
    vok::test::CoreFixture core;
    struct Case {
        Twist twist;
        int error;      // 0: the loop ends
        double n;       // N at the end
        bool integer;   // N is still a 16-bit integer
    } cases[] = {
        {Twist::None, 0, 15, true},
        {Twist::ReleaseN, 7, 0, false},
        {Twist::HideN, 7, 0, false},
        {Twist::TextInN, 8, 0, false},
        {Twist::NearTheTopInN, 0, 65539, false},
        {Twist::DoubleCounter, 0, 6, true},
        {Twist::TextCounter, 28, 0, false},
    };
    for (bool verified : {false, true}) {
        for (const Case& c : cases) {
            PcodeAsm a;
            a.ld(OP_LDV, OK_NAME, "N").op(OP_LDI).imm32(0).op(OP_ASSGNR);
            a.ld(OP_LDV, OK_NAME, "I").op(OP_LDI).imm32(1).op(OP_ASSGNR);
            const std::uint32_t top = a.pos();
            a.ld(OP_LDV, OK_NAME, "N").ld(OP_LDV, OK_NAME, "N").ld(OP_LDV, OK_NAME, "I").op(OP_ADD).op(OP_ASSGNR);
            a.call(twist);
            a.ld(OP_LDV, OK_NAME, "I").op(OP_PRINCL).op(OP_LDI).imm32(5).op(OP_CMP);
            const std::uint32_t back = a.pos();
            a.op(OP_JLE).imm32(top - (back + 5)).op(OP_RET);
            std::uint8_t* unit = a.finish();
            kx_init_const(unit);
            ASSERT_TRUE(pcode_verify(unit));
            rpn_init();
            fase_reset();
            open_fase("LOOP", nullptr);
            g_twist = c.twist;
            g_round = 0;
            auto e = catch_vok_error([&] {
                if (verified) run_unit_verified(unit);
                else run_unit(unit);
            });
            const int twist_no = static_cast<int>(c.twist);
            EXPECT_EQ(e.has_value() ? e->code : 0, c.error) << twist_no << " verified " << verified;
            if (c.error) continue;
            EXPECT_EQ(rpn_depth(), 0) << twist_no;
            EXPECT_EQ(rpn_records_live(), 0) << twist_no;
            std::uint8_t n[5] = {OK_NAME};
            wr32(n + 1, sym_intern("N"));
            ASSERT_EQ(operand_eval(n, KM_NUMBER), 0) << twist_no;
            EXPECT_EQ(operand_state.value_acc.kind == OK_INT16, c.integer) << twist_no << " verified " << verified;
            double got = 0;
            arg_double(n, got);
            EXPECT_EQ(got, c.n) << twist_no << " verified " << verified;
        }
    }
}

// R := D + I % 3: the LDVs of R and of D begin no statement whatever the values (R's is
// followed by an expression, D's by one that ends in no assignment), so verified code gives
// them their plain form at the first run and never reads them for a shape again; the one of
// I begins `I % 3`. Every round, also after the forms are given, gives what the checked loop
// gives, errors included.
TEST(Interp, LoadsThatBeginNoStatementKeepTheirResults) {
    vok::test::CoreFixture core;
    PcodeAsm asm_checked, asm_verified;  // they hold the units
    auto build = [](PcodeAsm& a) {
        a.ld(OP_LDV, OK_NAME, "R").ld(OP_LDV, OK_NAME, "D").ld(OP_LDV, OK_NAME, "I").op(OP_LDI).imm32(3);
        a.op(OP_REM).op(OP_ADD).op(OP_ASSGNR).op(OP_RET);
        std::uint8_t* unit = a.finish();
        kx_init_const(unit);
        return unit;
    };
    std::uint8_t* checked = build(asm_checked);
    std::uint8_t* verified = build(asm_verified);
    ASSERT_TRUE(pcode_verify(verified));
    std::uint8_t r[5] = {OK_NAME}, d[5] = {OK_NAME}, i[5] = {OK_NAME};
    wr32(r + 1, sym_intern("R"));
    wr32(d + 1, sym_intern("D"));
    wr32(i + 1, sym_intern("I"));
    struct Round { double d; const char* d_text; double i; const char* i_text; } rounds[] = {
        {10, nullptr, 7, nullptr}, {2.5, nullptr, 5, nullptr}, {0, "ab", 1, nullptr},
        {1, nullptr, 0, "x"},      {-4, nullptr, 65535, nullptr},
    };
    rpn_init();
    fase_reset();
    open_fase("LOADS", nullptr);
    int round = 0;
    for (const Round& c : rounds) {
        auto run = [&](std::uint8_t* unit, bool fast) -> std::pair<int, double> {
            cell_make(r, OK_INT16, 2)->u16 = 0;
            if (c.d_text) var_store_text(reinterpret_cast<const std::uint8_t*>(c.d_text), d, 2);
            else cell_make(d, OK_DOUBLE, 8)->dbl = c.d;
            if (c.i_text) var_store_text(reinterpret_cast<const std::uint8_t*>(c.i_text), i, 1);
            else cell_make(i, OK_DOUBLE, 8)->dbl = c.i;
            auto e = catch_vok_error([&] {
                if (fast) run_unit_verified(unit);
                else run_unit(unit);
            });
            rpn_init();
            if (e) return {e->code, 0};
            double got = 0;
            arg_double(r, got);
            return {0, got};
        };
        const auto want = run(checked, false);
        const auto got = run(verified, true);
        EXPECT_EQ(got, want) << "round " << round;
        const std::uint8_t* code = unit_code(verified);
        EXPECT_EQ(code[0], fused::kLdvPlain) << "round " << round;
        EXPECT_EQ(code[5], fused::kLdvPlain) << "round " << round;
        EXPECT_EQ(code[10], fused::kLdvArith) << "round " << round;
        ++round;
    }
}
