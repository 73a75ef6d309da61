// Operators of the expression machine: the integer-or-double rule at its boundaries, text
// and date arithmetic, the comparison rules and flags, increments and compound assignment,
// and the errors of mixed kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "format/opcodes.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/rpn_ops.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
#include "support/lib_calls.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

// A value to push: a 16-bit integer, a double, a text, a logical or a date.
struct V {
    // Selects the push routine in push() and tells which of the other two members holds the value:
    // n for 'i', 'd' and 'l', s for 'c' and 'D'.
    char t;            // 'i' 'd' 'c' 'l' 'D'
    double n = 0;
    std::string s;
    // The number travels as a double, which holds each 16-bit value exactly. push() casts it back
    // to 16 bits, so v must not exceed 65535.
    static V i(unsigned v) { return {'i', static_cast<double>(v), ""}; }
    static V d(double v) { return {'d', v, ""}; }
    static V c(std::string v) { return {'c', 0, std::move(v)}; }
    static V l(bool v) { return {'l', v ? 1.0 : 0.0, ""}; }
    // The push gets no length for a date, so the text must have all eight characters. The empty
    // date is written as eight blanks or eight zeros.
    static V D(std::string v) { return {'D', 0, std::move(v)}; }
};

// Puts one table value on the machine's stack through the push routine of its kind. Tests push the
// left operand first and the right one second, which leaves the right one on top.
void push(const V& v) {
    switch (v.t) {
        case 'i': pshi_kxrpn(static_cast<std::uint16_t>(v.n)); break;
        case 'd': pshf_kxrpn(v.n); break;
        case 'c': pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(v.s.data()), static_cast<std::int32_t>(v.s.size())); break;
        case 'l': pshl_kxrpn(v.n != 0); break;
        case 'D': pshd_kxrpn(reinterpret_cast<const std::uint8_t*>(v.s.data())); break;
    }
}

// Copies the bytes out by length, because the record's text is not taken to end in a NUL. With a
// length of zero or below the pointer is not read at all.
std::string text_of(const ValueRecord* r) {
    return r->length > 0 ? std::string(reinterpret_cast<const char*>(r->ptr), r->length) : std::string();
}

// The routines work on shared machine state, the value stack, the variable cells and the SET
// values, so the tests leave the stack empty or call rpn_init() before they push again.
struct RpnOps : ::testing::Test {
    test::LibCalls lc;
    test::ErrorTrap trap;
    // TextComparisonsUnderExact changes SET_EXACT. Without this reset the last row's setting would
    // carry over into later tests, which count on the initial one.
    void TearDown() override { set_state_reset_initial(); }

    // Runs a binary operator on two pushed values; the result stays on the stack.
    ValueRecord* binop(Routine op, const V& a, const V& b) {
        // The depth of 1 checked below holds only if the stack was empty on entry, so a caller
        // must pop the result before its next binop(). The returned record is the stack's own top
        // entry and is to be read before that pop.
        push(a);
        push(b);
        op(nullptr);
        EXPECT_EQ(rpn_depth(), 1);
        return top_kxrpn();
    }
    // A comparison leaves no value: both operands are popped and the answer stays in
    // compare_flags. The flags are returned at once because the next comparison overwrites them.
    std::uint8_t cmp(Routine op, const V& a, const V& b) {
        push(a);
        push(b);
        op(nullptr);
        EXPECT_EQ(rpn_depth(), 0);
        return rpn_state.compare_flags;
    }
    // A variable reference operand for the name.
    const std::uint8_t* ref(const char* name) { return test::LibCalls::op(lc.name(name)); }
    // The lookup in the first line is needed for its side effect as well, since it leaves the cell
    // found in operand_state. Tests call this again after an operator instead of keeping an older
    // pointer, as the operator may have changed the cell's kind.
    VarCell* cell(const char* name) {
        EXPECT_TRUE(cell_find(ref(name)));
        return operand_state.value_acc.cell;
    }
};

