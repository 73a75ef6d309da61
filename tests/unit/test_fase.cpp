// Procedure levels and scopes: PRIVATE hiding and restoring, PUBLIC and STATIC outliving
// their procedure, LOCALs under decorated names, parameters by value and by reference,
// results, and the capacity errors.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/module_writer.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

struct Scopes : ::testing::Test {
    test::CoreFixture core;
    std::deque<std::vector<std::uint8_t>> ops;
    std::deque<std::vector<VWord>> lists;

    void SetUp() override { run_state.cur_proc_name = "MAIN"; }
    void TearDown() override {
        while (levels.fase_depth > 0) close_fase();
        run_state.cur_proc_name = "VOKRUN";
    }

    const std::uint8_t* ref(const std::string& name) {
        auto& o = ops.emplace_back(5, 0);
        o[0] = OK_NAME;
        wr32(o.data() + 1, sym_intern(name.c_str()));
        return o.data();
    }
    const std::uint8_t* elem(const std::string& name, std::uint32_t dim_less_one) {
        auto& o = ops.emplace_back(10, 0);
        o[0] = OK_ELEMENT;
        wr32(o.data() + 1, sym_intern(name.c_str()));
        o[5] = 1;
        wr32(o.data() + 6, dim_less_one);
        return o.data();
    }
    const std::uint8_t* i16(std::uint16_t v) {
        auto& o = ops.emplace_back(3, 0);
        o[0] = OK_INT16;
        wr16(o.data() + 1, v);
        return o.data();
    }
    const std::uint8_t* text(const std::string& s) {
        auto& o = ops.emplace_back(s.size() + 2, 0);
        o[0] = OK_TEXTZ;
        std::memcpy(o.data() + 1, s.data(), s.size());
        return o.data();
    }
    const std::uint8_t* kind_only(std::uint8_t k) {
        auto& o = ops.emplace_back(1, k);
        return o.data();
    }
    static VWord w(const void* p) { return reinterpret_cast<VWord>(p); }

    // Opens a level for `name` with typed operands as its arguments.
    void enter(const char* name, std::vector<const std::uint8_t*> args = {}) {
        auto& l = lists.emplace_back();
        l.push_back(args.size());
        for (auto* a : args) l.push_back(w(a));
        open_fase(name, l.data());
    }
    // Opens a level whose one argument is an immediate integer, as a call's pushed integer.
    void enter_imm(const char* name, std::int32_t v) {
        auto& l = lists.emplace_back();
        l.push_back(1 | (1u << 8));
        l.push_back(word_from_imm32(static_cast<std::uint32_t>(v)));
        open_fase(name, l.data());
    }
    // Leaves the level and takes its result off the stack.
    void leave() {
        close_fase();
        pop_kxrpn();
    }
    // A declaration routine with (reference, initialiser) pairs.
    void declare(Routine r, std::vector<const std::uint8_t*> refs, std::vector<VWord> inits = {}) {
        std::vector<VWord> a{static_cast<VWord>(refs.size() * 2)};
        for (std::size_t i = 0; i < refs.size(); ++i) {
            a.push_back(w(refs[i]));
            a.push_back(i < inits.size() ? inits[i] : kNoArg);
        }
        call_routine(r, a.data(), static_cast<int>(a.size()));
    }
    void params(Routine r, std::vector<const std::uint8_t*> names) {
        std::vector<VWord> a{static_cast<VWord>(names.size())};
        for (auto* n : names) a.push_back(w(n));
        call_routine(r, a.data(), static_cast<int>(a.size()));
    }

    bool defined(const std::string& name) { return cell_find(ref(name)); }
    VarCell* cell(const std::string& name) {
        EXPECT_TRUE(cell_find(ref(name))) << name;
        return operand_state.value_acc.cell;
    }
    void set(const std::string& name, std::uint16_t v) { cell_make(ref(name), OK_INT16, 2)->u16 = v; }
    int get(const std::string& name) {
        VarCell* c = cell(name);
        if (!c) return -1;
        if (c->kind == OK_INT16) return c->u16;
        if (c->kind == OK_DOUBLE) return static_cast<int>(c->dbl);
        return -100 - c->kind;   // some other kind: never a test's expected value
    }
};

TEST_F(Scopes, ClosingWithNoLevelOpenKeepsTheName) {
    close_fase();
    EXPECT_STREQ(run_state.cur_proc_name, "MAIN");
    EXPECT_EQ(levels.fase_depth, 0);
    EXPECT_EQ(rpn_depth(), 1);
    pop_kxrpn();
}

TEST_F(Scopes, LevelsAndProcedureNames) {
    EXPECT_EQ(levels.fase_depth, 0);
    enter("P1");
    enter("P2");
    EXPECT_EQ(levels.fase_depth, 2);
    EXPECT_STREQ(run_state.cur_proc_name, "P2");
    EXPECT_STREQ(proc_name_at(0), "MAIN");
    EXPECT_STREQ(proc_name_at(1), "P1");
    EXPECT_STREQ(proc_name_at(2), "P2");
    leave();
    EXPECT_STREQ(run_state.cur_proc_name, "P1");
    leave();
    EXPECT_STREQ(run_state.cur_proc_name, "MAIN");
}

