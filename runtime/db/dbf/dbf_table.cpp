// The built-in driver's tables: opening, creating, flushing and closing DBF files, the
// header of a table that several programs share, and the driver's table of operations.
//
// Writes are ordered so that a program that dies at any moment leaves a table that opens:
// records are written before the header count that makes them live.
#include <cstring>
#include <new>
#include <string>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/code_placement.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/operand.h"
#include "runtime/core/set_state.h"
#include "runtime/db/array_arg.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/db_names.h"
#include "runtime/db/dbf/dbf_format.h"
#include "runtime/db/dbf/dbt_file.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

// Offsets of the parts of a WorkArea's arena block.
std::size_t round16(std::size_t n) { return (n + 15) / 16 * 16; }

WorkArea* allocate_area(int slots, std::uint32_t rl) {
    const std::size_t fields_at = round16(sizeof(WorkArea));
    const std::size_t records_at = fields_at + round16(sizeof(AreaField) * static_cast<std::size_t>(slots));
    const std::size_t total = records_at + 2 * static_cast<std::size_t>(rl);
    void* block = para_alloc(static_cast<std::uint32_t>((total + 15) / 16));
    if (!block) rt_error(ERR_NO_MEMORY);
    auto* base = static_cast<std::uint8_t*>(block);
    WorkArea* w = new (block) WorkArea{};
    w->fields = reinterpret_cast<AreaField*>(base + fields_at);
    w->blank = base + records_at;
    w->single = w->blank + rl;
    std::memset(w->blank, ' ', 2 * static_cast<std::size_t>(rl));
    return w;
}

void upper_name(char* s) {
    for (; *s; ++s) *s = cp_upper(*s);
}

// The text operand of an alias for the errors of the open.
struct TextOperand {
    std::uint8_t bytes[2 + 256];
    explicit TextOperand(const char* text) {
        bytes[0] = OK_TEXTZ;
        const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
        std::memcpy(bytes + 1, text, n);
        bytes[1 + n] = 0;
    }
};

[[noreturn]] void open_error(int code, const char* alias) {
    TextOperand t(alias);
    rt_error(code, t.bytes);
}

}  // namespace

// ---- the new-table writer ----

void add_field(NewTable& t, const char* name, char type, std::uint8_t length, std::uint8_t decimals) {
    AreaField f{};
    copy_cut(f.name, name, std::strlen(name), 10);
    std::size_t n = std::strlen(f.name);
    while (n > 0 && f.name[n - 1] == ' ') f.name[--n] = '\0';
    for (int i = 0; i < t.fields; ++i)
        if (std::strncmp(t.descriptors.data() + 32 * i, f.name, kDbfNameBytes) == 0 &&
            t.descriptors[32 * i + n] == '\0')
            raise_text_error(ERR_FIELD_EXISTS, f.name);
    f.type = type;
    f.length = length;
    f.decimals = decimals;
    std::uint8_t d[kDbfDescSize];
    dbf_encode_field(f, d);
    t.descriptors.append(reinterpret_cast<const char*>(d), kDbfDescSize);
    ++t.fields;
    wr16(t.header + 8, static_cast<std::uint16_t>(dbf_header_length(t.header) + kDbfDescSize));
    wr16(t.header + 10, static_cast<std::uint16_t>(dbf_record_length(t.header) + length));
}

// Writes the file of a new, empty table and, when it has memo fields, its empty memo file.
std::string dbf_new_table_path(const char* text, std::size_t length) { return db_new_file_path(text, length, "DBF", 64); }

void write_new_table(const std::uint8_t* name_op, const NewTable& t) {
    TextArg name = arg_text(name_op);
    const std::string path = dbf_new_table_path(reinterpret_cast<const char*>(name.data), static_cast<std::size_t>(name.length));
    for (WorkArea* w : areas.work_areas)
        if (w && std::strcmp(w->file_name, path.c_str()) == 0) rt_error(ERR_TABLE_CREATE, name_op);
    const int h = fh_open(path.c_str(), "c");
    if (h <= 0) rt_error(ERR_TABLE_CREATE);
    std::string image(reinterpret_cast<const char*>(t.header), kDbfHeaderSize);
    image += t.descriptors;
    image.push_back(static_cast<char>(kDbfEndOfHeader));
    if (dbf_count(t.header) == 0) image.push_back(static_cast<char>(kDbfEndOfFile));
    const bool ok = fh_write(h, static_cast<std::uint32_t>(image.size()), image.data()) == image.size();
    fh_close(h);
    if (!ok) rt_error(ERR_WRITE);
    if (dbf_has_memo(t.header)) {
        char memo[512];
        if (!dbf_memo_name(path.c_str(), memo, sizeof memo)) rt_error(ERR_WRITE);
        memo_create_empty(memo);
    }
}

