// The database command layer: work areas, aliases, USE, SELECT, CLOSE, CREATE and DBTYPE.
#include "runtime/db/area_commands.h"

#include <cstring>
#include <string>

#include "platform/code_placement.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/command_units.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/db_limits.h"
#include "runtime/db/qdrv/qdrv_bridge.h"

namespace vok {

// Shared state of the database layer: one pointer for each work area, null while no table is open
// there, and the index of the current area. Indexes start at 0 while programs count areas from 1,
// so area 3 of a program is work_areas[2]; the conversions are made in the resolvers and in
// SELECT().
Areas areas;

namespace {

// Whether the areas are set up, the free-area hint and the selections that commands hold for a while.
// The DBTYPE table: the names a program can choose with SET DBTYPE and their drivers.
struct DbtypeEntry {
    // Kept in upper case with its NUL, because the lookups upper-case the requested name and then
    // compare exactly.
    char name[kDbtypeNameRoom];
    char driver[kDbtypeDriverRoom];
};

// Whether the areas are set up, the free-area hint, the selections that commands hold for
// a while, and the DBTYPE table with the type chosen.
struct AreaLocal {
    // Set by init_work_areas alone. Until then the field readers answer "not found" without
    // looking at the area table.
    bool ready = false;
    // Index of the last area that area_from_value resolved. numbered_area uses it when it is given
    // 0.
    int free_area_hint = 0;
    // A stack of earlier current areas: KLR_PSHTMPSEL saves one, KLR_POPTMPSEL brings back the
    // latest.
    int tmpsel[kTmpselDepth]{};
    int tmpsel_depth = 0;
    DbtypeEntry dbtypes[kDbtypeEntries] = {
        {"FOXPRO", "vokcbqdrv-cdx"}, {"DBASE", "vokcbqdrv-mdx"}, {"CLIPPER", "vokcbqdrv-ntx"}, {"ODBC", "vokodbcqdrv"}};
    // Entries in use. New types are added at the end and none is removed, so the index in
    // current_dbtype stays valid.
    int dbtype_count = 4;
    int current_dbtype = -1;  // -1: the built-in driver
};
AreaLocal g;

bool is_literal_text(const std::uint8_t* op) { return op[0] == OK_TEXTZ || op[0] == OK_TEXTC; }

// Returns an upper-cased copy of at most max characters; a negative length gives an empty text.
// Aliases are cut to kAliasMax here just as area_set_opened cuts them when it stores them, so an
// overlong alias still matches its shortened form.
std::string upper_cut(const std::uint8_t* p, std::int32_t n, std::size_t max) {
    std::string s(reinterpret_cast<const char*>(p), n < 0 ? 0 : static_cast<std::size_t>(n));
    if (s.size() > max) s.resize(max);
    for (char& c : s) c = cp_upper(c);
    return s;
}

// A to J in either case become 0 to 9, so 'c' gives 2; any other character gives -1.
int area_letter(char c) {
    c = cp_upper(c);
    return c >= 'A' && c <= 'J' ? c - 'A' : -1;
}

// The lowest open area with this alias (already cut and upper-cased); -1 when none.
int find_alias(const std::string& alias) {
    for (int a = 0; a < kWorkAreas; ++a)
        if (areas.work_areas[a] && alias == areas.work_areas[a]->alias) return a;
    return -1;
}

// A number value of the accumulator as a whole number (doubles truncated).
std::int64_t acc_whole() {
    switch (operand_state.value_acc.kind) {
    case OK_INT8: return operand_state.value_acc.u8;
    case OK_INT16: return operand_state.value_acc.u16;
    default: return trunc_to_i64(operand_state.value_acc.dbl);
    }
}

// Step 5 of resolve_alias: a number that came from a letter or a number.
int numbered_area(std::int64_t n) {
    // Zero stands for the area last resolved by area_from_value: after SELECT 3 the hint is 2, n
    // becomes 3 and the result is index 2, provided a table is open there.
    if (n == 0) n = g.free_area_hint + 1;
    if (n >= 1 && n <= kWorkAreas && areas.work_areas[n - 1]) return static_cast<int>(n - 1);
    return kInvalidArea;
}

// The alias rules of a text longer than one letter: the alias, else digits name an area.
int named_or_numbered(const std::string& s) {
    // The alias is tried first, so a table whose alias starts with a digit is found by name before
    // the digits are read as an area number.
    const int a = find_alias(s);
    if (a >= 0) return a;
    if (!s.empty() && s[0] >= '0' && s[0] <= '9') {
        // Only the leading digits count: "12" gives 12 and index 11 if there are that many areas.
        // Unlike numbered_area, this path does not look whether a table is open there.
        const long n = std::strtol(s.c_str(), nullptr, 10);
        if (n > 0 && n <= kWorkAreas) return static_cast<int>(n - 1);
    }
    return kInvalidArea;
}


const std::uint8_t* value_operand(ValueRecord* r) { return reinterpret_cast<const std::uint8_t*>(r); }

}  // namespace

// An empty name means the type chosen by SET DBTYPE, or the built-in driver when none is chosen. A
// given name is looked up for this one command and leaves that choice as it was. An unknown name
// ends in rt_error, which does not return.
DriverChoice choose_driver(const std::uint8_t* op) {
    TextArg t = arg_text(op);
    if (t.length == 0) {
        if (g.current_dbtype < 0) return {&builtin_driver, ""};
        return {&qdrv_bridge, g.dbtypes[g.current_dbtype].driver};
    }
    const std::string name = upper_cut(t.data, t.length, kDbtypeNameRoom - 1);
    for (int i = 0; i < g.dbtype_count; ++i)
        if (name == g.dbtypes[i].name) return {&qdrv_bridge, g.dbtypes[i].driver};
    rt_error(ERR_PARAM_TYPE, op);
}

// Closes the table of an area together with the compiled expressions attached to it; an empty area
// is left alone. Unused handles hold -1 from area_set_opened and are passed to free_unit as they
// are.
void close_area(int a) {
    WorkArea* w = area_at(a);
    if (!w) return;
    free_unit(w->filter);
    w->filter = -1;
    for (std::int32_t& key : w->relation_keys) {
        free_unit(key);
        key = -1;
    }
    free_unit(w->locate_for);
    free_unit(w->locate_while);
    w->locate_for = w->locate_while = -1;
    // Last, because the handles freed above are read from the WorkArea that the driver is now told
    // to close; w is not used after this call.
    w->table->close_table(a);
}

// ---- errors with an area ----

void copy_cut(char* out, const char* text, std::size_t n, std::size_t max) {
    // The buffer needs max + 1 bytes, since the NUL goes after the cut text.
    if (n > max) n = max;
    std::memcpy(out, text, n);
    out[n] = '\0';
}

// Fills the part of a WorkArea that does not depend on the driver. The filter, relation and locate
// handles must all start at -1, because close_area frees whatever they hold.
void area_set_opened(WorkArea* w, int a, std::uint8_t driver_kind, const DriverTable* table, bool shared,
                     bool read_only, const char* path, const char* alias, const char* base) {
    w->area = static_cast<std::uint8_t>(a);
    w->driver_kind = driver_kind;
    w->table = table;
    w->open_mode = shared ? 'S' : 'E';
    w->read_only = read_only ? 1 : 0;
    copy_cut(w->file_name, path, std::strlen(path), kAreaFileNameMax);
    if (alias && *alias) {
        copy_cut(w->alias, alias, std::strlen(alias), kAliasMax);
    } else {
        // Without an alias the table takes its base name up to the first dot: "orders.dbf" gives n
        // = 6 and the alias ORDERS.
        std::size_t n = 0;
        while (base[n] && base[n] != '.') ++n;
        copy_cut(w->alias, base, n, kAliasMax);
    }
    for (char* p = w->alias; *p; ++p) *p = cp_upper(*p);
    w->filter = -1;
    for (int i = 0; i < kMaxRelations; ++i) {
        // 255 as child and -1 as key mark a relation slot that is not in use.
        w->relation_children[i] = 255;
        w->relation_keys[i] = -1;
    }
    w->locate_for = w->locate_while = -1;
    w->pool_slot = -1;
    // Counts openings, not open tables: close_area does not lower it.
    ++areas.opens;
}

void raise_no_table() { rt_error(ERR_NO_TABLE); }

void raise_text_error(int code, const char* text) {
    // Room for the kind byte, up to 255 characters and the NUL; longer texts are cut so that the
    // operand stays within it.
    std::uint8_t op[2 + 256];
    const std::size_t n = std::min<std::size_t>(std::strlen(text), 255);
    op[0] = OK_TEXTZ;
    std::memcpy(op + 1, text, n);
    op[1 + n] = 0;
    rt_error(code, op);
}

// Names the table by its alias, except for a table that a command opened for itself: its alias is
// internal, so the file name is shown. A null area raises the error without a name.
void raise_area_error(int code, const WorkArea* w) {
    if (!w) rt_error(code);
    raise_text_error(code, std::strcmp(w->alias, kCommandTableAlias) == 0 ? w->file_name : w->alias);
}

// ---- the work-area table ----

void init_work_areas() {
    if (g.ready) return;
    // Set before the drivers are initialised, so a call that comes back here from a driver's init
    // returns at once instead of clearing the areas again.
    g.ready = true;
    for (WorkArea*& w : areas.work_areas) w = nullptr;
    areas.current_area = 0;
    g.tmpsel_depth = 0;
    builtin_driver.init();
    qdrv_bridge.init();
}

// Evaluates a numeric operand and drops any fraction, so 3.9 gives 3. The evaluation overwrites
// the shared value accumulator.
std::int64_t number_operand(const std::uint8_t* op) {
    if (operand_eval(op, KM_NUMBER) != 0) rt_error(ERR_PARAM_TYPE, op);
    return acc_whole();
}

// Returns the lowest empty index but does not reserve it: the area stays free until a table is
// opened in it. With no free area it raises the error and does not return.
int first_free_area() {
    for (int a = 0; a < kWorkAreas; ++a)
        if (!areas.work_areas[a]) return a;
    rt_error(ERR_AREAS_FULL);
}

// A negative area means the current one. On success the value is left in operand_state.value_acc,
// so the caller must use it before the next evaluation.
bool read_field_value(const char* name, int area) {
    if (!g.ready) return false;
    const int a = area < 0 ? areas.current_area : area;
    WorkArea* w = area_at(a);
    if (!w) return false;
    return w->table->get_field(a, name) != 0;
}

// None means there is no table to read from; General tells the caller to read the field through
// the driver's get_field, as read_field_value does.
StepFieldFound step_field_value(const char* name, StepField& out) {
    if (!g.ready) return StepFieldFound::None;
    WorkArea* w = area_at(areas.current_area);
    if (!w) return StepFieldFound::None;
    // Another driver's fields are read through its own operation, on the general path.
    if (w->table != &builtin_driver) return StepFieldFound::General;
    return field_step_value(w, name, out);
}

// ---- alias resolvers ----

namespace {

// resolve_alias for an alias that was given (a number, a letter, a name, an expression's
// value). Apart from it, so that the commands without IN (SKIP, APPEND BLANK, REPLACE, once
// a record) do not pay for the text it may build.
[[gnu::noinline]] int resolve_given_alias(const std::uint8_t* op, int current) {
    if (op[0] == OK_INT8) return numbered_area(op[1]);
    std::string s;
    if (is_literal_text(op)) {
        TextArg t = arg_text(op);
        if (t.length == 0) return current;
        if (t.length == 1) {
            const char c = cp_upper(static_cast<char>(t.data[0]));
            // Tested before the area letters: a lone M names the memory variables, not a table.
            if (c == 'M') return kMemvarArea;
            const int l = area_letter(c);
            // A letter from A to J becomes its number, so "B" gives 2. Any other single character
            // is passed as 0 and so leads to the hinted area.
            return numbered_area(l >= 0 ? l + 1 : 0);
        }
        return named_or_numbered(upper_cut(t.data, t.length, kAliasMax));
    }
    // From here the alias is an expression. Its text is handled differently from a literal: a
    // single character outside A to J, other than M, is looked up as an alias.
    if (operand_eval(op, KM_NUM_OR_TEXT) != 0) return kInvalidArea;
    if (operand_state.value_acc.kind != OK_TEXTZ) {
        // The range is checked before the number is narrowed to an area. Zero passes and is
        // replaced by the hint in numbered_area.
        const std::int64_t n = acc_whole();
        return n < 0 || n > kWorkAreas ? kInvalidArea : numbered_area(n);
    }
    s = upper_cut(operand_state.value_acc.data, operand_state.value_acc.length, kAliasMax);
    if (s.empty()) return current;
    if (s == "M") return kMemvarArea;
    if (s.size() == 1 && area_letter(s[0]) >= 0) return numbered_area(area_letter(s[0]) + 1);
    return named_or_numbered(s);
}

}  // namespace

// Besides an area index the result may be kNoArea (the current area has no table), kMemvarArea or
// kInvalidArea. Callers must sort these out before they index work_areas, as alias_to_area does.
int resolve_alias(const std::uint8_t* op) {
    const int current = areas.work_areas[areas.current_area] ? areas.current_area : kNoArea;
    // No alias, or the empty text most commands are given without IN: the current area (the
    // text's first byte is its NUL or its length).
    if (op[0] == OK_NIL || (is_literal_text(op) && op[1] == 0)) return current;
    return resolve_given_alias(op, current);
}

// Picks an area to select or to open a table in, so unlike resolve_alias it accepts an empty one.
// Numbers count from 1 (3 gives index 2), 0 takes the lowest free area, a letter from A to J names
// its area even if empty, and a longer text must be the alias of an open table.
int area_from_value(const std::uint8_t* op) {
    int a;
    if (op[0] == OK_NIL) {
        a = areas.current_area;
    } else if (is_literal_text(op)) {
        TextArg t = arg_text(op);
        if (t.length == 0) a = areas.current_area;
        else if (t.length == 1) a = area_letter(static_cast<char>(t.data[0])) >= 0 ? area_letter(static_cast<char>(t.data[0])) : first_free_area();
        else a = find_alias(upper_cut(t.data, t.length, kAliasMax));
    } else if (op[0] == OK_INT8) {
        // The byte is not compared with the number of areas here; callers reject any result of
        // kWorkAreas or more.
        a = op[1] == 0 ? first_free_area() : op[1] - 1;
    } else {
        if (operand_eval(op, KM_NUM_OR_TEXT) != 0) rt_error(ERR_BAD_ALIAS, op);
        if (operand_state.value_acc.kind != OK_TEXTZ) {
            const std::int64_t n = acc_whole();
            a = n == 0 ? first_free_area() : n < 0 || n > kWorkAreas ? kNoArea : static_cast<int>(n - 1);
        } else {
            const std::string s = upper_cut(operand_state.value_acc.data, operand_state.value_acc.length, kAliasMax);
            if (s.size() == 1 && area_letter(s[0]) >= 0) a = area_letter(s[0]);
            else a = find_alias(s);
        }
    }
    if (a < 0) a = kNoArea;
    // Only a real area becomes the hint; a failed lookup keeps the earlier one.
    if (a < kWorkAreas) g.free_area_hint = a;
    return a;
}

int alias_to_area(const std::uint8_t* op) {
    const int a = resolve_alias(op);
    if (a == kInvalidArea || a == kMemvarArea) rt_error(ERR_BAD_ALIAS, op);
    if (a == kNoArea) rt_error(ERR_NO_TABLE, op);
    return a;
}

int alias_to_area_or_none(const std::uint8_t* op) {
    const int a = resolve_alias(op);
    // The special results all lie at or above kWorkAreas, so one comparison turns them into
    // kNoArea.
    return a < kWorkAreas ? a : kNoArea;
}

// Resolves the area argument of a function, where a bad alias is an answer and not an error. 0, an
// empty text and a text of 20 or more characters mean the current area.
int area_of_query_arg(const std::uint8_t* op) {
    if (operand_eval(op, KM_NUM_OR_TEXT) != 0) rt_error(ERR_PARAM_TYPE, op);
    int a;
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        if (operand_state.value_acc.length == 0 || operand_state.value_acc.length >= 20) {
            a = areas.current_area;
        } else {
            const std::string s = upper_cut(operand_state.value_acc.data, operand_state.value_acc.length, 19);
            a = -1;
            for (int i = 0; i < kWorkAreas && a < 0; ++i)
                if (areas.work_areas[i] && s == areas.work_areas[i]->alias) a = i;
            // Letters come after aliases here, the reverse of area_from_value: "B" is first the
            // table with alias B, and only without one the area with index 1.
            if (a < 0) a = s.size() == 1 && area_letter(s[0]) >= 0 ? area_letter(s[0]) : kNoArea;
        }
    } else {
        const std::int64_t n = acc_whole();
        a = n == 0 ? areas.current_area : n < 0 || n > kWorkAreas ? kNoArea : static_cast<int>(n - 1);
    }
    // An area without an open table is reported as kNoArea too, so callers get either a usable
    // index or that one value.
    return area_at(a) ? a : kNoArea;
}

