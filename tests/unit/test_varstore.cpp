// The variable store: interning, capacities, text storage and its transitions, temporary
// strings and the hand-over of their blocks, reference lookups and their errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/core_limits.h"
#include "runtime/core/operand.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

using namespace vok;
using vok::test::catch_vok_error;

namespace {

std::vector<std::uint8_t> ref_of(std::uint8_t kind, const char* name) {
    std::vector<std::uint8_t> r(6, 0);
    r[0] = kind;
    wr32(r.data() + 1, sym_intern(name));
    r[5] = 255;
    return r;
}

std::string text_of(const std::uint8_t* ref) {
    EXPECT_TRUE(cell_find(ref));
    VarCell* c = operand_state.value_acc.cell;
    return std::string(reinterpret_cast<const char*>(cell_data(c)), static_cast<std::size_t>(c->length));
}

void set_text(const std::uint8_t* ref, const std::string& s) {
    var_store_text(reinterpret_cast<const std::uint8_t*>(s.data()), ref, static_cast<std::int32_t>(s.size()));
}

}  // namespace

TEST(VarStoreNames, InternFoldsCaseCutsAt63AndFindsWithoutInterning) {
    vok::test::CoreFixture core;
    SymHandle a = sym_intern_n(reinterpret_cast<const std::uint8_t*>("abc"), 3);
    SymHandle b = sym_intern_n(reinterpret_cast<const std::uint8_t*>("ABC"), 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a % 8, 0u);
    EXPECT_STREQ(sym_name(a), "ABC");
    std::string longname(70, 'Q');
    SymHandle l = sym_intern_n(reinterpret_cast<const std::uint8_t*>(longname.data()), longname.size());
    EXPECT_EQ(std::strlen(sym_name(l)), 63u);
    EXPECT_EQ(sym_find_text(std::string(63, 'Q').c_str()), l);
    EXPECT_EQ(sym_find_text("NEVER"), kNoSym);
    EXPECT_EQ(sym_count(), 2);
}

