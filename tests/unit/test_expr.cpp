// Expression compiler, emitter and the runtime host: expressions compiled from text and run
// give the right values; malformed ones give their front-end message numbers; the emitter's
// rewrites give the expected code; random and mutated texts never crash the front end.
#include "frontend/expr.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "frontend/host.h"
#include "format/opcodes.h"
#include "frontend/rt_emitter.h"
#include "frontend/unit_builder.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rt_host.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

std::string describe(const ValueRecord* v) {
    char buf[64];
    switch (v->type) {
    case VT_CHR: return "C:" + std::string(reinterpret_cast<const char*>(v->ptr), static_cast<std::size_t>(v->length));
    case VT_LOG: return v->v.log ? "L:T" : "L:F";
    case VT_NUM:
        if (v->subtype == kNumInt) std::snprintf(buf, sizeof buf, "I:%u", v->v.i16);
        else std::snprintf(buf, sizeof buf, "D:%g", v->v.dbl);
        return buf;
    case VT_NIL: return "NIL";
    case VT_NULL: return "NULL";
    case VT_VAR: return "VAR";
    case VT_CODEBLOCK: return "BLOCK";
    default: return "type " + std::to_string(v->type);
    }
}

struct ExprFixture : ::testing::Test {
    test::CoreFixture core;

    // The value of a text, or "ERR n" / "RT n" (a run-time error) / "DEPTH".
    std::string eval(const std::string& text) {
        int before = rpn_depth();
        std::string out;
        auto e = test::catch_vok_error([&] {
            int r = rt_eval_text(text.data(), static_cast<std::uint32_t>(text.size()));
            if (r) {
                out = "ERR " + std::to_string(r);
                return;
            }
            if (rpn_depth() != before + 1) {
                out = "DEPTH";
                return;
            }
            own_kxrpn();
            out = describe(top_kxrpn());
            pop_kxrpn();
        });
        if (e) return "RT " + std::to_string(e->code);
        return out;
    }

    // Compiles a text; the recorded error code (0 when it compiled).
    int compile_error(const std::string& text, std::uint8_t* unit = nullptr, std::uint32_t* size = nullptr) {
        std::uint8_t local[kMacroUnitSize];
        std::uint8_t* buf = unit ? unit : local;
        std::uint32_t n = 0;
        auto e = test::catch_vok_error(
            [&] { n = rt_compile_text(text.data(), static_cast<std::uint32_t>(text.size()), buf, kMacroUnitSize, false); });
        if (e) return -e->code;
        if (size) *size = n;
        return n ? 0 : rt_compile_error();
    }
};

TEST_F(ExprFixture, ValuesOfExpressions) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        // constants and their number forms
        {"7", "I:7"}, {"300", "I:300"}, {"40000", "I:40000"}, {"65535", "I:65535"},
        {"65536", "D:65536"}, {"1.5", "D:1.5"}, {"-5", "D:-5"}, {"- -5", "I:5"}, {"-+ -5", "I:5"},
        {"'abc'", "C:abc"}, {"\"a'b\"", "C:a'b"}, {"[x y]", "C:x y"}, {"{{a&b}}", "C:a&b"},
        {".T.", "L:T"}, {".f.", "L:F"}, {".NULL.", "NULL"},
        // precedence and associativity
        {"1 + 2 * 3", "I:7"}, {"(1 + 2) * 3", "I:9"}, {"1 + 2 * 3 ^ 2 ^ 2", "D:163"},
        {"2 ^ 3 ^ 2", "D:64"}, {"2 ** 3", "D:8"}, {"10 - 3", "I:7"}, {"3 - 5", "D:-2"},
        {"7 % 3", "D:1"}, {"12 / 4", "I:3"}, {"-(2 + 3)", "D:-5"},
        {"'ab' + 'cd'", "C:abcd"},
        // logic: .OR. binds tighter than .AND.
        {".T. .OR. .F. .AND. .F.", "L:F"}, {".F. .AND. .T. .OR. .T.", "L:F"},
        {".T. .and. .T.", "L:T"}, {".F. OR .T.", "L:T"}, {"NOT .T.", "L:F"},
        {".NOT. 1 = 2", "L:T"}, {"!(1 = 1)", "L:F"}, {"!!.T.", "L:T"},
        // comparisons
        {"1 < 2", "L:T"}, {"2 <= 2", "L:T"}, {"3 >= 4", "L:F"}, {"3 > 2", "L:T"},
        {"1 # 2", "L:T"}, {"1 != 1", "L:F"}, {"1 <> 2", "L:T"}, {"'b' $ 'abc'", "L:T"},
        {"'abc' == 'ab'", "L:F"}, {"'ab' == 'ab'", "L:T"},
        // conditionals
        {"IIF(1 < 2, 'yes', 'no')", "C:yes"}, {"IIF(.F. ? 1 : 2)", "I:2"}, {"IF(.T., 3, 4)", "I:3"},
        {"SWITCH(.F. ? 1, # 9)", "I:9"}, {"SWITCH(.F. ? 1)", "L:F"},
        {"SWITCH(1 > 2 ? 'a', 2 > 1 ? 'b', # 'c')", "C:b"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.value) << c.text;
}

