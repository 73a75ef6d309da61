// A VEDLL library for the tests of the host methods: each function exercises a few of them.
#include <cstdint>
#include <cstring>

#include "vok/vedll.h"

using vok::ext::VedllHost;
using vok::ext::VedllModule;

extern "C" {
// Nothing here resets these counters, so they add up over repeated loads and calls.
int vedll_test_inits = 0;
int vedll_test_finishes = 0;
int vedll_test_native_calls = 0;
std::uintptr_t vedll_test_native_first = 0;

// Reached through KXCALLAPI: records its first word.
std::uintptr_t vedll_test_native(std::uintptr_t a, std::uintptr_t, std::uintptr_t, std::uintptr_t, std::uintptr_t) {
    ++vedll_test_native_calls;
    vedll_test_native_first = a;
    return 7;
}
}

namespace {

// A name's position is the number that find returns and call switches on, so both must change
// together: "TWICE" is at 5 and runs case 5.
const char* const kNames[] = {"ECHO", "COUNT", "FLAGS", "ELEMS", "BIG", "TWICE", "NONE", "SETREF", "FAIL", "NATIVE", "DATE", "HALF"};

void init(VedllModule*) { ++vedll_test_inits; }
void finish(VedllModule*) { ++vedll_test_finishes; }

std::int32_t find(VedllModule*, const char* name) {
    for (std::int32_t i = 0; i < static_cast<std::int32_t>(sizeof kNames / sizeof kNames[0]); ++i)
        if (std::strcmp(kNames[i], name) == 0) return i;
    // The match is case-sensitive, so "echo" also ends here.
    return -1;
}

void call(VedllModule* self, std::int32_t number) {
    VedllHost* h = self->host;
    const auto& m = *h->methods;
    switch (number) {
    case 0: m.return_text_len(h, m.param_text(h, 1, 0), m.param_text_len(h, 1, 0)); break;
    case 1: m.return_int(h, static_cast<std::int32_t>(m.param_flags(h, 0))); break;
    case 2: m.return_int(h, static_cast<std::int32_t>(m.param_flags(h, m.param_int(h, 1, 0)))); break;
    case 3: m.return_int(h, static_cast<std::int32_t>(m.param_elem_flags(h, 1, 0))); break;
    case 4: m.return_long(h, m.param_int(h, 1, 0)); break;
    // Sets two results of different types in one call, the text after the int.
    case 5:
        m.return_int(h, 1);
        m.return_text(h, "last");
        break;
    case 6: break;
    case 7: m.store_int(h, 42, 1, 0); break;
    case 8: m.raise_error(h, "boom"); break;
    // The cast drops the signature; the caller must supply the five words itself.
    case 9: m.return_funcptr(h, reinterpret_cast<void (*)()>(&vedll_test_native)); break;
    case 10: m.return_date(h, m.param_date(h, 1, 0)); break;
    // The double travels as two 32-bit words in memory order. On a little-endian machine, 3 gives
    // 1.5, so w[0] is 0 and w[1] is 0x3FF80000.
    case 11: {
        const double v = m.param_double(h, 1, 0) / 2;
        std::uint32_t w[2];
        std::memcpy(w, &v, 8);
        m.return_double(h, w[0], w[1]);
        break;
    }
    default: m.return_false(h); break;
    }
}

const vok::ext::VedllModuleMethods kMethods = {init, finish, find, call};

}  // namespace

extern "C" {
// The host pointer must be filled in before call runs, since call dereferences it unchecked.
VedllModule Vedll = {&kMethods, nullptr, nullptr};
}
