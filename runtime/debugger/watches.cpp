// Watches and watch points (see watches.h).
#include "runtime/debugger/watches.h"

#include <algorithm>
#include <cstring>

#include "format/code_unit.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/source_viewer.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/output/picture.h"

namespace vok {

// Keeps a table of compiled expressions and shows each with its present value in a strip between
// the source rows and the status line. Adding, deleting and clearing watches end in redraw_all,
// which lays out the rows before anything is drawn. A value is made by running the unit under a
// WatchRun, formatting the top of the stack and popping it; the watch point check runs the same
// units for their truth alone. Entries 0 to count - 1 are in use, without gaps, and each owns its
// block.
KdbWatches kdb_watches;

namespace {

KdbWatches& W = kdb_watches;

enum : int { KC_WATCH_ROW = 23, KC_WATCH_CHOSEN = 24, KC_WATCH_FRAME = 25 };

const char* text_of(const Watch& w) { return reinterpret_cast<const char*>(w.blob); }

// While a watch runs, the line hooks stay quiet; with at_stop the program's cursor and
// colour are the console's, as the expression would see them while the program runs.
class WatchRun {
public:
    // The old busy value is kept, so a run begun while busy was already set leaves it set.
    explicit WatchRun(bool at_stop) : at_stop_(at_stop), busy_(kdb_attach.busy) {
        kdb_attach.busy = 1;
        // The debugger's own cursor and colour must be read before the program's overwrite them;
        // the destructor needs them.
        if (at_stop_ && kdb_host) {
            row_ = *kdb_host->cur_row;
            col_ = *kdb_host->cur_col;
            attr_ = *kdb_host->cur_attr;
            *kdb_host->cur_row = kdb_stop.saved_row;
            *kdb_host->cur_col = kdb_stop.saved_col;
            *kdb_host->cur_attr = kdb_stop.saved_attr;
        }
    }
    // Being a destructor, this also covers the early returns taken when an expression does not
    // run.
    ~WatchRun() {
        if (at_stop_ && kdb_host) {
            *kdb_host->cur_row = row_;
            *kdb_host->cur_col = col_;
            *kdb_host->cur_attr = attr_;
        }
        kdb_attach.busy = busy_;
    }
    WatchRun(const WatchRun&) = delete;
    WatchRun& operator=(const WatchRun&) = delete;

private:
    bool at_stop_;
    std::uint8_t busy_;
    std::uint8_t row_ = 0, col_ = 0, attr_ = 0;
};

// Runs a compiled expression: true (its value on the stack) when it ran.
bool run_code(std::uint8_t* code) {
    // Neither case runs anything, so there is no value to pop.
    if (!code || code[0] == kKdbNotCompiled) return false;
    // A nonzero answer means the unit did not run. After true the caller owes one pop_kxrpn, after
    // false none.
    return !run_checked_kxmac(code);
}

// Both ends count: a value at column 30 with the right edge at 78 has 49 cells. A head reaching
// past the edge gives 0.
int value_room(const Watch& w) { return std::max(0, kdb_screen.src_right - w.col + 1); }

void write_value(Watch& w, const std::string& v) {
    int room = value_room(w);
    int n = std::min<int>(static_cast<int>(v.size()), room);
    // Blanks are written only when the new text is shorter than the last one, as when "12" follows
    // "12345"; otherwise the new text covers the old by itself.
    if (n < w.shown) {
        std::string padded = v.substr(0, static_cast<std::size_t>(n));
        padded.resize(static_cast<std::size_t>(room), ' ');
        kdb_write_n_at(w.row, w.col, kdb_colour(KC_WATCH_ROW), padded.data(), padded.size());
    } else if (n > 0) {
        kdb_write_n_at(w.row, w.col, kdb_colour(KC_WATCH_ROW), v.data(), static_cast<std::size_t>(n));
    }
    w.shown = n;
}

// A watch's row: the kind mark, the expression's first characters and ": ".
void draw_row(Watch& w) {
    std::uint8_t colour = kdb_colour(KC_WATCH_ROW);
    kdb_host->blank_box(w.row, kdb_screen.src_left, w.row, kdb_screen.src_right, colour);
    std::string head(1, static_cast<char>(w.kind));
    // The count is held to the text's own length, so append never reads past the NUL of a short
    // expression.
    head.append(text_of(w), std::min<std::size_t>(std::strlen(text_of(w)), kKdbWatchTextShown));
    head += ": ";
    kdb_write_n_at(w.row, kdb_screen.src_left, colour, head.data(), head.size());
    // With src_left 1 and the text "a+b" the head is 1 + 3 + 2 characters, so the value starts at
    // column 7.
    w.col = kdb_screen.src_left + static_cast<int>(head.size());
    // More than any value text can have, so the next write_value pads the whole room.
    w.shown = 255;
}

// The frame's sides beside the source rows, and the separator above the strip.
void draw_frame() {
    std::uint8_t frame = kdb_colour(KC_FRAME);
    for (int r = kdb_screen.src_top; r <= kdb_screen.src_bottom; ++r) {
        kdb_char_at(r, kdb_screen.src_left - 1, frame, 0xB3);
        kdb_char_at(r, kdb_screen.src_right + 1, frame, 0xB3);
    }
    // Without watches the sides alone are drawn, over the rows the strip has given back.
    if (W.count == 0) return;
    int sep = kdb_screen.src_bottom + 1;
    // The inner columns plus both sides: columns 1 to 78 give a line of 80.
    std::string line(static_cast<std::size_t>(kdb_screen.src_right - kdb_screen.src_left + 3), '\xC4');
    line.front() = '\xC3';
    line.back() = '\xB4';
    kdb_write_n_at(sep, kdb_screen.src_left - 1, kdb_colour(KC_WATCH_FRAME), line.data(), line.size());
    for (int i = 0; i < W.count; ++i) {
        kdb_char_at(W.table[i].row, kdb_screen.src_left - 1, frame, 0xB3);
        kdb_char_at(W.table[i].row, kdb_screen.src_right + 1, frame, 0xB3);
    }
}

void release(Watch& w) {
    if (w.blob) kdb_release(w.blob);
    // Clears code too, which points into the block just released.
    w = Watch{};
}

// The strip and the source window after the number of watches changed; the per-line check
// evaluates watch points only while there are some.
void redraw_all() {
    kdb_set_armed(KDB_ARMED_WATCH_POINTS, kdb_watch_points_exist());
    kdb_watch_layout();
    // kdb_watch_draw returns at once when the table is empty, so the sides are drawn from here.
    if (W.count == 0) draw_frame();
    kdb_watch_draw();
    kdb_view_draw();
}

}  // namespace

std::uint8_t* kdb_watch_compile(const char* text) {
    std::uint32_t len = static_cast<std::uint32_t>(std::strlen(text));
    std::int32_t handle = -1;
    std::uint8_t* unit = compile_kxmac(text, len, &handle);
    // Without a unit one byte is still needed, for the 0xFF mark.
    std::uint32_t code_len = unit ? unit_size(unit) : 1;
    auto* blob = static_cast<std::uint8_t*>(kdb_alloc(len + code_len + 1, false));
    if (blob) {
        std::memcpy(blob, text, len + 1);
        if (unit) std::memcpy(blob + len + 1, unit, code_len);
        else blob[len + 1] = kKdbNotCompiled;
    }
    // The slot is given back only after the unit was copied out, and also when no block could be
    // had.
    if (handle >= 0) wslot_free(handle);
    return blob;
}

std::string kdb_watch_value(std::uint8_t* code, bool at_stop) {
    std::string text;
    {
        WatchRun run(at_stop);
        if (!run_code(code)) return kKdbNotEvaluable;
        int width = 0;
        const auto* top = reinterpret_cast<const std::uint8_t*>(top_kxrpn());
        text = picture_format_operand(top, reinterpret_cast<const std::uint8_t*>(""), 0, 0, &width);
        // A positive width sets the final length, padding with blanks or cutting.
        if (width > 0) text.resize(static_cast<std::size_t>(width), ' ');
        // The operand is popped only after formatting, which reads it in place on the stack.
        pop_kxrpn();
    }
    if (text.size() > kKdbWatchValueMax) text.resize(kKdbWatchValueMax);
    // Bell, line feed and carriage return become dots, so the value stays on one row.
    for (char& c : text)
        if (c == 7 || c == 10 || c == 13) c = '.';
    return text;
}

void kdb_watch_layout() {
    int full_bottom = kdb_screen.status_row - 1;
    // With the status line on row 24 and 3 watches, the source ends on row 19, the separator is
    // row 20 and the watches take rows 21 to 23.
    kdb_screen.src_bottom = W.count ? full_bottom - W.count - 1 : full_bottom;
    for (int i = 0; i < W.count; ++i) W.table[i].row = kdb_screen.status_row - W.count + i;
    // The cursor stays on its line; the window's top moves when the window got shorter.
    int rows = kdb_view_rows();
    if (kdb_viewer.row >= rows) kdb_viewer.row = rows - 1;
}

void kdb_watch_draw() {
    if (W.count == 0) return;
    draw_frame();
    for (int i = 0; i < W.count; ++i) draw_row(W.table[i]);
    kdb_watch_refresh();
}

void kdb_watch_refresh() {
    for (int i = 0; i < W.count; ++i) write_value(W.table[i], kdb_watch_value(W.table[i].code, true));
}

void kdb_watch_add_kind(std::uint8_t kind) {
    if (W.count >= kKdbWatches) {
        kdb_message("Watchs Overflow ...");
        return;
    }
    char text[kKdbWatchInput + 1] = {};
    kdb_prompt(0, 14, 64, "Enter Expression:", text, kKdbWatchInput,
               {kdb_colour(KC_WATCH_FIRST), kdb_colour(KC_WATCH_FIRST + 1), kdb_colour(KC_WATCH_FIRST + 2)},
               kFrameSingle, 'C');
    // Esc, which a finished key source also answers, adds nothing.
    if (kdb_ui.key_ascii == 27) return;
    std::uint8_t* blob = kdb_watch_compile(text);
    if (!blob) return;
    std::uint8_t* code = blob + std::strlen(reinterpret_cast<const char*>(blob)) + 1;
    if (code[0] == kKdbNotCompiled) {
        kdb_release(blob);
        kdb_message("Expressao Invalida ...");
        return;
    }
    // An entry is taken only after every check has passed, so the returns above leave the table as
    // it was. It owns the block from here on.
    Watch& w = W.table[W.count++];
    w = Watch{};
    w.kind = kind;
    w.blob = blob;
    w.code = code;
    redraw_all();
}

void kdb_watch_add() { kdb_watch_add_kind(kKdbWatchKind); }
void kdb_watch_point_add() { kdb_watch_add_kind(kKdbWatchPointKind); }

void kdb_watch_delete() {
    int chosen = 0;
    while (W.count > 0) {
        // Read again on each pass, because a deletion moves the remaining rows.
        int row = W.table[chosen].row;
        kdb_host->recolour_box(row, kdb_screen.src_left, row, kdb_screen.src_right, kdb_colour(KC_WATCH_CHOSEN));
        kdb_wait_key();
        kdb_host->recolour_box(row, kdb_screen.src_left, row, kdb_screen.src_right, kdb_colour(KC_WATCH_ROW));
        std::uint8_t a = kdb_ui.key_ascii, s = kdb_ui.key_scan;
        if (a == 27) break;
        if ((a == 0 && s == 0x50) || a == 24) chosen = std::min(chosen + 1, W.count - 1);
        else if ((a == 0 && s == 0x48) || a == 5) chosen = std::max(chosen - 1, 0);
        else if (a == 13) {
            release(W.table[chosen]);
            for (int i = chosen; i + 1 < W.count; ++i) W.table[i] = W.table[i + 1];
            // The last entry's pointers now belong to the one before it, or were released, so it
            // is blanked without a release.
            W.table[--W.count] = Watch{};
            redraw_all();
            // Deleting the last entry moves the choice up by one; an emptied table gives -1 and
            // ends the loop.
            chosen = std::min(chosen, W.count - 1);
            if (chosen < 0) break;
        }
    }
}

void kdb_watch_clear() {
    for (int i = 0; i < W.count; ++i) release(W.table[i]);
    W.count = 0;
    redraw_all();
}

bool kdb_watch_points_exist() {
    for (int i = 0; i < W.count; ++i)
        if (W.table[i].kind == kKdbWatchPointKind) return true;
    return false;
}

bool kdb_watch_points_hit() {
    for (int i = 0; i < W.count; ++i) {
        if (W.table[i].kind != kKdbWatchPointKind) continue;
        // The program is running here, so the console already holds its cursor and colour.
        WatchRun run(false);
        if (!run_code(W.table[i].code)) continue;
        std::uint8_t truth = 0;
        arg_logical(reinterpret_cast<const std::uint8_t*>(top_kxrpn()), truth);
        // Popped before the answer, so a hit leaves the stack level too. Later watch points are
        // not run after a hit.
        pop_kxrpn();
        if (truth) return true;
    }
    return false;
}

void kdb_watches_reset() {
    // The blocks go first, since the fresh table below forgets their pointers. Nothing is redrawn,
    // unlike kdb_watch_clear.
    for (int i = 0; i < W.count; ++i) release(W.table[i]);
    W = KdbWatches{};
    kdb_set_armed(KDB_ARMED_WATCH_POINTS, false);
}

}  // namespace vok
