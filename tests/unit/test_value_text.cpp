// Display texts, number texts, type letters and text macros, including the macro that
// names itself.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/routines.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"
#include "support/lib_calls.h"

using namespace vok;
using vok::test::LibCalls;

namespace {

// Tests here change settings and hooks that outlive a single call, so the fixture restores the
// decimals override and the expression hook and empties the value stack after each test.
class ValueText : public ::testing::Test {
protected:
    vok::test::ErrorTrap trap;
    LibCalls lc;

    std::string shown(VWord w, int mode = kTextDisplay) {
        // The start value is no valid length: if value_to_text left it alone, building the string
        // from -2 would throw instead of passing unnoticed.
        std::int32_t n = -2;
        const char* p = value_to_text(LibCalls::op(w), &n, mode);
        return std::string(p, n);
    }
    // Expands the macros of a text pushed on the value stack and returns the result.
    std::string expand(const std::string& t) {
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::int32_t>(t.size()));
        // The depth is taken after the push, so the check below demands that the routine replaces
        // the text on top, with nothing added or lost.
        int depth = rpn_depth();
        call_routine(rtn_KLR_EXPNDSTRMC, {});
        EXPECT_EQ(rpn_depth(), depth);
        ValueRecord* r = top_kxrpn();
        // An empty result is built without touching the pointer.
        std::string s = r->length > 0 ? std::string(reinterpret_cast<const char*>(r->ptr), r->length) : "";
        pop_kxrpn();
        return s;
    }
    void TearDown() override {
        // -1 means no override, so SET_DECIMALS decides again.
        decimals_set_override(-1);
        value_text_set_expr_type_hook(nullptr);
        while (rpn_depth() > 0) pop_kxrpn();
    }
};

}  // namespace

TEST_F(ValueText, NumbersUnderSetDecimals) {
    // The part before the point is padded to ten characters, sign included: -2.5 gets eight
    // blanks, then "-2.50". A longer number such as 12345678901.5 is shown whole. Halves round
    // away from zero (2.5 gives 3), a value that rounds to zero loses its minus, and with 0
    // decimals there is no point.
    struct Case { VWord v; int decimals; const char* text; } cases[] = {
        {lc.i16(5), 2, "         5.00"},   {lc.i16(5), 0, "         5"},
        {lc.num(5), 2, "         5.00"},   {lc.num(3.14159), 2, "         3.14"},
        {lc.num(0.05), 2, "         0.05"}, {lc.num(-2.5), 2, "        -2.50"},
        {lc.num(0.4), 0, "         0"},    {lc.num(-0.001), 2, "         0.00"},
        {lc.num(2.5), 0, "         3"},    {lc.num(12345678901.5), 1, "12345678901.5"},
        {lc.i16(65535), 3, "     65535.000"},
    };
    for (const auto& c : cases) {
        set_state.b[SET_DECIMALS] = static_cast<std::uint8_t>(c.decimals);
        EXPECT_EQ(shown(c.v), c.text) << c.text;
    }
    set_state.b[SET_DECIMALS] = 2;
    set_state.b[SET_FIXED] = 1;  // kept and reported only: the text does not change
    EXPECT_EQ(shown(lc.num(1.5)), "         1.50");
    set_state.set_point = ',';
    EXPECT_EQ(shown(lc.num(1.5)), "         1,50");
    set_state.set_point = '.';
    decimals_set_override(4);  // a picture being applied decides the decimals
    EXPECT_EQ(shown(lc.num(1.5)), "         1.5000");
    decimals_set_override(-1);
    std::string big = shown(lc.num(-1e300));
    // 1e300 has 301 digits before the point; the sign adds 1 and ".00" adds 3. At this width there
    // is no padding.
    EXPECT_EQ(big.size(), 1u + 301u + 3u);
    set_state.b[SET_DECIMALS] = 38;
    // The longest case: 309 digits, the point and 38 decimals make 348 characters.
    EXPECT_EQ(shown(lc.num(1.7976931348623157e308)).size(), 309u + 1u + 38u);
}

