// The memo editor's text and commands (see memo_editor.h).
#include "runtime/ui/memo_editor.h"

#include <algorithm>

#include "runtime/ui/field_editor.h"

namespace vok {

namespace {

// Marks a source byte that has put nothing into memo_reflow's output yet. The largest size_t
// cannot be a real offset.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);
const std::string kHard = "\r\n";
// The wrap rule's own line end, which memo_reflow puts in and takes out again as a paragraph is
// rebroken. It ends in a line feed like kHard, so rebuild_starts finds both kinds by that one
// byte.
const std::string kSoft = "\x8D\n";

void rebuild_starts(MemoEditor& e) {
    e.starts.assign(1, 0);
    for (std::size_t i = 0; i < e.text.size(); ++i)
        if (e.text[i] == '\n') e.starts.push_back(i + 1);
}

// Offset just after line i's last byte (its line end not included).
std::size_t content_end(const MemoEditor& e, int i) {
    // The last line has no line end, so it runs to the end of the text.
    if (static_cast<std::size_t>(i) + 1 >= e.starts.size()) return e.text.size();
    std::size_t end = e.starts[static_cast<std::size_t>(i) + 1] - 1;  // the line feed
    if (end > e.starts[static_cast<std::size_t>(i)]) {
        const auto c = static_cast<std::uint8_t>(e.text[end - 1]);
        if (c == kMemoHardCr || c == kMemoSoftCr) --end;
    }
    return end;
}

int line_len(const MemoEditor& e, int i) {
    return static_cast<int>(content_end(e, i) - e.starts[static_cast<std::size_t>(i)]);
}

int last_line(const MemoEditor& e) { return static_cast<int>(e.starts.size()) - 1; }

// The column just after the line's last non-blank byte, on the last column when full.
int end_col(const MemoEditor& e, int i) {
    const std::string s = memo_line_of(e, i);
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    int c = static_cast<int>(n);
    // A line of 10 bytes with a length of 10 gives column 9, where the next byte typed would
    // overwrite or push the last one.
    if (c >= e.length) c = e.length - 1;
    return c;
}

// Keeps the cursor's window row inside the window and at or above its line.
void fix_row(MemoEditor& e) {
    if (e.row > e.rows - 1) e.row = e.rows - 1;
    // A row above the line number would make the window's top line, line minus row, negative. A
    // row of -1, from moving up on the top row, becomes 0, which scrolls the window instead.
    if (e.row > e.line) e.row = e.line;
    if (e.row < 0) e.row = 0;
}

// The row decides what the window shows: the same row with a new line scrolls the text, while a
// row changed by the same amount moves the cursor inside a still window. The line is clamped first
// because fix_row compares against it. The column is left to the caller.
void go_line(MemoEditor& e, int target, int row) {
    e.line = std::clamp(target, 0, last_line(e));
    e.row = row;
    fix_row(e);
    e.redraw = true;
}

// Moves to an offset; the window follows, keeping the row when the line is shown.
void go_offset(MemoEditor& e, std::size_t offset) {
    const MemoPos p = memo_pos_of(e, offset);
    const int top = e.line - e.row;
    int row = p.line - top;
    if (row < 0) row = 0;
    if (row > e.rows - 1) row = e.rows - 1;
    e.col = p.col;
    go_line(e, p.line, row);
}

// Room for `extra` more bytes and one line length behind them; the buffer grows when it
// must. False (with the message) when it cannot.
bool room_for(MemoEditor& e, std::size_t extra) {
    // The extra line length leaves space for the blanks cursor_offset_padded may add after this
    // check. Inserting callers ask before they touch the text, so a refusal leaves it as it was.
    const std::size_t need = e.text.size() + extra + static_cast<std::size_t>(e.length);
    if (need < e.capacity) return true;
    e.capacity = std::min(e.text.size() + extra + kMemoBufferReserve, kMemoBufferMax);
    if (need < e.capacity) return true;
    // Stays set until the next key, when memo_handle_key clears it.
    e.full = true;
    if (e.services.message) e.services.message(e, 5);
    return false;
}

// The cursor's offset, the line first padded with blanks up to the cursor.
std::size_t cursor_offset_padded(MemoEditor& e) {
    const int len = line_len(e, e.line);
    // The cursor may stand past the line's text. With 3 bytes and the cursor on column 5, two
    // blanks go in and the offset returned is the line start plus 5. Later lines move, so starts
    // read before this call are stale.
    if (e.col > len) {
        e.text.insert(content_end(e, e.line), static_cast<std::size_t>(e.col - len), ' ');
        rebuild_starts(e);
    }
    return e.starts[static_cast<std::size_t>(e.line)] + static_cast<std::size_t>(e.col);
}

// Block marks on the current line at or after a column move by `by` columns.
void shift_marks(MemoEditor& e, int from_col, int by) {
    for (MemoPos* m : {&e.block_begin, &e.block_end})
        if (m->line == e.line && m->col >= from_col) m->col = std::max(0, m->col + by);
}

// A mark can stand past its line's text, as the cursor can. Either path then gives the end of the
// content, not a place in the line end or the next line. For an end mark the line must exist,
// since line_len does not clamp it.
std::size_t mark_offset(const MemoEditor& e, const MemoPos& m, bool is_end) {
    if (is_end && m.col > line_len(e, m.line)) return content_end(e, m.line);
    return memo_offset_of(e, m.line, m.col);
}

// The block runs from the begin mark up to, but not including, the end mark. A negative line means
// a mark is not set, and two marks on the same spot make no block.
bool block_valid(const MemoEditor& e) {
    const MemoPos& b = e.block_begin;
    const MemoPos& n = e.block_end;
    if (b.line < 0 || n.line < 0) return false;
    return b.line < n.line || (b.line == n.line && b.col < n.col);
}

// Marks are lines and columns, not offsets, so a shortened text can leave them below its last
// line.
void clear_marks_beyond(MemoEditor& e) {
    for (MemoPos* m : {&e.block_begin, &e.block_end})
        if (m->line > last_line(e)) *m = MemoPos{};
    if (!block_valid(e)) e.block_visible = false;
}

// The paragraph from the current line to its hard return (or the end of the text) broken
// again by the wrap rule; the offsets in `marks` follow their bytes.
void rewrap(MemoEditor& e, std::vector<std::size_t*> marks) {
    if (!e.wrap) return;
    // Breaking starts at the current line, not at the paragraph's first line, so the lines above
    // stay as they are. e.line and starts must already match the edited text.
    const std::size_t from = e.starts[static_cast<std::size_t>(e.line)];
    std::size_t to = e.text.find(kHard, from);
    // The hard return goes along, so memo_reflow writes it back at the end of the paragraph.
    to = to == std::string::npos ? e.text.size() : to + 2;
    std::vector<std::size_t> rel;
    std::vector<std::size_t*> inside;
    for (std::size_t* m : marks)
        if (*m >= from && *m <= to) {
            rel.push_back(*m - from);
            inside.push_back(m);
        }
    std::vector<std::size_t*> rel_ptr;
    // Pointers are taken after rel is complete, since a push_back could move its elements.
    for (std::size_t& r : rel) rel_ptr.push_back(&r);
    const MemoLineRules rules = memo_rules(e.length, e.tab, true);
    const std::string para = memo_reflow(reinterpret_cast<const std::uint8_t*>(e.text.data() + from), to - from, rules, rel_ptr);
    // Signed, because the paragraph can shrink as well as grow.
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(para.size()) - static_cast<std::ptrdiff_t>(to - from);
    e.text.replace(from, to - from, para);
    for (std::size_t i = 0; i < inside.size(); ++i) *inside[i] = from + rel[i];
    // Marks behind the paragraph move with its change in size. Those inside already have their new
    // offsets, and one of them may now lie past `to`, so they are left out to avoid a second
    // shift.
    for (std::size_t* m : marks)
        if (*m > to && std::find(inside.begin(), inside.end(), m) == inside.end())
            *m = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*m) + delta);
    rebuild_starts(e);
    e.redraw = true;
}

