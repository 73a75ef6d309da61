// System built-ins: RUN and its interpreter, the closing sequence and QUIT, ERRORLEVEL,
// STORE, code blocks (EVAL, WIPEBLOCK), expression texts (EVALCOMP, EVALEXEC, EVALUATE)
// and the check of units handed to EVALEXEC, the environment, ISFUNC, MEMORY, SET VOKLIB
// and the fixed answers of the inert built-ins.
#include "platform/rt_error.h"
#include "runtime/lib/system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/macro.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rt_host.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
#include "support/error_trap.h"
#include "support/lib_calls.h"
#include "support/module_writer.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so line ends are compared exactly. A file that cannot be
// opened gives an empty string, not an error.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Sets or clears an environment variable for the life of the object.
struct EnvScope {
    std::string name;
    std::string old;
    // Tells a variable that was unset from one set to an empty text. Both leave old empty, but the
    // destructor must unset the first and set the second.
    bool had;
    EnvScope(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        // The value is copied before the environment changes, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (o) old = o;
        if (value) ::setenv(n, value, 1);
        else ::unsetenv(n);
    }
    ~EnvScope() {
        if (had) ::setenv(name.c_str(), old.c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

// Fixture for the tests below. The runtime keeps links, blocks, macros and run state in globals,
// so each test starts by resetting them and gets a temporary directory of its own.
class SystemTest : public ::testing::Test {
protected:
    test::CoreFixture core;
    test::LibCalls lc;
    fs::path dir;

    void SetUp() override {
        link_open();
        cb_reset();
        macro_reset();
        startup_reset();
        system_reset();
        run_state.run_mode = 'R';
        dir = test::make_temp_dir("system");
        // A fatal assertion ends SetUp here and the test body is not run, so no test builds paths
        // on an empty directory name.
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override {
        link_close();
        // The overload with an error code does not throw on a failed removal, so leftover files
        // cannot turn a finished test into a failure.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The value a variable holds, as the accumulator shows it.
    const ValueAcc& var(const char* name) {
        // A name operand is five bytes: the kind byte, then the interned symbol number as 32 bits
        // from offset 1.
        std::uint8_t ref[5] = {OK_NAME};
        wr32(ref + 1, sym_intern(name));
        operand_eval(ref, KM_ANY_VALUE);
        // This is a reference to the shared accumulator, not a copy. The next operand_eval
        // overwrites it, so callers take what they need before evaluating anything else.
        return operand_state.value_acc;
    }
    double var_num(const char* name) {
        const ValueAcc& a = var(name);
        // The kind decides which field of the accumulator holds the number: 16-bit and 8-bit
        // integers have their own fields, and other kinds are read as a double.
        return a.kind == OK_INT16 ? a.u16 : a.kind == OK_INT8 ? a.u8 : a.dbl;
    }
    std::string var_text(const char* name) {
        const ValueAcc& a = var(name);
        // The length bounds the text, so embedded NULs are kept. With length zero the data pointer
        // is not touched.
        return a.length > 0 ? std::string(reinterpret_cast<const char*>(a.data), a.length) : std::string();
    }
    // A code block compiled from its text; its handle. (Through the macro facility, which
    // keeps the unit a block was left in.)
    int block(const std::string& text) {
        // Starts as true, so a compile counts as good only once the call has written false.
        bool failed = true;
        eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
        EXPECT_FALSE(failed) << text;
        // The handle is taken from the top entry before the pop, which then leaves the expression
        // stack as it was before the compile.
        const std::uint32_t h = top_kxrpn()->v.handle;
        pop_kxrpn();
        return static_cast<int>(h);
    }
    // Builds the variable's cell directly as a four-byte code block value. This gives a test a
    // named variable holding a known handle without running an assignment.
    void set_block(const char* name, int handle) {
        std::uint8_t ref[5] = {OK_NAME};
        wr32(ref + 1, sym_intern(name));
        cell_make(ref, OK_CODEBLOCK, 4)->handle = static_cast<std::uint32_t>(handle);
    }
    // A text of raw bytes (NULs included) in a variable, passed by name.
    VWord bytes_var(const char* name, const std::string& bytes) {
        std::uint8_t ref[5] = {OK_NAME};
        wr32(ref + 1, sym_intern(name));
        // The size is passed along with the bytes, so a NUL inside a compiled unit does not end
        // the text early.
        var_store_text(reinterpret_cast<const std::uint8_t*>(bytes.data()), ref, static_cast<std::int32_t>(bytes.size()));
        return lc.name(name);
    }
    // Compiles through EVALCOMP and returns the unit's bytes. The test fails if NERR is not 0, and
    // CMSG is then shown with the expression.
    std::string compiled(const std::string& expr) {
        test::LibResult r = lc.call(rtn_EVALCOMP, {lc.text(expr), lc.name("NERR"), lc.name("CMSG")});
        EXPECT_EQ(var_num("NERR"), 0) << expr << ": " << var_text("CMSG");
        return r.text;
    }
};

// ---------------------------------------------------------------- RUN

TEST_F(SystemTest, RunInterpreterIsComspecWhenSetElseTheShell) {
    // An empty COMSPEC counts as unset. A bare name such as bash comes back as written, with no
    // path put in front of it.
    struct Case {
        const char* comspec;   // nullptr: not set
        const char* want;
    } cases[] = {{nullptr, "/bin/sh"}, {"", "/bin/sh"}, {"/usr/bin/env", "/usr/bin/env"}, {"bash", "bash"}};
    for (const Case& c : cases) {
        EnvScope env("COMSPEC", c.comspec);
        EXPECT_EQ(run_interpreter(), c.want) << (c.comspec ? c.comspec : "(unset)");
    }
}

TEST_F(SystemTest, RunHandsTheTextToTheShellAsOneArgument) {
    EnvScope env("COMSPEC", nullptr);
    // Quotes, two blanks, a dollar and a redirection all reach the shell unchanged.
    const fs::path out = dir / "out.txt";
    // The expected text shows whether the shell alone did the parsing. If the double quotes were
    // lost, printf would get a, b and $HOME as three arguments and print "a|b$HOME|" instead of "a
    // b|$HOME".
    const std::string cmd = "printf '%s|%s' \"a  b\" '$HOME' > '" + out.string() + "'";
    EXPECT_EQ(run_command(cmd, kRunTimeLimitMs), RunOutcome::Ended);
    EXPECT_EQ(slurp(out), "a  b|$HOME");
}

TEST_F(SystemTest, RunThroughTheRoutineCreatesTheFile) {
    EnvScope env("COMSPEC", nullptr);
    const fs::path out = dir / "f.txt";
    const std::string cmd = "echo x > '" + out.string() + "'";
    call_routine(rtn_CMD_RUN, {lc.text(cmd)});
    EXPECT_EQ(slurp(out), "x\n");
    EXPECT_EQ(rpn_depth(), 0) << "RUN pushes nothing";
}

TEST_F(SystemTest, RunUsesComspecWithDashC) {
    // A wrapper that records its arguments, one a line.
    const fs::path wrapper = dir / "wrap.sh";
    const fs::path log = dir / "args.txt";
    {
        // The inner scope closes the stream before the script is run. Otherwise its text might not
        // be on disk yet, and a file still open for writing can be refused for execution.
        std::ofstream w(wrapper);
        w << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" << log.string() << "'; done\n";
    }
    // The execute permission is needed because the wrapper itself is started as the interpreter.
    fs::permissions(wrapper, fs::perms::owner_all);
    EnvScope env("COMSPEC", wrapper.c_str());
    EXPECT_EQ(run_command("dir /w  x", kRunTimeLimitMs), RunOutcome::Ended);
    // Two lines mean exactly two arguments: the switch, then the whole command with its double
    // blank. Splitting the command would give dir, /w and x a line each.
    EXPECT_EQ(slurp(log), "-c\ndir /w  x\n");
}

TEST_F(SystemTest, RunThatCannotStartDoesNothing) {
    {
        EnvScope env("COMSPEC", (dir / "no-such-shell").c_str());
        // A missing interpreter is told apart from a command that ran and failed: nothing was
        // started, so the outcome is not Ended.
        EXPECT_EQ(run_command("true", kRunTimeLimitMs), RunOutcome::NotStarted);
    }
    EnvScope env("COMSPEC", nullptr);
    // A NUL would cut the command: it is refused, not shortened.
    const fs::path out = dir / "cut.txt";
    std::string cmd = "echo x > '" + out.string() + "'";
    cmd.insert(cmd.find('>'), std::string(1, '\0'));
    // The outcome is what proves the refusal. A command cut at the NUL would be "echo x ", which
    // runs normally and also leaves no file.
    EXPECT_EQ(run_command(cmd, kRunTimeLimitMs), RunOutcome::NotStarted);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SystemTest, RunKillsAChildStillRunningAtTheLimit) {
    EnvScope env("COMSPEC", nullptr);
    const fs::path out = dir / "late.txt";
    // The limit is shortened for the test; the child would write its file only after it.
    const std::string cmd = "sleep 30; echo late > '" + out.string() + "'";
    // The limit of 100 is far below the child's sleep of 30 seconds, so the call has to end the
    // child and report Killed, not wait for it.
    EXPECT_EQ(run_command(cmd, 100), RunOutcome::Killed);
    EXPECT_FALSE(fs::exists(out));
}

TEST_F(SystemTest, RunLeavesTheSignalDispositionsAsTheyWere) {
    EnvScope env("COMSPEC", nullptr);
    // Passing a null new action makes sigaction only report the current disposition, so the two
    // queries do not disturb what they measure.
    struct sigaction before {}, after {};
    ::sigaction(SIGINT, nullptr, &before);
    run_command("true", kRunTimeLimitMs);
    ::sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

// ---------------------------------------------------------------- closing sequence

struct Recorded {
    std::vector<std::string> calls;   // routine name and its text / number operands
};
// Global because a Routine is a plain function pointer and the fakes below cannot carry state of
// their own. Each run of the closing code must be preceded by a clear, or the indexes and counts
// checked afterwards would be off.
Recorded g_rec;

// Turns an operand back into readable text. The word is a pointer to a kind byte followed by the
// value, and a text ends at its NUL. Other kinds give "?", which makes an unexpected operand show
// up in the comparison.
std::string describe_op(VWord w) {
    const auto* op = reinterpret_cast<const std::uint8_t*>(w);
    switch (op[0]) {
    case OK_TEXTZ: return "\"" + std::string(reinterpret_cast<const char*>(op + 1)) + "\"";
    case OK_INT8: return std::to_string(op[1]);
    case OK_LOGICAL: return op[1] ? ".T." : ".F.";
    default: return "?";
    }
}
void fake_close(const VWord* a) { g_rec.calls.push_back("CLOSE " + describe_op(a[0]) + " " + describe_op(a[1])); }
void fake_select(const VWord* a) { g_rec.calls.push_back("SELECT " + describe_op(a[0])); }
// Reads eight operands without checking a count, so the caller has to pass all eight, including
// the empty ones.
void fake_use(const VWord* a) {
    std::string s = "USE";
    for (int i = 0; i < 8; ++i) s += " " + describe_op(a[i]);
    g_rec.calls.push_back(s);
}
void fake_flush(const VWord*) { g_rec.calls.push_back("FLUSH"); }
void fake_free(const VWord*) { g_rec.calls.push_back("FREE"); }

// Stands in for the lookup by name. A null result means that the program lacks the routine, and
// the narrower finders below use this to steer the closing code onto its other paths.
Routine finder_all(const char* n) {
    std::string s = n;
    if (s == "CMD_CLOSE") return fake_close;
    if (s == "CMD_USE") return fake_use;
    if (s == "CMD_SELECT") return fake_select;
    if (s == "KLR_PRN_FLUSHALL") return fake_flush;
    if (s == "KDB_FREE_KDEBUG") return fake_free;
    return nullptr;
}
Routine finder_use_select(const char* n) {
    std::string s = n;
    // Hides only CMD_CLOSE, which forces closing area by area while SELECT is still on offer.
    return s == "CMD_CLOSE" ? nullptr : finder_all(n);
}
Routine finder_use_only(const char* n) { return std::string(n) == "CMD_USE" ? fake_use : nullptr; }
Routine finder_none(const char*) { return nullptr; }

TEST_F(SystemTest, ClosingSequenceSkipsWhatTheProgramLacks) {
    // In this build the work areas, printers and debugger are stand-ins: none is called
    // (a stand-in would raise "not available").
    for (const char* name : {"CMD_CLOSE", "CMD_USE", "CMD_SELECT", "KLR_PRN_FLUSHALL", "KDB_FREE_KDEBUG"}) {
        // The names do resolve in the runtime's own table. A plain lookup by name is therefore not
        // enough for the closing sequence to decide what may be called.
        EXPECT_NE(rtn_by_name(name), nullptr) << name;
    }
    auto e = test::catch_vok_error([] { quit_shutdown(); });
    EXPECT_FALSE(e.has_value()) << (e ? e->operand : "");
}

TEST_F(SystemTest, ClosingSequenceCallsWhatIsThereInOrder) {
    g_rec.calls.clear();
    quit_shutdown_with(finder_all);
    // Tables are closed first, then printers are flushed, then the debugger is freed. With CLOSE
    // present, one call covers the tables and neither SELECT nor USE appears.
    EXPECT_EQ(g_rec.calls, (std::vector<std::string>{"CLOSE \"A\" \"\"", "FLUSH", "FREE"}));

    g_rec.calls.clear();
    quit_shutdown_with(finder_none);
    EXPECT_TRUE(g_rec.calls.empty());
}

TEST_F(SystemTest, WithoutCloseEveryAreaIsClosedThroughUse) {
    g_rec.calls.clear();
    close_all_tables(finder_use_select);
    // Two calls for each of 250 areas and one final SELECT make 501. Area n has its SELECT at
    // index 2(n - 1) and its USE right after, so area 250 is at 498 and 499.
    ASSERT_EQ(g_rec.calls.size(), 250u * 2 + 1);
    const std::string empty_use = "USE \"\" \"\" \"\" .F. .F. \"\" \"\" \"\"";
    EXPECT_EQ(g_rec.calls[0], "SELECT 1");
    EXPECT_EQ(g_rec.calls[1], empty_use);
    EXPECT_EQ(g_rec.calls[498], "SELECT 250");
    EXPECT_EQ(g_rec.calls[499], empty_use);
    EXPECT_EQ(g_rec.calls[500], "SELECT 1") << "area 0 is current at the end";

    // Without SELECT each area is named to USE itself.
    g_rec.calls.clear();
    close_all_tables(finder_use_only);
    ASSERT_EQ(g_rec.calls.size(), 250u);
    // The area number moves into the second operand of USE, so one call per area is enough and no
    // final SELECT follows.
    EXPECT_EQ(g_rec.calls[0], "USE \"\" 1 \"\" .F. .F. \"\" \"\" \"\"");
    EXPECT_EQ(g_rec.calls[249], "USE \"\" 250 \"\" .F. .F. \"\" \"\" \"\"");
}

TEST_F(SystemTest, QuitEndsWithStatusZeroWhateverTheErrorlevel) {
    // The threadsafe style runs the test binary again for the child process instead of continuing
    // in a bare fork, which matters if other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lc.call(rtn_ERRORLEVEL, {lc.num(7)});
            const VWord none[1] = {0};
            call_routine(rtn_CMD_QUIT, none, 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// ---------------------------------------------------------------- ERRORLEVEL, STORE

TEST_F(SystemTest, ErrorlevelReturnsThePreviousCodeAndSetsANewOne) {
    // No code has been set yet in this test, so the previous one is 0. The argument takes effect
    // only for later calls.
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {lc.num(3)}).num, 0);
    EXPECT_EQ(run_state.errorlevel_code, 3);
    // A call without arguments only reads, so the 3 is still there for the next checks.
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {}).num, 3);
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {lc.nil()}).num, 3) << "NIL leaves it";
    EXPECT_EQ(run_state.errorlevel_code, 3);
    // An immediate argument, and a 16-bit code whose low byte is the exit status.
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {static_cast<VWord>(300)}, 1).num, 3);
    // 300 & 0xFF is 44, the value kept for the process exit. The built-in still remembers all 16
    // bits, which is why the next call returns 300.
    EXPECT_EQ(run_state.errorlevel_code, 300 & 0xFF);
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {lc.num(70000)}).num, 300);
    // 70000 does not fit in 16 bits. The upper part is dropped and 4464 comes back.
    EXPECT_EQ(lc.call(rtn_ERRORLEVEL, {}).num, 70000 & 0xFFFF);
}

