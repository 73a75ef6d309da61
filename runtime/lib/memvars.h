// Memory variables named by text at run time: the name parser over the value stack that
// several built-ins share, PRIVATE(), PUBLIC(), RELEASE() and STORE(), the RELEASE
// command, CLEAR MEMORY / CLEAR ALL and SET VOID. The routines are declared in runtime/core/routines.h
// (rtn_uPRIVATE, rtn_CMD_RELEASE, ...).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// parse_name_text (runtime/core/name_text.h) over the text on top of the value stack after
// its &name macros are expanded; a value that is not a text fails. The value stays on the stack.
bool parse_var_name(std::uint8_t* ref_out);

// The ALL forms of RELEASE (mode 'A', 'L' like, 'E' except) over the variables that the
// current procedure level made; RESTORE without ADDITIVE uses mode 'A'. LOCAL and STATIC
// variables (their names begin with "@" or "#") are left alone: they are not memory
// variables.
void release_matching(char mode, const char* skeleton);

// Installs the name parser of the display texts (part of runtime_install_hooks).
void memvars_install_hooks();

}  // namespace vok
