// How the editors read keys (see edit_keys.h).
#include "runtime/ui/edit_keys.h"

#include "platform/clock.h"
#include "runtime/core/keyboard.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/inkey.h"

namespace vok {

// Turns a raw key into the editors' current key, a SET KEY index or stuffed text, and runs a bound
// procedure around a saved field editor; the index edit_read_key gives is the one
// edit_run_key_proc takes.
EditorShared editors;

bool edit_key_waiting() { return kbd_key_ready(); }

void edit_key_pause() { clock_sleep_ms(5); }

bool edit_read_key(int& index) {
    index = -1;
    kbd_wait_key();
    // Blanked only after the wait, so the message stays readable until a key arrives.
    if (editors.edit_message_shown) {
        scoreboard_message("", 0, false);
        editors.edit_message_shown = false;
    }
    const KeyPair k = kbd_current_key();
    editors.edit_current_key = EditKey{k.ascii, k.scan};
    const InkeyCode code = key_to_inkey(k);
    if (const ProcRef* p = set_key_find(code)) {
        index = static_cast<int>(p - key_bindings.set_key_table.procs);
        return true;
    }
    function_key_stuff(code);
    return false;
}

void edit_run_key_proc(int index) {
    if (index < 0 || index >= key_bindings.set_key_table.count) return;
    // Copied, so the call does not depend on the table staying unchanged while the procedure runs.
    const ProcRef proc = key_bindings.set_key_table.procs[index];
    const FieldEditor saved = edit_state_save();
    call_key_proc(&proc);
    edit_state_restore(saved);
    edit_place_cursor();
    editors.edit_current_key = EditKey{};
}

void edit_push_enter() {
    kbd_clear();
    kbd_push_key(13, 28);
}

EditKey edit_last_key() {
    const KeyPair k = kbd_last_key();
    return EditKey{k.ascii, k.scan};
}

}  // namespace vok
