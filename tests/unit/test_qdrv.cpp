// The driver bridge through the tests' own driver (tests/unit/qdrv_lib): loading once per
// name and its errors, the open and its flags and query, field values by type code, stores,
// seeks over hidden records, appends, locks, orders and the errors a driver reports.
#include "runtime/db/qdrv/qdrv_bridge.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "vok/qdrv.h"
#include "platform/shlib.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "support/lib_calls.h"

namespace vok {
namespace {

using test::catch_vok_error;

// The operand of error 200 shows the driver's name in capitals. The cast matters because toupper
// is undefined for a negative char.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each test starts with all work areas closed, the test driver selected as the table type and an
// empty log. Most tests then open a table in area 0, call its DriverTable and compare the driver's
// log with the calls they expect.
class QdrvTest : public ::testing::Test {
protected:
    test::LibCalls lc;
    test::ErrorTrap trap;
    void* own = nullptr;  // our own handle on the driver, for its log

    void SetUp() override {
        own = shlib_open(VOK_TEST_QDRV);
        ASSERT_NE(own, nullptr);
        init_work_areas();
        for (int a = 0; a < kWorkAreas; ++a) close_area(a);
        areas.current_area = 0;
        // The first call registers the type TEST with its library, the second selects it; the
        // lower-case name shows that case does not matter. The driver is loaded at the selection,
        // not at the registration.
        call_routine(rtn_CMD_STDBTYPE, {lc.text(""), lc.text("TEST"), lc.text(VOK_TEST_QDRV)});
        call_routine(rtn_CMD_STDBTYPE, {lc.text("test"), lc.text(""), lc.text("")});
        // Done after the selection, so that neither loading the driver nor closing old areas shows
        // in the log a test reads.
        reinterpret_cast<void (*)()>(shlib_symbol(own, "qdrv_test_reset"))();
        clear_log();
    }
    // The areas are closed while the type is still selected, and our handle goes last because the
    // log functions are looked up through it.
    void TearDown() override {
        for (int a = 0; a < kWorkAreas; ++a) close_area(a);
        call_routine(rtn_CMD_STDBTYPE, {lc.text(""), lc.text(""), lc.text("")});
        shlib_close(own);
    }
    // The text is copied into a string, so a result kept in a variable outlives a later clear_log.
    std::string log() { return reinterpret_cast<const char* (*)()>(shlib_symbol(own, "qdrv_test_log"))(); }
    void clear_log() { reinterpret_cast<void (*)()>(shlib_symbol(own, "qdrv_test_log_clear"))(); }
    // The line break ties the match to the end of a logged line: "put_text 0 OK [F] 1" is not
    // found in a line that goes on with more digits. The start of the line is not tied.
    bool logged(const std::string& line) { return log().find(line + "\n") != std::string::npos; }