TEST_F(ExprFixture, VariablesAssignmentsAndShortCircuit) {
    struct Step {
        const char* text;
        const char* value;
    };
    const Step steps[] = {
        {"x := 5", "I:5"},       {"x + 1", "I:6"},        {"(x += 2) + 0", "I:7"},   {"x + 0", "I:7"},
        {"x++", "I:7"},          {"x + 0", "I:8"},            {"(++x) + 0", "I:9"},  {"(--x) + 0", "I:8"},
        {"M->x * 2", "I:16"},    {"s := 'ab'", "C:ab"},   {"(s |= 'c') + ''", "C:abc"},
        // the right operands are skipped: x keeps its value
        {".T. .OR. (x := 1) = 1", "L:T"}, {".F. .AND. (x := 1) = 1", "L:F"}, {"x + 0", "I:8"},
        {".F. .OR. (x := 1) = 1", "L:T"}, {"x + 0", "I:1"},
        // array literals and element references, constant and computed subscripts
        {"a := {10, 20, 30}", "VAR"}, {"LEN(a)", "I:3"}, {"a[2] + 0", "I:20"},
        {"a[x + 1] + 0", "I:20"},     {"(a[3] := 5) + a[1]", "I:15"}, {"a[3] + 0", "I:5"},
        {"LEN({1, 'b', .T.})", "I:3"},
    };
    for (const Step& s : steps) EXPECT_EQ(eval(s.text), s.value) << s.text;
}

TEST_F(ExprFixture, FunctionsThroughTheDictionary) {
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"UPPER('abc')", "C:ABC"},         {"upper('x') + LOWER('Y')", "C:Xy"},
        {"SUBSTR('abcdef', 2, 3)", "C:bcd"}, {"SUBS('abcdef', 2, 3)", "C:bcd"},
        {"SUBSTR('abc', 2)", "C:bc"},       {"LEN('abcd')", "I:4"},
        {"LEN(SPACE(3) + 'x')", "I:4"},     {"REPL('ab', 3)", "C:ababab"},
        {"UPPER(SUBSTR('hello', 2, 2))", "C:EL"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.value) << c.text;
}

TEST_F(ExprFixture, MalformedExpressions) {
    struct Case {
        const char* text;
        int code;
    };
    const Case cases[] = {
        {"1 +", 6008},        {"(1", 6008},          {"(1 2", 6001},       {")", 6002},
        {"]", 6005},          {"}", 6007},           {"1 < 2 < 3", 6015},  {"'x' < .T.", 6016},
        {"a[0]", 6009},       {"a[5000]", 6009},     {"a[1.5]", 6009},     {"1 + 'a'", 6014},
        {"2 * 'a'", 6014},    {"-'a'", 6014},        {".T. .AND. 5", 6017}, {"5 .OR. .T.", 6017},
        {".NOT. 'a'", 6017},  {"ABS()", 6022},       {"IIF()", 6009},      {"SWITCH(.T. 1)", 6009},
        {"IIF(.T., 1)", 6009}, {"1 2", 6009},        {"1 +* 2", 6012},     {"{1, 2", 6008},
        {"&", 6008},          {"x->", 6011},         {"M->5", 6011},       {"(.T.)->x", 6011},
        {"{|a| a", 6012},     {"{|1| 2}", 6012},     {"", 6008},           {"SUBSTR('a',", 6008},
        {"'abc", 3007},       {"\"abc\n\"", 3006},   {"`", 3001},          {"a[1", 6008},
        {"a[1\n]", 6004},     {"{1\n}", 6006},       {"f(1\n)", 6001},
        // the machine's own routines cannot be called from text
        {"POP_KXRPN()", 20000}, {"OPEN_FASE()", 20000}, {"kxexepsd(1)", 20000}, {"CDOW_(1)", 20000},
    };
    for (const Case& c : cases) EXPECT_EQ(compile_error(c.text), c.code) << c.text;
    EXPECT_EQ(compile_error("'x' < .T."), 6016);
    EXPECT_STREQ(rt_compile_error_text(), "<");
    EXPECT_EQ(compile_error("POP_KXRPN()"), 20000);
    EXPECT_STREQ(rt_compile_error_text(), "POP_KXRPN");
}

TEST_F(ExprFixture, WarningsDoNotFailACompilation) {
    // too many arguments, a wrong argument type, a function not available in this edition
    for (const char* text : {"ABS(1, 2)", "SUBSTR(1, 2)", "TERMNAME()", "UPPER(@x)"})
        EXPECT_EQ(compile_error(text), 0) << text;
}

TEST_F(ExprFixture, UnknownFunctionIsUnboundAtRunTime) {
    EXPECT_EQ(compile_error("NOSUCHFUNC(1, 'a')"), 0);
    EXPECT_EQ(eval("NOSUCHFUNC(1)"), "ERR 20000");
    EXPECT_STREQ(rt_compile_error_text(), "NOSUCHFUNC");
}

TEST_F(ExprFixture, NestingAndSizeLimits) {
    std::string deep(400, '(');
    deep += "1";
    deep += std::string(400, ')');
    EXPECT_EQ(compile_error(deep), 6200);
    std::string fine(30, '(');
    fine += "1" + std::string(30, ')');
    EXPECT_EQ(eval(fine), "I:1");
    // more code than a 4096-byte unit holds
    std::string big = "1";
    for (int i = 0; i < 400; ++i) big += " + 1";
    EXPECT_EQ(compile_error(big), 6200);
    // nested calls share 20 segment marks
    std::string calls;
    for (int i = 0; i < 25; ++i) calls += "UPPER(";
    calls += "'a'" + std::string(25, ')');
    EXPECT_EQ(compile_error(calls), 6200);
    std::string ok_calls;
    for (int i = 0; i < 10; ++i) ok_calls += "UPPER(";
    ok_calls += "'a'" + std::string(10, ')');
    EXPECT_EQ(eval(ok_calls), "C:A");
    // nested code blocks and array literals stop at the nesting limit, not the stack's end
    for (const char* open : {"{||", "{ ", "{|a|", "IIF(.T., "}) {
        std::string text;
        for (int i = 0; i < 300; ++i) text += open;
        text += "1";
        EXPECT_EQ(compile_error(text), 6200) << open;
    }
    // a long text constant is a NUL-ended operand
    std::string longtext = "'" + std::string(300, 'z') + "'";
    EXPECT_EQ(eval("LEN(" + longtext + ")"), "I:300");
}

