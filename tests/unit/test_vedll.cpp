// VEDLL libraries through a test library of our own: loading once per name, the host
// methods, a call bound to a freed library, the table's limit, and KXCALLAPI.
#include "runtime/lib/vedll.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/bytes_le.h"
#include "platform/shlib.h"
#include "runtime/core/arrays.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "support/error_trap.h"
#include "support/lib_calls.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

// Each test starts with the link table open and its own handle on the test library. Counters in
// that library can then be read directly, independently of the handles vedll_load gives out. Tests
// compare a counter with an earlier reading, not with zero.
class VedllTest : public ::testing::Test {
protected:
    test::CoreFixture core;
    test::LibCalls lc;
    test::ErrorTrap trap;
    void* own = nullptr;  // our own handle on the library, for its counters

    void SetUp() override {
        link_open();
        own = shlib_open(VOK_TEST_VEDLL);
        ASSERT_NE(own, nullptr);
    }
    void TearDown() override {
        // Teardown runs in the reverse order of SetUp: loaded libraries go first, and the link
        // table closes last.
        vedll_release_all();
        shlib_close(own);
        link_close();
    }
    // The symbol must be an int exported by the library, because its address is dereferenced
    // directly.
    int counter(const char* name) { return *static_cast<int*>(shlib_symbol(own, name)); }
    // The library must be loaded before this lookup. A miss is reported with the method's name but
    // does not stop the test.
    Callee bound(const char* name) {
        const std::int32_t code = link_hooks.vedll.find(name);
        EXPECT_NE(code, -1) << name;
        return bound_code(code);
    }
    // Takes a code without looking it up, so a test can keep one from before a library was freed
    // and call through it afterwards.
    static Callee bound_code(std::int32_t code) {
        return Callee{nullptr, -1, link_hooks.vedll.call, static_cast<std::uint32_t>(code)};
    }
};

TEST_F(VedllTest, LoadsOncePerNameAndFreesByHandle) {
    const int inits = counter("vedll_test_inits");
    const std::uint32_t h = vedll_load(VOK_TEST_VEDLL);
    EXPECT_NE(h, 0u);
    EXPECT_LT(h, 1000u);
    EXPECT_EQ(vedll_load(VOK_TEST_VEDLL), h);
    EXPECT_EQ(counter("vedll_test_inits"), inits + 1);
    EXPECT_EQ(vedll_load("no_such_library.dll"), 0u);
    EXPECT_EQ(lc.call_plain(rtn_LOADVEDLL, {lc.text(VOK_TEST_VEDLL)}).num, h);
    // One free is enough although the library was loaded three times, so loads are not counted.
    // The second free of the same handle fails with error 4, as does a handle that was never given
    // out.
    EXPECT_FALSE(lc.call_plain(rtn_FREEVEDLL, {lc.num(h)}).log);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_FREEVEDLL, {lc.num(h)}), 4);
    EXPECT_VOK_ERROR(lc.call_plain(rtn_FREEVEDLL, {lc.num(12345)}), 4);
}

TEST_F(VedllTest, HostMethods) {
    ASSERT_NE(vedll_load(VOK_TEST_VEDLL), 0u);
    EXPECT_EQ(lc.call(bound("ECHO"), {lc.text("hello")}).text, "hello");
    EXPECT_EQ(lc.call(bound("COUNT"), {lc.num(1), lc.text("a"), lc.logical(true)}).num, 3);
    EXPECT_EQ(lc.call(bound("FLAGS"), {lc.num(2), lc.text("a")}).num, 1);
    EXPECT_EQ(lc.call(bound("FLAGS"), {lc.num(1)}).num, 2);
    // 16777217 is 2^24 + 1, the first whole number a single-precision float cannot hold. Passing
    // through one would return 16777216.
    EXPECT_EQ(lc.call(bound("BIG"), {lc.num(16777217)}).num, 16777217);
    EXPECT_EQ(lc.call(bound("TWICE"), {}).text, "last");
    auto none = lc.call(bound("NONE"), {});
    EXPECT_EQ(none.type, VT_LOG);
    EXPECT_FALSE(none.log);
    EXPECT_EQ(lc.call(bound("DATE"), {lc.date("20250314")}).text, "20250314");
    EXPECT_EQ(lc.call(bound("HALF"), {lc.num(5)}).num, 2.5);
    lc.set_num("R", 1);
    // R is passed by name, not by value, so the method can store into the variable.
    lc.call(bound("SETREF"), {lc.name("R")});
    std::uint8_t ref[5] = {OK_NAME};
    // The operand is a kind byte followed by the symbol number in four little-endian bytes.
    wr32(ref + 1, sym_intern("R"));
    operand_eval(ref, KM_ANY_VALUE);
    // The result may be held as a 16-bit integer or as a double, so the kind decides which member
    // is read.
    EXPECT_EQ(operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl, 42);
    // Arrays: the element count, and an argument number outside the call.
    std::uint8_t arr[5] = {OK_NAME};
    wr32(arr + 1, sym_intern("ARR"));
    arr_dim1(arr, 3);
    // Dimensioning with 3 gives four elements, one more than the number passed.
    EXPECT_EQ(lc.call(bound("ELEMS"), {reinterpret_cast<VWord>(arr)}).num, 4);
    EXPECT_VOK_ERROR(lc.call(bound("ECHO"), {}), 4);
    EXPECT_VOK_ERROR(lc.call(bound("ECHO"), {lc.num(1)}), 4);
    EXPECT_VOK_ERROR(lc.call(bound("FAIL"), {}), 221);
    EXPECT_EQ(link_hooks.vedll.find("NOSUCH"), -1);
}