    // USE file [ALIAS alias] [READONLY] [EXCLUSIVE/SHARED] [QUERY q] in the current area.
    void use(const std::string& file, VWord mode, bool read_only = false, const std::string& query = "",
             const std::string& alias = "") {
        // The mode is a logical or a text: true asks for exclusive use, "S" for shared use, and
        // false leaves the choice to SET EXCLUSIVE.
        call_routine(rtn_CMD_USE, {lc.text(file), lc.nil(), lc.text(alias), lc.logical(read_only), mode, lc.nil(),
                                   lc.text(""), lc.text(query)});
    }
    void use(const std::string& file) { use(file, lc.logical(false)); }
    // Needs an open table in area 0. It is asked for again after another use, since the table
    // behind an earlier reference may have been closed.
    const DriverTable& t() { return *area_in_use(0)->table; }
};

TEST_F(QdrvTest, LoadsOncePerNameAndRefusesWhatItCannotUse) {
    // SetUp has already loaded the driver and emptied the log, so the same pointer, an unchanged
    // count and no "init" line together show that the loaded driver is used again.
    ext::QdrvDriver* d = load_qdrv_driver(VOK_TEST_QDRV);
    const int cached = qdrv_cache_count();
    EXPECT_EQ(load_qdrv_driver(VOK_TEST_QDRV), d);
    call_routine(rtn_CMD_STDBTYPE, {lc.text("TEST"), lc.text(""), lc.text("")});
    EXPECT_EQ(qdrv_cache_count(), cached);
    EXPECT_EQ(log().find("init"), std::string::npos) << "a driver is set up once";
    EXPECT_NE(d->host, nullptr);

    // Error 200 carries the name in capitals and the reason; for 202 only the code is checked. The
    // repeated row makes sure that a refused driver is not kept and handed out by the next call.
    struct Case {
        std::string name;
        int code;
        std::string operand;
    } cases[] = {
        {"/nonexistent/dir/nodriver", 200, "/NONEXISTENT/DIR/NODRIVER : Not Found"},
        {"no-such-qdrv", 200, "NO-SUCH-QDRV : Not Found"},
        {VOK_TEST_QDRV_NOSYM, 200, upper(VOK_TEST_QDRV_NOSYM) + " : DLL Invalid"},
        {VOK_TEST_QDRV_V102, 202, ""},
        {VOK_TEST_QDRV_V102, 202, ""},  // every time it is named
    };
    for (const Case& c : cases) {
        auto e = catch_vok_error([&] { load_qdrv_driver(c.name.c_str()); });
        ASSERT_TRUE(e.has_value()) << c.name;
        EXPECT_EQ(e->code, c.code) << c.name;
        if (c.code == 200) {
            EXPECT_EQ(e->operand, c.operand) << c.name;
        }
    }
}

// The copy is named cwdqdrv.so and asked for without the extension. The bare name must fail with
// 200 although the file lies in the current directory, while "./cwdqdrv" loads it.
TEST_F(QdrvTest, LibraryIsNotLookedUpInTheCurrentDirectory) {
    namespace fs = std::filesystem;
    // The process number keeps test runs at the same time out of each other's directory.
    const fs::path dir = fs::temp_directory_path() / ("issue20-qdrv-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(VOK_TEST_QDRV, dir / "cwdqdrv.so", fs::copy_options::overwrite_existing);
    const fs::path before = fs::current_path();
    fs::current_path(dir);
    auto bare = catch_vok_error([] { load_qdrv_driver("cwdqdrv"); });
    auto with_dir = catch_vok_error([] { load_qdrv_driver("./cwdqdrv"); });
    // The current directory belongs to the whole process. It is put back before the first check,
    // as a failing ASSERT leaves the test at once and would strand the later tests in a removed
    // directory.
    fs::current_path(before);
    fs::remove_all(dir);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->code, 200);
    EXPECT_FALSE(with_dir.has_value()) << "a name with a directory part is taken as it is";
}

TEST_F(QdrvTest, SelectingAnUnknownTypeOrAMissingDriverFails) {
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_STDBTYPE, {lc.text("NOSUCH"), lc.text(""), lc.text("")}), 4);
    // Registering a type with a library that does not exist raises nothing. The error comes when
    // the type is selected, and it is 200, whereas a type never registered gives 4.
    call_routine(rtn_CMD_STDBTYPE, {lc.text(""), lc.text("GONE"), lc.text("no-such-qdrv")});
    auto e = catch_vok_error([&] { call_routine(rtn_CMD_STDBTYPE, {lc.text("gone"), lc.text(""), lc.text("")}); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 200);
    EXPECT_EQ(e->operand, "NO-SUCH-QDRV : Not Found");
}

TEST_F(QdrvTest, OpenPassesTheQueryAndTheFlags) {
    // With mode 0, SET EXCLUSIVE alone decides, and OFF shares the table even without network
    // mode. An explicit SHARED counts only in network mode: the fifth row has SET EXCLUSIVE OFF
    // and still opens exclusively.
    struct Case {
        bool network, exclusive, read_only;
        int mode;  // 0 by SET EXCLUSIVE, 1 exclusive, 2 shared
        std::string query;
        // Without a QUERY the driver gets a SELECT over the file name as it was typed. In the
        // number after it, a writable table adds 2 and a shared one 8: read-only and exclusive is
        // 1, writable 1 + 2 = 3, writable and shared 1 + 2 + 8 = 11.
        std::string want;  // the query and flags the driver gets
        char open_mode;
    } cases[] = {
        {false, true, false, 0, "", "[SELECT * FROM people] 3", 'E'},
        {false, false, false, 0, "", "[SELECT * FROM people] 11", 'S'},
        {false, true, true, 0, "", "[SELECT * FROM people] 1", 'E'},
        {true, false, false, 2, "", "[SELECT * FROM people] 11", 'S'},
        {false, false, false, 2, "", "[SELECT * FROM people] 3", 'E'},  // SHARED needs network mode
        {true, false, true, 1, "", "[SELECT * FROM people] 1", 'E'},
        {false, true, false, 0, "select name from people", "[select name from people] 3", 'E'},
    };
    for (const Case& c : cases) {
        set_state.b[SET_NETWORK] = c.network;
        set_state.b[SET_EXCLUSIVE] = c.exclusive;
        clear_log();
        VWord mode = c.mode == 2 ? lc.text("S") : lc.logical(c.mode == 1);
        use("people", mode, c.read_only, c.query);
        const std::string l = log();
        EXPECT_NE(l.find("PEOPLE.DBF " + c.want + "\n"), std::string::npos) << l;
        WorkArea* w = area_in_use(0);
        EXPECT_EQ(w->open_mode, c.open_mode) << l;
        EXPECT_EQ(w->read_only, c.read_only ? 1 : 0);
    }
}

TEST_F(QdrvTest, OpenFillsTheAreaFromTheDriver) {
    use("people.dbf", lc.logical(false), false, "", "");
    WorkArea* w = area_in_use(0);
    EXPECT_EQ(w->driver_kind, 2);
    EXPECT_STREQ(w->alias, "PEOPLE");
    EXPECT_EQ(w->field_count, 10);
    EXPECT_STREQ(w->fields[4].name, "NOTE");
    EXPECT_EQ(w->fields[4].type, 'M');
    EXPECT_EQ(w->fields[6].decimals, 2);
    // No data pointer is set for a driver's field; its value is fetched through get_field.
    EXPECT_EQ(w->fields[0].data, nullptr);
    EXPECT_EQ(w->lock_state, 'N');
    for (std::uint8_t b : w->header) EXPECT_EQ(b, 0) << "a driver's table has no DBF header";
    EXPECT_EQ(t().record_count(0), 3);
    // One byte more than the lengths of the ten fields together, which makes 65.
    EXPECT_EQ(t().record_size(w), 1 + 10 + 3 + 8 + 1 + 10 + 4 + 8 + 8 + 4 + 8);
    // An alias is cut to ten characters and put in capitals.
    use("people", lc.logical(false), false, "", "a_very_long_alias");
    EXPECT_STREQ(area_in_use(0)->alias, "A_VERY_LON");

    // A table the driver does not have opens nothing and is no error.
    set_state.b[SET_NETERR] = 1;
    use("nothere");
    EXPECT_EQ(area_at(0), nullptr);
    EXPECT_EQ(set_state.b[SET_NETERR], 0);
}

// "boom" fails in the driver itself, whose message becomes the operand of error 201. "badinfo"
// opens and then fails when its fields are read, so the table has to be closed in the driver
// before error 2 leaves the bridge.
TEST_F(QdrvTest, DriverErrorsOfTheOpen) {
    auto boom = catch_vok_error([&] { use("boom"); });
    ASSERT_TRUE(boom.has_value());
    EXPECT_EQ(boom->code, 201);
    EXPECT_EQ(boom->operand, "boom");
    EXPECT_EQ(area_at(0), nullptr);
    auto info = catch_vok_error([&] { use("badinfo"); });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->code, 2);
    EXPECT_EQ(info->operand, "MapFieldInfo failed");
    EXPECT_EQ(area_at(0), nullptr);
    EXPECT_TRUE(logged("close_table 0")) << "the driver's table is closed again";
}

