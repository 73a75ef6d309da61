// The built-in driver's tables: the number format of 'N' fields, and the open of mutated
// DBF and DBT files, which gives the system's error or a table that reads within its
// file, never a read outside it (the sanitizer build checks that).
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/rt_error.h"
#include <unistd.h>
#include <cstdlib>
#include "runtime/db/area_commands.h"
#include "runtime/core/rpn.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/work_area.h"
#include "support/lib_calls.h"
#include "support/value_records.h"

namespace vok {
namespace {

using test::catch_vok_error;
using test::ErrorTrap;

TEST(DbfFields, NumbersFormatIntoTheirFields) {
    struct Case {
        int width, decimals;
        std::uint8_t kind;
        std::uint32_t whole;
        double value;
        const char* want;  // nullptr: does not fit
    } cases[] = {
        {5, 1, OK_DOUBLE, 0, 1.5, "  1.5"},    {5, 1, OK_DOUBLE, 0, -1.5, " -1.5"},
        {3, 0, OK_INT16, 300, 0, "300"},       {3, 0, OK_DOUBLE, 0, 999.7, nullptr},
        {6, 2, OK_INT8, 7, 0, "  7.00"},       {5, 2, OK_DOUBLE, 0, 123.456, "123.4"},
        {1, 0, OK_DOUBLE, 0, 0, "0"},          {7, 2, OK_DOUBLE, 0, -1234.567, "-1234.5"},
        {4, 0, OK_DOUBLE, 0, 2.5, "   3"},     {8, 3, OK_DOUBLE, 0, 0.25, "   0.250"},
    };
    for (const Case& c : cases) {
        std::string out(static_cast<std::size_t>(c.width), '?');
        const bool fits = format_number_field(reinterpret_cast<std::uint8_t*>(out.data()), c.width, c.decimals,
                                              c.kind, c.whole, c.value);
        if (!c.want) {
            EXPECT_FALSE(fits) << c.value;
        } else {
            EXPECT_TRUE(fits) << c.value;
            EXPECT_EQ(out, c.want) << c.value;
        }
    }
}

// The values a field write meets, and those where a quick fixed-decimal layout could go
// wrong: halves at every place and their neighbours, typed decimals stored a little below
// their half (2.675, 1.005), whole numbers, negative zero and values that round to zero,
// the edges of 2^52 and 10^15, huge and tiny magnitudes, infinities and NaN; then random
// values over every magnitude, and random whole numbers over hundreds, quarters and cents.
std::vector<double> field_number_values() {
    std::vector<double> v = {0.0,      -0.0,    0.25,      1.5,       -1.5,      2.5,       2.675,   1.005,
                             0.285,    1.015,   0.125,     -0.125,    0.001,     -0.001,    -0.004,  -0.005,
                             -0.0049,  0.005,   0.0050001, 999.995,   -999.995,  99.5,      9.95,    0.95,
                             123.456,  -1234.567, 1e15,    1e15 - 1,  1e15 + 2,  4503599627370496.0,
                             4503599627370495.5, 9007199254740993.0, 1e300, -1e300, 1e-300, 5e-324,
                             1.7976931348623157e308, HUGE_VAL, -HUGE_VAL, std::nan(""), 0.1 + 0.2,
                             123456789012345.5, 0.30000000000000004, 1e-5, 12345678.125, 8.345, 1.45};
    for (int d = 0; d <= 16; ++d) {
        for (double base : {0.5, 1.5, 2.5, 12.5, 1234.5, 0.05, 7.25, 3.125}) {
            const double h = base / std::pow(10.0, d);
            v.insert(v.end(), {h, -h, std::nextafter(h, 0.0), std::nextafter(h, 1e300)});
        }
    }
    std::mt19937_64 rng(48);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-25, 22);
    std::uniform_int_distribution<long long> whole(-2000000, 2000000);
    for (int i = 0; i < 4000; ++i) {
        v.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
        const double w = static_cast<double>(whole(rng));
        v.insert(v.end(), {w, w / 4, w / 100, w / 1000, w / 3});
    }
    return v;
}

// put_number_field, which field writes use, lays out exactly the bytes format_number_field
// writes and refuses exactly what it refuses, over every width and decimals that matter.
TEST(DbfFields, QuickNumberLayoutWritesTheGeneralBytes) {
    const std::vector<double> values = field_number_values();
    const struct {
        int width, decimals;
    } shapes[] = {{1, 0}, {3, 0}, {5, 1},  {6, 2},  {8, 3},   {10, 0}, {12, 2}, {12, 4},  {4, 3},
                  {3, 2}, {2, 5}, {18, 6}, {20, 8}, {20, 15}, {20, 16}, {19, 0}, {30, 18}, {0, 0}};
    for (const auto& shape : shapes) {
        for (double v : values) {
            std::string quick(static_cast<std::size_t>(shape.width), '?'), general = quick;
            const bool q = put_number_field(reinterpret_cast<std::uint8_t*>(quick.data()), shape.width,
                                            shape.decimals, OK_DOUBLE, 0, v);
            const bool g = format_number_field(reinterpret_cast<std::uint8_t*>(general.data()), shape.width,
                                               shape.decimals, OK_DOUBLE, 0, v);
            ASSERT_EQ(q, g) << v << " in " << shape.width << "," << shape.decimals;
            if (g) {
                ASSERT_EQ(quick, general) << v << " in " << shape.width << "," << shape.decimals;
            }
        }
        // The whole values of kinds 1 and 2, up to the largest and into too many places.
        for (std::uint32_t whole : {0u, 1u, 9u, 10u, 99u, 100u, 255u, 999u, 1000u, 12345u, 65535u}) {
            for (std::uint8_t kind : {OK_INT8, OK_INT16}) {
                std::string quick(static_cast<std::size_t>(shape.width), '?'), general = quick;
                const bool q = put_number_field(reinterpret_cast<std::uint8_t*>(quick.data()), shape.width,
                                                shape.decimals, kind, whole, 0);
                const bool g = format_number_field(reinterpret_cast<std::uint8_t*>(general.data()), shape.width,
                                                   shape.decimals, kind, whole, 0);
                ASSERT_EQ(q, g) << whole << " in " << shape.width << "," << shape.decimals;
                ASSERT_EQ(quick, general) << whole << " in " << shape.width << "," << shape.decimals;
            }
        }
    }
}

// A valid table of a character, a numeric and a memo field, three records, and its memo.
struct FieldSpec {
    const char* name;
    char type;
    int len, dec;
};

// A table of `records` records with those fields, its first byte `version`.
std::vector<std::uint8_t> dbf_bytes(char version, std::initializer_list<FieldSpec> fields, int records,
                                    const std::string& data) {
    int rl = 1;
    for (const FieldSpec& f : fields) rl += f.len;
    const int hl = 32 + 32 * static_cast<int>(fields.size()) + 1;
    std::string b(32, '\0');
    b[0] = version;
    b[4] = static_cast<char>(records);
    b[8] = static_cast<char>(hl & 0xFF);
    b[9] = static_cast<char>(hl >> 8);
    b[10] = static_cast<char>(rl);
    for (const FieldSpec& f : fields) {
        std::string d(32, '\0');
        d.replace(0, std::string(f.name).size(), f.name);
        d[11] = f.type;
        d[16] = static_cast<char>(f.len);
        d[17] = static_cast<char>(f.dec);
        b += d;
    }
    b += '\x0D';
    b += data;
    b += '\x1A';
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

std::vector<std::uint8_t> table_bytes() {
    return dbf_bytes('\x83', {{"NAME", 'C', 5, 0}, {"QTY", 'N', 4, 1}, {"NOTE", 'M', 10, 0}}, 3,
                     " alpha 1.5         1*beta -2.0         2 gamma99.9          ");
}

std::vector<std::uint8_t> memo_bytes() {
    std::vector<std::uint8_t> m(512 * 4, 0);
    m[0] = 4;
    const std::string one = "first memo", two(700, 'z');
    std::copy(one.begin(), one.end(), m.begin() + 512);
    m[512 + one.size()] = 0x1A;
    std::copy(two.begin(), two.end(), m.begin() + 1024);
    m[1024 + two.size()] = 0x1A;
    return m;
}

void write_file(const char* name, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Opens FUZZ.DBF in area 0 and reads every field of every record; false when an error was
// raised (the area is closed either way).
bool open_and_read() {
    auto err = catch_vok_error([] {
        if (!builtin_driver.open_table("", &builtin_driver, 0, "fuzz", 4, "", "", 0, 0, 1)) return;
        WorkArea* w = areas.work_areas[0];
        for (std::int32_t n = 1; n <= rec_record_count(0) + 1; ++n) {
            builtin_driver.go_record(n, 0);
            for (int i = 0; i < w->field_count; ++i) builtin_driver.get_field(0, w->fields[i].name);
        }
    });
    catch_vok_error([] { builtin_driver.close_table(0); });
    areas.work_areas[0] = nullptr;
    return !err.has_value();
}

class DbfOpen : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/vok-dbf-XXXXXX";
        dir_ = mkdtemp(tmpl);
        old_ = std::string(getcwd(nullptr, 0));
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        init_work_areas();
    }
    void TearDown() override {
        std::remove("FUZZ.DBF");
        std::remove("FUZZ.DBT");
        EXPECT_EQ(chdir(old_.c_str()), 0);
        rmdir(dir_.c_str());
    }
    test::LibCalls lc_;
    ErrorTrap trap_;
    std::string dir_, old_;
};

TEST_F(DbfOpen, TheValidTableReadsBack) {
    write_file("FUZZ.DBF", table_bytes());
    write_file("FUZZ.DBT", memo_bytes());
    ASSERT_TRUE(builtin_driver.open_table("", &builtin_driver, 0, "fuzz", 4, "", "", 0, 0, 1));
    builtin_driver.go_record(2, 0);
    ASSERT_EQ(builtin_driver.get_field(0, "NOTE"), 1);
    EXPECT_EQ(operand_state.value_acc.length, 700);
    EXPECT_EQ(builtin_driver.is_deleted(0), 1);
    builtin_driver.close_table(0);
}

TEST_F(DbfOpen, InconsistentHeadersAreInvalidFiles) {
    struct Case {
        std::size_t offset;
        std::uint8_t value;
        int code;
    } cases[] = {
        {4, 9, ERR_BAD_DBF},      // more records than the file holds
        {8, 40, ERR_BAD_DBF},     // header shorter than one descriptor and its end
        {10, 0, ERR_BAD_DBF},     // record length 0
        {10, 19, ERR_BAD_DBF},    // fields longer than the record
        {0, 0x30, ERR_DBF_HEADER},
    };
    for (const Case& c : cases) {
        auto b = table_bytes();
        b[c.offset] = c.value;
        if (c.offset == 8) b[9] = 0;
        write_file("FUZZ.DBF", b);
        write_file("FUZZ.DBT", memo_bytes());
        auto err = catch_vok_error([] { builtin_driver.open_table("", &builtin_driver, 0, "fuzz", 4, "", "", 0, 0, 1); });
        ASSERT_TRUE(err.has_value()) << c.offset;
        EXPECT_EQ(err->code, c.code) << c.offset;
        EXPECT_EQ(areas.work_areas[0], nullptr);
    }
}

TEST_F(DbfOpen, MutatedFilesGiveErrorsNotCrashes) {
    std::mt19937 rng(16);
    const auto table = table_bytes();
    const auto memo = memo_bytes();
    for (int round = 0; round < 400; ++round) {
        auto b = table;
        auto m = memo;
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips; ++i) {
            if (rng() % 3 == 0) m[rng() % m.size()] = static_cast<std::uint8_t>(rng());
            else b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
        }
        if (round % 7 == 0) b.resize(rng() % b.size());
        if (round % 11 == 0) m.resize(rng() % m.size());
        write_file("FUZZ.DBF", b);
        write_file("FUZZ.DBT", m);
        open_and_read();
        EXPECT_EQ(fh_open_count(), 0) << "round " << round;
    }
}

