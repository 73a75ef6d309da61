// The breakpoint table and the To-Line mark of the debugger.
//
// A breakpoint is a source name and a line; the table holds 20, in the order they were
// added, without gaps. The To-Line mark is one more entry of the same form, set by To Line
// and cleared when the program arrives at it. The per-line check asks the mark first, then
// the table from its first entry.
//
// Names: an entry keeps the whole name by which the viewer showed the file (the running
// source name as the line information gives it, or the name File Open completed, without
// the source directory in front), however long. Names match whole, ignoring ASCII case and
// reading "\" as "/", since the same source may be named either way.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

inline constexpr int kKdbBreakpoints = 20;

struct Breakpoint {
    std::string name;
    std::uint32_t line = 0;
};

struct KdbBreakpoints {
    Breakpoint table[kKdbBreakpoints];
    int count = 0;
    Breakpoint to_line{"", 0xFFFF};     // line 0xFFFF: no mark
};
extern KdbBreakpoints kdb_breakpoints;

// Whether two source names name the same source (whole texts, case and "\" folded).
bool kdb_same_source(const char* a, const char* b);
// Adds an entry after the last: true (nothing added) when the table is full.
bool kdb_add_breakpoint(const char* name, std::uint32_t line);
// Removes the first entry of that name and line; the following ones move up.
void kdb_delete_breakpoint(const char* name, std::uint32_t line);
void kdb_clear_breakpoints();

// Back to the start-up state (tests).
void kdb_breakpoints_reset();

}  // namespace vok
