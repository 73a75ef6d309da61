// Line information and the per-line hook dispatch.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "platform/break_flag.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/line_info.h"
#include "runtime/core/routines.h"
#include "support/error_trap.h"

namespace vok {
namespace {

// Fake debugger hooks: each records its calls and answers from a script.
struct HookLog {
    std::vector<std::string> calls;  // "check:<source>:<line>" or "enter:..."
    // Answers are handed out in order. Once a script runs out the hook answers 0, so a test lists
    // just the answers that matter to it.
    std::vector<std::uint8_t> check_answers, enter_answers;
    std::size_t ci = 0, ei = 0;
    std::uint32_t quiet = 0;  // the check lets this many lines go (linfo_idle) when it answers 0
};
// The hooks are plain functions with no context argument, so they reach the fixture's log through
// this pointer. They use it unchecked: it must point at a log whenever a fake hook can be called.
HookLog* hook_log = nullptr;

std::uint8_t fake_check(const char* source, std::uint32_t line) {
    hook_log->calls.push_back("check:" + std::string(source ? source : "-") + ":" + std::to_string(line));
    const std::uint8_t answer = hook_log->ci < hook_log->check_answers.size() ? hook_log->check_answers[hook_log->ci++] : 0;
    // The quiet stretch is asked for from inside the hook, while the announcement is still being
    // handled, and a nonzero answer leaves it out.
    if (answer == 0 && hook_log->quiet > 0) linfo_idle(hook_log->quiet);
    return answer;
}
std::uint8_t fake_enter(const char* source, std::uint32_t line) {
    hook_log->calls.push_back("enter:" + std::string(source ? source : "-") + ":" + std::to_string(line));
    return hook_log->ei < hook_log->enter_answers.size() ? hook_log->enter_answers[hook_log->ei++] : 0;
}

// Line information is global state, so it is reset before and after each test to keep hooks and
// flags from leaking into the next one.
class LineInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        linfo_reset();
        hook_log = &log;
    }
    void TearDown() override {
        linfo_reset();
        hook_log = nullptr;
    }
    HookLog log;
    test::ErrorTrap trap;
};

TEST_F(LineInfoTest, WithoutHooksAnAnnouncementOnlySetsLineAndName) {
    linfo_set(0, "main.prg", 0);
    linfo_line(10);
    EXPECT_EQ(line_info.line, 10u);
    EXPECT_STREQ(line_info.source, "main.prg");
    linfo_line_named(3, "inc.ch");
    EXPECT_STREQ(line_info.source, "inc.ch");
    EXPECT_STREQ(line_info.base_source, "main.prg");  // the base stays
    linfo_line(11);                                    // back to the base
    EXPECT_STREQ(line_info.source, "main.prg");
    EXPECT_EQ(line_info.step, 0);
    EXPECT_EQ(line_info.stop, 0);
}

TEST_F(LineInfoTest, DispatchFollowsTheAnswers) {
    // Per case: the answers of the check and enter hooks, and the hooks called over the
    // first three lines.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> check, enter;
        std::vector<std::string> calls;
    } cases[] = {
        {"go on", {0, 0, 0}, {}, {"check:m:1", "check:m:2", "check:m:3"}},
        {"step from check", {1, 0}, {0}, {"check:m:1", "enter:m:2", "check:m:3"}},
        {"enter keeps stepping", {1}, {1, 0}, {"check:m:1", "enter:m:2", "enter:m:3"}},
        {"stop", {2, 0}, {0}, {"check:m:1", "enter:m:2", "check:m:3"}},
        {"unknown answers are ignored", {7, 200, 0}, {}, {"check:m:1", "check:m:2", "check:m:3"}},
    };
    for (const Case& c : cases) {
        linfo_reset();
        // Assigning in place keeps the address of the log, so hook_log stays valid while the calls
        // and script positions start afresh.
        log = HookLog{};
        log.check_answers = c.check;
        log.enter_answers = c.enter;
        linfo_set(0, "m", 0);
        linfo_set_hooks(fake_check, fake_enter);
        for (std::uint32_t line = 1; line <= 3; ++line) linfo_line(line);
        EXPECT_EQ(log.calls, c.calls) << c.what;
    }
}

