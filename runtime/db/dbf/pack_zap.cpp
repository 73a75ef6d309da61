// ZAP and PACK: the built-in driver's two operations that shorten a table, and the commands
// that call them through the area's driver table.
//
// ZAP empties the table file and its memo file in place, through the area's own handles
// (so the exclusive hold on them is never given up): the header with no records is written
// first and the file cut behind it afterwards, so that a program killed in between leaves a
// table that opens (empty).
//
// PACK never rewrites the table where it lies. It copies the table and its memo file to
// backup files beside it (CUSTOMER.DBF: _CUSTOME.DBF and _CUSTOME.DBT), writes the records
// that are not deleted, with their memo texts and nothing else, into new files beside it
// ($CUSTOME.DBF, $CUSTOME.DBT), and only then puts the new files in the place of the old
// ones, each in one step. Until that moment the table and its memo file are exactly the
// old ones; a failure before it leaves them untouched. The area then opens the new files,
// its indexes are rebuilt, and the backups go unless they are to be kept.
//
// The two files cannot change places together. The memo file goes first, and between the
// two steps the old table stands beside the new memo file, which its pointers do not fit.
// A program killed there leaves the new table under its work name with no work memo file
// beside it, a state no other moment leaves (the work memo file is made before the work
// table and deleted after it); the next open of the table finishes the step
// (dbf_finish_pack) before it reads anything.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/dbf/dbf_format.h"
#include "runtime/db/dbf/dbt_file.h"
#include "runtime/db/dbf/vtx_index.h"
#include "runtime/db/work_buffer.h"

