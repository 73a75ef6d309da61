// The check of a procedure's code when its unit is read from a module.
//
// The interpreter and the routines trust the code they run: an operand offset is taken as
// the address of a constant, a word on the argument stack as the pointer or the immediate
// that the routine's convention says it is, an inline unit as a unit. A module is outside
// data, so a unit read from one is checked once, before its call sites are bound, and a
// unit that fails is a damaged module (error 87). What the check holds the code to:
//
//   - the instructions tile the code: every opcode is one that compiled code holds, every
//     instruction and the data of opcode 8 lie inside the code; the opcodes that only the
//     binding writes (7, 11, 78-83) do not occur;
//   - every jump lands on an instruction of its own code;
//   - every constant-area operand (opcodes 2, 16, 18-25, 73, 74) is a whole operand of the
//     pool, of the kind its opcode loads; a variable reference is one that the binding of
//     the unit's names gives a symbol;
//   - the data of every opcode 8 is an inline unit (an initial value or a code block) that
//     holds together and whose code passes the same check;
//   - the call fix-up list names exactly the operands of opcodes 3, 5, 6 and 10; an opcode
//     10 follows its opcode 5 and calls KXPSDVECALL;
//   - the argument stack never drops below the words the code pushed, and is as deep on
//     every path into an instruction; the words a routine reads are, by its convention, the
//     descriptor, immediates or pointers, as they were pushed: an argument descriptor
//     counts the call's words and marks exactly the immediate ones, a declaration's initial
//     value is "none" (-1) or an inline unit, an operand that a routine reads through a
//     pointer was pushed as one; a routine read as its callers arrange gets words its
//     pattern in format/routines.def spells; a call by name that fits none of this is
//     refused (see code_check).
#pragma once
#include <cstdint>
#include <vector>

#include "platform/rt_error.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"

namespace vok {

// The error of a call of `words` words that does not fit the routine: "invalid parameter
// type" when the routine reads as many words, else "invalid number of parameters".
ErrorCode call_misfit(const LinkEntry& e, std::size_t words);

// True when the unit (already found self-consistent by unit_is_valid) holds code that may
// run. `ext_name` gives the names of the module's external name numbers (still unbound in
// the code). A program's call by name of a routine of the name table whose words do not
// have the shape the routine reads does not fail the check: it is put in `refused` (sorted
// by site), and the binding must make the call raise its error instead of entering the
// routine.
bool code_check(const std::uint8_t* unit, ExtNameFn ext_name, void* ctx, std::vector<RefusedCall>* refused);

// The instruction starts of `length` bytes of code; false when the instructions do not tile
// it (an opcode that has no length, or an instruction or the data of opcode 8 running past
// the end). Shared by every reader of code from outside.
bool code_tiles(const std::uint8_t* code, std::uint32_t length, std::vector<bool>& starts);

// Opcodes 64-70.
bool is_jump(std::uint8_t op);

// The target of the jump at `pos` when it lands on an instruction start, else -1.
std::int64_t jump_target(const std::uint8_t* code, std::uint32_t pos, const std::vector<bool>& starts);

}  // namespace vok
