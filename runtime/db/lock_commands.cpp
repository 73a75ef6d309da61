// RLOCK, FLOCK, UNLOCK and the record lock of the interactive commands (see locks.h).
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/locks.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"

namespace vok {

namespace {

// Repeats `attempt` (true when granted) without pause until it succeeds or the seconds have
// passed on the clock. The monotonic clock is used, so a wait across midnight or a change
// of the system time neither ends early nor lasts for ever.
template <typename Attempt>
bool retry_for(int seconds, Attempt attempt) {
    const std::int64_t end = clock_monotonic_ms() + static_cast<std::int64_t>(seconds) * 1000;
    for (;;) {
        if (attempt()) return true;
        if (clock_monotonic_ms() >= end) return false;
    }
}

// The record is read again at its own number after a lock is granted.
void reread(int a) {
    WorkArea* w = area_in_use(a);
    w->table->go_record(w->table->record_number(w), a);
}

// The seconds argument of RLOCK and FLOCK: absent or NIL 0, at most 255.
int seconds_arg(const VWord* args) {
    const std::int64_t s = lib_arg_int(args, 1, 0);
    return s < 0 ? 0 : s > 255 ? 255 : static_cast<int>(s);
}

// The area of RLOCK and FLOCK: the alias argument when both are given, else the current one.
int lock_area(const VWord* args) {
    init_work_areas();
    if (lib_argc(args) < 2 || !lib_arg_given(args, 2)) {
        area_in_use(areas.current_area);
        return areas.current_area;
    }
    const std::uint8_t* op = arg_op(args[2]);
    const int a = argdesc_is_immediate(args[0], 2) ? static_cast<int>(args[2]) - 1 : area_of_query_arg(op);
    if (!area_at(a)) rt_error(ERR_NO_TABLE, argdesc_is_immediate(args[0], 2) ? nullptr : op);
    return a;
}

void answer(bool granted) {
    set_state.b[SET_NETERR] = granted ? 0 : 1;
    pshl_kxrpn(granted ? 1 : 0);
}

}  // namespace

bool lock_current_record(int a, int seconds) {
    WorkArea* w = area_in_use(a);
    const DriverTable& t = *w->table;
    if (!network_shared(w) || w->lock_state == 'F') return true;
    if (t.record_count(a) == 0) return false;
    const std::int32_t n = t.record_number(w);
    if (w->lock_state == 'R' && w->locked_record == n) return true;
    if (!retry_for(seconds, [&] { return t.lock_record(a, n) == 0; })) return false;
    reread(a);
    return true;
}

bool lock_whole_file(int a, int seconds) {
    WorkArea* w = area_in_use(a);
    if (!network_shared(w) || w->lock_state == 'F') return true;
    if (!retry_for(seconds, [&] { return w->table->lock_file(a) == 0; })) return false;
    reread(a);
    return true;
}

void unlock_area(int a) {
    WorkArea* w = area_in_use(a);
    if (network_shared(w) && (w->lock_state == 'R' || w->lock_state == 'F')) {
        w->table->unlock(a);
        w->lock_state = 'N';
        w->locked_record = 0;
        w->lock_offset = w->lock_length = 0;
    }
    set_state.b[SET_NETERR] = 0;
}

// RLOCK([seconds] [, alias]), also named LOCK.
void rtn_RLOCK(const VWord* args) {
    const int a = lock_area(args);
    answer(lock_current_record(a, seconds_arg(args)));
}

// FLOCK([seconds] [, alias]).
void rtn_FLOCK(const VWord* args) {
    const int a = lock_area(args);
    answer(lock_whole_file(a, seconds_arg(args)));
}

// The record lock of compiled code: an alias operand (empty: the current area) and a
// number of seconds; answers .T. when the record is locked.
void rtn_KLR_LOCK(const VWord* args) {
    init_work_areas();
    const int a = alias_to_area(arg_op(args[0]));
    const std::int64_t s = number_operand(arg_op(args[1]));
    pshl_kxrpn(lock_current_record(a, s < 0 ? 0 : s > 255 ? 255 : static_cast<int>(s)) ? 1 : 0);
}

// UNLOCK [ALL | IN alias]: "A" and an empty alias, or an empty letter and the alias.
void rtn_CMD_UNLOCK(const VWord* args) {
    init_work_areas();
    TextArg letter = arg_text(arg_op(args[0]));
    if (letter.length > 0 && cp_upper(static_cast<char>(letter.data[0])) == 'A') {
        for (int a = 0; a < kWorkAreas; ++a)
            if (area_at(a)) unlock_area(a);
        set_state.b[SET_NETERR] = 0;
        return;
    }
    unlock_area(alias_to_area(arg_op(args[1])));
}

}  // namespace vok
