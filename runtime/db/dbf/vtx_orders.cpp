// The orders of a work area: opening and creating VTX files, closing them, the active order
// and its movement, SEEK, re-synchronising an order with the current record, the index
// locks of shared tables, and keeping every order in step when a record changes or is
// appended.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/core/text_match.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/db_io.h"
#include "runtime/db/dbf/dbt_file.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

constexpr int kOpenTries = 20;
constexpr int kSyncTries = 5;
constexpr std::uint32_t kRecordMax = 20480;

// Nesting of the index maintenance byte, per area.
struct VtxOrdersLocal {
    std::uint8_t maintenance_depth[kWorkAreas];
};
VtxOrdersLocal g;

bool has_directory(const char* name) { return std::strpbrk(name, "/\\:") != nullptr; }

// The index file's name: the extension added, upper-cased, beside the table unless it
// names its own directory.
std::string index_path(const WorkArea* w, const char* file, std::size_t len) {
    std::string name = make_file_name(file, std::min<std::size_t>(len, 67), "VTX").full;
    if (has_directory(name.c_str())) return name;
    const std::string table = w->file_name;
    const std::size_t slash = table.find_last_of("/\\:");
    return slash == std::string::npos ? name : table.substr(0, slash + 1) + name;
}

void tag_of(const std::string& path, char* tag) {
    std::size_t start = path.find_last_of("/\\:");
    start = start == std::string::npos ? 0 : start + 1;
    std::size_t n = 0;
    while (start + n < path.size() && path[start + n] != '.' && n < kVtxTagRoom - 1) {
        tag[n] = cp_upper(path[start + n]);
        ++n;
    }
    tag[n] = '\0';
}

bool in_use_anywhere(const std::string& path) {
    for (int a = 0; a < kWorkAreas; ++a)
        if (WorkArea* w = area_at(a))
            for (int i = 0; i < kMaxOrders; ++i)
                if (IndexOrder* o = order_of(w, i); o && path == o->file_name) return true;
    return false;
}

int orders_open(const WorkArea* w) {
    int n = 0;
    for (int i = 0; i < kMaxOrders; ++i)
        if (order_of(w, i)) ++n;
    return n;
}

IndexOrder* active(WorkArea* w) { return w->active_order ? order_of(w, w->active_order - 1) : nullptr; }