void dbf_place_table(const std::string& work, const std::string& table) {
    char work_memo[512], memo[512], on_disk[512];
    if (!dbf_memo_name(work.c_str(), work_memo, sizeof work_memo) || !dbf_memo_name(table.c_str(), memo, sizeof memo))
        raise_text_error(ERR_WRITE, table.c_str());
    if (fh_os_name(work_memo, on_disk, sizeof on_disk, true)) {
        if (fh_os_name(table.c_str(), on_disk, sizeof on_disk, true) && fh_delete(table.c_str()) != 0)
            raise_text_error(ERR_WRITE, table.c_str());
        if (!fh_replace(work_memo, memo)) raise_text_error(ERR_WRITE, memo);
    }
    if (!fh_replace(work.c_str(), table.c_str())) raise_text_error(ERR_WRITE, table.c_str());
}

namespace {

// A number element of a creation array, truncated to 8 bits (error 17 for anything else).
std::uint8_t byte_element(const ArrayArg& a, std::uint32_t i, const std::uint8_t* operand) {
    arr_load(a.op, i);
    switch (operand_state.value_acc.kind) {
    case OK_INT8: return operand_state.value_acc.u8;
    case OK_INT16: return static_cast<std::uint8_t>(operand_state.value_acc.u16);
    case OK_DOUBLE: return static_cast<std::uint8_t>(trunc_to_i64(operand_state.value_acc.dbl));
    default: rt_error(ERR_BAD_ELEMENT, operand);
    }
}

}  // namespace

// ---- byte locks ----

namespace {

// One attempt at a byte range of the table file (offset from the lock base) with the
// file position kept: 0 granted, 1 refused. A range the file cannot be positioned at is
// error 82 with the alias, never a lock that seems refused for ever.
int try_range(WorkArea* w, std::uint32_t offset, std::uint32_t length) {
    const std::int64_t at = kLockBase + offset;
    const std::int64_t kept = fh_seek(w->handle, 1, 0);
    if (fh_seek(w->handle, 0, at) != at) raise_area_error(ERR_RECORD_LOCK_REQUIRED, w);
    const int got = fh_lock(w->handle, 0, length);
    if (kept >= 0) fh_seek(w->handle, 0, kept);
    return got == 0 ? 0 : 1;
}

// Record and file locks: the area's held range released first, one attempt at the new one.
int take_lock(int a, char state, std::int32_t n, std::uint32_t offset, std::uint32_t length) {
    WorkArea* w = area_in_use(a);
    if (w->lock_state != 'N' && w->lock_state != 0) dbf_unlock(a);
    if (try_range(w, offset, length) != 0) return 1;
    w->lock_state = state;
    w->locked_record = n;
    w->lock_offset = offset;
    w->lock_length = length;
    return 0;
}

}  // namespace

// ---- the shared header ----

// Other programs hold the header byte only for the length of one read or write, so it is
// retried without pause.
void header_lock(WorkArea* w) {
    if (!network_shared(w)) return;
    if (w->header_lock_depth++ > 0) return;
    while (try_range(w, 0, 1) != 0) {
    }
}

void header_unlock(WorkArea* w) {
    if (!network_shared(w)) return;
    if (w->header_lock_depth == 0) rt_error_text(ERR_INTERNAL, "HEADER LOCK");
    if (--w->header_lock_depth > 0) return;
    lock_at(w->handle, kLockBase, 1, true);
}

void header_refresh(WorkArea* w) {
    if (!network_shared(w)) return;
    std::uint8_t h[kDbfHeaderSize];
    header_lock(w);
    const bool ok = read_at(w->handle, 0, kDbfHeaderSize, h) == kDbfHeaderSize;
    header_unlock(w);
    if (!ok) raise_area_error(ERR_BAD_DBF, w);
    if (dbf_count(h) > dbf_count(w->header)) std::memcpy(w->header, h, kDbfHeaderSize);
}

void header_write(WorkArea* w) {
    if (network_shared(w)) {
        header_lock(w);
        std::uint8_t h[kDbfHeaderSize];
        if (read_at(w->handle, 0, kDbfHeaderSize, h) == kDbfHeaderSize && dbf_count(h) > dbf_count(w->header)) {
            std::memcpy(w->header, h, kDbfHeaderSize);
            header_unlock(w);
            return;
        }
    }
    const bool ok = write_at(w->handle, 0, kDbfHeaderSize, w->header) == kDbfHeaderSize;
    header_unlock(w);
    if (!ok) {
        write_failed(w);
        raise_area_error(ERR_WRITE, w);
    }
}

// ---- record and file locks ----

