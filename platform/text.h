// Byte moves and compares, NUL-ended text helpers and the case rules of the language.
//
// Texts are NUL-ended byte strings in code page 860. The language's case rules fold the
// ASCII letters and eighteen accented letters of that code page; no other byte changes,
// and no locale is ever consulted. Names derived from file names fold ASCII letters only
// (ascii_upcase_*), so that the name of a file does not depend on the code page.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace vok {

// ---- Bytes ----
std::size_t bytes_move(void* dst, const void* src, std::size_t n);  // overlap allowed; -> n
int bytes_cmp(const void* a, const void* b, std::size_t n);         // unsigned; -1, 0, 1
void bytes_fill(void* p, std::uint8_t value, std::size_t n);
void words_fill(void* p, std::uint16_t value, std::size_t count);   // 16-bit words, low byte first
void bytes_swap(void* a, void* b, std::size_t n);                   // exchanges two ranges
// Moves the n bytes at p up by gap bytes and fills the gap at p with value.
void bytes_open_gap(void* p, std::size_t n, std::size_t gap, std::uint8_t value);
// Moves the bytes from dst up to and including last up by n, then copies n bytes from src
// to dst. Nothing is moved when last lies below dst.
void bytes_insert(void* dst, const void* src, std::size_t n, const void* last);
std::uint32_t long_reverse(std::uint32_t x);                        // byte order reversed

// ---- NUL-ended texts ----
std::size_t text_copy(char* dst, const char* src);   // -> length with the NUL
std::size_t text_bytes(const char* t);               // length with the NUL
std::size_t text_len(const char* t);                 // length without the NUL
int texts_differ(const char* a, const char* b);      // 0 equal, 1 otherwise

// ---- Case rules of the language (code page 860) ----
extern const std::array<std::uint8_t, 256> kUpperCase;
extern const std::array<std::uint8_t, 256> kLowerCase;
inline std::uint8_t cp_upper(std::uint8_t c) { return kUpperCase[c]; }
inline std::uint8_t cp_lower(std::uint8_t c) { return kLowerCase[c]; }
inline char cp_upper(char c) { return static_cast<char>(kUpperCase[static_cast<std::uint8_t>(c)]); }
inline char cp_lower(char c) { return static_cast<char>(kLowerCase[static_cast<std::uint8_t>(c)]); }

void upcase_text(char* t);                   // in place, up to the NUL
void lowcase_text(char* t);
void upcase_bytes(void* p, std::size_t n);   // n bytes in place
void lowcase_bytes(void* p, std::size_t n);

// ---- ASCII-only folding (names derived from file names) ----
inline char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }
void ascii_upcase_text(char* t);

}  // namespace vok