TEST_F(Scopes, ThirtyLevelsAndNoMore) {
    for (int i = 0; i < 30; ++i) enter("DEEP");
    EXPECT_EQ(levels.fase_depth, 30);
    auto e = test::catch_vok_error([&] { enter("DEEP"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "Phase Overflow");
    EXPECT_EQ(levels.fase_depth, 30);
}

TEST_F(Scopes, NoReturnLeavesFalseAndReturnLeavesItsValue) {
    enter("P");
    close_fase();
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->type, VT_LOG);
    EXPECT_EQ(top_kxrpn()->v.log, 0);
    pop_kxrpn();

    // RETURN of a LOCAL text: the result owns its copy, so it survives the level.
    enter("P");
    declare(rtn_CMD_LOCAL, {ref("T")});
    var_store_text(reinterpret_cast<const std::uint8_t*>("hello"), ref("@P:T"), 5);
    const VWord rv[1] = {w(ref("@P:T"))};
    call_routine(rtn_KLR_RETURN, rv, 1);
    close_fase();
    ASSERT_EQ(rpn_depth(), 1);
    ValueRecord* r = top_kxrpn();
    ASSERT_EQ(r->type, VT_CHR);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->ptr), r->length), "hello");
    EXPECT_FALSE(defined("@P:T"));
    pop_kxrpn();

    enter("P");
    const VWord none[1] = {0};
    call_routine(rtn_uRETU, none, 1);   // RETURN without a value
    close_fase();
    EXPECT_EQ(rpn_depth(), 1);
    pop_kxrpn();
    enter("P");
    const VWord nil[2] = {1, w(kind_only(OK_NIL))};
    call_routine(rtn_uRETU, nil, 2);
    close_fase();
    EXPECT_EQ(top_kxrpn()->type, VT_NIL);
    pop_kxrpn();
    enter("P");
    const VWord imm[2] = {1 | (1 << 8), 300};
    call_routine(rtn_uRETU, imm, 2);
    close_fase();
    EXPECT_EQ(top_kxrpn()->v.i16, 300);
    pop_kxrpn();
}

TEST_F(Scopes, PrivateHidesAndRestores) {
    enter("MAINP");
    set("X", 5);
    enter("CALLEE");
    declare(rtn_CMD_PRIVATE, {ref("X")});
    EXPECT_EQ(cell("X")->kind, OK_NIL);   // the callee's own X
    set("X", 9);
    leave();
    EXPECT_EQ(get("X"), 5);               // the caller's X is back
    EXPECT_EQ(private_saves_live(), 0);
}

TEST_F(Scopes, PrivateOfAnUnknownNameStaysUndefined) {
    enter("P");
    declare(rtn_CMD_PRIVATE, {ref("NEVERSEEN")});
    EXPECT_FALSE(defined("NEVERSEEN"));
    set("NEVERSEEN", 1);                  // assigned: a variable of this level
    leave();
    EXPECT_FALSE(defined("NEVERSEEN"));
}

TEST_F(Scopes, PrivateTwiceAtOneLevelKeepsTheValue) {
    enter("P");
    set("Y", 3);
    declare(rtn_CMD_PRIVATE, {ref("Y")});   // already this level's: nothing hidden
    EXPECT_EQ(get("Y"), 3);
    EXPECT_EQ(private_saves_live(), 0);
    leave();
}

TEST_F(Scopes, PublicSeenInCallerAndOutlivingTheProcedure) {
    enter("MAINP");
    enter("CALLEE");
    declare(rtn_CMD_PUBLIC, {ref("PUB")});
    VarCell* c = cell("PUB");
    EXPECT_EQ(c->kind, OK_LOGICAL);        // the new-variable default, .F.
    EXPECT_EQ(c->bytes[0], 0);
    set("PUB", 42);
    leave();
    EXPECT_EQ(get("PUB"), 42);
    enter("OTHER");
    EXPECT_EQ(get("PUB"), 42);             // seen in a callee as well
    leave();
}

TEST_F(Scopes, PublicDeclaredWhileAPrivateIsHidden) {
    enter("MAINP");
    set("Z", 1);
    enter("CALLEE");
    declare(rtn_CMD_PRIVATE, {ref("Z")});
    set("Z", 2);
    declare(rtn_CMD_PUBLIC, {ref("Z")});   // the private Z becomes public
    leave();
    EXPECT_EQ(get("Z"), 2);                // the public variable stays, the hidden one went
}

TEST_F(Scopes, LocalsUnderDecoratedNames) {
    enter("PROCA");
    declare(rtn_CMD_LOCAL, {ref("L1")});
    EXPECT_FALSE(defined("L1"));
    EXPECT_EQ(cell("@PROCA:L1")->kind, OK_NIL);
    set("@PROCA:L1", 7);
    // A recursive activation shares the LOCALs of the outer one.
    enter("PROCA");
    declare(rtn_CMD_LOCAL, {ref("L1")});
    EXPECT_EQ(cell("@PROCA:L1")->kind, OK_NIL);
    set("@PROCA:L1", 8);
    leave();
    EXPECT_EQ(get("@PROCA:L1"), 8);
    // Another procedure's LOCAL of the same name is another variable.
    enter("PROCB");
    declare(rtn_CMD_LOCAL, {ref("L1")});
    set("@PROCB:L1", 1);
    leave();
    EXPECT_FALSE(defined("@PROCB:L1"));
    EXPECT_EQ(get("@PROCA:L1"), 8);
    leave();
    EXPECT_FALSE(defined("@PROCA:L1"));
}

TEST_F(Scopes, LongDecoratedNamesAreCut) {
    const std::string proc(60, 'P');
    enter(proc.c_str());
    declare(rtn_CMD_LOCAL, {ref("LONGNAME")});
    const std::string full = "@" + proc + ":" + "LONGNAME";
    EXPECT_TRUE(defined(full.substr(0, kMaxNameLen)));
    leave();
}

TEST_F(Scopes, StaticKeptAcrossCallsAndInitialisedOnce) {
    test::PcodeAsm a;
    a.op(OP_LDI).imm32(10);
    a.op(OP_RET);
    std::uint8_t* init = a.finish();
    enter("MAINP");   // level 1, whose end would end the STATIC too
    for (int call = 0; call < 3; ++call) {
        enter("COUNTER");
        declare(rtn_CMD_STATIC, {ref("N")}, {w(init)});
        set("#COUNTER:N", static_cast<std::uint16_t>(get("#COUNTER:N") + 1));
        leave();
    }
    EXPECT_EQ(get("#COUNTER:N"), 13);   // 10, then one per call
    EXPECT_EQ(rpn_depth(), 0);
}

TEST_F(Scopes, InitialisersAssignTheirValue) {
    test::PcodeAsm a;
    a.op(OP_LDI).imm32(77);
    a.op(OP_RET);
    std::uint8_t* init = a.finish();
    enter("P");
    declare(rtn_CMD_PRIVATE, {ref("PI"), ref("PJ")}, {w(init), kNoArg});
    EXPECT_EQ(get("PI"), 77);
    EXPECT_FALSE(defined("PJ"));
    declare(rtn_CMD_LOCAL, {ref("LI")}, {w(init)});
    EXPECT_EQ(get("@P:LI"), 77);
    EXPECT_EQ(rpn_depth(), 0);
    leave();
}

