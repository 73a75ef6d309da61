// Work areas and the driver table: the contract between the database commands and the
// drivers that keep tables.
//
// Every open table lives in one of 250 work areas. A WorkArea record is allocated from the
// memory arena by a driver's open operation and freed by its close operation (reached through
// close_area, which first frees the command layer's blocks); work_areas
// holds a pointer per area (null: the area is free) and current_area the selected one.
// Each area points to the DriverTable of the driver that opened it; the code outside the
// drivers reads and changes a table only through that table's operations and the few
// WorkArea fields named shared below (flags, RECNO, alias, modes, lock state, relations).
//
// Glossary: the "record buffer" (or window) is a run of consecutive records read from the
// table file; the "blank record" is a record of spaces that stands in as the current record
// at end of file (the phantom record after the last).
#pragma once
#include <cstdint>
#include <cstring>

#include "format/vm_types.h"
#include "runtime/core/set_state.h"
#include "runtime/db/db_limits.h"

namespace vok {

struct DriverTable;

// One field of an open table, in file order.
struct AreaField {
    char name[kFieldNameRoom];  // NUL-terminated, upper case (at most 10 characters in a DBF)
    char type;                  // 'C', 'D', 'L', 'M', 'N'
    std::uint8_t length;        // width in the record
    std::uint8_t decimals;      // of an 'N' field
    std::uint8_t reserved[14];  // descriptor bytes 18-31, written back unchanged
    std::uint32_t offset;       // first byte in the record (1 + the lengths before it)
    std::uint8_t* data;         // the field in the current record
    // A memo field's text while its record stays current (the memo cache): the temporary
    // string that holds it (-1: not cached), its length, the bytes of its blocks in the
    // memo file (512 for an empty memo) and its file offset (0 for an empty memo).
    std::int32_t memo_wslot;
    std::uint32_t memo_length;
    std::uint64_t memo_bytes;
    std::uint64_t memo_offset;
};

// The 32-byte DBF header as the area keeps it (the bytes of the file; see dbf_format.h).
inline constexpr int kDbfHeaderSize = 32;

struct WorkArea {
    std::uint8_t area;                 // 0-249
    std::int32_t driver_kind;          // 1 built-in driver, 2 outside driver
    const DriverTable* table;
    void* driver_object;               // outside drivers only
    char file_name[kAreaFileNameMax + 1];
    char alias[kAliasMax + 1];         // upper case
    int handle;                        // the table file
    char open_mode;                    // 'E' exclusive, 'S' shared
    std::uint8_t read_only;
    std::int32_t field_count;
    // The record buffer (window) and the current record.
    std::int32_t capacity;             // records the buffer holds; 1 = the single-record buffer
    std::uint8_t* buffer;              // first byte of the window
    std::uint8_t* current;             // the current record, or the blank record at end of file
    std::uint8_t* blank;               // one record of spaces
    std::uint8_t* single;              // the area's own one-record buffer
    std::int32_t recno;                // count + 1 at end of file
    std::int32_t first_buffered;       // 0 when the window is empty
    std::int32_t last_buffered;
    std::int64_t buffer_offset;        // file offset of the first buffered record
    std::uint32_t buffer_bytes;
    std::uint8_t bof, eof, found;
    std::uint8_t header_state;         // 0 unchanged, 1 records written, 2 count changed
    std::uint8_t appended;             // a record was appended since the open
    std::uint8_t dirty;                // the window holds changes not yet written
    // Locks: 'N' none, 'R' one record, 'F' the whole file, 'O' another range; 0 right after
    // the open until the command layer sets 'N'.
    char lock_state;
    std::int32_t locked_record;
    std::uint32_t lock_offset;
    std::uint32_t lock_length;
    std::uint8_t header_lock_depth;    // nesting of the header lock
    // Indexes, filter, relations, LOCATE (kept here for the commands that set them).
    std::uint8_t indexes_present;
    std::uint8_t active_order;         // 1-15, 0 natural order
    std::uint8_t unique_violation;
    std::int32_t filter;               // code-block handle, -1 none
    std::uint8_t relation_count;
    std::uint8_t relation_children[kMaxRelations];  // 255 empty
    std::int32_t relation_keys[kMaxRelations];      // code-block handles, -1 empty
    std::uint8_t locate_active;
    std::int32_t locate_for, locate_while, locate_next;
    // The memo file: its handle (0 when the table has no memo file).
    int memo_handle;
    std::uint8_t memo_cached;          // some memo field of the current record is cached
    void* orders[kMaxOrders];
    std::int8_t pool_slot;             // member of the read-ahead pool, -1 when not
    std::uint8_t header[kDbfHeaderSize];
    AreaField* fields;                 // field_count entries
};

// The 54 operations a database driver supplies, in their fixed slot order (a = area
// number 0-249). The built-in driver fills the slots of the parts built so far; an
// operation that is not there is a null pointer, which the command layer never calls.
struct DriverTable {
    void (*init)();                                                            // 0
    int (*open_table)(const char* driver, const DriverTable* table, int a, const char* file,
                      int file_len, const char* alias, const char* query, int query_len,
                      std::uint8_t read_only, std::uint8_t mode);             // 1
    void (*create_table)(const char* driver, const std::uint8_t* file_op, const std::uint8_t* names,
                         const std::uint8_t* types, const std::uint8_t* lengths,
                         const std::uint8_t* decimals);                       // 2
    void (*flush_table)(int a);                                                // 3
    void (*close_table)(int a);                                                // 4
    void (*pack)(const std::uint8_t* alias_op, const std::uint8_t* keep_op, char mode);  // 5
    void (*zap)(int a);                                                        // 6
    void (*go_eof)(int a);                                                     // 7
    int (*get_order)(const WorkArea* w);                                       // 8
    void (*set_order)(int a, const std::uint8_t* op);                         // 9
    void (*set_order_number)(int a, int n);                                   // 10
    int (*get_field)(int a, const char* name);                                // 11
    void (*put_field)(int a, const char* name, const std::uint8_t* value_op); // 12
    void (*go_top)(int a);                                                     // 13
    void (*go_bottom)(int a);                                                  // 14
    void (*go_record)(std::int32_t n, int a);                                  // 15
    int (*skip_next)(int a);                                                   // 16
    int (*skip_prev)(int a);                                                   // 17
    bool (*append_blank)(int a);                                               // 18
    void (*delete_record)(int a);                                              // 19
    void (*recall_record)(int a);                                              // 20
    int (*is_deleted)(int a);                                                  // 21
    bool (*skip_hidden)(int a, int direction);                                 // 22
    int (*lock_file)(int a);                                                   // 23
    int (*lock_record)(int a, std::int32_t n);                                 // 24
    void (*unlock)(int a);                                                     // 25
    void (*seek_key)(int a, const std::uint8_t* key, int length);             // 26
    void (*replace_frame)(int a, void (*update)(void* context), void* context);  // 27
    int (*open_index)(int a, const char* file, int len, const std::uint8_t* key_op,
                      const std::uint8_t* for_op, std::uint8_t unique);       // 28
    int (*create_index)(int a, const char* file, const char* tag, const std::uint8_t* key_op,
                        const std::uint8_t* for_op, std::uint8_t unique);     // 29
    const char* (*order_alias)(int a, int n);                                  // 30
    int (*order_count)(int a);                                                 // 31
    void (*sync_order)(int a, int order_index);                                // 32
    void (*close_indexes)(int a);                                              // 33
    void (*empty_indexes)(int a);                                              // 34
    void (*reindex)(int a);                                                    // 35
    const char* (*order_key)(int a, int order_index);                          // 36
    const char* (*order_for)(int a, int order_index);                          // 37
    const char* (*order_tag)(int a, int order_index);                          // 38
    const char* (*order_file)(int a, int order_index);                         // 39
    bool (*is_eof)(const WorkArea* w);                                         // 40
    bool (*is_bof)(const WorkArea* w);                                         // 41
    bool (*is_found)(const WorkArea* w);                                       // 42
    void (*set_eof)(int a, bool v);                                            // 43
    void (*set_bof)(int a, bool v);                                            // 44
    void (*set_found)(int a, bool v);                                          // 45
    int (*unique_violation)(int a);                                            // 46
    std::int32_t (*record_count)(int a);                                       // 47
    std::int32_t (*record_number)(const WorkArea* w);                          // 48
    int (*record_size)(const WorkArea* w);                                     // 49
    void (*copy_structure)(int count, const std::uint8_t* alias_op, const std::uint8_t* file_op,
                           const VWord* field_refs);                          // 50
    void (*copy_structure_ext)(const std::uint8_t* file_op, const std::uint8_t* alias_op);  // 51
    void (*create_extended)(const char* driver, const std::uint8_t* file_op);  // 52
    void (*create_from)(const char* driver, const std::uint8_t* file_op,
                        const std::uint8_t* source_op);                       // 53
};

// The work areas (owned by the command layer) and the selected one.
struct Areas {
    WorkArea* work_areas[kWorkAreas] = {};
    int current_area = 0;
    // Tables opened so far (area_set_opened counts them): what was found in an open table's
    // fields holds while no table has been opened since.
    std::uint64_t opens = 0;
};
extern Areas areas;

// The area's record, or nullptr for a free area or a number outside 0-249.
inline WorkArea* area_at(int a) { return a >= 0 && a < kWorkAreas ? areas.work_areas[a] : nullptr; }
// Raises error 42 "no database table in use".
[[noreturn]] void raise_no_table();
// The area's record; error 42 "no database table in use" when it is free.
inline WorkArea* area_in_use(int a) {
    WorkArea* w = area_at(a);
    if (!w) raise_no_table();
    return w;
}

// The field of that name (compared in full), or nullptr.
inline AreaField* find_field(WorkArea* w, const char* name) {
    for (int i = 0; i < w->field_count; ++i)
        if (std::strcmp(w->fields[i].name, name) == 0) return &w->fields[i];
    return nullptr;
}
// True for a shared area while NETWORK is on: the byte locks and the header rules apply.
inline bool network_shared(const WorkArea* w) { return w->open_mode == 'S' && set_state.on(SET_NETWORK); }

// Copies at most max bytes of text (n long) to out and ends it with a NUL.
void copy_cut(char* out, const char* text, std::size_t n, std::size_t max);
// What every driver's open sets alike in a new area's record: the area number, driver kind
// and table, the open mode, the file name, the alias (the one given, else the file's base
// name up to its first '.'; upper-cased), and no filter, relations or LOCATE.
void area_set_opened(WorkArea* w, int a, std::uint8_t driver_kind, const DriverTable* table, bool shared,
                     bool read_only, const char* path, const char* alias, const char* base);

// The alias of the tables a command creates and fills (COPY TO, TOTAL, JOIN, SORT): no
// source text can name it.
inline constexpr char kCommandTableAlias[] = {'K', 'C', 'P', '\x01', '\0'};

// Closes the table of area a (a free area: nothing): frees what the command layer keeps in
// the area (the filter, the relation keys, the LOCATE conditions), then calls the driver's
// close_table, which frees the area's record. Every close outside the drivers goes here.
void close_area(int a);

// Raises an error with the area's alias as its text operand (no operand for a free area);
// for a table a command made for itself, whose alias no program knows, the table's file.
[[noreturn]] void raise_area_error(int code, const WorkArea* w);
// Raises an error with a text operand.
[[noreturn]] void raise_text_error(int code, const char* text);

// The built-in driver's table.
extern const DriverTable builtin_driver;

}  // namespace vok
