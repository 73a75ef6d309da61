// The module loader and the procedure table: loading, result codes, redefinitions, lazy
// reading, binding of call sites, deferred names, and damaged modules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/code_check.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/module_writer.h"

namespace vok {
namespace {

using test::TestModule;

// "P12" (built by appending: g++ 12 warns falsely about "text" + std::string).
std::string numbered(const char* prefix, int i) { return std::string(prefix).append(std::to_string(i)); }
namespace fs = std::filesystem;

// Filled through note_redefinition, a plain function that receives only the text, so the list has
// to live outside the fixture. SetUp empties it before each test.
std::vector<std::string> redefinitions;
void note_redefinition(const char* text) { redefinitions.emplace_back(text); }

// Gives each test its own arena, variable store, loader state and scratch directory. Most tests
// build a TestModule, write it to that directory, load it, and then inspect the bytes that
// phs_code returns. The tests that swap the arena close and reopen these layers themselves and
// must leave them open for TearDown.
class LoaderTest : public ::testing::Test {
protected:
    // TearDown closes the same layers in the opposite order: loader state, then variables, then
    // the arena.
    void SetUp() override {
        fmbuf_create(8000000);
        vars_init(1000);
        ASSERT_TRUE(test::loader_test_begin(dir, "loader"));
        linfo_reset();
        redefinitions.clear();
    }
    void TearDown() override {
        test::loader_test_end(dir);
        vars_close();
        fmbuf_close();
    }
    // EXPECT rather than ASSERT, because the fatal gtest checks return without a value and so
    // cannot be used in a function that returns a path.
    std::string write(const std::string& file, TestModule& m) {
        std::string path = dir + "/" + file;
        EXPECT_TRUE(m.write(path));
        return path;
    }
    std::string write_bytes(const std::string& file, const std::vector<std::uint8_t>& bytes) {
        std::string path = dir + "/" + file;
        EXPECT_TRUE(test::write_file(path, bytes));
        return path;
    }
    // Checks two results against each other on each call: mod_load returns true for every code
    // except MOD_OK and MOD_CANNOT_OPEN. A missing file is therefore no failure in the return
    // value, and a caller has to look at the code to notice it.
    int load(const std::string& path, const char** text = nullptr, RedefineCallback cb = note_redefinition) {
        // Starts at a value that is no expected result, so a load that reported success without
        // setting the code would fail the check below.
        int code = -1;
        const char* t = nullptr;
        bool failed = mod_load(path.c_str(), &code, &t, cb);
        EXPECT_EQ(failed, code != MOD_OK && code != MOD_CANNOT_OPEN) << path;
        if (text) *text = t;
        return code;
    }
    // The code of a procedure's unit, read and bound.
    std::uint8_t* code_of(const char* name) {
        // phs_code returns the unit with its header. Skipping the header makes the offsets used in
        // the tests count from the first opcode. An unknown name gives index -1, for which
        // phs_code returns null, and that null is passed on without being offset.
        std::uint8_t* u = phs_code(phs_find(name));
        return u ? u + kUnitHeaderSize : nullptr;
    }
    std::string dir;
    test::ErrorTrap trap;
};

TEST_F(LoaderTest, LoadsTheDirectoryAndFindsProceduresByExactName) {
    TestModule m;
    m.proc("MAIN", "main.prg").line(1);
    m.proc("HELPER", "main.prg").line(2);
    m.end_proc();
    std::string path = write("main.vok", m);
    ASSERT_EQ(load(path), MOD_OK);
    EXPECT_EQ(proc_count(), 2);
    // Indexes follow the order of the module's directory.
    EXPECT_EQ(phs_find("MAIN"), 0);
    EXPECT_EQ(phs_find("HELPER"), 1);
    // Neither another case nor a mere prefix of a stored name matches.
    EXPECT_EQ(phs_find("helper"), -1);
    EXPECT_EQ(phs_find("HELP"), -1);
    PhsInfo info{};
    ASSERT_TRUE(phs_info(1, &info));
    EXPECT_STREQ(info.name, "HELPER");
    EXPECT_EQ(info.module, path);
    EXPECT_EQ(info.size, m.units()[1].size());
    // Loading takes in the directory only. A unit is read at the first phs_code for its index,
    // which has not happened yet.
    EXPECT_FALSE(info.loaded);
    EXPECT_FALSE(phs_info(2, &info));
    EXPECT_FALSE(phs_info(-1, &info));
    // An index outside the table gives null and raises no error, so the result of a failed
    // phs_find can be passed straight on.
    EXPECT_EQ(phs_code(2), nullptr);
    EXPECT_EQ(phs_code(-1), nullptr);
}

TEST_F(LoaderTest, ResultCodesOfBadModules) {
    TestModule m;
    m.proc("MAIN").line(1);
    const std::vector<std::uint8_t> good = m.bytes();
    struct Case {
        const char* what;
        std::size_t offset;  // byte to change, or SIZE_MAX for a truncation to `value`
        std::uint32_t value;
        int code;
        const char* text;
    } cases[] = {
        {"signature", 108, 0x00, MOD_BAD_VERSION, "(Incorrect Version: recompile)"},
        {"mode 2", 111, 2, MOD_VSP, "(Compiled for VSP: recompile without -vsp)"},
        {"mode 0", 111, 0, MOD_VSP, "(Compiled for VSP: recompile without -vsp)"},
        {"kind byte", 0, 'x', MOD_INVALID, "(Invalid File)"},
        {"truncated header", SIZE_MAX, 100, MOD_READ_ERROR, "(READ Error)"},
        {"truncated tables", SIZE_MAX, 240, MOD_READ_ERROR, "(READ Error)"},
        {"directory beyond the end", 137, 0x7F, MOD_READ_ERROR, "(READ Error)"},
    };
    // Each case starts from a fresh copy of the good bytes, so exactly one change is responsible
    // for the code and the text expected.
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        if (c.offset == SIZE_MAX) bad.resize(c.value);
        else bad[c.offset] = static_cast<std::uint8_t>(c.value);
        const char* text = nullptr;
        EXPECT_EQ(load(write_bytes("bad.vok", bad), &text), c.code) << c.what;
        EXPECT_STREQ(text, c.text) << c.what;
        // A module that fails leaves no entry behind, not even part of its directory.
        EXPECT_EQ(proc_count(), 0) << c.what;
    }
    const char* text = nullptr;
    EXPECT_EQ(load(dir + "/missing.vok", &text), MOD_CANNOT_OPEN);
    // The text is an empty string here, not null, so callers can print it without a check.
    EXPECT_STREQ(text, "");
}

TEST_F(LoaderTest, RedefinitionLetsTheLaterModuleWin) {
    TestModule a, b;
    a.proc("PROC1").line(1);
    a.proc("ONLYA").line(1);
    b.proc("PROC1").line(2).line(3);
    std::string pa = write("a.vok", a), pb = write("b.vok", b);
    ASSERT_EQ(load(pa), MOD_OK);
    ASSERT_EQ(load(pb), MOD_OK);
    // The text names the procedure, then the module being loaded, then the one it replaces, both
    // without their directory.
    EXPECT_EQ(redefinitions, (std::vector<std::string>{"PROC1 <b.vok, a.vok>"}));
    // PROC1 keeps a single entry that now points to the later module. With ONLYA that makes two,
    // not three.
    EXPECT_EQ(proc_count(), 2);
    PhsInfo info{};
    ASSERT_TRUE(phs_info(phs_find("PROC1"), &info));
    EXPECT_EQ(info.module, pb);
    EXPECT_EQ(info.size, b.units()[0].size());
    std::uint8_t* code = code_of("PROC1");
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code[0], OP_LINE32);
    EXPECT_EQ(rd32(code + 1), 2u);
    // Without a callback loading stops with the text.
    const char* text = nullptr;
    // Loading a.vok again collides with the entry now owned by b.vok, which is why the two file
    // names are swapped in the text.
    EXPECT_EQ(load(pa, &text, nullptr), MOD_REDEFINED);
    EXPECT_STREQ(text, "PROC1 <a.vok, b.vok>");
}

