// The index commands and functions: SET INDEX TO, the INDEX clause of USE, INDEX ON,
// REINDEX, SET ORDER, SEEK (with SET SOFTSEEK), FIND, SEEK(), and INDEXKEY, INDEXFOR and
// INDEXORD. Each resolves its area and calls the area's driver operations.
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/vtx_index.h"

namespace vok {

namespace {

constexpr std::size_t kIndexFileMax = 500;
constexpr std::size_t kIndexTagMax = 100;

// A compiled unit handed to a command, or nullptr when the clause is absent.
const std::uint8_t* unit_operand(VWord w) {
    if (w == kNoArg || w == 0) return nullptr;
    const std::uint8_t* p = arg_op(w);
    return p[0] >= 0x80 ? p : nullptr;
}

std::string text_operand(const std::uint8_t* op) {
    if (op[0] != OK_TEXTZ && op[0] != OK_TEXTC && !(op[0] == OK_VALUE && reinterpret_cast<const ValueRecord*>(op)->type == VT_CHR))
        rt_error(ERR_PARAM_TYPE, op);
    const TextArg t = arg_text(op);
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
}

std::string trimmed(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && s[b] == ' ') ++b;
    while (e > b && s[e - 1] == ' ') --e;
    return s.substr(b, e - b);
}

// Opens the files of a list (names separated by commas) as further orders.
void open_index_list(int a, const std::string& list, const std::uint8_t* key, const std::uint8_t* cond,
                     std::uint8_t unique) {
    WorkArea* w = area_in_use(a);
    const DriverTable& t = *w->table;
    std::size_t from = 0;
    while (from <= list.size()) {
        std::size_t comma = list.find(',', from);
        if (comma == std::string::npos) comma = list.size();
        const std::string name = trimmed(list.substr(from, comma - from));
        from = comma + 1;
        if (name.empty()) continue;
        const int order = t.open_index(a, name.c_str(), static_cast<int>(name.size()), key, cond, unique);
        w->indexes_present = 1;
        if (t.get_order(w) == 0) {
            t.set_order_number(a, order + 1);
            t.go_top(a);
        }
    }
}

// The key bytes of a SEEK value: a text, a date's 8 characters or a number's key bytes
// (an outside driver gets the double as stored).
struct SeekKey {
    std::uint8_t bytes[256];
    int length;
};

SeekKey seek_key_of(const std::uint8_t* op, const WorkArea* w) {
    SeekKey k{};
    k.length = static_cast<int>(sizeof k.bytes);
    if (!key_bytes_of(op, k.bytes, &k.length, w->table != &builtin_driver)) rt_error(ERR_ARG_TYPE, op);
    return k;
}

// SEEK: the key searched in the active order; a miss goes to end of file, or with
// SOFTSEEK stays on the next key's visible record.
void seek(int a, const std::uint8_t* key_op) {
    WorkArea* w = area_in_use(a);
    const DriverTable& t = *w->table;
    if (t.get_order(w) == 0) raise_area_error(ERR_NO_ACTIVE_INDEX, w);
    const SeekKey k = seek_key_of(key_op, w);
    t.seek_key(a, k.bytes, k.length);
    if (t.is_found(w)) return;
    if (!set_state.on(SET_SOFTSEEK)) {
        t.go_eof(a);
    } else if (!t.is_eof(w) && t.skip_hidden(a, +1)) {
        t.go_eof(a);
    }
}

WorkArea* queried_area(const VWord* args, unsigned i, int* area) {
    init_work_areas();
    int a = areas.current_area;
    if (lib_argc(args) >= i && !argdesc_is_immediate(args[0], i) && arg_op(args[i])[0] != OK_NIL)
        a = area_of_query_arg(arg_op(args[i]));
    else if (lib_argc(args) >= i && argdesc_is_immediate(args[0], i) && args[i] != 0)
        a = static_cast<std::uint32_t>(args[i]) > kWorkAreas ? kNoArea : static_cast<int>(args[i] - 1);
    *area = a;
    return area_at(a);
}

}  // namespace

// SET INDEX TO [list] [IN alias]: the list replaces the open indexes; an empty one closes them.
void rtn_CMD_STIND(const VWord* args) {
    init_work_areas();
    const std::string list = text_operand(arg_op(args[0]));
    const int a = alias_to_area(arg_op(args[1]));
    WorkArea* w = area_in_use(a);
    w->table->close_indexes(a);
    if (trimmed(list).empty()) return;
    open_index_list(a, list, nullptr, nullptr, 0);
}

