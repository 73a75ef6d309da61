// Code blocks: how each unit kind is kept, the order handles are handed out in, the full
// table, bad kinds, kept texts, freeing, the constant area a shared block runs on,
// blocks compiled again for their & macros, the code-block constant, and a block freed
// while it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "frontend/unit_builder.h"
#include "platform/bytes_le.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/fase.h"
#include "runtime/core/interp.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

// What the test routines called from block code act on.
int g_handle = -1;
std::uint8_t* g_unit = nullptr;
int g_registered = -1;
std::uint16_t g_macro_value = 0;
int g_compiles = 0;

void free_running_block(const VWord*) { cb_free(g_handle); }
void register_block(const VWord*) { g_registered = cb_register(g_unit); }

struct CodeBlocks : ::testing::Test {
    test::CoreFixture core;
    std::deque<test::PcodeAsm> units;
    CbHasMacro saved_has_macro = nullptr;
    CbCompileAgain saved_compile = nullptr;

    void SetUp() override {
        cb_reset();
        fase_set_consts(nullptr);
        cb_get_macro_hooks(saved_has_macro, saved_compile);
    }
    void TearDown() override {
        cb_set_macro_hooks(saved_has_macro, saved_compile);
        cb_reset();
    }

    // A unit of the kind that loads the number v and returns, with an optional kept text.
    std::uint8_t* number_unit(std::uint16_t v, std::uint8_t kind = UNIT_PCODE, const std::string& text = "") {
        test::PcodeAsm& a = units.emplace_back();
        a.op(OP_LDI).imm32(v).op(OP_RET);
        if (!text.empty()) add_text(a.builder(), text.data(), text.size());
        a.builder().kind = kind;
        return a.finish();
    }
    std::uint8_t* logical_unit(bool v) {
        test::PcodeAsm& a = units.emplace_back();
        a.op(OP_LDL).imm8(v ? 1 : 0).op(OP_RET);
        return a.finish();
    }
    static std::uint16_t pop_number() {
        ValueRecord* r = top_kxrpn();
        EXPECT_EQ(r->type, VT_NUM);
        const std::uint16_t v = r->v.i16;
        pop_kxrpn();
        return v;
    }
    std::uint16_t eval_number(int h) {
        cb_eval(h);
        return pop_number();
    }
    static std::string text_of(TextArg t) { return t.data ? std::string(reinterpret_cast<const char*>(t.data), t.length) : ""; }
};

// ---- kinds ----------------------------------------------------------------------------------

TEST_F(CodeBlocks, EachKindIsKeptItsWay) {
    struct Case {
        std::uint8_t kind;
        bool copied;
    };
    for (const Case c : {Case{UNIT_PCODE, true}, Case{UNIT_MACRO_ONCE, false}}) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const int strings = wslot_live();
        std::uint8_t* u = number_unit(42, c.kind);
        const int h = cb_register(u);
        ASSERT_GE(h, 0);
        const CodeBlockEntry* e = cb_entry(h);
        EXPECT_EQ(e->unit != u, c.copied);
        EXPECT_EQ(e->wslot != kNoWslot, c.copied);
        // A copy runs on its own: changing the original afterwards does not reach it.
        wr16(u + kUnitHeaderSize + 1, 7);
        EXPECT_EQ(eval_number(h), c.copied ? 42 : 7);
        cb_free(h);
        EXPECT_EQ(wslot_live(), strings);
        EXPECT_EQ(cb_live(), 0);
    }
}

