// The run-time macro facility: & macros as values and assignment targets, texts run once
// and guarded, command-text expansion, code blocks from text and their recompilation, the
// error operand of error 120, the compatibility TYPE, and the limits that stop a macro
// that expands or runs itself.
#include "platform/rt_error.h"
#include "runtime/core/macro.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rt_host.h"
#include "runtime/core/varstore.h"
#include "support/memvars.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

using test::set_logical;
using test::set_num;
using test::set_text;

const VWord kNone[4] = {};

std::string describe(const ValueRecord* v) {
    char buf[64];
    switch (v->type) {
    case VT_CHR: return "C:" + std::string(reinterpret_cast<const char*>(v->ptr), static_cast<std::size_t>(v->length));
    case VT_LOG: return v->v.log ? "L:T" : "L:F";
    case VT_NUM:
        std::snprintf(buf, sizeof buf, "N:%g", v->subtype == kNumInt ? v->v.i16 : v->v.dbl);
        return buf;
    case VT_VAR: {
        // a reference: the value it names
        const std::uint8_t* ref = v->ptr;
        if (var_find(ref) == 0) return "VAR:undefined";
        if (operand_state.value_acc.cell) cell_load();
        if (operand_state.value_acc.kind == OK_TEXTZ)
            return "VAR:C:" + std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), operand_state.value_acc.length);
        if (operand_state.value_acc.kind <= OK_DOUBLE) {
            std::snprintf(buf, sizeof buf, "VAR:N:%g",
                          operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl);
            return buf;
        }
        return "VAR:kind " + std::to_string(operand_state.value_acc.kind);
    }
    case VT_NIL: return "NIL";
    case VT_CODEBLOCK: return "BLOCK";
    default: return "type " + std::to_string(v->type);
    }
}

struct MacroFixture : ::testing::Test {
    test::CoreFixture core;
    MacroFixture() {
        cb_reset();
        macro_reset();
    }

    // Runs a text through eval_kxmac: its value, "NOCOMPILE <code>", "RT <error> <operand>"
    // for a run-time error, or "DEPTH" when the stack was not left one higher.
    std::string eval(const std::string& text) {
        const int before = rpn_depth();
        std::string out;
        auto e = test::catch_vok_error([&] {
            bool failed = false;
            eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
            if (failed) {
                int code = 0;
                get_error_kxmac(&code);
                out = "NOCOMPILE " + std::to_string(code);
                return;
            }
            if (rpn_depth() != before + 1) {
                out = "DEPTH";
                return;
            }
            out = describe(top_kxrpn());
            pop_kxrpn();
        });
        if (e) return "RT " + std::to_string(e->code) + " " + e->operand;
        return out;
    }

    // Runs a text for its effect (an assignment); its value is dropped.
    void run(const std::string& text) {
        bool failed = true;
        eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
        ASSERT_FALSE(failed) << text;
        pop_kxrpn();
    }

    // expand_kxmac into a buffer of `cap` bytes: the output, or "FAIL <code>", or the
    // run-time error as "RT <error>".
    std::string expand(const std::string& text, std::uint32_t cap = 250) {
        std::string buf(cap, '\x7f');
        bool failed = false;
        auto e = test::catch_vok_error(
            [&] { failed = expand_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), buf.data(), cap); });
        if (e) return "RT " + std::to_string(e->code);
        if (failed) {
            int code = 0;
            get_error_kxmac(&code);
            return "FAIL " + std::to_string(code);
        }
        EXPECT_NE(buf.find('\0'), std::string::npos) << "output is NUL-ended";
        return std::string(buf.c_str());
    }
};

// ---- macros in expressions -----------------------------------------------------------