// USE ... INDEX file [KEY key [FOR cond] [UNIQUE]]: one more order of the area just opened.
void rtn_CMD_INDUSE(const VWord* args) {
    // The UNIQUE byte comes as an immediate word; absent clauses as kNoArg.
    init_work_areas();
    const std::string file = text_operand(arg_op(args[0]));
    const int a = alias_to_area(arg_op(args[1]));
    const std::uint8_t unique = args[2] == 1 ? 1 : 0;
    open_index_list(a, file, unit_operand(args[3]), unit_operand(args[4]), unique);
}

// INDEX ON key TO file [TAG tag] [FOR cond] [UNIQUE].
void rtn_CMD_INDEXON(const VWord* args) {
    init_work_areas();
    const std::uint8_t* file_op = arg_op(args[0]);
    const std::string file = trimmed(text_operand(file_op));
    const std::string tag = trimmed(text_operand(arg_op(args[1])));
    if (file.size() > kIndexFileMax || tag.size() > kIndexTagMax) rt_error(ERR_PARAM_TYPE, file_op);
    std::uint8_t unique = 0;
    arg_logical(arg_op(args[2]), unique);
    WorkArea* w = area_at(areas.current_area);
    if (!w) rt_error(ERR_NO_TABLE, file_op);
    const int a = areas.current_area;
    const DriverTable& t = *w->table;
    if (!file.empty()) t.close_indexes(a);
    t.flush_table(a);
    const int order = t.create_index(a, file.c_str(), tag.c_str(), unit_operand(args[3]), unit_operand(args[4]), unique);
    w->indexes_present = 1;
    t.set_order_number(a, order + 1);
    t.go_top(a);
}

// REINDEX [IN alias].
void rtn_CMD_REINDEX(const VWord* args) {
    init_work_areas();
    const int a = alias_to_area_or_none(arg_op(args[0]));
    WorkArea* w = area_at(a);
    if (!w) return;
    w->table->reindex(a);
    if (w->table->get_order(w)) w->table->go_top(a);
}

// SET ORDER TO [n | tag] [IN alias].
void rtn_CMD_STORD(const VWord* args) {
    init_work_areas();
    static const std::uint8_t kNil[1] = {OK_NIL};
    const std::uint8_t* op = args[0] == kNoArg || args[0] == 0 ? kNil : arg_op(args[0]);
    const int a = alias_to_area(arg_op(args[1]));
    area_in_use(a)->table->set_order(a, op);
}

// SEEK key [IN alias].
void rtn_CMD_SEEK(const VWord* args) {
    init_work_areas();
    seek(alias_to_area(arg_op(args[1])), arg_op(args[0]));
}

// FIND text: SEEK of the literal text.
void rtn_CMD_FIND(const VWord* args) {
    init_work_areas();
    seek(alias_to_area(arg_op(args[1])), arg_op(args[0]));
}

// SEEK(key [, alias]) -> FOUND().
void rtn_uSEEK(const VWord* args) {
    init_work_areas();
    if (lib_argc(args) < 1 || argdesc_is_immediate(args[0], 1) || arg_op(args[1])[0] == OK_NIL) {
        static const std::uint8_t kNil[1] = {OK_NIL};
        rt_error(ERR_PARAM_TYPE, lib_argc(args) >= 1 && !argdesc_is_immediate(args[0], 1) ? arg_op(args[1]) : kNil);
    }
    static const std::uint8_t kCurrent[1] = {OK_NIL};
    const int a = alias_to_area(lib_argc(args) >= 2 && !argdesc_is_immediate(args[0], 2) ? arg_op(args[2]) : kCurrent);
    seek(a, arg_op(args[1]));
    WorkArea* w = area_in_use(a);
    pshl_kxrpn(w->table->is_found(w) ? 1 : 0);
}

// INDEXKEY([n] [, alias]): the key text of order n, or of the active order without n.
void rtn_INDEXKEY(const VWord* args) {
    int a;
    WorkArea* w = queried_area(args, 2, &a);
    std::int64_t n = lib_arg_int(args, 1, -1);
    if (w && n == -1) n = w->table->get_order(w);
    pshz_kxrpn(w && n >= 1 && n <= kMaxOrders ? w->table->order_key(a, static_cast<int>(n - 1)) : "");
}

// INDEXFOR([n] [, alias]): the FOR text of order n (1 when not given or 0).
void rtn_INDEXFOR(const VWord* args) {
    int a;
    WorkArea* w = queried_area(args, 2, &a);
    std::int64_t n = lib_arg_int(args, 1, 1);
    if (n == 0) n = 1;
    pshz_kxrpn(w && n >= 1 && n <= kMaxOrders ? w->table->order_for(a, static_cast<int>(n - 1)) : "");
}

// INDEXORD([alias]): the active order's number, 0 for none.
void rtn_INDEXORD(const VWord* args) {
    int a;
    WorkArea* w = queried_area(args, 1, &a);
    pshnum_kxrpn(w ? w->table->get_order(w) : 0);
}

}  // namespace vok
