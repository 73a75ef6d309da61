// The code unit: the one container of compiled code, whether a module's procedure, a macro,
// an index key or a code block compiled at run time.
//
// A unit is a 69-byte header followed by its body. Every offset stored in the header is
// relative to byte 69 (the first byte of the code); all numbers are 32-bit little-endian.
//
//   offset size  field
//      0    1   kind (UnitKind below)
//      1    4   offset of the unit's own name in the operand pool, or -1
//      5    4   offset of the constants-bound byte in the operand pool
//      9    4   reserved word, 0
//     13    4   run-time constant area; always 0 here: the constant area is found from the
//               unit itself (unit_pool), never stored as an address
//     17    4   offset of the source file name in the operand pool, or -1
//     21    4   first source line, or -1
//     25    4   body length (bytes behind the header)
//     29    4   offset of the kept source text (= the code length)
//     33    4   length of the kept source text (0: none)
//     37    4   offset of the operand pool (the constant area)
//     41    4   offset of the operand-reference list   45  4  its entry count
//     49    4   offset of the call fix-up list         53  4  its entry count
//     57    4   offset of the name-reference list      61  4  its entry count
//     65    4   offset of the name pool
//
// The body, in this order: code; kept source text; operand pool; operand-reference list
// (u32 code positions, each holding a u32 pool offset); call fix-up list (u32 code positions,
// each holding a u32 external name number); name-reference list (u32 pool offsets of the
// variable-reference operands whose payload is a name offset); name pool (NUL-ended names).
// The name pool runs to the end of the body.
//
// Operand-pool entry: the OperandKind byte and a payload whose size follows from the kind:
//   1, 6: 1 byte   2: 2   3, 7: 8   4, 16: NUL-ended text   5: length byte + characters
//   9, 10: none    11: u32 name offset + one 0 byte    12, 13, 17: u32 name offset
//   15: u32 name offset, count byte n, n u32 subscripts    8, 19: u32 (19 holds -1 unbound)
// Kinds 0, 14, 18 and 20 and above never occur in a pool.
//
// Units live in arena blocks, temporary strings and inline in other units' code, so they are
// byte arrays with no alignment: every field goes through rd32/wr32.
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/vm_types.h"  // OperandKind: the first byte of every pool entry
#include "platform/bytes_le.h"

namespace vok {

inline constexpr std::uint32_t kUnitHeaderSize = 69;

enum UnitKind : std::uint8_t {
    UNIT_NATIVE = 0x80,         // native code
    UNIT_SHARED_PCODE = 0x81,   // p-code running on the constant area of its user
    UNIT_NATIVE_OWN = 0x82,     // native code with its own constant area
    UNIT_PCODE = 0x83,          // p-code with its own constant area (procedures, macros)
    UNIT_MACRO_ONCE = 0x84,     // a macro unit that runs once
};

// Byte offsets of the header fields.
namespace unit_hdr {
inline constexpr std::uint32_t kind = 0;
inline constexpr std::uint32_t name = 1;
inline constexpr std::uint32_t consts_byte = 5;
inline constexpr std::uint32_t reserved = 9;
inline constexpr std::uint32_t const_area = 13;
inline constexpr std::uint32_t source_name = 17;
inline constexpr std::uint32_t first_line = 21;
inline constexpr std::uint32_t body_length = 25;
inline constexpr std::uint32_t text_offset = 29;
inline constexpr std::uint32_t text_length = 33;
inline constexpr std::uint32_t pool_offset = 37;
inline constexpr std::uint32_t oref_offset = 41;
inline constexpr std::uint32_t oref_count = 45;
inline constexpr std::uint32_t fixup_offset = 49;
inline constexpr std::uint32_t fixup_count = 53;
inline constexpr std::uint32_t nref_offset = 57;
inline constexpr std::uint32_t nref_count = 61;
inline constexpr std::uint32_t names_offset = 65;
}  // namespace unit_hdr

inline constexpr std::uint32_t kNoOffset = 0xFFFFFFFFu;  // "-1" of the name fields

// The header as numbers. Offsets are relative to the code (byte 69).
struct UnitHeader {
    std::uint8_t kind = 0;
    std::uint32_t name = kNoOffset;        // pool offset of the unit's own name
    std::uint32_t consts_byte = 0;         // pool offset of the constants-bound byte
    std::uint32_t reserved = 0;
    std::uint32_t const_area = 0;          // written as 0, never used
    std::uint32_t source_name = kNoOffset; // pool offset of the source file name
    std::uint32_t first_line = kNoOffset;
    std::uint32_t body_length = 0;
    std::uint32_t text_offset = 0;         // = code length
    std::uint32_t text_length = 0;
    std::uint32_t pool_offset = 0;
    std::uint32_t oref_offset = 0;
    std::uint32_t oref_count = 0;
    std::uint32_t fixup_offset = 0;
    std::uint32_t fixup_count = 0;
    std::uint32_t nref_offset = 0;
    std::uint32_t nref_count = 0;
    std::uint32_t names_offset = 0;
};

// Reader and writer of the header, field by field.
void unit_header_read(const std::uint8_t* unit, UnitHeader& h);
void unit_header_write(std::uint8_t* unit, const UnitHeader& h);

// Checks that a unit of `size` bytes (header included) is self-consistent: the body length
// fits, the sections come in order and lie inside the body, every list entry points inside
// the code (code positions + 4 <= code length) or the pool, and the name fields lie inside
// the pool. A unit read from a file is checked before anything in it is used.
bool unit_is_valid(const std::uint8_t* unit, std::size_t size);

// Size of a pool entry starting at `entry`, with at most `avail` bytes available; 0 when the
// kind is not valid in a pool or the entry runs past `avail`.
std::uint32_t operand_entry_size(const std::uint8_t* entry, std::size_t avail);

// Accessors. They trust the unit (check it with unit_is_valid when it came from outside).
inline std::uint8_t unit_kind(const std::uint8_t* u) { return u[0]; }
std::uint32_t unit_size(const std::uint8_t* u);          // 69 + body length
std::uint32_t unit_code_length(const std::uint8_t* u);   // = kept-text offset
inline std::uint8_t* unit_code(std::uint8_t* u) { return u + kUnitHeaderSize; }
inline const std::uint8_t* unit_code(const std::uint8_t* u) { return u + kUnitHeaderSize; }
// The constant area.
inline std::uint8_t* unit_pool(std::uint8_t* u) { return u + kUnitHeaderSize + rd32(u + unit_hdr::pool_offset); }
inline const std::uint8_t* unit_pool(const std::uint8_t* u) { return u + kUnitHeaderSize + rd32(u + unit_hdr::pool_offset); }
std::uint8_t* unit_names(std::uint8_t* u);               // the name pool
const std::uint8_t* unit_names(const std::uint8_t* u);
const char* unit_name(const std::uint8_t* u);            // own name, or nullptr
const char* unit_source_name(const std::uint8_t* u);     // source file name, or nullptr
std::uint32_t unit_fixup_count(const std::uint8_t* u);
std::uint32_t unit_fixup_pos(const std::uint8_t* u, std::uint32_t i);  // i-th call fix-up
std::uint32_t unit_oref_count(const std::uint8_t* u);
std::uint32_t unit_oref_pos(const std::uint8_t* u, std::uint32_t i);
std::uint32_t unit_nref_count(const std::uint8_t* u);
std::uint32_t unit_nref(const std::uint8_t* u, std::uint32_t i);       // pool offset

}  // namespace vok