TEST_F(LoaderTest, AUnitIsReadOnceAndStaysInPlace) {
    TestModule m;
    m.proc("MAIN").line(1);
    m.proc("SUB").line(2);
    std::string path = write("m.vok", m);
    ASSERT_EQ(load(path), MOD_OK);
    std::uint8_t* first = phs_code(phs_find("MAIN"));
    ASSERT_NE(first, nullptr);
    // Five bytes are the whole line instruction, its opcode and 32-bit operand. The comparison
    // starts behind the header and covers code that needs no binding.
    EXPECT_EQ(std::memcmp(first + kUnitHeaderSize, m.units()[0].data() + kUnitHeaderSize, 5), 0);
    PhsInfo info{};
    phs_info(0, &info);
    EXPECT_TRUE(info.loaded);
    // With the file gone, the loaded unit still comes back, and an unread one does not.
    fs::remove(path);
    EXPECT_EQ(phs_code(phs_find("MAIN")), first);
    proc_table_finish();
    // Finishing the table changes its capacity but must not move units already read, because
    // callers hold pointers into them.
    EXPECT_EQ(phs_code(phs_find("MAIN")), first);
    // Loading another module closes this one's file; SUB's unit can then not be read.
    TestModule o;
    o.proc("OTHER").line(3);
    ASSERT_EQ(load(write("other.vok", o)), MOD_OK);
    // A unit whose file cannot be opened again gives null, not an error, although its name is
    // still found in the table.
    EXPECT_EQ(phs_code(phs_find("SUB")), nullptr);
    EXPECT_NE(phs_code(phs_find("OTHER")), nullptr);
}

TEST_F(LoaderTest, UnitsOfTwoModulesReopenTheirFiles) {
    TestModule a, b;
    a.proc("A1").line(11);
    a.proc("A2").line(12);
    b.proc("B1").line(21);
    ASSERT_EQ(load(write("a.vok", a)), MOD_OK);
    ASSERT_EQ(load(write("b.vok", b)), MOD_OK);
    // The order alternates between the modules, so A2 is read after B1 was taken from the other
    // file and needs a.vok a second time.
    for (const char* name : {"A1", "B1", "A2"}) {
        std::uint8_t* code = code_of(name);
        ASSERT_NE(code, nullptr) << name;
    }
    EXPECT_EQ(rd32(code_of("A2") + 1), 12u);
    EXPECT_EQ(rd32(code_of("B1") + 1), 21u);
}

