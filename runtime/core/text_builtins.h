// The rules of the text built-ins CHR, SUBSTR, LEFT and RIGHT that both their library
// routines (runtime/lib/strings.cpp) and the translated steps (translate.cpp) apply, so
// that a result computed in a step is the routine's own: the range of bytes a call
// selects, and CHR's byte as a text of its own.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// SUBSTR's range: start through single precision and its integer part (0 and 1 the first
// byte, -s s bytes before the end), the length capped at the text's (negative: nothing).
// Returns the byte count; *from the first byte.
std::size_t substr_range(std::size_t len, double start, bool has_length, std::int64_t length,
                         std::size_t* from);
// The same from the start's integer part s (a whole start below 2^24 is its own).
std::size_t substr_range_at(std::size_t len, std::int64_t s, bool has_length, std::int64_t length,
                            std::size_t* from);

// LEFT's and RIGHT's count of bytes of a text of len bytes: a negative count, read
// unsigned, is at least the length.
inline std::size_t left_right_count(std::size_t len, std::int64_t count) {
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    return n < len ? n : len;
}

// The one-byte text of byte c (CHR's result), in a table that never moves.
const std::uint8_t* byte_text(std::uint8_t c);

}  // namespace vok
