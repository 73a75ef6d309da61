// Procedure calls through the interpreter: a loaded module whose MAIN calls F(i) in a loop
// (s := s + F(i)), where F takes its one parameter by value and returns n * 2, as compiled
// code does it. Every call opens and closes a level, binds the parameter and frees it.
// Run with no other variables and with a few hundred PUBLIC variables defined first: the
// cost of a call must not grow with them. Reports calls per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/fase.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
// Benchmarks link the runtime only: the test-side module writer is compiled in here.
#include "support/module_writer.cpp"

using namespace vok;

namespace {

constexpr int kCalls = 1000000;

void var(test::TestProc& p, const char* name) {
    p.op(OP_LDV);
    emit_operand_ref(p.builder(), OK_NAME, name, std::strlen(name));
}

void dbl(test::TestProc& p, double v) {
    std::uint8_t d[8];
    wrf64(d, v);
    p.op(OP_LDF);
    emit_operand_ref(p.builder(), OK_DOUBLE, d, 8);
}

// MAIN: i := 0; s := 0; DO: s := s + F(i); i := i + 1; WHILE i < kCalls.
// RETURN s. F(n): PARAMETERS n; RETURN n * 2.
bool write_module(const std::string& path) {
    test::TestModule m;
    test::TestProc& f = m.proc("F", "bench.prg");
    f.push_operand(OK_NAME, "N", 1).push(1).call("CMD_PARAM").drop(2);
    var(f, "N");
    f.op(OP_LDI).imm32(2).op(OP_MUL).op(OP_TOSTK).call("KLR_RETURN").drop(1).op(OP_POPSTK).imm8(1);
    m.end_proc();

    test::TestProc& p = m.proc("MAIN", "bench.prg");
    var(p, "I");
    p.op(OP_LDI).imm32(0).op(OP_ASSGNR);
    var(p, "S");
    p.op(OP_LDI).imm32(0).op(OP_ASSGNR);
    const std::uint32_t top = p.code_length();
    var(p, "S");
    var(p, "S");
    var(p, "I");
    p.op(OP_TOSTK).push(1).call("F").drop(2).op(OP_POPSTK).imm8(1).op(OP_ADD).op(OP_ASSGNR);
    var(p, "I");
    var(p, "I");
    p.op(OP_LDI).imm32(1).op(OP_ADD).op(OP_ASSGNR);
    var(p, "I");
    dbl(p, kCalls);
    p.op(OP_CMP);
    p.op(OP_JLT).imm32(static_cast<std::uint32_t>(static_cast<std::int32_t>(top) -
                                                  static_cast<std::int32_t>(p.code_length() + 4)));
    var(p, "S");
    p.op(OP_TOSTK).call("KLR_RETURN").drop(1).op(OP_POPSTK).imm8(1);
    m.end_proc();
    return m.write(path);
}

// MAIN's result, taken off the value stack.
double result() {
    if (rpn_depth() < 1) return -1;
    const ValueRecord* r = top_kxrpn();
    const double v = r->type != VT_NUM ? -1 : r->subtype == kNumDouble ? r->v.dbl : r->v.i16;
    pop_kxrpn();
    return v;
}

}  // namespace

int main() {
    fmbuf_create(kArenaDefaultSize);
    vars_init(10000);   // before the module: loading binds its names in the store
    rpn_init();
    set_state_startup();
    link_open();
    run_state.run_mode = 'R';
    proc_table_size(0);
    link_hooks_install(loader_hooks());
    const std::string dir = test::make_temp_dir("bench_calls");
    const std::string path = dir + "/bench.vok";
    int code = -1;
    const char* text = nullptr;
    if (dir.empty() || !write_module(path) || mod_load(path.c_str(), &code, &text, nullptr)) {
        std::printf("the benchmark module did not load (%d)\n", code);
        return 1;
    }
    proc_table_finish();
    const double expected = double(kCalls) * (kCalls - 1);   // the sum of 2i for i < kCalls

    for (int publics : {0, 400}) {
        fase_reset();
        run_state.cur_proc_name = "BENCH";
        open_fase("BENCH", nullptr);
        for (int i = 0; i < publics; ++i) {
            const std::string name = "PUB" + std::to_string(i);
            std::uint8_t ref[5] = {OK_NAME, 0, 0, 0, 0};
            wr32(ref + 1, sym_intern(name.c_str()));
            cell_make(ref, OK_LOGICAL, 1);
            var_set_level(ref, 1);
        }
        const VWord none[1] = {0};
        auto t0 = std::chrono::steady_clock::now();
        phs_call(phs_find("MAIN"), none);
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const double sum = result();
        if (sum != expected) std::printf("the calls summed to %.0f, not %.0f\n", sum, expected);
        close_fase();
        pop_kxrpn();
        std::printf("procedure calls, %3d public variables %9d calls  %8.3f s  %8.2f M calls/s\n", publics,
                    kCalls, secs, kCalls / secs / 1e6);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