// Re-wraps after a change and puts the cursor on `cursor` (an offset).
void rewrap_at(MemoEditor& e, std::size_t cursor) {
    // Lines and columns lose their meaning once the paragraph is broken again, so the cursor and
    // the set marks travel through rewrap as offsets. They are read back in the order they were
    // pushed, the cursor being m[0].
    std::vector<std::size_t> m = {cursor};
    if (e.block_begin.line >= 0) m.push_back(memo_offset_of(e, e.block_begin.line, e.block_begin.col));
    if (e.block_end.line >= 0) m.push_back(mark_offset(e, e.block_end, true));
    std::vector<std::size_t*> p;
    for (std::size_t& x : m) p.push_back(&x);
    rewrap(e, p);
    std::size_t k = 1;
    if (e.block_begin.line >= 0) e.block_begin = memo_pos_of(e, m[k++]);
    if (e.block_end.line >= 0) e.block_end = memo_pos_of(e, m[k++]);
    go_offset(e, m[0]);
}

// --- movement ---------------------------------------------------------------------------

void move_left(MemoEditor& e) {
    if (e.col > 0) {
        --e.col;
    } else if (e.line > 0) {
        e.col = end_col(e, e.line - 1);
        go_line(e, e.line - 1, e.row - 1);
    }
}

void move_right(MemoEditor& e) {
    // The cursor may pass the end of the text up to the last column, but does not go on to the
    // next line.
    if (e.col < e.length - 1) ++e.col;
}