TEST_F(LineInfoTest, StopRequestAndStepGoToTheEnterHook) {
    linfo_set(5, "m", 0);
    linfo_set_hooks(fake_check, fake_enter);
    linfo_stop_request();
    linfo_line(6);
    linfo_step();  // at once, with the current line
    linfo_line(7);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"enter:m:6", "enter:m:6", "check:m:7"}));
}

TEST_F(LineInfoTest, AnswerThreeRaisesInterrupted) {
    log.check_answers = {3};
    linfo_set(0, "m", 0);
    linfo_set_hooks(fake_check, fake_enter);
    EXPECT_VOK_ERROR(linfo_line(1), 95);
}

TEST_F(LineInfoTest, WithoutACheckHookNothingIsDispatched) {
    linfo_set_hooks(nullptr, fake_enter);
    // The step flag is set and an enter hook exists, yet neither is used without a check hook. The
    // flag also stays at 1 instead of being consumed.
    linfo_set(0, "m", 1);
    linfo_line(1);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(line_info.step, 1);
}

TEST_F(LineInfoTest, GetGivesAnEmptyNameForLineZero) {
    // The starting values differ from the expected results, so a routine that failed to write
    // through one of its pointers would be noticed.
    std::uint32_t line = 99;
    const char* name = nullptr;
    std::uint8_t step = 9;
    linfo_set(0, "prog.prg", 0);
    VWord args[3] = {reinterpret_cast<VWord>(&line), reinterpret_cast<VWord>(&name), reinterpret_cast<VWord>(&step)};
    rtn_GTLINFO_KXLINFO(args);
    EXPECT_EQ(line, 0u);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(step, 0);
    linfo_set(12, "prog.prg", 1);
    rtn_GTLINFO_KXLINFO(args);
    EXPECT_EQ(line, 12u);
    EXPECT_STREQ(name, "prog.prg");
    EXPECT_EQ(step, 1);
}

TEST_F(LineInfoTest, RoutinesTakeTheirArgumentWords) {
    linfo_set(0, "base.prg", 0);
    // 70000 does not fit in 16 bits: a line number cut to that width would come back as 4464.
    VWord d[1] = {70000};
    rtn_STLINFOD_KXLINFO(d);
    EXPECT_EQ(line_info.line, 70000u);
    static const char inc[] = "inc.ch";
    VWord n[2] = {4, reinterpret_cast<VWord>(inc)};
    rtn_STLINFON_KXLINFO(n);
    EXPECT_EQ(line_info.line, 4u);
    EXPECT_STREQ(line_info.source, "inc.ch");
    EXPECT_STREQ(line_info.base_source, "base.prg");
}

TEST_F(LineInfoTest, SaveAndRestoreAroundACall) {
    linfo_set(0, "caller.prg", 0);
    linfo_line_named(8, "inc.ch");
    // The save has to cover the base source as well as the current one: after the restore the
    // source is inc.ch, but the next plain announcement must go back to caller.prg.
    LineSave saved = linfo_save();
    linfo_set(0, "callee.prg", 0);
    linfo_line(3);
    linfo_restore(saved);
    EXPECT_EQ(line_info.line, 8u);
    EXPECT_STREQ(line_info.source, "inc.ch");
    linfo_line(9);  // the caller's own source again
    EXPECT_STREQ(line_info.source, "caller.prg");
}

TEST_F(LineInfoTest, AQuietCheckIsAskedAgainAfterItsStretchOfAnnouncements) {
    // Quiet for 3: lines 1, 4 and 7 ask; plain and named announcements count alike.
    log.quiet = 3;
    linfo_set(0, "m", 0);
    linfo_set_hooks(fake_check, fake_enter);
    for (std::uint32_t line = 1; line <= 8; ++line) {
        if (line % 2) linfo_line(line);
        else linfo_line_named(line, "inc.ch");
    }
    EXPECT_EQ(log.calls, (std::vector<std::string>{"check:m:1", "check:inc.ch:4", "check:m:7"}));
}

