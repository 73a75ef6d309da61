// What the scoped database commands share.
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "platform/files.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/db_limits.h"
#include "runtime/db/dbf/dbf_format.h"
#include "runtime/db/qdrv/qdrv_bridge.h"

namespace vok {

int register_unit(VWord w) {
    // An absent clause arrives as kNoArg or 0. Both give -1, which CommandUnits::add leaves out of
    // its handles.
    if (w == kNoArg || w == 0) return -1;
    const std::uint8_t* p = arg_op(w);
    // An operand whose first byte is below 0x80 is not registered either, so the caller sees the
    // same -1 as for an absent clause.
    if (p[0] < 0x80) return -1;
    return cb_register_cmd(const_cast<std::uint8_t*>(p));
}

void free_unit(int h) {
    // The -1 of register_unit is let through, so a caller may free a handle without testing it.
    if (h >= 0) cb_free(h);
}

bool record_lock_missing(const WorkArea* w) {
    if (!network_shared(w)) return false;
    // A file lock covers whatever record is current, but a record lock counts only while the area
    // stands on that record: with 'R' and locked_record 7, moving to record 8 makes this true.
    return w->lock_state != 'F' && !(w->lock_state == 'R' && w->locked_record == w->table->record_number(w));
}

FieldTarget field_target(const std::uint8_t* op) {
    const std::uint8_t* ref = op;
    // A value operand is first followed to the reference behind it; one with no reference ends in
    // the same error as an operand of the wrong kind.
    if (op[0] == OK_VALUE) ref = varref_kxrpn(reinterpret_cast<const ValueRecord*>(op));
    if (!ref) rt_error(ERR_ARG_TYPE, op);
    switch (ref[0]) {
    // Byte 5 holds the area, with 255 standing for the current one: 3 gives area 3, 255 gives
    // areas.current_area.
    case OK_ALIASED: return {sym_name(rd32(ref + 1)), ref[5] == 255 ? areas.current_area : ref[5]};
    case OK_NAME: return {sym_name(rd32(ref + 1)), areas.current_area};
    // The name returned points into the operand itself, so it is good only as long as the operand
    // is.
    case OK_NAMETEXT: case OK_NAMETEXT_MOD: return {reinterpret_cast<const char*>(ref + 1), areas.current_area};
    default: rt_error(ERR_ARG_TYPE, op);
    }
}

CurrentAreaKept::CurrentAreaKept() : saved(areas.current_area) {}
CurrentAreaKept::~CurrentAreaKept() { areas.current_area = saved; }

bool logical_arg(const VWord* args, unsigned i) {
    // Immediates are tested first because their word is the value, not an operand to look up. 1 is
    // true; 0 and negative words are false.
    if (argdesc_is_immediate(args[0], i)) return static_cast<std::int32_t>(args[i]) > 0;
    const std::uint8_t* op = arg_op(args[i]);
    if (args[i] == kNoArg || op[0] != OK_LOGICAL) return false;
    return op[1] != 0;
}

const std::uint8_t* count_arg(const VWord* args, unsigned i, std::uint8_t (&room)[9]) {
    constexpr VWord kLowestAddress = 65536;  // the system maps nothing below it
    // In position 9 the word 12 is below 65536, so it counts as an immediate and comes back as the
    // operand 12.0. The result then points into the caller's `room`, which must outlive its use.
    const bool immediate = i <= 8 ? argdesc_is_immediate(args[0], i) : args[i] < kLowestAddress || args[i] == kNoArg;
    if (!immediate) return arg_op(args[i]);
    room[0] = OK_DOUBLE;
    // The word is read as signed 32 bits before it is widened, so 0xFFFFFFFF becomes -1.0.
    wrf64(room + 1, static_cast<double>(static_cast<std::int32_t>(args[i])));
    return room;
}

const AreaField* structure_field(const std::uint8_t* op) {
    const FieldTarget target = field_target(op);
    const WorkArea* w = area_at(target.area);
    if (!w || !target.name) return nullptr;
    const std::size_t n = std::strlen(target.name);
    // Only the reference's own length is compared, so field order decides: with fields NAME and NA
    // in that order, the reference NA finds NAME.
    for (int i = 0; i < w->field_count; ++i)
        if (std::strncmp(w->fields[i].name, target.name, n) == 0) return &w->fields[i];
    return nullptr;
}

double acc_number() {
    switch (operand_state.value_acc.kind) {
    case OK_INT8: return operand_state.value_acc.u8;
    case OK_INT16: return operand_state.value_acc.u16;
    case OK_DOUBLE: return operand_state.value_acc.dbl;
    default: rt_error(ERR_PARAM_TYPE);
    }
}

void push_acc_value() {
    switch (operand_state.value_acc.kind) {
    case OK_TEXTZ: case OK_TEXTC: pshc_kxrpn(operand_state.value_acc.data, operand_state.value_acc.length); break;
    case OK_INT8: pshnum_kxrpn(operand_state.value_acc.u8); break;
    case OK_INT16: pshnum_kxrpn(operand_state.value_acc.u16); break;
    case OK_DOUBLE: pshf_kxrpn(operand_state.value_acc.dbl); break;
    case OK_LOGICAL: pshl_kxrpn(operand_state.value_acc.data[0]); break;
    case OK_DATE: pshd_kxrpn(operand_state.value_acc.data); break;
    case OK_DATETIME: psht_kxrpn(operand_state.value_acc.data); break;
    case OK_BINARY: pshbin_kxrpn(operand_state.value_acc.data, operand_state.value_acc.length); break;
    default: pshn_kxrpn(); break;
    }
}

namespace {

// Carries one assignment through the driver's replace_frame, which takes a function and a context
// pointer. It lives on the stack of replace_field, so it must not be kept after that call.
struct FieldPut {
    int area;
    const char* name;
    const std::uint8_t* value;
};

void put_one(void* context) {
    auto* p = static_cast<FieldPut*>(context);
    area_in_use(p->area)->table->put_field(p->area, p->name, p->value);
}

}  // namespace

void replace_field(int area, const char* name, const std::uint8_t* value_op) {
    WorkArea* w = area_in_use(area);
    // Tested before the driver is called, so a read-only area fails without entering its replace
    // frame.
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    FieldPut p{area, name, value_op};
    w->table->replace_frame(area, put_one, &p);
}

bool copy_field(int from, int to, const char* name) {
    if (!read_field_value(name, from)) return false;
    // replace_field needs an operand, so the accumulator's value goes by way of the value stack.
    // It must stay there until replace_field returns, which is why the pop comes after.
    push_acc_value();
    replace_field(to, name, reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
    pop_kxrpn();
    WorkArea* w = area_in_use(to);
    if (w->table->unique_violation(to)) raise_area_error(ERR_UNIQUENESS, w);
    return true;
}

int open_in_free_area(const WorkArea* like, const std::string& file, const char* alias, std::uint8_t mode) {
    // Raises error 22 before any driver is asked to open the file.
    const int a = first_free_area();
    const int len = static_cast<int>(file.size());
    const bool opened = like && like->table == &qdrv_bridge
                            ? qdrv_open_like(like, a, file.c_str(), len, alias, mode)
                            : builtin_driver.open_table("", &builtin_driver, a, file.c_str(), len, alias, "", 0, 0, mode);
    if (!opened) return -1;
    WorkArea* w = area_in_use(a);
    // The area starts with no lock: 'N' is neither 'F' nor 'R', so record_lock_missing is true for
    // a shared area until a lock is taken.
    w->lock_state = 'N';
    w->locked_record = 0;
    w->lock_offset = w->lock_length = 0;
    return a;
}

MadeTable::MadeTable(const WorkArea* like, const std::uint8_t* name) : file_op(name) {
    const TextArg t = arg_text(name);
    file.assign(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    // `work` stays empty here, and that is how name_op, opened, place and the destructor know the
    // table is made under its own name.
    if (like && like->table == &qdrv_bridge) return;
    // The final path must be taken before the next line turns `file` into the work name.
    table = dbf_new_table_path(file.data(), file.size());
    file = dbf_beside_name(file.c_str(), '%');
    work = dbf_new_table_path(file.data(), file.size());
    char memo[512];
    if (dbf_memo_name(work.c_str(), memo, sizeof memo)) work_memo = memo;
    work_op.push_back(OK_TEXTZ);
    work_op.insert(work_op.end(), file.begin(), file.end());
    work_op.push_back(0);
    // A table of that name open in one of the areas is refused, since place could not replace it
    // under that area.
    for (WorkArea* w : areas.work_areas)
        if (w && table == w->file_name) rt_error(ERR_TABLE_CREATE, name);
    // A table already under the name is held as a create would hold it, until it is
    // replaced: one that cannot be written, or that another program has open, is refused.
    char on_disk[512];
    if (fh_os_name(table.c_str(), on_disk, sizeof on_disk, true)) {
        held = fh_open(table.c_str(), "rw");
        if (held <= 0) rt_error(ERR_TABLE_CREATE, name);
    }
    // Registered only after the checks that raise an error: the destructor, which drops these
    // entries, does not run for an object whose constructor failed.
    fh_work_file_add(work.c_str());
    if (!work_memo.empty()) fh_work_file_add(work_memo.c_str());
}

MadeTable::~MadeTable() {
    if (held > 0) fh_close(held);
    if (work.empty()) return;
    // Without a completed place the work files are leftovers and are deleted; after it they have
    // already taken the table's name. The registrations are dropped in both cases.
    if (!placed) {
        fh_delete(work.c_str());
        if (!work_memo.empty()) fh_delete(work_memo.c_str());
    }
    fh_work_file_drop(work.c_str());
    if (!work_memo.empty()) fh_work_file_drop(work_memo.c_str());
}

void MadeTable::opened(int area) const {
    if (!work.empty()) copy_cut(area_in_use(area)->file_name, table.c_str(), table.size(), kAreaFileNameMax);
}

void MadeTable::place() {
    if (work.empty() || placed) return;
    // The hold on the old table is let go just before it is replaced, and zeroed so that the
    // destructor does not close it again.
    if (held > 0) fh_close(held);
    held = 0;
    dbf_place_table(work, table);
    // Set only once dbf_place_table has returned, so if that raises an error the destructor still
    // removes the work files.
    placed = true;
}

void assign_number(const std::uint8_t* ref_op, double v) {
    const std::uint8_t* ref = arg_ref_of(ref_op);
    if (!ref) rt_error(ERR_NOT_VARIABLE, ref_op);
    // The number is pushed before the reference, so the two are swapped for the assignment; the
    // last pop clears what it leaves on the stack.
    pshnum_kxrpn(v);
    ldv_kxrpn(ref);
    swap_kxrpn();
    assgnl_kxrpn();
    pop_kxrpn();
}

}  // namespace vok