// The key and FOR texts from offset 22 of the header page.
std::string text_of(int handle) {
    const TextArg t = cb_text(handle);
    std::string s(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    while (!s.empty() && s.back() == '\0') s.pop_back();  // a kept text may carry its NUL
    return s;
}

// A new or emptied file: the header page with the texts and an empty leaf page 0, in one
// write over what the file held, which is cut behind them afterwards (so that the key text
// is never missing from a file that existed). A file that is about to be built holds the
// changing mark until the build writes its header: a program killed before leaves a file
// that is refused until REINDEX rebuilds it from its key text.
bool write_fresh_file(IndexOrder* o, int h, bool building) {
    std::uint8_t page[2 * kVtxPage] = {};
    o->header.changing = building ? 1 : 0;
    vtx_header_write(o->header, page);
    const std::string key = text_of(o->key), cond = o->for_cond >= 0 ? text_of(o->for_cond) : std::string();
    if (key.size() + cond.size() + 2 > static_cast<std::size_t>(kVtxTextsRoom)) raise_order_error(ERR_INDEX_HEADER, o);
    std::memcpy(page + kVtxTextsAt, key.data(), key.size());
    std::memcpy(page + kVtxTextsAt + key.size() + 1, cond.data(), cond.size());
    page_empty_leaf(page + kVtxPage);
    return write_at(h, 0, sizeof page, page) == sizeof page && fh_truncate(h, sizeof page) == 0;
}

// The key's value on the current record as bytes.
struct KeyValue {
    std::uint8_t bytes[256];
    int length;
    bool number;
};

// A key block that only reads a plain name (LDV name, RET on its own constants) naming a
// text or number field of w: the key of the field's value on the current record, as the
// block run with fields first gives it. False for every other key, and for a field that
// field_step_value leaves to the general path: the block then runs.
bool field_key(WorkArea* w, int block, KeyValue& out) {
    const CodeBlockEntry* e = cb_entry(block);
    if (!e || !e->unit || e->unit[0] != UNIT_PCODE || e->consts) return false;
    const std::uint8_t* u = e->unit;
    const std::uint8_t* code = unit_code(u);
    const std::uint32_t pool_len = rd32(u + unit_hdr::body_length) - rd32(u + unit_hdr::pool_offset);
    if (unit_code_length(u) != op_size(OP_LDV) + op_size(OP_RET) || code[0] != OP_LDV || code[5] != OP_RET ||
        rd32(code + 1) >= pool_len)
        return false;
    const std::uint8_t* ref = unit_pool(u) + rd32(code + 1);
    if (ref[0] != OK_NAME || pool_len - rd32(code + 1) < 5) return false;
    // A LOCAL or STATIC name is its variable whatever fields the table has.
    const char* name = sym_name(rd32(ref + 1));
    StepField f;
    if (!name || name_is_decorated(name) || field_step_value(w, name, f) != StepFieldFound::Served) return false;
    if (f.text) {
        out.length = std::min(static_cast<int>(f.len), static_cast<int>(sizeof out.bytes));
        std::memcpy(out.bytes, f.p, static_cast<std::size_t>(out.length));
    } else {
        number_key_bytes(f.number, out.bytes);
        out.length = 8;
    }
    out.number = !f.text;
    return true;
}

// Evaluates a key block with the area current and fields before variables.
bool evaluate_key(WorkArea* w, int block, KeyValue& out) {
    if (field_key(w, block, out)) return true;
    struct Restore {
        int area;
        std::uint8_t precedence;
        ~Restore() {
            areas.current_area = area;
            set_state.b[SET_PRECEDENCE] = precedence;
        }
    } restore{areas.current_area, set_state.b[SET_PRECEDENCE]};
    areas.current_area = w->area;
    set_state.b[SET_PRECEDENCE] = 0;
    ValueRecord* v = cb_eval(block);
    out.length = static_cast<int>(sizeof out.bytes);
    const bool ok = key_bytes_of(reinterpret_cast<const std::uint8_t*>(v), out.bytes, &out.length);
    out.number = ok && operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC &&
                 operand_state.value_acc.kind != OK_DATE;
    pop_kxrpn();
    return ok;
}

// The key's length on the current record (and whether it is a number).
int key_length_for(WorkArea* w, IndexOrder* o, bool* number = nullptr) {
    KeyValue k;
    if (!evaluate_key(w, o->key, k)) raise_order_error(ERR_INDEX_KEY_TYPE, o);
    if (number) *number = k.number;
    return k.length;
}

// The order a program's unit or an operand refers to, registered as a code block.
int register_operand(const std::uint8_t* op, const IndexOrder* o) {
    std::uint8_t tag_op[2 + kVtxTagRoom];
    tag_op[0] = OK_TEXTZ;
    std::memcpy(tag_op + 1, o->tag, kVtxTagRoom);
    if (op[0] >= 0x80) return cb_register_or_raise(const_cast<std::uint8_t*>(op), ERR_BLOCK_OVERFLOW, tag_op);
    const TextArg t = arg_text(op);
    const int h = block_from_text_kxmac(reinterpret_cast<const char*>(t.data), static_cast<std::uint32_t>(t.length), 90);
    if (h < 0) raise_error_kxmac(120);
    return h;
}

bool present(const std::uint8_t* op) { return op && op[0] != OK_NIL; }

void free_order(WorkArea* w, IndexOrder* o) {
    if (o->key >= 0) cb_free(o->key);
    if (o->for_cond >= 0) cb_free(o->for_cond);
    if (o->handle > 0) fh_close(o->handle);
    w->orders[o->index] = nullptr;
    para_free(o);
}

// Gives up an order without writing it. A file that INDEX ON made and did not finish
// building (a UNIQUE violation, a full disk, an error in the key) goes with it: the next
// USE finds no index rather than a torn one.
void discard_order(WorkArea* w, IndexOrder* o) {
    const bool unbuilt = o->unbuilt;
    const std::string path = o->file_name;
    cache_drop(o, true);
    free_order(w, o);
    if (unbuilt) fh_delete(path.c_str());
}

// Reads and checks the header of an open file: refused as corrupt when its fields cannot
// describe a tree of this file.
void read_header(IndexOrder* o) {
    std::uint8_t b[kVtxHeaderBytes];
    if (read_at(o->handle, 0, kVtxHeaderBytes, b) != kVtxHeaderBytes) raise_order_error(ERR_INDEX_HEADER, o);
    if (b[0] == kVtxOldSignature) raise_order_error(ERR_OLD_INDEX, o);
    if (b[0] != kVtxSignature && b[0] != kVtxNumberSignature) raise_order_error(ERR_INDEX_HEADER, o);
    VtxHeader h;
    vtx_header_read(b, h);
    const std::int64_t pages = file_size(o->handle) / kVtxPage - 1;
    if (h.key_length < kVtxKeyMin || h.key_length > kVtxKeyMax || h.keys_per_page != vtx_keys_per_page(h.key_length) ||
        h.next_free < 1 || h.next_free > pages)
        raise_order_error(ERR_INDEX_HEADER, o);
    if (h.root < 0 || h.root >= h.next_free) raise_order_error(ERR_INDEX_ROOT, o);
    o->header = h;
    o->header_changed = 0;
    o->last_written = h.next_free - 1;
}

// The index lock of an order's file (the byte every program changing or reading the tree of a
// shared index holds meanwhile), taken waiting for it, and given back.
void index_lock_take(const IndexOrder* o) {
    while (lock_at(o->handle, kIndexLockOffset, 1, false) != 0) {
    }
}
void index_lock_give(const IndexOrder* o) { lock_at(o->handle, kIndexLockOffset, 1, true); }

// read_header for an index that other programs may be changing: under the index lock, as
// every later access reads it (order_lock), so that a header another program is writing
// right now is never taken half old, half new.
void read_header_locked(IndexOrder* o) {
    index_lock_take(o);
    struct Give {
        const IndexOrder* o;
        ~Give() { index_lock_give(o); }
    } give{o};
    read_header(o);
}

// The refused states of an order: refused, and refused but not yet positioned since the
// open (the open's own GO TOP leaves the area on record 1 without reading the tree, so that
// a REINDEX can follow; every later use raises the error).
constexpr std::uint8_t kRefused = 1;
constexpr std::uint8_t kRefusedUnpositioned = 2;

std::uint8_t signature_for(bool number) { return number ? kVtxNumberSignature : kVtxSignature; }

// Opens the file of an order for reading and writing; a file another program holds is
// tried again, one second apart. 0 when it does not exist.
int open_file(IndexOrder* o) {
    const char* modes = set_state.on(SET_NETWORK) ? "rws" : "rw";
    for (int tries = 0;; ++tries) {
        const int h = fh_open(o->file_name, modes);
        // Pages of an index that other programs change are read by pread under its lock, as
        // they always were: reads through a mapping let a shared reader meet pages of two
        // states of the tree (error 43 under several writers). Only an index no other program
        // writes is read through a mapping.
        const WorkArea* w = area_at(o->area);
        if (h > 0 && w && !network_shared(w)) fh_map_reads(h);
        if (h >= 0) return h;
        if (tries >= kOpenTries) raise_order_error(ERR_INDEX_UNAVAILABLE, o);
        clock_sleep_ms(1000);
    }
}

// Makes the file of a new order. A file that already stands under the name is written over
// where it lies (write_fresh_file: the header with the key text and the changing mark in
// one write, the file cut behind it), never deleted and made anew: a program killed between
// the two would leave no file, or an empty one, where REINDEX could mend a marked one. Only
// a file that cannot be opened for writing (read-only, held by another program) is deleted
// and created again.
void create_file(WorkArea* w, IndexOrder* o, std::uint8_t unique) {
    int h = fh_open(o->file_name, "rw");
    char os_name[kVtxNameRoom];
    if (h < 0 && fh_os_name(o->file_name, os_name, sizeof os_name, true) && fh_delete(o->file_name) != 0)
        raise_text_error(ERR_FILE_DELETE, o->file_name);
    if (h <= 0) h = fh_open(o->file_name, "c");
    if (h <= 0) raise_order_error(ERR_INDEX_CREATE, o);
    o->handle = h;
    bool number = false;
    const int kl = key_length_for(w, o, &number);
    o->handle = 0;
    if (kl < kVtxKeyMin || kl > kVtxKeyMax) {
        fh_close(h);
        raise_order_error(ERR_INDEX_KEY_LENGTH, o);
    }
    o->header = VtxHeader{signature_for(number), static_cast<std::uint8_t>(unique || set_state.on(SET_UNIQUE) ? 1 : 0), 1,
                          static_cast<std::uint16_t>(vtx_keys_per_page(kl)), static_cast<std::uint8_t>(kl), 0, 0,
                          kVtxKeyForm};
    struct Close {
        int h;
        ~Close() { fh_close(h); }
    } close{h};
    if (!write_fresh_file(o, h, true)) raise_order_error(ERR_WRITE, o);
}

// Opens (or creates and builds) one order: its entry index.
int open_order(int a, const std::string& path, const std::uint8_t* key_op, const std::uint8_t* for_op,
               std::uint8_t unique, bool created) {
    WorkArea* w = area_in_use(a);
    char tag[kVtxTagRoom];
    tag_of(path, tag);
    if (in_use_anywhere(path)) raise_text_error(ERR_INDEX_IN_USE, tag);
    int slot = 0;
    while (slot < kMaxOrders && w->orders[slot]) ++slot;
    if (slot == kMaxOrders) raise_text_error(ERR_TOO_MANY_INDEXES, tag);
    void* block = para_alloc(static_cast<std::uint32_t>((sizeof(IndexOrder) + 15) / 16));
    if (!block) raise_text_error(ERR_NO_MEMORY, tag);
    IndexOrder* o = new (block) IndexOrder{};
    std::snprintf(o->file_name, sizeof o->file_name, "%s", path.c_str());
    std::memcpy(o->tag, tag, sizeof tag);
    o->lockable = 1;
    o->key = o->for_cond = -1;
    o->area = static_cast<std::uint8_t>(a);
    o->index = static_cast<std::uint8_t>(slot);
    tree_clear_position(o);
    w->orders[slot] = o;
    try {
        IndexWork work(o);
        int h = created ? 0 : open_file(o);
        if (h == 0) {
            if (!present(key_op)) raise_order_error(ERR_INDEX_NOT_FOUND, o);
            o->key = register_operand(key_op, o);
            if (present(for_op)) o->for_cond = register_operand(for_op, o);
            o->unbuilt = 1;
            create_file(w, o, unique);
            created = true;
            h = open_file(o);
            if (h <= 0) raise_order_error(ERR_INDEX_CREATE, o);
        }
        o->handle = h;
        if (created) o->last_written = 0;
        else if (network_shared(w)) read_header_locked(o);
        else read_header(o);
        if (o->key < 0) {
            char texts[kVtxTextsRead + 1] = {};
            if (read_at(h, kVtxTextsAt, kVtxTextsRead, texts) != kVtxTextsRead) raise_order_error(ERR_INDEX_HEADER, o);
            const std::size_t key_len = std::strlen(texts);
            const char* cond = texts + key_len + 1;
            const std::size_t cond_len = key_len + 1 < kVtxTextsRead ? std::strlen(cond) : 0;
            if (key_len == 0) raise_order_error(ERR_INDEX_HEADER, o);
            o->key = block_from_text_kxmac(texts, static_cast<std::uint32_t>(key_len), 90);
            if (o->key < 0) raise_order_error(ERR_INDEX_HEADER, o);
            if (cond_len > 0) {
                o->for_cond = block_from_text_kxmac(cond, static_cast<std::uint32_t>(cond_len), 90);
                if (o->for_cond < 0) raise_order_error(ERR_INDEX_HEADER, o);
            }
        }
        if (unique && !o->header.unique) raise_order_error(ERR_INDEX_NOT_UNIQUE, o);
        bool number = o->header.signature == kVtxNumberSignature;
        if (!created && key_length_for(w, o, &number) != o->header.key_length)
            raise_order_error(ERR_INDEX_KEY_LENGTH, o);
        // A torn file, numeric keys in the older form, or a signature that does not fit the
        // key's type: the order is opened, so that REINDEX can rebuild it, but every other
        // use of it is refused (error 84). On a shared table the mark may belong to a
        // program changing the index right now: it is checked under the index lock instead
        // (order_lock).
        if (!created && ((o->header.changing && !network_shared(w)) || o->header.signature != signature_for(number) ||
                         (number && o->header.key_form != kVtxKeyForm)))
            o->refused = kRefusedUnpositioned;
        o->header.changing = 0;
        // The root page must be readable and plausible; on a shared table it is read under
        // the index lock at every access instead (another program may be writing it now).
        if (!o->refused && !network_shared(w)) cache_read(o, o->header.root);
        tree_clear_position(o);
        o->fresh = created ? 0 : 1;
        if (created) {
            o->unbuilt = 1;
            build_order(w, o, unique);
            order_write_header(o);
            o->unbuilt = 0;
            rec_go_top(a);
        }
    } catch (...) {
        discard_order(w, o);
        throw;
    }
    pool_leave(w);
    return slot;
}

// Writes the changed pages, then the header that counts them and clears the changing
// mark. A refused order writes nothing: its file keeps the mark until it is rebuilt.
void order_settle(IndexOrder* o) {
    if (o->refused) return;
    cache_flush(o);
    if (o->header_changed || o->header.changing) order_write_header(o);
}

void close_order(WorkArea* w, IndexOrder* o) {
    if (!o->unbuilt) order_settle(o);
    discard_order(w, o);
}

// Puts the order's position on the current record's entry (found). A record without one
// (its key changed since it was reached, by this program or another) leaves the position
// on the first entry after its key and number (next), or, when there is none, on the last
// entry (none).
SearchResult place_on_record(WorkArea* w, IndexOrder* o) {
    if (o->current_page >= 0 && (!network_shared(w) || o->lock_count > 1) &&
        tree_position_record(o) == static_cast<std::uint32_t>(w->recno))
        return SearchResult::found;
    std::uint8_t key[kVtxKeyMax];
    order_key_value(w, o, key);
    return tree_search(o, key, static_cast<std::uint32_t>(w->recno));
}

// Puts the order's position on the current record: false when the record has no entry.
bool position_on_record(WorkArea* w, IndexOrder* o) { return place_on_record(w, o) == SearchResult::found; }

// The locks of one index access, released in reverse order on every way out. A refused
// order raises error 84, except at the first positioning since the open when it is quiet
// (the open must leave REINDEX a chance): the order is then left refused and not held.
struct IndexAccess {
    WorkArea* w;
    IndexOrder* o;
    bool held = false;
    IndexAccess(WorkArea* area, IndexOrder* order, bool quiet = false) : w(area), o(order) {
        quiet = quiet && o->fresh;
        o->fresh = 0;
        if (o->refused) {
            o->refused = kRefused;
            raise_order_error(ERR_OLD_INDEX, o);
        }
        maintenance_take(w);
        if (!order_lock(w, o)) {
            maintenance_release(w);
            if (!quiet) raise_order_error(ERR_OLD_INDEX, o);
            o->refused = kRefusedUnpositioned;
            return;
        }
        held = true;
    }
    ~IndexAccess() {
        if (!held) return;
        order_unlock(w, o);
        maintenance_release(w);
    }
};

void sync_order(int a, int order_index, bool quiet);

bool same_key(const std::uint8_t* a, const std::uint8_t* b, int n) { return std::memcmp(a, b, static_cast<std::size_t>(n)) == 0; }

// A record number read from an order: one the table does not hold means the index does
// not belong to this table (error 47).
std::int32_t record_in_table(WorkArea* w, IndexOrder* o, std::uint32_t r) {
    if (r > record_count_of(w) && network_shared(w)) header_refresh(w);
    if (r > record_count_of(w)) raise_order_error(ERR_INDEX_INCOMPATIBLE, o);
    return static_cast<std::int32_t>(r);
}

std::uint32_t key_exists(IndexOrder* o, const std::uint8_t* key) {
    return tree_search(o, key, 0) == SearchResult::found ? tree_position_record(o) : 0;
}

}  // namespace

