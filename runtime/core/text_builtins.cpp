// The rules of the text built-ins (see text_builtins.h).
#include "runtime/core/text_builtins.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "runtime/core/operand.h"

namespace vok {

std::size_t substr_range(std::size_t len, double start, bool has_length, std::int64_t length,
                         std::size_t* from) {
    // The start passes through single precision first, as it always has.
    float f = static_cast<float>(start);
    // NaN fails f > 0 and so becomes INT64_MIN like minus infinity, which selects from the first
    // byte; plus infinity lands past any text and selects nothing.
    std::int64_t s = std::isfinite(f) ? trunc_to_i64(static_cast<double>(f)) : (f > 0 ? INT64_MAX : INT64_MIN);
    return substr_range_at(len, s, has_length, length, from);
}

std::size_t substr_range_at(std::size_t len, std::int64_t s, bool has_length, std::int64_t length,
                            std::size_t* from) {
    *from = 0;
    std::int64_t want = has_length ? length : static_cast<std::int64_t>(len);
    if (want < 0) want = 0;
    if (want > static_cast<std::int64_t>(len)) want = static_cast<std::int64_t>(len);
    std::int64_t pos;
    if (s == 0 || s == 1) pos = 0;
    else if (s > 1) pos = s - 1;
    else {
        // Negating INT64_MIN would overflow, so INT64_MAX is used instead.
        std::int64_t back = s == INT64_MIN ? INT64_MAX : -s;
        // With len 5, s = -2 gives pos 3, while s = -9 reaches before the text and starts at 0.
        pos = back > static_cast<std::int64_t>(len) ? 0 : static_cast<std::int64_t>(len) - back;
    }
    // An empty text also ends here, with *from still 0.
    if (pos >= static_cast<std::int64_t>(len)) return 0;
    std::int64_t rest = static_cast<std::int64_t>(len) - pos;
    *from = static_cast<std::size_t>(pos);
    // With len 5, s = 4 and length 10, want is 5 and rest 2, so 2 bytes are selected.
    return static_cast<std::size_t>(want < rest ? want : rest);
}

namespace {
constexpr std::array<std::uint8_t, 256> kBytes = [] {
    std::array<std::uint8_t, 256> a{};
    for (int i = 0; i < 256; ++i) a[i] = static_cast<std::uint8_t>(i);
    return a;
}();
}  // namespace

// No NUL follows the byte, so callers must carry the length 1 themselves.
const std::uint8_t* byte_text(std::uint8_t c) { return &kBytes[c]; }

}  // namespace vok
