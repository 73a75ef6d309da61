// The date and time built-in functions: DATE, TIME, CTOD, DTOC, CDOW, DAYS, ELAPTIME ...
// over the conversions and the clock of runtime/core/date_text.h.
#include <cstdio>
#include <cstring>

#include "platform/bytes_le.h"
#include "runtime/core/date_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"

namespace vok {

// ---- built-in functions ----
//
// Each reads its arguments with the operand readers and pushes exactly one result. DATE,
// TIME, KTIME and DAYS receive an ArgDesc first; the others their operands directly.

namespace {

// The 8 characters of a date argument (blanks for a shorter one).
void date_arg(VWord w, char* d8) {
    // The buffer gets exactly kDateLen characters and no terminator. Filling it with blanks first
    // means an argument without data reads as a blank date, which digits_value later turns into 0.
    TextArg t = arg_date(arg_op(w));
    std::memset(d8, ' ', kDateLen);
    if (t.data && t.length > 0) std::memcpy(d8, t.data, t.length < kDateLen ? static_cast<std::size_t>(t.length) : kDateLen);
}

// A datetime operand is 8 bytes, two 32-bit little-endian numbers: the day key, then the seconds
// of the day. Anything shorter gives zero for both, so callers can divide the seconds without
// checking.
DateTimeValue datetime_arg(VWord w) {
    TextArg t = arg_datetime(arg_op(w));
    DateTimeValue v{0, 0};
    if (t.data && t.length >= 8) {
        v.day_key = rd32(t.data);
        v.seconds = rd32(t.data + 4);
    }
    return v;
}

TextArg text_arg(VWord w) {
    TextArg t = arg_text(arg_op(w));
    // Missing data or a negative length becomes an empty text with a non-null pointer. Callers
    // rely on this when they cast the length to an unsigned size.
    if (!t.data || t.length < 0) t = {reinterpret_cast<const std::uint8_t*>(""), 0};
    return t;
}

void push_text(const char* p, std::size_t n) { pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(p), static_cast<std::int32_t>(n)); }
void push_date(const char* d8) { pshd_kxrpn(reinterpret_cast<const std::uint8_t*>(d8)); }
// Writes the same 8-byte layout that datetime_arg reads, so the two must change together.
void push_datetime(DateTimeValue v) {
    std::uint8_t b[8];
    wr32(b, v.day_key);
    wr32(b + 4, v.seconds);
    psht_kxrpn(b);
}

// A number argument, through the ArgDesc when the routine takes one (position n, 1-based).
double number_arg(const VWord* args, unsigned n) {
    // args[0] is the descriptor, so position n is also the index into args. The descriptor has to
    // be asked first, since it tells whether args[n] holds the number itself or leads to an
    // operand.
    if (n > argdesc_count(args[0])) return 0;   // not passed
    if (argdesc_is_immediate(args[0], n)) return static_cast<double>(arg_imm(args[n]));
    double v = 0;
    arg_double(arg_op(args[n]), v);
    return v;
}

// Two digits of a date as a number; 0 when the first is a blank.
unsigned digits_value(const char* p, int n) {
    if (p[0] == ' ') return 0;
    unsigned v = 0;
    // A character that is not a digit counts as 0 but still takes its place: "1x" gives 10, and
    // "5" followed by a blank gives 50.
    for (int i = 0; i < n; ++i) v = v * 10 + (date_is_digit(p[i]) ? static_cast<unsigned>(date_digit(p[i])) : 0);
    return v;
}

// Seconds of a time text as SECS reads it (the 12-hour form under HOURS 12); -1 when bad.
long secs_of(TextArg t) {
    const char* p = reinterpret_cast<const char*>(t.data);
    std::size_t n = static_cast<std::size_t>(t.length);
    if (set_state.b[SET_HOURS] == 12) {
        char buf[300];
        // A text of 300 characters or more is reported as bad instead of overrunning the buffer.
        if (n + 1 > sizeof buf) return -1;
        n = time_to_24h(p, n, buf);
        return time_to_seconds(buf, n);
    }
    return time_to_seconds(p, n);
}

// HH:MM:SS of a count of seconds.
std::size_t plain_hms(unsigned long secs, char* out) {
    // 3725 seconds split into 1 hour, 2 minutes and 5 seconds. Hours are not wrapped at 24, so a
    // count above one day keeps its full hours.
    return hms_plain(secs / 3600, static_cast<unsigned>(secs % 3600 / 60), static_cast<unsigned>(secs % 60), out);
}

// Blank and zero both count as empty, so a blank date and "00000000" are treated alike by the name
// and long-date functions.
bool day_digits_empty(const char* d8) { return date_zero_or_blank(d8[6]) && date_zero_or_blank(d8[7]); }
bool month_digits_empty(const char* d8) { return date_zero_or_blank(d8[4]) && date_zero_or_blank(d8[5]); }

// DMY and MDY: the year as 4 digits under CENTURY, else the last 2.
std::size_t year_part(const char* d8, char* out) {
    const bool century = set_state.on(SET_CENTURY);
    // No terminator is written; the caller adds the returned count to its own length. "20240315"
    // gives "2024" or "24".
    std::memcpy(out, century ? d8 : d8 + 2, century ? 4 : 2);
    return century ? 4 : 2;
}

}  // namespace