void vtx_header_read(const std::uint8_t* b, VtxHeader& h) {
    h.signature = b[0];
    h.unique = b[1];
    h.next_free = static_cast<std::int32_t>(rd32(b + 2));
    h.keys_per_page = rd16(b + 6);
    h.key_length = b[8];
    h.root = static_cast<std::int32_t>(rd32(b + 9));
    h.changing = b[13];
    h.key_form = b[14];
}

void vtx_header_write(const VtxHeader& h, std::uint8_t* b) {
    b[0] = h.signature;
    b[1] = h.unique;
    wr32(b + 2, static_cast<std::uint32_t>(h.next_free));
    wr16(b + 6, h.keys_per_page);
    b[8] = h.key_length;
    wr32(b + 9, static_cast<std::uint32_t>(h.root));
    b[13] = h.changing;
    b[14] = h.key_form;
}

void number_key_bytes(double d, std::uint8_t* out) {
    if (d == 0) d = 0;  // -0 and 0 are one key
    std::uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = bits >> 63 ? ~bits : bits | std::uint64_t{1} << 63;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

bool key_bytes_of(const std::uint8_t* op, std::uint8_t* out, int* length, bool stored_number) {
    if (operand_eval(op, KM_ANY_VALUE) != 0) return false;
    double d;
    switch (operand_state.value_acc.kind) {
    case OK_TEXTZ: case OK_TEXTC: {
        const int n = std::min<std::int32_t>(operand_state.value_acc.length, *length);
        if (n > 0) std::memcpy(out, operand_state.value_acc.data, static_cast<std::size_t>(n));
        *length = std::max(n, 0);
        return true;
    }
    case OK_DATE:
        std::memcpy(out, operand_state.value_acc.data, 8);
        *length = 8;
        return true;
    case OK_INT8: d = operand_state.value_acc.u8; break;
    case OK_INT16: d = operand_state.value_acc.u16; break;
    case OK_DOUBLE: d = operand_state.value_acc.dbl; break;
    default: return false;
    }
    if (stored_number) wrf64(out, d);
    else number_key_bytes(d, out);
    *length = 8;
    return true;
}

[[noreturn]] void raise_order_error(int code, const IndexOrder* o) { raise_text_error(code, o->tag); }

void order_write_header(IndexOrder* o) {
    std::uint8_t b[kVtxHeaderBytes];
    o->header.changing = 0;
    o->batch_written = o->batch_others = 0;
    vtx_header_write(o->header, b);
    if (write_at(o->handle, 0, kVtxHeaderBytes, b) != kVtxHeaderBytes) raise_order_error(ERR_WRITE, o);
    o->header_changed = 0;
}

void order_mark_changing(IndexOrder* o) {
    if (o->header.changing) return;
    const std::uint8_t mark = 1;
    if (write_at(o->handle, 13, 1, &mark) != 1) raise_order_error(ERR_WRITE, o);
    o->header.changing = 1;
}

int order_key_value(WorkArea* w, IndexOrder* o, std::uint8_t* out) {
    KeyValue k;
    if (!evaluate_key(w, o->key, k)) raise_order_error(ERR_INDEX_KEY_TYPE, o);
    const int kl = o->header.key_length;
    const int n = std::min(k.length, kl);
    std::memcpy(out, k.bytes, static_cast<std::size_t>(n));
    std::memset(out + n, ' ', static_cast<std::size_t>(kl - n));
    return k.length;
}

bool order_for_holds(WorkArea* w, IndexOrder* o) {
    if (o->for_cond < 0) return true;
    const int saved = areas.current_area;
    areas.current_area = w->area;
    struct Restore {
        int area;
        ~Restore() { areas.current_area = area; }
    } restore{saved};
    return cb_test(o->for_cond);
}

// ---- locks ----

void maintenance_take(WorkArea* w) {
    if (!network_shared(w) || w->lock_state == 'F' || orders_open(w) == 0) return;
    if (g.maintenance_depth[w->area]++ == 0)
        while (lock_at(w->handle, kIndexMaintenanceOffset, 1, false) != 0) {
        }
}

void maintenance_release(WorkArea* w) {
    if (g.maintenance_depth[w->area] == 0) return;
    if (--g.maintenance_depth[w->area] == 0) lock_at(w->handle, kIndexMaintenanceOffset, 1, true);
}

bool order_lock(WorkArea* w, IndexOrder* o) {
    if (!network_shared(w)) return true;
    if (o->lock_count++ > 0) return true;
    index_lock_take(o);
    // Another program may have changed everything since the last access; one killed while
    // it changed the index left the changing mark.
    cache_drop(o, false);
    struct Unlock {
        IndexOrder* o;
        bool done = false;
        ~Unlock() {
            if (done) return;
            o->lock_count = 0;
            index_lock_give(o);
        }
    } unlock{o};
    read_header(o);
    tree_clear_position(o);
    if (o->header.changing) {
        o->header.changing = 0;
        o->refused = kRefused;
        return false;
    }
    unlock.done = true;
    return true;
}

void order_unlock(WorkArea* w, IndexOrder* o) {
    if (!network_shared(w)) return;
    if (o->lock_count == 0) rt_error(ERR_INTERNAL);
    if (--o->lock_count > 0) return;
    order_settle(o);
    cache_drop(o, false);
    tree_clear_position(o);
    index_lock_give(o);
}

void orders_flush(WorkArea* w) {
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) order_settle(o);
}

