// Attaching the debugger at start-up (see debugger_attach.h).
#include "runtime/core/debugger_attach.h"

#include <cstdint>

#include "runtime/core/call_gate.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"

namespace vok {

namespace {

// The debugger's two line routines, found when it attaches.
struct Attached {
    Routine check = nullptr;
    Routine enter = nullptr;
};
Attached g;

// The hooks call the routines with (tag, source name, line, the answer's address).
std::uint8_t ask(Routine r, const char* source, std::uint32_t line) {
    // Preset so that a routine which writes no answer lets the program run on; the address handed
    // over is that of a local, good only until the call returns.
    std::uint8_t answer = LINE_GO_ON;
    const VWord words[4] = {kDebugHookCall, reinterpret_cast<VWord>(source), static_cast<VWord>(line),
                            reinterpret_cast<VWord>(&answer)};
    r(words);
    return answer;
}
std::uint8_t check_hook(const char* source, std::uint32_t line) { return ask(g.check, source, line); }
std::uint8_t enter_hook(const char* source, std::uint32_t line) { return ask(g.enter, source, line); }

}  // namespace

bool debugger_hook_init(bool stop_first) {
    if (link_index_by_name("KLR_KDEBUG") < 0) return false;
    const Routine init = rtn_by_name("KDB_INIT_KDEBUG");
    g.check = rtn_by_name("KDB_CHKBKPT");
    g.enter = rtn_by_name("KDB_MNGRBKPT");
    // On this exit g may be partly filled, but no hook that reads it has been installed yet.
    if (!routine_built(init) || !routine_built(g.check) || !routine_built(g.enter)) return false;
    const VWord none[1] = {0};
    call_routine(init, none, 1);
    // Both stay null unless the routine writes its own hook through the address it is given.
    LineHook check = nullptr, enter = nullptr;
    const VWord ask_check[2] = {kDebugHookNative, reinterpret_cast<VWord>(&check)};
    const VWord ask_enter[2] = {kDebugHookNative, reinterpret_cast<VWord>(&enter)};
    g.check(ask_check);
    g.enter(ask_enter);
    // Each hook falls back on its own: a native check can be paired with the enter_hook adaptor,
    // which reads g.enter on every call.
    linfo_set_hooks(check ? check : check_hook, enter ? enter : enter_hook);
    if (stop_first) linfo_stop_request();
    // False also when the debugger attached without stop_first, so it does not prove that nothing
    // was attached.
    return stop_first;
}

}  // namespace vok
