// Arrays: shapes and strides, the element count limit, element access through the
// variable store, levels, load and store, row insertion, deletion and exchange,
// redimensioning, array assignment and array literals.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/lib_calls.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

// Exercises the array runtime by building raw operands and element references in memory, passing
// them to the runtime calls and reading the results back through the variable store. Most checks
// compare a whole array at once: number fills it with 1, 2, 3 and contents renders it as one
// comma-separated string. An array has to be declared before number is used on it. References
// count indexes from 0, while the row, exchange and compiled-code tests use positions counted from
// 1. Tests about freeing compare arena_used before and after the same sequence of calls.
struct Arrays : ::testing::Test {
    test::CoreFixture core;
    test::LibCalls lc;   // typed operands
    // Owns the bytes of the references elem builds. Callers keep only the raw pointer, often
    // several in one case table, so entries stay here until the test ends.
    std::deque<std::vector<std::uint8_t>> ops;

    const std::uint8_t* name(const std::string& n) { return test::LibCalls::op(lc.name(n.c_str())); }
    const std::uint8_t* num(std::uint16_t v) { return test::LibCalls::op(lc.i16(v)); }
    const std::uint8_t* text(const std::string& s) { return test::LibCalls::op(lc.text(s)); }
    const std::uint8_t* nil() { return test::LibCalls::op(lc.nil()); }
    const std::uint8_t* codeblock(std::uint32_t h) { return test::LibCalls::op(lc.codeblock(h)); }
    // An element reference with indexes counted from 0, as compiled code holds them.
    const std::uint8_t* elem(const std::string& n, const std::vector<std::uint32_t>& idx) {
        // Layout: one tag byte, a 4-byte name handle, one count byte, then 4 bytes per index. Two
        // indexes therefore take 6 + 8 = 14 bytes.
        auto& o = ops.emplace_back(6 + 4 * idx.size(), 0);
        o[0] = OK_ELEMENT;
        // Interning gives a handle even to a name that has no variable, so a reference to a
        // missing variable can be built too.
        wr32(o.data() + 1, sym_intern(n.c_str()));
        o[5] = static_cast<std::uint8_t>(idx.size());
        for (std::size_t j = 0; j < idx.size(); ++j) wr32(o.data() + 6 + 4 * j, idx[j]);
        return o.data();
    }

    // DECLARE name[sizes...] (the sizes as written; ALLOC_ARR receives them less one).
    void declare(const std::string& n, std::vector<std::uint32_t> sizes) {
        // The sizes {3, 4} go out as {2, 3}. The vector is taken by value, so the caller's list
        // keeps its sizes. A size of 0 would wrap to 0xFFFFFFFF.
        for (auto& s : sizes) s -= 1;
        const VWord w[1] = {reinterpret_cast<VWord>(elem(n, sizes))};
        call_routine(rtn_ALLOC_ARR, w, 1);
    }
    // Gives null both for a missing variable and for one that holds no array; an array's cell has
    // the kind OK_NAMETEXT. Fetch the pointer again after a new DECLARE, which frees the old
    // array.
    ArrayDesc* desc(const std::string& n) {
        VarSlot* s = sym_slot(sym_intern(n.c_str()));
        if (!s || s->cell.kind != OK_NAMETEXT) return nullptr;
        return static_cast<ArrayDesc*>(s->cell.array);
    }
    // Bytes of the arena handed out: equal again once everything taken was freed.
    static std::uint64_t arena_used() {
        std::uint64_t n = 0;
        const ArenaDesc* d = fmbuf_descs();
        for (std::uint32_t i = 0; i < fmbuf_desc_count(); ++i)
            if (d[i].used) n += d[i].size;
        return n;
    }
    // Asking about a name interns it, but that makes no variable: the slot stays null until
    // something is stored.
    bool defined(const std::string& n) { return sym_slot(sym_intern(n.c_str())) != nullptr; }
    // Fills the elements in logical order with 1, 2, 3, ...
    void number(const std::string& n) {
        // The descriptor is used without a null check, so the array must exist.
        ArrayDesc* d = desc(n);
        for (std::uint32_t i = 0; i < d->count; ++i) {
            VarCell* c = d->element(i);
            // The cell has to be given its new kind and length before u16 is written, because it
            // may still hold a logical or a text. A failed assertion leaves only this helper, not
            // the calling test.
            ASSERT_TRUE(cell_reshape(c, OK_INT16, 2));
            c->u16 = static_cast<std::uint16_t>(i + 1);
        }
    }
    // Null is told by a negative length, whatever the kind, so it is tested before the kind. Texts
    // are read through cell_data with an explicit length, since their bytes may lie in a heap
    // block.
    static std::string shown(VarCell* c) {
        if (c->length < 0) return "NULL";
        switch (c->kind) {
        case OK_INT16: return std::to_string(c->u16);
        case OK_LOGICAL: return c->bytes[0] ? "T" : "F";
        case OK_NIL: return "N";
        case OK_TEXTZ: return "'" + std::string(reinterpret_cast<char*>(cell_data(c)), c->length) + "'";
        case OK_CODEBLOCK: return "B" + std::to_string(c->handle);
        default: return "?" + std::to_string(c->kind);
        }
    }
    // The elements in logical order, comma-separated.
    std::string contents(const std::string& n) {
        ArrayDesc* d = desc(n);
        if (!d) return "<no array>";
        std::string s;
        for (std::uint32_t i = 0; i < d->count; ++i) s += (i ? "," : "") + shown(d->element(i));
        return s;
    }
    // A variable without an array gives an empty list, because the loop condition tests the
    // descriptor first.
    std::vector<std::uint32_t> sizes(const std::string& n) {
        std::vector<std::uint32_t> v;
        ArrayDesc* d = desc(n);
        for (std::uint32_t j = 0; d && j < d->ndims; ++j) v.push_back(d->dims()[j].size);
        return v;
    }
    // b := source, as compiled code assigns.
    void assign_var(const std::uint8_t* target, const std::uint8_t* source) {
        // The target goes on the stack before the source; the assignment then takes both off.
        ldv_kxrpn(target);
        ldv_kxrpn(source);
        assgnr_kxrpn();
    }
};

