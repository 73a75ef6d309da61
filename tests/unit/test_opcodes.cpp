// The opcode table: the size of each instruction, 0 for the numbers not allowed in a unit.
#include <gtest/gtest.h>

#include "format/opcodes.h"

using namespace vok;

TEST(Opcodes, SizesFollowTheInstructionSet) {
    struct Case { int op; int size; } cases[] = {
        {OP_PUSH0, 5}, {OP_DROP, 2}, {OP_RET, 1}, {OP_LDL, 2}, {OP_POPSTK, 2},
        {OP_LINE8, 2}, {OP_LINEN8, 6}, {OP_LINEN32, 9}, {12, 0}, {31, 0}, {75, 0}, {82, 0}, {84, 0}, {255, 0},
    };
    for (auto c : cases) EXPECT_EQ(kOpcodeTable[c.op].size, c.size) << c.op;
}
