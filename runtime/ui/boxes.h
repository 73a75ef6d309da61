// Frames and boxes drawn with the current colour.
//
// A frame set is 8 frame characters, in the order top-left, top, top-right, right,
// bottom-right, bottom, bottom-left, left, and a fill character (0 for none) in a ninth
// position. Boxes are written straight into the screen's cells, so any byte (a control
// byte included) shows as its glyph and nothing scrolls or wraps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

struct FrameSet {
    std::uint8_t ch[9];  // the 8 frame characters, then the fill (0: none)
};

// The frame characters a frame text names: two or more characters are taken as they are
// (the first 9; with fewer than 8 the last repeats up to the eighth; a ninth is the fill);
// one character, upper-cased: "S" single lines, "D" double lines, "P" the solid block, any
// other character all eight that character; an empty text is "S". The fill is changed only
// when the text gives one.
void box_frame_chars(const std::uint8_t* text, std::size_t length, FrameSet& frame);

// Draws the box in the console's current colour (cells off the screen are skipped).
void box_draw(int top, int left, int bottom, int right, const FrameSet& frame);

// Writes count copies of a character at (row, col) in attribute attr, straight into the
// cells (no teletype rules); cells off the screen are skipped.
void put_cells(int row, int col, std::uint8_t ch, int count, std::uint8_t attr);

}  // namespace vok
