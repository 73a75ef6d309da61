// The start-up: the command line's switches and messages, and the exit code of a normal end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/console.h"
#include "runtime/core/loader.h"
#include "runtime/core/startup.h"
#include "runtime/core/vm_types.h"
#include "support/error_trap.h"

namespace vok {
namespace {

const std::string kBanner = "VOKRUN  xBase p-code runtime  1.0\n";
const std::string kUsage =
    "usage:  vokrun [-q] [-d] [-e <proc>]  prog1..progN  [-P prm1..prmN]\n"
    "\n"
    "        -q            :  quiet mode: suppress copyright message\n"
    "        -d            :  debugger before starting\n"
    "        -e            :  entry point [assumes 1st module]\n"
    "        prog1..progN  :  .vok files [*,? Ok]\n"
    "        -p prm1..prmN :  parameters to the application\n";

struct CommandCase {
    std::vector<const char*> args;  // after the program name
    bool banner;                    // the banner is on the screen
    std::string shows;              // text the screen holds ("" none)
    std::string absent;             // text it must not hold ("" none)
};

class StartupTest : public ::testing::Test {
protected:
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
        startup_reset();
        con_clear();
        con_set_pos(0, 0);
        std::vector<char*> argv{const_cast<char*>("vokrun")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        argv.push_back(nullptr);
        char entry[kEntryNameMax + 1] = {};
        EXPECT_TRUE(app_start(static_cast<int>(argv.size()) - 1, argv.data(), entry));
        proc_table_size(1);
        const std::string screen = con_screen_text(0, false);
        EXPECT_EQ(screen.rfind(kBanner, 0) == 0, c.banner) << screen;
        if (!c.shows.empty()) EXPECT_NE(screen.find(c.shows), std::string::npos) << screen;
        if (!c.absent.empty()) EXPECT_EQ(screen.find(c.absent), std::string::npos) << screen;
        EXPECT_EQ(app_running, 0);
        EXPECT_STREQ(cur_proc_name, "VOKRUN");
    }
}

TEST_F(StartupTest, NoArgumentsShowBannerThenUsageExactly) {
    char* argv[] = {const_cast<char*>("vokrun"), nullptr};
    char entry[kEntryNameMax + 1] = {};
    EXPECT_TRUE(app_start(1, argv, entry));
    EXPECT_EQ(con_screen_text(0, false), kBanner + "for 64-bit Linux\n\n" + kUsage);
}

TEST_F(StartupTest, StartupMessageWithAndWithoutOperand) {
    startup_message("Entry Point Not Found", "");
    startup_message("Error Loading Module", "a.vok reason");
    EXPECT_EQ(con_screen_text(0, false),
              "\n\nVOKRUN Error : Entry Point Not Found\n\n\nVOKRUN Error : Error Loading Module: a.vok reason\n");
}

// Typed operands for the exit-code table.
std::vector<std::uint8_t> op_int8(std::uint8_t v) { return {OK_INT8, v}; }
std::vector<std::uint8_t> op_int16(std::uint16_t v) { return {OK_INT16, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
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
    };
    startup_reset();
    errorlevel_code = 7;
    for (const ExitCase& c : cases) EXPECT_EQ(exit_code_of(c.op.data()), c.code) << c.name;
    EXPECT_EQ(exit_code_of(nullptr), 7);
    startup_reset();
}

}  // namespace
}  // namespace vok