// Pins when two integers give an integer. In these rows a sum stays one while both operands are at
// most 32767, so 32767 + 1 does and 32768 + 1 does not. A difference needs the left side larger, a
// product must fit 16 bits (255 * 256 = 65280 does, 256 * 256 = 65536 does not), and a quotient
// must come out whole. Powers and remainders are doubles even for integer operands.
TEST_F(RpnOps, IntegerOrDouble) {
    struct { Routine op; V a, b; bool is_int; double v; } cases[] = {
        {rtn_ADD_KXRPN, V::i(200), V::i(100), true, 300},
        {rtn_ADD_KXRPN, V::i(32767), V::i(32767), true, 65534},
        {rtn_ADD_KXRPN, V::i(32767), V::i(1), true, 32768},
        {rtn_ADD_KXRPN, V::i(32768), V::i(1), false, 32769},
        {rtn_ADD_KXRPN, V::i(40000), V::i(30000), false, 70000},
        {rtn_ADD_KXRPN, V::i(1), V::d(1), false, 2},
        {rtn_SUB_KXRPN, V::i(5), V::i(5), false, 0},        // equal integers: a double 0
        {rtn_SUB_KXRPN, V::i(6), V::i(5), true, 1},
        {rtn_SUB_KXRPN, V::i(3), V::i(5), false, -2},
        {rtn_MUL_KXRPN, V::i(255), V::i(255), true, 65025},
        {rtn_MUL_KXRPN, V::i(255), V::i(256), true, 65280},
        {rtn_MUL_KXRPN, V::i(256), V::i(256), false, 65536},
        {rtn_MUL_KXRPN, V::i(300), V::i(300), false, 90000},
        {rtn_MUL_KXRPN, V::i(65535), V::i(65535), false, 4294836225.0},   // no 32-bit overflow
        {rtn_MUL_KXRPN, V::i(2), V::d(1.5), false, 3},
        {rtn_DIV_KXRPN, V::i(8), V::i(2), true, 4},
        {rtn_DIV_KXRPN, V::i(7), V::i(2), false, 3.5},
        {rtn_DIV_KXRPN, V::i(0), V::i(5), true, 0},
        {rtn_DIV_KXRPN, V::d(9), V::i(3), false, 3},
        {rtn_EXP_KXRPN, V::i(2), V::i(10), false, 1024},
        {rtn_REM_KXRPN, V::i(7), V::i(3), false, 1},
        {rtn_REM_KXRPN, V::d(-7), V::i(3), false, -1},     // the dividend's sign
    };
    for (auto& c : cases) {
        ValueRecord* r = binop(c.op, c.a, c.b);
        EXPECT_EQ(r->type, VT_NUM);
        EXPECT_EQ(r->subtype == kNumInt, c.is_int) << c.a.n << " op " << c.b.n;
        // Only the member that matches the subtype is valid, so the subtype picks it. The integer
        // reads as unsigned, as the row with 65534 requires.
        EXPECT_EQ(r->subtype == kNumInt ? r->v.i16 : r->v.dbl, c.v) << c.a.n << " op " << c.b.n;
        pop_kxrpn();
    }
}

// An integer quotient has no way to express infinity or NaN, so a zero divisor must not reach the
// integer division. 1 / 0 gives infinity, while 0 / 0 and the remainder of 5 by 0 give NaN.
TEST_F(RpnOps, DivisionByZeroTakesTheDoublePath) {
    ValueRecord* r = binop(rtn_DIV_KXRPN, V::i(1), V::i(0));
    EXPECT_EQ(r->subtype, kNumDouble);
    EXPECT_TRUE(std::isinf(r->v.dbl));
    pop_kxrpn();
    r = binop(rtn_DIV_KXRPN, V::i(0), V::i(0));
    EXPECT_TRUE(std::isnan(r->v.dbl));
    pop_kxrpn();
    r = binop(rtn_REM_KXRPN, V::i(5), V::i(0));
    EXPECT_TRUE(std::isnan(r->v.dbl));
    pop_kxrpn();
}

// The remainder of whole numbers taken without fmod is fmod's own result, bit for bit: the
// dividend's sign, a zero signed as the dividend, and fmod itself beyond 2^53 and for fractions.
TEST(RpnRemainder, SameAsFmod) {
    // From 2^53 on, a double no longer holds each whole number, so the table has values on both
    // sides: big - 1 just below, big itself and big * 4 above.
    const double big = 9007199254740992.0;   // 2^53
    // The product 1999993 * 7919 is 15,837,944,567, a whole number too large for 32 bits but well
    // below 2^53. The last three pairs have a zero divisor, for which fmod returns NaN.
    const double cases[][2] = {
        {7, 3}, {-7, 3}, {7, -3}, {-7, -3}, {6, 3}, {-6, 3}, {0, 5}, {-0.0, 5}, {5, 1},
        {1999993 * 7919.0, 200003}, {big - 1, 7}, {-(big - 1), 7}, {big, 7}, {big * 4, 3},
        {7.5, 2}, {7, 2.5}, {-7.25, 0.5}, {1e300, 3}, {3, 1e300}, {5, 0}, {-5, 0}, {0, 0},
    };
    for (const auto& c : cases) {
        const double want = std::fmod(c[0], c[1]), got = rpn_fast::num_rem(c[0], c[1]);
        if (std::isnan(want)) {
            // A NaN equals nothing, itself included, and its bits may differ between two
            // computations, so only its being a NaN is checked.
            EXPECT_TRUE(std::isnan(got)) << c[0] << " % " << c[1];
        } else {
            // The bytes are compared because 0.0 == -0.0 holds: for -6 and 3 the result must be
            // -0.0, and an ordinary comparison would accept a plain 0.
            EXPECT_EQ(std::memcmp(&want, &got, sizeof want), 0) << c[0] << " % " << c[1] << ": " << got;
        }
    }
}

