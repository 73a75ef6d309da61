// The debugger's source window: the file of the line where the program stopped, shown
// through the line cache with a cursor bar, and its keys (moves, search, Goto Line, File
// Open and Directory, breakpoints). What the screen calls is in debug_windows.h; this header
// adds the viewer's state and the helpers the other windows share.
//
// The window's rows and columns are the screen's source rectangle (kdb_screen), which the
// watch strip shortens and the status panel narrows.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/debugger/source_cache.h"

namespace vok {

inline constexpr int kKdbDirMax = 75;        // the source directory
inline constexpr int kKdbPromptText = 75;    // File to open, Search for
inline constexpr int kKdbOptionsMax = 5;     // search options
inline constexpr int kKdbGotoDigits = 6;     // the Goto Line field
inline constexpr int kKdbSourceNameMax = 260;  // a completed source name
inline constexpr int kKdbSideScroll = 7;     // columns the window moves sideways

struct KdbViewer {
    std::string file;          // the completed name shown ("" none)
    std::string key;           // the name breakpoints of this file carry
    int handle = -1;
    std::int64_t size = 0;
    LineCache cache;
    std::uint32_t line = 1;    // cursor line (1-based)
    int row = 0;               // cursor row in the window
    int col = 0;               // cursor column in the line text
    int offset = 0;            // first shown column
    bool scroll = false;       // Up and Down scroll the window instead of moving the cursor
    std::string dir;           // source directory, ends in "/", "\" or ":" when set
    std::string search;        // last search text
    std::string options;
    bool backward = false, ignore_case = false;
    char number_text[kKdbGotoDigits + 1] = {};  // the text of the number prompts
};
extern KdbViewer kdb_viewer;

// Completes a source name in place: the source directory in front of a name without a
// directory, then ext appended unless the name has one ("." among its last three
// characters). Answers true when ext was tried and no such file exists (the name is then
// without it), false when the name was kept as it is.
bool kdb_find_source(std::string& name, const char* ext);
// The window's text rows and columns.
int kdb_view_rows();
int kdb_view_cols();
// Puts the cursor on a line of the shown file (the window moves only when it must).
void kdb_view_goto(std::uint32_t line);
// A message on the status line until a key is pressed (the bell first).
void kdb_message(const char* text);
// The top row of a prompt box placed by the cursor, and a number prompt's left column.
int kdb_prompt_row();
int kdb_number_prompt_left();
// Back to the start-up state (tests).
void kdb_viewer_reset();

}  // namespace vok
