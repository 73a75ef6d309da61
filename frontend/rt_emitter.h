// The p-code emitter: one emit operation per RPN operation, written through the unit builder
// into the unit being built.
//
// The emitter remembers the kind of the last operation it emitted (LastOpKind) and rewrites
// the tail of the code in two places: a value passed to a routine right after its load
// becomes a push of the loaded operand's address (and, asked to fold, an immediate), and a
// conditional jump right after a comparison turned into a logical jumps on the comparison
// itself. Compilers call clear_last_op at every jump target so that no rewrite reaches back
// across it.
//
// Both programs use this emitter. The compiler switches on the p-code call form (a marked
// call in SWAP mode goes through KXPSDVECALL) and adds its line operations on top; the
// runtime always uses the direct call form.
//
// Every operation returns true when the unit's code, pool or lists are full (or the request
// cannot be encoded); the front end turns that into its result code 200.
#pragma once
#include <cstdint>

#include "frontend/unit_builder.h"

namespace vok {

// name -> external-name number (its id in the ExternNamePool), -1 when it cannot be had;
// call_form receives the routine's call-form flag.
using RoutineLookup = std::int32_t (*)(const char* name, std::uint32_t* call_form);

enum LastOpKind : std::uint8_t {
    LO_NONE = 0, LO_LDI = 1, LO_LDF = 2, LO_LDL = 3, LO_LDC = 4, LO_LDCX = 5, LO_LDD = 6,
    LO_LDP = 7, LO_LDV_ARRAY = 8, LO_LDCB = 9, LO_LDN = 10, LO_LDNL = 11, LO_LDV = 12,
    LO_PUSH_IMM = 14, LO_PUSH_TEXT = 15, LO_PUSH_LOGICAL = 16, LO_PUSH_OPERAND = 17,
    LO_JUMP_BACK = 18, LO_JUMP_IF = 19, LO_CALL = 20, LO_PASS = 21, LO_STORE_INDEX = 22,
    LO_RETURN = 24, LO_INLINE = 28, LO_CMP_LOGICAL = 31, LO_ASSIGN_KEEP = 32, LO_ASSIGN_DROP = 33,
    LO_COMPARE = 34,      // 34-39: the six comparisons
    LO_PRE_INCDEC = 40,   // 40-43
    LO_POST_INCDEC = 44,  // 44-47
    LO_JUMP_LOGICAL = 48, LO_EXPAND_MACRO = 49, LO_CODE_BLOCK = 51,
};

// The builder that the emitter writes into (the front end's own unless a caller installs
// its own, as the compiler does for procedure images).
UnitBuilder& emit_builder();
void set_emit_builder(UnitBuilder* b);

void init_emitter(RoutineLookup lookup);
RoutineLookup emitter_lookup();
// The compiler's call form: a marked call in SWAP mode is opcode 5 + opcode 10 KXPSDVECALL.
void set_pcode_call_form(bool on);
void clear_last_op();
std::uint8_t last_op();
bool set_swap_mode(bool on);   // -> the old flag
bool get_swap_mode();
std::uint32_t temporaries();
void reset_temporaries();
void set_temporaries(std::uint32_t n);

// Last-operation record as a whole, saved and restored around nested units.
struct EmitterMark {
    std::uint8_t last_op;
    std::uint32_t last_pos;
    bool swap;
    std::uint32_t temps;
};
EmitterMark save_emitter();
void restore_emitter(const EmitterMark& m);

bool emit_push_operand_addr(std::uint8_t kind, const void* data, std::uint32_t length);
bool emit_push_imm(std::uint32_t w);
bool emit_push_imm_alt(std::uint32_t w);
bool emit_push_text_addr(const char* text);
bool emit_push_logical_addr(bool b);
bool emit_push_routine_ref(std::int32_t number);
bool emit_push_routine_addr(std::int32_t number);
bool emit_inline_unit(const std::uint8_t* unit);
// Jumps: the position of the 32-bit displacement, -1 on overflow. The displacement is
// target - (position of the opcode) - 5; forward jumps pass target 0 and are patched later
// with patch_jump_here or patch_jump.
std::int32_t emit_jump_back(std::uint32_t target);
std::int32_t emit_jump_if(char relation, std::uint32_t target);   // relation '=' '#' '>' ';' '<' ','
std::int32_t emit_jump(std::uint32_t target);                    // opcode 64, forward or back
void patch_jump_here(std::int32_t disp_pos);                     // to the current end of code
bool emit_call(std::int32_t number, bool marked, std::uint32_t nargs);
bool emit_call_named(const char* name, std::uint32_t nargs = 0);
bool emit_return();
bool emit_binary_op(char op);        // + - * / ^ % | and '_' (negation)
bool emit_compound_assign(char op);  // + - * / ^ % | and '=' (plain assignment)
bool emit_load_const(std::uint8_t kind, const void* data, std::uint32_t length);
bool emit_load_int(std::uint32_t v);       // an 8-bit or 16-bit number
bool emit_load_double(double v);
bool emit_load_logical(bool v);
bool emit_load_var_slot(std::uint32_t* position);
bool emit_store_index(std::uint32_t n);
bool emit_stfield();
bool emit_code_block(const std::uint8_t* unit);
bool emit_macro_target();
bool emit_macro_eval();
bool emit_expand_macro();
bool emit_compare();
bool emit_test_logical();
bool emit_test_logical_keep();
bool emit_compare_substr();
bool emit_compare_exact();
bool emit_compare_zero();
bool emit_compare_to_logical(char relation);
std::int32_t emit_cond_jump(char relation);
bool emit_pre_incdec(char op, char keep);    // keep 'L': the value stays on the stack
bool emit_post_incdec(char op, char keep);
bool emit_assign(char keep);
bool emit_pass_value(bool fold, bool* folded);
bool emit_pass_ref();
bool emit_pass_value_or_ref();
bool emit_drop_temps(std::uint32_t n);
std::uint8_t map_jump_opcode(char relation);
std::uint8_t invert_jump_opcode(std::uint8_t opcode);

}  // namespace vok
