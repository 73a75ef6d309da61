// Directory functions, file attributes and the DIR and TYPE commands (see directories.cpp).
#pragma once
#include <string>
#include <string_view>

#include "platform/files.h"

namespace vok {

inline constexpr unsigned kPermOwnerWrite = 0x80;

// The attribute letters of a file as ATTRIB and ADIR report them: "R" when the owner may not
// write it, then "D" for a directory or "A" for a file.
std::string attrib_letters(const FileStatus& st);
// A change text of ATTRIB applied to a permission word (owner read 0x100 ... other execute
// 0x01): blanks dropped, upper-cased, a series of an operator ("+" add, "-" remove, "="
// clear the word first), a class letter (U owner, G group, O other, any other letter all
// three) and one or more permission letters (R, W, X).
unsigned attrib_apply(unsigned word, std::string_view change);

}  // namespace vok