// ---- shapes ------------------------------------------------------------------------------

TEST_F(Arrays, ShapesCountsAndStrides) {
    struct Case {
        std::vector<std::uint32_t> dims;
        std::uint32_t count;
        std::vector<std::uint32_t> strides;
    };
    // A stride is the product of the sizes behind its dimension: for {2, 3, 4} they are 3 x 4 =
    // 12, then 4, then 1. The last two rows reach the largest count accepted, 17856, with one
    // dimension and with two.
    const Case cases[] = {
        {{10}, 10, {1}},
        {{3, 4}, 12, {4, 1}},
        {{2, 3, 4}, 24, {12, 4, 1}},
        {{1, 1, 5}, 5, {5, 5, 1}},
        {{17856}, 17856, {1}},
        {{2, 8928}, 17856, {8928, 1}},
    };
    for (const Case& c : cases) {
        // The same name is declared in every pass, so from the second case on an existing array of
        // another shape is replaced.
        declare("A", c.dims);
        ArrayDesc* d = desc("A");
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->count, c.count);
        VarSlot* s = sym_slot(sym_intern("A"));
        // The variable's cell repeats the element count as its length, and the two must agree.
        EXPECT_EQ(s->cell.length, static_cast<std::int32_t>(c.count));
        ASSERT_EQ(d->ndims, c.dims.size());
        for (std::size_t j = 0; j < c.dims.size(); ++j) {
            EXPECT_EQ(d->dims()[j].size, c.dims[j]);
            EXPECT_EQ(d->dims()[j].stride, c.strides[j]) << "dimension " << j;
        }
    }
}

TEST_F(Arrays, RowMajorElementNumbers) {
    declare("A", {3, 4});
    // a[2, 3] counted from 1 is logical element 6.
    EXPECT_EQ(arr_element(elem("A", {1, 2})), desc("A")->element(6));
    // The last element: 2 x 4 + 3 = 11, one below the count of 12.
    EXPECT_EQ(arr_element(elem("A", {2, 3})), desc("A")->element(11));
}

TEST_F(Arrays, NewElementsTakeTheNewVariableDefault) {
    declare("A", {2});
    EXPECT_EQ(contents("A"), "F,F");
    // The default is read when an array is created, so the change shows in B, which is declared
    // after it.
    newvar_set(OK_NIL, 0, 0);   // SET VOID OFF
    declare("B", {2});
    EXPECT_EQ(contents("B"), "N,N");
}