// An initialiser with a pool of its own names its variables by their place in its name
// pool: they are bound to the store's names before it runs. With a constants-bound byte of
// its own that happens once, in the unit; one compiled inside a procedure may carry none
// (its header names the pool offset of its first operand), and is then bound anew on every
// run without being changed.
TEST_F(Scopes, InitialisersReadTheVariablesTheyName) {
    for (const bool own_byte : {true, false}) {
        enter("P");
        set("AAA", 1);   // the first name: its handle is what an unbound first name would read
        set("BBB", 2);
        test::PcodeAsm a;
        a.ld(OP_LDV, OK_NAME, "BBB");
        a.op(OP_RET);
        std::uint8_t* init = a.finish();
        if (!own_byte) wr32(init + 5, 1);   // the operand behind the builder's own byte
        const std::vector<std::uint8_t> before(init, init + 69 + rd32(init + 25));
        for (const std::uint16_t v : {2, 5}) {
            set("BBB", v);
            declare(rtn_CMD_PRIVATE, {ref("PV")}, {w(init)});
            EXPECT_EQ(get("PV"), v) << own_byte;
        }
        set("BBB", 3);
        declare(rtn_CMD_LOCAL, {ref("LV")}, {w(init)});
        EXPECT_EQ(get("@P:LV"), 3) << own_byte;
        if (!own_byte) {
            EXPECT_EQ(std::vector<std::uint8_t>(init, init + before.size()), before);
        }
        EXPECT_EQ(wslot_live(), 0);
        EXPECT_EQ(rpn_depth(), 0);
        leave();
    }
}

TEST_F(Scopes, ParametersByValue) {
    enter("MAINP");
    set("A", 100);   // hidden by the parameter of the same name
    enter("CALLEE", {i16(1), text("two"), kind_only(OK_NIL)});
    const VWord pc[1] = {0};
    call_routine(rtn_PCOUNT, pc, 1);
    EXPECT_EQ(top_kxrpn()->v.i16, 3);
    pop_kxrpn();
    params(rtn_CMD_PARAM, {ref("A"), ref("B"), ref("C"), ref("D")});
    EXPECT_EQ(get("A"), 1);
    VarCell* b = cell("B");
    ASSERT_EQ(b->kind, OK_TEXTZ);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell_data(b)), b->length), "two");
    EXPECT_EQ(cell("C")->kind, OK_NIL);
    EXPECT_FALSE(defined("D"));            // beyond the arguments: undefined until assigned
    leave();
    EXPECT_EQ(get("A"), 100);
    EXPECT_FALSE(defined("B"));
}

TEST_F(Scopes, CodeBlockParametersArriveLastFirst) {
    enter("BLOCK", {i16(1), i16(2)});
    params(rtn_PRM_CODEB, {ref("Q2"), ref("Q1")});
    EXPECT_EQ(get("Q1"), 1);
    EXPECT_EQ(get("Q2"), 2);
    leave();
}

TEST_F(Scopes, ParameterByReference) {
    enter("MAINP");
    set("V", 1);
    set("P", 50);                          // an outer variable named like the parameter
    enter("CALLEE", {ref("V")});
    params(rtn_CMD_PARAM, {ref("P")});
    EXPECT_EQ(get("P"), 1);
    set("P", 2);                           // assigns through to the caller's V
    EXPECT_EQ(ref_aliases_live(), 1);
    leave();
    EXPECT_EQ(get("V"), 2);
    EXPECT_EQ(get("P"), 50);               // the parameter name is detached; P is back
    EXPECT_EQ(ref_aliases_live(), 0);
}

TEST_F(Scopes, ParameterKindsThatCannotBeBound) {
    enter("CALLEE", {kind_only(OK_NULL)});
    auto e = test::catch_vok_error([&] { params(rtn_CMD_PARAM, {ref("A")}); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 4);
}

TEST_F(Scopes, DescriptorsClaimingMoreThanWasPassed) {
    // 255 names claimed, two passed: the rest of the gate's window is zero words.
    enter("P", {i16(1)});
    const VWord p[3] = {255, w(ref("D1")), w(ref("D2"))};
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_PARAM, p, 3), 4);
    const VWord d[3] = {254, w(ref("D3")), kNoArg};
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_PRIVATE, d, 3), 4);
    // A level opened with such a descriptor counts what the gate can hand over.
    std::vector<VWord> list(1, 255);
    open_fase("Q", list.data());
    EXPECT_LE(fase_argc(), 89u);
    close_fase();
    pop_kxrpn();
}

TEST_F(Scopes, TooManyPrivates) {
    enter("MAINP");
    for (int i = 0; i < 171; ++i) set("PV" + std::to_string(i), 1);
    enter("CALLEE");
    for (int i = 0; i < 170; ++i) declare(rtn_CMD_PRIVATE, {ref("PV" + std::to_string(i))});
    EXPECT_EQ(private_saves_live(), 170);
    EXPECT_VOK_ERROR(declare(rtn_CMD_PRIVATE, {ref("PV170")}), 48);
}

TEST_F(Scopes, TooManyByReferenceParameters) {
    enter("MAINP");
    std::vector<const std::uint8_t*> args;
    for (int i = 0; i < 26; ++i) {
        set("RV" + std::to_string(i), 1);
        args.push_back(ref("RV" + std::to_string(i)));
    }
    enter("CALLEE", args);
    std::vector<const std::uint8_t*> names;
    for (int i = 0; i < 25; ++i) names.push_back(ref("RP" + std::to_string(i)));
    params(rtn_CMD_PARAM, names);
    EXPECT_EQ(ref_aliases_live(), 25);
    names.push_back(ref("RP25"));
    EXPECT_VOK_ERROR(params(rtn_CMD_PARAM, names), 50);
}

