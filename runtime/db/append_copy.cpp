// APPEND FROM and COPY TO: records from another table or a text file into the current
// table, and the records of the current table into a new table or a text file.
//
// Text files are SDF (every field at its full width, no separators) or DELIMITED (fields
// separated by commas, character fields enclosed in the delimiter, by default the double
// quote; WITH BLANK: separated by one blank, never enclosed). Each record is one line
// ending in CR LF; a written file ends with one 0x1A byte. Reading stops at the end of the
// file or at a 0x1A byte; CR bytes are dropped.
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/date_text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_ops.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/command_units.h"
#include "runtime/db/db_names.h"
#include "runtime/db/scope_walker.h"
#include "runtime/db/text_files.h"
#include "runtime/db/work_buffer.h"

namespace vok {

namespace {

constexpr std::size_t kTableNameMax = 67;
constexpr std::size_t kFieldTextRoom = 520;    // one imported field: its text and a NUL
constexpr std::size_t kImportFieldsMax = 32;
constexpr std::uint8_t kEndByte = 0x1A;

// SDF, DELIMITED or a table, from the type operand.
char export_format(const std::uint8_t* op) {
    if (op[0] != OK_TEXTZ && op[0] != OK_TEXTC) return 0;
    TextArg t = arg_text(op);
    return t.length > 0 ? cp_upper(static_cast<char>(t.data[0])) : 0;
}

// The delimiter of DELIMITED [WITH c | WITH BLANK].
char delimiter_of(const std::uint8_t* op) {
    if (op[0] != OK_TEXTZ && op[0] != OK_TEXTC) return '"';
    TextArg t = arg_text(op);
    if (t.length == 0) return '"';
    if (t.length == 5 && std::memcmp(t.data, "BLANK", 5) == 0) return ' ';
    return static_cast<char>(t.data[0]);
}

// The names of a FIELDS list (each reference in its own area; the names are the area's).
std::vector<std::string> listed_names(const VWord* refs, unsigned n) {
    std::vector<std::string> names;
    for (unsigned i = 0; i < n; ++i) {
        const FieldTarget t = field_target(arg_op(refs[i]));
        if (t.name) names.emplace_back(t.name);
    }
    return names;
}

std::vector<std::string> all_names(const WorkArea* w) {
    std::vector<std::string> names;
    for (int i = 0; i < w->field_count; ++i) names.emplace_back(w->fields[i].name);
    return names;
}

// ---- records between tables ----

struct TableCopy {
    int from, to;
    std::vector<std::string> names;
};

void copy_record(void* context) {
    auto* job = static_cast<TableCopy*>(context);
    WorkArea* source = area_in_use(job->from);
    if (source->table->is_eof(source)) return;
    WorkArea* target = area_in_use(job->to);
    if (target->table->append_blank(job->to)) return;
    for (const std::string& name : job->names) copy_field(job->from, job->to, name.c_str());
    if (source->table->is_deleted(job->from)) target->table->delete_record(job->to);
}

// ---- text export ----

struct TextExport {
    int from;
    int handle;
    char format;
    char delimiter;
    std::vector<std::string> names;
    WorkBuffer* buffer;
    std::uint32_t filled = 0;

