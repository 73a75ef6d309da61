// Words and callables of the p-code machine, shared by every runtime routine.
//
// Argument-stack entries are pointer-wide. A 32-bit immediate pushed by p-code is
// sign-extended, so that -1 ("absent") stays -1. Every routine reached through the call
// gate has the one signature `Routine`: it receives a pointer to its argument words, the
// most recently pushed first (the ArgDesc, when the routine takes one, then its operands
// in source order).
#pragma once
#include <cstdint>

namespace vok {

using VWord = std::uintptr_t;
using Routine = void (*)(const VWord* args);

// The "absent" word.
inline constexpr VWord kNoArg = static_cast<VWord>(-1);

// Sign-extends a 32-bit p-code immediate into an argument word.
inline VWord word_from_imm32(std::uint32_t imm) {
    return static_cast<VWord>(static_cast<std::intptr_t>(static_cast<std::int32_t>(imm)));
}

// ArgDesc: low byte the number of arguments; bit (8 + n - 1) set when argument n (1-8)
// was passed as an immediate integer instead of a pointer to a typed operand.
inline unsigned argdesc_count(VWord d) { return static_cast<unsigned>(d & 0xFF); }
// The most argument words one call passes (the descriptor among them): what the compiler
// may write, the load check accepts and the runtime's call gate hands a routine. A template
// call with 40 REPLACE pairs, a scope, WHILE and FOR takes 85.
inline constexpr int kMaxCallWords = 90;

inline bool argdesc_is_immediate(VWord d, unsigned n) { return n >= 1 && n <= 8 && ((d >> (7 + n)) & 1); }

// Operand kinds: the byte that starts every p-code operand and every variable cell.
enum OperandKind : std::uint8_t {
    OK_INT8 = 1,
    OK_INT16 = 2,
    OK_DOUBLE = 3,
    OK_TEXTZ = 4,      // NUL-terminated text
    OK_TEXTC = 5,      // counted text
    OK_LOGICAL = 6,
    OK_DATE = 7,
    OK_PROCREF = 8,
    OK_NIL = 9,
    OK_NULL = 10,
    OK_ALIASED = 11,   // reference kinds 11-17 name a variable or field instead of a value
    OK_NAME = 12,
    OK_MEMVAR = 13,
    OK_NAMETEXT = 14,  // in a variable cell, kind 14 marks an array
    OK_ELEMENT = 15,
    OK_NAMETEXT_MOD = 16,
    OK_BYREF = 17,
    OK_VALUE = 18,     // a value record
    OK_CODEBLOCK = 19,
    OK_DATETIME = 20,
    OK_BINARY = 21,
};

}  // namespace vok
