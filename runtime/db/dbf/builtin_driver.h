// The built-in driver's own operations, shared by its files: the table file (open, create,
// flush, close, the shared header), the record buffer and movement, and the field values.
// Everything outside the driver reaches them through builtin_driver (work_area.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "runtime/core/translate.h"
#include "runtime/db/work_area.h"

namespace vok {

// ---- the table file and its header (dbf_table.cpp) ----

int dbf_open_table(const char* driver, const DriverTable* table, int a, const char* file, int file_len,
                   const char* alias, const char* query, int query_len, std::uint8_t read_only,
                   std::uint8_t mode);
void dbf_create_table(const char* driver, const std::uint8_t* file_op, const std::uint8_t* names,
                      const std::uint8_t* types, const std::uint8_t* lengths, const std::uint8_t* decimals);
void dbf_flush_table(int a);
void dbf_close_table(int a);

// The new-table writer: a header and its field descriptors, built field by field, then
// written as a table without records (with its empty memo file when the version says so).
struct NewTable {
    std::uint8_t header[kDbfHeaderSize];
    std::string descriptors;  // 32 bytes per field
    int fields = 0;
};
// Adds a field (the name cut to 10 characters, trailing blanks dropped); error 77 for a
// name the table already has.
void add_field(NewTable& t, const char* name, char type, std::uint8_t length, std::uint8_t decimals);
// The full name of a new table named by a text: at most 64 characters of it, ".DBF" added
// when it has no extension, in the SET DEFAULT directory unless it names its own.
std::string dbf_new_table_path(const char* text, std::size_t length);
// Writes the new table under the name operand (dbf_new_table_path): error
// 72 when an open area uses that file or it cannot be created, 20 on a short write.
void write_new_table(const std::uint8_t* name_op, const NewTable& t);
// Puts a whole table written under a work name (full names) in the place of the table
// `table`, its memo file first. With a memo file the old table is deleted before: no
// moment leaves it beside the new memo file, which its pointers do not fit; a program
// killed in between leaves no table under the name (error 11) rather than a wrong one.
// Error 20 with the table's name when a step fails.
void dbf_place_table(const std::string& work, const std::string& table);

// The header lock, nested (only on network-shared areas; retried until granted).
void header_lock(WorkArea* w);
void header_unlock(WorkArea* w);
// The record count of the file taken when it is larger than the area's (network-shared).
void header_refresh(WorkArea* w);
// Writes the area's header; on a network-shared area a larger count in the file wins.
void header_write(WorkArea* w);

// The lock of one record, or of the whole file, releasing the area's previous lock first:
// 0 granted, 1 refused (one attempt; waiting belongs to the caller). Error 82 with the
// alias when the file cannot be positioned at the range.
int dbf_lock_record(int a, std::int32_t n);
int dbf_lock_file(int a);
// Writes pending changes, then releases the area's record or file lock.
void dbf_unlock(int a);

// ---- COPY STRUCTURE (table_structure.cpp) ----

void dbf_copy_structure(int count, const std::uint8_t* alias_op, const std::uint8_t* file_op, const VWord* refs);
void dbf_copy_structure_ext(const std::uint8_t* file_op, const std::uint8_t* alias_op);
void dbf_create_extended(const char* driver, const std::uint8_t* file_op);
void dbf_create_from(const char* driver, const std::uint8_t* file_op, const std::uint8_t* source_op);

// ---- ZAP and PACK (pack_zap.cpp) ----

void dbf_zap(int a);
void dbf_pack(const std::uint8_t* alias_op, const std::uint8_t* keep_op, char mode);
// Finishes a PACK of the table (its full name) that was killed after it put the new memo
// file in place and before the new table followed: the new table, still under its work
// name, takes the table's place, so that every record reads its own memo text again (its
// indexes stay marked, refused until REINDEX). True when it did; the table is opened after.
bool dbf_finish_pack(const std::string& table);

// ---- the record buffer and movement (records.cpp) ----

std::uint32_t record_length(const WorkArea* w);
std::uint32_t record_count_of(const WorkArea* w);
// Points every field into the current record.
void repoint_fields(WorkArea* w);
// Reads the window at record n (error 12 on a short read); an empty table goes to its end.
void read_window(WorkArea* w, std::int32_t n);
// Writes the window when it holds changes (error 20 on a short write).
void write_back(WorkArea* w);
// A write of the area failed (a full disk): called before the error is raised, it gives up
// what is not in the file yet, so that nothing written afterwards (the program's close
// among it) puts it there: a change in progress is undone, and an appended record not yet
// written leaves the table and every index (an index that cannot be set back exactly is
// left marked, refused until REINDEX). The file ends at its counted records again.
void write_failed(WorkArea* w);
// The record image a change starts from, while the change runs (replace_frame).
void change_begin(WorkArea* w, const std::uint8_t* old_image, std::uint8_t was_dirty);
// The change has reached the indexes' pages in memory.
void change_in_indexes();
void change_end();
// The appended record of the area not yet written (0: none).
std::int32_t appended_in_flight(const WorkArea* w);
// The shared read-ahead pool; an index build creates it with a smaller test allocation.
void pool_join(WorkArea* w, bool index_build = false);
void pool_leave(WorkArea* w);
// The number of pool members (tests).
int pool_member_count();

void rec_go_eof(int a);
void rec_go_top(int a);
void rec_go_bottom(int a);
void rec_go_record(std::int32_t n, int a);
int rec_skip_next(int a);
int rec_skip_prev(int a);
bool rec_skip_hidden(int a, int direction);
bool rec_append_blank(int a);
void rec_delete(int a);
void rec_recall(int a);
int rec_is_deleted(int a);
std::int32_t rec_record_count(int a);

// ---- field values (fields.cpp) ----

int field_get(int a, const char* name);
// A field of w read for a translated step (translate.h): a 'C' field's bytes or an 'N' field's
// number as field_get reads them; General for the other kinds and with no current record.
StepFieldFound field_step_value(WorkArea* w, const char* name, StepField& out);
void field_put(int a, const char* name, const std::uint8_t* value_op);
// field_put of a field already found (one of w's fields), with the same checks and errors.
void field_put_at(WorkArea* w, AreaField& f, const std::uint8_t* value_op);
// A number into an 'N' field of the given width and decimals: false when its integer part
// does not fit, with nothing written. kind is 1, 2 (whole value `whole`) or 3 (the double
// `value`).
bool format_number_field(std::uint8_t* out, int width, int decimals, std::uint8_t kind, std::uint32_t whole,
                         double value);
// format_number_field as a field write takes it: a double of 0-15 decimals whose rounding
// fixed_scaled decides, or a whole value of kind 1 or 2 into 0-15 decimals, is laid out from
// its scaled digits at once (the same bytes, the same refusal), anything else goes to
// format_number_field.
bool put_number_field(std::uint8_t* out, int width, int decimals, std::uint8_t kind, std::uint32_t whole,
                      double value);

}  // namespace vok
