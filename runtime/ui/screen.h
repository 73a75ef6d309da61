// Screen regions: clearing, filling, scrolling, the growing box of EXPLODE, saving and
// restoring regions as character values, and the cursor queries.
//
// No command here reports bad coordinates: rectangles are clamped to the screen.
//
// A saved region (a screen image) is the cells of the rectangle row by row, 4 bytes each:
// the character byte, a pad byte (0), the attribute byte and a high attribute byte (0).
// Restoring reads only the character byte and the attribute byte of each cell, and writes
// only the whole cells an image holds: a short image leaves the rest of the region as it
// was.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

// Each coordinate limited to the screen (rows 0-last row, columns 0-last column).
void screen_rect_clamp(int& top, int& left, int& bottom, int& right);

// The image of a rectangle (clamped); "" when bottom is above top or right left of left.
std::string screen_region_save(int top, int left, int bottom, int right);
// Writes an image into a rectangle (clamped); nothing when the rectangle is empty.
void screen_region_restore(int top, int left, int bottom, int right, const std::uint8_t* image,
                           std::size_t length);

// The name of the hidden public variable of SAVE SCREEN and RESTORE SCREEN without a
// variable: "KT" and the byte 1.
inline constexpr const char kSavedScreenName[] = "KT\x01";

}  // namespace vok
