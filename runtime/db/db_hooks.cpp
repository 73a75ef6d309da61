// The table floor's hooks (see runtime/core/hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/core/set_state.h"
#include "runtime/core/translate.h"
#include "runtime/core/varstore.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/qdrv/qdrv_bridge.h"
#include "runtime/db/work_area.h"

namespace vok {

namespace {

// SET PRECEDENCE TO VARIABLES: a plain name is first a variable.
bool variables_first() { return set_state.on(SET_PRECEDENCE); }

}  // namespace

// Field names read through the variable store, the order of fields and variables for a
// plain name, and the loader's QDRV binder.
void db_install_hooks() {
    varstore_set_field_hook(read_field_value);
    translate_set_field_hook(step_field_value);
    varstore_set_precedence_hook(variables_first);
    varstore_set_work_areas(areas.work_areas, kWorkAreas, &areas.current_area);
    qdrv_install_hooks();
}

}  // namespace vok
