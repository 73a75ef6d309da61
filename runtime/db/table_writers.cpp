// The scoped commands that write records into other tables: TOTAL (one record per group
// of a key, its numeric fields summed), UPDATE (the records of one table changed from the
// records of another that have the same key) and JOIN (one record for each pair of
// records of two tables that meets a condition).
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_ops.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/navigation.h"
#include "runtime/db/record_commands.h"
#include "runtime/db/scope_walker.h"

namespace vok {

namespace {

constexpr unsigned kUpdatePairsMax = 15;

// Evaluates a registered unit: its value stays on the value stack for the caller to pop.
const std::uint8_t* eval_unit(int h) { return reinterpret_cast<const std::uint8_t*>(cb_eval(h)); }

// ---- TOTAL ----

struct TotalJob {
    int source, target;
    int key;
    std::vector<std::string> totalled;
    std::vector<double> sums;
    std::string previous;
    bool started = false;
};

// The key of the current record as a text without its trailing blanks (at least one
// character kept); error 4 for a key that is not a text.
std::string total_key(int key) {
    const std::uint8_t* v = eval_unit(key);
    // A key that names a field comes as a reference to it, which the error would read as a
    // variable: the error carries no operand.
    if (operand_eval(v, KM_ANY_VALUE) != 0 || (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC))
        rt_error(ERR_PARAM_TYPE);
    std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
    pop_kxrpn();
    std::size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? std::min<std::size_t>(text.size(), 1) : end + 1);
    return text;
}

void total_record(void* context) {
    auto* job = static_cast<TotalJob*>(context);
    WorkArea* source = area_in_use(job->source);
    const std::string key = total_key(job->key);
    const bool exact = set_state.on(SET_EXACT);
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.data());
    const auto* p = reinterpret_cast<const std::uint8_t*>(job->previous.data());
    if (!job->started || text_compare_set(k, static_cast<std::int32_t>(key.size()), p,
                                          static_cast<std::int32_t>(job->previous.size()), exact) != 0) {
        job->started = true;
        job->previous = key;
        WorkArea* target = area_in_use(job->target);
        if (target->table->append_blank(job->target)) return;
        for (int i = 0; i < source->field_count; ++i) copy_field(job->source, job->target, source->fields[i].name);
        job->sums.assign(job->totalled.size(), 0.0);
    }
    for (std::size_t i = 0; i < job->totalled.size(); ++i) {
        const char* name = job->totalled[i].c_str();
        if (!read_field_value(name, job->source)) raise_text_error(ERR_FIELD_NOT_FOUND, name);
        job->sums[i] += acc_number();
        pshf_kxrpn(job->sums[i]);
        replace_field(job->target, name, reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
        pop_kxrpn();
    }
}

// ---- UPDATE ----

// A key value of UPDATE: its class (text, number, date, logical) and its bytes or number.
struct UpdateKey {
    char kind = 0;   // 'C', 'N', 'D', 'L'
    std::string bytes;
    double number = 0;
};

UpdateKey update_key(int key, int area) {
    areas.current_area = area;
    const std::uint8_t* v = eval_unit(key);
    if (operand_eval(v, KM_ANY_VALUE) != 0) rt_error(ERR_PARAM_TYPE);
    UpdateKey k;
    switch (operand_state.value_acc.kind) {
    case OK_TEXTZ: case OK_TEXTC:
        k.kind = 'C';
        k.bytes.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        break;
    case OK_DATE: k.kind = 'D'; k.bytes.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), 8); break;
    case OK_LOGICAL: k.kind = 'L'; k.bytes.assign(1, static_cast<char>(operand_state.value_acc.data[0] != 0)); break;
    case OK_INT8: case OK_INT16: case OK_DOUBLE: k.kind = 'N'; k.number = acc_number(); break;
    default: rt_error(ERR_PARAM_TYPE);
    }
    pop_kxrpn();
    return k;
}

struct UpdateJob {
    int target, source;
    int key;
    std::vector<std::uint8_t*> fields;   // the field references
    std::vector<int> values;
};