TEST_F(Arrays, CountsOutsideTheLimitAreRefusedAndTheOldValueStays) {
    declare("A", {3});
    number("A");
    struct Case {
        std::vector<std::uint32_t> less_one;
        const char* what;
    };
    // The values are already less one and bypass declare. {0x80000000, 1} means 0x80000001 x 2,
    // which is 2 in 32 bits and would pass a check made on the wrapped product; {100, 200} means
    // 101 x 201 = 20,301.
    const Case cases[] = {
        {{17856}, "17,857 elements"},
        {{0x80000000u, 1}, "a product that wraps in 32 bits"},
        {{0xFFFFFFFFu}, "a size that wraps to 0"},
        {{100, 200}, "20,301 elements"},
        {{}, "no dimension"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const VWord w[1] = {reinterpret_cast<VWord>(elem("A", c.less_one))};
        EXPECT_VOK_ERROR(call_routine(rtn_ALLOC_ARR, w, 1), 17);
        // The refusal has to come before the old array is freed, or its elements would be lost
        // here.
        EXPECT_EQ(contents("A"), "1,2,3");
    }
    // Not an element reference at all.
    const VWord plain[1] = {reinterpret_cast<VWord>(name("A"))};
    EXPECT_VOK_ERROR(call_routine(rtn_ALLOC_ARR, plain, 1), 17);
}

TEST_F(Arrays, RecreatingAndReleasingFreeEveryBlock) {
    // Taken before the first DECLARE, so the final comparison covers the descriptor and elements
    // as well as the texts.
    const std::uint64_t used = arena_used();
    declare("A", {3});
    for (std::uint32_t i = 0; i < 3; ++i) arr_store(name("A"), i, text(std::string(40 + i, 'x')));
    declare("A", {2, 2});   // the old array and its element texts go
    arr_store(name("A"), 0, text(std::string(100, 'y')));
    var_release(name("A"));
    EXPECT_EQ(arena_used(), used);
}

TEST_F(Arrays, OneAndManyDimensionCreation) {
    // Both creation calls take the highest index of a dimension, not its size: 4 makes five
    // elements, and {1, 2, 3} makes the shape 2 x 3 x 4.
    arr_dim1(name("V"), 4);
    EXPECT_EQ(sizes("V"), std::vector<std::uint32_t>({5}));
    const std::uint32_t d[3] = {1, 2, 3};
    arr_dimn(name("W"), 3, d);
    EXPECT_EQ(sizes("W"), std::vector<std::uint32_t>({2, 3, 4}));
    EXPECT_VOK_ERROR(arr_dimn(name("W"), 0, d), 17);
    // A name text not yet known is interned.
    const std::uint8_t t[] = {OK_NAMETEXT, 'f', 'r', 'e', 's', 'h', 0};
    arr_dim1(t, 1);
    // The lower-case name text is found again under its upper-case name.
    EXPECT_EQ(sizes("FRESH"), std::vector<std::uint32_t>({2}));
}

// ---- element access in expressions ------------------------------------------------------------

TEST_F(Arrays, ElementsStoreAndLoadThroughTheVariableStore) {
    declare("A", {3, 2});
    // cell_make returns the element's cell ready for a 2-byte integer and the caller writes the
    // value itself. Index {2, 1} of a 3 x 2 array is element 2 x 2 + 1 = 5.
    VarCell* c = cell_make(elem("A", {2, 1}), OK_INT16, 2);
    c->u16 = 77;
    ASSERT_TRUE(cell_find(elem("A", {2, 1})));
    // cell_find reports its result through the shared operand_state, so it must be read before the
    // next lookup overwrites it.
    EXPECT_EQ(operand_state.value_acc.cell, desc("A")->element(5));
    EXPECT_EQ(operand_state.value_acc.cell->u16, 77);
    // Texts of elements live in heap blocks: 20 bytes take a 64-byte one.
    var_store_text(reinterpret_cast<const std::uint8_t*>("twenty bytes of text"), elem("A", {0, 0}), 20);
    VarCell* t = desc("A")->element(0);
    EXPECT_EQ(t->storage, kStoreHeap);
    EXPECT_EQ(t->blk.cap, 64u);
}

TEST_F(Arrays, ElementErrors) {
    declare("M", {3, 2});
    cell_make(name("N"), OK_INT16, 2);
    struct Case {
        const char* what;
        const std::uint8_t* ref;
        bool store;
        int code;
    };
    // The code depends on the direction: an index out of range raises 17 on a store but 102 on a
    // read. A wrong number of indexes on a store raises 102, and a variable that is no array
    // raises 15 either way.
    const Case cases[] = {
        {"store into a non-array", elem("N", {0}), true, 15},
        {"store into a missing variable", elem("Z", {0}), true, 15},
        {"store with too few indexes", elem("M", {0}), true, 102},
        {"store with too many indexes", elem("M", {0, 0, 0}), true, 102},
        {"store beyond a dimension", elem("M", {3, 0}), true, 17},
        {"store at index 0 (less one: -1)", elem("M", {0, 0xFFFFFFFFu}), true, 17},
        {"read from a non-array", elem("N", {0}), false, 15},
        {"read with too many indexes", elem("M", {0, 0, 0}), false, 102},
        {"read beyond a dimension", elem("M", {0, 2}), false, 102},
        {"read at index 0", elem("M", {0xFFFFFFFFu, 0}), false, 102},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.store) {
            EXPECT_VOK_ERROR(cell_make(c.ref, OK_INT16, 2), c.code);
        } else {
            EXPECT_VOK_ERROR(cell_find(c.ref), c.code);
        }
    }
    EXPECT_FALSE(cell_find(elem("Z", {0})));   // a missing variable is not found
    // None of the refused stores may have touched an element.
    EXPECT_EQ(contents("M"), "F,F,F,F,F,F");
}

