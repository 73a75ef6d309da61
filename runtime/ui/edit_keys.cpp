// How the editors read keys (see edit_keys.h).
#include "runtime/ui/edit_keys.h"

#include "platform/rt_error.h"

namespace vok {

EditKey edit_current_key;

bool edit_key_waiting() { return false; }
void edit_key_pause() {}
bool edit_read_key(int&) { rt_error(ERR_INTERRUPTED); }
void edit_run_key_proc(int) {}
void edit_push_enter() {}
EditKey edit_last_key() { return edit_current_key; }

}  // namespace vok