void move_lines(MemoEditor& e, int by) {
    const int target = e.line + by;
    // A step outside the text is refused, not clamped.
    if (target < 0 || target > last_line(e)) return;
    // In scroll mode the row is kept and the text moves under the cursor; otherwise the cursor
    // moves inside the window until fix_row stops it.
    go_line(e, target, e.scroll_mode ? e.row : e.row + by);
}

void move_page(MemoEditor& e, int by) { go_line(e, e.line + by * e.rows, e.row); }

// Blanks, tabs, line ends and low punctuation separate words. A colon and the bytes above 127
// count as part of a word, including the first byte of a soft return, whose line feed then
// separates.
bool word_byte(char c) { return static_cast<std::uint8_t>(c) >= '0'; }

// Separators before the cursor are skipped first, then the word itself. In "ab  cd", offset 4 goes
// to 0 and offset 5 goes to 4.
void word_left(MemoEditor& e) {
    std::size_t o = memo_offset_of(e, e.line, e.col);
    while (o > 0 && !word_byte(e.text[o - 1])) --o;
    while (o > 0 && word_byte(e.text[o - 1])) --o;
    go_offset(e, o);
}

// The rest of the word is skipped, then the separators and line ends after it, so in "ab  cd"
// offset 0 goes to 4. With no further word the cursor goes to the end of the text.
void word_right(MemoEditor& e) {
    std::size_t o = memo_offset_of(e, e.line, e.col);
    const std::size_t n = e.text.size();
    if (e.col > line_len(e, e.line)) o = content_end(e, e.line);
    while (o < n && word_byte(e.text[o])) ++o;
    while (o < n && !word_byte(e.text[o])) ++o;
    if (o >= n) return go_offset(e, n);
    go_offset(e, o);
}

// --- typing and lines -------------------------------------------------------------------

void type_char(MemoEditor& e, std::uint8_t c) {
    if (!e.edit) return;
    const int len = line_len(e, e.line);
    // Without wrap a line may not grow beyond its length, so a full line refuses inserts while
    // overtyping still works. With wrap the overflow is handled after the byte is in.
    if (!e.wrap && (e.col >= e.length || (editors.edit_insert && len >= e.length))) return;
    if (!room_for(e, 1)) return;
    e.altered = true;
    const std::size_t o = cursor_offset_padded(e);
    // Measured again because padding may have lengthened the line.
    const int now = line_len(e, e.line);
    const char ch = static_cast<char>(c);
    if (!editors.edit_insert && e.col < now) {
        e.text[o] = ch;
    } else if (editors.edit_insert && e.col == now - 1 && e.text[o] == ' ') {
        e.text[o] = ch;  // a blank at the end of the line's text is typed over
    } else {
        e.text.insert(o, 1, ch);
        shift_marks(e, e.col, 1);
        rebuild_starts(e);
    }
    // With wrap the cursor may rest one column past the last, at e.length, and the next byte typed
    // then brings on the rewrap.
    if (e.wrap && (line_len(e, e.line) > e.length || e.col + 1 > e.length)) {
        rewrap_at(e, o + 1);
        // If the cursor still stands behind a full line after the rewrap, it goes to the start of
        // the next one.
        if (e.col > e.length - 1 && e.line < last_line(e) && line_len(e, e.line) >= e.length) {
            e.col = 0;
            go_line(e, e.line + 1, e.row + 1);
        }
    } else if (e.col + 1 <= (e.wrap ? e.length : e.length - 1)) {
        ++e.col;
    }
    e.redraw = true;
}

// Both callers test e.edit first. A cursor past the text splits at the line's end without padding,
// which leaves an empty line below. When `move` is false the cursor stays in front of the new
// return.
void split_line(MemoEditor& e, bool move) {
    if (!room_for(e, 2)) return;
    e.altered = true;
    const std::size_t o = std::min(memo_offset_of(e, e.line, e.col), content_end(e, e.line));
    e.text.insert(o, kHard);
    for (MemoPos* m : {&e.block_begin, &e.block_end})
        if (m->line > e.line) ++m->line;
    rebuild_starts(e);
    if (move) {
        e.col = 0;
        go_line(e, e.line + 1, e.row + 1);
    }
    e.redraw = true;
}

void enter(MemoEditor& e) {
    if (e.edit && editors.edit_insert) return split_line(e, true);
    // When not inserting, this key goes to the start of the next line. An editable text gets a new
    // empty line first if there is none to go to.
    if (e.edit && e.line == last_line(e)) {
        if (!room_for(e, 2)) return;
        e.altered = true;
        e.text += kHard;
        rebuild_starts(e);
    }
    if (e.line < last_line(e)) {
        e.col = 0;
        go_line(e, e.line + 1, e.row + 1);
    }
}