// ---- the code that expressions compile to ----

struct Insn {
    std::uint8_t op;
    std::uint32_t imm;   // the 32-bit operand (the byte for 4, 17, 29)
};

std::vector<Insn> disassemble(const std::uint8_t* unit) {
    UnitHeader h;
    unit_header_read(unit, h);
    const std::uint8_t* code = unit + kUnitHeaderSize;
    std::vector<Insn> out;
    for (std::uint32_t i = 0; i < h.text_offset;) {
        std::uint8_t op = code[i];
        std::uint32_t size = kOpcodeTable[op].size;
        Insn in{op, 0};
        if (size == 2) in.imm = code[i + 1];
        else if (size >= 5) in.imm = rd32(code + i + 1);
        if (op == OP_PUSHDATA) size = 5 + in.imm;
        if (size == 0) break;
        out.push_back(in);
        i += size;
    }
    return out;
}

std::string call_name(const Insn& in) {
    const char* n = extern_name_at(static_cast<std::int32_t>(in.imm));
    return n ? n : "?";
}

TEST_F(ExprFixture, ConstantForms) {
    std::uint8_t unit[kMacroUnitSize];
    struct Case {
        const char* text;
        std::uint8_t op;
    };
    const Case cases[] = {{"255", OP_LDI}, {"300", OP_LDI}, {"65536", OP_LDF}, {"-5", OP_LDF},
                          {"'a'", OP_LDCX}, {".T.", OP_LDL}, {".NULL.", OP_LDNL}, {"x", OP_LDV}};
    for (const Case& c : cases) {
        ASSERT_EQ(compile_error(c.text, unit), 0) << c.text;
        auto code = disassemble(unit);
        ASSERT_EQ(code.size(), 2u) << c.text;
        EXPECT_EQ(code[0].op, c.op) << c.text;
        EXPECT_EQ(code[1].op, OP_RET) << c.text;
    }
    // - -x and -+ -x are x, -x is one negation
    for (const char* text : {"- -x", "-+ -x"}) {
        ASSERT_EQ(compile_error(text, unit), 0);
        EXPECT_EQ(disassemble(unit).size(), 2u) << text;
    }
    ASSERT_EQ(compile_error("-x", unit), 0);
    EXPECT_EQ(disassemble(unit)[1].op, OP_NEG);
}

TEST_F(ExprFixture, CallsFoldImmediatesAndPushTheDescriptor) {
    std::uint8_t unit[kMacroUnitSize];
    // ABS takes immediates: 7 is folded, the descriptor has bit 8 set
    ASSERT_EQ(compile_error("ABS(7)", unit), 0);
    auto code = disassemble(unit);
    ASSERT_EQ(code.size(), 5u);
    EXPECT_EQ(code[0].op, OP_PUSH1);
    EXPECT_EQ(code[0].imm, 7u);
    EXPECT_EQ(code[1].op, OP_PUSH0);
    EXPECT_EQ(code[1].imm, 0x101u);
    EXPECT_EQ(code[2].op, OP_CALL);
    EXPECT_EQ(call_name(code[2]), "_ABS");
    EXPECT_EQ(code[3].op, OP_DROP);
    EXPECT_EQ(code[3].imm, 8u);
    // the last argument is handed over first; a computed one goes through TOSTK and is released
    ASSERT_EQ(compile_error("SUBSTR('abc', x + 1)", unit), 0);
    code = disassemble(unit);
    std::vector<std::uint8_t> ops;
    for (auto& i : code) ops.push_back(i.op);
    const std::vector<std::uint8_t> want = {OP_LDV, OP_LDI, OP_ADD, OP_TOSTK, OP_PUSHD, OP_PUSH0,
                                            OP_CALL, OP_DROP, OP_POPSTK, OP_RET};
    EXPECT_EQ(ops, want);
    EXPECT_EQ(code[5].imm, 2u);
    EXPECT_EQ(code[8].imm, 1u);
    // a by-reference argument
    ASSERT_EQ(compile_error("ALEN(a)", unit), 0);
    EXPECT_EQ(disassemble(unit)[1].op, OP_TOSTKA);
}

