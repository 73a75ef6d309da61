// Memory-variable files: SAVE TO writes variables, arrays included, to a ".mem" file, and
// RESTORE FROM reads them back (the routines rtn_CMD_SAVE, rtn_CMD_RESTORE and
// rtn_CMD_RESTORE_ of runtime/core/routines.h).
//
// SAVE writes one layout: the signature 07 5C, then for each variable its name length
// (1 byte), its name, its kind (1 byte), a 32-bit length and the data (kinds 1 and 6 one
// byte, 2 two bytes, 3 a double, 4 the text, 7 the 8 date characters, 9 nothing); an array
// has kind 14, its dimension count as length, the 16-bit sizes and then one {kind, length,
// data} group per element in logical order. The signature comes just before the first
// record, so a SAVE that writes no variable leaves an empty file. The whole content is made
// (and every variable checked) before the file is touched, written under a name of its own
// beside the target and then put in its place, so a SAVE that fails keeps the old file.
//
// RESTORE reads that layout, the signed layout 05 5B with type letters, and an unsigned
// file as fixed 10-byte names (RESTORE) or as the 32-byte records of the dBASE family
// (RESTORE_, which compiled code calls). Anything a file holds that these layouts do not
// allow (an unknown kind, a length that does not fit its kind, too many dimensions or
// elements, a bad name, a record cut short) is error 59 "read file error" with the file
// name; variables restored before it keep their new values.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vok {

inline constexpr std::uint8_t kMemSig3[2] = {0x07, 0x5C};
inline constexpr std::uint8_t kMemSig2[2] = {0x05, 0x5B};
// Texts longer than this are cut when read; the rest of the value is skipped.
inline constexpr std::uint32_t kMemTextMax = 65500;
// File names longer than this are cut.
inline constexpr std::size_t kMemNameMax = 64;
// A layout-4 "D" value holds a Julian day; this less gives the day number of dates.
inline constexpr long kJulianOffset = 1721410;

// Appends one {kind, length, data} group of a variable or element cell's value. A PTR is
// written as .F.; NULL, date-times, binaries, code blocks and references raise error 2
// "TIPVAR"; an array of more than 10 dimensions error 102 with the reference.
struct VarCell;
void mem_write_value(std::vector<std::uint8_t>& out, VarCell* cell, const std::uint8_t* ref);

// Reads a whole ".mem" image into variables (the file name is for the errors). layout4:
// read an unsigned file as dBASE records rather than 10-byte names.
void mem_restore_image(const std::vector<std::uint8_t>& image, bool layout4, bool make_public,
                       const char* file_name);

}  // namespace vok
