// The text comparison rules that the string built-ins, the database engine and the memory
// variable commands share: the SET EXACT comparison and wildcard skeletons. Pure functions
// over counted runs of bytes (NUL bytes may occur in them; "blank" is the byte 0x20).
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// The SET EXACT rule of the database engine (SEEK's equality test): -1, 0 or 1.
//   EXACT on: trailing blanks dropped; a shorter text is the smaller whatever its bytes;
//             equal lengths compare their bytes (unsigned).
//   EXACT off: an empty text1 equals anything; when text2 is at least as long as text1 the
//             first length1 bytes decide; when shorter, the first length2 bytes decide and
//             on equality text1 is the greater.
// Only equality is meaningful: the EXACT-on ordering is not an ordering of the texts.
int compare_text_exact(const std::uint8_t* t1, std::size_t l1, const std::uint8_t* t2, std::size_t l2);
int compare_text_rule(bool exact, const std::uint8_t* t1, std::size_t l1, const std::uint8_t* t2,
                      std::size_t l2);

// "*" any run of bytes, "?" any one byte, everything else literally. After a partial match
// fails the search goes on from where the text position stands; it never goes back in the
// text, so '*AAB' does not match 'AAAB'.
bool wildcard_match(const std::uint8_t* sk, std::size_t skl, const std::uint8_t* tx, std::size_t txl);
bool wildcard_match_text(const char* skeleton, const char* name);

}  // namespace vok