void orders_mark_changing(WorkArea* w) {
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i); o && !o->refused) {
            order_mark_changing(o);
            o->refused = kRefused;  // nothing clears the mark before the order is emptied
        }
}

// ---- opening and closing ----

int vtx_open_index(int a, const char* file, int len, const std::uint8_t* key_op, const std::uint8_t* for_op,
                   std::uint8_t unique) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(a);
    return open_order(a, index_path(w, file, static_cast<std::size_t>(len)), key_op, for_op, unique, false);
}

int vtx_create_index(int a, const char* file, const char* tag, const std::uint8_t* key_op, const std::uint8_t* for_op,
                     std::uint8_t unique) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(-1);
    const char* name = file && *file ? file : tag;
    const std::string path = index_path(w, name, std::strlen(name));
    if (in_use_anywhere(path)) raise_text_error(ERR_INDEX_IN_USE, path.c_str());
    return open_order(a, path, key_op, for_op, unique, true);
}

void vtx_close_indexes(int a) {
    WorkArea* w = area_at(a);
    if (!w) return;
    build_refuse_nested(a);
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) close_order(w, o);
    w->indexes_present = 0;
    w->active_order = 0;
    g.maintenance_depth[a] = 0;
}

// ---- the active order ----

int vtx_get_order(const WorkArea* w) { return w->active_order; }

