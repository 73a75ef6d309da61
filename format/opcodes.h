// The p-code instruction set, described once. The interpreter, the run-time emitter, the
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
    OP_PUSH0 = 0,        // push imm32 on the argument stack
    OP_PUSH1 = 1,        // push imm32
    OP_PUSHD = 2,        // push D + imm32 (address of an operand)
    OP_CALL = 3,         // call routine imm32 (bound by the loader) through the call gate
    OP_DROP = 4,         // drop imm8 bytes from the argument stack
    OP_PUSHV = 5,        // push imm32; also the target value of an opcode 10 that follows
    OP_REFD = 6,         // push a routine reference ('D', imm32)
    OP_REFI = 7,         // push a procedure reference ('I', imm32)
    OP_PUSHDATA = 8,     // imm32 = n: push the address of the n bytes that follow
    OP_RET = 9,          // end of the interpreter loop
    OP_CALLST = 10,      // push the address of the PcodeState, then call routine imm32
    OP_CALLPROC = 11,    // call procedure index imm32 (run mode 'R' only)
    OP_LDI = 15,         // LDI_KXRPN, signed 16-bit value in the low half of imm32
    OP_LDF = 16,         // LDF_KXRPN (D + imm32)
    OP_LDL = 17,         // LDL_KXRPN (imm8)
    OP_LDC = 18,         // 18-25: LDC, LDCX, LDD, LDV, LDP, LDN, LDNL, LDCB (D + imm32)
    OP_LDCX = 19,
    OP_LDD = 20,
    OP_LDV = 21,
    OP_LDP = 22,
    OP_LDN = 23,
    OP_LDNL = 24,
    OP_LDCB = 25,
    OP_TOSTK = 26,       // 26-28: TOSTK, TOSTKA, TOSTKX; the operand pointer is pushed
    OP_TOSTKA = 27,
    OP_TOSTKX = 28,
    OP_POPSTK = 29,      // POPSTK_KXRPN (imm8)
    OP_STNDX = 30,       // STNDX_KXRPN (imm32 value)
    OP_EXPNDMC = 32,
    OP_ADD = 33, OP_SUB = 34, OP_MUL = 35, OP_DIV = 36, OP_EXP = 37, OP_REM = 38, OP_UNV = 39, OP_NEG = 40,
    OP_PRINCL = 41, OP_PRINCR = 42, OP_PRDECL = 43, OP_PRDECR = 44,
    OP_PSINCL = 45, OP_PSINCR = 46, OP_PSDECL = 47, OP_PSDECR = 48,
    OP_CPADD = 49, OP_CPSUB = 50, OP_CPMUL = 51, OP_CPDIV = 52, OP_CPEXP = 53, OP_CPREM = 54, OP_CPUNV = 55,
    OP_ASSGNL = 56, OP_ASSGNR = 57,
    OP_CMP = 58, OP_CMPT = 59, OP_CMPTX = 60, OP_CMPDOL = 61, OP_CMPID = 62, OP_CMPZR = 63,
    OP_JMP = 64,         // ip = address behind the instruction + imm32 (signed)
    OP_JEQ = 65,         // 'A' jump when the equal flag is set
    OP_JNE = 66,         // 'B' jump when the equal flag is clear
    OP_JGT = 67,         // 'C' jump when both flags are clear
    OP_JGE = 68,         // 'D' jump when the less flag is clear
    OP_JLT = 69,         // 'E' jump when the less flag is set
    OP_JLE = 70,         // 'F' jump when either flag is set
    OP_LINE8 = 71,       // STLINFOD_KXLINFO line imm8
    OP_LINE32 = 72,      // STLINFOD_KXLINFO line imm32
    OP_LINEN8 = 73,      // STLINFON_KXLINFO line imm8, name at D + imm32
    OP_LINEN32 = 74,     // STLINFON_KXLINFO line imm32, name at D + imm32
    OP_DEFCALL = 78,     // 'N' deferred call of late-bound name imm32
    OP_DEFVAL = 79,      // 'O' deferred value (before opcode 10)
    OP_DEFREF = 80,      // 'P' deferred reference
    OP_VEDLLCALL = 81,   // 'Q' call the VEDLL binder's routine for imm32
    OP_QDRVCALL = 83,    // 'S' call the QDRV binder's routine for imm32
};

struct OpcodeInfo {
    const char* name;    // for disassembly and messages
    std::uint8_t size;   // instruction length with the opcode; 0 = not allowed in a unit
};

// One row per opcode value 0-255.
extern const std::array<OpcodeInfo, 256> kOpcodeTable;

}  // namespace vok
