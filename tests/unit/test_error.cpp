// The error routine: messages, operand texts, the error screen's lines, and the screen as
// a run shows it (through the headless dump, with the virtual clock).
#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/error.h"
#include "runtime/core/loader.h"
#include "runtime/core/line_info.h"
#include "runtime/core/startup.h"
#include "format/vm_types.h"
#include "runtime/core/set_state.h"
#include "runtime/core/arrays.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/module_writer.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

std::vector<std::uint8_t> text_op(const std::string& s) {
    std::vector<std::uint8_t> b(s.size() + 2, 0);
    b[0] = OK_TEXTZ;
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}

std::vector<std::uint8_t> counted_op(const std::string& s) {
    std::vector<std::uint8_t> b{OK_TEXTC, static_cast<std::uint8_t>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

std::vector<std::uint8_t> double_op(double d) {
    std::vector<std::uint8_t> b(9);
    b[0] = OK_DOUBLE;
    wrf64(b.data() + 1, d);
    return b;
}

class ErrorTest : public ::testing::Test {
protected:
    // The date line in the American form with 24-hour times; the run below keeps the
    // start-up settings.
    void SetUp() override {
        set_state_startup();
        set_state.b[SET_DATE] = DATE_AMERICAN;
        set_state.b[SET_HOURS] = 24;
        set_state.b[SET_CENTURY] = 0;
        set_state.set_mark = 0;
        startup_reset();
        err_reset();
        linfo_reset();
        clock_init();
    }
};

TEST_F(ErrorTest, MessagesComeFromTheTable) {
    struct MessageCase {
        int code;
        const char* message;
    };
    const MessageCase cases[] = {
        {2, "[internal]"}, {3, "[internal]"}, {4, "invalid parameter type"}, {49, "procedure/function not found"},
        {62, "insufficent memory to execute"}, {95, "interrupted"}, {97, "insufficient memory"},
        {99, "[internal]"}, {192, "Invalid .VOK file format: compiled for VSP"}, {221, "VEDLL"}, {255, "[internal]"},
    };
    for (const MessageCase& c : cases) EXPECT_STREQ(err_message(c.code), c.message) << c.code;
}

TEST_F(ErrorTest, OperandTexts) {
    struct OperandCase {
        const char* name;
        std::vector<std::uint8_t> op;
        std::string text;
    };
    const std::string long_text(300, 'z');
    const OperandCase cases[] = {
        {"8-bit", {OK_INT8, 5}, "5"},
        {"16-bit", {OK_INT16, 0x2C, 0x01}, "300"},
        {"double with SET DECIMALS 2", double_op(3.14159), "3.14"},
        {"negative double", double_op(-2.5), "-2.50"},
        {"text", text_op("CUSTOMER"), "CUSTOMER"},
        {"text cut to 200", text_op(long_text), std::string(200, 'z')},
        {"counted text", counted_op("a.vok"), "a.vok"},
        {"true", {OK_LOGICAL, 1}, ".T."},
        {"false", {OK_LOGICAL, 0}, ".F."},
        {"date", {OK_DATE, '2', '0', '2', '5', '0', '3', '1', '4'}, "03/14/25"},
        {"procedure reference", {OK_PROCREF, 'D', 0, 0, 0, 0}, "<PTR>"},
        {"NIL", {OK_NIL}, "<NIL>"},
        {"NULL", {OK_NULL}, "<NULL>"},
        {"binary", {OK_BINARY, 0, 0}, "<BIN>"},
        {"code block", {OK_CODEBLOCK, 0, 0, 0, 0}, ""},
    };
    for (const OperandCase& c : cases) EXPECT_EQ(operand_text(c.op.data()), c.text) << c.name;
    EXPECT_EQ(operand_text(nullptr), "");
    EXPECT_EQ(operand_text(reinterpret_cast<const void*>(kNoArg)), "");
}

// Operands that are read before they are shown: an element reference names its element
// with subscripts from 1, and a value record holding NULL shows "<NULL>" even while NULL
// values are refused, instead of raising a second error from inside the first.
TEST_F(ErrorTest, OperandTextsOfElementsAndValueRecords) {
    test::CoreFixture core;
    test::ErrorTrap trap;
    std::vector<std::uint8_t> elem(14, 0);
    elem[0] = OK_ELEMENT;
    wr32(elem.data() + 1, sym_intern("A"));
    elem[5] = 2;
    wr32(elem.data() + 6, 1);
    wr32(elem.data() + 10, 2);
    EXPECT_EQ(operand_text(elem.data()), "A[ 2, 3 ]");

    operand_state.null_strict = 1;
    ldnl_kxrpn();
    const ValueRecord* null_rec = top_kxrpn();
    std::string shown;
    auto e = test::catch_vok_error([&] { shown = operand_text(null_rec); });
    EXPECT_FALSE(e.has_value()) << (e ? e->code : 0);
    EXPECT_EQ(shown, "<NULL>");
    EXPECT_EQ(operand_state.null_strict, 1);
    EXPECT_NE(error_screen_text(28, null_rec).find("R0028: invalid parameter type: <NULL>\r\n"), std::string::npos);
}

TEST_F(ErrorTest, ScreenBeforeAnyProcedureNamesVokrunWithoutLine) {
    EXPECT_EQ(error_screen_text(95, nullptr),
              "\r\n\r\n** ERROR R0095: interrupted\r\n"
              "   interrupted [03/14/25, 15:09:26]\r\n"
              "   proc VOKRUN\r\n");
}

TEST_F(ErrorTest, ScreenWithLineSourceProcedureAndOperand) {
    linfo_set(12, "main.prg", 0);
    run_state.cur_proc_name = "MAIN";
    const std::uint8_t five[] = {OK_INT8, 5};
    EXPECT_EQ(error_screen_text(7, five),
              "\r\n\r\n** ERROR R0007: variable not defined: 5\r\n"
              "   MAIN.PRG interrupted [03/14/25, 15:09:26]\r\n"
              "   line(12), proc MAIN\r\n");
    run_state.cur_proc_name = "";
    EXPECT_NE(error_screen_text(7, nullptr).find("\r\n   line(12)\r\n"), std::string::npos);
}

TEST_F(ErrorTest, ScreenFollowsSetHoursAndCentury) {
    set_state.b[SET_HOURS] = 12;
    set_state.b[SET_CENTURY] = 1;
    EXPECT_NE(error_screen_text(95, nullptr).find("interrupted [03/14/2025, 03:09:26 pm]"), std::string::npos)
        << error_screen_text(95, nullptr);
}

// The virtual clock behind the date line: a fixed start, moved only by reads and sleeps.
TEST(VirtualClock, StartsAtItsFixedInstantAndMovesOnlyByReadsAndSleeps) {
    setenv("VOK_CLOCK", "virtual", 1);
    clock_init();
    WallTime w;
    ASSERT_TRUE(clock_wall(w));
    EXPECT_EQ(w.year, 2025);
    EXPECT_EQ(w.month, 3);
    EXPECT_EQ(w.day, 14);
    EXPECT_EQ(w.hour * 10000 + w.minute * 100 + w.second, 150926);
    EXPECT_EQ(w.weekday, 5);  // a Friday
    const std::int64_t a = clock_monotonic_ms();
    const std::int64_t b = clock_monotonic_ms();
    EXPECT_GT(b, a);
    clock_sleep_ms(90000);
    ASSERT_TRUE(clock_wall(w));
    EXPECT_EQ(w.minute * 100 + w.second, 1056);  // 15:10:56
    EXPECT_GE(clock_monotonic_ms() - b, 90000);
    EXPECT_NEAR(clock_local_seconds(), static_cast<double>(kVirtualEpoch) + 90.0, 0.1);
    clock_init();
}

std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh file name for a screen dump; taken() reads the dump and removes the file.
struct DumpFile {
    DumpFile() {
        char name[] = "/tmp/vok_errscreen_XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) ::close(fd);
        path = name;
    }
    std::string taken() {
        std::string text = read_file(path);
        std::remove(path.c_str());
        return text;
    }
    std::string path;
};

// A run that raises error 95 before the application runs: the screen at the bottom rows,
// the status 95.
TEST_F(ErrorTest, ErrorScreenOfARunThroughTheHeadlessDump) {
    DumpFile dump_file;
    EXPECT_EXIT(
        {
            set_state_startup();
            set_state.b[SET_CENTURY] = 0;
            setenv("VOK_SCREEN", dump_file.path.c_str(), 1);
            con_open_with(make_headless_presenter(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
            con_puts("before");
            rt_error(95);
        },
        ::testing::ExitedWithCode(95), "");
    const std::string dump = dump_file.taken();
    // "before" has scrolled off the top; the cursor stays behind the last text written.
    std::string want = "--- exit cursor 24,14 ---\n";
    for (int r = 0; r < 21; ++r) want += "\n";
    want += "** ERROR R0095: interrupted\n"
            "   interrupted [14-03-25, 03:09:26 pm]\n"
            "   proc VOKRUN\n"
            "\n";
    EXPECT_EQ(dump, want);
}

// An error while the debugger's screen is the one drawn on still lands on the program's
// screen, which is what stays after the console closes.
TEST_F(ErrorTest, ErrorScreenGoesToTheProgramsScreenFromTheDebuggersBuffer) {
    DumpFile dump_file;
    EXPECT_EXIT(
        {
            setenv("VOK_SCREEN", dump_file.path.c_str(), 1);
            con_open_with(make_headless_presenter(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
            con_show_buffer(1);
            rt_error(95);
        },
        ::testing::ExitedWithCode(95), "");
    const std::string dump = dump_file.taken();
    EXPECT_NE(dump.find("\n** ERROR R0095: interrupted\n"), std::string::npos) << dump;
}

// An error raised while the error screen or the exit path runs ends the process at once
// with its own number and writes no second screen.
TEST_F(ErrorTest, ErrorAfterTheScreenEndsAtOnce) {
    EXPECT_EXIT(
        {
            con_open_with(make_headless_presenter(1));
            error_state.err_stage = 3;
            rt_error(5);
        },
        ::testing::ExitedWithCode(5), "");
}

TEST_F(ErrorTest, EarlyErrorMessageAfterTheConsoleCloses) {
    EXPECT_EXIT(
        {
            con_open_with(make_headless_presenter(::open("/dev/null", O_WRONLY | O_CLOEXEC)));
            // Standard error takes the message so that the death test can match it.
            ::dup2(2, 1);
            rt_error_early(49, "KLR_TYPEF");
        },
        ::testing::ExitedWithCode(49), "\\*\\*\\* ERROR: procedure/function not found : KLR_TYPEF");
}

// The stages with a companion module whose USERERROR answers .F.: the error screen is
// suppressed for an ordinary error, while the errors of broken internals and exhausted
// memory skip USERERROR and show it.
class UserErrorTest : public ErrorTest {
protected:
    void SetUp() override {
        ErrorTest::SetUp();
        dir = test::make_temp_dir("usererror");
        test::TestModule companion;
        const std::uint8_t no = 0;
        companion.proc("USERERROR", "vokrun.prg").line(1).push_operand(OK_LOGICAL, &no, 1).call("KLR_RETURN").drop(1);
        companion.proc("USEREXIT", "vokrun.prg").line(2);
        companion.end_proc();
        char exe[4096];
        ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string own(exe, n > 0 ? static_cast<std::size_t>(n) : 0);
        ASSERT_TRUE(companion.write(dir + own.substr(own.rfind('/')) + ".vok"));
    }

    // In the child: the core started, the companion loaded (the application runs), then
    // the error.
    void raise_running(int code) {
        setenv("PATH", dir.c_str(), 1);
        setenv("VOK_SCREEN", dump.path.c_str(), 1);
        vm_init(kMaxNames);
        proc_table_size(0);
        if (companion_load("vokrun")) std::_Exit(201);
        rt_error(code);
    }

    std::string dir;
    DumpFile dump;
};

TEST_F(UserErrorTest, FalseFromUsererrorSuppressesTheScreen) {
    EXPECT_EXIT(raise_running(95), ::testing::ExitedWithCode(95), "");
    const std::string shown = dump.taken();
    EXPECT_NE(shown.find("--- exit"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("** ERROR"), std::string::npos) << shown;
}

// Every row of platform/errors.def marked FATAL (broken internals, exhausted memory,
// module loading) shows the screen although USERERROR would suppress it.
TEST_F(UserErrorTest, InternalAndMemoryErrorsSkipUsererror) {
    std::vector<int> fatal;
#define VOK_ERROR(NAME, NUMBER, REACH, TEXT) \
    if (std::string_view(#REACH) == "FATAL") fatal.push_back(NUMBER);
#include "platform/errors.def"
    for (int code : {2, 87, 97, 105}) EXPECT_NE(std::find(fatal.begin(), fatal.end(), code), fatal.end()) << code;
    for (int code : fatal) {
        SCOPED_TRACE(code);
        EXPECT_EXIT(raise_running(code), ::testing::ExitedWithCode(code), "");
        EXPECT_NE(dump.taken().find("\n** ERROR R0"), std::string::npos);
    }
}

}  // namespace
}  // namespace vok
