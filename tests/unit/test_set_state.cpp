// The SET state's initial and start-up values, and the texts SET() reports.
#include <gtest/gtest.h>

#include "runtime/core/routines.h"
#include "runtime/core/set_state.h"
#include "support/lib_calls.h"

namespace vok {
namespace {

// set_state is one object shared by the whole test program, so it goes back to its initial values
// both before and after each test. The initial values are not the start-up ones: a test that
// expects the latter calls set_state_startup() itself.
struct SetStateTest : ::testing::Test {
    void SetUp() override { set_state_reset_initial(); }
    void TearDown() override { set_state_reset_initial(); }
};

TEST_F(SetStateTest, InitialValuesBeforeStartup) {
    struct { int idx; int value; } cases[] = {
        {SET_CONSOLE, 1}, {SET_CURSOR, 1}, {SET_DATE, DATE_AMERICAN}, {SET_DECIMALS, 2},
        {SET_DEVICE, 'S'}, {SET_ESCAPE, 1}, {SET_EXACT, 0}, {SET_EXCLUSIVE, 1},
        {SET_INTENSITY, 1}, {SET_MESSAGE, 24}, {SET_RESERVED_23, 1}, {SET_WRAP, 1},
        {SET_CANCEL, 1}, {SET_MOUSE, 1}, {SET_HOURS, 0}, {SET_NETWORK, 0}, {SET_NETERR, 0},
    };
    for (auto c : cases) EXPECT_EQ(set_state.b[c.idx], c.value) << "index " << c.idx;
    EXPECT_EQ(set_state.epoch(), 1900);
    // 1900 is 0x76C, so the low byte holds 0x6C (108) and the high byte 7: 7 * 256 + 108 = 1900.
    EXPECT_EQ(set_state.b[SET_EPOCH_LO], 1900 & 0xFF);  // low byte first
    EXPECT_EQ(set_state.b[SET_EPOCH_HI], 1900 >> 8);
    EXPECT_EQ(set_state.set_point, ',');
    EXPECT_EQ(set_state.set_separator, '.');
    EXPECT_EQ(set_state.set_mark, 0);
}

TEST_F(SetStateTest, StartupChangesOnlyItsSettings) {
    // A copy taken before the start-up call, so that the loop below has the initial bytes to
    // compare with.
    SetState before = set_state;
    set_state_startup();
    EXPECT_EQ(set_state.b[SET_NETWORK], 1);
    EXPECT_EQ(set_state.b[SET_DATE], DATE_BRITISH);
    EXPECT_EQ(set_state.b[SET_HOURS], 12);
    EXPECT_EQ(set_state.set_point, '.');
    EXPECT_EQ(set_state.set_separator, ',');
    EXPECT_EQ(set_state.set_mark, '-');
    // The point, separator and mark are members outside the byte array, so the loop does not reach
    // them and they are checked by name above. A new byte changed by set_state_startup() fails
    // here until it is added to the exceptions.
    for (int i = 0; i < kSetBytes; ++i)
        if (i != SET_NETWORK && i != SET_DATE && i != SET_HOURS) {
            EXPECT_EQ(set_state.b[i], before.b[i]) << i;
        }
}

TEST_F(SetStateTest, QueryAtStartup) {
    set_state_startup();
    // Numbers, characters and switches all come back as text, and a name that is not known gives
    // an empty text rather than an error. Where one name begins another, the length decides:
    // "DELIMITERS T" is exactly 12 characters and gives the delimiter pair, while the 10 of
    // "DELIMITERS" fall through to the switch and give OFF.
    struct { const char* name; const char* text; } cases[] = {
        {"date", "BRITISH"},          // upper-cased first
        {"HOURS", "12"},
        {"EPOCH", "1900"},
        {"BELL TO", "980, 20"},
        {"CURRENCY", "LEFT"},
        {"CURRENCY TO", "$"},
        {"PRINT", "OFF"},             // shorter than PRINTER: reaches the switch table
        {"PRINTER", "LPT1.DOS"},
        {"DECIMALSXYZ", "2"},         // keywords match on their leading characters
        {"EXACT ", ""},               // switch names must match whole
        {"EXACT", "OFF"},
        {"NETWORK", ""},              // in neither list
        {"TYPEAHEAD", "16"},
        {"CONSOLE", "ON"},
        {"CENTRE", "OFF"},
        {"NEAR", "OFF"},
        {"CURSOR", "ON"},
        {"DEVICE", "SCREEN"},
        {"DELIMITERS T", "::"},       // compared on 12 characters
        {"DELIMITERS", "OFF"},
        {"DELMARK", "*"},
        {"MARK", "-"},
        {"POINT", "."},
        {"SEPARATOR", ","},
        {"PRECEDENCE", "FIELDS"},
        {"MESSAGE", "24"},
        {"MARGIN", "0"},
        {"DEFAULT", ""},
        {"PATH", ""},
        {"ALTERNATE TO", ""},
        {"", ""},
        {"NOSUCH", ""},
    };
    for (auto c : cases) EXPECT_EQ(set_query(c.name), c.text) << "SET(\"" << c.name << "\")";
}

// Works from the initial values and writes the state directly, which shows that set_query() reads
// it afresh on each call.
TEST_F(SetStateTest, QueryFollowsTheState) {
    set_state.b[SET_DATE] = DATE_YMD;
    set_state.b[SET_CURRENCY_POS] = 1;
    // 'F' makes the query answer with the name in device_file_name, where the start-up 'S' gives
    // SCREEN.
    set_state.b[SET_DEVICE] = 'F';
    std::snprintf(set_state.device_file_name, sizeof set_state.device_file_name, "OUT.TXT");
    set_state.b[SET_PRECEDENCE] = 1;
    set_state.b[SET_SOFTSEEK] = 7;   // any nonzero byte reads as ON
    set_state.set_epoch(1950);
    set_state.set_mark = 0;
    EXPECT_EQ(set_query("DATE"), "YMD");
    EXPECT_EQ(set_query("CURRENCY"), "RIGHT");
    EXPECT_EQ(set_query("DEVICE"), "OUT.TXT");
    EXPECT_EQ(set_query("PRECEDENCE"), "VARIABLES");
    EXPECT_EQ(set_query("SOFTSEEK"), "ON");
    EXPECT_EQ(set_query("EPOCH"), "1950");
    EXPECT_EQ(set_query("MARK"), "");   // 0: no character
    // Neither 'S' nor 'F', so there is no device to name and the text is empty.
    set_state.b[SET_DEVICE] = 'X';
    EXPECT_EQ(set_query("DEVICE"), "");
    // A byte that stands for no date format also gives an empty text.
    set_state.b[SET_DATE] = 0;
    EXPECT_EQ(set_query("DATE"), "");
}

TEST_F(SetStateTest, TypeaheadComesFromTheKeyboard) {
    // The hook is a global outside set_state, so the test puts it back by hand. EXPECT_EQ carries
    // on after a mismatch, so the restore still runs; an ASSERT_EQ would return before it.
    auto saved = typeahead_keys;
    typeahead_keys = [] { return 4000; };
    EXPECT_EQ(set_query("TYPEAHEAD"), "4000");
    typeahead_keys = saved;
}

TEST_F(SetStateTest, LongArgumentIsBounded) {
    // 5008 characters: the keyword at the front must still be found and the long tail ignored,
    // giving the initial 2 decimals.
    std::string arg = "DECIMALS" + std::string(5000, 'X');
    EXPECT_EQ(set_query(arg), "2");
    EXPECT_EQ(set_query(std::string(5000, 'A')), "");
}

TEST(SetRoutine, ReportsAsText) {
    test::LibCalls lc;   // start-up settings
    EXPECT_EQ(lc.call_plain(rtn_uSET, {lc.text("date")}).text, "BRITISH");
    EXPECT_EQ(lc.call_plain(rtn_uSET, {lc.text("EPOCH")}).text, "1900");
    // An unknown name still returns a character value, with no text in it.
    auto r = lc.call_plain(rtn_uSET, {lc.text("NOSUCH")});
    EXPECT_EQ(r.type, VT_CHR);
    EXPECT_EQ(r.text, "");
    // A NUL inside the argument ends it, as the work buffer's NUL would.
    EXPECT_EQ(lc.call_plain(rtn_uSET, {lc.text(std::string("EXACT\0X", 7))}).text, "OFF");
    // This test does not use the fixture, so it has to undo the start-up settings itself.
    set_state_reset_initial();
}

}  // namespace
}  // namespace vok
