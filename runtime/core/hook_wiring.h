// Where the runtime's hooks are installed: one start-up function, runtime_install_hooks.
//
// A lower floor calls upward only through hooks (function pointers it keeps and an upper
// floor sets). Every such hook is set here, once, before the program starts: vm_main calls
// runtime_install_hooks, and so do the unit tests that run code reaching a hook. Each floor
// defines its own installer in a file of its own; core knows them by declaration only, as
// the routine name table knows the routines of every library.
#pragma once

namespace vok {

// The hooks each floor sets (runtime/core/hook_wiring.cpp, runtime/output/output_hooks.cpp,
// runtime/lib/lib_hooks.cpp, runtime/db/db_hooks.cpp).
void core_install_hooks();
void output_install_hooks();
void lib_install_hooks();
void db_install_hooks();

// All of them, from the bottom floor up. Calling it again installs the same hooks again.
void runtime_install_hooks();

}  // namespace vok