// get_field puts the value into the shared accumulator and returns 1. The different number types
// of the driver all arrive as doubles, and 'T', 'S' and the byte 1 all arrive as the logical 1.
TEST_F(QdrvTest, FieldValuesByTypeCode) {
    use("people");
    const DriverTable& d = t();
    struct Case {
        int record;
        const char* field;
        std::uint8_t kind;
        std::string bytes;  // texts, dates, binary and date-time data
        double number;      // numbers; logicals 1 or 0
    } cases[] = {
        {1, "NAME", OK_TEXTZ, "Carol     ", 0},
        {1, "AGE", OK_DOUBLE, "", 44},
        {1, "BORN", OK_DATE, "19800102", 0},
        {1, "OK", OK_LOGICAL, "", 1},             // 'T'
        {2, "OK", OK_LOGICAL, "", 1},             // 'S'
        {3, "OK", OK_LOGICAL, "", 1},             // the byte 1
        {1, "NOTE", OK_TEXTZ, "memo of Carol     ", 0},
        {2, "QTY", OK_DOUBLE, "", 20},            // 'I'
        {3, "RATE", OK_DOUBLE, "", 3.5},          // 'F' widened
        {2, "SCORE", OK_DOUBLE, "", 1.25},        // 'B'
        {1, "RAW", OK_BINARY, std::string("\0\1\2", 3), 0},
        {1, "STAMP", OK_DATETIME, "\1\2\3\4\5\6\7\x08", 0},
    };
    for (const Case& c : cases) {
        d.go_record(c.record, 0);
        ASSERT_EQ(d.get_field(0, c.field), 1) << c.field;
        EXPECT_EQ(operand_state.value_acc.kind, c.kind) << c.field;
        // Numbers, logicals and the other kinds lie in different parts of the accumulator. The
        // last branch compares by length and not up to a zero, because the RAW value starts with a
        // zero byte.
        if (c.kind == OK_DOUBLE) EXPECT_DOUBLE_EQ(operand_state.value_acc.dbl, c.number) << c.field;
        else if (c.kind == OK_LOGICAL) EXPECT_EQ(operand_state.value_acc.data[0], c.number) << c.field;
        else EXPECT_EQ(std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), operand_state.value_acc.length), c.bytes) << c.field;
    }
    // An unknown field is no error on reading: get_field returns 0 and read_field_value false. On
    // storing, the same name raises error 27.
    EXPECT_EQ(d.get_field(0, "NOPE"), 0);
    EXPECT_FALSE(read_field_value("NOPE", 0));
    EXPECT_TRUE(read_field_value("AGE", 0));

    use("odd");
    // A type code the bridge does not know is an error, with the code as a decimal number in the
    // message.
    auto e = catch_vok_error([&] { t().get_field(0, "WHAT"); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "Unsupported QDRV type: 88");
}