TEST(VarStoreNames, FullTableStillFindsExistingNamesAndRefusesNewOnes) {
    vok::test::CoreFixture core(100);
    for (int i = 0; i < 100; ++i) sym_intern(("N" + std::to_string(i)).c_str());
    // Existing names must still intern when the table is full (macro reads, later units).
    SymHandle h = sym_find_text("N42");
    EXPECT_EQ(sym_intern("N42"), h);
    auto e = catch_vok_error([] { sym_intern("NEW"); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 94);
    EXPECT_EQ(e->operand, "Use WipeVar()");
    // Deleting a name frees its row; names behind it in the pool stay reachable.
    sym_delete(sym_find_text("N3"));
    EXPECT_EQ(sym_find_text("N3"), kNoSym);
    EXPECT_EQ(sym_find_text("N99"), 99u * 8);
    SymHandle n = sym_intern("NEW");
    EXPECT_EQ(n, 3u * 8);
    EXPECT_STREQ(sym_name(n), "NEW");
    EXPECT_STREQ(sym_name(98u * 8), "N98");
}

TEST(VarStoreNames, FullNamePoolRaises94) {
    vok::test::CoreFixture core(100);  // 700 bytes of names
    std::string base(60, 'X');
    auto e = catch_vok_error([&] {
        for (int i = 0; i < 20; ++i) sym_intern((base + std::to_string(i)).c_str());
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 94);
    EXPECT_EQ(sym_count(), 11);
}

TEST(VarStoreCells, TextStorageByLength) {
    vok::test::CoreFixture core;
    struct Case {
        int len;
        std::uint8_t storage;
        std::uint32_t cap;
    } cases[] = {{0, kStoreInline, 0}, {8, kStoreInline, 0}, {9, kStorePool, 80}, {80, kStorePool, 80},
                 {81, kStoreHeap, 96}, {96, kStoreHeap, 96}, {97, kStoreHeap, 128}, {300, kStoreHeap, 320}};
    int i = 0;
    for (const Case& c : cases) {
        auto ref = ref_of(OK_NAME, ("T" + std::to_string(i++)).c_str());
        std::string s(static_cast<std::size_t>(c.len), 'a');
        for (std::size_t k = 0; k < s.size(); ++k) s[k] = static_cast<char>('a' + k % 26);
        set_text(ref.data(), s);
        ASSERT_TRUE(cell_find(ref.data()));
        VarCell* cell = operand_state.value_acc.cell;
        EXPECT_EQ(cell->storage, c.storage) << c.len;
        if (c.storage != kStoreInline) { EXPECT_EQ(cell->blk.cap, c.cap) << c.len; }
        EXPECT_EQ(text_of(ref.data()), s) << c.len;
    }
}

// Whether a pool block is free must not depend on the text it holds: a text that begins
// with four CHR(255) bytes is a used block like any other.
TEST(VarStoreCells, PoolBlocksHoldingFFBytesStayInUse) {
    vok::test::CoreFixture core;
    const std::string ff(20, '\xFF');
    struct Case {
        const char* what;
        bool through_temps;
    } cases[] = {{"variables", false}, {"temporary strings", true}};
    for (const Case& c : cases) {
        auto a = ref_of(OK_NAME, "FFA"), b = ref_of(OK_NAME, "FFB"), d = ref_of(OK_NAME, "FFC");
        std::int32_t ws = kNoWslot;
        const std::uint8_t* kept = nullptr;
        if (c.through_temps) {
            WslotBlock blk = wslot_new(20);
            std::memcpy(blk.ptr, ff.data(), 20);
            ws = blk.handle;
            kept = blk.ptr;
        } else {
            set_text(a.data(), ff);
        }
        set_text(b.data(), std::string(20, 'x'));
        var_release(b.data());   // the highest block is given back
        set_text(d.data(), std::string(20, 'y'));
        if (c.through_temps) {
            EXPECT_EQ(std::memcmp(kept, ff.data(), 20), 0) << c.what;
            wslot_free(ws);
        } else {
            EXPECT_EQ(text_of(a.data()), ff) << c.what;
        }
        EXPECT_EQ(text_of(d.data()), std::string(20, 'y')) << c.what;
        vars_clear();
    }
}

TEST(VarStoreCells, ElementOutsideTheSlotsGetsAHeapBlock) {
    vok::test::CoreFixture core;
    VarCell c{};
    c.kind = OK_NIL;
    ASSERT_TRUE(cell_reshape(&c, OK_TEXTZ, 20));
    EXPECT_EQ(c.storage, kStoreHeap);
    EXPECT_EQ(c.blk.cap, 64u);
    cell_free(&c);
    EXPECT_EQ(c.kind, OK_NIL);
}

TEST(VarStoreCells, ReshapeKeepsOrReplacesBlocks) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    set_text(x.data(), std::string(90, 'g'));
    cell_find(x.data());
    std::uint8_t* block = operand_state.value_acc.cell->blk.ptr;
    EXPECT_EQ(operand_state.value_acc.cell->blk.cap, 96u);
    set_text(x.data(), std::string(96, 'h'));  // grows within the capacity: kept
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->blk.ptr, block);
    EXPECT_EQ(text_of(x.data()), std::string(96, 'h'));

    set_text(x.data(), std::string(200, 'i'));
    cell_find(x.data());
    block = operand_state.value_acc.cell->blk.ptr;
    set_text(x.data(), std::string(100, 'j'));  // would waste more than 80 bytes: replaced
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->blk.cap, 128u);
    EXPECT_EQ(text_of(x.data()), std::string(100, 'j'));

    set_text(x.data(), "short");  // back inline
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->storage, kStoreInline);
    EXPECT_EQ(text_of(x.data()), "short");
    (void)block;
}

TEST(VarStoreCells, AppendGrowsAHeapBlockWithRoomToSpare) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    auto cell = [&] {
        cell_find(x.data());
        return operand_state.value_acc.cell;
    };
    auto bytes = [](const char* t) { return reinterpret_cast<const std::uint8_t*>(t); };
    set_text(x.data(), std::string(90, 'a'));
    std::uint8_t* block = cell()->blk.ptr;
    ASSERT_TRUE(cell_append_text(cell(), bytes("bcdefg"), 6));   // 96 of 96: in place
    EXPECT_EQ(cell()->blk.ptr, block);
    ASSERT_TRUE(cell_append_text(cell(), bytes("h"), 1));        // 97: half as much again
    EXPECT_EQ(cell()->blk.cap, heap_capacity(97 + 48));
    EXPECT_EQ(text_of(x.data()), std::string(90, 'a') + "bcdefgh");
    // The cell's own text appended to itself, moving to a new block on the way.
    const std::string twice = text_of(x.data()) + text_of(x.data());
    ASSERT_TRUE(cell_append_text(cell(), cell()->blk.ptr, 97));
    EXPECT_EQ(text_of(x.data()), twice);

    // 100,000 appends of one byte move the text a few dozen times, not at every step.
    int moves = 0;
    for (int i = 0; i < 100000; ++i) {
        std::uint8_t* before = cell()->blk.ptr;
        ASSERT_TRUE(cell_append_text(cell(), bytes("z"), 1));
        moves += cell()->blk.ptr != before;
    }
    EXPECT_EQ(cell()->length, 194 + 100000);
    EXPECT_LT(moves, 30);
    EXPECT_EQ(text_of(x.data()), twice + std::string(100000, 'z'));

    // Texts in the cell or in an 80-byte block are left to the general path.
    set_text(x.data(), "inline");
    EXPECT_FALSE(cell_append_text(cell(), bytes("!"), 1));
    set_text(x.data(), std::string(50, 'p'));
    EXPECT_FALSE(cell_append_text(cell(), bytes("!"), 1));
    EXPECT_EQ(text_of(x.data()), std::string(50, 'p'));
}

