// The built-ins that report the state of a work area: EOF, BOF, DELETED, FOUND, RECNO,
// LASTREC, RECCOUNT, RECSIZE, HEADER, LUPDATE, FCOUNT, FIELD, FIELDNAME, DBFILTER,
// DBRELATION, DBRSELECT, UNIQUEVIOL and USED; and the two that read and write fields by
// name, FIELDCONT and REPLACE(); and AFIELDS, AFIELDS_ and MFIELDS, which copy the
// fields' names, types, lengths and decimals into arrays. Each takes an optional argument
// naming the area and has a fixed result for an area without a table.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/date_text.h"
#include "runtime/core/name_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/db_limits.h"
#include "runtime/db/dbf/dbf_format.h"
#include "runtime/db/record_commands.h"
#include "runtime/lib/array_tables.h"

namespace vok {

namespace {

// The area named by argument i (the current one when it is not given); nullptr for none.
WorkArea* queried(const VWord* args, unsigned i, int* area = nullptr) {
    init_work_areas();
    int a = areas.current_area;
    if (lib_argc(args) >= i) {
        if (argdesc_is_immediate(args[0], i)) {
            const std::int64_t n = static_cast<std::uint32_t>(args[i]);
            a = n == 0 ? areas.current_area : n > kWorkAreas ? kNoArea : static_cast<int>(n - 1);
        } else if (arg_op(args[i])[0] != OK_NIL) {
            a = area_of_query_arg(arg_op(args[i]));
        }
    }
    if (area) *area = a;
    return area_at(a);
}

void push_field_name(const VWord* args) {
    WorkArea* w = queried(args, 2);
    const std::int64_t n = lib_arg_int(args, 1, 0);
    if (!w || n < 1 || n > w->field_count) {
        pshz_kxrpn("");
        return;
    }
    pshz_kxrpn(w->fields[n - 1].name);
}

// The source text of a condition or key, without the blanks that stood before the next
// word of the command.
void push_text(TextArg t) {
    while (t.length > 0 && (t.data[t.length - 1] == ' ' || t.data[t.length - 1] == 0)) --t.length;
    pshc_kxrpn(t.data, t.length);
}

// Relation n of DBRELATION and DBRSELECT (argument 1, default 1, 0 counting as 1), or -1.
int relation_index(const VWord* args, const WorkArea* w) {
    std::int64_t n = lib_arg_int(args, 1, 1);
    if (n == 0) n = 1;
    return !w || n < 1 || n > w->relation_count ? -1 : static_cast<int>(n - 1);
}

// The value of a reference pushed with its own kind; error 4 when the reference names
// nothing, 28 for kinds a function cannot hand back.
void push_reference_value(const std::uint8_t* ref, const std::uint8_t* arg) {
    const int found = var_find(ref);
    if (found == 0) rt_error(ERR_PARAM_TYPE, arg);
    if (found == 1) cell_load();
    switch (operand_state.value_acc.kind) {
    case OK_INT8: pshnum_kxrpn(operand_state.value_acc.u8); break;
    case OK_INT16: pshnum_kxrpn(operand_state.value_acc.u16); break;
    case OK_DOUBLE: pshnum_kxrpn(operand_state.value_acc.dbl); break;
    case OK_TEXTZ: case OK_TEXTC: pshc_kxrpn(operand_state.value_acc.data, operand_state.value_acc.length); break;
    case OK_LOGICAL: pshl_kxrpn(operand_state.value_acc.data[0] ? 1 : 0); break;
    case OK_DATE: pshd_kxrpn(operand_state.value_acc.data); break;
    case OK_DATETIME: psht_kxrpn(operand_state.value_acc.data); break;
    case OK_PROCREF: pshp_kxrpn(operand_state.value_acc.data); break;
    case OK_NIL: pshn_kxrpn(); break;
    default: rt_error(ERR_ARG_TYPE, arg);
    }
}

// A name text of REPLACE(): blanks before and after dropped, at most 200 characters
// (else error 4 with the argument), parsed as a variable or alias->field name.
bool replace_name(const std::uint8_t* op, std::uint8_t* ref) {
    if (operand_eval(op, KM_TEXT) != 0) rt_error(ERR_PARAM_TYPE, op);
    std::int32_t from = 0, to = operand_state.value_acc.length;
    while (from < to && operand_state.value_acc.data[from] == ' ') ++from;
    while (to > from && operand_state.value_acc.data[to - 1] == ' ') --to;
    if (to - from > kNameTextMax) rt_error(ERR_PARAM_TYPE, op);
    const std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data) + from, static_cast<std::size_t>(to - from));
    return parse_name_text(reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), ref);
}