// ---- routines ----

void rtn_CMD_SELECT(const VWord* args) {
    init_work_areas();
    const int a = area_from_value(arg_op(args[0]));
    // Checked before current_area changes, so a bad alias leaves the selection as it was.
    if (a >= kWorkAreas) rt_error(ERR_BAD_ALIAS, arg_op(args[0]));
    areas.current_area = a;
}

// SELECT WINDOW w: the window value. The text console has one window only, which is always
// the selected one, so the command is accepted and changes nothing.
void rtn_CMD_SELWIN(const VWord*) {}

// USE: file, area, alias, read-only, mode, semaphore (not read), DBTYPE name, query.
void rtn_CMD_USE(const VWord* args) {
    const std::uint8_t* file_op = arg_op(args[0]);
    TextArg file = arg_text(file_op);
    const std::string file_text(reinterpret_cast<const char*>(file.data), static_cast<std::size_t>(file.length));
    init_work_areas();
    const std::uint8_t* area_op = arg_op(args[1]);
    int a;
    // The letter N takes the lowest empty area and makes it current. Any other operand names an
    // area whose table is closed first, and the current area stays the same.
    if (is_literal_text(area_op) && arg_text(area_op).length == 1 && cp_upper(static_cast<char>(arg_text(area_op).data[0])) == 'N') {
        a = -1;
        for (int i = 0; i < kWorkAreas && a < 0; ++i)
            if (!areas.work_areas[i]) a = i;
        if (a < 0) rt_error(ERR_AREAS_FULL, file_op);
        areas.current_area = a;
    } else {
        a = area_from_value(area_op);
        if (a >= kWorkAreas) rt_error(ERR_BAD_ALIAS, area_op);
        close_area(a);
    }
    // USE without a file ends here, after the area has been closed or selected. The operands below
    // are checked later than that, so an error in them leaves the named area closed.
    if (file_text.empty()) return;
    const std::uint8_t* mode_op = arg_op(args[4]);
    std::uint8_t mode = 0;
    if (is_literal_text(mode_op) && arg_text(mode_op).length == 1 && cp_upper(static_cast<char>(arg_text(mode_op).data[0])) == 'S') mode = 2;
    else if (mode_op[0] == OK_LOGICAL) mode = mode_op[1] ? 1 : 0;
    else rt_error(ERR_INTERNAL, file_op);
    std::uint8_t read_only = 0;
    arg_logical(arg_op(args[3]), read_only);
    TextArg alias_t = arg_text(arg_op(args[2]));
    const std::string alias(reinterpret_cast<const char*>(alias_t.data), static_cast<std::size_t>(alias_t.length));
    TextArg query = arg_text(arg_op(args[7]));
    const std::string query_text(reinterpret_cast<const char*>(query.data), static_cast<std::size_t>(query.length));
    const DriverChoice chosen = choose_driver(arg_op(args[6]));
    const DriverTable* table = chosen.table;
    if (table->open_table(chosen.driver, table, a, file_text.c_str(), static_cast<int>(file_text.size()), alias.c_str(),
                          query_text.c_str(), static_cast<int>(query_text.size()), read_only, mode)) {
        // The slot is read only after open_table has succeeded, since it is the driver that fills
        // it. The lock fields are then reset for every driver alike.
        WorkArea* w = areas.work_areas[a];
        w->lock_state = 'N';
        w->locked_record = 0;
        w->lock_offset = w->lock_length = 0;
    }
}

