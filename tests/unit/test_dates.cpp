// Date and time conversions under every SET DATE format, CENTURY, MARK, EPOCH and HOURS.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/core/routines.h"
#include "runtime/core/date_text.h"
#include "runtime/core/set_state.h"
#include "support/lib_calls.h"

namespace vok {
namespace {

// The conversions under test read the global set_state, so a setting left behind would change the
// results of later tests. SetUp returns it to the start-up values and TearDown clears it again,
// which lets a test change DATE, MARK, EPOCH or HOURS without restoring them.
struct DatesTest : ::testing::Test {
    void SetUp() override {
        set_state_reset_initial();
        set_state_startup();
    }
    void TearDown() override { set_state_reset_initial(); }
};

// Besides returning the text, this checks that the returned length equals strlen, so date_to_text
// must end its output with a NUL; that is why the buffer has one byte beyond kDtocMax.
std::string dtoc(const char* d8) {
    char out[kDtocMax + 1];
    std::size_t n = date_to_text(d8, out);
    EXPECT_EQ(n, std::strlen(out));
    return std::string(out, n);
}

// The eight date characters have no terminator, so the string is built from an explicit length.
// They are read even when the conversion fails, so text_to_date must fill the buffer in that case
// too; the tests expect "00000000" there.
std::string ctod(const char* text, bool* valid = nullptr) {
    char d[kDateLen];
    bool ok = text_to_date(text, std::strlen(text), d);
    if (valid) *valid = ok;
    return std::string(d, kDateLen);
}

TEST_F(DatesTest, DtocUnderEveryFormat) {
    // A mark of 0 leaves the format its own separator, while any other character replaces it
    // without changing the order of the parts: USA gives "03-15-01" by itself and "03/15/2001"
    // with '/' and CENTURY on.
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
    // The three settings are written for each row, so no row depends on what the previous one
    // left.
    for (auto c : cases) {
        set_state.b[SET_DATE] = static_cast<std::uint8_t>(c.fmt);
        set_state.set_mark = c.mark;
        set_state.b[SET_CENTURY] = c.century;
        EXPECT_EQ(dtoc("20010315"), c.text) << "format " << c.fmt << " mark " << int(c.mark);
    }
}

TEST_F(DatesTest, DtocOfTheEmptyDate) {
    // The start-up mark is "-", so the mark is set here to make the expected separators
    // independent of it.
    set_state.set_mark = '/';
    EXPECT_EQ(dtoc("        "), "  /  /  ");
    EXPECT_EQ(dtoc("00000000"), "  /  /  ");
    // With CENTURY on the year takes four places, so the empty date ends in four blanks instead of
    // two.
    set_state.b[SET_CENTURY] = 1;
    EXPECT_EQ(dtoc("00000000"), "  /  /    ");
    // A date whose day digits are zero shows its other zeros as blanks too.
    EXPECT_EQ(dtoc("20100300"), "  / 3/2 1 ");
}

TEST_F(DatesTest, CtodUnderEveryOrderAndEpoch) {
    // EPOCH is the first year of a hundred-year window for years of one or two digits. With 1950,
    // "50" is 1950 itself, while "49" would fall before the window and so becomes 2049. With 1900,
    // "01" is 1901.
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
        // The date column counts only for rows marked valid. An invalid row must give the zero
        // date whatever its column holds, as with "19124578".
        if (c.valid) EXPECT_EQ(got, c.date) << c.text;
        else EXPECT_EQ(got, "00000000") << c.text;
        EXPECT_EQ(valid, c.valid) << c.text;
    }
}

// 31 cannot be a month and 99 cannot be a day, so a format that wrote and read its parts in
// different orders would fail here. With CENTURY off the text carries only "99", and the round
// trip then also needs the start-up EPOCH window to place it in 1999.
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
    // The result is 1 for a bad date and 0 for a good one, the reverse of what the function's name
    // suggests. The zero date passes as the empty date, but eight blanks do not, and year 0 with a
    // real month and day is bad. "21000229" passes because the leap rule is simply every fourth
    // year.
    struct { const char* d; int bad; } cases[] = {
        {"00000000", 0}, {"20010315", 0}, {"99991231", 0}, {"00010101", 0},
        {"00000101", 1}, {"20011301", 1}, {"20010431", 1}, {"20010229", 1}, {"20000229", 0},
        {"21000229", 0}, {"        ", 1}, {"2001031 ", 1}, {"2001AB15", 1},
    };
    for (auto c : cases) EXPECT_EQ(date_text_valid(c.d), c.bad) << c.d;
}