TEST_F(CodeBlocks, BadKindsAreNotExecutable) {
    for (std::uint8_t k : {std::uint8_t(0), std::uint8_t(0x7F), std::uint8_t(0x85), std::uint8_t(0xFF)}) {
        SCOPED_TRACE(static_cast<int>(k));
        auto e = test::catch_vok_error([&] { cb_register(number_unit(1, k)); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, 121);
        EXPECT_EQ(e->operand, "STRXP");
    }
    EXPECT_VOK_ERROR(cb_register(nullptr), 121);
    EXPECT_EQ(cb_live(), 0);
    // Native kinds register but never run.
    const int h = cb_register(number_unit(1, UNIT_NATIVE));
    auto e = test::catch_vok_error([&] { cb_eval(h); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 121);
    EXPECT_EQ(e->operand, "EXECEXP");
}

TEST_F(CodeBlocks, EvaluatingNothingIsRefused) {
    const int h = cb_register(number_unit(1));
    cb_free(h);
    for (int bad : {h, -1, 1, kMaxCodeBlocks, 100000}) {
        SCOPED_TRACE(bad);
        EXPECT_VOK_ERROR(cb_eval(bad), 121);
    }
    // A unit that leaves no value.
    test::PcodeAsm& a = units.emplace_back();
    a.op(OP_RET);
    EXPECT_VOK_ERROR(cb_eval(cb_register(a.finish())), 104);
}

// ---- the table ------------------------------------------------------------------------------

TEST_F(CodeBlocks, HandlesComeInOrderThenTheLowestFree) {
    std::uint8_t* u = number_unit(1, UNIT_MACRO_ONCE);
    EXPECT_EQ(cb_register(u), 0);
    EXPECT_EQ(cb_register(u), 1);
    EXPECT_EQ(cb_register(u), 2);
    cb_free(1);
    EXPECT_EQ(cb_register(u), 3);   // fewer than all handed out: the next one
    for (int i = 4; i < kMaxCodeBlocks; ++i) ASSERT_EQ(cb_register(u), i);
    EXPECT_EQ(cb_register(u), 1);   // then the lowest free
    EXPECT_EQ(cb_register(u), -1);  // the 351st live block
    EXPECT_EQ(cb_live(), kMaxCodeBlocks);
    EXPECT_VOK_ERROR(cb_register_cmd(u), 90);
    const std::uint8_t tag[] = {OK_TEXTZ, 'C', 'U', 'S', 'T', 0};
    auto e = test::catch_vok_error([&] { cb_register_cmd(u, tag); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 90);
    EXPECT_EQ(e->operand, "CUST");
    EXPECT_VOK_ERROR(cb_register_or_raise(u, 97), 97);
    cb_free(200);
    cb_free(5);
    EXPECT_EQ(cb_register(u), 5);
    EXPECT_EQ(cb_register_cmd(u), 200);
}

TEST_F(CodeBlocks, FreeIgnoresWhatIsNotLive) {
    const int h = cb_register(number_unit(1));
    const int strings = wslot_live();
    cb_free(h);
    cb_free(h);   // the copy's string is released once
    cb_free(-1);
    cb_free(7);
    cb_free(kMaxCodeBlocks);
    EXPECT_EQ(wslot_live(), strings - 1);
    EXPECT_EQ(cb_live(), 0);
}

TEST_F(CodeBlocks, KeptTexts) {
    const int with = cb_register(number_unit(1, UNIT_PCODE, "X + 1"));
    const int without = cb_register(number_unit(1));
    EXPECT_EQ(text_of(cb_text(with)), "X + 1");
    EXPECT_EQ(text_of(cb_text(without)), "");
    EXPECT_EQ(text_of(cb_text(kMaxCodeBlocks)), "");
    EXPECT_EQ(text_of(cb_text(-1)), "");
    cb_free(with);
    EXPECT_EQ(text_of(cb_text(with)), "");
    EXPECT_EQ(text_of(unit_text(nullptr)), "");
    EXPECT_EQ(text_of(unit_text(reinterpret_cast<const std::uint8_t*>(kNoArg))), "");
    // A text length that runs past the unit's body counts as none.
    std::uint8_t* u = number_unit(1, UNIT_PCODE, "abc");
    wr32(u + unit_hdr::text_length, 0x7FFFFFF0u);
    EXPECT_EQ(text_of(unit_text(u)), "");
}

TEST_F(CodeBlocks, TestReadsTheLogicalResult) {
    const int t = cb_register(logical_unit(true));
    const int f = cb_register(logical_unit(false));
    EXPECT_TRUE(cb_test(t));
    EXPECT_FALSE(cb_test(f));
    EXPECT_EQ(rpn_depth(), 0);
}

// ---- the constant area of a shared block ----------------------------------------------------------

// Two units laid out alike: the shared block's code loads its pool's first double, so it
// shows whose constant area it ran on.
struct SharedBlock : CodeBlocks {
    std::uint8_t* double_unit(double v) {
        test::PcodeAsm& a = units.emplace_back();
        a.ld_double(v).op(OP_RET);
        return a.finish();
    }
    static double pop_double() {
        ValueRecord* r = top_kxrpn();
        EXPECT_EQ(r->type, VT_NUM);
        const double v = r->subtype == kNumDouble ? r->v.dbl : -1;
        pop_kxrpn();
        return v;
    }
};

TEST_F(SharedBlock, RunsOnTheConstantAreaOfItsRegistration) {
    std::uint8_t* block = double_unit(1.5);
    block[0] = UNIT_SHARED_PCODE;
    std::uint8_t* owner = double_unit(2.5);
    // Registered from the current level's constant area.
    fase_set_consts(unit_pool(owner));
    const int h = cb_register(block);
    fase_set_consts(nullptr);
    EXPECT_EQ(cb_entry(h)->unit, block);   // in place
    cb_eval(h);
    EXPECT_EQ(pop_double(), 2.5);
    // Registered while other code runs: that code's constant area.
    test::PcodeAsm& running = units.emplace_back();
    running.ld_double(3.5).call(register_block).op(OP_RET);
    g_unit = block;
    run_unit(running.finish());
    pop_kxrpn();
    cb_eval(g_registered);
    EXPECT_EQ(pop_double(), 3.5);
    // With no constant area at all it cannot run.
    EXPECT_VOK_ERROR(cb_register(block), 121);
}

// ---- blocks compiled again -------------------------------------------------------------------

bool has_amp(const char* text, std::uint32_t n) { return std::memchr(text, '&', n) != nullptr; }

// Compiles to a unit that loads the macro variable's current value, in a temporary
// string of the usual compile size.
std::uint8_t* compile_with_value(const char*, std::uint32_t, std::int32_t* wslot) {
    ++g_compiles;
    test::PcodeAsm a;
    a.op(OP_LDI).imm32(g_macro_value).op(OP_RET);
    a.builder().kind = UNIT_MACRO_ONCE;   // registering keeps it as a copy of its own
    std::uint8_t* u = a.finish();
    WslotBlock b = wslot_new(4096);
    std::memcpy(b.ptr, u, unit_size(u));
    *wslot = b.handle;
    return b.ptr;
}

TEST_F(CodeBlocks, MacroTextsAreCompiledAgainAtEachRegistration) {
    cb_set_macro_hooks(has_amp, compile_with_value);
    g_compiles = 0;
    const int strings = wslot_live();
    for (std::uint8_t kind : {UNIT_PCODE, UNIT_SHARED_PCODE}) {
        SCOPED_TRACE(static_cast<int>(kind));
        std::uint8_t* u = number_unit(99, kind, "X + &Y");
        g_macro_value = 1;
        const int first = cb_register(u);
        g_macro_value = 2;
        const int second = cb_register(u);
        EXPECT_EQ(eval_number(first), 1);   // the block registered before keeps its value
        EXPECT_EQ(eval_number(second), 2);
        EXPECT_EQ(cb_entry(second)->unit[0], UNIT_PCODE);
        EXPECT_EQ(cb_entry(second)->consts, nullptr);
        cb_free(first);
        cb_free(second);
    }
    EXPECT_EQ(g_compiles, 4);
    EXPECT_EQ(wslot_live(), strings);   // the compilations' strings were released
    // A text without a macro is not compiled again.
    EXPECT_EQ(eval_number(cb_register(number_unit(5, UNIT_PCODE, "X + Y"))), 5);
    EXPECT_EQ(g_compiles, 4);
}

// ---- the commands' kept copies ---------------------------------------------------------------

// A command registers the unit of its code again every time it runs: the copy bound the
// first time is run again, with no temporary string, while the unit is unchanged and no
// other registration holds it. A registration made while the copy is held, and a unit
// whose registrations differ (a macro text, a code-block literal) or that runs in place,
// are kept as cb_register keeps them.
TEST_F(CodeBlocks, CommandUnitsRunFromACopyKeptForTheNextRegistration) {
    cb_set_macro_hooks(has_amp, compile_with_value);
    g_macro_value = 4;
    test::PcodeAsm& literal = units.emplace_back();
    const std::uint8_t unbound[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    literal.ld(OP_PUSHD, OK_CODEBLOCK, unbound, sizeof unbound).op(OP_DROP).imm8(4).op(OP_LDI).imm32(3).op(OP_RET);
    struct Case {
        const char* what;
        std::uint8_t* unit;
        std::uint16_t value;
        bool kept;
    } cases[] = {
        {"plain", number_unit(42), 42, true},
        {"with a text", number_unit(43, UNIT_PCODE, "X + 1"), 43, true},
        {"macro", number_unit(99, UNIT_PCODE, "X + &Y"), 4, false},
        {"literal", literal.finish(), 3, false},
        {"in place", number_unit(44, UNIT_MACRO_ONCE), 44, false},
    };
    const int strings = wslot_live();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int first = cb_register_cmd(c.unit);
        const std::uint8_t* run = cb_entry(first)->unit;
        const int held = cb_register_cmd(c.unit);   // while the first holds the copy
        EXPECT_EQ(eval_number(first), c.value);
        EXPECT_EQ(eval_number(held), c.value);
        if (c.unit[0] == UNIT_PCODE) {
            EXPECT_NE(cb_entry(held)->unit, run);
        }
        EXPECT_EQ(cb_entry(first)->wslot == kNoWslot, c.kept || c.unit[0] != UNIT_PCODE);
        EXPECT_NE(cb_entry(held)->wslot == kNoWslot, c.unit[0] == UNIT_PCODE);
        cb_free(held);
        cb_free(first);
        const int again = cb_register_cmd(c.unit);
        EXPECT_EQ(cb_entry(again)->wslot == kNoWslot, c.kept || c.unit[0] != UNIT_PCODE);
        if (c.kept) {
            EXPECT_EQ(cb_entry(again)->unit, run);
        }
        EXPECT_EQ(eval_number(again), c.value);
        cb_free(again);
        EXPECT_EQ(wslot_live(), strings);
        EXPECT_EQ(cb_live(), 0);
    }
    // The unit's bytes changed since: bound and run anew.
    std::uint8_t* u = cases[0].unit;
    wr16(u + kUnitHeaderSize + 1, 7);
    const int changed = cb_register_cmd(u);
    EXPECT_EQ(eval_number(changed), 7);
    cb_free(changed);
    // A full table is error 90 before anything is kept.
    for (int i = 0; i < kMaxCodeBlocks; ++i) cb_register(cases[4].unit);
    EXPECT_VOK_ERROR(cb_register_cmd(u), 90);
}

// ---- the code-block constant -------------------------------------------------------------------

TEST_F(CodeBlocks, ConstantRegistersOnceAndAgainWhenFreed) {
    std::uint8_t constant[5] = {OK_CODEBLOCK, 0xFF, 0xFF, 0xFF, 0xFF};
    std::uint8_t* u = number_unit(6);
    const VWord args[2] = {reinterpret_cast<VWord>(constant), reinterpret_cast<VWord>(u)};
    for (int pass = 0; pass < 3; ++pass) rtn_KXSTCODEB(args);
    EXPECT_EQ(cb_live(), 1);
    EXPECT_EQ(rd32(constant + 1), 0u);
    ASSERT_EQ(rpn_depth(), 3);
    EXPECT_EQ(top_kxrpn()->type, VT_CODEBLOCK);
    EXPECT_EQ(top_kxrpn()->v.handle, 0u);
    while (rpn_depth()) pop_kxrpn();
    // Freed (and its handle taken by another block): the constant registers its unit anew.
    cb_free(0);
    cb_reset();
    cb_register(number_unit(8));
    rtn_KXSTCODEB(args);
    EXPECT_EQ(rd32(constant + 1), 1u);
    EXPECT_EQ(eval_number(static_cast<int>(top_kxrpn()->v.handle)), 6);
    std::uint8_t not_block[5] = {OK_INT16, 1, 0, 0, 0};
    const VWord bad[2] = {reinterpret_cast<VWord>(not_block), reinterpret_cast<VWord>(u)};
    EXPECT_VOK_ERROR(rtn_KXSTCODEB(bad), 28);
}

TEST_F(CodeBlocks, ConstantWithAFullTableRaises97) {
    std::uint8_t* u = number_unit(1, UNIT_MACRO_ONCE);
    for (int i = 0; i < kMaxCodeBlocks; ++i) cb_register(u);
    std::uint8_t constant[5] = {OK_CODEBLOCK, 0xFF, 0xFF, 0xFF, 0xFF};
    const VWord args[2] = {reinterpret_cast<VWord>(constant), reinterpret_cast<VWord>(number_unit(2))};
    EXPECT_VOK_ERROR(rtn_KXSTCODEB(args), 97);
}

// ---- a block freed while it runs -------------------------------------------------------------

TEST_F(CodeBlocks, FreedWhileRunningIsReleasedAfterwards) {
    test::PcodeAsm& a = units.emplace_back();
    a.call(free_running_block).op(OP_LDI).imm32(11).op(OP_RET);
    const int strings = wslot_live();
    g_handle = cb_register(a.finish());
    EXPECT_EQ(eval_number(g_handle), 11);
    EXPECT_EQ(cb_entry(g_handle)->unit, nullptr);
    EXPECT_EQ(wslot_live(), strings);
    EXPECT_EQ(cb_register(number_unit(3)), 1);   // the handle stays free for later
}

// A block freed while it runs gives up its copy when the run ends: a text it leaves that
// borrows the copy's constants must be its own by then, not point into freed memory.
TEST_F(CodeBlocks, FreedWhileRunningLeavesATextOfItsOwn) {
    test::PcodeAsm& a = units.emplace_back();
    const std::string text = "a constant of the block that freed itself";
    a.call(free_running_block).ld(OP_LDC, OK_TEXTZ, text.data(), text.size()).op(OP_RET);
    std::uint8_t* unit = a.finish();
    g_handle = cb_register(unit);
    ValueRecord* r = cb_eval(g_handle);
    ASSERT_EQ(cb_entry(g_handle)->unit, nullptr);
    // The freed copy's memory goes to the next string of its size.
    WslotBlock reuse = wslot_new(unit_size(unit));
    std::memset(reuse.ptr, 'X', reuse.capacity);
    ASSERT_EQ(r->type, VT_CHR);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->ptr), r->length), text);
    pop_kxrpn();
    wslot_free(reuse.handle);
}

}  // namespace
}  // namespace vok