TEST_F(QdrvTest, StoresGoToTheDriverByKind) {
    use("people");
    const DriverTable& d = t();
    d.go_record(1, 0);
    struct Case {
        const char* field;
        VWord value;
        // A logical goes out as the text T or F and a date as its eight digits, each followed by
        // its length. Numbers are passed on unrounded: 12.5 reaches the driver although AGE has no
        // decimals.
        std::string want;  // the logged call; "" for an error
        // 8 is a value of the wrong kind for the field, 27 an unknown field and 28 a field type
        // that takes no stores, here binary and date-time.
        int error;
    } cases[] = {
        {"AGE", lc.num(12.5), "put_number 0 AGE 12.5", 0},
        {"AGE", lc.i16(300), "put_number 0 AGE 300", 0},
        {"OK", lc.logical(false), "put_text 0 OK [F] 1", 0},
        {"OK", lc.logical(true), "put_text 0 OK [T] 1", 0},
        {"BORN", lc.date("20240229"), "put_text 0 BORN [20240229] 8", 0},
        {"NAME", lc.text("Zed"), "put_text 0 NAME [Zed] 3", 0},
        {"NOTE", lc.text("a longer memo text"), "put_text 0 NOTE [a longer memo text] 18", 0},
        {"NAME", lc.num(1), "", 8},
        {"AGE", lc.text("1"), "", 8},
        {"NOPE", lc.num(1), "", 27},
        {"RAW", lc.text("x"), "", 28},
        {"STAMP", lc.text("x"), "", 28},
    };
    for (const Case& c : cases) {
        clear_log();
        auto e = catch_vok_error([&] { d.put_field(0, c.field, test::LibCalls::op(c.value)); });
        if (c.error) {
            ASSERT_TRUE(e.has_value()) << c.field;
            EXPECT_EQ(e->code, c.error) << c.field;
        } else {
            EXPECT_FALSE(e.has_value()) << c.field << " " << (e ? e->code : 0);
            EXPECT_TRUE(logged(c.want)) << log();
        }
    }
    // The text was sent with length 3 and comes back filled with blanks to the field's ten
    // characters. The refused store of a number into NAME must not have touched it.
    ASSERT_EQ(d.get_field(0, "NAME"), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), operand_state.value_acc.length), "Zed       ");

    // A store the driver refuses: at end of file it has no record.
    d.go_eof(0);
    auto e = catch_vok_error([&] { d.put_field(0, "AGE", test::LibCalls::op(lc.num(1))); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 210);
    EXPECT_EQ(e->operand, "AGE");
}

