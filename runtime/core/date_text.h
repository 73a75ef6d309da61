// Dates, times and date-times: the two date types of the language, their text forms under
// SET DATE, CENTURY, EPOCH, MARK and HOURS, and the conversions other components call (the
// DTOC form for output and the error screen, the TTOC form, reading a date text in the
// SET DATE order, the validity check for stored dates, the 12-hour time form).
//
// A date is 8 characters, year, month and day as digits (YYYYMMDD). The empty date is 8
// blanks or "00000000"; each function says which digits it tests to recognise it. Nothing
// here raises an error of its own: a bad text gives the empty date, 0 seconds or "".
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

inline constexpr int kDateLen = 8;
inline constexpr int kDtocMax = 10;        // DTOC text: 4-digit year and two separators
// "hh:mm:ss am"; the hours take more digits only for TSTRING of 100 hours or more.
inline constexpr int kTimeTextMax = 16;
inline constexpr int kTtocMax = kDtocMax + 1 + kTimeTextMax;

// A date value: YYYYMMDD, no NUL.
struct DateText {
    char c[kDateLen];
};

// A date-time: day key (year - 1) * 372 + (month - 1) * 31 + (day - 1), 0 meaning no date
// (a sortable code, not a day count), and the seconds since midnight (0-86399).
struct DateTimeValue {
    std::uint32_t day_key;
    std::uint32_t seconds;
};

// A character of a date text: its value as a digit as the stored-date rules count it (its
// byte minus "0"), whether it is a digit, and whether it is "0" or a blank.
inline int date_digit(char c) { return static_cast<unsigned char>(c) - '0'; }
inline bool date_is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool date_zero_or_blank(char c) { return c == '0' || c == ' '; }

// ---- conversions used by other components ----

// Writes the year as 4 digits and month and day as 2 digits each into out[0..7]; only the
// lower places of a larger number are written.
void ymd_to_text(unsigned year, unsigned month, unsigned day, char* out8);

// 0 for a valid stored date, 1 for an invalid one. "00000000" is valid; otherwise year
// 1-9999, month 1-12 and the day within the month, February having 29 days in every year
// divisible by 4.
int date_text_valid(const char* d8);

// The DTOC text of a date under the current SET DATE, CENTURY and MARK. Writes at most
// kDtocMax bytes and a NUL into out; returns the length.
std::size_t date_to_text(const char* d8, char* out);

// Reads a date text in the SET DATE order with the EPOCH century window into out8. Returns
// true when the text was a valid date (the empty text counts as valid); an invalid date
// leaves "00000000".
bool text_to_date(const char* text, std::size_t len, char* out8);

// The TTOC text of a date-time: the DTOC form of its date (when the day key is not 0), then a
// blank and the time (when the seconds are not 0); "" when both are 0. out must hold
// kTtocMax + 1 bytes; returns the length.
std::size_t datetime_to_text(DateTimeValue t, char* out);

// HH:MM:SS whatever SET HOURS says (the hours take more digits from 100 on, at most 7). out must hold
// kTimeTextMax + 1 bytes; returns the length.
std::size_t hms_plain(unsigned long hours, unsigned minutes, unsigned seconds, char* out);

// HH:MM:SS, or the 12-hour form under SET HOURS 12. out must hold kTimeTextMax + 1 bytes;
// returns the length.
std::size_t hms_to_text(unsigned hours, unsigned minutes, unsigned seconds, char* out);

// The 24-hour text turned into the 12-hour form ("" when it cannot be). out must hold
// len + 4 bytes; returns the length.
std::size_t time_to_12h(const char* text, std::size_t len, char* out);

// A 12-hour text turned back into the 24-hour form ("" when it is not one). out must hold
// len + 1 bytes; returns the length.
std::size_t time_to_24h(const char* text, std::size_t len, char* out);

// Seconds since midnight of an hh[:mm[:ss]] text, -1 for a bad text.
long time_to_seconds(const char* text, std::size_t len);

// The time part of CTOT: fields with ":" and an optional AM/PM in the seconds field;
// 0 for a bad text.
long ctot_time(const char* text, std::size_t len);

// CTOT: a date-time from a text.
DateTimeValue text_to_datetime(const char* text, std::size_t len);

// 1 Sunday to 7 Saturday, by the calendar model of the stored dates (every fourth year a
// leap year); 0 when the day digits are both "0" or blank.
int day_of_week(const char* d8);

// The day key of a date (0 for the empty date or one that is not valid).
std::uint32_t date_day_key(const char* d8);

// Day numbers of date arithmetic: the days from the start of year 1 by the same calendar
// model, "00000000" being 0. date_from_day_number turns one back (0 or less gives
// "00000000"; a date after the year 9999 gives the empty date of 8 blanks).
long date_day_number(const char* d8);
void date_from_day_number(long n, char* out8);

// ---- the clock ----

// Seconds since 1970-01-01 00:00 universal time, with the milliseconds as the fraction.
double clock_seconds();
// The full year of a year kept as a count from 1900 in one byte (a table header's date, a
// file's modification year): counts below 100 are placed in the century SET EPOCH chooses,
// larger ones already name their century (124 is 2024 whatever EPOCH says).
int epoch_year(int stored);

// Today's local date and time. False when the clock cannot be read.
struct LocalNow {
    char date[kDateLen];   // YYYYMMDD
    unsigned hours, minutes, seconds;
};
bool clock_local_now(LocalNow& out);

// For the error screen: today's date in DTOC form ("00000000" shown when the clock cannot be
// read) and the current time under SET HOURS ("" when the clock cannot be read). Each writes
// a NUL-ended text and returns its length; out holds kDtocMax + 1 or kTimeTextMax + 1.
std::size_t today_dtoc(char* out);
std::size_t now_time_text(char* out);

// The name tables (index 0 the empty text): Portuguese day and month names (code page 860)
// and their English compatibility forms.
const char* day_name_pt(int dow);
const char* day_name_en(int dow);
const char* month_name_pt(int month);
const char* month_name_en(int month);

}  // namespace vok
