// The debugger's status panel, Change and SETS window over a fake host: what each item
// shows for an empty area and for an open table (through a driver of the test's own), the
// switches, Change's walk and its toggles without side effects, and the SETS values read
// when the window draws.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/set_state.h"
#include "runtime/db/work_area.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/sets_window.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/status_window.h"
#include "runtime/debugger/text_ui.h"
#include "support/fake_debug_host.h"

namespace vok {
namespace {

// A driver whose answers the test sets.
struct FakeTable {
    bool bof = false, eof = false;
    std::int32_t recno = 2, count = 3;
    int order = 1, orders = 2, unique = 0;
} g_table;

DriverTable fake_driver() {
    DriverTable t{};
    t.is_bof = [](const WorkArea*) { return g_table.bof; };
    t.is_eof = [](const WorkArea*) { return g_table.eof; };
    t.record_number = [](const WorkArea*) { return g_table.recno; };
    t.record_count = [](int) { return g_table.count; };
    t.order_alias = [](int, int n) -> const char* { return n == 1 ? "BYNAME" : n == 2 ? "BYDATE" : ""; };
    t.get_order = [](const WorkArea*) { return g_table.order; };
    t.order_count = [](int) { return g_table.orders; };
    t.unique_violation = [](int) { return g_table.unique; };
    return t;
}
const DriverTable kDriver = fake_driver();

struct StatusTest : ::testing::Test {
    test::FakeDebugHost fake;
    WorkArea area{};
    StatusTest() {
        set_state_reset_initial();
        set_state_startup();
        kdb_status_reset();
        kdb_viewer_reset();
        kdb_screen = KdbScreen{0, 0, 24, 79, 2, 1, 23, 78, 24, {}};
        for (WorkArea*& w : areas.work_areas) w = nullptr;
        areas.current_area = 0;
        g_table = FakeTable{};
        area.table = &kDriver;
        std::strcpy(area.alias, "CUSTOMERS");
        area.open_mode = 'S';
        area.filter = -1;
        area.lock_state = 'N';
    }
    ~StatusTest() override {
        for (WorkArea*& w : areas.work_areas) w = nullptr;
        set_state_reset_initial();
    }
    // The texts of all items, as "row,col=text".
    std::string item(int row, int col) {
        for (const KdbStatusItem* i = kdb_status_items; i->row != 255; ++i)
            if (i->row == row && i->col == col) return kdb_status_item_text(*i);
        return "?";
    }
};

const std::string kDots3(3, kKdbDot);

TEST_F(StatusTest, AnEmptyAreaShowsDotsAndFalseFlags) {
    struct Case {
        int row, col;
        std::string text;
    } cases[] = {
        {0, 66, std::string(10, kKdbDot)}, {0, 79, "*"}, {2, 70, "1  "}, {2, 75, kDots3},
        {3, 70, std::string(9, kKdbDot)},  {6, 66, "bof"}, {6, 74, "found"}, {7, 74, "relat"},
        {10, 66, "rlock"}, {12, 66, std::string(10, kKdbDot)}, {14, 75, std::string(2, kKdbDot)},
        {15, 73, "unqviol"}, {9, 66, "NETWORK"}, {9, 74, "neterr"},
        // Switches at their start-up values; PREC is upper case while fields come first.
        {17, 66, "alte"}, {19, 66, "CURS"}, {17, 76, "CONS"}, {23, 71, "bell"}, {21, 71, "PREC"},
        {23, 76, "WRAP"}, {18, 66, "cent"},
    };
    for (const Case& c : cases) EXPECT_EQ(item(c.row, c.col), c.text) << c.row << "," << c.col;
}

TEST_F(StatusTest, AnOpenTableShowsItsState) {
    areas.work_areas[0] = &area;
    g_table.eof = true;
    g_table.unique = 2;  // refused by the second order: still a violation
    area.lock_state = 'R';
    area.locked_record = 2;
    area.filter = 4;
    struct Case {
        int row, col;
        std::string text;
    } cases[] = {
        {0, 66, "CUSTOMERS "}, {0, 78, "S"}, {2, 75, "1  "}, {3, 70, "2        "}, {4, 70, "3        "},
        {6, 70, "EOF"}, {6, 66, "bof"}, {7, 66, "FILT"}, {10, 66, "RLOCK"}, {10, 74, "flock"},
        {12, 66, "BYNAME    "}, {12, 79, "*"}, {14, 71, "1 "}, {14, 75, "2 "}, {15, 73, "UNQVIOL"},
        {15, 66, "for"},
    };
    for (const Case& c : cases) EXPECT_EQ(item(c.row, c.col), c.text) << c.row << "," << c.col;
    area.locked_record = 1;  // a lock on another record is not the current one's
    EXPECT_EQ(item(10, 66), "rlock");
}

TEST_F(StatusTest, AreaSteppingWrapsAndSkipsEmptyAreas) {
    WorkArea third = area;
    areas.work_areas[0] = &area;
    areas.work_areas[2] = &third;
    EXPECT_EQ(kdb_status_next_area(0, 1), 2);
    EXPECT_EQ(kdb_status_next_area(2, 1), 0);
    EXPECT_EQ(kdb_status_next_area(0, -1), 2);
    EXPECT_EQ(kdb_status_next_area(249, 1), 0);
    areas.work_areas[2] = nullptr;
    EXPECT_EQ(kdb_status_next_area(0, 1), 0);
    EXPECT_EQ(kdb_status_next_area(0, -1), 0);
}

TEST_F(StatusTest, ChangeTogglesSwitchesWithoutTheirCommands) {
    areas.work_areas[0] = &area;
    kdb_status_toggle();
    ASSERT_EQ(kdb_status.open, 1);
    EXPECT_EQ(kdb_screen.src_right, kKdbPanelLeft - 1);
    EXPECT_EQ(fake.row(17, 76, 79), "CONS");
    // Up from the first item wraps to WRAP, once more is PRIN; Space changes it.
    fake.key(0, 0x48);
    fake.key(0, 0x48);
    fake.key(' ', 57);
    fake.key(27, 1);
    kdb_change();
    EXPECT_EQ(set_state.b[SET_PRINT], 1);
    EXPECT_EQ(fake.row(22, 76, 79), "PRIN");
    // PgDn on PREC inverts the precedence byte.
    for (int i = 0; i < 13; ++i) fake.key(0, 0x50);  // from the alias past the tag, seven switches, CONF ... MOUS
    fake.key(0, 0x51);
    fake.key(27, 1);
    kdb_change();
    EXPECT_EQ(set_state.b[SET_PRECEDENCE], 1);
    EXPECT_EQ(fake.row(21, 71, 74), "prec");
    kdb_status_toggle();
    EXPECT_EQ(kdb_status.open, 0);
    EXPECT_EQ(kdb_screen.src_right, 78);
}

TEST_F(StatusTest, SetsValuesAreReadWhenTheWindowDraws) {
    EXPECT_EQ(kdb_sets_value(SV_CURRENCY), "$        ");
    std::strcpy(set_state.set_currency, "EUR");
    EXPECT_EQ(kdb_sets_value(SV_CURRENCY), "EUR      ");
    struct Case {
        int code;
        std::string text;
    } cases[] = {
        {SV_DELIMITERS, "::"}, {SV_DELMARK, "*"}, {SV_POINT, "."}, {SV_SEPARATOR, ","},
        {SV_DECIMALS, "2 "}, {SV_HOURS, "12"}, {SV_DATE, "BRITISH   "}, {SV_DEVICE, std::string("SCREEN") + std::string(29, ' ')},
        {SV_TYPEAHEAD, "16   "}, {SV_MESSAGE_CENTER, " "}, {SV_ALT_ADDITIVE, "   "},
    };
    for (const Case& c : cases) EXPECT_EQ(kdb_sets_value(c.code), c.text) << c.code;
    std::string path(40, 'p');
    std::strcpy(set_state.set_path, path.c_str());
    EXPECT_EQ(kdb_sets_value(SV_PATH), path.substr(0, 35));
    std::string title, path_row;
    fake.before_key = [&] {
        title = fake.row(3, 34, 44);
        path_row = fake.row(16, 17, 62);
    };
    fake.key(' ', 57);
    kdb_sets_window();
    EXPECT_EQ(title, "  S E T S  ");
    EXPECT_EQ(path_row, "PATH      " + path.substr(0, 35) + " ");
    EXPECT_EQ(fake.row(3, 34, 44), std::string(11, ' '));  // the source window is back
}

}  // namespace
}  // namespace vok