    void put(const char* p, std::size_t n) {
        while (n > 0) {
            if (filled == buffer->size) flush();
            const std::size_t k = std::min<std::size_t>(n, buffer->size - filled);
            std::memcpy(buffer->data + filled, p, k);
            filled += static_cast<std::uint32_t>(k);
            p += k;
            n -= k;
        }
    }
    void flush() {
        if (filled > 0 && fh_write(handle, filled, buffer->data) != filled) rt_error(ERR_WRITE);
        filled = 0;
    }
};

// The text of a field just read into the value accumulator: a logical "T" or "F", a memo
// its whole text, any other field at its width as the record holds it, or, for a driver
// that keeps no record bytes, made from the value (a number that does not fit: asterisks).
std::string export_text(const AreaField& f, bool number) {
    const auto& v = operand_state.value_acc;
    if (v.kind == OK_LOGICAL) return v.data[0] ? "T" : "F";
    if (f.type == 'M') return std::string(reinterpret_cast<const char*>(v.data), static_cast<std::size_t>(v.length));
    if (f.data) return std::string(reinterpret_cast<const char*>(f.data), f.length);
    std::string text(f.length, ' ');
    auto* out = reinterpret_cast<std::uint8_t*>(text.data());
    if (number) {
        const std::uint32_t whole = v.kind == OK_INT8 ? v.u8 : v.u16;
        if (!put_number_field(out, f.length, f.decimals, v.kind, whole, v.dbl)) text.assign(f.length, '*');
    } else if (v.length > 0) {
        std::memcpy(out, v.data, std::min<std::size_t>(static_cast<std::size_t>(v.length), f.length));
    }
    return text;
}

void export_record(void* context) {
    auto* job = static_cast<TextExport*>(context);
    WorkArea* w = area_in_use(job->from);
    bool first = true;
    for (const std::string& name : job->names) {
        AreaField* f = find_field(w, name.c_str());
        if (!f || !read_field_value(name.c_str(), job->from)) raise_text_error(ERR_FIELD_NOT_FOUND, name.c_str());
        const auto kind = operand_state.value_acc.kind;
        const bool number = kind == OK_DOUBLE || kind == OK_INT8 || kind == OK_INT16;
        std::string text = export_text(*f, number);
        if (job->format == 'S') {
            job->put(text.data(), text.size());
            continue;
        }
        if (number) {
            text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
        } else {
            const std::size_t end = text.find_last_not_of(' ');
            text.resize(end == std::string::npos ? 0 : end + 1);
        }
        if (!first) job->put(job->delimiter == ' ' ? " " : ",", 1);
        first = false;
        const bool enclose = job->delimiter != ' ' && (kind == OK_TEXTZ || kind == OK_TEXTC);
        if (enclose) job->put(&job->delimiter, 1);
        job->put(text.data(), text.size());
        if (enclose) job->put(&job->delimiter, 1);
    }
    job->put("\r\n", 2);
}

// ---- text import ----

// Reads a text file through the work buffer, byte by byte. A line longer than the longest
// text (zeros for ever, a sparse file of gigabytes) is no line of an import file: error 59
// "read file error" with the file's name, instead of reading it to its end.
struct TextReader {
    int handle;
    WorkBuffer* buffer;
    const std::uint8_t* file_op;
    std::uint32_t at = 0, end = 0;
    std::uint32_t line_bytes = 0;
    bool exhausted = false;

