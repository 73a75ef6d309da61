// The bridge to outside database drivers (see qdrv_bridge.h and include/vok/qdrv.h).
#include "runtime/db/command_units.h"
#include "platform/code_placement.h"
#include "runtime/db/qdrv/qdrv_bridge.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "vok/qdrv.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/shlib.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/set_state.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/array_arg.h"
#include "runtime/db/db_names.h"
#include "runtime/lib/vedll.h"

namespace vok {

using ext::QdrvDriver;
using ext::QdrvMethods;

namespace {

// ---- loading ----

struct CacheEntry {
    // The name as the caller wrote it, compared with case: "abc" and "ABC" are looked up as two
    // different drivers.
    std::string name;
    // Points into the loaded library. Nothing here closes that library, because open work areas
    // keep the same pointer in driver_object and call through it until they are closed.
    QdrvDriver* driver;
};
// The loaded drivers and the bytes handed to them.
struct QdrvLocal {
    std::vector<CacheEntry> cache{};
    // Storage behind the value accumulator for a logical field. The accumulator holds only a
    // pointer, so the byte must outlive q_get_field; the next logical field read overwrites it.
    std::uint8_t logical{};
    // The same for numbers: set_double writes the eight bytes here and leaves the accumulator
    // pointing at them, so a second numeric read replaces the first one's bytes.
    std::uint8_t number_bytes[8]{};
    bool initialised = false;
};
QdrvLocal g;

void h_raise_driver_error(ext::QdrvHost*, const char* text) { rt_error_text(ERR_QDRV, text ? text : ""); }
std::int32_t h_get_current_area(ext::QdrvHost*) { return areas.current_area; }
std::int32_t h_notify(ext::QdrvHost*, std::int32_t code) { return code; }

// The entries are matched by position, so their order must stay that of QdrvHostMethods, which the
// drivers call through.
const ext::QdrvHostMethods kHostMethods = {h_raise_driver_error, h_get_current_area, h_notify};
// Static because each driver keeps a pointer to it in its host field after load_qdrv_driver
// returns.
ext::QdrvHost g_host = {&kHostMethods};

std::string upper(std::string s) {
    for (char& c : s) c = cp_upper(c);
    return s;
}

[[noreturn]] void not_loaded(const char* name, const char* why) {
    raise_text_error(ERR_QDRV_NOT_LOADED, (upper(name) + why).c_str());
}

QdrvDriver* checked(QdrvDriver* d) {
    // Runs on cache hits and in qdrv_open_like as well as after a fresh load, so no path hands out
    // a driver of another interface version.
    if (d->version != ext::kQdrvVersion) rt_error(ERR_QDRV_VERSION);
    return d;
}

// ---- the area and its driver ----

QdrvDriver* driver_of(const WorkArea* w) { return static_cast<QdrvDriver*>(w->driver_object); }
const QdrvMethods& methods_of(const WorkArea* w) { return *driver_of(w)->methods; }

// The area's driver and methods, for an area the command layer has checked.
struct Call {
    // The three members are initialised in the order they are declared: w comes first because the
    // driver and its methods are both read from it. area_in_use raises the error for a free area
    // before either is touched.
    WorkArea* w;
    QdrvDriver* d;
    const QdrvMethods& m;
    explicit Call(int a) : w(area_in_use(a)), d(driver_of(w)), m(methods_of(w)) {}
};

// Limits a driver's 32-bit length or decimals to what one byte holds: -5 becomes 0 and 300 becomes
// 255, where a plain cast of 300 would give 44.
std::uint8_t byte_of(std::int32_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// ---- field definitions for create_table ----

struct FieldDefs {
    // The definitions lie end to end, each QDRV_FIELD_DEF_SIZE bytes long, and create_table
    // receives the whole run with the count. The two members must therefore grow together, which
    // is why fields are added only through add.
    std::basic_string<std::uint8_t> bytes;
    int count = 0;
    void add(const char* name, std::size_t name_len, std::int32_t type, std::int32_t length, std::int32_t decimals) {
        // Zero-filled first, so the bytes after a short name are NUL and no stale stack content
        // reaches the driver.
        std::uint8_t d[ext::QDRV_FIELD_DEF_SIZE] = {};
        // Longer names are cut at 99 characters without an error; q_create_from applies the same
        // limit before it trims blanks.
        if (name_len > 99) name_len = 99;
        for (std::size_t i = 0; i < name_len; ++i) d[ext::QDRV_FD_NAME + i] = static_cast<std::uint8_t>(cp_upper(name[i]));
        wr32(d + ext::QDRV_FD_TYPE, static_cast<std::uint32_t>(type));
        wr32(d + ext::QDRV_FD_LENGTH, static_cast<std::uint32_t>(length));
        wr32(d + ext::QDRV_FD_DECIMALS, static_cast<std::uint32_t>(decimals));
        bytes.append(d, sizeof d);
        ++count;
    }
};

// Creates a table through a driver: error 72 with the file operand when it refuses.
void create_through(QdrvDriver* d, const std::uint8_t* file_op, const FieldDefs& defs) {
    TextArg t = arg_text(file_op);
    const std::string file(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    // The driver reports a refusal in its status field, so that is what decides the outcome here,
    // not the value the call returns.
    d->methods->create_table(d, file.c_str(), defs.bytes.data(), defs.count);
    if (d->status != 0) rt_error(ERR_TABLE_CREATE, file_op);
}

// A number element of a creation array (error 17 with the array operand for another kind).
std::int32_t number_element(const ArrayArg& a, std::uint32_t i, const std::uint8_t* operand) {
    // The element is loaded into the shared value accumulator, replacing what was there. Callers
    // must have copied any earlier element they still need.
    arr_load(a.op, i);
    switch (operand_state.value_acc.kind) {
    case OK_INT8: return operand_state.value_acc.u8;
    case OK_INT16: return operand_state.value_acc.u16;
    // The fraction is dropped: an element of 10.7 gives a length of 10.
    case OK_DOUBLE: return static_cast<std::int32_t>(operand_state.value_acc.dbl);
    default: rt_error(ERR_BAD_ELEMENT, operand);
    }
}

// The type code and length of a type letter, as the creating operations read them; false
// for a letter no driver table takes.
bool type_of_letter(char letter, std::int32_t& code, std::int32_t& length, bool& sized, bool& with_decimals) {
    // Starts as the letter itself; only T changes it, to a lower-case t, the code q_get_field and
    // q_put_field use for a date-time field. Letters are matched in upper case only, so a caller
    // with free input must convert them first.
    code = letter;
    sized = with_decimals = false;
    switch (letter) {
    case 'B': case 'D': case 'F': length = 8; return true;
    case 'I': length = 4; return true;
    case 'L': length = 1; return true;
    case 'M': length = 10; return true;
    case 'T': code = 't'; length = 8; return true;
    // For C, N and Y the length is left untouched and sized tells the caller to fetch it; N and Y
    // ask for decimals too. So C takes one further number, N takes two, and L needs none because
    // its length is fixed at 1.
    case 'C': sized = true; return true;
    case 'N': case 'Y': sized = with_decimals = true; return true;
    default: return false;
    }
}

// ---- the values of fields ----


void set_double(double v) {
    // The number is given in both forms, as a double and as eight stored bytes, so a reader of
    // either dbl or data finds the same value.
    operand_state.value_acc.kind = OK_DOUBLE;
    operand_state.value_acc.dbl = v;
    wrf64(g.number_bytes, v);
    operand_state.value_acc.data = g.number_bytes;
    operand_state.value_acc.length = 8;
}

void set_bytes(std::uint8_t kind, const void* data, std::int32_t length) {
    operand_state.value_acc.kind = kind;
    // Only the pointer is kept, not the bytes. The value stays good only as long as the memory
    // behind it, which for text fields belongs to the driver, so callers copy it before they ask
    // the driver for something else.
    operand_state.value_acc.data = static_cast<const std::uint8_t*>(data);
    operand_state.value_acc.length = length < 0 ? 0 : length;
}

// The blanks shown for a date or date-time field whose data the driver does not give.
const std::uint8_t kEmpty8[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

// ---- the operations ----


VOK_SELDOM void q_init() { g.initialised = true; }

// Opens a table in area a through the driver d (see q_open_table).
int open_with(QdrvDriver* d, const DriverTable* table, int a, const char* file, int file_len, const char* alias,
              const char* query, int query_len, std::uint8_t read_only, std::uint8_t mode) {
    const std::string file_text(file, static_cast<std::size_t>(file_len < 0 ? 0 : file_len));
    // Without a query the driver is asked for the whole table: the file CUSTOMER gives "SELECT *
    // FROM CUSTOMER". The name is used here as the caller gave it, while the path with its default
    // extension goes separately to open_table.
    const std::string query_text = query_len > 0 ? std::string(query, static_cast<std::size_t>(query_len))
                                                 : "SELECT * FROM " + file_text;
    char base[kMadeNameRoom];
    const std::string path = db_file_path(file, file_text.size(), "DBF", 67, base);
    set_state.b[SET_NETERR] = 0;
    // Mode 2 means shared only while NETWORK is on; mode 0 follows SET EXCLUSIVE and is shared
    // when that is off. Every other mode opens the table for exclusive use.
    const bool shared = (set_state.on(SET_NETWORK) && mode == 2) || (mode == 0 && !set_state.on(SET_EXCLUSIVE));
    const std::int32_t flags = (shared ? ext::QDRV_SHARED : 0) + (read_only ? ext::QDRV_READ_ONLY : ext::QDRV_READ_WRITE);
    d->methods->open_table(d, a, path.c_str(), query_text.c_str(), static_cast<std::int32_t>(query_text.size()), flags);
    // Returns 0 before anything is allocated or registered, so a refused open leaves the area as
    // it was. Callers test this result, as open_in does before it clears the lock.
    if (d->status != 0) return 0;
    std::int32_t count = d->methods->field_count(d, a);
    if (count < 0) count = 0;
    // The work area and its field array share one block, so a single para_free releases both. The
    // offset is rounded up to a multiple of 16 to align the array: a WorkArea of 200 bytes would
    // put the fields at 208.
    const std::size_t fields_at = (sizeof(WorkArea) + 15) / 16 * 16;
    const std::size_t total = fields_at + sizeof(AreaField) * static_cast<std::size_t>(count);
    // Memory is asked for in units of 16 bytes, rounded up, so 1000 bytes need 63 units. The test
    // before it keeps the unit count within the 32-bit argument.
    void* block = total / 16 < 0xFFFFFFFFu ? para_alloc(static_cast<std::uint32_t>((total + 15) / 16)) : nullptr;
    if (!block) {
        // The driver already has the table open but the area does not list it yet, so nothing
        // later would close it; it has to be closed before the error is raised.
        d->methods->close_table(d, a);
        rt_error(ERR_NO_MEMORY);
    }
    WorkArea* w = new (block) WorkArea{};
    w->fields = reinterpret_cast<AreaField*>(static_cast<std::uint8_t*>(block) + fields_at);
    for (std::int32_t i = 0; i < count; ++i) {
        AreaField& f = *new (&w->fields[i]) AreaField{};
        const char* name = nullptr;
        std::int32_t type = 0, length = 0, decimals = 0;
        if (d->methods->field_info(d, a, i, &name, &type, &length, &decimals) == 0 || !name) {
            // The same undoing as above, plus the block: at this point both the memory and the
            // driver's table belong to this function alone.
            para_free(w);
            d->methods->close_table(d, a);
            rt_error_text(ERR_INTERNAL, "MapFieldInfo failed");
        }
        copy_cut(f.name, name, std::strlen(name), kFieldNameRoom - 1);
        f.type = static_cast<char>(type);
        // The driver's length is 32-bit but is kept here as a byte, so a column 1000 wide is
        // recorded as 255.
        f.length = byte_of(length);
        f.decimals = byte_of(decimals);
        f.memo_wslot = -1;
    }
    w->field_count = count;
    area_set_opened(w, a, 2, table, shared, read_only, path.c_str(), alias, base);
    // The methods reach the driver only through this pointer, so it has to be set before the area
    // is published in work_areas.
    w->driver_object = d;
    w->found = 0;
    w->indexes_present = d->methods->has_indexes(d, a) ? 1 : 0;
    // Done last, so that the area becomes visible to the other functions only when its fields,
    // driver and flags are complete.
    areas.work_areas[a] = w;
    return 1;
}

int q_open_table(const char* driver, const DriverTable* table, int a, const char* file, int file_len, const char* alias,
                 const char* query, int query_len, std::uint8_t read_only, std::uint8_t mode) {
    QdrvDriver* d = load_qdrv_driver(driver);
    return open_with(d, table, a, file, file_len, alias, query, query_len, read_only, mode);
}

void q_create_table(const char* driver, const std::uint8_t* file_op, const std::uint8_t* names_op,
                    const std::uint8_t* types_op, const std::uint8_t* lengths_op, const std::uint8_t* decimals_op) {
    const ArrayArg names(names_op), types(types_op), lengths(lengths_op), decimals(decimals_op);
    FieldDefs defs;
    const std::uint32_t n = arr_len(names.op);
    for (std::uint32_t i = 0; i < n; ++i) {
        arr_load(names.op, i);
        // The first name element that is not a text ends the list, so an array declared larger
        // than needed may keep its unused tail: 10 elements with 4 names create 4 fields.
        if (operand_state.value_acc.kind != OK_TEXTZ) break;
        // Copied at once, since loading the type, length and decimals below overwrites the
        // accumulator this text lies in.
        const std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        arr_load(types.op, i);
        if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_BAD_ELEMENT, types_op);
        const char letter = operand_state.value_acc.length > 0 ? cp_upper(static_cast<char>(operand_state.value_acc.data[0])) : '\0';
        std::int32_t code, length = 0, dec = 0;
        bool sized, with_decimals;
        if (!type_of_letter(letter, code, length, sized, with_decimals)) rt_error(ERR_ARG_TYPE, types_op);
        // Lengths and decimals are read only for the letters that use them, so for a D or L field
        // those elements may hold anything. An N field reads both; a C field reads its length
        // alone.
        if (sized) length = number_element(lengths, i, lengths_op);
        if (with_decimals) dec = number_element(decimals, i, decimals_op);
        defs.add(name.data(), name.size(), code, length, dec);
    }
    create_through(load_qdrv_driver(driver), file_op, defs);
}

void q_flush_table(int a) {
    Call c(a);
    c.m.flush_table(c.d, a);
}

void q_close_table(int a) {
    WorkArea* w = area_at(a);
    // A free area is accepted silently, unlike in the operations built on Call, so closing twice
    // does no harm.
    if (!w) return;
    // The driver closes first, while the area still names it; the slot is then emptied before the
    // memory is released, so work_areas never points at a freed block.
    methods_of(w).close_table(driver_of(w), a);
    areas.work_areas[a] = nullptr;
    para_free(w);
}

void q_pack(const std::uint8_t* alias_op, const std::uint8_t*, char) {
    const int a = alias_to_area(alias_op);
    Call c(a);
    c.m.pack(c.d, a);
}

void q_zap(int a) {
    Call c(a);
    c.m.zap(c.d, a);
}

void q_go_eof(int a) {
    WorkArea* w = area_at(a);
    if (!w) return;
    methods_of(w).set_eof(driver_of(w), a, 1);
}

int q_get_order(const WorkArea* w) { return methods_of(w).get_order(driver_of(w), w->area); }

void q_set_order(int a, const std::uint8_t* op) {
    Call c(a);
    if (operand_eval(op, KM_NUM_OR_TEXT) != 0) rt_error(ERR_PARAM_TYPE, op);
    std::int32_t n;
    // A text is tried as a tag name first and as a number second. "2" selects a tag called 2 when
    // the driver has one, and otherwise order 2.
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        const std::string text = upper(std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length)));
        if (text.empty()) {
            // Order 0 is what q_seek_key takes as no active index.
            n = 0;
        } else {
            if (c.m.set_order_tag(c.d, a, text.c_str())) return;
            // Only a leading digit is required, and the conversion stops at the first other
            // character: "3X" selects order 3, while "X3" raises the error when no tag has that
            // name.
            if (text[0] < '0' || text[0] > '9') rt_error(ERR_PARAM_TYPE, op);
            n = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
        }
    } else {
        n = static_cast<std::int32_t>(number_operand(op));
    }
    if (c.m.set_order(c.d, a, n) == 0) rt_error(ERR_PARAM_TYPE, op);
}

void q_set_order_number(int a, int n) {
    Call c(a);
    c.m.set_order(c.d, a, n);
    // Here a failure is read from the driver's status, whereas q_set_order goes by the return
    // value of the same method.
    if (c.d->status != 0) rt_error_text(ERR_QDRV, "SetOrder failed");
}

int q_get_field(int a, const char* name) {
    WorkArea* w = area_at(a);
    if (!w) return 0;
    QdrvDriver* d = driver_of(w);
    std::int32_t type = 0, length = 0;
    const void* number = nullptr;
    const void* data = d->methods->get_field(d, a, name, &type, &length, &number);
    // No data pointer means no value, for numbers too, even though their value is taken from the
    // separate number pointer. The accumulator is then left as it was.
    if (!data) return 0;
    operand_state.value_acc.cell = nullptr;
    // The codes depend on case: B is a double and b is binary data. The numeric cases differ in
    // the width read, eight bytes for B and N and four for F and I, and all end up as doubles.
    switch (type) {
    case 'B': case 'N': {
        double v = 0;
        // Copied bytewise because the driver's pointer is untyped and need not be aligned for a
        // double. A missing number counts as 0.
        if (number) std::memcpy(&v, number, sizeof v);
        set_double(v);
        break;
    }
    case 'F': {
        float v = 0;
        if (number) std::memcpy(&v, number, sizeof v);
        set_double(v);
        break;
    }
    case 'I': {
        std::int32_t v = 0;
        if (number) std::memcpy(&v, number, sizeof v);
        set_double(v);
        break;
    }
    case 'C': case 'Z': case 'M': set_bytes(OK_TEXTZ, data, length); break;
    // A date has to be eight characters long; when the driver gives fewer, blanks stand in, so
    // later readers can count on eight bytes.
    case 'D': set_bytes(OK_DATE, length >= 8 ? data : kEmpty8, 8); break;
    case 't': set_bytes(OK_DATETIME, length >= 8 ? data : kEmpty8, 8); break;
    case 'b': set_bytes(OK_BINARY, data, length); break;
    case 'L': {
        const std::uint8_t b = length > 0 ? *static_cast<const std::uint8_t*>(data) : 0;
        // T, Y, S and the byte 1 count as true, anything else as false, and so does a value
        // without data.
        g.logical = b == 'T' || b == 'Y' || b == 'S' || b == 1;
        set_bytes(OK_LOGICAL, &g.logical, 1);
        break;
    }
    default: {
        char text[64];
        std::snprintf(text, sizeof text, "Unsupported QDRV type: %u", static_cast<unsigned>(type));
        rt_error_text(ERR_INTERNAL, text);
    }
    }
    return 1;
}

// The field's kind as REPLACE sees it: the kinds a value may have to be stored.
KindMask accepted_kinds(char type) {
    // Zero means that the type is not handled by this table. q_put_field deals with binary and
    // date-time fields before it looks at the result, so for it zero is an unsupported field type.
    switch (type) {
    case 'B': case 'N': case 'F': case 'I': case 'Y': return KM_NUMBER;
    case 'C': case 'Z': case 'M': return KM_TEXT;
    case 'D': return KM_DATE;
    case 'L': return KM_LOGICAL;
    default: return 0;
    }
}

void q_put_field(int a, const char* name, const std::uint8_t* value_op) {
    Call c(a);
    AreaField* f = find_field(c.w, name);
    if (!f) raise_text_error(ERR_FIELD_NOT_FOUND, name);
    const KindMask accepted = accepted_kinds(f->type);
    // A binary or date-time field takes only a value of its own kind, as one read from
    // another such field (the copies of COPY TO, SORT, TOTAL and JOIN), given to put_text
    // as its bytes; any other value is no value for it.
    const KindMask own = f->type == 'b' ? KM_BINARY : f->type == 't' ? KM_DATETIME : 0;
    if (own != 0) {
        // operand_eval leaves the converted value in the accumulator, which the switch below
        // stores. Here a mismatch is reported with the field's name; for ordinary fields it is
        // reported with the value operand.
        if (operand_eval(value_op, own) != 0) raise_text_error(ERR_ARG_TYPE, name);
    } else {
        if (accepted == 0) raise_text_error(ERR_ARG_TYPE, name);
        if (operand_eval(value_op, accepted) != 0) rt_error(ERR_TYPE_CONFLICT, value_op);
    }
    std::int32_t stored;
    switch (operand_state.value_acc.kind) {
    case OK_INT8: stored = c.m.put_number(c.d, a, name, operand_state.value_acc.u8); break;
    case OK_INT16: stored = c.m.put_number(c.d, a, name, operand_state.value_acc.u16); break;
    case OK_DOUBLE: stored = c.m.put_number(c.d, a, name, operand_state.value_acc.dbl); break;
    // A logical is passed to the driver as the one-letter text T or F, not as a byte of 0 or 1.
    case OK_LOGICAL: stored = c.m.put_text(c.d, a, name, operand_state.value_acc.data[0] ? "T" : "F", 1); break;
    case OK_DATE: stored = c.m.put_text(c.d, a, name, reinterpret_cast<const char*>(operand_state.value_acc.data), 8); break;
    default: {
        // A text: the driver gets its own copy with a NUL after it.
        const std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        stored = c.m.put_text(c.d, a, name, text.c_str(), static_cast<std::int32_t>(text.size()));
        break;
    }
    }
    // The driver answers 0 when it did not store the value, and every branch above ends in this
    // one test.
    if (stored == 0) raise_text_error(ERR_REPLACE_FAILED, name);
}

void q_go_top(int a) {
    Call c(a);
    c.m.go_top(c.d, a);
}

void q_go_bottom(int a) {
    Call c(a);
    c.m.go_bottom(c.d, a);
}

void q_go_record(std::int32_t n, int a) {
    Call c(a);
    c.m.go_record(c.d, a, n);
}

int q_skip_next(int a) {
    Call c(a);
    c.m.skip(c.d, a, +1);
    // The result tells whether the end was reached, not whether the step worked: 1 means there is
    // no current record to look at.
    return c.m.is_eof(c.d, a) ? 1 : 0;
}

int q_skip_prev(int a) {
    Call c(a);
    c.m.skip(c.d, a, -1);
    return c.m.is_bof(c.d, a) ? 1 : 0;
}

bool q_append_blank(int a) {
    Call c(a);
    // The driver answers nonzero for success but this function answers true for failure, so
    // callers stop on true. After a failure the table is put on its first record.
    if (c.m.append(c.d, a)) return false;
    c.m.go_top(c.d, a);
    return true;
}

void q_delete_record(int a) {
    Call c(a);
    c.m.delete_record(c.d, a);
}

void q_recall_record(int a) {
    Call c(a);
    c.m.recall_record(c.d, a);
}

int q_is_deleted(int a) {
    Call c(a);
    return c.m.is_deleted(c.d, a) ? 1 : 0;
}

// The relations of the area are followed by the relation layer on every stop; the bridge
// has none of its own to move.

bool visible(int a, const Call& c) {
    // The deletion mark is tested before the filter, so the filter expression is not evaluated for
    // records that SET DELETED hides anyway.
    if (set_state.on(SET_DELETED) && c.m.is_deleted(c.d, a)) return false;
    if (c.w->filter < 0) return true;
    const int saved = areas.current_area;
    // The filter's unqualified fields refer to the current area, so area a is made current while
    // it is evaluated. Without this, a filter on area 3 tested from area 1 would read area 1's
    // fields.
    areas.current_area = a;
    const bool ok = cb_test(c.w->filter);
    areas.current_area = saved;
    return ok;
}

bool q_skip_hidden(int a, int direction) {
    Call c(a);
    // With neither SET DELETED nor a filter no record can be hidden, and the driver need not be
    // asked.
    if (!set_state.on(SET_DELETED) && c.w->filter < 0) return false;
    // An empty table has no record to stop on, so it counts as having reached the end; callers
    // that loop on this result finish at once.
    if (c.m.is_empty(c.d, a)) return true;
    for (;;) {
        // The current record is tested before any step, so a visible one is kept. Callers make
        // their own step first. If records 4 and 5 are hidden, a forward skip from 3 lands on 4
        // and this loop moves on to 6.
        if (visible(a, c)) return false;
        if (direction > 0) {
            if (q_skip_next(a)) return true;
        } else if (q_skip_prev(a)) {
            // Going back, the beginning was reached with only hidden records on the way. The
            // position is moved forward to the first visible record, and the beginning mark is set
            // afterwards because the forward steps may have cleared it.
            q_skip_hidden(a, +1);
            c.m.set_bof(c.d, a, 1);
            return true;
        }
    }
}

void clear_lock(WorkArea* w) {
    w->lock_state = 'N';
    w->locked_record = 0;
    w->lock_offset = w->lock_length = 0;
}

void q_unlock(int a) {
    Call c(a);
    c.m.unlock(c.d, a);
    clear_lock(c.w);
}

int q_lock_file(int a) {
    Call c(a);
    // An area holds at most one lock, so the old one is released before the new one is tried. If
    // the new one is then refused, the area is left with no lock at all.
    if (c.w->lock_state != 'N') q_unlock(a);
    // The driver answers 0 for refused, while this table's convention is 0 for granted; the retry
    // loop of the lock commands tests for that 0.
    if (c.m.lock_file(c.d, a) == 0) return 1;
    clear_lock(c.w);
    c.w->lock_state = 'F';
    return 0;
}

int q_lock_record(int a, std::int32_t n) {
    Call c(a);
    if (c.w->lock_state != 'N') q_unlock(a);
    if (c.m.lock_record(c.d, a, n) == 0) return 1;
    clear_lock(c.w);
    c.w->lock_state = 'R';
    // lock_current_record compares this number with the current record to see that it is locked
    // already, so it must be the number that was really locked.
    c.w->locked_record = n;
    return 0;
}

void q_seek_key(int a, const std::uint8_t* key, int length) {
    Call c(a);
    if (c.m.get_order(c.d, a) == 0) raise_area_error(ERR_NO_ACTIVE_INDEX, c.w);
    const char* k = reinterpret_cast<const char*>(key);
    // Cleared before the search, so the outcomes that return early leave FOUND false.
    c.w->found = 0;
    const std::int32_t first = c.m.seek(c.d, a, k, length);
    switch (first) {
    case ext::QDRV_SEEK_EOF: c.m.set_eof(c.d, a, 1); return;
    // The driver stopped on a record after the place the key would have; the position is kept and
    // FOUND stays false.
    case ext::QDRV_SEEK_AFTER: return;
    case ext::QDRV_SEEK_FOUND: c.w->found = 1; break;
    default: rt_error_text(ERR_INTERNAL, "Seek_dbf");
    }
    if (!set_state.on(SET_DELETED) && c.w->filter < 0) return;
    if (c.m.is_empty(c.d, a)) return;
    // The driver may have found a hidden record. The search then goes on through the records with
    // the same key until one is visible: with records 7 and 9 matching and 7 deleted, it ends on 9
    // with FOUND true. When the matches run out, FOUND is taken back.
    for (;;) {
        if (visible(a, c)) return;
        switch (c.m.seek_next(c.d, a, k, length)) {
        case ext::QDRV_SEEK_EOF:
            c.m.set_eof(c.d, a, 1);
            c.w->found = 0;
            return;
        case ext::QDRV_SEEK_AFTER: c.w->found = 0; return;
        case ext::QDRV_SEEK_FOUND: break;
        default: rt_error_text(ERR_INTERNAL, "Seek_dbf");
        }
    }
}

void q_replace_frame(int a, void (*update)(void*), void* context) {
    Call c(a);
    // Both conditions are checked before update is called, so a refused REPLACE changes no field.
    if (c.m.is_eof(c.d, a)) raise_area_error(ERR_FIELD_UNAVAILABLE, c.w);
    if (record_lock_missing(c.w)) raise_area_error(ERR_RECORD_LOCK_REQUIRED, c.w);
    const bool shared = network_shared(c.w);
    update(context);
    // On a shared table the change is handed on at once, before the command ends and the lock may
    // be released.
    if (shared) c.m.flush_table(c.d, a);
}

int q_open_index(int a, const char* file, int len, const std::uint8_t*, const std::uint8_t*, std::uint8_t) {
    Call c(a);
    const std::string name(file, static_cast<std::size_t>(len < 0 ? 0 : len));
    const std::int32_t r = c.m.open_index(c.d, a, name.c_str());
    // The status decides about failure; the driver's return value is passed back to the caller
    // unexamined.
    if (c.d->status != 0) raise_text_error(ERR_INDEX_OPEN, name.c_str());
    c.w->indexes_present = 1;
    return r;
}

// A compiled expression handed to INDEX ON, as a code block (-1 when absent).
std::int32_t block_of(const std::uint8_t* op) {
    // Absent operands come as a null pointer or as kNoArg, and a first byte below 0x80 is a plain
    // operand. Such an operand is left to operand_text, so an expression given as text still
    // reaches the driver.
    if (!op || reinterpret_cast<VWord>(op) == kNoArg || op[0] < 0x80) return -1;
    return cb_register_cmd(const_cast<std::uint8_t*>(op));
}

std::string block_text(std::int32_t h) {
    if (h < 0) return "";
    TextArg t = cb_text(h);
    // Copied because q_create_index frees the code block before it uses the text.
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
}

// An expression given as a text instead of compiled code: the text itself ("" for none).
std::string operand_text(const std::uint8_t* op) {
    if (!op || reinterpret_cast<VWord>(op) == kNoArg || (op[0] != OK_TEXTZ && op[0] != OK_TEXTC)) return "";
    TextArg t = arg_text(op);
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
}

int q_create_index(int a, const char* file, const char* tag, const std::uint8_t* key_op, const std::uint8_t* for_op,
                   std::uint8_t unique) {
    Call c(a);
    // Drivers take the key and the condition as source text, not as compiled code. Each is
    // registered as a block just long enough to get its text; when there is no block, the
    // operand's own text is used.
    std::int32_t key = block_of(key_op);
    std::int32_t cond = block_of(for_op);
    const std::string key_text = key >= 0 ? block_text(key) : operand_text(key_op);
    const std::string for_text = cond >= 0 ? block_text(cond) : operand_text(for_op);
    free_unit(key);
    free_unit(cond);
    const std::string tag_text = tag ? tag : "";
    if (!c.m.create_index(c.d, a, file, tag_text.c_str(), key_text.c_str(), for_text.c_str(), unique))
        rt_error(ERR_INDEX_CREATE);
    // The new index is made the active order by its tag, or by the file name when there is none,
    // in upper case as q_set_order does.
    c.m.set_order_tag(c.d, a, upper(tag_text.empty() ? std::string(file) : tag_text).c_str());
    c.w->indexes_present = 1;
    // The driver counts orders from 1 and the caller expects them from 0, so an index that became
    // order 3 is returned as 2.
    return c.m.get_order(c.d, a) - 1;
}

// The order texts: "" for a free area.
const char* order_text(const char* (*QdrvMethods::*method)(QdrvDriver*, std::int32_t, std::int32_t), int a, int i) {
    WorkArea* w = area_at(a);
    if (!w) return "";
    const char* t = (methods_of(w).*method)(driver_of(w), a, i);
    return t ? t : "";
}
const char* q_order_key(int a, int i) { return order_text(&QdrvMethods::order_key, a, i); }
const char* q_order_for(int a, int i) { return order_text(&QdrvMethods::order_for, a, i); }
const char* q_order_tag(int a, int i) { return order_text(&QdrvMethods::order_tag, a, i); }
const char* q_order_file(int a, int i) { return order_text(&QdrvMethods::order_file, a, i); }

int q_order_count(int a) {
    WorkArea* w = area_at(a);
    return w ? methods_of(w).order_count(driver_of(w), a) : 0;
}

void q_sync_order(int a, int i) {
    Call c(a);
    c.m.sync_order(c.d, a, i);
}

void q_close_indexes(int a) {
    Call c(a);
    c.m.close_indexes(c.d, a);
    // Kept in step by hand: opening or creating an index sets this mark, and only here is it
    // cleared again.
    c.w->indexes_present = 0;
}

void q_empty_indexes(int a) {
    Call c(a);
    c.m.empty_indexes(c.d, a);
}

void q_reindex(int a) {
    Call c(a);
    c.m.reindex(c.d, a);
}

bool q_is_eof(const WorkArea* w) { return methods_of(w).is_eof(driver_of(w), w->area) != 0; }
bool q_is_bof(const WorkArea* w) { return methods_of(w).is_bof(driver_of(w), w->area) != 0; }
// FOUND lives in the work area and not in the driver: q_seek_key sets it, and LOCATE and CONTINUE
// set it through q_set_found.
bool q_is_found(const WorkArea* w) { return w->found != 0; }

void q_set_eof(int a, bool v) {
    Call c(a);
    c.m.set_eof(c.d, a, v ? 1 : 0);
}

void q_set_bof(int a, bool v) {
    Call c(a);
    c.m.set_bof(c.d, a, v ? 1 : 0);
}

void q_set_found(int a, bool v) { area_in_use(a)->found = v ? 1 : 0; }

int q_unique_violation(int a) {
    Call c(a);
    return c.m.unique_violation(c.d, a);
}

std::int32_t q_record_count(int a) {
    Call c(a);
    return c.m.record_count(c.d, a);
}

std::int32_t q_record_number(const WorkArea* w) { return methods_of(w).record_number(driver_of(w), w->area); }
int q_record_size(const WorkArea* w) { return methods_of(w).record_size(driver_of(w), w->area); }

// The name a field name text of COPY STRUCTURE FIELDS gives, upper-cased.
std::string text_name(const std::uint8_t* op) {
    TextArg t = arg_text(op);
    return upper(std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length)));
}

