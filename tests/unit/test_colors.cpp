// Colour texts: one table of texts and the attributes they give, the texts of attributes,
// and the defaults that empty entries keep.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/output/colors.h"

namespace vok {
namespace {

// Returns only the first entry of the text. The length comes from strlen, so the empty text is
// passed with length 0 rather than as a null pointer.
std::uint8_t first_of(const char* text) {
    std::uint8_t a[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text), a);
    return a[0];
}

TEST(Colors, TextsGiveTheirAttributes) {
    colors_reset();
    // The low four bits are the foreground and the next three the background, with B 1, G 2 and R
    // 4. "W+/B" is 7 plus 8 for the plus sign over 1, so 0x1F; "*R/W" is 4 over 7 with the star's
    // 0x80, so 0xF4.
    struct Case {
        const char* text;
        int attr;
    } cases[] = {
        {"W+/B", 0x1F}, {"GR+/N", 0x0E}, {"N/W", 0x70}, {"*R/W", 0xF4}, {"I", 0x70}, {"w+/b", 0x1F},
        {"BG/BR", 0x53}, {"7/1", 0x17}, {"+W", 0x0F}, {"U", 0x01}, {"X/Z", 0x00}, {"", 0x07},
        {"  R  /  G  ", 0x24}, {"W/I", 0x07},
    };
    for (const auto& c : cases) EXPECT_EQ(first_of(c.text), c.attr) << c.text;
}

TEST(Colors, FiveEntriesSetUnselectedFromTheLast) {
    colors_reset();
    // The third and fourth entries are blank, so border keeps 0, while unselected takes the fifth:
    // GR+ is 0x0E over R, 4, giving 0x4E.
    const char* t = "W/B, N/W, , , GR+/R";
    color_set_from_text(reinterpret_cast<const std::uint8_t*>(t), std::strlen(t));
    EXPECT_EQ(color_set.standard, 0x17);
    EXPECT_EQ(color_set.enhanced, 0x70);
    EXPECT_EQ(color_set.border, 0x00);
    EXPECT_EQ(color_set.unselected, 0x4E);
    EXPECT_EQ(color_set.scoreboard, 0);
    colors_reset();
}

TEST(Colors, AttributesAsTexts) {
    struct Case {
        int attr;
        const char* text;
    } cases[] = {
        {0x1F, "W+/B"}, {0x35, "BR/BG"}, {0x07, "W/N"}, {0x70, "N/W"}, {0x00, "N/N"}, {0x06, "GR/N"},
        {0xF4, "R/W*"}, {0x0E, "GR+/N"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(color_to_text(static_cast<std::uint8_t>(c.attr), false), c.text) << c.attr;
        // Every text read back gives the attribute again.
        EXPECT_EQ(first_of(c.text), c.attr) << c.text;
    }
    // Left at its default, the second argument adds a comma after the text.
    EXPECT_EQ(color_to_text(0x07), "W/N,");
}

}  // namespace
}  // namespace vok