TEST_F(Scopes, WipeVar) {
    enter("P");
    set("W1", 1);
    const VWord one[2] = {1, w(text("w1"))};
    call_routine(rtn_WIPEVAR, one, 2);
    EXPECT_EQ(top_kxrpn()->type, VT_LOG);
    pop_kxrpn();
    EXPECT_EQ(sym_find_text("W1"), kNoSym);
    const VWord two[3] = {2, w(text("a")), w(text("b"))};
    EXPECT_VOK_ERROR(call_routine(rtn_WIPEVAR, two, 3), 5);
    // A name saved by PRIVATE is left alone.
    set("W2", 1);
    enter("Q");
    declare(rtn_CMD_PRIVATE, {ref("W2")});
    const VWord w2[2] = {1, w(text("W2"))};
    call_routine(rtn_WIPEVAR, w2, 2);
    pop_kxrpn();
    EXPECT_NE(sym_find_text("W2"), kNoSym);
    leave();
    EXPECT_EQ(get("W2"), 1);
}

TEST_F(Scopes, AliasesAreKnownAndLeftAloneByWipeVar) {
    enter("MAINP");
    set("AV", 1);
    enter("CALLEE", {ref("AV")});
    params(rtn_CMD_PARAM, {ref("AP")});
    EXPECT_TRUE(var_is_ref_alias(sym_find_text("AP")));
    EXPECT_FALSE(var_is_ref_alias(sym_find_text("AV")));
    const VWord w1[2] = {1, w(text("AP"))};
    call_routine(rtn_WIPEVAR, w1, 2);
    pop_kxrpn();
    EXPECT_NE(sym_find_text("AP"), kNoSym);
    leave();
    EXPECT_FALSE(var_is_ref_alias(sym_find_text("AP")));
    EXPECT_EQ(get("AV"), 1);
}

TEST_F(Scopes, ClearMemoryForgetsTheSaves) {
    enter("MAINP");
    set("CM", 1);
    enter("CALLEE");
    declare(rtn_CMD_PRIVATE, {ref("CM")});
    vars_clear();
    fase_forget_saves();
    declare(rtn_CMD_PUBLIC, {ref("OTHER")});   // may take the freed slot
    set("OTHER", 5);
    leave();
    EXPECT_FALSE(defined("CM"));
    EXPECT_EQ(get("OTHER"), 5);
}

TEST_F(Scopes, AFreedHiddenVariableIsNotBroughtBack) {
    enter("MAINP");
    set("FH", 1);
    enter("CALLEE");
    declare(rtn_CMD_PRIVATE, {ref("FH")});
    vars_clear();      // as CLEAR MEMORY would, before the saves are forgotten
    declare(rtn_CMD_PUBLIC, {ref("TAKER")});   // the freed slot goes to another name
    set("TAKER", 7);
    leave();
    EXPECT_EQ(get("TAKER"), 7);
    EXPECT_FALSE(defined("FH")) << "the name must not point at a freed slot";
}

TEST_F(Scopes, ClearMemoryEmptiesBothSaveStacks) {
    enter("MAINP");
    set("CS", 1);
    set("CV", 2);
    enter("CALLEE", {ref("CV")});
    params(rtn_CMD_PARAM, {ref("CP")});
    declare(rtn_CMD_PRIVATE, {ref("CS")});
    ASSERT_EQ(private_saves_live(), 1);
    ASSERT_EQ(ref_aliases_live(), 1);
    vars_clear();
    EXPECT_EQ(private_saves_live(), 0);
    EXPECT_EQ(ref_aliases_live(), 0);
    leave();
    EXPECT_FALSE(defined("CS"));
    EXPECT_FALSE(defined("CV"));
}

TEST_F(Scopes, ReleasingAByReferenceParameterKeepsTheCallersVariable) {
    enter("MAINP");
    set("RV", 4);
    enter("CALLEE", {ref("RV")});
    params(rtn_CMD_PARAM, {ref("RP")});
    var_release(ref("RP"));
    EXPECT_FALSE(defined("RP"));
    EXPECT_EQ(get("RV"), 4);
    set("RP", 9);   // a new variable of the callee's own
    EXPECT_EQ(get("RV"), 4);
    leave();
    EXPECT_EQ(get("RV"), 4);
    EXPECT_FALSE(defined("RP"));
    // RELEASE of the shared variable itself: neither name reaches the freed slot any more
    // (a later variable may take it).
    enter("CALLEE", {ref("RV")});
    params(rtn_CMD_PARAM, {ref("RP")});
    var_release(ref("RV"));
    EXPECT_FALSE(defined("RV"));
    EXPECT_FALSE(defined("RP"));
    set("RP", 4);   // a variable of the callee's own, which ends with it
    leave();
    EXPECT_FALSE(defined("RV"));
    EXPECT_FALSE(defined("RP"));
}

// RELEASE of a by-reference parameter that holds a variable of its own (PRIVATE hid the
// shared one, PUBLIC made the new one outlive the level) frees that variable: only the
// caller's shared variable is merely let go of. Otherwise each call would keep a public
// slot that no name reaches until the slots run out.
TEST_F(Scopes, ReleasingAByReferenceParametersOwnVariableFreesIt) {
    vars_init(64);
    enter("MAINP");
    set("OX", 4);
    for (int call = 0; call < 100; ++call) {
        enter("CALLEE", {ref("OX")});
        params(rtn_CMD_PARAM, {ref("OP")});
        declare(rtn_CMD_PRIVATE, {ref("OP")});
        declare(rtn_CMD_PUBLIC, {ref("OP")});
        const std::int32_t own = sym_slot_offset(sym_find_text("OP"));
        var_release(ref("OP"));
        ASSERT_EQ(slot_at(own)->level, kFreeLevel) << "call " << call;
        leave();
        ASSERT_EQ(get("OX"), 4);
    }
    EXPECT_FALSE(defined("OP"));
    leave();
}