TEST_F(ValueText, EveryKindOfValue) {
    EXPECT_EQ(shown(lc.logical(true)), ".T.");
    EXPECT_EQ(shown(lc.logical(false)), ".F.");
    EXPECT_EQ(shown(lc.text("abc")), "abc");
    // In this mode a text gives nothing, while a number is still formatted as usual.
    EXPECT_EQ(shown(lc.text("abc"), kTextNonChar), "");
    EXPECT_EQ(shown(lc.num(1), kTextNonChar), "         1.00");
    EXPECT_EQ(shown(lc.nil()), "<NIL>");
    EXPECT_EQ(shown(lc.null()), ".NULL.");
    EXPECT_EQ(shown(lc.codeblock(1)), "");
    EXPECT_EQ(shown(lc.date("20010315")), "15-03-01");  // BRITISH with "-" after start-up
    // ANSI puts the year first, and with set_mark at 0 the dots come from the format instead of
    // the "-" used before.
    set_state.b[SET_DATE] = DATE_ANSI;
    set_state.set_mark = 0;
    EXPECT_EQ(shown(lc.date("20010315")), "01.03.15");
    std::uint8_t ptr[6] = {OK_PROCREF, 'I', 1, 0, 0, 0};
    EXPECT_EQ(shown(reinterpret_cast<VWord>(ptr)), "<PTR>");
}

TEST_F(ValueText, SmallNumberTexts) {
    char buf[32];
    // Despite the name, values above 65535 and negative ones are converted as well.
    struct Case { long long v; const char* text; } cases[] = {
        {0, "0"}, {7, "7"}, {99999, "99999"}, {100000, "100000"}, {-12, "-12"},
    };
    // Both arguments are evaluated before the string reads buf, so the digits are already there.
    for (const auto& c : cases) EXPECT_EQ(std::string(buf, u16_to_text(c.v, buf)), c.text);
    int n = int_to_text(-45);
    EXPECT_EQ(n, 3);
    // The returned length of 3 leaves out the point that follows the digits in the shared buffer,
    // hence n + 1.
    EXPECT_EQ(std::string(shared_text_buffer(), n + 1), "-45.");
    char out[kValueTextMax];
    std::int32_t len = 0;
    // The return value is the position of the point, the full length comes back through len, and
    // there is no padding as in value_to_text.
    EXPECT_EQ(double_text(-0.5, 1, '.', out, &len), 2);  // "-0.5": the point after two characters
    EXPECT_EQ(std::string(out, len), "-0.5");
    // Infinity has no digits, so stars fill ten places before the point and the two decimals.
    EXPECT_EQ(double_text(1.0 / 0.0, 2, '.', out, &len), 10);
    EXPECT_EQ(std::string(out, len), "**********.**");
}

TEST_F(ValueText, TypeLetters) {
    lc.set_text("TXT", "abc");
    lc.set_num("NUM", 4);
    // 'U' covers a name without a variable as well as code blocks, NIL and NULL.
    struct Case { VWord v; char letter; } cases[] = {
        {lc.name("TXT"), 'C'},    {lc.name("NUM"), 'N'},   {lc.name("NOSUCH"), 'U'},
        {lc.codeblock(2), 'U'},   {lc.nil(), 'U'},         {lc.null(), 'U'},
        {lc.date("20240101"), 'D'}, {lc.logical(true), 'L'}, {lc.i16(3), 'N'},
        {lc.datetime(1, 1), 'T'}, {lc.text("x"), 'C'},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_type_letter(LibCalls::op(c.v)), c.letter);
        // The routine must give the same letter as the direct call.
        EXPECT_EQ(lc.call_plain(rtn_uTYPE, {c.v}).text, std::string(1, c.letter));
    }
}

TEST_F(ValueText, TypeOfTextAndVtype) {
    lc.set_text("TXT", "abc");
    // A name that starts with a digit, for the VTYPE check below: VTYPE accepts it, although
    // macro_plain_name refuses such names.
    lc.set_text("1ABC", "x");
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("txt")}).text, "C");
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("M->TXT")}).text, "C");
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("nosuch")}).text, "U");
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("1+")}).text, "UE");  // no compiler behind it: UE
    // The hook answers 0 for a text it cannot type, and the routine turns that into "UE".
    value_text_set_expr_type_hook([](const std::uint8_t* t, std::int32_t n) -> char {
        return std::string(reinterpret_cast<const char*>(t), n) == "1+2" ? 'N' : 0;
    });
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("1+2")}).text, "N");
    EXPECT_EQ(lc.call_plain(rtn_uTYPE_, {lc.text("1+")}).text, "UE");
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text(" 1abc")}).text, "C");  // the blank is dropped
    // Blanks inside the name are dropped too, and case is folded, so this reads TXT.
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text("t x t")}).text, "C");
    // The hook is still set and would answer 'N' here, so the "U" shows that VTYPE looks up names
    // and does not evaluate expressions.
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text("1+2")}).text, "U");
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text("")}).text, "U");
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text(std::string(300, 'A'))}).text, "U");
}

