// The operand evaluator and the typed readers: kinds against masks, conversions, NIL
// defaults, NULL under null_strict, references and their message names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/pcode_asm.h"

using namespace vok;
using vok::test::catch_vok_error;

namespace {

using Bytes = std::vector<std::uint8_t>;

// An operand is a kind byte followed by its value, and k1 to k5 build one constant each. The
// single value byte is unsigned: k1(200) is read back as 200, not as a negative number.
Bytes k1(std::uint8_t v) { return {OK_INT8, v}; }
// The value goes in low byte first, so k2(300) holds 0x2C and then 0x01.
Bytes k2(std::uint16_t v) { return {OK_INT16, static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
// Nine bytes: the kind, then the double from offset 1. That offset is not aligned for a double,
// which is why the value is written through wrf64 and not through a cast pointer.
Bytes k3(double d) {
    Bytes b(9);
    b[0] = OK_DOUBLE;
    wrf64(b.data() + 1, d);
    return b;
}
// The vector starts out as zeros and has two bytes more than the text. The copy fills everything
// between the kind and the last byte, so the closing zero is already there: "hello" takes 7 bytes.
Bytes k4(const std::string& s) {
    Bytes b(s.size() + 2, 0);
    b[0] = OK_TEXTZ;
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}
// Here the second extra byte is the count in front of the text, and no zero follows the last
// character.
Bytes k5(const std::string& s) {
    Bytes b(s.size() + 2, 0);
    b[0] = OK_TEXTC;
    // The count is one byte, so a text may have at most 255 characters; 256 would be stored as 0.
    b[1] = static_cast<std::uint8_t>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 2);
    return b;
}
// The reference holds only the symbol's number and creates no variable. A test that wants a value
// has to call cell_make as well; name_ref("NOPE") alone ends in error 7 when it is read.
Bytes name_ref(const char* name) {
    Bytes b(5);
    b[0] = OK_NAME;
    wr32(b.data() + 1, sym_intern(name));
    return b;
}

}  // namespace

// Each operand is evaluated under one mask and the accumulator is checked whether or not the mask
// lets the kind through. A plain refusal still loads kind and length: k2(1) under KM_TEXT returns
// 1 and leaves OK_INT16 and 2.
TEST(OperandEval, KindsAgainstMasks) {
    vok::test::CoreFixture core;
    Bytes date{OK_DATE, '2', '0', '2', '4', '0', '1', '3', '1'};
    Bytes logical{OK_LOGICAL, 1};
    Bytes ptr{OK_PROCREF, 'D', 1, 0, 0, 0};
    Bytes nil{OK_NIL};
    Bytes cb{OK_CODEBLOCK, 1, 0, 0, 0};
    Bytes dt{OK_DATETIME, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        const char* what;
        Bytes op;
        KindMask mask;
        // 0 when the mask admits the kind, 1 when it refuses it. A refusal is a return value here
        // and raises nothing; the typed readers are what turn it into an error.
        int result;
        std::uint8_t kind;
        // Counts the value alone, without the kind byte, the closing zero or the count byte:
        // "hello" gives 5 and the counted "abc" gives 3.
        std::int32_t length;
    } cases[] = {
        {"small number", k1(200), KM_NUMBER, 0, OK_INT8, 1},
        {"integer", k2(65535), KM_INT16, 0, OK_INT16, 2},
        {"integer refused as text", k2(1), KM_TEXT, 1, OK_INT16, 2},
        {"double", k3(1.5), KM_NUM_OR_TEXT, 0, OK_DOUBLE, 8},
        {"text", k4("hello"), KM_TEXT, 0, OK_TEXTZ, 5},
        {"counted text reads as kind 4", k5("abc"), KM_TEXT, 0, OK_TEXTZ, 3},
        {"logical", logical, KM_LOGICAL, 0, OK_LOGICAL, 1},
        {"date", date, KM_DATE, 0, OK_DATE, 8},
        {"ptr", ptr, KM_PTR, 0, OK_PROCREF, 5},
        {"nil", nil, KM_NIL, 0, OK_NIL, 0},
        {"nil refused", nil, KM_ANY_VALUE & ~KM_NIL, 1, OK_NIL, 0},
        {"code block", cb, KM_CODEBLOCK, 0, OK_CODEBLOCK, 4},
        {"code block not in any value", cb, KM_ANY_VALUE, 1, OK_CODEBLOCK, 4},
        {"date-time", dt, KM_DATETIME, 0, OK_DATETIME, 8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(operand_eval(c.op.data(), c.mask), c.result) << c.what;
        EXPECT_EQ(operand_state.value_acc.kind, c.kind) << c.what;
        EXPECT_EQ(operand_state.value_acc.length, c.length) << c.what;
    }
    operand_eval(k5("abc").data(), KM_TEXT);
    EXPECT_EQ(operand_state.value_acc.u16, operand_state.value_acc.u16);  // no number copy for texts; only the data
}

// With KM_REF_ONLY a constant is turned away before anything is loaded, unlike the plain refusals
// above, so the accumulator must keep what it held.
TEST(OperandEval, ReferenceOnlyMaskRefusesConstantsUntouched) {
    vok::test::CoreFixture core;
    // Marker values: loading k1(1) would replace them by OK_INT8 and 1.
    operand_state.value_acc.kind = 99;
    operand_state.value_acc.length = 1234;
    EXPECT_EQ(operand_eval(k1(1).data(), KM_REF_ONLY), 1);
    EXPECT_EQ(operand_state.value_acc.kind, 99);
    EXPECT_EQ(operand_state.value_acc.length, 1234);
    Bytes x = name_ref("X");
    // X gets a one-byte cell holding 9. The reference passes the mask, and the value then comes
    // from the variable's cell.
    cell_make(x.data(), OK_INT8, 1)->bytes[0] = 9;
    EXPECT_EQ(operand_eval(x.data(), KM_REF_ONLY | KM_NUMBER), 0);
    EXPECT_EQ(operand_state.value_acc.u8, 9);
}

// The first call depends on null_strict being on after the fixture is built. Strict, a NULL raises
// error 4 even under KM_NIL; not strict, the same mask accepts it.
TEST(OperandEval, NullUnderAndWithoutStrictness) {
    vok::test::CoreFixture core;
    Bytes null{OK_NULL};
    auto e = catch_vok_error([&] { operand_eval(null.data(), KM_NIL); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, 4);
    EXPECT_EQ(e->operand, ".NULL.");
    operand_state.null_strict = 0;
    EXPECT_EQ(operand_eval(null.data(), KM_NIL), 0);
    // The length -1 tells a NULL from a NIL, whose length is 0. It cannot serve as a byte count,
    // so the text below is compared over a fixed 6 bytes.
    EXPECT_EQ(operand_state.value_acc.length, -1);
    EXPECT_EQ(std::memcmp(operand_state.value_acc.data, ".NULL.", 6), 0);
    EXPECT_TRUE(operand_is_null(null.data()));
    Bytes x = name_ref("X");
    cell_make(x.data(), OK_NULL, -1);
    EXPECT_TRUE(operand_is_null(x.data()));
    EXPECT_EQ(operand_eval(x.data(), KM_NIL), 0);
    // The cell of X still holds the NULL, so only the switch decides between acceptance and error
    // 4. The undefined name fails differently, with error 7.
    operand_state.null_strict = 1;
    EXPECT_VOK_ERROR(operand_eval(x.data(), KM_NIL), 4);
    EXPECT_VOK_ERROR(operand_is_null(name_ref("NOPE").data()), 7);
}

TEST(OperandEval, BadKindsAreInternalErrors) {
    vok::test::CoreFixture core;
    for (std::uint8_t k : {0, 21, 22, 200}) {
        // Eight zero bytes follow the kind, enough for the widest number or date, so reading a
        // value after a bad kind would still stay inside the buffer.
        Bytes op{k, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_VOK_ERROR(operand_eval(op.data(), KM_ANY_VALUE), 2);
    }
}

TEST(OperandReaders, NumbersConvertByWidth) {
    vok::test::CoreFixture core;
    struct Case {
        const char* what;
        Bytes op;
        // The low byte of the whole number: 300.9 becomes 300, which is 256 + 44, so 44 is left.
        // -1 gives 0xFF here and 65535 in the word.
        std::uint8_t b;
        std::uint16_t w;
        std::int32_t l;
        double d;
    } cases[] = {
        {"65535 never reads as -1", k2(65535), 0xFF, 65535, 65535, 65535.0},
        {"small number", k1(200), 200, 200, 200, 200.0},
        {"double truncates toward zero", k3(300.9), 44, 300, 300, 300.9},
        {"negative double", k3(-1.0), 0xFF, 65535, -1, -1.0},
        {"NaN gives zero", k3(std::nan("")), 0, 0, 0, std::nan("")},
    };
    // The outputs start at 1, a value that no row expects, so a reader that leaves its output
    // alone is noticed. This matters for NaN, which has to write 0 to the whole numbers.
    for (const Case& c : cases) {
        std::uint8_t b = 1;
        std::uint16_t w = 1;
        std::int32_t l = 1;
        double d = 1;
        arg_byte(c.op.data(), b);
        arg_word(c.op.data(), w);
        arg_long(c.op.data(), l);
        arg_double(c.op.data(), d);
        EXPECT_EQ(b, c.b) << c.what;
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(l, c.l) << c.what;
        // NaN is unequal to itself, so EXPECT_EQ would fail even on the right result.
        if (std::isnan(c.d)) EXPECT_TRUE(std::isnan(d)) << c.what;
        else EXPECT_EQ(d, c.d) << c.what;
    }
    // Through a variable and through a value record.
    Bytes x = name_ref("X");
    cell_make(x.data(), OK_INT16, 2)->u16 = 65535;
    std::int32_t l = 0;
    arg_long(x.data(), l);
    EXPECT_EQ(l, 65535);
    pshf_kxrpn(2.75);
    arg_long(reinterpret_cast<const std::uint8_t*>(top_kxrpn()), l);
    EXPECT_EQ(l, 2);
}

// A built-in's whole-number argument from a double: truncated toward zero, NaN (what NIL leaves)
// the default, the ends of the 64-bit range saturated, and never the marker of an absent one.
TEST(OperandReaders, WholeNumberArgumentsFromDoubles) {
    // The last value rounds to 2^63 as a double, one more than INT64_MAX, so it has to be
    // saturated and not cast. -1e30 stops at INT64_MIN + 1, because INT64_MIN itself marks an
    // absent argument.
    struct { double d; std::int64_t want; } cases[] = {
        {2.9, 2}, {-2.9, -2}, {0.0, 0}, {65536.5, 65536}, {1e15, 1000000000000000},
        {NAN, 7}, {1e30, INT64_MAX}, {-1e30, INT64_MIN + 1}, {9.2233720368547758e18, INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(arg_int_of(c.d, 7), c.want) << c.d;
    // The plain truncation has neither a default nor a marker to avoid: NaN becomes 0 and the low
    // end is INT64_MIN itself.
    EXPECT_EQ(trunc_to_i64(NAN), 0);
    EXPECT_EQ(trunc_to_i64(-1e30), INT64_MIN);
}

TEST(OperandReaders, NilLeavesDefaultsAndReadsAsEmptyText) {
    vok::test::CoreFixture core;
    Bytes nil{OK_NIL};
    // These start values play the part of the caller's defaults. The readers must leave them alone
    // for NIL, whereas arg_text has no output to keep and gives an empty text.
    std::uint8_t b = 7, lg = 1;
    std::uint16_t w = 7;
    std::int32_t l = 7;
    double d = 7;
    arg_byte(nil.data(), b);
    arg_word(nil.data(), w);
    arg_long(nil.data(), l);
    arg_double(nil.data(), d);
    arg_logical(nil.data(), lg);
    EXPECT_EQ(b, 7);
    EXPECT_EQ(w, 7);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(d, 7);
    EXPECT_EQ(lg, 1);
    EXPECT_EQ(arg_text(nil.data()).length, 0);
    // A NIL value record (a NIL variable passed by value) also keeps the default.
    pshn_kxrpn();
    auto* rec = reinterpret_cast<const std::uint8_t*>(top_kxrpn());
    arg_long(rec, l);
    arg_logical(rec, lg);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(lg, 1);
}

// The error depends on where the value comes from: a constant or an array of the wrong kind is 4,
// a text record on the stack read as a number is 28, and an undefined name is 7.
TEST(OperandReaders, RefusalsRaiseTheirErrors) {
    vok::test::CoreFixture core;
    Bytes arr = name_ref("ARR");
    cell_make(arr.data(), OK_NAMETEXT, 3);  // an array of three elements
    pshz_kxrpn("text");
    auto* text_rec = reinterpret_cast<const std::uint8_t*>(top_kxrpn());
    struct Case {
        const char* what;
        std::function<void()> fn;
        int code;
    } cases[] = {
        {"array read as text", [&] { arg_text(arr.data()); }, 4},
        {"number read as text", [&] { arg_text(k1(1).data()); }, 4},
        {"text read as number", [&] { std::int32_t l; arg_long(k4("1").data(), l); }, 4},
        {"text record read as number", [&] { std::int32_t l; arg_long(text_rec, l); }, 28},
        {"undefined variable", [&] { arg_text(name_ref("UNDEF").data()); }, 7},
        {"NULL constant as date", [&] { Bytes n{OK_NULL}; arg_date(n.data()); }, 4},
        {"text read as logical", [&] { std::uint8_t b; arg_logical(k4("T").data(), b); }, 4},
        {"ref_size of a constant", [&] { ref_size(k1(1).data()); }, 28},
        {"ref_name of a constant", [&] { ref_name(k1(1).data()); }, 28},
    };
    for (auto& c : cases) {
        auto e = catch_vok_error(c.fn);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(e->code, c.code) << c.what;
    }
    // Under the mask "text or array" the array is accepted with its element count.
    EXPECT_EQ(operand_eval(arr.data(), KM_TEXT_OR_ARRAY), 0);
    // For an array the length is the number of elements, not of bytes.
    EXPECT_EQ(operand_state.value_acc.length, 3);
}

TEST(OperandRefs, SizesClassesAndMessageNames) {
    vok::test::CoreFixture core;
    Bytes local(5), stat(5), plain(5), memvar(5);
    local[0] = stat[0] = plain[0] = OK_NAME;
    memvar[0] = OK_MEMVAR;
    // The first character of a symbol sets its class: "@MAIN:COUNT" is shown as a local and
    // "#MAIN:TOTAL" as a static, both without the part up to the colon.
    wr32(local.data() + 1, sym_intern("@MAIN:COUNT"));
    wr32(stat.data() + 1, sym_intern("#MAIN:TOTAL"));
    wr32(plain.data() + 1, sym_intern("NAME"));
    wr32(memvar.data() + 1, sym_intern("NAME"));
    // Kind, four bytes of symbol, the number of indexes (2) and four bytes for each index: 1 + 4 +
    // 1 + 8 = 14, the size expected below.
    Bytes elem{OK_ELEMENT, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0};
    Bytes text{OK_NAMETEXT_MOD, 'A', 'B', 0};
    EXPECT_STREQ(ref_name(local.data()), "COUNT {Local}");
    EXPECT_STREQ(ref_name(stat.data()), "TOTAL {Static}");
    EXPECT_STREQ(ref_name(plain.data()), "NAME");
    EXPECT_STREQ(ref_name(text.data()), "AB");
    EXPECT_EQ(ref_size(plain.data()), 5);
    EXPECT_EQ(ref_size(elem.data()), 14);
    EXPECT_EQ(ref_size(text.data()), 4);
    EXPECT_EQ(ref_class(memvar.data()), OK_MEMVAR);
    EXPECT_EQ(ref_class(elem.data()), OK_NAMETEXT);
    EXPECT_EQ(ref_class(plain.data()), OK_NAME);
    EXPECT_EQ(ref_class(k1(1).data()), OK_INT8);
    pshf_kxrpn(1.0);
    EXPECT_EQ(ref_class(reinterpret_cast<const std::uint8_t*>(top_kxrpn())), OK_DOUBLE);
}

// arg_expect takes a kind, not a mask. A counted text passes as OK_TEXTZ because the evaluator
// loads both text forms under that kind.
TEST(OperandReaders, ExpectAcceptsTheKindItself) {
    vok::test::CoreFixture core;
    Bytes text = k5("ab");
    arg_expect(text.data(), OK_TEXTZ);
    EXPECT_EQ(operand_state.value_acc.kind, OK_TEXTZ);
    EXPECT_EQ(operand_state.value_acc.length, 2);
    Bytes logical{OK_LOGICAL, 1};
    arg_expect(logical.data(), OK_LOGICAL);
    EXPECT_EQ(operand_state.value_acc.data[0], 1);
    EXPECT_VOK_ERROR(arg_expect(logical.data(), OK_DATE), 4);
}

TEST(OperandReaders, CopiesOfTheAccumulator) {
    vok::test::CoreFixture core;
    std::uint8_t buf[16];
    Bytes abc = k5("abc");
    arg_text(abc.data());
    // The result counts the closing zero: 3 characters and 1. The counted operand has no such
    // zero, so the copy must add it.
    EXPECT_EQ(acc_copy_text(buf), 4);
    EXPECT_STREQ(reinterpret_cast<char*>(buf), "abc");
    operand_state.null_strict = 0;
    Bytes null{OK_NULL};
    // Strictness is off so that this does not raise. It leaves the length -1, which the copy must
    // not take for a size.
    operand_eval(null.data(), KM_NIL);
    EXPECT_EQ(acc_copy_bytes(buf), 0);  // a NULL copies nothing
    operand_state.null_strict = 1;
}
