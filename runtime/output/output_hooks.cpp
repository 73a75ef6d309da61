// The output floor's hooks (see runtime/core/hook_wiring.h).
#include "runtime/core/hook_wiring.h"

#include "runtime/output/picture.h"

namespace vok {

// The SET PICTURE defaults of the display texts.
void output_install_hooks() { picture_install_hooks(); }

}  // namespace vok