// Compiled code: a[i] with a computed index written into the reference by STNDX.
TEST_F(Arrays, ComputedIndexesInCompiledCode) {
    declare("A", {3});
    // Builds and runs one access to A. The index is counted from 1, as in source, and STNDX writes
    // it at byte 6 of the reference, just behind the tag, handle and count byte. A store assigns
    // 9; a read evaluates the element and drops its 4 bytes.
    auto run = [](std::uint16_t index, bool store) {
        test::PcodeAsm a;
        a.ld_elem("A", 1).op(OP_LDI).imm32(index).op(OP_STNDX).imm32(6);
        if (store) a.op(OP_LDI).imm32(9).op(OP_ASSGNR);
        else a.op(OP_TOSTK).op(OP_DROP).imm8(4);
        a.op(OP_RET);
        std::uint8_t* u = a.finish();
        // Names are bound before the unit runs, since until then the reference carries no usable
        // handle for A.
        kx_init_const(u);
        run_unit(u);
    };
    run(2, true);
    EXPECT_EQ(contents("A"), "F,9,F");
    // Index 0 and index 4 lie just outside the three elements on either side, and again a store
    // and a read raise different codes.
    EXPECT_VOK_ERROR(run(0, true), 17);
    EXPECT_VOK_ERROR(run(4, true), 17);
    EXPECT_VOK_ERROR(run(0, false), 102);
    EXPECT_VOK_ERROR(run(4, false), 102);
}

TEST_F(Arrays, ARowReadsAsTheArrayItself) {
    declare("M", {3, 4});
    // One index into a two-dimensional array names a row. The lookup yields the cell of M itself,
    // while arr_len still follows the index and gives the 4 columns.
    const std::uint8_t* row = elem("M", {1});
    ASSERT_TRUE(cell_find(row));
    EXPECT_EQ(operand_state.value_acc.cell->kind, OK_NAMETEXT);
    EXPECT_EQ(operand_eval(row, KM_ARRAY), 0);
    EXPECT_EQ(arr_len(row), 4u);
}

// ---- levels, load and store -------------------------------------------------------------------

TEST_F(Arrays, LevelsOfAReference) {
    declare("A", {3, 4});
    struct Case {
        const std::uint8_t* ref;
        std::uint32_t base, length, stride;
    };
    // A level is what remains after the given indexes. With none, it runs over the 3 rows in steps
    // of 4; with {2}, it starts at element 2 x 4 = 8 and runs over 4 single elements.
    const Case cases[] = {
        {name("A"), 0, 3, 4},
        {elem("A", {}), 0, 3, 4},
        {elem("A", {0}), 0, 4, 1},
        {elem("A", {2}), 8, 4, 1},
    };
    for (const Case& c : cases) {
        const ArrayLevel l = arr_locate(c.ref);
        EXPECT_EQ(l.base, c.base);
        EXPECT_EQ(l.length, c.length);
        EXPECT_EQ(l.stride, c.stride);
    }
    EXPECT_EQ(arr_ndims(name("A")), 2u);
    EXPECT_VOK_ERROR(arr_locate(elem("A", {0, 0})), 102);   // one element is no level
    EXPECT_VOK_ERROR(arr_locate(elem("A", {3})), 102);
    cell_make(name("N"), OK_INT16, 2);
    EXPECT_VOK_ERROR(arr_locate(name("N")), 16);
    EXPECT_VOK_ERROR(arr_locate(name("NOSUCH")), 16);
    EXPECT_VOK_ERROR(arr_ndims(name("N")), 16);
    // The opposite rule to arr_locate: arr_element wants an index for every dimension.
    EXPECT_VOK_ERROR(arr_element(elem("A", {1})), 102);
}

