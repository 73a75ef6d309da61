// Watches and watch points: expressions of the language shown with their current values in
// a strip of rows between the source window and the status line. A watch point is a watch
// whose value, when true, stops the program at the next line.
//
// Each expression is compiled once, when it is added, into a block of its own: the text,
// its NUL, then the compiled unit (or the byte 0xFF when the text did not compile). A value
// is the guarded run of that unit (nothing runs when it names a variable that does not
// exist) formatted as TRANSFORM with no picture shows it. While the debugger runs a watch,
// its line hooks answer "go on", so an expression that calls a procedure never re-enters
// the debugger.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

inline constexpr int kKdbWatches = 20;
inline constexpr int kKdbWatchValueMax = 80;     // characters of a value text
inline constexpr int kKdbWatchTextShown = 24;    // characters of the expression in its row
inline constexpr int kKdbWatchInput = 47;        // the expression prompt's field
inline constexpr std::uint8_t kKdbWatchKind = 0x20;
inline constexpr std::uint8_t kKdbWatchPointKind = 0xAF;
inline constexpr std::uint8_t kKdbNotCompiled = 0xFF;
// The value text of an expression that names a variable that does not exist.
inline constexpr const char kKdbNotEvaluable[] = "\xAE \x3F \xAF";

struct Watch {
    int row = 0, col = 0;            // where the value is written
    std::uint8_t kind = kKdbWatchKind;
    std::uint8_t* blob = nullptr;    // text, NUL, then the unit or 0xFF
    std::uint8_t* code = nullptr;    // after the NUL
    int shown = 255;                 // value characters last written; 255 repaints all
};

struct KdbWatches {
    Watch table[kKdbWatches];
    int count = 0;
};
extern KdbWatches kdb_watches;

// The block of an expression (nullptr when its memory cannot be had).
std::uint8_t* kdb_watch_compile(const char* text);
// The value text of a compiled expression; at_stop: with the program's cursor and colour
// put back into the console state while it runs.
std::string kdb_watch_value(std::uint8_t* code, bool at_stop);
// Adds a watch of a kind (the prompt, compiling, the strip).
void kdb_watch_add_kind(std::uint8_t kind);
// The source window's last row for the present count of watches.
void kdb_watch_layout();

// Back to the start-up state (tests): every block released.
void kdb_watches_reset();

}  // namespace vok
