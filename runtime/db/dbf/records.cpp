// The built-in driver's record buffer, movement through a table, append and the delete mark.
//
// An area holds a window of consecutive records read from the table file: its own
// single-record buffer, or a share of the read-ahead pool (one 30720-byte block that at most
// five exclusively used areas share), so that reading a table in order costs one file read
// per window instead of one per record. The current record lies in the window, or is the
// blank record at end of file (RECNO = count + 1). Every move writes a changed window back
// before the window changes; appended records live in the window until then.
#include <algorithm>
#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/set_state.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/dbf/dbf_format.h"
#include "runtime/db/dbf/dbt_file.h"
#include "runtime/db/relations.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

struct PoolMember {
    int area;
    std::uint32_t offset;
    std::uint32_t size;
};

struct ReadAheadPool {
    std::uint8_t* block = nullptr;
    int members = 0;
    PoolMember member[kPoolMembers];
};
ReadAheadPool g;

// What a failed write gives up (write_failed): per area the appended record not yet in the
// file (0: none), and the record image a change in progress started from.
struct InFlight {
    std::int32_t appended[kWorkAreas] = {};
    // On a shared table: the blank record this area appended (the file holds it, other
    // programs may have appended after it) while its values are not yet written.
    std::int32_t shared_blank[kWorkAreas] = {};
    WorkArea* changing = nullptr;
    const std::uint8_t* old_image = nullptr;
    std::uint8_t was_dirty = 0;
    bool in_indexes = false;
    bool failing = false;
};
InFlight flight;

WorkArea* open_area(int a) { return area_in_use(a); }

std::int64_t record_offset(const WorkArea* w, std::int32_t n) {
    return static_cast<std::int64_t>(dbf_header_length(w->header)) + static_cast<std::int64_t>(n - 1) * record_length(w);
}

// The current record becomes record n of the window.
void stand_on(WorkArea* w, std::int32_t n) {
    w->recno = n;
    w->current = w->buffer + static_cast<std::size_t>(n - w->first_buffered) * record_length(w);
}

bool in_window(const WorkArea* w, std::int32_t n) {
    return w->first_buffered > 0 && n >= w->first_buffered && n <= w->last_buffered;
}

// End of file: the blank record is current; the window stays as it is. The relation
// children go to their end of file with it, so that they never show the related records
// of a record that is no longer current.
void at_end(WorkArea* w) {
    w->eof = 1;
    w->recno = static_cast<std::int32_t>(record_count_of(w)) + 1;
    w->current = w->blank;
    repoint_fields(w);
    if (w->relation_count > 0) children_to_eof(w->area);
}

// The window re-read where the area stands (after its buffer changed).
void reload(WorkArea* w) {
    if (w->eof || w->recno < 1 || w->recno > static_cast<std::int32_t>(record_count_of(w))) {
        w->first_buffered = w->last_buffered = 0;
        w->buffer_bytes = 0;
        w->current = w->blank;
        repoint_fields(w);
        return;
    }
    const std::uint8_t bof = w->bof;
    read_window(w, w->recno);
    w->bof = bof;
    repoint_fields(w);
}

bool filter_accepts(WorkArea* w) {
    if (w->filter < 0) return true;
    const int saved = areas.current_area;
    areas.current_area = w->area;
    const bool ok = cb_test(w->filter);
    areas.current_area = saved;
    return ok;
}

bool visible(WorkArea* w) {
    if (set_state.on(SET_DELETED) && w->current[0] == static_cast<std::uint8_t>(set_state.set_delmark)) return false;
    return filter_accepts(w);
}

// The members' shares: every member in table order gets an equal share of the pool.
void share_out(std::uint32_t share) {
    for (int i = 0; i < g.members; ++i) {
        PoolMember& m = g.member[i];
        WorkArea* w = area_at(m.area);
        write_back(w);
        m.offset = static_cast<std::uint32_t>(i) * share;
        m.size = share;
        w->buffer = g.block + m.offset;
        w->capacity = static_cast<std::int32_t>(share / record_length(w));
        w->pool_slot = static_cast<std::int8_t>(i);
        reload(w);
    }
}

