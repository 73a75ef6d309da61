// The list-selection engine of ACHOICE and POPUP: an array of texts in a window with a
// light bar, hot letters, an optional frame and scroll bar, items that can be disabled, and
// a user function that watches and steers it.
//
// Every list keeps its whole state in a record of its own, so a user function or a SET KEY
// procedure that runs another list (or a menu, a READ) returns this one unchanged. The items
// array is read again after every call-out: a user function that shrinks it, or puts
// something else in its variable, shortens or ends the list instead of leaving a stale
// element behind. A non-text element ends the list where it stands.
#pragma once
#include <cstdint>

namespace vok {

// How a list runs.
struct PopupArgs {
    int mode = 3;                 // 1: a pull-down hanging from a menu-bar entry
    bool achoice = false;         // ACHOICE (its own answers, Left and Right leave)
    int idle_mode = 0;            // the mode of the idle call: 0 for ACHOICE, 5 for POPUP
    int top = 0, left = 0, bottom = 0, right = 0;
    const std::uint8_t* items = nullptr;       // array reference, or nullptr (an empty list)
    const std::uint8_t* selectable = nullptr;  // operand, or nullptr (all selectable)
    const std::uint8_t* hot = nullptr;         // hot-letter array reference, or nullptr
    const std::uint8_t* hot_colour = nullptr;  // colour text operands, or nullptr
    const std::uint8_t* frame = nullptr;
    const std::uint8_t* colours = nullptr;
    const std::uint8_t* thumb = nullptr;
    const std::uint8_t* thumb_colour = nullptr;
    int initial = 1;              // the initial element
    int initial_row = -1;         // the window row it stands on; -1: its own number
    bool scroll_bar = false;
    bool bar_right = true;        // the scroll bar right of the window (else left of it)
    bool has_proc = false;
    std::uint8_t proc[5] = {};    // the user function's ProcRef
    int bar_col = 0, bar_width = 0;  // mode 1: the menu-bar entry the pull-down hangs from
};

// Runs a list to its end: the number of the element chosen, 0 when the list was left (Esc,
// an answer of 0, an empty list, no selectable element).
int popup_run(const PopupArgs& args);

// The first element a window of `rows` rows shows when `element` is to stand on window row
// `row` (counted from 0; a row not below the element's number places the element as on the
// first page, or on the last row when it is not on the first page).
int popup_first_shown(int element, int row, int rows, int count);

// The window row of the scroll bar's thumb for the current element.
int popup_thumb_row(int rows, int current, int count);

}  // namespace vok