// One routine serves two kinds: a number changes sign and comes back as a double even when it was
// an integer, and a logical is inverted. A text is refused with error 28, whose operand names the
// kind and the operation.
TEST_F(RpnOps, Negation) {
    push(V::i(3));
    rtn_NEG_KXRPN(nullptr);
    EXPECT_EQ(top_kxrpn()->subtype, kNumDouble);
    EXPECT_EQ(top_kxrpn()->v.dbl, -3);
    pop_kxrpn();
    push(V::l(true));
    rtn_NEG_KXRPN(nullptr);
    EXPECT_EQ(top_kxrpn()->v.log, 0);
    pop_kxrpn();
    push(V::c("a"));
    auto e = test::catch_vok_error([] { rtn_NEG_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 28);
    EXPECT_EQ(e->operand, "<CHR> : 'NOT'");
}

TEST_F(RpnOps, Texts) {
    // The live temporary strings are counted before the first push, so that the check at the end
    // sees what these operators leave behind and not what was there before.
    const int wslots = wslot_live();
    struct { Routine op; const char* a; const char* b; const char* out; } cases[] = {
        {rtn_ADD_KXRPN, "ab", "cd", "abcd"},
        {rtn_ADD_KXRPN, "", "", ""},
        {rtn_ADD_KXRPN, "ab ", "", "ab "},
        {rtn_SUB_KXRPN, "ab  ", "cd", "abcd  "},   // the left blanks move to the end
        {rtn_SUB_KXRPN, "   ", "x", "x   "},
        {rtn_SUB_KXRPN, "ab", "cd ", "abcd "},
    };
    for (auto& c : cases) {
        ValueRecord* r = binop(c.op, V::c(c.a), V::c(c.b));
        EXPECT_EQ(r->type, VT_CHR);
        EXPECT_EQ(text_of(r), c.out) << c.a << "|" << c.b;
        pop_kxrpn();
    }
    // The count is taken after the last pop, because a result still on the stack may hold a
    // temporary string.
    EXPECT_EQ(wslot_live(), wslots) << "every temporary string was given back";
}

TEST_F(RpnOps, LongConcatenationsAndTheLimit) {
    // Doubling a text: each step appends in place or builds a new string; the bytes stay right.
    std::string expect = "0123456789";
    // The running result stays on the stack through the whole loop, and each step pushes a copy of
    // the same text and adds it. Step 0 makes 20 bytes and step 13 makes 163,840.
    push(V::c(expect));
    for (int i = 0; i < 14; ++i) {
        push(V::c(expect));
        rtn_ADD_KXRPN(nullptr);
        expect += expect;
        // An assertion and not an expectation: once the bytes are wrong, each later doubling would
        // fail too and print ever longer texts.
        ASSERT_EQ(text_of(top_kxrpn()), expect) << i;
    }
    // 163,840 bytes now; five more doublings reach the limit of 1,024,000.
    auto e = test::catch_vok_error([&] {
        // The sizes run 327,680, then 655,360, and the next sum would be 1,310,720, which is over
        // the limit. The error therefore leaves the loop before its last round.
        for (int i = 0; i < 4; ++i) {
            // A copy is taken first, so the text being pushed does not depend on the record it is
            // going to be added to.
            std::string t = text_of(top_kxrpn());
            push(V::c(t));
            rtn_ADD_KXRPN(nullptr);
        }
    });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 109);
}

// This operator turns both sides into text, whatever their kinds, where the plain addition reports
// a type conflict. The width of the number's text is left open: the test asks only that it starts
// with "n=" and has a 5 somewhere.
TEST_F(RpnOps, ConcatenationOfAnyValues) {
    ValueRecord* r = binop(rtn_UNV_KXRPN, V::c("n="), V::i(5));
    EXPECT_EQ(r->type, VT_CHR);
    EXPECT_EQ(text_of(r).substr(0, 2), "n=");
    EXPECT_NE(text_of(r).find('5'), std::string::npos);
    pop_kxrpn();
    r = binop(rtn_UNV_KXRPN, V::l(true), V::c("!"));
    EXPECT_EQ(text_of(r), ".T.!");
    pop_kxrpn();
}

// A date moves by whole days counted from day 1, which is 00010101. The empty date counts as day
// 0, so adding 3 gives 00010103, and adding 366 gives 00020101 because year 1 has 365 days. A NaN
// moves the date by nothing.
TEST_F(RpnOps, Dates) {
    struct { Routine op; V a, b; const char* date; } moves[] = {
        {rtn_ADD_KXRPN, V::D("20240228"), V::i(1), "20240229"},
        {rtn_ADD_KXRPN, V::D("21000228"), V::i(1), "21000229"},   // every fourth year leaps
        {rtn_ADD_KXRPN, V::D("19991231"), V::i(1), "20000101"},
        {rtn_ADD_KXRPN, V::D("20010101"), V::d(1.9), "20010102"},  // truncated toward zero
        {rtn_ADD_KXRPN, V::D("20010101"), V::d(-1.9), "20001231"},
        {rtn_SUB_KXRPN, V::D("20010301"), V::i(1), "20010228"},
        {rtn_SUB_KXRPN, V::D("00010101"), V::i(5), "00000000"},    // before day 1
        {rtn_ADD_KXRPN, V::D("99991231"), V::i(1), "        "},    // past 9999: empty
        {rtn_ADD_KXRPN, V::D("20010101"), V::d(1e300), "        "},
        {rtn_ADD_KXRPN, V::D("20010101"), V::d(NAN), "20010101"},
        {rtn_ADD_KXRPN, V::D("        "), V::i(3), "00010103"},    // the empty date is day 0
        {rtn_ADD_KXRPN, V::D("00000000"), V::i(366), "00020101"},
        {rtn_ADD_KXRPN, V::D("20001231"), V::i(1), "20010101"},    // out of a leap year
        {rtn_ADD_KXRPN, V::D("20000101"), V::i(3649), "20091228"},
        {rtn_SUB_KXRPN, V::D("20040301"), V::i(1), "20040229"},
    };
    for (auto& c : moves) {
        ValueRecord* r = binop(c.op, c.a, c.b);
        EXPECT_EQ(r->type, VT_DAT);
        // The eight date characters lie in the record itself and have no NUL behind them, so the
        // length is given explicitly.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(r->v.bytes), 8), c.date) << c.a.s;
        pop_kxrpn();
    }
    // The difference of two dates is a number of days and not a date: from 1 February to 1 March
    // 2001 it is 28. It is a double although it is whole.
    ValueRecord* r = binop(rtn_SUB_KXRPN, V::D("20010301"), V::D("20010201"));
    EXPECT_EQ(r->type, VT_NUM);
    EXPECT_EQ(r->subtype, kNumDouble);
    EXPECT_EQ(r->v.dbl, 28);
    pop_kxrpn();
}