TEST_F(QdrvTest, MovesAndFlags) {
    use("people");
    const DriverTable& d = t();
    WorkArea* w = area_in_use(0);
    d.go_top(0);
    // The skips return 0 while they land on a record and 1 when they run off an end. From record 1
    // of 3 the third skip reaches end of file, which counts as record 4, one past the last.
    EXPECT_EQ(d.skip_next(0), 0);
    EXPECT_EQ(d.record_number(w), 2);
    EXPECT_EQ(d.skip_next(0), 0);
    EXPECT_EQ(d.skip_next(0), 1) << "end of file";
    EXPECT_TRUE(d.is_eof(w));
    EXPECT_EQ(d.record_number(w), 4);
    d.go_top(0);
    EXPECT_EQ(d.skip_prev(0), 1) << "the beginning passed";
    EXPECT_TRUE(d.is_bof(w));
    d.set_found(0, true);
    EXPECT_TRUE(d.is_found(w));
    EXPECT_TRUE(w->found);

    // Hidden records: SET DELETED ON passes record 2, forward and backward.
    set_state.b[SET_DELETED] = 1;
    d.go_record(2, 0);
    EXPECT_FALSE(d.skip_hidden(0, +1));
    EXPECT_EQ(d.record_number(w), 3);
    d.go_record(2, 0);
    EXPECT_FALSE(d.skip_hidden(0, -1));
    EXPECT_EQ(d.record_number(w), 1);
    // Now records 1 and 2 are both deleted, so the way back from 2 finds nothing. The bridge then
    // returns true, marks the beginning of the file in the driver and stands on record 3.
    d.delete_record(0);
    d.go_record(2, 0);
    clear_log();
    EXPECT_TRUE(d.skip_hidden(0, -1)) << "nothing visible before";
    EXPECT_TRUE(logged("set_bof 0 1"));
    EXPECT_EQ(d.record_number(w), 3) << "on the first visible record";
    d.recall_record(0);
    set_state.b[SET_DELETED] = 0;
    EXPECT_FALSE(d.skip_hidden(0, +1));
}

TEST_F(QdrvTest, AppendsAndLocks) {
    use("full");
    clear_log();
    // append_blank returns true when it fails. The bridge then moves to the top of the table, as
    // the log shows.
    EXPECT_TRUE(t().append_blank(0)) << "nothing appended";
    EXPECT_TRUE(logged("go_top 0"));
    use("people");
    const DriverTable& d = t();
    WorkArea* w = area_in_use(0);
    EXPECT_FALSE(d.append_blank(0));
    EXPECT_EQ(d.record_number(w), 4);

    // The locks return 0 when granted and 1 when refused. lock_state holds 'N', 'R' or 'F', so an
    // area has one kind of lock at a time; taking the file lock first gives up the record lock.
    EXPECT_EQ(d.lock_record(0, 2), 0);
    EXPECT_EQ(w->lock_state, 'R');
    EXPECT_EQ(w->locked_record, 2);
    clear_log();
    EXPECT_EQ(d.lock_file(0), 0);
    EXPECT_TRUE(logged("unlock 0")) << "the record lock goes first";
    EXPECT_EQ(w->lock_state, 'F');
    d.unlock(0);
    EXPECT_EQ(w->lock_state, 'N');

    use("locked");
    EXPECT_EQ(t().lock_record(0, 1), 1) << "refused";
    EXPECT_EQ(t().lock_file(0), 1);
    // A refused lock must not be noted as held.
    EXPECT_EQ(area_in_use(0)->lock_state, 'N');
}

