// Every routine of the routine name table, as a C++ function: one declaration per row of
// routines.def. All routines share the one signature of the call gate (format/vm_types.h).
#pragma once
#include "format/vm_types.h"

namespace vok {

#define VOK_ROUTINE(ID, NAME, ARGS, STATE) void rtn_##ID(const VWord* args);
#include "format/routines.def"

}  // namespace vok