namespace vok {

namespace {

std::string memo_name_of(const std::string& table) {
    char memo[512];
    if (!dbf_memo_name(table.c_str(), memo, sizeof memo)) raise_text_error(ERR_WRITE, table.c_str());
    return memo;
}

// Copies the file behind an open handle, up to limit bytes or its end, into a new file;
// error 20 with the new name when it cannot be created or written.
void copy_file_to(int from, const std::string& name, WorkBuffer& buffer, std::int64_t limit) {
    const int out = fh_open(name.c_str(), "c");
    if (out <= 0) raise_text_error(ERR_WRITE, name.c_str());
    std::int64_t at = 0;
    while (at < limit) {
        const auto want = static_cast<std::uint32_t>(std::min<std::int64_t>(buffer.size, limit - at));
        const std::uint32_t n = read_at(from, at, want, buffer.data);
        if (n == 0) break;
        if (fh_write(out, n, buffer.data) != n) {
            fh_close(out);
            raise_text_error(ERR_WRITE, name.c_str());
        }
        at += n;
    }
    fh_close(out);
}

// The new files of a PACK while they are written: removed again unless they were put in
// place, the table first. An error ends the program without unwinding, so the file layer
// holds their names too and deletes them on the way out (in the order they were named).
struct PackedFiles {
    std::string table, memo;
    int table_handle = 0, memo_handle = 0;
    bool placed = false;
    PackedFiles(const std::string& table_name, const std::string& memo_name) : table(table_name), memo(memo_name) {
        fh_work_file_add(table.c_str());
        if (!memo.empty()) fh_work_file_add(memo.c_str());
    }
    ~PackedFiles() {
        if (table_handle > 0) fh_close(table_handle);
        if (memo_handle > 0) fh_close(memo_handle);
        if (!placed) {
            fh_delete(table.c_str());
            if (!memo.empty()) fh_delete(memo.c_str());
        }
        fh_work_file_drop(table.c_str());
        if (!memo.empty()) fh_work_file_drop(memo.c_str());
    }
};

// Writes the live records of the area (and their memo texts) into the new files.
void write_packed(WorkArea* w, PackedFiles& out, WorkBuffer& buffer) {
    const std::uint32_t hl = dbf_header_length(w->header);
    const std::uint32_t rl = dbf_record_length(w->header);
    const std::uint32_t count = dbf_count(w->header);
    // The memo file before the table: a work table without its work memo file beside it
    // then means that the memo file has been put in place (see dbf_finish_pack).
    MemoBuilder memo;
    if (!out.memo.empty()) {
        out.memo_handle = fh_open(out.memo.c_str(), "c");
        if (out.memo_handle <= 0 || !memo_build_start(memo, out.memo_handle))
            raise_text_error(ERR_WRITE, out.memo.c_str());
    }
    out.table_handle = fh_open(out.table.c_str(), "c");
    if (out.table_handle <= 0) raise_text_error(ERR_WRITE, out.table.c_str());
    // The header and the descriptors as they are; the count follows once it is known.
    std::string head(hl, '\0');
    if (read_at(w->handle, 0, hl, head.data()) != hl) raise_area_error(ERR_BAD_DBF, w);
    if (write_at(out.table_handle, 0, hl, head.data()) != hl) raise_text_error(ERR_WRITE, out.table.c_str());
    std::string record(rl, '\0');
    std::string text;
    std::uint32_t kept = 0, filled = 0;
    const auto flush = [&] {
        const std::int64_t at = static_cast<std::int64_t>(hl) + static_cast<std::int64_t>(kept) * rl - filled;
        if (filled > 0 && write_at(out.table_handle, at, filled, buffer.data) != filled)
            raise_text_error(ERR_WRITE, out.table.c_str());
        filled = 0;
    };
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::int64_t at = static_cast<std::int64_t>(hl) + static_cast<std::int64_t>(n - 1) * rl;
        if (read_at(w->handle, at, rl, record.data()) != rl) raise_area_error(ERR_BAD_DBF, w);
        auto* rec = reinterpret_cast<std::uint8_t*>(record.data());
        if (rec[0] == static_cast<std::uint8_t>(set_state.set_delmark)) continue;
        for (int i = 0; i < w->field_count && out.memo_handle > 0; ++i) {
            const AreaField& f = w->fields[i];
            if (f.type != 'M') continue;
            const std::uint64_t block = memo_field_block(rec + f.offset, f.length);
            if (!memo_text_at(w->memo_handle, block, text)) rt_error(ERR_MEMO_CORRUPT);
            std::uint64_t moved = 0;
            if (!memo_build_add(memo, reinterpret_cast<const std::uint8_t*>(text.data()),
                                static_cast<std::uint32_t>(text.size()), moved))
                raise_text_error(ERR_WRITE, out.memo.c_str());
            if (moved == 0) std::memset(rec + f.offset, ' ', f.length);
            else memo_store_block(rec + f.offset, f.length, moved);
        }
        if (filled + rl > buffer.size) flush();
        if (rl > buffer.size) {
            if (write_at(out.table_handle, static_cast<std::int64_t>(hl) + static_cast<std::int64_t>(kept) * rl, rl,
                         rec) != rl)
                raise_text_error(ERR_WRITE, out.table.c_str());
            ++kept;
            continue;
        }
        std::memcpy(buffer.data + filled, rec, rl);
        filled += rl;
        ++kept;
    }
    flush();
    std::uint8_t header[kDbfHeaderSize];
    std::memcpy(header, head.data(), kDbfHeaderSize);
    dbf_set_count(header, kept);
    dbf_stamp_today(header);
    const std::uint8_t end = kDbfEndOfFile;
    if (write_at(out.table_handle, static_cast<std::int64_t>(hl) + static_cast<std::int64_t>(kept) * rl, 1, &end) != 1 ||
        write_at(out.table_handle, 0, kDbfHeaderSize, header) != kDbfHeaderSize)
        raise_text_error(ERR_WRITE, out.table.c_str());
    if (out.memo_handle > 0 && !memo_build_finish(memo)) raise_text_error(ERR_WRITE, out.memo.c_str());
}

// The area takes the files that now stand under its names.
void reopen_area(WorkArea* w, const std::string& memo) {
    fh_close(w->handle);
    w->handle = fh_open(w->file_name, "rw");
    if (w->handle <= 0) raise_area_error(ERR_TABLE_OPEN, w);
    fh_map_reads(w->handle, w->open_mode != 'S');
    if (w->memo_handle > 0) {
        fh_close(w->memo_handle);
        w->memo_handle = fh_open(memo.c_str(), "rws");
        if (w->memo_handle <= 0) raise_text_error(ERR_MEMO_OPEN, memo.c_str());
        fh_map_reads(w->memo_handle);
    }
    if (read_at(w->handle, 0, kDbfHeaderSize, w->header) != kDbfHeaderSize) raise_area_error(ERR_BAD_DBF, w);
    w->header_state = 0;
    w->appended = 0;
    w->dirty = 0;
    w->first_buffered = w->last_buffered = 0;
    read_window(w, 1);
    repoint_fields(w);
}

}  // namespace