// One replacement of REPLACE(): the field named by one text gets the value of the variable
// or field named by the other; false when either names nothing or the key is not unique.
bool replace_by_names(const std::uint8_t* field_op, const std::uint8_t* value_op) {
    std::uint8_t field[kParsedRefSize], value[kParsedRefSize];
    if (!replace_name(field_op, field) || field[0] == OK_MEMVAR) return false;
    const int a = field[0] == OK_ALIASED ? field[5] : areas.current_area;
    WorkArea* w = area_at(a);
    if (!w || !find_field(w, sym_name(rd32(field + 1)))) return false;
    if (!replace_name(value_op, value)) return false;
    if (value[0] == OK_NAME) value[0] = OK_MEMVAR;  // a plain name is a memory variable
    if (var_find(value) == 0) return false;
    replace_field_ref(field, value);
    sync_changed_record(a);
    return w->table->unique_violation(a) == 0;
}

}  // namespace

void rtn_EOF(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshl_kxrpn(!w || w->table->is_eof(w) ? 1 : 0);
}

void rtn_BOF(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshl_kxrpn(!w || w->table->is_bof(w) ? 1 : 0);
}

void rtn_FOUND(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshl_kxrpn(w && w->table->is_found(w) ? 1 : 0);
}

void rtn_uDELETED(const VWord* args) {
    int a;
    WorkArea* w = queried(args, 1, &a);
    pshl_kxrpn(w && !w->table->is_bof(w) && w->table->is_deleted(a) ? 1 : 0);
}

void rtn_RECNO(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshnum_kxrpn(w ? w->table->record_number(w) : 0);
}

void rtn_LASTREC(const VWord* args) {
    int a;
    WorkArea* w = queried(args, 1, &a);
    pshnum_kxrpn(w ? w->table->record_count(a) : -1);
}

void rtn_RECCOUNT(const VWord* args) { rtn_LASTREC(args); }

void rtn_RECSIZE(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshnum_kxrpn(w ? w->table->record_size(w) : 0);
}

void rtn_HEADER(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshnum_kxrpn(w ? dbf_header_length(w->header) : 0);
}

void rtn_FCOUNT(const VWord* args) {
    WorkArea* w = queried(args, 1);
    pshnum_kxrpn(w ? w->field_count : 0);
}

void rtn_uFIELD(const VWord* args) { push_field_name(args); }
void rtn_FIELDNAME(const VWord* args) { push_field_name(args); }

void rtn_USED(const VWord* args) { pshl_kxrpn(queried(args, 1) ? 1 : 0); }

void rtn_LUPDATE(const VWord* args) {
    WorkArea* w = queried(args, 1);
    if (!w) {
        pshd_kxrpn(reinterpret_cast<const std::uint8_t*>("00000000"));
        return;
    }
    char date[32];
    std::snprintf(date, sizeof date, "%04d%02d%02d", epoch_year(w->header[1]) % 10000, w->header[2] % 100,
                  w->header[3] % 100);
    pshd_kxrpn(reinterpret_cast<const std::uint8_t*>(date));
}

void rtn_DBFILTER(const VWord* args) {
    WorkArea* w = queried(args, 1);
    push_text(w && w->filter >= 0 ? cb_text(w->filter) : TextArg{nullptr, 0});
}

void rtn_DBRELATION(const VWord* args) {
    WorkArea* w = queried(args, 2);
    const int i = relation_index(args, w);
    push_text(i >= 0 ? cb_text(w->relation_keys[i]) : TextArg{nullptr, 0});
}

void rtn_DBRSELECT(const VWord* args) {
    WorkArea* w = queried(args, 2);
    const int i = relation_index(args, w);
    pshnum_kxrpn(i >= 0 && w->relation_children[i] < kWorkAreas ? w->relation_children[i] + 1 : 0);
}