void remove_member(int i) {
    for (int j = i; j + 1 < g.members; ++j) g.member[j] = g.member[j + 1];
    --g.members;
}

// A member back to its own one-record buffer.
void to_single(WorkArea* w) {
    write_back(w);
    w->buffer = w->single;
    w->capacity = 1;
    w->pool_slot = -1;
    reload(w);
}

}  // namespace

std::uint32_t record_length(const WorkArea* w) { return dbf_record_length(w->header); }
std::uint32_t record_count_of(const WorkArea* w) { return dbf_count(w->header); }

void repoint_fields(WorkArea* w) {
    for (int i = 0; i < w->field_count; ++i) w->fields[i].data = w->current + w->fields[i].offset;
}

void read_window(WorkArea* w, std::int32_t n) {
    const std::uint32_t count = record_count_of(w);
    const std::uint32_t rl = record_length(w);
    w->dirty = 0;
    if (count == 0) {
        w->first_buffered = w->last_buffered = 0;
        w->buffer_bytes = 0;
        w->bof = 1;
        at_end(w);
        return;
    }
    std::uint32_t k = 1;
    if (w->capacity > 1) k = std::min<std::uint32_t>(static_cast<std::uint32_t>(w->capacity), count - static_cast<std::uint32_t>(n) + 1);
    const std::int64_t offset = record_offset(w, n);
    if (read_at(w->handle, offset, k * rl, w->buffer) != k * rl) raise_area_error(ERR_BAD_DBF, w);
    w->first_buffered = n;
    w->last_buffered = n + static_cast<std::int32_t>(k) - 1;
    w->buffer_offset = offset;
    w->buffer_bytes = k * rl;
    stand_on(w, n);
}

namespace {

// After a write of the window failed (a full disk): the file ends again at its counted
// records and their end mark, so that no torn record follows them. Counted are the
// records the file's header counts and, of those only this area has appended, the ones
// that are wholly in the file; the lost ones leave the area's count. The end mark takes
// the place of the cut bytes and needs no new room.
void cut_back(WorkArea* w, std::int64_t own) {
    header_lock(w);
    std::uint8_t h[kDbfHeaderSize];
    const std::int64_t size = file_size(w->handle);
    if (size >= 0 && read_at(w->handle, 0, kDbfHeaderSize, h) == kDbfHeaderSize) {
        const std::int64_t hl = dbf_header_length(w->header);
        const std::int64_t rl = record_length(w);
        const std::int64_t whole = size > hl ? (size - hl) / rl : 0;
        const std::int64_t mine = std::min<std::int64_t>(whole, own);
        // Another program's records stay; an exclusive table counts only its own.
        const std::int64_t keep = network_shared(w) ? std::max<std::int64_t>(dbf_count(h), mine) : mine;
        const std::int64_t end = hl + keep * rl;
        const std::uint8_t mark = kDbfEndOfFile;
        if (size > end && fh_truncate(w->handle, end) == 0) write_at(w->handle, end, 1, &mark);
        if (keep != static_cast<std::int64_t>(dbf_count(w->header))) {
            dbf_set_count(w->header, static_cast<std::uint32_t>(keep));
            w->header_state = 2;
        }
    }
    // What the window held is lost; nothing tries to write it again.
    w->dirty = 0;
    w->first_buffered = w->last_buffered = 0;
    header_unlock(w);
}

}  // namespace

void write_back(WorkArea* w) {
    memo_records_written(w);
    if (!w->dirty) return;
    if (w->header_state == 0) w->header_state = 1;
    if (write_at(w->handle, w->buffer_offset, w->buffer_bytes, w->buffer) != w->buffer_bytes) {
        write_failed(w);
        raise_area_error(ERR_WRITE, w);
    }
    w->dirty = 0;
    flight.appended[w->area] = 0;
    flight.shared_blank[w->area] = 0;
}