// Error 8 carries both kinds and the operator's sign, with the left operand first. The containment
// test also reports "=" here, since its check for differing kinds comes out the same as that of
// the plain comparison.
TEST_F(RpnOps, MixedKindsAreTypeConflicts) {
    struct { Routine op; V a, b; const char* text; } cases[] = {
        {rtn_ADD_KXRPN, V::c("a"), V::i(1), "<CHR> + <NUM>"},
        {rtn_ADD_KXRPN, V::i(1), V::D("20010101"), "<NUM> + <DAT>"},
        {rtn_SUB_KXRPN, V::l(true), V::i(1), "<LOG> - <NUM>"},
        {rtn_MUL_KXRPN, V::c("a"), V::c("b"), "<CHR> * <CHR>"},
        {rtn_DIV_KXRPN, V::D("20010101"), V::i(1), "<DAT> / <NUM>"},
        {rtn_EXP_KXRPN, V::l(true), V::l(true), "<LOG> ^ <LOG>"},
        {rtn_REM_KXRPN, V::c("a"), V::i(1), "<CHR> % <NUM>"},
        {rtn_CMP_KXRPN, V::c("a"), V::i(1), "<CHR> = <NUM>"},
        {rtn_CMPDOL_KXRPN, V::c("a"), V::i(1), "<CHR> = <NUM>"},
    };
    for (auto& c : cases) {
        // A failed operator may leave its operands on the stack, so each round starts from a
        // cleared one.
        rpn_init();
        push(c.a);
        push(c.b);
        auto e = test::catch_vok_error([&] { c.op(nullptr); });
        ASSERT_TRUE(e) << c.text;
        EXPECT_EQ(e->code, 8);
        EXPECT_EQ(e->operand, c.text);
    }
    rpn_init();
    // Two numbers have the same kind, so this is no type conflict. The containment test then
    // refuses them as not being texts, with error 28 and its own '$' sign.
    push(V::i(5));
    push(V::i(6));
    auto e = test::catch_vok_error([] { rtn_CMPDOL_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 28);
    EXPECT_EQ(e->operand, "<} : '$'");
}

// The same array operand is named in two ways: the comparison goes by the cell's kind and prints
// "<}", while the addition prints the stack record's type, "<VAR>".
TEST_F(RpnOps, AnArrayComparedIsNamedByKind) {
    VarCell* a = cell_make(ref("ARRV"), OK_NAMETEXT, 0);   // an array cell (no elements)
    // With no elements behind the cell the pointer is set to null explicitly, so that nothing can
    // take leftover contents for an element table.
    a->array = nullptr;
    ldv_kxrpn(ref("ARRV"));
    push(V::i(1));
    auto e = test::catch_vok_error([] { rtn_CMP_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 8);
    EXPECT_EQ(e->operand, "<} = <NUM>");
    rpn_init();
    ldv_kxrpn(ref("ARRV"));
    push(V::i(1));
    e = test::catch_vok_error([] { rtn_ADD_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "<VAR> + <NUM>");
    // Gives the cell an empty kind again, so that no array without elements is left among the
    // variables after the test.
    cell_make(ref("ARRV"), OK_NIL, 0);
}

// A binary operator needs two entries and a unary one needs one. The depth has to be checked
// before an operand is read, or the routine would reach below the bottom of the stack. Error 104
// reports it for all three routines.
TEST_F(RpnOps, TooFewOperands) {
    push(V::i(1));
    EXPECT_VOK_ERROR(rtn_ADD_KXRPN(nullptr), 104);
    rpn_init();
    EXPECT_VOK_ERROR(rtn_NEG_KXRPN(nullptr), 104);
    EXPECT_VOK_ERROR(rtn_CMPZR_KXRPN(nullptr), 104);
}

// Greater has no flag of its own: it is the state in which neither equal nor less is set. A
// comparison must therefore clear both flags, or an old result would show through.
constexpr std::uint8_t EQ = kFlagEqual, LT = kFlagLess, GT = 0;

// With EXACT off only as many bytes as the right text has are compared, so "ABC" equals "AB", but
// "AB" is less than "ABC". With EXACT on the shorter text counts as padded with blanks. The
// containment test asks whether the left text occurs in the right one and answers equal or
// greater, never less, in these rows.
TEST_F(RpnOps, TextComparisonsUnderExact) {
    struct { bool exact; Routine op; const char* a; const char* b; std::uint8_t flags; } cases[] = {
        {false, rtn_CMP_KXRPN, "ABC", "AB", EQ},      // the right text's length decides
        {false, rtn_CMP_KXRPN, "AB", "ABC", LT},
        {false, rtn_CMP_KXRPN, "ABC", "", EQ},
        {false, rtn_CMP_KXRPN, "", "A", LT},
        {false, rtn_CMP_KXRPN, "ABD", "ABC", GT},
        {false, rtn_CMP_KXRPN, "AB", "AC", LT},
        {false, rtn_CMP_KXRPN, "B", "AB", GT},
        {false, rtn_CMP_KXRPN, "\x80", "z", GT},     // unsigned bytes
        {true, rtn_CMP_KXRPN, "AB ", "AB", EQ},
        {true, rtn_CMP_KXRPN, "AB", "AB   ", EQ},
        {true, rtn_CMP_KXRPN, "ABC", "AB", GT},
        {true, rtn_CMP_KXRPN, "AB", "ABC", LT},
        {true, rtn_CMP_KXRPN, "ABC", "", GT},
        {false, rtn_CMPID_KXRPN, "AB", "AB ", LT},   // == takes lengths as they are
        {false, rtn_CMPID_KXRPN, "AB", "AB", EQ},
        {false, rtn_CMPID_KXRPN, "ABC", "AB", GT},
        {false, rtn_CMPDOL_KXRPN, "b", "abc", EQ},
        {false, rtn_CMPDOL_KXRPN, "bc", "abc", EQ},
        {false, rtn_CMPDOL_KXRPN, "cd", "abc", GT},
        {false, rtn_CMPDOL_KXRPN, "abcd", "abc", GT},
        {false, rtn_CMPDOL_KXRPN, "", "abc", EQ},
    };
    for (auto& c : cases) {
        // Set anew for each row, since the table mixes both settings and the rows must not depend
        // on their order.
        set_state.b[SET_EXACT] = c.exact;
        EXPECT_EQ(cmp(c.op, V::c(c.a), V::c(c.b)), c.flags) << c.a << " vs " << c.b << " exact " << c.exact;
    }
}

// Read as signed 16-bit numbers, 65535 would be -1 and the first row would come out as less. A NaN
// is neither equal nor less, so no flag is set and it looks the same as greater.
TEST_F(RpnOps, OtherComparisons) {
    struct { V a, b; std::uint8_t flags; } cases[] = {
        {V::i(65535), V::i(1), GT},          // unsigned 16-bit
        {V::i(3), V::d(3.0), EQ},
        {V::d(-1), V::i(0), LT},
        {V::d(NAN), V::d(1), GT},
        {V::l(false), V::l(true), LT},
        {V::l(true), V::l(true), EQ},
        {V::D("        "), V::D("00000000"), EQ},   // the two empty dates
        {V::D("        "), V::D("19000101"), LT},
        {V::D("20010101"), V::D("20001231"), GT},
    };
    for (auto& c : cases) EXPECT_EQ(cmp(rtn_CMP_KXRPN, c.a, c.b), c.flags);
}

// The zero test compares a number with 0 and reports all three outcomes. The logical test reports
// equal for true and less for false, and each of the two refuses the other's kind with error 28.
TEST_F(RpnOps, TruthAndZeroTests) {
    struct { V v; std::uint8_t flags; } zr[] = {{V::i(0), EQ}, {V::d(0), EQ}, {V::d(-0.5), LT}, {V::i(7), GT}};
    for (auto& c : zr) {
        push(c.v);
        rtn_CMPZR_KXRPN(nullptr);
        EXPECT_EQ(rpn_state.compare_flags, c.flags);
        EXPECT_EQ(rpn_depth(), 0);
    }
    push(V::l(true));
    rtn_CMPT_KXRPN(nullptr);
    EXPECT_EQ(rpn_state.compare_flags, EQ);
    EXPECT_EQ(rpn_depth(), 0);
    push(V::l(false));
    rtn_CMPTX_KXRPN(nullptr);
    EXPECT_EQ(rpn_state.compare_flags, LT);
    EXPECT_EQ(rpn_depth(), 1);   // the test without popping
    pop_kxrpn();
    push(V::c("x"));
    auto e = test::catch_vok_error([] { rtn_CMPT_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 28);
    EXPECT_EQ(e->operand, "<CHR> : '? LOG'");
    rpn_init();
    push(V::l(true));
    e = test::catch_vok_error([] { rtn_CMPZR_KXRPN(nullptr); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->operand, "<LOG> : '? LOG'");
}

// ldv_kxrpn pushes a reference to the variable, and the operator fetches the value itself. A
// missing variable therefore shows up only in the operator, as error 7, and not when it is pushed.
TEST_F(RpnOps, VariablesAreComparedByTheirValues) {
    lc.set_text("CV1", "ABC");
    lc.set_num("NV1", 4);
    ldv_kxrpn(ref("CV1"));
    push(V::c("AB"));
    rtn_CMP_KXRPN(nullptr);
    // "ABC" equals "AB" only while EXACT is off, so this line relies on the initial SET state.
    EXPECT_EQ(rpn_state.compare_flags, EQ);
    ldv_kxrpn(ref("NV1"));
    push(V::i(4));
    rtn_ADD_KXRPN(nullptr);
    EXPECT_EQ(top_kxrpn()->v.dbl, 8);
    pop_kxrpn();
    ldv_kxrpn(ref("NOSUCHVAR"));
    push(V::i(4));
    EXPECT_VOK_ERROR(rtn_ADD_KXRPN(nullptr), 7);
}

// A step keeps the cell's kind while the result fits, and widens it otherwise. The top value of
// each integer kind is not used when counting up: 254 becomes 255 in 16 bits, and 65534 becomes
// 65535 as a double. Counting below 0 goes straight to a double, because the integer kinds are
// unsigned.
TEST_F(RpnOps, IncrementsAndDecrements) {
    struct { std::uint8_t kind; double start; Routine op; std::uint8_t after_kind; double after; } cases[] = {
        {OK_INT8, 10, rtn_PRINCR_KXRPN, OK_INT8, 11},
        {OK_INT8, 253, rtn_PRINCR_KXRPN, OK_INT8, 254},
        {OK_INT8, 254, rtn_PRINCR_KXRPN, OK_INT16, 255},
        {OK_INT8, 0, rtn_PRDECR_KXRPN, OK_DOUBLE, -1},
        {OK_INT16, 65533, rtn_PRINCR_KXRPN, OK_INT16, 65534},
        {OK_INT16, 65534, rtn_PRINCR_KXRPN, OK_DOUBLE, 65535},
        {OK_INT16, 65535, rtn_PSINCR_KXRPN, OK_DOUBLE, 65536},
        {OK_INT16, 0, rtn_PSDECR_KXRPN, OK_DOUBLE, -1},
        {OK_INT16, 5, rtn_PRDECR_KXRPN, OK_INT16, 4},
        {OK_DOUBLE, 1.5, rtn_PRINCR_KXRPN, OK_DOUBLE, 2.5},
        {OK_DOUBLE, 1.5, rtn_PRDECR_KXRPN, OK_DOUBLE, 0.5},
    };
    for (auto& c : cases) {
        const std::uint8_t* r = ref("STEPVAR");
        // The same variable is rebuilt for each row with the kind and size wanted, so what the
        // previous row left in it has no effect.
        VarCell* v = cell_make(r, c.kind, c.kind == OK_DOUBLE ? 8 : c.kind == OK_INT16 ? 2 : 1);
        if (c.kind == OK_INT8) v->bytes[0] = static_cast<std::uint8_t>(c.start);
        else if (c.kind == OK_INT16) v->u16 = static_cast<std::uint16_t>(c.start);
        else v->dbl = c.start;
        ldv_kxrpn(r);
        c.op(nullptr);
        EXPECT_EQ(rpn_depth(), 0);
        VarCell* a = cell("STEPVAR");
        EXPECT_EQ(a->kind, c.after_kind) << c.start;
        // The cell is read through the member of the kind it has now, which may not be the one it
        // started with.
        double got = a->kind == OK_INT8 ? a->bytes[0] : a->kind == OK_INT16 ? a->u16 : a->dbl;
        EXPECT_EQ(got, c.after) << c.start;
    }
}

// The forms ending in L keep a value on the stack. The post form must replace the variable
// reference by the old number before it steps the cell, as otherwise the reference would show
// 65536 instead of 65535.
TEST_F(RpnOps, PostIncrementLeavesTheOldValue) {
    const std::uint8_t* r = ref("PV");
    cell_make(r, OK_INT16, 2)->u16 = 65535;
    ldv_kxrpn(r);
    rtn_PSINCL_KXRPN(nullptr);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->type, VT_NUM);
    EXPECT_EQ(top_kxrpn()->subtype, kNumInt);
    EXPECT_EQ(top_kxrpn()->v.i16, 65535);
    pop_kxrpn();
    EXPECT_EQ(cell("PV")->kind, OK_DOUBLE);
    EXPECT_EQ(cell("PV")->dbl, 65536);
    // The pre form leaves the VAR: its value is the new one.
    ldv_kxrpn(r);
    rtn_PRINCL_KXRPN(nullptr);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->type, VT_VAR);
    pop_kxrpn();
    EXPECT_EQ(cell("PV")->dbl, 65537);
    // Dates move a day.
    std::memcpy(cell_data(cell_make(r, OK_DATE, 8)), "20240228", 8);
    ldv_kxrpn(r);
    rtn_PRINCR_KXRPN(nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell("PV")->bytes), 8), "20240229");
}

// The three causes have different codes: 107 when the operand is a plain value with nothing to
// store into, 7 when the variable does not exist, and 28 when its kind cannot be stepped.
TEST_F(RpnOps, IncrementErrors) {
    push(V::i(1));
    EXPECT_VOK_ERROR(rtn_PRINCR_KXRPN(nullptr), 107);   // not a VAR
    rpn_init();
    ldv_kxrpn(ref("UNDEFINEDSTEP"));
    EXPECT_VOK_ERROR(rtn_PRINCR_KXRPN(nullptr), 7);
    rpn_init();
    lc.set_text("TXTSTEP", "a");
    ldv_kxrpn(ref("TXTSTEP"));
    EXPECT_VOK_ERROR(rtn_PRINCR_KXRPN(nullptr), 28);
}

TEST_F(RpnOps, CompoundAssignment) {
    const int wslots = wslot_live();
    lc.set_text("CA", "ab");
    ldv_kxrpn(ref("CA"));
    push(V::c("cd"));
    rtn_CPADD_KXRPN(nullptr);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->type, VT_VAR);   // the VAR is the expression's value
    pop_kxrpn();
    VarCell* c = cell("CA");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell_data(c)), c->length), "abcd");

    // A long text grown by itself: x += x reads the variable it is changing.
    std::string longt(100, 'x');
    lc.set_text("CB", longt);
    // Both operands refer to one cell. The result must be built from the old 100 bytes before they
    // are overwritten or released, and it has 200 bytes.
    ldv_kxrpn(ref("CB"));
    ldv_kxrpn(ref("CB"));
    rtn_CPADD_KXRPN(nullptr);
    pop_kxrpn();
    c = cell("CB");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cell_data(c)), c->length), longt + longt);

    lc.set_num("CN", 10);
    // The rows form a chain on one variable, so their order matters: 10 - 3 = 7, 7 * 6 = 42, 42 /
    // 4 = 10.5, 10.5 ^ 2 = 110.25, 110.25 % 100 = 10.25, and 10.25 - 0.25 = 10.
    struct { Routine op; V v; double out; } nums[] = {
        {rtn_CPSUB_KXRPN, V::i(3), 7}, {rtn_CPMUL_KXRPN, V::i(6), 42}, {rtn_CPDIV_KXRPN, V::i(4), 10.5},
        {rtn_CPEXP_KXRPN, V::i(2), 110.25}, {rtn_CPREM_KXRPN, V::i(100), 10.25}, {rtn_CPADD_KXRPN, V::d(-0.25), 10},
    };
    for (auto& n : nums) {
        ldv_kxrpn(ref("CN"));
        push(n.v);
        n.op(nullptr);
        pop_kxrpn();
        c = cell("CN");
        // The cell's kind may change along the chain, so the member to read is chosen after each
        // step.
        double got = c->kind == OK_INT16 ? c->u16 : c->dbl;
        EXPECT_EQ(got, n.out);
    }
    // An integer result is stored as a 16-bit integer.
    cell_make(ref("CI"), OK_INT16, 2)->u16 = 2;
    ldv_kxrpn(ref("CI"));
    push(V::i(3));
    rtn_CPMUL_KXRPN(nullptr);
    pop_kxrpn();
    EXPECT_EQ(cell("CI")->kind, OK_INT16);
    EXPECT_EQ(cell("CI")->u16, 6);
    // Checked at the end, so it covers the text additions as well as the numeric steps: no
    // temporary string may outlive its assignment.
    EXPECT_EQ(wslot_live(), wslots);
}