TEST_F(LoaderTest, CallSitesAreBoundToCallablesProceduresAndLateNames) {
    TestModule m;
    // Offsets noted below count from the first opcode. A call, a push or a reference takes 5
    // bytes, a drop takes 2 and a value call takes 10, so the drop at 15 puts the next value call
    // at 17 and the call after that at 27.
    auto& p = m.proc("MAIN");
    p.call("CMD_ZAP");        // 0: a routine
    p.call("SUB");            // 5: a procedure of the module
    p.ref("SUB");             // 10: a reference to it
    p.drop(1);                // 15: (a call reads no reference for its descriptor)
    p.value_call("SUB");      // 17, 22: the 5/10 pair
    p.call("NOWHERE");        // 27: nothing has it yet
    p.value_call("NOWHERE");  // 32, 37
    p.ref("NOWHERE");         // 42
    m.proc("SUB").line(1);
    ASSERT_EQ(load(write("m.vok", m)), MOD_OK);
    std::uint8_t* c = code_of("MAIN");
    ASSERT_NE(c, nullptr);
    const std::uint32_t sub = static_cast<std::uint32_t>(phs_find("SUB"));
    EXPECT_EQ(c[0], OP_CALL);
    // The operand held a number local to the module; binding replaces it with the routine's index
    // in the link table.
    EXPECT_EQ(rd32(c + 1), static_cast<std::uint32_t>(link_index_by_name("CMD_ZAP")));
    // For a procedure the opcode changes as well, and the operand becomes its index in the
    // procedure table.
    EXPECT_EQ(c[5], OP_CALLPROC);
    EXPECT_EQ(rd32(c + 6), sub);
    EXPECT_EQ(c[10], OP_REFI);
    EXPECT_EQ(rd32(c + 11), sub);
    EXPECT_EQ(c[17], OP_PUSHV);
    // In a value call the push carries the procedure index, while the call behind it is redirected
    // to the stub that runs procedures. Both halves have to be changed together, or the stub would
    // receive a number of another kind.
    EXPECT_EQ(rd32(c + 18), sub);
    EXPECT_EQ(c[22], OP_CALLST);
    EXPECT_EQ(rd32(c + 23), vecall_proc_stub_index());
    // The name was already entered when MAIN was bound. Adding it again returns the same number,
    // which lets the test compare it with the operands.
    const std::uint32_t late = late_add("NOWHERE");
    EXPECT_EQ(c[27], OP_DEFCALL);
    EXPECT_EQ(rd32(c + 28), late);
    EXPECT_EQ(c[32], OP_DEFVAL);
    EXPECT_EQ(c[37], OP_CALLST);
    // While the pair is deferred, only its push is marked. The call keeps its general routine
    // until the name is known.
    EXPECT_EQ(rd32(c + 38), static_cast<std::uint32_t>(link_index_by_name("KXPSDVECALL")));
    EXPECT_EQ(c[42], OP_DEFREF);
    EXPECT_EQ(rd32(c + 43), late);
}

