// Reading keys with SET KEY, and the commands that read or bind keys: INKEY, WAIT,
// SET KEY with SAVEKEY/RESTKEY, SET FUNCTION, SETCANCEL, the lock, shift and mouse
// functions and TONE.
//
// An interactive command reads a key with kbd_wait_key() (runtime/core/keyboard.h),
// converts it with key_to_inkey(kbd_current_key()), and runs a bound key's procedure:
//     InkeyCode code = key_to_inkey(kbd_current_key());
//     if (const ProcRef* p = set_key_find(code)) { call_key_proc(p); /* key consumed */ }
// then passes the code to function_key_stuff (WAIT, the field and memo editors, MENU TO).
#pragma once
#include <cstdint>

#include "platform/key_codes.h"
#include "runtime/core/link_table.h"

namespace vok {

inline constexpr int kSetKeyMax = 150;
inline constexpr int kKeyStackMax = 100;
inline constexpr int kFunctionSlots = 140;
inline constexpr std::uint8_t kNoProcTag = 255;  // a ProcRef that binds nothing

struct SetKeyTable {
    int count;
    InkeyCode keys[kSetKeyMax];
    ProcRef procs[kSetKeyMax];
};

struct KeyStackEntry {
    InkeyCode key;  // a group marker: the number of entries of the group below it
    ProcRef proc;   // tag 255: no binding (or a group marker)
};
struct KeyTableStack {
    int top;
    KeyStackEntry entries[kKeyStackMax];
};

// The SET KEY bindings and the bindings saved by the commands that push them.
struct KeyBindings {
    SetKeyTable set_key_table;
    KeyTableStack key_table_stack;
};
extern KeyBindings key_bindings;

// The name of the current GET or MENU variable for a SET KEY procedure's third argument;
// READ and MENU TO set it while they run (nullptr: the empty text).
extern const char* (*readvar_hook)();

// One non-blocking key with SET KEY: 0 when none waits or the key ran its procedure.
// Error 95 when the break flag is set.
InkeyCode inkey_poll();
// INKEY(seconds): 0 waits for ever, a negative time returns 0 at once.
InkeyCode inkey_wait(double seconds);

// The binding of a key, nullptr when it has none.
const ProcRef* set_key_find(InkeyCode key);
// Binds (proc given) or unbinds (nullptr) a key as SET KEY does; error 34 past 150 keys.
void set_key_bind(InkeyCode key, const ProcRef* proc);
// Runs a SET KEY procedure with the running procedure's name, the line and READVAR, and
// consumes the key (the current key becomes (0, 0)); cursor and colour are kept.
void call_key_proc(const ProcRef* proc);
// Stuffs the SET FUNCTION text of an F-key's code into the emptied buffer.
void function_key_stuff(InkeyCode code);

// Back to the start-up state (tests).
void inkey_reset();

}  // namespace vok