int vtx_order_count(int a) {
    WorkArea* w = area_at(a);
    return w && w->indexes_present ? orders_open(w) : 0;
}

void vtx_set_order(int a, const std::uint8_t* op) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(a);
    std::int64_t n = 0;
    switch (op[0]) {
    case OK_NIL: break;
    case OK_INT8: case OK_INT16: case OK_DOUBLE: n = number_operand(op); break;
    case OK_TEXTZ: case OK_TEXTC: {
        const TextArg t = arg_text(op);
        std::string text(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(std::min(t.length, 250)));
        while (!text.empty() && text.back() == ' ') text.pop_back();
        for (char& c : text) c = cp_upper(c);
        if (text.empty()) break;
        bool named = false;
        for (int i = 0; i < kMaxOrders && !named; ++i)
            if (IndexOrder* o = order_of(w, i); o && text == o->tag) {
                n = i + 1;
                named = true;
            }
        if (named) break;
        if (text[0] < '0' || text[0] > '9') rt_error(ERR_PARAM_TYPE, op);
        n = std::atoll(text.c_str());
        break;
    }
    default:
        if (op[0] == OK_VALUE) {
            const auto* v = reinterpret_cast<const ValueRecord*>(op);
            if (v->type == VT_NUM) {
                n = number_operand(op);
                break;
            }
            if (v->type == VT_CHR) {
                std::uint8_t text_op[2 + 256] = {OK_TEXTZ};
                const int len = std::min<std::int32_t>(v->length, 250);
                std::memcpy(text_op + 1, v->ptr, static_cast<std::size_t>(len));
                vtx_set_order(a, text_op);
                return;
            }
            if (v->type == VT_NIL) break;
        }
        rt_error(ERR_PARAM_TYPE, op);
    }
    if (n > 0) {
        if (n > kMaxOrders || !order_of(w, static_cast<int>(n - 1))) rt_error(ERR_NO_ACTIVE_INDEX, op);
        w->active_order = static_cast<std::uint8_t>(n);
        IndexOrder* o = order_of(w, static_cast<int>(n - 1));
        pool_leave(w);
        // A refused order not yet positioned since the open stays so until its GO TOP,
        // which leaves REINDEX a chance (USE ... INDEX ... ORDER n); any other use raises 84.
        if (o->refused == kRefusedUnpositioned) return;
        if (!w->eof && record_count_of(w) > 0) sync_order(a, static_cast<int>(n - 1), true);
        return;
    }
    w->active_order = 0;
    pool_join(w);
}