TEST_F(LoaderTest, DeferredNamesAreBoundOnFirstExecution) {
    TestModule a, b;
    auto& p = a.proc("MAIN");
    // The call sits at 0, the value pair at 5 and 10, and the reference at 15.
    p.call("LATER").value_call("LATER").ref("LATER");
    b.proc("LATER").line(1);
    ASSERT_EQ(load(write("a.vok", a)), MOD_OK);
    std::uint8_t* c = code_of("MAIN");
    ASSERT_NE(c, nullptr);
    // Reading MAIN succeeds although no loaded module has LATER. In run mode 'R' the missing name
    // is postponed, not refused.
    ASSERT_EQ(c[0], OP_DEFCALL);
    // Executed before any module has the name: error 49 with the name.
    auto e = test::catch_vok_error([&] { phs_bind(c); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 49);
    EXPECT_EQ(e->operand, "LATER");
    ASSERT_EQ(load(write("b.vok", b)), MOD_OK);
    const std::uint32_t later = static_cast<std::uint32_t>(phs_find("LATER"));
    // The failed attempt left this site deferred, so the same bytes can be bound once the name
    // exists.
    phs_bind(c);
    // The pair is bound from its push at 5. The call at 10 is rewritten along with it and is not
    // bound separately.
    phs_bind(c + 5);
    phs_bind(c + 15);
    EXPECT_EQ(c[0], OP_CALLPROC);
    EXPECT_EQ(rd32(c + 1), later);
    EXPECT_EQ(c[5], OP_PUSHV);
    EXPECT_EQ(rd32(c + 6), later);
    EXPECT_EQ(rd32(c + 11), vecall_proc_stub_index());
    EXPECT_EQ(c[15], OP_REFI);
    EXPECT_EQ(rd32(c + 16), later);
}

// Fake outside binders.
std::int32_t vedll_find(const char* name) { return std::strcmp(name, "VFUNC") == 0 ? 41 : -1; }
// Each fake answers -1 for a name it does not have, so QFUNC can be found only if the search goes
// on after the first refusal. The different results 41 and 42 show in the operand which one
// answered.
std::int32_t qdrv_find(const char* name) { return std::strcmp(name, "QFUNC") == 0 ? 42 : -1; }

TEST_F(LoaderTest, BindingAsksTheOutsideBindersInOrder) {
    // Starts from the loader's own hooks and replaces just the two find functions, so the other
    // entries keep working.
    LinkHooks h = loader_hooks();
    h.vedll.find = vedll_find;
    h.qdrv.find = qdrv_find;
    link_hooks_install(h);
    struct Case {
        const char* name;
        std::uint8_t deferred;
        std::uint8_t op;
        std::uint32_t value;
        std::uint32_t stub;  // the opcode 10's routine afterwards (value forms)
    } cases[] = {
        {"VFUNC", OP_DEFCALL, OP_VEDLLCALL, 41, 0},
        {"VFUNC", OP_DEFREF, 82, 41, 0},
        {"VFUNC", OP_DEFVAL, OP_PUSHV, 41, vecall_vedll_stub_index()},
        {"QFUNC", OP_DEFCALL, OP_QDRVCALL, 42, 0},
        {"QFUNC", OP_DEFREF, 84, 42, 0},
        {"QFUNC", OP_DEFVAL, OP_PUSHV, 42, vecall_qdrv_stub_index()},
    };
    for (const Case& c : cases) {
        // One deferred instruction at 0 with its operand in bytes 1 to 4, then a call at 5 with
        // its operand in bytes 6 to 9. Only the value forms touch the second half.
        std::uint8_t code[10] = {c.deferred, 0, 0, 0, 0, OP_CALLST, 0, 0, 0, 0};
        wr32(code + 1, late_add(c.name));
        phs_bind(code);
        EXPECT_EQ(code[0], c.op) << c.name << int(c.deferred);
        EXPECT_EQ(rd32(code + 1), c.value) << c.name;
        // Zero marks the call and reference forms, for which the second instruction is not
        // checked.
        if (c.stub) {
            EXPECT_EQ(rd32(code + 6), c.stub) << c.name;
        }
    }
    // A value form without its opcode 10 behind it.
    struct Bad {
        const char* name;
        const char* tag;
    } bad[] = {{"VFUNC", "RUN2FIX_VEDLL"}, {"QFUNC", "RUN2FIX_QDRV"}};
    for (const Bad& b : bad) {
        // The instruction behind the push is an ordinary OP_CALL instead of OP_CALLST, so there is
        // nothing to redirect to a stub. Error 2 names the binder that found the name.
        std::uint8_t code[10] = {OP_DEFVAL, 0, 0, 0, 0, OP_CALL, 0, 0, 0, 0};
        wr32(code + 1, late_add(b.name));
        auto e = test::catch_vok_error([&] { phs_bind(code); });
        ASSERT_TRUE(e) << b.name;
        EXPECT_EQ(e->code, 2);
        EXPECT_EQ(e->operand, b.tag);
    }
    std::uint8_t other[5] = {OP_CALL, 0, 0, 0, 0};
    // phs_bind takes deferred opcodes only; an instruction that is already in its final form is an
    // error, not a silent success.
    EXPECT_VOK_ERROR(phs_bind(other), 2);
}

TEST_F(LoaderTest, LinkOfAValuePushWithoutItsCallIsRefused) {
    TestModule m;
    m.proc("SUB").line(1);
    ASSERT_EQ(load(write("m.vok", m)), MOD_OK);
    std::uint8_t code[10] = {OP_PUSHV, 0, 0, 0, 0, OP_CALL, 0, 0, 0, 0};
    // The position handed over is that of the 32-bit operand, its opcode in front of it.
    auto e = test::catch_vok_error([&] { phs_link(code, sizeof code, 1, "SUB"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "RUNFIX");
    // The push fills the whole code, so the call that should follow would start at offset 5, just
    // past the end. The given length has to stop the look-ahead.
    std::uint8_t short_code[5] = {OP_PUSHV, 0, 0, 0, 0};
    EXPECT_VOK_ERROR(phs_link(short_code, 5, 1, "SUB"), 2);
    std::uint8_t jump[5] = {OP_JMP, 0, 0, 0, 0};
    // Zero means that nothing was rewritten. An opcode that takes no name gives it whether or not
    // the name exists.
    EXPECT_EQ(phs_link(jump, 5, 1, "SUB"), 0);
    EXPECT_EQ(phs_link(jump, 5, 1, "NOTHERE"), 0);
    EXPECT_EQ(phs_defer(jump, 5, 1, "NOTHERE"), 0);
    EXPECT_EQ(jump[0], OP_JMP);
}

// A deferred value push is later bound together with the opcode 10 behind it; one whose
// opcode 10 would stand beyond the code is refused when it is deferred, so the binding never
// reads or writes past the code.
TEST_F(LoaderTest, DeferOfAValuePushAtTheEndOfTheCodeIsRefused) {
    // Exactly five bytes on the heap, so an access to the missing second instruction would fall
    // outside the allocation, where a memory checker can see it.
    std::vector<std::uint8_t> code = {OP_PUSHV, 0, 0, 0, 0};
    auto e = test::catch_vok_error([&] { phs_defer(code.data(), 5, 1, "LATER"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "RUN2FIX");
    // The refusal comes before the opcode is changed, so no half-deferred instruction stays
    // behind.
    EXPECT_EQ(code[0], OP_PUSHV);
    // With its opcode 10 in the code it is deferred as before.
    std::vector<std::uint8_t> whole = {OP_PUSHV, 0, 0, 0, 0, OP_CALLST, 0, 0, 0, 0};
    EXPECT_EQ(phs_defer(whole.data(), 10, 1, "LATER"), 1);
    EXPECT_EQ(whole[0], OP_DEFVAL);
}

TEST_F(LoaderTest, OutsideRunModeRAnUnknownNameIsError49WhenRead) {
    TestModule m;
    m.proc("MAIN").call("NOWHERE");
    ASSERT_EQ(load(write("m.vok", m)), MOD_OK);
    // With any mode but 'R' here, the missing name is reported when the unit is read and is not
    // deferred to its execution.
    run_state.run_mode = 0;
    auto e = test::catch_vok_error([&] { phs_code(0); });
    // run_state is global, so the mode is put back before the first ASSERT, which could leave the
    // test early.
    run_state.run_mode = 'R';
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 49);
    EXPECT_EQ(e->operand, "NOWHERE");
    // The error leaves the name of the procedure whose unit was being read, so a message can tell
    // where the unknown name was used. The test then restores the usual name.
    EXPECT_STREQ(run_state.cur_proc_name, "MAIN");
    run_state.cur_proc_name = "VOKRUN";
}

TEST_F(LoaderTest, DamagedUnitIsError87WithThePath) {
    TestModule m;
    m.proc("MAIN").call("CMD_USE");
    m.end_proc();
    std::vector<std::uint8_t> f = m.bytes();
    ModuleImage img;
    ASSERT_EQ(module_read_image(f.data(), f.size(), img), MOD_OK);
    // The offsets below are followed through the file itself: the unit's header gives the place of
    // its fix-up table, counted from the code behind the header. The first word there is a
    // position in the code, and the word at that position holds the number of the external name.
    const std::uint32_t unit = img.procs[0].unit_offset;
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t value;
    } cases[] = {
        {"body length", unit + unit_hdr::body_length, 5},
        {"external number out of range",
         unit + kUnitHeaderSize + rd32(f.data() + unit + kUnitHeaderSize + rd32(f.data() + unit + unit_hdr::fixup_offset)),
         99},
        {"fix-up beyond the code", unit + kUnitHeaderSize + rd32(f.data() + unit + unit_hdr::fixup_offset), 1000},
    };
    for (const Case& c : cases) {
        // An argument of 1 drops the table and 0 sizes a new one, returning true on failure. Each
        // round thus has its MAIN at index 0, with no redefinition of the one before.
        proc_table_size(1);
        ASSERT_FALSE(proc_table_size(0));
        std::vector<std::uint8_t> bad = f;
        wr32(bad.data() + c.offset, c.value);
        std::string path = write_bytes("bad.vok", bad);
        // Loading still succeeds, since the damage lies inside the unit and loading does not read
        // units. It shows at the first phs_code.
        ASSERT_EQ(load(path), MOD_OK) << c.what;
        auto e = test::catch_vok_error([&] { phs_code(0); });
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, 87) << c.what;
        EXPECT_EQ(e->operand, path) << c.what;
    }
}

// Code whose words or operands the routines and the interpreter could not trust is refused
// when its unit is read, as a damaged module; the same code in its sound form is taken. A
// program's call by name of a routine of the name table that is no function, with words it
// does not read, is no damage (a program may name any routine): the unit is taken and the
// call is bound to fail when it runs, with error 4 when the routine reads as many words and
// error 5 when it does not.
TEST_F(LoaderTest, CodeThatCannotBeTrustedIsError87WhenRead) {
    // TAKEN binds fully, DAMAGED raises error 87 on reading, and the two REFUSED outcomes are read
    // without error but fail with 4 or 5 when bound.
    enum Outcome { TAKEN, DAMAGED, REFUSED_TYPE, REFUSED_COUNT };
    const std::uint8_t text[] = {'a', 'b'};
    const std::uint8_t name[] = {'X'};
    struct Case {
        const char* what;
        Outcome outcome;
        // A plain function pointer, which a lambda converts to only if it captures nothing. That
        // is why the operand bytes are passed in as arguments.
        void (*build)(test::TestProc& p, const std::uint8_t* text, const std::uint8_t* name);
    };
    // Jump distances count from the byte behind the 5-byte jump. A jump at 0 with distance 5 lands
    // at 10, just behind a 5-byte push; with distance 1 it lands at 6, inside that push. In the
    // case of different depths, one path skips the push and so reaches the drop with one word
    // less.
    const Case cases[] = {
        {"LEN of a text operand", TAKEN,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) { p.push_operand(OK_TEXTZ, t, 2).call("LEN").drop(1); }},
        {"LEN of an immediate", DAMAGED, [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.push(0).call("LEN").drop(1); }},
        {"LEN reading a word the call did not push", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.call("LEN").drop(0); }},
        {"a descriptor counting the call's words", TAKEN,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             // The last word pushed is the descriptor, and its 1 matches the single text word
             // before it. The drop then removes both.
             p.push_operand(OK_TEXTZ, t, 2).push(1).call("SUBSTR").drop(2);
         }},
        {"a descriptor counting more words than the call's", DAMAGED,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             // Claims three words where only one was pushed, so the routine would read words that
             // belong to somebody else.
             p.push_operand(OK_TEXTZ, t, 2).push(3).call("SUBSTR").drop(2);
         }},
        {"an operand marked immediate", DAMAGED,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             // The low byte still counts one word as in the sound case; the added 0x100 is what
             // makes the difference, as it calls a text operand an immediate.
             p.push_operand(OK_TEXTZ, t, 2).push(0x101).call("SUBSTR").drop(2);
         }},
        {"a declaration without an initial value", TAKEN,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t* n) {
             // All bits set stands for no initial value and is accepted in a place where another
             // number is not.
             p.push(0xFFFFFFFFu).push_operand(OK_NAME, n, 1).push(0x202).call("CMD_LOCAL").drop(3);
         }},
        {"a declaration whose initial value is a number", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t* n) {
             p.push(0xFFFFFFA1u).push_operand(OK_NAME, n, 1).push(0x202).call("CMD_LOCAL").drop(3);
         }},
        {"a returned immediate", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.push(4).value_call("KLR_RETURN").drop(1); }},
        {"a returned operand", TAKEN,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             p.push_operand(OK_TEXTZ, t, 2).value_call("KLR_RETURN").drop(1);
         }},
        {"a call without its fix-up", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.op(OP_CALL).imm32(0).drop(0); }},
        {"a jump into an instruction", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.op(OP_JMP).imm32(1).push(0); }},
        {"a jump onto an instruction", TAKEN,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.op(OP_JMP).imm32(5).push(0).line(1); }},
        {"a number loaded from a text operand", DAMAGED,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             p.push_operand(OK_TEXTZ, t, 2);
             // The push just written is 5 bytes long, so its opcode is 5 bytes before the end.
             // Only that byte is replaced, and the operand and its fix-up stay as the push made
             // them.
             p.builder().code.base[p.code_length() - 5] = OP_LDF;
         }},
        {"an opcode that only the binding writes", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.op(OP_CALLPROC).imm32(0); }},
        {"paths that leave the stack at different depths", DAMAGED,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.op(OP_JEQ).imm32(5).push(0).drop(0); }},
        {"a drop below the words pushed", DAMAGED, [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.drop(1); }},
        {"a command routine called as a function", REFUSED_TYPE,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             // One text and a descriptor make two words, as many as the command's own call in the
             // next case. The count fits, so what is refused is the kind of call, with error 4.
             p.push_operand(OK_TEXTZ, t, 2).push(1).call("CMD_CLOSE").drop(2);
         }},
        {"a command routine with the words of its command", TAKEN,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             p.push_operand(OK_TEXTZ, t, 2).push_operand(OK_TEXTZ, t, 2).call("CMD_CLOSE").drop(2);
         }},
        {"a command routine called as a function with too many arguments", REFUSED_COUNT,
         [](test::TestProc& p, const std::uint8_t* t, const std::uint8_t*) {
             // Two texts and a descriptor make three words where the routine reads two, so this
             // one fails on the count, with error 5.
             p.push_operand(OK_TEXTZ, t, 2).push_operand(OK_TEXTZ, t, 2).push(2).call("CMD_CLOSE").drop(3);
         }},
        {"a machine routine no code calls", REFUSED_COUNT,
         [](test::TestProc& p, const std::uint8_t*, const std::uint8_t*) { p.push(0).call("OPEN_FASE").drop(1); }},
    };
    for (const Case& c : cases) {
        proc_table_size(1);
        ASSERT_FALSE(proc_table_size(0));
        TestModule m;
        c.build(m.proc("MAIN"), text, name);
        m.end_proc();
        ASSERT_EQ(load(write("code.vok", m)), MOD_OK) << c.what;
        std::uint8_t* unit = nullptr;
        auto e = test::catch_vok_error([&] { unit = phs_code(0); });
        // Reading may fail for the damaged cases only. A refused call must not make the rest of
        // its unit unusable.
        EXPECT_EQ(e.has_value(), c.outcome == DAMAGED) << c.what;
        if (e) {
            EXPECT_EQ(e->code, 87) << c.what;
            continue;
        }
        // A refused call is left deferred: its binding, when it runs, raises its error.
        const bool refused = c.outcome == REFUSED_TYPE || c.outcome == REFUSED_COUNT;
        ASSERT_NE(unit, nullptr) << c.what;
        const std::uint8_t* code = unit + kUnitHeaderSize;
        std::vector<bool> starts;
        // Marks the offsets where instructions start. The scan below looks at those only, because
        // an operand byte can have the same value as a deferred opcode.
        ASSERT_TRUE(code_tiles(code, unit_code_length(unit), starts)) << c.what;
        int deferred = 0;
        for (std::uint32_t i = 0; i < starts.size(); ++i)
            if (starts[i] && (code[i] == OP_DEFCALL || code[i] == OP_DEFVAL)) ++deferred;
        EXPECT_EQ(deferred, refused ? 1 : 0) << c.what;
        if (refused) {
            for (std::uint32_t i = 0; i < starts.size(); ++i) {
                if (!starts[i] || (code[i] != OP_DEFCALL && code[i] != OP_DEFVAL)) continue;
                // Binding writes into the code, so the const view used for the scan has to be cast
                // back for this call.
                auto run = test::catch_vok_error([&] { phs_bind(const_cast<std::uint8_t*>(code + i)); });
                ASSERT_TRUE(run) << c.what;
                EXPECT_EQ(run->code, c.outcome == REFUSED_TYPE ? 4 : 5) << c.what;
            }
        }
    }
}