// The target is examined as in an increment, with 107 for a plain value and 7 for a missing
// variable. A logical target does exist, so there the addition itself fails with the type conflict
// 8.
TEST_F(RpnOps, CompoundAssignmentErrors) {
    push(V::i(1));
    push(V::i(1));
    EXPECT_VOK_ERROR(rtn_CPADD_KXRPN(nullptr), 107);
    rpn_init();
    ldv_kxrpn(ref("NOCPVAR"));
    push(V::i(1));
    EXPECT_VOK_ERROR(rtn_CPADD_KXRPN(nullptr), 7);
    rpn_init();
    cell_make(ref("LOGCP"), OK_LOGICAL, 1)->bytes[0] = 1;
    ldv_kxrpn(ref("LOGCP"));
    push(V::i(1));
    EXPECT_VOK_ERROR(rtn_CPADD_KXRPN(nullptr), 8);
}

// Calls the text rules directly, without the stack. Lengths are passed separately, so a blank at
// the end counts unless the rule drops it. A kind without a type name of its own, such as
// OK_ELEMENT, yields "<}".
TEST(TextRules, Exported) {
    auto u = [](const char* s) { return reinterpret_cast<const std::uint8_t*>(s); };
    EXPECT_EQ(text_compare_set(u("ABC"), 3, u("AB"), 2, false), 0);
    EXPECT_EQ(text_compare_set(u("AB "), 3, u("AB"), 2, true), 0);
    EXPECT_EQ(text_compare_id(u("AB"), 2, u("AB "), 3), -1);
    EXPECT_TRUE(text_contained(u("a"), 1, u("xya"), 3));
    EXPECT_FALSE(text_contained(u("ab"), 2, u("xya"), 3));
    EXPECT_STREQ(kind_type_name(OK_INT8), "<NUM>");
    EXPECT_STREQ(kind_type_name(OK_TEXTC), "<CHR>");
    EXPECT_STREQ(kind_type_name(OK_ELEMENT), "<}");
}