TEST_F(MacroFixture, MacroValuesAndTargets) {
    set_text("X", "1+2");
    set_text("V", "Y");
    set_num("AB", 7);
    set_text("A", "A");
    set_text("M1", "M->ZZ");
    set_num("ZZ", 4);
    set_text("E", "zz * 3");
    set_text("SUF", "Q");
    set_text("N", "arr");
    set_text("BAD", "1 +");
    set_text("FN", "MYFUNC()");
    set_text("MACH", "POP_KXRPN()");
    struct Step {
        const char* text;
        const char* value;
    };
    const Step steps[] = {
        {"&x", "N:3"},                 // a text that is an expression is run
        {"&v := 5", "N:5"},            // a plain name is the variable itself
        {"y + 0", "N:5"},
        {"&v + 1", "N:6"},
        {"&a.b", "VAR:N:7"},           // the "." appends the next word: the variable AB
        {"&m1", "VAR:N:4"},            // an M-> name
        {"&e", "N:12"},
        {"p&suf := 9", "N:9"},         // NAME&x names the variable PQ
        {"pq + 0", "N:9"},
        {"&n[2] + 0", "N:20"},         // an element of the array that the text names
        {"(&n[3] := 1) + &n[1]", "N:11"},
        {"&v++", "N:5"},               // a macro variable can be incremented in place
        {"y + 0", "N:6"},
    };
    run("arr := {10, 20, 30}");
    for (const Step& s : steps) EXPECT_EQ(eval(s.text), s.value) << s.text;
    EXPECT_EQ(rpn_records_live(), 0) << "no value record is left behind";
    EXPECT_EQ(cb_live(), 0) << "no block is left registered";
    // failures: the operand names the reason
    const Step failures[] = {
        {"&bad", "RT 120 ERR 6008"},
        {"&fn", "RT 120 ? Func : MYFUNC"},
        {"&mach", "RT 120 ? Func : POP_KXRPN"},
    };
    for (const Step& s : failures) EXPECT_EQ(eval(s.text), s.value) << s.text;
}

TEST_F(MacroFixture, SelfExpandingMacrosStopWithAnError) {
    set_text("F", "&f");
    set_text("G", "&h");
    set_text("H", "&g");
    set_text("K", "1 + &k");
    for (const char* t : {"&f", "&g", "&k"}) {
        const std::string r = eval(t);
        EXPECT_EQ(r.substr(0, 6), "RT 120") << t;
    }
}

// A routine that runs the unit it was called from again: the nesting stops at the
// facility's depth with error 120 instead of exhausting the machine stack.
std::uint8_t* g_recursive_unit = nullptr;
int g_recursive_calls = 0;
void run_me_again(const VWord*) {
    ++g_recursive_calls;
    run_kxmac(g_recursive_unit);
}

