// The compiler's side of the shared p-code emitter: the code target, the set-up for the
// compiler's call form, and the line opcodes written before statements.
#include "compiler/emitter.h"

#include <cstring>

#include "compiler/proc_image.h"
#include "format/opcodes.h"
#include "frontend/rt_emitter.h"

namespace vok {

namespace {
// The code target the driver chose.
struct EmitterLocal {
    char target = 'P';
};
EmitterLocal g;
}

void set_code_target(char target) { g.target = target; }
char code_target() { return g.target; }

void configure_compiler_emitter() {
    set_emit_builder(&proc_builder());
    set_pcode_call_form(true);
    set_code_target('P');
}

bool emit_line(std::uint32_t line) {
    UnitBuilder& b = emit_builder();
    bool full;
    if (line < 256)
        full = emit_code_byte(b, OP_LINE8) || emit_code_byte(b, static_cast<std::uint8_t>(line));
    else
        full = emit_code_byte(b, OP_LINE32) || emit_code_dword(b, line);
    // A statement starts here; no rewrite of the emitter may reach back across it.
    clear_last_op();
    return full;
}

int emit_line_src(const char* source_name, std::uint32_t line) {
    UnitBuilder& b = emit_builder();
    bool full;
    if (line < 256)
        full = emit_code_byte(b, OP_LINEN8) || emit_code_byte(b, static_cast<std::uint8_t>(line));
    else
        full = emit_code_byte(b, OP_LINEN32) || emit_code_dword(b, line);
    const int r = full ? EMIT_CODE_FULL : emit_operand_ref(b, 4 /* NUL-ended text */, source_name, std::strlen(source_name));
    clear_last_op();
    return r;
}

}  // namespace vok
