// Line information and the per-line hook dispatch (see line_info.h).
#include "runtime/core/line_info.h"

#include <atomic>

#include "platform/rt_error.h"
#include "runtime/core/fase.h"
#include "runtime/core/routines.h"

namespace vok {

LineInfo line_info;

// When the countdown runs out: a pending step or stop goes to the enter hook, every other
// line to the check hook; the answer decides what the next line does.
void linfo_dispatch() {
    LineInfo& li = line_info;
    // The countdown is stored before the hook is looked at: a signal handler that installs
    // a check hook and arms the countdown in between is not overwritten.
    li.countdown = kLineIdleNoHook;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (!li.hooks.check) return;
    // The hooks may look at anything: the bindings a call left pending are done first.
    fase_publish();
    li.countdown = 1;
    std::uint8_t answer;
    if (li.step) {
        li.step = 0;
        answer = li.hooks.enter ? li.hooks.enter(li.source, li.line) : std::uint8_t{LINE_GO_ON};
    } else if (li.stop) {
        li.stop = 0;
        answer = li.hooks.enter ? li.hooks.enter(li.source, li.line) : std::uint8_t{LINE_GO_ON};
    } else {
        answer = li.hooks.check(li.source, li.line);
    }
    switch (answer) {
        case LINE_STEP: li.step = 1; linfo_arm(); break;
        case LINE_STOP: li.stop = 1; linfo_arm(); break;
        case LINE_INTERRUPT: rt_error(ERR_INTERRUPTED);
        default: break;
    }
}

void linfo_get(std::uint32_t* line, const char** name, std::uint8_t* step) {
    if (line) *line = line_info.line;
    if (name) *name = (line_info.line == 0 || !line_info.source) ? "" : line_info.source;
    if (step) *step = line_info.step;
}

void linfo_stop_request() {
    line_info.stop = 1;
    linfo_arm();
}

void linfo_set_hooks(LineHook check, LineHook enter) {
    line_info.hooks.check = check;
    line_info.hooks.enter = enter;
    linfo_arm();
}

void linfo_step() {
    line_info.step = 1;
    linfo_dispatch();
}

void linfo_reset() { line_info = LineInfo{}; }

void rtn_STLINFOD_KXLINFO(const VWord* args) { linfo_line(static_cast<std::uint32_t>(args[0])); }

void rtn_STLINFON_KXLINFO(const VWord* args) {
    linfo_line_named(static_cast<std::uint32_t>(args[0]), reinterpret_cast<const char*>(args[1]));
}

void rtn_GTLINFO_KXLINFO(const VWord* args) {
    linfo_get(reinterpret_cast<std::uint32_t*>(args[0]), reinterpret_cast<const char**>(args[1]),
              reinterpret_cast<std::uint8_t*>(args[2]));
}

}  // namespace vok
