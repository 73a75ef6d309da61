// Every function of the function dictionary called as a program may call it: with no
// argument, with one argument of each kind, and with more arguments than it takes. Each
// call is compiled and run as a macro is, so the arguments reach the routine as compiled
// code passes them. Whatever the call, it gives a value or the system's error (a compile
// error, a run-time error), never a crash.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "frontend/funcdict.h"
#include "platform/text.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/macro.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "support/error_trap.h"
#include "support/module_writer.h"
#include "support/pcode_asm.h"

namespace vok {
namespace {

namespace fs = std::filesystem;

// The arguments each function is called with (the variables are set before every call).
const char* const kArguments[] = {
    "",                        // none
    "NIL",
    "7",
    "-2.5",
    "\"text\"",
    "\"\"",
    ".T.",
    "CTOD(\"03/04/05\")",
    "{|x| x}",
    "aList",                   // an array
    "@nVar",                   // by reference
    "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16",   // too many
    "\"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\", \"k\", \"l\"",
};

// Functions whose every call is beyond a test in one process: none so far. A row named here
// would say why.
bool left_out(const char*) { return false; }

struct Outcome {
    bool value = false;   // the call left its one result
    int error = 0;        // or the run-time error it raised
    bool no_compile = false;
};

class BuiltinCalls : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::make_temp_dir("builtin_calls");
        previous_ = fs::current_path();
        // Functions that make files and directories make them here.
        fs::current_path(dir_);
    }
    void TearDown() override {
        fs::current_path(previous_);
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Compiles and runs one call on a core of its own, so that an error raised half-way
    // through a routine leaves nothing behind for the next call.
    static Outcome call(const std::string& text) {
        test::CoreFixture core;
        cb_reset();
        macro_reset();
        set_state_reset_initial();
        set_state_startup();
        Outcome out;
        auto e = test::catch_vok_error([&] {
            bool failed = false;
            const std::string setup = "aList := {1, \"two\", .T.}";
            eval_kxmac(setup.data(), static_cast<std::uint32_t>(setup.size()), &failed);
            pop_kxrpn();
            const std::string var = "nVar := 3";
            eval_kxmac(var.data(), static_cast<std::uint32_t>(var.size()), &failed);
            pop_kxrpn();
            const int before = rpn_depth();
            eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
            if (failed) {
                out.no_compile = true;
                return;
            }
            out.value = rpn_depth() == before + 1;
        });
        if (e) out.error = e->code;
        return out;
    }

    std::string dir_;
    fs::path previous_;
};

TEST_F(BuiltinCalls, EveryFunctionGivesAValueOrAnError) {
    int calls = 0, values = 0;
    for (int i = 0; i < kBuiltinFuncCount; ++i) {
        const FuncDictEntry& f = kBuiltinFuncs[i];
        const char* name = f.source ? f.source : f.routine;
        if (left_out(name)) continue;
        for (const char* args : kArguments) {
            const std::string text = std::string(name) + "(" + args + ")";
            SCOPED_TRACE(text);
            const Outcome o = call(text);
            ++calls;
            // A run that compiled and raised no error leaves exactly its one result.
            if (!o.no_compile && o.error == 0) {
                EXPECT_TRUE(o.value) << text << " left no result";
                ++values;
            }
        }
    }
    // The calls reach the routines: many of them run to a value (the rest are refused
    // arguments and functions still to come).
    EXPECT_GT(values, calls / 10);
}

}  // namespace
}  // namespace vok
