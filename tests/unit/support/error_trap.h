// Turns run-time errors into C++ exceptions inside unit tests.
//
//   ErrorTrap trap;                       // installs the throwing hook for this scope
//   EXPECT_VOK_ERROR(some_call(), 97);    // the call raised error 97
//   auto e = catch_vok_error([]{ ... });  // e.code, e.operand (display form of the operand)
#pragma once
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace vok::test {

struct VokError {
    int code;
    std::string operand;  // texts as they are, numbers in decimal, "" for no operand
};

// Installs the throwing hook while it lives.
struct ErrorTrap {
    ErrorTrap();
    ~ErrorTrap();
};

// Runs fn; returns the error it raised, or nothing.
std::optional<VokError> catch_vok_error(const std::function<void()>& fn);

}  // namespace vok::test

#define EXPECT_VOK_ERROR(stmt, expected_code)                                              \
    do {                                                                                   \
        auto vok_err_ = ::vok::test::catch_vok_error([&] { stmt; });                       \
        EXPECT_TRUE(vok_err_.has_value()) << "no error raised by " #stmt;                  \
        if (vok_err_) {                                                                    \
            EXPECT_EQ(vok_err_->code, (expected_code)) << vok_err_->operand;                \
        }                                                                                  \
    } while (0)