TEST_F(LoaderTest, TableGrowsBeyondItsFirstSizeAndKeepsEveryName) {
    // A small arena makes the first size small, so one module forces growth.
    proc_table_size(1);
    // The table was released first; the layers below it follow, and the arena goes last. They are
    // reopened from the arena upwards, with the table sized at the end.
    link_close();
    vars_close();
    fmbuf_close();
    fmbuf_create(450000);
    link_open();
    vars_init(100);
    ASSERT_FALSE(proc_table_size(0));
    const int n = 2000;
    // Without this the whole module would fit from the start and the test would pass without any
    // growth.
    ASSERT_LT(proc_capacity(), n);
    TestModule m;
    for (int i = 0; i < n; ++i) m.proc(numbered("P", i), "x.prg", 256).line(i);
    ASSERT_EQ(load(write("big.vok", m)), MOD_OK);
    EXPECT_EQ(proc_count(), n);
    EXPECT_GT(proc_capacity(), n);
    proc_table_finish();
    // Finishing cuts the grown table to the entries in use plus one growth step: 2000 +
    // kProcGrowEntries.
    EXPECT_EQ(proc_capacity(), n + kProcGrowEntries);
    // Samples 21 names from P0 to P1940. The index must equal the number in the name, so growth
    // may neither lose nor reorder entries. P1999 below covers the last one.
    for (int i = 0; i < n; i += 97) EXPECT_EQ(phs_find(numbered("P", i).c_str()), i) << i;
    EXPECT_EQ(rd32(code_of("P1999") + 1), 1999u);
}

