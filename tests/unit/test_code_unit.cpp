// The code-unit format and the unit builder.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "frontend/unit_builder.h"
#include "platform/bytes_le.h"

namespace vok {
namespace {

// Keeps a builder together with the buffer it writes into. The builder's sections are raw pointers
// into buf, so buf must keep its size and address while b is in use; copying a Built would leave
// the copy's b pointing into the old buffer.
struct Built {
    std::vector<std::uint8_t> buf;
    UnitBuilder b;
    // The 0xEE fill makes bytes that were not written stand out: a header field that reads as 0 or
    // as a given offset after finishing must have been stored by the builder, not left over from a
    // zeroed buffer.
    explicit Built(std::size_t size = 4096, bool dedup = true) : buf(size, 0xEE) {
        init_unit_builder(b, buf.data(), size, dedup);
    }
    // Packs the sections in place at the front of buf and returns the whole unit size, header
    // included. Before this call the sections still lie at their spread-out working positions, so
    // unit() and hdr() are meaningful only afterwards.
    std::uint32_t finish() { return finish_unit(b); }
    const std::uint8_t* unit() const { return buf.data(); }
    std::uint32_t hdr(std::uint32_t off) const { return rd32(buf.data() + off); }
};

// Reads the 32-bit field at a code position. For an operand reference this is the pool offset of
// its entry, so two equal words mean that both references share one pool entry.
std::uint32_t code_word(UnitBuilder& b, std::uint32_t pos) { return rd32(b.code.base + pos); }

// After the 69-byte header the space is split into b equal shares of 99 bytes: 35 code, 11 text,
// 25 pool, 2, 2 and 1 four-byte list entries, and 8 bytes of names. For 4096 bytes, 4027 / 99
// gives b = 40, and the 67 bytes left over add 16 name references, hence 56 instead of 40. For 169
// bytes b is 1 and the one spare byte is too little for another entry.
TEST(UnitBuilderDivision, SectionsFollowTheBufferSize) {
    struct Case {
        std::size_t size;
        std::uint32_t code, text, pool, orefs, fixups, nrefs, names;
    } cases[] = {
        {4096, 1400, 440, 1000, 80, 80, 56, 320},
        {169, 35, 11, 25, 2, 2, 1, 8},
        {168, 0, 0, 0, 0, 0, 24, 0},  // b = 0: only the name references get the leftover
    };
    for (const Case& c : cases) {
        Built u(c.size);
        const UnitBuilder& b = u.b;
        EXPECT_EQ(b.code.capacity, c.code) << c.size;
        EXPECT_EQ(b.text.capacity, c.text) << c.size;
        EXPECT_EQ(b.pool.capacity, c.pool) << c.size;
        EXPECT_EQ(b.orefs.capacity, c.orefs) << c.size;
        EXPECT_EQ(b.fixups.capacity, c.fixups) << c.size;
        EXPECT_EQ(b.nrefs.capacity, c.nrefs) << c.size;
        EXPECT_EQ(b.names.capacity, c.names) << c.size;
        // The sections never overlap and stay inside the buffer.
        EXPECT_LE(b.nrefs.base + 4 * b.nrefs.capacity, b.names.base) << c.size;
        // The names section is placed against the end of the buffer, so bytes lost to rounding end
        // up in front of it and not behind it.
        EXPECT_EQ(b.names.base + b.names.capacity, u.buf.data() + c.size) << c.size;
        EXPECT_EQ(b.code.base, u.buf.data() + kUnitHeaderSize);
    }
}

TEST(UnitBuilderCapacity, TheLastByteOfASectionIsNeverFilled) {
    Built u(169);  // code capacity 35
    // These emit functions return true on failure. A section counts as full when the new length
    // would reach its capacity, so 35 bytes of room take 34.
    for (int i = 0; i < 34; ++i) ASSERT_FALSE(emit_code_byte(u.b, 1)) << i;
    EXPECT_TRUE(emit_code_byte(u.b, 1));
    EXPECT_EQ(u.b.code.length, 34u);
    // Wider writes and reservations obey the same limit and are all-or-nothing: the length is
    // still 34 after both refusals.
    EXPECT_TRUE(emit_code_dword(u.b, 7));
    EXPECT_TRUE(reserve_code(u.b, 1));
    EXPECT_EQ(u.b.code.length, 34u);

    Built t(169);  // text capacity 11
    // Ten bytes are the most that a text capacity of 11 accepts.
    EXPECT_FALSE(add_text(t.b, "0123456789", 10));
    EXPECT_TRUE(add_text(t.b, "x", 1));
}

// An operand reference needs room in the pool, the code and the reference list at once. The return
// code names the part that ran out, and a failed call must leave the others as they were, because
// callers go on using the builder.
TEST(UnitBuilderCapacity, EmitOperandRefReportsWhichPartIsFull) {
    {
        Built u(169);  // pool 25 bytes
        const char text[] = "0123456789012345678901234";
        // A kind 4 entry takes the kind byte, the text and a closing zero: 1 + 24 + 1 = 26 bytes,
        // more than the pool's 25.
        EXPECT_EQ(emit_operand_ref(u.b, 4, text, 24), EMIT_POOL_FULL);
        EXPECT_EQ(u.b.code.length, 0u);  // nothing half-done
    }
    {
        Built u(169);
        // With 31 bytes in place the four-byte pool offset would bring the code to 35, which is
        // its capacity and therefore refused.
        for (int i = 0; i < 31; ++i) emit_code_byte(u.b, 0);
        std::uint8_t one = 1;
        EXPECT_EQ(emit_operand_ref(u.b, 1, &one, 1), EMIT_CODE_FULL);
        // The operand's pool entry must not stay behind when its code field finds no room.
        EXPECT_EQ(u.b.pool.length, 0u);
    }
    {
        Built u(169);  // 2 operand-reference entries: only one can be used
        std::uint8_t v = 1;
        EXPECT_EQ(emit_operand_ref(u.b, 1, &v, 1), EMIT_OK);
        // A different value makes a second pool entry, so the refusal comes from the reference
        // list and not from anything shared with the first call.
        v = 2;
        EXPECT_EQ(emit_operand_ref(u.b, 1, &v, 1), EMIT_LIST_FULL);
    }
}

// Interns the same operand twice and compares the two pool offsets. Kinds 8, 11 and 19 get a fresh
// entry each time, and so does a kind 12 name that starts with an ampersand, although plain kind
// 12 names are shared.
TEST(UnitBuilderIntern, DeduplicationByKind) {
    struct Case {
        std::uint8_t kind;
        const char* data;
        std::size_t len;
        bool shared;  // with deduplication on, the second intern gives the first entry
    } cases[] = {
        {1, "\x01", 1, true},       {2, "\x01\x02", 2, true},   {4, "ABC", 3, true},
        {5, "ABC", 3, true},        {12, "NAME", 4, true},      {13, "NAME", 4, true},
        {17, "NAME", 4, true},      {8, "\1\0\0\0", 4, false},  {11, "NAME", 4, false},
        {19, nullptr, 0, false},    {12, "&MAC", 4, false},
    };
    for (const Case& c : cases) {
        Built u;
        // No instruction byte is emitted first, so the two references stand directly behind each
        // other, at code positions 0 and 4.
        ASSERT_EQ(emit_operand_ref(u.b, c.kind, c.data, c.len), EMIT_OK) << int(c.kind);
        ASSERT_EQ(emit_operand_ref(u.b, c.kind, c.data, c.len), EMIT_OK) << int(c.kind);
        // Sharing concerns the pool entry only; each use in the code still gets its own reference,
        // since each field has to be found when code or pool moves.
        EXPECT_EQ(builder_oref_count(u.b), 2u);
        EXPECT_EQ(code_word(u.b, 0) == code_word(u.b, 4), c.shared) << int(c.kind);
        // Without deduplication every intern makes a new entry.
        Built v(4096, false);
        emit_operand_ref(v.b, c.kind, c.data, c.len);
        emit_operand_ref(v.b, c.kind, c.data, c.len);
        EXPECT_NE(code_word(v.b, 0), code_word(v.b, 4)) << int(c.kind);
    }
}

// Operands without payload bytes (NIL, NULL, empty texts) may come with no data pointer;
// deduplicating them compares nothing, and a claimed length without data is refused. A
// code-block constant takes no data whatever its length says.
TEST(UnitBuilderIntern, OperandsWithoutDataAreSharedAndRefusedSafely) {
    struct Case {
        std::uint8_t kind;
        std::size_t len;
        bool ok;
        bool shared;
    } cases[] = {
        {9, 0, true, true},    {10, 0, true, true},   {4, 0, true, true},    {5, 0, true, true},
        {16, 0, true, true},   {19, 4, true, false},  {19, 0, true, false},  {4, 3, false, false},
        {5, 2, false, false},  {15, 5, false, false}, {15, 9, false, false}, {12, 4, false, false},
    };
    for (const Case& c : cases) {
        Built u;
        // A refused operand is reported by intern_operand as kNoOffset, so no reference is emitted
        // for these cases.
        if (!c.ok) {
            EXPECT_EQ(intern_operand(u.b, c.kind, nullptr, c.len), kNoOffset) << int(c.kind);
            continue;
        }
        ASSERT_EQ(emit_operand_ref(u.b, c.kind, nullptr, c.len), EMIT_OK) << int(c.kind);
        ASSERT_EQ(emit_operand_ref(u.b, c.kind, nullptr, c.len), EMIT_OK) << int(c.kind);
        EXPECT_EQ(code_word(u.b, 0) == code_word(u.b, 4), c.shared) << int(c.kind);
    }
}

TEST(UnitBuilderIntern, EqualPayloadsOfOtherKindsOrLengthsStayApart) {
    Built u;
    std::uint8_t one = 1;
    // A pool entry starts with its kind byte, so the same payload byte 1 gives the entries 01 01
    // and 06 01, which must not be taken for one another.
    std::uint32_t a = intern_operand(u.b, 1, &one, 1);   // 8-bit 1
    std::uint32_t l = intern_operand(u.b, 6, &one, 1);   // logical .T.
    EXPECT_NE(a, l);
    // Only referenced entries are searched, so intern without a reference adds again.
    emit_operand_ref(u.b, 12, "AB", 2);
    emit_operand_ref(u.b, 12, "ABC", 3);
    EXPECT_NE(code_word(u.b, 0), code_word(u.b, 4));
    // The names went into the name pool once each, with their name references.
    EXPECT_EQ(u.b.names.length, 3u + 4u);
    EXPECT_EQ(builder_nref_count(u.b), 2u);
    // AB was the first name stored, so finding it again gives offset 0 of the name section and
    // adds no bytes.
    EXPECT_EQ(intern_name(u.b, "AB", 2), 0u);
    EXPECT_EQ(builder_nref_count(u.b), 2u);  // intern_name records no reference
}

// Checks the entry layouts byte by byte. The kind comes first; what follows is either the value
// itself, a text, or a four-byte offset into the name section.
TEST(UnitBuilderIntern, PoolEntriesHaveTheirFormat) {
    Built u;
    double d = 2.5;
    std::uint8_t dbytes[8];
    wrf64(dbytes, d);
    std::uint32_t p3 = intern_operand(u.b, 3, dbytes, 8);
    std::uint32_t p4 = intern_operand(u.b, 4, "HI", 2);
    std::uint32_t p5 = intern_operand(u.b, 5, "HI", 2);
    std::uint32_t p11 = intern_operand(u.b, 11, "FLD", 3);
    std::uint32_t p19 = intern_operand(u.b, 19, nullptr, 0);
    std::uint32_t p9 = intern_operand(u.b, 9, nullptr, 0);
    const std::uint8_t* pool = u.b.pool.base;
    EXPECT_EQ(pool[p3], 3);
    EXPECT_EQ(rdf64(pool + p3 + 1), 2.5);
    EXPECT_EQ(std::memcmp(pool + p4, "\x04HI\0", 4), 0);
    EXPECT_EQ(std::memcmp(pool + p5, "\x05\x02HI", 4), 0);
    EXPECT_EQ(pool[p11], 11);
    // The entry holds only the offset of the name; the text lies in the name section and is read
    // through it.
    EXPECT_STREQ(reinterpret_cast<const char*>(u.b.names.base + rd32(pool + p11 + 1)), "FLD");
    EXPECT_EQ(pool[p11 + 5], 0);
    // Without a value the four bytes behind kind 19 are filled with ones, not left as they were.
    EXPECT_EQ(rd32(pool + p19 + 1), 0xFFFFFFFFu);
    // Kind 9 is the kind byte alone; as the last entry added, it must end exactly at the pool's
    // length.
    EXPECT_EQ(p9 + 1, u.b.pool.length);
    // Kinds that never stand in a pool, and malformed payloads, are refused.
    for (std::uint8_t k : {0, 14, 18, 20, 21, 200}) EXPECT_EQ(intern_operand(u.b, k, "x", 1), kNoOffset) << int(k);
    // Kind 3 needs all eight bytes of its double.
    EXPECT_EQ(intern_operand(u.b, 3, dbytes, 4), kNoOffset);
    std::string long_text(256, 'x');
    // The length of a kind 5 text must fit into one byte, so 255 is the longest and 256 is
    // refused.
    EXPECT_EQ(intern_operand(u.b, 5, long_text.data(), 256), kNoOffset);
    // A zero inside a kind 4 text would end the entry early, and a walk over the pool would then
    // take the B for the next kind.
    EXPECT_EQ(intern_operand(u.b, 4, "A\0B", 3), kNoOffset);
}

// With no content the unit is just its header. Offsets and lengths are 0, while a missing name,
// source name or first line reads as kNoOffset, because 0 is itself a usable pool offset.
TEST(UnitBuilderFinish, EmptyUnitIs69Bytes) {
    Built u;
    EXPECT_EQ(u.finish(), 69u);
    for (std::uint32_t off = unit_hdr::body_length; off < kUnitHeaderSize; off += 4) EXPECT_EQ(u.hdr(off), 0u) << off;
    EXPECT_EQ(u.hdr(unit_hdr::name), kNoOffset);
    EXPECT_EQ(u.hdr(unit_hdr::source_name), kNoOffset);
    EXPECT_EQ(u.hdr(unit_hdr::first_line), kNoOffset);
    EXPECT_EQ(u.hdr(unit_hdr::const_area), 0u);
    EXPECT_TRUE(unit_is_valid(u.unit(), 69));
}

// Puts something into every section so that each offset in the header differs. Section offsets
// count from the end of the header, and the order is code, text, pool, operand references,
// fix-ups, name references, names.
TEST(UnitBuilderFinish, PacksSectionsAndWritesEveryHeaderField) {
    Built u;
    UnitBuilder& b = u.b;
    b.kind = UNIT_PCODE;
    // Names of the unit live in the pool as plain zero-terminated bytes, not as operand entries.
    // These three additions fill pool bytes 0-1, 2-7 and 8, so the operand below starts at 9.
    b.name = add_pool_bytes(b, "P\0", 2);
    b.source_name = add_pool_bytes(b, "p.prg\0", 6);
    b.consts_byte = add_pool_bytes(b, "\0", 1);
    b.first_line = 7;
    emit_code_byte(b, 2);
    emit_operand_ref(b, 13, "X", 1);      // code 1-4
    emit_code_byte(b, 3);
    // The fix-up records where the call's four-byte field will begin, so it has to be added before
    // the field is emitted, while the code length still is that position.
    add_call_fixup(b, b.code.length);
    emit_code_dword(b, 0);                // code 6-9, external number 0
    emit_code_byte(b, 9);
    add_text(b, "x\0", 2);
    std::uint32_t size = u.finish();
    const std::uint8_t* p = u.unit();
    EXPECT_EQ(p[0], UNIT_PCODE);
    EXPECT_EQ(u.hdr(unit_hdr::name), 0u);
    EXPECT_EQ(u.hdr(unit_hdr::consts_byte), 8u);
    EXPECT_EQ(u.hdr(unit_hdr::source_name), 2u);
    EXPECT_EQ(u.hdr(unit_hdr::first_line), 7u);
    // The code has 1 + 4 + 1 + 4 + 1 = 11 bytes and starts at 0, so the text offset also tells the
    // code's length.
    EXPECT_EQ(u.hdr(unit_hdr::text_offset), 11u);
    EXPECT_EQ(u.hdr(unit_hdr::text_length), 2u);
    EXPECT_EQ(u.hdr(unit_hdr::pool_offset), 13u);
    // The pool holds 9 bytes of names and constants byte plus the 5-byte entry of X (kind and name
    // offset), and the lists begin behind it at 27.
    EXPECT_EQ(u.hdr(unit_hdr::oref_offset), 13u + 9 + 5);
    EXPECT_EQ(u.hdr(unit_hdr::oref_count), 1u);
    EXPECT_EQ(u.hdr(unit_hdr::fixup_offset), 31u);
    EXPECT_EQ(u.hdr(unit_hdr::fixup_count), 1u);
    EXPECT_EQ(u.hdr(unit_hdr::nref_offset), 35u);
    EXPECT_EQ(u.hdr(unit_hdr::nref_count), 1u);
    EXPECT_EQ(u.hdr(unit_hdr::names_offset), 39u);
    // The names end the body: they start at 39 and X with its zero takes two bytes.
    EXPECT_EQ(u.hdr(unit_hdr::body_length), 41u);
    EXPECT_EQ(size, 69u + 41);
    EXPECT_TRUE(unit_is_valid(p, size));
    EXPECT_STREQ(unit_name(p), "P");
    EXPECT_STREQ(unit_source_name(p), "p.prg");
    EXPECT_EQ(unit_fixup_pos(p, 0), 6u);
    EXPECT_EQ(unit_oref_pos(p, 0), 1u);
    EXPECT_EQ(unit_nref(p, 0), 9u);
    EXPECT_EQ(std::memcmp(unit_names(p), "X\0", 2), 0);
    // After finishing nothing more fits.
    EXPECT_TRUE(emit_code_byte(b, 0));
}

// Three marked segments S1 S2 S3 become S3 S2 S1 while the bytes inside each keep their order.
// Fix-up and operand positions must travel with their segment: the fix-up goes from 4 to 7 and the
// operand reference from 9 to 2.
TEST(UnitBuilderEdit, ReverseThreeSegmentsKeepsReferencesOnTheirInstructions) {
    Built u;
    UnitBuilder& b = u.b;
    emit_code_byte(b, 0xAA);              // prefix, not moved
    // The number returned here tells reverse_code_segments where to begin; it covers all marks
    // from this one on, and the last segment runs to the end of the code.
    int m = mark_code_segment(b);
    emit_code_bytes(b, "\x11\x11", 2);    // S1
    mark_code_segment(b);
    emit_code_byte(b, 3);                 // S2: a call with a fix-up
    add_call_fixup(b, b.code.length);
    emit_code_dword(b, 0x01020304);
    mark_code_segment(b);
    emit_code_byte(b, 2);                 // S3: an operand reference
    std::uint8_t v = 5;
    emit_operand_ref(b, 1, &v, 1);
    ASSERT_FALSE(reverse_code_segments(b, m));
    const std::uint8_t want[] = {0xAA, 2, 0, 0, 0, 0, 3, 4, 3, 2, 1, 0x11, 0x11};
    ASSERT_EQ(b.code.length, sizeof want);
    // The pool offset of the operand is 0, so S3 reads 02 00000000.
    EXPECT_EQ(std::memcmp(b.code.base, want, sizeof want), 0);
    // The byte in front of a recorded position must be the instruction that owns the field, 3 for
    // a call and 2 for an operand. This catches a position shifted by a wrong amount.
    EXPECT_EQ(b.code.base[builder_fixup_pos(b, 0) - 1], 3);
    EXPECT_EQ(code_word(b, builder_fixup_pos(b, 0)), 0x01020304u);
    EXPECT_EQ(b.code.base[builder_oref_pos(b, 0) - 1], 2);
    // A mark not in use changes nothing.
    EXPECT_FALSE(reverse_code_segments(b, 7));
    EXPECT_EQ(std::memcmp(b.code.base, want, sizeof want), 0);
}

// Reversal uses the free code space as scratch room for the part being turned round, so it can
// fail even though the finished code would be no longer than before.
TEST(UnitBuilderEdit, ReverseNeedsFreeRoomBehindTheCode) {
    Built u(169);  // code capacity 35
    for (int i = 0; i < 10; ++i) emit_code_byte(u.b, i);
    int m = mark_code_segment(u.b);
    for (int i = 0; i < 17; ++i) emit_code_byte(u.b, i);
    mark_code_segment(u.b);
    emit_code_byte(u.b, 99);
    // The marks stand at 10 and 27 and the code ends at 28, which leaves 18 bytes to be turned
    // round.
    EXPECT_TRUE(reverse_code_segments(u.b, m));  // 28 + 18 would reach 35
}

TEST(UnitBuilderEdit, ReverseRefusesMarksOverCodeTakenBackSince) {
    // Marks beyond the end, or out of order, after code was taken back: refused, unchanged.
    for (bool regrow : {false, true}) {
        Built u;
        emit_code_bytes(u.b, "\x01\x02", 2);
        mark_code_segment(u.b);                 // at 2
        emit_code_bytes(u.b, "\x03\x04\x05", 3);
        mark_code_segment(u.b);                 // at 5
        // Setting the length directly takes code back without touching the marks, so the mark at 5
        // now lies beyond the end at 4.
        u.b.code.length = 4;
        if (regrow) {
            u.b.code.length = 3;
            mark_code_segment(u.b);             // at 3, behind the mark at 5
            emit_code_bytes(u.b, "\x06\x07\x08", 3);
        }
        std::vector<std::uint8_t> before(u.b.code.base, u.b.code.base + u.b.code.length);
        // Without regrowth the run from mark 0 ends in a mark outside the code. With it, the code
        // is long enough again at 6 bytes, but the run from mark 1 reads 5 and then 3, which would
        // give a segment of negative length.
        EXPECT_TRUE(reverse_code_segments(u.b, regrow ? 1 : 0)) << regrow;
        EXPECT_EQ(std::vector<std::uint8_t>(u.b.code.base, u.b.code.base + u.b.code.length), before) << regrow;
    }
}

TEST(UnitBuilderEdit, MarksRunOutAtTheirLimit) {
    Built u;
    for (int i = 0; i < kRuntimeSegmentMarks; ++i) EXPECT_EQ(mark_code_segment(u.b), i);
    // A mark that finds no room gives -1, and callers must not pass that on as a segment number.
    EXPECT_EQ(mark_code_segment(u.b), -1);
    // Lowering the count gives up the marks from number 3 on, so the next one takes that number
    // again.
    set_mark_count(u.b, 3);
    EXPECT_EQ(mark_code_segment(u.b), 3);
    std::vector<std::uint8_t> buf(4096);
    UnitBuilder c;
    // The limit is chosen per builder when it is set up; the default used by Built is the smaller
    // runtime set.
    init_unit_builder(c, buf.data(), buf.size(), true, kCompilerSegmentMarks);
    for (int i = 0; i < kCompilerSegmentMarks; ++i) ASSERT_EQ(mark_code_segment(c), i);
    EXPECT_EQ(mark_code_segment(c), -1);
}

// Removes the call between two operands. References inside the deleted range disappear, those in
// front stay, and those behind move down by the deleted length.
TEST(UnitBuilderEdit, DeleteCodeDropsAndMovesReferences) {
    Built u;
    UnitBuilder& b = u.b;
    std::uint8_t v = 1;
    emit_code_byte(b, 2);
    emit_operand_ref(b, 1, &v, 1);  // ref at 1
    emit_code_byte(b, 3);
    add_call_fixup(b, 6);
    emit_code_dword(b, 0);          // fix-up at 6
    emit_code_byte(b, 2);
    v = 2;
    emit_operand_ref(b, 1, &v, 1);  // ref at 11
    // Bytes 5-9 are the call instruction and its field. The operand field at 11 therefore ends up
    // at 11 - 5 = 6, with its instruction byte at 5.
    delete_code(b, 5, 5);           // the call goes
    EXPECT_EQ(b.code.length, 10u);
    EXPECT_EQ(builder_fixup_count(b), 0u);
    ASSERT_EQ(builder_oref_count(b), 2u);
    EXPECT_EQ(builder_oref_pos(b, 0), 1u);
    EXPECT_EQ(builder_oref_pos(b, 1), 6u);
    EXPECT_EQ(b.code.base[5], 2);
}

TEST(UnitBuilderEdit, PatchJumpWritesTheDistanceFromBehindTheField) {
    Built u;
    reserve_code(u.b, 20);
    // The field at 3 ends at 7, and that is what the call returns; the distance to 15 is 15 - 7 =
    // 8.
    EXPECT_EQ(patch_jump(u.b, 3, 15), 7u);
    EXPECT_EQ(code_word(u.b, 3), 8u);
    patch_jump(u.b, 10, 2);
    // Backward jumps count from the same place: 2 - (10 + 4) = -12, stored as a signed 32-bit
    // value.
    EXPECT_EQ(static_cast<std::int32_t>(code_word(u.b, 10)), -12);
}

// The caller names the code position, kind and entry size it expects, and a mismatch in position
// or kind is refused. Dropping removes the reference and, if nothing else uses it, the pool entry,
// but leaves the code bytes alone; the caller shortens the code itself.
TEST(UnitBuilderOperands, DropOperandRefTakesBackTheLastEntry) {
    Built u;
    UnitBuilder& b = u.b;
    std::uint8_t v = 7;
    emit_code_byte(b, 2);
    emit_operand_ref(b, 1, &v, 1);
    std::uint32_t pool_before = b.pool.length;
    EXPECT_TRUE(drop_operand_ref(b, 0, 1, 2));   // not at that position
    EXPECT_TRUE(drop_operand_ref(b, 1, 2, 2));   // not of that kind
    EXPECT_FALSE(drop_operand_ref(b, 1, 1, 2));
    EXPECT_EQ(builder_oref_count(b), 0u);
    // The entry 01 07 had no other user, so its two bytes leave the pool.
    EXPECT_EQ(b.pool.length, pool_before - 2);
    // A shared entry stays in the pool while another reference uses it.
    emit_operand_ref(b, 1, &v, 1);
    emit_operand_ref(b, 1, &v, 1);
    std::uint32_t shared = b.pool.length;
    // The dropped field at 5 is still in the code, so the two new references stand at 5 and 9, and
    // the one at 9 is the last.
    EXPECT_FALSE(drop_operand_ref(b, 9, 1, 2));
    EXPECT_EQ(b.pool.length, shared);
    EXPECT_EQ(builder_oref_count(b), 1u);
    // A dropped name operand takes its name reference with it.
    emit_operand_ref(b, 13, "VAR", 3);
    EXPECT_EQ(builder_nref_count(b), 1u);
    // The name reference points at the pool entry; left behind, it would point past the end of the
    // shortened pool.
    EXPECT_FALSE(drop_operand_ref(b, 13, 13, 5));
    EXPECT_EQ(builder_nref_count(b), 0u);
}

// Inserts a kind 15 entry in the middle of the pool and points an already reserved code field at
// it. Whatever holds a pool offset at or behind the insertion point has to grow by the entry's
// size: operand fields in the code, name references and the unit's own source name.
TEST(UnitBuilderOperands, InsertElementRefMovesEverythingBehindIt) {
    Built u;
    UnitBuilder& b = u.b;
    std::uint8_t v = 1;
    emit_code_byte(b, 2);
    emit_operand_ref(b, 1, &v, 1);            // pool 0-1, stays
    const std::uint32_t at = b.pool.length;   // the element goes here
    emit_code_byte(b, 2);
    const std::uint32_t slot = b.code.length;
    // The field is reserved without a reference; insert_element_ref fills in the pool offset
    // afterwards.
    reserve_code(b, 4);
    emit_code_byte(b, 2);
    emit_operand_ref(b, 13, "Y", 1);          // pool 2-6, moves
    b.source_name = add_pool_bytes(b, "s\0", 2);
    // The name must be interned beforehand. That alone records no name reference; the insertion
    // adds it.
    std::uint32_t name = intern_name(b, "ARR", 3);
    const std::uint32_t subs[2] = {0, 4};
    ASSERT_FALSE(insert_element_ref(b, at, slot, name, 2, subs));
    // Kind, four-byte name offset and subscript count take 6 bytes, and the two subscripts take 4
    // bytes each.
    const std::uint32_t size = 6 + 8;
    // The first operand lies at pool offset 0, in front of the insertion point, and must stay
    // unchanged.
    EXPECT_EQ(code_word(b, 1), 0u);
    EXPECT_EQ(code_word(b, slot), at);
    // The entry of Y stood at 2 and is now at 2 + 14 = 16.
    EXPECT_EQ(code_word(b, 11), 2u + size);
    EXPECT_EQ(b.pool.base[2 + size], 13);
    EXPECT_EQ(b.source_name, 7u + size);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.pool.base + b.source_name), "s");
    ASSERT_EQ(builder_nref_count(b), 2u);
    EXPECT_EQ(builder_nref(b, 0), 2u + size);
    // The new name reference goes to the end of the list although its pool entry lies in front of
    // the one for Y, so the list is not in pool order.
    EXPECT_EQ(builder_nref(b, 1), at);
    EXPECT_EQ(b.pool.base[at], 15);
    EXPECT_EQ(rd32(b.pool.base + at + 1), name);
    EXPECT_EQ(b.pool.base[at + 5], 2);
    // The subscripts start 6 bytes into the entry, so the second is found at 10.
    EXPECT_EQ(rd32(b.pool.base + at + 10), 4u);
    std::uint32_t n = finish_unit(b);
    EXPECT_TRUE(unit_is_valid(u.unit(), n));
}

