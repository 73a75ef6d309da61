// What MENU TO and the popup lists share: the hot letter of an item, writing an item's
// text into the screen cells, and the cursor switched off while a list runs.
#include "runtime/ui/light_bar.h"

#include <vector>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "runtime/core/set_state.h"

namespace vok {

int hot_letter_offset(const std::string& text, std::uint8_t hint) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return -1;
    if (hint != 0) {
        const std::size_t at = text.find(static_cast<char>(hint));
        if (at != std::string::npos) return static_cast<int>(at);
    }
    return static_cast<int>(first);
}

void put_text_cells(int row, int col, const std::string& text, std::uint8_t attr) {
    if (text.empty() || row < 0 || row > con_last_row()) return;
    std::vector<std::uint8_t> cells(text.size() * kConCellBytes);
    for (std::size_t i = 0; i < text.size(); ++i) {
        cells[i * kConCellBytes] = static_cast<std::uint8_t>(text[i]);
        wr16(&cells[i * kConCellBytes + 2], attr);
    }
    con_write_cells(row, col, row, col + static_cast<int>(text.size()) - 1, cells.data());
}

void cursor_switch(bool on) {
    set_state.b[SET_CURSOR] = on ? 1 : 0;
    if (on) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    else con_cursor_shape(1, 0);
}

}  // namespace vok