void vtx_sync_order(int a, int order_index) { sync_order(a, order_index, false); }

namespace {

void sync_order(int a, int order_index, bool quiet) {
    WorkArea* w = area_in_use(a);
    IndexOrder* o = order_of(w, order_index);
    if (!o || w->eof) return;
    IndexAccess access(w, o, quiet);
    if (!access.held) return;
    if (position_on_record(w, o)) return;
    if (o->for_cond >= 0) {
        rec_go_eof(a);
        return;
    }
    if (network_shared(w)) {
        const std::int32_t recno = w->recno;
        for (int i = 0; i < kSyncTries; ++i) {
            clock_sleep_ms(500);
            rec_go_record(recno, a);
            if (position_on_record(w, o)) return;
        }
    }
    raise_order_error(ERR_INDEX_INCOMPATIBLE, o);
}

}  // namespace

void vtx_seek_key(int a, const std::uint8_t* key, int length) {
    WorkArea* w = area_in_use(a);
    IndexOrder* o = active(w);
    if (!o) raise_area_error(ERR_NO_ACTIVE_INDEX, w);
    maintenance_take(w);
    struct Release {
        WorkArea* w;
        ~Release() { maintenance_release(w); }
    } release{w};
    const int kl = o->header.key_length;
    std::uint8_t sought[kVtxKeyMax];
    const int n = std::min(length, kl);
    std::memcpy(sought, key, static_cast<std::size_t>(std::max(n, 0)));
    std::memset(sought + std::max(n, 0), ' ', static_cast<std::size_t>(kl - std::max(n, 0)));
    SearchResult result;
    std::uint32_t r;
    {
        IndexAccess access(w, o);
        result = tree_search(o, sought, 0);
        r = tree_position_record(o);
    }
    o->walk_steps = 0;
    bool found = result == SearchResult::found;
    if (result == SearchResult::none || r == 0) {
        w->found = 0;
        rec_go_eof(a);
        return;
    }
    rec_go_record(record_in_table(w, o, r), a);
    if (rec_skip_hidden(a, +1)) {
        found = false;
    } else if (!found || static_cast<std::uint32_t>(w->recno) != r) {
        std::uint8_t here[kVtxKeyMax];
        order_key_value(w, o, here);
        found = compare_text_exact(key, static_cast<std::size_t>(std::max(length, 0)), here, static_cast<std::size_t>(kl)) == 0;
    }
    w->found = found ? 1 : 0;
}

// ---- movement in the active order ----

namespace {

// One SKIP of a walk (direction +1 forward, -1 backward). A walk meets each entry once:
// more steps than the file's pages can hold entries mean a damaged tree that leads the walk
// round (error 43), whether the steps go from entry to entry or from records the tree does
// not find to the entry after them. A step from another record than the last step reached
// (after a GOTO, or the other way) begins a new walk.
//
// In a shared index other programs may change the tree between two steps and move records
// ahead of the walk, so that it meets them again and runs longer than any count. There a
// step from a record's own entry is not counted but must land beyond that entry, as it
// always does in a whole tree (a tree that leads the walk round from entry to entry lands
// back at some step); only the steps from records the tree does not find are counted.
void count_walk_step(WorkArea* w, IndexOrder* o, int direction, SearchResult placed) {
    if (w->recno * direction != o->walk_at) o->walk_steps = 0;
    if (placed == SearchResult::found && network_shared(w)) return;
    if (++o->walk_steps > static_cast<std::uint64_t>(o->header.next_free) * o->header.keys_per_page + 1)
        rt_error(ERR_INDEX_OVERFLOW);
}

// The entry of the current record a step of a walk over a shared index starts from.
struct StepStart {
    bool on_entry = false;
    std::uint8_t key[kVtxKeyMax];
    std::uint32_t record = 0;
};
void step_start(WorkArea* w, IndexOrder* o, SearchResult placed, StepStart& from) {
    if (placed != SearchResult::found || !network_shared(w)) return;
    from.on_entry = tree_position_key(o, from.key);
    from.record = static_cast<std::uint32_t>(w->recno);
}

// Error 43 when a step from an entry (see step_start) reached an entry (record r; 0 is the
// end) that is not beyond that one in the step's direction.
void step_landed(IndexOrder* o, const StepStart& from, std::uint32_t r, int direction) {
    if (from.on_entry && r != 0 && tree_position_compare(o, from.key, from.record) * direction >= 0)
        rt_error(ERR_INDEX_OVERFLOW);
}

// The first (direction +1) or last (-1) key of the active order, skipping hidden records
// away from that end; end of file (with BOF) for an empty order.
void order_go_end(int a, int direction) {
    WorkArea* w = area_in_use(a);
    IndexOrder* o = active(w);
    memo_put_back(w);
    if (o->refused == kRefusedUnpositioned) {
        o->refused = kRefused;
        rec_go_record(1, a);
        return;
    }
    const bool fresh = o->fresh;
    std::uint32_t r;
    {
        IndexAccess access(w, o, true);
        if (!access.held) {
            rec_go_record(1, a);
            return;
        }
        r = direction > 0 ? tree_first(o) : tree_last(o);
    }
    o->walk_steps = 0;
    if (r == 0) {
        rec_go_eof(a);
        w->bof = 1;
        return;
    }
    // The open's own positioning never stops at an entry beyond the table (an index left
    // behind a ZAP, or by a program killed while it appended): REINDEX must be able to
    // follow. Any later use of that entry is error 47.
    if (fresh && r > record_count_of(w)) {
        if (network_shared(w)) header_refresh(w);
        if (r > record_count_of(w)) {
            rec_go_record(1, a);
            return;
        }
    }
    rec_go_record(record_in_table(w, o, r), a);
    if (rec_skip_hidden(a, direction)) rec_go_eof(a);
}

}  // namespace