// A reference-only position takes a name, an element or a macro as a reference; a name
// that more expression follows makes the argument an expression, passed by value.
TEST_F(ExprFixture, ReferencePositionsTakeExpressionsByValue) {
    struct Case {
        const char* text;
        std::vector<std::uint8_t> passes;   // how the arguments are handed over, last first
    };
    const Case cases[] = {
        {"ALEN(a)", {OP_TOSTKA}},
        {"ALEN(M->a)", {OP_TOSTKA}},
        {"ALEN(memvar.a)", {OP_TOSTKA}},
        {"ALEN(n[1])", {OP_TOSTKA}},
        {"ALEN(&m)", {OP_TOSTKA}},
        {"ALEN(x := a)", {OP_TOSTK}},
        {"ALEN(IIF(.T., a, n))", {OP_TOSTK}},
        {"ALEN(n[1] + 1)", {OP_TOSTK}},
        {"ALEN(n[x] := 1)", {OP_TOSTK}},
        {"ALEN(M->x + 1)", {OP_TOSTK}},
        {"ALEN(alias->f)", {OP_TOSTK}},
        {"ALEN(alias.f)", {OP_TOSTK}},
        {"ALEN(x + 1)", {OP_TOSTK}},
        {"ALEN(M + 1)", {OP_TOSTK}},
        {"ACOPY(a, b)", {OP_TOSTKA, OP_TOSTKA}},
        {"ACOPY(a := b, b)", {OP_TOSTKA, OP_TOSTK}},
        {"ACOPY(M->a, b := a)", {OP_TOSTK, OP_TOSTKA}},
        {"AINS(x->y, 2)", {OP_TOSTK}},   // the 2 is an immediate
        // one reference argument inside another (its own trial inside the outer one's)
        {"ALEN(n[ALEN(b)] + 1)", {OP_TOSTKA, OP_TOSTK}},
        {"ALEN(n[ALEN(b := a)])", {OP_TOSTK, OP_TOSTKA}},
        {"ALEN(n[ALEN(b + 1) + ALEN(c)] := 2)", {OP_TOSTK, OP_TOSTKA, OP_TOSTK}},
    };
    for (const Case& c : cases) {
        std::uint8_t unit[kMacroUnitSize];
        const int error = compile_error(c.text, unit);
        EXPECT_EQ(error, 0) << c.text;
        if (error) continue;
        std::vector<std::uint8_t> passes;
        for (const Insn& i : disassemble(unit))
            if (i.op == OP_TOSTK || i.op == OP_TOSTKA || i.op == OP_TOSTKX) passes.push_back(i.op);
        EXPECT_EQ(passes, c.passes) << c.text;
    }
}

TEST_F(ExprFixture, BlockOutlivesTheTextThatMadeIt) {
    // The block runs on the code and constants of the unit its text was compiled into,
    // long after that evaluation returned and other texts have been compiled and run.
    EXPECT_EQ(eval("b := {|x| x * 2 + 1}"), "BLOCK");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(eval("UPPER('a') + LOWER('B') + STR(" + std::to_string(i) + ")"), "C:Ab         " + std::to_string(i));
    EXPECT_EQ(eval("EVAL(b, 20)"), "I:41");
    EXPECT_EQ(eval("EVAL({|| 'x' + 'y'})"), "C:xy");
}