// "==" orders texts by their unsigned bytes and then by length, whether the texts are short
// (compared byte by byte) or long (compared by memcmp): every length up to 20 with the first
// difference at every place, bytes above 127 included, against the same rule on std::string.
TEST(TextRules, IdenticalCompareAgreesWithUnsignedByteOrder) {
    // The characters become unsigned first, because a signed char would place \xE9 below 'M'. The
    // result is cut down to -1, 0 or 1, since compare() promises only a sign.
    auto reference = [](const std::string& a, const std::string& b) {
        const std::basic_string<unsigned char> x(a.begin(), a.end()), y(b.begin(), b.end());
        const int c = x.compare(y);
        return (c > 0) - (c < 0);
    };
    auto u = [](const std::string& t) { return reinterpret_cast<const std::uint8_t*>(t.data()); };
    for (int la = 0; la <= 20; ++la) {
        const std::string a(la, 'M');
        for (int lb = 0; lb <= 20; ++lb)
            for (int at = -1; at < std::min(la, lb); ++at)
                for (const char d : {'A', 'Z', '\xE9'}) {
                    // Both texts consist of 'M', so the changed byte alone decides: 'A' sorts
                    // below it, 'Z' and \xE9 above it. With at = -1 nothing is changed and the
                    // lengths decide.
                    std::string b(lb, 'M');
                    if (at >= 0) b[at] = d;
                    const int la32 = la, lb32 = lb;
                    EXPECT_EQ(text_compare_id(u(a), la32, u(b), lb32), reference(a, b)) << la << " " << lb << " " << at;
                }
    }
    // A negative length reads as none.
    EXPECT_EQ(text_compare_id(u("A"), -1, u(""), 0), 0);
}

