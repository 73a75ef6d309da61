// The library floor's hooks (see runtime/core/hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/lib/memvars.h"
#include "runtime/lib/vedll.h"

namespace vok {

// The name parser of the memory-variable functions, and the loader's VEDLL binder.
void lib_install_hooks() {
    memvars_install_hooks();
    vedll_install_hooks();
}

}  // namespace vok
