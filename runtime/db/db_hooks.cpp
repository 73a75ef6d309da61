// The table floor's hooks (see runtime/core/hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/qdrv_bridge.h"

namespace vok {

// Field names read through the variable store, and the loader's QDRV binder.
void db_install_hooks() {
    varstore_set_field_hook(read_field_value);
    qdrv_install_hooks();
}

}  // namespace vok