TEST_F(SystemTest, StoreAssignsTheValueToEveryVariable) {
    // The first word counts the operands after it: one value and three variables make 4. The array
    // itself therefore has five words.
    const VWord words[] = {4, lc.text("same"), lc.name("A"), lc.name("B"), lc.name("C")};
    call_routine(rtn_CMD_STORE, words, 5);
    EXPECT_EQ(rpn_depth(), 0);
    for (const char* n : {"A", "B", "C"}) EXPECT_EQ(var_text(n), "same") << n;

    // A variable as the value, and an immediate.
    const VWord from_var[] = {3, lc.name("A"), lc.name("D"), lc.name("E")};
    call_routine(rtn_CMD_STORE, from_var, 4);
    EXPECT_EQ(var_text("E"), "same");
    // The low byte holds the count, 2, and bit 8 marks the first operand as immediate, which makes
    // the word 258. Without that bit the 12 would be taken for a pointer.
    const VWord imm[] = {2 | (1 << 8), 12, lc.name("F")};
    call_routine(rtn_CMD_STORE, imm, 3);
    EXPECT_EQ(var_num("F"), 12);
}

TEST_F(SystemTest, StoreToAValueIsRefused) {
    const VWord words[] = {2, lc.num(1), lc.num(2)};
    // The second operand is a number, not a name, so there is no variable to assign to and STORE
    // raises an error.
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_STORE, words, 3), ERR_NOT_VARIABLE);
}