TEST_F(LoaderTest, AModuleWithMoreProceduresThanTheTableCanIndexIsTableFull) {
    // 45,000 directory entries, all naming the one unit: more than the index can hold.
    TestModule m;
    m.proc("P0").line(1);
    std::vector<std::uint8_t> f = m.bytes();
    const std::uint32_t unit_at = kModuleHeaderSize, unit_size = static_cast<std::uint32_t>(m.units()[0].size());
    // Keeps the header and the single unit and cuts off the original tables, so the directory
    // built below can follow directly.
    f.resize(unit_at + unit_size);
    const std::uint32_t n = 45000;
    std::string names;
    // Twelve bytes an entry: name offset, unit offset and unit size. This local hides the
    // fixture's directory name within the test, while write_bytes still uses the member.
    std::vector<std::uint8_t> dir(12 * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        // The name's offset is the block's length before the name is appended. "P0" and its zero
        // byte take 3 bytes, so the entry for P1 gets offset 3 and the one for P2 gets 6.
        ModuleProcEntry e{static_cast<std::uint32_t>(names.size()), unit_at, unit_size};
        module_entry_encode(e, dir.data() + 12 * i);
        names += numbered("P", i);
        names.push_back('\0');
    }
    ModuleHeader h;
    h.kind = 'r';
    h.mode = 1;
    // Has to be taken before the directory is appended, while the end of the file is still the
    // place where it will start.
    h.dir_offset = static_cast<std::uint32_t>(f.size());
    h.proc_count = n;
    h.name_block_size = static_cast<std::uint32_t>(names.size());
    f.insert(f.end(), dir.begin(), dir.end());
    f.insert(f.end(), names.begin(), names.end());
    h.ext_table_offset = h.ext_text_offset = static_cast<std::uint32_t>(f.size());
    // Written last, when all offsets are known. The data pointer must also be fetched after the
    // inserts, since they can move the vector's storage.
    module_header_encode(h, f.data());
    proc_table_size(1);
    link_close();
    vars_close();
    fmbuf_close();
    // A much larger arena than the fixture's, so that the load ends at the limit of the index and
    // not for want of memory.
    fmbuf_create(40000000);
    vars_init(100);
    link_open();
    ASSERT_FALSE(proc_table_size(0));
    EXPECT_EQ(load(write_bytes("huge.vok", f)), MOD_TABLE_FULL);
    // Unlike a damaged module, a full table keeps the entries taken before the limit, and they can
    // still be found by name.
    EXPECT_GT(proc_count(), 9000);
    EXPECT_LT(proc_count(), static_cast<std::int32_t>(n));
    EXPECT_EQ(phs_find("P9000"), 9000);
}