// ---- the driver's operations ----

bool dbf_finish_pack(const std::string& table) {
    const std::string packed = dbf_beside_name(table.c_str(), '$');
    char name[512];
    if (!fh_os_name(packed.c_str(), name, sizeof name, true)) return false;
    const std::string packed_memo = memo_name_of(packed);
    if (fh_os_name(packed_memo.c_str(), name, sizeof name, true)) return false;
    // Held exclusively while it is looked at and replaced: no other program has the table.
    const int old = fh_open(table.c_str(), "rw");
    if (old <= 0) return false;
    struct Closed {
        int h;
        ~Closed() { fh_close(h); }
    } closed{old};
    const int fresh = fh_open(packed.c_str(), "r");
    if (fresh <= 0) return false;
    // The work table of a PACK of this table: finished (its count fits its size), with a
    // memo file, and with the old table's header length, record length and fields.
    std::uint8_t a[kDbfHeaderSize], b[kDbfHeaderSize];
    bool same = read_at(old, 0, kDbfHeaderSize, a) == kDbfHeaderSize &&
                read_at(fresh, 0, kDbfHeaderSize, b) == kDbfHeaderSize && dbf_has_memo(a) && dbf_has_memo(b) &&
                dbf_header_length(a) == dbf_header_length(b) && dbf_record_length(a) == dbf_record_length(b) &&
                file_size(fresh) >= static_cast<std::int64_t>(dbf_header_length(b)) +
                                        static_cast<std::int64_t>(dbf_count(b)) * dbf_record_length(b) + 1;
    if (same) {
        const std::uint32_t n = dbf_header_length(a) - kDbfHeaderSize;
        std::string da(n, '\0'), db(n, '\0');
        same = read_at(old, kDbfHeaderSize, n, da.data()) == n && read_at(fresh, kDbfHeaderSize, n, db.data()) == n &&
               da == db;
    }
    fh_close(fresh);
    return same && fh_replace(packed.c_str(), table.c_str());
}

void dbf_zap(int a) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(a);
    dbf_flush_table(a);
    memo_put_back(w);
    pool_leave(w);
    // The indexes are emptied after the table: until then they say they are changing.
    if (w->indexes_present) orders_mark_changing(w);
    const std::uint32_t hl = dbf_header_length(w->header);
    dbf_set_count(w->header, 0);
    dbf_stamp_today(w->header);
    const std::uint8_t end = kDbfEndOfFile;
    if (write_at(w->handle, 0, kDbfHeaderSize, w->header) != kDbfHeaderSize || fh_truncate(w->handle, hl) != 0 ||
        write_at(w->handle, hl, 1, &end) != 1)
        raise_area_error(ERR_WRITE, w);
    w->header_state = 0;
    w->appended = 0;
    w->dirty = 0;
    w->first_buffered = w->last_buffered = 0;
    if (w->memo_handle > 0 && !memo_write_empty(w->memo_handle)) {
        const std::string memo = memo_name_of(w->file_name);
        raise_text_error(ERR_MEMO_CREATE, memo.c_str());
    }
    read_window(w, 1);
    repoint_fields(w);
}

