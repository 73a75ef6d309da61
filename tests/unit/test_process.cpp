// Child processes, the environment and the program's own path, on their own (RUN's
// behaviour through them is tested with the system built-ins).
#include "platform/process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vok;
namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives an empty string and no error, so a caller that depends on the
// content has to check for that.
std::string slurp(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

struct ProcessTest : ::testing::Test {
    fs::path dir;
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char t[] = "/tmp/vokprocXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override { fs::remove_all(dir); }
};

// The hooks capture nothing, so they record their calls in this global. It has to be cleared
// before each run.
std::vector<std::string> g_calls;

TEST_F(ProcessTest, HooksRunAroundTheChildWithInterruptsIgnored) {
    const ChildHooks hooks{[] {
                               // With no new action given, sigaction only reports the current one.
                               // The hook thus sees whether the caller already ignores SIGINT
                               // before the child is started.
                               struct sigaction now {};
                               ::sigaction(SIGINT, nullptr, &now);
                               g_calls.push_back(now.sa_handler == SIG_IGN ? "before, ignored" : "before");
                           },
                           [] { g_calls.push_back("after"); }};
    const char* ok[] = {"true", nullptr};
    g_calls.clear();
    EXPECT_EQ(proc_run(ok, 30000, hooks), ChildOutcome::Ended);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"before, ignored", "after"}));
    // A program that cannot be started still gets both hooks: the caller's terminal comes back.
    const std::string missing = (dir / "no-such-program").string();
    const char* bad[] = {missing.c_str(), nullptr};
    g_calls.clear();
    EXPECT_EQ(proc_run(bad, 30000, hooks), ChildOutcome::NotStarted);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"before, ignored", "after"}));
    const char* none[] = {nullptr};
    EXPECT_EQ(proc_run(none, 30000), ChildOutcome::NotStarted);
}

// An ignored signal stays ignored across exec, so the child has the default actions only if they
// are set again for it.
TEST_F(ProcessTest, ChildHasItsOwnGroupAndTheInterruptsAtTheirDefault) {
    // Even when the caller ignores them for good, the child starts with both at default.
    struct sigaction ign {}, old_int {}, old_quit {};
    ign.sa_handler = SIG_IGN;
    ::sigaction(SIGINT, &ign, &old_int);
    ::sigaction(SIGQUIT, &ign, &old_quit);
    const fs::path stat = dir / "stat", status = dir / "status";
    // exec makes cat take over the shell's process, so /proc/self describes the very process
    // proc_run started. The stat line comes first in the file, then the status lines.
    const std::string cmd = "exec cat /proc/self/stat /proc/self/status > '" + stat.string() + "'";
    const char* argv[] = {"sh", "-c", cmd.c_str(), nullptr};   // "sh" is found along PATH
    EXPECT_EQ(proc_run(argv, 30000), ChildOutcome::Ended);
    ::sigaction(SIGINT, &old_int, nullptr);
    ::sigaction(SIGQUIT, &old_quit, nullptr);

    std::istringstream in(slurp(stat));
    // The first five fields of stat. Splitting at blanks works because the name, "(cat)", contains
    // none.
    std::string pid, name, state, ppid, pgrp;
    in >> pid >> name >> state >> ppid >> pgrp;
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(pgrp, pid) << "the child leads a process group of its own";
    std::string line, ignored;
    while (std::getline(in, line))
        if (line.rfind("SigIgn:", 0) == 0) ignored = line.substr(7);
    ASSERT_FALSE(ignored.empty());
    // Signal n is bit n - 1 of this hexadecimal mask: SIGINT, 2, is 0x2 and SIGQUIT, 3, is 0x4.
    const unsigned long mask = std::strtoul(ignored.c_str(), nullptr, 16);
    EXPECT_EQ(mask & (1ul << (SIGINT - 1)), 0ul);
    EXPECT_EQ(mask & (1ul << (SIGQUIT - 1)), 0ul);
}

TEST_F(ProcessTest, ArgumentsReachTheProgramAsGiven) {
    const fs::path out = dir / "out";
    const std::string cmd = "printf '%s|%s|%s' \"$0\" \"$1\" \"$2\" > '" + out.string() + "'";
    // After -c and the command, sh numbers its arguments from $0. "a  b" is therefore $0, the
    // literal "$HOME" is $1 and $2 is empty, which leaves the bar at the end. Both blanks and the
    // dollar sign survive only if no other shell splits or expands them.
    const char* argv[] = {"/bin/sh", "-c", cmd.c_str(), "a  b", "$HOME", nullptr};
    EXPECT_EQ(proc_run(argv, 30000), ChildOutcome::Ended);
    EXPECT_EQ(slurp(out), "a  b|$HOME|");
}

TEST(ProcessInfo, EnvironmentAndOwnPath) {
    ASSERT_EQ(setenv("VOK_TEST_PROC_ENTRY", "v=1", 1), 0);
    int seen = 0;
    for (const char* const* e = env_entries(); e && *e; ++e)
        if (std::strcmp(*e, "VOK_TEST_PROC_ENTRY=v=1") == 0) ++seen;
    // Exactly one: setting a variable must not leave a second entry for it.
    EXPECT_EQ(seen, 1);
    unsetenv("VOK_TEST_PROC_ENTRY");

    const fs::path own = proc_own_path();
    EXPECT_TRUE(own.is_absolute()) << own;
    // symlink_status does not follow a link, so a path that is itself a link would fail here.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(own))) << "links already followed: " << own;
    EXPECT_EQ(own.filename(), "test_process");
}

}  // namespace