    // The current byte, or -1 at the end of the file.
    int peek() {
        if (at == end) {
            if (exhausted) return -1;
            end = fh_read(handle, buffer->size, buffer->data);
            at = 0;
            if (end == 0) {
                exhausted = true;
                return -1;
            }
        }
        return buffer->data[at];
    }
    void next() {
        const int c = peek();
        if (c < 0) return;
        ++at;
        line_bytes = c == '\n' ? 0 : line_bytes + 1;
        if (line_bytes > kMaxConcat) rt_error(ERR_FILE_READ, file_op);
    }
    // The end of the import: the end of the file or a 0x1A byte.
    bool finished() {
        const int c = peek();
        return c < 0 || c == kEndByte;
    }
};

struct ImportField {
    std::string name;
    char type;
    int length;
};

// Stores one imported field text into the current record of the target.
void store_text(int area, const ImportField& f, const std::string& text) {
    switch (f.type) {
    case 'C': case 'M': pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size())); break;
    case 'D': {
        std::uint8_t d[9] = "00000000";
        if (text.size() >= 8 && date_text_valid(text.data()) == 0) std::memcpy(d, text.data(), 8);
        pshd_kxrpn(d);
        break;
    }
    case 'L': {
        const char c = text.empty() ? ' ' : cp_upper(text[0]);
        pshl_kxrpn(c == 'T' || c == 'S' ? 1 : 0);
        break;
    }
    case 'N': {
        std::size_t i = 0;
        while (i < text.size() && text[i] == ' ') ++i;
        double v = 0;
        scan_number(text.data() + i, static_cast<int>(text.size() - i), '.', &v);
        pshf_kxrpn(v);
        break;
    }
    default: return;
    }
    replace_field(area, f.name.c_str(), reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
    pop_kxrpn();
    WorkArea* w = area_in_use(area);
    if (w->table->unique_violation(area)) raise_area_error(ERR_UNIQUENESS, w);
}

// Adds a byte to a field text: texts longer than the field work area are cut.
void add_byte(std::string& text, int c) {
    if (text.size() < kFieldTextRoom - 1) text.push_back(static_cast<char>(c));
}

// One SDF field: up to its length, stopping at LF or the end; CR dropped.
std::string read_sdf_field(TextReader& r, int length) {
    std::string text;
    int taken = 0;
    while (taken < length && !r.finished() && r.peek() != '\n') {
        const int c = r.peek();
        r.next();
        if (c == '\r') continue;
        add_byte(text, c);
        ++taken;
    }
    return text;
}

// One DELIMITED field and the separator after it, so that the next field starts at its
// first byte and an empty field (",," or "") is read as an empty text, never skipped.
// A field that starts with the delimiter is enclosed: a character field ends at the
// closing delimiter (commas inside it are its own), a field of another type, memos
// included, at the next comma. An unenclosed first character field of a line runs up to
// the delimiter, commas included, unless the line starts with its comma (the field is
// empty); every other field ends at a comma. WITH BLANK: runs of
// blanks separate the fields and each field ends at a blank. Every field also ends at LF
// and at the end of the import; CR bytes are dropped.
std::string read_delimited_field(TextReader& r, const ImportField& f, char delimiter, bool first) {
    char terminator = ',';
    if (delimiter == ' ') {
        while (r.peek() == ' ') r.next();
        terminator = ' ';
    } else if (r.peek() == delimiter) {
        r.next();
        if (f.type == 'C') terminator = delimiter;
    } else if (first && f.type == 'C' && r.peek() != ',') {
        terminator = delimiter;
    }
    std::string text;
    while (!r.finished() && r.peek() != '\n' && r.peek() != terminator) {
        const int c = r.peek();
        r.next();
        if (c != '\r') add_byte(text, c);
    }
    if (r.finished() || r.peek() == '\n') return text;
    r.next();
    // After a closing delimiter: on past the comma that ends the field.
    if (terminator == delimiter && delimiter != ' ') {
        while (!r.finished() && r.peek() != '\n' && r.peek() != ',') r.next();
        if (r.peek() == ',') r.next();
    }
    return text;
}

void import_text(int target, const std::uint8_t* file_op, char format, char delimiter, const VWord* refs, unsigned n) {
    WorkArea* w = area_in_use(target);
    std::vector<ImportField> fields;
    if (n > kImportFieldsMax) rt_error(ERR_PARAM_COUNT);
    if (n > 0) {
        for (unsigned i = 0; i < n; ++i) {
            const FieldTarget t = field_target(arg_op(refs[i]));
            AreaField* f = t.name ? find_field(w, t.name) : nullptr;
            if (!f) rt_error(ERR_FIELD_NOT_FOUND, arg_op(refs[i]));
            fields.push_back({f->name, f->type, f->length});
        }
    } else {
        for (int i = 0; i < w->field_count; ++i) fields.push_back({w->fields[i].name, w->fields[i].type, w->fields[i].length});
    }
    const std::string path = text_file_path(file_op, kTableNameMax, true);
    int h = path.empty() ? 0 : fh_open(path.c_str(), "rs");
    // A FIFO or a device is no import file: its read may never answer or never end.
    if (h > 0 && !fh_regular(h)) {
        fh_close(h);
        h = 0;
    }
    if (h <= 0) rt_error(ERR_FILE_OPEN, file_op);
    struct Closed {
        int h;
        ~Closed() { fh_close(h); }
    } closed{h};
    WorkBuffer buffer;
    TextReader r{h, &buffer, file_op};
    while (!r.finished()) {
        if (w->table->append_blank(target)) return;
        for (std::size_t i = 0; i < fields.size() && !r.finished() && r.peek() != '\n'; ++i) {
            const std::string text = format == 'S' ? read_sdf_field(r, fields[i].length)
                                                   : read_delimited_field(r, fields[i], delimiter, i == 0);
            if (!text.empty()) store_text(target, fields[i], text);
        }
        // On to the next line; a 0x1A inside this one ends the import.
        while (!r.finished() && r.peek() != '\n') r.next();
        if (r.peek() == '\n') r.next();
    }
}

}  // namespace