TEST_F(QdrvTest, ReplaceFrameNeedsARecordAndItsLock) {
    use("people", lc.text("S"));
    const DriverTable& d = t();
    WorkArea* w = area_in_use(0);
    // Counts the calls of the callback. replace_frame has to run it only when there is a record
    // and the lock is held, so after the two refusals and one success it is 1.
    int runs = 0;
    auto bump = [](void* c) { ++*static_cast<int*>(c); };
    set_state.b[SET_NETWORK] = 1;
    d.go_record(1, 0);
    auto e = catch_vok_error([&] { d.replace_frame(0, bump, &runs); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 82);
    EXPECT_EQ(e->operand, "PEOPLE");
    d.lock_record(0, 1);
    clear_log();
    d.replace_frame(0, bump, &runs);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(logged("flush_table 0")) << "a shared table is flushed after the change";
    d.go_eof(0);
    // At end of file there is no record to change: error 18, and the callback is not called.
    EXPECT_VOK_ERROR(d.replace_frame(0, bump, &runs), 18);
    EXPECT_EQ(runs, 1);
    (void)w;
}

TEST_F(QdrvTest, OrdersAndSeeks) {
    use("people");
    const DriverTable& d = t();
    WorkArea* w = area_in_use(0);
    const std::uint8_t* key = reinterpret_cast<const std::uint8_t*>("A");
    // A seek needs an active order, and none has been opened yet: error 63.
    EXPECT_VOK_ERROR(d.seek_key(0, key, 1), 63);
    // The name is passed with its length: 9 for "names.vtx" and 11 for "missing.vtx". Opening the
    // index also adds its order, whose tag is the file name without the extension.
    EXPECT_EQ(d.open_index(0, "names.vtx", 9, nullptr, nullptr, 0), 0);
    EXPECT_VOK_ERROR(d.open_index(0, "missing.vtx", 11, nullptr, nullptr, 0), 132);
    EXPECT_EQ(d.order_count(0), 1);
    EXPECT_STREQ(d.order_tag(0, 0), "NAMES");
    EXPECT_STREQ(d.order_alias(0, 0), "NAMES");
    EXPECT_STREQ(d.order_key(0, 0), "NAME");
    // An order number that does not exist, or an area without a table, gives an empty text and no
    // error.
    EXPECT_STREQ(d.order_file(0, 5), "");
    EXPECT_STREQ(d.order_key(7, 0), "") << "a free area";

    // An order can be named by tag, by number or by a number written as text; "" and "0" switch
    // back to no order. An unknown tag, a number past the last order and a logical are all error
    // 4.
    struct OrderCase {
        VWord op;
        int want;    // the active order afterwards; -1: error 4
    } orders[] = {
        {lc.text("names"), 1}, {lc.text(""), 0}, {lc.text("1"), 1}, {lc.text("0"), 0},
        {lc.num(1), 1},        {lc.text("x"), -1}, {lc.num(5), -1}, {lc.logical(true), -1},
    };
    for (const OrderCase& c : orders) {
        auto e = catch_vok_error([&] { d.set_order(0, test::LibCalls::op(c.op)); });
        if (c.want < 0) {
            ASSERT_TRUE(e.has_value());
            EXPECT_EQ(e->code, 4);
        } else {
            EXPECT_FALSE(e.has_value());
            EXPECT_EQ(d.get_order(w), c.want);
        }
    }
    // Here the driver itself refuses the number, so the error is 201 with its message and not the
    // 4 of set_order.
    auto e = catch_vok_error([&] { d.set_order_number(0, 9); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 201);
    EXPECT_EQ(e->operand, "SetOrder failed");
    // The loop above ended with refused orders, so the name order is chosen again for the seeks.
    d.set_order_number(0, 1);

    // In name order: Alice (2, deleted), Bob (3), Carol (1).
    struct SeekCase {
        const char* key;
        bool deleted_on;
        bool found;
        int recno;
        int seek_nexts;
    } seeks[] = {
        {"Bob", false, true, 3, 0},   {"Alice", false, true, 2, 0}, {"Alice", true, false, 3, 1},
        {"B", true, true, 3, 0},      {"Ba", false, false, 3, 0},   {"Zed", false, false, 4, 0},
    };
    for (const SeekCase& c : seeks) {
        set_state.b[SET_DELETED] = c.deleted_on;
        clear_log();
        d.seek_key(0, reinterpret_cast<const std::uint8_t*>(c.key), static_cast<int>(std::strlen(c.key)));
        EXPECT_EQ(d.is_found(w), c.found) << c.key;
        EXPECT_EQ(d.record_number(w), c.recno) << c.key;
        const std::string l = log();
        int n = 0;
        // Counts how often the bridge had to step on from a hidden record, which the final
        // position alone would not show.
        for (std::size_t at = l.find("seek_next"); at != std::string::npos; at = l.find("seek_next", at + 1)) ++n;
        EXPECT_EQ(n, c.seek_nexts) << c.key;
    }
    set_state.b[SET_DELETED] = 0;
    // The driver reports a failure for this key. That must become an error and not pass for a key
    // that was not found.
    auto bad = catch_vok_error([&] { d.seek_key(0, reinterpret_cast<const std::uint8_t*>("?"), 1); });
    ASSERT_TRUE(bad.has_value());
    EXPECT_EQ(bad->code, 2);
    EXPECT_EQ(bad->operand, "Seek_dbf");

    // INDEX ON: the driver makes the order, which becomes the active one.
    clear_log();
    // No tag is given, so the order is afterwards selected by the file name in capitals. A missing
    // condition reaches the driver as an empty text.
    EXPECT_EQ(d.create_index(0, "byage.vtx", "", test::LibCalls::op(lc.text("AGE")), nullptr, 1), 1);
    EXPECT_TRUE(logged("create_index 0 byage.vtx  [AGE] [] 1")) << log();
    EXPECT_TRUE(logged("set_order_tag 0 BYAGE.VTX")) << log();
    EXPECT_VOK_ERROR(d.create_index(0, "x.vtx", "T", test::LibCalls::op(lc.text("NOFIELD")), nullptr, 0), 38);

    d.close_indexes(0);
    EXPECT_EQ(d.order_count(0), 0);
    EXPECT_EQ(w->indexes_present, 0);
}

// No name is found, yet the call hook must still be set: it is called here with an arbitrary
// number and has to return without an error.
TEST_F(QdrvTest, DriverRoutinesOfCompiledCodeBindToNothing) {
    EXPECT_EQ(link_hooks.qdrv.find("ANYTHING"), -1);
    ASSERT_NE(link_hooks.qdrv.call, nullptr);
    const VWord none[1] = {0};
    link_hooks.qdrv.call(7, none);
}

TEST_F(QdrvTest, HostMethods) {
    ext::QdrvDriver* d = load_qdrv_driver(VOK_TEST_QDRV);
    ext::QdrvHost* h = d->host;
    // The value is read at the time of the call, so the driver sees area 7 as soon as it is set.
    // It goes back to 0 for whatever runs next.
    areas.current_area = 7;
    EXPECT_EQ(h->methods->get_current_area(h), 7);
    areas.current_area = 0;
    EXPECT_EQ(h->methods->notify(h, 42), 42);
    // This is the way a driver raises an error of its own: its text becomes the operand of error
    // 201.
    auto e = catch_vok_error([&] { h->methods->raise_driver_error(h, "from the driver"); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 201);
    EXPECT_EQ(e->operand, "from the driver");
}

}  // namespace
}  // namespace vok

namespace vok {
namespace {

// The structure operations through the driver: the field definitions it is handed.
TEST_F(QdrvTest, StructuresThroughTheDriver) {
    use("people");
    const DriverTable& d = t();
    // A count of 0 with no list means all fields. The log shows each as name, type, length and
    // decimals, in the table's order.
    d.copy_structure(0, test::LibCalls::op(lc.nil()), test::LibCalls::op(lc.text("copy1")), nullptr);
    EXPECT_TRUE(logged("create_table copy1 NAME:C:10:0:0 AGE:N:3:0:0 BORN:D:8:0:0 OK:L:1:0:0 NOTE:M:10:0:0 "
                       "QTY:I:4:0:0 RATE:F:8:2:0 SCORE:B:8:2:0 RAW:b:4:0:0 STAMP:t:8:0:0"))
        << log();
    // The new table follows the order of this list, not that of the source. A name that matches no
    // field is dropped without an error, and "NA" is enough to pick NAME.
    const VWord refs[] = {lc.text("born"), lc.text("nope"), lc.text("NA")};
    d.copy_structure(3, test::LibCalls::op(lc.nil()), test::LibCalls::op(lc.text("copy2")), refs);
    EXPECT_TRUE(logged("create_table copy2 BORN:D:8:0:0 NAME:C:10:0:0")) << log();
    EXPECT_VOK_ERROR(d.copy_structure(0, test::LibCalls::op(lc.nil()), test::LibCalls::op(lc.text("nocreate")), nullptr), 72);

    // COPY STRUCTURE EXTENDED: one record per field, the current area kept.
    areas.current_area = 0;
    // The extended table is filled in a free area, here 1, as the logged calls show. It is closed
    // again at the end, and area 0 is current as before.
    d.copy_structure_ext(test::LibCalls::op(lc.text("ext")), test::LibCalls::op(lc.nil()));
    EXPECT_TRUE(logged("create_table ext FIELD_NAME:C:50:0:0 FIELD_TYPE:C:1:0:0 FIELD_LEN:N:3:0:0 FIELD_DEC:N:3:0:0"))
        << log();
    EXPECT_TRUE(logged("put_text 1 FIELD_NAME [STAMP] 5"));
    EXPECT_TRUE(logged("put_text 1 FIELD_TYPE [t] 1"));
    EXPECT_TRUE(logged("put_number 1 FIELD_DEC 2"));
    EXPECT_EQ(areas.current_area, 0);
    EXPECT_EQ(area_at(1), nullptr);

    // CREATE FROM an extended table: its fields again, opened in the current area. The
    // codes of binary and date-time fields are no type letter of CREATE FROM.
    auto e = catch_vok_error([&] { d.create_from(VOK_TEST_QDRV, test::LibCalls::op(lc.text("again")), test::LibCalls::op(lc.text("ext"))); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 28);
    // A fresh start with four fields whose type letters CREATE FROM accepts. The calls below go
    // through t() because each use and create_from can change the table in area 0.
    use("people");
    const VWord some[] = {lc.text("NAME"), lc.text("AGE"), lc.text("RATE"), lc.text("QTY")};
    t().copy_structure(4, test::LibCalls::op(lc.nil()), test::LibCalls::op(lc.text("small")), some);
    use("small");
    t().copy_structure_ext(test::LibCalls::op(lc.text("ext2")), test::LibCalls::op(lc.nil()));
    clear_log();
    // The extended table is read record by record into field definitions in the order of the list
    // above. The new table is then opened in the current area under its own name.
    t().create_from(VOK_TEST_QDRV, test::LibCalls::op(lc.text("again")), test::LibCalls::op(lc.text("ext2")));
    EXPECT_TRUE(logged("create_table again NAME:C:10:0:0 AGE:N:3:0:0 RATE:F:8:0:0 QTY:I:4:0:0")) << log();
    EXPECT_STREQ(area_in_use(0)->alias, "AGAIN");

    // CREATE file: an empty extended table, open; a letter no driver takes is error 28.
    t().create_extended(VOK_TEST_QDRV, test::LibCalls::op(lc.text("empty")));
    EXPECT_STREQ(area_in_use(0)->alias, "EMPTY");
    EXPECT_EQ(t().record_count(0), 0);
    // The new table has no records, so one is appended before the stores. Its type letter "q" is
    // accepted as plain text here and refused only when create_from reads it.
    t().append_blank(0);
    t().put_field(0, "FIELD_NAME", test::LibCalls::op(lc.text("x")));
    t().put_field(0, "FIELD_TYPE", test::LibCalls::op(lc.text("q")));
    e = catch_vok_error([&] { t().create_from(VOK_TEST_QDRV, test::LibCalls::op(lc.text("bad")), test::LibCalls::op(lc.text("empty"))); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 28);
}

}  // namespace
}  // namespace vok
