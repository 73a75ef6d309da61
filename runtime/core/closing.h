// The closing sequence: every work area closed, the printer channels flushed and the
// debugger released. QUIT, the normal end of the entry procedure and the fatal-error path
// run it. Its steps are routines of the routine name table whose components may not be
// built yet: each is looked up by name and skipped while only its stand-in is there.
#pragma once
#include "format/vm_types.h"

namespace vok {

// Gives the routine of a name when the program has it (not a stand-in), else nullptr.
using RoutineFinder = Routine (*)(const char* name);
Routine built_routine(const char* name);

// Every work area closed: CMD_CLOSE with "A" when it is there; otherwise CMD_USE with
// empty operands for each area 0-249, each made current first through CMD_SELECT, and
// area 0 current at the end. Nothing when neither routine is there.
void close_all_tables(RoutineFinder find = built_routine);
// AUTOCLOSE (a keystroke recording's end), close_all_tables, then KLR_PRN_FLUSHALL (the printer channels), then KDB_FREE_KDEBUG
// (the debugger), each only when it is there.
void quit_shutdown();
void quit_shutdown_with(RoutineFinder find);
// True once the closing sequence has begun: the program ends, and what it closes is closed
// whatever else was under way (a QUIT or an error inside an index build's key, say).
bool closing_begun();

}  // namespace vok
