/*
 * Gives each of the 256 opcode values a mnemonic and the length of the whole instruction, opcode
 * byte included. row() decides one value in a switch, and the initializer of kOpcodeTable runs it
 * once for each index, so a lookup by opcode byte needs no range test. The values without a case
 * (12-14, 31, 75-77, 82 and everything from 84 up) fall to the shared kBad row. A new instruction
 * needs its case here with a length that counts its operand bytes, since code that walks a unit
 * steps by that number.
 */
#include "format/opcodes.h"

namespace vok {

namespace {
// The row of a value that is no instruction. A walker has to test for size 0 before it steps, or
// it would stay on the same byte for good, and the name is null, so it cannot be printed untested.
constexpr OpcodeInfo kBad{nullptr, 0};

constexpr OpcodeInfo row(std::uint8_t op) {
    switch (op) {
    case 0: return {"PUSH0", 5};
    case 1: return {"PUSH1", 5};
    case 2: return {"PUSHD", 5};
    case 3: return {"CALL", 5};
    case 4: return {"DROP", 2};
    case 5: return {"PUSHV", 5};
    case 6: return {"REFD", 5};
    case 7: return {"REFI", 5};
    case 8: return {"PUSHDATA", 5};   // plus the n bytes that follow
    case 9: return {"RET", 1};
    case 10: return {"CALLST", 5};
    case 11: return {"CALLPROC", 5};
    case 15: return {"LDI", 5};
    case 16: return {"LDF", 5};
    case 17: return {"LDL", 2};
    case 18: return {"LDC", 5};
    case 19: return {"LDCX", 5};
    case 20: return {"LDD", 5};
    case 21: return {"LDV", 5};
    case 22: return {"LDP", 5};
    case 23: return {"LDN", 5};
    case 24: return {"LDNL", 5};
    case 25: return {"LDCB", 5};
    case 26: return {"TOSTK", 1};
    case 27: return {"TOSTKA", 1};
    case 28: return {"TOSTKX", 1};
    case 29: return {"POPSTK", 2};
    case 30: return {"STNDX", 5};
    case 32: return {"EXPNDMC", 1};
    case 33: return {"ADD", 1};
    case 34: return {"SUB", 1};
    case 35: return {"MUL", 1};
    case 36: return {"DIV", 1};
    case 37: return {"EXP", 1};
    case 38: return {"REM", 1};
    case 39: return {"UNV", 1};
    case 40: return {"NEG", 1};
    case 41: return {"PRINCL", 1};
    case 42: return {"PRINCR", 1};
    case 43: return {"PRDECL", 1};
    case 44: return {"PRDECR", 1};
    case 45: return {"PSINCL", 1};
    case 46: return {"PSINCR", 1};
    case 47: return {"PSDECL", 1};
    case 48: return {"PSDECR", 1};
    case 49: return {"CPADD", 1};
    case 50: return {"CPSUB", 1};
    case 51: return {"CPMUL", 1};
    case 52: return {"CPDIV", 1};
    case 53: return {"CPEXP", 1};
    case 54: return {"CPREM", 1};
    case 55: return {"CPUNV", 1};
    case 56: return {"ASSGNL", 1};
    case 57: return {"ASSGNR", 1};
    case 58: return {"CMP", 1};
    case 59: return {"CMPT", 1};
    case 60: return {"CMPTX", 1};
    case 61: return {"CMPDOL", 1};
    case 62: return {"CMPID", 1};
    case 63: return {"CMPZR", 1};
    case 64: return {"JMP", 5};
    case 65: return {"JEQ", 5};
    case 66: return {"JNE", 5};
    case 67: return {"JGT", 5};
    case 68: return {"JGE", 5};
    case 69: return {"JLT", 5};
    case 70: return {"JLE", 5};
    case 71: return {"LINE8", 2};
    case 72: return {"LINE32", 5};
    case 73: return {"LINEN8", 6};
    case 74: return {"LINEN32", 9};
    // 9 is the opcode byte plus two 4-byte operands; LINEN8 has 6 because its first operand takes
    // one byte.
    case 78: return {"DEFCALL", 5};
    case 79: return {"DEFVAL", 5};
    case 80: return {"DEFREF", 5};
    case 81: return {"VEDLLCALL", 5};
    case 83: return {"QDRVCALL", 5};
    default: return kBad;
    }
}

}  // namespace

// The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not end.
const std::array<OpcodeInfo, 256> kOpcodeTable = [] {
    std::array<OpcodeInfo, 256> t{};
    for (int i = 0; i < 256; ++i) t[i] = row(static_cast<std::uint8_t>(i));
    return t;
}();

}  // namespace vok
