// Expressions per second through the runtime's front end: compiling texts of the sizes that
// index keys, filters and macros have, and compiling, binding and running them.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/arena.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rt_host.h"
#include "runtime/core/varstore.h"
#include "format/vm_types.h"

using namespace vok;

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The texts use literals only, no variables, so their results do not depend on what the store
// holds. Taking them by i % n_texts gives each of the five 8,000 of the 40,000 rounds.
const char* const kTexts[] = {
    "1 + 2 * 3 - 4 / 2",
    "UPPER(SUBSTR('customer name', 1, 8)) + 'X'",
    "IIF(3 > 2 .AND. 'ab' $ 'cabd', LEN('abc') * 2, 0)",
    "SWITCH(1 > 2 ? 'a', 2 > 3 ? 'b', # REPLICATE('-', 10))",
    "(((1 + 2) * (3 + 4)) ^ 2) % 7",
};

}  // namespace

int main() {
    fmbuf_create(16000000);
    vars_init(10000);
    rpn_init();
    vstack_reset();
    fase_reset();
    linfo_reset();
    operand_state.null_strict = 1;
    newvar_set(OK_LOGICAL, 1, 0);

    // One buffer serves every compilation, each overwriting the unit before it; this first loop
    // never runs what it compiles.
    std::uint8_t unit[kMacroUnitSize];
    const int rounds = 40000;
    const int n_texts = sizeof kTexts / sizeof kTexts[0];

    auto t0 = std::chrono::steady_clock::now();
    std::uint64_t bytes = 0;
    for (int i = 0; i < rounds; ++i) {
        const char* t = kTexts[i % n_texts];
        // The sum is printed, so the results of the calls are used and a change in the size of the
        // generated units shows up beside the speed.
        bytes += rt_compile_text(t, static_cast<std::uint32_t>(std::strlen(t)), unit, sizeof unit, false);
    }
    double s = seconds_since(t0);
    std::printf("compile:          %8.0f expressions/s (%llu unit bytes)\n", rounds / s,
                static_cast<unsigned long long>(bytes));

    t0 = std::chrono::steady_clock::now();
    int failed = 0;
    for (int i = 0; i < rounds; ++i) {
        const char* t = kTexts[i % n_texts];
        // A nonzero return is a failure, and then nothing is popped. A success leaves its value on
        // the stack, where 40,000 of them would pile up without the pop.
        if (rt_eval_text(t, static_cast<std::uint32_t>(std::strlen(t)))) ++failed;
        else pop_kxrpn();
    }
    s = seconds_since(t0);
    std::printf("compile+run:      %8.0f expressions/s (%d failed)\n", rounds / s, failed);
    return failed ? 1 : 0;
}