TEST_F(DatesTest, DayOfWeekAndNames) {
    // Days count from Sunday as 1 to Saturday as 7, which leaves 0 for a date that has no weekday.
    EXPECT_EQ(day_of_week("20010101"), 2);
    EXPECT_STREQ(day_name_pt(day_of_week("20010101")), "Segunda");
    EXPECT_STREQ(day_name_en(day_of_week("20010101")), "Monday");
    EXPECT_EQ(day_of_week("20241006"), 1);   // a Sunday
    EXPECT_EQ(day_of_week("20241012"), 7);   // a Saturday
    EXPECT_EQ(day_of_week("20010100"), 0);
    EXPECT_EQ(day_of_week("        "), 0);
    // The literal is split because a hex escape takes in every hex digit after it: written
    // together, the "a" would become part of the escape. The same holds for the "b" after \xA0
    // below.
    EXPECT_STREQ(day_name_pt(3), "Ter\x87" "a");
    EXPECT_STREQ(day_name_pt(7), "S\xA0" "bado");
    EXPECT_STREQ(month_name_pt(3), "mar\x87" "o");
    EXPECT_STREQ(month_name_en(12), "December");
    // An index outside the table gives an empty string and not a null pointer, so callers can
    // print the result without a check.
    EXPECT_STREQ(month_name_pt(0), "");
    EXPECT_STREQ(month_name_pt(13), "");
    EXPECT_STREQ(day_name_en(8), "");
    // Junk digits never index outside the tables.
    int w = day_of_week("!!!!!!!!");
    // Only the range matters here: the characters are not digits, so no particular weekday is
    // expected, but the result must still be usable as an index for the name functions.
    EXPECT_TRUE(w >= 0 && w <= 7);
}

TEST_F(DatesTest, DayNumbersRoundTripOverEveryDate) {
    char d[kDateLen], back[kDateLen];
    // Starting from 0 makes 00010101 day number 1, which keeps 0 free for the empty date.
    long prev = 0;
    for (unsigned y = 1; y <= 9999; ++y) {
        for (unsigned m = 1; m <= 12; ++m) {
            // The lengths repeat the library's calendar, in which years such as 1900 and 2100 are
            // leap years. Using the Gregorian rule here would break the run of numbers at the end
            // of February 100.
            unsigned len = (m == 2) ? (y % 4 == 0 ? 29 : 28) : (m == 4 || m == 6 || m == 9 || m == 11) ? 30 : 31;
            for (unsigned day = 1; day <= len; ++day) {
                ymd_to_text(y, m, day, d);
                long n = date_day_number(d);
                // Consecutive dates must have consecutive numbers, with no gap or repeat at month
                // and year ends. ASSERT stops at the first mismatch; since later numbers build on
                // earlier ones, going on could print millions of failures.
                ASSERT_EQ(n, prev + 1) << std::string(d, 8);
                prev = n;
                date_from_day_number(n, back);
                ASSERT_EQ(std::string(back, 8), std::string(d, 8));
            }
        }
    }
    // Past the year 9999 is the empty date; nothing below day 1 exists.
    date_from_day_number(prev + 1, back);
    // The two ends differ: a number past the last date gives blanks, while 0 and negative numbers
    // give zeros. Code that tests for an empty date has to accept both forms, as date_day_number
    // does below.
    EXPECT_EQ(std::string(back, 8), "        ");
    date_from_day_number(0, back);
    EXPECT_EQ(std::string(back, 8), "00000000");
    date_from_day_number(-5, back);
    EXPECT_EQ(std::string(back, 8), "00000000");
    EXPECT_EQ(date_day_number("00000000"), 0);
    EXPECT_EQ(date_day_number("        "), 0);
}

TEST_F(DatesTest, DateTextKeepsTheLastDigitsOfEachPart) {
    // Parts are reduced to their width and not checked: 12345 keeps 2345, 123 keeps 23 and 207
    // keeps 07, giving "23452307". The output therefore stays eight characters even for the
    // largest unsigned year, and it is up to the caller to pass a real date.
    struct { unsigned y, m, d; const char* text; } cases[] = {
        {2024, 2, 29, "20240229"}, {1, 1, 1, "00010101"}, {0, 0, 0, "00000000"},
        {12345, 123, 207, "23452307"}, {4294967295u, 99, 100, "72959900"},
    };
    for (auto& c : cases) {
        char d[kDateLen];
        ymd_to_text(c.y, c.m, c.d, d);
        EXPECT_EQ(std::string(d, kDateLen), c.text) << c.y << " " << c.m << " " << c.d;
    }
}

