// Dates, times and date-times: text conversions, the calendar model and the clock; the
// built-in functions over them are in runtime/lib/dates.cpp.
//
// The calendar of stored dates has a leap year every fourth year, centuries included; the
// validity check, the day of the week and date arithmetic all follow that one model, so a
// date that validates also moves and compares consistently.
#include "runtime/core/date_text.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "runtime/core/numtext.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"

namespace vok {

namespace {

constexpr const char* kDaysPt[8] = {"", "Domingo", "Segunda", "Ter\x87" "a", "Quarta", "Quinta", "Sexta", "S\xA0" "bado"};
constexpr const char* kDaysEn[8] = {"", "Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
constexpr const char* kMonthsPt[13] = {"", "janeiro", "fevereiro", "mar\x87" "o", "abril", "maio", "junho",
                                       "julho", "agosto", "setembro", "outubro", "novembro", "dezembro"};
constexpr const char* kMonthsEn[13] = {"", "January", "February", "March", "April", "May", "June",
                                       "July", "August", "September", "October", "November", "December"};

// Days before each month (index 1-12) in a year without 29 February.
constexpr int kDaysBefore[13] = {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};


// The largest hour count a time text shows (seven digits keep "hhhhhhh:mm:ss pm" within
// kTimeTextMax).
constexpr unsigned long kMaxHours = 9999999;

int month_length(int year, int month) {
    switch (month) {
        case 4: case 6: case 9: case 11: return 30;
        case 2: return (year % 4 == 0) ? 29 : 28;
        default: return 31;
    }
}

// The last two digits of v.
void two_digits(unsigned v, char* out) { std::memcpy(out, kDigitPairs + 2 * (v % 100), 2); }

// The days before month m (1-12) of a year with `leap` days (1 every fourth year, else 0)
// in February.
inline unsigned long days_before_in_year(unsigned long m, unsigned long leap) {
    return static_cast<unsigned long>(kDaysBefore[m]) + (m > 2 ? leap : 0);
}

// The days before month m of year y, for any month value the digits may give: the table
// for 1-12, and the same linear rule (30.4167 days a month) beyond it, so that junk digits
// give some number instead of reading outside the table.
long days_before_month(long y, long m) {
    if (m >= 1 && m <= 12) return static_cast<long>(days_before_in_year(static_cast<unsigned long>(m), y % 4 == 0));
    const long days = static_cast<long>(static_cast<double>(m - 1) * 30.4167);
    return m > 2 && y % 4 == 0 ? days + 1 : days;
}

// Days from the start of year 1 to the given date by the stored-date calendar. (y - 1) *
// 365.25 truncated is computed exactly in integers.
long day_number_ymd(long y, long m, long d) {
    long yy = y - 1;
    long years = yy >= 0 ? (yy * 1461) / 4 : -((-yy * 1461 + 3) / 4);
    return years + d + days_before_month(y, m);
}

long date_year(const char* d) { return date_digit(d[0]) * 1000L + date_digit(d[1]) * 100 + date_digit(d[2]) * 10 + date_digit(d[3]); }
long date_month(const char* d) { return date_digit(d[4]) * 10L + date_digit(d[5]); }
long date_dayv(const char* d) { return date_digit(d[6]) * 10L + date_digit(d[7]); }

}  // namespace

const char* day_name_pt(int dow) { return (dow >= 1 && dow <= 7) ? kDaysPt[dow] : ""; }
const char* day_name_en(int dow) { return (dow >= 1 && dow <= 7) ? kDaysEn[dow] : ""; }
const char* month_name_pt(int m) { return (m >= 1 && m <= 12) ? kMonthsPt[m] : ""; }
const char* month_name_en(int m) { return (m >= 1 && m <= 12) ? kMonthsEn[m] : ""; }

void ymd_to_text(unsigned year, unsigned month, unsigned day, char* out8) {
    two_digits(year / 100, out8);
    two_digits(year, out8 + 2);
    two_digits(month, out8 + 4);
    two_digits(day, out8 + 6);
}

int date_text_valid(const char* d8) {
    if (std::memcmp(d8, "00000000", kDateLen) == 0) return 0;
    long y = date_year(d8), m = date_month(d8), d = date_dayv(d8);
    if (y < 1 || y > 9999 || m < 1 || m > 12) return 1;
    if (d < 1 || d > month_length(static_cast<int>(y), static_cast<int>(m))) return 1;
    return 0;
}

std::size_t date_to_text(const char* d8, char* out) {
    const int fmt = set_state.b[SET_DATE];
    char sep = set_state.set_mark;
    if (sep == 0) {
        if (fmt == DATE_ANSI || fmt == DATE_GERMAN) sep = '.';
        else if (fmt == DATE_ITALIAN || fmt == DATE_JAPAN || fmt == DATE_USA) sep = '-';
        else sep = '/';
    }
    const bool century = set_state.on(SET_CENTURY);
    const char* year = century ? d8 : d8 + 2;
    const std::size_t ylen = century ? 4 : 2;
    const char* mon = d8 + 4;
    const char* day = d8 + 6;

    const char* parts[3];
    std::size_t lens[3];
    if (fmt == DATE_ANSI || fmt == DATE_JAPAN || fmt == DATE_YMD) {
        parts[0] = year, lens[0] = ylen, parts[1] = mon, lens[1] = 2, parts[2] = day, lens[2] = 2;
    } else if (fmt == DATE_AMERICAN || fmt == DATE_MDY || fmt == DATE_USA) {
        parts[0] = mon, lens[0] = 2, parts[1] = day, lens[1] = 2, parts[2] = year, lens[2] = ylen;
    } else {
        parts[0] = day, lens[0] = 2, parts[1] = mon, lens[1] = 2, parts[2] = year, lens[2] = ylen;
    }
    std::size_t n = 0;
    for (int i = 0; i < 3; ++i) {
        if (i) out[n++] = sep;
        std::memcpy(out + n, parts[i], lens[i]);
        n += lens[i];
    }
    out[n] = 0;
    // An empty date shows as blanks and separators only.
    if (date_zero_or_blank(d8[6]) && date_zero_or_blank(d8[7])) {
        for (std::size_t i = 0; i < n; ++i)
            if (out[i] == '0') out[i] = ' ';
    }
    return n;
}

bool text_to_date(const char* text, std::size_t len, char* out8) {
    std::memcpy(out8, "00000000", kDateLen);
    if (len == 0) return true;
    const int fmt = set_state.b[SET_DATE];
    // Which of the three numbers is the day, the month and the year.
    int iday, imon, iyear;
    switch (fmt) {
        case DATE_BRITISH: case DATE_FRENCH: case DATE_DMY: case DATE_GERMAN: case DATE_ITALIAN:
            iday = 0, imon = 1, iyear = 2; break;
        case DATE_AMERICAN: case DATE_MDY: case DATE_USA:
            imon = 0, iday = 1, iyear = 2; break;
        default:
            iyear = 0, imon = 1, iday = 2; break;
    }
    long val[3] = {0, 0, 0};
    int ndig[3] = {0, 0, 0};
    std::size_t p = 0;
    for (int k = 0; k < 3; ++k) {
        while (p < len && !date_is_digit(text[p])) ++p;
        const int keep = (k == iyear) ? 4 : 2;
        while (p < len && date_is_digit(text[p])) {
            if (ndig[k] < keep) val[k] = val[k] * 10 + date_digit(text[p]);
            ++ndig[k];   // further digits are counted but not used
            ++p;
        }
    }
    long year = val[iyear], month = val[imon], day = val[iday];
    // A year of one or two digits takes its century from SET EPOCH.
    if ((month != 0 || day != 0) && ndig[iyear] < 3) year = epoch_year(static_cast<int>(year));
    ymd_to_text(static_cast<unsigned>(year), static_cast<unsigned>(month), static_cast<unsigned>(day), out8);
    if (date_text_valid(out8) != 0) {
        std::memcpy(out8, "00000000", kDateLen);
        return false;
    }
    return true;
}

std::size_t hms_plain(unsigned long hours, unsigned minutes, unsigned seconds, char* out) {
    std::size_t n = 0;
    if (hours > kMaxHours) hours = kMaxHours;   // the text must fit kTimeTextMax
    if (hours >= 100) {
        // Only TSTRING reaches this: the hour field takes as many digits as it needs.
        char tmp[24];
        int t = 0;
        for (unsigned long h = hours; h; h /= 10) tmp[t++] = static_cast<char>('0' + h % 10);
        while (t) out[n++] = tmp[--t];
    } else {
        two_digits(static_cast<unsigned>(hours), out);
        n = 2;
    }
    out[n++] = ':';
    two_digits(minutes, out + n), n += 2;
    out[n++] = ':';
    two_digits(seconds, out + n), n += 2;
    out[n] = 0;
    return n;
}

std::size_t hms_to_text(unsigned hours, unsigned minutes, unsigned seconds, char* out) {
    if (set_state.b[SET_HOURS] != 12) return hms_plain(hours, minutes, seconds, out);
    char buf[kTimeTextMax + 1];
    const std::size_t n = hms_plain(hours, minutes, seconds, buf);
    return time_to_12h(buf, n, out);
}

std::size_t time_to_12h(const char* text, std::size_t len, char* out) {
    out[0] = 0;
    if (len == 0) return 0;
    const unsigned char c0 = static_cast<unsigned char>(text[0]);
    if (c0 > '2') return 0;
    if (c0 == '2' && len > 1 && text[1] >= '5' && text[1] <= '9') return 0;
    std::memcpy(out, text, len);
    if (text[len - 1] == 'm') {   // already in 12-hour form
        out[len] = 0;
        return len;
    }
    std::size_t n = len;
    out[n++] = ' ';
    if (len >= 2 && out[0] == '2' && out[1] == '4') out[0] = '0', out[1] = '0';
    const bool am = out[0] == '0' || (out[0] == '1' && !(len > 1 && out[1] >= '2' && out[1] <= '9'));
    if (am) {
        out[n++] = 'a';
    } else {
        out[n++] = 'p';
        if (len >= 2) {
            if (out[0] == '1' && out[1] >= '3' && out[1] <= '9') {          // 13-19: 01-07
                out[0] = '0', out[1] = static_cast<char>(out[1] - 2);
            } else if (out[0] == '2' && (out[1] == '0' || out[1] == '1')) { // 20, 21: 08, 09
                out[0] = '0', out[1] = static_cast<char>(out[1] + 8);
            } else if (out[0] == '2' && (out[1] == '2' || out[1] == '3')) { // 22, 23: 10, 11
                out[0] = '1', out[1] = static_cast<char>(out[1] - 2);
            }
        }
    }
    out[n++] = 'm';
    out[n] = 0;
    return n;
}

std::size_t time_to_24h(const char* text, std::size_t len, char* out) {
    out[0] = 0;
    if (len < 3) return 0;
    char buf[300];
    if (len >= sizeof buf) return 0;
    for (std::size_t i = 0; i < len; ++i) {
        char c = text[i];
        buf[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    const bool starts_ok = buf[0] == '0' || (buf[0] == '1' && !(buf[1] >= '3' && buf[1] <= '9'));
    if (!starts_ok || buf[len - 1] != 'm') return 0;
    const bool pm = buf[len - 2] == 'p';
    if (len >= 8 && std::memcmp(buf, "00:00:00", 8) == 0) {
        buf[0] = '2', buf[1] = '4';
    } else if (pm && len >= 2 && date_is_digit(buf[1])) {
        const int h = date_digit(buf[0]) * 10 + date_digit(buf[1]);
        if (h <= 11) two_digits(static_cast<unsigned>(h + 12), buf);
    }
    const std::size_t n = len - 3;   // the blank and "am"/"pm"
    std::memcpy(out, buf, n);
    out[n] = 0;
    return n;
}

long time_to_seconds(const char* text, std::size_t len) {
    std::size_t p = 0;
    auto run = [&](int max_digits, int& count) {
        long v = 0;
        count = 0;
        while (p < len && date_is_digit(text[p]) && (max_digits == 0 || count < max_digits)) {
            if (count < 9) v = v * 10 + date_digit(text[p]);
            ++count, ++p;
        }
        return v;
    };
    int cnt;
    const long h = run(0, cnt);
    if (cnt == 0 || cnt > 2 || h >= 25) return -1;
    if (p < len) ++p;
    const long m = run(0, cnt);
    if (cnt == 0) return h * 3600;
    if (cnt > 2 || m >= 60) return -1;
    if (p < len) ++p;
    const long s = run(2, cnt);
    if (cnt == 0) return h * 3600 + m * 60;
    if (s >= 60) return -1;
    return h * 3600 + m * 60 + s;
}

long ctot_time(const char* text, std::size_t len) {
    long field[3] = {0, 0, 0};
    int cur = 0;
    bool am = false, pm = false;
    std::size_t p = 0;
    while (p < len) {
        const char c = text[p];
        if (c == ' ') {
            ++p;
        } else if (date_is_digit(c)) {
            int cnt = 0;
            long v = 0;
            while (p < len && date_is_digit(text[p])) {
                if (cnt < 2) v = v * 10 + date_digit(text[p]);
                ++cnt, ++p;
            }
            if (cnt > 2) return 0;
            field[cur] = v;
        } else if (c == ':') {
            if (cur == 2) return 0;   // a third ":"
            ++cur, ++p;
        } else if (c == 'A' || c == 'a' || c == 'P' || c == 'p') {
            if (cur != 2) return 0;
            (c == 'A' || c == 'a') ? (am = true, pm = false) : (pm = true, am = false);
            ++p;
        } else if (c == 'M' || c == 'm') {
            if (cur != 2) return 0;
            ++p;
        } else {
            return 0;
        }
    }
    long h = field[0];
    if (h < 12 && pm) h += 12;
    else if (h == 12 && am) h = 0;
    if (h > 23 || field[1] > 59 || field[2] > 59) return 0;
    return h * 3600 + field[1] * 60 + field[2];
}

std::uint32_t date_day_key(const char* d8) {
    if (std::memcmp(d8, "00000000", kDateLen) == 0 || date_text_valid(d8) != 0) return 0;
    return static_cast<std::uint32_t>((date_year(d8) - 1) * 372 + (date_month(d8) - 1) * 31 + (date_dayv(d8) - 1));
}

DateTimeValue text_to_datetime(const char* text, std::size_t len) {
    DateTimeValue t{0, 0};
    if (len == 0) return t;
    const bool has_date = std::memchr(text, '-', len) || std::memchr(text, '/', len);
    if (has_date) {
        char d[kDateLen];
        if (text_to_date(text, len, d)) t.day_key = date_day_key(d);
    }
    if (std::memchr(text, ':', len)) {
        const char* tp = text;
        std::size_t tl = len;
        if (has_date) {
            // The time part follows the last blank that is not the text's last character.
            for (std::size_t i = len - 1; i-- > 0;) {
                if (text[i] == ' ') {
                    tp = text + i + 1, tl = len - i - 1;
                    break;
                }
            }
        }
        t.seconds = static_cast<std::uint32_t>(ctot_time(tp, tl));
    }
    return t;
}

std::size_t datetime_to_text(DateTimeValue t, char* out) {
    std::size_t n = 0;
    out[0] = 0;
    if (t.day_key != 0) {
        char d[kDateLen];
        ymd_to_text(t.day_key / 372 + 1, (t.day_key % 372) / 31 + 1, t.day_key % 31 + 1, d);
        n = date_to_text(d, out);
    }
    if (t.seconds != 0) {
        out[n++] = ' ';
        n += hms_to_text(t.seconds / 3600, t.seconds % 3600 / 60, t.seconds % 60, out + n);
    }
    out[n] = 0;
    return n;
}

int day_of_week(const char* d8) {
    if (date_zero_or_blank(d8[6]) && date_zero_or_blank(d8[7])) return 0;
    long r = date_day_number(d8) % 7;
    if (r < 0) r += 7;   // junk digits; keep the result a weekday
    return r == 0 ? 7 : static_cast<int>(r);
}

long date_day_number(const char* d8) {
    // The empty date, in either form, is day 0.
    if (d8[0] == ' ' || std::memcmp(d8, "00000000", kDateLen) == 0) return 0;
    return day_number_ymd(date_year(d8), date_month(d8), date_dayv(d8));
}

void date_from_day_number(long n, char* out8) {
    if (n <= 0) {
        std::memcpy(out8, "00000000", kDateLen);
        return;
    }
    // Unsigned from here (n is positive), so that the divisions by constants stay plain
    // multiplications without the sign corrections.
    const unsigned long u = static_cast<unsigned long>(n);
    unsigned long y = (4 * u) / 1461;      // n / 365.25, truncated
    unsigned long doy = u - (1461 * y) / 4;  // n - trunc(y * 365.25)
    if (doy == 0) {
        doy = 366;
    } else {
        y += 1;
    }
    if (y > 9999) {   // beyond what 4 year digits hold: the empty date
        std::memset(out8, ' ', kDateLen);
        return;
    }
    // doy is 1-366 here, so every month below is 1-12 and read from the table. No month is
    // longer than 31 days, so month (doy - 1) / 31 + 1 is the month or the one before it.
    const unsigned long leap = y % 4 == 0 ? 1 : 0;
    unsigned long m = (doy - 1) / 31 + 1;
    if (m < 12 && doy > days_before_in_year(m + 1, leap)) ++m;
    ymd_to_text(static_cast<unsigned>(y), static_cast<unsigned>(m), static_cast<unsigned>(doy - days_before_in_year(m, leap)),
                out8);
}

int epoch_year(int stored) {
    if (stored >= 100) return 1900 + stored;
    const int epoch = set_state.epoch();
    int c = epoch / 100 * 100;
    if (stored < epoch - c) c += 100;
    return c + stored;
}

double clock_seconds() {
    // The virtual clock runs in universal time already; the real one is read as such.
    if (clock_is_virtual()) return clock_local_seconds();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const long long ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<double>(ms / 1000) + static_cast<double>(ms % 1000) / 1000.0;
}

bool clock_local_now(LocalNow& out) {
    WallTime w{};
    if (!clock_wall(w)) return false;
    if (w.year < 1 || w.year > 9999) return false;
    ymd_to_text(static_cast<unsigned>(w.year), static_cast<unsigned>(w.month), static_cast<unsigned>(w.day), out.date);
    out.hours = static_cast<unsigned>(w.hour);
    out.minutes = static_cast<unsigned>(w.minute);
    out.seconds = static_cast<unsigned>(w.second);
    return true;
}

std::size_t today_dtoc(char* out) {
    LocalNow now;
    if (!clock_local_now(now)) return date_to_text("00000000", out);
    return date_to_text(now.date, out);
}

std::size_t now_time_text(char* out) {
    LocalNow now;
    if (!clock_local_now(now)) {
        out[0] = 0;
        return 0;
    }
    return hms_to_text(now.hours, now.minutes, now.seconds, out);
}

}  // namespace vok