// A small finished unit: 2 <X> 3 <fix-up> 9, with kept text.
std::vector<std::uint8_t> small_unit(const char* var, const char* text, std::uint32_t call = 4) {
    std::vector<std::uint8_t> buf(1024);
    UnitBuilder b;
    init_unit_builder(b, buf.data(), buf.size(), true);
    b.kind = UNIT_PCODE;
    // The constants byte takes pool offset 0, so the variable's entry starts at 1. Callers rely on
    // the layout built here: 11 code bytes, with the operand field at 1 and the fix-up at 6.
    b.consts_byte = add_pool_bytes(b, "\0", 1);
    emit_code_byte(b, 2);
    emit_operand_ref(b, 13, var, std::strlen(var));
    emit_code_byte(b, 3);
    add_call_fixup(b, b.code.length);
    emit_code_dword(b, call);
    emit_code_byte(b, 9);
    // The closing zero is part of the kept text and is counted in its length.
    if (text) add_text(b, text, std::strlen(text) + 1);
    // Cuts the buffer down to the finished unit, so that size() is the unit's exact size for
    // validity checks and embedding.
    buf.resize(finish_unit(b));
    return buf;
}

// Joins a finished unit to the code being built. Its operands are interned anew, because their
// pool offsets mean nothing in the outer pool, and its fix-ups move by the code length before the
// join, here from 6 to 11.
TEST(UnitBuilderJoin, AppendUnitReinternsOperandsAndMovesFixups) {
    std::vector<std::uint8_t> other = small_unit("X", "b");
    Built u;
    UnitBuilder& b = u.b;
    emit_code_byte(b, 2);
    emit_operand_ref(b, 13, "X", 1);
    add_text(b, "a\0", 2);
    ASSERT_FALSE(append_unit(b, other.data()));
    EXPECT_EQ(b.code.length, 5u + 11);
    // The shared variable reference is one pool entry; its position moved by 5.
    ASSERT_EQ(builder_oref_count(b), 2u);
    EXPECT_EQ(builder_oref_pos(b, 1), 6u);
    EXPECT_EQ(code_word(b, 6), code_word(b, 1));
    ASSERT_EQ(builder_fixup_count(b), 1u);
    EXPECT_EQ(builder_fixup_pos(b, 0), 11u);
    // Only the position of a fix-up changes; the call number stored in the field is carried over.
    EXPECT_EQ(code_word(b, 11), 4u);
    // Kept texts are joined by a comma that takes the place of the first text's closing zero, so
    // one zero remains at the end: 2 + 2 bytes give a,b and its zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b.text.base), b.text.length), std::string("a,b\0", 4));
}