TEST_F(LoaderTest, SizingFailsInATinyArena) {
    proc_table_size(1);
    link_close();
    vars_close();
    fmbuf_close();
    fmbuf_create(200000);  // less than the head room that must stay free
    EXPECT_TRUE(proc_table_size(0));
    // Reopened although sizing failed, because TearDown closes these layers in any case.
    vars_init(10);
    link_open();
}

// Lines seen by a check hook, as "source:line".
std::vector<std::string> seen_lines;
// Serves as both line hooks. A null source is recorded as "-", since a std::string must not be
// built from a null pointer.
std::uint8_t record_line(const char* source, std::uint32_t line) {
    seen_lines.push_back(std::string(source ? source : "-") + ":" + std::to_string(line));
    return 0;
}

// Adds what is needed to execute code: the result stack, the argument stack and the recording of
// lines.
class RunTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        rpn_init();
        vstack_reset();
        fase_reset();
        seen_lines.clear();
        // Set after the base SetUp, which resets the line information. TearDown resets it again,
        // so the hooks do not stay on for tests that do not expect them.
        linfo_set_hooks(record_line, record_line);
    }
    void TearDown() override {
        linfo_reset();
        fase_reset();
        LoaderTest::TearDown();
    }
};

TEST_F(RunTest, ProceduresRunByNameAndRestoreTheCallersLine) {
    TestModule m;
    m.proc("SUB", "sub.prg").line(42);
    ASSERT_EQ(load(write("m.vok", m)), MOD_OK);
    static const char name[] = "SUB";
    // Words carry pointers as plain integers, so the name must outlive the calls; it is static for
    // that reason.
    VWord args[kGateMaxWords] = {reinterpret_cast<VWord>(name), 0, 0};
    linfo_set(7, "caller.prg", 0);
    rtn_KXEXESWP(args);
    EXPECT_EQ(line_info.line, 7u);
    EXPECT_STREQ(line_info.source, "caller.prg");
    phs_call(phs_find("SUB"), args + 2);  // through the loader
    EXPECT_EQ(seen_lines, (std::vector<std::string>{"sub.prg:42", "sub.prg:42"}));
    EXPECT_EQ(line_info.line, 7u);
    EXPECT_EQ(rpn_depth(), 2);  // each call left its result
    EXPECT_EQ(levels.fase_depth, 0);
    static const char nope[] = "NOPE";
    args[0] = reinterpret_cast<VWord>(nope);
    auto e = test::catch_vok_error([&] { rtn_KXEXESWP(args); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 49);
    EXPECT_EQ(e->operand, "NOPE");
}

TEST_F(RunTest, CompiledCallsReachProceduresDirectlyThroughTheStubAndWhenDeferred) {
    TestModule a, b;
    // SUB is reached twice, by a plain call and by a value call, and LATER once by a plain call.
    // Each pushes one word and drops it afterwards, so the argument stack must end empty.
    a.proc("MAIN", "main.prg").line(1).push(0).call("SUB").drop(1).line(2).push(0).value_call("SUB").drop(1)
        .line(3).push(0).call("LATER").drop(1);
    a.proc("SUB", "main.prg").line(10);
    b.proc("LATER", "b.prg").line(20);
    ASSERT_EQ(load(write("a.vok", a)), MOD_OK);
    // Reading MAIN here, before b.vok is loaded, is what leaves the call of LATER deferred.
    std::uint8_t* code = code_of("MAIN");
    ASSERT_NE(code, nullptr);
    // Line, push, call and drop make 17 bytes; the second group with its 10-byte value call makes
    // 22 more, up to 39. The line and push of the third group put the call at 49.
    const std::uint32_t late_at = 5 + 5 + 5 + 2 + 5 + 5 + 10 + 2 + 5 + 5;  // the call of LATER
    ASSERT_EQ(code[late_at], OP_DEFCALL);
    // LATER comes with a module loaded after MAIN was read: bound when first executed.
    ASSERT_EQ(load(write("b.vok", b)), MOD_OK);
    const VWord none[kGateMaxWords] = {};
    // The first pass binds the call of LATER while running, and the second runs the bound form.
    // Both must give the same lines. The pointer taken before b.vok was loaded stays valid, as
    // units do not move.
    for (int pass = 0; pass < 2; ++pass) phs_call(phs_find("MAIN"), none);
    EXPECT_EQ(code[late_at], OP_CALLPROC);
    const std::vector<std::string> one = {"main.prg:1", "main.prg:10", "main.prg:2", "main.prg:10",
                                          "main.prg:3", "b.prg:20"};
    std::vector<std::string> want = one;
    want.insert(want.end(), one.begin(), one.end());
    EXPECT_EQ(seen_lines, want);
    EXPECT_EQ(vecall_depth(), 0);
    EXPECT_EQ(vstack_depth(), 0);
}

// A routine that calls itself through KXPSDVECALL nest_left more times.
int nest_left = 0;
std::uint32_t nest_index = 0;
void nest(const VWord*) {
    // Tests the old value and then counts down: with 2 it goes on twice and returns at the third
    // entry. So nest_left is exactly the number of nested calls made.
    if (nest_left-- <= 0) return;
    // The index goes below the state word, so the routine finds the state in word 0 and the index
    // in word 1. nest pops neither of them, and the test expects the stack to be empty afterwards.
    vstack_push(nest_index);
    vstack_push(0);  // the interpreter state word
    rtn_KXPSDVECALL(vstack_top());
}

TEST_F(RunTest, VecallRecordsHaveTheirLimits) {
    nest_index = callable_index(nest);
    // Code blocks and macros run under names that are no procedure: no error for them.
    run_state.cur_proc_name = "{CodeBlock}";
    // Exactly the limit has to fit. The next run asks for one level more and must overflow.
    nest_left = kVecallDepth;
    nest(nullptr);
    EXPECT_EQ(vecall_depth(), 0);
    EXPECT_EQ(vstack_depth(), 0);
    nest_left = kVecallDepth + 1;
    auto e = test::catch_vok_error([] { nest(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "VECALL OVERFLOW");
    run_state.cur_proc_name = "VOKRUN";
    // The error left all nested calls at once, so their words are still on the argument stack. The
    // records are cleared separately, by building the procedure table anew.
    vstack_reset();
    proc_table_size(1);
    ASSERT_FALSE(proc_table_size(0));
    EXPECT_EQ(vecall_depth(), 0);

    static const VWord none[kGateMaxWords + 2] = {};
    // Calling this without any record open is an error, not an operation without effect.
    EXPECT_VOK_ERROR(rtn_KXREAVECALL(none), 2);
    // A routine index that names nothing is refused before anything is recorded.
    VWord args[kGateMaxWords + 2] = {0, 0xFFFFFFFFu};
    EXPECT_VOK_ERROR(rtn_KXPSDVECALL(args), 2);
    EXPECT_EQ(vecall_depth(), 0);
}

TEST_F(LoaderTest, KeptFixturesLoadWithoutCrashing) {
    // Inputs that once crashed the loader, kept as they were found.
    fs::path fixtures = fs::path(__FILE__).parent_path() / "fixtures" / "loader";
    if (!fs::exists(fixtures)) GTEST_SKIP() << "no fixtures";
    for (const auto& entry : fs::directory_iterator(fixtures)) {
        proc_table_size(1);
        ASSERT_FALSE(proc_table_size(0));
        int code = -1;
        const char* text = nullptr;
        auto e = test::catch_vok_error([&] {
            // Called directly and not through load(), since any result code is acceptable here.
            // Only an error raised on the way is checked.
            mod_load(entry.path().c_str(), &code, &text, note_redefinition);
            for (std::int32_t i = 0; i < proc_count(); ++i) phs_code(i);
        });
        if (e) {
            EXPECT_TRUE(e->code == 87 || e->code == 49 || e->code == 97) << entry.path() << " " << e->code;
        }
    }
}

TEST_F(LoaderTest, MutatedModulesGiveCodesOrErrorsNeverACrash) {
    TestModule m;
    // The four units mix calls, value calls, references and operands, to names that are routines,
    // procedures of this module or unknown, so that damage can meet each way of binding.
    m.proc("MAIN", "main.prg").line(1).push_operand(13, "X", 1).call("CMD_USE").call("SUB").value_call("EVAL");
    m.proc("FOURTH", "main.prg").ref("SUB").call("LATE").push_operand(12, "&M", 2);
    m.proc("SUB", "main.prg").push(3).call("_ABS").drop(1);
    m.proc("THIRD", "t.prg").value_call("SUB");
    const std::vector<std::uint8_t> good = m.bytes();
    // The fixed seed makes every run produce the same modules, so a failing round number is enough
    // to reproduce it.
    std::mt19937 rng(12345);
    const std::uint32_t interesting[] = {0, 1, 0x7F, 0xFF, 0x100, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF,
                                         static_cast<std::uint32_t>(good.size()), 163, 68, 69};
    std::string path = dir + "/fuzz.vok";
    // Counted by the result code of loading alone: a module that loads but whose units then raise
    // an error still counts as loaded.
    int refused = 0, loaded = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<std::uint8_t> bad = good;
        int mutations = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < mutations; ++k) {
            std::size_t at = rng() % bad.size();
            switch (rng() % 4) {
                case 0: bad[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                case 1: bad[at] = static_cast<std::uint8_t>(rng()); break;
                case 2:
                    // The word is written only if all four bytes fit. Near the end of the file
                    // this mutation does nothing.
                    if (at + 4 <= bad.size()) wr32(bad.data() + at, interesting[rng() % std::size(interesting)]);
                    break;
                case 3: bad.resize(at); break;
            }
            // A truncation can cut to length 0, and the next mutation would then take a remainder
            // by zero.
            if (bad.empty()) break;
        }
        // Keep the header sound most of the time, so the mutations reach the tables and units.
        if (round % 4 != 0 && bad.size() >= 112) {
            // Done in three rounds out of four. These are bytes 108 to 111, so the copy needs a
            // file of at least 112 bytes; shorter ones stay as they are.
            std::memcpy(bad.data() + 108, good.data() + 108, 4);
            bad[0] = good[0];
        }
        ASSERT_TRUE(test::write_file(path, bad));
        proc_table_size(1);
        ASSERT_FALSE(proc_table_size(0));
        int code = -1;
        const char* text = nullptr;
        auto e = test::catch_vok_error([&] {
            mod_load(path.c_str(), &code, &text, note_redefinition);
            // The first error ends the reading for this round, so later units are reached only if
            // the earlier ones were taken.
            for (std::int32_t i = 0; i < proc_count(); ++i) phs_code(i);
        });
        if (e) {
            EXPECT_TRUE(e->code == 87 || e->code == 49 || e->code == 97 || e->code == 2)
                << "round " << round << " error " << e->code << " " << e->operand;
        }
        (code == MOD_OK ? loaded : refused)++;
    }
    // Both outcomes occur, so the mutations reach past the header checks.
    EXPECT_GT(loaded, 100);
    // The same holds for refusals: if hardly any module were turned away, the mutations would be
    // missing the checks made during loading.
    EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace vok