TEST(VarStoreCells, AppendInAFullArenaTakesTheExactBlockThenGivesUp) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    set_text(x.data(), std::string(1000, 'a'));   // a block of 1,024
    cell_find(x.data());
    VarCell* c = operand_state.value_acc.cell;
    // Nothing free but 1,200 bytes: room for 1,100 exactly (1,120), not for the spare (1,664).
    std::vector<void*> fill;
    auto fill_to = [&](std::uint32_t left) {
        while (fmbuf_largest_free() > left) {
            void* p = fmbuf_alloc(fmbuf_largest_free() - left);
            ASSERT_NE(p, nullptr);
            fill.push_back(p);
        }
    };
    fill_to(1200);
    const std::string more(100, 'b');
    ASSERT_TRUE(cell_append_text(c, reinterpret_cast<const std::uint8_t*>(more.data()), 100));
    EXPECT_EQ(c->blk.cap, heap_capacity(1100));
    fill_to(0);
    std::uint8_t* block = c->blk.ptr;
    EXPECT_FALSE(cell_append_text(c, reinterpret_cast<const std::uint8_t*>(more.data()), 100));
    EXPECT_EQ(c->blk.ptr, block);
    EXPECT_EQ(text_of(x.data()), std::string(1000, 'a') + more);
    for (void* p : fill) fmbuf_free(p);
}

TEST(VarStoreCells, NullKeepsTheBlockAndReadsAsNull) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    set_text(x.data(), std::string(40, 'n'));
    cell_find(x.data());
    std::uint8_t* block = operand_state.value_acc.cell->blk.ptr;
    cell_make(x.data(), OK_NULL, -1);
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->length, -1);
    EXPECT_EQ(operand_state.value_acc.cell->blk.ptr, block);
    cell_load();
    EXPECT_EQ(operand_state.value_acc.kind, OK_NULL);
    EXPECT_VOK_ERROR(arg_text(x.data()), 4);
    // A new variable made NULL is a logical cell of length -1.
    auto y = ref_of(OK_NAME, "Y");
    VarCell* c = cell_make(y.data(), OK_NULL, -1);
    EXPECT_EQ(c->kind, OK_LOGICAL);
    EXPECT_EQ(c->length, -1);
}

TEST(VarStoreCells, ReferenceErrors) {
    vok::test::CoreFixture core;
    auto aliased = ref_of(OK_ALIASED, "A");
    aliased[5] = 3;
    std::uint8_t nametext[] = {OK_NAMETEXT, 'A', 0};
    std::uint8_t modtext[] = {OK_NAMETEXT_MOD, 'A', 0};
    std::uint8_t constant[] = {OK_INT8, 5};
    std::uint8_t element[] = {OK_ELEMENT, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    struct Case {
        const char* what;
        std::function<void()> fn;
        int code;
    } cases[] = {
        {"aliased cell_find", [&] { cell_find(aliased.data()); }, 13},
        {"name text cell_find", [&] { cell_find(nametext); }, 17},
        {"constant cell_find", [&] { cell_find(constant); }, 28},
        {"cell_make aliased", [&] { cell_make(aliased.data(), OK_INT8, 1); }, 17},
        {"cell_make module text", [&] { cell_make(modtext, OK_INT8, 1); }, 28},
        {"cell_make constant", [&] { cell_make(constant, OK_INT8, 1); }, 28},
        {"ref_symbol constant", [&] { ref_symbol(constant); }, 4},
    };
    for (auto& c : cases) {
        auto e = catch_vok_error(c.fn);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, c.code) << c.what;
    }
    // Without the array component's hook an element reference cannot be resolved.
    varstore_set_element_hook(nullptr);
    auto e = catch_vok_error([&] { cell_find(element); });
    arrays_install_hooks();
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 17);
}

