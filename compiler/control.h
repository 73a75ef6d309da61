// Control structures: IF/ELSEIF/ELSE/ENDIF, DO CASE/CASE/OTHERWISE/ENDCASE, DO WHILE/ENDDO,
// DO ... WHILE, DO LOOP/ENDLOOP and FOR/NEXT with STEP, with EXIT and LOOP inside loops.
//
// Each construct compiles its bodies with the statement loop (compile_statements) and then
// looks at the block-end keyword that stopped it. Forward jumps whose targets are not known
// yet wait on three jump stacks (EXIT, IF, CASE); a construct remembers the top of its
// stack when it starts and, when it ends, patches every entry above that mark to the
// current code position.
#pragma once
#include <cstdint>

#include "compiler/compiler_limits.h"   // kJumpStackSize, kMaxOpenConstructs, kForPieceArea

namespace vok {

enum JumpStack : int { JS_EXIT = 0, JS_IF = 1, JS_CASE = 2 };

// Called by the statement layer after the statement's first word (KW_DO, KW_FOR or KW_IF),
// the next token read being the one behind it, with EXIT allowed and the LOOP target as
// compile_statements has them. Returns 0, or 1 after an error.
int compile_control(int keyword, bool exit_allowed, std::int32_t loop_target);

// The jump stacks: push a jump's displacement position, the current top, and patch every
// entry above a mark to the current code position (popping them).
void push_jump(int stack, std::int32_t disp_pos);
int jump_stack_top(int stack);
void patch_jumps_from(int stack, int mark);
void reset_jump_stacks();

}  // namespace vok