// Whatever a closing level made is freed, also slots that no name reaches any more.
TEST_F(Scopes, NoSlotOfAClosedLevelOutlivesIt) {
    enter("MAINP");
    set("LV", 1);
    enter("CALLEE", {ref("LV")});
    set("WIPED", 1);
    const std::int32_t wiped = sym_slot_offset(sym_find_text("WIPED"));
    const VWord wv[2] = {1, w(text("WIPED"))};
    call_routine(rtn_WIPEVAR, wv, 2);
    pop_kxrpn();
    params(rtn_CMD_PARAM, {ref("LP")});
    var_release(ref("LP"));
    set("LP", 2);
    const std::int32_t own = sym_slot_offset(sym_find_text("LP"));
    set("PLAIN", 3);
    const std::int32_t plain = sym_slot_offset(sym_find_text("PLAIN"));
    leave();
    for (std::int32_t off : {wiped, own, plain}) {
        ASSERT_NE(slot_at(off), nullptr) << off;
        EXPECT_EQ(slot_at(off)->level, kFreeLevel) << off;
    }
    EXPECT_EQ(get("LV"), 1);
}

// PRIVATE of a by-reference parameter hides the shared variable for the rest of the
// procedure; when the level closes the parameter name lets go of the caller's variable and
// gets back what it named before the call, and the caller's variable stays its own.
TEST_F(Scopes, PrivateOfAByReferenceParameterEndsWithTheLevel) {
    struct Case {
        bool own_outer;   // the parameter name had a variable of its own before the call
    } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        enter("MAINP");
        set("PX", 1);
        if (c.own_outer) set("PP", 5);
        enter("CALLEE", {ref("PX")});
        params(rtn_CMD_PARAM, {ref("PP")});
        declare(rtn_CMD_PRIVATE, {ref("PP")});
        set("PP", 9);
        EXPECT_EQ(get("PX"), 1);
        leave();
        EXPECT_EQ(get("PX"), 1);
        if (c.own_outer) {
            EXPECT_EQ(get("PP"), 5);
        } else {
            EXPECT_FALSE(defined("PP"));
        }
        set("PX", 2);   // the two names no longer share a variable
        if (c.own_outer) {
            EXPECT_EQ(get("PP"), 5);
        }
        EXPECT_EQ(private_saves_live(), 0);
        leave();
    }
}

// In a deeper level, PRIVATE of a name that is a by-reference parameter of an outer level
// gives the shared variable back when the deeper level closes.
TEST_F(Scopes, PrivateInADeeperLevelGivesTheSharedVariableBack) {
    enter("MAINP");
    set("DX", 1);
    enter("CALLEE", {ref("DX")});
    params(rtn_CMD_PARAM, {ref("DP")});
    enter("INNER");
    declare(rtn_CMD_PRIVATE, {ref("DP")});
    set("DP", 7);
    leave();
    set("DP", 3);   // through the parameter again
    leave();
    EXPECT_EQ(get("DX"), 3);
    EXPECT_FALSE(defined("DP"));
    leave();
}

// A PRIVATE of a by-reference parameter remembers the caller's variable; when the caller's
// variable is released meanwhile and its slot goes to another variable, closing the level
// must not make the parameter name that other variable.
TEST_F(Scopes, AReleasedSharedVariableIsNotBroughtBackInAnotherVariablesSlot) {
    vars_init(64);
    // Every slot handed out once: new slots are freed ones from here on.
    for (int i = 0; i < 64; ++i) {
        set("FILL", 1);
        var_release(ref("FILL"));
    }
    enter("MAINP");
    set("SX", 1);
    const std::int32_t shared = sym_slot_offset(sym_find_text("SX"));
    enter("CALLEE", {ref("SX")});
    params(rtn_CMD_PARAM, {ref("SP")});
    enter("INNER");
    declare(rtn_CMD_PRIVATE, {ref("SP")});
    var_release(ref("SX"));
    // Public variables until one of them takes the freed slot.
    std::string taker;
    for (int i = 0; i < 64 && taker.empty(); ++i) {
        const std::string n = "PF" + std::to_string(i);
        declare(rtn_CMD_PUBLIC, {ref(n)});
        if (sym_slot_offset(sym_find_text(n.c_str())) == shared) taker = n;
    }
    ASSERT_FALSE(taker.empty());
    set(taker, 42);
    leave();
    EXPECT_FALSE(defined("SP")) << "the parameter name reaches another variable";
    EXPECT_EQ(get(taker), 42);
    leave();
    leave();
}

// Closing a level costs what the level made, whatever else the store holds: many PUBLIC
// variables, and a slot area handed out once over, so that new slots are freed ones.
TEST_F(Scopes, ClosingALevelCostsWhatItMade) {
    for (int publics : {0, 900}) {
        vars_init(1000);
        enter("MAINP");
        for (int i = 0; i < publics; ++i) declare(rtn_CMD_PUBLIC, {ref("PB" + std::to_string(i))});
        set("KEPT", 1);
        const std::uint64_t before = vars_visits();
        constexpr int kCalls = 600;
        for (int call = 0; call < kCalls; ++call) {
            enter("F", {i16(static_cast<std::uint16_t>(call))});
            params(rtn_CMD_PARAM, {ref("N")});
            declare(rtn_CMD_LOCAL, {ref("L")});
            set("@F:L", 2);
            leave();
        }
        EXPECT_LE((vars_visits() - before) / kCalls, 8u) << publics << " public variables";
        EXPECT_EQ(get("KEPT"), 1);
        EXPECT_FALSE(defined("N"));
        EXPECT_FALSE(defined("@F:L"));
        leave();
    }
}

// A parameter given a value of each kind inside the callee ends with its level, the storage
// of its text with it: after many calls a text of pool length still gets a pool block, and
// the caller's variable of the same name is back each time.
TEST_F(Scopes, AParametersVariableEndsWithItsStorage) {
    struct Case {
        const char* what;
        std::int32_t length;       // a text of this length, else a number
        std::uint8_t storage;
    } cases[] = {{"number", -1, kStoreInline}, {"short text", 6, kStoreInline},
                 {"pool text", 60, kStorePool}, {"heap text", 300, kStoreHeap}};
    for (const Case& c : cases) {
        vars_init(64);
        enter("MAINP");
        set("N", 7);
        for (int call = 0; call < 300; ++call) {
            enter("F", {i16(static_cast<std::uint16_t>(call))});
            params(rtn_CMD_PARAM, {ref("N")});
            ASSERT_EQ(get("N"), call) << c.what;
            if (c.length >= 0) {
                const std::string t(static_cast<std::size_t>(c.length), 't');
                var_store_text(reinterpret_cast<const std::uint8_t*>(t.data()), ref("N"), c.length);
                ASSERT_EQ(cell("N")->storage, c.storage) << c.what << " call " << call;
            }
            leave();
            ASSERT_EQ(get("N"), 7) << c.what << " call " << call;
        }
        EXPECT_EQ(private_saves_live(), 0) << c.what;
        leave();
    }
}