TEST_F(MacroFixture, RunsNestOnlyToTheirDepth) {
    test::PcodeAsm a;
    a.call(&run_me_again);
    a.op(OP_LDI).imm32(1);
    a.op(OP_RET);
    g_recursive_unit = a.finish();
    g_recursive_calls = 0;
    const int blocks = cb_live();
    auto e = test::catch_vok_error([] { run_kxmac(g_recursive_unit); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, ERR_MACRO);
    EXPECT_EQ(e->operand, "ERR 6200");
    EXPECT_EQ(g_recursive_calls, kMacroRunDepth);
    EXPECT_EQ(cb_live(), blocks) << "every block of the nested runs is freed";
}

TEST_F(MacroFixture, StnamRoutine) {
    std::uint8_t site[5] = {OK_NAME, 0, 0, 0, 0};   // the "&" reference of compiled code
    set_text("ARR2", "");
    run("arr := {1, 2, 3}");
    auto stnam = [&](const std::string& text) {
        std::string out;
        auto e = test::catch_vok_error([&] {
            site[0] = OK_NAME;
            ldv_kxrpn(site);
            pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
            rtn_STNAM_KXMAC(kNone);
            const ValueRecord* top = top_kxrpn();
            out = top->type == VT_VAR ? "VAR " + std::string(ref_name(top->ptr)) : describe(top);
            pop_kxrpn();
        });
        if (e) return "RT " + std::to_string(e->code);
        EXPECT_EQ(rpn_depth(), 0) << text;
        return out;
    };
    EXPECT_EQ(stnam("total"), "VAR TOTAL");
    EXPECT_EQ(stnam(" m->total "), "VAR TOTAL");
    EXPECT_EQ(stnam("arr[2]"), "VAR ARR");      // any other text must give a reference
    EXPECT_EQ(stnam("1 + 2"), "RT 4");
    EXPECT_EQ(stnam("1 +"), "RT 120");
    rpn_init();

    // the top must be a text; the reference below must be a name reference
    auto e = test::catch_vok_error([&] {
        ldv_kxrpn(site);
        ldi_kxrpn(5);
        rtn_STNAM_KXMAC(kNone);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 28);
    rpn_init();
    e = test::catch_vok_error([&] {
        ldi_kxrpn(5);
        pshz_kxrpn("abc");
        rtn_STNAM_KXMAC(kNone);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 4);
    rpn_init();
}

TEST_F(MacroFixture, ExecWithAnotherReferenceKindIsRefused) {
    std::uint8_t field[6] = {OK_ALIASED, 0, 0, 0, 0, 255};
    auto e = test::catch_vok_error([&] {
        pshz_kxrpn("x");
        ldv_kxrpn(field);
        rtn_EXEC_KXMAC(kNone);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    rpn_init();
    e = test::catch_vok_error([&] {
        pshz_kxrpn("x");
        pshz_kxrpn("y");
        rtn_EXEC_KXMAC(kNone);
    });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    rpn_init();
}

// ---- texts run once --------------------------------------------------------------------

TEST_F(MacroFixture, CompileRunAndTheirTemporaryStrings) {
    const int strings = wslot_live();
    set_num("Q", 2);
    EXPECT_EQ(eval("q * 21"), "N:42");
    EXPECT_EQ(eval("UPPER('ab') + 'c'"), "C:ABc");
    EXPECT_EQ(eval("1 +"), "NOCOMPILE 6008");
    EXPECT_EQ(eval("NOSUCHFN(1)"), "NOCOMPILE 20000");
    EXPECT_EQ(wslot_live(), strings) << "compiles and runs give their temporary strings back";
    EXPECT_EQ(cb_live(), 0);

    int code = -1;
    std::int32_t ws = 123;
    EXPECT_EQ(compile_kxmac("(1", 2, &ws), nullptr);
    EXPECT_EQ(ws, kNoWslot);
    EXPECT_STREQ(get_error_kxmac(&code), "");
    EXPECT_EQ(code, 6008);
    EXPECT_EQ(compile_kxmac("NOSUCHFN()", 10, &ws), nullptr);
    EXPECT_STREQ(get_error_kxmac(&code), "NOSUCHFN");
    EXPECT_EQ(code, kMacroUnbound);

    // the kept text is asked for one compilation only
    keep_text_kxmac();
    std::uint8_t* u = compile_kxmac("1 + 2", 5, &ws);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u[0], UNIT_PCODE);
    EXPECT_TRUE(is_code_unit(u));
    TextArg t = unit_text(u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(t.data), t.length > 0 ? t.length - 1 : 0), "1 + 2");
    wslot_free(ws);
    u = compile_kxmac("1 + 2", 5, &ws);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(unit_text(u).length, 0);
    wslot_free(ws);

    const std::uint8_t not_units[] = {0x00, 0x7F, 0x85, 0xFF};
    for (std::uint8_t k : not_units) EXPECT_FALSE(is_code_unit(&k)) << int(k);
    EXPECT_FALSE(is_code_unit(nullptr));
}

TEST_F(MacroFixture, GuardedRunNeedsEveryNamedVariable) {
    set_num("HAVE", 3);
    run("arr := {5}");
    set_text("MAC", "have");
    struct Case {
        const char* text;
        bool runs;
    };
    const Case cases[] = {
        {"have + 1", true},       {"missing + 1", false},    {"have + missing", false},
        {"M->have * 2", true},    {"M->missing", false},     {"arr[1] + 0", true},
        {"&mac + 1", true},       {"LEN('abc')", true},
    };
    for (const Case& c : cases) {
        std::int32_t ws = kNoWslot;
        std::uint8_t* u = compile_kxmac(c.text, static_cast<std::uint32_t>(std::strlen(c.text)), &ws);
        ASSERT_NE(u, nullptr) << c.text;
        const int before = rpn_depth();
        bool not_run = true;
        auto e = test::catch_vok_error([&] { not_run = run_checked_kxmac(u); });
        EXPECT_FALSE(e.has_value()) << c.text;
        EXPECT_EQ(!not_run, c.runs) << c.text;
        EXPECT_EQ(rpn_depth(), before + (c.runs ? 1 : 0)) << c.text;
        if (c.runs && rpn_depth() > before) pop_kxrpn();
        // a unit that has run in place (bound) is checked the same way
        u[0] = UNIT_MACRO_ONCE;
        e = test::catch_vok_error([&] { not_run = run_checked_kxmac(u); });
        EXPECT_FALSE(e.has_value()) << c.text;
        EXPECT_EQ(!not_run, c.runs) << c.text << " (bound)";
        if (c.runs && rpn_depth() > before) pop_kxrpn();
        wslot_free(ws);
    }
    std::uint8_t junk[kUnitHeaderSize] = {0x20};
    EXPECT_VOK_ERROR(run_checked_kxmac(junk), ERR_NOT_EXECUTABLE);
}

// ---- command-text expansion ------------------------------------------------------------

TEST_F(MacroFixture, ExpandCommandText) {
    set_text("F", "CUST");
    set_text("FF", "&g");
    set_text("G", "X");
    set_num("N", 12);
    set_num("D", 3.7);
    set_logical("T", true);
    set_num("AB", 5);
    set_text("SELF", "&self");
    set_text("P1", "&p2");
    set_text("P2", "&p1");
    set_text("LONGNAME", std::string(300, 'Z'));
    struct Case {
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"USE &f", "USE CUST"},
        {"USE &ff", "USE X"},             // a value holding a macro is expanded in turn
        {"? &n", "? 12"},
        {"? &d", "? 3"},                  // a double is truncated
        {"? &a.b", "? 5"},                // &a.b reads the variable AB
        {"X + &f.", "X + CUST"},          // a "." that no name follows only ends the name
        {"&f.+1", "CUST + 1"},
        {"a[1] + 'x y' + &n", "A [ 1 ] + 'x y' + 12"},   // tokens one blank apart
        {"b[&n]", "B [ 12 ]"},
        {"{{a&f}}", "{{a&f}}"},           // a big text is not expanded
        {"USE &f\nnext &g", "USE CUST"},  // the line end ends the expansion
        {"USE &f && comment &g", "USE CUST"},
        {"", ""},
        // failures
        {"? &t", "RT 28"},                // neither a number nor a text
        {"? &", "FAIL 6012"},             // no name after the &
        {"? & 5", "FAIL 6012"},
        {"? &f(1)", "FAIL 6012"},
        {"? &self", "FAIL 6200"},         // a value that names itself
        {"? &p1", "FAIL 6200"},
        {"? &longname", "FAIL 6200"},     // does not fit the output
        {"? &abcdefghijabcdefghijabcdefghij12", "FAIL 6200"},   // a name too long
        {"? 'abc", "FAIL 3007"},
    };
    for (const Case& c : cases) EXPECT_EQ(expand(c.text), c.out) << c.text;
    // the capacity counts the NUL
    EXPECT_EQ(expand("USE &f", 9), "USE CUST");
    EXPECT_EQ(expand("USE &f", 8), "FAIL 6200");
    EXPECT_EQ(expand("USE", 1), "FAIL 6200");
}

TEST_F(MacroFixture, HasMacro) {
    struct Case {
        const char* text;
        bool has;
    };
    const Case cases[] = {
        {"X + &Y", true}, {"&y", true},  {"'a&b'", false}, {"a && b &c", false},
        {"a + b", false}, {"", false},   {"a\n&b", false}, {"{{&x}}", false},
        {"a[&i]", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(has_macro_kxmac(c.text, static_cast<std::uint32_t>(std::strlen(c.text))), c.has) << c.text;
}

// ---- code blocks from text -------------------------------------------------------------

TEST_F(MacroFixture, BlocksFromTextAreCompiledAgainWhenTheyHoldMacros) {
    set_num("X", 10);
    set_text("Y", "1");
    const int strings = wslot_live();
    const int h1 = block_from_text_kxmac("X + &Y", 6);
    ASSERT_GE(h1, 0);
    set_text("Y", "2");
    const int h2 = block_from_text_kxmac("X + &Y", 6);
    ASSERT_GE(h2, 0);
    EXPECT_EQ(describe(cb_eval(h1)), "N:11") << "a block keeps the value of its registration";
    pop_kxrpn();
    EXPECT_EQ(describe(cb_eval(h2)), "N:12");
    pop_kxrpn();
    TextArg t = cb_text(h1);
    ASSERT_GT(t.length, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(t.data), "X + 1");

    const int h3 = block_from_text_kxmac("X * 2", 5);
    ASSERT_GE(h3, 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cb_text(h3).data), "X * 2");
    EXPECT_TRUE(cb_test(block_from_text_kxmac("X = 10", 6)));
    EXPECT_EQ(block_from_text_kxmac("X +", 3), -1);

    // a macro whose value no longer compiles fails the registration with error 120
    set_text("Y", "+");
    auto e = test::catch_vok_error([] { block_from_text_kxmac("X + &Y", 6); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, ERR_MACRO);
    EXPECT_EQ(e->operand.substr(0, 8), "ERR 6008");

    for (int h = 0; h < cb_handed_out(); ++h) cb_free(h);
    EXPECT_EQ(wslot_live(), strings);
}

// A code block written in a macro's text lives on after the macro's run, though the
// unit it was compiled in has run: its code and constants (the unit's) must stay where
// the block finds them, whatever later macros do with the memory given back.
TEST_F(MacroFixture, BlocksMadeByAMacroRunOutliveTheRun) {
    set_text("SRC", "{|| 'forty' + 'two'}");
    set_text("SET", "bb := {|| 'kept'}");
    // the last text goes through the guarded run of a compiled unit, which runs a copy
    for (const char* text : {"&src", "&set", "{|| 'direct'}", "{|| 'guarded'}"}) {
        int handle = -1;
        std::string code, consts;
        auto e = test::catch_vok_error([&] {
            if (std::strcmp(text, "{|| 'guarded'}") == 0) {
                std::int32_t ws = kNoWslot;
                std::uint8_t* u = compile_kxmac(text, static_cast<std::uint32_t>(std::strlen(text)), &ws);
                ASSERT_NE(u, nullptr);
                ASSERT_FALSE(run_checked_kxmac(u));
                wslot_free(ws);
            } else {
                bool failed = true;
                eval_kxmac(text, static_cast<std::uint32_t>(std::strlen(text)), &failed);
                ASSERT_FALSE(failed);
            }
            ASSERT_EQ(top_kxrpn()->type, VT_CODEBLOCK);
            handle = static_cast<int>(top_kxrpn()->v.handle);
            pop_kxrpn();
            const CodeBlockEntry* b = cb_entry(handle);
            ASSERT_TRUE(b && b->unit && b->consts);
            code.assign(reinterpret_cast<const char*>(b->unit), unit_size(b->unit));
            consts.assign(reinterpret_cast<const char*>(b->consts), 16);
            // later macros take whatever memory was given back
            for (int i = 0; i < 4; ++i) EXPECT_EQ(eval("'zzzzzzzz' + 'yyyyyyyy' + UPPER('x')"), "C:zzzzzzzzyyyyyyyyX");
            // and every hole the size of a unit is filled and written over
            std::int32_t ws[200];
            for (auto& h : ws) {
                WslotBlock wb = wslot_new(kMacroUnitSize);
                std::memset(wb.ptr, 0x55, kMacroUnitSize);
                h = wb.handle;
            }
            for (auto h : ws) wslot_free(h);
        });
        ASSERT_FALSE(e.has_value()) << text << ": " << e->code;
        const CodeBlockEntry* b = cb_entry(handle);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->unit), code.size()), code) << text;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(b->consts), 16), consts) << text;
    }
}