TEST_F(Arrays, LoadAndStoreByPosition) {
    declare("A", {2, 3});
    // Positions count from 0 within the level: row {1} starts at element 3, and position 2 is
    // element 5.
    arr_store(elem("A", {1}), 2, num(9));           // a[2, 3]
    // Under the plain name a position steps by single elements, so position 1 is element 1 and not
    // the start of the second row. The bound is still the first dimension, which is why position 2
    // is refused below.
    arr_store(name("A"), 0, text("first"));
    arr_store(name("A"), 1, nil());
    EXPECT_EQ(contents("A"), "'first',N,F,F,F,9");
    arr_load(elem("A", {1}), 2);
    EXPECT_EQ(operand_state.value_acc.kind, OK_INT16);
    EXPECT_EQ(operand_state.value_acc.u16, 9);
    EXPECT_VOK_ERROR(arr_load(elem("A", {1}), 3), 17);
    EXPECT_VOK_ERROR(arr_store(name("A"), 2, num(1)), 17);
    declare("B", {2});
    EXPECT_VOK_ERROR(arr_store(name("A"), 0, name("B")), 106);   // no arrays in elements
    EXPECT_VOK_ERROR(arr_store(name("A"), 0, codeblock(1)), 4);  // outside the value mask
}

TEST_F(Arrays, StoringAnElementIntoItselfKeepsItsText) {
    declare("A", {2});
    const std::string long_text(120, 'q');
    arr_store(name("A"), 0, text(long_text));
    // Source and target are the same cell, so the text must outlive whatever the store does to the
    // target's old block.
    arr_store(name("A"), 0, elem("A", {0}));
    arr_store(name("A"), 1, elem("A", {0}));
    EXPECT_EQ(contents("A"), "'" + long_text + "','" + long_text + "'");
}

// ---- rows ------------------------------------------------------------------------------------

TEST_F(Arrays, InsertAndDeleteRows) {
    struct Case {
        bool insert;
        std::int64_t position, n;
        const char* after;
        bool cut;
    };
    // Positions count from 1 and the result tells whether the request was cut. Inserting 2 rows at
    // 3 just fits into 4; inserting 3 there would reach row 5, so only two are made and the result
    // is true. A position outside the array changes nothing and counts as cut, while a count of 0
    // changes nothing and does not.
    const Case cases[] = {
        {true, 3, 2, "1,2,F,F", false},
        {true, 3, 3, "1,2,F,F", true},
        {true, 1, 1, "F,1,2,3", false},
        {true, 4, 1, "1,2,3,F", false},
        {true, 5, 1, "1,2,3,4", true},
        {true, 0, 1, "1,2,3,4", true},
        {true, 2, 0, "1,2,3,4", false},
        {false, 2, 1, "1,3,4,F", false},
        {false, 1, 4, "F,F,F,F", false},
        {false, 3, 5, "1,2,F,F", true},
        {false, 5, 1, "1,2,3,4", true},
        {false, -1, 1, "1,2,3,4", true},
    };
    for (const Case& c : cases) {
        // Declared and numbered afresh for every case, since the previous one shifted the values.
        declare("A", {4});
        number("A");
        const bool cut = c.insert ? arr_insert_rows(name("A"), c.position, c.n)
                                  : arr_delete_rows(name("A"), c.position, c.n);
        EXPECT_EQ(contents("A"), c.after) << (c.insert ? "insert " : "delete ") << c.position << "," << c.n;
        EXPECT_EQ(cut, c.cut) << (c.insert ? "insert " : "delete ") << c.position << "," << c.n;
        // Rows move inside the array; its size does not change.
        EXPECT_EQ(desc("A")->count, 4u);
    }
}

TEST_F(Arrays, RowsOfATableMoveWhole) {
    declare("T", {3, 2});
    number("T");   // rows {1,2} {3,4} {5,6}
    // A row is two elements here, so everything from element 2 on moves by two, and {5,6} falls
    // off the end.
    arr_insert_rows(name("T"), 2, 1);
    EXPECT_EQ(contents("T"), "1,2,F,F,3,4");
    arr_delete_rows(name("T"), 1, 1);
    EXPECT_EQ(contents("T"), "F,F,3,4,F,F");
    // Within one row only that row's positions move.
    number("T");
    // The second row is {3,4}: an empty position goes in front, 3 moves up and 4 is dropped.
    arr_insert_rows(elem("T", {1}), 1, 1);
    EXPECT_EQ(contents("T"), "1,2,F,3,5,6");
}

