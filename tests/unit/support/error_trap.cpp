// The error hook of unit tests: a raised run-time error becomes a VokError exception with
// its code and the operand in display form.
#include "support/error_trap.h"

#include <cstdint>
#include <cstring>

#include "platform/rt_error.h"

namespace vok::test {

namespace {

std::string describe(const void* operand) {
    if (!operand) return {};
    const auto* p = static_cast<const std::uint8_t*>(operand);
    switch (p[0]) {
    case 1: return std::to_string(p[1]);
    case 2: return std::to_string(p[1] | (p[2] << 8));
    case 4: return std::string(reinterpret_cast<const char*>(p + 1));
    case 5: return std::string(reinterpret_cast<const char*>(p + 2), p[1]);
    default: return "<kind " + std::to_string(p[0]) + ">";
    }
}

[[noreturn]] void throwing_hook(int code, const void* operand) {
    throw VokError{code, describe(operand)};
}

}  // namespace

ErrorTrap::ErrorTrap() { rt_error_set_hook(throwing_hook); }
ErrorTrap::~ErrorTrap() { rt_error_set_hook(nullptr); }

std::optional<VokError> catch_vok_error(const std::function<void()>& fn) {
    ErrorTrap trap;
    try {
        fn();
    } catch (const VokError& e) {
        return e;
    }
    return std::nullopt;
}

}  // namespace vok::test
