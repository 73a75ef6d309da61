// Reader, writer and checks of the code-unit header (layout in code_unit.h).
#include "format/code_unit.h"

#include <cstring>

#include "platform/bytes_le.h"

namespace vok {

// Converts unit headers between raw bytes and UnitHeader, measures operand-pool entries and checks
// whole units. unit_is_valid decodes the header first, proves the section order, and only then
// follows the lists into code, pool and names, since each later read relies on the bounds proved
// before it. The accessors at the end decode nothing in advance: they fetch the header fields they
// need from the unit's bytes on every call and test no bounds, so a unit read from a file has to
// pass unit_is_valid before they are used.
void unit_header_read(const std::uint8_t* u, UnitHeader& h) {
    h.kind = u[unit_hdr::kind];
    h.name = rd32(u + unit_hdr::name);
    h.consts_byte = rd32(u + unit_hdr::consts_byte);
    h.reserved = rd32(u + unit_hdr::reserved);
    h.const_area = rd32(u + unit_hdr::const_area);
    h.source_name = rd32(u + unit_hdr::source_name);
    h.first_line = rd32(u + unit_hdr::first_line);
    h.body_length = rd32(u + unit_hdr::body_length);
    h.text_offset = rd32(u + unit_hdr::text_offset);
    h.text_length = rd32(u + unit_hdr::text_length);
    h.pool_offset = rd32(u + unit_hdr::pool_offset);
    h.oref_offset = rd32(u + unit_hdr::oref_offset);
    h.oref_count = rd32(u + unit_hdr::oref_count);
    h.fixup_offset = rd32(u + unit_hdr::fixup_offset);
    h.fixup_count = rd32(u + unit_hdr::fixup_count);
    h.nref_offset = rd32(u + unit_hdr::nref_offset);
    h.nref_count = rd32(u + unit_hdr::nref_count);
    h.names_offset = rd32(u + unit_hdr::names_offset);
}

// Fills all 69 header bytes, one kind byte plus 17 four-byte fields, so no old content shows
// through. The body is not touched, and the offsets in h are stored as given.
void unit_header_write(std::uint8_t* u, const UnitHeader& h) {
    u[unit_hdr::kind] = h.kind;
    wr32(u + unit_hdr::name, h.name);
    wr32(u + unit_hdr::consts_byte, h.consts_byte);
    wr32(u + unit_hdr::reserved, h.reserved);
    wr32(u + unit_hdr::const_area, h.const_area);
    wr32(u + unit_hdr::source_name, h.source_name);
    wr32(u + unit_hdr::first_line, h.first_line);
    wr32(u + unit_hdr::body_length, h.body_length);
    wr32(u + unit_hdr::text_offset, h.text_offset);
    wr32(u + unit_hdr::text_length, h.text_length);
    wr32(u + unit_hdr::pool_offset, h.pool_offset);
    wr32(u + unit_hdr::oref_offset, h.oref_offset);
    wr32(u + unit_hdr::oref_count, h.oref_count);
    wr32(u + unit_hdr::fixup_offset, h.fixup_offset);
    wr32(u + unit_hdr::fixup_count, h.fixup_count);
    wr32(u + unit_hdr::nref_offset, h.nref_offset);
    wr32(u + unit_hdr::nref_count, h.nref_count);
    wr32(u + unit_hdr::names_offset, h.names_offset);
}

// Each case works out the full entry size, kind byte included, and the last line compares it with
// avail. A result of 0 means the entry can't be stepped over, so a loop walking a pool must stop
// there.
std::uint32_t operand_entry_size(const std::uint8_t* e, std::size_t avail) {
    if (avail < 1) return 0;
    std::size_t n = 0;
    switch (e[0]) {
        case 1: case 6: n = 2; break;
        case 2: n = 3; break;
        case 3: case 7: n = 9; break;
        case 4: case 16: {
            // The search stops at the available bytes. For the bytes 4, 'A', 'B', 0 the NUL is at
            // index 3 and the size is 4.
            const void* nul = std::memchr(e + 1, 0, avail - 1);
            if (!nul) return 0;
            n = static_cast<const std::uint8_t*>(nul) - e + 1;
            break;
        }
        // The length byte is read only when it is available; otherwise avail + 1 makes the final
        // test fail. A length byte of 3 gives 5 bytes.
        case 5: n = avail >= 2 ? 2 + std::size_t{e[1]} : avail + 1; break;
        case 9: case 10: n = 1; break;
        case 11: n = 6; break;
        case 12: case 13: case 17: case 8: case 19: n = 5; break;
        // The count byte follows the kind byte and the four-byte name offset, so six bytes must be
        // present before it is read. A count of 2 gives 6 + 8 = 14 bytes.
        case 15: n = avail >= 6 ? 6 + 4 * std::size_t{e[5]} : avail + 1; break;
        default: return 0;
    }
    return n <= avail ? static_cast<std::uint32_t>(n) : 0;
}

namespace {

// A name field (pool offset or -1) must point at a NUL-ended text inside the pool.
bool name_field_ok(std::uint32_t off, const std::uint8_t* pool, std::uint32_t pool_len) {
    // The absent marker must be accepted before the range test, which would refuse it as an
    // offset.
    if (off == kNoOffset) return true;
    if (off >= pool_len) return false;
    return std::memchr(pool + off, 0, pool_len - off) != nullptr;
}

}  // namespace

bool unit_is_valid(const std::uint8_t* u, std::size_t size) {
    if (size < kUnitHeaderSize) return false;
    UnitHeader h;
    unit_header_read(u, h);
    const std::uint64_t body = h.body_length;
    // The size must match exactly: a unit of 100 bytes needs a body length of 31, so both a
    // cut-off unit and trailing bytes are refused.
    if (body != size - kUnitHeaderSize) return false;
    // Sections in body order, each starting where the one before may end.
    const std::uint64_t code_len = h.text_offset;
    const std::uint64_t text_end = code_len + h.text_length;
    // The sums are made in 64 bits because a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and slip past the order test.
    const std::uint64_t oref_end = std::uint64_t{h.oref_offset} + 4ull * h.oref_count;
    const std::uint64_t fix_end = std::uint64_t{h.fixup_offset} + 4ull * h.fixup_count;
    const std::uint64_t nref_end = std::uint64_t{h.nref_offset} + 4ull * h.nref_count;
    // The sections follow each other in body order (an empty unit has every offset 0).
    if (text_end > h.pool_offset || h.pool_offset > h.oref_offset || oref_end > h.fixup_offset ||
        fix_end > h.nref_offset || nref_end > h.names_offset || h.names_offset > body)
        return false;
    const std::uint8_t* code = u + kUnitHeaderSize;
    const std::uint8_t* pool = code + h.pool_offset;
    // Can't go below zero, as the order test has shown that the pool starts no later than the
    // operand-reference list.
    const std::uint32_t pool_len = h.oref_offset - h.pool_offset;
    for (std::uint32_t i = 0; i < h.oref_count; ++i) {
        std::uint32_t pos = rd32(code + h.oref_offset + 4 * i);
        // The position is tested before the pool offset stored there is read through it.
        if (std::uint64_t{pos} + 4 > code_len) return false;
        if (rd32(code + pos) >= pool_len) return false;
    }
    for (std::uint32_t i = 0; i < h.fixup_count; ++i) {
        std::uint32_t pos = rd32(code + h.fixup_offset + 4 * i);
        if (pos < 1 || std::uint64_t{pos} + 4 > code_len) return false;
    }
    const std::uint32_t names_len = static_cast<std::uint32_t>(body - h.names_offset);
    for (std::uint32_t i = 0; i < h.nref_count; ++i) {
        std::uint32_t off = rd32(code + h.nref_offset + 4 * i);
        // Five bytes are the kind byte and the name offset behind it, which is read from off + 1.
        if (std::uint64_t{off} + 5 > pool_len) return false;
        std::uint32_t name = rd32(pool + off + 1);
        if (name >= names_len) return false;
        const std::uint8_t* names = code + h.names_offset;
        if (!std::memchr(names + name, 0, names_len - name)) return false;
    }
    // An empty pool is accepted only with a constants-bound offset of 0; otherwise the offset must
    // lie inside the pool.
    if (h.consts_byte != 0 || pool_len != 0) {
        if (h.consts_byte >= pool_len) return false;
    }
    return name_field_ok(h.name, pool, pool_len) && name_field_ok(h.source_name, pool, pool_len);
}

std::uint32_t unit_size(const std::uint8_t* u) { return kUnitHeaderSize + rd32(u + unit_hdr::body_length); }
std::uint32_t unit_code_length(const std::uint8_t* u) { return rd32(u + unit_hdr::text_offset); }
std::uint8_t* unit_names(std::uint8_t* u) { return u + kUnitHeaderSize + rd32(u + unit_hdr::names_offset); }
const std::uint8_t* unit_names(const std::uint8_t* u) { return u + kUnitHeaderSize + rd32(u + unit_hdr::names_offset); }

// The text is not copied: the pointer leads into the unit's own pool and lasts only as long as the
// unit's bytes stay in place.
const char* unit_name(const std::uint8_t* u) {
    std::uint32_t off = rd32(u + unit_hdr::name);
    return off == kNoOffset ? nullptr : reinterpret_cast<const char*>(unit_pool(u) + off);
}

const char* unit_source_name(const std::uint8_t* u) {
    std::uint32_t off = rd32(u + unit_hdr::source_name);
    return off == kNoOffset ? nullptr : reinterpret_cast<const char*>(unit_pool(u) + off);
}

std::uint32_t unit_fixup_count(const std::uint8_t* u) { return rd32(u + unit_hdr::fixup_count); }
// Returns a position relative to the start of the code. The index i is not compared with the
// count, so callers keep it below unit_fixup_count.
std::uint32_t unit_fixup_pos(const std::uint8_t* u, std::uint32_t i) {
    return rd32(u + kUnitHeaderSize + rd32(u + unit_hdr::fixup_offset) + 4 * i);
}
std::uint32_t unit_oref_count(const std::uint8_t* u) { return rd32(u + unit_hdr::oref_count); }
std::uint32_t unit_oref_pos(const std::uint8_t* u, std::uint32_t i) {
    return rd32(u + kUnitHeaderSize + rd32(u + unit_hdr::oref_offset) + 4 * i);
}
std::uint32_t unit_nref_count(const std::uint8_t* u) { return rd32(u + unit_hdr::nref_count); }
// Unlike the two position lists above, this one yields offsets into the operand pool, to be added
// to unit_pool.
std::uint32_t unit_nref(const std::uint8_t* u, std::uint32_t i) {
    return rd32(u + kUnitHeaderSize + rd32(u + unit_hdr::nref_offset) + 4 * i);
}

}  // namespace vok
