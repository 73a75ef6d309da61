// The compiler's side of the ".vok" module file: one module open at a time, procedures
// appended as their source files compile, and the directory, name block and external-name
// tables written when the module is finished. The layout itself is written by the one
// module writer in format/module_file.h; this layer adds the compiler's capacities, its
// 10,240-byte write buffer and its result codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler_limits.h"
namespace vok {

enum AddUnitResult : int {
    ADD_OK = 0,
    ADD_CANNOT_CREATE = 1,  // "cannot create output file"
    ADD_WRITE_FAILED = 2,   // "cannot write to output file"
    ADD_TABLE_FULL = 3,     // "too many procedures in a single source file"
    ADD_NO_MEMORY = 4,      // "insufficient working memory"
};

// Once at start-up: the procedure capacity and the write buffer size.
void set_module_limits(std::uint32_t capacity, std::uint32_t buffer_size);
// Appends a finished unit to the module, creating (or replacing) the file first when no
// module is open. AddUnitResult.
int add_module_unit(const std::string& module_name, const std::uint8_t* unit, std::uint32_t size);
// 1 normal, 2 compiled for VSP.
void set_module_mode(std::uint8_t mode);
// Writes the tables with the external names (their numbers are their positions) and the
// final header, and closes the file. 0 on success, also when no module is open; nonzero
// when a write failed.
int close_module_file(const std::vector<std::string>& extern_names);
// The module currently open ("" when none).
const std::string& open_module_name();

}  // namespace vok