void q_copy_structure(int count, const std::uint8_t* alias_op, const std::uint8_t* file_op, const VWord* refs) {
    const int a = alias_to_area(alias_op);
    Call c(a);
    FieldDefs defs;
    auto add = [&](const AreaField& f) { defs.add(f.name, std::strlen(f.name), static_cast<unsigned char>(f.type), f.length, f.decimals); };
    // Without a field list the whole structure is copied, in its own order. With a list, the new
    // table's fields follow the order of the list.
    if (count == 0) {
        for (int i = 0; i < c.w->field_count; ++i) add(c.w->fields[i]);
    } else {
        // A reference names a field of its own area (JOIN lists the WITH table's fields
        // too); a text, one of the source's.
        for (int r = 0; r < count; ++r) {
            const std::uint8_t* op = arg_op(refs[r]);
            if (op[0] != OK_TEXTZ && op[0] != OK_TEXTC) {
                // A reference that resolves to no field is passed over and adds nothing.
                if (const AreaField* f = structure_field(op)) add(*f);
                continue;
            }
            const std::string name = text_name(op);
            // The first field whose name begins with the text is taken, so "CUST" picks CUSTNO.
            // The search stops there to add one field per text; a text that matches nothing adds
            // none.
            for (int i = 0; i < c.w->field_count; ++i)
                if (!name.empty() && std::strncmp(c.w->fields[i].name, name.c_str(), name.size()) == 0) {
                    add(c.w->fields[i]);
                    break;
                }
        }
    }
    create_through(c.d, file_op, defs);
}

