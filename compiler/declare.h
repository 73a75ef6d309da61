// Assignment targets: the compiled form of what a statement assigns to (a plain name, an
// array element, ALIAS->FIELD, a macro), for FOR variables and for the templates' target
// parameters (REPLACE fields, TO targets, declared names). A name that the procedure
// declared LOCAL or STATIC is compiled under its procedure-qualified name through the
// compiler host's qualified-name lookup.
//
// Also the message helpers of the statement layer that the control structures share.
#pragma once
#include "compiler/compiler_limits.h"   // kMaxTargetName
#include "compiler/messages.h"

namespace vok {

// Target kinds: bit sets of what a target may be.
enum TargetKind : int {
    TK_NAME = 1,
    TK_ELEMENT = 2,
    TK_ALIAS = 4,
    TK_ASSIGN = 11,     // assignment statements, LOCAL, STATIC and TO targets
    TK_PARAMS = 9,      // FOR and PARAMETERS names
    TK_REPLACE = 5,     // REPLACE fields
    TK_DECLARE = 2,     // DECLARE arrays
    TK_NAMEREF = 7,
};

// ---- messages of the statement layer ------------------------------------------------------

// A message at the current line of the current source ('I' error, 'F' fatal, '1'-'4'
// warnings); `fmt` a suffix such as ": %s" for `arg`.
void statement_message(char severity, MessageId number, const char* fmt = nullptr, const char* arg = nullptr);
// An error of the statement at the current token: at the line end it belongs to the
// statement's line; elsewhere the rest of the statement is skipped.
void statement_error(MessageId number);
// A front-end result code, reported once through the compiler host.
void report_front_error(int code);

// ---- assignment targets -----------------------------------------------------------------

// Compiles the target at the current token into the emitter's current builder:
//   An M-> or MEMVAR-> prefix is skipped where the kind has no alias bit (M->x names x).
//   "&" a macro name; an element reference (with the element bit, else a syntax error;
//   a failure is error 2004); a name (49 characters or more: fatal 1005) followed by "->"
//   or "." is an alias with the alias bit (else a syntax error): the alias M makes the
//   field a memory-variable reference, any other alias text is pushed as a text and the
//   field becomes a field reference resolved by KLR_STFIELD; otherwise, with the name bit,
//   the name (else a syntax error); anything else is error 2004.
// With pass_ref the target ends with a pass by reference. On success the current token is
// the one behind the target; false after a reported error (the rest of the statement is
// skipped, its line end being the next token).
bool compile_assign_target(int target_kind, bool pass_ref = true);

}  // namespace vok
