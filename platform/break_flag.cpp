// The SIGINT handler that only sets the break flag, switching it on and off for
// SETCANCEL, and taking the flag at the next keyboard poll.
#include "platform/break_flag.h"

#include <csignal>

#include <signal.h>

namespace vok {

namespace {

volatile std::sig_atomic_t g_flag = 0;

void (*volatile g_repeat_action)() = nullptr;
// Whether break is on, and the action told of each switch (the start-up wiring's).
struct BreakLocal {
    bool enabled = false;
    void (*switch_action)(bool) = nullptr;
};
BreakLocal g;

extern "C" void on_interrupt(int) {
    if (g_flag && g_repeat_action) g_repeat_action();
    g_flag = 1;
}

}  // namespace

void break_enable(bool on) {
    struct sigaction sa {};
    sigemptyset(&sa.sa_mask);
    // SA_RESTART: a file read or write cut by the signal carries on; the flag is looked at
    // by the keyboard poll, not by the interrupted call.
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = on ? on_interrupt : SIG_IGN;
    sigaction(SIGINT, &sa, nullptr);
    g.enabled = on;
    if (g.switch_action) g.switch_action(on);
}

bool break_enabled() { return g.enabled; }

bool break_flag_test() { return g_flag != 0; }

bool break_flag_take() {
    bool was = g_flag != 0;
    g_flag = 0;
    return was;
}

void break_flag_set() { g_flag = 1; }
void break_flag_clear() { g_flag = 0; }

void break_set_repeat_action(void (*action)()) { g_repeat_action = action; }
void break_set_switch_action(void (*action)(bool on)) { g.switch_action = action; }

}  // namespace vok
