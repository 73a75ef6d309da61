// The memo editor's text and commands: the buffer, the cursor, word wrap and the re-wrap of
// a paragraph, the block, search and go to line, and the key table. Nothing here draws or
// reads the keyboard: the screen side (memo_edit.cpp) draws from this state and lends it
// three services (the next key of a two-key command, a prompt, a message).
//
// The text is held as the editor's own bytes, lines ending in CR LF (hard) or 0x8D LF (soft,
// put in by word wrap); the last line has no line end. The editor owns them, so a user
// function that runs CLEAR ALL cannot take them away.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/key_codes.h"
#include "runtime/ui/memo_lines.h"

namespace vok {

// The buffer holds at most this many bytes of text; a text reaching it cannot grow.
inline constexpr std::size_t kMemoBufferMax = 65000;
// A buffer grows by this much at a time (less near the maximum).
inline constexpr std::size_t kMemoBufferReserve = 4000;
inline constexpr std::size_t kMemoSearchMax = 70;
inline constexpr std::size_t kMemoLineNumberMax = 10;

struct MemoPos {
    int line = -1;  // from 0; -1 unset
    int col = 0;
};

struct MemoEditor;

// What the screen side lends the commands.
struct MemoServices {
    KeyPair (*next_key)(MemoEditor&) = nullptr;                    // the second key of ^K, ^Q
    bool (*prompt)(MemoEditor&, const char*, std::string&, std::size_t) = nullptr;  // false: cancelled
    void (*message)(MemoEditor&, int mode) = nullptr;              // 4 not found, 5 no room
    void (*marker)(MemoEditor&, const char*, int col) = nullptr;   // "^K", "^Q", "^L", "R", "C"
};

struct MemoEditor {
    std::string text;           // without the final 0x1A
    std::size_t capacity = 0;   // bytes the text may use before the buffer must grow
    std::vector<std::size_t> starts;  // offset of each line's first byte

    int line = 0;      // current line, from 0
    int col = 0;       // cursor column in the line
    int row = 0;       // cursor row in the window
    int hscroll = 0;   // first column shown
    int rows = 1, width = 1;
    int length = 79;   // line length (wrap width)
    int tab = 4;
    std::string line_saved;  // the current line as it was when the cursor came to it
    int line_saved_of = -1;

    MemoPos block_begin, block_end;
    bool block_visible = false;

    std::string search;
    std::string line_number;

    bool edit = true;
    bool wrap = true;
    bool scroll_mode = false;
    bool altered = false;
    bool saved = false;
    bool leave = false;
    bool redraw = true;
    bool full = false;   // the last change was dropped: no room

    MemoServices services;
};

// --- the text ---------------------------------------------------------------------------
// Loads a text (it ends at its first 0x1A). With word wrap it is re-flowed to the line
// length: TABs become blanks, soft returns are taken out and put in again by the wrap rule,
// a line feed without a CR becomes a hard return. False when the text does not fit the
// buffer.
bool memo_editor_load(MemoEditor& e, const std::uint8_t* t, std::size_t n);
// The text re-flowed as loading does, a paragraph at a time; each offset in `marks` (into
// the source) is moved to where its byte went.
std::string memo_reflow(const std::uint8_t* t, std::size_t n, const MemoLineRules& r, std::vector<std::size_t*> marks = {});
// The text as the editor gives it back (the current line with its trailing blanks removed).
std::string memo_editor_result(MemoEditor& e);

int memo_line_count_of(const MemoEditor& e);
// The bytes of line i without its line end.
std::string memo_line_of(const MemoEditor& e, int i);
// Offset of (line, column) in the text: the column limited to the line's bytes.
std::size_t memo_offset_of(const MemoEditor& e, int line, int col);
// The line and column of an offset.
MemoPos memo_pos_of(const MemoEditor& e, std::size_t offset);
// The 1-based position the user function is given: line start + column + 1.
std::size_t memo_position(const MemoEditor& e);

// --- the keys ---------------------------------------------------------------------------
// What a key leaves for the screen side to do.
enum MemoKeyResult {
    kMemoDone = 0,
    kMemoSave,           // Ctrl+W
    kMemoEscape,         // Esc
    kMemoInsertToggled,  // Ins, Ctrl+V: show the insert state
    kMemoClipCopy,       // ^K S: the block into the clipboard variable
    kMemoClipInsert,     // ^K I: the clipboard variable's text at the cursor
    kMemoAfterQuick,     // after ^Q and ^L: the user function's mode 0
};
// Handles one key as the key table says: cursor keys, typing, lines, ^K, ^Q, search.
MemoKeyResult memo_handle_key(MemoEditor& e, KeyPair k);
// Whether a key is a cursor or paging key (the user function's mode 0).
bool memo_is_cursor_key(KeyPair k, bool insert);

// The block commands, also reached through the user function's answers.
void memo_block_mark(MemoEditor& e, bool end);
void memo_block_toggle(MemoEditor& e);
void memo_block_copy(MemoEditor& e, bool move);
void memo_block_delete(MemoEditor& e);
std::string memo_block_text(MemoEditor& e);
// Inserts a text at the cursor (the clipboard's); false when there is no room.
bool memo_insert_text(MemoEditor& e, const std::string& s);
// Searches from the position after the cursor; false when not found.
bool memo_search(MemoEditor& e);

// Lines scrolled so that the cursor's row stays inside the window: the first line shown.
int memo_top_line(const MemoEditor& e);

}  // namespace vok
