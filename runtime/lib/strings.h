// String built-ins: trimming and case, substrings and searching, replacing, padding and
// repeating, wildcard matching, SOUNDEX, the character classes of code page 860, DESCEND,
// the empty and NULL tests, and memo texts in files. The routines are declared in
// runtime/core/routines.h (rtn_ALLTRIM, rtn_SUBSTR, ...); each reads its arguments through
// the operand readers, pushes exactly one result and keeps no state between calls.
//
// A text is a counted run of bytes; NUL bytes may occur in it. "Blank" is the byte 0x20.
// The algorithms are here as pure functions over byte spans so that the tests can call
// them directly; the comparison and wildcard rules that the database engine and RELEASE
// and SAVE with LIKE share are in runtime/core/text_match.h.
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/text_builtins.h"

namespace vok {

// Results of SPACE, REPLICATE and PAD above this are the empty text; STUFF cuts its
// inserted text to keep the result within it.
inline constexpr std::int64_t kTextResultMax = 65000;
// MEMOREAD reads at most this many bytes of a file.
inline constexpr std::int64_t kMemoReadMax = 65450;
// Results built from pieces (STRTRAN, STREXPAND) reaching this length raise error 109
// "string is too long", the limit of concatenation.
inline constexpr std::int64_t kTextBuildMax = 1024000;

// The four-byte SOUNDEX code ("0000" for an empty or all-blank text).
void soundex_code(const std::uint8_t* p, std::size_t n, char out[4]);
// DIFFERENCE of two codes: 0-4.
int soundex_difference(const char a[4], const char b[4]);

// AT: 1-based position of the first occurrence at or after `start` (0 counts as 1); 0 for
// none or an empty needle.
std::size_t text_at(const std::uint8_t* nd, std::size_t nl, const std::uint8_t* tx, std::size_t tl,
                    std::int64_t start);
// RAT: 1-based position of the last occurrence ending at or before `end` (clamped to
// 0..tl); an empty needle gives end itself.
std::size_t text_rat(const std::uint8_t* nd, std::size_t nl, const std::uint8_t* tx, std::size_t tl,
                     std::int64_t end);

// Character classes and the RAW table of code page 860.
bool cp_is_lower(std::uint8_t c);
bool cp_is_upper(std::uint8_t c);
std::uint8_t raw_byte(std::uint8_t c);

// INITCAP of n bytes in place (capital initials; the Portuguese particles e, da, do, de, das
// and dos stay lower case, d' gives D' and a capital after it).
void initcap_bytes(std::uint8_t* p, std::size_t n);

// EMPTY's test of a text: only NUL, tab, line feed, carriage return and blank bytes.
bool text_is_blank(const std::uint8_t* p, std::size_t n);

}  // namespace vok