TEST_F(ExprFixture, ConstantsOfTheWrongTypeAreNotImmediates) {
    // A small number or a logical constant given where the signature wants another type is
    // reported (warning 24) and must reach the routine as a typed operand, so that its
    // argument reader refuses it; as an immediate it would be read as an operand address.
    struct Case {
        const char* text;
        const char* value;
    };
    const Case cases[] = {
        {"STR(5, 3, 0, 7)", "RT 4"}, {"SUBSTR(5, 1)", "RT 4"},   {"AT(1, 'abc')", "RT 4"},
        {"PAD('ab', 3, 9)", "RT 4"}, {"STUFF('ab', 1, 0, 2)", "RT 4"},
        {"SUBSTR('abc', .T.)", "RT 4"},
        // matching constants still fold
        {"STR(5, 3)", "C:  5"},      {"SUBSTR('abc', 2, 1)", "C:b"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(c.text), c.value) << c.text;
    std::uint8_t unit[kMacroUnitSize];
    ASSERT_EQ(compile_error("SUBSTR(5, 1)", unit), 0);
    auto code = disassemble(unit);
    ASSERT_GE(code.size(), 3u);
    EXPECT_EQ(code[0].op, OP_PUSH1);      // the 1 for the numeric position is folded
    EXPECT_EQ(code[1].op, OP_PUSHD);      // the 5 for the text position is not
    EXPECT_EQ(code[2].imm, 0x202u);       // descriptor: two arguments, only the second folded
}

TEST_F(ExprFixture, CodeBlocksAndArrayLiterals) {
    std::uint8_t unit[kMacroUnitSize];
    ASSERT_EQ(compile_error("{|a, b| a + b}", unit), 0);
    auto code = disassemble(unit);
    ASSERT_GE(code.size(), 4u);
    EXPECT_EQ(code[0].op, OP_PUSHDATA);
    EXPECT_EQ(code[1].op, OP_PUSHD);
    EXPECT_EQ(code[2].op, OP_CALL);
    EXPECT_EQ(call_name(code[2]), "KXSTCODEB");
    EXPECT_EQ(code[3].imm, 8u);
    // the block's own unit begins with the parameters and PRM_CODEB with three arguments
    const std::uint8_t* inner = unit + kUnitHeaderSize + 5;
    auto body = disassemble(inner);
    ASSERT_GE(body.size(), 7u);
    EXPECT_EQ(body[0].op, OP_LDV);
    EXPECT_EQ(body[1].op, OP_TOSTKA);
    EXPECT_EQ(body[4].op, OP_PUSH0);
    EXPECT_EQ(body[4].imm, 2u);
    EXPECT_EQ(body[6].op, OP_DROP);
    EXPECT_EQ(body[6].imm, 12u);
    EXPECT_EQ(body.back().op, OP_RET);
    // no parameters, no parameter unit
    ASSERT_EQ(compile_error("{|| 1}", unit), 0);
    auto b2 = disassemble(unit + kUnitHeaderSize + 5);
    EXPECT_EQ(b2[0].op, OP_LDI);

    // an array literal hands its elements over in chunks of at most 60
    std::string lit = "{";
    for (int i = 0; i < 70; ++i) lit += (i ? "," : "") + std::to_string(i);
    lit += "}";
    ASSERT_EQ(compile_error(lit, unit), 0);
    int appends = 0;
    for (auto& in : disassemble(unit))
        if (in.op == OP_CALL && call_name(in) == "APPEND_TMPARR") ++appends;
    EXPECT_EQ(appends, 2);
    EXPECT_EQ(compile_error("{}", unit), 0);
}

TEST_F(ExprFixture, MacrosCompileToTheirRoutines) {
    std::uint8_t unit[kMacroUnitSize];
    struct Case {
        const char* text;
        const char* routine;   // the last routine called
    };
    const Case cases[] = {{"&x", "EXEC_KXMAC"},       {"&x.y", "EXEC_KXMAC"},   {"&x[2]", "EXEC_KXMAC"},
                          {"'a&b'", "EXPNDSTRMC_KXRPN"}, {"ab&c", "STNAM_KXMAC"}, {"cust->name", "KLR_STFIELD"},
                          {"cust->(1)", "KLR_POPTMPSEL"}, {"1->name", "KLR_STFIELD"}};
    for (const Case& c : cases) {
        ASSERT_EQ(compile_error(c.text, unit), 0) << c.text;
        std::string last;
        for (auto& in : disassemble(unit))
            if (in.op == OP_CALL) last = call_name(in);
        EXPECT_EQ(last, c.routine) << c.text;
    }
}

// ---- the emitter on its own ----

struct EmitFixture : ::testing::Test {
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(4096);
    UnitBuilder b;
    void SetUp() override {
        init_unit_builder(b, buf.data(), buf.size(), true);
        set_emit_builder(&b);
        init_emitter(nullptr);
    }
    void TearDown() override { set_emit_builder(nullptr); }
    std::vector<std::uint8_t> code() const { return {b.code.base, b.code.base + b.code.length}; }
};

TEST_F(EmitFixture, PassRewriteAndFold) {
    bool folded = false;
    ASSERT_FALSE(emit_load_int(7));
    ASSERT_FALSE(emit_pass_value(true, &folded));
    EXPECT_TRUE(folded);
    EXPECT_EQ(code(), (std::vector<std::uint8_t>{OP_PUSH1, 7, 0, 0, 0}));
    EXPECT_EQ(builder_oref_count(b), 0u);

    SetUp();
    ASSERT_FALSE(emit_load_int(7));
    ASSERT_FALSE(emit_pass_value(false, &folded));
    EXPECT_FALSE(folded);
    ASSERT_EQ(b.code.length, 5u);
    EXPECT_EQ(b.code.base[0], OP_PUSHD);
    EXPECT_EQ(builder_pool(b)[rd32(b.code.base + 1)], OK_INT16);
    EXPECT_EQ(temporaries(), 0u);

    SetUp();   // a logical becomes a kind-6 operand
    ASSERT_FALSE(emit_load_logical(true));
    ASSERT_FALSE(emit_pass_value(false, nullptr));
    EXPECT_EQ(builder_pool(b)[rd32(b.code.base + 1)], OK_LOGICAL);

    SetUp();   // a variable by name is handed over by value
    ASSERT_FALSE(emit_load_const(OK_NAME, "X", 1));
    ASSERT_FALSE(emit_pass_value(true, nullptr));
    EXPECT_EQ(b.code.base[5], OP_TOSTK);
    EXPECT_EQ(temporaries(), 1u);

    SetUp();   // no rewrite across a jump target
    ASSERT_FALSE(emit_load_int(1));
    clear_last_op();
    ASSERT_FALSE(emit_pass_value(true, nullptr));
    EXPECT_EQ(b.code.base[0], OP_LDI);
    EXPECT_EQ(b.code.base[5], OP_TOSTK);
}

TEST_F(EmitFixture, CompareFusion) {
    struct Case {
        char relation;      // of the comparison
        char jump;          // of the conditional jump
        std::uint8_t op;    // the jump that remains
    };
    const Case cases[] = {{'<', '=', OP_JLT}, {'<', '#', OP_JGE}, {'=', '#', OP_JNE},
                          {';', '#', OP_JLT}, {',', '=', OP_JLE}, {'>', '#', OP_JLE}};
    for (const Case& c : cases) {
        SetUp();
        ASSERT_FALSE(emit_load_int(1));
        ASSERT_FALSE(emit_load_int(2));
        ASSERT_FALSE(emit_compare());
        ASSERT_FALSE(emit_compare_to_logical(c.relation));
        EXPECT_EQ(b.code.length, 11u + 14u);
        std::int32_t disp = emit_cond_jump(c.jump);
        ASSERT_EQ(disp, 12);
        EXPECT_EQ(b.code.length, 16u);
        EXPECT_EQ(b.code.base[11], c.op) << c.relation << c.jump;
    }
    // without a comparison before it: a logical test and the jump
    SetUp();
    ASSERT_FALSE(emit_load_logical(true));
    ASSERT_EQ(emit_cond_jump('#'), 4);
    EXPECT_EQ(b.code.base[2], OP_CMPT);
    EXPECT_EQ(b.code.base[3], OP_JNE);
}

std::int32_t fake_lookup(const char* name, std::uint32_t* form) {
    *form = 0;
    return std::strcmp(name, "KXPSDVECALL") == 0 ? 9 : 4;
}

TEST_F(EmitFixture, CallForms) {
    init_emitter(fake_lookup);
    struct Case {
        bool pcode_form, swap, marked;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {false, true, true, {OP_CALL, 7, 0, 0, 0, OP_DROP, 8}},
        {true, false, true, {OP_CALL, 7, 0, 0, 0, OP_DROP, 8}},
        {true, true, false, {OP_CALL, 7, 0, 0, 0, OP_DROP, 8}},
        // a marked call in SWAP mode goes through KXPSDVECALL
        {true, true, true, {OP_PUSHV, 7, 0, 0, 0, OP_CALLST, 9, 0, 0, 0, OP_DROP, 8}},
    };
    for (const Case& c : cases) {
        SetUp();
        init_emitter(fake_lookup);
        set_pcode_call_form(c.pcode_form);
        set_swap_mode(c.swap);
        ASSERT_FALSE(emit_call(7, c.marked, 2));
        EXPECT_EQ(code(), c.bytes);
        EXPECT_EQ(builder_fixup_count(b), c.bytes[0] == OP_PUSHV ? 2u : 1u);
    }
    set_pcode_call_form(false);
    set_swap_mode(false);
}

TEST_F(EmitFixture, RefusedOperations) {
    EXPECT_TRUE(emit_binary_op('x'));
    EXPECT_TRUE(emit_compound_assign('?'));
    EXPECT_TRUE(emit_load_const(OK_VALUE, nullptr, 0));
    EXPECT_EQ(emit_jump_if('?', 0), -1);
    EXPECT_TRUE(emit_call(1, false, kMaxCallWords + 1));   // more than the call gate hands on
    EXPECT_FALSE(emit_call(1, false, kMaxCallWords));      // dropped by two drops
    EXPECT_EQ(map_jump_opcode('x'), 0);
    EXPECT_EQ(invert_jump_opcode(OP_JMP), 0);
    // a full code section is reported, never overrun
    bool full = false;
    for (int i = 0; i < 2000 && !full; ++i) full = emit_load_int(1);
    EXPECT_TRUE(full);
    EXPECT_LT(b.code.length, b.code.capacity);
}

// ---- the name pool ----

TEST(ExternNames, InternTable) {
    if (!mem_arena) fmbuf_create(kArenaDefaultSize);
    std::uint32_t offsets[3];
    char block[16];
    init_extern_names(offsets, 3, block, sizeof block);
    EXPECT_EQ(intern_extern_name("Substr"), 0);
    EXPECT_EQ(intern_extern_name("SUBSTR"), 0);
    EXPECT_EQ(extern_names_size(), 7u);
    EXPECT_STREQ(extern_name_at(0), "SUBSTR");
    EXPECT_EQ(intern_extern_name("ab"), 1);
    EXPECT_EQ(intern_extern_name("cdefgh"), -1);   // 7 + 3 + 7 would reach the block size
    EXPECT_EQ(intern_extern_name("c"), 2);
    EXPECT_EQ(intern_extern_name("d"), -1);        // capacity reached
    EXPECT_EQ(intern_extern_name("ab"), 1);        // still found
    EXPECT_EQ(extern_names_count(), 3u);
    EXPECT_EQ(extern_name_at(3), nullptr);
    reset_extern_names();
    EXPECT_EQ(extern_names_count(), 0u);
}

TEST(FrontClasses, Table) {
    struct Case {
        int code;
        FrontClass cls;
    };
    const Case cases[] = {{22, FrontClass::Fatal},     {200, FrontClass::Fatal},    {150, FrontClass::Warning4},
                          {20, FrontClass::Warning3},  {155, FrontClass::Warning3}, {8, FrontClass::ErrorNoText},
                          {17, FrontClass::ErrorNoText}, {12, FrontClass::Error},   {16, FrontClass::Error}};
    for (const Case& c : cases) EXPECT_EQ(classify_front_code(c.code), c.cls) << c.code;
}

// ---- fuzzing: random and mutated texts give a result, never a crash ----

TEST_F(ExprFixture, FuzzRandomAndMutatedTexts) {
    static const char* const pieces[] = {
        "1", "255", "65536", "1.5", ".5", "'a'", "\"b\"", "[c]", "{{d}}", ".T.", ".NULL.", "x", "y[1]",
        "a[1,2]", "UPPER(", "SUBSTR(", "IIF(", "SWITCH(", "ABS(", "NOSUCH(", "(", ")", "[", "]", "{", "}",
        "{|", "|", ",", "+", "-", "*", "/", "%", "^", "**", "=", "==", "<", ">", "<=", ">=", "#", "!=",
        "$", ".AND.", ".OR.", ".NOT.", "!", "&", "&x", ".", "->", "M->", "++", "--", ":=", "+=", "|=",
        "?", ":", "@", ";", " ", "\n", "\x1a", "\x80", "0", "5000", "{||", "->(", "&&", "//"};
    const std::string seeds[] = {"1 + 2 * 3", "IIF(x < 2, 'a', 'b')", "{|a| a + 1}", "SUBSTR('abc', 2, 1)",
                                 "a[1, x] + &m.n", "cust->(f(1)) .AND. .T.", "SWITCH(x ? 1, # 2)",
                                 "{1, {2, 3}, 'x'}", "-(-x) ^ 2 ** 3 % 4"};
    std::mt19937 rng(12345);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    std::uint8_t unit[kMacroUnitSize];
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        if (round % 2 == 0) {
            int n = 1 + static_cast<int>(pick(12));
            for (int i = 0; i < n; ++i) text += pieces[pick(sizeof pieces / sizeof pieces[0])];
        } else {
            text = seeds[pick(sizeof seeds / sizeof seeds[0])];
            int edits = 1 + static_cast<int>(pick(4));
            for (int i = 0; i < edits && !text.empty(); ++i) {
                std::size_t at = pick(text.size());
                switch (pick(3)) {
                case 0: text.erase(at, 1); break;
                case 1: text.insert(at, pieces[pick(sizeof pieces / sizeof pieces[0])]); break;
                default: text[at] = static_cast<char>(rng() & 0xFF); break;
                }
            }
        }
        int code = compile_error(text, unit);
        EXPECT_TRUE(code >= 0 || code == -97) << text;
        if (code == 0) {
            // a unit that compiled is well formed
            UnitHeader h;
            unit_header_read(unit, h);
            EXPECT_TRUE(unit_is_valid(unit, kUnitHeaderSize + h.body_length)) << text;
        }
    }
}

}  // namespace
}  // namespace vok