void delete_char(MemoEditor& e) {
    if (!e.edit) return;
    const int len = line_len(e, e.line);
    // Inside the text one byte goes and the paragraph is not broken again. At or past the end the
    // next line is joined on.
    if (e.col < len) {
        e.text.erase(memo_offset_of(e, e.line, e.col), 1);
        // A mark on the deleted byte's own column stays; those after it move left by one.
        shift_marks(e, e.col + 1, -1);
        rebuild_starts(e);
        e.altered = true;
        e.redraw = true;
        return;
    }
    if (e.line >= last_line(e)) return;
    // Padding makes the joined text begin at the cursor's column. The next line's start must be
    // read after it, since padding moves that start.
    const std::size_t o = cursor_offset_padded(e);
    const std::size_t next = e.starts[static_cast<std::size_t>(e.line) + 1];
    e.text.erase(o, next - o);
    for (MemoPos* m : {&e.block_begin, &e.block_end}) {
        if (m->line == e.line + 1) {
            m->line = e.line;
            // Joining at column 5 takes a mark on column 2 of the next line to column 7 of this
            // one.
            m->col += e.col;
        } else if (m->line > e.line + 1) {
            --m->line;
        }
    }
    rebuild_starts(e);
    e.altered = true;
    // The joined line may be longer than the length. starts is rebuilt just before because
    // rewrap_at reads it.
    rewrap_at(e, o);
    e.redraw = true;
}

// In a text that cannot be edited this just moves left, as delete_char then does nothing. From
// column 0 the cursor first goes to the end of the line above, where delete_char joins the lines
// if no text follows.
void backspace(MemoEditor& e) {
    if (e.line == 0 && e.col == 0) return;
    move_left(e);
    delete_char(e);
}

void delete_word(MemoEditor& e) {
    if (!e.edit) return;
    const int len = line_len(e, e.line);
    if (e.col >= len) return delete_char(e);
    const std::size_t o = memo_offset_of(e, e.line, e.col), end = content_end(e, e.line);
    std::size_t p = o;
    while (p < end && e.text[p] != ' ') ++p;
    while (p < end && e.text[p] == ' ') ++p;
    // The blanks after the word go with it. In "one two three" at column 4, "two " goes, "three"
    // moves up to it and four blanks fill the end.
    e.text.erase(o, p - o);
    e.text.insert(end - (p - o), p - o, ' ');  // the line keeps its length, so do the line starts
    e.altered = true;
    e.redraw = true;
}

void delete_line(MemoEditor& e) {
    if (!e.edit) return;
    const int n = last_line(e);
    // A line with another below goes together with its line end. The last line instead takes the
    // line end above it, so the count still falls by one.
    if (e.line < n) {
        e.text.erase(e.starts[static_cast<std::size_t>(e.line)],
                     e.starts[static_cast<std::size_t>(e.line) + 1] - e.starts[static_cast<std::size_t>(e.line)]);
    } else if (e.line > 0) {
        e.text.erase(content_end(e, e.line - 1));
    } else {
        e.text.clear();
    }
    // Compared with the old line number, so this has to come before go_line, which moves the
    // cursor up if the last line went.
    for (MemoPos* m : {&e.block_begin, &e.block_end}) {
        if (m->line == e.line) *m = MemoPos{};
        else if (m->line > e.line) --m->line;
    }
    if (!block_valid(e)) e.block_visible = false;
    rebuild_starts(e);
    e.col = 0;
    go_line(e, e.line, e.row);
    e.altered = true;
}

void delete_to_end(MemoEditor& e) {
    if (!e.edit) return;
    const int len = line_len(e, e.line);
    if (e.col >= len) return;
    const std::size_t o = memo_offset_of(e, e.line, e.col);
    // Overwriting with blanks keeps the length, so starts and marks remain right without a
    // rebuild.
    std::fill(e.text.begin() + static_cast<std::ptrdiff_t>(o), e.text.begin() + static_cast<std::ptrdiff_t>(content_end(e, e.line)), ' ');
    e.altered = true;
    e.redraw = true;
}

void tab_key(MemoEditor& e) {
    if (e.edit && editors.edit_insert) {
        // Each blank goes through type_char, with its own check for room and its own wrap. The
        // step is e.tab columns from the cursor, not a jump to a tab stop.
        for (int i = 0; i < e.tab; ++i) type_char(e, ' ');
        return;
    }
    e.col = std::min(e.col + e.tab, e.length - 1);
}

// Puts back the line as it was when the cursor arrived on it, the copy kept by memo_handle_key.
// The line end is not part of the copy and stays in place.
void restore_line(MemoEditor& e) {
    if (e.line_saved_of != e.line) return;
    const std::size_t from = e.starts[static_cast<std::size_t>(e.line)];
    e.text.replace(from, content_end(e, e.line) - from, e.line_saved);
    rebuild_starts(e);
    e.redraw = true;
}

