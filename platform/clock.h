// The one clock of the system: wall time, monotonic reads and sleeps.
//
// Key waits, SECONDS(), lock waits, DATE() and TIME() all read this clock. With the
// environment variable VOK_CLOCK=virtual it starts at a fixed instant (kVirtualEpoch,
// 2025-03-14 15:09:26.000, read as local time) and advances only when it is read
// (1 ms per read) or slept on (by the time slept, without really sleeping), so that a
// run's output, the error screen's date line among it, is the same on every machine.
#pragma once
#include <cstdint>

namespace vok {

// Local calendar time, broken down.
struct WallTime {
    int year;         // e.g. 2025
    int month;        // 1-12
    int day;          // 1-31
    int hour;         // 0-23
    int minute;       // 0-59
    int second;       // 0-59
    int millisecond;  // 0-999
    int weekday;      // 0 Sunday .. 6 Saturday
};

// The fixed instant of the virtual clock, in seconds since 1970-01-01 (local time is
// taken as UTC in virtual mode, so the zone of the machine does not matter).
inline constexpr std::int64_t kVirtualEpoch = 1741964966;  // 2025-03-14 15:09:26

// Reads VOK_CLOCK once; called by the first read, and again by tests that change it.
void clock_init();
bool clock_is_virtual();

// Local time now; false when the system clock cannot be read (out stays zeroed).
bool clock_wall(WallTime& out);

// Local time now as seconds since 1970-01-01 00:00:00 local, with milliseconds.
double clock_local_seconds();

// A monotonic count of milliseconds (only differences mean something).
std::int64_t clock_monotonic_ms();

// Sleeps ms milliseconds (<= 0: returns at once).
void clock_sleep_ms(int ms);

// Real monotonic milliseconds that never advance the virtual clock: only for pacing what
// is drawn on a terminal, never for anything a program can observe.
std::int64_t clock_pacing_ms();

}  // namespace vok
