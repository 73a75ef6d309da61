// The array functions and memory-variable files at their sizes of use: ASORT and ASCAN of
// a full array (17,856 elements) of numbers and of texts, and SAVE ALL and RESTORE of
// 5,000 variables, through the routines as compiled code calls them.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"

using namespace vok;

namespace {

constexpr std::uint32_t kElements = 17856;
constexpr int kVariables = 5000;

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// Name operand of the array under test: the kind byte, then the symbol number in four bytes. main
// fills it before the first call of fill, sort_once or scan_all, and all three read it.
std::uint8_t g_name[5];

// Overwrites every element through a small generator whose unsigned arithmetic wraps at 2^32, so
// the same seed gives the same data on every run. With seed 1 the first x is 1103527590, x >> 8 is
// 4310654 and v is 10654, stored as 2663.5 or, for texts, as K0010654.
void fill(bool texts, std::uint32_t seed) {
    std::uint32_t x = seed;
    for (std::uint32_t i = 0; i < kElements; ++i) {
        x = x * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short cycles, so eight of them are dropped
        // before the remainder is taken.
        const std::uint32_t v = (x >> 8) % 100000;
        if (texts) {
            char t[16];
            const int n = std::snprintf(t, sizeof t, "K%07u", v);
            // v has at most five digits, so the text is 8 characters long. Zero padding makes byte
            // order agree with number order, and n + 1 below copies the closing zero too.
            std::uint8_t op[18] = {OK_TEXTZ};
            std::memcpy(op + 1, t, static_cast<std::size_t>(n) + 1);
            arr_store(g_name, i, op);
        } else {
            std::uint8_t op[9] = {OK_DOUBLE};
            wrf64(op + 1, v * 0.25);
            arr_store(g_name, i, op);
        }
    }
}

// Sorts whatever the array holds now, so a second call without a fill between times the sorted
// case. The first word is the count of operands after it, and the result is popped after the clock
// is read.
double sort_once() {
    const VWord w[2] = {1, reinterpret_cast<VWord>(g_name)};
    const auto t0 = std::chrono::steady_clock::now();
    call_routine(rtn_ASORT, w, 2);
    const double ms = ms_since(t0);
    pop_kxrpn();
    return ms;
}

// Returns the mean time of one scan over 20. The operand passed must match no element, or the scan
// could stop early and the figure would no longer stand for the full array.
double scan_all(const std::uint8_t* missing) {
    const VWord w[3] = {2, reinterpret_cast<VWord>(g_name), reinterpret_cast<VWord>(missing)};
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i) {
        call_routine(rtn_ASCAN, w, 3);
        // Each call leaves a result on the value stack; popping it inside the loop keeps the depth
        // level, and its small cost is part of the time.
        pop_kxrpn();
    }
    return ms_since(t0) / 20;
}

}  // namespace

int main() {
    fmbuf_create(64000000);
    vars_init(10000);
    rpn_init();
    set_state_reset_initial();
    set_state_startup();
    levels.fase_depth = 1;

    g_name[0] = OK_NAME;
    wr32(g_name + 1, sym_intern("BIG"));
    // The bound is the last position, not the count: positions run from 0, so 17855 gives the
    // 17,856 elements that fill writes.
    arr_dim1(g_name, kElements - 1);

    fill(false, 1);
    const double sort_num = sort_once();
    const double sort_sorted = sort_once();
    std::uint8_t no_number[9] = {OK_DOUBLE};
    // Stored numbers lie between 0 and 24999.75, so -1 is never found.
    wrf64(no_number + 1, -1);
    const double scan_num = scan_all(no_number);
    fill(true, 2);
    const double sort_text = sort_once();
    // Every stored text begins with K, so this one differs from each at its first character.
    std::uint8_t no_text[8] = {OK_TEXTZ, 'Z', 'Z', 'Z', 0};
    const double scan_text = scan_all(no_text);

    for (int i = 0; i < kVariables; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "V%04d", i);
        std::uint8_t ref[5] = {OK_NAME};
        wr32(ref + 1, sym_intern(name));
        // Odd numbers become doubles and even ones texts, 2,500 of each: V0003 holds 4.5 and V0004
        // holds "value of V0004".
        if (i % 2) {
            cell_make(ref, OK_DOUBLE, 8)->dbl = i * 1.5;
        } else {
            const std::string text = "value of " + std::string(name);
            var_store_text(reinterpret_cast<const std::uint8_t*>(text.data()), ref, static_cast<std::int32_t>(text.size()));
        }
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "vok_bench_mem";
    std::filesystem::create_directories(dir);
    std::snprintf(set_state.default_dir, sizeof set_state.default_dir, "%s/", dir.string().c_str());
    const std::string file = dir.string() + "/BENCH";
    std::uint8_t file_op[300] = {OK_TEXTZ};
    std::memcpy(file_op + 1, file.c_str(), file.size() + 1);
    std::uint8_t mode[3] = {OK_TEXTZ, 'A', 0};
    std::uint8_t skeleton[3] = {OK_TEXTZ, '*', 0};
    const VWord save[4] = {4, reinterpret_cast<VWord>(file_op), reinterpret_cast<VWord>(mode),
                           reinterpret_cast<VWord>(skeleton)};
    auto t0 = std::chrono::steady_clock::now();
    call_routine(rtn_CMD_SAVE, save, 4);
    const double save_ms = ms_since(t0);
    const VWord restore[3] = {0, 0, reinterpret_cast<VWord>(file_op)};
    t0 = std::chrono::steady_clock::now();
    call_routine(rtn_CMD_RESTORE, restore, 3);
    const double restore_ms = ms_since(t0);
    std::filesystem::remove_all(dir);

    std::printf("ASORT of %u numbers:        %.1f ms (already sorted: %.2f ms)\n", kElements, sort_num, sort_sorted);
    std::printf("ASORT of %u texts:          %.1f ms\n", kElements, sort_text);
    std::printf("ASCAN of %u numbers, no hit: %.2f ms; texts: %.2f ms\n", kElements, scan_num, scan_text);
    // The extra one is the array BIG, which still exists when the variables are saved.
    std::printf("SAVE ALL of %d variables:      %.1f ms; RESTORE: %.1f ms\n", kVariables + 1, save_ms, restore_ms);
    vars_close();
    fmbuf_close();
    return 0;
}
