// The p-code instruction set, from the rows of opcodes.def. The interpreter, the run-time emitter, the
// compiler's emitter and the test-side disassembler all read this table.
//
// An instruction is a one-byte opcode followed by 0-8 operand bytes, little-endian:
//
//   +--------+----------------+
//   | opcode | imm8 | imm32   |   "D + imm32" = constant area + imm32 (an operand in the
//   +--------+----------------+    unit's operand pool)
//
// `size` is the whole instruction's length with its opcode; 0 marks opcodes that must not
// occur in a unit (they raise an error when executed). Opcode 8 is 5 + n bytes, n being its
// imm32, and opcodes 73/74 carry a line and a name operand.
#pragma once
#include <array>
#include <cstdint>

namespace vok {

enum Opcode : std::uint8_t {
#define VOK_OPCODE(NAME, VALUE, SIZE) OP_##NAME = VALUE,
#include "format/opcodes.def"
};

struct OpcodeInfo {
    const char* name;    // for disassembly and messages
    std::uint8_t size;   // instruction length with the opcode; 0 = not allowed in a unit
};

// One row per opcode value 0-255.
inline constexpr std::array<OpcodeInfo, 256> kOpcodeTable = [] {
    std::array<OpcodeInfo, 256> t{};
#define VOK_OPCODE(NAME, VALUE, SIZE) t[VALUE] = {#NAME, SIZE};
#include "format/opcodes.def"
    return t;
}();

// The length of an instruction with its opcode byte (for OP_PUSHDATA without its data).
constexpr std::uint32_t op_size(Opcode op) { return kOpcodeTable[op].size; }

}  // namespace vok