TEST_F(DatesTest, TwelveHourForm) {
    // Hour 0 stays "00" and does not become 12, and 24:00:00 also turns into "00:00:00 am". From
    // 13 to 23 the hour drops by 12 and takes "pm"; 12 takes "pm" unchanged. Hours above 24 and
    // texts not in the full form give an empty result.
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
        // A refused text is reported as length 0, so the string is built from the returned length
        // and the buffer's contents are not consulted.
        std::size_t n = time_to_12h(c.in, std::strlen(c.in), out);
        EXPECT_EQ(std::string(out, n), c.out) << c.in;
    }
}

TEST_F(DatesTest, TwentyFourHourForm) {
    // "pm" adds 12 to hours 1 to 11 and leaves 12 alone. Exactly zero with either suffix becomes
    // "24:00:00", though "00:30:00 am" keeps its 00, so this is not a plain inverse of
    // time_to_12h. A missing suffix, or hour 13 with one, gives an empty result; "m" covers a text
    // shorter than the suffix.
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
    // 13:05:09 is 13*3600 + 5*60 + 9 = 47109. Missing minutes and seconds count as 0, and 24:00:00
    // is accepted as the full 86400. Failure is -1 because 0 is a real time, midnight. In
    // "10:00:001" only the first two digits of the seconds are read, while a third digit in the
    // hours or minutes is refused.
    struct { const char* in; long secs; } cases[] = {
        {"13:05:09", 47109}, {"24:00:00", 86400}, {"25:00:00", -1}, {"13", 46800},
        {"13:05", 47100}, {"1:2:3", 3723}, {"123:00:00", -1}, {"10:60:00", -1},
        {"10:00:60", -1}, {"10:100:00", -1}, {":10:00", -1}, {"", -1}, {"10:00:001", 36000},
    };
    for (auto c : cases) EXPECT_EQ(time_to_seconds(c.in, std::strlen(c.in)), c.secs) << c.in;
}

TEST_F(DatesTest, CtotAndTtoc) {
    set_state.b[SET_DATE] = DATE_BRITISH;
    // The date and time parts succeed or fail separately: 31/02/2001 leaves key 0 but keeps the
    // 36000 seconds of 10:00:00. A "PM" joined to the seconds adds twelve hours, so 10:30:00PM is
    // 22*3600 + 30*60 = 81000. Here 12:30:00am counts as half past midnight, 1800, and 24:00:00
    // gives 0, unlike in time_to_seconds.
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
    // A zero half is left out: no seconds gives the date alone, so midnight is not shown, and no
    // date gives the time alone but still with the separating space in front, as in " 00:01:01".
    EXPECT_EQ(std::string(out, datetime_to_text({0, 0}, out)), "");
    EXPECT_EQ(std::string(out, datetime_to_text({0, 61}, out)), " 00:01:01");
    EXPECT_EQ(std::string(out, datetime_to_text({744076, 0}, out)), "15-03-01");
    set_state.b[SET_HOURS] = 12;
    EXPECT_EQ(std::string(out, datetime_to_text({744076, 81000}, out)), "15-03-01 10:30:00 pm");
    // The day key is a different count from date_day_number, which by the test above numbers this
    // same date 730574 (2000*365 + 500 leap days + 74). The two must not be mixed.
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
    // Of the values tried here only 12 selects the am/pm form; 0 gives the same layout as 24.
    set_state.b[SET_HOURS] = 0;
    EXPECT_EQ(std::string(out, hms_to_text(0, 0, 0, out)), "00:00:00");
    // These are the hours, minutes and seconds of 4294967295 seconds, the largest 32-bit count, so
    // hours well past two digits must be written in full.
    EXPECT_EQ(std::string(out, hms_to_text(1193046, 28, 15, out)), "1193046:28:15");
    // Hours are capped at seven digits, which keeps the text within kTimeTextMax.
    EXPECT_EQ(std::string(out, hms_to_text(4294967295u, 0, 0, out)), "9999999:00:00");  // bounded
    set_state.b[SET_HOURS] = 12;
    EXPECT_EQ(std::string(out, hms_to_text(4294967295u, 0, 0, out)).size(), 0u);  // not a clock time
    // HOURS is still 12 at this point, which shows that hms_plain does not look at the setting.
    EXPECT_EQ(std::string(out, hms_plain(13, 5, 9, out)), "13:05:09");
}