// In mode A the inner unit is copied into the code as header and body but without its pool or
// lists. Its code then works with the outer unit's pool offsets, so its references must be
// maintained by the outer builder.
TEST(UnitBuilderJoin, EmbedModeARunsOnTheOuterPool) {
    std::vector<std::uint8_t> inner = small_unit("Z", "t");
    Built u;
    UnitBuilder& b = u.b;
    b.consts_byte = add_pool_bytes(b, "\0", 1);
    emit_code_byte(b, 8);
    std::uint32_t added = embed_unit(b, inner.data(), 'A');
    // The body is 11 code bytes plus 2, so the copy takes 69 + 13 = 82 bytes.
    const std::uint32_t body = unit_code_length(inner.data()) + 2;
    EXPECT_EQ(added, kUnitHeaderSize + body);
    const std::uint8_t* copy = b.code.base + 1;
    EXPECT_EQ(copy[0], UNIT_SHARED_PCODE);
    EXPECT_EQ(rd32(copy + unit_hdr::body_length), body);
    EXPECT_EQ(rd32(copy + unit_hdr::oref_count), 0u);
    EXPECT_EQ(rd32(copy + unit_hdr::fixup_count), 0u);
    // kNoOffset in the header says that the copy has no pool of its own; an offset of 0 would look
    // like a real position.
    EXPECT_EQ(rd32(copy + unit_hdr::pool_offset), kNoOffset);
    // Its operand and fix-up belong to the outer unit now, at the copy's code positions.
    ASSERT_EQ(builder_oref_count(b), 1u);
    // The copy starts at code position 1, behind the byte 8. Its header takes 69 bytes and the
    // operand field is at 1 in its own code, which gives 71.
    EXPECT_EQ(builder_oref_pos(b, 0), 1u + kUnitHeaderSize + 1);
    EXPECT_EQ(b.pool.base[code_word(b, builder_oref_pos(b, 0))], 13);
    ASSERT_EQ(builder_fixup_count(b), 1u);
    EXPECT_EQ(builder_fixup_pos(b, 0), 1u + kUnitHeaderSize + 6);
    // An unknown mode is answered with 0 bytes added.
    EXPECT_EQ(embed_unit(b, inner.data(), 'X'), 0u);
}

