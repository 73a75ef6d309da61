// Where keys come from on Linux: the console's input queue.
//
// One of three sources is chosen at the first use:
//   - a key script, when VOK_KEYS names a file (literal text and {Key} names, see
//     key_script.h); a scripted key is offered only while the program's type-ahead buffer
//     is empty, like a person typing;
//   - the terminal, when the terminal presenter runs (standard input in raw mode);
//   - standard input otherwise (a headless run without a script).
// Terminal and standard-input bytes go through the one key decoder (key_decoder.h).
//
// When the source has run out (script done, end of standard input) and the program waits
// for a key, key_input_wait sets the break flag, so that the waiting read ends the run with
// error 95 instead of hanging.
#pragma once
#include <cstdint>

#include "platform/key_codes.h"

namespace vok {

// Chooses the source now (start-up): a malformed or unreadable key script is refused here,
// with its message on standard error and exit status 1, before the program runs.
void key_input_open();

// True when a key is waiting (it stays queued). buffer_empty: whether the program's
// type-ahead buffer is empty (a scripted key is offered only then).
bool key_input_check(bool buffer_empty);
// Takes the waiting key; false when none.
bool key_input_take(KeyPair& out, bool buffer_empty);
// Blocks until a key may be waiting or ms milliseconds have passed (ms < 0: no limit).
// Never spins: the wait is a poll on the input. Returns at once when the break flag is set;
// sets it when the source has run out and ms < 0.
void key_input_wait(int ms);
// The key the source offers next, looked at without taking it and without counting as a
// poll (the check that a program waits): the script's next key (none while a snapshot comes
// first), or the first key read from the terminal or standard input. Meant for a check run
// before every executed line, so it makes no system call of its own on most calls: when the
// stream has nothing, the next kGlanceIdle glances answer false at once (for ever once the
// stream has ended), and the stream is looked at again only when kGlanceReadMs of real time
// have passed. Take the key with key_input_take.
inline constexpr int kGlanceReadMs = 10;
inline constexpr int kGlanceIdle = 256;
extern int key_glance_idle;  // glances left that answer false at once
bool key_input_glance_slow(KeyPair& out, bool buffer_empty);
inline bool key_input_glance(KeyPair& out, bool buffer_empty) {
    if (key_glance_idle > 0) {
        --key_glance_idle;
        return false;
    }
    return key_input_glance_slow(out, buffer_empty);
}
// Drops every key waiting at the source (what the script still offers stays).
void key_input_discard();
// True when the source can give no more keys.
bool key_input_exhausted();

// Tests: feed keys from a key script text instead of the environment's choice (a
// malformed script is refused with its message); or back to the environment's choice.
bool key_input_use_script(const char* text, std::string* error);
void key_input_reset();

}  // namespace vok
