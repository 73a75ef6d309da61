// Display texts of values, the number texts behind them, type letters (TYPE, VTYPE), ASC,
// and the expansion of &name macros inside texts.
//
// value_to_text is what ? output, the concatenation of non-texts, messages and the
// debugger show for a value. Numbers are built by numtext (our own rounding, halves away
// from zero) into one shared text buffer, which stays valid until the next call of any
// function here.
//
// Other components plug in where this one cannot decide alone (each seam has a plain
// fallback, so the routines work before the other side exists):
//   - the default pictures of SET PICTURE (value_text_set_picture_hook);
//   - whether a field reference names a memo field (value_text_set_memo_hook);
//   - the name parser of the memory-variable functions (value_text_set_name_parser);
//   - compiling and running an expression text for TYPE (value_text_set_expr_type_hook).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/operand.h"

namespace vok {

// The shared text buffer: the largest number text (sign, 309 integer digits, point and
// the decimals) with room to spare.
inline constexpr int kValueTextMax = 1024;
// Decimals a display text shows at most (SET DECIMALS allows 38; a picture may ask more).
inline constexpr int kDisplayMaxDecimals = 100;
// Text macros: substitutions per expansion and the longest expanded text. A macro that
// names itself (directly or through other variables) would grow for ever; past either
// bound the expansion stops with error 120 "macro evaluation problem".
inline constexpr int kMacroMaxRounds = 1000;
inline constexpr std::int64_t kMacroMaxText = 65000;
inline constexpr int kMacroNameMax = 63;
// Name texts of TYPE, VTYPE and the macro name reader keep at most this many characters.
inline constexpr int kNameTextMax = 200;

enum TextMode : int {
    kTextDisplay = 0,  // every value turned into text
    kTextNonChar = 4,  // texts give the empty text (they are taken as they are elsewhere)
};

// The one-letter type of an operand: N C L D P A T B M, or U (NIL, NULL, undefined names,
// code blocks and anything else).
char value_type_letter(const std::uint8_t* op);

// The display text of any operand; *len receives its length. The pointer is the value's
// own bytes (texts) or the shared buffer, valid until the next call.
const char* value_to_text(const std::uint8_t* op, std::int32_t* len, int mode = kTextDisplay);
inline const char* nonchar_to_text(const std::uint8_t* op, std::int32_t* len) {
    return value_to_text(op, len, kTextNonChar);
}

// The text of the number in value_acc (kinds 1, 2, 3) in the shared buffer; with
// right_align the part before the point is padded with blanks to 10 characters. Returns
// the number of characters before the decimal point; *len the whole length.
int number_to_text(bool right_align, std::int32_t* len);
// The text of value_acc's double rounded to decimals_count() decimals, in the shared
// buffer. Returns the position of the decimal point (characters before it).
int double_to_text(std::int32_t* len = nullptr);
// The same for a given value and decimals, into `out` (kValueTextMax bytes).
int double_text(double v, int decimals, char point, char* out, std::int32_t* len);
// Decimal digits of a whole number (no leading zeros, "0" for 0); values of 100,000 or
// more and negative values are written in full with their sign. Returns the length.
int u16_to_text(long long value, char* buffer);
// Signed decimal digits in the shared buffer, followed by a "." that the returned length
// does not count.
int int_to_text(long long value);
char* shared_text_buffer();

// SET DECIMALS, or, while a PICTURE template is applied, the template's decimals (the
// picture component sets the override around its work; -1 clears it).
int decimals_count();
void decimals_set_override(int n);

// The name reader of &-macro execution: expands the text macros of the top text, then reads
// it as a plain name (kind 12) or an M-> / M. name (kind 13) into ref_out (5 bytes: kind and
// symbol handle). Returns true when it failed. The text stays on the stack.
bool macro_plain_name(std::uint8_t* ref_out);

// Expands the &name macros of the text on top of the value stack in place (the routine
// KLR_EXPNDSTRMC without the call gate).
void expand_text_macros();

// ---- seams ----
// Formats the value in value_acc with the default picture of its type; false when SET
// PICTURE holds none for it. The text must stay valid until the next call.
using PictureDefaultHook = bool (*)(const char** text, std::int32_t* len);
void value_text_set_picture_hook(PictureDefaultHook h);
// True when the reference (kinds 11-17) names a memo field.
using MemoFieldHook = bool (*)(const std::uint8_t* ref);
void value_text_set_memo_hook(MemoFieldHook h);
// The name parser (NAME, M->NAME, M.NAME, ALIAS->NAME, ALIAS.NAME) over a text: writes a
// reference operand (room bytes) and returns true when the text is a name.
using NameParseHook = bool (*)(const std::uint8_t* text, std::int32_t len, std::uint8_t* ref_out, int room);
void value_text_set_name_parser(NameParseHook h);
// Compiles and runs an expression text and returns the type letter of its value, or 0
// when the text does not compile. Without it every non-name text gives "UE".
using ExprTypeHook = char (*)(const std::uint8_t* text, std::int32_t len);
void value_text_set_expr_type_hook(ExprTypeHook h);

}  // namespace vok