TEST_F(Arrays, DroppedRowsFreeTheirTexts) {
    declare("A", {3});
    // Taken after the array exists, so that only the texts can make a difference.
    const std::uint64_t used = arena_used();
    arr_store(name("A"), 2, text(std::string(90, 'z')));
    arr_insert_rows(name("A"), 1, 1);   // the text falls off the end
    EXPECT_EQ(arena_used(), used);
    // The second text sits in the row that is deleted, where the first one was pushed out by an
    // insertion; both ways must free the block.
    arr_store(name("A"), 0, text(std::string(90, 'z')));
    arr_delete_rows(name("A"), 1, 1);
    EXPECT_EQ(arena_used(), used);
}

TEST_F(Arrays, ExchangeRows) {
    declare("A", {4});
    number("A");
    arr_swap(name("A"), 1, 4);
    EXPECT_EQ(contents("A"), "4,2,3,1");
    // Each bad position is tried on either side, because both need checking before anything is
    // moved.
    for (std::int64_t bad : {0, 5, -1}) {
        SCOPED_TRACE(::testing::Message() << bad);
        EXPECT_VOK_ERROR(arr_swap(name("A"), bad, 2), 102);
        EXPECT_VOK_ERROR(arr_swap(name("A"), 2, bad), 102);
    }
    EXPECT_EQ(contents("A"), "4,2,3,1");
    declare("T", {3, 2});
    number("T");
    arr_swap(name("T"), 1, 3);
    EXPECT_EQ(contents("T"), "5,6,3,4,1,2");
    // With an index, the exchange stays within that row: the second row {3,4} becomes {4,3}.
    arr_swap(elem("T", {1}), 1, 2);
    EXPECT_EQ(contents("T"), "5,6,4,3,1,2");
}

TEST_F(Arrays, ExchangeColumnsOfATable) {
    declare("T", {2, 3});
    number("T");   // {1,2,3} {4,5,6}
    // Given an index, arr_swap_rows works along the next dimension and repeats the exchange in
    // every row, so row {0} stands for the whole table. That is the difference from arr_swap,
    // which would change only the first row.
    arr_swap_rows(elem("T", {0}), 1, 3);
    EXPECT_EQ(contents("T"), "3,2,1,6,5,4");
    EXPECT_VOK_ERROR(arr_swap_rows(elem("T", {0}), 1, 4), 102);
    // A plain name exchanges rows.
    arr_swap_rows(name("T"), 1, 2);
    EXPECT_EQ(contents("T"), "6,5,4,3,2,1");
    declare("C", {2, 2, 2});
    number("C");   // C[i] ranges over the first dimension: both C[1] and C[2] exchange
    arr_swap_rows(elem("C", {1}), 1, 2);
    EXPECT_EQ(contents("C"), "3,4,1,2,7,8,5,6");
}

// ---- redimensioning -----------------------------------------------------------------------------

TEST_F(Arrays, ResizeOneDimension) {
    declare("A", {3});
    number("A");
    arr_resize(name("A"), 5);
    EXPECT_EQ(contents("A"), "1,2,3,F,F");
    EXPECT_EQ(sym_slot(sym_intern("A"))->cell.length, 5);
    arr_resize(name("A"), 3);
    // Taken at three elements. The array is brought back to three before the comparison, so the
    // element storage is the same size and a text left behind would show.
    const std::uint64_t used = arena_used();
    arr_store(name("A"), 2, text(std::string(100, 't')));
    arr_resize(name("A"), 2);   // element 3's text is freed
    EXPECT_EQ(contents("A"), "1,2");
    arr_resize(name("A"), 2);
    EXPECT_EQ(contents("A"), "1,2");
    arr_resize(name("A"), 3);
    EXPECT_EQ(arena_used(), used);
}

TEST_F(Arrays, ResizeALevelOfATable) {
    declare("T", {2, 3});
    number("T");
    // The index selects the dimension, not one row. Because the rows get longer, the value 4 has
    // to move from element 3 to element 4.
    arr_resize(elem("T", {0}), 4);   // every row gets a fourth position
    EXPECT_EQ(sizes("T"), std::vector<std::uint32_t>({2, 4}));
    EXPECT_EQ(contents("T"), "1,2,3,F,4,5,6,F");
    // The stride of the outer dimension has to follow the new row length, or the second row would
    // be looked up in the wrong place.
    EXPECT_EQ(desc("T")->dims()[0].stride, 4u);
    arr_resize(name("T"), 1);
    EXPECT_EQ(contents("T"), "1,2,3,F");
}

