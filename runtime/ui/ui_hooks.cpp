// The screen floor's hooks (see runtime/core/hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/ui/picture.h"

namespace vok {

// The SET PICTURE defaults of the display texts.
void ui_install_hooks() { picture_install_hooks(); }

}  // namespace vok
