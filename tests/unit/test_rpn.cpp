// The RPN machine: capacity errors, loads, handing values to routines, text ownership and
// block hand-over, assignment, computed indexes, &name, and the push helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

using namespace vok;
using vok::test::catch_vok_error;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes name_ref(const char* name) {
    Bytes b(5);
    b[0] = OK_NAME;
    wr32(b.data() + 1, sym_intern(name));
    return b;
}

std::string var_text(const Bytes& ref) {
    EXPECT_TRUE(cell_find(ref.data()));
    VarCell* c = operand_state.value_acc.cell;
    return std::string(reinterpret_cast<const char*>(cell_data(c)), static_cast<std::size_t>(c->length));
}

std::string top_text() {
    ValueRecord* r = top_kxrpn();
    EXPECT_EQ(r->type, VT_CHR);
    return std::string(reinterpret_cast<const char*>(r->ptr), static_cast<std::size_t>(r->length));
}

}  // namespace

TEST(RpnStack, FiftyValuesThenOverflowAndUnderflow) {
    vok::test::CoreFixture core;
    for (int i = 0; i < 50; ++i) ldi_kxrpn(static_cast<std::uint16_t>(i));
    EXPECT_EQ(rpn_depth(), 50);
    EXPECT_VOK_ERROR(ldi_kxrpn(1), 103);
    EXPECT_VOK_ERROR(pshz_kxrpn("x"), 103);
    EXPECT_EQ(wslot_live(), 0);  // the refused push took no temporary string
    for (int i = 0; i < 50; ++i) pop_kxrpn();
    EXPECT_EQ(rpn_records_live(), 0);
    struct Case {
        const char* what;
        std::function<void()> fn;
    } cases[] = {
        {"POP", [] { pop_kxrpn(); }},
        {"top", [] { top_kxrpn(); }},
        {"swap of one", [] { ldi_kxrpn(1); swap_kxrpn(); }},
        {"ASSGNR of one", [] { assgnr_kxrpn(); }},
        {"POPSTK beyond the list", [] { popstk_kxrpn(1); }},
    };
    for (auto& c : cases) {
        rpn_init();
        auto e = catch_vok_error(c.fn);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, 104) << c.what;
    }
}

TEST(RpnLoads, ConstantsBecomeRecordsAndWrongKindsAreRefused) {
    vok::test::CoreFixture core;
    Bytes text{OK_TEXTZ, 'a', 'b', 0};
    Bytes counted{OK_TEXTC, 2, 'c', 'd'};
    Bytes dbl(9);
    dbl[0] = OK_DOUBLE;
    wrf64(dbl.data() + 1, 2.5);
    Bytes date{OK_DATE, '1', '9', '9', '9', '1', '2', '3', '1'};
    Bytes ptr{OK_PROCREF, 'I', 3, 0, 0, 0};
    ldop_kxrpn(text.data());
    EXPECT_EQ(top_text(), "ab");
    EXPECT_EQ(top_kxrpn()->ptr, text.data() + 1);  // borrowed, not copied
    ldop_kxrpn(counted.data());
    EXPECT_EQ(top_text(), "cd");
    ldop_kxrpn(dbl.data());
    EXPECT_EQ(top_kxrpn()->v.dbl, 2.5);
    ldop_kxrpn(date.data());
    EXPECT_EQ(top_kxrpn()->type, VT_DAT);
    ldop_kxrpn(ptr.data());  // a PTR constant pushes a record: the stack stays balanced
    EXPECT_EQ(top_kxrpn()->type, VT_PTR);
    EXPECT_EQ(rpn_depth(), 5);
    EXPECT_EQ(wslot_live(), 0);
    EXPECT_VOK_ERROR(ldc_kxrpn(counted.data()), 106);
    EXPECT_VOK_ERROR(ldf_kxrpn(text.data()), 106);
    Bytes bad{OK_VALUE + 10};
    EXPECT_VOK_ERROR(ldop_kxrpn(bad.data()), 106);
}

TEST(RpnLoads, NullRecordsUnderStrictness) {
    vok::test::CoreFixture core;
    ldnl_kxrpn();
    EXPECT_VOK_ERROR(load_kxrpn(top_kxrpn()), 4);
    operand_state.null_strict = 0;
    load_kxrpn(top_kxrpn());
    EXPECT_EQ(operand_state.value_acc.kind, OK_NULL);
    EXPECT_EQ(operand_state.value_acc.length, -1);
    operand_state.null_strict = 1;
}

