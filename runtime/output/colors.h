// Colours: the attribute bytes of the screen, the current colour set, and colour texts.
//
// An attribute byte holds the foreground colour in bits 0-2, 0x08 for intensity, the
// background colour in bits 4-6 and 0x80 for blink. Colour numbers: 0 black (N), 1 blue
// (B), 2 green (G), 3 cyan (BG), 4 red (R), 5 magenta (BR), 6 brown (GR), 7 white (W).
//
// A colour text has up to five comma-separated entries: standard, enhanced, border,
// unselected, and a fifth that sets unselected again. Each entry is a foreground, "/" and a
// background, written with the letters N B G R W U I or the digits 0-7, with "+" for
// intensity and "*" for blink anywhere in the entry; an empty entry keeps its default.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

struct ColorSet {
    std::uint8_t standard;
    std::uint8_t enhanced;
    std::uint8_t border;
    std::uint8_t unselected;
    std::uint8_t scoreboard;
};
// The current colours (start: 7, 0x70, 0, 7, scoreboard 0).
extern ColorSet color_set;
inline constexpr ColorSet kColorDefaults = {7, 0x70, 0, 7, 0};

// Colour texts keep at most this many characters once their blanks are dropped.
inline constexpr std::size_t kColorTextMax = 35;
// An entry of the attribute array that holds this on entry takes its default from
// color_set (standard, enhanced, border, unselected by position).
inline constexpr std::uint8_t kColorFromSet = 0xFF;

// Parses a colour text into four attributes (standard, enhanced, border, unselected); each
// entry of `attrs` holds its default on entry (kColorFromSet: the color_set member).
void color_parse(const std::uint8_t* text, std::size_t length, std::uint8_t attrs[4]);
// The same for a routine's operand: a missing operand (nullptr, kNoArg) or NIL counts as
// an empty text; any other operand must be a text (error 4).
void color_parse_operand(const std::uint8_t* op, std::uint8_t attrs[4]);
// The first entry of a colour operand, the standard colour when it gives none.
std::uint8_t color_first(const std::uint8_t* op);

// One attribute as a colour text ("W+/B"), followed by "," when with_comma is set.
std::string color_to_text(std::uint8_t attr, bool with_comma = true);

// SET COLOR TO and SETCOLOR(c): the text parsed over the fixed defaults (not the current
// colours) into color_set; the scoreboard colour becomes 0.
void color_set_from_text(const std::uint8_t* text, std::size_t length);

// Back to the start colours (tests).
void colors_reset();

}  // namespace vok