TEST_F(DatesTest, VirtualClockFixesTodayAndNow) {
    // The unit tests run with VOK_CLOCK=virtual: 2025-03-14 15:09:26.
    LocalNow now;
    // The checks below read now, so a failed call has to end the test here.
    ASSERT_TRUE(clock_local_now(now));
    EXPECT_EQ(std::string(now.date, 8), "20250314");
    char out[kTimeTextMax + 1];
    EXPECT_EQ(std::string(out, today_dtoc(out)), "14-03-25");
    std::string t(out, now_time_text(out));
    // Only the hour and minute, and then the suffix, are compared; the seconds are skipped so that
    // the clock may move on between calls.
    EXPECT_EQ(t.substr(0, 6), "03:09:") << t;
    EXPECT_EQ(t.substr(8), " pm") << t;
    double s = clock_seconds();
    // 1741964966 is 2025-03-14 15:09:26 UTC in seconds since 1970. The one-minute window again
    // allows for a running clock.
    EXPECT_GE(s, 1741964966.0);
    EXPECT_LT(s, 1741964966.0 + 60);
}

// ---- the built-in functions ----

struct DateRoutines : ::testing::Test {
    test::LibCalls lc;   // start-up settings: BRITISH, MARK "-", HOURS 12
    test::ErrorTrap trap;
    // There is no SetUp because lc already brings the start-up settings, and googletest builds a
    // new fixture for each test.
    void TearDown() override { set_state_reset_initial(); }
};

TEST_F(DateRoutines, TextResultsOfDates) {
    // The month is judged differently by the functions: CMONTH gives nothing for month 13, while
    // DMY sees a date that is not empty and prints its pattern around an empty name. Month digits
    // "00" or blanks give an empty DMY, and DTOS turns such a date into eight blanks. The
    // underscore variants give the English names.
    struct { Routine r; const char* date; const char* text; } cases[] = {
        {rtn_DTOC, "20010315", "15-03-01"},
        {rtn_DTOC, "        ", "  -  -  "},
        {rtn_DTOS, "20010315", "20010315"},
        {rtn_DTOS, "20010015", "        "},   // month digits "00"
        {rtn_CDOW, "20010101", "Segunda"},
        {rtn_CDOW_, "20010101", "Monday"},
        {rtn_CDOW, "        ", ""},
        {rtn_CMONTH, "20010315", "mar\x87o"},
        {rtn_CMONTH_, "20010315", "March"},
        {rtn_CMONTH, "20010300", ""},          // day digits empty
        {rtn_CMONTH, "20011315", ""},          // no such month
        {rtn_DMY, "20010315", "15 de mar\x87o de 01"},
        {rtn_MDY, "20010315", "mar\x87o 15, 01"},
        {rtn_DMY, "20010015", ""},
        {rtn_MDY, "        ", ""},
        {rtn_DMY, "20011315", "15 de  de 01"},  // stored month 13: the empty name
    };
    for (auto c : cases) {
        auto r = lc.call_plain(c.r, {lc.date(c.date)});
        EXPECT_EQ(r.type, VT_CHR);
        EXPECT_EQ(r.text, c.text) << c.date;
    }
    // CENTURY is switched on only after the loop, since the table expects two-digit years.
    set_state.b[SET_CENTURY] = 1;
    EXPECT_EQ(lc.call_plain(rtn_DMY, {lc.date("20010315")}).text, "15 de mar\x87o de 2001");
    EXPECT_EQ(lc.call_plain(rtn_MDY, {lc.date("20010315")}).text, "mar\x87o 15, 2001");
}

TEST_F(DateRoutines, NumbersOfDates) {
    // An empty date gives 0 and still a numeric result, whether it is stored as blanks or as
    // zeros.
    struct { Routine r; const char* date; double n; } cases[] = {
        {rtn_DAY, "20010315", 15}, {rtn_MONTH, "20010315", 3}, {rtn_YEAR, "20010315", 2001},
        {rtn_DAY, "        ", 0},  {rtn_MONTH, "        ", 0}, {rtn_YEAR, "        ", 0},
        {rtn_DOW, "20010101", 2},  {rtn_DOW, "00000000", 0},
    };
    for (auto c : cases) {
        auto r = lc.call_plain(c.r, {lc.date(c.date)});
        EXPECT_EQ(r.type, VT_NUM);
        EXPECT_EQ(r.num, c.n) << c.date;
    }
}

