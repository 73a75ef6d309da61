// The main of the runtime's unit tests: the runtime's hooks are installed first, as vokrun's
// start installs them, and then every test runs.
#include <gtest/gtest.h>

#include "runtime/core/hook_wiring.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    vok::runtime_install_hooks();
    return RUN_ALL_TESTS();
}