TEST_F(Arrays, RefusedResizeLeavesTheArray) {
    declare("T", {2, 3});
    number("T");
    // With two rows, 8929 columns would make 17,858 elements, over the limit. The last size has
    // only zeros in its low 32 bits, so it must be checked before it is narrowed.
    for (std::int64_t s : {std::int64_t(0), std::int64_t(-3), std::int64_t(8929), std::int64_t(1) << 40}) {
        SCOPED_TRACE(::testing::Message() << s);
        EXPECT_VOK_ERROR(arr_resize(elem("T", {1}), s), 17);
        EXPECT_EQ(contents("T"), "1,2,3,4,5,6");
        EXPECT_EQ(sizes("T"), std::vector<std::uint32_t>({2, 3}));
    }
    // Sizes whose product with the other dimensions wraps round 64 bits to a count in range
    // (3 x 6148914691236518400 leaves 2048) are refused too: the count must not pass the
    // check while the dimension takes a size the elements do not have.
    for (std::int64_t s : {std::int64_t(6148914691236518400), std::int64_t(6148914691236517206)}) {
        // The second size is the smallest whose triple passes 64 bits: 3 x 6148914691236517206 is
        // 2^64 + 2, which leaves a count of 2.
        SCOPED_TRACE(::testing::Message() << s);
        EXPECT_VOK_ERROR(arr_resize(name("T"), s), 17);
        EXPECT_EQ(contents("T"), "1,2,3,4,5,6");
        EXPECT_EQ(sizes("T"), std::vector<std::uint32_t>({2, 3}));
    }
}

// ---- dimensions and texts -------------------------------------------------------------------

TEST_F(Arrays, DimensionsIntoAReference) {
    declare("C", {2, 3, 4});
    std::vector<std::uint8_t> ref(6 + 4 * 3, 0);
    // Only the 6-byte head is copied, with an index count of 0; arr_dims fills in the count and
    // the sizes.
    std::memcpy(ref.data(), elem("C", {}), 6);
    // The second argument is the number of dimensions the reference has room for. Three do not fit
    // into two, so the call reports false.
    EXPECT_FALSE(arr_dims(ref.data(), 2));
    ASSERT_TRUE(arr_dims(ref.data(), 3));
    EXPECT_EQ(ref[5], 3);
    // The sizes are written as they are, not less one as ALLOC_ARR takes them.
    EXPECT_EQ(rd32(ref.data() + 6), 2u);
    EXPECT_EQ(rd32(ref.data() + 10), 3u);
    EXPECT_EQ(rd32(ref.data() + 14), 4u);
}