TEST_F(DateRoutines, TextsToDates) {
    // CTOD follows SET DATE, whereas STOD reads year, month, day in that order. Six digits are
    // taken as a year without its century, so "010203" becomes 19010203. A text that is too short
    // or names no real day gives the zero date and raises no error.
    struct { Routine r; const char* text; const char* date; } cases[] = {
        {rtn_CTOD, "15/03/01", "19010315"},
        {rtn_CTOD, "31/02/01", "00000000"},
        {rtn_CTOD, "", "00000000"},
        {rtn_STOD, "20010315", "20010315"},
        {rtn_STOD, "010203", "19010203"},
        {rtn_STOD, "2001", "00000000"},
        {rtn_STOD, "", "00000000"},
        {rtn_STOD, "20010231", "00000000"},
        {rtn_STOD, "20010315xyz", "20010315"},   // the first 8 characters decide
    };
    for (auto c : cases) {
        auto r = lc.call_plain(c.r, {lc.text(c.text)});
        // A failed conversion still has the date type, so the caller can recognise it only by the
        // zero date.
        EXPECT_EQ(r.type, VT_DAT);
        EXPECT_EQ(r.text, c.date) << c.text;
    }
}

TEST_F(DateRoutines, TimesUnderHours) {
    // AMPM does not depend on HOURS: with 24 set it still returns the am/pm form.
    struct { int hours; Routine r; const char* text; const char* out; } texts[] = {
        {12, rtn_AMPM, "13:05:09", "01:05:09 pm"},
        {24, rtn_AMPM, "00:30:00", "00:30:00 am"},
        {24, rtn_AMPM, "", ""},
    };
    for (auto c : texts) {
        set_state.b[SET_HOURS] = static_cast<std::uint8_t>(c.hours);
        EXPECT_EQ(lc.call_plain(c.r, {lc.text(c.text)}).text, c.out) << c.text;
    }
    // SECS expects the form HOURS selects: under 12 a time without a suffix is refused. Refusal
    // gives 0 here and not the -1 of time_to_seconds, so it looks the same as midnight.
    struct { int hours; const char* text; double secs; } secs[] = {
        {12, "01:05:09 pm", 47109}, {12, "13:05:09", 0}, {24, "13:05:09", 47109},
        {24, "25:00:00", 0}, {24, "abc", 0}, {0, "10:00", 36000},
    };
    for (auto c : secs) {
        set_state.b[SET_HOURS] = static_cast<std::uint8_t>(c.hours);
        EXPECT_EQ(lc.call_plain(rtn_SECS, {lc.text(c.text)}).num, c.secs) << c.text << " hours " << c.hours;
    }
    // The number is limited to what 32 bits hold: -5 becomes 0, and 1e300 becomes 4294967295
    // seconds, which is 1193046:28:15. Hours do not wrap at a day, so 360000 seconds gives
    // 100:00:00.
    struct { int hours; double secs; const char* out; } tstr[] = {
        {24, 47109, "13:05:09"}, {12, 47109, "01:05:09 pm"}, {24, -5, "00:00:00"},
        {24, 360000, "100:00:00"}, {24, 1e300, "1193046:28:15"},
    };
    for (auto c : tstr) {
        set_state.b[SET_HOURS] = static_cast<std::uint8_t>(c.hours);
        EXPECT_EQ(lc.call_plain(rtn_TSTRING, {lc.num(c.secs)}).text, c.out) << c.secs;
    }
    set_state.b[SET_HOURS] = 24;
    // An end earlier than the start is taken as the next day: 3600 - 82800 is -79200, and adding
    // 86400 gives 7200 seconds, or two hours.
    EXPECT_EQ(lc.call_plain(rtn_ELAPTIME, {lc.text("23:00:00"), lc.text("01:00:00")}).text, "02:00:00");
    EXPECT_EQ(lc.call_plain(rtn_ELAPTIME, {lc.text("01:00:00"), lc.text("23:30:15")}).text, "22:30:15");
    EXPECT_EQ(lc.call_plain(rtn_ELAPTIME, {lc.text("bad"), lc.text("01:00:00")}).text, "");
    set_state.b[SET_HOURS] = 12;
    // Under HOURS 12 the arguments need their suffix, but the result is a duration and has none.
    EXPECT_EQ(lc.call_plain(rtn_ELAPTIME, {lc.text("11:00:00 pm"), lc.text("01:00:00 am")}).text, "02:00:00");
}

