// A stand-in for every routine of the routine name table whose component is not built
// (the rows of routines.def marked STUB): it raises error 2 "NAME not available", so that a
// module calling a routine this runtime lacks stops with that error instead of doing
// nothing. A routine's row turns to BUILT when its component defines it.
#include "platform/rt_error.h"
#include "runtime/core/routines.h"

namespace vok {

namespace {
// Unused while every row is BUILT.
[[noreturn, maybe_unused]] void not_available(const char* text) { rt_error_text(ERR_INTERNAL, text); }
}  // namespace

#define VOK_STAND_IN_BUILT(ID, NAME)
#define VOK_STAND_IN_STUB(ID, NAME) \
    void rtn_##ID(const VWord*) { not_available(NAME " not available"); }
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) VOK_STAND_IN_##STATE(ID, NAME)
#include "format/routines.def"
#undef VOK_STAND_IN_BUILT
#undef VOK_STAND_IN_STUB

}  // namespace vok
