// Code blocks: compiled expressions kept for repeated evaluation.
//
// A code block is a code unit registered in a table of kMaxCodeBlocks entries and named by
// its index, the code-block handle (a kind-19 value). Registering decides how the unit is
// kept, by its kind:
//   0x84  a macro unit: used in place on its own operand pool, bound once;
//   0x82, 0x83  copied into a temporary string of its own, bound there (the caller's
//         unit may go away, and binding writes into the unit);
//   0x80, 0x81  used in place; 0x81 runs on the constant area of the code that registered
//         it (the procedure, or the macro unit, running at that moment).
// A unit whose kept source text holds an & macro is compiled again from that text instead
// (the macro facility expands and compiles it), so a registration sees the macro
// variables' values of that moment; a block already registered keeps its own.
// A unit used in place must outlive its entry: a procedure's code stays loaded until exit,
// and a macro unit belongs to its caller.
//
// Handles are taken in order until all kMaxCodeBlocks have been handed out, then the lowest
// free one. A full table is a result (-1); compiled code raises error 97 for it, commands
// that register their WHILE, FOR and other condition units error 90.
#pragma once
#include <cstdint>

#include "runtime/core/core_limits.h"
#include "runtime/core/operand.h"

namespace vok {

struct ValueRecord;


inline constexpr std::int8_t kNotPrepared = -1;

// One registered block.
struct CodeBlockEntry {
    std::uint32_t unused;
    std::uint8_t* unit;          // the unit run, nullptr when the entry is free
    std::int32_t wslot;          // temporary string of an owned copy, or kNoWslot
    std::uint8_t* consts;        // kind 0x81: the constant area it runs on; else nullptr
    const std::uint8_t* origin;  // the unit that was registered (a copy's original)
    std::uint32_t busy;          // evaluations of it running
    bool free_pending;           // freed while running: released when the last one ends
    bool literal;                // a code-block literal, registered from the code it is written in
    bool stored;                 // its value was put in a variable or an array element
    std::int8_t prepared = kNotPrepared;  // a command's prepared copy it runs (codeblocks.cpp), or kNotPrepared
};

// Registers a unit: its handle 0..kMaxCodeBlocks-1, or -1 when the table is full. A unit
// of a kind outside 0x80-0x84 raises error 121 "STRXP".
int cb_register(std::uint8_t* unit);
// cb_register that raises `code` with the operand (a tag, or none) when the table is full.
int cb_register_or_raise(std::uint8_t* unit, int code, const void* operand = nullptr);
// The command path: a condition unit that cannot be registered raises error 90. A p-code
// unit of the loaded code is run from a copy bound once and kept for the next registration of
// the same unit (a command in a loop registers its units every time it runs).
int cb_register_cmd(std::uint8_t* unit, const void* operand = nullptr);

// Runs the block; its result is the value record left on top of the value stack. A free
// entry, a handle outside the table, or a unit that is not p-code (0x81, 0x83, 0x84)
// raises error 121 "EXECEXP".
ValueRecord* cb_eval(int handle);
// True when the block's result is .T. (tested and popped as a compiled condition is).
bool cb_test(int handle);
// The block's kept source text; empty for a handle outside the table, a free entry or a
// unit without kept text.
TextArg cb_text(int handle);
// Frees the entry (an owned copy's temporary string with it). Handles outside the entries
// handed out, and entries already free, are ignored.
void cb_free(int handle);
// The kept source text of a unit; empty for nullptr or -1 and for a unit without one.
TextArg unit_text(const std::uint8_t* unit);
// The code in [unit, unit + size) is about to go (a macro unit after its run, the copy of a
// block being freed). The code-block literals written in it (registered at their first
// use, from that code) go with it, unless a value may still name them: one
// that was stored in a variable or an array element, or that lies on the value stack (a
// macro's result). Such a block stays; one used in place (a block written in a macro's
// text runs on the macro unit's constants) is given a copy of that unit in a temporary
// string of its own, which freeing the block releases. So code compiled at run time leaves
// no registration behind, however often it runs. False, with nothing changed, when a block
// registered from the code is running: then the unit must stay. A block that stays is no
// longer the code's: it lives until it is freed.
bool cb_move_out(const std::uint8_t* unit, std::uint32_t size);
// Notes that a value naming the block was stored where it can outlive the code that made it.
void cb_note_stored(std::uint32_t handle);

// Inspection: the entry of a handle (nullptr outside the table), the live entries, and
// the handles handed out so far.
const CodeBlockEntry* cb_entry(int handle);
int cb_live();
int cb_handed_out();
// Empties the table (start-up of tests; the runtime never clears it as a whole).
void cb_reset();

// The macro facility's part in registering: whether a kept text holds an & macro (tested
// with the source scanner), and compiling it again: the text's macros expanded (into at
// most 250 bytes) and the result compiled into a new unit in a temporary string, whose
// handle is written to *wslot; a failure raises error 120 there and does not return.
// Without them no text counts as holding a macro.
using CbHasMacro = bool (*)(const char* text, std::uint32_t length);
using CbCompileAgain = std::uint8_t* (*)(const char* text, std::uint32_t length, std::int32_t* wslot);
void cb_set_macro_hooks(CbHasMacro has_macro, CbCompileAgain compile_again);
void cb_get_macro_hooks(CbHasMacro& has_macro, CbCompileAgain& compile_again);

}  // namespace vok
