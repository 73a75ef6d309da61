// Arrays at their sizes of use: filling and summing 102,000 elements (six arrays of
// 17,000, below the per-array limit) the way compiled code reaches them, through element
// references whose index is written in place and resolved by the variable store; the
// same through the position-based load and store of the array functions; and inserting
// and deleting rows of a full array, which move table entries only.
#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"

using namespace vok;

namespace {

constexpr int kArrays = 6;
constexpr std::uint32_t kElements = 17000;
constexpr int kRounds = 5;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

struct ElemRef {
    std::uint8_t bytes[10];
    explicit ElemRef(const char* name) {
        bytes[0] = OK_ELEMENT;
        wr32(bytes + 1, sym_intern(name));
        bytes[5] = 1;
        wr32(bytes + 6, 0);
    }
    const std::uint8_t* at(std::uint32_t i) {
        wr32(bytes + 6, i);   // as STNDX writes a computed index
        return bytes;
    }
};

}  // namespace

int main() {
    fmbuf_create(16000000);
    vars_init(1000);
    rpn_init();

    ElemRef refs[kArrays] = {ElemRef("A0"), ElemRef("A1"), ElemRef("A2"), ElemRef("A3"), ElemRef("A4"), ElemRef("A5")};
    for (ElemRef& r : refs) {
        ElemRef decl = r;
        const VWord w[1] = {reinterpret_cast<VWord>(decl.at(kElements - 1))};
        call_routine(rtn_ALLOC_ARR, w, 1);
    }

    auto t0 = std::chrono::steady_clock::now();
    double sum = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (ElemRef& r : refs)
            for (std::uint32_t i = 0; i < kElements; ++i) {
                VarCell* c = cell_make(r.at(i), OK_DOUBLE, 8);
                c->dbl = i * 0.5;
            }
        for (ElemRef& r : refs)
            for (std::uint32_t i = 0; i < kElements; ++i) {
                cell_find(r.at(i));
                sum += operand_state.value_acc.cell->dbl;
            }
    }
    const double by_ref = ms_since(t0);

    std::uint8_t number[3] = {OK_INT16, 0, 0};
    std::uint8_t names[kArrays][5];
    for (int k = 0; k < kArrays; ++k) {
        names[k][0] = OK_NAME;
        std::memcpy(names[k] + 1, refs[k].bytes + 1, 4);
    }
    t0 = std::chrono::steady_clock::now();
    double sum2 = 0;
    for (int round = 0; round < kRounds; ++round) {
        for (auto& n : names)
            for (std::uint32_t i = 0; i < kElements; ++i) {
                wr16(number + 1, static_cast<std::uint16_t>(i));
                arr_store(n, i, number);
            }
        for (auto& n : names)
            for (std::uint32_t i = 0; i < kElements; ++i) {
                arr_load(n, i);
                sum2 += operand_state.value_acc.u16;
            }
    }
    const double by_pos = ms_since(t0);

    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200; ++i) {
        arr_insert_rows(names[0], 1, 1);
        arr_delete_rows(names[0], 1, 1);
    }
    const double rows = ms_since(t0);

    const double n = double(kRounds) * kArrays * kElements;
    std::printf("element references: %.0f fills and loads in %.1f ms (%.1f ns each, sum %.0f)\n", 2 * n, by_ref,
                by_ref * 1e6 / (2 * n), sum);
    std::printf("positions:          %.0f stores and loads in %.1f ms (%.1f ns each, sum %.0f)\n", 2 * n, by_pos,
                by_pos * 1e6 / (2 * n), sum2);
    std::printf("rows:               400 insertions and deletions of %u elements in %.1f ms\n", kElements, rows);
    vars_close();
    fmbuf_close();
    return 0;
}
