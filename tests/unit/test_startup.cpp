// The start-up: the command line's switches and messages, and the exit code of a normal end.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/arena.h"
#include "platform/break_flag.h"
#include "platform/bytes_le.h"
#include "platform/console.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/startup.h"
#include "format/vm_types.h"
#include "support/error_trap.h"
#include "support/module_writer.h"

namespace vok {
namespace {

// Checks how a vokrun command line turns into screen text, an entry name and an exit status, at
// three depths. The first tests call app_start inside the test process on a console without a
// terminal and read the result with con_screen_text. The run tests work in child processes: run
// goes through vm_main to the end of the process and leaves its screen in a file, while
// parse_and_check stops right after args_parse. State lives in globals such as run_state, so
// startup_reset comes before each in-process start, and the modules must be on disk before a child
// looks for them.
const std::string kBanner = "VOKRUN  xBase p-code runtime  1.0\n";
const std::string kUsage =
    "usage:  vokrun [-q] [-d] [-e <proc>]  prog1..progN  [-P prm1..prmN]\n"
    "\n"
    "        -q            :  quiet mode: suppress copyright message\n"
    "        -d            :  debugger before starting\n"
    "        -e            :  entry point [assumes 1st module]\n"
    "        prog1..progN  :  .vok files [*,? Ok]\n"
    "        -p prm1..prmN :  parameters to the application\n";

// One command line and what the screen must and must not hold after it. An empty shows or absent
// switches that check off, so a row states just what it is about.
struct CommandCase {
    std::vector<const char*> args;  // after the program name
    bool banner;                    // the banner is on the screen
    std::string shows;              // text the screen holds ("" none)
    std::string absent;             // text it must not hold ("" none)
};

class StartupTest : public ::testing::Test {
protected:
    // The console writes to /dev/null, so the tests look at the console's own screen text and need
    // no terminal.
    void SetUp() override {
        startup_reset();
        fmbuf_create(kArenaDefaultSize);
        con_open_with(make_headless_presenter(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
    }
    void TearDown() override {
        proc_table_size(1);
        con_close();
        fmbuf_close();
    }

    // An unexpected run-time error fails the test instead of ending the process.
    test::ErrorTrap trap;
};

TEST_F(StartupTest, CommandLinesThatStopBeforeTheEntryProcedure) {
    // The first letter after the dash picks the switch: "-debug" passes as -d, so the row fails on
    // the "-e" that has no value after it. An unknown switch is reported whole, as in "xyz". Quiet
    // is stricter: "-qx" is accepted but leaves the banner on, while a plain "-q" removes it even
    // behind "-p". "-h" stops before a later bad switch is reported. File names appear in lower
    // case with .vok added.
    const CommandCase cases[] = {
        {{}, true, kUsage, ""},
        {{"-x"}, true, "\nVOKRUN Error : Invalid Switch: x\n", "usage:"},
        {{"-xyz"}, true, "VOKRUN Error : Invalid Switch: xyz\n", ""},
        {{"-q", "-x"}, false, "VOKRUN Error : Invalid Switch: x\n", ""},
        {{"/Q", "/z"}, false, "VOKRUN Error : Invalid Switch: z\n", ""},
        {{"-e"}, true, "VOKRUN Error : Invalid Switch: e\n", ""},
        {{"-debug", "-e"}, true, "VOKRUN Error : Invalid Switch: e\n", ""},
        {{"-h"}, true, kUsage, "VOKRUN Error"},
        {{"/H", "-x"}, true, kUsage, "VOKRUN Error"},
        {{"nosuch"}, true, "VOKRUN Error : File Not Found: nosuch.vok\n", "Loading"},
        {{"-q", "NoSuch.VOK"}, false, "VOKRUN Error : File Not Found: nosuch.vok\n", ""},
        {{"-q", "dir/Nosuch"}, false, "VOKRUN Error : File Not Found: dir/nosuch.vok\n", ""},
        {{"-q"}, false, "\n\n\nVOKRUN Error : Entry Point Not Found\n", ""},
        {{"-p", "-q"}, false, "VOKRUN Error : Entry Point Not Found\n", ""},
        {{"-qx", "-e"}, true, "VOKRUN Error : Invalid Switch: e\n", ""},
        {{"-"}, true, "VOKRUN Error : Invalid Switch\n", ""},
    };
    for (const CommandCase& c : cases) {
        std::string line = "vokrun";
        for (const char* a : c.args) line += std::string(" ") + a;
        SCOPED_TRACE(line);
        // The rows share one process, so the state of the row before, such as its quiet flag, must
        // go, and the screen must be empty for the banner test.
        startup_reset();
        con_clear();
        con_set_pos(0, 0);
        std::vector<char*> argv{const_cast<char*>("vokrun")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        // The closing null is not part of the count: "-q -x" makes four entries and an argc of 3.
        argv.push_back(nullptr);
        char entry[kEntryNameMax + 1] = {};
        // True means that the start ended here and no entry procedure is to run; that holds for
        // every row, usage and errors alike.
        EXPECT_TRUE(app_start(static_cast<int>(argv.size()) - 1, argv.data(), entry));
        proc_table_size(1);
        const std::string screen = con_screen_text(0, false);
        // rfind from position 0 can match only at the very start, so this asks whether the screen
        // begins with the banner, and it fails as well when a quiet row shows one.
        EXPECT_EQ(screen.rfind(kBanner, 0) == 0, c.banner) << screen;
        if (!c.shows.empty()) { EXPECT_NE(screen.find(c.shows), std::string::npos) << screen; }
        // The guard is needed: find of an empty string gives 0, not npos, and would fail each row
        // that has no forbidden text.
        if (!c.absent.empty()) { EXPECT_EQ(screen.find(c.absent), std::string::npos) << screen; }
        EXPECT_EQ(run_state.app_running, 0);
        EXPECT_STREQ(run_state.cur_proc_name, "VOKRUN");
    }
}

TEST_F(StartupTest, NoArgumentsShowBannerThenUsageExactly) {
    char* argv[] = {const_cast<char*>("vokrun"), nullptr};
    char entry[kEntryNameMax + 1] = {};
    EXPECT_TRUE(app_start(1, argv, entry));
    // Compares the whole screen, which also fixes the platform line between banner and usage that
    // the table above does not look at.
    EXPECT_EQ(con_screen_text(0, false), kBanner + "for 64-bit Linux\n\n" + kUsage);
}

TEST_F(StartupTest, StartupMessageWithAndWithoutOperand) {
    // An empty operand drops the ": " before it too. The screen is not cleared between the calls,
    // so the newline ending the first message and the two opening the second make three in a row.
    startup_message("Entry Point Not Found", "");
    startup_message("Error Loading Module", "a.vok reason");
    EXPECT_EQ(con_screen_text(0, false),
              "\n\nVOKRUN Error : Entry Point Not Found\n\n\nVOKRUN Error : Error Loading Module: a.vok reason\n");
}

// The interrupt signal only sets the break flag while the handler is on; off, the signal is
// ignored and the process goes on.
TEST(BreakFlag, InterruptSetsTheFlagOrIsIgnored) {
    break_flag_clear();
    break_enable(true);
    // raise returns only after the handler has run in this thread, so the flag can be tested
    // without waiting.
    std::raise(SIGINT);
    EXPECT_TRUE(break_flag_test());
    // Testing leaves the flag as it is and taking clears it, hence true twice and then false.
    EXPECT_TRUE(break_flag_take());
    EXPECT_FALSE(break_flag_test());
    break_enable(false);
    // Getting past this line is part of the check, since the default action of SIGINT would end
    // the test process.
    std::raise(SIGINT);
    EXPECT_FALSE(break_flag_take());
    // The flag itself works without the handler: set by hand while interrupts are off, it can
    // still be taken.
    break_flag_set();
    EXPECT_TRUE(break_flag_take());
}

// Typed operands for the exit-code table.
std::vector<std::uint8_t> op_int8(std::uint8_t v) { return {OK_INT8, v}; }
// Low byte first: 300 is 0x012C and is stored as 0x2C, 0x01.
std::vector<std::uint8_t> op_int16(std::uint16_t v) { return {OK_INT16, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// One kind byte and the eight bytes of the double make nine, so the value starts at offset 1.
std::vector<std::uint8_t> op_double(double d) {
    std::vector<std::uint8_t> b(9);
    b[0] = OK_DOUBLE;
    wrf64(b.data() + 1, d);
    return b;
}

TEST(StartupExitCode, NumbersGiveTheirLowByteOthersTheErrorlevel) {
    struct ExitCase {
        const char* name;
        std::vector<std::uint8_t> op;
        int code;
    };
    // The status is the low byte of the number after its fraction is cut: 300 - 256 = 44, and -1
    // gives 255. -2.5 becomes -2 and so 254; rounding down would give -3 and 253.
    const ExitCase cases[] = {
        {"8-bit", op_int8(3), 3},
        {"16-bit low byte", op_int16(300), 44},
        {"double truncated", op_double(3.9), 3},
        {"negative double", op_double(-1.0), 255},
        {"double towards zero", op_double(-2.5), 254},
        {"NaN", op_double(std::nan("")), 0},
        {"huge double", op_double(1e300), 255},
        {"logical", {OK_LOGICAL, 1}, 7},
        {"text", {OK_TEXTZ, 'a', 0}, 7},
        {"NIL", {OK_NIL}, 7},
        {"NULL (no error at the end of the run)", {OK_NULL}, 7},
    };
    startup_reset();
    // 7 is the result of none of the numeric rows, so a 7 shows that the errorlevel was used.
    run_state.errorlevel_code = 7;
    for (const ExitCase& c : cases) EXPECT_EQ(exit_code_of(c.op.data()), c.code) << c.name;
    EXPECT_EQ(exit_code_of(nullptr), 7);
    EXPECT_EQ(operand_state.null_strict, 1);  // NULL strictness comes back after the NULL case
    startup_reset();
}

// A file that cannot be opened reads as an empty string, so a test that looks for text in the
// screen dump then fails on the missing text.
std::string read_file(const std::string& path) {
    std::string out;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

// Whole runs over real modules in a directory of their own: the companion module is found
// along PATH (nothing named after the test program lies beside it), the application
// module in the current directory. Each run ends the process, so each is a death test
// whose screen is read back from the VOK_SCREEN dump.
class StartupRunTest : public ::testing::Test {
protected:
    // Lays out one directory for all run tests. app.v1.vok has two dots to show where the entry
    // name is cut, dup.vok defines APP a second time, and libmod.vok lies in a subdirectory so
    // that only a search path leads to it.
    void SetUp() override {
        dir = test::make_temp_dir("startup");
        test::TestModule companion;
        companion.proc("USEREXIT", "vokrun.prg").line(1);
        companion.end_proc();
        ASSERT_TRUE(companion.write(dir + "/" + own_name() + ".vok"));
        test::TestModule app;
        app.proc("APP", "app.prg").line(3);
        app.end_proc();
        ASSERT_TRUE(app.write(dir + "/app.v1.vok"));
        // NUM returns 3.9: RETURN's routine takes the operand.
        test::TestModule num;
        std::uint8_t d[8];
        wrf64(d, 3.9);
        num.proc("NUM", "num.prg").line(1).push_operand(OK_DOUBLE, d, sizeof d).call("KLR_RETURN").drop(1);
        num.end_proc();
        ASSERT_TRUE(num.write(dir + "/num.vok"));
        test::TestModule dup;
        dup.proc("APP", "dup.prg").line(1);
        dup.end_proc();
        ASSERT_TRUE(dup.write(dir + "/dup.vok"));
        test::TestModule lib;
        lib.proc("LIBMOD", "libmod.prg").line(1);
        lib.end_proc();
        ASSERT_EQ(::mkdir((dir + "/lib").c_str(), 0755), 0);
        ASSERT_TRUE(lib.write(dir + "/lib/libmod.vok"));
        screen = dir + "/screen.txt";
    }

    static std::string own_name() {
        char buf[4096];
        // readlink adds no terminator, so the string is built from the returned length; a failure
        // gives an empty path.
        ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
        std::string path(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
        // Without a slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
        return path.substr(path.rfind('/') + 1);
    }

    // Runs vokrun's main with the words in the test directory.
    void run(std::vector<const char*> words) {
        std::vector<char*> argv{const_cast<char*>("vokrun")};
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        argv.push_back(nullptr);
        // The child alone changes its directory and environment; the test process keeps its own.
        // Status 200 is expected by none of the tests, so a failed chdir cannot pass for a result.
        if (::chdir(dir.c_str()) != 0) std::_Exit(200);
        setenv("PATH", dir.c_str(), 1);
        setenv("VOK_SCREEN", screen.c_str(), 1);
        // Has to end the process itself: a death test whose statement returns is a failure.
        vm_main(static_cast<int>(argv.size()) - 1, argv.data());
    }

    // Walks the command line in the child and ends it with 0 when the entry name and the
    // screen are as expected (want_screen: the whole screen; "" not checked).
    void parse_and_check(std::vector<const char*> words, const char* want_entry, const std::string& want_screen,
                         const std::string& want_part = "") {
        if (::chdir(dir.c_str()) != 0) std::_Exit(2);
        setenv("PATH", dir.c_str(), 1);
        vm_init(kMaxNames);
        proc_table_size(0);
        std::vector<char*> argv{const_cast<char*>("vokrun")};
        for (const char* w : words) argv.push_back(const_cast<char*>(w));
        argv.push_back(nullptr);
        // args_parse is called here without app_start, so the quiet flag is set by hand before the
        // walk.
        for (const char* w : words)
            if (std::strcmp(w, "-q") == 0) run_state.quiet_flag = 1;
        char entry[kEntryNameMax + 1] = {};
        int params = 0;
        bool stop = args_parse(static_cast<int>(argv.size()) - 1, argv.data(), entry, &params);
        const std::string shown = con_screen_text(0, false);
        const bool ok = !stop && std::strcmp(entry, want_entry) == 0 && run_state.app_running == 1 &&
                        (want_screen.empty() || shown == want_screen) &&
                        (want_part.empty() || shown.find(want_part) != std::string::npos);
        if (!ok) std::fprintf(stderr, "entry %s params %d screen [%s]\n", entry, params, shown.c_str());
        // _Exit skips exit handlers and does not flush stdio buffers; the message above still gets
        // out because stderr is unbuffered.
        std::_Exit(ok ? 0 : 1);
    }

    std::string dir, screen;
};

// The "Loading: " line lives only while the modules load: the start of the entry procedure
// blanks the row again. So it is looked at right after the command-line walk, which here
// ends the child process with 0 when the screen and the entry name are as expected.
TEST_F(StartupRunTest, LoadingLineAndEntryNamedAfterTheFirstFileUpToItsFirstDot) {
    EXPECT_EXIT(parse_and_check({"app.v1.vok"}, "APP", "Loading: Ok. Running...     [ press ALT+D to Debug ]\n"),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupRunTest, RedefinitionWarnsAndStartsANewLoadingLine) {
    EXPECT_EXIT(parse_and_check({"app.v1.vok", "dup"}, "APP", "",
                                "Loading: dup.vok\n\nWarning: Function Redefinition : APP <"),
                ::testing::ExitedWithCode(0), "");
}

// The path list begins with an empty element and a directory that does not exist; neither may end
// the search before lib is reached.
TEST_F(StartupRunTest, ModulesNotInTheCurrentDirectoryAreSearchedAlongVokpath) {
    EXPECT_EXIT(
        {
            setenv("VOKPATH", (";/nonexistent;" + dir + "/lib").c_str(), 1);
            parse_and_check({"-q", "libmod"}, "LIBMOD", "");
        },
        ::testing::ExitedWithCode(0), "");
}

// The upper-case pattern has to match lower-case file names. In the second run -e decides the
// entry, whichever file comes first.
TEST_F(StartupRunTest, WildcardsLoadEveryMatchAndTheFirstNamesTheEntry) {
    EXPECT_EXIT(parse_and_check({"-q", "*.VOK"}, "APP", ""), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parse_and_check({"-q", "-e", "num", "*"}, "NUM", ""), ::testing::ExitedWithCode(0), "");
}

TEST_F(StartupRunTest, NormalEndBlanksTheLoadingLineAndEndsWithTheErrorlevel) {
    EXPECT_EXIT(run({"app.v1.vok"}), ::testing::ExitedWithCode(0), "");
    const std::string shown = read_file(screen);
    EXPECT_NE(shown.find(" ---\nVOKRUN  xBase p-code runtime  1.0\nfor 64-bit Linux\n"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("Loading"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("VOKRUN Error"), std::string::npos) << shown;
}

// Joins two steps: the 3.9 that the module hands to KLR_RETURN becomes the result of the entry,
// and the exit code cuts it to 3.
TEST_F(StartupRunTest, NumericResultOfTheEntryIsTheStatus) {
    EXPECT_EXIT(run({"-q", "num"}), ::testing::ExitedWithCode(3), "");
}

TEST_F(StartupRunTest, QuietRunShowsNothingOfTheStartUp) {
    EXPECT_EXIT(run({"-q", "app.v1.vok", "-p", "a", "b"}), ::testing::ExitedWithCode(0), "");
    const std::string shown = read_file(screen);
    EXPECT_EQ(shown.find("Loading"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("VOKRUN"), std::string::npos) << shown;
}

// The status is the number of the error. The name is looked up in upper case, and quiet mode does
// not hide the error report.
TEST_F(StartupRunTest, MissingEntryProcedureIsError49WithItsName) {
    EXPECT_EXIT(run({"-q", "-e", "nosuch", "app.v1.vok"}), ::testing::ExitedWithCode(49), "");
    const std::string shown = read_file(screen);
    EXPECT_NE(shown.find("** ERROR R0049: procedure/function not found: NOSUCH\n"), std::string::npos) << shown;
    EXPECT_NE(shown.find("   proc VOKRUN\n"), std::string::npos) << shown;
}

TEST_F(StartupRunTest, EntryGivenAfterTheModuleRunsToo) {
    EXPECT_EXIT(run({"-q", "app.v1.vok", "-e", "app"}), ::testing::ExitedWithCode(0), "");
}

// The companion is removed in the child just before the run, as SetUp has already written it. The
// application module is present, so the failure comes from the companion alone.
TEST_F(StartupRunTest, MissingCompanionModuleStopsTheStart) {
    EXPECT_EXIT(
        {
            std::remove((dir + "/" + own_name() + ".vok").c_str());
            run({"-q", "app.v1.vok"});
        },
        ::testing::ExitedWithCode(1), "");
    const std::string shown = read_file(screen);
    EXPECT_NE(shown.find("VOKRUN Error : Error Loading Module: "), std::string::npos) << shown;
}

}  // namespace
}  // namespace vok
