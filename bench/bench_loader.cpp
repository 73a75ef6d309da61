// Loading a module with 10,000 procedures and finding each by name. The load is one pass
// over the directory with hashed inserts, and each find one hashed probe, so the time is
// dominated by reading the file rather than by name lookups.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "format/opcodes.h"
#include "frontend/unit_builder.h"
#include "platform/arena.h"
#include "format/module_file.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/startup.h"

using namespace vok;

namespace {

constexpr int kProcs = 10000;

// Builds the whole module in memory, so making it is not part of any timing. Each unit holds just
// a line instruction carrying its own number and a return.
std::vector<std::uint8_t> build_module() {
    std::vector<std::uint8_t> image;
    ModuleWriter w(module_sink_vector(image));
    w.begin();
    std::vector<std::uint8_t> buf(512);
    for (int i = 0; i < kProcs; ++i) {
        std::string name = "PROC_" + std::to_string(i);
        UnitBuilder b;
        // The same 512-byte buffer is set up again for every procedure, so add_unit must have
        // taken the finished bytes before the next pass overwrites them.
        init_unit_builder(b, buf.data(), buf.size(), true);
        b.kind = UNIT_PCODE;
        // The length includes the closing zero of the name.
        b.name = add_pool_bytes(b, name.c_str(), name.size() + 1);
        b.consts_byte = add_pool_bytes(b, "", 1);
        emit_code_byte(b, OP_LINE32);
        emit_code_dword(b, static_cast<std::uint32_t>(i));
        emit_code_byte(b, OP_RET);
        std::uint32_t size = finish_unit(b);
        w.add_unit(buf.data(), size, name.c_str());
    }
    w.finish();
    return image;
}

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

}  // namespace

int main() {
    const std::vector<std::uint8_t> image = build_module();
    char path[] = "/tmp/vok_bench_loader_XXXXXX";
    int fd = mkstemp(path);
    // A short write counts as a failure too, since a truncated module would spoil the measurement.
    if (fd < 0 || write(fd, image.data(), image.size()) != static_cast<ssize_t>(image.size())) return 1;
    close(fd);

    fmbuf_create(16000000);
    link_open();
    run_state.run_mode = 'R';
    if (proc_table_size(0)) return 1;
    // The procedure table and the loader's hooks are in place before mod_load is called.
    link_hooks_install(loader_hooks());

    auto t0 = std::chrono::steady_clock::now();
    int code = -1;
    const char* text = nullptr;
    // Success is judged below by code, not by the return value. Finishing the table belongs to the
    // load time.
    mod_load(path, &code, &text, nullptr);
    proc_table_finish();
    double load_ms = ms_since(t0);
    if (code != MOD_OK) {
        std::printf("load failed: %d %s\n", code, text);
        return 1;
    }
    t0 = std::chrono::steady_clock::now();
    long found = 0;
    // A find counts only if it returns the procedure's place in the order of adding, so PROC_42
    // must give 42; a wrong match lowers the total. Building the name strings is part of the time.
    for (int i = 0; i < kProcs; ++i) found += phs_find(("PROC_" + std::to_string(i)).c_str()) == i;
    double find_ms = ms_since(t0);
    t0 = std::chrono::steady_clock::now();
    long read = 0;
    // Asks for each unit by number, without a name lookup, and counts those that come back
    // non-null.
    for (int i = 0; i < kProcs; ++i) read += phs_code(i) != nullptr;
    double code_ms = ms_since(t0);

    std::printf("module of %d procedures, %zu bytes\n", kProcs, image.size());
    std::printf("load directory: %8.2f ms\n", load_ms);
    std::printf("find by name:   %8.2f ms (%ld found)\n", find_ms, found);
    std::printf("read units:     %8.2f ms (%ld read)\n", code_ms, read);
    proc_table_size(1);
    link_close();
    fmbuf_close();
    unlink(path);
    // A fast run with a missing or misnumbered procedure still exits with 1.
    return found == kProcs && read == kProcs ? 0 : 1;
}