TEST_F(VedllTest, CallBoundToAFreedLibraryFails) {
    const std::uint32_t h = vedll_load(VOK_TEST_VEDLL);
    // The code has to be found while the library is still loaded, since the test needs a binding
    // older than the free.
    const std::int32_t code = link_hooks.vedll.find("ECHO");
    ASSERT_TRUE(vedll_free(h));
    auto e = test::catch_vok_error([&] { lc.call(bound_code(code), {lc.text("x")}); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "VEDLL unloaded");
    // Another library in the same entry does not revive the old binding.
    ASSERT_NE(vedll_load(std::string(VOK_TEST_VEDLL)), 0u);
    // This reuses the old code without a new lookup. Loading the same path again does not make it
    // valid.
    e = test::catch_vok_error([&] { lc.call(bound_code(code), {lc.text("x")}); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->operand, "VEDLL unloaded");
}

TEST_F(VedllTest, TableHoldsFortyNine) {
    const std::string path = VOK_TEST_VEDLL;
    const std::string dir = path.substr(0, path.rfind('/'));
    const std::string file = path.substr(path.rfind('/') + 1);
    std::string prefix = dir + "/";
    for (int i = 0; i < 49; ++i) {
        ASSERT_NE(vedll_load(prefix + file), 0u) << i;
        // Every "./" makes a new name for the same file: dir/lib, dir/./lib, dir/././lib. One
        // library can therefore fill 49 entries.
        prefix += "./";
    }
    // The prefix now holds 49 "./" parts, a name not loaded yet, so it needs a fiftieth entry. A
    // full table raises an error, whereas a missing library just returns 0.
    auto e = test::catch_vok_error([&] { vedll_load(prefix + file); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 2);
    EXPECT_EQ(e->operand, "TOO MANY VEDLL");
}

TEST_F(VedllTest, KxcallapiCallsRegisteredFunctionsOnly) {
    ASSERT_NE(vedll_load(VOK_TEST_VEDLL), 0u);
    auto ptr = lc.call(bound("NATIVE"), {});
    ASSERT_EQ(ptr.type, VT_PTR);
    // The procedure reference as an operand of its own.
    lc.call(bound("NATIVE"), {});
    const ProcRef native = make_ref('D', callable_index(reinterpret_cast<Routine>(shlib_symbol(own, "vedll_test_native"))));
    pshp_kxrpn(reinterpret_cast<const std::uint8_t*>(&native));
    // fn points at the pushed entry, so the entry must stay on the stack until the call is over.
    const VWord fn = reinterpret_cast<VWord>(top_kxrpn());
    const int calls = counter("vedll_test_native_calls");
    EXPECT_FALSE(lc.call(rtn_KXCALLAPI, {fn, 1234}, 2).log);
    EXPECT_EQ(counter("vedll_test_native_calls"), calls + 1);
    EXPECT_EQ(*static_cast<std::uintptr_t*>(shlib_symbol(own, "vedll_test_native_first")), 1234u);
    pop_kxrpn();
    // An index with no registered function behind it must give error 4 instead of a jump to some
    // address.
    const ProcRef unknown = make_ref('D', 0xFFFFFF);
    pshp_kxrpn(reinterpret_cast<const std::uint8_t*>(&unknown));
    const VWord bad = reinterpret_cast<VWord>(top_kxrpn());
    EXPECT_VOK_ERROR(lc.call(rtn_KXCALLAPI, {bad, 1}, 2), 4);
    pop_kxrpn();
    EXPECT_VOK_ERROR(lc.call(rtn_KXCALLAPI, {lc.num(5)}), 4);
}

}  // namespace
}  // namespace vok
