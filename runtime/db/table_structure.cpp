// COPY STRUCTURE: a new, empty table with the fields of an open one (all of them, or those
// a FIELDS list names); structure-extended tables, which describe the fields of another
// table one record per field (COPY STRUCTURE EXTENDED, CREATE file, CREATE file FROM); and
// the commands that call them through the driver table.
//
// A structure-extended table has four fields: FIELD_NAME C 10, FIELD_TYPE C 1,
// FIELD_LEN N 3 and FIELD_DEC N 3.
#include <cstring>
#include <string>

#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/dbf_format.h"

namespace vok {

namespace {

void write_structure_table(const std::uint8_t* file_op) {
    NewTable t;
    dbf_new_header(t.header, 3);
    add_field(t, "FIELD_NAME", 'C', 10, 0);
    add_field(t, "FIELD_TYPE", 'C', 1, 0);
    add_field(t, "FIELD_LEN", 'N', 3, 0);
    add_field(t, "FIELD_DEC", 'N', 3, 0);
    write_new_table(file_op, t);
}

std::string file_text(const std::uint8_t* file_op) {
    TextArg t = arg_text(file_op);
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
}

// USE file in the current area, with its default alias and open mode.
void use_here(const std::string& file) {
    const int a = areas.current_area;
    close_area(a);
    if (!builtin_driver.open_table("", &builtin_driver, a, file.c_str(), static_cast<int>(file.size()), "", "", 0, 0, 0))
        return;
    WorkArea* w = area_in_use(a);
    w->lock_state = 'N';
    w->locked_record = 0;
    w->lock_offset = w->lock_length = 0;
}

void put_text(int a, const char* name, const char* text, std::size_t n) {
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(n));
    replace_field(a, name, reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
    pop_kxrpn();
}

void put_number(int a, const char* name, double v) {
    pshnum_kxrpn(v);
    replace_field(a, name, reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
    pop_kxrpn();
}

// A field of the structure-extended record: its text, or its number.
std::string text_of(const char* name) {
    if (!read_field_value(name, areas.current_area) || (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC))
        raise_text_error(ERR_FIELD_NOT_FOUND, name);
    return std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
}

std::uint8_t byte_of(const char* name) {
    if (!read_field_value(name, areas.current_area) || operand_state.value_acc.kind != OK_DOUBLE) raise_text_error(ERR_FIELD_NOT_FOUND, name);
    return static_cast<std::uint8_t>(static_cast<std::int64_t>(operand_state.value_acc.dbl));
}

// The field one structure-extended record describes, added to the new table.
void add_described_field(NewTable& t) {
    std::string name = text_of("FIELD_NAME");
    if (name.size() > 10) name.resize(10);
    for (char& c : name) c = cp_upper(c);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    const std::string type = text_of("FIELD_TYPE");
    const char letter = type.empty() ? ' ' : type[0];
    std::uint8_t length = 0, decimals = 0;
    switch (letter) {
    case 'C': length = byte_of("FIELD_LEN"); break;
    case 'D': length = 8; break;
    case 'L': length = 1; break;
    case 'M': length = 10; t.header[0] = 0x83; break;
    case 'N':
        length = byte_of("FIELD_LEN");
        decimals = byte_of("FIELD_DEC");
        break;
    default: raise_text_error(ERR_ARG_TYPE, "FIELD_TYPE");
    }
    add_field(t, name.c_str(), letter, length, decimals);
}

}  // namespace

void dbf_copy_structure_ext(const std::uint8_t* file_op, const std::uint8_t* alias_op) {
    write_structure_table(file_op);
    CurrentAreaKept kept;
    const int source = alias_to_area(alias_op);
    const int a = open_in_free_area(nullptr, file_text(file_op), "", 0);
    if (a < 0) return;
    struct Closed {
        int a;
        ~Closed() { close_area(a); }
    } closed{a};
    WorkArea* s = area_in_use(source);
    WorkArea* w = area_in_use(a);
    for (int i = 0; i < s->field_count; ++i) {
        const AreaField& f = s->fields[i];
        if (w->table->append_blank(a)) return;
        put_text(a, "FIELD_NAME", f.name, std::strlen(f.name));
        put_text(a, "FIELD_TYPE", &f.type, 1);
        put_number(a, "FIELD_LEN", f.length);
        put_number(a, "FIELD_DEC", f.decimals);
    }
}

void dbf_create_extended(const char*, const std::uint8_t* file_op) {
    write_structure_table(file_op);
    use_here(file_text(file_op));
}

void dbf_create_from(const char*, const std::uint8_t* file_op, const std::uint8_t* source_op) {
    struct Precedence {
        std::uint8_t saved = set_state.b[SET_PRECEDENCE];
        ~Precedence() { set_state.b[SET_PRECEDENCE] = saved; }
    } precedence;
    set_state.b[SET_PRECEDENCE] = 0;
    use_here(file_text(source_op));
    const int a = areas.current_area;
    WorkArea* w = area_in_use(a);
    NewTable t;
    dbf_new_header(t.header, 3);
    // Record 1 is taken even when it is hidden; SKIP passes the hidden ones after it.
    if (!w->table->is_eof(w)) {
        do {
            add_described_field(t);
        } while (!w->table->skip_next(a) && !w->table->skip_hidden(a, +1));
    }
    write_new_table(file_op, t);
    use_here(file_text(file_op));
}

void dbf_copy_structure(int count, const std::uint8_t* alias_op, const std::uint8_t* file_op, const VWord* refs) {
    WorkArea* source = area_in_use(alias_to_area(alias_op));
    NewTable t;
    dbf_new_header(t.header, count == 0 ? source->header[0] : 3);
    if (count == 0) {
        // A copy of the source's header (bytes 12-31 among it, which other tools read) and
        // of its field entries; only the date, the count and the lengths are the new ones.
        std::memcpy(t.header + kDbfHeaderKeptAt, source->header + kDbfHeaderKeptAt, kDbfHeaderSize - kDbfHeaderKeptAt);
        for (int i = 0; i < source->field_count; ++i) {
            const AreaField& f = source->fields[i];
            add_field(t, f.name, f.type, f.length, f.decimals);
            std::memcpy(t.descriptors.data() + kDbfDescSize * i + kDbfDescReservedAt, f.reserved, sizeof f.reserved);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const AreaField* f = structure_field(arg_op(refs[i]));
            if (!f) continue;
            add_field(t, f->name, f->type, f->length, f->decimals);
            if (f->type == 'M') t.header[0] = 0x84;
        }
    }
    write_new_table(file_op, t);
}

// COPY STRUCTURE TO file [FIELDS list]: source alias, file, field references.
void rtn_CMD_COPYSTRU(const VWord* args) {
    init_work_areas();
    const unsigned argc = lib_argc(args);
    const std::uint8_t* alias_op = arg_op(args[1]);
    const int a = alias_to_area(alias_op);
    area_in_use(a)->table->copy_structure(static_cast<int>(argc - 2), alias_op, arg_op(args[2]), args + 3);
}

// COPY STRUCTURE EXTENDED TO file: the current area's fields as records.
void rtn_CMD_COPYSTRUX(const VWord* args) {
    init_work_areas();
    static const std::uint8_t kCurrent[1] = {OK_NIL};
    const int a = alias_to_area(kCurrent);
    area_in_use(a)->table->copy_structure_ext(arg_op(args[0]), kCurrent);
}

// CREATE file [DBTYPE type]: an empty structure-extended table, open in the current area.
void rtn_CMD_CREATEX(const VWord* args) {
    init_work_areas();
    const DriverChoice chosen = choose_driver(arg_op(args[0]));
    chosen.table->create_extended(chosen.driver, arg_op(args[1]));
}

// CREATE file FROM table [DBTYPE type]: a table built from a structure-extended one.
void rtn_CMD_CREATEF(const VWord* args) {
    init_work_areas();
    const DriverChoice chosen = choose_driver(arg_op(args[0]));
    chosen.table->create_from(chosen.driver, arg_op(args[1]), arg_op(args[2]));
}

}  // namespace vok
