// The argument stack and the call gate: capacity, word order, the gate's windows, the C++
// call helpers, references, native calls and the one-time binding of a unit's names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/link_table.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

using namespace vok;
using vok::test::catch_vok_error;

namespace {

// Checks how argument words travel from the stack or the C++ helpers to a routine, and how a
// unit's names are bound before it runs. The probe routine record_args copies the words it is
// handed into g_seen, which the tests then compare by position. Since g_seen is shared and
// outlives a test, a check is only meaningful after a fresh call. The binding tests assemble small
// units, change header fields in place and look at the handles written into the pool.
std::vector<VWord> g_seen;
// Copies the largest window whatever was passed, so the caller must provide that many readable
// words.
void record_args(const VWord* a) { g_seen.assign(a, a + kGateMaxWords); }

}  // namespace

TEST(VStack, CapacityAndUnderflow) {
    vok::test::CoreFixture core;
    // The reserve is not available to pushes: the stack counts as full while those words are still
    // free, and the next push raises the error.
    for (int i = 0; i < kVStackSize - kVStackReserve; ++i) vstack_push(static_cast<VWord>(i));
    auto e = catch_vok_error([] { vstack_push(1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "VStack Overflow");
    // vstack_drop counts bytes, 4 to a word.
    vstack_drop(4 * (kVStackSize - kVStackReserve));
    EXPECT_EQ(vstack_depth(), 0);
    e = catch_vok_error([] { vstack_drop(4); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "VStack Underflow");
    vstack_push(1);
    vstack_drop(3);  // bytes / 4: less than a word drops nothing
    EXPECT_EQ(vstack_depth(), 1);
}

TEST(VStack, GateHandsTheTopWordsMostRecentFirst) {
    vok::test::CoreFixture core;
    vstack_push(11);
    vstack_push(22);
    vstack_push(33);
    call_gate(record_args);
    ASSERT_GE(g_seen.size(), 5u);
    EXPECT_EQ(g_seen[0], 33u);
    EXPECT_EQ(g_seen[1], 22u);
    EXPECT_EQ(g_seen[2], 11u);
    EXPECT_EQ(g_seen[3], 0u);  // the reserve
    EXPECT_EQ(g_seen[4], 0u);
    EXPECT_EQ(vstack_depth(), 3);  // the gate pops nothing
    // With the stack full, the whole window still lies inside the array.
    vstack_drop(12);
    for (int i = 0; i < kVStackSize - kVStackReserve; ++i) vstack_push(static_cast<VWord>(i + 1));
    call_gate(record_args);
    // The values run from 1 up to the capacity, so the word on top equals the number of words
    // pushed.
    EXPECT_EQ(g_seen[0], static_cast<VWord>(kVStackSize - kVStackReserve));
}

TEST(VStack, GateWindows) {
    struct Case {
        // A window is the smallest of a fixed set of sizes that holds n words: 21 needs 25 and 26
        // already needs 35. Above 70 it is 90 and stays there, even for 375.
        int n, words;
    } cases[] = {{0, 5}, {5, 5}, {6, 10}, {20, 20}, {21, 25}, {26, 35}, {36, 50}, {51, 70}, {70, 70}, {71, 90}, {375, 90}};
    for (const Case& c : cases) EXPECT_EQ(gate_window(c.n), c.words) << c.n;
}

TEST(CallHelpers, ArraysCountsAndZeroPadding) {
    vok::test::CoreFixture core;
    // Two words are given and the rest of the window must arrive as 0, up to its last word, so a
    // routine can read an argument that was not passed.
    call_routine(record_args, {7, 8});
    EXPECT_EQ(g_seen[0], 7u);
    EXPECT_EQ(g_seen[1], 8u);
    EXPECT_EQ(g_seen[2], 0u);
    EXPECT_EQ(g_seen[kGateMaxWords - 1], 0u);
    VWord words[3] = {100, 200, 300};
    call_with_count(record_args, 3, words);
    EXPECT_EQ(g_seen[0], 3u);
    EXPECT_EQ(g_seen[1], 100u);
    EXPECT_EQ(g_seen[3], 300u);
    EXPECT_EQ(g_seen[4], 0u);
    // References: 'D' calls the routine with the count first; other tags are refused.
    std::uint8_t ref[5] = {'D', 0, 0, 0, 0};
    wr32(ref + 1, callable_index(record_args));
    // Emptied so that words left by the call before cannot satisfy the checks.
    g_seen.clear();
    call_ref_args(2, words, ref);
    EXPECT_EQ(g_seen[0], 2u);
    EXPECT_EQ(g_seen[2], 200u);
    struct Bad {
        std::uint8_t tag;
        // An unknown tag, and two known tags whose index lies beyond their tables; all three end
        // in the same error.
        std::uint32_t value;
    } bad[] = {{'X', 0}, {'D', 0xFFFFFF}, {'I', 0xFFFFFF}};
    for (const Bad& b : bad) {
        auto e = catch_vok_error([&] { call_ref_args(0, words, b.tag, b.value); });
        ASSERT_TRUE(e) << b.tag;
        EXPECT_EQ(e->code, 2);
        EXPECT_EQ(e->operand, "EXECFN");
    }
}

namespace {
// Gives each parameter its own decimal place, so a swapped or stray word shows in the sum.
std::uintptr_t native_sum(std::uintptr_t a, std::uintptr_t b, std::uintptr_t c, std::uintptr_t d, std::uintptr_t e) {
    return a + 10 * b + 100 * c + 1000 * d + 10000 * e;
}
}  // namespace

TEST(CallHelpers, NativeFunctionsGetTheWordsInOrder) {
    VWord words[3] = {1, 2, 3};
    // Three words go to a function of five parameters: 1 + 20 + 300 = 321 holds only if the other
    // two arrive as 0.
    EXPECT_EQ(call_native_n(reinterpret_cast<void*>(&native_sum), 3, words), 321u);
}

TEST(InitConst, BindsNamesOnceAndLeavesMacroNamesZero) {
    vok::test::CoreFixture core;
    vok::test::PcodeAsm a;
    a.ld(OP_LDV, OK_NAME, "COUNTER");
    a.ld(OP_LDV, OK_MEMVAR, "&MACRO");
    a.ld(OP_LDV, OK_NAME, "OTHER");
    a.op(OP_RET);
    std::uint8_t* unit = a.finish();
    std::uint8_t* consts = unit_pool(unit);
    std::uint8_t* code = unit_code(unit);
    kx_init_const(unit);
    EXPECT_EQ(consts[rd32(unit + unit_hdr::consts_byte)], 1);
    // An instruction is one opcode byte and a 4-byte pool offset, so the three operand offsets
    // stand at 1, 6 and 11.
    std::uint8_t* op1 = consts + rd32(code + 1);
    std::uint8_t* op2 = consts + rd32(code + 6);
    std::uint8_t* op3 = consts + rd32(code + 11);
    EXPECT_EQ(rd32(op1 + 1), sym_find_text("COUNTER"));
    // The name behind & is known only at run time, so its handle stays 0 and, as the count of 2
    // below shows, it is not interned.
    EXPECT_EQ(rd32(op2 + 1), 0u);
    EXPECT_EQ(rd32(op3 + 1), sym_find_text("OTHER"));
    std::uint32_t h = rd32(op1 + 1);
    kx_init_const(unit);  // bound once: the handles stay
    EXPECT_EQ(rd32(op1 + 1), h);
    EXPECT_EQ(sym_count(), 2);
}

TEST(InitConst, DamagedUnitsRaiseInsteadOfReadingOutside) {
    vok::test::CoreFixture core;
    struct Case {
        const char* what;
        int field;
        std::uint32_t value;
    } cases[] = {{"bound byte outside", unit_hdr::consts_byte, 0x7FFFFFFF},
                 {"name references beyond the body", unit_hdr::nref_count, 0x40000000},
                 {"pool outside", unit_hdr::pool_offset, 0x7FFFFFF0}};
    for (const Case& c : cases) {
        vok::test::PcodeAsm a;
        a.ld(OP_LDV, OK_NAME, "X").op(OP_RET);
        std::uint8_t* unit = a.finish();
        // Only one field of a sound unit is overwritten per case, so the error can come from that
        // field alone.
        wr32(unit + c.field, c.value);
        auto e = catch_vok_error([&] { kx_init_const(unit); });
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, 2) << c.what;
    }
    // A name-reference entry that points outside the pool.
    vok::test::PcodeAsm a;
    a.ld(OP_LDV, OK_NAME, "X").op(OP_RET);
    std::uint8_t* unit = a.finish();
    // The offset of the reference table counts from the end of the header, hence the added header
    // size.
    wr32(unit + kUnitHeaderSize + rd32(unit + unit_hdr::nref_offset), 0x00FFFFFF);
    EXPECT_VOK_ERROR(kx_init_const(unit), 2);
}

// A unit compiled without constants (the code block {|| 1}) has an empty pool and no
// constants-bound byte: binding it does nothing and raises nothing.
TEST(InitConst, UnitWithoutConstantsIsLeftAlone) {
    vok::test::CoreFixture core;
    vok::test::PcodeAsm a;
    a.op(OP_LDI).imm32(1).op(OP_RET);
    std::uint8_t* unit = a.finish();
    // The pool starts where the body ends and is therefore empty, so a bound byte at offset 0
    // would already lie outside it.
    wr32(unit + unit_hdr::pool_offset, rd32(unit + unit_hdr::body_length));
    wr32(unit + unit_hdr::consts_byte, 0);
    wr32(unit + unit_hdr::nref_count, 0);
    EXPECT_FALSE(catch_vok_error([&] { kx_init_const(unit); }));
}
