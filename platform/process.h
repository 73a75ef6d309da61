// Child processes, the environment and the running program's own file.
//
// proc_run starts a program as a process group of its own and waits for it. While it
// runs, that group is the terminal's foreground group (it reads the keyboard and gets the
// terminal's interrupt and quit signals, which start at their default action in the child),
// and the caller's group is the foreground again afterwards. The caller ignores those two
// signals while it waits, as the C library's system() does; its own dispositions are back
// as they were when proc_run returns. When the time limit runs out the whole group is
// killed, so that nothing the program started outlives it. The limit is real time, even
// under the virtual clock: the child runs in real time.
#pragma once
#include <string>

namespace vok {

enum class ChildOutcome {
    NotStarted,   // no process could be created
    Ended,        // the child ended by itself
    Killed,       // the child was still running at the limit and was killed
};

// What the caller does around the child, with the interrupt signals already ignored:
// before runs just before the child is started, after once it has ended (or could not be
// started). Either may be nullptr.
struct ChildHooks {
    void (*before)() = nullptr;
    void (*after)() = nullptr;
};

// Runs argv[0] with the arguments argv (ending in nullptr) and the process's environment,
// and waits at most limit_ms (< 0 counts as 0) for it. A bare program name is looked up
// along PATH; a name with a '/' is used as it is.
ChildOutcome proc_run(const char* const* argv, int limit_ms, ChildHooks hooks = {});

// The process's environment: its "NAME=value" entries, ending in nullptr (or nullptr
// itself when the environment has been cleared).
const char* const* env_entries();

// The running executable's resolved path (symbolic links followed), "" when unknown.
std::string proc_own_path();

}  // namespace vok
