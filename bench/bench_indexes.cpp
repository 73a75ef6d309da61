// Index benchmark: INDEX ON over 1,000,000 character keys, 100,000 random SEEKs and a full
// SKIP in index order, each reported beside the same work done on a plain sorted array of
// the same keys (std::sort, binary search, a walk over the array).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/arena.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/dbf/builtin_driver.h"
#include "runtime/db/dbf/vtx_sort.h"

using namespace vok;

namespace {

constexpr int kRecords = 1000000;
constexpr int kSeeks = 100000;
constexpr int kWidth = 16;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Scatters the record number by a product that wraps at 2^32, then reduces it below 1000003. For i
// = 1 that is 2654435761 % 1000003 = 427799, written after ten spaces. Right alignment makes byte
// order equal number order. Nothing rules out two records having the same key.
std::string key_of(std::uint32_t i) {
    char b[kWidth + 1];
    std::snprintf(b, sizeof b, "%*u", kWidth, static_cast<unsigned>((i * 2654435761u) % 1000003u));
    return b;
}

// BENCH.DBF: one character field K holding the keys, written straight to the file.
void write_table(const std::vector<std::string>& keys) {
    // The header is 65 bytes: the 32-byte file part, one 32-byte field descriptor and the 0x0D
    // that ends the descriptors. A record is 17 bytes, the deletion mark and the key.
    const int hl = 32 + 32 + 1, rl = 1 + kWidth;
    std::string b(32, '\0');
    b[0] = '\x03';
    const auto n = static_cast<std::uint32_t>(keys.size());
    // The record count goes in low byte first: 1,000,000 is 0xF4240, giving 40 42 0F 00.
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<char>(n >> (8 * i));
    // Both lengths fit in one byte, so the high bytes of these 16-bit fields keep the zeros of the
    // initial fill.
    b[8] = static_cast<char>(hl);
    b[10] = static_cast<char>(rl);
    std::string d(32, '\0');
    d[0] = 'K';
    d[11] = 'C';
    d[16] = static_cast<char>(kWidth);
    b += d;
    b += '\x0D';
    // The space before each key is the deletion mark of a record that is not deleted.
    for (const std::string& k : keys) b += ' ' + k;
    b += '\x1A';
    std::ofstream("BENCH.DBF", std::ios::binary).write(b.data(), static_cast<std::streamsize>(b.size()));
}

void report(const char* what, double ours, double plain) {
    std::printf("%-28s %8.3f s   plain %8.3f s   ratio %6.1f\n", what, ours, plain, plain > 0 ? ours / plain : 0.0);
}

}  // namespace

int main() {
    char tmpl[] = "/tmp/vok-bench-index-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    // The table and index are named without a path, so the working directory decides where they
    // are made.
    if (chdir(dir.c_str()) != 0) return 1;
    fmbuf_create(kArenaDefaultSize);
    vars_init(1000);
    rpn_init();
    set_state_reset_initial();
    set_state_startup();
    set_state.b[SET_NETWORK] = 0;
    init_work_areas();

    std::vector<std::string> keys(kRecords);
    for (int i = 0; i < kRecords; ++i) keys[static_cast<std::size_t>(i)] = key_of(static_cast<std::uint32_t>(i));
    write_table(keys);
    if (!builtin_driver.open_table("", &builtin_driver, 0, "BENCH", 5, "", "", 0, 0, 1)) return 1;
    areas.current_area = 0;

    auto t0 = std::chrono::steady_clock::now();
    const std::uint8_t key_text[] = {OK_TEXTZ, 'K', 0};
    const int order = builtin_driver.create_index(0, "BENCHK", "", key_text, nullptr, 0);
    // The driver is called directly here, so the area's index flag and its active order are set by
    // hand, with the returned order number raised by one. Both steps count in the build time.
    areas.work_areas[0]->indexes_present = 1;
    builtin_driver.set_order_number(0, order + 1);
    const double build = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    // The copy is inside the timed part, so the plain figure is copy plus sort.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end());
    report("INDEX ON 1,000,000 keys", build, seconds_since(t0));
    std::printf("  (the build sorted in %zu runs through %zu work files)\n", vtx_sort_stats.runs, vtx_sort_stats.work_files);

    // The fixed seed repeats the same probes on every run. They are drawn from the keys
    // themselves, so each seek must hit, which the exit status checks.
    std::mt19937 rng(18);
    std::vector<std::string> probes(kSeeks);
    for (std::string& p : probes) p = keys[rng() % keys.size()];
    t0 = std::chrono::steady_clock::now();
    int found = 0;
    for (const std::string& p : probes) {
        builtin_driver.seek_key(0, reinterpret_cast<const std::uint8_t*>(p.data()), kWidth);
        // Adds the flag itself, so the total is the number of hits only as long as a hit sets it
        // to 1.
        found += areas.work_areas[0]->found;
    }
    const double seek = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    int plain_found = 0;
    for (const std::string& p : probes) plain_found += std::binary_search(sorted.begin(), sorted.end(), p);
    report("100,000 random SEEKs", seek, seconds_since(t0));

    t0 = std::chrono::steady_clock::now();
    int walked = 0;
    builtin_driver.go_top(0);
    // The current record is counted before the move, so the last one is included and an empty
    // table would give 0. A nonzero return from skip_next ends the walk early, and the count then
    // falls short of kRecords.
    while (!areas.work_areas[0]->eof) {
        ++walked;
        if (builtin_driver.skip_next(0)) break;
    }
    const double skip = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    std::size_t bytes = 0;
    // Only the lengths are read, not the characters, so this is a lower bound for walking the
    // keys.
    for (const std::string& k : sorted) bytes += k.size();
    report("SKIP through the index", skip, seconds_since(t0));
    std::printf("found %d of %d (plain %d), walked %d records (%zu key bytes)\n", found, kSeeks, plain_found, walked, bytes);

    builtin_driver.close_table(0);
    std::remove("BENCH.DBF");
    std::remove("BENCHK.VTX");
    // The process leaves the directory first, and rmdir succeeds only because both files are
    // already gone.
    if (chdir("/") == 0) rmdir(dir.c_str());
    return found == kSeeks && walked == kRecords ? 0 : 1;
}
