// The words a routine of the name table reads, as its row in format/routines.def declares
// them, and the one matcher that holds a call's words to that declaration. The runtime's
// load check holds every call a module makes to it; the compiler's tests hold every call
// the templates and the statement compiler write to it.
//
// A routine whose words the p-code of its callers arranges (a command routine, a routine
// of the machine) has the ARGS column WORDS("pattern"). The pattern spells the words of a
// call from the top of the argument stack down, one letter a word:
//
//   d  an argument descriptor that counts the words after it and marks the immediate ones
//   v  an immediate (opcodes 0, 1, 5) other than -1
//   n  the immediate -1 ("none")
//   p  the address of an operand (opcode 2, 26-28)
//   u  an inline unit (opcode 8: a code block, an expression compiled on its own)
//   r  a reference (opcode 6)
//
// with brackets for a choice of letters ([pv]), parentheses for a group ((pu)), and counts
// after a letter, a bracket or a group as in a regular expression (`*`, `+`, `?`, `{n}`,
// `{n,m}`). Any spelling the pattern allows matches, whatever the counts before it took.
#pragma once
#include <cstddef>
#include <string_view>

#include "format/vm_types.h"

// The pattern of a row's ARGS column, or null for a row that declares none (ARGDESC,
// OPERANDS, CALLER, TOSTK): VOK_ROW_WORDS(ARGS) in an expansion of format/routines.def.
#define VOK_ROW_WORDS_ARGDESC nullptr
#define VOK_ROW_WORDS_OPERANDS nullptr
#define VOK_ROW_WORDS_CALLER nullptr
#define VOK_ROW_WORDS_TOSTK nullptr
#define VOK_ROW_WORDS_WORDS(pattern) pattern
#define VOK_ROW_WORDS(ARGS) VOK_ROW_WORDS_##ARGS

namespace vok {

// True when `letters` (one per word of the call, from the top of the stack down) are words
// the pattern spells.
bool words_fit(const char* pattern, std::string_view letters);

// True when the pattern spells some call of `count` words, whatever they are: a call that
// does not fit its routine has the wrong kind of words when this holds, the wrong number
// of them when it does not.
bool words_count_fits(const char* pattern, std::size_t count);

}  // namespace vok
