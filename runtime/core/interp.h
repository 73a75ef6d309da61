// The p-code interpreter.
//
// A code unit's code is one-byte opcodes with 0-8 little-endian operand bytes (the table in
// format/opcodes.h). The general loop keeps no frames: its whole state is the instruction
// pointer and the unit's constant area (PcodeState); each procedure call it makes runs a nested
// loop through the call gate, so the machine stack carries the call chain. (The translated
// steps take calls of one argument into translated procedures in their own loop, with a frame
// per level: translate.h.) Routine operands go on
// the argument stack, expression values on the RPN machine, and the comparisons leave the
// compare-flag byte that the conditional jumps test.
#pragma once
#include <cstdint>

#include "format/code_unit.h"
#include "format/vm_types.h"
#include "runtime/core/line_info.h"

namespace vok {

struct ValueRecord;

// The two adjacent words that opcode 10 hands to the routine it calls (as its args[0]).
struct PcodeState {
    const std::uint8_t* ip;
    std::uint8_t* consts;
};

// Executes from ip until opcode 9, on the given constant area.
void pcode_run(const std::uint8_t* ip, std::uint8_t* consts);
// pcode_run from the unit's code with its own constant area, or with the given one.
void run_unit(std::uint8_t* unit);
void run_unit(std::uint8_t* unit, std::uint8_t* consts);

// The constant area of the innermost running loop (nullptr when none runs).
std::uint8_t* pcode_current_consts();
// Where the loops keep it (set and given back around every level, level_entry.h).
extern std::uint8_t* interp_consts;

// The unit's code bounds, when known, guard the code: an instruction or a jump outside
// [lo, hi), or an operand offset at or beyond pool_len, raises error 2 "INVALID
// INSTRUCTION [PSDCOD]". pcode_run without bounds trusts its code; run_unit knows the
// unit's bounds (and its pool's length when it runs on its own pool).
void pcode_run_bounded(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                       const std::uint8_t* hi, std::uint32_t pool_len = 0xFFFFFFFFu);

// Checks a procedure's unit once, after its names and call sites are bound: every
// instruction lies inside the code, every jump lands on an instruction, every operand lies
// inside the unit's own pool (texts with their NUL), the code lies before the pool, and no two
// operands overlap. True when the unit may run through run_unit_verified, which does not
// check each instruction again as it executes; a unit that fails runs through run_unit, so
// that its faults are met where they are executed, with the same errors.
bool pcode_verify(std::uint8_t* unit);
void run_unit_verified(std::uint8_t* unit);

// The TOSTK at ip of a verified unit begins a call of one argument through the procedure stub
// (TOSTK; PUSH0 1; PUSHV index; CALLST stub; DROP 8; POPSTK 1); the callee's entry when the
// loop may take that call itself (loaded and verified, the loader's hook in force), else
// nullptr; and that call of the entry e taken as the loop takes it: false, having done
// nothing, when e is null or the argument stack has no room for the call's words.
struct ProcEntry;
bool pcode_one_argument_call(const std::uint8_t* ip);
ProcEntry* pcode_one_argument_callee(const std::uint8_t* ip);
bool pcode_call_one_argument(const std::uint8_t* ip, std::uint8_t* consts, ProcEntry* e);

// A procedure's level entered: what its close needs (the caller's line information and
// constant area) and where the callee's code starts (its first instruction behind the
// prologue, its unit and constant area, its translation). The general loop reads the code
// bounds and the pool's length of the unit when it runs the level; a translation keeps its own.
struct LevelOpen {
    LineSave line;
    std::uint8_t* outer_consts = nullptr;
    std::uint8_t* unit = nullptr;
    const std::uint8_t* ip = nullptr;
    std::uint8_t* consts = nullptr;
    std::uint32_t translated = 0;
    // The prologue's line announcement asked the line hooks, which may have run anything.
    bool dispatched = false;
    // A one-argument call's number or logical, kept by the level instead of being handed
    // (freed at the close); nullptr when it was handed.
    ValueRecord* kept = nullptr;
};
// A one-argument call taken in two halves by the translated steps (level_entry.h): the caller's
// state word handed to the level, and the level's own record.
struct CallFrame {
    PcodeState st;
    LevelOpen level;
};

// Runs the code of a verified unit from ip as the loop would, on the loop's arguments, until
// it reaches an instruction whose offset from lo has a nonzero byte in `stops` (after at least
// the instruction at ip, with those the loop takes along with it); returns that instruction,
// or nullptr when the code has returned.
const std::uint8_t* pcode_step_verified(const std::uint8_t* ip, std::uint8_t* consts, const std::uint8_t* lo,
                                        const std::uint8_t* hi, std::uint32_t pool_len, const std::uint8_t* stops);

// A verified procedure's code that begins by taking its parameters: an optional LINE8, then
// PUSHD of each name (one to eight), PUSH0 of their count, CALL CMD_PARAM and the DROP of those
// words. Found once when the unit is loaded; a call then announces the line and hands the
// names to CMD_PARAM itself, and its loop starts behind the prologue. Three bytes, kept in
// the procedure table's entry without making it larger.
inline constexpr int kPrologueNames = 8;
struct ParamPrologue {
    std::uint8_t count = 0;   // of the names; 0 when the code has no such prologue
    std::uint8_t line = 0;    // the leading LINE8's line
    std::uint8_t at = 0;      // the first PUSHD's offset: 0, or 2 behind a LINE8
};
ParamPrologue pcode_param_prologue(const std::uint8_t* unit);

// Runs a loaded, verified procedure (its table entry and unit) on the level just opened for
// it: its source's line information around it, its constant area, its prologue's parameters
// and its code; then closes the level. The dispatch loop takes a call of such a procedure
// with the same steps inline (loader.h, proc_direct_entry).
void run_verified_level(const ProcEntry& e, std::uint8_t* unit);

// The loop dispatches calls through the link table's callables (opcodes 3, 10, 'D'
// references), the loader's proc_call hook (opcode 11), its bind hook (78-80) and the
// VEDLL and QDRV binders (81, 83): runtime/core/link_table.h and runtime/core/loader.h.
// Opcode 11 runs only in run mode 'R' (runtime/core/startup.h).

}  // namespace vok