void rtn_UNIQUEVIOL(const VWord* args) {
    int a;
    WorkArea* w = queried(args, 1, &a);
    pshnum_kxrpn(w ? w->table->unique_violation(a) : 0);
}

// FIELDCONT(name [, alias]): the value of the field or memory variable a text names; the
// alias M (or m) makes it a memory variable, any other alias a field of that area.
void rtn_FIELDCONT(const VWord* args) {
    init_work_areas();
    if (!lib_arg_given(args, 1) || argdesc_is_immediate(args[0], 1)) rt_error(ERR_PARAM_TYPE);
    const std::uint8_t* name_op = arg_op(args[1]);
    if (operand_eval(name_op, KM_TEXT) != 0) rt_error(ERR_PARAM_TYPE, name_op);
    std::uint8_t ref[kParsedRefSize];
    {
        const std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        if (!parse_name_text(reinterpret_cast<const std::uint8_t*>(name.data()), name.size(), ref))
            rt_error(ERR_PARAM_TYPE, name_op);
    }
    if (ref[0] != OK_ALIASED && lib_arg_given(args, 2)) {
        if (argdesc_is_immediate(args[0], 2)) rt_error(ERR_PARAM_TYPE);
        const std::uint8_t* alias_op = arg_op(args[2]);
        pshop_kxrpn(alias_op);
        expand_text_macros();
        load_kxrpn(top_kxrpn());
        if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_PARAM_TYPE, alias_op);
        std::uint8_t text[2 + kAliasMax + 1] = {OK_TEXTZ};
        const std::int32_t n = operand_state.value_acc.length < kAliasMax ? operand_state.value_acc.length : kAliasMax;
        std::memcpy(text + 1, operand_state.value_acc.data, static_cast<std::size_t>(n < 0 ? 0 : n));
        pop_kxrpn();
        if (n == 1 && cp_upper(static_cast<char>(text[1])) == 'M') {
            ref[0] = OK_MEMVAR;
        } else {
            ref[0] = OK_ALIASED;
            ref[5] = static_cast<std::uint8_t>(alias_to_area(text));
        }
    }
    push_reference_value(ref, name_op);
}

// REPLACE(fields, values): a name text and a value name, or two arrays of them paired up to
// the shorter one, stopping at the first failure; .T. when every replacement succeeded.
void rtn_uREPLACE(const VWord* args) {
    init_work_areas();
    const std::uint8_t* fields = arg_op(args[0]);
    const std::uint8_t* values = arg_op(args[1]);
    if (operand_eval(fields, KM_TEXT_OR_ARRAY) != 0) rt_error(ERR_PARAM_TYPE, fields);
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        pshl_kxrpn(replace_by_names(fields, values) ? 1 : 0);
        return;
    }
    if (operand_eval(values, KM_ARRAY) != 0) {
        pshfalse_kxrpn();
        return;
    }
    const std::uint32_t n = std::min(arr_len(fields), arr_len(values));
    bool ok = true;
    for (std::uint32_t i = 0; i < n && ok; ++i) {
        arr_load(fields, i);
        const std::string f(reinterpret_cast<const char*>(operand_state.value_acc.data), operand_state.value_acc.kind == OK_TEXTZ ? static_cast<std::size_t>(operand_state.value_acc.length) : 0);
        if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_PARAM_TYPE, fields);
        arr_load(values, i);
        if (operand_state.value_acc.kind != OK_TEXTZ) {
            ok = false;
            break;
        }
        const std::string v(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        std::string fop(1, static_cast<char>(OK_TEXTZ)), vop(1, static_cast<char>(OK_TEXTZ));
        fop += f;
        vop += v;
        ok = replace_by_names(reinterpret_cast<const std::uint8_t*>(fop.c_str()), reinterpret_cast<const std::uint8_t*>(vop.c_str()));
    }
    pshl_kxrpn(ok ? 1 : 0);
}

// The area an alias argument of a query names (0-249), or 255 when it holds no table.
void rtn_KLR_GETAREAX(const VWord* args) {
    init_work_areas();
    pshnum_kxrpn(area_of_query_arg(arg_op(args[0])));
}

