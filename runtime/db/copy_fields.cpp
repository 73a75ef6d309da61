// COPY FIELDS: the fields of the current record into memory variables named by a prefix
// and the field names, declared PUBLIC, PRIVATE or left as they are.
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/fase.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/command_units.h"

namespace vok {

namespace {

enum : int { kDeclarePublic = 0, kDeclareNone = 1, kDeclarePrivate = 2 };

// An immediate word of the command (the compiler passes its switches so), or a number
// operand in its place.
int switch_word(VWord w) {
    constexpr VWord kLowestAddress = 65536;  // the system maps nothing below it
    if (w < kLowestAddress) return static_cast<int>(w);
    return static_cast<int>(number_operand(arg_op(w)));
}

void declare(const std::uint8_t* ref, int how) {
    if (how == kDeclarePublic) {
        if (!cell_find(ref)) newvar_init(cell_make(ref, OK_NIL, 0));
        var_set_level(ref, 1);
    } else if (how == kDeclarePrivate && var_hide(ref)) {
        cell_make(ref, OK_NIL, 0);
    }
}

// Pushes the field just read (in value_acc) as COPY FIELDS stores it: with `blank`, numbers
// become 0, logicals .F., dates and texts empty; a blank date is always the empty date.
void push_copied(bool blank) {
    static const std::uint8_t kEmptyDate[9] = "00000000";
    switch (operand_state.value_acc.kind) {
    case OK_INT8: case OK_INT16: case OK_DOUBLE:
        if (blank) pshnum_kxrpn(0);
        else push_acc_value();
        break;
    case OK_LOGICAL:
        if (blank) pshfalse_kxrpn();
        else push_acc_value();
        break;
    case OK_DATE:
        if (blank || operand_state.value_acc.data[0] == ' ') pshd_kxrpn(kEmptyDate);
        else push_acc_value();
        break;
    case OK_TEXTZ: case OK_TEXTC:
        if (blank) {
            const std::string blanks(static_cast<std::size_t>(operand_state.value_acc.length), ' ');
            pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(blanks.data()), operand_state.value_acc.length);
        } else {
            push_acc_value();
        }
        break;
    default: push_acc_value(); break;
    }
}

}  // namespace

// COPY FIELDS [TO prefix] [IN alias] [BLANK] [PUBLIC | PRIVATE]: alias, prefix, blank
// switch, declaration (0 PUBLIC, 1 as it is, 2 PRIVATE).
void rtn_CMD_COPYF(const VWord* args) {
    init_work_areas();
    const int how = switch_word(args[3]);
    if (how != kDeclarePublic && how != kDeclareNone && how != kDeclarePrivate) rt_error(ERR_INTERNAL);
    const bool blank = switch_word(args[2]) != 0;
    const int a = alias_to_area(arg_op(args[0]));
    WorkArea* w = area_in_use(a);
    std::string prefix = op_string(args[1]);
    for (char& c : prefix) c = cp_upper(c);
    for (int i = 0; i < w->field_count; ++i) {
        const char* field = w->fields[i].name;
        const std::string name = prefix + field;
        std::uint8_t ref[5];
        ref[0] = OK_NAME;
        wr32(ref + 1, sym_intern_n(reinterpret_cast<const std::uint8_t*>(name.data()), name.size()));
        declare(ref, how);
        if (!read_field_value(field, a)) raise_text_error(ERR_FIELD_NOT_FOUND, field);
        push_copied(blank);
        assign_top_to(ref);
    }
}

}  // namespace vok