// APPEND FROM file: file, WHILE, FOR, type, delimiter, field references, scope, count,
// target alias.
void rtn_CMD_APPNDFRM(const VWord* args) {
    init_work_areas();
    const unsigned n = lib_argc(args) - 8;
    CommandUnits units;
    const int while_block = units.add(args[2]);
    const int for_block = units.add(args[3]);
    const std::uint8_t* target_op = arg_op(args[8 + n]);
    const int target = alias_to_area(target_op);
    WorkArea* tw = area_in_use(target);
    if (tw->open_mode != 'E') raise_area_error(ERR_NEEDS_EXCLUSIVE, tw);
    if (tw->read_only) raise_area_error(ERR_CANNOT_UPDATE, tw);
    const std::uint8_t* file_op = arg_op(args[1]);
    const char format = export_format(arg_op(args[4]));
    CurrentAreaKept kept;
    if (format == 'S' || format == 'D') {
        import_text(target, file_op, format, format == 'D' ? delimiter_of(arg_op(args[5])) : 0, args + 6, n);
        return;
    }
    TextArg name = arg_text(file_op);
    const std::string file(reinterpret_cast<const char*>(name.data), static_cast<std::size_t>(name.length));
    const std::string path = db_file_path(file.data(), file.size(), "DBF", kTableNameMax);
    for (WorkArea* w : areas.work_areas)
        if (w && std::strcmp(w->file_name, path.c_str()) == 0) rt_error(ERR_TABLE_OPEN, file_op);
    const int source = open_in_free_area(nullptr, file, "", 0);
    if (source < 0) return;
    AreaClosed closed{source};
    TableCopy job{source, target, n > 0 ? listed_names(args + 6, n) : all_names(tw)};
    areas.current_area = source;
    std::uint8_t count_room[9];
    walk_scope(copy_record, &job, arg_op(args[6 + n]), count_arg(args, 7 + n, count_room), while_block, for_block);
}

// COPY TO file: file, WHILE, FOR, field references, scope, count, source alias, type,
// delimiter.
void rtn_CMD_COPYTO(const VWord* args) {
    init_work_areas();
    const unsigned n = lib_argc(args) - 8;
    CommandUnits units;
    const int while_block = units.add(args[2]);
    const int for_block = units.add(args[3]);
    const std::uint8_t* alias_op = arg_op(args[6 + n]);
    const int source = alias_to_area(alias_op);
    WorkArea* sw = area_in_use(source);
    const std::uint8_t* file_op = arg_op(args[1]);
    const char format = export_format(arg_op(args[7 + n]));
    CurrentAreaKept kept;
    if (format == 'S' || format == 'D') {
        const std::string path = text_file_path(file_op, kTableNameMax, false);
        WorkBuffer buffer;
        if (sw->table->record_size(sw) >= static_cast<int>(buffer.size)) rt_error(ERR_NO_MEMORY);
        const int h = fh_open(path.c_str(), "c");
        if (h <= 0) rt_error(ERR_FILE_OPEN, file_op);
        struct Closed {
            int h;
            ~Closed() { fh_close(h); }
        } closed{h};
        TextExport job{source, h, format, format == 'D' ? delimiter_of(arg_op(args[8 + n])) : '\0',
                       n > 0 ? listed_names(args + 4, n) : all_names(sw), &buffer};
        areas.current_area = source;
        std::uint8_t count_room[9];
        walk_scope(export_record, &job, arg_op(args[4 + n]), count_arg(args, 5 + n, count_room), while_block,
                   for_block);
        const char end = static_cast<char>(kEndByte);
        job.put(&end, 1);
        job.flush();
        return;
    }
    MadeTable made(sw, file_op);
    sw->table->copy_structure(static_cast<int>(n), alias_op, made.name_op(), args + 4);
    const int target = open_in_free_area(sw, made.file, kCommandTableAlias, 1);
    if (target < 0) return;
    made.opened(target);
    {
        AreaClosed closed{target};
        TableCopy job{source, target, n > 0 ? listed_names(args + 4, n) : all_names(sw)};
        areas.current_area = source;
        std::uint8_t count_room[9];
        walk_scope(copy_record, &job, arg_op(args[4 + n]), count_arg(args, 5 + n, count_room), while_block,
                   for_block);
    }
    made.place();
}

}  // namespace vok