void go_to_line(MemoEditor& e) {
    if (!e.services.prompt || !e.services.prompt(e, "Linha : ", e.line_number, kMemoLineNumberMax)) return;
    long n = 0;
    for (char c : e.line_number) {
        if (c < '0' || c > '9') break;
        n = n * 10 + (c - '0');
        if (n > 1000000) break;
    }
    if (n < 1) n = 1;
    e.col = 0;
    go_line(e, static_cast<int>(std::min<long>(n, last_line(e) + 1)) - 1, e.row);
}

void find(MemoEditor& e) {
    // The prompt works on a copy, so a cancelled or empty answer leaves the last search text for
    // the repeat key.
    std::string s = e.search;
    if (!e.services.prompt || !e.services.prompt(e, "Procurar : ", s, kMemoSearchMax) || s.empty()) return;
    e.search = s;
    memo_search(e);
}

KeyPair second_key(MemoEditor& e, const char* marker) {
    if (e.services.marker) e.services.marker(e, marker, 0);
    return e.services.next_key ? e.services.next_key(e) : KeyPair{};
}

MemoKeyResult block_command(MemoEditor& e) {
    const KeyPair k = second_key(e, "^K");
    e.redraw = true;
    // Matching the scan code rather than the character lets the second key work with or without
    // Ctrl held.
    switch (k.scan) {
    case 48: memo_block_mark(e, false); break;
    case 37: memo_block_mark(e, true); break;
    case 35: memo_block_toggle(e); break;
    case 46: memo_block_copy(e, false); break;
    case 47: memo_block_copy(e, true); break;
    case 21: memo_block_delete(e); break;
    // The clipboard commands are just reported to the caller; no text changes here.
    case 31: return kMemoClipCopy;
    case 23: return kMemoClipInsert;
    default: break;
    }
    return kMemoDone;
}

MemoKeyResult quick_command(MemoEditor& e) {
    const KeyPair k = second_key(e, "^Q");
    switch (k.scan) {
    case 19:
        if (e.services.marker) e.services.marker(e, "R", 3);
        e.col = 0;
        go_line(e, 0, 0);
        break;
    case 46:
        if (e.services.marker) e.services.marker(e, "C", 3);
        e.col = end_col(e, last_line(e));
        go_line(e, last_line(e), e.rows - 1);
        break;
    case 21: delete_to_end(e); break;
    case 33: find(e); break;
    case 34: go_to_line(e); break;
    case 38: restore_line(e); break;
    default: break;
    }
    return kMemoAfterQuick;
}

MemoKeyResult control_key(MemoEditor& e, std::uint8_t a) {
    switch (a) {
    case 1: word_left(e); break;
    case 3: move_page(e, 1); break;
    case 4: move_right(e); break;
    case 5: move_lines(e, -1); break;
    case 6: word_right(e); break;
    case 7: delete_char(e); break;
    case 8: backspace(e); break;
    case 9: tab_key(e); break;
    case 11: return block_command(e);
    case 12:
        if (e.services.marker) e.services.marker(e, "^L", 0);
        if (!e.search.empty()) memo_search(e);
        return kMemoAfterQuick;
    case 13: enter(e); break;
    case 14: if (e.edit) split_line(e, false); break;
    case 17: return quick_command(e);
    case 18: move_page(e, -1); break;
    case 19: move_left(e); break;
    case 20: delete_word(e); break;
    // The insert state belongs to the shared `editors`, not to this memo, hence a result of its
    // own to tell the caller.
    case 22: editors.edit_insert = !editors.edit_insert; return kMemoInsertToggled;
    case 23: return kMemoSave;
    case 24: move_lines(e, 1); break;
    case 25: delete_line(e); break;
    case 26: e.scroll_mode = !e.scroll_mode; break;
    case 27: return kMemoEscape;
    default: break;
    }
    return kMemoDone;
}

// Keys that have a control code are passed to control_key, so each such command has a single
// implementation.
MemoKeyResult extended_key(MemoEditor& e, std::uint8_t scan) {
    switch (scan) {
    case SC_CTRL_LEFT: return control_key(e, 1);
    case SC_PGDN: return control_key(e, 3);
    case SC_RIGHT: return control_key(e, 4);
    case SC_UP: return control_key(e, 5);
    case SC_CTRL_RIGHT: return control_key(e, 6);
    case SC_DEL: return control_key(e, 7);
    case SC_PGUP: return control_key(e, 18);
    case SC_LEFT: return control_key(e, 19);
    case SC_INS: return control_key(e, 22);
    case SC_DOWN: return control_key(e, 24);
    case SC_HOME: e.col = 0; break;
    case SC_END: e.col = end_col(e, e.line); break;
    case SC_CTRL_HOME:
        e.col = e.hscroll;
        go_line(e, e.line - e.row, 0);
        break;
    case SC_CTRL_END: {
        const int target = std::min(e.line - e.row + e.rows - 1, last_line(e));
        e.col = end_col(e, target);
        go_line(e, target, target - (e.line - e.row));
        break;
    }
    case SC_CTRL_PGUP:
        e.col = 0;
        go_line(e, 0, 0);
        break;
    case SC_CTRL_PGDN:
        e.col = end_col(e, last_line(e));
        go_line(e, last_line(e), e.rows - 1);
        break;
    default: break;
    }
    return kMemoDone;
}