TEST_F(Arrays, ElementTexts) {
    char buf[64];
    struct Case {
        const std::uint8_t* ref;
        const char* text;
    };
    // Indexes are shown counted from 1, so 0xFFFFFFFF wraps to 0. No array is declared in this
    // test: the text is made from the reference alone.
    const Case cases[] = {
        {elem("A", {1, 2}), "A[ 2, 3 ]"},
        {elem("LIST", {0}), "LIST[ 1 ]"},
        {elem("A", {0xFFFFFFFFu}), "A[ 0 ]"},
        {name("A"), "A"},
    };
    for (const Case& c : cases) {
        arr_elem_text(c.ref, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
    // The buffer size includes the closing zero: 6 bytes hold five characters, and the result is
    // the length written.
    EXPECT_EQ(arr_elem_text(elem("LONGNAME", {9}), buf, 6), 5u);
    EXPECT_STREQ(buf, "LONGN");
}

// ---- array literals and assignment -------------------------------------------------------------

TEST_F(Arrays, LiteralsBuildInTheTemporaryArray) {
    rtn_CREAT_TMPARR(nullptr);
    // Compiled code passes the elements in source order: the last one arrives first.
    const VWord first[4] = {3, reinterpret_cast<VWord>(num(1)), reinterpret_cast<VWord>(text("x")),
                            reinterpret_cast<VWord>(num(5))};
    // The order is reversed within each call only: this chunk gives N then B4, behind 5, 'x', 1
    // from the first.
    const VWord lasts[3] = {2, reinterpret_cast<VWord>(codeblock(4)), reinterpret_cast<VWord>(nil())};
    call_routine(rtn_APPEND_TMPARR, first, 4);
    call_routine(rtn_APPEND_TMPARR, lasts, 3);   // a second chunk goes behind the first
    ldv_kxrpn(name("B"));
    rtn_TORPN_TMPARR(nullptr);
    // The target pushed above and the temporary array now on top of it.
    EXPECT_EQ(rpn_depth(), 2);
    assgnr_kxrpn();
    EXPECT_EQ(contents("B"), "5,'x',1,N,B4");
    EXPECT_EQ(sizes("B"), std::vector<std::uint32_t>({5}));
    // The assignment moves the temporary array into B, so its name holds nothing afterwards.
    EXPECT_FALSE(defined(kTempArrayName));
    EXPECT_EQ(rpn_depth(), 0);
}

TEST_F(Arrays, LiteralEdges) {
    // {} is the one-element array the temporary array starts as.
    rtn_CREAT_TMPARR(nullptr);
    ldv_kxrpn(name("E"));
    rtn_TORPN_TMPARR(nullptr);
    assgnr_kxrpn();
    EXPECT_EQ(contents("E"), "F");
    // An array is no element value; a new literal starts afresh.
    rtn_CREAT_TMPARR(nullptr);
    const VWord bad[2] = {1, reinterpret_cast<VWord>(name("E"))};
    EXPECT_VOK_ERROR(call_routine(rtn_APPEND_TMPARR, bad, 2), 106);
    rtn_CREAT_TMPARR(nullptr);
    const VWord one[2] = {1, reinterpret_cast<VWord>(num(8))};
    call_routine(rtn_APPEND_TMPARR, one, 2);
    // The first appended value takes the place of the starting element instead of following it, so
    // the result is "8" and not "F,8".
    EXPECT_EQ(contents(kTempArrayName), "8");
}

TEST_F(Arrays, AssignmentMovesTheArrayAndReleasesTheSource) {
    declare("A", {2, 3});
    number("A");
    ArrayDesc* d = desc("A");
    assign_var(name("B"), name("A"));
    EXPECT_EQ(desc("B"), d);   // moved, not copied, and the shape kept
    EXPECT_EQ(sizes("B"), std::vector<std::uint32_t>({2, 3}));
    EXPECT_FALSE(defined("A"));
    // Source and target are one variable here, so the usual release of the source would destroy
    // the array just assigned.
    assign_var(name("B"), name("B"));   // onto itself: unchanged
    EXPECT_EQ(contents("B"), "1,2,3,4,5,6");
    // Over an existing array, which is freed.
    const std::uint64_t used = arena_used();
    declare("C", {4});
    declare("D", {2});
    assign_var(name("C"), name("D"));
    EXPECT_EQ(contents("C"), "F,F");
    EXPECT_FALSE(defined("D"));
    var_release(name("C"));
    EXPECT_EQ(arena_used(), used);
}

TEST_F(Arrays, AssignmentOfARow) {
    declare("M", {3, 2});
    number("M");
    assign_var(name("R"), elem("M", {1}));
    EXPECT_EQ(contents("R"), "3,4");
    EXPECT_EQ(sizes("R"), std::vector<std::uint32_t>({2}));
    // The row is copied: its array stays whole, and the copy is the target's own.
    EXPECT_EQ(contents("M"), "1,2,3,4,5,6");
    // Renumbering the copy would show in M if the two shared any elements.
    number("R");
    EXPECT_EQ(contents("R"), "1,2");
    EXPECT_EQ(contents("M"), "1,2,3,4,5,6");
    // A row assigned to its own array replaces it.
    declare("M", {2, 2, 2});
    number("M");
    // The row has to be copied out before the old array is freed, as it lies inside it. Row {1} of
    // the 2 x 2 x 2 array is its second half, so 5 to 8 remain in the shape 2 x 2.
    assign_var(name("M"), elem("M", {1}));
    EXPECT_EQ(sizes("M"), std::vector<std::uint32_t>({2, 2}));
    EXPECT_EQ(contents("M"), "5,6,7,8");
}

TEST_F(Arrays, AnArrayIsNoElementValue) {
    declare("A", {2});
    declare("B", {3});
    number("B");
    EXPECT_VOK_ERROR(assign_var(elem("A", {0}), name("B")), 106);
    // A refused assignment must not release its source, although a successful one would.
    EXPECT_EQ(contents("B"), "1,2,3");
    EXPECT_EQ(contents("A"), "F,F");
}

}  // namespace
}  // namespace vok