void write_failed(WorkArea* w) {
    if (!w || flight.failing) return;
    flight.failing = true;
    struct Done {
        ~Done() { flight.failing = false; }
    } done;
    // A change in progress is undone: the record is as it was before it.
    bool indexes = false;
    if (flight.changing == w) {
        std::memcpy(w->current, flight.old_image, record_length(w));
        w->dirty = flight.was_dirty;
        indexes = flight.in_indexes;
        flight.changing = nullptr;
    }
    const std::int32_t appended = flight.appended[w->area];
    flight.appended[w->area] = 0;
    // A shared table's blank record cannot leave the table (records of other programs
    // may follow it): it is marked deleted, in place.
    const std::int32_t blank = flight.shared_blank[w->area];
    flight.shared_blank[w->area] = 0;
    if (blank > 0 && blank == w->recno && !w->eof && !w->dirty) {
        const auto mark = static_cast<std::uint8_t>(set_state.set_delmark);
        if (write_at(w->handle, record_offset(w, blank), 1, &mark) == 1) w->current[0] = mark;
    }
    if (appended == 0 && !w->dirty) {
        if (indexes) orders_give_up(w);
        return;
    }
    // The window is given up, the appended record with it, and the indexes follow.
    const std::int64_t own = appended > 0 ? appended - 1 : record_count_of(w);
    orders_give_up(w);
    cut_back(w, own);
    at_end(w);
}

void change_begin(WorkArea* w, const std::uint8_t* old_image, std::uint8_t was_dirty) {
    flight.changing = w;
    flight.old_image = old_image;
    flight.was_dirty = was_dirty;
    flight.in_indexes = false;
}

void change_in_indexes() { flight.in_indexes = true; }

void change_end() { flight.changing = nullptr; }

std::int32_t appended_in_flight(const WorkArea* w) { return flight.appended[w->area]; }

// ---- the read-ahead pool ----

void pool_join(WorkArea* w, bool index_build) {
    if (w->capacity != 1 || w->pool_slot >= 0) return;
    if (network_shared(w)) return;
    if (g.members >= kPoolMembers) return;
    const std::uint32_t rl = record_length(w);
    if (!g.block) {
        void* probe = fmbuf_alloc(index_build ? kPoolProbeBytesBuilding : kPoolProbeBytes);
        if (!probe) return;
        fmbuf_free(probe);
        g.block = static_cast<std::uint8_t*>(para_alloc(kPoolBytes / 16));
        if (!g.block) return;
    }
    std::uint32_t share = kPoolBytes;
    if (g.members > 0) {
        share = kPoolBytes / (g.members + 1);
        if (2 * rl > share) return;
        for (int i = 0; i < g.members;) {
            WorkArea* m = area_at(g.member[i].area);
            if (2 * record_length(m) > share) {
                remove_member(i);
                to_single(m);
                share = kPoolBytes / (g.members + 1);
            } else {
                ++i;
            }
        }
        share_out(share);
    }
    PoolMember& m = g.member[g.members];
    m.area = w->area;
    m.offset = static_cast<std::uint32_t>(g.members) * share;
    m.size = kPoolBytes - m.offset;
    w->pool_slot = static_cast<std::int8_t>(g.members);
    ++g.members;
    write_back(w);
    w->buffer = g.block + m.offset;
    w->capacity = static_cast<std::int32_t>(m.size / rl);
    reload(w);
}

void pool_leave(WorkArea* w) {
    if (w->pool_slot < 0) return;
    int i = 0;
    while (i < g.members && g.member[i].area != w->area) ++i;
    if (i < g.members) remove_member(i);
    to_single(w);
    if (g.members == 0) {
        para_free(g.block);
        g.block = nullptr;
        return;
    }
    // One share stays free for a newcomer.
    share_out(kPoolBytes / (g.members + 1));
}

int pool_member_count() { return g.members; }

// ---- movement ----