// The interpreter's conditional jumps read the flags the comparisons leave.
TEST(RpnOpsInCode, JumpsFollowTheComparisons) {
    test::CoreFixture core;
    struct { unsigned a, b; std::uint8_t jump; bool taken; } cases[] = {
        {1, 1, OP_JEQ, true},  {1, 2, OP_JEQ, false}, {1, 2, OP_JNE, true},  {2, 2, OP_JNE, false},
        {1, 2, OP_JLT, true},  {2, 1, OP_JLT, false}, {2, 2, OP_JLT, false}, {2, 2, OP_JLE, true},
        {1, 2, OP_JLE, true},  {3, 2, OP_JLE, false}, {3, 2, OP_JGT, true},  {2, 2, OP_JGT, false},
        {2, 2, OP_JGE, true},  {1, 2, OP_JGE, false}, {65535, 1, OP_JGT, true},
    };
    for (auto& c : cases) {
        test::PcodeAsm a;
        a.op(OP_LDI).imm32(c.a);
        a.op(OP_LDI).imm32(c.b);
        a.op(OP_CMP);
        std::uint32_t to_true = a.jump(c.jump);
        a.op(OP_LDL).imm8(0);
        // Skips the instruction that pushes true. Without this jump the path not taken would push
        // both logicals, and the depth would be 2.
        std::uint32_t to_end = a.jump(OP_JMP);
        a.land(to_true);
        a.op(OP_LDL).imm8(1);
        a.land(to_end);
        a.op(OP_RET);
        run_unit(a.finish());
        ASSERT_EQ(rpn_depth(), 1);
        EXPECT_EQ(top_kxrpn()->v.log != 0, c.taken) << c.a << " vs " << c.b << " jump " << int(c.jump);
        pop_kxrpn();
    }
}

