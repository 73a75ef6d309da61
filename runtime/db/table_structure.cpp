// COPY STRUCTURE: a new, empty table with the fields of an open one (all of them, or those
// a FIELDS list names), and the command that calls it through the area's driver.
#include <cstring>

#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf_format.h"

namespace vok {

namespace {

// The field of the area whose name begins with the given name (as many characters as it
// has), or nullptr.
AreaField* field_by_prefix(WorkArea* w, const char* name) {
    const std::size_t n = std::strlen(name);
    for (int i = 0; i < w->field_count; ++i)
        if (std::strncmp(w->fields[i].name, name, n) == 0) return &w->fields[i];
    return nullptr;
}

}  // namespace

void dbf_copy_structure(int count, const std::uint8_t* alias_op, const std::uint8_t* file_op, const VWord* refs) {
    WorkArea* source = area_in_use(alias_to_area(alias_op));
    NewTable t;
    dbf_new_header(t.header, count == 0 ? source->header[0] : 3);
    if (count == 0) {
        for (int i = 0; i < source->field_count; ++i) {
            const AreaField& f = source->fields[i];
            add_field(t, f.name, f.type, f.length, f.decimals);
        }
    } else {
        for (int i = 0; i < count; ++i) {
            const FieldTarget target = field_target(arg_op(refs[i]));
            WorkArea* w = area_at(target.area);
            AreaField* f = w && target.name ? field_by_prefix(w, target.name) : nullptr;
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

}  // namespace vok