void rec_go_eof(int a) {
    WorkArea* w = area_at(a);
    if (!w) return;
    memo_put_back(w);
    at_end(w);
}

void rec_go_record(std::int32_t n, int a) {
    WorkArea* w = open_area(a);
    memo_put_back(w);
    if (n > static_cast<std::int32_t>(record_count_of(w)) && network_shared(w)) header_refresh(w);
    if (n > static_cast<std::int32_t>(record_count_of(w))) {
        w->bof = 0;
        at_end(w);
        return;
    }
    if (n < 1) {
        // No record stands there: fields read nothing and no file byte is touched.
        w->recno = 0;
        w->bof = w->eof = 1;
        w->current = w->blank;
        repoint_fields(w);
        return;
    }
    w->bof = w->eof = 0;
    if (!in_window(w, n)) {
        write_back(w);
        std::int32_t start = w->capacity < 2 ? n : n - w->capacity / 2;
        if (start < 1) start = 1;
        read_window(w, start);
        stand_on(w, n);
    } else if (network_shared(w)) {
        // Shared areas see what other programs wrote.
        write_back(w);
        read_window(w, n);
    } else {
        stand_on(w, n);
    }
    repoint_fields(w);
}

void rec_go_top(int a) {
    WorkArea* w = open_area(a);
    if (w->active_order) return order_go_top(a);
    rec_go_record(1, a);
    if (record_count_of(w) == 0) w->bof = 1;
    if (rec_skip_hidden(a, +1)) rec_go_eof(a);
}

void rec_go_bottom(int a) {
    WorkArea* w = open_area(a);
    if (w->active_order) return order_go_bottom(a);
    if (record_count_of(w) == 0 && network_shared(w)) header_refresh(w);
    if (record_count_of(w) == 0) {
        // An empty table: end of file with the blank record current, as GO TOP leaves it.
        rec_go_eof(a);
        w->bof = 1;
        return;
    }
    rec_go_record(static_cast<std::int32_t>(record_count_of(w)), a);
    if (rec_skip_hidden(a, -1)) rec_go_eof(a);
}

int rec_skip_next(int a) {
    WorkArea* w = open_area(a);
    if (w->active_order) return order_skip_next(a);
    w->bof = 0;
    memo_put_back(w);
    const auto count = [&] { return static_cast<std::int32_t>(record_count_of(w)); };
    if (network_shared(w) && w->recno >= count()) header_refresh(w);
    pool_join(w);
    if (w->recno < 1) {
        at_end(w);
        return 1;
    }
    if (!w->eof && w->recno >= w->first_buffered && w->recno < w->last_buffered) {
        stand_on(w, w->recno + 1);
    } else if (w->recno >= count()) {
        at_end(w);
        return 1;
    } else {
        write_back(w);
        read_window(w, w->recno + 1);
    }
    w->eof = 0;
    repoint_fields(w);
    return 0;
}

int rec_skip_prev(int a) {
    WorkArea* w = open_area(a);
    if (network_shared(w) && w->lock_state != 'F') {
        std::uint8_t h[kDbfHeaderSize];
        if (read_at(w->handle, 0, kDbfHeaderSize, h) != kDbfHeaderSize) raise_area_error(ERR_BAD_DBF, w);
        std::memcpy(w->header, h, kDbfHeaderSize);
    }
    memo_put_back(w);
    if (w->eof || w->recno < 1) {
        rec_go_bottom(a);
        return w->bof;
    }
    if (w->active_order) return order_skip_prev(a);
    pool_join(w);
    const std::int32_t target = w->recno - 1;
    if (w->recno == 1) {
        w->bof = 1;
        return 1;
    }
    if (in_window(w, target)) {
        stand_on(w, target);
    } else {
        write_back(w);
        read_window(w, std::max(w->recno - w->capacity, 1));
        stand_on(w, target);
    }
    repoint_fields(w);
    return 0;
}