// Bytes of a flattened paragraph with where each came from.
struct FlatByte {
    char c;
    // Offset in the source text. The blanks of one tab share it, and the blank for a soft return
    // has the offset of its first byte.
    std::size_t from;
};

// Breaks a paragraph's bytes (no line ends in them) by the wrap rule into `out`.
void break_paragraph(const std::vector<FlatByte>& f, const MemoLineRules& r, std::string& out,
                     std::vector<std::size_t>& where) {
    const std::size_t len = static_cast<std::size_t>(r.length);
    std::size_t p = 0;
    auto emit = [&](std::size_t from, std::size_t to) {
        for (std::size_t j = from; j < to; ++j) {
            // The first output byte of a source offset wins, so a mark on a tab goes to the first
            // of its blanks.
            if (where[f[j].from] == kNone) where[f[j].from] = out.size();
            out.push_back(f[j].c);
        }
    };
    // A line of exactly the length is not broken.
    while (f.size() - p > len) {
        // Counts the bytes up to and including the last break byte in the window; 0 means there is
        // none.
        std::size_t last_break = 0;
        for (std::size_t j = 0; j < len; ++j)
            if (memo_break_byte(static_cast<std::uint8_t>(f[p + j].c))) last_break = j + 1;
        // keep has to be at least 1, as the byte before the cut is read and p must advance. For
        // "ab cde" with a length of 5, last_break is 3; a keep of 3 writes "ab", a soft return,
        // then "cde".
        const std::size_t keep = memo_wrap_cut(len, last_break, static_cast<std::uint8_t>(f[p + len].c), r.wrap);
        // A blank at the break is replaced by the soft return.
        emit(p, f[p + keep - 1].c == ' ' ? p + keep - 1 : p + keep);
        out += kSoft;
        p += keep;
        if (keep == len && p < f.size() && f[p].c == ' ') ++p;  // a cut drops one blank
    }
    emit(p, f.size());
}

}  // namespace

// --- the text ---------------------------------------------------------------------------

std::string memo_reflow(const std::uint8_t* t, std::size_t n, const MemoLineRules& r, std::vector<std::size_t*> marks) {
    std::string out;
    out.reserve(n + n / 8);
    // One entry more than the bytes, so a mark at the very end of the text has a place too.
    std::vector<std::size_t> where(n + 1, kNone);
    std::vector<FlatByte> flat;
    std::size_t i = 0;
    while (i <= n) {
        // One paragraph: up to a hard return (CR LF, or a line feed alone) or the end.
        flat.clear();
        bool hard = false;
        for (; i < n; ++i) {
            const std::uint8_t c = t[i];
            if (c == kMemoHardCr && i + 1 < n && t[i + 1] == kMemoLf) {
                hard = true;
                where[i] = kNone;
                i += 2;
                break;
            }
            // A line feed alone is written back as a full CR LF, so the output can be longer than
            // the input even when nothing wraps.
            if (c == kMemoLf) {
                hard = true;
                ++i;
                break;
            }
            if (c == kMemoSoftCr && i + 1 < n && t[i + 1] == kMemoLf) {
                // A soft return next to a blank goes; otherwise it becomes a blank.
                const bool blank_before = !flat.empty() && flat.back().c == ' ';
                const bool blank_after = i + 2 < n && t[i + 2] == ' ';
                if (!blank_before && !blank_after) flat.push_back({' ', i});
                // Together with the loop's own step this passes both bytes of the soft return.
                ++i;
                continue;
            }
            if (c == kMemoTab) {
                for (int k = 0; k < r.tab; ++k) flat.push_back({' ', i});
                continue;
            }
            flat.push_back({static_cast<char>(c), i});
        }
        break_paragraph(flat, r, out, where);
        if (hard) out += kHard;
        if (!hard) break;
        // A text ending in a hard return is complete here; another round would find just an empty
        // paragraph.
        if (i >= n) {
            break;
        }
    }
    // Bytes that went (line ends, soft returns, dropped blanks) map to what follows them.
    where[n] = out.size();
    // Runs from the back so that a run of dropped bytes passes the same target along.
    for (std::size_t k = n; k-- > 0;)
        if (where[k] == kNone) where[k] = where[k + 1];
    for (std::size_t* m : marks) *m = where[std::min(*m, n)];
    return out;
}

