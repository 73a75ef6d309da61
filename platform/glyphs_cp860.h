// Code page 860 -> UTF-8, the one glyph table of the system (see glyphs_cp860.cpp).
#pragma once
#include <cstddef>
#include <string>

namespace vok {

// The UTF-8 text of the glyph shown for one code page 860 byte (never empty, never a
// control character).
const char* cp860_glyph(unsigned char byte);

// A run of code page 860 bytes as UTF-8 glyphs.
std::string cp860_to_utf8(const unsigned char* bytes, std::size_t n);

// The code page 860 byte of one UTF-8 character (a whole sequence of n bytes); -1 when
// the code page has no such character.
int cp860_from_utf8(const unsigned char* bytes, std::size_t n);

// The length of the well-formed UTF-8 character at bytes (avail bytes present): 1 for
// ASCII, 2-4 for a longer sequence; 0 when the bytes are no such character (a stray
// continuation byte, a cut or overlong sequence, a surrogate, beyond U+10FFFF).
std::size_t utf8_sequence(const unsigned char* bytes, std::size_t avail);

}  // namespace vok
