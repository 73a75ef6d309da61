// The break flag: the interrupt signal (SIGINT) only sets it; the next keyboard poll turns
// it into error 95 "interrupted". SETCANCEL(.T.) and start-up switch the handler on,
// SETCANCEL(.F.) makes the process ignore the signal.
#pragma once

namespace vok {

// on: SIGINT sets the flag; off: SIGINT is ignored. The flag itself is left as it is.
void break_enable(bool on);
bool break_enabled();

bool break_flag_test();   // set?
bool break_flag_take();   // set? and clears it
void break_flag_set();    // for a key source that has run out of keys
void break_flag_clear();

// What the handler does when the signal comes while the flag is still set (a program that
// reads no keys): the action may only store values, as a signal handler must.
void break_set_repeat_action(void (*action)());
// Called by break_enable with the new setting (the terminal makes Ctrl-C its interrupt key
// while the handler is on).
void break_set_switch_action(void (*action)(bool on));

}  // namespace vok