TEST(RpnAssign, OwnedTextMovesIntoTheVariableWithoutACopy) {
    vok::test::CoreFixture core;
    Bytes x = name_ref("X");
    ldv_kxrpn(x.data());
    pshz_kxrpn("abcdefghijklmnopqrstuvwxyz");  // as a concatenation leaves it: owned
    std::uint8_t* block = top_kxrpn()->ptr;
    assgnr_kxrpn();
    EXPECT_EQ(rpn_depth(), 0);
    EXPECT_EQ(var_text(x), "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(cell_data(operand_state.value_acc.cell), block);
    EXPECT_EQ(wslot_live(), 0);
    EXPECT_EQ(rpn_records_live(), 0);
}

TEST(RpnAssign, ByTypeAndTheRefusals) {
    vok::test::CoreFixture core;
    Bytes x = name_ref("X"), y = name_ref("Y");
    // ASSGNL leaves the value; a kept owned text is copied.
    ldv_kxrpn(x.data());
    pshz_kxrpn("kept value text");
    assgnl_kxrpn();
    EXPECT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_text(), "kept value text");
    EXPECT_EQ(var_text(x), "kept value text");
    pop_kxrpn();
    // y := x copies the text; x := x keeps it intact.
    ldv_kxrpn(y.data());
    ldv_kxrpn(x.data());
    assgnr_kxrpn();
    EXPECT_EQ(var_text(y), "kept value text");
    ldv_kxrpn(x.data());
    ldv_kxrpn(x.data());
    assgnr_kxrpn();
    EXPECT_EQ(var_text(x), "kept value text");
    // Numbers keep their subtype.
    ldv_kxrpn(x.data());
    ldi_kxrpn(65535);
    assgnr_kxrpn();
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->kind, OK_INT16);
    EXPECT_EQ(operand_state.value_acc.cell->u16, 65535);
    // x := .NULL. makes x NULL.
    ldv_kxrpn(x.data());
    ldnl_kxrpn();
    assgnr_kxrpn();
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->length, -1);
    // x := NIL is refused, and so is a target that is not a variable.
    ldv_kxrpn(x.data());
    ldn_kxrpn();
    EXPECT_VOK_ERROR(assgnr_kxrpn(), 106);
    rpn_init();
    ldi_kxrpn(1);
    ldi_kxrpn(2);
    auto e = catch_vok_error([] { assgnr_kxrpn(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 8);
    EXPECT_EQ(e->operand, "<NUM> = <NUM>");
}

TEST(RpnCalls, ValuesReferencesAndArraysHandedToRoutines) {
    vok::test::CoreFixture core;
    Bytes s = name_ref("S"), arr = name_ref("ARR"), undef = name_ref("UNDEF");
    var_store_text(reinterpret_cast<const std::uint8_t*>("variable text"), s.data(), 13);
    cell_make(arr.data(), OK_NAMETEXT, 4);
    // By value: a record borrowing the variable's text.
    ldv_kxrpn(s.data());
    const std::uint8_t* a1 = tostk_kxrpn();
    EXPECT_EQ(a1[0], OK_VALUE);
    EXPECT_EQ(arg_text(a1).length, 13);
    cell_find(s.data());
    EXPECT_EQ(arg_text(a1).data, cell_data(operand_state.value_acc.cell));
    // An array goes by reference.
    ldv_kxrpn(arr.data());
    EXPECT_EQ(tostk_kxrpn(), arr.data());
    // TOSTKX passes the reference unresolved; TOSTKA frees the record at once.
    ldv_kxrpn(undef.data());
    EXPECT_EQ(tostkx_kxrpn(), undef.data());
    EXPECT_EQ(tostk_count(), 3);
    ldv_kxrpn(s.data());
    EXPECT_EQ(tostka_kxrpn(), s.data());
    EXPECT_EQ(tostk_count(), 3);
    popstk_kxrpn(3);
    EXPECT_EQ(rpn_records_live(), 0);
    // An undefined variable by value is error 7; a constant by reference is error 107.
    ldv_kxrpn(undef.data());
    EXPECT_VOK_ERROR(tostk_kxrpn(), 7);
    rpn_init();
    ldi_kxrpn(1);
    EXPECT_VOK_ERROR(tostka_kxrpn(), 107);
}

TEST(RpnCalls, ResultsReuseOrCopyTheirArguments) {
    vok::test::CoreFixture core;
    // An owned argument text with room is reused as the result.
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>("0123456789"), 10);
    const std::uint8_t* arg = tostk_kxrpn();
    std::uint8_t* buf = rsvarg_kxrpn(arg, 5);
    EXPECT_EQ(reinterpret_cast<const ValueRecord*>(arg)->ptr, buf);
    EXPECT_EQ(rpn_depth(), 1);
    popstk_kxrpn(1);  // the slot was emptied: the result survives
    EXPECT_EQ(top_text(), "01234");
    pop_kxrpn();
    // A borrowed argument is not reused.
    Bytes text{OK_TEXTZ, 'a', 'b', 'c', 0};
    ldc_kxrpn(text.data());
    arg = tostk_kxrpn();
    buf = rsvarg_kxrpn(arg, 3);
    EXPECT_NE(reinterpret_cast<const ValueRecord*>(arg)->ptr, buf);
    popstk_kxrpn(1);
    pop_kxrpn();
    // pshop of a borrowed text record gives the result its own copy.
    ldc_kxrpn(text.data());
    arg = tostk_kxrpn();
    pshop_kxrpn(arg);
    EXPECT_TRUE(top_kxrpn()->owned);
    EXPECT_EQ(top_text(), "abc");
    popstk_kxrpn(1);
    pop_kxrpn();
    EXPECT_EQ(rpn_records_live(), 0);
    EXPECT_EQ(wslot_live(), 0);
    Bytes nil{OK_NIL};
    EXPECT_VOK_ERROR(pshop_kxrpn(nil.data()), 28);
}

