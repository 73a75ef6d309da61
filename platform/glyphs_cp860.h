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

}  // namespace vok
