// The interpreter at its hot paths: a counting loop (FOR-like: add, compare, jump), variable
// loads and stores, and routine calls with argument words, each as a unit built in memory
// and run as the runtime runs procedures. Reports p-code instructions per second.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "format/opcodes.h"
#include "frontend/unit_builder.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/link_table.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"

using namespace vok;

namespace {

struct Unit {
    std::vector<std::uint8_t> buf = std::vector<std::uint8_t>(65536, 0);
    UnitBuilder b;
    Unit() {
        init_unit_builder(b, buf.data(), buf.size(), true);
        b.kind = UNIT_PCODE;
        std::uint8_t zero = 0;
        b.consts_byte = add_pool_bytes(b, &zero, 1);
    }
    Unit& op(std::uint8_t o) { emit_code_byte(b, o); return *this; }
    Unit& i8(std::uint8_t v) { emit_code_byte(b, v); return *this; }
    Unit& i32(std::uint32_t v) { emit_code_dword(b, v); return *this; }
    Unit& var(const char* name) {
        emit_code_byte(b, OP_LDV);
        emit_operand_ref(b, OK_NAME, name, std::strlen(name));
        return *this;
    }
    Unit& dbl(double v) {
        std::uint8_t d[8];
        wrf64(d, v);
        emit_code_byte(b, OP_LDF);
        emit_operand_ref(b, OK_DOUBLE, d, 8);
        return *this;
    }
    std::uint32_t pos() const { return b.code.length; }
    std::uint8_t* finish() {
        finish_unit(b);
        kx_init_const(buf.data());
        return buf.data();
    }
};

void nop_routine(const VWord*) {}

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void report(const char* what, double instructions, double secs) {
    std::printf("%-34s %12.0f instructions  %8.3f s  %7.1f M instructions/s\n", what, instructions, secs,
                instructions / secs / 1e6);
}

}  // namespace

int main() {
    fmbuf_create(kArenaDefaultSize);
    vars_init(1000);
    rpn_init();
    set_state_startup();
    constexpr int kLoops = 3000000;

    // i := 0; DO WHILE i < N: i := i + 1 (LDV LDV LDI ADD ASSGNR LDV LDF CMP JLT = 9 per pass).
    {
        Unit u;
        u.var("I").op(OP_LDI).i32(0).op(OP_ASSGNR);
        std::uint32_t top = u.pos();
        u.var("I").var("I").op(OP_LDI).i32(1).op(OP_ADD).op(OP_ASSGNR);
        u.var("I").dbl(kLoops).op(OP_CMP);
        u.op(OP_JLT).i32(static_cast<std::uint32_t>(static_cast<std::int32_t>(top) - static_cast<std::int32_t>(u.pos() + 4)));
        u.op(OP_RET);
        std::uint8_t* unit = u.finish();
        auto t0 = std::chrono::steady_clock::now();
        run_unit(unit);
        double secs = seconds_since(t0);
        std::uint8_t ref[5] = {OK_NAME, 0, 0, 0, 0};
        wr32(ref + 1, sym_find_text("I"));
        if (!cell_find(ref) || operand_state.value_acc.cell->kind != OK_DOUBLE || operand_state.value_acc.cell->dbl != kLoops)
            std::printf("counting loop ended with a wrong count\n");
        report("counting loop", 9.0 * kLoops, secs);
    }

    // x := y; y := x, 100 times unrolled (3 instructions per assignment).
    {
        Unit u;
        u.var("Y").op(OP_LDI).i32(7).op(OP_ASSGNR);
        for (int i = 0; i < 100; ++i) {
            u.var("X").var("Y").op(OP_ASSGNR);
            u.var("Y").var("X").op(OP_ASSGNR);
        }
        u.op(OP_RET);
        std::uint8_t* unit = u.finish();
        const int runs = kLoops / 50;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < runs; ++r) run_unit(unit);
        report("variable loads and stores", (600.0 + 4) * runs, seconds_since(t0));
    }

    // Routine calls: three argument words and a descriptor, call, drop (6 instructions).
    {
        Unit u;
        std::uint32_t index = callable_index(nop_routine);
        for (int i = 0; i < 100; ++i) {
            u.op(OP_PUSH0).i32(3).op(OP_PUSH0).i32(2).op(OP_PUSH0).i32(1).op(OP_PUSH1).i32(3);
            u.op(OP_CALL).i32(index).op(OP_DROP).i8(16);
        }
        u.op(OP_RET);
        std::uint8_t* unit = u.finish();
        const int runs = kLoops / 50;
        auto t0 = std::chrono::steady_clock::now();
        for (int r = 0; r < runs; ++r) run_unit(unit);
        report("routine calls", (600.0 + 1) * runs, seconds_since(t0));
    }
    return 0;
}