// In mode C the copy remains a complete unit with its own pool, operand references and names. Only
// the fix-ups go to the outer unit, since it is the outer code's position that decides where those
// fields lie.
TEST(UnitBuilderJoin, EmbedModeCKeepsItsPoolAndGivesUpItsFixups) {
    std::vector<std::uint8_t> inner = small_unit("Z", nullptr);
    Built u;
    UnitBuilder& b = u.b;
    std::uint32_t added = embed_unit(b, inner.data(), 'C');
    // The copy is shorter by the fix-up list, which held one four-byte entry.
    EXPECT_EQ(added, inner.size() - 4);
    const std::uint8_t* copy = b.code.base;
    EXPECT_EQ(copy[0], UNIT_PCODE);
    EXPECT_EQ(rd32(copy + unit_hdr::fixup_count), 0u);
    EXPECT_TRUE(unit_is_valid(copy, added));
    EXPECT_EQ(unit_nref_count(copy), 1u);
    EXPECT_EQ(std::memcmp(unit_names(copy), "Z\0", 2), 0);
    ASSERT_EQ(builder_fixup_count(b), 1u);
    EXPECT_EQ(builder_fixup_pos(b, 0), kUnitHeaderSize + 6);
    // The copy's operand fields hold offsets into its own pool, so the outer unit must not list or
    // adjust them.
    EXPECT_EQ(builder_oref_count(b), 0u);
}

