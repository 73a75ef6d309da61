// The unit builder (see unit_builder.h for the division of the buffer).
//
// The four lists are kept in the buffer as little-endian 32-bit entries, exactly as the
// finished unit holds them, so finishing is only a matter of moving sections together.
#include "frontend/unit_builder.h"

#include <cstring>
#include <initializer_list>

#include "platform/bytes_le.h"

namespace vok {

namespace {

// The index counts entries, not bytes, and is not checked: i must be below s.length.
std::uint32_t list_get(const BuilderSection& s, std::uint32_t i) { return rd32(s.base + 4 * i); }
void list_set(BuilderSection& s, std::uint32_t i, std::uint32_t v) { wr32(s.base + 4 * i, v); }
// The test is >=, so a list with capacity 10 is already full at 9 entries. List capacities count
// 4-byte entries, those of the byte sections count bytes.
bool list_full(const BuilderSection& s, std::uint32_t more = 1) { return s.length + more >= s.capacity; }
void list_push(BuilderSection& s, std::uint32_t v) { wr32(s.base + 4 * s.length++, v); }
// Closes the gap by moving the later entries down one place, so the order of the rest is kept and
// the entry that followed now has index i.
void list_remove(BuilderSection& s, std::uint32_t i) {
    std::memmove(s.base + 4 * i, s.base + 4 * (i + 1), 4 * (s.length - i - 1));
    --s.length;
}
// The sum is formed in 64 bits so that a large n cannot wrap around and pass. As with the lists,
// an append that would exactly reach the capacity is refused.
bool bytes_full(const BuilderSection& s, std::size_t n) { return std::uint64_t{s.length} + n >= s.capacity; }

// Kinds whose pool entry holds a name-pool offset but which are passed in as text. Kind 15 holds
// such an offset too, but is missing here because its caller supplies the finished payload.
bool is_name_kind(std::uint8_t k) { return k == 11 || k == 12 || k == 13 || k == 17; }

// Fixed payload sizes; -1 for the kinds whose payload is built otherwise, -2 for kinds
// that never occur in a pool.
int fixed_payload(std::uint8_t k) {
    switch (k) {
        case 1: case 6: return 1;
        case 2: return 2;
        case 3: case 7: return 8;
        case 8: case 19: return 4;
        // Zero is a real size: these entries consist of the kind byte alone.
        case 9: case 10: return 0;
        case 4: case 5: case 11: case 12: case 13: case 15: case 16: case 17: return -1;
        default: return -2;
    }
}

const char* name_at(const UnitBuilder& b, std::uint32_t off) {
    return reinterpret_cast<const char*>(b.names.base + off);
}

// Looks the name up in the name pool; kNoOffset when absent.
std::uint32_t find_name(const UnitBuilder& b, const void* name, std::size_t len) {
    // The pool is a run of NUL-ended names starting at offset 0, so the walk steps by length + 1:
    // after "AB" at 0 the next name starts at 3.
    std::uint32_t off = 0;
    while (off < b.names.length) {
        std::size_t n = std::strlen(name_at(b, off));
        if (n == len && std::memcmp(b.names.base + off, name, len) == 0) return off;
        off += static_cast<std::uint32_t>(n + 1);
    }
    return kNoOffset;
}

// Step 4 with an optional record of the operand (pool offset) that uses the name.
std::uint32_t intern_name_rec(UnitBuilder& b, const void* name, std::size_t len, std::uint32_t record) {
    // Checked before the name is added, so that a full reference list does not leave behind a new
    // name whose record could not be stored.
    if (record != kNoOffset && list_full(b.nrefs)) return kNoOffset;
    std::uint32_t off = find_name(b, name, len);
    if (off == kNoOffset) {
        // A NUL inside the name is refused because find_name steps through the pool with strlen
        // and would read such a name as two.
        if (std::memchr(name, 0, len) || bytes_full(b.names, len + 1)) return kNoOffset;
        off = b.names.length;
        std::memcpy(b.names.base + off, name, len);
        b.names.base[off + len] = 0;
        b.names.length += static_cast<std::uint32_t>(len + 1);
    }
    if (record != kNoOffset) list_push(b.nrefs, record);
    return off;
}

// The pool offset referenced at an operand reference.
std::uint32_t oref_target(const UnitBuilder& b, std::uint32_t i) { return rd32(b.code.base + list_get(b.orefs, i)); }

// Searches the referenced pool entries for one equal to the operand about to be interned.
std::uint32_t find_operand(const UnitBuilder& b, std::uint8_t kind, const std::uint8_t* payload,
                           std::size_t plen, const void* name, std::size_t name_len) {
    // The search goes through the references, not the pool, so an entry that no code position
    // refers to yet is not found. That includes bytes stored with add_pool_bytes.
    for (std::uint32_t i = 0; i < b.orefs.length; ++i) {
        std::uint32_t off = oref_target(b, i);
        if (off >= b.pool.length) continue;
        const std::uint8_t* e = b.pool.base + off;
        if (e[0] != kind) continue;
        if (is_name_kind(kind)) {
            if (off + 5 > b.pool.length) continue;
            std::uint32_t noff = rd32(e + 1);
            if (noff >= b.names.length) continue;
            const char* n = name_at(b, noff);
            if (std::strlen(n) == name_len && std::memcmp(n, name, name_len) == 0) return off;
        } else {
            // The entry size includes the kind byte, hence plen + 1. Comparing sizes first keeps
            // memcmp within the stored entry.
            std::uint32_t size = operand_entry_size(e, b.pool.length - off);
            if (size == plen + 1 && std::memcmp(e + 1, payload, plen) == 0) return off;
        }
    }
    return kNoOffset;
}

// The operand of another unit's pool entry, in the form intern_operand takes.
struct OperandArgs {
    std::uint8_t kind;
    const void* data;
    std::size_t length;
};
// Undoes the stored form: a name offset becomes the text again, and a closing NUL or leading
// length byte is left out, because intern_operand adds its own.
OperandArgs operand_args(const std::uint8_t* entry, const std::uint8_t* names) {
    std::uint8_t k = entry[0];
    if (is_name_kind(k)) {
        const char* n = reinterpret_cast<const char*>(names + rd32(entry + 1));
        return {k, n, std::strlen(n)};
    }
    if (k == 4 || k == 16) {
        const char* t = reinterpret_cast<const char*>(entry + 1);
        return {k, t, std::strlen(t)};
    }
    if (k == 5) return {k, entry + 2, entry[1]};
    // The payload is a 4-byte name offset, a count byte and 4 bytes per subscript. The count sits
    // at entry[5], so 2 subscripts give 5 + 8 = 13 bytes.
    if (k == 15) return {k, entry + 1, 5 + 4 * std::size_t{entry[5]}};
    int n = fixed_payload(k);
    return {k, entry + 1, static_cast<std::size_t>(n < 0 ? 0 : n)};
}

// Takes over the operand references and call fix-ups of a unit whose code now starts at
// `base` in this unit's code. The other unit's code bytes at the reference positions are
// rewritten with this unit's pool offsets.
bool take_over_refs(UnitBuilder& b, const std::uint8_t* u, std::uint32_t base, bool operands) {
    UnitHeader h;
    unit_header_read(u, h);
    const std::uint8_t* code = u + kUnitHeaderSize;
    const std::uint8_t* pool = code + h.pool_offset;
    const std::uint8_t* names = code + h.names_offset;
    if (operands) {
        for (std::uint32_t i = 0; i < h.oref_count; ++i) {
            std::uint32_t pos = rd32(code + h.oref_offset + 4 * i);
            // The offset is read from the source unit, not from the copy in b, so it still refers
            // to the source's pool whatever has been rewritten already.
            const std::uint8_t* e = pool + rd32(code + pos);
            OperandArgs a = operand_args(e, names);
            // Large enough for the biggest payload, 5 + 4 * 255 bytes, since the count is a single
            // byte.
            std::uint8_t element[6 + 4 * 255];
            if (a.kind == 15) {
                // The element's name moves into this unit's name pool.
                const char* n = reinterpret_cast<const char*>(names + rd32(e + 1));
                std::uint32_t noff = intern_name_rec(b, n, std::strlen(n), kNoOffset);
                if (noff == kNoOffset) return true;
                std::memcpy(element, e + 1, a.length);
                // Only the name offset is replaced; the count and the subscript values are carried
                // over as they stand.
                wr32(element, noff);
                a.data = element;
            }
            std::uint32_t off = intern_operand(b, a.kind, a.data, a.length);
            if (off == kNoOffset) return true;
            if (set_operand_ref(b, base + pos, off)) return true;
        }
    }
    for (std::uint32_t i = 0; i < h.fixup_count; ++i) {
        // Positions in the other unit count from its first code byte, so adding base turns them
        // into positions in this unit's code.
        if (add_call_fixup(b, base + rd32(code + h.fixup_offset + 4 * i))) return true;
    }
    return false;
}

}  // namespace

// Splits one caller-owned buffer into fixed shares of a hundredth part u. With 10000 bytes behind
// the header, u is 100: code 3500 bytes, text 1100, pool 2500, 200 operand references, 200
// fix-ups, 125 name references and 800 bytes of names. The buffer must outlive the builder.
void init_unit_builder(UnitBuilder& b, std::uint8_t* buffer, std::size_t size, bool deduplicate,
                       int mark_limit) {
    b = UnitBuilder{};
    b.buffer = buffer;
    b.buffer_size = static_cast<std::uint32_t>(size);
    b.deduplicate = deduplicate;
    b.mark_limit = mark_limit < 0 ? 0 : (mark_limit > kMaxSegmentMarks ? kMaxSegmentMarks : mark_limit);
    // A buffer smaller than the header is treated as exactly header-sized: u becomes 0, every
    // section gets capacity 0 and each append reports full.
    const std::uint32_t s = size < kUnitHeaderSize ? kUnitHeaderSize : static_cast<std::uint32_t>(size);
    const std::uint32_t u = (s - kUnitHeaderSize) / 100;
    std::uint8_t* p = buffer + kUnitHeaderSize;
    b.code = {p, 0, 35 * u};
    p += 35 * u;
    b.text = {p, 0, 11 * u};
    p += 11 * u;
    b.pool = {p, 0, 25 * u};
    p += 25 * u;
    b.orefs = {p, 0, 2 * u};
    // The capacity above counts entries, the pointer moves in bytes: 2 * u entries of four bytes
    // take 8 * u.
    p += 8 * u;
    b.fixups = {p, 0, 2 * u};
    p += 8 * u;
    // Name references take what is left between the fix-ups, which end at 87 * u, and the names in
    // the last 8 * u bytes. The rounding remainder of the division by 100 therefore lands here.
    b.nrefs = {p, 0, (s - 95 * u - kUnitHeaderSize) / 4};
    b.names = {buffer + s - 8 * u, 0, 8 * u};
}

bool emit_code_byte(UnitBuilder& b, std::uint8_t v) { return emit_code_bytes(b, &v, 1); }

bool emit_code_dword(UnitBuilder& b, std::uint32_t v) {
    std::uint8_t w[4];
    wr32(w, v);
    return emit_code_bytes(b, w, 4);
}

bool emit_code_int(UnitBuilder& b, std::int32_t v) { return emit_code_dword(b, static_cast<std::uint32_t>(v)); }

// True means no room, and then nothing has been written. The other bool functions that add to the
// builder report failure the same way.
bool emit_code_bytes(UnitBuilder& b, const void* p, std::size_t n) {
    if (bytes_full(b.code, n)) return true;
    std::memcpy(b.code.base + b.code.length, p, n);
    b.code.length += static_cast<std::uint32_t>(n);
    return false;
}

// Overwrites bytes without changing the code length and without touching the reference lists. A
// range beyond the capacity is ignored silently.
void patch_code(UnitBuilder& b, std::uint32_t pos, const void* p, std::size_t n) {
    if (std::uint64_t{pos} + n > b.code.capacity) return;
    std::memcpy(b.code.base + pos, p, n);
}

std::uint32_t patch_jump(UnitBuilder& b, std::uint32_t pos, std::uint32_t target) {
    std::uint8_t w[4];
    // The distance counts from the byte behind the 4-byte field: a field at 10 with target 50
    // stores 36. A backward target wraps to the two's complement form, so target 2 stores -12. The
    // result, 14 here, is the position behind the field.
    wr32(w, target - pos - 4);
    patch_code(b, pos, w, 4);
    return pos + 4;
}

bool reserve_code(UnitBuilder& b, std::uint32_t n) {
    if (bytes_full(b.code, n)) return true;
    // Cleared explicitly because the space may hold bytes of code that was taken back or scratch
    // data from reverse_code_segments.
    std::memset(b.code.base + b.code.length, 0, n);
    b.code.length += n;
    return false;
}

bool reserve_text(UnitBuilder& b, std::uint32_t n) {
    if (bytes_full(b.text, n)) return true;
    std::memset(b.text.base + b.text.length, 0, n);
    b.text.length += n;
    return false;
}

// Copies exactly n bytes and adds no NUL; a caller that wants one must include it in n.
bool add_text(UnitBuilder& b, const void* p, std::size_t n) {
    if (bytes_full(b.text, n)) return true;
    std::memcpy(b.text.base + b.text.length, p, n);
    b.text.length += static_cast<std::uint32_t>(n);
    return false;
}

// Keeps both position lists in step with the code. Deleting 4 bytes at 10 leaves a reference at 8
// alone, drops one at 12 and moves one at 20 to 16. Jump distances and segment marks are not
// adjusted, and pool entries stay even when their last reference goes.
void delete_code(UnitBuilder& b, std::uint32_t pos, std::uint32_t n) {
    if (pos >= b.code.length) return;
    if (n > b.code.length - pos) n = b.code.length - pos;
    const std::uint32_t end = pos + n;
    std::memmove(b.code.base + pos, b.code.base + end, b.code.length - end);
    b.code.length -= n;
    for (BuilderSection* list : {&b.orefs, &b.fixups}) {
        for (std::uint32_t i = 0; i < list->length;) {
            std::uint32_t p = list_get(*list, i);
            if (p >= pos && p < end) {
                list_remove(*list, i);
                // No step forward here: list_remove has put the next entry at index i.
                continue;
            }
            if (p >= end) list_set(*list, i, p - n);
            ++i;
        }
    }
}

// Returns the pool offset of an equal existing entry or of a new one, and kNoOffset when the
// operand is malformed or does not fit. The pool length grows only at the very end, so a failed
// call leaves no partial entry.
std::uint32_t intern_operand(UnitBuilder& b, std::uint8_t kind, const void* data, std::size_t length) {
    const int fixed = fixed_payload(kind);
    if (fixed == -2) return kNoOffset;
    const auto* d = static_cast<const std::uint8_t*>(data);
    // Data longer than the fixed size is accepted; only the first bytes of it are stored.
    if (fixed > 0 && (length < static_cast<std::size_t>(fixed) || !d) && kind != 19) return kNoOffset;
    // An operand without payload bytes may come without a pointer; the comparisons and
    // copies below then work on an empty payload rather than on a null pointer. A code-block
    // constant takes no data at all (its payload is written here).
    static constexpr std::uint8_t kEmpty[1] = {0};
    if (!d) {
        if (length > 0 && kind != 19) return kNoOffset;
        d = kEmpty;
    }
    // Kind 5 keeps its length in one byte. For kind 15 the count byte must agree with the length,
    // and the test for 5 bytes comes first so that d[4] can be read.
    if ((kind == 5 && length > 255) || (kind == 15 && (length < 5 || length != 5 + 4 * std::size_t{d[4]})))
        return kNoOffset;
    // These texts are stored NUL-ended, so an inner NUL would make the entry end early when it is
    // read back.
    if ((kind == 4 || kind == 16) && std::memchr(d, 0, length)) return kNoOffset;

    // The kinds left out get a new entry on each call, as does a kind 12 name starting with '&'.
    // Kind 19 could not be compared in any case: its payload is the same kNoOffset every time, so
    // all such entries would collapse into one.
    const bool dedup = b.deduplicate && kind != 8 && kind != 11 && kind != 15 && kind != 19 &&
                       !(kind == 12 && length > 0 && d[0] == '&');
    // The payload as it will stand in the pool (names are compared by text instead).
    std::uint8_t small[8];
    const std::uint8_t* payload = d;
    std::size_t plen = length;
    if (fixed >= 0) plen = static_cast<std::size_t>(fixed);
    if (kind == 19) {
        wr32(small, kNoOffset);
        payload = small;
    }
    if (dedup) {
        std::uint32_t found = kNoOffset;
        if (kind == 4 || kind == 16 || kind == 5) {
            // Compare the stored form: text + NUL, or the length byte + text.
            for (std::uint32_t i = 0; i < b.orefs.length && found == kNoOffset; ++i) {
                std::uint32_t off = oref_target(b, i);
                if (off >= b.pool.length || b.pool.base[off] != kind) continue;
                const std::uint8_t* e = b.pool.base + off;
                std::uint32_t size = operand_entry_size(e, b.pool.length - off);
                if (kind == 5) {
                    // Kind byte, length byte and text make length + 2, the same total as kind
                    // byte, text and NUL below: "AB" takes 4 bytes in either form.
                    if (size == length + 2 && e[1] == length && std::memcmp(e + 2, d, length) == 0) found = off;
                } else if (size == length + 2 && std::memcmp(e + 1, d, length) == 0) {
                    found = off;
                }
            }
        } else {
            found = find_operand(b, kind, payload, plen, d, length);
        }
        if (found != kNoOffset) return found;
    }

    std::size_t size = 1;
    // A name entry is the kind byte and a 4-byte offset, with one further byte for kind 11, so 5
    // or 6 bytes however long the name is.
    if (is_name_kind(kind)) size += kind == 11 ? 5 : 4;
    else if (kind == 4 || kind == 16) size += length + 1;
    else if (kind == 5) size += 1 + length;
    else size += plen;
    // Must precede the name handling, which records this entry's offset in the name references; a
    // record for an entry that then did not fit would point at nothing.
    if (bytes_full(b.pool, size)) return kNoOffset;
    const std::uint32_t off = b.pool.length;
    std::uint8_t* e = b.pool.base + off;
    if (is_name_kind(kind)) {
        std::uint32_t noff = intern_name_rec(b, d, length, off);
        if (noff == kNoOffset) return kNoOffset;
        e[0] = kind;
        wr32(e + 1, noff);
        if (kind == 11) e[5] = 0;
    } else if (kind == 15) {
        // The name offset is already the first four bytes of the data and must belong to this
        // unit's name pool. Only the record that this entry uses a name is added here.
        if (list_full(b.nrefs)) return kNoOffset;
        e[0] = kind;
        std::memcpy(e + 1, d, length);
        list_push(b.nrefs, off);
    } else if (kind == 4 || kind == 16) {
        e[0] = kind;
        std::memcpy(e + 1, d, length);
        e[1 + length] = 0;
    } else if (kind == 5) {
        e[0] = kind;
        e[1] = static_cast<std::uint8_t>(length);
        std::memcpy(e + 2, d, length);
    } else {
        e[0] = kind;
        if (plen) std::memcpy(e + 1, payload, plen);
    }
    b.pool.length += static_cast<std::uint32_t>(size);
    return off;
}

// Adds or finds the name without recording a user. A caller that stores the offset in a pool entry
// has to get the name reference recorded separately, as kind 15 does.
std::uint32_t intern_name(UnitBuilder& b, const void* name, std::size_t length) {
    return intern_name_rec(b, name, length, kNoOffset);
}

int emit_operand_ref(UnitBuilder& b, std::uint8_t kind, const void* data, std::size_t length) {
    // Code and list space are tested before interning, so a failure there adds no unused pool
    // entry and the two appends below cannot fail.
    if (bytes_full(b.code, 4)) return EMIT_CODE_FULL;
    if (list_full(b.orefs)) return EMIT_LIST_FULL;
    std::uint32_t off = intern_operand(b, kind, data, length);
    // Also the answer for an operand that intern_operand rejects, since it reports both cases with
    // kNoOffset.
    if (off == kNoOffset) return EMIT_POOL_FULL;
    std::uint32_t pos = b.code.length;
    emit_code_dword(b, off);
    list_push(b.orefs, pos);
    return EMIT_OK;
}

// Takes back the most recent operand reference; true means that pos is not the last one recorded
// or does not lead to an entry of this kind. The four code bytes stay in place for the caller to
// remove or reuse.
bool drop_operand_ref(UnitBuilder& b, std::uint32_t pos, std::uint8_t kind, std::uint32_t size) {
    if (b.orefs.length == 0 || list_get(b.orefs, b.orefs.length - 1) != pos) return true;
    if (std::uint64_t{pos} + 4 > b.code.length) return true;
    std::uint32_t off = rd32(b.code.base + pos);
    if (off >= b.pool.length || b.pool.base[off] != kind) return true;
    // Removed before the loop below, which would otherwise find this very reference and always
    // keep the entry.
    --b.orefs.length;
    // Only an entry at the very end of the pool can go without moving others: offset 25 with size
    // 5 in a pool of 30 is cut off, offset 20 stays as an unused entry. Both outcomes count as
    // success.
    if (std::uint64_t{off} + size != b.pool.length) return false;
    for (std::uint32_t i = 0; i < b.orefs.length; ++i)
        if (oref_target(b, i) == off) return false;
    b.pool.length = off;
    // Its name reference need not be the last one: an element reference inserted in front
    // of the entry records its own behind it.
    for (std::uint32_t i = 0; i < b.nrefs.length; ++i) {
        if (list_get(b.nrefs, i) == off) {
            list_remove(b.nrefs, i);
            break;
        }
    }
    return false;
}

std::uint32_t add_pool_bytes(UnitBuilder& b, const void* p, std::size_t n) {
    if (bytes_full(b.pool, n)) return kNoOffset;
    std::uint32_t off = b.pool.length;
    std::memcpy(b.pool.base + off, p, n);
    b.pool.length += static_cast<std::uint32_t>(n);
    return off;
}

// Turns four bytes already in the code into an operand reference, whereas emit_operand_ref appends
// new ones. The caller must not pass a position that is already listed.
bool set_operand_ref(UnitBuilder& b, std::uint32_t pos, std::uint32_t pool_offset) {
    if (list_full(b.orefs) || std::uint64_t{pos} + 4 > b.code.length) return true;
    wr32(b.code.base + pos, pool_offset);
    list_push(b.orefs, pos);
    return false;
}

bool add_call_fixup(UnitBuilder& b, std::uint32_t pos) {
    if (list_full(b.fixups)) return true;
    list_push(b.fixups, pos);
    return false;
}

bool insert_element_ref(UnitBuilder& b, std::uint32_t pool_offset, std::uint32_t code_pos,
                        std::uint32_t name_offset, std::uint8_t count, const std::uint32_t* subscripts) {
    // Kind byte, name offset and count byte take 6 bytes, so an element with 2 subscripts needs
    // 14.
    const std::uint32_t size = 6 + 4u * count;
    // All limits are checked before the first byte moves, so a true result leaves the builder
    // unchanged.
    if (pool_offset > b.pool.length || bytes_full(b.pool, size) || list_full(b.orefs) || list_full(b.nrefs) ||
        std::uint64_t{code_pos} + 4 > b.code.length)
        return true;
    std::uint8_t* at = b.pool.base + pool_offset;
    std::memmove(at + size, at, b.pool.length - pool_offset);
    b.pool.length += size;
    at[0] = 15;
    wr32(at + 1, name_offset);
    at[5] = count;
    for (unsigned i = 0; i < count; ++i) wr32(at + 6 + 4 * i, subscripts[i]);
    // Everything that pointed at or behind the insertion point moves with the pool.
    for (std::uint32_t i = 0; i < b.orefs.length; ++i) {
        std::uint8_t* slot = b.code.base + list_get(b.orefs, i);
        std::uint32_t v = rd32(slot);
        // Inserting 14 bytes at 40 turns offset 40 into 54 and leaves 39 alone. The entry that
        // stood at the insertion point moves as well, hence >=.
        if (v >= pool_offset) wr32(slot, v + size);
    }
    for (std::uint32_t i = 0; i < b.nrefs.length; ++i) {
        std::uint32_t v = list_get(b.nrefs, i);
        if (v >= pool_offset) list_set(b.nrefs, i, v + size);
    }
    for (std::uint32_t* f : {&b.name, &b.consts_byte, &b.source_name}) {
        // kNoOffset must be tested separately, because it would otherwise count as a large offset
        // and be shifted.
        if (*f != kNoOffset && *f >= pool_offset) *f += size;
    }
    // Done after the loops, so that the new reference and its name record are not shifted away
    // from the entry just inserted.
    wr32(b.code.base + code_pos, pool_offset);
    list_push(b.orefs, code_pos);
    list_push(b.nrefs, pool_offset);
    return false;
}

// A segment runs from its mark to the next mark, or to the end of the code for the last one. The
// result is the index for reverse_code_segments, or -1 when the limit is reached.
int mark_code_segment(UnitBuilder& b) {
    if (b.mark_count >= b.mark_limit) return -1;
    b.marks[b.mark_count] = {b.code.length, b.orefs.length, b.fixups.length};
    return b.mark_count++;
}

void set_mark_count(UnitBuilder& b, int n) {
    b.mark_count = n < 0 ? 0 : (n > b.mark_limit ? b.mark_limit : n);
}

// Reverses the order of the segments from `mark` on, keeping the bytes inside each. With marks at
// 10, 14 and 20 and the code ending at 25, the last segment goes to 10, the middle one to 15 and
// the first to 21. The marks keep their old positions, and a relative jump stays right only if it
// lies within one segment.
bool reverse_code_segments(UnitBuilder& b, int mark) {
    if (mark < 0 || mark >= b.mark_count) return false;
    const std::uint32_t end = b.code.length;
    // Marks left behind by code that was taken back since (beyond the end, or out of order)
    // cannot describe segments; moving by them would scramble the code.
    for (int k = mark; k < b.mark_count; ++k) {
        if (b.marks[k].code_length > end || (k > mark && b.marks[k].code_length < b.marks[k - 1].code_length))
            return true;
    }
    const std::uint32_t start = b.marks[mark].code_length;
    const std::uint32_t span = end - start;
    // The free space behind the code serves as scratch, so as many spare bytes are needed as are
    // being moved. The code length itself does not change.
    if (bytes_full(b.code, span)) return true;
    std::uint8_t* scratch = b.code.base + end;
    std::uint32_t written = 0;
    for (int k = b.mark_count - 1; k >= mark; --k) {
        const std::uint32_t s = b.marks[k].code_length;
        const std::uint32_t e = k + 1 < b.mark_count ? b.marks[k + 1].code_length : end;
        if (e == s) continue;
        std::memcpy(scratch + written, b.code.base + s, e - s);
        // References inside the segment move with it; the move is computed against the
        // positions before the reversal, so each reference is moved exactly once.
        const std::uint32_t dest = start + written;
        for (BuilderSection* list : {&b.orefs, &b.fixups}) {
            for (std::uint32_t i = 0; i < list->length; ++i) {
                std::uint32_t p = list_get(*list, i);
                // The top bit flags a moved reference. In the example above, one at 21 moves to
                // 11, which lies inside the first segment's old range 10 to 14 and would be moved
                // again without the flag. This relies on code positions staying below 0x80000000.
                if (p >= s && p < e) list_set(*list, i, (p - s + dest) | 0x80000000u);
            }
        }
        written += e - s;
    }
    for (BuilderSection* list : {&b.orefs, &b.fixups}) {
        for (std::uint32_t i = 0; i < list->length; ++i) list_set(*list, i, list_get(*list, i) & 0x7FFFFFFFu);
    }
    std::memmove(b.code.base + start, scratch, written);
    return false;
}

// Joins the other unit's code behind this one and re-interns the operands it refers to, so its
// pool is not copied as a block. A true result can leave the code or text already lengthened.
bool append_unit(UnitBuilder& b, const std::uint8_t* u) {
    UnitHeader h;
    unit_header_read(u, h);
    const std::uint8_t* code = u + kUnitHeaderSize;
    const std::uint32_t base = b.code.length;
    if (emit_code_bytes(b, code, h.text_offset)) return true;
    if (h.text_length) {
        // Kept texts are joined like C strings: "," and the other text behind this one.
        if (b.text.length && b.text.base[b.text.length - 1] == 0) --b.text.length;
        if (add_text(b, ",", 1) || add_text(b, code + h.text_offset, h.text_length)) return true;
    }
    return take_over_refs(b, u, base, true);
}

// Places a whole unit, header included, inside this unit's code and returns the number of bytes
// added; 0 stands for failure or an unknown mode.
std::uint32_t embed_unit(UnitBuilder& b, const std::uint8_t* u, char mode) {
    if (mode != 'A' && mode != 'C') return 0;
    UnitHeader h;
    unit_header_read(u, h);
    const std::uint32_t base = b.code.length;
    std::uint8_t* copy = b.code.base + base;
    if (mode == 'A') {
        // Only the header, the code and the kept text are copied; the operands become the
        // outer unit's, and the copy runs on the outer unit's constant area.
        const std::uint32_t body = h.text_offset + h.text_length;
        if (emit_code_bytes(b, u, kUnitHeaderSize + body)) return 0;
        // The embedded code starts behind the copied header, so its positions are offset by the
        // header size as well.
        if (take_over_refs(b, u, base + kUnitHeaderSize, true)) return 0;
        copy = b.code.base + base;
        UnitHeader c = h;
        c.kind = UNIT_SHARED_PCODE;
        c.name = kNoOffset;
        c.source_name = kNoOffset;
        c.consts_byte = b.consts_byte;
        c.body_length = body;
        // The sections these fields describe were not copied, so the header must not lead a reader
        // to them.
        c.pool_offset = c.oref_offset = c.fixup_offset = c.nref_offset = c.names_offset = kNoOffset;
        c.oref_count = c.fixup_count = c.nref_count = 0;
        unit_header_write(copy, c);
        return kUnitHeaderSize + body;
    }
    // Mode 'C': the copy keeps its pool and name lists; its call fix-ups go to the outer
    // unit, and its fix-up list is cut out of the copy.
    const std::uint32_t total = kUnitHeaderSize + h.body_length;
    const std::uint32_t cut = 4 * h.fixup_count;
    if (emit_code_bytes(b, u, total)) return 0;
    // Operands are left alone because the copy's references still lead into its own pool; only the
    // call fix-ups are carried over.
    if (take_over_refs(b, u, base + kUnitHeaderSize, false)) return 0;
    copy = b.code.base + base;
    std::uint8_t* body = copy + kUnitHeaderSize;
    // Closes the gap over the fix-up list: 3 fix-ups are 12 bytes, and the name references and
    // names behind them move down by 12. Code, text, pool and operand references lie in front of
    // the list, so their offsets stay valid.
    std::memmove(body + h.fixup_offset, body + h.fixup_offset + cut, h.body_length - h.fixup_offset - cut);
    UnitHeader c = h;
    c.fixup_count = 0;
    c.nref_offset -= cut;
    c.names_offset -= cut;
    c.body_length -= cut;
    unit_header_write(copy, c);
    // Gives back the bytes freed at the end of the copy, which is the last thing in the code.
    b.code.length -= cut;
    return total - cut;
}

// Offsets count from the byte behind the header, each section starting where the previous one
// ends. Code 100, text 10, pool 50, 3 operand references, 1 fix-up, 2 name references and 20 bytes
// of names give offsets 100, 110, 160, 172, 176 and 184 and a body of 204.
std::uint32_t finish_unit(UnitBuilder& b) {
    UnitHeader h;
    h.kind = b.kind;
    h.name = b.name;
    h.consts_byte = b.consts_byte;
    h.reserved = b.reserved;
    h.const_area = 0;
    h.source_name = b.source_name;
    h.first_line = b.first_line;
    h.text_offset = b.code.length;
    h.text_length = b.text.length;
    h.pool_offset = h.text_offset + h.text_length;
    h.oref_offset = h.pool_offset + b.pool.length;
    h.oref_count = b.orefs.length;
    h.fixup_offset = h.oref_offset + 4 * b.orefs.length;
    h.fixup_count = b.fixups.length;
    h.nref_offset = h.fixup_offset + 4 * b.fixups.length;
    h.nref_count = b.nrefs.length;
    h.names_offset = h.nref_offset + 4 * b.nrefs.length;
    h.body_length = h.names_offset + b.names.length;
    // Sections only ever move towards the code, in body order, so memmove in that order
    // never overwrites a section that has not been moved yet.
    std::uint8_t* body = b.buffer + kUnitHeaderSize;
    struct Move {
        BuilderSection* s;
        std::uint32_t to;
        std::uint32_t bytes;
    } moves[] = {
        {&b.text, h.text_offset, b.text.length},   {&b.pool, h.pool_offset, b.pool.length},
        {&b.orefs, h.oref_offset, 4 * b.orefs.length}, {&b.fixups, h.fixup_offset, 4 * b.fixups.length},
        {&b.nrefs, h.nref_offset, 4 * b.nrefs.length}, {&b.names, h.names_offset, b.names.length},
    };
    for (Move& m : moves) {
        if (m.bytes) std::memmove(body + m.to, m.s->base, m.bytes);
        // The base follows the section, so the list accessors below still work on the finished
        // unit. Setting the capacity to the length makes further appends report full, as there is
        // no gap left to grow into.
        m.s->base = body + m.to;
        m.s->capacity = m.s->length;
    }
    b.code.capacity = b.code.length;
    unit_header_write(b.buffer, h);
    return kUnitHeaderSize + h.body_length;
}

// Copies the lengths, marks and section pointers but not the buffer they point to. Restoring
// therefore takes back appended data by its length, while bytes overwritten in earlier parts, by
// patch_code or insert_element_ref for example, stay as they are.
void save_builder_state(const UnitBuilder& b, UnitBuilder& dst) { dst = b; }
void restore_builder_state(UnitBuilder& b, const UnitBuilder& src) { b = src; }

// These three return raw list entries without a range check: the first two are code positions, the
// third a pool offset.
std::uint32_t builder_oref_pos(const UnitBuilder& b, std::uint32_t i) { return list_get(b.orefs, i); }
std::uint32_t builder_fixup_pos(const UnitBuilder& b, std::uint32_t i) { return list_get(b.fixups, i); }
std::uint32_t builder_nref(const UnitBuilder& b, std::uint32_t i) { return list_get(b.nrefs, i); }

}  // namespace vok
