// The statement compiler and compile driver: turns one preprocessed source text into
// procedures, reading it through the host callbacks of the run (compiler/cmdline.h) and
// emitting into the procedure images (compiler/proc_image.h).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vok {

struct CompileContext;
struct CompilerHost;

// Once per run, after the options: the external-name pool and the function dictionary.
// False when the working memory does not suffice.
bool compile_init(CompileContext& ctx);
// Compiles the whole preprocessed source of the current file.
void compile_source(CompileContext& ctx);
// The names that the compiled units call, in the order of their numbers; and the reset
// after each finished module.
std::vector<std::string> compile_extern_names();
void reset_compile_extern_names();
// End of run.
void compile_free();
// The members of a front-end host that are the compiler's token stream: the scanner's token
// routines, the external names and the compiler's segment marks.
void set_host_token_routines(CompilerHost& h);

// ---- the statement layer, for the statement forms compiled elsewhere -------------------

// Statement keywords: the keyword codes of a word at a statement start.
enum StatementKeyword : int {
    KW_CASE, KW_DO, KW_ELSE, KW_ELSEIF, KW_END, KW_ENDCASE, KW_ENDDO, KW_ENDIF, KW_ENDLOOP,
    KW_EXIT, KW_FOR, KW_FUNCTION, KW_IF, KW_LOOP, KW_NEXT, KW_NOTE, KW_OTHERWISE, KW_PROCEDURE,
    KW_WHILE,
};
// Header keywords: the clause-word codes after the first word of a statement.
enum HeaderKeyword : int { HK_CASE, HK_LOOP, HK_NOSWAP, HK_STEP, HK_SWAP, HK_TO, HK_WHILE, HK_WITH };


// Compiles statements until a block-end keyword or the end of input, which are left to be
// read again; returns 1 then.
int compile_statements(bool exit_allowed, std::int32_t loop_target);
// Error 1002 with the current token, then the rest of the statement skipped.
void syntax_error();
// Fatal 1005: the procedure's unit is full.
[[noreturn]] void report_too_big();
// The line opcode before a statement, while line information is on.
void emit_statement_line();

}  // namespace vok