// Pending changes reach the file before the range is released, so that the next holder
// reads them.
void dbf_unlock(int a) {
    WorkArea* w = area_in_use(a);
    dbf_flush_table(a);
    if (w->lock_length > 0) lock_at(w->handle, kLockBase + w->lock_offset, w->lock_length, true);
    w->lock_state = 'N';
    w->locked_record = 0;
    w->lock_offset = w->lock_length = 0;
}

int dbf_lock_record(int a, std::int32_t n) {
    return take_lock(a, 'R', n, static_cast<std::uint32_t>(n), 1);
}

int dbf_lock_file(int a) { return take_lock(a, 'F', 0, 1, kFileLockLength); }

// ---- open ----

int dbf_open_table(const char*, const DriverTable* table, int a, const char* file, int file_len,
                   const char* alias, const char*, int, std::uint8_t read_only, std::uint8_t mode) {
    char base[kMadeNameRoom];
    const std::string path = db_file_path(file, static_cast<std::size_t>(file_len), "DBF", 67, base);
    set_state.b[SET_NETERR] = 0;
    const bool network = set_state.on(SET_NETWORK);
    const bool shared = (network && mode == 2) || (mode == 0 && !set_state.on(SET_EXCLUSIVE));
    std::string letters = "r";
    if (!read_only) letters += "w";
    if (shared) letters += "s";
    dbf_finish_pack(path);
    const int h = fh_open(path.c_str(), letters.c_str());
    if (h == 0) open_error(ERR_TABLE_OPEN, alias);
    if (h < 0) {
        if (!network) open_error(ERR_TABLE_OPEN, alias);
        set_state.b[SET_NETERR] = 1;
        return 0;
    }
    std::uint8_t hdr[kDbfHeaderSize];
    int slots = 0;
    if (read_at(h, 0, kDbfHeaderSize, hdr) != kDbfHeaderSize) {
        fh_close(h);
        open_error(ERR_BAD_DBF, alias);
    }
    if (!dbf_version_known(hdr[0])) {
        fh_close(h);
        open_error(ERR_DBF_HEADER, alias);
    }
    if (!dbf_field_slots(hdr, slots)) {
        fh_close(h);
        open_error(ERR_BAD_DBF, alias);
    }
    std::string desc(dbf_header_length(hdr) - kDbfHeaderSize, '\0');
    if (read_at(h, kDbfHeaderSize, static_cast<std::uint32_t>(desc.size()), desc.data()) != desc.size()) {
        fh_close(h);
        open_error(ERR_BAD_DBF, alias);
    }
    WorkArea* w = allocate_area(slots, dbf_record_length(hdr));
    std::memcpy(w->header, hdr, kDbfHeaderSize);
    std::uint32_t offset = 1;
    for (int i = 0; i < slots; ++i) {
        AreaField& f = w->fields[i];
        if (!dbf_decode_field(reinterpret_cast<const std::uint8_t*>(desc.data()) + kDbfDescSize * i, f)) break;
        upper_name(f.name);
        f.offset = offset;
        offset += f.length;
        ++w->field_count;
    }
    // The size is taken after the header: a program appending to a shared table writes its
    // records before the count that makes them live, so a size read first could be older
    // than the count and make a sound table look cut.
    const std::int64_t size = file_size(h);
    if (!dbf_layout_fits(hdr, w->fields, w->field_count, size)) {
        fh_close(h);
        para_free(w);
        open_error(ERR_BAD_DBF, alias);
    }
    area_set_opened(w, a, 1, table, shared, read_only, path.c_str(), alias, base);
    w->handle = h;
    fh_map_reads(h, !shared);
    w->capacity = 1;
    w->buffer = w->single;
    w->current = w->blank;
    repoint_fields(w);
    areas.work_areas[a] = w;
    read_window(w, 1);
    repoint_fields(w);
    if (dbf_has_memo(hdr)) {
        char memo[512];
        int mh = dbf_memo_name(path.c_str(), memo, sizeof memo) ? fh_open(memo, read_only ? "rs" : "rws") : -1;
        if (mh <= 0) {
            areas.work_areas[a] = nullptr;
            fh_close(h);
            para_free(w);
            open_error(ERR_MEMO_OPEN, memo);
        }
        w->memo_handle = mh;
        fh_map_reads(mh);
    }
    return 1;
}

// ---- create ----