// Compares the source's current record with the target's: -1 when the target key is below
// the source key, 0 when they are equal (the replacements are then made), 1 when it is
// above or the source record is deleted (which counts as a key below every target key).
int update_compare(UpdateJob& job) {
    WorkArea* source = area_in_use(job.source);
    if (source->table->is_deleted(job.source)) return 1;
    const UpdateKey t = update_key(job.key, job.target);
    const UpdateKey s = update_key(job.key, job.source);
    areas.current_area = job.target;
    if (t.kind != s.kind) rt_error(ERR_TYPE_CONFLICT);
    int c = 0;
    if (t.kind == 'N') {
        c = t.number < s.number ? -1 : t.number > s.number ? 1 : 0;
    } else {
        for (std::size_t i = 0; i < s.bytes.size() && c == 0; ++i) {
            const int a = i < t.bytes.size() ? static_cast<std::uint8_t>(t.bytes[i]) : -1;
            const int b = static_cast<std::uint8_t>(s.bytes[i]);
            c = a < b ? -1 : a > b ? 1 : 0;
        }
    }
    if (c != 0) return c;
    for (std::size_t i = 0; i < job.fields.size(); ++i) {
        const std::uint8_t* v = eval_unit(job.values[i]);
        replace_field_ref(job.fields[i], v);
        pop_kxrpn();
    }
    sync_changed_record(job.target);
    return 0;
}

struct DeletedShown {
    std::uint8_t saved = set_state.b[SET_DELETED];
    DeletedShown() { set_state.b[SET_DELETED] = 0; }
    ~DeletedShown() { set_state.b[SET_DELETED] = saved; }
};

// ---- JOIN ----

struct JoinField {
    std::string name;
    int area;
};

struct JoinJob {
    int target;
    std::vector<JoinField> fields;
};

void join_record(void* context) {
    auto* job = static_cast<JoinJob*>(context);
    if (area_in_use(job->target)->table->append_blank(job->target)) return;
    for (const JoinField& f : job->fields) copy_field(f.area, job->target, f.name.c_str());
}

}  // namespace

// TOTAL ON key TO file [FIELDS list]: key, WHILE, FOR, source alias, file, scope, count,
// field references.
void rtn_CMD_TOTAL(const VWord* args) {
    init_work_areas();
    const unsigned n = lib_argc(args) - 7;
    CommandUnits units;
    const int key = units.add(args[1]);
    if (key < 0) rt_error(ERR_BLOCK_OVERFLOW);
    const int while_block = units.add(args[2]);
    const int for_block = units.add(args[3]);
    const std::uint8_t* alias_op = arg_op(args[4]);
    const std::uint8_t* file_op = arg_op(args[5]);
    CurrentAreaKept kept;
    const int source = alias_to_area(alias_op);
    areas.current_area = source;
    WorkArea* sw = area_in_use(source);
    TotalJob job{source, -1, key, {}, {}, {}};
    for (unsigned i = 0; i < n; ++i) {
        const FieldTarget t = field_target(arg_op(args[8 + i]));
        if (!t.name || !find_field(sw, t.name)) rt_error(ERR_FIELD_NOT_FOUND, arg_op(args[8 + i]));
        job.totalled.emplace_back(find_field(sw, t.name)->name);
    }
    if (n == 0)
        for (int i = 0; i < sw->field_count; ++i)
            if (sw->fields[i].type == 'N') job.totalled.emplace_back(sw->fields[i].name);
    MadeTable made(sw, file_op);
    sw->table->copy_structure(0, alias_op, made.name_op(), nullptr);
    job.target = open_in_free_area(sw, made.file, kCommandTableAlias, 1);
    if (job.target < 0) return;
    made.opened(job.target);
    {
        AreaClosed closed{job.target};
        areas.current_area = source;
        std::uint8_t count_room[9];
        walk_scope(total_record, &job, arg_op(args[6]), count_arg(args, 7, count_room), while_block, for_block);
    }
    made.place();
}