TEST_F(MacroFixture, BlockTableFullRaisesTheCallersError) {
    // The table filled with one unit used in place (a copy per block would need more
    // temporary strings than there are).
    std::int32_t ws = kNoWslot;
    std::uint8_t* unit = compile_kxmac("1", 1, &ws);
    ASSERT_NE(unit, nullptr);
    unit[0] = UNIT_MACRO_ONCE;
    int made = 0;
    while (made < kMaxCodeBlocks && cb_register(unit) >= 0) ++made;
    EXPECT_EQ(made, kMaxCodeBlocks);
    const int strings = wslot_live();
    EXPECT_VOK_ERROR(block_from_text_kxmac("1", 1), 97);
    EXPECT_VOK_ERROR(block_from_text_kxmac("1", 1, ERR_BLOCK_OVERFLOW), ERR_BLOCK_OVERFLOW);
    EXPECT_EQ(wslot_live(), strings) << "the compile's string is released with the error";
    // a macro run needs a block of its own too
    auto e = test::catch_vok_error([&] { eval_kxmac("1", 1, nullptr); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 97);
}

// ---- the error operand -----------------------------------------------------------------

TEST_F(MacroFixture, ErrorOperandIsCutToThirtyCharacters) {
    struct Case {
        const char* text;
        const char* operand;
    };
    const Case cases[] = {
        {"MYFUNC()", "? Func : MYFUNC"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFG()", "? Func : ABCDEFGHIJKLMNOPQRSTU"},
        {"1 +", "ERR 6008"},
        {"(1 2", "ERR 6001 : 2"},
    };
    for (const Case& c : cases) {
        std::int32_t ws;
        ASSERT_EQ(compile_kxmac(c.text, static_cast<std::uint32_t>(std::strlen(c.text)), &ws), nullptr) << c.text;
        auto e = test::catch_vok_error([] { raise_error_kxmac(ERR_MACRO); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, ERR_MACRO);
        EXPECT_EQ(e->operand, c.operand) << c.text;
        EXPECT_LE(e->operand.size(), 30u);
    }
}

// ---- the compatibility TYPE ----------------------------------------------------------

TEST_F(MacroFixture, TypeOfAnExpressionText) {
    set_num("NUM", 1);
    struct Case {
        const char* text;
        char letter;
    };
    const Case cases[] = {
        {"1 + 2", 'N'}, {"'a' + 'b'", 'C'}, {"1 < 2", 'L'}, {"num * 2", 'N'},
        {"nothere + 1", 'U'}, {"1 +", 0}, {"NOSUCHFN()", 0}, {"{1, 2}", 'A'},
    };
    for (const Case& c : cases) {
        const int before = rpn_depth();
        char letter = 1;
        auto e = test::catch_vok_error([&] {
            letter = macro_type_letter(reinterpret_cast<const std::uint8_t*>(c.text), static_cast<std::int32_t>(std::strlen(c.text)));
        });
        EXPECT_FALSE(e.has_value()) << c.text;
        EXPECT_EQ(letter, c.letter) << c.text;
        EXPECT_EQ(rpn_depth(), before) << c.text;
    }
    // TYPE reaches the facility through its hook
    std::uint8_t op[16] = {OK_TEXTZ};
    std::memcpy(op + 1, "2 * 3", 6);
    const VWord w[] = {reinterpret_cast<VWord>(op)};
    call_routine(rtn_uTYPE_, w, 1);
    EXPECT_EQ(describe(top_kxrpn()), "C:N");
    pop_kxrpn();
}

// Random and mutated texts through expansion, the macro test and evaluation: the answer
// is a result or the system's error, never a crash, a hang or a write past the buffer.
TEST_F(MacroFixture, FuzzedTextsGiveResultsOrErrors) {
    set_text("F", "CUST");
    set_text("G", "&f + &g");
    set_text("H", "&");
    set_text("E", "");
    set_num("N", 65535);
    const std::string seeds[] = {"USE &f", "? &n + &g", "&h.&e", "a[&n] + {{&f}} 'x&f'", "&f.f.&f",
                                 "&g[1]", "&&f", "x->&f", "&f(&n)", "[&f]"};
    const char alphabet[] = "&.[]{}()'\"\n\r; aFfGgHhNnE1_->:=+*";
    std::mt19937 rng(20250314);
    for (int round = 0; round < 3000; ++round) {
        std::string t = seeds[rng() % std::size(seeds)];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = t.empty() ? 0 : rng() % (t.size() + 1);
            const char c = (rng() % 8 == 0) ? static_cast<char>(rng() % 256) : alphabet[rng() % (sizeof alphabet - 1)];
            if (rng() % 3 == 0 && !t.empty() && at < t.size()) t.erase(at, 1);
            else t.insert(at, 1, c);
        }
        const std::uint32_t cap = 1 + rng() % 64;
        std::string buf(cap + 8, '\x55');
        auto e = test::catch_vok_error([&] {
            bool failed = expand_kxmac(t.data(), static_cast<std::uint32_t>(t.size()), buf.data(), cap);
            if (!failed) { ASSERT_LT(std::strlen(buf.c_str()), cap) << t; }
            has_macro_kxmac(t.data(), static_cast<std::uint32_t>(t.size()));
        });
        if (e) { EXPECT_TRUE(e->code == 28 || e->code == 7 || e->code == 4) << t << " -> " << e->code; }
        EXPECT_EQ(buf.substr(cap), std::string(8, '\x55')) << "nothing written past the capacity: " << t;
        if (round % 10 == 0) {
            rpn_init();
            (void)eval(t);   // any outcome but a crash
            rpn_init();
        }
    }
}

// The reader that hands a text to the scanner: the text in pieces of at most the room each
// call offers, then the end-of-input byte, then nothing. A call with room for one byte
// while text remains must hand out that byte, not end the input.
TEST(MacroTextReader, HandsOutTheTextInPiecesThenTheEndByte) {
    struct Case {
        const char* text;
        std::uint32_t room;         // every call offers this much
        std::vector<std::string> calls;  // what successive calls hand out
    } cases[] = {
        {"AB", 1, {"A", "B", "\x1A", ""}},
        {"", 1, {"\x1A", ""}},
        {"", 4, {"\x1A", ""}},
        {"ABC", 4, {"ABC\x1A", ""}},
        {"ABC", 3, {"ABC", "\x1A", ""}},
        {"ABCDE", 2, {"AB", "CD", "E\x1A", ""}},
        {"AB", 0, {"", ""}},
    };
    for (const Case& c : cases) {
        TextReader r{c.text, static_cast<std::uint32_t>(std::strlen(c.text)), 0, false};
        for (std::size_t k = 0; k < c.calls.size(); ++k) {
            char dst[8];
            std::memset(dst, 0x55, sizeof dst);
            const std::uint32_t n = text_reader_read(&r, dst, c.room);
            ASSERT_LE(n, c.room) << c.text << " room " << c.room;
            EXPECT_EQ(std::string(dst, n), c.calls[k]) << c.text << " room " << c.room << " call " << k;
        }
    }
}

}  // namespace
}  // namespace vok