TEST_F(DateRoutines, DateTimes) {
    auto t = lc.call_plain(rtn_CTOT, {lc.text("15/03/2001 10:30:00PM")});
    ASSERT_EQ(t.type, VT_DTIME);
    // A datetime value is eight bytes: the day key in the first four and the seconds since
    // midnight in the next four.
    EXPECT_EQ(rd32(reinterpret_cast<const std::uint8_t*>(t.text.data())), 744076u);
    EXPECT_EQ(rd32(reinterpret_cast<const std::uint8_t*>(t.text.data()) + 4), 81000u);
    auto k = lc.call_plain(rtn_DTOT, {lc.date("20010315")});
    EXPECT_EQ(rd32(reinterpret_cast<const std::uint8_t*>(k.text.data())), 744076u);
    auto e = lc.call_plain(rtn_DTOT, {lc.date("        ")});
    EXPECT_EQ(rd32(reinterpret_cast<const std::uint8_t*>(e.text.data())), 0u);
    set_state.b[SET_HOURS] = 24;
    EXPECT_EQ(lc.call_plain(rtn_TTOC, {lc.datetime(744076, 81000)}).text, "15-03-01 22:30:00");
    EXPECT_EQ(lc.call_plain(rtn_TTOC, {lc.datetime(0, 0)}).text, "");
    // 81015 is 22*3600 + 30*60 + 15. The day key is 0, so the time parts can be read without a
    // date.
    EXPECT_EQ(lc.call_plain(rtn_HOUR, {lc.datetime(0, 81015)}).num, 22);
    EXPECT_EQ(lc.call_plain(rtn_MINUTE, {lc.datetime(0, 81015)}).num, 30);
    EXPECT_EQ(lc.call_plain(rtn_SEC, {lc.datetime(0, 81015)}).num, 15);
    EXPECT_EQ(lc.call(rtn_DAYS, {lc.num(200000)}).num, 2);
    EXPECT_EQ(lc.call(rtn_DAYS, {static_cast<VWord>(200000)}, 1).num, 2);   // an immediate
    // 200000 / 86400 is about 2.3, and the fraction is cut towards zero: the negative case gives
    // -2, where rounding down would give -3.
    EXPECT_EQ(lc.call(rtn_DAYS, {lc.num(-200000)}).num, -2);
    EXPECT_EQ(lc.call(rtn_DAYS, {}).num, 0);   // no argument reads as 0, never as an address
}

TEST_F(DateRoutines, ClockFunctionsOnTheVirtualClock) {
    auto d = lc.call(rtn_uDATE, {});
    EXPECT_EQ(d.type, VT_DAT);
    EXPECT_EQ(d.text, "20250314");
    auto t = lc.call(rtn_uTIME, {});
    EXPECT_EQ(t.text.substr(0, 6), "03:09:") << t.text;
    // Eleven characters are the eight of "hh:mm:ss" plus a space and the two-letter suffix, since
    // HOURS is still 12 here.
    EXPECT_EQ(t.text.size(), 11u);
    set_state.b[SET_HOURS] = 24;
    EXPECT_EQ(lc.call(rtn_uTIME, {}).text.substr(0, 6), "15:09:");
    auto dt = lc.call_plain(rtn_DATETIME, {});
    ASSERT_EQ(dt.type, VT_DTIME);
    // Only the day half is compared, because the seconds half depends on how far the clock has
    // run.
    EXPECT_EQ(rd32(reinterpret_cast<const std::uint8_t*>(dt.text.data())), date_day_key("20250314"));
    auto s = lc.call_plain(rtn_SECONDS, {});
    EXPECT_EQ(s.type, VT_NUM);
    EXPECT_GE(s.num, 1741964966.0);
}

TEST_F(DateRoutines, WrongArgumentKindsAreTheReadersErrors) {
    auto e = test::catch_vok_error([&] { lc.call_plain(rtn_DTOC, {lc.text("20010315")}); });
    // The optional is dereferenced on the next line, so an absent error must stop the test here.
    // The check after it asks only for a nonzero code and does not fix which one.
    ASSERT_TRUE(e.has_value());
    EXPECT_NE(e->code, 0);
    auto f = test::catch_vok_error([&] { lc.call_plain(rtn_CTOD, {lc.num(5)}); });
    ASSERT_TRUE(f.has_value());
}

}  // namespace
}  // namespace vok
