// The expression compiler: reads one expression from the token stream through the host
// record and emits RPN p-code for it into the unit being built.
//
// A recursive-descent parser with one function per precedence level, lowest first:
//   |   .AND.   .OR.   NOT   relational (one per level)   + -   * / %   ^ **   unary, primary
// (so .OR. binds tighter than .AND.). Every level takes the expected type letter by reference
// ('A' any or unknown, 'C', 'L', 'N', 'I' reference, 'X' value or reference): given 'A' it
// writes back the type it compiled, a fixed letter is checked. Every level returns a result
// code, 0 on success; the first failure stops compilation and travels up unchanged to the
// entry point's caller, which reports it through the host once. The argument messages
// (20-24) and the availability warnings are reported where they arise and compilation goes on.
//
// The entry points (compile_unit, compile_expr, compile_func_call, compile_element_ref,
// compile_string_unit, compile_macro_name) are declared in frontend/host.h.
#pragma once
#include <cstdint>

namespace vok {

// Result codes; messages 6000 + code. The classes are in host.h (classify_front_code).
enum FrontCode : int {
    FE_OK = 0,
    FE_MISSING_RPAREN = 1,       // a parenthesis, call or IIF not closed
    FE_RPAREN_INVALID = 2,       // ")" where an operand is expected
    FE_MISSING_RBRACKET = 4,     // a line end inside a subscript list
    FE_RBRACKET_INVALID = 5,     // "]" where an operand is expected
    FE_MISSING_RBRACE = 6,       // a line end inside an array literal
    FE_RBRACE_INVALID = 7,       // "}" where an operand is expected
    FE_INCOMPLETE = 8,           // end of input inside an expression
    FE_INVALID_ELEMENT = 9,      // a token that cannot follow; bad constant subscript; ...
    FE_INVALID_ALIAS = 11,
    FE_SYNTAX = 12,              // a keyword or sign where an operand is expected
    FE_TYPE_MISMATCH = 14,
    FE_INVALID_OPERATOR = 15,    // a second relational operator
    FE_COMPARE_MISMATCH = 16,    // the text is the operator
    FE_LOGICAL_MISMATCH = 17,
    FE_TOO_MANY_ARGS = 20,
    FE_AT_NOT_ALLOWED = 21,
    FE_ARGS_MISSING = 22,
    FE_ARG_OMITTED = 23,
    FE_ARG_TYPE = 24,
    FE_BAD_EXPECTED_TYPE = 100,
    FE_RESULT_DISCARDED = 150,
    FE_NOT_AVAILABLE = 151,
    FE_NOT_FOR_WEB = 153,
    FE_NOT_FOR_VSP = 154,
    FE_DIFFERENT_TYPE = 155,
    FE_TOO_LARGE = 200,          // any emitter or builder overflow
};

// Parser capacities (each full stack is code 200).
inline constexpr int kSubscriptStack = 50;   // constant subscripts of the element being compiled
inline constexpr int kSwitchJumps = 50;      // pending jumps of one SWITCH
inline constexpr int kMaxConstSubscript = 5000;   // constant subscripts are 1 .. 4999
inline constexpr std::uint32_t kBlockUnitSize = 1024;   // code-block body and parameter units
inline constexpr int kMaxNesting = 200;      // nested operands (parentheses, calls, blocks): code 200

// Resets the parser state (the subscript and jump stacks, the kept-text length, the
// builder's segment marks).
void reset_parser_state();

// Compiles one expression at the current token into the emitter's unit. `type` is the
// expected letter on entry ('A', 'C', 'L', 'N'); for 'A' it receives the compiled type.
int compile_expression(char& type);

}  // namespace vok