// A field given an expression's value record (REPLACE's WITH result) is written from the
// record directly: every type's bytes, a cut text, the empty date, a number too wide for its
// field and a record of another type must come out as the same value given as a constant
// writes them, errors included.
TEST_F(DbfOpen, AValueRecordWritesWhatItsConstantWrites) {
    write_file("FUZZ.DBF", dbf_bytes('\x03', {{"NAME", 'C', 5, 0}, {"QTY", 'N', 6, 2}, {"OK", 'L', 1, 0},
                                              {"BORN", 'D', 8, 0}}, 1, " alpha  1.50T20000101"));
    ASSERT_TRUE(builtin_driver.open_table("", &builtin_driver, 0, "fuzz", 4, "", "", 0, 0, 0));
    builtin_driver.go_record(1, 0);
    WorkArea* w = areas.work_areas[0];
    struct Case { const char* field; ValueRecord record; VWord constant; } cases[] = {
        {"QTY", test::number_record(kNumInt, 0, 7), lc_.i16(7)},
        {"QTY", test::number_record(kNumInt, 0, 65535), lc_.i16(65535)},
        {"QTY", test::number_record(kNumDouble, -2.5, 0), lc_.num(-2.5)},
        {"QTY", test::number_record(kNumDouble, 123456, 0), lc_.num(123456)},
        {"QTY", test::number_record(kNumDouble, NAN, 0), lc_.num(NAN)},
        {"QTY", test::text_record("1"), lc_.text("1")},
        {"NAME", test::text_record("ab"), lc_.text("ab")},
        {"NAME", test::text_record("abcdefg"), lc_.text("abcdefg")},
        {"NAME", test::text_record(""), lc_.text("")},
        {"NAME", test::number_record(kNumInt, 0, 1), lc_.i16(1)},
        {"OK", test::logical_record(false), lc_.logical(false)},
        {"OK", test::logical_record(true), lc_.logical(true)},
        {"BORN", test::date_record("20240229"), lc_.date("20240229")},
        {"BORN", test::date_record("00000000"), lc_.date("00000000")},
        {"BORN", test::logical_record(true), lc_.logical(true)},
    };
    for (Case& c : cases) {
        AreaField* f = find_field(w, c.field);
        ASSERT_NE(f, nullptr);
        auto put = [&](const std::uint8_t* op) {
            std::memset(f->data, '?', f->length);
            auto e = catch_vok_error([&] { builtin_driver.put_field(0, c.field, op); });
            return std::make_pair(e ? e->code : 0, std::string(reinterpret_cast<char*>(f->data), f->length));
        };
        const auto want = put(reinterpret_cast<const std::uint8_t*>(c.constant));
        const auto got = put(reinterpret_cast<const std::uint8_t*>(&c.record));
        EXPECT_EQ(got, want) << c.field << " " << want.second;
    }
    builtin_driver.close_table(0);
}

}  // namespace
}  // namespace vok