// One builder object can be lent to a nested unit: its state is saved, it is set up on another
// buffer and then put back. The outer bytes stay in their own buffer meanwhile, so restoring the
// state is enough to go on.
TEST(UnitBuilderState, SaveAndRestoreAroundANestedUnit) {
    Built u;
    emit_code_byte(u.b, 1);
    UnitBuilder saved;
    save_builder_state(u.b, saved);
    std::vector<std::uint8_t> other(1024);
    init_unit_builder(u.b, other.data(), other.size(), false);
    emit_code_bytes(u.b, "abc", 3);
    restore_builder_state(u.b, saved);
    EXPECT_EQ(u.b.code.length, 1u);
    EXPECT_EQ(u.b.code.base, u.buf.data() + kUnitHeaderSize);
}

// Random sequences of appends and edits, at instruction boundaries, must always leave a
// unit whose references still land on their instructions and pool entries.
TEST(UnitBuilderEdit, RandomEditsKeepEveryReferenceOnItsInstruction) {
    // The fixed seed makes a failure repeatable, and the unit number printed with it tells which
    // sequence to look at.
    std::mt19937 rng(7);
    // Instruction starts of the code: 9 is one byte, 2 and 3 carry a 32-bit operand.
    auto starts = [](const UnitBuilder& b) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t p = 0; p < b.code.length; p += b.code.base[p] == 9 ? 1 : 5) v.push_back(p);
        return v;
    };
    // Pool entries behind the constants-bound byte at offset 0.
    auto entries = [](const std::uint8_t* pool, std::uint32_t len) {
        std::set<std::uint32_t> v;
        for (std::uint32_t p = 1; p < len;) {
            std::uint32_t n = operand_entry_size(pool + p, len - p);
            // A size of 0 means the entry cannot be read. The walk stops, and a reference to
            // anything behind that point then fails the membership checks at the end.
            if (n == 0) break;
            v.insert(p);
            p += n;
        }
        return v;
    };
    // Few and repeated names make operands meet existing entries often, so both shared and new
    // pool entries occur.
    const char* names[] = {"A", "BB", "A", "CCC"};
    for (int unit = 0; unit < 300; ++unit) {
        Built u(2048);
        UnitBuilder& b = u.b;
        b.consts_byte = add_pool_bytes(b, "", 1);
        std::uint32_t next_call = 1000;
        // Call numbers are unique within a unit, so this set tells exactly which calls should
        // still have a fix-up at the end.
        std::set<std::uint32_t> live_calls;
        for (int step = 0; step < 60; ++step) {
            switch (rng() % 10) {
                case 0: emit_code_byte(b, 9); break;
                case 9: {
                    // Another unit's code joins this one, with its operand and its call.
                    std::vector<std::uint8_t> other = small_unit(names[rng() % 4], "t", next_call);
                    const std::uint32_t before = b.code.length;
                    UnitBuilder saved;
                    save_builder_state(b, saved);
                    if (append_unit(b, other.data())) {
                        // A failed join may have added part of its operands or code, and the saved
                        // lengths take all of it back. The call number was not used up and is free
                        // for the next attempt.
                        restore_builder_state(b, saved);  // a half-joined unit is given up
                        b.code.length = before;
                    } else {
                        live_calls.insert(next_call++);
                    }
                    break;
                }
                case 1: case 2: {
                    if (emit_code_byte(b, 2)) break;
                    std::uint8_t v = static_cast<std::uint8_t>(rng() % 3);
                    const char* n = names[rng() % 4];
                    static const std::uint8_t kinds[] = {1, 3, 4, 12, 13, 19, 11};
                    std::uint8_t k = kinds[rng() % 7];
                    std::uint8_t dbl[8] = {v};
                    int rc = k == 1 ? emit_operand_ref(b, k, &v, 1)
                             : k == 3 ? emit_operand_ref(b, k, dbl, 8)
                             : k == 19 ? emit_operand_ref(b, k, nullptr, 0)
                                       : emit_operand_ref(b, k, n, std::strlen(n));
                    // A failed operand leaves the code as it was, so only the instruction byte 2
                    // has to be taken back.
                    if (rc) --b.code.length;
                    break;
                }
                case 3: {
                    if (emit_code_byte(b, 3)) break;
                    // Either call may fail, and the second only after the fix-up was recorded. The
                    // lists are therefore emptied together with the code, or a fix-up would point
                    // at a field that is not there.
                    if (add_call_fixup(b, b.code.length) || emit_code_dword(b, next_call)) {
                        b.code.length = 0;  // give up this unit's tail cleanly
                        b.orefs.length = b.fixups.length = b.nrefs.length = 0;
                        set_mark_count(b, 0);
                        live_calls.clear();
                        break;
                    }
                    live_calls.insert(next_call++);
                    break;
                }
                case 4: {
                    std::vector<std::uint32_t> at = starts(b);
                    if (at.empty()) break;
                    std::uint32_t p = at[rng() % at.size()];
                    std::uint32_t n = b.code.base[p] == 9 ? 1 : 5;
                    // The call number has to be read before the deletion, which moves other code
                    // over it.
                    if (b.code.base[p] == 3) live_calls.erase(rd32(b.code.base + p + 1));
                    delete_code(b, p, n);
                    // Deleting code shifts what lies behind it but marks may still hold the old
                    // positions, so they are given up.
                    set_mark_count(b, 0);
                    break;
                }
                // The result does not matter here: steps end on instruction boundaries, so a mark
                // that is set is valid, and one that finds no room sets nothing.
                case 5: mark_code_segment(b); break;
                case 6:
                    if (b.mark_count) {
                        // A refusal for lack of scratch room leaves the code unchanged, so the
                        // expected calls are the same either way.
                        reverse_code_segments(b, static_cast<int>(rng() % b.mark_count));
                        set_mark_count(b, 0);
                    }
                    break;
                case 7: {
                    // An element reference inserted at an entry boundary of the pool.
                    std::set<std::uint32_t> e = entries(b.pool.base, b.pool.length);
                    // The end of the pool is a valid insertion point too, and adding it keeps the
                    // set from being empty. Offset 0 is not offered, so the constants byte stays
                    // where it is.
                    e.insert(b.pool.length);
                    auto it = e.begin();
                    std::advance(it, rng() % e.size());
                    if (emit_code_byte(b, 2)) break;
                    std::uint32_t slot = b.code.length;
                    if (reserve_code(b, 4)) {
                        --b.code.length;
                        break;
                    }
                    std::uint32_t name = intern_name(b, "ARR", 3);
                    const std::uint32_t subs[1] = {3};
                    // On failure the instruction byte and its reserved four-byte field go
                    // together; a field without an operand reference would hold no valid offset.
                    if (name == kNoOffset || insert_element_ref(b, *it, slot, name, 1, subs)) b.code.length -= 5;
                    break;
                }
                case 8: {
                    // Take back the last operand when it is the last thing emitted.
                    if (!builder_oref_count(b)) break;
                    std::uint32_t pos = builder_oref_pos(b, builder_oref_count(b) - 1);
                    // The last reference in the list need not belong to the last instruction, for
                    // example when a call or a 9 came after it. Only an operand whose field ends
                    // the code can be cut off.
                    if (pos + 4 != b.code.length) break;
                    std::uint32_t off = rd32(b.code.base + pos);
                    std::uint8_t kind = b.pool.base[off];
                    if (!drop_operand_ref(b, pos, kind, operand_entry_size(b.pool.base + off, b.pool.length - off))) {
                        // The drop leaves the field in the code, so the instruction byte and the
                        // four bytes are removed here.
                        b.code.length -= 5;
                        set_mark_count(b, 0);  // marks are only valid over code that stays
                    }
                    break;
                }
            }
        }
        std::uint32_t size = finish_unit(b);
        const std::uint8_t* p = u.unit();
        ASSERT_TRUE(unit_is_valid(p, size)) << unit;
        const std::uint8_t* code = unit_code(p);
        const std::uint8_t* pool = unit_pool(p);
        // The pool's length has no header field; it is the gap between the pool and the operand
        // references behind it.
        const std::uint32_t pool_len = rd32(p + unit_hdr::oref_offset) - rd32(p + unit_hdr::pool_offset);
        std::set<std::uint32_t> e = entries(pool, pool_len);
        for (std::uint32_t i = 0; i < unit_oref_count(p); ++i) {
            std::uint32_t pos = unit_oref_pos(p, i);
            ASSERT_EQ(code[pos - 1], 2) << unit;
            // The field must hold the start of an entry, not just an offset inside the pool, so a
            // shift by a few bytes is caught as well.
            ASSERT_TRUE(e.count(rd32(code + pos))) << unit;
        }
        std::set<std::uint32_t> calls;
        for (std::uint32_t i = 0; i < unit_fixup_count(p); ++i) {
            std::uint32_t pos = unit_fixup_pos(p, i);
            ASSERT_EQ(code[pos - 1], 3) << unit;
            calls.insert(rd32(code + pos));
        }
        // A missing number means a fix-up was lost or its field overwritten; an extra one means a
        // deleted call kept its fix-up.
        EXPECT_EQ(calls, live_calls) << unit;
        for (std::uint32_t i = 0; i < unit_nref_count(p); ++i) {
            std::uint32_t off = unit_nref(p, i);
            ASSERT_TRUE(e.count(off)) << unit;
            std::uint8_t k = pool[off];
            // These are the kinds whose entries hold a name offset; a name reference to another
            // kind would treat value bytes as such an offset.
            EXPECT_TRUE(k == 11 || k == 12 || k == 13 || k == 15 || k == 17) << unit << " kind " << int(k);
        }
    }
}

