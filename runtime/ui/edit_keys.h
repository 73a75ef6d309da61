// How READ, ACCEPT and INPUT read their keys: one blocking read that blanks a status
// message first, expands SET FUNCTION keys and reports SET KEY bindings, and the call of
// a bound procedure with the field editor's state kept around it.
#pragma once
#include <cstdint>

namespace vok {

// The key the editors act on (ASCII byte, scan byte).
struct EditKey {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
};
// What the editors share: the key they act on, the insert flag (shared with READINSERT;
// starts off) and whether a status text is shown on row 0 (the next key read blanks it).
struct EditorShared {
    EditKey edit_current_key;
    bool edit_insert = false;
    bool edit_message_shown = false;
};
extern EditorShared editors;

// True when a key waits in the type-ahead buffer (or at the key source).
bool edit_key_waiting();
// The editors' pause between polls: 5 ms.
void edit_key_pause();
// Reads one key into edit_current_key. Blanks row 0 first when a status message is shown.
// Returns true with the binding's index when SET KEY binds the key; otherwise a SET
// FUNCTION key has its text stuffed and false is returned.
bool edit_read_key(int& index);
// Runs a SET KEY procedure with the editor's state saved and restored around it; the
// current key is cleared afterwards.
void edit_run_key_proc(int index);
// Empties the type-ahead buffer and pushes Enter (13, 28).
void edit_push_enter();
// The last key read, as its pair.
EditKey edit_last_key();

}  // namespace vok
