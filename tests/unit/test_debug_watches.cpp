// Watches and watch points over a fake host with the runtime core: the value texts, the
// blocks of expressions that do not compile, the watch-point test (quiet hooks while it
// runs), and the watch strip as watches come and go.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/set_state.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/debugger/watches.h"
#include "support/error_trap.h"
#include "support/fake_debug_host.h"
#include "support/memvars.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

using test::set_num;
using test::set_text;

constexpr std::uint8_t kEnter = 13;

struct WatchTest : ::testing::Test {
    test::CoreFixture core;
    test::FakeDebugHost fake;
    WatchTest() {
        cb_reset();
        macro_reset();
        kdb_watches_reset();
        kdb_viewer_reset();
        kdb_screen = KdbScreen{0, 0, 24, 79, 2, 1, 23, 78, 24, {}};
        kdb_attach = KdbAttach{};
        set_state_startup();
    }
    ~WatchTest() override { kdb_watches_reset(); }

    std::string value(const char* text) {
        std::uint8_t* blob = kdb_watch_compile(text);
        EXPECT_NE(blob, nullptr);
        if (!blob) return "";
        std::string v = kdb_watch_value(blob + std::strlen(text) + 1, false);
        kdb_release(blob);
        return v;
    }
    void add(const char* text, bool point = false) {
        fake.type(text);
        fake.key(kEnter, 28);
        if (point) kdb_watch_point_add();
        else kdb_watch_add();
        fake.keys.clear();
    }
    std::string row(int r) { return fake.row(r, kdb_screen.src_left, kdb_screen.src_right); }
};

TEST_F(WatchTest, ValueTexts) {
    set_text("CRLF", "a\r\nb\x07");
    set_text("LONG", std::string(100, 'y'));
    set_num("N", 4);
    struct Case {
        const char* expr;
        std::string shown;
    } cases[] = {
        {"\"abc\"", "abc"},
        {".T.", ".T."},
        {"n * 2 = 8", ".T."},
        {"crlf", "a..b."},
        {"long", std::string(80, 'y')},
        {"nosuchvariable", kKdbNotEvaluable},
        {"nosuchvariable + 1", kKdbNotEvaluable},
    };
    const int depth = rpn_depth();
    for (const Case& c : cases) EXPECT_EQ(value(c.expr), c.shown) << c.expr;
    EXPECT_EQ(rpn_depth(), depth);
    // A number as TRANSFORM shows it without a picture.
    std::string three = value("1 + 2");
    EXPECT_EQ(three.substr(three.find_first_not_of(' ')), "3.00");
}

TEST_F(WatchTest, TextThatDoesNotCompileKeepsTheMarker) {
    std::uint8_t* blob = kdb_watch_compile("1 +");
    ASSERT_NE(blob, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(blob), "1 +");
    EXPECT_EQ(blob[4], kKdbNotCompiled);
    EXPECT_EQ(kdb_watch_value(blob + 4, false), kKdbNotEvaluable);
    kdb_release(blob);
}

TEST_F(WatchTest, WatchPointsAreTrueOnlyForATrueValueAndKeepTheHooksQuiet) {
    set_num("I", 5);
    add("i == 4", true);
    add("nosuch", true);
    add("i == 5");  // a plain watch is never tested
    ASSERT_EQ(kdb_watches.count, 3);
    EXPECT_TRUE(kdb_watch_points_exist());
    EXPECT_TRUE(kdb_armed & KDB_ARMED_WATCH_POINTS);  // the per-line check evaluates them
    EXPECT_FALSE(kdb_watch_points_hit());
    add("i > 4", true);
    EXPECT_TRUE(kdb_watch_points_hit());
    EXPECT_EQ(kdb_attach.busy, 0);
    kdb_attach.busy = 1;  // a run inside the debugger's own work keeps the flag raised after
    EXPECT_TRUE(kdb_watch_points_hit());
    EXPECT_EQ(kdb_attach.busy, 1);
    kdb_watch_clear();
    EXPECT_FALSE(kdb_watch_points_exist());
    EXPECT_FALSE(kdb_armed & KDB_ARMED_WATCH_POINTS);
}

TEST_F(WatchTest, TheStripTakesRowsFromTheSourceWindowAndGivesThemBack) {
    set_text("S", "long text");
    add("s");
    ASSERT_EQ(kdb_watches.count, 1);
    EXPECT_EQ(kdb_screen.src_bottom, 21);
    EXPECT_EQ(fake.row(22, 0, 0), "\xC3");
    EXPECT_EQ(fake.row(22, 79, 79), "\xB4");
    EXPECT_EQ(row(23).substr(0, 12), " s: long tex");
    add("s + \"!\"");
    EXPECT_EQ(kdb_screen.src_bottom, 20);
    EXPECT_EQ(row(22).substr(0, 3), " s:");   // the older one moved up
    EXPECT_EQ(row(23).substr(0, 19), " s + \"!\": long text");
    // A shorter value blanks the rest of the longer one.
    set_text("S", "ab");
    kdb_watch_refresh();
    EXPECT_EQ(row(22).substr(0, 12), " s: ab      ");
    // Refusals leave the table and the window as they were.
    add("1 +");
    EXPECT_EQ(fake.last_message, "Expressao Invalida ...");
    EXPECT_EQ(kdb_watches.count, 2);
    EXPECT_EQ(kdb_screen.src_bottom, 20);
    // Deleting the first (Enter at once), then the last: the full height comes back.
    fake.key(kEnter, 28);
    fake.key(27, 1);
    kdb_watch_delete();
    EXPECT_EQ(kdb_watches.count, 1);
    EXPECT_EQ(kdb_screen.src_bottom, 21);
    EXPECT_EQ(row(23).substr(0, 8), " s + \"!\"");
    fake.key(kEnter, 28);
    kdb_watch_delete();
    EXPECT_EQ(kdb_watches.count, 0);
    EXPECT_EQ(kdb_screen.src_bottom, 23);
    EXPECT_EQ(fake.row(22, 0, 0), "\xB3");
}

TEST_F(WatchTest, TwentyWatchesAtMost) {
    for (int i = 0; i < kKdbWatches; ++i) add("1");
    ASSERT_EQ(kdb_watches.count, kKdbWatches);
    add("2");
    EXPECT_EQ(fake.last_message, "Watchs Overflow ...");
    EXPECT_EQ(kdb_watches.count, kKdbWatches);
}

TEST_F(WatchTest, AtAStopTheExpressionSeesTheProgramsCursor) {
    kdb_stop.saved_row = 7;
    kdb_stop.saved_col = 11;
    con_state.row = 24;
    con_state.col = 3;
    std::uint8_t* blob = kdb_watch_compile("ROW() * 100 + COL()");
    ASSERT_NE(blob, nullptr);
    std::string v = kdb_watch_value(blob + 20, true);
    EXPECT_EQ(v.substr(v.find_first_not_of(' ')), "711.00");
    EXPECT_EQ(con_state.row, 24);
    EXPECT_EQ(con_state.col, 3);
    kdb_release(blob);
}

}  // namespace
}  // namespace vok
