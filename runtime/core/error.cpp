// The run-time error routine. (Placeholder until the error screen lands: calls the test
// hook, then ends the process with the error number.)
#include <cstdlib>
#include <cstring>

#include "platform/rt_error.h"

namespace vok {

namespace {
ErrorHook g_hook = nullptr;
}

void rt_error_set_hook(ErrorHook hook) { g_hook = hook; }

void rt_error(int code, const void* operand) {
    if (g_hook) g_hook(code, operand);
    std::_Exit(code & 0xFF);
}

void rt_error_text(int code, const char* text) {
    // A kind-4 operand: the kind byte, the text, its NUL. Kept in a static buffer because
    // rt_error does not return.
    static char buf[260];
    buf[0] = 4;
    std::strncpy(buf + 1, text, sizeof buf - 2);
    buf[sizeof buf - 1] = 0;
    rt_error(code, buf);
}

}  // namespace vok
