// The array arguments of the table-creating commands (CREATE ... FIELDS): a reference to
// an array, or a text that names an array variable (read as the variable's upper-case name).
#pragma once
#include <algorithm>
#include <cstdint>

#include "platform/text.h"
#include "runtime/core/operand.h"

namespace vok {

struct ArrayArg {
    std::uint8_t ref[2 + 256];
    const std::uint8_t* op;
    explicit ArrayArg(const std::uint8_t* operand) : op(operand) {
        if (operand[0] != OK_TEXTZ && operand[0] != OK_TEXTC) return;
        TextArg t = arg_text(operand);
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(t.length), 255);
        ref[0] = OK_NAMETEXT;
        for (std::size_t i = 0; i < n; ++i) ref[1 + i] = static_cast<std::uint8_t>(cp_upper(static_cast<char>(t.data[i])));
        ref[1 + n] = 0;
        op = ref;
    }
};

}  // namespace vok