TEST(RpnPush, HelpersAndTheEmptyText) {
    vok::test::CoreFixture core;
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>("x"), 0);
    EXPECT_FALSE(top_kxrpn()->owned);
    EXPECT_EQ(wslot_live(), 0);
    pshnum_kxrpn(65535);
    EXPECT_EQ(top_kxrpn()->subtype, kNumInt);
    pshnum_kxrpn(65536);
    EXPECT_EQ(top_kxrpn()->subtype, kNumDouble);
    pshnum_kxrpn(-1);
    EXPECT_EQ(top_kxrpn()->subtype, kNumDouble);
    std::uint8_t bin[3] = {0, 1, 2};
    pshbin_kxrpn(bin, 3);
    EXPECT_EQ(top_kxrpn()->type, VT_BIN);
    std::memcpy(rsv_kxrpn(OK_DATE, 8), "20240229", 8);
    EXPECT_EQ(top_kxrpn()->type, VT_DAT);
    EXPECT_VOK_ERROR(rsv_kxrpn(OK_LOGICAL, 1), 106);
    int code = 0;
    rpn_init();
    pshf_kxrpn(258.7);
    EXPECT_TRUE(rpn_top_exit_code(code));
    EXPECT_EQ(code, 2);
    pshl_kxrpn(1);
    EXPECT_FALSE(rpn_top_exit_code(code));
}

TEST(RpnLoadValue, TakeOverLeavesTheVariableNil) {
    vok::test::CoreFixture core;
    Bytes x = name_ref("X");
    std::string long_text(100, 'q');
    var_store_text(reinterpret_cast<const std::uint8_t*>(long_text.data()), x.data(), 100);
    cell_find(x.data());
    std::uint8_t* block = cell_data(operand_state.value_acc.cell);
    ldv_kxrpn(x.data());
    load_value(top_kxrpn(), kLoadTake);
    EXPECT_EQ(top_kxrpn()->ptr, block);
    EXPECT_TRUE(top_kxrpn()->owned);
    cell_find(x.data());
    EXPECT_EQ(operand_state.value_acc.cell->kind, OK_NIL);
    pop_kxrpn();
    EXPECT_EQ(wslot_live(), 0);
    Bytes none = name_ref("NONE");
    ldv_kxrpn(none.data());
    EXPECT_VOK_ERROR(load_value(top_kxrpn(), 0), 7);
}