// ---------------------------------------------------------------- EVAL, WIPEBLOCK

TEST_F(SystemTest, EvalRunsTheBlockWithTheRestAsParameters) {
    const int h = block("{|a, b| a * 10 + b}");
    // The arguments after the block fill its parameters in order: a is 4 and b is 2, so 4 * 10 + 2
    // gives 42.
    EXPECT_EQ(lc.call(rtn_EVAL, {lc.codeblock(h), lc.num(4), lc.num(2)}).num, 42);
    EXPECT_EQ(levels.fase_depth, 0) << "the {CodeBlock} level is closed";
    EXPECT_EQ(lc.call(rtn_EVAL, {lc.codeblock(block("{|| 'x' + 'y'}"))}).text, "xy");
    // A parameter's own value outlives the level it belonged to.
    EXPECT_EQ(lc.call(rtn_EVAL, {lc.codeblock(block("{|s| s}")), lc.text("kept")}).text, "kept");
    EXPECT_EQ(lc.call(rtn_EVAL, {lc.codeblock(block("{|| PROCNAME()}"))}).text, "{CodeBlock}");
}

TEST_F(SystemTest, EvalErrors) {
    // A missing block is an argument count error, 5, while a value that is not a block is a type
    // error, 4.
    EXPECT_VOK_ERROR(lc.call(rtn_EVAL, {}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_EVAL, {lc.num(1)}), 4);
    const int h = block("{|| 1}");
    set_block("BB", h);
    EXPECT_EQ(lc.call(rtn_EVAL, {lc.name("BB")}).num, 1);
    EXPECT_FALSE(lc.call(rtn_WIPEBLOCK, {lc.name("BB")}).log);
    EXPECT_EQ(cb_entry(h)->unit, nullptr) << "the block is released";
    // After WIPEBLOCK the variable no longer evaluates as a block. EVAL names WipeBlock() in the
    // error, which points to the cause.
    auto e = test::catch_vok_error([&] { lc.call(rtn_EVAL, {lc.name("BB")}); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 4);
    EXPECT_EQ(e->operand, "WipeBlock()");
    // The error leaves EVAL by a jump, so the levels and the expression stack are put back to
    // their starting state by hand.
    fase_reset();
    rpn_init();
}

TEST_F(SystemTest, WipeblockTwiceReleasesOnce) {
    const int h1 = block("{|| 1}");
    set_block("BB", h1);
    lc.call(rtn_WIPEBLOCK, {lc.name("BB")});
    // The freed handle is taken by a new block; a second WIPEBLOCK must not free that one.
    const int h2 = block("{|| 2}");
    lc.call(rtn_WIPEBLOCK, {lc.name("BB")});
    EXPECT_NE(cb_entry(h2)->unit, nullptr);
    // WIPEBLOCK takes exactly one argument: none and two are both refused with the same code.
    EXPECT_VOK_ERROR(lc.call(rtn_WIPEBLOCK, {}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_WIPEBLOCK, {lc.name("BB"), lc.num(1)}), 5);
}

// ---------------------------------------------------------------- EVALCOMP, EVALEXEC, EVALUATE

TEST_F(SystemTest, CompiledUnitsRunThroughEvalexec) {
    struct Case {
        const char* expr;
        const char* want;   // the result as text (numbers through STR-free formatting)
    } cases[] = {{"'ab' + UPPER('cd')", "abCD"}, {"SUBSTR('hello', 2, 3)", "ell"}, {"IIF(1 < 2, 'yes', 'no')", "yes"}};
    for (const Case& c : cases) {
        const std::string unit = compiled(c.expr);
        ASSERT_FALSE(unit.empty()) << c.expr;
        EXPECT_EQ(var_text("CMSG"), "");
        // The check is also called directly and must return 0 for what EVALCOMP produces. A
        // failure here separates a refused unit from one that runs wrongly.
        EXPECT_EQ(eval_unit_check(reinterpret_cast<const std::uint8_t*>(unit.data()), unit.size()), 0) << c.expr;
        test::LibResult r = lc.call(rtn_EVALEXEC, {bytes_var("UNIT", unit), lc.name("NERR")});
        EXPECT_EQ(r.text, c.want) << c.expr;
    }
    lc.set_num("X", 20);
    const std::string unit = compiled("X * 2 + 2");
    // 20 * 2 + 2 gives 42. X is looked up when the unit runs, not when it is compiled.
    EXPECT_EQ(lc.call(rtn_EVALEXEC, {bytes_var("UNIT", unit), lc.name("NERR")}).num, 42);
    // The same bytes run again (each run works on a copy).
    lc.set_num("X", 1);
    // With X now 1 the result is 1 * 2 + 2, so 4. A unit altered by its first run could not be
    // relied on here.
    EXPECT_EQ(lc.call(rtn_EVALEXEC, {lc.name("UNIT"), lc.name("NERR")}).num, 4);
}

TEST_F(SystemTest, CompileFailuresAreReportedNotRaised) {
    lc.set_num("NERR", 0);
    test::LibResult r = lc.call(rtn_EVALCOMP, {lc.text("1 +"), lc.name("NERR"), lc.name("CMSG")});
    EXPECT_EQ(r.type, VT_CHR);
    // On failure EVALCOMP returns an empty text, so its result keeps the type of a unit. EVALUATE
    // below returns .F. instead, and callers must look at NERR to tell that from an expression
    // that is really false.
    EXPECT_EQ(r.text, "");
    EXPECT_GT(var_num("NERR"), 0);

    r = lc.call(rtn_EVALUATE, {lc.text("NOSUCHFUNC(1)"), lc.name("NERR"), lc.name("CMSG")});
    EXPECT_EQ(r.type, VT_LOG);
    EXPECT_FALSE(r.log);
    EXPECT_EQ(var_num("NERR"), kMacroUnbound);
    // For an unknown function the message is just the name that could not be resolved.
    EXPECT_EQ(var_text("CMSG"), "NOSUCHFUNC");

    EXPECT_EQ(lc.call(rtn_EVALUATE, {lc.text("6 * 7"), lc.name("NERR"), lc.name("CMSG")}).num, 42);
}

TEST_F(SystemTest, EvalexecRefusesTextsThatAreNotUnits) {
    const std::string good = compiled("'a' + 'b'");
    // The damaging steps below write to the first byte after the header, so the unit must be
    // longer than its header.
    ASSERT_GT(good.size(), kUnitHeaderSize);
    // Applies one change to a fresh copy of the good unit. Each case then differs from a valid
    // unit in a single respect, and the refusal can be put down to that.
    auto damaged = [&](auto change) {
        std::string u = good;
        change(u);
        return u;
    };
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"junk", "junk"},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one byte more", good + "x"},
        {"another kind", damaged([](std::string& u) { u[0] = static_cast<char>(UNIT_NATIVE); })},
        {"body length", damaged([](std::string& u) { wr32(reinterpret_cast<std::uint8_t*>(u.data()) + unit_hdr::body_length, 1u << 30); })},
        {"opcode not allowed", damaged([](std::string& u) { u[kUnitHeaderSize] = 12; })},
        {"constants bound elsewhere", damaged([](std::string& u) {
             auto* p = reinterpret_cast<std::uint8_t*>(u.data());
             UnitHeader h;
             unit_header_read(p, h);
             // The header gives the pool's offset within the body and the byte's offset within the
             // pool, so the position is the sum of both plus the header size.
             p[kUnitHeaderSize + h.pool_offset + h.consts_byte] = 1;
         })},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that a code left by the case before cannot satisfy the check.
        lc.set_num("NERR", 0);
        test::LibResult r = lc.call(rtn_EVALEXEC, {bytes_var("UNIT", c.bytes), lc.name("NERR")});
        EXPECT_EQ(r.type, VT_LOG) << c.what;
        EXPECT_FALSE(r.log) << c.what;
        EXPECT_EQ(var_num("NERR"), kEvalNotAUnit) << c.what;
    }
}