void dbf_create_table(const char*, const std::uint8_t* file_op, const std::uint8_t* names_op,
                      const std::uint8_t* types_op, const std::uint8_t* lengths_op,
                      const std::uint8_t* decimals_op) {
    NewTable t;
    dbf_new_header(t.header, 3);
    const ArrayArg names(names_op), types(types_op), lengths(lengths_op), decimals(decimals_op);
    const std::uint32_t n = arr_len(names.op);
    for (std::uint32_t i = 0; i < n; ++i) {
        arr_load(names.op, i);
        if (operand_state.value_acc.kind != OK_TEXTZ) break;
        std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        if (name.size() > 10) name.resize(10);
        for (char& c : name) c = cp_upper(c);
        arr_load(types.op, i);
        if (operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length < 1) rt_error(ERR_BAD_ELEMENT, types_op);
        const char type = cp_upper(static_cast<char>(operand_state.value_acc.data[0]));
        std::uint8_t length = 0, dec = 0;
        switch (type) {
        case 'C': length = byte_element(lengths, i, lengths_op); break;
        case 'D': length = 8; break;
        case 'L': length = 1; break;
        case 'M': length = kMemoFieldLen; t.header[0] = 0x83; break;
        case 'N':
            length = byte_element(lengths, i, lengths_op);
            dec = byte_element(decimals, i, decimals_op);
            break;
        default: rt_error(ERR_ARG_TYPE, types_op);
        }
        add_field(t, name.c_str(), type, length, dec);
    }
    write_new_table(file_op, t);
}

// ---- flush and close ----

void dbf_flush_table(int a) {
    WorkArea* w = area_in_use(a);
    write_back(w);
    if (w->header_state == 2) {
        header_write(w);
        w->header_state = 1;
    }
    orders_flush(w);
}

void dbf_close_table(int a) {
    WorkArea* w = area_at(a);
    if (!w) return;
    build_refuse_nested(a);
    dbf_flush_table(a);
    vtx_close_indexes(a);
    pool_leave(w);
    memo_put_back(w);
    if (network_shared(w) && w->lock_state != 'N' && w->lock_state != 0) dbf_unlock(a);
    header_lock(w);
    if (w->appended) {
        // The end mark follows the last record of the file: other programs sharing the
        // table may have appended since this one last read the count.
        header_refresh(w);
        const std::uint8_t eof = kDbfEndOfFile;
        const std::int64_t end = static_cast<std::int64_t>(dbf_header_length(w->header)) +
                                 static_cast<std::int64_t>(dbf_count(w->header)) * dbf_record_length(w->header);
        write_at(w->handle, end, 1, &eof);
    }
    if (w->header_state != 0) {
        dbf_stamp_today(w->header);
        header_write(w);
    }
    header_unlock(w);
    fh_close(w->handle);
    if (w->memo_handle > 0) fh_close(w->memo_handle);
    areas.work_areas[a] = nullptr;
    para_free(w);
}

// ---- the table of operations ----

namespace {

// Nothing to set up: the page cache is made at its first request.
VOK_SELDOM void driver_init() {}
const char* order_alias(int a, int n) { return vtx_order_tag(a, n); }
void set_order_number(int a, int n) { area_in_use(a)->active_order = static_cast<std::uint8_t>(n); }
bool is_eof(const WorkArea* w) { return w->eof; }
bool is_bof(const WorkArea* w) { return w->bof; }
bool is_found(const WorkArea* w) { return w->found; }
void set_eof(int a, bool v) { area_in_use(a)->eof = v; }
void set_bof(int a, bool v) { area_in_use(a)->bof = v; }
void set_found(int a, bool v) { area_in_use(a)->found = v; }
int unique_violation(int a) { return area_in_use(a)->unique_violation; }
std::int32_t record_number(const WorkArea* w) { return w->recno; }
int record_size(const WorkArea* w) { return static_cast<int>(record_length(w)); }
int lock_record(int a, std::int32_t n) { return dbf_lock_record(a, n); }
void unlock(int a) { dbf_unlock(a); }

}  // namespace

const DriverTable builtin_driver = {
    driver_init, dbf_open_table, dbf_create_table, dbf_flush_table, dbf_close_table,
    dbf_pack, dbf_zap,
    rec_go_eof, vtx_get_order, vtx_set_order, set_order_number, field_get, field_put, rec_go_top, rec_go_bottom,
    rec_go_record, rec_skip_next, rec_skip_prev, rec_append_blank, rec_delete, rec_recall, rec_is_deleted,
    rec_skip_hidden,
    dbf_lock_file, lock_record, unlock, vtx_seek_key, vtx_replace_frame, vtx_open_index, vtx_create_index, order_alias,
    vtx_order_count, vtx_sync_order, vtx_close_indexes, vtx_empty_indexes, vtx_reindex, vtx_order_key,
    vtx_order_for, vtx_order_tag, vtx_order_file, is_eof, is_bof, is_found, set_eof, set_bof,
    set_found, unique_violation, rec_record_count, record_number, record_size,
    dbf_copy_structure,
    dbf_copy_structure_ext, dbf_create_extended, dbf_create_from,
};

}  // namespace vok
