// Memory variables named by text at run time: the name parser that several built-ins
// share, PRIVATE(), PUBLIC(), RELEASE() and STORE(), the RELEASE command, CLEAR MEMORY /
// CLEAR ALL and SET VOID. The routines are declared in runtime/core/routines.h
// (rtn_uPRIVATE, rtn_CMD_RELEASE, ...).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// Names given as text are cut to kNameTextMax characters (runtime/core/value_text.h) after
// the blanks are dropped; PRIVATE(), PUBLIC() and RELEASE() refuse longer ones with error 4.
// The most bytes a reference parse_var_name writes takes (an aliased name).
inline constexpr int kParsedRefSize = 6;

// The name forms NAME, M->NAME, M.NAME, ALIAS->NAME and ALIAS.NAME over a text: blanks are
// dropped wherever they stand, the rest (at most kNameTextMax bytes) upper-cased; the first
// character is a digit, a letter or "_"; one separator at most. Writes a reference: kind 12
// for a plain name, 13 for M, 11 with the alias's work-area number for any other alias
// (through the routine KLR_GETAREAX; without it the parse fails). Returns true when the
// text is a name.
bool parse_name_text(const std::uint8_t* text, std::size_t length, std::uint8_t* ref_out);
// The same for the text on top of the value stack after its &name macros are expanded; a
// value that is not a text fails. The value stays on the stack.
bool parse_var_name(std::uint8_t* ref_out);

// The ALL forms of RELEASE (mode 'A', 'L' like, 'E' except) over the variables that the
// current procedure level made; RESTORE without ADDITIVE uses mode 'A'. LOCAL and STATIC
// variables (their names begin with "@" or "#") are left alone: they are not memory
// variables.
void release_matching(char mode, const char* skeleton);

// Installs the name parser of the display texts (part of runtime_install_hooks).
void memvars_install_hooks();

}  // namespace vok
