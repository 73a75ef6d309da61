// The breakpoint table and the To-Line mark (see breakpoints.h).
#include "runtime/debugger/breakpoints.h"

#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_viewer.h"

namespace vok {

// Keeps a packed list of source-and-line stops plus a single separate To-Line mark, and answers
// whether a given line hits either. Entries 0 to count - 1 are the live ones, so adding appends
// and deleting closes the gap. Each change to the list or the mark also updates its own armed
// flag, which must stay in step with the data.
KdbBreakpoints kdb_breakpoints;

namespace {

char folded(char c) {
    if (c == '\\') return '/';
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// The per-line check looks at the table only while it holds an entry.
void arm_table() { kdb_set_armed(KDB_ARMED_BREAKPOINTS, kdb_breakpoints.count > 0); }

bool entry_at(const Breakpoint& b, const char* source, std::uint32_t line) {
    return b.line == line && kdb_same_source(b.name.c_str(), source);
}

}  // namespace

// Compares ignoring ASCII case and the slash direction, so "src\a.prg" equals "SRC/A.PRG". A null
// name matches nothing, not even another null.
bool kdb_same_source(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (folded(*a) != folded(*b)) return false;
    // Equal only if both strings ended together; a mere prefix fails.
    return *a == *b;
}

// Returns true when the table is full and nothing was added. Duplicates are not looked for, so the
// same line added twice takes two entries.
bool kdb_add_breakpoint(const char* name, std::uint32_t line) {
    KdbBreakpoints& t = kdb_breakpoints;
    if (t.count >= kKdbBreakpoints) return true;
    t.table[t.count].name = name ? name : "";
    t.table[t.count].line = line;
    ++t.count;
    arm_table();
    return false;
}

// Removes the first match only; an unknown pair changes nothing.
void kdb_delete_breakpoint(const char* name, std::uint32_t line) {
    KdbBreakpoints& t = kdb_breakpoints;
    for (int i = 0; i < t.count; ++i) {
        if (!entry_at(t.table[i], name, line)) continue;
        // Order is kept: deleting entry 1 of 4 moves 2 and 3 down, then blanks slot 3.
        for (int j = i; j + 1 < t.count; ++j) t.table[j] = t.table[j + 1];
        --t.count;
        t.table[t.count] = Breakpoint{};
        arm_table();
        return;
    }
}

void kdb_clear_breakpoints() {
    for (Breakpoint& b : kdb_breakpoints.table) b = Breakpoint{};
    kdb_breakpoints.count = 0;
    arm_table();
}

void kdb_breakpoints_reset() {
    kdb_breakpoints = KdbBreakpoints{};
    kdb_set_armed(KDB_ARMED_BREAKPOINTS | KDB_ARMED_TO_LINE, false);
}

// --- what the per-line check and the screen ask ------------------------------------------

bool kdb_to_line_hit(const char* source, std::uint32_t line) {
    // The line test comes first so that an unset mark, whose name is empty, can never match.
    return kdb_breakpoints.to_line.line != kKdbNoLine && entry_at(kdb_breakpoints.to_line, source, line);
}

bool kdb_bp_hit(const char* source, std::uint32_t line) {
    const KdbBreakpoints& t = kdb_breakpoints;
    for (int i = 0; i < t.count; ++i)
        if (entry_at(t.table[i], source, line)) return true;
    return false;
}

void kdb_to_line_set(const char* name, std::uint32_t line) {
    // The shown file's name stands for the name its breakpoints carry (no source directory).
    if (name && !kdb_viewer.file.empty() && kdb_viewer.file == name) name = kdb_viewer.key.c_str();
    kdb_breakpoints.to_line.name = name ? name : "";
    kdb_breakpoints.to_line.line = line;
    kdb_set_armed(KDB_ARMED_TO_LINE, line != kKdbNoLine);
}

void kdb_to_line_clear_at(const char* source, std::uint32_t line) {
    if (kdb_to_line_hit(source, line)) kdb_to_line_set("", kKdbNoLine);
}

}  // namespace vok