TEST_F(ValueText, Asc) {
    EXPECT_EQ(lc.call_plain(rtn_ASC, {lc.text("")}).num, 0);
    // Only the first byte counts, and it is read as unsigned: 0xC8 is 200, not -56.
    EXPECT_EQ(lc.call_plain(rtn_ASC, {lc.text("\xC8z")}).num, 200);
    EXPECT_EQ(lc.call_plain(rtn_ASC, {lc.text("A")}).num, 65);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_ASC, {lc.num(1)}), 4);
}

TEST_F(ValueText, TextMacros) {
    lc.set_text("X", "XYZ");
    lc.set_num("N", 12);
    lc.set_text("P", "&Q");
    lc.set_text("Q", "deep");
    lc.set_text("E", "");
    // A point directly after the name ends it and is swallowed, so "&X.END" gives "XYZEND" and
    // "&X.." keeps one point. Inserted text is scanned again: P gives "&Q", which gives "deep".
    // Numeric and undefined names stay as written, their point included.
    struct Case { const char* in; const char* out; } cases[] = {
        {"a &X.END b", "a XYZEND b"}, {"&x", "XYZ"},         {"&N", "&N"},
        {"&UNDEF.", "&UNDEF."},       {"& X", "& X"},        {"&&X", "&XYZ"},
        {"&P!", "deep!"},             {"[&E]", "[]"},        {"no macro", "no macro"},
        {"&X&X", "XYZXYZ"},           {"&", "&"},            {"&X..", "XYZ."},
        {"&1X", "&1X"},
    };
    for (const auto& c : cases) EXPECT_EQ(expand(c.in), c.out) << c.in;
}

TEST_F(ValueText, SelfNamingMacroIsStopped) {
    // Since inserted text is scanned again, this macro would expand without end; error 120 ends
    // it.
    lc.set_text("A", "&A");
    EXPECT_VOK_ERROR(expand("&A"), 120);
    while (rpn_depth() > 0) pop_kxrpn();
    // Here each expansion leaves two macros for one, so the amount of work grows as well as the
    // depth.
    lc.set_text("B", "&B&B");
    EXPECT_VOK_ERROR(expand("&B"), 120);
    while (rpn_depth() > 0) pop_kxrpn();
    // The cycle runs through two names, so comparing a macro only with its own text would not find
    // it.
    lc.set_text("C", "&D");
    lc.set_text("D", "x&C");
    EXPECT_VOK_ERROR(expand("&C"), 120);
    while (rpn_depth() > 0) pop_kxrpn();
    // A number on top of the stack is the wrong type for the routine and raises error 4.
    ldi_kxrpn(5);
    EXPECT_VOK_ERROR(call_routine(rtn_KLR_EXPNDSTRMC, {}), 4);
}

TEST_F(ValueText, MacroPlainName) {
    lc.set_text("V", "abc");
    // Kind 0 marks a text that must be refused. The prefixes "M->" and "m." select OK_MEMVAR and
    // are left out of the name; other aliases fail. "&V" is expanded first, so the name is ABC,
    // the text held by V.
    struct Case { const char* text; int kind; const char* name; } cases[] = {
        {"abc", OK_NAME, "ABC"},     {" a b ", OK_NAME, "AB"},   {"M->abc", OK_MEMVAR, "ABC"},
        {"m.x_1", OK_MEMVAR, "X_1"}, {"_q", OK_NAME, "_Q"},      {"9x", 0, nullptr},
        {"A->B", 0, nullptr},        {"a.b", 0, nullptr},        {"", 0, nullptr},
        {"a+b", 0, nullptr},         {"M->", 0, nullptr},        {"&V", OK_NAME, "ABC"},
    };
    for (const auto& c : cases) {
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(c.text), static_cast<std::int32_t>(std::strlen(c.text)));
        // The reference is a kind byte followed by the four bytes of the symbol handle.
        std::uint8_t ref[5] = {};
        // True means failure, and only on success is ref looked at.
        bool failed = macro_plain_name(ref);
        EXPECT_EQ(failed, c.kind == 0) << c.text;
        if (!failed) {
            EXPECT_EQ(ref[0], c.kind) << c.text;
            EXPECT_STREQ(sym_name(rd32(ref + 1)), c.name) << c.text;
        }
        pop_kxrpn();
    }
}