// The store's lists hold what its header says: every live slot on the list of its level
// or held by exactly one open save that made it, every level's list of live slots of that
// level, every row's slot live and the row among the slot's rows, free slots reached by no row.
std::string store_fault() {
    const SlotLinks* links = slot_lists.links;
    std::vector<int> holders(static_cast<std::size_t>(slot_lists.slots_used), 0);
    for (int k = 0; k < level_saves.npriv; ++k) {
        const PrivSave& e = level_saves.priv[k];
        if (e.made >= 0 && e.made < slot_lists.slots_used && links[e.made].prev == kHeldBySave &&
            var_tables.slots[e.made].gen == e.made_gen)
            ++holders[static_cast<std::size_t>(e.made)];
    }
    std::vector<int> listed(static_cast<std::size_t>(slot_lists.slots_used), 0);
    for (int level = 0; level < 256; ++level) {
        int prev = -1;
        for (int i = slot_lists.level_first[level]; i != -1; prev = i, i = links[i].next) {
            if (var_tables.slots[i].level != level) return "slot " + std::to_string(i) + " on another level's list";
            if (links[i].prev != prev) return "slot " + std::to_string(i) + " linked back wrongly";
            ++listed[static_cast<std::size_t>(i)];
        }
    }
    for (int i = 0; i < slot_lists.slots_used; ++i) {
        const bool live = var_tables.slots[i].level != kFreeLevel;
        const bool held = links[i].prev == kHeldBySave;
        const auto u = static_cast<std::size_t>(i);
        if (live && !held && listed[u] != 1) return "live slot " + std::to_string(i) + " not on its list";
        if (live && held && (holders[u] != 1 || listed[u])) return "held slot " + std::to_string(i) + " without one save";
        if (!live && (held || listed[u] || links[i].rows != -1)) return "free slot " + std::to_string(i) + " still tied";
    }
    for (int r = 0; r < var_tables.used_rows; ++r) {
        const std::int32_t off = var_tables.rows[r].slot;
        if (off < 0) continue;
        const int i = off / kSlotStride;
        if (var_tables.slots[i].level == kFreeLevel) return "row " + std::to_string(r) + " on a free slot";
        bool found = false;
        for (int x = links[i].rows; x != -1 && !found; x = var_tables.rows[x].ref_next) found = x == r;
        if (!found) return "row " + std::to_string(r) + " missing from its slot's rows";
    }
    return "";
}

// A parameter bound in one step while the caller's variable of the same name is saved, and
// then whatever the callee does with the name: the store stays consistent at every step, the
// caller's variable comes back unless it was freed, and nothing of the callee's outlives it
// (300 calls in a table of 64 slots would run out otherwise).
TEST_F(Scopes, AHeldParameterAgreesWithTheGeneralSteps) {
    struct Case {
        const char* what;
        int back;   // the caller's N after the call (-1: undefined)
        std::function<void(Scopes&)> act;
    } cases[] = {
        {"nothing", 7, [](Scopes&) {}},
        {"released", 7, [](Scopes& t) { var_release(t.ref("N")); }},
        {"released and set", 7, [](Scopes& t) { var_release(t.ref("N")); t.set("N", 9); }},
        {"public", 9, [](Scopes& t) { t.declare(rtn_CMD_PUBLIC, {t.ref("N")}); t.set("N", 9); }},
        {"freed by level", 7, [](Scopes& t) { var_set_level(t.ref("N"), kFreeLevel); }},
        {"private again", 7, [](Scopes& t) { t.declare(rtn_CMD_PRIVATE, {t.ref("N")}); t.set("N", 9); }},
        {"hidden deeper", 7, [](Scopes& t) {
             t.enter("DEEP");
             t.declare(rtn_CMD_PRIVATE, {t.ref("N")});
             t.set("N", 9);
             t.leave();
         }},
        {"bound deeper", 7, [](Scopes& t) {
             t.enter_imm("DEEP", 3);
             ASSERT_TRUE(fase_bind_first(t.ref("N")));
             t.leave();
         }},
        {"by reference deeper", 7, [](Scopes& t) {
             t.enter("DEEP", {t.ref("N")});
             t.params(rtn_CMD_PARAM, {t.ref("R")});
             t.set("R", 9);
             var_release(t.ref("R"));
             t.leave();
         }},
        {"released deeper", 7, [](Scopes& t) {
             t.enter("DEEP");
             var_release(t.ref("N"));
             t.leave();
         }},
        {"a text", 7, [](Scopes& t) {
             const std::string s(60, 's');
             var_store_text(reinterpret_cast<const std::uint8_t*>(s.data()), t.ref("N"), 60);
         }},
        {"caller's freed", -1, [](Scopes& t) {
             const PrivSave& e = level_saves.priv[level_saves.npriv - 1];
             slot_free(e.slot);
         }},
    };
    for (const Case& c : cases) {
        vars_init(64);
        enter("MAINP");
        set("N", 7);
        for (int call = 0; call < 300; ++call) {
            if (c.back < 0) set("N", 7);
            enter_imm("F", call);
            ASSERT_TRUE(fase_bind_first(ref("N"))) << c.what;
            ASSERT_EQ(get("N"), call) << c.what;
            const std::int32_t made = sym_slot_offset(sym_find_text("N"));
            ASSERT_EQ(slot_lists.links[made / kSlotStride].prev, kHeldBySave) << c.what;
            ASSERT_EQ(store_fault(), "") << c.what << " call " << call;
            c.act(*this);
            ASSERT_EQ(store_fault(), "") << c.what << " call " << call;
            leave();
            ASSERT_EQ(store_fault(), "") << c.what << " call " << call << " after the level";
            if (c.back < 0) ASSERT_FALSE(defined("N")) << c.what;
            else ASSERT_EQ(get("N"), c.back) << c.what << " call " << call;
        }
        EXPECT_EQ(private_saves_live(), 0) << c.what;
        leave();
        EXPECT_EQ(store_fault(), "") << c.what;
    }
}

