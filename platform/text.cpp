// Byte and text primitives and the case rules of code page 860.
#include "platform/text.h"

#include <cstring>

#include "platform/bytes_le.h"

namespace vok {

namespace {

// The accented letters of code page 860 that have a case partner: {lower, upper}.
constexpr std::uint8_t kCasePairs[][2] = {
    {129, 154},  // u diaeresis
    {130, 144},  // e acute
    {131, 143},  // a circumflex
    {132, 142},  // a tilde
    {133, 145},  // a grave
    {135, 128},  // c cedilla
    {136, 137},  // e circumflex
    {138, 146},  // e grave
    {141, 152},  // i grave
    {147, 140},  // o circumflex
    {148, 153},  // o tilde
    {149, 169},  // o grave
    {151, 157},  // u grave
    {160, 134},  // a acute
    {161, 139},  // i acute
    {162, 159},  // o acute
    {163, 150},  // u acute
    {164, 165},  // n tilde
};

constexpr std::array<std::uint8_t, 256> make_case_table(bool upper) {
    std::array<std::uint8_t, 256> t{};
    // Starting from the identity leaves each byte without a case partner unchanged.
    for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i);
    for (int c = 'a'; c <= 'z'; ++c) {
        if (upper) t[c] = static_cast<std::uint8_t>(c ^ 0x20);
        else t[c ^ 0x20] = static_cast<std::uint8_t>(c);
    }
    // The pair {135, 128} sets t[135] = 128 in the upper table and t[128] = 135 in the lower one.
    for (const auto& p : kCasePairs) {
        if (upper) t[p[0]] = p[1];
        else t[p[1]] = p[0];
    }
    return t;
}

void map_bytes(void* p, std::size_t n, const std::array<std::uint8_t, 256>& table) {
    auto* b = static_cast<std::uint8_t*>(p);
    for (std::size_t i = 0; i < n; ++i) b[i] = table[b[i]];
}

void map_text(char* t, const std::array<std::uint8_t, 256>& table) {
    // The cast keeps the index in 0..255 where char is signed: byte 135 would otherwise index at
    // -121. No other byte maps to 0, so the text keeps its length.
    for (; *t; ++t) *t = static_cast<char>(table[static_cast<std::uint8_t>(*t)]);
}

}  // namespace

// Both initializers are constant expressions, so the tables are ready before any dynamic
// initializer runs.
const std::array<std::uint8_t, 256> kUpperCase = make_case_table(true);
const std::array<std::uint8_t, 256> kLowerCase = make_case_table(false);

// ---- Bytes ----

std::size_t bytes_move(void* dst, const void* src, std::size_t n) {
    // The test lets a caller pass null pointers with n = 0, which memmove itself does not allow.
    if (n) std::memmove(dst, src, n);
    return n;
}

int bytes_cmp(const void* a, const void* b, std::size_t n) {
    if (n == 0) return 0;
    int r = std::memcmp(a, b, n);  // memcmp compares as unsigned char
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void bytes_fill(void* p, std::uint8_t value, std::size_t n) {
    if (n) std::memset(p, value, n);
}

void words_fill(void* p, std::uint16_t value, std::size_t count) {
    auto* b = static_cast<std::uint8_t*>(p);
    // count is in words, so 2 * count bytes are written.
    for (std::size_t i = 0; i < count; ++i) wr16(b + 2 * i, value);
}

void bytes_swap(void* a, void* b, std::size_t n) {
    auto* x = static_cast<std::uint8_t*>(a);
    auto* y = static_cast<std::uint8_t*>(b);
    // The ranges may be identical but must not partly overlap, or bytes already exchanged would be
    // exchanged again.
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}

void bytes_open_gap(void* p, std::size_t n, std::size_t gap, std::uint8_t value) {
    auto* b = static_cast<std::uint8_t*>(p);
    // The move comes first, since the fill overwrites the old start. The buffer needs room for n +
    // gap bytes: "ABC" with a gap of 2 ends up at p + 2.
    bytes_move(b + gap, b, n);
    bytes_fill(b, value, gap);
}

void bytes_insert(void* dst, const void* src, std::size_t n, const void* last) {
    auto* d = static_cast<std::uint8_t*>(dst);
    const auto* l = static_cast<const std::uint8_t*>(last);
    // last is inclusive, hence the + 1: with dst at "ABC" and last at 'C', 3 bytes move. src is
    // read only after this move, so it must not lie where the moved bytes land.
    if (l >= d) bytes_move(d + n, d, static_cast<std::size_t>(l - d) + 1);
    bytes_move(d, src, n);
}

std::uint32_t long_reverse(std::uint32_t x) {
    // 0x11223344 becomes 0x44332211.
    return (x >> 24) | ((x >> 8) & 0xFF00u) | ((x << 8) & 0xFF0000u) | (x << 24);
}

// ---- Texts ----

std::size_t text_copy(char* dst, const char* src) {
    // The length is taken before anything is written, so dst and src may overlap, as when a text
    // shifts within its own buffer.
    std::size_t n = std::strlen(src) + 1;
    std::memmove(dst, src, n);
    return n;
}

std::size_t text_bytes(const char* t) { return std::strlen(t) + 1; }
std::size_t text_len(const char* t) { return std::strlen(t); }
int texts_differ(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 0 : 1; }

// ---- Case ----

void upcase_text(char* t) { map_text(t, kUpperCase); }
void lowcase_text(char* t) { map_text(t, kLowerCase); }
void upcase_bytes(void* p, std::size_t n) { map_bytes(p, n, kUpperCase); }
void lowcase_bytes(void* p, std::size_t n) { map_bytes(p, n, kLowerCase); }

void ascii_upcase_text(char* t) {
    for (; *t; ++t) *t = ascii_upper(*t);
}

}  // namespace vok