TEST_F(SystemTest, UnitCheckFollowsJumpsAndCalls) {
    // The condition compiles to jumps, and LEN and UPPER give routine calls, so one expression
    // supplies both kinds of operand to tamper with.
    const std::string good = compiled("IIF(LEN('ab') < 2, UPPER('y'), 'n')");
    auto* base = reinterpret_cast<const std::uint8_t*>(good.data());
    UnitHeader h;
    unit_header_read(base, h);
    // Find the first jump and the first routine call of the code.
    std::uint32_t jump = 0, call = 0;
    std::string ops;
    for (std::uint32_t pos = 0; pos < h.text_offset;) {
        const std::uint8_t op = base[kUnitHeaderSize + pos];
        ops += std::to_string(op) + " ";
        if (!jump && op >= OP_JMP && op <= OP_JLE) jump = pos + 1;
        if (!call && op == OP_CALL) call = pos + 1;
        // An instruction's length comes from the opcode table. OP_PUSHDATA also carries inline
        // data whose 32-bit length follows the opcode. Leaving that out would make the walk read
        // data bytes as opcodes.
        pos += kOpcodeTable[op].size + (op == OP_PUSHDATA ? rd32(base + kUnitHeaderSize + pos + 1) : 0);
    }
    ASSERT_TRUE(jump && call) << ops;
    // Returns a copy of the good unit with one 32-bit operand replaced. The position counts from
    // the start of the code, so the header size is added.
    auto with = [&](std::uint32_t at, std::uint32_t v) {
        std::string u = good;
        wr32(reinterpret_cast<std::uint8_t*>(u.data()) + kUnitHeaderSize + at, v);
        return u;
    };
    auto check = [](const std::string& u) { return eval_unit_check(reinterpret_cast<const std::uint8_t*>(u.data()), u.size()); };
    EXPECT_EQ(check(with(jump, 0x7FFFFFF0u)), kEvalNotAUnit) << "a jump beyond the code";
    // The operand is a signed distance stored as 32 bits, so a negative one is written through its
    // unsigned form.
    EXPECT_EQ(check(with(jump, static_cast<std::uint32_t>(-1000000))), kEvalNotAUnit) << "a jump before the code";
    EXPECT_EQ(check(with(jump, 1)), kEvalNotAUnit) << "a jump into an instruction";
    // This unit is well formed but cannot run here, so it gets its own code, distinct from the one
    // for damaged units.
    EXPECT_EQ(check(with(call, 0xFFFFFF00u)), kEvalCannotRun) << "a routine this runtime lacks";

    lc.set_num("NERR", 0);
    test::LibResult r = lc.call(rtn_EVALEXEC, {bytes_var("UNIT", with(call, 0xFFFFFF00u)), lc.name("NERR")});
    EXPECT_FALSE(r.log);
    EXPECT_EQ(var_num("NERR"), kEvalCannotRun);
}