void order_go_top(int a) { order_go_end(a, +1); }

void order_go_bottom(int a) { order_go_end(a, -1); }

int order_skip_next(int a) {
    WorkArea* w = area_in_use(a);
    IndexOrder* o = active(w);
    w->bof = 0;
    memo_put_back(w);
    if (w->eof || w->recno < 1) {
        rec_go_eof(a);
        return 1;
    }
    std::uint32_t r;
    {
        IndexAccess access(w, o);
        const SearchResult placed = place_on_record(w, o);
        count_walk_step(w, o, +1, placed);
        StepStart from;
        step_start(w, o, placed, from);
        // A record without an entry: the entry after it, or the end when there is none.
        if (placed == SearchResult::found) r = tree_next(o);
        else r = placed == SearchResult::next ? tree_position_record(o) : 0;
        step_landed(o, from, r, +1);
    }
    if (r == 0) {
        o->walk_at = 0;
        rec_go_eof(a);
        return 1;
    }
    rec_go_record(record_in_table(w, o, r), a);
    o->walk_at = w->recno;
    return 0;
}

int order_skip_prev(int a) {
    WorkArea* w = area_in_use(a);
    IndexOrder* o = active(w);
    std::uint32_t r;
    {
        IndexAccess access(w, o);
        const SearchResult placed = place_on_record(w, o);
        count_walk_step(w, o, -1, placed);
        StepStart from;
        step_start(w, o, placed, from);
        // A record without an entry whose key is beyond every entry: the last entry.
        r = placed == SearchResult::none ? tree_position_record(o) : tree_prev(o);
        step_landed(o, from, r, -1);
    }
    if (r == 0) {
        o->walk_at = 0;
        w->bof = 1;
        return 1;
    }
    rec_go_record(record_in_table(w, o, r), a);
    o->walk_at = -w->recno;
    return 0;
}

// ---- record changes ----

bool orders_accept_blank(WorkArea* w) {
    if (!w->indexes_present) return true;
    for (int i = 0; i < kMaxOrders; ++i) {
        IndexOrder* o = order_of(w, i);
        if (!o || !o->header.unique) continue;
        std::uint8_t* saved = w->current;
        w->current = w->blank;
        repoint_fields(w);
        std::uint8_t key[kVtxKeyMax];
        struct Back {
            WorkArea* w;
            std::uint8_t* current;
            ~Back() {
                w->current = current;
                repoint_fields(w);
            }
        } back{w, saved};
        order_key_value(w, o, key);
        IndexAccess access(w, o);
        if (key_exists(o, key)) {
            w->unique_violation = static_cast<std::uint8_t>(i + 1);
            return false;
        }
    }
    return true;
}

void orders_add_record(WorkArea* w) {
    if (!w->indexes_present) return;
    for (int i = 0; i < kMaxOrders; ++i) {
        IndexOrder* o = order_of(w, i);
        if (!o || !order_for_holds(w, o)) continue;
        std::uint8_t key[kVtxKeyMax];
        order_key_value(w, o, key);
        IndexAccess access(w, o);
        if (o->header.changing) o->batch_others = 1;
        tree_insert(o, key, static_cast<std::uint32_t>(w->recno));
    }
}

void orders_give_up(WorkArea* w) {
    for (int i = 0; i < kMaxOrders; ++i) {
        IndexOrder* o = order_of(w, i);
        if (!o || o->refused || !o->header.changing) continue;
        cache_drop_unwritten(o);
        tree_clear_position(o);
        if (o->batch_written || o->batch_others) {
            o->refused = kRefused;  // the mark stays in the file
            continue;
        }
        // Nothing of the batch is in the file: the file is the index as it was before.
        read_header(o);
        order_write_header(o);
    }
}

