// In-process compiling for the compiler-side tests: the shared front end set up the way
// the compiler sets it up (its token routines, a routine lookup and an error report of the
// test's own), one code unit to compile into, and that unit listed back with the
// disassembler of compiler_test_util.h once it is finished.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compile.h"
#include "compiler_test_util.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "frontend/unit_builder.h"

namespace vok::test {

// Fills `host` with the compiler's token routines and the given lookup and report, installs
// it, and points the emitter at a fresh unit of kind 0x83 in `unit` (SWAP mode on). The
// caller adds the members its test needs (qualified names, function lookup) afterwards.
inline void install_front_host(CompilerHost& host, UnitBuilder& builder, std::uint8_t* unit, std::size_t size,
                               std::int32_t (*routine_lookup)(const char*, std::uint32_t*),
                               void (*report_error)(int, const char*)) {
    host = CompilerHost{};
    set_host_token_routines(host);
    host.routine_lookup = routine_lookup;
    host.report_error = report_error;
    set_compiler_host(&host);
    init_unit_builder(builder, unit, size, true, kCompilerSegmentMarks);
    builder.kind = 0x83;
    set_emit_builder(&builder);
    set_swap_mode(true);
}

// Finishes the unit and lists it, one instruction a line, call targets by their external
// names.
inline std::string finished_unit_listing(UnitBuilder& builder, const std::uint8_t* unit) {
    const std::uint32_t size = finish_unit(builder);
    std::vector<std::uint8_t> file(unit, unit + size);
    ModuleImage img;
    img.procs.push_back(ModuleProcEntry{0, 0, size});
    for (std::uint32_t i = 0; i < extern_names_count(); ++i) img.ext_names.emplace_back(extern_name_at(static_cast<std::int32_t>(i)));
    return disassemble(file, img, 0);
}

}  // namespace vok::test