TEST_F(SystemTest, EvalTextArgumentErrors) {
    // An empty unit raises an error instead of being reported through NERR. The calls below it
    // have too few or too many arguments, and those raise error 5.
    EXPECT_VOK_ERROR(lc.call(rtn_EVALEXEC, {lc.text(""), lc.name("NERR")}), 101);
    EXPECT_VOK_ERROR(lc.call(rtn_EVALEXEC, {lc.text("x")}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_EVALCOMP, {lc.text("1"), lc.name("NERR")}), 5);
    EXPECT_VOK_ERROR(lc.call(rtn_EVALUATE, {lc.text("1"), lc.name("NERR"), lc.name("CMSG"), lc.num(1)}), 5);
}

// ---------------------------------------------------------------- environment and queries

TEST_F(SystemTest, GeteFindsTheExactNameFirstThenIgnoringCase) {
    EnvScope a("vok_test_lower", "lower");
    EnvScope b("VOK_TEST_MIXED", "mixed");
    // This name and the next differ only in case and hold different values. A lookup that ignored
    // case from the start could return the wrong one of the two.
    EnvScope c("Vok_Test_Both", "exact");
    EnvScope d("VOK_TEST_BOTH", "upper");
    struct Case {
        const char* name;
        const char* want;
    } cases[] = {
        {"vok_test_lower", "lower"}, {"VOK_TEST_LOWER", "lower"}, {"vok_test_mixed", "mixed"},
        {"Vok_Test_Both", "exact"},  {"VOK_TEST_BOTH", "upper"},  {"vok_test_none", ""},
        {"", ""},                    {"VOK_TEST_MIXED=x", ""},
    };
    // The lookup function and both built-ins must agree on every name. An unknown name, an empty
    // one and one containing an equals sign all give an empty text.
    for (const Case& k : cases) {
        EXPECT_EQ(env_lookup(k.name), k.want) << k.name;
        EXPECT_EQ(lc.call_plain(rtn_GETE, {lc.text(k.name)}).text, k.want) << k.name;
        EXPECT_EQ(lc.call_plain(rtn_uGETENV, {lc.text(k.name)}).text, k.want) << k.name;
    }
}