// The rows of a slot around a held parameter: the caller's variable shared with a
// by-reference parameter (two rows on its slot) hidden and brought back, the parameter's own
// slot shared with a deeper by-reference parameter and the deeper one let go, and a name
// wiped and made again (its deleted row keeps the old slot): the store stays consistent and
// the names read what they should.
TEST_F(Scopes, RowsOfASlotAroundAHeldParameter) {
    vars_init(64);
    enter("MAINP");
    set("N", 7);
    enter("MID", {ref("N")});
    params(rtn_CMD_PARAM, {ref("M")});   // M shares the caller's N
    for (int call = 0; call < 100; ++call) {
        enter_imm("F", call);
        ASSERT_TRUE(fase_bind_first(ref("N")));
        ASSERT_EQ(store_fault(), "") << call;
        ASSERT_EQ(get("N"), call);
        ASSERT_EQ(get("M"), 7);
        enter("DEEP", {ref("N")});
        params(rtn_CMD_PARAM, {ref("R")});   // R shares F's N
        set("R", 9);
        ASSERT_EQ(store_fault(), "") << call;
        leave();
        ASSERT_EQ(get("N"), 9);
        ASSERT_EQ(store_fault(), "") << call;
        leave();
        ASSERT_EQ(store_fault(), "") << call << " after the level";
        ASSERT_EQ(get("N"), 7);
        ASSERT_EQ(get("M"), 7);
    }
    set("M", 8);
    EXPECT_EQ(get("N"), 8);
    leave();
    EXPECT_EQ(get("N"), 8);
    // A name with no save wiped: its row keeps the slot; the name made again gets a new one.
    set("W", 1);
    sym_delete(sym_find_text("W"));
    EXPECT_EQ(store_fault(), "");
    set("W", 2);
    EXPECT_EQ(store_fault(), "");
    for (int call = 0; call < 100; ++call) {
        enter_imm("F", call);
        ASSERT_TRUE(fase_bind_first(ref("W")));
        ASSERT_EQ(get("W"), call);
        leave();
        ASSERT_EQ(store_fault(), "") << call;
        ASSERT_EQ(get("W"), 2);
    }
    leave();
    EXPECT_EQ(store_fault(), "");
}

// Levels left pending with their bindings level after level and then done leave the levels
// and the store exactly as opening and binding each at its call does (the same records, saves,
// slots, free list and values), in a recursion of one name and in one of two names taking
// turns; levels whose bindings are still pending close as the bound ones do, with every name
// back.
TEST_F(Scopes, PendingBindingsAgreeWithBindingAtEachCall) {
    // The store as the test compares it: every row's slot and value, the saves, the free list.
    auto store = [] {
        std::string s;
        for (int r = 0; r < var_tables.used_rows; ++r) {
            const std::int32_t off = var_tables.rows[r].slot;
            s += " r" + std::to_string(r) + ":" + std::to_string(off);
            if (off >= 0) {
                const VarSlot& v = var_tables.slots[off / kSlotStride];
                s += "/" + std::to_string(v.level) + "/" + std::to_string(v.cell.kind) + "/" + std::to_string(v.cell.u16);
            }
        }
        for (int k = 0; k < level_saves.npriv; ++k) {
            const PrivSave& e = level_saves.priv[k];
            s += " save" + std::to_string(e.sym) + "/" + std::to_string(e.slot) + "/" + std::to_string(e.level) + "/" +
                 std::to_string(e.gen) + "/" + std::to_string(e.made) + "/" + std::to_string(e.made_gen);
        }
        s += " free";
        for (int i = slot_lists.free_first; i != -1; i = slot_lists.links[i].next) s += " " + std::to_string(i);
        return s;
    };
    // The open levels: each one's name and arguments, and the running name.
    auto levels_now = [] {
        std::string s = std::to_string(levels.fase_depth) + " " + run_state.cur_proc_name;
        for (int d = 1; d <= levels.fase_depth; ++d) {
            const Fase& f = levels.fase[d];
            s += std::string(" ") + f.proc_name + "/" + std::to_string(f.argc) + "/" +
                 (f.argc ? std::to_string(f.args[1]) : "") + "/" + std::to_string(reinterpret_cast<std::uintptr_t>(f.consts));
        }
        return s;
    };
    // 0: each level opened and its binding made at its call; 1: left pending, then done; 2:
    // left pending, dropped at each close.
    for (const bool two : {false, true}) {
        std::string bound, closed, opened;
        for (const int way : {0, 1, 2}) {
            SCOPED_TRACE(std::string(two ? "two names, way " : "one name, way ") + std::to_string(way));
            vars_init(64);
            enter("MAINP");
            set("N", 7);
            set("M", 8);
            // Freed slots for the bindings to take.
            enter("WARM");
            for (const char* v : {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"}) {
                declare(rtn_CMD_PRIVATE, {ref(v)});
                set(v, 1);
            }
            leave();
            const int depth = 10;
            for (int d = 0; d < depth; ++d) {
                const char* name = two && d % 2 ? "M" : "N";
                const void* consts = &lists;
                if (way == 0) {
                    enter_imm("F", 3 * d);
                    fase_set_consts(consts);
                    ASSERT_TRUE(fase_bind_first(ref(name))) << d;
                } else {
                    auto& l = lists.emplace_back();
                    l.push_back(1 | (1u << 8));
                    l.push_back(word_from_imm32(static_cast<std::uint32_t>(3 * d)));
                    ValueRecord r{};
                    r.kind = OK_VALUE;
                    r.type = VT_NUM;
                    r.subtype = kNumInt;
                    r.v.i16 = static_cast<std::uint16_t>(3 * d);
                    PlainValue v;
                    ASSERT_TRUE(record_value(&r, v));
                    ASSERT_TRUE(fase_bind_pending(sym_find_text(name) / 8, v, "F", l.data(), consts)) << d;
                    EXPECT_EQ(fase_pending_cell(sym_find_text(name) / 8)->u16, 3 * d);
                    EXPECT_EQ(level_depth(), levels.fase_depth + d + 1);
                }
            }
            if (way == 1) {
                fase_publish();
                EXPECT_EQ(pending_binds.n, 0);
            }
            if (way != 2) {
                EXPECT_EQ(store_fault(), "");
                EXPECT_EQ(get(two ? "M" : "N"), 27);
                if (way == 0) {
                    bound = store();
                    opened = levels_now();
                } else {
                    EXPECT_EQ(store(), bound);
                    EXPECT_EQ(levels_now(), opened);
                }
            }
            for (int d = depth; d > 0; --d) {
                if (way == 2) fase_close_pending();
                else leave();
            }
            EXPECT_EQ(pending_binds.n, 0);
            EXPECT_EQ(store_fault(), "");
            EXPECT_EQ(get("N"), 7);
            EXPECT_EQ(get("M"), 8);
            if (way == 0) closed = store();
            else EXPECT_EQ(store(), closed);
            leave();
        }
    }
}

TEST_F(Scopes, PrivateArrays) {
    if (!routine_built(rtn_ALLOC_ARR)) GTEST_SKIP() << "arrays are not built yet";
    enter("P");
    declare(rtn_CMD_PRIVATE, {elem("ARR", 9)});
    EXPECT_TRUE(defined("ARR"));
    EXPECT_EQ(cell("ARR")->kind, OK_NAMETEXT);   // an array cell
    leave();
    EXPECT_FALSE(defined("ARR"));
}

TEST_F(Scopes, CallByNameErrors) {
    const VWord bad[2] = {w(text("nosuch proc"))};
    EXPECT_VOK_ERROR(call_routine(rtn_ADDRESS, bad, 1), 49);
    const VWord notptr[2] = {1, w(i16(3))};
    EXPECT_VOK_ERROR(call_routine(rtn_CALL, notptr, 2), 28);
    const VWord nothing[1] = {0};
    EXPECT_VOK_ERROR(call_routine(rtn_CALL, nothing, 1), 5);
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_DOX, nothing, 1), 5);
    const VWord unknown[2] = {1, w(text("nosuchproc"))};
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_DOX, unknown, 2), 49);
}

