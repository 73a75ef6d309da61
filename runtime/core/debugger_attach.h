// Attaching the debugger at start-up. The runtime reaches the debugger only by name: the
// marker entry KLR_KDEBUG says it is there, KDB_INIT_KDEBUG sets it up (and binds Alt+D),
// and KDB_CHKBKPT and KDB_MNGRBKPT become the line information's check and enter hooks.
#pragma once
#include "format/vm_types.h"

namespace vok {

// Called once after the entry procedure is found and before it runs. Without the marker
// (or without built entry points) nothing is attached and the answer is false. With
// stop_first (the -d switch) the first executed line enters the debugger. Answers stop_first
// when the debugger is attached.
bool debugger_hook_init(bool stop_first);

// The first word of the hooks' calls of KDB_CHKBKPT and KDB_MNGRBKPT: (tag, source name,
// line, the answer's address). A call from compiled code, which cannot carry the tag, does
// nothing.
inline constexpr VWord kDebugHookCall = 0x4B444231;
// A call (this tag, the address of a LineHook) asks the routine for its hook function
// itself, so that the line routine calls it with nothing in between; a routine that does
// not answer is called through an adaptor with kDebugHookCall.
inline constexpr VWord kDebugHookNative = 0x4B44424E;

}  // namespace vok
