// BROWSE and DBEDIT: one engine that shows the records of the current work area as rows
// and columns in a window, moves over them, edits cells, appends, deletes and recalls,
// and calls an optional user function that steers it through its result.
//
// browse_open (browse_open.cpp) turns the 21 argument slots into a BrowseState, sets up
// columns, frame and separators and runs browse_loop (browse_loop.cpp), which reads the
// keys. Each browse keeps its state in a record of its own, and the one running is
// reached through browse_current, so a user function may start another browse and find
// the outer one unchanged when it returns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/core/link_table.h"
#include "format/vm_types.h"

namespace vok {

// The argument slots in their order in the argument record (the BROWSE command's order).
enum BrowseSlot : int {
    kBrTop = 0, kBrLeft, kBrBottom, kBrRight, kBrFrame, kBrHeadSep, kBrColSep, kBrFootSep, kBrColours,
    kBrColumns, kBrPictures, kBrHeadings, kBrFootings, kBrEditable, kBrFrozen, kBrNoAppend, kBrNoDelete,
    kBrNoRefresh, kBrUserFunc, kBrWhile, kBrFor, kBrSlots
};

// The argument record: an operand per slot (nullptr: absent), and the user function and
// conditions already decoded by the caller.
struct BrowseArgs {
    const std::uint8_t* slot[kBrSlots] = {};
    bool has_user = false;
    ProcRef user{};
    int while_block = -1, for_block = -1;       // BROWSE: code-block handles
    bool has_while_ref = false, has_for_ref = false;
    ProcRef while_ref{}, for_ref{};             // DBEDIT: procedures
};

// One column of the browse.
struct BrowseColumn {
    std::string expr;                 // the expression text
    int block = -1;                   // its code block
    std::string picture;
    std::vector<std::string> heading;  // lines
    std::vector<std::string> footing;
    int width = 1;
    int start = 0, end = -1;          // screen columns while shown (end < start: hidden)
    bool editable = true;             // the editable array's element
    // What a cell edit writes to: 2 a field (area, name), 1 a variable, 0 nothing.
    int target = 0;
    std::vector<std::uint8_t> ref;    // the field's or variable's reference
    bool memo = false;
    std::uint8_t col_sep = 0xB3, head_sep = 0xCD, foot_sep = 0xC4;
};

inline constexpr std::int32_t kEmptyRow = -1;  // the empty row of record mode 3

struct BrowseState {
    int mode = 1;                // 1 BROWSE, 2 DBEDIT
    int idle_mode = 7;           // 7 BROWSE, 0 DBEDIT
    int key_mode = 0;            // 0 BROWSE, 7 DBEDIT
    bool has_user = false;
    ProcRef user{};
    int while_block = -1, for_block = -1;
    bool has_while_ref = false, has_for_ref = false;
    ProcRef while_ref{}, for_ref{};
    int edit_state = 0;          // 0 view only, 1 typing edits cells, 2 under the user function
    int record_mode = 0;         // 0; 1 the cursor stays on its record; 3 an empty row is shown
    bool column_mode = false;    // Enter moves down the column
    bool can_append = true, can_delete = true, refresh = true;
    bool view_only = false;      // the editable slot was .F.
    std::uint8_t saved_cursor = 0;
    int area = 0;
    std::vector<BrowseColumn> cols;
    int cur = 0;                 // current column (0-based)
    int first_shown = 0;         // first column shown after the frozen ones
    int frozen = 0;
    std::uint8_t c_std = 7, c_enh = 0x70, c_border = 0, c_unsel = 7;
    int top = 0, left = 0, bottom = 24, right = 79;
    bool framed = false;
    std::uint8_t frame[9] = {};
    // Junctions: heading left tee, heading crossing, heading right tee, top tee, bottom
    // tee, footing left tee, footing crossing, footing right tee (0: the default).
    std::uint8_t head_ltee = 0, head_cross = 0, head_rtee = 0, top_tee = 0, bottom_tee = 0;
    std::uint8_t foot_ltee = 0, foot_cross = 0, foot_rtee = 0;
    bool has_footings = false;
    int head_rows = 1, foot_rows = 0;
    int area_left = 0, area_right = 79;   // the columns of the data area
    int head_top = 0;                     // first heading row
    int data_top = 2, data_bottom = 24;   // the data rows
    std::vector<std::int32_t> rows;       // record numbers of the visible rows
    int row = 0;                          // current row index
    bool editing = false;                 // the field editor runs on the current cell
    int edit_type = 0, edit_length = 0;   // what the cell being edited holds
    bool exit = false;
    std::uint8_t last_ascii = 0, last_scan = 0;  // the key being handled
};

// The running browse (nullptr when none), and how many browses have started: a call-out
// during which another browse ran puts the outer browse back on its own record.
extern BrowseState* browse_current;
extern unsigned browse_runs;

// Runs a browse over the current work area: mode 1 BROWSE, 2 DBEDIT.
void browse_open(const BrowseArgs& args, int mode);
// The key loop of a set-up browse.
void browse_loop(BrowseState& st);
// The area's order put in step with the current record (KLR_SYNCKNX) unless at the end of
// the file.
void browse_sync_index(const BrowseState& st);

// What browse_paint repaints.
enum BrowsePaint : int { kPaintAll = 0, kPaintRows, kPaintRow };
// kPaintRow repaints the data row `row` (-1: the current one).
void browse_paint(BrowseState& st, int what, int row = -1);
// Lays the columns out from the frozen ones and the first shown column.
void browse_layout(BrowseState& st);
// The text of a column for the current record: "<Null>", "<Memo>" or the value formatted
// with the column's picture.
std::string browse_cell_text(const BrowseColumn& c);

}  // namespace vok
