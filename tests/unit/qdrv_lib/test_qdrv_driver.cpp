// A QDRV driver for the tests: tables kept in memory, keyed by the base name of their file
// (upper case). Every method call is written to a log that the tests read through
// qdrv_test_log().
//
// The table PEOPLE exists from the start: NAME C 10, AGE N 3, BORN D, OK L, NOTE M, QTY I,
// RATE F, SCORE B, RAW b, STAMP t, three records (the second deleted). Other tables come
// from create_table. Some names choose a behaviour:
//   BOOM       open_table calls raise_driver_error("boom")
//   BADINFO    field_info fails
//   ODD        has a field of the unknown type 'X'
//   FULL       append refuses
//   LOCKED     lock_record and lock_file refuse
//   NOCREATE   create_table fails
//   MISSING    open_index fails
// A seek key that starts with '?' gives the result 4; a field named REFUSE refuses stores.
//
// qdrv_test_reset() puts the tables back as they were at the start.
// Compile definitions make the variants: QDRV_TEST_VERSION (another interface version),
// QDRV_TEST_NO_SYMBOL (no "Qdrv" object).
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vok/qdrv.h"

using vok::ext::QdrvDriver;

namespace {

// One column of a table. The type is a character code whose case matters: 'B' is a number field
// and 'b' holds raw bytes.
struct Field {
    std::string name;
    std::int32_t type;
    std::int32_t length;
    std::int32_t decimals;
};

// One row. Both vectors run parallel to Table::fields and have an entry for each field whatever
// its type, so one field index serves both; the entry that does not fit the type keeps its blank
// value.
struct Record {
    bool deleted = false;
    std::vector<std::string> text;  // bytes of text-like fields
    std::vector<double> number;     // numbers of number fields
};

// One index order. The key is the name of a field, and field is its position, from which
// sequence() takes the text to sort by. cond and unique are stored but do not filter records.
struct Order {
    std::string file, tag, key, cond;
    int field = 0;
    bool unique = false;
};

// A table lives on after close_table, so records and orders made through one area are still there
// when it is opened again.
struct Table {
    std::vector<Field> fields;
    std::vector<Record> records;
    std::vector<Order> orders;
    Record blank;  // the record shown at end of file
};

// The cursor of one work area. Several areas may point to the same table, each with its own
// position, flags and active order.
struct Area {
    Table* table = nullptr;
    std::string name;
    std::int32_t recno = 0;  // count + 1 at end of file
    bool bof = false, eof = false;
    int order = 0;           // active order 1.., 0 natural
};

// The areas keep pointers to the tables in here. A std::map does not move its entries when others
// are inserted, so create_table leaves open areas valid.
std::map<std::string, Table> g_tables;
Area g_areas[250];
// Grows until qdrv_test_log_clear() is called; resetting the tables does not empty it.
std::string g_log;

// Buffers of the numbers handed out.
double g_double;
// The three buffers are shared by all areas. The next m_get_field overwrites them, so a caller
// must read the number before asking for another field.
float g_float;
std::int32_t g_int;

// Declared apart from its definition because GCC does not take the attribute in this place on a
// definition. It lets the compiler check the arguments against the format.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));
void log(const char* format, ...) {
    char line[1200];
    va_list ap;
    va_start(ap, format);
    // A line longer than the buffer is cut to 1199 characters, not written past it.
    std::vsnprintf(line, sizeof line, format, ap);
    va_end(ap);
    g_log += line;
    g_log += '\n';
}

// The types whose value is kept in Record::number; the others use Record::text.
bool is_number(std::int32_t type) { return type == 'N' || type == 'B' || type == 'F' || type == 'I' || type == 'Y'; }

// Turns a file name into the key of g_tables: "data/people.dbf" becomes "PEOPLE".
std::string base_name(const char* file) {
    std::string s = file;
    // The directory goes before the extension is cut. In "../data/people.dbf" the first dot
    // belongs to the path, and cutting there first would leave nothing.
    const std::size_t slash = s.find_last_of('/');
    if (slash != std::string::npos) s = s.substr(slash + 1);
    const std::size_t dot = s.find('.');
    if (dot != std::string::npos) s = s.substr(0, dot);
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

// Builds a row as append creates it: zero for the number, and a text that depends on the type.
// Memo and raw fields start empty, 't' gets 8 zero bytes, and the rest get blanks over the full
// length, so NAME starts as 10 spaces.
Record blank_record(const Table& t) {
    Record r;
    for (const Field& f : t.fields) {
        r.number.push_back(0);
        const std::size_t n = f.type == 'M' || f.type == 'b' ? 0 : f.type == 't' ? 8 : static_cast<std::size_t>(f.length);
        r.text.emplace_back(n, f.type == 't' ? '\0' : ' ');
    }
    return r;
}

void add_field(Table& t, const char* name, std::int32_t type, std::int32_t length, std::int32_t decimals) {
    t.fields.push_back({name, type, length, decimals});
}

// Adds to the tables instead of replacing them, so it must run on an empty g_tables; a second run
// would double the fields. m_init tests for that and qdrv_test_reset clears first.
void make_people() {
    Table& t = g_tables["PEOPLE"];
    // The loop below sets values by position, from NAME at 0 to STAMP at 9, so a field inserted
    // here shifts those indexes.
    add_field(t, "NAME", 'C', 10, 0);
    add_field(t, "AGE", 'N', 3, 0);
    add_field(t, "BORN", 'D', 8, 0);
    add_field(t, "OK", 'L', 1, 0);
    add_field(t, "NOTE", 'M', 10, 0);
    add_field(t, "QTY", 'I', 4, 0);
    add_field(t, "RATE", 'F', 8, 2);
    add_field(t, "SCORE", 'B', 8, 2);
    add_field(t, "RAW", 'b', 4, 0);
    add_field(t, "STAMP", 't', 8, 0);
    // Padded to the field length of 10, the form that m_put_text gives to stored text.
    const char* names[] = {"Carol     ", "Alice     ", "Bob       "};
    const char* born[] = {"19800102", "19900304", "20000506"};
    // Three different bytes for the logical field, so the host is given more than a plain "T".
    const char* ok[] = {"T", "S", "\x01"};
    const double ages[] = {44, 34, 24};
    for (int i = 0; i < 3; ++i) {
        Record r = blank_record(t);
        r.text[0] = names[i];
        r.number[1] = ages[i];
        r.text[2] = born[i];
        r.text[3] = ok[i];
        // Longer than the declared 10 characters: "memo of " and a padded name make 18. For a memo
        // the real length counts.
        r.text[4] = std::string("memo of ") + names[i];
        // The second record gets QTY 20, RATE 2.5 and SCORE 1.25. These fractions are exact in
        // binary, so handing RATE out as a float loses nothing.
        r.number[5] = 10 * (i + 1);
        r.number[6] = 1.5 + i;
        r.number[7] = 0.25 + i;
        // The length is given because the first byte is zero, and a plain C string would end
        // there.
        r.text[8] = std::string("\x00\x01\x02", 3);
        r.text[9] = std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8);
        r.deleted = i == 1;
        t.records.push_back(r);
    }
    // "ODD": one field of a type the host does not know.
    add_field(g_tables["ODD"], "WHAT", 'X', 4, 0);
    // Has a record so that the field can be read as well as described.
    g_tables["ODD"].records.push_back(blank_record(g_tables["ODD"]));
    add_field(g_tables["BADINFO"], "A", 'C', 1, 0);
    add_field(g_tables["FULL"], "A", 'C', 1, 0);
    add_field(g_tables["LOCKED"], "A", 'C', 1, 0);
    g_tables["LOCKED"].records.push_back(blank_record(g_tables["LOCKED"]));
}

// A number outside 0 to 249 is led to area 0, which keeps the methods from indexing beyond the
// array.
Area& area(std::int32_t a) { return g_areas[a >= 0 && a < 250 ? a : 0]; }
std::int32_t count(const Area& w) { return w.table ? static_cast<std::int32_t>(w.table->records.size()) : 0; }
// The record under the cursor, or null without a table and at end of file, where recno is count +
// 1. Stores, deletes and recalls depend on this null to leave the data alone.
Record* current(Area& w) {
    if (!w.table || w.recno < 1 || w.recno > count(w)) return nullptr;
    return &w.table->records[static_cast<std::size_t>(w.recno - 1)];
}
// The comparison is exact, so the caller must use the case in which the field was defined.
int field_index(const Area& w, const char* name) {
    if (!w.table) return -1;
    for (std::size_t i = 0; i < w.table->fields.size(); ++i)
        if (w.table->fields[i].name == name) return static_cast<int>(i);
    return -1;
}

// The record numbers in the order of the active order (natural order: 1..count).
std::vector<std::int32_t> sequence(const Area& w) {
    std::vector<std::int32_t> s;
    for (std::int32_t i = 1; i <= count(w); ++i) s.push_back(i);
    if (w.order == 0) return s;
    // Orders are numbered from 1 because 0 means natural order, hence the step down to the vector
    // index.
    const int f = w.table->orders[static_cast<std::size_t>(w.order - 1)].field;
    auto key = [&](std::int32_t n) { return w.table->records[static_cast<std::size_t>(n - 1)].text[static_cast<std::size_t>(f)]; };
    // An insertion sort, which keeps records with equal keys in record order. PEOPLE ordered by
    // NAME gives 2, 3, 1 for Alice, Bob, Carol; deleted records such as Alice take part.
    for (std::size_t i = 1; i < s.size(); ++i)
        for (std::size_t j = i; j > 0 && key(s[j - 1]) > key(s[j]); --j) std::swap(s[j - 1], s[j]);
    return s;
}

// Keeps recno and the flag in step: after this current() returns null. With three records recno
// becomes 4, in an empty table 1.
void to_end(Area& w) {
    w.recno = count(w) + 1;
    w.eof = true;
}

// ---- the methods ----

std::int32_t m_init(QdrvDriver*, std::int32_t v) {
    log("init %d", v);
    // A second init finds the tables and keeps the changes made to them.
    if (g_tables.empty()) make_people();
    return 1;
}
std::int32_t m_set_host_name(QdrvDriver*, const char* name) {
    log("set_host_name %s", name);
    return 1;
}

std::int32_t m_open_table(QdrvDriver* self, std::int32_t a, const char* file, const char* query, std::int32_t qlen,
                          std::int32_t flags) {
    // The query comes with a length, so it is printed with a precision and need not end in a zero
    // byte. Logging comes first, which makes refused opens visible too.
    log("open_table %d %s [%.*s] %d", a, file, qlen, query, flags);
    const std::string name = base_name(file);
    // Goes back into the host through self->host. Nothing in this driver sets that pointer, so the
    // host must do it before a table is opened.
    if (name == "BOOM") self->host->methods->raise_driver_error(self->host, "boom");
    auto it = g_tables.find(name);
    if (it == g_tables.end()) {
        self->status = 1;
        return 0;
    }
    Area& w = area(a);
    // Drops the position, flags and active order of a former table in this area. A table that
    // already has orders still opens in natural order.
    w = Area{};
    w.table = &it->second;
    w.name = name;
    w.recno = 1;
    if (count(w) == 0) to_end(w);
    self->status = 0;
    return 1;
}

// Puts a little-endian number together byte by byte, since the descriptors are 113 bytes long and
// their numbers are mostly unaligned. The bytes 2, 1, 0, 0 give 258.
std::uint32_t rd32(const std::uint8_t* p) {
    return p[0] | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Takes n field descriptors from the host and stores an empty table. It opens no area; that takes
// a later open_table.
std::int32_t m_create_table(QdrvDriver* self, const char* file, const std::uint8_t* defs, std::int32_t n) {
    std::string line = std::string("create_table ") + file;
    Table t;
    for (std::int32_t i = 0; i < n; ++i) {
        // Each descriptor has 113 bytes: the name from 0, ended by a zero byte, then type, length
        // and decimals as 32-bit numbers at 100, 104 and 108, and one byte at 112 that goes into
        // the log but not into the table.
        const std::uint8_t* d = defs + 113 * i;
        Field f{reinterpret_cast<const char*>(d), static_cast<std::int32_t>(rd32(d + 100)),
                static_cast<std::int32_t>(rd32(d + 104)), static_cast<std::int32_t>(rd32(d + 108))};
        char part[160];
        std::snprintf(part, sizeof part, " %s:%c:%d:%d:%d", f.name.c_str(), static_cast<char>(f.type), f.length,
                      f.decimals, d[112]);
        line += part;
        t.fields.push_back(f);
    }
    // Passed as an argument, not as the format, because a percent sign in a file name would
    // otherwise be read as a conversion.
    log("%s", line.c_str());
    const std::string name = base_name(file);
    if (name == "NOCREATE") {
        self->status = 1;
        return 0;
    }
    // An existing table of this name loses its fields, records and orders.
    g_tables[name] = t;
    self->status = 0;
    return 1;
}

std::int32_t m_lock_record(QdrvDriver*, std::int32_t a, std::int32_t n) {
    log("lock_record %d %d", a, n);
    return area(a).name == "LOCKED" ? 0 : 1;
}
std::int32_t m_lock_file(QdrvDriver*, std::int32_t a) {
    log("lock_file %d", a);
    return area(a).name == "LOCKED" ? 0 : 1;
}
std::int32_t m_unlock(QdrvDriver*, std::int32_t a) {
    log("unlock %d", a);
    return 1;
}
// Plain queries such as this one, field_info, get_field, is_eof and record_count do not write to
// the log. It shows the calls that open, move, lock or change something.
std::int32_t m_field_count(QdrvDriver*, std::int32_t a) {
    Area& w = area(a);
    return w.table ? static_cast<std::int32_t>(w.table->fields.size()) : 0;
}
std::int32_t m_field_info(QdrvDriver*, std::int32_t a, std::int32_t i, const char** name, std::int32_t* type,
                          std::int32_t* length, std::int32_t* decimals) {
    Area& w = area(a);
    // Field positions count from 0 here.
    if (w.name == "BADINFO" || !w.table || i < 0 || i >= static_cast<std::int32_t>(w.table->fields.size())) return 0;
    const Field& f = w.table->fields[static_cast<std::size_t>(i)];
    *name = f.name.c_str();
    *type = f.type;
    *length = f.length;
    *decimals = f.decimals;
    return 1;
}

// Gives the text as the return value and the number through a pointer, whatever the type; the host
// picks by type. The text points into the record itself, so it holds until that field is stored
// again or the records change. An unknown name gives null.
const void* m_get_field(QdrvDriver*, std::int32_t a, const char* name, std::int32_t* type, std::int32_t* length,
                        const void** number) {
    Area& w = area(a);
    const int i = field_index(w, name);
    if (i < 0) return nullptr;
    const Field& f = w.table->fields[static_cast<std::size_t>(i)];
    Record* r = current(w);
    // The blank row is built at the first read, once the fields are known, and serves reads at end
    // of file.
    if (w.table->blank.text.size() != w.table->fields.size()) w.table->blank = blank_record(*w.table);
    const Record& rec = r ? *r : w.table->blank;
    *type = f.type;
    const std::string& text = rec.text[static_cast<std::size_t>(i)];
    *length = static_cast<std::int32_t>(text.size());
    const double v = rec.number[static_cast<std::size_t>(i)];
    // The same value in three widths, because the number pointer must point to the C type that
    // belongs to the field: a float for RATE, an int for QTY, a double otherwise.
    g_double = v;
    g_float = static_cast<float>(v);
    g_int = static_cast<std::int32_t>(v);
    *number = f.type == 'F' ? static_cast<const void*>(&g_float) : f.type == 'I' ? static_cast<const void*>(&g_int)
                                                                                 : static_cast<const void*>(&g_double);
    return text.data();
}

// Stores text in the current record. It returns 0 at end of file, for an unknown or refusing
// field, and for number fields, which go through m_put_number.
std::int32_t m_put_text(QdrvDriver*, std::int32_t a, const char* name, const char* text, std::int32_t len) {
    log("put_text %d %s [%.*s] %d", a, name, len, text, len);
    Area& w = area(a);
    const int i = field_index(w, name);
    Record* r = current(w);
    if (i < 0 || !r || std::strcmp(name, "REFUSE") == 0) return 0;
    const Field& f = w.table->fields[static_cast<std::size_t>(i)];
    if (is_number(f.type)) return 0;
    std::string v(text, static_cast<std::size_t>(len));
    // Pads or cuts to the field length: "Bo" stored in NAME becomes "Bo" and 8 spaces. A memo
    // keeps the length it was given.
    if (f.type != 'M') v.resize(static_cast<std::size_t>(f.length), ' ');
    r->text[static_cast<std::size_t>(i)] = v;
    return 1;
}
std::int32_t m_put_number(QdrvDriver*, std::int32_t a, const char* name, double value) {
    log("put_number %d %s %g", a, name, value);
    Area& w = area(a);
    const int i = field_index(w, name);
    Record* r = current(w);
    if (i < 0 || !r || std::strcmp(name, "REFUSE") == 0) return 0;
    if (!is_number(w.table->fields[static_cast<std::size_t>(i)].type)) return 0;
    // Kept as given, without rounding to the decimals of the field.
    r->number[static_cast<std::size_t>(i)] = value;
    return 1;
}

std::int32_t m_flush(QdrvDriver*, std::int32_t a) {
    log("flush_table %d", a);
    return 1;
}
std::int32_t m_close(QdrvDriver*, std::int32_t a) {
    log("close_table %d", a);
    // Clears the cursor only; the table stays in g_tables with its data.
    area(a) = Area{};
    return 1;
}
std::int32_t m_zap(QdrvDriver*, std::int32_t a) {
    log("zap %d", a);
    Area& w = area(a);
    // The orders stay, and the area ends up at end of file with recno 1.
    if (w.table) w.table->records.clear();
    to_end(w);
    return 1;
}
// Removes the marked records for good. Record numbers are positions, so packing PEOPLE drops Alice
// and turns Bob from record 3 into record 2.
std::int32_t m_pack(QdrvDriver*, std::int32_t a) {
    log("pack %d", a);
    Area& w = area(a);
    if (!w.table) return 0;
    std::vector<Record> kept;
    for (const Record& r : w.table->records)
        if (!r.deleted) kept.push_back(r);
    w.table->records = kept;
    w.recno = 1;
    w.eof = count(w) == 0;
    if (w.eof) to_end(w);
    return 1;
}
std::int32_t m_go_record(QdrvDriver*, std::int32_t a, std::int32_t n) {
    log("go_record %d %d", a, n);
    Area& w = area(a);
    w.bof = false;
    // A number outside the table moves to end of file and reports 0, instead of leaving the old
    // position.
    if (n < 1 || n > count(w)) {
        to_end(w);
        return 0;
    }
    w.recno = n;
    w.eof = false;
    return 1;
}
// Goes to the first record of the active order, which by NAME is record 2. In an empty table both
// bof and eof are set.
std::int32_t m_go_top(QdrvDriver*, std::int32_t a) {
    log("go_top %d", a);
    Area& w = area(a);
    const std::vector<std::int32_t> s = sequence(w);
    w.bof = false;
    if (s.empty()) {
        to_end(w);
        w.bof = true;
        return 0;
    }
    w.recno = s.front();
    w.eof = false;
    return 1;
}
std::int32_t m_go_bottom(QdrvDriver*, std::int32_t a) {
    log("go_bottom %d", a);
    Area& w = area(a);
    const std::vector<std::int32_t> s = sequence(w);
    w.bof = false;
    if (s.empty()) {
        to_end(w);
        w.bof = true;
        return 0;
    }
    w.recno = s.back();
    w.eof = false;
    return 1;
}
// Moves one record along the active order. Only the sign of d counts: positive goes forward,
// anything else back.
std::int32_t m_skip(QdrvDriver*, std::int32_t a, std::int32_t d) {
    log("skip %d %d", a, d);
    Area& w = area(a);
    const std::vector<std::int32_t> s = sequence(w);
    if (s.empty()) {
        to_end(w);
        w.bof = true;
        return 0;
    }
    // Stays at this value when the current record is not in the sequence, as at end of file; the
    // test for the last record below covers that too.
    std::size_t at = s.size();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == w.recno) at = i;
    if (d > 0) {
        w.bof = false;
        if (w.eof || at + 1 >= s.size()) {
            to_end(w);
        } else {
            w.recno = s[at + 1];
        }
    } else {
        // Going back from end of file lands on the last record of the order. From the first record
        // the position stays and bof is set.
        if (w.eof) {
            w.recno = s.back();
            w.eof = false;
        } else if (at == 0) {
            w.bof = true;
        } else {
            w.recno = s[at - 1];
        }
    }
    return 1;
}
std::int32_t m_append(QdrvDriver*, std::int32_t a) {
    log("append %d", a);
    Area& w = area(a);
    if (!w.table || w.name == "FULL") return 0;
    w.table->records.push_back(blank_record(*w.table));
    // The new record is the last one, so its number equals the new count.
    w.recno = count(w);
    w.eof = w.bof = false;
    return 1;
}
std::int32_t m_set_eof(QdrvDriver*, std::int32_t a, std::int32_t f) {
    log("set_eof %d %d", a, f);
    Area& w = area(a);
    // Setting the flag also moves the cursor behind the last record, while clearing it leaves
    // recno alone.
    if (f) to_end(w);
    else w.eof = false;
    return 1;
}
std::int32_t m_set_bof(QdrvDriver*, std::int32_t a, std::int32_t f) {
    log("set_bof %d %d", a, f);
    area(a).bof = f != 0;
    return 1;
}
std::int32_t m_is_eof(QdrvDriver*, std::int32_t a) { return area(a).eof ? 1 : 0; }
std::int32_t m_is_bof(QdrvDriver*, std::int32_t a) { return area(a).bof ? 1 : 0; }
std::int32_t m_delete(QdrvDriver*, std::int32_t a) {
    log("delete_record %d", a);
    // Only marks the record; m_pack removes it. At end of file there is nothing to mark and the
    // call still returns 1.
    if (Record* r = current(area(a))) r->deleted = true;
    return 1;
}
std::int32_t m_recall(QdrvDriver*, std::int32_t a) {
    log("recall_record %d", a);
    if (Record* r = current(area(a))) r->deleted = false;
    return 1;
}
std::int32_t m_is_deleted(QdrvDriver*, std::int32_t a) {
    Record* r = current(area(a));
    return r && r->deleted ? 1 : 0;
}
std::int32_t m_is_empty(QdrvDriver*, std::int32_t a) { return count(area(a)) == 0 ? 1 : 0; }
std::int32_t m_has_indexes(QdrvDriver*, std::int32_t a) {
    Area& w = area(a);
    return w.table && !w.table->orders.empty() ? 1 : 0;
}
std::int32_t m_get_order(QdrvDriver*, std::int32_t a) { return area(a).order; }
std::int32_t m_set_order(QdrvDriver* self, std::int32_t a, std::int32_t n) {
    log("set_order %d %d", a, n);
    Area& w = area(a);
    const std::int32_t orders = w.table ? static_cast<std::int32_t>(w.table->orders.size()) : 0;
    // Valid numbers run from 0, natural order, to the count of orders. A refused number leaves the
    // active order as it was.
    if (n < 0 || n > orders) {
        self->status = 1;
        return 0;
    }
    self->status = 0;
    w.order = n;
    return 1;
}
// Tags are stored in upper case by both methods that add orders, and the comparison is exact, so
// the tag must come in upper case.
std::int32_t m_set_order_tag(QdrvDriver*, std::int32_t a, const char* tag) {
    log("set_order_tag %d %s", a, tag);
    Area& w = area(a);
    if (!w.table) return 0;
    for (std::size_t i = 0; i < w.table->orders.size(); ++i)
        if (w.table->orders[i].tag == tag) {
            w.order = static_cast<int>(i + 1);
            return 1;
        }
    return 0;
}
std::int32_t m_open_index(QdrvDriver* self, std::int32_t a, const char* file) {
    log("open_index %d %s", a, file);
    Area& w = area(a);
    if (!w.table || base_name(file) == "MISSING") {
        self->status = 1;
        return 0;
    }
    self->status = 0;
    // No index file is read: the order simply sorts by the first field of the table.
    w.table->orders.push_back({file, base_name(file), w.table->fields.empty() ? "" : w.table->fields[0].name, "", 0, false});
    // Returns the index counted from 0, so the first success returns 0 just as a failure does. The
    // status set above tells them apart.
    return static_cast<std::int32_t>(w.table->orders.size() - 1);
}
// Adds an order without making it active. The key must be the plain name of a field; an expression
// is not found and gives 0.
std::int32_t m_create_index(QdrvDriver*, std::int32_t a, const char* file, const char* tag, const char* key,
                            const char* cond, std::int32_t unique) {
    log("create_index %d %s %s [%s] [%s] %d", a, file, tag, key, cond, unique);
    Area& w = area(a);
    const int f = field_index(w, key);
    if (f < 0) return 0;
    // Without a tag the order is known by its file name, upper case.
    std::string name = *tag ? tag : file;
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    w.table->orders.push_back({file, name, key, cond, f, unique != 0});
    return 1;
}
std::int32_t m_seek(QdrvDriver*, std::int32_t a, const char* key, std::int32_t len);
std::int32_t m_seek_next(QdrvDriver*, std::int32_t a, const char* key, std::int32_t len);

// Compares as many characters as the key has, so "Al" matches "Alice". It needs an active order,
// since w.order - 1 is used as an index.
bool key_matches(Area& w, std::int32_t n, const std::string& key) {
    const int f = w.table->orders[static_cast<std::size_t>(w.order - 1)].field;
    return w.table->records[static_cast<std::size_t>(n - 1)].text[static_cast<std::size_t>(f)].compare(0, key.size(), key) == 0;
}

// Finds the first record in order whose field is not below the key. By NAME in PEOPLE, "Bo" gives
// 2 on record 3, "Az" gives 3 on the same record as the next greater one, and "D" gives 1 at end
// of file.
std::int32_t m_seek(QdrvDriver*, std::int32_t a, const char* key, std::int32_t len) {
    log("seek %d [%.*s]", a, len, key);
    // Answered before the area is touched, so the position stays.
    if (len > 0 && key[0] == '?') return 4;
    Area& w = area(a);
    const std::string k(key, static_cast<std::size_t>(len));
    const int f = w.table->orders[static_cast<std::size_t>(w.order - 1)].field;
    for (std::int32_t n : sequence(w)) {
        const std::string& v = w.table->records[static_cast<std::size_t>(n - 1)].text[static_cast<std::size_t>(f)];
        if (v.compare(0, k.size(), k) >= 0) {
            w.recno = n;
            w.eof = false;
            return key_matches(w, n, k) ? 2 : 3;
        }
    }
    to_end(w);
    return 1;
}
// Moves to the next record in order and tells with 2 or 3 whether it still matches the key. Behind
// the last record it goes to end of file and returns 1.
std::int32_t m_seek_next(QdrvDriver*, std::int32_t a, const char* key, std::int32_t len) {
    log("seek_next %d [%.*s]", a, len, key);
    Area& w = area(a);
    const std::string k(key, static_cast<std::size_t>(len));
    const std::vector<std::int32_t> s = sequence(w);
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == w.recno) {
            if (i + 1 >= s.size()) break;
            w.recno = s[i + 1];
            return key_matches(w, w.recno, k) ? 2 : 3;
        }
    to_end(w);
    return 1;
}
std::int32_t m_sync_order(QdrvDriver*, std::int32_t a, std::int32_t i) {
    log("sync_order %d %d", a, i);
    return 1;
}
std::int32_t m_close_indexes(QdrvDriver*, std::int32_t a) {
    log("close_indexes %d", a);
    Area& w = area(a);
    if (w.table) w.table->orders.clear();
    // Must go with the clearing above: an old number would index an empty vector in sequence().
    w.order = 0;
    return 1;
}
std::int32_t m_empty_indexes(QdrvDriver*, std::int32_t a) {
    log("empty_indexes %d", a);
    return 1;
}
// There is nothing to rebuild, because sequence() sorts anew at each call.
std::int32_t m_reindex(QdrvDriver*, std::int32_t a) {
    log("reindex %d", a);
    return 1;
}
std::int32_t m_order_count(QdrvDriver*, std::int32_t a) {
    Area& w = area(a);
    return w.table ? static_cast<std::int32_t>(w.table->orders.size()) : 0;
}
std::int32_t m_unique_violation(QdrvDriver*, std::int32_t) { return 0; }
// Counts orders from 0, unlike m_set_order, where the first order is 1. Null for a bad index lets
// the four methods below return an empty string instead.
const Order* order_at(std::int32_t a, std::int32_t i) {
    Area& w = area(a);
    if (!w.table || i < 0 || i >= static_cast<std::int32_t>(w.table->orders.size())) return nullptr;
    return &w.table->orders[static_cast<std::size_t>(i)];
}
const char* m_order_key(QdrvDriver*, std::int32_t a, std::int32_t i) { return order_at(a, i) ? order_at(a, i)->key.c_str() : ""; }
const char* m_order_for(QdrvDriver*, std::int32_t a, std::int32_t i) { return order_at(a, i) ? order_at(a, i)->cond.c_str() : ""; }
const char* m_order_tag(QdrvDriver*, std::int32_t a, std::int32_t i) { return order_at(a, i) ? order_at(a, i)->tag.c_str() : ""; }
const char* m_order_file(QdrvDriver*, std::int32_t a, std::int32_t i) { return order_at(a, i) ? order_at(a, i)->file.c_str() : ""; }
std::int32_t m_record_count(QdrvDriver*, std::int32_t a) { return count(area(a)); }
std::int32_t m_record_number(QdrvDriver*, std::int32_t a) { return area(a).recno; }
// One byte more than the sum of the field lengths; PEOPLE gives 1 + 64 = 65.
std::int32_t m_record_size(QdrvDriver*, std::int32_t a) {
    Area& w = area(a);
    std::int32_t n = 1;
    if (w.table)
        for (const Field& f : w.table->fields) n += f.length;
    return n;
}

