// What the light-bar commands (MENU TO and the popup lists) share: where an item's hot
// letter stands, writing an item's text straight into the screen's cells, and switching
// the cursor for the time a list runs.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

// The offset of an item's hot letter in its text: the first occurrence of `hint` when a
// hint is given (not 0) and occurs in the text, otherwise the first non-blank character;
// -1 for a blank or empty text.
int hot_letter_offset(const std::string& text, std::uint8_t hint);

// Writes a text at (row, col) in one attribute straight into the cells (control bytes
// show as their glyphs, nothing scrolls); cells off the screen are skipped.
void put_text_cells(int row, int col, const std::string& text, std::uint8_t attr);

// Sets SET CURSOR on or off and shows or hides the cursor in the SET CURSOR shape.
void cursor_switch(bool on);

}  // namespace vok
