// Little-endian field access for every file format of the system (modules, code units,
// DBF, DBT, VTX, ".mem", macro files, screen images). Files are always read and written
// field by field through these helpers, never by casting or copying a struct, so the
// layout on disk does not depend on the compiler's padding or the machine's word size.
#pragma once
#include <cstdint>
#include <cstring>

namespace vok {

inline std::uint16_t rd16(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
}
inline std::uint32_t rd32(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}
inline std::int32_t rds32(const void* p) { return static_cast<std::int32_t>(rd32(p)); }
inline std::int16_t rds16(const void* p) { return static_cast<std::int16_t>(rd16(p)); }
inline double rdf64(const void* p) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    // Two 32-bit halves: the compiler reads this as one load on a little-endian machine.
    const std::uint64_t v = rd32(b) | (std::uint64_t{rd32(b + 4)} << 32);
    double d;
    std::memcpy(&d, &v, sizeof d);
    return d;
}

inline void wr16(void* p, std::uint16_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    b[0] = static_cast<std::uint8_t>(v);
    b[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void wr32(void* p, std::uint32_t v) {
    auto* b = static_cast<std::uint8_t*>(p);
    for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void wrf64(void* p, double d) {
    std::uint64_t v;
    std::memcpy(&v, &d, sizeof v);
    auto* b = static_cast<std::uint8_t*>(p);
    for (int i = 0; i < 8; ++i) b[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace vok