namespace {
bool g_vars_first = true;
std::uint8_t g_field_value[3] = {OK_INT16, 7, 0};
bool field_hook(const char* name, int area) {
    if (std::strcmp(name, "FLD") != 0 || (area != -1 && area != 2)) return false;
    operand_state.value_acc.kind = OK_INT16;
    operand_state.value_acc.length = 2;
    operand_state.value_acc.data = g_field_value + 1;
    operand_state.value_acc.u16 = 7;
    return true;
}
bool precedence_hook() { return g_vars_first; }
}  // namespace

TEST(VarStoreLookup, PrecedenceBetweenVariablesAndFields) {
    vok::test::CoreFixture core;
    varstore_set_field_hook(field_hook);
    varstore_set_precedence_hook(precedence_hook);
    auto name = ref_of(OK_NAME, "FLD");
    auto memvar = ref_of(OK_MEMVAR, "FLD");
    auto aliased = ref_of(OK_ALIASED, "FLD");
    aliased[5] = 2;
    EXPECT_EQ(var_find(name.data()), 2);      // only the field exists
    EXPECT_EQ(var_find(memvar.data()), 0);    // M-> never reads fields
    cell_make(name.data(), OK_INT8, 1)->bytes[0] = 1;
    g_vars_first = true;
    EXPECT_EQ(var_find(name.data()), 1);
    g_vars_first = false;
    EXPECT_EQ(var_find(name.data()), 2);
    EXPECT_EQ(var_find(aliased.data()), 2);   // ALIAS->name reads that area's field
    aliased[5] = 255;
    EXPECT_EQ(var_find(aliased.data()), 1);
    varstore_set_field_hook(nullptr);
    varstore_set_precedence_hook(nullptr);
    g_vars_first = true;
}

TEST(VarStoreTemps, CapacityOf250AndBlockKinds) {
    vok::test::CoreFixture core;
    std::vector<std::int32_t> handles;
    for (int i = 0; i < kMaxTempStrings; ++i) handles.push_back(wslot_new(i % 2 ? 10 : 100).handle);
    EXPECT_EQ(wslot_live(), kMaxTempStrings);
    auto e = catch_vok_error([] { wslot_new(1); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 97);
    EXPECT_EQ(e->operand, "WSLOT");
    EXPECT_EQ(wslot_storage(handles[1]), kStorePool);
    EXPECT_EQ(wslot_capacity(handles[0]), 128u);
    wslot_free(handles[7]);
    wslot_free(kNoWslot);  // ignored
    EXPECT_EQ(wslot_new(5).handle, handles[7]);
    for (std::int32_t h : handles) wslot_free(h);
    EXPECT_EQ(wslot_live(), 0);
}

TEST(VarStoreTemps, MovingIntoACellAdoptsOrCopies) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    struct Case {
        std::uint32_t size;   // requested temp size
        std::int32_t length;  // text moved
        bool adopted;
    } cases[] = {{40, 40, true},      // pool block into a slot cell
                 {100, 90, true},     // heap 128, 128 - 90 < 64
                 {200, 100, false},   // heap 224, 224 - 100 >= 64: copied
                 {6, 6, false}};      // short: inline copy
    for (const Case& c : cases) {
        WslotBlock b = wslot_new(c.size);
        std::memset(b.ptr, 'z', static_cast<std::size_t>(c.length));
        int live = wslot_live();
        wslot_to_var(x.data(), b.handle, c.length);
        EXPECT_EQ(wslot_live(), live - 1);
        cell_find(x.data());
        EXPECT_EQ(operand_state.value_acc.cell->length, c.length);
        EXPECT_EQ(cell_data(operand_state.value_acc.cell) == b.ptr, c.adopted) << c.size;
        EXPECT_EQ(text_of(x.data()), std::string(static_cast<std::size_t>(c.length), 'z'));
    }
}

TEST(VarStoreTemps, CopyIntoAnExistingVariableKeepsItsBlock) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    set_text(x.data(), std::string(150, 'o'));
    cell_find(x.data());
    std::uint8_t* block = operand_state.value_acc.cell->blk.ptr;
    WslotBlock b = wslot_new(200);  // 224 bytes: too wasteful to adopt for 140
    std::memset(b.ptr, 'p', 140);
    wslot_to_var(x.data(), b.handle, 140);
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->blk.ptr, block);
    EXPECT_EQ(text_of(x.data()), std::string(140, 'p'));
    EXPECT_EQ(wslot_live(), 0);
}