// CLOSE: "A" every area, "I" the indexes of the aliased area, anything else that area.
VOK_SELDOM void rtn_CMD_CLOSE(const VWord* args) {
    init_work_areas();
    TextArg letter = arg_text(arg_op(args[0]));
    const char l = letter.length > 0 ? cp_upper(static_cast<char>(letter.data[0])) : '\0';
    if (l == 'A') {
        for (int a = 0; a < kWorkAreas; ++a) close_area(a);
        areas.current_area = 0;
        return;
    }
    // Resolved without an error, so CLOSE in an area with no table does nothing.
    const int a = alias_to_area_or_none(arg_op(args[1]));
    WorkArea* w = area_at(a);
    if (!w) return;
    if (l == 'I') w->table->close_indexes(a);
    else close_area(a);
}

// CREATE name FIELDS names, types, lengths, decimals [DBTYPE type].
void rtn_CMD_CREATE(const VWord* args) {
    init_work_areas();
    // Chosen first, so an unknown type stops the command before any table is created.
    const DriverChoice chosen = choose_driver(arg_op(args[0]));
    chosen.table->create_table(chosen.driver, arg_op(args[1]), arg_op(args[2]), arg_op(args[3]), arg_op(args[4]), arg_op(args[5]));
}

void rtn_KLR_PSHTMPSEL(const VWord*) {
    init_work_areas();
    // Checked before anything changes, so a full stack leaves both the selection and the value in
    // place.
    if (g.tmpsel_depth >= kTmpselDepth) rt_error_text(ERR_INTERNAL, "OVRFLW TMPSEL");
    const std::uint8_t* value = value_operand(top_kxrpn());
    const int a = area_from_value(value);
    if (a >= kWorkAreas) rt_error(ERR_BAD_ALIAS, value);
    // Saved only after the new area has proved valid. With area 1 current and the value 3, index 0
    // is saved and index 2 becomes current.
    g.tmpsel[g.tmpsel_depth++] = areas.current_area;
    areas.current_area = a;
    // Popped last, because value points into this stack record and the error above may still need
    // it.
    pop_kxrpn();
}