TEST_F(SystemTest, IsfuncKnowsBuiltRoutinesAndLoadedProcedures) {
    struct Case {
        const char* name;
        bool want;
    } cases[] = {{"substr", true}, {"SubStr", true}, {"ISFUNC", true}, {"CMD_JOIN", true}, {"NOSUCHNAME", false}, {"", false}};
    // Case does not matter, and command routines such as CMD_JOIN count as well as functions.
    for (const Case& c : cases) EXPECT_EQ(lc.call_plain(rtn_ISFUNC, {lc.text(c.name)}).log, c.want) << c.name;
    // A name longer than the limit is cut before it is looked up.
    EXPECT_FALSE(lc.call_plain(rtn_ISFUNC, {lc.text("SUBSTR" + std::string(300, 'X'))}).log);
}

TEST_F(SystemTest, MemoryReportsTheLargestFreeBlockInBytesAndKilobytes) {
    const test::LibResult bytes = lc.call_plain(rtn_uMEMORY, {lc.nil()});
    const test::LibResult kb = lc.call_plain(rtn_uMEMORY_, {lc.nil()});
    // para_avail counts units of 16 bytes. It is read after both calls, so the calls must not keep
    // any memory themselves.
    EXPECT_EQ(bytes.num, static_cast<double>(para_avail()) * 16);
    EXPECT_EQ(static_cast<std::uint64_t>(bytes.num) % 16, 0u);
    // The kilobytes are whole and the rest is dropped: 1000 units are 16000 bytes, which gives 15
    // and not 15.625.
    EXPECT_EQ(kb.num, static_cast<double>(static_cast<std::uint64_t>(bytes.num) / 1024));
}