TEST(VarStoreTemps, TakingACellsTextLeavesItNil) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    set_text(x.data(), std::string(50, 'k'));
    cell_find(x.data());
    std::uint8_t* block = operand_state.value_acc.cell->blk.ptr;
    WslotBlock b = wslot_take_cell();
    EXPECT_EQ(b.ptr, block);
    EXPECT_EQ(operand_state.value_acc.cell->kind, OK_NIL);
    wslot_free(b.handle);
    set_text(x.data(), "tiny");
    cell_find(x.data());
    b = wslot_take_cell();  // a short text is copied and stays
    EXPECT_EQ(std::memcmp(b.ptr, "tiny", 4), 0);
    EXPECT_EQ(text_of(x.data()), "tiny");
    wslot_free(b.handle);
}

TEST(VarStoreWalk, ReleaseClearAndTheWalkOfNamesWithValues) {
    vok::test::CoreFixture core;
    auto a = ref_of(OK_NAME, "A");
    auto b = ref_of(OK_NAME, "B");
    ref_of(OK_NAME, "C");  // interned, no value
    cell_make(a.data(), OK_INT8, 1);
    set_text(b.data(), std::string(30, 'b'));
    var_set_level(b.data(), 1);
    std::vector<std::string> seen;
    VarWalkItem it;
    vars_rewind();
    while (vars_next(it)) seen.push_back(std::string(it.name) + ":" + std::to_string(it.level));
    EXPECT_EQ(seen, (std::vector<std::string>{"A:0", "B:1"}));
    var_release(a.data());
    EXPECT_FALSE(cell_find(a.data()));
    vars_clear();
    EXPECT_FALSE(cell_find(b.data()));
    vars_rewind();
    EXPECT_FALSE(vars_next(it));
}

TEST(VarStoreRefs, BuildersAndScratchCopies) {
    vok::test::CoreFixture core;
    auto x = ref_of(OK_NAME, "X");
    std::uint8_t out[16] = {};
    elemref_make(out, x.data(), sizeof out);
    EXPECT_EQ(out[0], OK_ELEMENT);
    EXPECT_EQ(rd32(out + 1), rd32(x.data() + 1));
    EXPECT_EQ(out[5], 0);
    std::uint8_t five[5] = {OK_NAME, 8, 0, 0, 0};
    std::uint8_t copy[6] = {9, 9, 9, 9, 9, 9};
    ref_copy(copy, five);
    EXPECT_EQ(copy[5], 0);
    nameref_make(copy, out);
    EXPECT_EQ(copy[0], OK_NAME);
    std::string big(400, 'w');
    const std::uint8_t* s = scratch_copy(reinterpret_cast<const std::uint8_t*>(big.data()), 400);
    EXPECT_EQ(std::memcmp(s, big.data(), 400), 0);
    EXPECT_EQ(wslot_live(), 1);
    scratch_release();
    EXPECT_EQ(wslot_live(), 0);
}