// UPDATE ON key FROM alias REPLACE f WITH e [, ...] [RANDOM]: key, target alias, source
// alias, RANDOM, then pairs of field reference and value.
void rtn_CMD_UPDATE(const VWord* args) {
    init_work_areas();
    const unsigned n = (lib_argc(args) - 4) / 2;
    if (n > kUpdatePairsMax) rt_error(ERR_REPLACE_FIELDS);
    CommandUnits units;
    UpdateJob job{};
    for (unsigned i = 0; i < n; ++i) {
        job.fields.push_back(const_cast<std::uint8_t*>(arg_op(args[5 + 2 * i])));
        const int h = units.add(args[6 + 2 * i]);
        if (h < 0) rt_error(ERR_BLOCK_OVERFLOW);
        job.values.push_back(h);
    }
    job.key = units.add(args[1]);
    if (job.key < 0) rt_error(ERR_BLOCK_OVERFLOW);
    const bool random = logical_arg(args, 4);
    CurrentAreaKept kept;
    job.target = alias_to_area(arg_op(args[2]));
    job.source = alias_to_area(arg_op(args[3]));
    areas.current_area = job.target;
    DeletedShown shown;
    WorkArea* tw = area_in_use(job.target);
    WorkArea* sw = area_in_use(job.source);
    go_top_area(job.target);
    if (random) {
        while (!tw->table->is_eof(tw)) {
            go_top_area(job.source);
            while (!sw->table->is_eof(sw)) {
                update_compare(job);
                if (skip_area_next(job.source)) break;
            }
            areas.current_area = job.target;
            if (skip_area_next(job.target)) break;
        }
        return;
    }
    // Both tables in key order: a source at its end has nothing left to give.
    if (sw->table->is_eof(sw)) return;
    while (!tw->table->is_eof(tw)) {
        if (update_compare(job) >= 0) {
            if (skip_area_next(job.source)) return;
        } else if (skip_area_next(job.target)) {
            return;
        }
    }
}

// JOIN WITH alias TO file FOR condition [FIELDS list]: the current (outer) area, the WITH
// area, file, FOR, field references (a plain name is a field of the outer table, else of
// the WITH table; alias->name one of the aliased table).
void rtn_CMD_JOIN(const VWord* args) {
    init_work_areas();
    const unsigned n = lib_argc(args) - 4;
    CurrentAreaKept kept;
    const std::uint8_t* outer_op = arg_op(args[1]);
    const int outer = alias_to_area(outer_op);
    const int inner = alias_to_area(arg_op(args[2]));
    const std::uint8_t* file_op = arg_op(args[3]);
    areas.current_area = outer;
    WorkArea* ow = area_in_use(outer);
    JoinJob job{-1, {}};
    // Each listed field as a reference of its own area: a plain name that the outer table
    // lacks and the WITH table has is the WITH table's field (FIELDS lists hold no aliases).
    std::vector<std::array<std::uint8_t, 6>> refs;
    for (unsigned i = 0; i < n; ++i) {
        const std::uint8_t* op = arg_op(args[5 + i]);
        const FieldTarget t = field_target(op);
        if (!t.name) continue;
        int area = t.area;
        if (area == outer && !find_field(ow, t.name) && find_field(area_in_use(inner), t.name)) area = inner;
        job.fields.push_back({t.name, area});
        std::array<std::uint8_t, 6> ref{OK_ALIASED};
        wr32(ref.data() + 1, sym_intern(t.name));
        ref[5] = static_cast<std::uint8_t>(area);
        refs.push_back(ref);
    }
    if (n == 0)
        for (int i = 0; i < ow->field_count; ++i) job.fields.push_back({ow->fields[i].name, outer});
    std::vector<VWord> ref_words;
    for (const auto& r : refs) ref_words.push_back(reinterpret_cast<VWord>(r.data()));
    MadeTable made(ow, file_op);
    ow->table->copy_structure(static_cast<int>(ref_words.size()), outer_op, made.name_op(),
                              ref_words.empty() ? nullptr : ref_words.data());
    job.target = open_in_free_area(ow, made.file, kCommandTableAlias, 1);
    if (job.target < 0) return;
    made.opened(job.target);
    {
        AreaClosed closed{job.target};
        CommandUnits units;
        const int for_block = units.add(args[4]);
        // The condition is tested with the outer table current, so that its plain names are
        // the outer table's fields and the WITH table's are reached through its alias.
        WorkArea* iw = area_in_use(inner);
        go_top_area(outer);
        while (!ow->table->is_eof(ow)) {
            go_top_area(inner);
            while (!iw->table->is_eof(iw)) {
                if (for_block < 0 || cb_test(for_block)) join_record(&job);
                if (skip_area_next(inner)) break;
            }
            if (skip_area_next(outer)) break;
        }
    }
    made.place();
}

}  // namespace vok
