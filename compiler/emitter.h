// The compiler's additions to the shared p-code emitter (frontend/rt_emitter.h): the line
// operations written before statements, the code target, and the set-up that switches the
// shared emitter to the compiler's call form (a routine that runs p-code itself is called
// through KXPSDVECALL while the procedure is in SWAP mode, which compiled code always is).
#pragma once
#include <cstdint>

namespace vok {

// The target byte; this system has only p-code, "P".
void set_code_target(char target);
char code_target();

// Points the shared emitter at the current procedure image and switches on the compiler's
// call form.
void configure_compiler_emitter();

// Line information before a statement: opcode 71 (line below 256, one byte) or 72 (32-bit
// line). True when the unit is full.
bool emit_line(std::uint32_t line);
// The same after a change of source name: opcode 73 (one-byte line) or 74 (32-bit line),
// then the 32-bit offset of the name's text operand, recorded as an operand reference.
// Returns EMIT_OK, EMIT_POOL_FULL when the unit's constants have no room for the name, or
// another EmitOperandResult when the unit is full (frontend/unit_builder.h).
int emit_line_src(const char* source_name, std::uint32_t line);

}  // namespace vok
