// The debugger's text-UI engine over a fake host (keys from a queue, memory from the C
// heap, the console model in memory): the line editor, the pull-down list, boxes, numbers,
// and the per-line check's hit tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/key_script.h"
#include "runtime/core/debugger_attach.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/line_info.h"
#include "runtime/core/routines.h"
#include "runtime/debugger/breakpoints.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/ui/inkey.h"
#include "support/error_trap.h"

namespace vok {
namespace {

class QuietPresenter final : public ConPresenter {
public:
    int columns() override { return 80; }
};

std::deque<KeyPair> g_keys;
bool g_alloc_fails = false;
int g_allocs_live = 0;

bool fake_waiting() { return !g_keys.empty(); }
bool fake_key(std::uint8_t* a, std::uint8_t* s) {
    if (g_keys.empty()) return false;
    *a = g_keys.front().ascii;
    *s = g_keys.front().scan;
    g_keys.pop_front();
    return true;
}
bool fake_ran_out() { return g_keys.empty(); }
void fake_sleep(int) {}
void* fake_alloc(std::uint32_t paragraphs) {
    if (g_alloc_fails) return nullptr;
    ++g_allocs_live;
    return std::calloc(paragraphs, 16);
}
void fake_free(void* p) {
    --g_allocs_live;
    std::free(p);
}

// Keys written as a key script ("ab{Enter}{Up}").
void type(const char* script) {
    std::vector<ScriptItem> items;
    std::string error;
    ASSERT_TRUE(parse_key_script(script, items, error)) << error;
    for (const ScriptItem& it : items) g_keys.push_back(it.key);
}

class DebuggerUi : public ::testing::Test {
protected:
    void SetUp() override {
        con_open_with(new QuietPresenter);
        kdb_host_attach();
        fake_ = kdb_runtime_host();
        fake_.console_waiting = fake_waiting;
        fake_.console_key = fake_key;
        fake_.keys_ran_out = fake_ran_out;
        fake_.sleep_ms = fake_sleep;
        fake_.para_alloc = fake_alloc;
        fake_.para_free = fake_free;
        kdb_host = &fake_;
        kdb_ui_reset();
        kdb_attach_reset();
        kdb_screen_reset();
        kdb_init_screen();
        kdb_select_buffer(1);
        con_show_buffer(1);
        g_keys.clear();
        g_alloc_fails = false;
        g_allocs_live = 0;
    }
    void TearDown() override {
        EXPECT_EQ(g_allocs_live, 0) << "memory left allocated";
        kdb_host = nullptr;
        con_close();
    }

    static std::string text_at(int row, int col, int n) {
        std::string s;
        for (int c = col; c < col + n; ++c) s += static_cast<char>(con_state.buf[1].cells[row][c].ch);
        return s;
    }
    static std::uint16_t attr_at(int row, int col) { return con_state.buf[1].cells[row][col].attr; }