TEST(RpnIndexes, StndxStoresTheIndexLessOneAndChecksTheSlot) {
    vok::test::CoreFixture core;
    Bytes elem{OK_ELEMENT, 0, 0, 0, 0, 2, 9, 9, 9, 9, 9, 9, 9, 9};
    wr32(elem.data() + 1, sym_intern("A"));
    ldv_kxrpn(elem.data());
    ldi_kxrpn(1);
    stndx_kxrpn(6);
    EXPECT_EQ(rd32(elem.data() + 6), 0u);
    EXPECT_EQ(rpn_depth(), 1);  // the reference stays
    pshf_kxrpn(7.0);
    stndx_kxrpn(10);
    EXPECT_EQ(rd32(elem.data() + 10), 6u);
    ldi_kxrpn(1);
    EXPECT_VOK_ERROR(stndx_kxrpn(14), 2);  // beyond the reference's index slots
    rpn_init();
    ldv_kxrpn(elem.data());
    pshz_kxrpn("1");
    EXPECT_VOK_ERROR(stndx_kxrpn(6), 28);
}

// The index less one wraps as a 32-bit value for every number a program can give, the
// smallest 32-bit one included (no signed overflow on the way).
TEST(RpnIndexes, StndxWrapsTheExtremeIndexes) {
    vok::test::CoreFixture core;
    struct Case {
        double index;
        std::uint32_t slot;
    };
    const Case cases[] = {
        {-2147483648.0, 0x7FFFFFFFu},
        {2147483647.0, 0x7FFFFFFEu},
        {0.0, 0xFFFFFFFFu},
        {-1.0, 0xFFFFFFFEu},
    };
    for (const Case& c : cases) {
        rpn_init();
        Bytes elem{OK_ELEMENT, 0, 0, 0, 0, 1, 9, 9, 9, 9};
        wr32(elem.data() + 1, sym_intern("A"));
        ldv_kxrpn(elem.data());
        pshf_kxrpn(c.index);
        stndx_kxrpn(6);
        EXPECT_EQ(rd32(elem.data() + 6), c.slot) << c.index;
    }
}

TEST(RpnMacro, ExpandsANameToItsTextOrDigits) {
    vok::test::CoreFixture core;
    Bytes x = name_ref("X"), n = name_ref("N"), l = name_ref("L");
    var_store_text(reinterpret_cast<const std::uint8_t*>("expanded"), x.data(), 8);
    cell_make(n.data(), OK_DOUBLE, 8)->dbl = 42.9;
    cell_make(l.data(), OK_LOGICAL, 1)->bytes[0] = 1;
    pshz_kxrpn("x");
    expndmc_kxrpn();
    EXPECT_EQ(top_text(), "expanded");
    pshz_kxrpn("n");
    expndmc_kxrpn();
    EXPECT_EQ(top_text(), "42");
    pshz_kxrpn("l");
    EXPECT_VOK_ERROR(expndmc_kxrpn(), 28);
    pshz_kxrpn("nothing");
    EXPECT_VOK_ERROR(expndmc_kxrpn(), 7);
    ldi_kxrpn(1);
    EXPECT_VOK_ERROR(expndmc_kxrpn(), 28);
}

TEST(RpnScratch, ReferencesCopiedUntilTheAreaIsFull) {
    vok::test::CoreFixture core;
    // A name-text reference of 100 bytes: three fill the 300-byte area exactly.
    Bytes ref{OK_NAMETEXT};
    ref.insert(ref.end(), 98, 'N');
    ref.push_back(0);
    for (int i = 0; i < 3; ++i) {
        ldv_kxrpn(ref.data());
        own_kxrpn();
        EXPECT_NE(top_kxrpn()->ptr, ref.data());
    }
    ldv_kxrpn(ref.data());
    EXPECT_VOK_ERROR(own_kxrpn(), 110);
    pop_kxrpn();
    // Freeing the middle copy and then its neighbours merges the free space again.
    ValueRecord* middle = rpn_at(1);
    swap_kxrpn();
    pop_kxrpn();
    (void)middle;
    pop_kxrpn();
    pop_kxrpn();
    Bytes big{OK_NAMETEXT};
    big.insert(big.end(), 250, 'B');
    big.push_back(0);
    ldv_kxrpn(big.data());
    own_kxrpn();  // 252 bytes fit only in the merged area
    pop_kxrpn();
    EXPECT_EQ(rpn_records_live(), 0);
}
