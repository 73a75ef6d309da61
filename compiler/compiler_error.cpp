// The compiler's own error routine. The platform code that both programs share (arena,
// hash service, file primitives) raises through rt_error; in the compiler such an error
// can only mean exhausted working memory or a fault of the compiler itself, so it ends
// the run with the compiler's own exits instead of the runtime's error screen.
#include <cstdio>

#include "compiler/messages.h"
#include "platform/rt_error.h"

namespace vok {

namespace {
ErrorHook g_hook = nullptr;
bool g_in_hook = false;
}  // namespace

void rt_error_set_hook(ErrorHook hook) { g_hook = hook; }

void rt_error(int code, const void* operand) {
    if (g_hook && !g_in_hook) {
        struct Guard {
            Guard() { g_in_hook = true; }
            ~Guard() { g_in_hook = false; }
        } guard;
        g_hook(code, operand);
    }
    if (code == 97) fatal_exit("insufficient working memory");
    char text[300];
    const unsigned char* op = static_cast<const unsigned char*>(operand);
    if (op && op[0] == 4)
        std::snprintf(text, sizeof text, "run-time error %d: %.250s", code, reinterpret_cast<const char*>(op + 1));
    else
        std::snprintf(text, sizeof text, "run-time error %d", code);
    internal_error_exit(text);
}

void rt_error_text(int code, const char* text) {
    static char buf[260];
    buf[0] = 4;
    std::snprintf(buf + 1, sizeof buf - 1, "%s", text ? text : "");
    rt_error(code, buf);
}

}  // namespace vok
