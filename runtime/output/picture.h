// PICTURE formatting: how ?, ??, @...SAY, LPRINT with PICTURE and TRANSFORM show a value.
//
// A picture is an optional function part, "@" and function letters up to a blank, then a
// template. picture_parse reads the function letters into the ten flag bytes (each holds
// the letter that set it, 0 when not set; what a byte means depends on the value's type)
// and returns the template; picture_format applies flags and template to a value.
//
//   byte  numbers (and other types)     character and logical values      dates
//   0     E European separators         & lower case                      E British order
//   1     L fill with zeros             T remove blanks
//   2     Z blank when zero             ! upper case
//   3     B left-justify                I centre
//   4     C " CR" after a value >= 0    J right-justify
//   5     ( negative in parentheses     R template literals inserted
//           at the field's edges
//   6     ) negative in parentheses     S n display width n (at most 80)
//           around the digits
//   7     X " DB" after a negative      A letters only (editing)
//   8     $ currency symbol             P c mask character c (editing)
//   9     K (every number)              K, and P with a mask other than blank   K
//
// SET PICTURE gives each value type a default picture, used when no picture (or an empty
// one) is given.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

// The type classes the function letters and the default pictures go by.
enum PictureClass : int { kPicNumber = 0, kPicText = 1, kPicDate = 2 };
// SET PICTURE's types.
enum PictureType : int { kPicTypeChar = 1, kPicTypeDate = 2, kPicTypeLogical = 3, kPicTypeNumeric = 4 };

struct PictureFlags {
    std::uint8_t f[10];
    int width;            // @S n: the display width, 0 when not given
    std::uint8_t mask;    // @P c: the mask character, 0 when not given
};

// Reads a picture for a value of the class: the flags, and the template (upper-cased). A
// number without a template gets ten "9", and "." and SET DECIMALS "9" when that is not 0.
std::string picture_parse(const std::uint8_t* picture, std::size_t length, int cls, PictureFlags& flags);

// The text of the value an operand holds, formatted by a picture (an empty picture: the
// SET PICTURE default of the value's type). edit is 0 for output (the field editor passes
// 1). *width receives the @S display width (0 when none). A value that cannot be read is
// error 4.
std::string picture_format_operand(const std::uint8_t* op, const std::uint8_t* picture, std::size_t length,
                                   int edit, int* width);

// The formatting steps by value kind, exposed for the tests.
std::string picture_format_number(double v, const std::string& tmpl, const PictureFlags& flags, int edit);
std::string picture_format_string(const std::uint8_t* text, std::size_t length, const std::string& tmpl,
                                  const PictureFlags& flags);

// SET PICTURE defaults: type 1 character (at most 50 characters), 2 date (5), 3 logical (5),
// 4 numeric (50); other types do nothing.
void set_default_picture(int type, const std::uint8_t* text, std::size_t length);
bool has_default_picture(int type);
const std::string& default_picture(int type);
void default_pictures_reset();
// Installs the display texts' default-picture hook (part of runtime_install_hooks).
void picture_install_hooks();

}  // namespace vok