// Filled by position, so the sequence must match QdrvMethods exactly. Several methods share a
// signature, and two of those swapped would still compile. The two null entries are methods this
// driver does not offer.
const vok::ext::QdrvMethods kMethods = {
    m_init, m_set_host_name, m_open_table, m_create_table, m_lock_record, m_lock_file, m_unlock, m_field_count,
    m_field_info, m_get_field, nullptr, m_put_text, m_put_number, m_flush, m_close, m_zap, m_pack, m_go_record,
    m_go_top, m_go_bottom, m_skip, m_append, m_set_eof, m_set_bof, m_is_eof, m_is_bof, m_delete, m_recall,
    m_is_deleted, m_is_empty, m_has_indexes, m_get_order, m_set_order, m_set_order_tag, m_open_index,
    m_create_index, nullptr, m_seek, m_seek_next, m_sync_order, m_close_indexes, m_empty_indexes, m_reindex,
    m_order_count, m_unique_violation, m_order_key, m_order_for, m_order_tag, m_order_file, m_record_count,
    m_record_number, m_record_size,
};

}  // namespace

#ifndef QDRV_TEST_VERSION
#define QDRV_TEST_VERSION 0x0103
#endif

extern "C" {
// The pointer is good until the next logged call, which may move the string.
const char* qdrv_test_log() { return g_log.c_str(); }
void qdrv_test_log_clear() { g_log.clear(); }
// The tables as at the start (the areas' tables are gone: close them first).
void qdrv_test_reset() {
    // Must come first, since make_people adds to what it finds. The areas and the log are not
    // touched.
    g_tables.clear();
    make_people();
}
#ifndef QDRV_TEST_NO_SYMBOL
// Has C linkage, so the host can look the object up in the library by its plain name.
QdrvDriver Qdrv = {&kMethods, 0, QDRV_TEST_VERSION, nullptr, nullptr, nullptr};
#else
// The same object under another name: the library loads, but a lookup of "Qdrv" finds nothing.
QdrvDriver NotTheDriver = {&kMethods, 0, QDRV_TEST_VERSION, nullptr, nullptr, nullptr};
#endif
}
