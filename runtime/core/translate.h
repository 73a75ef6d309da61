// The translated form of a verified procedure's code.
//
// The first time a verified procedure runs, its code is read once into a list of steps, one
// for each instruction: the statements of numbers that fused_ops.h takes in one step, the
// same with values computed of calls of CHR, SUBSTR, LEFT, RIGHT, LEN and ASC and the
// operators inside them (appends to a text and compares of texts among them), the
// assignment of a text held by a name, written as a constant or read from a field, a line
// announcement, a jump; each with its operands decoded (the symbol row of a name, a
// constant's number, an element's index slot, a call's arguments) and with the step that
// runs next and the jump's target known. The dispatch then runs the list without reading the instructions
// again. A step takes its statement only while every part of it would have run through
// the inline paths without leaving the fast case, and does nothing otherwise: the
// instruction is then run by the general loop (pcode_step_verified), as is every
// instruction that no step covers (calls, texts, macros, the rest), so that each result,
// error, line and variable rule is the general path's own. The general loop goes on until it
// reaches the start of a statement's step, a call or a return. While fields come first (SET
// PRECEDENCE TO FIELDS, a table in the selected area), a plain name a step reads is read as
// the general path reads it: a field of the selected table, through the table floor's hook
// (translate_set_field_hook), else the variable.
//
// VOK_TRANSLATE=0 in the environment turns the translation off: every procedure then runs on
// the general loop alone.
#pragma once
#include <cstdint>

namespace vok {

struct Translation;

// True unless VOK_TRANSLATE=0 (read once).
bool translate_enabled();

// The translation of a verified unit (made once; the unit's code never moves while it is
// loaded), by the number the procedure table keeps for it: 0 is none.
std::uint32_t translation_make(std::uint8_t* unit);
const Translation& translation_at(std::uint32_t number);
// Whether the steps of translation `number` read its unit's one parameter alone and never
// store into it: a call the steps take into the unit may leave the parameter's binding
// pending (fase.h).
bool translation_keeps_param(std::uint32_t number);

// A field of the selected area as a step reads it for a plain name that comes first as a field
// (SET PRECEDENCE TO FIELDS): a text borrowed from the current record's bytes, or a number.
// The table floor serves it (db_install_hooks); without a hook every such step is left to the
// general loop.
struct StepField {
    bool text = false;
    const std::uint8_t* p = nullptr;   // text: its bytes and length
    std::uint32_t len = 0;
    double number = 0;
};
// What the hook found for a name: no field of that name (the name is the variable's), the
// field's value in `out`, or a field that the general path reads (a kind other than text and
// number, no current record, a driver of its own), which the step then leaves to it.
enum class StepFieldFound : std::uint8_t { None, Served, General };
using StepFieldHook = StepFieldFound (*)(const char* name, StepField& out);
void translate_set_field_hook(StepFieldHook h);

// Runs the translated code from ip (an instruction of its unit) until the code returns, on
// the unit's own constant area and bounds as the general loop takes them. A call of one
// argument into a translated procedure is run in the same loop (its level opened and closed
// as the general path does it); every other call runs nested.
void translation_run(const Translation& t, const std::uint8_t* ip);

}  // namespace vok
