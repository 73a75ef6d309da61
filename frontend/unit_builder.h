// The unit builder: assembles one code unit (format/code_unit.h) inside a buffer that the
// caller supplies. Both emitters (the runtime's and the compiler's) and the tests use it.
//
// The buffer of s bytes is divided once, with b = (s - 69) / 100: the 69-byte header, then
// code 35b bytes, kept text 11b, operand pool 25b, operand-reference list 2b entries, call
// fix-up list 2b entries, the name-reference list up to the name pool, and the name pool as
// the last 8b bytes. Every append is refused when the new length would reach the section's
// capacity, so the last byte of a section is never filled. finish_unit packs the sections
// behind the code and writes the header; the unit then starts at the buffer's first byte.
//
// A full section is reported to the caller (true / a non-zero code); the front end turns it
// into its result code 200 (kBuilderOverflow).
#pragma once
#include <cstddef>
#include <cstdint>

#include "format/code_unit.h"
#include "format/vm_types.h"

namespace vok {

inline constexpr int kBuilderOverflow = 200;       // front-end result code of a full unit
inline constexpr int kRuntimeSegmentMarks = 20;    // segment marks of the runtime's builder
inline constexpr int kCompilerSegmentMarks = 80;   // the compiler nests deeper
// The marks order a call's argument segments, one each (kMaxCallWords, format/vm_types.h).
inline constexpr int kMaxSegmentMarks = kMaxCallWords;

struct SegmentMark {
    std::uint32_t code_length;
    std::uint32_t oref_count;
    std::uint32_t fixup_count;
};

// One section of the buffer. Lists count entries of 4 bytes; the others count bytes.
struct BuilderSection {
    std::uint8_t* base = nullptr;
    std::uint32_t length = 0;
    std::uint32_t capacity = 0;
};

// The whole state of a unit being built; copied whole around the compilation of a unit
// inside another (save_builder_state / restore_builder_state).
struct UnitBuilder {
    std::uint8_t* buffer = nullptr;
    std::uint32_t buffer_size = 0;
    std::uint8_t kind = 0;
    std::uint32_t name = kNoOffset;         // pool offset of the unit's own name
    std::uint32_t consts_byte = 0;          // pool offset of the constants-bound byte
    std::uint32_t reserved = 0;             // the header word at 9
    std::uint32_t source_name = kNoOffset;  // pool offset of the source file name
    std::uint32_t first_line = kNoOffset;
    BuilderSection code, text, pool, orefs, fixups, nrefs, names;
    bool deduplicate = false;
    int mark_limit = kRuntimeSegmentMarks;
    int mark_count = 0;
    SegmentMark marks[kMaxSegmentMarks] = {};
};

// Divides the buffer and resets the unit (kind 0, names and first line -1, lengths 0).
// `mark_limit` is kRuntimeSegmentMarks for the runtime, kCompilerSegmentMarks for the
// compiler. A buffer below 169 bytes leaves every section without room.
void init_unit_builder(UnitBuilder& b, std::uint8_t* buffer, std::size_t size, bool deduplicate,
                       int mark_limit = kRuntimeSegmentMarks);

// Code. True when the code section is full (nothing is appended then).
bool emit_code_byte(UnitBuilder& b, std::uint8_t v);
bool emit_code_dword(UnitBuilder& b, std::uint32_t v);
bool emit_code_int(UnitBuilder& b, std::int32_t v);
bool emit_code_bytes(UnitBuilder& b, const void* p, std::size_t n);
void patch_code(UnitBuilder& b, std::uint32_t pos, const void* p, std::size_t n);
// Writes target - pos - 4 at pos; returns pos + 4.
std::uint32_t patch_jump(UnitBuilder& b, std::uint32_t pos, std::uint32_t target);
bool reserve_code(UnitBuilder& b, std::uint32_t n);  // lengthens the code by n zero bytes
// Removes n code bytes at pos; references inside go, those behind move down by n.
void delete_code(UnitBuilder& b, std::uint32_t pos, std::uint32_t n);

// Kept source text. True when full.
bool add_text(UnitBuilder& b, const void* p, std::size_t n);
bool reserve_text(UnitBuilder& b, std::uint32_t n);

// Operands. `data`/`length` by kind: 4, 5 and 16 a text without its NUL; 11, 12, 13, 17 a
// name; 15 the raw payload (name offset from intern_name, count, subscripts); 19 nothing
// (the payload is -1); every other kind its payload bytes, little-endian.
enum EmitOperandResult { EMIT_OK = 0, EMIT_POOL_FULL = 1, EMIT_CODE_FULL = 2, EMIT_LIST_FULL = 3 };
int emit_operand_ref(UnitBuilder& b, std::uint8_t kind, const void* data, std::size_t length);
// Pool offset of an equal entry (with deduplication) or of a new one; kNoOffset when full.
std::uint32_t intern_operand(UnitBuilder& b, std::uint8_t kind, const void* data, std::size_t length);
// Name-pool offset of the name (an equal name is shared); kNoOffset when full.
std::uint32_t intern_name(UnitBuilder& b, const void* name, std::size_t length);
// Takes back the last operand reference, which must be at code position pos and refer to a
// pool entry of `kind` (else true). The pool entry of `size` bytes goes too when it is the
// last one of the pool and nothing else refers to it. The code bytes stay.
bool drop_operand_ref(UnitBuilder& b, std::uint32_t pos, std::uint8_t kind, std::uint32_t size);
std::uint32_t add_pool_bytes(UnitBuilder& b, const void* p, std::size_t n);  // offset or kNoOffset
bool set_operand_ref(UnitBuilder& b, std::uint32_t pos, std::uint32_t pool_offset);  // true: full
bool add_call_fixup(UnitBuilder& b, std::uint32_t pos);                              // true: full
// Inserts an array-element operand (kind 15: name offset, count, subscripts) into the pool
// at pool_offset, moving the pool behind it together with every reference, name reference
// and header offset that points behind it; writes the entry's offset at code position
// code_pos and records both the operand and the name reference. True when full.
bool insert_element_ref(UnitBuilder& b, std::uint32_t pool_offset, std::uint32_t code_pos,
                        std::uint32_t name_offset, std::uint8_t count, const std::uint32_t* subscripts);

// Segment marks and reversal.
int mark_code_segment(UnitBuilder& b);  // mark number, or -1 when all marks are in use
void set_mark_count(UnitBuilder& b, int n);
// Reverses the order of the segments from `mark` to the end of the code; true when there
// is not enough free code room behind the code to do it.
bool reverse_code_segments(UnitBuilder& b, int mark);

// Other units. append_unit: true on overflow. embed_unit: mode 'A' (runs on the outer
// unit's constant area) or 'C' (keeps its own pool); the bytes added, 0 on overflow or an
// unknown mode.
bool append_unit(UnitBuilder& b, const std::uint8_t* unit);
std::uint32_t embed_unit(UnitBuilder& b, const std::uint8_t* unit, char mode);

// Packs the sections and writes the header at the buffer's start; the unit's size.
std::uint32_t finish_unit(UnitBuilder& b);

void save_builder_state(const UnitBuilder& b, UnitBuilder& dst);
void restore_builder_state(UnitBuilder& b, const UnitBuilder& src);

// Accessors.
inline std::uint8_t* builder_code(UnitBuilder& b) { return b.code.base; }
inline std::uint32_t builder_code_length(const UnitBuilder& b) { return b.code.length; }
inline std::uint8_t* builder_pool(UnitBuilder& b) { return b.pool.base; }
inline std::uint32_t* builder_pool_length(UnitBuilder& b) { return &b.pool.length; }
inline std::uint32_t builder_pool_capacity(const UnitBuilder& b) { return b.pool.capacity; }
inline std::uint32_t builder_oref_count(const UnitBuilder& b) { return b.orefs.length; }
inline std::uint32_t builder_fixup_count(const UnitBuilder& b) { return b.fixups.length; }
inline std::uint32_t builder_nref_count(const UnitBuilder& b) { return b.nrefs.length; }
std::uint32_t builder_oref_pos(const UnitBuilder& b, std::uint32_t i);
std::uint32_t builder_fixup_pos(const UnitBuilder& b, std::uint32_t i);
std::uint32_t builder_nref(const UnitBuilder& b, std::uint32_t i);

}  // namespace vok
