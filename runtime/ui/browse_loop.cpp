// BROWSE and DBEDIT: the key loop, moving over records under the WHILE and FOR
// conditions, editing cells and writing them back, append, delete and recall, the user
// function's modes and return codes, and IDLEB (see browse.h).
#include <algorithm>

#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/locks.h"
#include "runtime/db/navigation.h"
#include "runtime/db/relations.h"
#include "runtime/db/work_area.h"
#include "runtime/ui/browse.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/get_read.h"
#include "runtime/ui/inkey.h"

namespace vok {

namespace {

struct BrowseLoopLocal {
    bool idleb = false;  // the user function is called at every poll while no key waits
};
BrowseLoopLocal g;

// The user function's modes.
enum UserMode : int { kModeStart = 1, kModeEnd = 2, kModeEmpty = 3, kModeKey = 4, kModeStopped = 5, kModeUnique = 6 };
constexpr int kNoAnswer = -1;

// Key pairs of the keys the browse reads by their ASCII byte and by their scan byte.
constexpr std::uint8_t kScanShiftTab = 0x0F, kScanAltD = 0x20, kScanAltR = 0x13;

int row_count(const BrowseState& st) { return st.data_bottom - st.data_top + 1; }

WorkArea* area_of(const BrowseState& st) { return area_at(st.area); }

bool at_end(const BrowseState& st) {
    const WorkArea* w = area_of(st);
    return !w || w->table->is_eof(w);
}

std::int32_t recno(const BrowseState& st) {
    const WorkArea* w = area_of(st);
    return w ? w->table->record_number(w) : 0;
}

// Going to a record: with relations through GOTO's steps so that they follow; the active
// order is put in step either way, for the skips that follow.
void go(const BrowseState& st, std::int32_t n) {
    WorkArea* w = area_of(st);
    if (!w) return;
    w->table->go_record(n, st.area);
    resync_order(st.area);
    if (w->relation_count > 0) sync_relations(st.area);
}


// A numeric result left by a call, or kNoAnswer.
int take_number(int depth) {
    int result = kNoAnswer;
    if (rpn_depth() > depth) {
        load_kxrpn(top_kxrpn());
        if (operand_state.value_acc.kind == OK_INT8) result = operand_state.value_acc.u8;
        else if (operand_state.value_acc.kind == OK_INT16) result = operand_state.value_acc.u16;
        else if (operand_state.value_acc.kind == OK_DOUBLE) result = static_cast<int>(std::clamp(operand_state.value_acc.dbl, -1e6, 1e6));
        while (rpn_depth() > depth) pop_kxrpn();
    }
    return result;
}

// A condition: BROWSE's code block, DBEDIT's procedure called without arguments; none
// holds.
bool holds(int block, bool has_ref, const ProcRef& ref) {
    if (block >= 0) return cb_test(block);
    if (!has_ref) return true;
    const int depth = rpn_depth();
    ProcRef r = ref;
    call_ref_args(0, nullptr, reinterpret_cast<const std::uint8_t*>(&r));
    bool ok = true;
    if (rpn_depth() > depth) {
        load_kxrpn(top_kxrpn());
        ok = operand_state.value_acc.kind == OK_LOGICAL ? operand_state.value_acc.data[0] != 0 : true;
        while (rpn_depth() > depth) pop_kxrpn();
    }
    return ok;
}
bool while_holds(const BrowseState& st) { return holds(st.while_block, st.has_while_ref, st.while_ref); }
bool for_holds(const BrowseState& st) { return holds(st.for_block, st.has_for_ref, st.for_ref); }

enum Step { kMoved, kEnd, kStopped };

// One step to the next (dir +1) or previous record that counts: the driver's skip passes
// deleted and filtered records, FOR passes records over, a false WHILE stops. Where no
// step is made the position is left where the skip ended; the caller goes back.
Step step(const BrowseState& st, int dir) {
    for (;;) {
        if (!area_of(st)) return kEnd;
        const bool edge = dir > 0 ? skip_area_next(st.area) : skip_area_prev(st.area);
        if (edge || at_end(st)) return kEnd;
        if (!while_holds(st)) return kStopped;
        if (for_holds(st)) return kMoved;
    }
}

// Puts the current record on row `target` (or as near the top as the records before it
// allow) and reads the records of the window around it.
void fill_rows(BrowseState& st, int target) {
    const int n = row_count(st);
    target = std::clamp(target, 0, n - 1);
    st.rows.clear();
    if (at_end(st)) {
        st.row = 0;
        return;
    }
    const std::int32_t here = recno(st);
    std::vector<std::int32_t> before;
    while (static_cast<int>(before.size()) < target && step(st, -1) == kMoved) before.push_back(recno(st));
    go(st, here);
    std::vector<std::int32_t> after;
    while (static_cast<int>(before.size() + after.size()) + 1 < n && step(st, +1) == kMoved) after.push_back(recno(st));
    // Fewer records below than rows: the window shows more of those above.
    if (static_cast<int>(before.size() + after.size()) + 1 < n && static_cast<int>(before.size()) == target) {
        go(st, before.empty() ? here : before.back());
        while (static_cast<int>(before.size() + after.size()) + 1 < n && step(st, -1) == kMoved) before.push_back(recno(st));
    }
    st.rows.assign(before.rbegin(), before.rend());
    st.row = static_cast<int>(st.rows.size());
    st.rows.push_back(here);
    st.rows.insert(st.rows.end(), after.begin(), after.end());
    go(st, here);
}

// The window filled forward from the current record on the top row.
void fill_from_top(BrowseState& st, int keep_row) {
    const int n = row_count(st);
    const std::int32_t top = recno(st);
    st.rows.assign(1, top);
    while (static_cast<int>(st.rows.size()) < n && step(st, +1) == kMoved) st.rows.push_back(recno(st));
    st.row = std::clamp(keep_row, 0, static_cast<int>(st.rows.size()) - 1);
    go(st, st.rows[static_cast<std::size_t>(st.row)]);
}

// The first record that counts from the top (or the last from the bottom).
bool to_edge(BrowseState& st, bool first) {
    WorkArea* w = area_of(st);
    if (!w) return false;
    if (st.while_block >= 0 || st.has_while_ref) {
        // Under WHILE the edge is where the condition stops the walk from here.
        std::int32_t last = at_end(st) ? 0 : recno(st);
        if (last == 0) return false;
        while (step(st, first ? -1 : +1) == kMoved) last = recno(st);
        go(st, last);
        return true;
    }
    if (first) go_top_area(st.area);
    else go_bottom_area(st.area);
    if (at_end(st)) return false;
    if (!for_holds(st) && step(st, first ? +1 : -1) != kMoved) return false;
    return true;
}

// --- the user function ----------------------------------------------------------------------

// Around a call-out: a browse started by it leaves the outer browse current again, on the
// record it stood on.
struct NestedKept {
    BrowseState& st;
    unsigned runs = browse_runs;
    std::int32_t record;
    bool end;
    explicit NestedKept(BrowseState& s) : st(s), record(recno(s)), end(at_end(s)) {}
    ~NestedKept() {
        browse_current = &st;
        if (browse_runs == runs || !area_of(st)) return;
        if (end) area_of(st)->table->go_eof(st.area);
        else go(st, record);
    }
};

// Calls the user function with a mode and the current column; its numeric result, or
// kNoAnswer (also without a user function).
int call_user(BrowseState& st, int mode) {
    if (!st.has_user) return kNoAnswer;
    browse_sync_index(st);
    const FieldEditor saved = edit_state_save();
    const int depth = rpn_depth();
    pshi_kxrpn(static_cast<std::uint16_t>(mode & 0xFF));
    const std::uint8_t* a1 = tostk_kxrpn();
    pshi_kxrpn(static_cast<std::uint16_t>(st.cur + 1));
    const std::uint8_t* a2 = tostk_kxrpn();
    const VWord words[2] = {reinterpret_cast<VWord>(a1), reinterpret_cast<VWord>(a2)};
    ProcRef r = st.user;
    const NestedKept kept(st);
    call_ref_args(2, words, reinterpret_cast<const std::uint8_t*>(&r));
    const int result = take_number(depth);
    popstk_kxrpn(2);
    edit_state_restore(saved);
    return result;
}

bool can_edit(const BrowseState& st) { return !st.view_only; }

void cursor_on(BrowseState&) {
    set_state.b[SET_CURSOR] = 1;
    con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
}

void cursor_restore(const BrowseState& st) {
    set_state.b[SET_CURSOR] = st.saved_cursor;
    if (st.saved_cursor) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    else con_cursor_shape(1, 0);
}

// Ends the browse: the current key becomes Esc; the last key stays the one that was taken
// from the buffer (LASTKEY() tells the program which key ended it).
void leave(BrowseState& st) {
    st.exit = true;
    kbd_set_current_key({27, 1});
}

// The return code in BROWSE's numbering.
int browse_code(const BrowseState& st, int code) {
    if (st.mode == 1) return code;
    switch (code) {
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    case 7: return 5;
    case 8: return 6;
    case 2: return 7;
    case 3: return 8;
    default: return code;
    }
}

// After a call-out: the table may be gone, or the record moved.
void revalidate(BrowseState& st) {
    if (!area_of(st)) {
        leave(st);
        return;
    }
    const bool shown = st.row < static_cast<int>(st.rows.size());
    if (at_end(st) || !shown || st.rows[static_cast<std::size_t>(st.row)] != recno(st)) {
        if (shown && st.rows[static_cast<std::size_t>(st.row)] == kEmptyRow) return;
        fill_rows(st, st.row);
        if (st.rows.empty()) {
            leave(st);
            return;
        }
        browse_paint(st, kPaintRows);
    }
}

void show_current(BrowseState& st);

// Carries out a return code; true when the key counts as handled.
bool apply(BrowseState& st, int answer) {
    revalidate(st);
    if (st.exit) return true;
    if (answer == kNoAnswer) return false;
    const int code = browse_code(st, answer);
    switch (code) {
    case 0:
        leave(st);
        return true;
    case 1:
        return st.mode == 2 && (st.last_ascii == 27 || st.last_ascii == 13);
    case 2:
        if (st.cur == st.frozen && st.frozen < static_cast<int>(st.cols.size())) {
            ++st.frozen;
            browse_layout(st);
            browse_paint(st, kPaintAll);
        }
        return true;
    case 3:
        if (st.cur < st.frozen) {
            st.frozen = st.cur;
            show_current(st);
            browse_paint(st, kPaintAll);
        }
        return true;
    case 4: case 5: case 6:
        if (code == 5) st.record_mode = 1;
        if (code == 6) st.column_mode = true;
        if (can_edit(st)) st.edit_state = 1;
        cursor_on(st);
        return true;
    case 7:
        fill_rows(st, st.row);
        browse_paint(st, kPaintAll);
        return true;
    case 8:
        if (st.record_mode != 3) {
            st.record_mode = 3;
            st.rows.insert(st.rows.begin() + st.row, kEmptyRow);
            if (static_cast<int>(st.rows.size()) > row_count(st)) st.rows.pop_back();
            browse_paint(st, kPaintRows);
        }
        return true;
    case 10:
        return true;
    default:
        return false;
    }
}

// Offers a key to the user function in a mode; true when it counts as handled.
bool offer(BrowseState& st, int mode) {
    if (!st.has_user) return false;
    return apply(st, call_user(st, mode));
}

// --- cells ---------------------------------------------------------------------------------

bool cell_editable(const BrowseState& st) {
    if (st.edit_state != 1 || st.view_only || st.cols.empty() || at_end(st)) return false;
    if (st.row >= static_cast<int>(st.rows.size()) || st.rows[static_cast<std::size_t>(st.row)] <= 0) return false;
    const BrowseColumn& c = st.cols[static_cast<std::size_t>(st.cur)];
    return c.target != 0 && !c.memo && c.editable;
}

// Starts the field editor on the current cell; false when it cannot be edited.
bool start_edit(BrowseState& st) {
    if (st.editing) return true;
    if (!cell_editable(st)) return false;
    const BrowseColumn& c = st.cols[static_cast<std::size_t>(st.cur)];
    const int row = st.data_top + st.row;
    con_set_attr(st.c_enh);
    const GetShown s = get_show_value(c.ref.data(), c.picture, row, c.start, 1, c.end - c.start + 1);
    con_set_attr(st.c_std);
    if (!s.editable) return false;
    st.edit_type = s.type;
    st.edit_length = s.length;
    st.editing = true;
    cursor_on(st);
    edit_place_cursor();
    return true;
}

void after_write(BrowseState& st) {
    if (st.refresh) {
        fill_rows(st, st.row);
        browse_paint(st, kPaintRows);
    } else {
        browse_paint(st, kPaintRow);
    }
}

// Writes the edited cell back; false when the value does not convert (the cursor stays
// in the cell).
bool write_cell(BrowseState& st) {
    if (!st.editing) return true;
    EditValue v;
    const int r = edit_exit_convert(st.edit_type, st.edit_length, v);
    if (r == 2) {
        // The conversion clears the changed flag; the text still needs converting at the
        // next key that leaves the cell, so that key is held here too.
        field_editor.changed = true;
        return false;
    }
    st.editing = false;
    const BrowseColumn c = st.cols[static_cast<std::size_t>(st.cur)];
    if (r == 1 && area_of(st)) {
        if (c.target == 2) {
            if (write_field(c.ref.data(), st.edit_type, v, !st.has_user) == kFieldDuplicate) {
                call_user(st, kModeUnique);
                revalidate(st);
                if (st.exit) return true;
            }
        } else {
            if (st.edit_type == kEditText && var_find(c.ref.data()) == 1) v.text = over_old_text(c.ref.data(), v.text);
            push_value(st.edit_type, v);
            assign_top_to(c.ref.data());
        }
    }
    if (!area_of(st)) {
        leave(st);
        return true;
    }
    after_write(st);
    return true;
}

void discard_cell(BrowseState& st) {
    if (!st.editing) return;
    st.editing = false;
    browse_paint(st, kPaintRow);
}

// The cell variant of a key: in edit state 1 with a user function, or once the editing
// of the cell has begun.
bool cell_keys(const BrowseState& st) { return st.edit_state == 1 && (st.has_user || st.editing); }

bool cell_op(BrowseState& st, EditOp op) {
    if (st.edit_state != 1 || !start_edit(st)) return false;
    edit_operation(op);
    return true;
}

// --- columns -------------------------------------------------------------------------------

bool col_shown(const BrowseState& st, int i) {
    const BrowseColumn& c = st.cols[static_cast<std::size_t>(i)];
    return c.end >= c.start;
}

int last_shown(const BrowseState& st) {
    int last = 0;
    for (int i = 0; i < static_cast<int>(st.cols.size()); ++i)
        if (col_shown(st, i)) last = i;
    return last;
}

// Makes the current column visible: before the first shown it becomes the first shown,
// past the last shown the first shown moves on until it fits.
void show_current(BrowseState& st) {
    browse_layout(st);
    if (col_shown(st, st.cur) || st.cur < st.frozen) return;
    if (st.cur < st.first_shown) {
        st.first_shown = st.cur;
    } else {
        while (!col_shown(st, st.cur) && st.first_shown < st.cur) {
            ++st.first_shown;
            browse_layout(st);
        }
    }
    browse_layout(st);
}

void to_column(BrowseState& st, int c) {
    const int before = st.first_shown;
    st.cur = std::clamp(c, 0, static_cast<int>(st.cols.size()) - 1);
    show_current(st);
    browse_paint(st, st.first_shown != before ? kPaintAll : kPaintRow);
}

void column_right(BrowseState& st) {
    if (st.cur + 1 < static_cast<int>(st.cols.size())) to_column(st, st.cur + 1);
    else if (set_state.on(SET_WRAP)) {
        st.first_shown = st.frozen;
        to_column(st, 0);
        browse_paint(st, kPaintAll);
    }
}

void column_left(BrowseState& st) {
    if (st.cur > 0) to_column(st, st.cur - 1);
    else if (set_state.on(SET_WRAP)) to_column(st, static_cast<int>(st.cols.size()) - 1);
}

void pan(BrowseState& st, int dir) {
    if (st.frozen > 0) return;
    const int n = static_cast<int>(st.cols.size());
    const int to = st.first_shown + dir;
    if (to < 0 || to >= n) return;
    st.first_shown = to;
    browse_layout(st);
    if (!col_shown(st, st.cur)) st.cur = dir > 0 ? st.first_shown : last_shown(st);
    browse_paint(st, kPaintAll);
}

// --- records -------------------------------------------------------------------------------

// Leaves the empty row of record mode 3 when the cursor moves off it.
void drop_empty_row(BrowseState& st) {
    if (st.record_mode != 3) return;
    st.record_mode = 0;
    fill_rows(st, st.row);
    browse_paint(st, kPaintRows);
}

// One record down (dir +1) or up (-1): the cursor moves a row, or the window scrolls at
// its edge; where no record counts the user function hears of it (mode 2 or 1, 5 when a
// condition stopped the move).
void record_step(BrowseState& st, int dir) {
    const std::int32_t here = recno(st);
    const Step s = step(st, dir);
    if (s != kMoved) {
        go(st, here);
        offer(st, s == kStopped ? kModeStopped : dir > 0 ? kModeEnd : kModeStart);
        return;
    }
    const int to = st.row + dir;
    if (to >= 0 && to < static_cast<int>(st.rows.size()) && st.rows[static_cast<std::size_t>(to)] == recno(st)) {
        const int old = st.row;
        st.row = to;
        browse_paint(st, kPaintRow, old);
        browse_paint(st, kPaintRow);
        return;
    }
    fill_rows(st, to);
    browse_paint(st, kPaintRows);
}

// Whether a paging key that is waiting again makes this repaint needless.
bool repeat_waiting(const BrowseState& st) {
    const KeyPair next = kbd_next_key();
    return !next.none() && next.ascii == st.last_ascii && next.scan == st.last_scan;
}

void page_down(BrowseState& st) {
    const std::int32_t here = recno(st);
    if (st.rows.empty()) return;
    go(st, st.rows.back());
    const Step s = step(st, +1);
    if (s == kMoved) {
        fill_from_top(st, st.row);
    } else {
        const int last = static_cast<int>(st.rows.size()) - 1;
        if (st.row < last) {
            st.row = last;
            go(st, st.rows.back());
        } else {
            go(st, here);
            offer(st, s == kEnd ? kModeEnd : kModeStopped);
            return;
        }
    }
    if (!repeat_waiting(st)) browse_paint(st, kPaintRows);
}

void page_up(BrowseState& st) {
    const std::int32_t here = recno(st);
    if (st.rows.empty()) return;
    go(st, st.rows.front());
    int moved = 0;
    Step s = kMoved;
    std::int32_t top = st.rows.front();
    while (moved < row_count(st) && (s = step(st, -1)) == kMoved) {
        top = recno(st);
        ++moved;
    }
    if (moved > 0) {
        go(st, top);
        fill_from_top(st, st.row);
    } else if (st.row > 0) {
        st.row = 0;
        go(st, st.rows.front());
    } else {
        go(st, here);
        offer(st, s == kEnd ? kModeStart : kModeStopped);
        return;
    }
    if (!repeat_waiting(st)) browse_paint(st, kPaintRows);
}

void to_first_or_last(BrowseState& st, bool first) {
    const std::int32_t here = recno(st);
    if (!to_edge(st, first)) {
        go(st, here);
        return;
    }
    fill_rows(st, first ? 0 : row_count(st) - 1);
    browse_paint(st, kPaintRows);
}

// Whether the record under the cursor may be deleted or recalled: not view only, and a
// record there (not the empty row).
bool records_allowed(const BrowseState& st) {
    return st.edit_state != 0 && area_of(st) && !at_end(st) && st.row < static_cast<int>(st.rows.size()) &&
           st.rows[static_cast<std::size_t>(st.row)] > 0;
}

// The record lock before a delete or recall when no user function takes care of it.
bool lock_for_change(const BrowseState& st) { return st.has_user || lock_current_record(st.area, 5); }

// The area whose current record Delete and Recall may mark: allowed, not view only, and
// the record locked when no user function takes care of that; nullptr otherwise.
WorkArea* record_to_mark(const BrowseState& st) {
    if (!st.can_delete || !records_allowed(st) || !lock_for_change(st)) return nullptr;
    WorkArea* w = area_of(st);
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    return w;
}

void delete_record(BrowseState& st) {
    WorkArea* w = record_to_mark(st);
    if (!w) return;
    w->table->delete_record(st.area);
    if (!set_state.on(SET_DELETED)) {
        browse_paint(st, kPaintRow);
        return;
    }
    // The row goes: the next record that counts takes the cursor's place, or the one
    // before it; none left ends the browse.
    const std::int32_t here = recno(st);
    if (step(st, +1) != kMoved) {
        go(st, here);
        if (step(st, -1) != kMoved) {
            go(st, here);
            st.rows.clear();
            leave(st);
            return;
        }
    }
    fill_rows(st, st.row);
    browse_paint(st, kPaintRows);
}

void recall_record(BrowseState& st) {
    WorkArea* w = record_to_mark(st);
    if (!w) return;
    w->table->recall_record(st.area);
    browse_paint(st, kPaintRow);
}

void append_record(BrowseState& st) {
    if (!st.can_append || st.record_mode != 0 || st.edit_state == 0 || !area_of(st)) return;
    if (!write_cell(st) || st.exit) return;
    WorkArea* w = area_of(st);
    if (w->read_only) raise_area_error(ERR_CANNOT_UPDATE, w);
    const std::int32_t here = recno(st);
    bool was_last = at_end(st);
    if (!was_last) {
        was_last = step(st, +1) != kMoved;
        go(st, here);
    }
    w->table->append_blank(st.area);
    if (set_state.b[SET_NETERR]) {
        go(st, here);
        return;
    }
    browse_sync_index(st);
    if (w->table->unique_violation && w->table->unique_violation(st.area)) {
        call_user(st, kModeUnique);
        if (!area_of(st)) {
            leave(st);
            return;
        }
    }
    const std::int32_t added = recno(st);
    if (was_last && !st.rows.empty()) {
        st.rows.resize(static_cast<std::size_t>(st.row) + 1);
        st.rows.push_back(added);
        if (static_cast<int>(st.rows.size()) > row_count(st)) st.rows.erase(st.rows.begin());
        st.row = static_cast<int>(st.rows.size()) - 1;
    } else {
        fill_rows(st, 1);
    }
    st.cur = 0;
    st.first_shown = st.frozen;
    browse_layout(st);
    browse_paint(st, kPaintAll);
}

// The step after a cell is left by Enter or by a full field: the next column, or in
// column mode the next record.
void advance(BrowseState& st) {
    if (st.column_mode) record_step(st, +1);
    else column_right(st);
}

// Where the browse starts: the current record, or from the top at the end of the file;
// false when no record counts.
bool first_record(BrowseState& st) {
    if (!area_of(st)) return false;
    if (at_end(st)) go_top_area(st.area);
    if (at_end(st) || !while_holds(st)) return false;
    return for_holds(st) || step(st, +1) == kMoved;
}

// --- keys ----------------------------------------------------------------------------------

enum class Act {
    None, Up, Down, PgUp, PgDn, Top, Bottom, Right, Left, ColLeft, PanRight, PanLeft, FirstCol, LastCol,
    Home, End, Enter, Esc, DelChar, Backspace, DelWord, DelEnd, CtrlK, DelRecord, Recall, Undo, Insert,
    Append, Prefix
};

// The action of a key by its pair: control characters by their ASCII byte, extended keys
// by their scan byte (so Home and Ctrl+A, End and Ctrl+F differ).
Act key_action(KeyPair k) {
    if (k.ascii != 0) {
        switch (k.ascii) {
        case 5: return Act::Up;
        case 24: return Act::Down;
        case 18: return Act::PgUp;
        case 3: return Act::PgDn;
        case 31: return Act::Top;
        case 30: return Act::Bottom;
        case 17: return Act::Prefix;
        case 4: case 9: return Act::Right;
        case 19: return Act::Left;
        case 12: return Act::ColLeft;
        case 6: return Act::PanRight;
        case 1: return Act::PanLeft;
        case 13: return Act::Enter;
        case 27: return Act::Esc;
        case 7: return Act::DelChar;
        case 8: return Act::Backspace;
        case 20: return Act::DelWord;
        case 25: return Act::DelEnd;
        case 11: return Act::CtrlK;
        case 15: return Act::Recall;
        case 21: return Act::Undo;
        case 22: return Act::Insert;
        case 14: return Act::Append;
        default: return Act::None;
        }
    }
    switch (k.scan) {
    case SC_UP: return Act::Up;
    case SC_DOWN: return Act::Down;
    case SC_PGUP: return Act::PgUp;
    case SC_PGDN: return Act::PgDn;
    case SC_CTRL_PGUP: return Act::Top;
    case SC_CTRL_PGDN: return Act::Bottom;
    case SC_RIGHT: return Act::Right;
    case SC_LEFT: return Act::Left;
    case kScanShiftTab: return Act::ColLeft;
    case SC_CTRL_RIGHT: return Act::PanRight;
    case SC_CTRL_LEFT: return Act::PanLeft;
    case SC_CTRL_HOME: return Act::FirstCol;
    case SC_CTRL_END: return Act::LastCol;
    case SC_HOME: return Act::Home;
    case SC_END: return Act::End;
    case SC_DEL: return Act::DelChar;
    case SC_INS: return Act::Insert;
    case kScanAltD: return Act::DelRecord;
    case kScanAltR: return Act::Recall;
    default: return Act::None;
    }
}

// The keys the browse does not handle by itself are offered in mode 4.
bool is_exception(Act a) {
    switch (a) {
    case Act::Up: case Act::Down: case Act::PgUp: case Act::PgDn: case Act::Top: case Act::Bottom:
    case Act::Right: case Act::Left: case Act::ColLeft: case Act::PanRight: case Act::PanLeft:
    case Act::FirstCol: case Act::LastCol: case Act::Home: case Act::End: case Act::Prefix:
        return false;
    default:
        return true;
    }
}

bool moves_record(Act a) {
    return a == Act::Up || a == Act::Down || a == Act::PgUp || a == Act::PgDn || a == Act::Top || a == Act::Bottom;
}

// Ctrl+Q and the key after it: R first record, C last record, A first column, F last column.
Act prefixed(KeyPair k) {
    const std::uint8_t c = k.ascii >= 'a' && k.ascii <= 'z' ? static_cast<std::uint8_t>(k.ascii - 32) : k.ascii;
    switch (c) {
    case 'R': case 18: return Act::Top;
    case 'C': case 3: return Act::Bottom;
    case 'A': case 1: return Act::FirstCol;
    case 'F': case 6: return Act::LastCol;
    default: return Act::None;
    }
}

void run_action(BrowseState& st, Act a) {
    if (a == Act::Prefix) {
        kbd_wait_key();
        a = prefixed(kbd_current_key());
        if (a == Act::None) return;
    }
    const bool cell = cell_keys(st);
    if (moves_record(a) || a == Act::FirstCol || a == Act::LastCol || a == Act::ColLeft ||
        (!cell && (a == Act::Right || a == Act::Left || a == Act::PanLeft || a == Act::PanRight))) {
        if (!write_cell(st) || st.exit) return;
    }
    if (moves_record(a)) {
        if (st.record_mode == 1) return;
        if (st.record_mode == 3 && !st.rows.empty() && st.rows[static_cast<std::size_t>(st.row)] == kEmptyRow) {
            drop_empty_row(st);
            return;
        }
    }
    switch (a) {
    case Act::Up: record_step(st, -1); break;
    case Act::Down: record_step(st, +1); break;
    case Act::PgUp: page_up(st); break;
    case Act::PgDn: page_down(st); break;
    case Act::Top: to_first_or_last(st, true); break;
    case Act::Bottom: to_first_or_last(st, false); break;
    case Act::Right:
        if (cell) cell_op(st, kOpRight);
        else column_right(st);
        break;
    case Act::Left:
        if (cell) cell_op(st, kOpLeft);
        else column_left(st);
        break;
    case Act::ColLeft: column_left(st); break;
    case Act::PanRight:
        if (cell) cell_op(st, kOpWordRight);
        else pan(st, +1);
        break;
    case Act::PanLeft:
        if (cell) cell_op(st, kOpWordLeft);
        else pan(st, -1);
        break;
    case Act::FirstCol:
        st.first_shown = st.frozen;
        to_column(st, 0);
        browse_paint(st, kPaintAll);
        break;
    case Act::LastCol: to_column(st, static_cast<int>(st.cols.size()) - 1); break;
    case Act::Home: cell_op(st, kOpHome); break;
    case Act::End: cell_op(st, kOpEnd); break;
    case Act::Enter:
        if (st.mode == 2) {
            leave(st);
            break;
        }
        if (!write_cell(st) || st.exit) break;
        advance(st);
        break;
    case Act::Esc:
        if (st.record_mode == 3 && !st.rows.empty() && st.rows[static_cast<std::size_t>(st.row)] == kEmptyRow) break;
        if (st.record_mode == 1 || st.column_mode) {
            st.record_mode = 0;
            st.column_mode = false;
            st.edit_state = 2;
            discard_cell(st);
            cursor_restore(st);
            break;
        }
        leave(st);
        break;
    case Act::DelChar: cell_op(st, kOpDelete); break;
    case Act::Backspace: cell_op(st, kOpBackspace); break;
    case Act::DelWord: cell_op(st, kOpDeleteWord); break;
    case Act::DelEnd: cell_op(st, kOpClearEnd); break;
    case Act::CtrlK:
        if (cell) cell_op(st, kOpClearField);
        else delete_record(st);
        break;
    case Act::DelRecord:
        discard_cell(st);
        delete_record(st);
        break;
    case Act::Recall: recall_record(st); break;
    case Act::Undo: discard_cell(st); break;
    case Act::Insert: edit_operation(kOpInsert); break;
    case Act::Append: append_record(st); break;
    case Act::None: case Act::Prefix: break;
    }
}

// A typed character goes into the current cell (edit state 1).
void type_char(BrowseState& st, std::uint8_t ch) {
    if (st.edit_state != 1 || !start_edit(st)) return;
    const int c = edit_char_allowed(ch);
    if (c < 0) return;
    if (edit_key(c)) {
        if (!write_cell(st) || st.exit) return;
        advance(st);
    }
}

// Waits for a key: the user function is called once in the idle mode, and at every poll
// while IDLEB is on. A key bound by SET KEY runs its procedure and is dropped (false).
bool read_key(BrowseState& st, KeyPair& key) {
    if (st.editing) edit_place_cursor();
    else if (!st.cols.empty() && st.row < static_cast<int>(st.rows.size())) con_goto(st.data_top + st.row, st.cols[static_cast<std::size_t>(st.cur)].start);
    offer(st, st.idle_mode);
    if (st.exit) return false;
    while (!kbd_key_ready()) {
        if (g.idleb) {
            offer(st, st.idle_mode);
            if (st.exit) return false;
            if (kbd_key_ready()) break;
        }
        kbd_idle(g.idleb ? 5 : -1);
    }
    kbd_wait_key();
    key = kbd_current_key();
    const InkeyCode code = key_to_inkey(key);
    if (const ProcRef* bound = set_key_find(code)) {
        const ProcRef proc = *bound;
        browse_sync_index(st);
        const FieldEditor saved = edit_state_save();
        {
            const NestedKept kept(st);
            call_key_proc(&proc);
        }
        edit_state_restore(saved);
        revalidate(st);
        return false;
    }
    function_key_stuff(code);
    return true;
}

}  // namespace

void browse_sync_index(const BrowseState& st) {
    if (!area_of(st) || at_end(st)) return;
    const Routine sync = rtn_by_name("KLR_SYNCKNX");
    if (sync && routine_built(sync)) call_routine(sync, {static_cast<VWord>(0)});
}

void browse_loop(BrowseState& st) {
    st.editing = false;
    if (!first_record(st)) {
        call_user(st, kModeEmpty);
        if (!area_of(st) || !first_record(st)) return;
    }
    fill_rows(st, 0);
    if (st.rows.empty()) return;
    // The cursor is off for the browse, on where a mouse may point at cells.
    if (set_state.on(SET_MOUSE) && con_mouse_present()) {
        cursor_on(st);
    } else {
        set_state.b[SET_CURSOR] = 0;
        con_cursor_shape(1, 0);
    }
    browse_paint(st, kPaintAll);
    while (!st.exit) {
        KeyPair k;
        if (!read_key(st, k) || st.exit) continue;
        st.last_ascii = k.ascii;
        st.last_scan = k.scan;
        if (k.ascii >= 32 && k.ascii != 0xE0) {
            if (offer(st, kModeKey)) {
                if (!st.exit) offer(st, kModeKey);
                continue;
            }
            if (st.exit) continue;
            type_char(st, k.ascii);
            continue;
        }
        const Act a = key_action(k);
        if (offer(st, is_exception(a) ? kModeKey : st.key_mode) || st.exit) continue;
        run_action(st, a);
    }
    if (st.editing) st.editing = false;
}

// IDLEB([on]): the previous flag; with a logical, sets it.
void rtn_IDLEB(const VWord* args) {
    pshl_kxrpn(g.idleb ? 1 : 0);
    if (lib_arg_given(args, 1)) g.idleb = lib_arg_logical(args, 1, false);
}

}  // namespace vok