void rtn_uDATE(const VWord*) {
    LocalNow now;
    // Without a clock reading the result is the all-zero date, and now.date is never pushed unset.
    if (!clock_local_now(now)) std::memcpy(now.date, "00000000", kDateLen);
    push_date(now.date);
}

void rtn_DATETIME(const VWord*) {
    LocalNow now;
    DateTimeValue v{0, 0};
    if (clock_local_now(now)) {
        v.day_key = date_day_key(now.date);
        // 13:05:05 becomes 46800 + 300 + 5 = 47105, which HOUR, MINUTE and SEC take apart again.
        // If the clock fails, both parts stay 0.
        v.seconds = now.hours * 3600 + now.minutes * 60 + now.seconds;
    }
    push_datetime(v);
}

// TIME() and KTIME() are one routine.
void rtn_uTIME(const VWord*) {
    char out[kTimeTextMax + 1];
    // Both arguments are evaluated before the call, so the buffer is already filled when push_text
    // reads it. The other functions here that format into a buffer inside the call rely on the
    // same thing.
    push_text(out, now_time_text(out));
}

void rtn_SECONDS(const VWord*) { pshf_kxrpn(clock_seconds()); }

void rtn_CTOD(const VWord* args) {
    TextArg t = text_arg(args[0]);
    char d[kDateLen];
    text_to_date(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length), d);
    push_date(d);
}

void rtn_DTOC(const VWord* args) {
    char d[kDateLen], out[kDtocMax + 1];
    date_arg(args[0], d);
    push_text(out, date_to_text(d, out));
}

void rtn_DTOS(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    // Only the month digits are tested: a month of "00" turns the whole result into 8 blanks,
    // whatever the year and day hold.
    if (d[4] == '0' && d[5] == '0') std::memset(d, ' ', kDateLen);
    push_text(d, kDateLen);
}

void rtn_STOD(const VWord* args) {
    TextArg t = text_arg(args[0]);
    char d[kDateLen];
    std::memset(d, ' ', kDateLen);
    const char* p = reinterpret_cast<const char*>(t.data);
    const std::size_t n = static_cast<std::size_t>(t.length);
    if (n == 0) {
        std::memcpy(d, "00000000", kDateLen);
    } else if (n < kDateLen) {
        d[0] = '1', d[1] = '9';   // a short text is a year of the 1900s
        // At most 6 characters fit after the century, so "991231" becomes "19991231" and the last
        // character of a 7-character text is dropped. Positions not filled stay blank.
        std::memcpy(d + 2, p, n < kDateLen - 2 ? n : kDateLen - 2);
    } else {
        std::memcpy(d, p, kDateLen);
    }
    // A nonzero result means the text is not accepted as a date. The check comes last so that it
    // covers both the completed short form and the first 8 characters of a longer text.
    if (date_text_valid(d) != 0) std::memcpy(d, "00000000", kDateLen);
    push_date(d);
}

void rtn_DAY(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    // The 8 characters are year, month and day, so the day starts at offset 6, the month at 4 and
    // the year at 0.
    pshi_kxrpn(static_cast<std::uint16_t>(digits_value(d + 6, 2)));
}

void rtn_MONTH(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    pshi_kxrpn(static_cast<std::uint16_t>(digits_value(d + 4, 2)));
}

void rtn_YEAR(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    pshi_kxrpn(static_cast<std::uint16_t>(digits_value(d, 4)));
}

void rtn_DOW(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    pshi_kxrpn(static_cast<std::uint16_t>(day_of_week(d)));
}

namespace {
// The naming function is passed in, so both language variants share the same reading of the
// argument and the same weekday calculation.
void push_day_name(const VWord* args, const char* (*names)(int)) {
    char d[kDateLen];
    date_arg(args[0], d);
    pshz_kxrpn(names(day_of_week(d)));
}
void push_month_name(const VWord* args, const char* (*names)(int)) {
    char d[kDateLen];
    date_arg(args[0], d);
    // The day digits decide whether there is a name: "20240300" gives an empty text although its
    // month is 03.
    pshz_kxrpn(day_digits_empty(d) ? "" : names(static_cast<int>(digits_value(d + 4, 2))));
}
}  // namespace

void rtn_CDOW(const VWord* args) { push_day_name(args, day_name_pt); }
void rtn_CDOW_(const VWord* args) { push_day_name(args, day_name_en); }
void rtn_CMONTH(const VWord* args) { push_month_name(args, month_name_pt); }
void rtn_CMONTH_(const VWord* args) { push_month_name(args, month_name_en); }

