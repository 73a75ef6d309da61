// Builds p-code units in memory for runtime unit tests, and sets up the core around them.
//
//   vok::test::CoreFixture core;          // arena, variable store, value stack, stacks
//   vok::test::PcodeAsm a;
//   a.op(OP_LDI).imm32(7);                // raw instruction bytes
//   a.ld(OP_LDC, OK_TEXTZ, "abc");        // opcode + D + imm32 of a new pool operand
//   a.call(&my_routine);                  // opcode 3 with the routine's callable index
//   a.op(OP_RET);
//   std::uint8_t* unit = a.finish();      // the finished unit (kind 0x83), owned by `a`
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/unit_builder.h"
#include "format/vm_types.h"

namespace vok::test {

class PcodeAsm {
public:
    explicit PcodeAsm(std::size_t size = 8192);
    PcodeAsm& op(std::uint8_t opcode);
    PcodeAsm& imm8(std::uint8_t v);
    PcodeAsm& imm32(std::uint32_t v);
    // opcode + the pool offset of a new operand (kind and data as emit_operand_ref takes
    // them: texts and names without their NUL, other kinds their payload bytes).
    PcodeAsm& ld(std::uint8_t opcode, std::uint8_t kind, const void* data, std::size_t length);
    PcodeAsm& ld(std::uint8_t opcode, std::uint8_t kind, const std::string& text);
    PcodeAsm& ld_double(double v);                                   // 16 with a kind-3 operand
    PcodeAsm& ld_elem(const std::string& name, std::uint8_t count);  // 21 with a kind-15 operand
    PcodeAsm& call(Routine r);                                       // 3 <callable index>
    // The code position (for jumps) and a jump whose displacement is patched later.
    std::uint32_t pos() const;
    std::uint32_t jump(std::uint8_t opcode);                          // the operand's position
    void land(std::uint32_t operand_pos);                             // patches it to here
    // The source name of the unit (a text constant); -1 without.
    PcodeAsm& source(const std::string& name);
    std::uint8_t* finish();
    UnitBuilder& builder() { return b_; }

private:
    std::vector<std::uint8_t> buf_;
    UnitBuilder b_;
};

// Sets the core up for a test and tears it down: the arena, the variable store (names),
// the value stack, the argument stack, the activations and the line information; installs
// the error trap.
struct CoreFixture {
    explicit CoreFixture(int names = 10000);
    ~CoreFixture();
};

}  // namespace vok::test
