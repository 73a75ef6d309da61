// The keyboard layer: the type-ahead buffer of key pairs, the last and current key, and
// the key-source hooks of keystroke macros.
//
// HOW A COMPONENT READS A KEY
//   - Blocking: kbd_wait_key(); then kbd_current_key() (== kbd_last_key()) is the pair
//     read, and key_to_inkey(kbd_current_key()) its InkeyCode (platform/key_codes.h).
//     Raises error 95 when the break flag is set (Ctrl-C, or a key script that ran out).
//   - Non-blocking: kbd_key_ready() tells whether a key waits; kbd_take_key(a, s) takes it.
//   - With SET KEY and the time-outs of INKEY: inkey_poll() / inkey_wait() (runtime/ui/
//     inkey.h) and call_key_proc for a bound key.
//   - kbd_push_key(a, s) stuffs a key (KEYBOARD); kbd_clear() empties the buffer and what
//     waits at the source (CLEAR TYPEAHEAD).
// The key codes the interactive commands compare with are the K_* names of key_codes.h.
#pragma once
#include <cstdint>

#include "platform/key_codes.h"

namespace vok {

// The type-ahead buffer: first in, first out. The first buffer is a fixed 16-key area;
// SET TYPEAHEAD takes later ones from the arena.
inline constexpr int kTypeaheadStart = 16;
inline constexpr int kTypeaheadMax = 32000;

struct Typeahead {
    KeyPair* keys;      // capacity entries
    int capacity;       // in keys
    int head;           // index of the first waiting key
    int count;          // keys waiting
};

// The key-source hooks that keystroke macros install. In replay mode the key-read hook is
// called with nullptr and answers the key as a 16-bit value; in record mode it is called
// with the pair read. The key-ready hook likewise (nullptr in replay; the answer in record
// mode, as *answer). The third hook is never called here.
struct KeySourceHooks {
    std::uint16_t (*key_read)(const KeyPair* recorded) = nullptr;
    bool (*key_ready)(const bool* recorded) = nullptr;
    void (*other)() = nullptr;
};
extern KeySourceHooks key_source_hooks;

struct MouseState {
    bool latch;
    std::uint8_t row, col;
    std::uint8_t click[3];  // left, middle, right: 0 none, 1 click, 2 double click
};

// The keyboard's state: the buffer, the key-macro mode and the mouse.
struct KeyboardState {
    Typeahead typeahead;
    std::uint8_t keymacro_mode = 'N';  // 'N' none, 'M' recording, 'R' replaying
    MouseState mouse_state{};
};
extern KeyboardState keyboard;

// --- the source -----------------------------------------------------------------------
// mode 0: read one key into the current key, true when one came; mode 1: whether a key
// waits at the source; mode 99: look at the console input once (mouse events), 0. Other
// modes raise error 2.
int kbd_source(int mode);
// Moves waiting keys into the buffer until it is full; true when it stopped because the
// buffer was full while a key still waited.
bool kbd_pump();

// --- reading --------------------------------------------------------------------------
// Blocks for a key (error 95 when the break flag is set); the key taken becomes the last
// and the current key.
void kbd_wait_key();
// A key waits in the buffer (after a pump)? Error 95 when the break flag is set.
bool kbd_key_ready();
// Takes the first key into the outputs and the last key; false (outputs 0) when none.
// The current key stays as it was.
bool kbd_take_key(std::uint8_t* ascii_out, std::uint8_t* scan_out);
// Appends a key; false (nothing stored) when the buffer is full.
bool kbd_push_key(std::uint8_t ascii, std::uint8_t scan);
// Empties the buffer, then drops every key waiting at the console (KLR_CLRKEYB); a replay
// keeps its file as it is.
void kbd_clear();
// Blocks until a key may be waiting at the source or ms milliseconds pass (no spinning).
void kbd_idle(int ms);

// --- last, current and next key -------------------------------------------------------
KeyPair kbd_last_key();
void kbd_set_last_key(KeyPair k);
KeyPair kbd_current_key();
void kbd_set_current_key(KeyPair k);
// Pumps and returns the first waiting key without taking it ((0, 0) when none).
KeyPair kbd_next_key();

// --- SET TYPEAHEAD ---------------------------------------------------------------------
// n above 32,000 becomes 32,000, below 1 becomes 1; keeps as many waiting keys as fit.
void kbd_set_typeahead(int n);

// --- mouse (no mouse on this console) ------------------------------------------------------
int con_mouse_poll();
void con_mouse_move(int row, int col);
void con_mouse_show();
void con_mouse_hide();
bool con_mouse_present();

// Back to the start-up state (16-key buffer, no keys, no hooks); for tests and start-up.
void kbd_reset();

// Installs the rule that a second interrupt while the first is still pending ends the
// program with error 95 at its next line (a program that reads no keys); start-up calls it.
void kbd_install_interrupt_rule();

}  // namespace vok
