// The control structures (IF, DO CASE, DO WHILE, DO ... WHILE, DO LOOP, FOR) with EXIT and
// LOOP: their jump stacks, the FOR pieces copied in at each use, and each construct's code.
#include "compiler/control.h"

#include "compiler/compile.h"
#include "compiler/declare.h"
#include "compiler/messages.h"
#include "frontend/host.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "frontend/unit_builder.h"

namespace vok {

namespace {

// ---- jump stacks ------------------------------------------------------------------------

// The three jump stacks, the constructs being compiled, and the area of the open FOR
// statements' pieces (see "FOR pieces" below).
struct ControlLocal {
    std::int32_t jumps[3][kJumpStackSize];
    int top[3] = {0, 0, 0};
    int open = 0;   // constructs being compiled
    alignas(8) std::uint8_t pieces[kForPieceArea];
    std::uint32_t piece_used = 0;
};
ControlLocal g;

[[noreturn]] void stack_overflow() {
    statement_message('F', MSG_RELPOI_OVERFLOW);
    compiler_exit(kExitCompilerFatal);  // not reached: a fatal message ends the run
}

// ---- tokens -------------------------------------------------------------------------------

Token& tok() { return current_token(); }
bool at_end(std::uint8_t t) { return t == TT_EOL || t == TT_EOF; }

std::uint8_t next() {
    read_token();
    return tok().type;
}

std::uint32_t here() { return builder_code_length(emit_builder()); }

// ---- FOR pieces ---------------------------------------------------------------------------
//
// The FOR variable, end value and step are compiled aside into pieces of their own and
// copied in at every place where they are used, so that the end value and the step are
// evaluated anew at every test. The pieces of the open FOR statements are kept in stack
// order in one area.

struct CodePiece {
    const std::uint8_t* unit = nullptr;   // a finished unit in the area
};

std::uint32_t piece_room() {
    const std::uint32_t free = kForPieceArea - g.piece_used;
    if (free < kForPieceMinFree) statement_message('F', MSG_PRMCTRL_OVERFLOW);
    return free;
}

void take_piece(CodePiece& out, std::uint32_t size) {
    out.unit = g.pieces + g.piece_used;
    const std::uint32_t rounded = (size + 7u) & ~7u;
    g.piece_used = rounded <= kForPieceArea - g.piece_used ? g.piece_used + rounded : kForPieceArea;
}

// The FOR variable as a reference (no pass); false after a reported error.
bool compile_target_piece(CodePiece& out) {
    const std::uint32_t room = piece_room();
    UnitBuilder& b = emit_builder();
    UnitBuilder saved;
    save_builder_state(b, saved);
    const EmitterMark em = save_emitter();
    const std::uint8_t kind = b.kind;
    init_unit_builder(b, g.pieces + g.piece_used, room, true, kCompilerSegmentMarks);
    b.kind = kind;
    clear_last_op();
    const bool ok = compile_assign_target(TK_PARAMS | TK_ELEMENT, false);
    const std::uint32_t size = ok ? finish_unit(b) : 0;
    restore_builder_state(b, saved);
    restore_emitter(em);
    if (!ok) return false;
    if (size == 0) report_too_big();
    take_piece(out, size);
    return true;
}

// A numeric expression as a unit of the procedure's kind, without pass or return.
bool compile_number_piece(CodePiece& out) {
    const std::uint32_t room = piece_room();
    CompileRequest req;
    std::uint32_t size = 0;
    req.expected = 'N';
    req.kind = emit_builder().kind;
    req.buffer = g.pieces + g.piece_used;
    req.size = room;
    req.unit_size = &size;
    req.swap = get_swap_mode();
    if (const int r = compile_unit(req)) {
        report_front_error(r);
        return false;
    }
    if (size == 0) report_too_big();
    take_piece(out, size);
    return true;
}

void emit_piece(const CodePiece& p) {
    if (append_unit(emit_builder(), p.unit)) report_too_big();
    clear_last_op();
}

void check_emit(bool full) {
    if (full) report_too_big();
}

std::int32_t checked(std::int32_t disp_pos) {
    if (disp_pos < 0) report_too_big();
    return disp_pos;
}

// A jump target: no rewrite of the emitter reaches back across it.
void patch_here(std::int32_t disp_pos) {
    if (disp_pos >= 0) patch_jump_here(disp_pos);
    clear_last_op();
}

// After a statement's last expected token: the line must end, anything else is ignored
// with warning 2012.
void end_of_statement() {
    if (at_end(next())) {
        unread_token();
        return;
    }
    statement_message('1', MSG_EXTRA_CHARACTERS, ": %s", tok().text);
    skip_to_line_end();
}

// Opens the statement behind a keyword: reads its first token; a line end is error 2011.
bool first_token_or_incomplete() {
    if (!at_end(next())) return true;
    statement_error(MSG_INCOMPLETE_COMMAND);
    return false;
}

// A condition at the current token: compiled as a logical expression, then a jump taken
// when the condition is false ('#') or true ('='). The position of the jump's
// displacement; errors are reported and compilation goes on.
std::int32_t compile_condition(char relation) {
    cmdword_off();
    char type = 'L';
    if (const int r = compile_expr('L', &type)) {
        report_front_error(r);
    } else if (at_end(tok().type)) {
        unread_token();
    } else {
        statement_message('1', MSG_EXTRA_CHARACTERS, ": %s", tok().text);
        skip_to_line_end();
    }
    return checked(emit_cond_jump(relation));
}

// The condition of the statement whose keyword was just read; -1 after error 2011.
std::int32_t condition_after_keyword(char relation) {
    if (!first_token_or_incomplete()) return -1;
    return compile_condition(relation);
}

// ---- bodies -------------------------------------------------------------------------------

// What stopped a body: the keyword code of a block-end word, or one of these.
enum Stop : int { STOP_EOF = 1000, STOP_OTHER = 1001 };

// Compiles statements until a block-end keyword and reads it.
int body(bool exit_allowed, std::int32_t loop_target) {
    compile_statements(exit_allowed, loop_target);
    const std::uint8_t t = read_raw_token();
    if (t == TT_EOF) {
        unread_token();
        return STOP_EOF;
    }
    if (t == TT_WORD && tok().subtype <= KW_WHILE) return tok().subtype;
    return STOP_OTHER;
}

// EXIT and LOOP inside a construct belong to the enclosing loop.
void compile_exit_or_loop(int kw, bool exit_allowed, std::int32_t loop_target) {
    if (kw == KW_EXIT ? !exit_allowed : loop_target < 0) {
        syntax_error();
        return;
    }
    emit_statement_line();
    if (kw == KW_EXIT)
        push_jump(JS_EXIT, checked(emit_jump(0)));
    else
        checked(emit_jump_back(static_cast<std::uint32_t>(loop_target)));
    end_of_statement();
}

// The common endings of a body: EXIT and LOOP (true: the construct goes on), the end of
// the input and PROCEDURE or FUNCTION (false: the construct ends unclosed, with its
// message), any other keyword (a syntax error; the construct goes on).
bool common_stop(int stop, MessageId message, bool exit_allowed, std::int32_t loop_target) {
    switch (stop) {
    case KW_EXIT:
    case KW_LOOP: compile_exit_or_loop(stop, exit_allowed, loop_target); return true;
    case STOP_EOF:
        statement_message('I', MSG_EOF_NOT_EXPECTED);
        statement_message('1', message);
        return false;
    case KW_PROCEDURE:
    case KW_FUNCTION:
        unread_token();
        statement_message('I', message);
        return false;
    default: syntax_error(); return true;
    }
}

// The closing statement: its line opcode; the rest of its line is skipped.
void close_statement() {
    emit_statement_line();
    skip_to_line_end();
}

// ---- the constructs -------------------------------------------------------------------------

int compile_if(bool exit_allowed, std::int32_t loop_target) {
    emit_statement_line();
    cmdword_off();
    const int mark = jump_stack_top(JS_IF);
    std::int32_t pending = condition_after_keyword('#');
    bool in_else = false;
    bool closed = false;
    while (!closed) {
        const int stop = body(exit_allowed, loop_target);
        if (stop == KW_ELSE || stop == KW_ELSEIF) {
            if (in_else) {
                // After ELSE neither ELSE nor ELSEIF may follow; the body goes on.
                statement_message('I', MSG_INVALID_ELSE);
                skip_to_line_end();
                continue;
            }
            push_jump(JS_IF, checked(emit_jump(0)));
            patch_here(pending);
            pending = -1;
            if (stop == KW_ELSE) {
                in_else = true;
                end_of_statement();
            } else {
                emit_statement_line();
                cmdword_off();
                pending = condition_after_keyword('#');
            }
        } else if (stop == KW_END || stop == KW_ENDIF) {
            patch_here(pending);
            pending = -1;
            patch_jumps_from(JS_IF, mark);
            close_statement();
            return 0;
        } else if (!common_stop(stop, MSG_ENDIF_MISSING, exit_allowed, loop_target)) {
            closed = true;
        }
    }
    patch_here(pending);
    patch_jumps_from(JS_IF, mark);
    return 1;
}

int compile_do_case(bool exit_allowed, std::int32_t loop_target) {
    end_of_statement();
    const int mark = jump_stack_top(JS_CASE);
    std::int32_t pending = -1;
    bool branch_open = false;
    bool otherwise = false;
    for (;;) {
        const int stop = body(exit_allowed, loop_target);
        if (stop == KW_CASE) {
            if (otherwise) {
                statement_message('I', MSG_INVALID_CASE);
                skip_to_line_end();
                continue;
            }
            if (branch_open) push_jump(JS_CASE, checked(emit_jump(0)));
            patch_here(pending);
            // The condition runs on the CASE line.
            emit_statement_line();
            cmdword_off();
            pending = condition_after_keyword('#');
            branch_open = true;
        } else if (stop == KW_OTHERWISE) {
            if (branch_open) push_jump(JS_CASE, checked(emit_jump(0)));
            patch_here(pending);
            pending = -1;
            end_of_statement();
            otherwise = true;
            branch_open = true;
        } else if (stop == KW_END || stop == KW_ENDCASE) {
            patch_here(pending);
            patch_jumps_from(JS_CASE, mark);
            close_statement();
            return 0;
        } else if (!common_stop(stop, MSG_ENDCASE_MISSING, exit_allowed, loop_target)) {
            patch_here(pending);
            patch_jumps_from(JS_CASE, mark);
            return 1;
        }
    }
}

// DO WHILE cond ... ENDDO: the top holds the statement's line and the test.
int compile_do_while() {
    const std::uint32_t top = here();
    clear_last_op();
    emit_statement_line();
    cmdword_off();
    const std::int32_t out = condition_after_keyword('#');
    const int mark = jump_stack_top(JS_EXIT);
    for (;;) {
        const int stop = body(true, static_cast<std::int32_t>(top));
        if (stop == KW_END || stop == KW_ENDDO) {
            emit_statement_line();
            checked(emit_jump_back(top));
            patch_here(out);
            patch_jumps_from(JS_EXIT, mark);
            skip_to_line_end();
            return 0;
        }
        if (!common_stop(stop, MSG_ENDDO_MISSING, true, static_cast<std::int32_t>(top))) {
            patch_here(out);
            patch_jumps_from(JS_EXIT, mark);
            return 1;
        }
    }
}

// DO ... WHILE cond: the body runs first; LOOP jumps to the top without the test.
int compile_do_until() {
    emit_statement_line();
    const std::uint32_t top = here();
    clear_last_op();
    const int mark = jump_stack_top(JS_EXIT);
    for (;;) {
        const int stop = body(true, static_cast<std::int32_t>(top));
        if (stop == KW_WHILE) {
            emit_statement_line();
            cmdword_off();
            const std::int32_t back = condition_after_keyword('=');
            if (back >= 0) patch_jump(emit_builder(), static_cast<std::uint32_t>(back), top);
            patch_jumps_from(JS_EXIT, mark);
            clear_last_op();
            return 0;
        }
        if (!common_stop(stop, MSG_WHILE_MISSING, true, static_cast<std::int32_t>(top))) {
            patch_jumps_from(JS_EXIT, mark);
            clear_last_op();
            return 1;
        }
    }
}

// DO LOOP ... ENDLOOP: runs until an EXIT.
int compile_do_loop() {
    emit_statement_line();
    end_of_statement();
    const std::uint32_t top = here();
    clear_last_op();
    const int mark = jump_stack_top(JS_EXIT);
    for (;;) {
        const int stop = body(true, static_cast<std::int32_t>(top));
        if (stop == KW_END || stop == KW_ENDDO || stop == KW_ENDLOOP) {
            emit_statement_line();
            checked(emit_jump_back(top));
            patch_jumps_from(JS_EXIT, mark);
            clear_last_op();
            skip_to_line_end();
            return 0;
        }
        if (!common_stop(stop, MSG_LOOP_NOT_CLOSED, true, static_cast<std::int32_t>(top))) {
            patch_jumps_from(JS_EXIT, mark);
            clear_last_op();
            return 1;
        }
    }
}

bool is_header_word(int code) {
    const Token& t = tok();
    return t.type == TT_WORD && t.subtype == code;
}

// FOR var = start TO end [STEP step]: the header up to the line end, the loop code in front
// of the body. False after a reported error (no loop code then).
struct ForPieces {
    CodePiece var, end, step;
    bool has_step = false;
};

bool compile_for_header(ForPieces& p) {
    if (!first_token_or_incomplete()) return false;
    if (!compile_target_piece(p.var)) return false;
    const Token& t = tok();
    if (at_end(t.type)) {
        statement_error(MSG_INCOMPLETE_COMMAND);
        return false;
    }
    if (!((t.type == TT_RELOP && t.subtype == '=') || (t.type == TT_ASSIGNOP && t.subtype == ST_ASSIGN))) {
        syntax_error();
        return false;
    }
    if (!first_token_or_incomplete()) return false;
    // The start value is stored at once; its value stays for the first test.
    emit_piece(p.var);
    char type = 'N';
    if (const int r = compile_expr('N', &type)) {
        report_front_error(r);
        return false;
    }
    check_emit(emit_compound_assign('='));
    if (!is_header_word(HK_TO)) {
        if (at_end(tok().type)) statement_error(MSG_INCOMPLETE_COMMAND);
        else syntax_error();
        return false;
    }
    if (!first_token_or_incomplete()) return false;
    if (!compile_number_piece(p.end)) return false;
    if (is_header_word(HK_STEP)) {
        if (!first_token_or_incomplete()) return false;
        if (!compile_number_piece(p.step)) return false;
        p.has_step = true;
        if (at_end(tok().type)) {
            unread_token();
        } else {
            statement_message('1', MSG_EXTRA_CHARACTERS, ": %s", tok().text);
            skip_to_line_end();
        }
        return true;
    }
    if (!at_end(tok().type)) {
        syntax_error();
        return false;
    }
    unread_token();
    return true;
}

// var end CMP, a jump out when the relation holds (an exit of the loop).
void exit_test(const ForPieces& p, char relation) {
    emit_piece(p.end);
    check_emit(emit_compare());
    push_jump(JS_EXIT, checked(emit_jump_if(relation, 0)));
}

int compile_for() {
    emit_statement_line();
    cmdword_off();
    const std::uint32_t pieces = g.piece_used;
    const int mark = jump_stack_top(JS_EXIT);
    ForPieces p;
    std::uint32_t top = here();
    if (compile_for_header(p)) {
        const std::int32_t to_test = checked(emit_jump(0));
        top = here();
        clear_last_op();
        emit_piece(p.var);
        if (p.has_step) {
            emit_piece(p.step);
            check_emit(emit_compound_assign('+'));
        } else {
            check_emit(emit_pre_incdec('+', 'L'));
        }
        patch_here(to_test);
        if (p.has_step) {
            // The sign of the step, evaluated at every test, chooses the test.
            emit_piece(p.step);
            check_emit(emit_compare_zero());
            const std::int32_t to_positive = checked(emit_jump_if(';', 0));
            exit_test(p, '<');
            const std::int32_t to_body = checked(emit_jump(0));
            patch_here(to_positive);
            exit_test(p, '>');
            patch_here(to_body);
        } else {
            exit_test(p, '>');
        }
    } else {
        top = here();
        clear_last_op();
    }
    int result = 1;
    for (;;) {
        const int stop = body(true, static_cast<std::int32_t>(top));
        if (stop == KW_NEXT) {
            emit_statement_line();
            checked(emit_jump_back(top));
            skip_to_line_end();
            result = 0;
            break;
        }
        if (!common_stop(stop, MSG_FOR_NOT_CLOSED, true, static_cast<std::int32_t>(top))) break;
    }
    patch_jumps_from(JS_EXIT, mark);
    clear_last_op();
    g.piece_used = pieces;
    return result;
}

int compile_do(bool exit_allowed, std::int32_t loop_target) {
    const std::uint8_t t = read_raw_token();
    if (at_end(t)) {
        unread_token();
        return compile_do_until();
    }
    switch (t == TT_WORD ? tok().subtype : 255) {
    case HK_CASE:
        emit_statement_line();
        return compile_do_case(exit_allowed, loop_target);
    case HK_WHILE: return compile_do_while();
    case HK_LOOP: return compile_do_loop();
    default:
        // DO and any other header word: DO ... WHILE, the word ignored.
        statement_message('1', MSG_EXTRA_CHARACTERS, ": %s", tok().text);
        skip_to_line_end();
        return compile_do_until();
    }
}

}  // namespace

void push_jump(int stack, std::int32_t disp_pos) {
    if (g.top[stack] >= kJumpStackSize) stack_overflow();
    g.jumps[stack][g.top[stack]++] = disp_pos;
}

int jump_stack_top(int stack) { return g.top[stack]; }

void patch_jumps_from(int stack, int mark) {
    if (mark > g.top[stack]) stack_overflow();
    while (g.top[stack] > mark) patch_jump_here(g.jumps[stack][--g.top[stack]]);
    clear_last_op();
}

void reset_jump_stacks() {
    g.top[0] = g.top[1] = g.top[2] = 0;
    g.open = 0;
}

int compile_control(int keyword, bool exit_allowed, std::int32_t loop_target) {
    struct Depth {
        Depth() {
            if (++g.open >= kMaxOpenConstructs) stack_overflow();
        }
        ~Depth() { --g.open; }
    } depth;
    switch (keyword) {
    case KW_IF: return compile_if(exit_allowed, loop_target);
    case KW_FOR: return compile_for();
    case KW_DO: return compile_do(exit_allowed, loop_target);
    default: syntax_error(); return 1;
    }
}

}  // namespace vok
