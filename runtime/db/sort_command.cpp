// SORT: the runtime's half. The command keeps its scope, conditions and keys, hands the
// key fields to the companion procedure KLR_SORT in three arrays and lets it write the new
// table; KLR_SORT opens that table (KLR_SORT_OPEN) and calls back KLR_SORT_REG, which
// walks the kept scope over the current area, sorts the records it meets by their keys
// through the index builder's sort (in memory while they fit, else through work files, so
// a table of any size sorts), and then makes each record current in key order and calls
// the companion's KLR_SORT_PROC for it, which copies it into the new table.
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/companion.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/vtx_sort.h"
#include "runtime/db/navigation.h"
#include "runtime/db/scope_walker.h"

namespace vok {

namespace {

// How a key field's value is written into a sort item, so that comparing the items' bytes
// orders the records as comparing the values does: a text by its bytes (upper-cased under
// /C, a shorter text filled with NUL bytes, so "ab" comes before "ab "), a number as the
// bytes of its double with the sign turned into order, a date as its YYYYMMDD digits (a
// blank date as "00000000"), a logical as 0 or 1. A /D key has its bytes inverted.
enum class KeyForm : std::uint8_t { Text, Number, Date, Logical };

// A memo key decides the order by its first bytes only.
constexpr std::uint32_t kMemoKeyBytes = 256;

struct SortKey {
    std::string field;
    KeyForm form;
    std::uint32_t width;   // bytes in the item
    bool descending, caseless;
};

// The scope of the SORT that runs; none outside one.
struct SortScope {
    KeptScope walk;
    const std::uint8_t* file = nullptr;   // the command's TO file and IN alias operands
    const std::uint8_t* alias = nullptr;
    MadeTable* made = nullptr;            // the new table
    std::vector<SortKey> keys;
};

SortScope g;

const std::uint8_t kScopeAll[] = {OK_TEXTZ, 'A', 0};

// The kept scope of an outer SORT comes back when this one ends, however it ends.
struct SortScopeKept {
    SortScope saved = g;
    ~SortScopeKept() { g = saved; }
};

// One of the three arrays handed to KLR_SORT, under a name no source text can spell
// (the byte 1 behind it); released when the command ends.
struct SortArray {
    std::uint8_t ref[5];
    SortArray(const char* name, std::uint32_t n) {
        char full[16];
        const std::size_t len = std::strlen(name);
        std::memcpy(full, name, len);
        full[len] = '\x01';
        ref[0] = OK_NAME;
        wr32(ref + 1, sym_intern_n(reinterpret_cast<const std::uint8_t*>(full), len + 1));
        arr_dim1(ref, n - 1);
    }
    ~SortArray() { var_release(ref); }
    void put_logical(std::uint32_t i, bool v) {
        const std::uint8_t op[2] = {OK_LOGICAL, static_cast<std::uint8_t>(v ? 1 : 0)};
        arr_store(ref, i, op);
    }
    void put_text(std::uint32_t i, const char* text) {
        std::uint8_t op[kFieldNameRoom + 2] = {OK_TEXTZ};
        std::strncpy(reinterpret_cast<char*>(op + 1), text, kFieldNameRoom);
        arr_store(ref, i, op);
    }
};

SortKey key_of(const AreaField& f, bool descending, bool caseless) {
    SortKey k{f.name, KeyForm::Text, f.length, descending, caseless};
    switch (f.type) {
    case 'N': case 'F': k.form = KeyForm::Number; k.width = 8; break;
    case 'D': k.form = KeyForm::Date; k.width = 8; break;
    case 'L': k.form = KeyForm::Logical; k.width = 1; break;
    case 'M': k.width = kMemoKeyBytes; break;
    default: break;
    }
    return k;
}

// A double's bytes, high first, in an order that byte comparison keeps: the sign bit
// flipped for positive numbers, every bit for negative ones (zero of either sign alike).
void put_number(std::uint8_t* out, double d) {
    if (d == 0) d = 0;
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    bits = (bits >> 63) ? ~bits : bits | (std::uint64_t{1} << 63);
    for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(bits >> (56 - 8 * i));
}

// The key of the current record of area a into out (key.width bytes); error 4 with the
// field's name when its value is not of the field's kind.
void put_key(const SortKey& key, int a, std::uint8_t* out) {
    if (!read_field_value(key.field.c_str(), a)) raise_text_error(ERR_FIELD_NOT_FOUND, key.field.c_str());
    const ValueAcc& v = operand_state.value_acc;
    std::memset(out, 0, key.width);
    switch (key.form) {
    case KeyForm::Text: {
        if (v.kind != OK_TEXTZ && v.kind != OK_BINARY && v.kind != OK_NULL) raise_text_error(ERR_PARAM_TYPE, key.field.c_str());
        const std::uint32_t n = v.length > 0 ? std::min<std::uint32_t>(static_cast<std::uint32_t>(v.length), key.width) : 0;
        for (std::uint32_t i = 0; i < n; ++i) out[i] = key.caseless ? cp_upper(v.data[i]) : v.data[i];
        break;
    }
    case KeyForm::Number:
        if (v.kind != OK_INT8 && v.kind != OK_INT16 && v.kind != OK_DOUBLE) raise_text_error(ERR_PARAM_TYPE, key.field.c_str());
        put_number(out, acc_number());
        break;
    case KeyForm::Date:
        if (v.kind != OK_DATE) raise_text_error(ERR_PARAM_TYPE, key.field.c_str());
        std::memcpy(out, v.data[0] == ' ' ? reinterpret_cast<const std::uint8_t*>("00000000") : v.data, 8);
        break;
    case KeyForm::Logical:
        if (v.kind != OK_LOGICAL) raise_text_error(ERR_PARAM_TYPE, key.field.c_str());
        out[0] = v.data[0] ? 1 : 0;
        break;
    }
    if (key.descending)
        for (std::uint32_t i = 0; i < key.width; ++i) out[i] = static_cast<std::uint8_t>(~out[i]);
}

// A sort item: the keys, then the record's place in the walk (high byte first, so records
// of equal keys keep the order they were walked in), then its record number.
struct SortWalk {
    const SortScope* s;
    ItemSort* sort;
    std::vector<std::uint8_t> item;
    std::size_t keys_width;
    std::uint32_t walked = 0;
};

void note_record(void* context) {
    auto* walk = static_cast<SortWalk*>(context);
    const int a = areas.current_area;
    WorkArea* w = area_in_use(a);
    if (w->table->is_eof(w)) return;   // the blank record at end of file is no record
    std::uint8_t* p = walk->item.data();
    for (const SortKey& key : walk->s->keys) {
        put_key(key, a, p);
        p += key.width;
    }
    const std::uint32_t n = walk->walked++;
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    wr32(p + 4, static_cast<std::uint32_t>(w->table->record_number(w)));
    walk->sort->add(walk->item.data());
}

// The records of the scope over the current area, sorted, each made current in turn for
// KLR_SORT_PROC.
void sort_records(SortScope& s) {
    const int a = areas.current_area;
    KeptScopeBusy busy(s.walk);
    std::size_t keys_width = 0;
    for (const SortKey& key : s.keys) keys_width += key.width;
    const std::size_t item = keys_width + 8;
    // Room for the records the table holds now; records added meanwhile still sort (in runs).
    const std::int32_t count = area_in_use(a)->table->record_count(a);
    SortMemory memory;
    if (!memory.take(item, static_cast<std::size_t>(count > 0 ? count : 0) + 1)) rt_error(ERR_NO_MEMORY, s.file);
    ItemSort sort(item, static_cast<std::uint8_t*>(memory.block), memory.heap_items, memory.buffer_items);
    SortWalk walk{&s, &sort, std::vector<std::uint8_t>(item), keys_width};
    walk_scope(note_record, &walk, s.walk.scope, s.walk.count, s.walk.while_block, s.walk.for_block);
    sort.finish([&](const std::uint8_t* x) {
        areas.current_area = a;
        goto_area_record(a, static_cast<std::int32_t>(rd32(x + keys_width + 4)));
        resync_order(a);
        companion_call("KLR_SORT_PROC", nullptr);
    });
    areas.current_area = a;
}

}  // namespace

// SORT TO file [ON field [/A] [/D] [/C], ...] [scope] [WHILE] [FOR] [IN alias]: WHILE,
// FOR, scope, count, file, alias, then for each key its field reference, the /D and the
// /C switch. KLR_SORT gets the file, the arrays of the key names, of the /D switches and
// of the /C switches (one element with an empty name when no key is given) and the alias.
void rtn_CMD_SORT(const VWord* args) {
    init_work_areas();
    const unsigned keys = (lib_argc(args) - 6) / 3;
    CommandUnits units;
    SortScopeKept kept_scope;
    KeptScope& walk = g.walk;
    walk.while_block = units.add(args[1]);
    walk.for_block = units.add(args[2]);
    std::uint8_t count_room[9];
    walk.count = count_arg(args, 4, count_room);
    walk.scope = arg_op(args[3]);
    // No scope clause sorts every record (with a WHILE the walk starts at the current one).
    if (scope_code(walk.scope) == 0 && walk.while_block < 0) walk.scope = kScopeAll;
    walk.active = true;
    g.file = arg_op(args[5]);
    g.alias = arg_op(args[6]);
    g.keys.clear();
    const std::uint32_t n = keys > 0 ? keys : 1;
    SortArray names("FNAME", n), descending("FORDER", n), caseless("FCASE", n);
    if (keys == 0) {
        names.put_text(0, "");
        descending.put_logical(0, false);
        caseless.put_logical(0, false);
    }
    WorkArea* w = area_in_use(alias_to_area(arg_op(args[6])));
    for (unsigned i = 0; i < keys; ++i) {
        const std::uint8_t* ref = arg_op(args[7 + 3 * i]);
        const FieldTarget t = field_target(ref);
        const AreaField* f = t.name ? find_field(w, t.name) : nullptr;
        if (!f) rt_error(ERR_FIELD_NOT_FOUND, ref);
        const bool down = logical_arg(args, 8 + 3 * i), upper = logical_arg(args, 9 + 3 * i);
        g.keys.push_back(key_of(*f, down, upper));
        names.put_text(i, f->name);
        descending.put_logical(i, down);
        caseless.put_logical(i, upper);
    }
    MadeTable made(w, g.file);
    g.made = &made;
    VWord list[6];
    list[0] = 5;
    list[1] = args[5];
    list[2] = reinterpret_cast<VWord>(names.ref);
    list[3] = reinterpret_cast<VWord>(descending.ref);
    list[4] = reinterpret_cast<VWord>(caseless.ref);
    list[5] = args[6];
    {
        CurrentAreaKept kept_area;
        companion_call("KLR_SORT", list);
    }
    made.place();
}

// KLR_SORT_REG(): the records of the running SORT's scope in the current area, sorted by
// its keys (equal keys in the order they were walked), each made current in turn for
// KLR_SORT_PROC; nothing outside a SORT. Returns .F..
void rtn_KLR_SORT_REG(const VWord*) {
    init_work_areas();
    if (g.walk.active && area_at(areas.current_area)) sort_records(g);
    pshfalse_kxrpn();
}

// KLR_SORT_OPEN(): the new table of the running SORT, made with the structure of the area
// being sorted and opened exclusively, under the alias of the tables a command makes, in
// the lowest free area, which becomes current. It is opened through the driver that opened
// the sorted area, so that an outside driver's table is sorted into a table of the same
// driver. Error 11 when the driver opens nothing; outside a SORT nothing happens. Returns
// .F..
void rtn_KLR_SORT_OPEN(const VWord*) {
    init_work_areas();
    if (g.walk.active) {
        WorkArea* w = area_in_use(alias_to_area(g.alias));
        w->table->copy_structure(0, g.alias, g.made->name_op(), nullptr);
        const int a = open_in_free_area(w, g.made->file, kCommandTableAlias, 1);
        if (a < 0) rt_error(ERR_TABLE_OPEN, g.file);
        g.made->opened(a);
        areas.current_area = a;
    }
    pshfalse_kxrpn();
}

}  // namespace vok