void vtx_replace_frame(int a, void (*update)(void*), void* context) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(a);
    if (w->eof || w->current == w->blank) raise_area_error(ERR_FIELD_UNAVAILABLE, w);
    if (record_lock_missing(w)) raise_area_error(ERR_RECORD_LOCK_REQUIRED, w);
    const std::uint32_t rl = record_length(w);
    if (rl > kRecordMax) raise_area_error(ERR_RECORD_TOO_BIG, w);
    const std::uint8_t was_dirty = w->dirty;
    // The record as it was, on the stack when it is short (a change a record needs no
    // allocation), else on the heap.
    constexpr std::uint32_t kShortRecord = 512;
    std::uint8_t short_image[kShortRecord];
    std::vector<std::uint8_t> long_image;
    std::uint8_t* old_image = short_image;
    if (rl > kShortRecord) {
        long_image.resize(rl);
        old_image = long_image.data();
    }
    std::memcpy(old_image, w->current, rl);
    // A write that fails meanwhile (a memo text, an index page) undoes the change.
    change_begin(w, old_image, was_dirty);
    struct End {
        ~End() { change_end(); }
    } end;
    w->dirty = 1;
    if (!w->indexes_present || orders_open(w) == 0) {
        // Without an order no key can be duplicated: a violation reported for an earlier
        // replace must not stick to this one.
        w->unique_violation = 0;
        update(context);
        return;
    }
    std::uint8_t saved[kMaxOrders][kVtxKeyMax];
    bool any_unique = false;
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) {
            order_key_value(w, o, saved[i]);
            any_unique = any_unique || o->header.unique;
        }
    update(context);
    change_in_indexes();
    maintenance_take(w);
    struct Release {
        WorkArea* w;
        ~Release() { maintenance_release(w); }
    } release{w};
    std::uint8_t fresh[kMaxOrders][kVtxKeyMax];
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) order_key_value(w, o, fresh[i]);
    w->unique_violation = 0;
    if (any_unique) {
        for (int i = 0; i < kMaxOrders && !w->unique_violation; ++i) {
            IndexOrder* o = order_of(w, i);
            if (!o || !o->header.unique || same_key(saved[i], fresh[i], o->header.key_length)) continue;
            IndexAccess access(w, o);
            if (key_exists(o, fresh[i])) w->unique_violation = static_cast<std::uint8_t>(i + 1);
        }
        if (w->unique_violation) {
            std::memcpy(w->current, old_image, rl);
            w->dirty = was_dirty;
            return;
        }
    }
    const std::vector<std::uint8_t> new_image(w->current, w->current + rl);
    const std::uint32_t recno = static_cast<std::uint32_t>(w->recno);
    const bool appended = w->recno == appended_in_flight(w);
    OrdersHeld held{w};
    for (int i = 0; i < kMaxOrders; ++i) {
        IndexOrder* o = order_of(w, i);
        if (!o || (same_key(saved[i], fresh[i], o->header.key_length) && o->for_cond < 0)) continue;
        IndexAccess access(w, o);
        held.hold(o);
        if (!appended) o->batch_others = 1;
        std::memcpy(w->current, old_image, rl);
        const bool was_in = order_for_holds(w, o);
        std::memcpy(w->current, new_image.data(), rl);
        if (was_in && tree_search(o, saved[i], recno) == SearchResult::found) tree_delete(o);
        if (order_for_holds(w, o)) tree_insert(o, fresh[i], recno);
        if (i + 1 == w->active_order) tree_search(o, fresh[i], recno);
    }
    if (network_shared(w)) dbf_flush_table(a);
}

OrdersHeld::~OrdersHeld() {
    for (int i = count; i-- > 0;) order_unlock(w, held[i]);
}

void OrdersHeld::hold(IndexOrder* o) {
    if (!network_shared(w)) return;
    if (!order_lock(w, o)) raise_order_error(ERR_OLD_INDEX, o);
    held[count++] = o;
}

void OrdersHeld::hold_all() {
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) hold(o);
}

// ---- texts ----

const char* vtx_order_key(int a, int order_index) {
    static std::string text;
    WorkArea* w = area_at(a);
    IndexOrder* o = w ? order_of(w, order_index) : nullptr;
    text = o ? text_of(o->key) : std::string();
    return text.c_str();
}

const char* vtx_order_for(int a, int order_index) {
    static std::string text;
    WorkArea* w = area_at(a);
    IndexOrder* o = w ? order_of(w, order_index) : nullptr;
    text = o && o->for_cond >= 0 ? text_of(o->for_cond) : std::string();
    return text.c_str();
}

const char* vtx_order_tag(int a, int order_index) {
    WorkArea* w = area_at(a);
    IndexOrder* o = w ? order_of(w, order_index) : nullptr;
    return o ? o->tag : "";
}

const char* vtx_order_file(int a, int order_index) {
    WorkArea* w = area_at(a);
    IndexOrder* o = w ? order_of(w, order_index) : nullptr;
    return o ? o->file_name : "";
}

// ---- emptying (shared with the builder) ----

void empty_order(IndexOrder* o, bool building) {
    // The signature follows the key's type. The file is rewritten in place; what its pages
    // held is of no use any more.
    bool number = false;
    if (WorkArea* w = area_at(o->area)) key_length_for(w, o, &number);
    cache_drop_unwritten(o);
    o->header.next_free = 1;
    o->header.root = 0;
    o->header.key_form = kVtxKeyForm;
    o->header.signature = signature_for(number);
    o->refused = 0;
    o->fresh = 0;
    if (!write_fresh_file(o, o->handle, building)) raise_order_error(ERR_WRITE, o);
    o->header_changed = 0;
    o->last_written = 0;
    tree_clear_position(o);
}

void vtx_empty_indexes(int a) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(a);
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) {
            IndexWork work(o);
            empty_order(o, false);
        }
}

// Every order is emptied and rebuilt with no order active (an order not yet rebuilt has no
// entry for the current record); then the active order is set back and put on the record.
void vtx_reindex(int a) {
    WorkArea* w = area_in_use(a);
    build_refuse_nested(-1);
    const std::uint8_t active_order = w->active_order;
    struct Restore {
        WorkArea* w;
        std::uint8_t active;
        ~Restore() { w->active_order = active; }
    } restore{w, active_order};
    w->active_order = 0;
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) {
            IndexWork work(o);
            empty_order(o, true);
        }
    for (int i = 0; i < kMaxOrders; ++i)
        if (IndexOrder* o = order_of(w, i)) {
            build_order(w, o, o->header.unique);
            order_write_header(o);
        }
    w->active_order = active_order;
    if (active_order && !w->eof) vtx_sync_order(a, active_order - 1);
}

}  // namespace vok