void rtn_KLR_POPTMPSEL(const VWord*) {
    if (g.tmpsel_depth == 0) rt_error_text(ERR_INTERNAL, "UNDFLW TMPSEL");
    // Restored without a look at its table: the area may have been closed in the meantime.
    areas.current_area = g.tmpsel[--g.tmpsel_depth];
}

// alias->field: the alias value lies below the field reference on the value stack.
void rtn_KLR_STFIELD(const VWord*) {
    init_work_areas();
    ValueRecord* ref = rpn_at(0);
    ValueRecord* alias = rpn_at(1);
    const std::uint8_t* value = value_operand(alias);
    int a = resolve_alias(value);
    // M must be handled before the range check, which would refuse it. It is stored as kNoArea,
    // while a missing table or a bad alias raises the error.
    if (a == kMemvarArea) a = kNoArea;
    else if (a >= kWorkAreas) rt_error(ERR_BAD_ALIAS, value);
    const std::uint8_t* r = varref_kxrpn(ref);
    if (!r || r[0] != OK_ALIASED) rt_error(ERR_FIELD_NOT_FOUND, r);
    // Byte 5 of an aliased reference holds its area. It is written into the reference itself, so
    // the record left on the stack carries the resolved area with it.
    const_cast<std::uint8_t*>(r)[5] = static_cast<std::uint8_t>(a);
    // The alias lies below the reference; swapping first lets the pop remove the alias and leave
    // the reference on top.
    swap_kxrpn();
    pop_kxrpn();
}

