// The runtime's calls of companion procedures by name: USERERROR's six arguments and its
// answer, USEREXIT, absent procedures, and the value stack and levels left as they were.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "format/opcodes.h"
#include "platform/arena.h"
#include "runtime/core/companion.h"
#include "runtime/core/fase.h"
#include "runtime/core/link_table.h"
#include "runtime/core/line_info.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/module_writer.h"

namespace vok {
namespace {

namespace fs = std::filesystem;
using test::TestModule;

// Each test builds its own small module, loads it as the program and then calls the runtime's
// hooks directly, so the procedures run for real. The tests compare the value stack depth and the
// level depth with what they were before, because a hook that left an entry behind would upset the
// code that was interrupted.
class Companion : public ::testing::Test {
protected:
    void SetUp() override {
        fmbuf_create(8000000);
        vars_init(1000);
        rpn_init();
        fase_reset();
        ASSERT_TRUE(test::loader_test_begin(dir, "companion"));
        linfo_reset();
        // This is the name the hook hands to USERERROR as its sixth argument, and it must be back
        // in place after the call. TearDown sets it to VOKRUN again because run_state is shared by
        // all tests in the process.
        run_state.cur_proc_name = "APPMAIN";
    }
    void TearDown() override {
        test::loader_test_end(dir);
        vars_close();
        fmbuf_close();
        run_state.cur_proc_name = "VOKRUN";
    }
    void load(TestModule& m) {
        std::string path = dir + "/vokrun.vok";
        ASSERT_TRUE(m.write(path));
        int code = -1;
        const char* text = nullptr;
        // mod_load returns true on failure and then fills in the code, which is why the assertion
        // expects false and prints it.
        ASSERT_FALSE(mod_load(path.c_str(), &code, &text, nullptr)) << code;
        proc_table_finish();
    }
    // RETURN of a logical constant.
    static void return_logical(test::TestProc& p, bool v) {
        std::uint8_t b = v ? 1 : 0;
        p.push_operand(OK_LOGICAL, &b, 1).call("KLR_RETURN").drop(1);
    }
    // Reads a variable through the runtime's own lookup and turns it into a string. A number gets
    // the prefix "n", so that the number 7 ("n7") can't be mistaken for the text "7", and it may
    // be stored in either one or two bytes.
    std::string text_of(const char* name) {
        // A name operand is its kind byte followed by the four bytes of the symbol handle, copied
        // in with memcpy because they start at an odd offset.
        std::uint8_t ref[5] = {OK_NAME};
        const SymHandle h = sym_find_text(name);
        if (h == kNoSym) return "<undefined>";
        std::memcpy(ref + 1, &h, 4);
        if (!cell_find(ref)) return "<undefined>";
        // cell_find reports its hit through operand_state, so the cell must be picked up before
        // another lookup replaces it.
        VarCell* c = operand_state.value_acc.cell;
        if (c->kind == OK_TEXTZ) return std::string(reinterpret_cast<const char*>(cell_data(c)), c->length);
        if (c->kind == OK_INT8) return "n" + std::to_string(c->bytes[0]);
        if (c->kind == OK_INT16) return "n" + std::to_string(c->u16);
        return "<kind " + std::to_string(c->kind) + ">";
    }
    std::string dir;
    test::ErrorTrap trap;
};

TEST_F(Companion, UserErrorGetsSixArgumentsAndItsAnswerDecides) {
    TestModule m;
    auto& p = m.proc("USERERROR", "vokrun.prg");
    // PARAMETERS P1, ..., P6, then PUBLIC P1, ..., P6 so that the test can read them after
    // the procedure's level has closed; RETURN .T.
    const char* names[] = {"P1", "P2", "P3", "P4", "P5", "P6"};
    // Operands are pushed last to first, so P1 ends up nearest the top, just under the count. The
    // drop of 7 takes off the six names and the count.
    for (int i = 5; i >= 0; --i) p.push_operand(OK_NAME, names[i], 2);
    p.push(6).call("CMD_PARAM").drop(7);
    // Three names a call, each with its "none" initial value, which the descriptor marks as
    // the immediate it is.
    for (int first = 3; first >= 0; first -= 3) {
        for (int i = first + 2; i >= first; --i) {
            p.push(0xFFFFFFFFu);
            p.push_operand(OK_NAME, names[i], 2);
        }
        // The low part is the operand count, 6 for three pairs of name and initial value, and the
        // three single bits mark one initial value each. The drop of 7 covers these six and the
        // descriptor itself.
        p.push(6 | 1u << 9 | 1u << 11 | 1u << 13).call("CMD_PUBLIC").drop(7);
    }
    return_logical(p, true);
    m.end_proc();
    load(m);

    // Twice the 150 characters that USERERROR receives, so that P3 shows the operand being cut.
    std::string long_operand(300, 'x');
    linfo_set(42, "app.prg", 0);
    open_fase("APPMAIN", nullptr);   // the application's level 1
    const int depth = rpn_depth();
    EXPECT_TRUE(user_error_hook(7, "variable not defined", long_operand.c_str()));
    EXPECT_EQ(rpn_depth(), depth) << "the result is taken off the stack";
    EXPECT_EQ(levels.fase_depth, 1);
    EXPECT_STREQ(run_state.cur_proc_name, "APPMAIN");
    EXPECT_EQ(text_of("P1"), "n7");
    EXPECT_EQ(text_of("P2"), "variable not defined");
    EXPECT_EQ(text_of("P3"), std::string(150, 'x'));
    EXPECT_EQ(text_of("P4"), "app.prg");
    EXPECT_EQ(text_of("P5"), "n42");
    EXPECT_EQ(text_of("P6"), "APPMAIN");
    // Running USERERROR must not leave its own position behind: the line information has to be
    // that of app.prg again.
    std::uint32_t line = 0;
    const char* source = nullptr;
    std::uint8_t step = 0;
    linfo_get(&line, &source, &step);
    EXPECT_EQ(line, 42u) << "the error screen shows the line the error was raised on";
    EXPECT_STREQ(source, "app.prg");
    close_fase();
    // The level opened by hand leaves one entry on the value stack, which is taken off here.
    pop_kxrpn();
}

TEST_F(Companion, UserErrorFalseSuppressesTheScreen) {
    TestModule m;
    return_logical(m.proc("USERERROR"), false);
    m.end_proc();
    m.proc("USEREXIT");   // ends without RETURN: its .F. is discarded
    m.end_proc();
    load(m);
    // No level is open here, so both depths must come back to 0 instead of to the application's
    // level.
    EXPECT_FALSE(user_error_hook(8, "type conflict", "<CHR> + <NUM>"));
    EXPECT_EQ(rpn_depth(), 0);
    user_exit_call();
    EXPECT_EQ(rpn_depth(), 0);
    EXPECT_EQ(levels.fase_depth, 0);
}

TEST_F(Companion, AbsentProcedures) {
    TestModule m;
    m.proc("SOMETHINGELSE");
    m.end_proc();
    load(m);
    EXPECT_TRUE(user_error_hook(8, "type conflict", ""));   // counts as .T.
    EXPECT_FALSE(companion_try("KLR_TYPEF", nullptr));
    EXPECT_EQ(rpn_depth(), 0);
    // companion_try reports a missing procedure by returning false, while companion_call ends the
    // process with exit code 49. EXPECT_EXIT runs the call in a child process, so the test itself
    // goes on.
    EXPECT_EXIT(companion_call("KLR_TYPEF", nullptr), ::testing::ExitedWithCode(49), "");
    // A missing USEREXIT is reported as the others are, not skipped.
    EXPECT_EXIT(user_exit_call(), ::testing::ExitedWithCode(49), "");
}

TEST_F(Companion, OtherResultsShowTheScreen) {
    TestModule m;
    auto& p = m.proc("USERERROR");
    const char* t = "no";
    p.push_operand(OK_TEXTZ, t, 2).call("KLR_RETURN").drop(1);
    m.end_proc();
    load(m);
    CompanionResult r;
    const VWord none[1] = {0};
    ASSERT_TRUE(companion_try("USERERROR", none, &r));
    EXPECT_EQ(r.type, VT_CHR);
    EXPECT_EQ(r.text, "no");
    // Only a logical .F. suppresses the screen; a text, even "no", counts as .T.
    EXPECT_TRUE(user_error_hook(8, "type conflict", ""));
}

}  // namespace
}  // namespace vok