// ALIAS([area [, full]]) and DBF(): the alias, or with .T. the table's file name.
void rtn_uALIAS(const VWord* args) {
    init_work_areas();
    const std::int64_t n = lib_arg_int(args, 1, 0);
    WorkArea* w = n == 0 ? area_at(areas.current_area) : n > 0 && n <= kWorkAreas ? area_at(static_cast<int>(n - 1)) : nullptr;
    std::uint8_t full = 0;
    if (lib_argc(args) >= 2 && !argdesc_is_immediate(args[0], 2)) arg_logical(arg_op(args[2]), full);
    pshz_kxrpn(!w ? "" : full ? w->file_name : w->alias);
}

void rtn_uDBF(const VWord* args) { rtn_uALIAS(args); }

// INDEXALIAS([order [, area [, full]]]): the tag of an order of an area (0 or none: the
// first order, the current area), or with .T. its index file's full name; the empty text
// for an area that holds no table or an order that is not open.
void rtn_INDEXALIAS(const VWord* args) {
    init_work_areas();
    const std::int64_t order = lib_arg_int(args, 1, 0);
    const std::int64_t n = lib_arg_int(args, 2, 0);
    WorkArea* w = n == 0 ? area_at(areas.current_area) : n > 0 && n <= kWorkAreas ? area_at(static_cast<int>(n - 1)) : nullptr;
    std::uint8_t full = 0;
    if (lib_argc(args) >= 3 && !argdesc_is_immediate(args[0], 3)) arg_logical(arg_op(args[3]), full);
    const char* text = "";
    if (w) {
        const int index = order > 0 ? static_cast<int>(order - 1) : 0;
        const DriverTable& t = *w->table;
        const bool open = order >= 0 && t.order_count && index < t.order_count(w->area);
        const auto name = full ? t.order_file : t.order_tag;
        if (open && name) text = name(w->area, index);
    }
    pshz_kxrpn(text ? text : "");
}

namespace {

// AFIELDS, AFIELDS_ and MFIELDS: the fields of the table in the area the alias names (the
// current one without it).
void field_table(const VWord* args, unsigned alias_arg, bool keep, bool matrix) {
    int area = areas.current_area;
    if (lib_arg_given(args, alias_arg)) {
        if (argdesc_is_immediate(args[0], alias_arg)) {
            const std::int64_t n = lib_arg_int(args, alias_arg, 0);
            area = n == 0 ? areas.current_area : n > 0 && n <= kWorkAreas ? static_cast<int>(n - 1) : kNoArea;
        } else {
            area = area_of_query_arg(arg_op(args[alias_arg]));
        }
    }
    const WorkArea* w = area == kNoArea ? nullptr : area_at(area);
    if (!w || w->field_count <= 0) {
        pshnum_kxrpn(0);
        return;
    }
    auto count = static_cast<std::uint32_t>(w->field_count);
    std::vector<std::uint8_t> rows[4];
    const std::uint8_t* refs[4] = {};
    std::uint32_t lengths[4] = {};
    if (matrix) {
        if (const std::uint8_t* t = table_arg(args, 1)) matrix_rows(t, 4, count, rows, refs, lengths);
    } else {
        for (unsigned k = 0; k < 4; ++k)
            if ((refs[k] = table_arg(args, k + 1))) {
                lengths[k] = table_length(refs[k], count, keep);
                if (keep) count = std::min(count, lengths[k]);
            }
    }
    pshnum_kxrpn(count);
    const bool prefixed = set_state.b[SET_PRECEDENCE] == 1;
    for (std::uint32_t i = count; i-- > 0;) {
        const AreaField& f = w->fields[i];
        std::string name = f.name;
        if (prefixed) name = std::string(w->alias) + "->" + name;
        std::vector<std::uint8_t> len(3), dec(3);
        len[0] = dec[0] = OK_INT16;
        wr16(len.data() + 1, f.length);
        wr16(dec.data() + 1, f.decimals);
        const std::vector<std::uint8_t> values[4] = {text_operand(name), text_operand(std::string(1, f.type)), len, dec};
        for (unsigned k = 0; k < 4; ++k)
            if (refs[k] && lengths[k] > i) arr_store(refs[k], i, values[k].data());
    }
}

}  // namespace

void rtn_AFIELDS(const VWord* args) { field_table(args, 5, false, false); }
void rtn_AFIELDS_(const VWord* args) { field_table(args, 5, true, false); }
void rtn_MFIELDS(const VWord* args) { field_table(args, 2, false, true); }

}  // namespace vok