// length, tab and wrap must be set beforehand, as they decide the line breaks.
bool memo_editor_load(MemoEditor& e, const std::uint8_t* t, std::size_t n) {
    n = memo_text_length(t, n);
    if (n > kMemoBufferMax) return false;
    if (e.wrap) e.text = memo_reflow(t, n, memo_rules(e.length, e.tab, true));
    else e.text.assign(reinterpret_cast<const char*>(t), n);
    // Checked again because expanded tabs and added returns can make the text longer than what was
    // read.
    if (e.text.size() > kMemoBufferMax) return false;
    e.capacity = std::min(e.text.size() + kMemoBufferReserve, kMemoBufferMax);
    rebuild_starts(e);
    e.line = e.col = e.row = e.hscroll = 0;
    // Gives restore_line its copy of the first line before any key has come.
    e.line_saved = memo_line_of(e, 0);
    e.line_saved_of = 0;
    return true;
}

// The trim is made in the editor's own text, not just in the returned copy, and does not set
// `altered`.
std::string memo_editor_result(MemoEditor& e) {
    // The current line goes back without its trailing blanks.
    const std::size_t from = e.starts[static_cast<std::size_t>(e.line)];
    std::size_t end = content_end(e, e.line), cut = end;
    while (cut > from && e.text[cut - 1] == ' ') --cut;
    if (cut < end) {
        e.text.erase(cut, end - cut);
        rebuild_starts(e);
    }
    return e.text;
}

int memo_line_count_of(const MemoEditor& e) { return static_cast<int>(e.starts.size()); }

std::string memo_line_of(const MemoEditor& e, int i) {
    if (i < 0 || i > last_line(e)) return {};
    const std::size_t from = e.starts[static_cast<std::size_t>(i)];
    return e.text.substr(from, content_end(e, i) - from);
}

// Line and column are both clamped, so the offset stays out of the line end and a cursor past the
// text gives the end of the content.
std::size_t memo_offset_of(const MemoEditor& e, int line, int col) {
    line = std::clamp(line, 0, last_line(e));
    const int len = line_len(e, line);
    return e.starts[static_cast<std::size_t>(line)] + static_cast<std::size_t>(std::clamp(col, 0, len));
}

MemoPos memo_pos_of(const MemoEditor& e, std::size_t offset) {
    offset = std::min(offset, e.text.size());
    const auto it = std::upper_bound(e.starts.begin(), e.starts.end(), offset);
    MemoPos p;
    p.line = static_cast<int>(it - e.starts.begin()) - 1;
    p.col = static_cast<int>(std::min(offset, content_end(e, p.line)) - e.starts[static_cast<std::size_t>(p.line)]);
    return p;
}

// Counted from 1. The column is not clamped, so a cursor past the text counts the blanks that are
// not there yet.
std::size_t memo_position(const MemoEditor& e) {
    return e.starts[static_cast<std::size_t>(e.line)] + static_cast<std::size_t>(e.col) + 1;
}

int memo_top_line(const MemoEditor& e) { return e.line - e.row; }

// --- keys -------------------------------------------------------------------------------

bool memo_is_cursor_key(KeyPair k, bool insert) {
    if (k.ascii >= 32) return false;
    if (k.ascii != 0) {
        switch (k.ascii) {
        case 1: case 3: case 4: case 5: case 6: case 9: case 18: case 19: case 24: return true;
        case 13: return !insert;
        default: return false;
        }
    }
    switch (k.scan) {
    case SC_HOME: case SC_END: case SC_UP: case SC_DOWN: case SC_LEFT: case SC_RIGHT: case SC_PGUP: case SC_PGDN:
    case SC_CTRL_LEFT: case SC_CTRL_RIGHT: case SC_CTRL_HOME: case SC_CTRL_END: case SC_CTRL_PGUP: case SC_CTRL_PGDN:
        return true;
    default:
        return false;
    }
}

MemoKeyResult memo_handle_key(MemoEditor& e, KeyPair k) {
    e.full = false;
    MemoKeyResult r = kMemoDone;
    // Bytes above 127 are typed like other characters. An ASCII value of 0 means the key is known
    // by its scan code.
    if (k.ascii >= 32) type_char(e, k.ascii);
    else if (k.ascii != 0) r = control_key(e, k.ascii);
    else r = extended_key(e, k.scan);
    // The copy is renewed when the line number changes, so it survives the edits made while the
    // cursor stays on a line, and restore_line can undo them together.
    if (e.line_saved_of != e.line) {
        e.line_saved = memo_line_of(e, e.line);
        e.line_saved_of = e.line;
    }
    // The window follows the cursor sideways, up to 7 columns at a time.
    if (e.col < e.hscroll) {
        // With the window at 20, column 10 moves it to 4, leaving 6 columns shown to the left of
        // the cursor.
        e.hscroll = std::max(0, e.col - 6);
        e.redraw = true;
    } else if (e.col >= e.hscroll + e.width) {
        // With a width of 40 and the window at 0, column 40 moves it to 7.
        e.hscroll = std::min(e.col - e.width + 7, e.col);
        e.redraw = true;
    }
    return r;
}

// --- the block --------------------------------------------------------------------------