// ---- structure-extended tables through a driver ----

// The four fields of a structure-extended table made by a driver.
FieldDefs extended_defs() {
    FieldDefs defs;
    // These four names are the contract between q_copy_structure_ext, which fills them, and
    // q_create_from, which reads them back. A change here has to be made in both.
    defs.add("FIELD_NAME", 10, 'C', 50, 0);
    defs.add("FIELD_TYPE", 10, 'C', 1, 0);
    defs.add("FIELD_LEN", 9, 'N', 3, 0);
    defs.add("FIELD_DEC", 9, 'N', 3, 0);
    return defs;
}

// Opens a table in area a through the bridge with the default modes.
void open_in(const char* driver, int a, const std::uint8_t* file_op) {
    // Whatever the area held is closed first, so after a failed open the area is empty.
    // q_create_from relies on this to notice that its source could not be opened.
    close_area(a);
    TextArg t = arg_text(file_op);
    const std::string file(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    if (q_open_table(driver, &qdrv_bridge, a, file.c_str(), static_cast<int>(file.size()), "", "", 0, 0, 0))
        clear_lock(areas.work_areas[a]);
}

void q_create_extended(const char* driver, const std::uint8_t* file_op) {
    create_through(load_qdrv_driver(driver), file_op, extended_defs());
    open_in(driver, areas.current_area, file_op);
}

// A value operand of the bridge's own stores.
struct ValueOperand {
    // Room for the kind byte, up to 255 characters and the closing NUL. Both functions return a
    // pointer into this buffer, so each operand must be used up before the next one is made.
    std::uint8_t bytes[2 + 256];
    const std::uint8_t* text(const char* s, std::size_t n) {
        // Longer texts are cut so that the copy and its NUL stay within the buffer.
        if (n > 255) n = 255;
        bytes[0] = OK_TEXTZ;
        std::memcpy(bytes + 1, s, n);
        bytes[1 + n] = 0;
        return bytes;
    }
    const std::uint8_t* number(double v) {
        bytes[0] = OK_DOUBLE;
        wrf64(bytes + 1, v);
        return bytes;
    }
};

void q_copy_structure_ext(const std::uint8_t* file_op, const std::uint8_t* alias_op) {
    const int source = alias_to_area(alias_op);
    Call c(source);
    create_through(c.d, file_op, extended_defs());
    const int saved = areas.current_area;
    // The description is written in a spare area, because the source must stay open while its
    // fields are listed. The current area is switched to the spare one for the work and put back
    // at the end.
    const int target = first_free_area();
    TextArg t = arg_text(file_op);
    const std::string file(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    // The new table is opened through the source area's driver.
    areas.current_area = target;
    if (!open_with(c.d, &qdrv_bridge, target, file.c_str(), static_cast<int>(file.size()), "", "", 0, 0, 0)) {
        areas.current_area = saved;
        return;
    }
    clear_lock(areas.work_areas[target]);
    ValueOperand v;
    // The fields are asked from the driver itself, not from the area's field array. The count is
    // read once, before records are added to the other table.
    for (std::int32_t i = 0, n = c.m.field_count(c.d, source); i < n; ++i) {
        const char* name = nullptr;
        std::int32_t type = 0, length = 0, decimals = 0;
        if (!c.m.field_info(c.d, source, i, &name, &type, &length, &decimals) || !name) continue;
        // True means the record could not be added, so the remaining fields are not written.
        if (q_append_blank(target)) break;
        const char letter = static_cast<char>(type);
        q_put_field(target, "FIELD_NAME", v.text(name, std::strlen(name)));
        q_put_field(target, "FIELD_TYPE", v.text(&letter, 1));
        // One byte is the most a length can be in a work area, so a driver's 1000 is written as
        // 255, which also fits the three digits of the field.
        q_put_field(target, "FIELD_LEN", v.number(byte_of(length)));
        q_put_field(target, "FIELD_DEC", v.number(byte_of(decimals)));
    }
    q_close_table(target);
    areas.current_area = saved;
}

// A text field of the current record of area a, as the driver gives it.
std::string text_field(int a, const char* name) {
    if (!q_get_field(a, name) || operand_state.value_acc.kind != OK_TEXTZ) return "";
    return std::string(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
}

std::int32_t number_field(int a, const char* name) {
    if (!q_get_field(a, name) || operand_state.value_acc.kind != OK_DOUBLE) return 0;
    // Limited to 0-255 like the lengths that q_copy_structure_ext writes. A missing or non-numeric
    // field gives 0.
    return byte_of(static_cast<std::int32_t>(operand_state.value_acc.dbl));
}

void q_create_from(const char* driver, const std::uint8_t* file_op, const std::uint8_t* source_op) {
    const std::uint8_t precedence = set_state.b[SET_PRECEDENCE];
    set_state.b[SET_PRECEDENCE] = 0;
    struct Restore {
        std::uint8_t v;
        // Runs at each return, including the early one when the source cannot be opened, so the
        // caller's setting comes back.
        ~Restore() { set_state.b[SET_PRECEDENCE] = v; }
    } restore{precedence};
    const int a = areas.current_area;
    // The source takes over the current area, closing what was open there. Its records are
    // gathered completely into defs before the new table is created and takes its place.
    open_in(driver, a, source_op);
    if (!areas.work_areas[a]) return;
    FieldDefs defs;
    // After the first record, each round makes one step and then passes over hidden records; &&
    // keeps the second part from running once the first has reached the end.
    for (bool more = !q_is_eof(areas.work_areas[a]); more; more = !q_skip_next(a) && !q_skip_hidden(a, +1)) {
        // A stored name comes padded to the width of its field, so trailing blanks are removed
        // below: "CITY" followed by 46 blanks becomes "CITY".
        std::string name = upper(text_field(a, "FIELD_NAME"));
        if (name.size() > 99) name.resize(99);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        const std::string type = text_field(a, "FIELD_TYPE");
        std::int32_t code, length = 0, dec = 0;
        bool sized, with_decimals;
        if (type.empty() || !type_of_letter(type[0], code, length, sized, with_decimals)) {
            ValueOperand v;
            rt_error(ERR_ARG_TYPE, v.text(type.data(), type.size()));
        }
        if (sized) length = number_field(a, "FIELD_LEN");
        if (with_decimals) dec = number_field(a, "FIELD_DEC");
        defs.add(name.data(), name.size(), code, length, dec);
    }
    create_through(load_qdrv_driver(driver), file_op, defs);
    // open_in closes the source table before it opens the new one, so the command ends with the
    // created table in the current area.
    open_in(driver, a, file_op);
}

// ---- driver routines of compiled code ----

// Compiled code names no driver routine: calls of that kind bind to a routine that does
// nothing, and a name is never one.
std::int32_t find_driver_routine(const char*) { return -1; }
void call_driver_routine(std::uint32_t, const VWord*) {}

}  // namespace

// After this, calls that the loader binds to driver routines end in call_driver_routine, which
// does nothing.
void qdrv_install_hooks() { loader_set_qdrv_binder(ExtBinder{find_driver_routine, call_driver_routine, nullptr}); }

// ---- loading ----

QdrvDriver* load_qdrv_driver(const char* name) {
    const std::string n = name ? name : "";
    // A known name is answered without opening the library or repeating the set-up below.
    for (const CacheEntry& e : g.cache)
        if (e.name == n) return checked(e.driver);
    // A name beyond kQdrvNameMax is not looked for at all and is reported as not found.
    void* library = n.size() <= kQdrvNameMax ? shlib_open(n) : nullptr;
    if (!library) not_loaded(n.c_str(), " : Not Found");
    auto* d = static_cast<QdrvDriver*>(shlib_symbol(library, "Qdrv"));
    if (!d || !d->methods) not_loaded(n.c_str(), " : DLL Invalid");
    // The version is checked before any method is called: a driver of another interface
    // may lay its methods out differently.
    checked(d);
    // An empty host marks a driver that has not been set up. A library reached a second time,
    // under another name or after the cache was full, may return the same object, which must not
    // be initialised twice. The host is stored first, so init can already call back.
    if (!d->host) {
        d->host = &g_host;
        d->methods->init(d, 100);
        d->methods->set_host_name(d, "VOK");
    }
    // A full cache is no error: the driver works as usual but is loaded anew at the next request.
    if (static_cast<int>(g.cache.size()) < kQdrvCacheEntries) g.cache.push_back({n, d});
    if (d->extension) vedll_attach(d->extension);
    return d;
}

int qdrv_open_like(const WorkArea* like, int a, const char* file, int file_len, const char* alias, std::uint8_t mode) {
    // Uses the driver object of the open area directly, so its name is not needed and the cache is
    // not searched. The empty query makes open_with ask for the whole table.
    return open_with(checked(driver_of(like)), &qdrv_bridge, a, file, file_len, alias, "", 0, 0, mode);
}

int qdrv_cache_count() { return static_cast<int>(g.cache.size()); }

// Filled by position, so the entries must follow the member order of DriverTable exactly. Several
// neighbours share a signature, and swapping them would compile without complaint. q_order_tag
// stands twice on purpose, as it serves two slots.
const DriverTable qdrv_bridge = {
    q_init, q_open_table, q_create_table, q_flush_table, q_close_table, q_pack, q_zap, q_go_eof, q_get_order,
    q_set_order, q_set_order_number, q_get_field, q_put_field, q_go_top, q_go_bottom, q_go_record, q_skip_next,
    q_skip_prev, q_append_blank, q_delete_record, q_recall_record, q_is_deleted, q_skip_hidden, q_lock_file,
    q_lock_record, q_unlock, q_seek_key, q_replace_frame, q_open_index, q_create_index, q_order_tag, q_order_count,
    q_sync_order, q_close_indexes, q_empty_indexes, q_reindex, q_order_key, q_order_for, q_order_tag, q_order_file,
    q_is_eof, q_is_bof, q_is_found, q_set_eof, q_set_bof, q_set_found, q_unique_violation, q_record_count,
    q_record_number, q_record_size, q_copy_structure, q_copy_structure_ext, q_create_extended, q_create_from,
};

}  // namespace vok