TEST_F(LineInfoTest, WhatArmsTheHooksCutsAQuietStretchShort) {
    // The check goes quiet for 100 lines at line 1; between lines 2 and 3 something is
    // armed (or not); the hooks called over lines 1-4.
    struct Case {
        const char* what;
        void (*arm)();
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing", [] {}, {"check:m:1"}},
        {"a stop request", [] { linfo_stop_request(); }, {"check:m:1", "enter:m:3", "check:m:4"}},
        {"hooks installed", [] { linfo_set_hooks(fake_check, fake_enter); }, {"check:m:1", "check:m:3"}},
        {"an arming", [] { linfo_arm(); }, {"check:m:1", "check:m:3"}},
        {"a step flag set", [] { linfo_set(2, "m", 1); }, {"check:m:1", "enter:m:3", "check:m:4"}},
        {"a step flag that comes back from a call",
         [] {
             LineSave caller = linfo_save();
             caller.step = 1;  // the caller was stepping over the call
             linfo_set(0, "callee", 0);
             linfo_line(1);  // quiet
             linfo_restore(caller);
         },
         {"check:m:1", "enter:m:3", "check:m:4"}},
        {"a step still pending when the callee returns",
         [] {
             const LineSave caller = linfo_save();  // the caller ran on, not stepping
             linfo_set(0, "callee", 1);             // the step answered at the callee's RETURN
             linfo_restore(caller);
         },
         {"check:m:1", "enter:m:3", "check:m:4"}},
        {"a step at once", [] { linfo_step(); }, {"check:m:1", "enter:m:2", "check:m:3"}},
        {"a key stuffed", [] { kbd_push_key('k', 0x25); }, {"check:m:1", "check:m:3"}},
    };
    for (const Case& c : cases) {
        linfo_reset();
        // The last case leaves a key in the keyboard buffer, which must not reach another case or,
        // after the loop, another test.
        kbd_reset();
        log = HookLog{};
        log.quiet = 100;
        linfo_set(0, "m", 0);
        linfo_set_hooks(fake_check, fake_enter);
        linfo_line(1);
        linfo_line(2);
        c.arm();
        linfo_line(3);
        linfo_line(4);
        EXPECT_EQ(log.calls, c.calls) << c.what;
    }
    kbd_reset();
}

TEST_F(LineInfoTest, WithoutHooksAHookInstalledAndArmedIsAskedAtTheNextLine) {
    // What the second interrupt's signal handler does: it swaps in a check hook, then arms.
    linfo_set(0, "m", 0);
    for (std::uint32_t line = 1; line <= 3 * kLineIdleNoHook + 5; ++line) linfo_line(line);
    // The field is written directly, not through linfo_set_hooks, so the linfo_arm call after it
    // is what has to end the idle stretch.
    line_info.hooks.check = fake_check;
    linfo_arm();
    linfo_line(7);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"check:m:7"}));
}

TEST_F(LineInfoTest, ASecondInterruptEndsTheRunAtTheNextLineOfAQuietStretch) {
    log.quiet = 1000;
    linfo_set(0, "m", 0);
    linfo_set_hooks(fake_check, fake_enter);
    linfo_line(1);
    break_flag_clear();
    break_enable(true);
    kbd_install_interrupt_rule();
    std::raise(SIGINT);  // sets the break flag
    std::raise(SIGINT);  // while it is pending: the next line ends the run
    EXPECT_VOK_ERROR(linfo_line(2), 95);
    EXPECT_FALSE(break_flag_test());
    linfo_line(3);  // the check hook is back
    // Break handling and the repeat action outlast the fixture, so they are switched off here for
    // the tests that follow.
    break_enable(false);
    break_set_repeat_action(nullptr);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"check:m:1", "check:m:3"}));
}

}  // namespace
}  // namespace vok