TEST_F(SystemTest, QueriesAndInertBuiltIns) {
    // NETERR and NETWORK get opposite values, so a query that read the other one's setting would
    // fail.
    set_state.b[SET_NETERR] = 1;
    set_state.b[SET_NETWORK] = 0;
    set_state.b[SET_MOUSE] = 1;
    run_state.cur_proc_name = "MAINPROC";
    linfo_set(321, "main.prg", 0);
    // One table serves all result types. Fields that do not belong to the type are expected to be
    // empty, 0 or false, which also catches a built-in that fills in more than its own.
    struct Case {
        const char* name;
        Routine r;
        std::uint8_t type;
        const char* text;
        double num;
        bool log;
    } cases[] = {
        {"NETERR", rtn_NETERR, VT_LOG, "", 0, true},        {"NETWORK", rtn_NETWORK, VT_LOG, "", 0, false},
        {"ISMOUSE", rtn_ISMOUSE, VT_LOG, "", 0, true},      {"NETNAME", rtn_NETNAME, VT_CHR, "", 0, false},
        {"OS", rtn_OS, VT_CHR, "WIN32", 0, false},          {"PROCNAME", rtn_PROCNAME, VT_CHR, "MAINPROC", 0, false},
        {"PROCLINE", rtn_PROCLINE, VT_NUM, "", 321, false}, {"PROGNAME", rtn_PROGNAME, VT_CHR, "", 0, false},
        {"KXONXOFF", rtn_KXONXOFF, VT_LOG, "", 0, false},   {"REDRAW", rtn_REDRAW, VT_LOG, "", 0, false},
        {"TERMLOG", rtn_TERMLOG, VT_CHR, "", 0, false},     {"KTERMNAME", rtn_KTERMNAME, VT_CHR, "", 0, false},
        {"TERMWRITE", rtn_TERMWRITE, VT_LOG, "", 0, false}, {"ISCOLOR", rtn_ISCOLOR, VT_LOG, "", 0, true},
        {"ISCOLOUR", rtn_ISCOLOUR, VT_LOG, "", 0, true},    {"ISPRINTER", rtn_ISPRINTER, VT_LOG, "", 0, true},
        {"PRINSTATUS", rtn_PRINSTATUS, VT_LOG, "", 0, true}, {"VIDEOMODE", rtn_VIDEOMODE, VT_NUM, "", 3, false},
    };
    for (const Case& c : cases) {
        const VWord none[1] = {0};
        test::LibResult r = lc.call_plain(c.r, {none[0]});
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.num, c.num) << c.name;
        EXPECT_EQ(r.log, c.log) << c.name;
    }
    // Clears the line number set above so that it does not carry over into a later test.
    linfo_reset();
}

