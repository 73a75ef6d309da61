// Date and time conversions under every SET DATE format, CENTURY, MARK, EPOCH and HOURS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/lib/dates.h"
#include "runtime/lib/set_state.h"

namespace vok {
namespace {

struct DatesTest : ::testing::Test {
    void SetUp() override {
        set_state_reset_initial();
        set_state_startup();
    }
    void TearDown() override { set_state_reset_initial(); }
};

std::string dtoc(const char* d8) {
    char out[kDtocMax + 1];
    std::size_t n = date_to_text(d8, out);
    EXPECT_EQ(n, std::strlen(out));
    return std::string(out, n);
}

std::string ctod(const char* text, bool* valid = nullptr) {
    char d[kDateLen];
    bool ok = text_to_date(text, std::strlen(text), d);
    if (valid) *valid = ok;
    return std::string(d, kDateLen);
}

TEST_F(DatesTest, DtocUnderEveryFormat) {
    struct { int fmt; char mark; bool century; const char* text; } cases[] = {
        {DATE_AMERICAN, 0, false, "03/15/01"}, {DATE_MDY, 0, false, "03/15/01"},
        {DATE_ANSI, 0, false, "01.03.15"},     {DATE_BRITISH, 0, false, "15/03/01"},
        {DATE_FRENCH, 0, false, "15/03/01"},   {DATE_DMY, 0, false, "15/03/01"},
        {DATE_GERMAN, 0, false, "15.03.01"},   {DATE_ITALIAN, 0, false, "15-03-01"},
        {DATE_JAPAN, 0, false, "01-03-15"},    {DATE_USA, 0, false, "03-15-01"},
        {DATE_YMD, 0, false, "01/03/15"},
        {DATE_BRITISH, '-', false, "15-03-01"}, {DATE_BRITISH, '-', true, "15-03-2001"},
        {DATE_ANSI, 0, true, "2001.03.15"},    {DATE_USA, '/', true, "03/15/2001"},
        {0, 0, false, "15/03/01"},             // an unknown format orders day, month, year
    };
    for (auto c : cases) {
        set_state.b[SET_DATE] = static_cast<std::uint8_t>(c.fmt);
        set_mark = c.mark;
        set_state.b[SET_CENTURY] = c.century;
        EXPECT_EQ(dtoc("20010315"), c.text) << "format " << c.fmt << " mark " << int(c.mark);
    }
}

TEST_F(DatesTest, DtocOfTheEmptyDate) {
    set_mark = '/';
    EXPECT_EQ(dtoc("        "), "  /  /  ");
    EXPECT_EQ(dtoc("00000000"), "  /  /  ");
    set_state.b[SET_CENTURY] = 1;
    EXPECT_EQ(dtoc("00000000"), "  /  /    ");
    // A date whose day digits are zero shows its other zeros as blanks too.
    EXPECT_EQ(dtoc("20100300"), "  / 3/2 1 ");
}

TEST_F(DatesTest, CtodUnderEveryOrderAndEpoch) {
    struct { int fmt; int epoch; const char* text; const char* date; bool valid; } cases[] = {
        {DATE_BRITISH, 1900, "15/03/01", "19010315", true},
        {DATE_BRITISH, 1900, "31/02/01", "00000000", false},
        {DATE_BRITISH, 1900, "29/02/1900", "19000229", true},   // every fourth year leaps
        {DATE_BRITISH, 1900, "29/02/1901", "00000000", false},
        {DATE_BRITISH, 1950, "01/01/49", "20490101", true},
        {DATE_BRITISH, 1950, "01/01/50", "19500101", true},
        {DATE_BRITISH, 1950, "01/01/0049", "00490101", true},   // four digits: no window
        {DATE_BRITISH, 1950, "01/01/049", "00490101", true},    // three digits: no window
        {DATE_BRITISH, 1900, "05/01/05", "19050105", true},
        {DATE_AMERICAN, 1900, "03/15/01", "19010315", true},
        {DATE_USA, 1900, "03-15-2001", "20010315", true},
        {DATE_ANSI, 1900, "2001.03.15", "20010315", true},
        {DATE_JAPAN, 1900, "01-03-15", "19010315", true},
        {DATE_GERMAN, 1900, "15.3.2001", "20010315", true},
        {DATE_BRITISH, 1900, "  /  /  ", "00000000", true},      // nothing but separators
        {DATE_BRITISH, 1900, "", "00000000", true},
        {DATE_BRITISH, 1900, "123/456/78901", "19124578", false}, // extra digits ignored
        {DATE_BRITISH, 1900, "x15y03z2001", "20010315", true},
        {DATE_BRITISH, 1900, "15/13/01", "00000000", false},
        {DATE_BRITISH, 1900, "00/03/01", "00000000", false},
    };
    for (auto c : cases) {
        set_state.b[SET_DATE] = static_cast<std::uint8_t>(c.fmt);
        set_state.set_epoch(static_cast<std::uint16_t>(c.epoch));
        bool valid = false;
        std::string got = ctod(c.text, &valid);
        if (c.valid) EXPECT_EQ(got, c.date) << c.text;
        else EXPECT_EQ(got, "00000000") << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

TEST_F(DatesTest, CtodRoundTripsDtoc) {
    for (int fmt = 1; fmt <= 11; ++fmt) {
        for (int century = 0; century < 2; ++century) {
            set_state.b[SET_DATE] = static_cast<std::uint8_t>(fmt);
            set_state.b[SET_CENTURY] = static_cast<std::uint8_t>(century);
            std::string text = dtoc("19991231");
            EXPECT_EQ(ctod(text.c_str()), "19991231") << fmt << " " << text;
        }
    }
}

TEST_F(DatesTest, Validity) {
    struct { const char* d; int bad; } cases[] = {
        {"00000000", 0}, {"20010315", 0}, {"99991231", 0}, {"00010101", 0},
        {"00000101", 1}, {"20011301", 1}, {"20010431", 1}, {"20010229", 1}, {"20000229", 0},
        {"21000229", 0}, {"        ", 1}, {"2001031 ", 1}, {"2001AB15", 1},
    };
    for (auto c : cases) EXPECT_EQ(date_text_valid(c.d), c.bad) << c.d;
}

TEST_F(DatesTest, DayOfWeekAndNames) {
    EXPECT_EQ(day_of_week("20010101"), 2);
    EXPECT_STREQ(day_name_pt(day_of_week("20010101")), "Segunda");
    EXPECT_STREQ(day_name_en(day_of_week("20010101")), "Monday");
    EXPECT_EQ(day_of_week("20241006"), 1);   // a Sunday
    EXPECT_EQ(day_of_week("20241012"), 7);   // a Saturday
    EXPECT_EQ(day_of_week("20010100"), 0);
    EXPECT_EQ(day_of_week("        "), 0);
    EXPECT_STREQ(day_name_pt(3), "Ter\x87" "a");
    EXPECT_STREQ(day_name_pt(7), "S\xA0" "bado");
    EXPECT_STREQ(month_name_pt(3), "mar\x87" "o");
    EXPECT_STREQ(month_name_en(12), "December");
    EXPECT_STREQ(month_name_pt(0), "");
    EXPECT_STREQ(month_name_pt(13), "");
    EXPECT_STREQ(day_name_en(8), "");
    // Junk digits never index outside the tables.
    int w = day_of_week("!!!!!!!!");
    EXPECT_TRUE(w >= 0 && w <= 7);
}

TEST_F(DatesTest, DayNumbersRoundTripOverEveryDate) {
    char d[kDateLen], back[kDateLen];
    long prev = 0;
    for (unsigned y = 1; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            unsigned len = (m == 2) ? (y % 4 == 0 ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
            for (unsigned day = 1; day <= len; ++day) {
                ymd_to_text(y, m, day, d);
                long n = date_day_number(d);
                ASSERT_EQ(n, prev + 1) << std::string(d, 8);
                prev = n;
                date_from_day_number(n, back);
                ASSERT_EQ(std::string(back, 8), std::string(d, 8));
            }
        }
    }
    // Past the year 9999 is the empty date; nothing below day 1 exists.
    date_from_day_number(prev + 1, back);
    EXPECT_EQ(std::string(back, 8), "        ");
    date_from_day_number(0, back);
    EXPECT_EQ(std::string(back, 8), "00000000");
    date_from_day_number(-5, back);
    EXPECT_EQ(std::string(back, 8), "00000000");
    EXPECT_EQ(date_day_number("00000000"), 0);
    EXPECT_EQ(date_day_number("        "), 0);
}

TEST_F(DatesTest, TwelveHourForm) {
    struct { const char* in; const char* out; } cases[] = {
        {"00:30:00", "00:30:00 am"}, {"12:00:00", "12:00:00 pm"}, {"13:05:00", "01:05:00 pm"},
        {"24:00:00", "00:00:00 am"}, {"11:59:59", "11:59:59 am"}, {"19:00:00", "07:00:00 pm"},
        {"20:00:00", "08:00:00 pm"}, {"21:00:00", "09:00:00 pm"}, {"22:10:00", "10:10:00 pm"},
        {"23:59:59", "11:59:59 pm"}, {"25:00:00", ""}, {"30:00:00", ""}, {"", ""},
        {"01:05:09 pm", "01:05:09 pm"},   // already 12-hour
        {"9:00", ""},
    };
    for (auto c : cases) {
        char out[64];
        std::size_t n = time_to_12h(c.in, std::strlen(c.in), out);
        EXPECT_EQ(std::string(out, n), c.out) << c.in;
    }
}

TEST_F(DatesTest, TwentyFourHourForm) {
    struct { const char* in; const char* out; } cases[] = {
        {"01:05:09 pm", "13:05:09"}, {"01:05:09 PM", "13:05:09"}, {"00:30:00 am", "00:30:00"},
        {"00:00:00 am", "24:00:00"}, {"00:00:00 pm", "24:00:00"}, {"12:00:00 pm", "12:00:00"},
        {"08:00:00 pm", "20:00:00"}, {"11:00:00 pm", "23:00:00"}, {"13:05:09", ""},
        {"13:05:09 pm", ""}, {"01:05:09", ""}, {"m", ""}, {"", ""},
    };
    for (auto c : cases) {
        char out[64];
        std::size_t n = time_to_24h(c.in, std::strlen(c.in), out);
        EXPECT_EQ(std::string(out, n), c.out) << c.in;
    }
}

TEST_F(DatesTest, TimeTextToSeconds) {
    struct { const char* in; long secs; } cases[] = {
        {"13:05:09", 47109}, {"24:00:00", 86400}, {"25:00:00", -1}, {"13", 46800},
        {"13:05", 47100}, {"1:2:3", 3723}, {"123:00:00", -1}, {"10:60:00", -1},
        {"10:00:60", -1}, {"10:100:00", -1}, {":10:00", -1}, {"", -1}, {"10:00:001", 36000},
    };
    for (auto c : cases) EXPECT_EQ(time_to_seconds(c.in, std::strlen(c.in)), c.secs) << c.in;
}

TEST_F(DatesTest, CtotAndTtoc) {
    set_state.b[SET_DATE] = DATE_BRITISH;
    struct { const char* in; std::uint32_t key; std::uint32_t secs; } cases[] = {
        {"15/03/2001 10:30:00PM", 744076, 81000},
        {"15/03/2001 10:30:00 PM", 744076, 0},   // the time part is only "PM"
        {"10:30 PM", 0, 0},                      // AM/PM before the seconds field
        {"10:30:15", 0, 37815},
        {"12:00:00 am", 0, 0},
        {"12:30:00am", 0, 1800},
        {"", 0, 0},
        {"31/02/2001 10:00:00", 0, 36000},
        {"15/03/2001", 744076, 0},
        {"1:2:3:4", 0, 0},
        {"24:00:00", 0, 0},
    };
    for (auto c : cases) {
        DateTimeValue t = text_to_datetime(c.in, std::strlen(c.in));
        EXPECT_EQ(t.day_key, c.key) << c.in;
        EXPECT_EQ(t.seconds, c.secs) << c.in;
    }
    char out[kTtocMax + 1];
    set_state.b[SET_HOURS] = 24;
    EXPECT_EQ(std::string(out, datetime_to_text({744076, 81000}, out)), "15-03-01 22:30:00");
    EXPECT_EQ(std::string(out, datetime_to_text({0, 0}, out)), "");
    EXPECT_EQ(std::string(out, datetime_to_text({0, 61}, out)), " 00:01:01");
    EXPECT_EQ(std::string(out, datetime_to_text({744076, 0}, out)), "15-03-01");
    set_state.b[SET_HOURS] = 12;
    EXPECT_EQ(std::string(out, datetime_to_text({744076, 81000}, out)), "15-03-01 10:30:00 pm");
    EXPECT_EQ(date_day_key("20010315"), 744076u);
    EXPECT_EQ(date_day_key("00000000"), 0u);
    EXPECT_EQ(date_day_key("        "), 0u);
}

TEST_F(DatesTest, TimeTextUnderHours) {
    char out[kTimeTextMax + 1];
    set_state.b[SET_HOURS] = 12;
    EXPECT_EQ(std::string(out, hms_to_text(13, 5, 9, out)), "01:05:09 pm");
    set_state.b[SET_HOURS] = 24;
    EXPECT_EQ(std::string(out, hms_to_text(13, 5, 9, out)), "13:05:09");
    set_state.b[SET_HOURS] = 0;
    EXPECT_EQ(std::string(out, hms_to_text(0, 0, 0, out)), "00:00:00");
    EXPECT_EQ(std::string(out, hms_to_text(1193046, 28, 15, out)), "1193046:28:15");
    EXPECT_EQ(std::string(out, hms_to_text(4294967295u, 0, 0, out)), "9999999:00:00");  // bounded
    set_state.b[SET_HOURS] = 12;
    EXPECT_EQ(std::string(out, hms_to_text(4294967295u, 0, 0, out)).size(), 0u);  // not a clock time
    EXPECT_EQ(std::string(out, hms_plain(13, 5, 9, out)), "13:05:09");
}

TEST_F(DatesTest, VirtualClockFixesTodayAndNow) {
    // The unit tests run with VOK_CLOCK=virtual: 2025-03-14 15:09:26.
    LocalNow now;
    ASSERT_TRUE(clock_local_now(now));
    EXPECT_EQ(std::string(now.date, 8), "20250314");
    char out[kTimeTextMax + 1];
    EXPECT_EQ(std::string(out, today_dtoc(out)), "14-03-25");
    std::string t(out, now_time_text(out));
    EXPECT_EQ(t.substr(0, 6), "03:09:") << t;
    EXPECT_EQ(t.substr(8), " pm") << t;
    double s = clock_seconds();
    EXPECT_GE(s, 1741964966.0);
    EXPECT_LT(s, 1741964966.0 + 60);
}

}  // namespace
}  // namespace vok
