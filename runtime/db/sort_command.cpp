// SORT: the runtime's half. The command keeps its scope and conditions, hands the key
// fields to the companion procedure KLR_SORT in three arrays and lets it sort and write
// the new table; KLR_SORT calls back KLR_SORT_REG, which walks the kept scope over the
// current area and calls the companion's KLR_SORT_PROC once for each record.
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/arrays.h"
#include "runtime/core/companion.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/scope_walker.h"

namespace vok {

namespace {

// The scope of the SORT that runs; none outside one.
struct SortScope {
    bool active = false;
    const std::uint8_t* scope = nullptr;
    const std::uint8_t* count = nullptr;
    int while_block = -1, for_block = -1;
    const std::uint8_t* file = nullptr;   // the command's TO file and IN alias operands
    const std::uint8_t* alias = nullptr;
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

void sort_record(void*) { companion_call("KLR_SORT_PROC", nullptr); }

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
    g.while_block = units.add(args[1]);
    g.for_block = units.add(args[2]);
    std::uint8_t count_room[9];
    g.count = count_arg(args, 4, count_room);
    g.scope = arg_op(args[3]);
    // No scope clause sorts every record (with a WHILE the walk starts at the current one).
    if (scope_code(g.scope) == 0 && g.while_block < 0) g.scope = kScopeAll;
    g.file = arg_op(args[5]);
    g.alias = arg_op(args[6]);
    g.active = true;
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
        names.put_text(i, f->name);
        descending.put_logical(i, logical_arg(args, 8 + 3 * i));
        caseless.put_logical(i, logical_arg(args, 9 + 3 * i));
    }
    VWord list[6];
    list[0] = 5;
    list[1] = args[5];
    list[2] = reinterpret_cast<VWord>(names.ref);
    list[3] = reinterpret_cast<VWord>(descending.ref);
    list[4] = reinterpret_cast<VWord>(caseless.ref);
    list[5] = args[6];
    CurrentAreaKept kept_area;
    companion_call("KLR_SORT", list);
}

// KLR_SORT_REG(): the records of the running SORT's scope, each made current in turn for
// KLR_SORT_PROC; nothing outside a SORT. Returns .F..
void rtn_KLR_SORT_REG(const VWord*) {
    init_work_areas();
    if (g.active && area_at(areas.current_area)) {
        SortScope s = g;
        g.active = false;   // a SORT's walk is not walked again from inside it
        struct Back {
            SortScope s;
            ~Back() { g = s; }
        } back{s};
        walk_scope(sort_record, nullptr, s.scope, s.count, s.while_block, s.for_block);
    }
    pshfalse_kxrpn();
}

// KLR_SORT_OPEN(): the new table of the running SORT, made with the structure of the area
// being sorted and opened exclusively under the alias KLRSORTED in the lowest free area,
// which becomes current. It is opened through the driver that opened the sorted area, so
// that an outside driver's table is sorted into a table of the same driver. Error 11 when
// the driver opens nothing; outside a SORT nothing happens. Returns .F..
void rtn_KLR_SORT_OPEN(const VWord*) {
    init_work_areas();
    if (g.active) {
        WorkArea* w = area_in_use(alias_to_area(g.alias));
        w->table->copy_structure(0, g.alias, g.file, nullptr);
        const TextArg name = arg_text(g.file);
        const std::string file(reinterpret_cast<const char*>(name.data), static_cast<std::size_t>(name.length));
        const int a = open_in_free_area(w, file, "KLRSORTED", 1);
        if (a < 0) rt_error(ERR_TABLE_OPEN, g.file);
        areas.current_area = a;
    }
    pshfalse_kxrpn();
}

}  // namespace vok