// Without an argument it returns the current area, counted from 1. With 0 it selects the lowest
// free area; otherwise it selects the area only if a table is open there, and returns 0 without a
// change if not.
void rtn_uSELECT_(const VWord* args) {
    init_work_areas();
    if (lib_argc(args) == 0) {
        pshnum_kxrpn(areas.current_area + 1);
        return;
    }
    // Starts at -1 so that a text argument, which sets no number, is not taken for the 0 that asks
    // for a free area.
    std::int64_t n = -1;
    const std::uint8_t* op = nullptr;
    if (argdesc_is_immediate(args[0], 1)) {
        n = static_cast<std::uint32_t>(args[1]);
    } else {
        op = arg_op(args[1]);
        if (operand_eval(op, KM_NUM_OR_TEXT) != 0) rt_error(ERR_PARAM_TYPE, op);
        if (operand_state.value_acc.kind != OK_TEXTZ) n = acc_whole();
    }
    if (n == 0) {
        areas.current_area = first_free_area();
        pshnum_kxrpn(areas.current_area + 1);
        return;
    }
    int a;
    if (op) {
        a = area_of_query_arg(op);
    } else {
        // n cannot be negative here, and 0 was handled above, so n - 1 is a valid index once the
        // upper limit has been checked.
        a = n > kWorkAreas || !areas.work_areas[n - 1] ? kNoArea : static_cast<int>(n - 1);
    }
    if (a == kNoArea) {
        pshnum_kxrpn(0);
        return;
    }
    areas.current_area = a;
    pshnum_kxrpn(a + 1);
}

