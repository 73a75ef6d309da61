// The DBF table file, as the built-in driver reads and writes it.
//
// All integers are little-endian and every field is read and written through the byte
// helpers, never by casting a struct.
//
//   offset  size  field
//   0       1     version: 3 or 4 without memo fields, 0x83 or 0x84 with a DBT memo file
//                 (bit 7: a memo file belongs to the table); new tables get 3 or 0x83
//   1       3     date of the last update: year - 1900, month, day
//   4       4     record count
//   8       2     header length: 32 + 32 x fields + 1
//   10      2     record length: 1 + the field lengths
//   12      20    zero in new tables, kept otherwise
//   32      32 x  one field descriptor per field:
//                   0  11  name, upper case, NUL-padded (10 characters are read)
//                   11  1  type letter C D L M N
//                   12  4  field address: ignored when read, written as 0
//                   16  1  length (D 8, L 1, M 10)
//                   17  1  decimals (N)
//                   18 14  reserved: kept and written back unchanged; zero in new tables
//   32+32n  1     0x0D, the end of the descriptors
//   hlen    rlen  record n at header length + (n - 1) x record length; byte 0 of a record
//                 is a space, or the SET DELMARK character for a deleted record
//   end     1     0x1A after the descriptors of a new empty table, and at the end of the
//                 file when records were appended (the record count decides, not this byte)
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/bytes_le.h"
#include "runtime/db/work_area.h"

namespace vok {

inline constexpr std::uint8_t kDbfEndOfHeader = 0x0D;
inline constexpr std::uint8_t kDbfEndOfFile = 0x1A;
inline constexpr int kDbfDescSize = 32;
inline constexpr int kDbfNameBytes = 11;
inline constexpr int kDbfHeaderKeptAt = 12;     // header bytes 12-31, kept as they are
inline constexpr int kDbfDescReservedAt = 18;   // descriptor bytes 18-31, kept as they are

// Header fields (read at every record move, so inline).
inline std::uint32_t dbf_count(const std::uint8_t* h) { return rd32(h + 4); }
inline std::uint16_t dbf_header_length(const std::uint8_t* h) { return rd16(h + 8); }
inline std::uint16_t dbf_record_length(const std::uint8_t* h) { return rd16(h + 10); }
inline void dbf_set_count(std::uint8_t* h, std::uint32_t n) { wr32(h + 4, n); }
bool dbf_version_known(std::uint8_t v);
inline bool dbf_has_memo(const std::uint8_t* h) { return (h[0] & 0x80) != 0; }

// Today's local date into bytes 1-3 (all zero when the clock cannot be read).
void dbf_stamp_today(std::uint8_t* h);

// A new header: the version, today's date, no records, no fields (length 33 and 1).
void dbf_new_header(std::uint8_t* h, std::uint8_t version);

// The number of fields a header announces: (header length - 33) / 32, and false when the
// header cannot describe a table (header length below 33, record length 0).
bool dbf_field_slots(const std::uint8_t* h, int& slots);

// A descriptor into a field and back. decode gives false for a descriptor that cannot be
// a field (its first byte ends the descriptors).
bool dbf_decode_field(const std::uint8_t* d, AreaField& f);
void dbf_encode_field(const AreaField& f, std::uint8_t* d);

// Checks a table against its file: the fields fit the record length, the records the
// header counts lie inside the file. False when they disagree.
bool dbf_layout_fits(const std::uint8_t* h, const AreaField* fields, int count, std::int64_t file_size);

// The memo file's name for a table file name: the text after the last '.' of the file part
// replaced by "dbt" (the whole name followed by ".dbt" when it has none), in the case of the
// table's extension: upper case when it has no lower-case letter, so that CUST.DBF goes
// with CUST.DBT and cust.dbf with cust.dbt. The table's name on disk decides when it
// exists. False when the result does not fit.
bool dbf_memo_name(const char* table, char* out, std::size_t room);
// The name of a file beside a table: `mark` put before the table's base name, whose last
// character is dropped when the result would be longer than 8 characters (CUSTOMER.DBF
// with '_': _CUSTOME.DBF).
std::string dbf_beside_name(const char* table, char mark);

}  // namespace vok
