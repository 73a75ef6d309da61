// The compiled conditions and values that commands receive (WHILE, FOR, REPLACE values,
// relation keys, filters): each is registered as a code block for the command's time and
// released when it ends, whether it ends normally or by an error.
#pragma once
#include <cstdint>

#include "format/vm_types.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"

namespace vok {

// The unit behind an argument word as a code-block handle; -1 for an absent clause (the
// word -1 or 0, an immediate, or an operand that is not a code unit). A full code-block
// table is error 90.
inline int register_unit(VWord w) {
    if (w == kNoArg || w == 0) return -1;
    const std::uint8_t* p = arg_op(w);
    if (p[0] < 0x80) return -1;
    return cb_register_cmd(const_cast<std::uint8_t*>(p));
}

inline void free_unit(int h) {
    if (h >= 0) cb_free(h);
}

// Releases the handles it holds when the command ends.
struct UnitGuard {
    int handles[2] = {-1, -1};
    UnitGuard(int a, int b) : handles{a, b} {}
    UnitGuard(const UnitGuard&) = delete;
    UnitGuard& operator=(const UnitGuard&) = delete;
    ~UnitGuard() {
        free_unit(handles[0]);
        free_unit(handles[1]);
    }
};

}  // namespace vok