namespace {

const char kMemoText[] = "memo body";

// A work area with one memo field MEMOF and one numeric field NUMF, as the database layer
// would answer through the variable store's field seam.
bool fake_field(const char* name, int) {
    // LATEF is answered like MEMOF, but no test uses the name before its macro is expanded.
    if (std::strcmp(name, "MEMOF") == 0 || std::strcmp(name, "LATEF") == 0) {
        operand_state.value_acc.kind = OK_TEXTZ;
        operand_state.value_acc.data = reinterpret_cast<const std::uint8_t*>(kMemoText);
        operand_state.value_acc.length = static_cast<std::int32_t>(std::strlen(kMemoText));
        // A field has no variable cell behind it.
        operand_state.value_acc.cell = nullptr;
        return true;
    }
    if (std::strcmp(name, "NUMF") == 0) {
        // Static, because value_acc keeps the pointer after this function returns.
        static const std::uint8_t num[8] = {};
        operand_state.value_acc.kind = OK_DOUBLE;
        operand_state.value_acc.data = num;
        operand_state.value_acc.dbl = 0;
        operand_state.value_acc.length = 8;
        operand_state.value_acc.cell = nullptr;
        return true;
    }
    return false;
}

bool fake_memo(const std::uint8_t* ref) {
    const char* n = sym_name(rd32(ref + 1));
    return n && std::strcmp(n, "MEMOF") == 0;
}

}  // namespace

TEST_F(ValueText, FieldsGiveTheirLettersAndExpandAsMacros) {
    varstore_set_field_hook(fake_field);
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text("numf")}).text, "N");  // a field named first
    // The operand kind alone says text; only the memo hook can tell a memo field from other texts.
    EXPECT_EQ(value_type_letter(LibCalls::op(lc.name("MEMOF"))), 'C');  // no memo seam: a text
    value_text_set_memo_hook(fake_memo);
    EXPECT_EQ(value_type_letter(LibCalls::op(lc.name("MEMOF"))), 'M');
    EXPECT_EQ(value_type_letter(LibCalls::op(lc.name("NUMF"))), 'N');
    EXPECT_EQ(lc.call_plain(rtn_VTYPE, {lc.text("memof")}).text, "M");
    EXPECT_EQ(expand("[&MEMOF.]"), "[memo body]");
    // This lookup does not intern the name, so the expansion below really meets a name the symbol
    // table does not hold.
    EXPECT_EQ(sym_find_text("LATEF"), kNoSym);
    EXPECT_EQ(expand("&latef"), "memo body");  // a field no name of the program mentioned
    EXPECT_EQ(expand("&neverseen"), "&neverseen");
    EXPECT_EQ(expand("[&NUMF]"), "[&NUMF]");
    // TearDown does not clear these two hooks, so the test must do it or later tests would see the
    // fake fields.
    value_text_set_memo_hook(nullptr);
    varstore_set_field_hook(nullptr);
}

TEST_F(ValueText, ArrayVariablesShowAsArrays) {
    // An array of three elements: its cell has kind 14 and the element count as length.
    arr_dim1(LibCalls::op(lc.name("ARR")), 2);
    // The bound 2 gives three elements because counting starts at 0. Interning the name again
    // returns the same handle, and the null check covers a name without a slot.
    const VarCell* c = sym_slot(sym_intern("ARR")) ? &sym_slot(sym_intern("ARR"))->cell : nullptr;
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->kind, OK_NAMETEXT);
    ASSERT_EQ(c->length, 3);
    EXPECT_EQ(value_type_letter(LibCalls::op(lc.name("ARR"))), 'A');
    EXPECT_EQ(lc.call_plain(rtn_uTYPE, {lc.name("ARR")}).text, "A");
    EXPECT_EQ(shown(lc.name("ARR")), "<ARR>");
    // For an array, LEN counts elements rather than characters.
    EXPECT_EQ(lc.call_plain(rtn_LEN, {lc.name("ARR")}).num, 3);
    EXPECT_EQ(lc.call_plain(rtn_EMPTY, {lc.name("ARR")}).log, false);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_UPPER, {lc.name("ARR")}), 4);
}
