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
#include "runtime/db/area_commands.h"
#include "runtime/db/builtin_driver.h"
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

void export_record(void* context) {
    auto* job = static_cast<TextExport*>(context);
    WorkArea* w = area_in_use(job->from);
    bool first = true;
    for (const std::string& name : job->names) {
        AreaField* f = find_field(w, name.c_str());
        if (!f || !read_field_value(name.c_str(), job->from)) raise_text_error(ERR_FIELD_NOT_FOUND, name.c_str());
        std::string text;
        if (f->type == 'L') text = operand_state.value_acc.data[0] ? "T" : "F";
        else if (f->type == 'M') text.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        else text.assign(reinterpret_cast<const char*>(f->data), f->length);
        if (job->format == 'S') {
            job->put(text.data(), text.size());
            continue;
        }
        if (f->type == 'N') {
            text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size() : text.find_first_not_of(' '));
        } else {
            const std::size_t end = text.find_last_not_of(' ');
            text.resize(end == std::string::npos ? 0 : end + 1);
        }
        if (!first) job->put(job->delimiter == ' ' ? " " : ",", 1);
        first = false;
        const bool enclose = job->delimiter != ' ' && (f->type == 'C' || f->type == 'M');
        if (enclose) job->put(&job->delimiter, 1);
        job->put(text.data(), text.size());
        if (enclose) job->put(&job->delimiter, 1);
    }
    job->put("\r\n", 2);
}

// ---- text import ----

// Reads a text file through the work buffer, byte by byte.
struct TextReader {
    int handle;
    WorkBuffer* buffer;
    std::uint32_t at = 0, end = 0;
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
        if (peek() >= 0) ++at;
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

// One DELIMITED field.
std::string read_delimited_field(TextReader& r, const ImportField& f, char delimiter, bool first) {
    bool after_delimiter = false;
    while (!r.finished() && (r.peek() == delimiter || r.peek() == ',')) {
        const int c = r.peek();
        r.next();
        after_delimiter = c == delimiter;
        if (r.peek() == c && delimiter != ' ') break;  // an empty field: "" or ,,
    }
    char terminator = ',';
    if ((first || after_delimiter) && f.type == 'C') terminator = delimiter;
    std::string text;
    while (!r.finished() && r.peek() != '\n' && r.peek() != terminator) {
        const int c = r.peek();
        r.next();
        if (c != '\r') add_byte(text, c);
    }
    if (!r.finished() && r.peek() == terminator) r.next();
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
    const int h = path.empty() ? 0 : fh_open(path.c_str(), "rs");
    if (h <= 0) rt_error(ERR_FILE_OPEN, file_op);
    struct Closed {
        int h;
        ~Closed() { fh_close(h); }
    } closed{h};
    WorkBuffer buffer;
    TextReader r{h, &buffer};
    while (!r.finished()) {
        if (w->table->append_blank(target)) return;
        for (std::size_t i = 0; i < fields.size() && !r.finished() && r.peek() != '\n'; ++i) {
            const std::string text = format == 'S' ? read_sdf_field(r, fields[i].length)
                                                   : read_delimited_field(r, fields[i], delimiter, i == 0);
            if (!text.empty()) store_text(target, fields[i], text);
        }
        while (!r.finished() && r.peek() != '\n') r.next();
        r.next();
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
    const int source = open_in_free_area(&builtin_driver, file, "", 0);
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
    sw->table->copy_structure(static_cast<int>(n), alias_op, file_op, args + 4);
    TextArg name = arg_text(file_op);
    const std::string file(reinterpret_cast<const char*>(name.data), static_cast<std::size_t>(name.length));
    const int target = open_in_free_area(sw->table, file, kCommandTableAlias, 1);
    if (target < 0) return;
    AreaClosed closed{target};
    TableCopy job{source, target, n > 0 ? listed_names(args + 4, n) : all_names(sw)};
    areas.current_area = source;
    std::uint8_t count_room[9];
    walk_scope(copy_record, &job, arg_op(args[4 + n]), count_arg(args, 5 + n, count_room), while_block, for_block);
}

}  // namespace vok
