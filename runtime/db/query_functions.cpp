// The built-ins that report the state of a work area: EOF, BOF, DELETED, FOUND, RECNO,
// LASTREC, RECCOUNT, RECSIZE, HEADER, FCOUNT, FIELD, FIELDNAME and USED. Each takes an
// optional last argument naming the area and has a fixed result for an area without a table.
#include "platform/bytes_le.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf_format.h"
#include "runtime/lib/numbers.h"

namespace vok {

namespace {

// The area named by argument i (the current one when it is not given); nullptr for none.
WorkArea* queried(const VWord* args, unsigned i, int* area = nullptr) {
    init_work_areas();
    int a = current_area;
    if (lib_argc(args) >= i) {
        if (argdesc_is_immediate(args[0], i)) {
            const std::int64_t n = static_cast<std::uint32_t>(args[i]);
            a = n == 0 ? current_area : n > kWorkAreas ? kNoArea : static_cast<int>(n - 1);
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

// ALIAS([area [, full]]) and DBF(): the alias, or with .T. the table's file name.
void rtn_uALIAS(const VWord* args) {
    init_work_areas();
    const std::int64_t n = lib_arg_int(args, 1, 0);
    WorkArea* w = n == 0 ? area_at(current_area) : n > 0 && n <= kWorkAreas ? area_at(static_cast<int>(n - 1)) : nullptr;
    std::uint8_t full = 0;
    if (lib_argc(args) >= 2 && !argdesc_is_immediate(args[0], 2)) arg_logical(arg_op(args[2]), full);
    pshz_kxrpn(!w ? "" : full ? w->file_name : w->alias);
}

void rtn_uDBF(const VWord* args) { rtn_uALIAS(args); }

}  // namespace vok