bool rec_skip_hidden(int a, int direction) {
    WorkArea* w = open_area(a);
    if (!set_state.on(SET_DELETED) && w->filter < 0) {
        sync_relations(a);
        return false;
    }
    if (record_count_of(w) == 0) return true;
    for (;;) {
        sync_relations(a);
        if (visible(w)) return false;
        if (direction > 0) {
            if (rec_skip_next(a)) return true;
        } else if (rec_skip_prev(a)) {
            rec_skip_hidden(a, +1);
            w->bof = 1;
            return true;
        }
    }
}

bool rec_append_blank(int a) {
    WorkArea* w = open_area(a);
    build_refuse_nested(a);
    memo_put_back(w);
    // The index maintenance byte is taken before the header lock, in the order every
    // reader takes them (a SEEK beyond the count refreshes the header under the byte).
    maintenance_take(w);
    struct Release {
        WorkArea* w;
        ~Release() { maintenance_release(w); }
    } release{w};
    const bool shared = network_shared(w);
    if (shared) {
        header_lock(w);
        header_refresh(w);
    }
    set_state.b[SET_NETERR] = 0;
    w->unique_violation = 0;
    if (!orders_accept_blank(w)) {
        if (shared) header_unlock(w);
        return true;
    }
    pool_join(w);
    const std::uint32_t old_count = record_count_of(w);
    const std::int32_t n = static_cast<std::int32_t>(old_count) + 1;
    if (shared && w->lock_state != 'F' && dbf_lock_record(a, n) != 0) {
        set_state.b[SET_NETERR] = 1;
        header_unlock(w);
        return true;
    }
    const std::uint32_t rl = record_length(w);
    bool alone = true;
    if (old_count > 0 && w->first_buffered > 0 && w->last_buffered == static_cast<std::int32_t>(old_count) &&
        w->last_buffered - w->first_buffered + 1 < w->capacity)
        alone = false;
    if (alone) {
        const bool had_window = w->dirty;
        write_back(w);
        // The records written so far become live in the file before the new one exists:
        // a program killed while it appends leaves a table that opens with them.
        if (had_window && !shared) {
            if (write_at(w->handle, 0, kDbfHeaderSize, w->header) != kDbfHeaderSize) {
                write_failed(w);
                raise_area_error(ERR_WRITE, w);
            }
        }
        w->first_buffered = w->last_buffered = n;
        w->buffer_offset = record_offset(w, n);
        w->buffer_bytes = rl;
    } else {
        ++w->last_buffered;
        w->buffer_bytes += rl;
    }
    w->bof = w->eof = 0;
    w->appended = 1;
    w->header_state = 2;
    dbf_set_count(w->header, old_count + 1);
    stand_on(w, n);
    std::memset(w->current, ' ', rl);
    w->dirty = 1;
    flight.appended[w->area] = n;
    repoint_fields(w);
    {
        // The new record and the header that counts it are written before the indexes
        // that name it are cleared of their mark.
        OrdersHeld held{w};
        if (w->indexes_present) held.hold_all();
        orders_add_record(w);
        if (shared) dbf_flush_table(a);
    }
    if (shared) {
        header_unlock(w);
        flight.shared_blank[a] = n;
    }
    return false;
}

void rec_delete(int a) {
    WorkArea* w = open_area(a);
    if (w->current == w->blank) return;
    w->current[0] = static_cast<std::uint8_t>(set_state.set_delmark);
    w->dirty = 1;
}

void rec_recall(int a) {
    WorkArea* w = open_area(a);
    if (w->current == w->blank) return;
    w->current[0] = ' ';
    w->dirty = 1;
}

int rec_is_deleted(int a) {
    WorkArea* w = open_area(a);
    return w->current[0] == static_cast<std::uint8_t>(set_state.set_delmark) ? 1 : 0;
}

std::int32_t rec_record_count(int a) {
    WorkArea* w = open_area(a);
    if (network_shared(w)) header_refresh(w);
    return static_cast<std::int32_t>(record_count_of(w));
}

}  // namespace vok