// The size comes from the entry's own bytes but is bounded by what is left of the pool; 0 stands
// for an unknown kind or an entry that runs past the end. Kind 15 with one subscript needs 6 + 4 =
// 10 bytes, so the same 10 bytes with a count of 2 are refused.
TEST(CodeUnitFormat, OperandEntrySizes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t size;
    } cases[] = {
        {{1, 5}, 2},       {{6, 1}, 2},        {{2, 1, 0}, 3},      {{3, 0, 0, 0, 0, 0, 0, 0, 0}, 9},
        {{4, 'a', 0}, 3},  {{4, 'a'}, 0},      {{5, 2, 'a', 'b'}, 4}, {{5, 3, 'a'}, 0},
        {{9}, 1},          {{11, 0, 0, 0, 0, 0}, 6}, {{15, 0, 0, 0, 0, 1, 0, 0, 0, 0}, 10},
        {{15, 0, 0, 0, 0, 2, 0, 0, 0, 0}, 0}, {{0}, 0}, {{14}, 0}, {{18}, 0}, {{20}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(operand_entry_size(c.bytes.data(), c.bytes.size()), c.size) << int(c.bytes[0]);
    EXPECT_EQ(operand_entry_size(nullptr, 0), 0u);
}

// Each case changes one 32-bit field of a good unit, so a refusal can come only from the check for
// that field. The unit has 11 code bytes, a pool of 6 bytes and a body of 33, which the values
// below exceed or contradict.
TEST(CodeUnitFormat, DamagedUnitsAreRefused) {
    const std::vector<std::uint8_t> good = small_unit("X", "t");
    ASSERT_TRUE(unit_is_valid(good.data(), good.size()));
    // List offsets in the header count from the end of the header, so it is added to reach them
    // from the unit's start.
    const std::uint32_t code = kUnitHeaderSize;
    struct Case {
        const char* what;
        std::uint32_t offset;  // from the unit's start
        std::uint32_t value;
    } cases[] = {
        {"body length", unit_hdr::body_length, 1000},
        {"code longer than the body", unit_hdr::text_offset, 500},
        {"pool before the text", unit_hdr::pool_offset, 0},
        {"reference count", unit_hdr::oref_count, 100},
        {"fix-up count", unit_hdr::fixup_count, 0x40000000},
        {"names behind the body", unit_hdr::names_offset, 0x7FFFFFFF},
        {"own name outside the pool", unit_hdr::name, 50},
        {"constants byte outside the pool", unit_hdr::consts_byte, 60},
        {"fix-up position past the code", code + rd32(good.data() + unit_hdr::fixup_offset), 9},
        {"fix-up at position 0", code + rd32(good.data() + unit_hdr::fixup_offset), 0},
        {"operand reference past the code", code + rd32(good.data() + unit_hdr::oref_offset), 100},
        {"operand offset outside the pool", code + 1, 77},
        {"name reference outside the pool", code + rd32(good.data() + unit_hdr::nref_offset), 40},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bad = good;
        wr32(bad.data() + c.offset, c.value);
        EXPECT_FALSE(unit_is_valid(bad.data(), bad.size())) << c.what;
    }
    // With fewer than 69 bytes not even the header is complete. The next line gives a full header
    // whose body length promises one byte more than there is.
    EXPECT_FALSE(unit_is_valid(good.data(), 68));
    EXPECT_FALSE(unit_is_valid(good.data(), good.size() - 1));
}

}  // namespace
}  // namespace vok
