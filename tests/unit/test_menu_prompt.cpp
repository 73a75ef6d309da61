// The menu forms of the graphical edition refuse to run here with error 171.
#include <gtest/gtest.h>

#include "format/vm_types.h"
#include "runtime/core/routines.h"
#include "support/error_trap.h"

namespace vok {
namespace {

TEST(MenuForms, GraphicalFormsRaise171) {
    test::ErrorTrap trap;
    const VWord none[1] = {0};
    for (auto fn : {&rtn_CMD_DEFMENU, &rtn_CMD_DEFPOPUP, &rtn_CMD_STWMENU, &rtn_CMD_ENABMENU, &rtn_CMD_RELMENU}) {
        EXPECT_VOK_ERROR(fn(none), 171);
    }
}

}  // namespace
}  // namespace vok
