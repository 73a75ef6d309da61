// The debugger's status panel (F2): one work area's table, index and lock state and the SET
// switches, at the right edge of the screen, open across stops; Change (Alt+F2) walks its
// selectable items to step the shown area and toggle switches. And the SETS window (F3): a
// box with the SET values that are not switches. Everything is read through the host
// record: the SET state, the SET texts, the work-area table and each area's driver.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

inline constexpr int kKdbPanelLeft = 64;     // the source window's right frame while it is open
inline constexpr std::uint8_t kKdbNoArea = 255;
inline constexpr char kKdbDot = '\xFA';      // a middle dot: no value

struct KdbStatus {
    std::uint8_t open = 0;
    std::uint8_t area = kKdbNoArea;          // the shown area; 255: the current one at the next paint
    std::uint8_t order = 1;                  // the shown order
};
extern KdbStatus kdb_status;

enum KdbStatusType : std::uint8_t { KST_FIXED = 0, KST_TEXT = 1, KST_NUMBER = 2, KST_FLAG = 3 };

// One item of the panel.
struct KdbStatusItem {
    std::uint8_t row, col;
    std::uint8_t selectable;
    std::uint8_t type;
    std::uint8_t width;
    const char* text;        // a fixed text, or a flag's name
    int code;                // what a value or a flag shows
};
extern const KdbStatusItem kdb_status_items[];

// The text an item shows now (a fixed text, a value padded to its width, a flag's name in
// upper case when true and lower case when false), and for a flag whether it is true.
std::string kdb_status_item_text(const KdbStatusItem& item, bool* flag = nullptr);
// Change's step of the shown area: the next area in use in a direction (wrapping, back to
// the start when no other is in use).
int kdb_status_next_area(int from, int direction);

// Back to the start-up state (tests).
void kdb_status_reset();

}  // namespace vok