namespace vok {
namespace {

// A host that records what the front end reports, over the runtime's own routines.
struct Report {
    int code;
    std::string text;
};
std::vector<Report> g_reports;
void capture_report(int code, const char* text) {
    g_reports.push_back({code, text ? text : current_token().text});
}

struct ReportFixture : ExprFixture {
    CompilerHost host;
    std::uint8_t unit[kMacroUnitSize];
    // Sets the front end up over a text as the runtime does, with the capturing host.
    void start(const std::string& text) {
        std::uint8_t scratch[kMacroUnitSize];
        rt_compile_text("1", 1, scratch, sizeof scratch, false);   // scanner, pool and dictionary
        g_reports.clear();
        src = text;
        in_at = 0;
        ScannerSetup st;
        st.reader = [](void* ctx, char* dst, std::uint32_t count) -> std::uint32_t {
            auto* f = static_cast<ReportFixture*>(ctx);
            if (f->in_at > f->src.size() || count < 2) return 0;
            std::uint32_t n = static_cast<std::uint32_t>(std::min<std::size_t>(f->src.size() - f->in_at, count - 1));
            std::memcpy(dst, f->src.data() + f->in_at, n);
            f->in_at += n;
            if (f->in_at == f->src.size()) {
                dst[n++] = 0x1A;
                f->in_at = f->src.size() + 1;
            }
            return n;
        };
        st.reader_ctx = this;
        init_scanner(st);
        cmdword_off();
        reset_token_stream();
        host = runtime_host();
        host.report_error = capture_report;
        set_compiler_host(&host);
        read_raw_token();
    }
    int unit_of(char expected = 'A', bool keep = false, std::uint32_t* size = nullptr) {
        CompileRequest req;
        req.expected = expected;
        req.buffer = unit;
        req.size = sizeof unit;
        std::uint32_t n = 0;
        req.unit_size = &n;
        req.ret = true;
        req.keep_text = keep;
        int r = compile_unit(req);
        if (size) *size = n;
        return r;
    }
    std::string src;
    std::size_t in_at = 0;
};

TEST_F(ReportFixture, ArgumentMessagesAndWarnings) {
    struct Case {
        const char* text;
        int code;
        const char* message_text;
    };
    const Case cases[] = {
        {"ABS(1, 2)", FE_TOO_MANY_ARGS, "ABS()"},
        {"ABS()", FE_ARGS_MISSING, "ABS()"},
        {"SUBSTR(1, 2)", FE_ARG_TYPE, "SUBSTR() : param 1"},
        {"SUBSTR(, 2)", FE_ARG_OMITTED, "SUBSTR() : param 1"},
        {"UPPER(@x)", FE_AT_NOT_ALLOWED, "UPPER() : param 1"},
        {"FREAD(1, @5, 2)", FE_ARG_TYPE, "FREAD() : param 2"},
        {"TERMNAME()", FE_NOT_AVAILABLE, "TERMNAME"},
        // a reference argument is tried before it is compiled: still one report
        {"ALEN(n[TERMNAME()])", FE_NOT_AVAILABLE, "TERMNAME"},
        {"ALEN(n[TERMNAME()] + 1)", FE_NOT_AVAILABLE, "TERMNAME"},
    };
    for (const Case& c : cases) {
        start(c.text);
        unit_of();
        ASSERT_EQ(g_reports.size(), 1u) << c.text;
        EXPECT_EQ(g_reports[0].code, c.code) << c.text;
        EXPECT_EQ(g_reports[0].text, c.message_text) << c.text;
    }
    // SUBSTR with one argument passes: the last upper-case position before "[" may be left out
    start("SUBSTR('abc')");
    EXPECT_EQ(unit_of(), 0);
    EXPECT_TRUE(g_reports.empty());
    // a discarded result of a function marked for it
    start("UPPER('a')");
    init_unit_builder(emit_builder(), unit, sizeof unit, true);   // the statement's own unit
    EXPECT_EQ(compile_func_call('D'), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].code, FE_RESULT_DISCARDED);
}

TEST_F(ReportFixture, ExpectedTypes) {
    struct Case {
        const char* text;
        char expected;
        int result;
        int warning;   // 0: none
    };
    const Case cases[] = {
        {"1 < 2", 'L', 0, 0},     {"x", 'L', 0, 0},          {"'a'", 'L', 0, FE_DIFFERENT_TYPE},
        {"1 + 2", 'N', 0, 0},     {"'a'", 'N', FE_TYPE_MISMATCH, 0},
        {"1 < 2", 'N', 0, 0},     // a numeric expression stops before the comparison
        {"'a' + 'b'", 'C', 0, 0}, {"1", 'C', FE_TYPE_MISMATCH, 0}, {"1 < 2", 'C', FE_TYPE_MISMATCH, 0},
        {"x < 2", 'C', FE_COMPARE_MISMATCH, 0}, {"x .AND. y", 'C', FE_LOGICAL_MISMATCH, 0},
        {"!x", 'C', FE_LOGICAL_MISMATCH, 0}, {"1", 'Q', FE_BAD_EXPECTED_TYPE, 0},
    };
    for (const Case& c : cases) {
        start(c.text);
        EXPECT_EQ(unit_of(c.expected), c.result) << c.text << " " << c.expected;
        if (c.warning) {
            ASSERT_EQ(g_reports.size(), 1u) << c.text;
            EXPECT_EQ(g_reports[0].code, c.warning);
        } else {
            EXPECT_TRUE(g_reports.empty()) << c.text;
        }
    }
    start("'a' + 1");
    char t = 'A';
    EXPECT_EQ(unit_of(t), FE_TYPE_MISMATCH);
    start("UPPER(x) + 'b'");
    CompileRequest req;
    req.buffer = unit;
    req.size = sizeof unit;
    EXPECT_EQ(compile_unit(req), 0);
    EXPECT_EQ(req.expected, 'C');
}

TEST_F(ReportFixture, KeptTextAndNestedUnits) {
    start("UPPER( 'a' )+x  ,next");
    std::uint32_t size = 0;
    ASSERT_EQ(unit_of('A', true, &size), 0);
    UnitHeader h;
    unit_header_read(unit, h);
    ASSERT_GT(h.text_length, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(unit + kUnitHeaderSize + h.text_offset), "UPPER ( 'a' ) + X");
    EXPECT_EQ(current_token().type, ',');
    // an argument tried as a reference and compiled as an expression keeps its text once
    start("ALEN(x := a[2]) + ALEN(b)  ,next");
    ASSERT_EQ(unit_of('A', true, &size), 0);
    unit_header_read(unit, h);
    EXPECT_STREQ(reinterpret_cast<const char*>(unit + kUnitHeaderSize + h.text_offset),
                 "ALEN ( X := A [ 2 ] ) + ALEN ( B )");
    EXPECT_EQ(current_token().type, ',');

    // IIF with "?" and ":" compiles the same as with two commas
    start("IIF(x, 1, 2)");
    std::uint32_t a = 0, b = 0;
    ASSERT_EQ(unit_of('A', false, &a), 0);
    std::vector<std::uint8_t> first(unit, unit + a);
    start("IIF(x ? 1 : 2)");
    ASSERT_EQ(unit_of('A', false, &b), 0);
    EXPECT_EQ(first, std::vector<std::uint8_t>(unit, unit + b));

    // a code block inside an argument list inside an array literal leaves the outer unit intact
    start("{UPPER(EVAL({|a| a + 'x'}, 'y')), 2}");
    ASSERT_EQ(unit_of('A', false, &size), 0);
    EXPECT_TRUE(unit_is_valid(unit, size));
    std::vector<std::string> calls;
    for (auto& in : disassemble(unit))
        if (in.op == OP_CALL) calls.push_back(call_name(in));
    const std::vector<std::string> want = {"CREAT_TMPARR", "KXSTCODEB", "EVAL", "UPPER", "APPEND_TMPARR", "TORPN_TMPARR"};
    EXPECT_EQ(calls, want);
}

TEST_F(ReportFixture, StringUnits) {
    // the text is pushed by address (the pass rewrite); a text with "&" is expanded first
    struct Case {
        const char* text;
        std::vector<std::uint8_t> ops;
    };
    const Case cases[] = {{"'abc'", {OP_PUSHD}},
                          {"\"a&b\"", {OP_LDCX, OP_CALL, OP_DROP, OP_TOSTK}},
                          {"{{a&b}}", {OP_PUSHD}}};
    for (const Case& c : cases) {
        start(c.text);
        std::uint32_t size = 0;
        ASSERT_EQ(compile_string_unit(unit, sizeof unit, &size, false, true), 0) << c.text;
        std::vector<std::uint8_t> ops;
        for (auto& in : disassemble(unit)) ops.push_back(in.op);
        EXPECT_EQ(ops, c.ops) << c.text;
    }
    start("x");
    std::uint32_t size = 0;
    EXPECT_EQ(compile_string_unit(unit, sizeof unit, &size, false, false), FE_SYNTAX);
    EXPECT_EQ(size, 0u);
}

}  // namespace
}  // namespace vok

