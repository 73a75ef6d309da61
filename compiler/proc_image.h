// Procedure images: each procedure the statement compiler finishes is one code unit built
// in a fixed image buffer. The finished images of a source file are kept (in memory, or in
// a temporary store file when memory runs out) until the file has compiled without
// errors; then they are appended, in the order of storing, to the ".vok" module.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "compiler/compiler_limits.h"
#include "frontend/unit_builder.h"

namespace vok {

// Procedure flags.
inline constexpr std::uint8_t kProcSwap = 0x01;    // p-code called by name (always set)
inline constexpr std::uint8_t kProcNative = 0x02;  // never set: every procedure is p-code

// Allocates the image buffer once; false when it cannot be had.
bool proc_image_init();
// The builder of the current procedure's unit, and the qualified-name area behind it.
UnitBuilder& proc_builder();
std::uint8_t* qualified_name_area();

// Starts the image of a procedure: the name (upper-cased, cut), the flags with bit 0
// forced, a fresh unit of kind 0x83 whose own name is the procedure's name.
void begin_proc_image(const char* name, std::uint8_t flags, unsigned line);
// Finishes the current unit and stores it; nothing happens when no procedure is open or
// the unit holds no code.
void end_proc_image();
bool proc_image_open();
const std::string& current_proc_name();
std::uint8_t current_proc_flags();

// Start of a source file: the stored images of the previous file are dropped.
void rewind_image_store();
int stored_image_count();
// Appends the stored images to the module (fatal exits on failure).
void write_output(const std::string& module_name);
// Closes the module with the external names; 0 on success (also when none is open).
int finish_module(const std::vector<std::string>& extern_names, bool vsp);
// End of run: the temporary store is closed and deleted.
void close_image_store();

// Test hook: images larger than this many bytes go to the temporary store instead of the
// heap (the heap on Linux practically never refuses).
void set_image_memory_limit(std::size_t bytes);

}  // namespace vok
