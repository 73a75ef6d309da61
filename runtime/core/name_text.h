// Names given as text at run time: the forms NAME, M->NAME, M.NAME, ALIAS->NAME and
// ALIAS.NAME read into the reference of the variable they name. The memory-variable
// built-ins, SAVE and RESTORE, the array built-ins that take a name and the table queries
// that store into a named variable all read names through parse_name_text.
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

// Writes the reference of a plain name (kind 12) of n bytes, interned as they stand.
void name_ref(std::uint8_t* ref, const std::uint8_t* p, std::size_t n);

}  // namespace vok
