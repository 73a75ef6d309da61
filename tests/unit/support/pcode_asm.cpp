// The p-code assembler of runtime unit tests: instructions, pool operands, routine calls
// and jumps written into a unit in memory, and the core fixture set up around it.
#include "support/pcode_asm.h"

#include <cstring>

#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"

namespace vok::test {

// The builder works directly in buf_, so the vector keeps the size given here for the life of the
// object.
PcodeAsm::PcodeAsm(std::size_t size) : buf_(size, 0) {
    init_unit_builder(b_, buf_.data(), size, false);
    b_.kind = UNIT_PCODE;
    std::uint8_t zero = 0;
    b_.consts_byte = add_pool_bytes(b_, &zero, 1);
}

PcodeAsm& PcodeAsm::op(std::uint8_t opcode) {
    emit_code_byte(b_, opcode);
    return *this;
}
PcodeAsm& PcodeAsm::imm8(std::uint8_t v) {
    emit_code_byte(b_, v);
    return *this;
}
PcodeAsm& PcodeAsm::imm32(std::uint32_t v) {
    emit_code_dword(b_, v);
    return *this;
}
PcodeAsm& PcodeAsm::ld(std::uint8_t opcode, std::uint8_t kind, const void* data, std::size_t length) {
    emit_code_byte(b_, opcode);
    emit_operand_ref(b_, kind, data, length);
    return *this;
}
PcodeAsm& PcodeAsm::ld(std::uint8_t opcode, std::uint8_t kind, const std::string& text) {
    return ld(opcode, kind, text.data(), text.size());
}
PcodeAsm& PcodeAsm::ld_double(double v) {
    std::uint8_t d[8];
    wrf64(d, v);
    return ld(OP_LDF, OK_DOUBLE, d, 8);
}
// The payload is the name's pool offset (4 bytes), the count (1 byte) and one zeroed dword per
// counted element: a count of 2 gives 5 + 8 = 13 bytes.
PcodeAsm& PcodeAsm::ld_elem(const std::string& name, std::uint8_t count) {
    std::uint32_t name_off = intern_name(b_, name.data(), name.size());
    std::vector<std::uint8_t> payload(5 + 4u * count, 0);
    wr32(payload.data(), name_off);
    payload[4] = count;
    return ld(OP_LDV, OK_ELEMENT, payload.data(), payload.size());
}
// The routine's index goes straight into the code, with no name and no fix-up, unlike
// TestProc::call.
PcodeAsm& PcodeAsm::call(Routine r) {
    emit_code_byte(b_, OP_CALL);
    emit_code_dword(b_, callable_index(r));
    return *this;
}
std::uint32_t PcodeAsm::pos() const { return b_.code.length; }
// Returns the position of the zero placeholder, not of the opcode: a jump emitted at position 10
// returns 11. Pass that value to land(), or the displacement stays 0.
std::uint32_t PcodeAsm::jump(std::uint8_t opcode) {
    emit_code_byte(b_, opcode);
    std::uint32_t at = b_.code.length;
    emit_code_dword(b_, 0);
    return at;
}
// The target is the current end of the code, so the jump lands on whichever instruction is emitted
// next.
void PcodeAsm::land(std::uint32_t operand_pos) { patch_jump(b_, operand_pos, b_.code.length); }
PcodeAsm& PcodeAsm::source(const std::string& name) {
    b_.source_name = intern_operand(b_, OK_TEXTZ, name.data(), name.size());
    return *this;
}
// The pointer leads into buf_ and is valid only while this assembler lives.
std::uint8_t* PcodeAsm::finish() {
    finish_unit(b_);
    return buf_.data();
}

namespace {
// There is one slot for the trap, so two fixtures must not be alive at once: the second would
// overwrite the first one's pointer.
ErrorTrap* g_trap = nullptr;
}

CoreFixture::CoreFixture(int names) {
    g_trap = new ErrorTrap();
    // The arena is created only when none exists, and the destructor leaves it in place, so later
    // fixtures share it. The variable store, in contrast, is closed and set up anew each time.
    if (!mem_arena) fmbuf_create(16000000);
    vars_close();
    vars_init(names);
    rpn_init();
    vstack_reset();
    fase_reset();
    linfo_reset();
    operand_state.null_strict = 1;
    newvar_set(OK_LOGICAL, 1, 0);
}

CoreFixture::~CoreFixture() {
    // The store is closed while the trap still exists, the reverse of the order in the
    // constructor.
    vars_close();
    delete g_trap;
    g_trap = nullptr;
}

}  // namespace vok::test