void dbf_pack(const std::uint8_t* alias_op, const std::uint8_t* keep_op, char mode) {
    const int a = alias_to_area(alias_op);
    WorkArea* w = area_in_use(a);
    build_refuse_nested(-1);
    if (w->open_mode != 'E') raise_area_error(ERR_NEEDS_EXCLUSIVE, w);
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    bool keep = mode == 'J';
    if (keep_op && keep_op[0] == OK_LOGICAL) keep = keep_op[1] != 0;
    dbf_flush_table(a);
    memo_put_back(w);
    pool_leave(w);
    WorkBuffer buffer;
    const bool has_memo = w->memo_handle > 0;
    const std::string backup = dbf_beside_name(w->file_name, '_');
    const std::string backup_memo = has_memo ? memo_name_of(backup) : std::string();
    // The backups hold what the headers describe (the table's records and end mark, the memo
    // file's blocks up to its next free one and the end byte there), never more: a file
    // whose tail reads on (a link to /dev/zero, a sparse file of gigabytes) is not copied
    // to its end.
    const std::int64_t table_bytes = static_cast<std::int64_t>(dbf_header_length(w->header)) +
                                     static_cast<std::int64_t>(dbf_count(w->header)) * dbf_record_length(w->header) + 1;
    copy_file_to(w->handle, backup, buffer, table_bytes);
    if (has_memo) {
        std::uint8_t next[4] = {};
        const std::int64_t blocks = read_at(w->memo_handle, 0, 4, next) == 4 ? std::max<std::uint32_t>(rd32(next), 1) : 1;
        copy_file_to(w->memo_handle, backup_memo, buffer, blocks * kMemoBlock + 1);
    }
    const std::string memo = has_memo ? memo_name_of(w->file_name) : std::string();
    {
        const std::string packed = dbf_beside_name(w->file_name, '$');
        PackedFiles out(packed, has_memo ? memo_name_of(packed) : std::string());
        write_packed(w, out, buffer);
        fh_close(out.table_handle);
        out.table_handle = 0;
        if (out.memo_handle > 0) fh_close(out.memo_handle);
        out.memo_handle = 0;
        // The indexes are rebuilt after the new table is in place: until then they say
        // they are changing. The memo file goes first: its old texts stay in the backup
        // until the table follows.
        if (w->indexes_present) orders_mark_changing(w);
        if (has_memo && !fh_replace(out.memo.c_str(), memo.c_str())) raise_text_error(ERR_WRITE, memo.c_str());
        if (!fh_replace(out.table.c_str(), w->file_name)) raise_area_error(ERR_WRITE, w);
        out.placed = true;
    }
    reopen_area(w, memo);
    if (w->indexes_present && w->table->reindex) w->table->reindex(a);
    // The area goes to its first record as GO TOP puts it with no order and no filter;
    // both are set back afterwards without moving it.
    const std::uint8_t order = w->active_order;
    const std::int32_t filter = w->filter;
    w->active_order = 0;
    w->filter = -1;
    w->table->go_top(a);
    w->active_order = order;
    w->filter = filter;
    if (!keep) {
        fh_delete(backup.c_str());
        if (has_memo) fh_delete(backup_memo.c_str());
    }
}

// ---- the commands ----

// ZAP [IN alias]: every record of the current table goes, and every index is emptied.
void rtn_CMD_ZAP(const VWord*) {
    init_work_areas();
    const int a = areas.current_area;
    WorkArea* w = area_in_use(a);
    if (w->table->record_count(a) == 0) return;
    if (network_shared(w)) raise_area_error(ERR_NEEDS_EXCLUSIVE, w);
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    w->table->zap(a);
    if (w->indexes_present && w->table->empty_indexes) w->table->empty_indexes(a);
}

namespace {

void pack_command(const VWord* args, char mode) {
    init_work_areas();
    const std::uint8_t* alias_op = arg_op(args[0]);
    const int a = alias_to_area(alias_op);
    area_in_use(a)->table->pack(alias_op, arg_op(args[1]), mode);
}

}  // namespace

// PACK [IN alias] [, keep]: the backups stay by default ('J'); the compatibility form
// removes them by default ('C'). A logical keep decides in both.
void rtn_CMD_PACK(const VWord* args) { pack_command(args, 'J'); }
void rtn_CMD_PACK_(const VWord* args) { pack_command(args, 'C'); }

}  // namespace vok