void memo_block_mark(MemoEditor& e, bool end) {
    MemoPos& m = end ? e.block_end : e.block_begin;
    MemoPos& other = end ? e.block_begin : e.block_end;
    m = {e.line, e.col};
    if (other.line >= 0 && !block_valid(e)) {
        other = MemoPos{};
        e.block_visible = false;
    }
    if (block_valid(e)) e.block_visible = true;
}

void memo_block_toggle(MemoEditor& e) {
    if (block_valid(e)) e.block_visible = !e.block_visible;
}

std::string memo_block_text(MemoEditor& e) {
    clear_marks_beyond(e);
    // A hidden block gives no text, so copying, moving and deleting do nothing until it is shown
    // again.
    if (!block_valid(e) || !e.block_visible) return {};
    const std::size_t b = mark_offset(e, e.block_begin, false), n = mark_offset(e, e.block_end, true);
    // Two marks past the text of one line can both fall on the end of its content, which leaves
    // nothing to take.
    return b < n ? e.text.substr(b, n - b) : std::string();
}

void memo_block_copy(MemoEditor& e, bool move) {
    const std::string s = memo_block_text(e);
    if (s.empty() || !e.edit) return;
    const std::size_t b = mark_offset(e, e.block_begin, false), n = mark_offset(e, e.block_end, true);
    const std::size_t here = memo_offset_of(e, e.line, e.col) + static_cast<std::size_t>(std::max(0, e.col - line_len(e, e.line)));
    // Inside the block the text would be copied into itself: nothing is done.
    if (here >= b && here < n) return;
    // A move needs the same room as a copy, since for a moment the text holds the block twice.
    if (!room_for(e, s.size())) return;
    std::size_t at = cursor_offset_padded(e);
    e.text.insert(at, s);
    if (move) {
        // Inserting at or before the old block pushed it back by its own size; removing an old
        // block ahead of the insertion pulls `at` forward again. Moving "bc" in "abcdef" to offset
        // 5 gives "abcdebcf", then "adebcf" with `at` at 3.
        const std::size_t ob = b >= at ? b + s.size() : b;
        e.text.erase(ob, s.size());
        if (ob < at) at -= s.size();
    }
    rebuild_starts(e);
    e.altered = true;
    // The cursor and both ends of the new block. They are separate entries because the copy
    // becomes the marked block.
    std::vector<std::size_t> m = {at, at, at + s.size()};
    std::vector<std::size_t*> p = {&m[0], &m[1], &m[2]};
    // rewrap starts at e.line, so the line must be the one holding the insertion. The column is
    // set by go_offset at the end.
    e.line = memo_pos_of(e, at).line;
    fix_row(e);
    rewrap(e, p);
    e.block_begin = memo_pos_of(e, m[1]);
    e.block_end = memo_pos_of(e, m[2]);
    e.block_visible = block_valid(e);
    go_offset(e, m[0]);
}

void memo_block_delete(MemoEditor& e) {
    const std::string s = memo_block_text(e);
    if (s.empty() || !e.edit) return;
    const std::size_t b = mark_offset(e, e.block_begin, false), n = mark_offset(e, e.block_end, true);
    std::size_t here = memo_offset_of(e, e.line, e.col);
    // With a block from 10 to 15, a cursor at 20 goes to 15 and one at 12 goes to 10.
    if (here >= n) here -= n - b;
    else if (here > b) here = b;
    e.text.erase(b, n - b);
    // Cleared before rewrap_at, which would otherwise turn the old positions into offsets in the
    // shortened text.
    e.block_begin = e.block_end = MemoPos{};
    e.block_visible = false;
    rebuild_starts(e);
    e.altered = true;
    e.line = memo_pos_of(e, here).line;
    fix_row(e);
    rewrap_at(e, here);
}

// False means there was no room. With nothing to insert or no editing allowed it returns true and
// changes nothing.
bool memo_insert_text(MemoEditor& e, const std::string& s) {
    if (!e.edit || s.empty()) return true;
    if (!room_for(e, s.size())) return false;
    const std::size_t at = cursor_offset_padded(e);
    e.text.insert(at, s);
    rebuild_starts(e);
    e.altered = true;
    // The cursor stays in front of the inserted text.
    rewrap_at(e, at);
    return true;
}

bool memo_search(MemoEditor& e) {
    if (e.search.empty()) return false;
    // Starting one byte on lets a repeated search leave the match under the cursor. Bytes are
    // compared exactly and the search does not go round to the top. A phrase split by a soft
    // return does not match, as the return's bytes stand in it.
    const std::size_t from = memo_offset_of(e, e.line, e.col) + 1;
    const std::size_t at = from <= e.text.size() ? e.text.find(e.search, from) : std::string::npos;
    if (at == std::string::npos) {
        if (e.services.message) e.services.message(e, 4);
        return false;
    }
    go_offset(e, at);
    return true;
}

}  // namespace vok