TEST_F(Scopes, AddressCutsTheNameAndFindsARoutine) {
    const VWord a[1] = {w(text("pco unt"))};   // cut at the blank: "PCO" is nothing
    EXPECT_VOK_ERROR(call_routine(rtn_ADDRESS, a, 1), 49);
    const VWord b[1] = {w(text("pcount()"))};
    call_routine(rtn_ADDRESS, b, 1);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->type, VT_PTR);
    EXPECT_EQ(top_kxrpn()->v.bytes[0], 'D');
    // CALL of that reference runs PCOUNT with the remaining arguments.
    std::uint8_t ptr[6];
    ptr[0] = OK_PROCREF;
    std::memcpy(ptr + 1, top_kxrpn()->v.bytes, 5);
    pop_kxrpn();
    enter("P", {i16(1), i16(2)});
    const VWord c[4] = {3, w(ptr), w(i16(5)), w(i16(6))};
    call_routine(rtn_CALL, c, 4);
    ASSERT_EQ(rpn_depth(), 1);               // CALL leaves the callee's result
    EXPECT_EQ(top_kxrpn()->v.i16, 2);        // PCOUNT of the current level
    pop_kxrpn();
    // DO name WITH discards the result.
    const VWord d[2] = {1, w(text("pcount"))};
    call_routine(rtn_CMD_DOX, d, 2);
    EXPECT_EQ(rpn_depth(), 0);
    leave();
}

// Procedures of a loaded module calling each other through the loader.
struct ModuleCalls : ::testing::Test {
    test::CoreFixture core;
    std::string dir;
    void SetUp() override {
        ASSERT_TRUE(test::loader_test_begin(dir, "fase"));
        run_state.cur_proc_name = "VOKRUN";
    }
    void TearDown() override {
        test::loader_test_end(dir);
        run_state.cur_proc_name = "VOKRUN";
    }
    void load(test::TestModule& m) {
        const std::string path = dir + "/m.vok";
        ASSERT_TRUE(m.write(path));
        int code = -1;
        const char* text = nullptr;
        ASSERT_FALSE(mod_load(path.c_str(), &code, &text, nullptr)) << code;
        proc_table_finish();
    }
};

TEST_F(ModuleCalls, RecursionEndsAtTheThirtyFirstLevel) {
    test::TestModule m;
    m.proc("REC").push(0).call("REC").drop(1);   // calls itself with no arguments
    m.end_proc();
    load(m);
    const VWord none[1] = {0};
    auto e = test::catch_vok_error([&] { phs_call(phs_find("REC"), none); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "Phase Overflow");
    EXPECT_EQ(levels.fase_depth, 30);
    EXPECT_STREQ(run_state.cur_proc_name, "REC");
    fase_reset();
}

TEST_F(ModuleCalls, AProcedureWithoutReturnGivesFalseAndRestoresTheName) {
    test::TestModule m;
    m.proc("INNER");
    m.end_proc();
    m.proc("OUTER").push(0).call("INNER").drop(1);
    m.end_proc();
    load(m);
    const VWord none[1] = {0};
    phs_call(phs_find("OUTER"), none);
    // INNER's .F. stays on the stack for OUTER, which leaves its own .F. too.
    EXPECT_EQ(rpn_depth(), 2);
    EXPECT_EQ(top_kxrpn()->type, VT_LOG);
    EXPECT_EQ(levels.fase_depth, 0);
    EXPECT_STREQ(run_state.cur_proc_name, "VOKRUN");
}

}  // namespace
}  // namespace vok