void rtn_DMY(const VWord* args) {
    char d[kDateLen], out[64];
    date_arg(args[0], d);
    std::size_t n = 0;
    // With an empty month nothing is written and n stays 0, so the result is an empty text.
    if (!month_digits_empty(d)) {
        const char* month = month_name_pt(static_cast<int>(digits_value(d + 4, 2)));
        out[n++] = d[6], out[n++] = d[7];
        // snprintf returns the length without its terminator, so year_part starts on that
        // terminator and overwrites it. The text is then pushed by its length.
        n += static_cast<std::size_t>(std::snprintf(out + n, sizeof out - n, " de %s de ", month));
        n += year_part(d, out + n);
    }
    push_text(out, n);
}

void rtn_MDY(const VWord* args) {
    char d[kDateLen], out[64];
    date_arg(args[0], d);
    std::size_t n = 0;
    if (!month_digits_empty(d)) {
        const char* month = month_name_pt(static_cast<int>(digits_value(d + 4, 2)));
        // The day is copied as two characters, so a leading zero stays: day 05 prints as "05".
        n = static_cast<std::size_t>(std::snprintf(out, sizeof out, "%s %c%c, ", month, d[6], d[7]));
        n += year_part(d, out + n);
    }
    push_text(out, n);
}

void rtn_DTOT(const VWord* args) {
    char d[kDateLen];
    date_arg(args[0], d);
    // A date on its own becomes midnight of that day.
    push_datetime({date_day_key(d), 0});
}

void rtn_CTOT(const VWord* args) {
    TextArg t = text_arg(args[0]);
    push_datetime(text_to_datetime(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length)));
}

void rtn_TTOC(const VWord* args) {
    char out[kTtocMax + 1];
    push_text(out, datetime_to_text(datetime_arg(args[0]), out));
}

void rtn_HOUR(const VWord* args) { pshi_kxrpn(static_cast<std::uint16_t>(datetime_arg(args[0]).seconds / 3600)); }
void rtn_MINUTE(const VWord* args) { pshi_kxrpn(static_cast<std::uint16_t>(datetime_arg(args[0]).seconds % 3600 / 60)); }
void rtn_SEC(const VWord* args) { pshi_kxrpn(static_cast<std::uint16_t>(datetime_arg(args[0]).seconds % 60)); }

void rtn_DAYS(const VWord* args) {
    // Whole days only: 200000 seconds are about 2.31 days and give 2.
    const double v = number_arg(args, 1) / 86400.0;
    pshnum_kxrpn(static_cast<double>(trunc_to_i64(v)));
}

void rtn_SECS(const VWord* args) {
    const long s = secs_of(text_arg(args[0]));
    // A time text that cannot be read gives 0, the same result as midnight.
    pshnum_kxrpn(s < 0 ? 0.0 : static_cast<double>(s));
}

void rtn_TSTRING(const VWord* args) {
    double v = 0;
    arg_double(arg_op(args[0]), v);
    // Negative (or not a number) counts as 0; beyond 32 bits of seconds is held there.
    unsigned long secs = 0;
    if (v > 0) secs = v >= 4294967295.0 ? 4294967295UL : static_cast<unsigned long>(v);
    // The second buffer is larger because the 12-hour form can be longer than the plain text it is
    // made from.
    char plain[kTimeTextMax + 1], out[kTimeTextMax + 4];
    std::size_t n = plain_hms(secs, plain);
    if (set_state.b[SET_HOURS] == 12) {
        n = time_to_12h(plain, n, out);
        push_text(out, n);
    } else {
        push_text(plain, n);
    }
}

void rtn_ELAPTIME(const VWord* args) {
    const long start = secs_of(text_arg(args[0]));
    long end = secs_of(text_arg(args[1]));
    // This test must come before the midnight correction, which would turn an end of -1 into a
    // plausible time.
    if (start < 0 || end < 0) {
        push_text("", 0);
        return;
    }
    // From 23:00:00 (82800) to 01:00:00 (3600), the end becomes 90000 and the difference 7200, two
    // hours. Equal times give zero, not a full day.
    if (end < start) end += 86400;   // over midnight
    char out[kTimeTextMax + 1];
    push_text(out, plain_hms(static_cast<unsigned long>(end - start), out));
}

void rtn_AMPM(const VWord* args) {
    TextArg t = text_arg(args[0]);
    std::size_t n = static_cast<std::size_t>(t.length);
    // The input is cut to 255 characters to match the output buffer, which has 4 bytes more for
    // what the conversion adds.
    if (n > 255) n = 255;
    char out[255 + 4];
    push_text(out, time_to_12h(reinterpret_cast<const char*>(t.data), n, out));
}

}  // namespace vok