// ---------------------------------------------------------------- SET VOKLIB

class VoklibTest : public SystemTest {
protected:
    void SetUp() override {
        SystemTest::SetUp();
        // This call reports failure with true. It comes after the base SetUp, which has opened the
        // link table, and before the loader hooks are installed.
        ASSERT_FALSE(proc_table_size(0));
        link_hooks_install(loader_hooks());
        // Both search places start out empty, so a library is found only where a test puts it or
        // points to.
        set_state.default_dir[0] = 0;
        set_state.set_path[0] = 0;
    }
    void TearDown() override {
        proc_table_size(1);
        // An empty set of hooks takes the loader out again, so later tests on the plain fixture do
        // not load modules. This comes before the base TearDown closes the links.
        link_hooks_install(LinkHooks{});
        set_state.default_dir[0] = 0;
        set_state.set_path[0] = 0;
        SystemTest::TearDown();
    }
    // Writes a minimal module holding one procedure that returns at once. Its name is the only
    // thing the tests look for.
    void write_lib(const fs::path& file, const std::string& proc) {
        test::TestModule m;
        m.proc(proc, "lib.prg").ret();
        m.end_proc();
        m.write(file.string());
    }
    void set_voklib(const std::string& name) { call_routine(rtn_CMD_STVOKLIB, {lc.text(name)}); }
};

TEST_F(VoklibTest, LoadsTheVokFileOfANameWithoutExtension) {
    fs::create_directories(dir / "libs");
    write_lib(dir / "libs" / "mylib.vok", "LIBPROC");
    set_voklib((dir / "libs" / "mylib").string());
    EXPECT_GE(phs_find("LIBPROC"), 0);
    // A procedure from a loaded library counts for ISFUNC, and the lower-case name finds it too.
    EXPECT_TRUE(lc.call_plain(rtn_ISFUNC, {lc.text("libproc")}).log);
}

TEST_F(VoklibTest, SearchesSetDefaultThenSetPath) {
    fs::create_directories(dir / "def");
    fs::create_directories(dir / "p2");
    write_lib(dir / "p2" / "other.lib", "PATHPROC");
    std::snprintf(set_state.default_dir, sizeof set_state.default_dir, "%s", (dir / "def").c_str());
    // The path list is split at semicolons. Its first entry does not exist, and the search has to
    // go on to the second, the only place that holds other.lib.
    std::snprintf(set_state.set_path, sizeof set_state.set_path, "%s;%s", (dir / "nothing").c_str(), (dir / "p2").c_str());
    set_voklib("other.lib");
    EXPECT_GE(phs_find("PATHPROC"), 0);
    write_lib(dir / "def" / "deflib.vok", "DEFPROC");
    // Here the file is in the default directory and the name has no extension, so the added .vok
    // has to work together with the search.
    set_voklib("deflib");
    EXPECT_GE(phs_find("DEFPROC"), 0);
}

TEST_F(VoklibTest, Errors) {
    auto e = test::catch_vok_error([&] { set_voklib((dir / "missing").string()); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 58);
    // A name of 261 characters is refused with error 4, not reported as a missing file, which
    // would be 58.
    EXPECT_VOK_ERROR(set_voklib(std::string(261, 'a')), 4);
    {
        // The scope closes the file, so its whole text is on disk before the loader opens it.
        std::ofstream bad(dir / "bad.vok", std::ios::binary);
        bad << "this is not a module at all, only some text long enough to be read";
    }
    e = test::catch_vok_error([&] { set_voklib((dir / "bad").string()); });
    ASSERT_TRUE(e.has_value());
    // The file is found but its content is rejected. Either of two codes is accepted, so the test
    // does not depend on which check fails first.
    EXPECT_TRUE(e->code == 86 || e->code == 87) << e->code;
    // An empty name (or blanks) does nothing.
    EXPECT_FALSE(test::catch_vok_error([&] { set_voklib("   "); }).has_value());
}

}  // namespace
}  // namespace vok