// N starts as an integer at 65530 and must become a double on its way to 65540 without the loop
// noticing. A counter that wrapped at 16 bits would never reach the limit, and the loop would not
// end.
TEST(RpnOpsInCode, CountingLoopCrossesTheIntegerLimit) {
    test::CoreFixture core;
    // n := 65530; DO WHILE n < 65540: n++; ENDDO; RETURN n
    test::PcodeAsm a;
    a.ld(OP_LDV, OK_NAME, "N");
    a.op(OP_LDI).imm32(65530);
    a.op(OP_ASSGNR);
    // The loop's start, kept for the backward jump. It lies behind the assignment, or N would be
    // set to 65530 again in each round.
    std::uint32_t top = a.pos();
    a.ld(OP_LDV, OK_NAME, "N");
    a.ld_double(65540);
    a.op(OP_CMP);
    std::uint32_t out = a.jump(OP_JGE);
    a.ld(OP_LDV, OK_NAME, "N");
    a.op(OP_PSINCR);
    std::uint32_t back = a.jump(OP_JMP);
    a.land(out);
    a.ld(OP_LDV, OK_NAME, "N");
    a.op(OP_LDI).imm32(1);
    // The addition replaces the variable reference by a number, so the result can be read straight
    // from the stack: N ends at 65540, and 65540 + 1 = 65541.
    a.op(OP_ADD);
    a.op(OP_RET);
    std::uint8_t* unit = a.finish();
    // Patch the backward jump: the displacement counts from behind the instruction.
    const std::int32_t disp = static_cast<std::int32_t>(top) - static_cast<std::int32_t>(back + 4);
    std::uint8_t* code = unit_code(unit);
    // land() serves jumps whose target comes later, but this target is already known, so its
    // displacement is written by hand. It is negative, because top lies before back. The copy
    // avoids an unaligned 32-bit store.
    std::memcpy(code + back, &disp, 4);
    kx_init_const(unit);   // the variable names become symbols
    run_unit(unit);
    ASSERT_EQ(rpn_depth(), 1);
    EXPECT_EQ(top_kxrpn()->subtype, kNumDouble);
    EXPECT_EQ(top_kxrpn()->v.dbl, 65541);
    pop_kxrpn();
}

}  // namespace
}  // namespace vok