namespace vok {
namespace {

// Random texts of constants and operators are compiled and run: each gives a value, a
// front-end error or a run-time error, and the value stack is left as it was.
TEST_F(ExprFixture, FuzzEvaluation) {
    static const char* const pieces[] = {"1", "0", "2.5", "65535", "40000", "'ab'", "''", ".T.", ".F.",
                                         "+", "-", "*", "/", "%", "^", "=", "==", "<", ">", "#", "$",
                                         ".AND.", ".OR.", "!", "(", ")", "IIF(", ",", "?", ":", "LEN(",
                                         "UPPER(", "SUBSTR(", "SPACE(", " "};
    std::mt19937 rng(777);
    int values = 0;
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        int n = 1 + static_cast<int>(rng() % 9);
        for (int i = 0; i < n; ++i) text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
        int depth = rpn_depth();
        std::string r = eval(text);
        if (r.rfind("RT ", 0) == 0) {
            // a run-time error ends a program; start the machine afresh
            rpn_init();
            vstack_reset();
            continue;
        }
        EXPECT_NE(r, "DEPTH") << text;
        EXPECT_EQ(rpn_depth(), depth) << text;
        if (r.rfind("ERR ", 0) != 0) ++values;
    }
    EXPECT_GT(values, 100);
}

TEST_F(ExprFixture, LongChainsOfPrefixes) {
    EXPECT_EQ(compile_error(std::string(5000, '!') + "x"), 6200);
    EXPECT_EQ(eval(std::string(10, '!') + ".T."), "L:T");
    std::string minus;
    for (int i = 0; i < 3001; ++i) minus += "- ";
    EXPECT_EQ(eval(minus + "1"), "D:-1");
}

}  // namespace
}  // namespace vok
