// The commands that move through a table and change its records: GOTO, SKIP, APPEND BLANK,
// COMMIT, REPLACE (with and without scope, and the single field assignment), DELETE and
// RECALL. Each resolves its area, checks that a
// table is open there and calls the area's driver operations.
#include <cstdint>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/navigation.h"
#include "runtime/db/record_commands.h"
#include "runtime/db/relations.h"
#include "runtime/db/scope_walker.h"

namespace vok {

namespace {

int command_area(const std::uint8_t* alias_op) {
    init_work_areas();
    return alias_to_area(alias_op);
}

const DriverTable& table_of(int a) { return *area_in_use(a)->table; }

// The field/value pairs of a REPLACE, their value units registered for the command's time.
// A fixed table: the pairs come in the routine's words, of which there are at most
// kGateMaxWords (a descriptor that claims more is held to that).
struct ReplaceList {
    static constexpr std::size_t kMaxPairs = kGateMaxWords / 2;
    FieldTarget fields[kMaxPairs];
    const std::uint8_t* refs[kMaxPairs];   // the field reference operands
    int values[kMaxPairs];
    std::size_t count = 0;
    ReplaceList() = default;
    ReplaceList(const ReplaceList&) = delete;
    ReplaceList& operator=(const ReplaceList&) = delete;
    ~ReplaceList() {
        for (std::size_t i = 0; i < count; ++i) free_unit(values[i]);
    }
    // Pairs of field reference and value unit from args[first] on.
    void take(const VWord* args, unsigned first, unsigned pairs) {
        const unsigned room = static_cast<unsigned>(kGateMaxWords) > first ? (kGateMaxWords - first) / 2 : 0;
        if (pairs > room) pairs = room;
        for (unsigned i = 0; i < pairs; ++i) {
            const std::uint8_t* ref = arg_op(args[first + 2 * i]);
            const FieldTarget f = field_target(ref);
            if (!f.name) rt_error(ERR_ARG_TYPE, ref);
            const int h = register_unit(args[first + 1 + 2 * i]);
            if (h < 0) rt_error(ERR_BLOCK_OVERFLOW);
            values[count] = h;
            refs[count] = ref;
            fields[count++] = f;
        }
    }
};

// One run of pairs of the same area: one replace frame in which each value is evaluated and
// put into its field.
struct ReplaceRun {
    const ReplaceList* list;
    std::size_t from, to;
    int area;
};

// Where REPLACE found the field a reference of its code names, so that a REPLACE run again (in
// a loop, once a record) puts its values by field, with no search by name. What was found
// holds for the same reference (by symbol row) in the same area while the area keeps the
// table it had, no table has been opened since and no name has left the symbol table.
struct FieldSpot {
    const std::uint8_t* ref = nullptr;
    std::uint32_t row = 0;
    int area = -1;
    const WorkArea* w = nullptr;
    const AreaField* fields = nullptr;
    std::int32_t field_count = 0;
    std::uint64_t opens = 0, names = 0;
    AreaField* field = nullptr;
};
// The file's state: the spots, one for each reference address that names it.
struct RecordCommandsLocal {
    static constexpr std::size_t kSpots = 32;
    FieldSpot spots[kSpots];
};
RecordCommandsLocal g;

// The field of the built-in driver's area w that the pair names, or nullptr when it has none.
AreaField* pair_field(const std::uint8_t* ref, const FieldTarget& target, WorkArea* w) {
    // A name text or a reference computed at run time is looked up every time.
    if (ref[0] != OK_NAME && ref[0] != OK_ALIASED) return find_field(w, target.name);
    FieldSpot& s = g.spots[(reinterpret_cast<std::uintptr_t>(ref) >> 2) % RecordCommandsLocal::kSpots];
    const std::uint32_t row = rd32(ref + 1);
    if (s.ref == ref && s.row == row && s.area == target.area && s.w == w && s.fields == w->fields &&
        s.field_count == w->field_count && s.opens == areas.opens && s.names == sym_generation())
        return s.field;
    AreaField* f = find_field(w, target.name);
    if (f) s = {ref, row, target.area, w, w->fields, w->field_count, areas.opens, sym_generation(), f};
    return f;
}

void run_replacements(void* context) {
    auto* run = static_cast<ReplaceRun*>(context);
    const DriverTable& t = table_of(run->area);
    for (std::size_t i = run->from; i < run->to; ++i) {
        const auto* value = reinterpret_cast<const std::uint8_t*>(cb_eval(run->list->values[i]));
        const FieldTarget& target = run->list->fields[i];
        // The built-in driver's put_field, with the field found by the pair: the area is
        // looked at again, as put_field looks at it (the value may have closed it).
        AreaField* f = nullptr;
        WorkArea* w = nullptr;
        if (&t == &builtin_driver) {
            w = area_in_use(run->area);
            f = pair_field(run->list->refs[i], target, w);
        }
        if (f) field_put_at(w, *f, value);
        else t.put_field(run->area, target.name, value);
        pop_kxrpn();
    }
}

// Every pair of the list on the current record of its area, in runs of the same area.
void apply_replacements(void* context) {
    const auto* list = static_cast<const ReplaceList*>(context);
    for (std::size_t i = 0; i < list->count;) {
        ReplaceRun run{list, i, i, list->fields[i].area};
        while (run.to < list->count && list->fields[run.to].area == run.area) ++run.to;
        WorkArea* w = area_in_use(run.area);
        if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
        w->table->replace_frame(run.area, run_replacements, &run);
        i = run.to;
    }
}

// DELETE and RECALL: scope, count, alias, FOR, WHILE.
struct MarkJob {
    int area;
    bool deleting;
};

void mark_record(void* context) {
    auto* job = static_cast<MarkJob*>(context);
    const DriverTable& t = table_of(job->area);
    if (job->deleting) t.delete_record(job->area);
    else t.recall_record(job->area);
}

void mark_command(const VWord* args, bool deleting) {
    init_work_areas();
    const std::uint8_t* alias_op = arg_op(args[2]);
    const int a = resolve_alias(alias_op);
    if (a >= kWorkAreas) rt_error(a == kNoArea ? ERR_NO_TABLE : ERR_BAD_ALIAS, alias_op);
    WorkArea* w = area_in_use(a);
    const int while_block = register_unit(args[4]);
    const int for_block = register_unit(args[3]);
    const int saved = areas.current_area;
    areas.current_area = a;
    struct Release {
        int w, f, area;
        ~Release() {
            free_unit(w);
            free_unit(f);
            areas.current_area = area;
        }
    } release{while_block, for_block, saved};
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    if (record_lock_missing(w)) raise_area_error(ERR_RECORD_LOCK_REQUIRED, w);
    MarkJob job{a, deleting};
    walk_scope(mark_record, &job, arg_op(args[0]), arg_op(args[1]), while_block, for_block);
}

}  // namespace

// GOTO n / GO TOP / GO BOTTOM [IN alias].
void rtn_CMD_GOTO(const VWord* args) {
    const int a = command_area(arg_op(args[1]));
    const DriverTable& t = table_of(a);
    const std::uint8_t* target = arg_op(args[0]);
    if (target[0] == OK_TEXTZ || target[0] == OK_TEXTC) {
        TextArg s = arg_text(target);
        const char c = s.length > 0 ? cp_upper(static_cast<char>(s.data[0])) : '\0';
        if (c == 'T') t.go_top(a);
        else if (c == 'B') t.go_bottom(a);
        else rt_error(ERR_PARAM_TYPE, target);
        return;
    }
    const std::int64_t n = number_operand(target);
    t.go_record(n > INT32_MAX ? INT32_MAX : n < 0 ? 0 : static_cast<std::int32_t>(n), a);
    resync_order(a);
    sync_relations(a);
}

// SKIP [n] [IN alias].
void rtn_CMD_SKIP(const VWord* args) {
    std::int64_t n = 1;
    if (lib_argc(args) >= 1) {
        if (argdesc_is_immediate(args[0], 1)) {
            n = static_cast<std::int32_t>(args[1]);
        } else {
            const std::uint8_t* op = arg_op(args[1]);
            if (op[0] == OK_TEXTZ || op[0] == OK_TEXTC) {
                if (arg_text(op).length != 0) rt_error(ERR_PARAM_TYPE, op);
            } else if (op[0] != OK_NIL) {
                n = number_operand(op);
            }
        }
    }
    // A count beyond every table (-1e308 reads as the least 64-bit number, whose negation
    // does not exist) is held to the largest magnitude: the walk stops at the end anyway.
    if (n < -INT64_MAX) n = -INT64_MAX;
    static const std::uint8_t kNil[1] = {OK_NIL};
    const int a = command_area(lib_argc(args) >= 2 ? arg_op(args[2]) : kNil);
    const DriverTable& t = table_of(a);
    if (n == 0) {
        t.flush_table(a);
        return;
    }
    for (std::int64_t i = 0; i < (n > 0 ? n : -n); ++i) {
        WorkArea* w = area_in_use(a);
        if (n > 0) {
            if (t.is_eof(w) || t.skip_next(a) || t.skip_hidden(a, +1)) return;
        } else {
            if (t.is_bof(w) || t.skip_prev(a) || t.skip_hidden(a, -1)) return;
        }
    }
}

// APPEND BLANK [IN alias].
void rtn_CMD_APPBLNK(const VWord* args) {
    const int a = command_area(arg_op(args[0]));
    WorkArea* w = area_in_use(a);
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    w->table->append_blank(a);
}

// COMMIT [alias]: an empty alias flushes every open area.
void rtn_CMD_COMMIT(const VWord* args) {
    init_work_areas();
    const std::uint8_t* op = arg_op(args[0]);
    if (op[0] == OK_NIL || ((op[0] == OK_TEXTZ || op[0] == OK_TEXTC) && arg_text(op).length == 0)) {
        for (int a = 0; a < kWorkAreas; ++a)
            if (WorkArea* w = area_at(a)) w->table->flush_table(a);
        return;
    }
    const int a = alias_to_area(op);
    table_of(a).flush_table(a);
}

// REPLACE f1 WITH e1 [, ...]: ArgDesc, then the pairs; runs of one area, each run one
// replace frame.
void rtn_CMD_REPL_S(const VWord* args) {
    init_work_areas();
    ReplaceList list;
    list.take(args, 1, lib_argc(args) / 2);
    apply_replacements(&list);
}

// REPLACE ... with a scope, WHILE or FOR: ArgDesc, scope, count, WHILE, FOR, then the pairs.
// The walk runs over the area of the first field, which is current for it.
void rtn_CMD_REPL_X(const VWord* args) {
    init_work_areas();
    const unsigned argc = lib_argc(args);
    ReplaceList list;
    list.take(args, 5, argc > 4 ? (argc - 4) / 2 : 0);
    CommandUnits conditions;
    const int while_block = conditions.add(args[3]);
    const int for_block = conditions.add(args[4]);
    if (list.count == 0) return;
    const int a = list.fields[0].area;
    area_in_use(a);
    std::uint8_t room[9];
    const std::uint8_t* count = count_arg(args, 2, room);
    CurrentAreaKept kept;
    areas.current_area = a;
    walk_scope(apply_replacements, &list, arg_op(args[1]), count, while_block, for_block);
}

// One field assignment: field reference, value.
void replace_field_ref(const std::uint8_t* field_op, const std::uint8_t* value_op) {
    init_work_areas();
    const FieldTarget f = field_target(field_op);
    if (!f.name) rt_error(ERR_ARG_TYPE, field_op);
    replace_field(f.area, f.name, value_op);
}

void rtn_KLR_REPLACE(const VWord* args) { replace_field_ref(arg_op(args[0]), arg_op(args[1])); }

void sync_changed_record(int a) {
    WorkArea* w = area_in_use(a);
    if (w->table->get_order(w) == 0) return;
    resync_order(a);
    sync_relations(a);
}

// After GET/READ, BROWSE, APPEND BLANK or UPDATE changed the current record of the current area.
void rtn_KLR_SYNCKNX(const VWord*) {
    init_work_areas();
    if (area_at(areas.current_area)) sync_changed_record(areas.current_area);
}

void rtn_CMD_DELETE(const VWord* args) { mark_command(args, true); }
void rtn_CMD_RECALL(const VWord* args) { mark_command(args, false); }

}  // namespace vok
