// The core's hooks, and the one function that installs every floor's (see hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/core/arrays.h"
#include "runtime/core/macro.h"
#include "runtime/core/startup.h"

namespace vok {

// Arrays reach the variable store and the value stack; macros reach code blocks and TYPE;
// the console layer reports a failed output write to the start-up, which ends the run.
void core_install_hooks() {
    arrays_install_hooks();
    macro_install_hooks();
    startup_install_hooks();
}

void runtime_install_hooks() {
    core_install_hooks();
    output_install_hooks();
    lib_install_hooks();
    db_install_hooks();
}

}  // namespace vok
