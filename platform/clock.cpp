// The system clock: wall time, monotonic reads and sleeps from the host, or the virtual
// clock (VOK_CLOCK=virtual) that starts at a fixed instant and moves only when used.
#include "platform/clock.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <time.h>

namespace vok {

namespace {

// Which clock runs, and the virtual one's time.
struct ClockLocal {
    int mode = -1;               // -1 not read yet, 0 system clock, 1 virtual
    std::int64_t virtual_ms = 0;  // virtual time elapsed since kVirtualEpoch
};
ClockLocal g;

bool is_virtual() {
    if (g.mode < 0) clock_init();
    return g.mode == 1;
}

// Each read of the virtual clock moves it on a little, so that a loop that waits for the
// clock to pass a point always ends.
std::int64_t virtual_read() { return ++g.virtual_ms; }

void breakdown(const std::tm& t, int ms, WallTime& out) {
    out.year = t.tm_year + 1900;
    out.month = t.tm_mon + 1;
    out.day = t.tm_mday;
    out.hour = t.tm_hour;
    out.minute = t.tm_min;
    out.second = t.tm_sec;
    out.millisecond = ms;
    out.weekday = t.tm_wday;
}

}  // namespace

void clock_init() {
    const char* v = std::getenv("VOK_CLOCK");
    g.mode = (v && std::strcmp(v, "virtual") == 0) ? 1 : 0;
    g.virtual_ms = 0;
}

bool clock_is_virtual() { return is_virtual(); }

bool clock_wall(WallTime& out) {
    std::memset(&out, 0, sizeof out);
    std::tm t{};
    if (is_virtual()) {
        std::int64_t ms = virtual_read();
        std::time_t s = static_cast<std::time_t>(kVirtualEpoch + ms / 1000);
        if (!gmtime_r(&s, &t)) return false;
        breakdown(t, static_cast<int>(ms % 1000), out);
        return true;
    }
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return false;
    std::time_t s = ts.tv_sec;
    if (!localtime_r(&s, &t)) return false;
    breakdown(t, static_cast<int>(ts.tv_nsec / 1000000), out);
    return true;
}

double clock_local_seconds() {
    if (is_virtual()) {
        std::int64_t ms = virtual_read();
        return static_cast<double>(kVirtualEpoch) + static_cast<double>(ms) / 1000.0;
    }
    timespec ts{};
    if (clock_gettime(CLOCK_REALTIME, &ts) != 0) return 0.0;
    std::time_t s = ts.tv_sec;
    std::tm t{};
    long offset = 0;
    if (localtime_r(&s, &t)) offset = t.tm_gmtoff;
    return static_cast<double>(ts.tv_sec + offset) + static_cast<double>(ts.tv_nsec / 1000000) / 1000.0;
}

std::int64_t clock_monotonic_ms() {
    if (is_virtual()) return virtual_read();
    return clock_pacing_ms();
}

void clock_sleep_ms(int ms) {
    if (ms <= 0) return;
    if (is_virtual()) {
        g.virtual_ms += ms;
        return;
    }
    timespec req{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
    timespec rem{};
    while (nanosleep(&req, &rem) != 0) {
        if (errno != EINTR) break;
        req = rem;  // resumed after a signal: sleep the rest
    }
}

std::int64_t clock_pacing_ms() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

}  // namespace vok