// Every slot is handed out before error 97, however the freed ones were freed: each freed
// slot is taken again (none lost, none given twice), the variables still alive keep their
// values, and a cleared store has all of them again.
TEST(VarStoreSlots, EverySlotIsUsedBeforeError97WhateverWasFreed) {
    constexpr int kN = 40;
    struct Case {
        const char* what;
        std::function<bool(int)> freed;
    } cases[] = {
        {"none", [](int) { return false; }},
        {"all", [](int) { return true; }},
        {"every other", [](int i) { return i % 2 == 0; }},
        {"the first half", [](int i) { return i < kN / 2; }},
        {"the last one", [](int i) { return i == kN - 1; }},
    };
    for (const Case& c : cases) {
        for (bool from_last : {false, true}) {
            SCOPED_TRACE(from_last ? "freed last first" : "freed first first");
            vok::test::CoreFixture core(kN);
            std::vector<std::vector<std::uint8_t>> refs;
            for (int i = 0; i < kN; ++i) {
                refs.push_back(ref_of(OK_NAME, ("V" + std::to_string(i)).c_str()));
                cell_make(refs.back().data(), OK_INT16, 2)->u16 = static_cast<std::uint16_t>(i);
            }
            std::vector<int> order;
            for (int i = 0; i < kN; ++i)
                if (c.freed(i)) order.push_back(i);
            if (from_last) std::reverse(order.begin(), order.end());
            for (int i : order) var_release(refs[i].data());
            // The freed names take new variables: as many slots as were freed.
            for (int i : order) cell_make(refs[i].data(), OK_INT16, 2)->u16 = static_cast<std::uint16_t>(1000 + i);
            std::vector<std::int32_t> offsets;
            for (int i = 0; i < kN; ++i) {
                ASSERT_TRUE(cell_find(refs[i].data())) << c.what << " " << i;
                const int want = c.freed(i) ? 1000 + i : i;
                EXPECT_EQ(operand_state.value_acc.cell->u16, want) << c.what << " " << i;
                offsets.push_back(sym_slot_offset(rd32(refs[i].data() + 1)));
            }
            std::sort(offsets.begin(), offsets.end());
            EXPECT_EQ(std::adjacent_find(offsets.begin(), offsets.end()), offsets.end()) << c.what;
            // Every slot is in use: one more variable is refused.
            auto e = catch_vok_error([&] { slot_new(rd32(refs[0].data() + 1), 0); });
            ASSERT_TRUE(e) << c.what;
            EXPECT_EQ(e->code, 97) << c.what;
            vars_clear();
            for (int i = 0; i < kN; ++i) cell_make(refs[i].data(), OK_INT16, 2);
            e = catch_vok_error([&] { slot_new(rd32(refs[0].data() + 1), 0); });
            ASSERT_TRUE(e) << c.what << " after CLEAR MEMORY";
            EXPECT_EQ(e->code, 97) << c.what;
        }
    }
}

// A store made again takes the memory the one before used, rows, slots and names as that one
// left them: none of it may show through (the tables are set up entry by entry as they are
// first used).
TEST(VarStoreSlots, AStoreMadeAgainShowsNothingOfTheOneBefore) {
    constexpr int kN = 30;
    vok::test::CoreFixture core(kN);
    std::vector<std::int32_t> old_offsets;
    for (int i = 0; i < kN; ++i) {
        auto r = ref_of(OK_NAME, ("OLD" + std::to_string(i)).c_str());
        set_text(r.data(), std::string(static_cast<std::size_t>(i * 7), 'x'));
        old_offsets.push_back(sym_slot_offset(rd32(r.data() + 1)));
    }
    // Rows sharing slots (as by-reference parameters do) and a deleted name.
    for (int i = 1; i < kN; i += 2) sym_set_slot_offset(sym_find_text(("OLD" + std::to_string(i)).c_str()), old_offsets[i - 1]);
    sym_delete(sym_find_text("OLD3"));
    vars_init(kN);
    EXPECT_EQ(sym_count(), 0);
    EXPECT_EQ(sym_find_text("OLD0"), kNoSym);
    for (std::int32_t off : old_offsets) EXPECT_EQ(slot_at(off), nullptr) << off;
    // A new name has no variable, and pointing it at a slot nobody took leaves it without one.
    const SymHandle fresh = sym_intern("FRESH");
    EXPECT_EQ(sym_slot(fresh), nullptr);
    sym_set_slot_offset(fresh, old_offsets[5]);
    EXPECT_EQ(sym_slot_offset(fresh), -1);
    // Every slot is there to take, once each, and holds what it is given (FRESH's row and
    // kN - 1 more).
    std::vector<std::vector<std::uint8_t>> refs;
    refs.push_back(ref_of(OK_NAME, "FRESH"));
    cell_make(refs.back().data(), OK_INT16, 2)->u16 = 0;
    for (int i = 1; i < kN; ++i) {
        refs.push_back(ref_of(OK_NAME, ("NEW" + std::to_string(i)).c_str()));
        ASSERT_FALSE(cell_find(refs.back().data())) << i;
        cell_make(refs.back().data(), OK_INT16, 2)->u16 = static_cast<std::uint16_t>(i);
    }
    for (int i = 0; i < kN; ++i) {
        ASSERT_TRUE(cell_find(refs[i].data())) << i;
        EXPECT_EQ(operand_state.value_acc.cell->u16, i) << i;
    }
    auto e = catch_vok_error([&] { slot_new(rd32(refs[0].data() + 1), 0); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 97);
    // Released, each leaves its name without a variable (no row of the old store is linked
    // to a slot of the new one).
    for (int i = 0; i < kN; ++i) {
        var_release(refs[i].data());
        EXPECT_FALSE(cell_find(refs[i].data())) << i;
    }
}