// SET DBTYPE: name to select, name to define, driver.
void rtn_CMD_STDBTYPE(const VWord* args) {
    TextArg select = arg_text(arg_op(args[0]));
    const std::string sel(reinterpret_cast<const char*>(select.data), static_cast<std::size_t>(select.length));
    TextArg define = arg_text(arg_op(args[1]));
    // A definition takes precedence: when a name to define is given, the command returns without
    // changing the selected type.
    if (define.length > 0) {
        if (define.length > kDbtypeNameRoom - 1) rt_error(ERR_PARAM_TYPE, arg_op(args[1]));
        const std::string name = upper_cut(define.data, define.length, kDbtypeNameRoom - 1);
        TextArg driver = arg_text(arg_op(args[2]));
        if (driver.length > kDbtypeDriverRoom - 2) rt_error(ERR_PARAM_TYPE, arg_op(args[2]));
        int i = 0;
        while (i < g.dbtype_count && name != g.dbtypes[i].name) ++i;
        // A known name keeps its entry and only gets a new driver, which also applies to the type
        // now selected; an unknown name needs a free entry.
        if (i == g.dbtype_count) {
            if (g.dbtype_count == kDbtypeEntries) rt_error_text(ERR_INTERNAL, "Too Many DBTYPES");
            std::memcpy(g.dbtypes[i].name, name.c_str(), name.size() + 1);
            ++g.dbtype_count;
        }
        // The driver text keeps its case, unlike the name, and is copied by length, so the NUL has
        // to be added after it.
        std::memcpy(g.dbtypes[i].driver, driver.data, static_cast<std::size_t>(driver.length));
        g.dbtypes[i].driver[driver.length] = '\0';
        return;
    }
    if (select.length > kDbtypeNameRoom - 2) rt_error(ERR_PARAM_TYPE, arg_op(args[0]));
    if (sel.empty()) {
        // An empty name goes back to the built-in driver.
        g.current_dbtype = -1;
        return;
    }
    const std::string name = upper_cut(select.data, select.length, kDbtypeNameRoom - 1);
    for (int i = 0; i < g.dbtype_count; ++i)
        if (name == g.dbtypes[i].name) {
            g.current_dbtype = i;
            load_qdrv_driver(g.dbtypes[i].driver);
            return;
        }
    rt_error(ERR_PARAM_TYPE, arg_op(args[0]));
}

void rtn_DBTYPE(const VWord* args) {
    std::string what = "TYPE";
    if (lib_argc(args) >= 1) {
        TextArg t = lib_arg_text(args, 1);
        if (t.length > 100) rt_error(ERR_PARAM_TYPE, arg_op(args[1]));
        if (t.length > 0) what = upper_cut(t.data, t.length, 100);
    }
    // The built-in driver has no entry in the table, so its answers are fixed: VOK as the type and
    // an empty driver name.
    const bool builtin = g.current_dbtype < 0;
    if (what == "TYPE") pshz_kxrpn(builtin ? "VOK" : g.dbtypes[g.current_dbtype].name);
    else if (what == "DRIVER") pshz_kxrpn(builtin ? "" : g.dbtypes[g.current_dbtype].driver);
    else rt_error(ERR_PARAM_TYPE, arg_op(args[1]));
}

}  // namespace vok