    DebugHost fake_{};
};

// --- the line editor -------------------------------------------------------------------------

struct EditCase {
    const char* what;
    char type;
    int width;          // field columns
    int limit;
    const char* given;  // the caller's text
    const char* keys;
    const char* want;   // the caller's text afterwards
    double number;      // the answer
    std::uint8_t last;  // the key left in the last-key bytes
};

TEST_F(DebuggerUi, LineEditorKeys) {
    const EditCase cases[] = {
        {"typing replaces the proposed text", 'C', 10, 10, "abc", "x{Enter}", "x", 0, 13},
        {"moving first keeps it for editing", 'C', 10, 10, "abc", "{Left}x{Enter}", "abx", 0, 13},
        {"Home then typing overwrites", 'C', 10, 10, "abc", "{Home}{Right}Z{Enter}", "aZc", 0, 13},
        {"Esc keeps the caller's text", 'C', 10, 10, "abc", "xyz{Esc}", "abc", 0, 27},
        {"a number field ignores letters, - and .", 'N', 10, 10, "", "1a-.2{Enter}", "12", 12, 13},
        {"an empty number field gives 0", 'N', 10, 10, "", "{Enter}", "", 0, 13},
        {"a proposed number is kept by Enter", 'N', 5, 5, "42", "{Enter}", "42", 42, 13},
        {"filling the last position accepts", 'C', 10, 3, "", "abcd", "abc", 0, 13},
        {"a one-character field takes one key", 'N', 10, 1, "0", "7", "7", 7, 13},
        {"Backspace deletes before the cursor", 'C', 10, 10, "abcd", "{Left}{BS}{Enter}", "abd", 0, 13},
        {"Del deletes at the cursor", 'C', 10, 10, "abcd", "{Home}{Del}{Enter}", "bcd", 0, 13},
        {"Ctrl+Y deletes to the end", 'C', 10, 10, "abcd", "{Home}{Right}{C-y}{Enter}", "a", 0, 13},
        {"Ctrl+K empties the field", 'C', 10, 10, "abcd", "{Left}{C-k}{Enter}", "", 0, 13},
        {"Ctrl+T deletes to the next word", 'C', 20, 20, "one two three", "{Home}{C-t}{Enter}", "two three", 0, 13},
        {"Ctrl+A goes a word left", 'C', 20, 20, "ab cd", "{C-a}X{Enter}", "ab Xd", 0, 13},
        {"Ctrl+F goes a word right", 'C', 20, 20, "ab cd", "{Home}{C-f}X{Enter}", "ab Xd", 0, 13},
        {"End goes after the text", 'C', 20, 20, "ab", "{Home}{End}c{Enter}", "abc", 0, 13},
        {"insert mode moves the rest right", 'C', 10, 10, "abc", "{Ins}{Home}z{Enter}", "zabc", 0, 13},
        {"insert moves a shorter text right", 'C', 4, 4, "abc", "{Ins}{Home}{Right}z{Enter}", "azbc", 0, 13},
        {"insert drops the last character at the end", 'C', 4, 4, "abcd", "{Ins}{Home}z{Enter}", "zabc", 0, 13},
        {"a text longer than the limit is cut", 'C', 10, 3, "abcdef", "{Enter}", "abc", 0, 13},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.what);
        kdb_ui_reset();
        g_keys.clear();
        type(c.keys);
        // A canary past the limit shows that nothing is written beyond it.
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        std::strcpy(buf, c.given);
        if (static_cast<int>(std::strlen(c.given)) > c.limit) buf[c.limit + 1] = '#';
        const KdbEdit e{c.type, 5, 10, 10 + c.width - 1, 0x17, buf, c.limit, false};
        const double v = kdb_edit_line(e);
        if (c.last == 13 || std::strcmp(c.given, c.want) != 0) {
            EXPECT_STREQ(buf, c.want);
        }
        EXPECT_EQ(buf[c.limit + 1], '#');
        EXPECT_DOUBLE_EQ(v, c.number);
        EXPECT_EQ(kdb_ui.key_ascii, c.last);
    }
}

TEST_F(DebuggerUi, LineEditorShowsTheFieldAndStaysWhenFullWhenAsked) {
    char buf[8] = "ab";
    type("x");
    fake_.stay_when_full = &kdb_ui.stay_when_full;
    kdb_ui.stay_when_full = 1;
    type("{Enter}");
    const KdbEdit e{'C', 3, 20, 21, 0x17, buf, 2, false};
    // The field is full with "ab": typing replaces it with "x" (not full), Enter takes it.
    kdb_edit_line(e);
    EXPECT_STREQ(buf, "x");
    EXPECT_EQ(text_at(3, 20, 2), "x ");
    EXPECT_EQ(attr_at(3, 20), 0x17);
}

TEST_F(DebuggerUi, SavingEditorRestoresItsRow) {
    kdb_write_at(7, 0, 0x07, "under the field");
    char buf[8] = "";
    type("zz{Enter}");
    kdb_edit_line(KdbEdit{'C', 7, 0, 5, 0x70, buf, 6, true});
    EXPECT_STREQ(buf, "zz");
    EXPECT_EQ(text_at(7, 0, 15), "under the field");
}

// --- the prompt ------------------------------------------------------------------------------

TEST_F(DebuggerUi, PromptAnswersTheNumberAndRestoresTheScreen) {
    kdb_write_at(10, 30, 0x07, "source text here");
    char text[4] = "3";
    type("{Right}5{Enter}");
    const double v = kdb_prompt(9, 28, 45, "Speed: 0-9", text, 2, {0x2F, 0x0F, 0x17}, kFrameSingle, 'N');
    EXPECT_DOUBLE_EQ(v, 35);
    EXPECT_STREQ(text, "35");
    EXPECT_EQ(kdb_ui.key_ascii, 13);
    EXPECT_EQ(text_at(10, 30, 16), "source text here");
}

TEST_F(DebuggerUi, PromptWithoutMemoryRaises97) {
    test::ErrorTrap trap;
    g_alloc_fails = true;
    char text[4] = "";
    EXPECT_VOK_ERROR(kdb_prompt(9, 28, 45, "Line: ", text, 3, {0x2F, 0x0F, 0x17}, kFrameSingle, 'N'), 97);
}

TEST_F(DebuggerUi, SoftAllocationWarnsAndRestores) {
    g_alloc_fails = true;
    kdb_write_at(23, 0, 0x07, "bottom rows");
    type("x");
    EXPECT_EQ(kdb_alloc(100, false), nullptr);
    EXPECT_EQ(text_at(23, 0, 11), "bottom rows");
    EXPECT_TRUE(g_keys.empty());
}

// --- keys -------------------------------------------------------------------------------------

TEST_F(DebuggerUi, LatchComesBeforeTheConsoleAndARunOutWaitIsEsc) {
    type("a");
    kdb_put_key_back(0, 0x3F);
    EXPECT_TRUE(kdb_key_waiting());
    kdb_read_key();
    EXPECT_EQ(kdb_last_key(), 0x3F00);
    EXPECT_EQ(kdb_peek_key() & 0xFF, 'a');
    kdb_wait_key();
    EXPECT_EQ(kdb_ui.key_ascii, 'a');
    EXPECT_EQ(kdb_ui.ran_out, 0);
    kdb_wait_key();
    EXPECT_EQ(kdb_ui.key_ascii, 27);
    EXPECT_EQ(kdb_ui.ran_out, 1);
}

// --- the list ---------------------------------------------------------------------------------

KdbList list_of(DebugMenuBar& menu) {
    KdbList l{};
    l.top = 1;
    l.left = menu.column + 1;
    l.right = l.left + menu.width + 1;
    l.colours = {0x30, 0x1F, 0x34, 0x30, 0x30, 0x1F, 0x34, 0x3F};
    l.frame = kFrameSingle;
    l.items = menu.items;
    l.count = menu.count;
    return l;
}

struct ListCase {
    const char* what;
    int menu;            // index in the menu bar table
    int current;         // the current item at the start
    const char* keys;
    std::uint16_t want;  // the answer
};

TEST_F(DebuggerUi, ListKeys) {
    const ListCase cases[] = {
        {"Up from the first item goes to the last, past the separator", 1, 0, "{Up}{Enter}", 9},
        {"Down from the last goes to the first", 1, 9, "{Down}{Enter}", 0},
        {"Down skips the separator", 1, 5, "{Down}{Enter}", 7},
        {"p with Go current chooses Speed", 1, 0, "p", 5},
        {"P from Speed chooses Watch Point", 1, 5, "P", 9},
        {"Alt+P is the letter P", 1, 0, "{A-p}", 5},
        {"End and Home", 1, 3, "{End}{Home}{C-x}{Enter}", 1},
        {"Ctrl+F goes to the last item", 1, 3, "{C-f}{Enter}", 9},
        {"PgDn moves a box-full", 2, 0, "{PgDn}{Enter}", 2},
        {"a letter never chooses a check item", 5, 2, "f{Esc}", kKdbNoChoice},
        {"a letter matching nothing does nothing", 0, 0, "q{Enter}", 0},
        {"an item that cannot be chosen is passed over", 5, 0, "{Down}{Enter}", 2},
        {"Esc chooses nothing", 0, 2, "{Esc}", kKdbNoChoice},
        {"sideways keys do nothing outside the bar", 0, 0, "{Left}{Right}{Enter}", 0},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        g_keys.clear();
        type(c.keys);
        KdbList l = list_of(kdb_menu_bar_table[c.menu]);
        l.current = c.current;
        EXPECT_EQ(kdb_menu_run(l), c.want);
    }
}

TEST_F(DebuggerUi, ListDrawsItsBoxHotLettersAndSeparator) {
    KdbList l = list_of(kdb_menu_bar_table[1]);  // Run: 7..32, rows 1..12
    type("{Esc}");
    kdb_menu_run(l);
    EXPECT_EQ(l.bottom, 12);
    EXPECT_EQ(text_at(1, 7, 2), "\xDA\xC4");
    EXPECT_EQ(text_at(2, 8, 4), " Go ");
    EXPECT_EQ(attr_at(2, 9), 0x1F);          // the current item
    EXPECT_EQ(attr_at(7, 10), 0x34);         // "p" of " Speed ..."
    EXPECT_EQ(attr_at(7, 9), 0x30);
    EXPECT_EQ(text_at(8, 7, 3), "\xC3\xC4\xC4");  // the separator joins the frame
    EXPECT_EQ(text_at(8, 32, 1), "\xB4");
}

TEST_F(DebuggerUi, ListLongerThanTheScreenScrollsAndMarksItsPlace) {
    std::uint8_t short_screen = 6;             // rows 0..6: five rows of items in the frame
    fake_.last_row = &short_screen;
    KdbList l = list_of(kdb_menu_bar_table[1]);
    type("{End}{Esc}");
    kdb_menu_run(l);
    EXPECT_EQ(l.rows, 4);
    EXPECT_EQ(l.first, 6);                     // "Watch Point ..." is on the last row
    EXPECT_EQ(text_at(5, 8, 6), " Watch");
    EXPECT_EQ(l.mark_row, 1 + 1 + 4 * 9 / 10);
    EXPECT_EQ(con_state.buf[1].cells[l.mark_row][l.right].ch, 0xFE);
}

// --- the menu bar ----------------------------------------------------------------------------

TEST_F(DebuggerUi, MenuBarMovesOpensAndRemembers) {
    KdbMenuBarRec bar{2, 0, 0, 79, {0x30, 0x1F, 0x34, 0x30, 0x30, 0x1F, 0x34, 0x3F}, kFrameSingle, 0,
                      kdb_menu_bar_table};
    // Right to Run, open it, Down twice, choose Step Into.
    type("{Right}{Down}{Down}{Down}{Enter}");
    EXPECT_EQ(kdb_menu_bar(bar), 1);
    EXPECT_EQ(kdb_menu_bar_table[1].current, 2);
    EXPECT_EQ(kdb_ui.key_ascii, 13);
    // Left wraps from the first menu to Calls, which only runs; Esc from a pull-down goes
    // back to the bar; Esc there leaves.
    bar.current = 2;
    type("{Down}{Esc}{Esc}");
    EXPECT_EQ(kdb_menu_bar(bar), kKdbNoChoice);
    // A sideways key in a pull-down opens the neighbour's: Locate -> View, choose Clear All.
    bar.current = 2;
    type("{Enter}{Right}{Down}{Down}{Enter}");
    EXPECT_EQ(kdb_menu_bar(bar), 3);
    EXPECT_EQ(kdb_menu_bar_table[3].current, 2);
    EXPECT_EQ(text_at(0, 0, 12), " File  Run  ");
}

// --- boxes and numbers -----------------------------------------------------------------------

TEST_F(DebuggerUi, BoxShapes) {
    kdb_draw_box(2, 2, 2, 6, kFrameSingle, 0x07);          // one row: the top character
    EXPECT_EQ(text_at(2, 2, 5), std::string(5, '\xC4'));
    kdb_draw_box(4, 2, 6, 2, kFrameSingle, 0x07);          // one column: the left character
    EXPECT_EQ(text_at(5, 2, 1), "\xB3");
    const std::string filled = std::string(kFrameSingle) + ".";
    kdb_draw_box(8, 10, 10, 13, filled.c_str(), 0x1E);
    EXPECT_EQ(text_at(8, 10, 4), "\xDA\xC4\xC4\xBF");
    EXPECT_EQ(text_at(9, 10, 4), "\xB3..\xB3");
    EXPECT_EQ(text_at(10, 10, 4), "\xC0\xC4\xC4\xD9");
    kdb_draw_box(20, 70, 40, 120, kFrameSingle, 0x07);     // clamped to the screen
    EXPECT_EQ(text_at(24, 79, 1), "\xD9");
}

TEST_F(DebuggerUi, NumbersToText) {
    char out[kKdbNumberRoom];
    EXPECT_STREQ(kdb_utoa(0, out), "0");
    EXPECT_STREQ(kdb_utoa(65535, out), "65535");
    EXPECT_STREQ(kdb_utoa(123456, out), "123456");
    EXPECT_STREQ(kdb_dtoa(-0.5, 2, out), "-0.50");
    EXPECT_STREQ(kdb_dtoa(3.14159, 0, out), "3");
    // A number too long for the room is cut, never written past it.
    EXPECT_EQ(std::strlen(kdb_dtoa(1e300, 2, out)), static_cast<std::size_t>(kKdbNumberRoom - 1));
}

// --- the per-line check ------------------------------------------------------------------------

class DebuggerCheck : public DebuggerUi {
protected:
    void SetUp() override {
        DebuggerUi::SetUp();
        kbd_reset();
        linfo_reset();
    }
    void TearDown() override {
        key_input_reset();
        kdb_to_line_set("", kKdbNoLine);
        DebuggerUi::TearDown();
    }
};

TEST_F(DebuggerCheck, AltDIsTakenOnlyWhenALineIsKnownAndOtherKeysStay) {
    ASSERT_TRUE(key_input_use_script("{A-d}x", nullptr));
    EXPECT_FALSE(kdb_check_hotkey("t.prg"));   // no line yet: the key stays
    line_info.line = 3;
    EXPECT_TRUE(kdb_check_hotkey("t.prg"));
    EXPECT_FALSE(kdb_check_hotkey("t.prg"));   // "x" is the program's
    KeyPair k;
    ASSERT_TRUE(key_input_take(k, true));
    EXPECT_EQ(k.ascii, 'x');
    // From the program's type-ahead buffer as well.
    kbd_push_key(0, kKdbAltDScan);
    EXPECT_TRUE(kdb_check_hotkey("t.prg"));
    EXPECT_EQ(keyboard.typeahead.count, 0);
}

TEST_F(DebuggerCheck, AKeyBehindASnapshotIsNotSeen) {
    ASSERT_TRUE(key_input_use_script("{snap s}{A-d}", nullptr));
    line_info.line = 3;
    EXPECT_FALSE(kdb_check_hotkey("t.prg"));
}

TEST_F(DebuggerCheck, ToLineMarkReportsAndBusyQuietsTheHooks) {
    kdb_to_line_set("t.prg", 7);
    EXPECT_TRUE(kdb_is_breakpoint("t.prg", 7));
    EXPECT_FALSE(kdb_is_breakpoint("t.prg", 8));
    EXPECT_FALSE(kdb_is_breakpoint("u.prg", 7));
    EXPECT_EQ(kdb_attach.enter_on_hit, 1);
    kdb_attach.busy = 1;
    EXPECT_EQ(kdb_check("t.prg", 7), KDB_GO);
    EXPECT_EQ(kdb_manage("t.prg", 7), KDB_GO);
    kdb_attach.busy = 0;
}

TEST_F(DebuggerCheck, AMarkSetWhileTheCheckIsQuietStopsAtItsLine) {
    // The key source has said it stays quiet for many glances, so the check lets the lines
    // after the first go unasked; a mark set then must still stop its line. (The enter-on-hit
    // flag is lowered after the first line: a hit answers a step instead of entering.)
    struct Case {
        const char* what;
        void (*set)();
        std::uint32_t stop_at;
    } cases[] = {
        {"To-Line mark", [] { kdb_to_line_set("t.prg", 6); }, 6},
        {"breakpoint", [] { kdb_add_breakpoint("t.prg", 5); }, 5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(key_input_use_script("", nullptr));
        linfo_reset();
        linfo_set(0, "t.prg", 0);
        linfo_set_hooks(kdb_check, kdb_manage);
        key_glance_idle = 1000;
        linfo_line(1);
        kdb_attach.enter_on_hit = 0;
        c.set();
        std::uint32_t stopped = 0;
        for (std::uint32_t line = 2; line <= 8 && stopped == 0; ++line) {
            linfo_line(line);
            if (line_info.step) stopped = line;
        }
        EXPECT_EQ(stopped, c.stop_at) << c.what;
        kdb_attach.enter_on_hit = 1;
        kdb_to_line_set("", kKdbNoLine);
        kdb_clear_breakpoints();
        linfo_reset();
    }
}

TEST_F(DebuggerCheck, RoutinesCalledWithoutTheHookTagDoNothing) {
    kdb_to_line_set("t.prg", 7);
    std::uint8_t answer = 99;
    const VWord words[4] = {1, reinterpret_cast<VWord>("t.prg"), 7, reinterpret_cast<VWord>(&answer)};
    rtn_KDB_CHKBKPT(words);
    rtn_KDB_MNGRBKPT(words);
    EXPECT_EQ(answer, 99);
    kdb_attach.enter_on_hit = 0;
    const VWord tagged[4] = {kDebugHookCall, reinterpret_cast<VWord>("t.prg"), 7, reinterpret_cast<VWord>(&answer)};
    rtn_KDB_CHKBKPT(tagged);
    EXPECT_EQ(answer, KDB_STEP);
    kdb_attach.enter_on_hit = 1;
}

// --- attaching at start-up --------------------------------------------------------------------

TEST(DebuggerAttach, InstallsTheHooksBindsAltDAndStopsAtTheFirstLineWithD) {
    fmbuf_create(1000000);
    link_open();
    con_open_with(new QuietPresenter);
    linfo_reset();
    inkey_reset();
    kdb_attach_reset();
    kdb_screen_reset();
    EXPECT_TRUE(debugger_hook_init(true));
    EXPECT_NE(line_info.hooks.check, nullptr);
    EXPECT_EQ(line_info.hooks.check, &kdb_check);   // no adaptor in between
    EXPECT_EQ(line_info.hooks.enter, &kdb_manage);
    EXPECT_EQ(line_info.stop, 1);
    EXPECT_NE(set_key_find(K_ALT_D), nullptr);
    EXPECT_EQ(kdb_host, &kdb_runtime_host());
    EXPECT_EQ(con_state.selected, 0);   // nothing drawn on the debugger's buffer yet
    // The check hook answers through the routine: the To-Line mark at line 4 of "a.prg" hits
    // (the enter hook would stop; only ask here).
    kdb_to_line_set("a.prg", 4);
    kdb_attach.enter_on_hit = 0;
    EXPECT_EQ(line_info.hooks.check("a.prg", 4), KDB_STEP);
    EXPECT_EQ(line_info.hooks.check("a.prg", 5), KDB_GO);
    kdb_attach.enter_on_hit = 1;
    kdb_to_line_set("", kKdbNoLine);
    // Freeing before the screen was ever set up leaves the shown buffer alone.
    con_show_buffer(1);
    kdb_free();
    EXPECT_EQ(con_state.shown, 1);
    kdb_attach.ever_set_up = 1;
    kdb_free();
    EXPECT_EQ(con_state.shown, 0);
    EXPECT_FALSE(debugger_hook_init(false));
    EXPECT_EQ(line_info.stop, 1);
    linfo_reset();
    inkey_reset();
    kdb_host = nullptr;
    con_close();
    link_close();
    fmbuf_close();
}

}  // namespace
}  // namespace vok
