// BROWSE and DBEDIT: the argument record, the set-up of columns, frame and separators, and
// painting (see browse.h). The key loop is browse_loop.cpp.
#include "runtime/ui/browse.h"

#include <algorithm>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/db/navigation.h"
#include "runtime/db/work_area.h"
#include "runtime/ui/boxes.h"
#include "runtime/output/colors.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/inkey.h"
#include "runtime/output/picture.h"
#include "runtime/ui/screen.h"

namespace vok {

BrowseState* browse_current = nullptr;
unsigned browse_runs = 0;

namespace {

// Code page 860 line characters.
constexpr std::uint8_t kH1 = 0xC4, kH2 = 0xCD, kV1 = 0xB3, kV2 = 0xBA;
// A value cell is measured and cut at this many characters.
constexpr std::size_t kCellMax = 254;
// An array kept for a separator, footing or the editable slot is named by a reference of
// at most this many encoded bytes.
constexpr int kArrayRefMax = 42;

bool absent(const std::uint8_t* op) { return !op || reinterpret_cast<VWord>(op) == kNoArg || is_nil_operand(op); }

// The array reference behind a slot, nullptr when the slot holds no array.
const std::uint8_t* array_of(const std::uint8_t* op) {
    if (absent(op)) return nullptr;
    const std::uint8_t* ref = arg_ref_of(op);
    if (!ref) return nullptr;
    if (ref[0] == OK_ELEMENT) return ref;
    if (cell_find(ref) && operand_state.value_acc.cell->kind == OK_NAMETEXT) return ref;
    return nullptr;
}

// True when a slot holds a text value; its text in out.
bool text_of(const std::uint8_t* op, std::string& out) {
    if (absent(op)) return false;
    if (operand_eval(op, KM_ANY_VALUE) != 0) return false;
    if (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC) return false;
    out.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(operand_state.value_acc.length, 0)));
    return true;
}

// Element i (from 0) of an array as a text; false when it holds another kind.
bool element_text(const std::uint8_t* ref, std::uint32_t i, std::string& out) {
    arr_load(ref, i);
    if (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC) return false;
    out.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(std::max(operand_state.value_acc.length, 0)));
    return true;
}

// The reference of an array that the browse keeps: at most kArrayRefMax encoded bytes.
void check_kept_array(const std::uint8_t* op, const std::uint8_t* ref) {
    if (ref_size(ref) > kArrayRefMax) rt_error(ERR_PARAM_TYPE, op);
}

[[noreturn]] void bad_element(const std::uint8_t* ref, std::uint32_t i) {
    const char* name = ref_name(ref);
    const std::string text = std::string(name ? name : "") + "[ " + std::to_string(i + 1) + " ]";
    rt_error_text(ERR_BAD_ELEMENT, text.c_str());
}

std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = s.find(';', from);
        lines.push_back(s.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) return lines;
        from = at + 1;
    }
}

std::string upper(std::string s) {
    for (char& c : s) c = cp_upper(c);
    return s;
}

std::string trimmed(const std::string& s) { return trim_blanks(s); }

bool is_name(const std::string& s) {
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

int area_of_alias(const std::string& alias) {
    for (int a = 0; a < kWorkAreas; ++a)
        if (const WorkArea* w = area_at(a); w && alias == w->alias) return a;
    return -1;
}

const AreaField* field_of(int a, const std::string& name) {
    const WorkArea* w = area_at(a);
    if (!w) return nullptr;
    for (int i = 0; i < w->field_count; ++i)
        if (name == w->fields[i].name) return &w->fields[i];
    return nullptr;
}

// A picture of "9"s for a numeric field: the integer digits in groups of three separated
// by ",", then "." and the decimals.
std::string number_picture(int length, int decimals) {
    if (has_default_picture(kPicTypeNumeric)) return default_picture(kPicTypeNumeric);
    int digits = length - (decimals > 0 ? decimals + 1 : 0);
    if (digits < 1) digits = 1;
    std::string p;
    for (int i = 0; i < digits; ++i) {
        if (i > 0 && (digits - i) % 3 == 0) p += ',';
        p += '9';
    }
    if (decimals > 0) p += '.' + std::string(static_cast<std::size_t>(decimals), '9');
    return p;
}

// What a column's expression writes to: a field (alias->name or a name of the table) or a
// variable; the default picture of a field.
void classify(BrowseColumn& c, int area) {
    std::string e = upper(trimmed(c.expr));
    std::string alias, name = e;
    if (const std::size_t at = e.find("->"); at != std::string::npos) {
        alias = trimmed(e.substr(0, at));
        name = trimmed(e.substr(at + 2));
    }
    if (!is_name(name) || (!alias.empty() && !is_name(alias))) return;
    const bool memvar = alias == "M" || alias == "MEMVAR";
    int a = area;
    if (!alias.empty() && !memvar && alias != "FIELD") a = area_of_alias(alias);
    if (!memvar && a >= 0) {
        if (const AreaField* f = field_of(a, name)) {
            c.target = 2;
            c.ref = {OK_ALIASED, 0, 0, 0, 0, static_cast<std::uint8_t>(a)};
            wr32(c.ref.data() + 1, sym_intern(name.c_str()));
            c.memo = f->type == 'M';
            if (f->type == 'N') c.picture = number_picture(f->length, f->decimals);
            else if (f->type == 'L') c.picture = "Y";
            return;
        }
    }
    if (!alias.empty() && !memvar) return;
    std::uint8_t ref[5] = {OK_NAME};
    wr32(ref + 1, sym_intern(name.c_str()));
    if (var_find(ref) == 1) {
        c.target = 1;
        c.ref.assign(ref, ref + 5);
    }
}

// The separator of a slot: a text's first character, or one per column from an array.
void take_separator(const std::uint8_t* op, std::vector<BrowseColumn>& cols, std::uint8_t BrowseColumn::*member,
                    std::uint8_t dflt) {
    for (BrowseColumn& c : cols) c.*member = dflt;
    if (absent(op)) return;
    if (const std::uint8_t* ref = array_of(op)) {
        check_kept_array(op, ref);
        const std::uint32_t n = arr_len(ref);
        for (std::uint32_t i = 0; i < n && i < cols.size(); ++i) {
            std::string t;
            if (element_text(ref, i, t) && !t.empty()) cols[i].*member = static_cast<std::uint8_t>(t[0]);
        }
        return;
    }
    std::string t;
    if (!text_of(op, t)) rt_error(ERR_PARAM_TYPE, op);
    if (!t.empty())
        for (BrowseColumn& c : cols) c.*member = static_cast<std::uint8_t>(t[0]);
}

// The per-column texts of a pictures or headings slot; a text applies to every column.
// false when the slot is absent.
bool take_texts(const std::uint8_t* op, std::size_t n, std::vector<std::string>& out) {
    if (absent(op)) return false;
    out.assign(n, "");
    if (const std::uint8_t* ref = array_of(op)) {
        const std::uint32_t len = arr_len(ref);
        for (std::uint32_t i = 0; i < len && i < n; ++i)
            if (!element_text(ref, i, out[i])) bad_element(ref, i);
        return true;
    }
    std::string t;
    if (!text_of(op, t)) return false;
    out.assign(n, t);
    return true;
}

// The column expressions: an array's texts up to the first that is not a non-empty text,
// or every field of the table as alias->name.
std::vector<std::string> column_expressions(const std::uint8_t* op, const WorkArea* w) {
    std::vector<std::string> exprs;
    if (const std::uint8_t* ref = array_of(op)) {
        const std::uint32_t n = arr_len(ref);
        for (std::uint32_t i = 0; i < n; ++i) {
            std::string t;
            if (!element_text(ref, i, t) || trimmed(t).empty()) break;
            exprs.push_back(t);
        }
        return exprs;
    }
    for (int i = 0; i < w->field_count; ++i) exprs.push_back(std::string(w->alias) + "->" + w->fields[i].name);
    return exprs;
}

int max_width(const std::vector<std::string>& lines) {
    std::size_t m = 0;
    for (const std::string& l : lines) m = std::max(m, l.size());
    return static_cast<int>(m);
}

// A number slot (a value or a reference to one); dflt when absent or of another kind.
int slot_number(const std::uint8_t* op, int dflt) {
    if (absent(op) || operand_eval(op, KM_ANY_VALUE) != 0) return dflt;
    if (operand_state.value_acc.kind == OK_INT8) return operand_state.value_acc.u8;
    if (operand_state.value_acc.kind == OK_INT16) return operand_state.value_acc.u16;
    if (operand_state.value_acc.kind == OK_DOUBLE) return static_cast<int>(std::clamp(operand_state.value_acc.dbl, -1e6, 1e6));
    return dflt;
}

bool slot_logical(const std::uint8_t* op, bool dflt) {
    if (absent(op) || operand_eval(op, KM_ANY_VALUE) != 0 || operand_state.value_acc.kind != OK_LOGICAL) return dflt;
    return operand_state.value_acc.data[0] != 0;
}

void set_up_columns(BrowseState& st, const BrowseArgs& args, const WorkArea* w) {
    const std::vector<std::string> exprs = column_expressions(args.slot[kBrColumns], w);
    st.cols.clear();
    for (const std::string& e : exprs) {
        BrowseColumn c;
        c.expr = e;
        c.block = block_from_text_kxmac(e.data(), static_cast<std::uint32_t>(e.size()), ERR_BLOCK_OVERFLOW);
        if (c.block < 0) {
            for (BrowseColumn& d : st.cols) cb_free(d.block);
            raise_error_kxmac(ERR_MACRO);
        }
        classify(c, st.area);
        st.cols.push_back(std::move(c));
    }
    const std::size_t n = st.cols.size();
    std::vector<std::string> texts;
    if (take_texts(args.slot[kBrPictures], n, texts))
        for (std::size_t i = 0; i < n; ++i) st.cols[i].picture = texts[i];
    const bool headed = take_texts(args.slot[kBrHeadings], n, texts);
    for (std::size_t i = 0; i < n; ++i) st.cols[i].heading = split_lines(headed ? texts[i] : st.cols[i].expr);
    // Footings: one text for every column, or an array of them.
    const std::uint8_t* fop = args.slot[kBrFootings];
    if (!absent(fop)) {
        std::vector<std::string> foot(n);
        if (const std::uint8_t* ref = array_of(fop)) {
            check_kept_array(fop, ref);
            const std::uint32_t len = arr_len(ref);
            for (std::uint32_t i = 0; i < len && i < n; ++i) element_text(ref, i, foot[i]);
        } else {
            std::string t;
            if (!text_of(fop, t)) rt_error(ERR_PARAM_TYPE, fop);
            foot.assign(n, t);
        }
        st.has_footings = true;
        for (std::size_t i = 0; i < n; ++i) st.cols[i].footing = split_lines(foot[i]);
    }
    // Editable: a logical for every column, or an array of them.
    const std::uint8_t* eop = args.slot[kBrEditable];
    if (!absent(eop)) {
        if (const std::uint8_t* ref = array_of(eop)) {
            check_kept_array(eop, ref);
            const std::uint32_t len = arr_len(ref);
            for (std::uint32_t i = 0; i < len && i < n; ++i) {
                arr_load(ref, i);
                if (operand_state.value_acc.kind == OK_LOGICAL) st.cols[i].editable = operand_state.value_acc.data[0] != 0;
            }
        } else if (operand_eval(eop, KM_ANY_VALUE) == 0 && operand_state.value_acc.kind == OK_LOGICAL) {
            st.view_only = operand_state.value_acc.data[0] == 0;
        } else {
            rt_error(ERR_PARAM_TYPE, eop);
        }
    }
    take_separator(args.slot[kBrHeadSep], st.cols, &BrowseColumn::head_sep, kH2);
    take_separator(args.slot[kBrColSep], st.cols, &BrowseColumn::col_sep, kV1);
    take_separator(args.slot[kBrFootSep], st.cols, &BrowseColumn::foot_sep, kH1);
}

// The width of each column: its value, heading and footing lines, at most the window.
void measure_columns(BrowseState& st) {
    const int room = std::max(1, st.area_right - st.area_left + 1);
    for (BrowseColumn& c : st.cols) {
        const int value = static_cast<int>(browse_cell_text(c).size());
        c.width = std::clamp(std::max({value, max_width(c.heading), max_width(c.footing), 1}), 1, room);
    }
}

// The character where a horizontal separator crosses a column separator.
std::uint8_t crossing(std::uint8_t h, std::uint8_t v) {
    if (h == kH1) return v == kV1 ? 0xC5 : v == kV2 ? 0xD7 : h;
    if (h == kH2) return v == kV1 ? 0xD8 : v == kV2 ? 0xCE : h;
    return h;
}

// A tee where a separator meets the frame: by the frame side (single or double) and the
// separator (single or double), from the four characters in that order; otherwise the
// frame's own character.
std::uint8_t tee(std::uint8_t side, std::uint8_t sep, std::uint8_t single, std::uint8_t dsep,
                 const std::uint8_t (&four)[4]) {
    const int s = side == single ? 0 : side == dsep ? 2 : -1;
    const int t = sep == kH1 || sep == kV1 ? 0 : sep == kH2 || sep == kV2 ? 1 : -1;
    if (s < 0 || t < 0) return side;
    return four[s + t];
}

void set_up_frame(BrowseState& st, const std::uint8_t* op) {
    std::string text;
    if (!text_of(op, text) || text.empty()) return;
    FrameSet fs{};
    box_frame_chars(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), fs);
    std::memcpy(st.frame, fs.ch, 9);
    st.framed = true;
    // From the tenth character on (the ninth is the fill): the heading separator, the top
    // tee, the column separator, the heading crossing, the heading right tee, the bottom
    // tee, and with footings the footing left tee, separator, crossing and right tee.
    auto at = [&](std::size_t i) -> std::uint8_t { return i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0; };
    if (at(9)) for (BrowseColumn& c : st.cols) c.head_sep = at(9);
    st.top_tee = at(10);
    if (at(11)) for (BrowseColumn& c : st.cols) c.col_sep = at(11);
    st.head_cross = at(12);
    st.head_rtee = at(13);
    st.bottom_tee = at(14);
    if (st.has_footings) {
        st.foot_ltee = at(15);
        if (at(16)) for (BrowseColumn& c : st.cols) c.foot_sep = at(16);
        st.foot_cross = at(17);
        st.foot_rtee = at(18);
    }
}

// The rows of the window: headings, the heading separator, the data rows, and with
// footings the footing separator and the footing rows.
void set_up_rows(BrowseState& st) {
    const int inner_top = st.top + (st.framed ? 1 : 0);
    const int inner_bottom = st.bottom - (st.framed ? 1 : 0);
    st.area_left = st.left + (st.framed ? 1 : 0);
    st.area_right = st.right - (st.framed ? 1 : 0);
    if (st.area_right < st.area_left) st.area_right = st.area_left;
    st.head_rows = 1;
    st.foot_rows = 0;
    for (const BrowseColumn& c : st.cols) {
        st.head_rows = std::max(st.head_rows, static_cast<int>(c.heading.size()));
        if (st.has_footings) st.foot_rows = std::max(st.foot_rows, static_cast<int>(std::max<std::size_t>(c.footing.size(), 1)));
    }
    st.head_top = inner_top;
    st.data_top = inner_top + st.head_rows + 1;
    st.data_bottom = inner_bottom - (st.has_footings ? st.foot_rows + 1 : 0);
    if (st.data_bottom < st.data_top) st.data_bottom = st.data_top;
    // A window too low for a data row below its headings shows that row on the screen's
    // last row (over the headings), never below the screen.
    if (st.data_top > con_last_row()) st.data_top = st.data_bottom = con_last_row();
}

// --- painting -----------------------------------------------------------------------------

void put_text(int row, int col, const std::string& text, int width, std::uint8_t attr) {
    if (row < 0 || row > con_last_row() || width <= 0) return;
    std::vector<std::uint8_t> cells;
    for (int i = 0; i < width; ++i) {
        const std::uint8_t ch = i < static_cast<int>(text.size()) ? static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]) : ' ';
        if (col + i < 0 || col + i > con_last_col()) continue;
        const std::uint8_t cell[4] = {ch, 0, attr, 0};
        con_write_cells(row, col + i, row, col + i, cell);
    }
}

void put_char(int row, int col, std::uint8_t ch, std::uint8_t attr) { put_cells(row, col, ch, 1, attr); }

// The last row inside the window (and its frame).
int inner_last(const BrowseState& st) { return st.bottom - (st.framed ? 1 : 0); }

// The shown columns in screen order.
std::vector<int> shown(const BrowseState& st) {
    std::vector<int> v;
    for (int i = 0; i < static_cast<int>(st.cols.size()); ++i)
        if (st.cols[static_cast<std::size_t>(i)].end >= st.cols[static_cast<std::size_t>(i)].start) v.push_back(i);
    return v;
}

// One line of heading or footing texts, with the column separators between them.
void paint_label_row(const BrowseState& st, int row, int line, bool heading) {
    if (row > inner_last(st)) return;  // a window too small for its rows shows what fits
    put_text(row, st.area_left, "", st.area_right - st.area_left + 1, st.c_std);
    const std::vector<int> v = shown(st);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const BrowseColumn& c = st.cols[static_cast<std::size_t>(v[k])];
        const std::vector<std::string>& lines = heading ? c.heading : c.footing;
        const std::string t = line < static_cast<int>(lines.size()) ? lines[static_cast<std::size_t>(line)] : "";
        put_text(row, c.start, t, c.end - c.start + 1, st.c_std);
        if (k > 0) put_char(row, c.start - 1, c.col_sep, st.c_std);
    }
}

// A horizontal separator row with its crossings and, when framed, its tees.
void paint_separator_row(const BrowseState& st, int row, bool heading) {
    if (row > inner_last(st)) return;
    const std::vector<int> v = shown(st);
    std::uint8_t first = heading ? kH2 : kH1;
    for (std::size_t k = 0; k < v.size(); ++k) {
        const BrowseColumn& c = st.cols[static_cast<std::size_t>(v[k])];
        const std::uint8_t h = heading ? c.head_sep : c.foot_sep;
        if (k == 0) first = h;
        put_cells(row, c.start, h, c.end - c.start + 1, st.c_std);
        if (k > 0) {
            const std::uint8_t own = heading ? st.head_cross : st.foot_cross;
            put_char(row, c.start - 1, own ? own : crossing(h, c.col_sep), st.c_std);
        }
    }
    const int last_end = v.empty() ? st.area_left - 1 : st.cols[static_cast<std::size_t>(v.back())].end;
    if (last_end < st.area_right) put_cells(row, last_end + 1, first, st.area_right - last_end, st.c_std);
    if (!st.framed) return;
    static constexpr std::uint8_t kLeft[4] = {0xC3, 0xC6, 0xC7, 0xCC};
    static constexpr std::uint8_t kRight[4] = {0xB4, 0xB5, 0xB6, 0xB9};
    std::uint8_t lt = heading ? st.head_ltee : st.foot_ltee;
    std::uint8_t rt = heading ? st.head_rtee : st.foot_rtee;
    if (!lt) lt = tee(st.frame[7], first, kV1, kV2, kLeft);
    if (!rt) rt = tee(st.frame[3], first, kV1, kV2, kRight);
    put_char(row, st.left, lt, st.c_border);
    put_char(row, st.right, rt, st.c_border);
}

void paint_frame(const BrowseState& st) {
    if (!st.framed) return;
    FrameSet fs{};
    std::memcpy(fs.ch, st.frame, 9);
    fs.ch[8] = 0;
    const std::uint8_t saved = con_attr();
    con_set_attr(st.c_border);
    box_draw(st.top, st.left, st.bottom, st.right, fs);
    con_set_attr(saved);
    static constexpr std::uint8_t kTop[4] = {0xC2, 0xD2, 0xD1, 0xCB};
    static constexpr std::uint8_t kBottom[4] = {0xC1, 0xD0, 0xCF, 0xCA};
    const std::vector<int> v = shown(st);
    for (std::size_t k = 1; k < v.size(); ++k) {
        const BrowseColumn& c = st.cols[static_cast<std::size_t>(v[k])];
        put_char(st.top, c.start - 1, st.top_tee ? st.top_tee : tee(st.frame[1], c.col_sep, kH1, kH2, kTop), st.c_border);
        put_char(st.bottom, c.start - 1, st.bottom_tee ? st.bottom_tee : tee(st.frame[5], c.col_sep, kH1, kH2, kBottom),
                 st.c_border);
    }
}

void goto_record(const BrowseState& st, std::int32_t n) {
    const WorkArea* w = area_at(st.area);
    if (w) w->table->go_record(n, st.area);
}

void paint_data_row(BrowseState& st, int i) {
    const int row = st.data_top + i;
    if (row > st.data_bottom || row > inner_last(st)) return;
    put_text(row, st.area_left, "", st.area_right - st.area_left + 1, st.c_std);
    const std::vector<int> v = shown(st);
    const bool has = i < static_cast<int>(st.rows.size());
    const bool real = has && st.rows[static_cast<std::size_t>(i)] > 0;
    if (real) goto_record(st, st.rows[static_cast<std::size_t>(i)]);
    for (std::size_t k = 0; k < v.size(); ++k) {
        const BrowseColumn& c = st.cols[static_cast<std::size_t>(v[k])];
        if (k > 0) put_char(row, c.start - 1, c.col_sep, st.c_std);
        if (!has) continue;
        const bool current = i == st.row && v[k] == st.cur;
        const std::string t = real ? browse_cell_text(c) : "";
        put_text(row, c.start, t, c.end - c.start + 1, current ? st.c_enh : st.c_unsel);
    }
}

}  // namespace

std::string browse_cell_text(const BrowseColumn& c) {
    if (c.memo) return "<Memo>";
    const int depth = rpn_depth();
    const std::uint8_t strict = operand_state.null_strict;
    operand_state.null_strict = 0;
    ValueRecord* r = cb_eval(c.block);
    const std::uint8_t* op = reinterpret_cast<const std::uint8_t*>(r);
    std::string text;
    if (operand_is_null(op)) {
        text = "<Null>";
    } else {
        std::string pic = c.picture;
        text = picture_format_operand(op, reinterpret_cast<const std::uint8_t*>(pic.data()), pic.size(), 0, nullptr);
        if (text.size() > kCellMax) text.resize(kCellMax);
    }
    operand_state.null_strict = strict;
    while (rpn_depth() > depth) pop_kxrpn();
    return text;
}

void browse_layout(BrowseState& st) {
    const int n = static_cast<int>(st.cols.size());
    if (st.frozen > n) st.frozen = n;
    if (st.first_shown < st.frozen) st.first_shown = st.frozen;
    if (st.first_shown >= n) st.first_shown = std::max(st.frozen, n - 1);
    for (BrowseColumn& c : st.cols) {
        c.start = 0;
        c.end = -1;
    }
    int x = st.area_left;
    bool any = false;
    auto place = [&](int i) {
        BrowseColumn& c = st.cols[static_cast<std::size_t>(i)];
        const int start = any ? x + 1 : x;
        if (start > st.area_right) return false;
        int end = start + c.width - 1;
        if (end > st.area_right) {
            if (any) return false;
            end = st.area_right;  // the only column shown is cut at the window's edge
        }
        c.start = start;
        c.end = end;
        x = end + 1;
        any = true;
        return true;
    };
    for (int i = 0; i < st.frozen; ++i)
        if (!place(i)) return;
    for (int i = st.first_shown; i < n; ++i)
        if (!place(i)) return;
}

void browse_paint(BrowseState& st, int what, int row) {
    const WorkArea* w = area_at(st.area);
    if (!w || st.cols.empty()) return;
    const std::int32_t here = w->table->record_number(w);
    const bool at_end = w->table->is_eof(w);
    if (what == kPaintAll) {
        paint_frame(st);
        for (int i = 0; i < st.head_rows; ++i) paint_label_row(st, st.head_top + i, i, true);
        paint_separator_row(st, st.data_top - 1, true);
        if (st.has_footings) {
            paint_separator_row(st, st.data_bottom + 1, false);
            for (int i = 0; i < st.foot_rows; ++i) paint_label_row(st, st.data_bottom + 2 + i, i, false);
        }
    }
    if (what == kPaintRow) {
        paint_data_row(st, row >= 0 ? row : st.row);
    } else {
        for (int i = 0; i <= st.data_bottom - st.data_top; ++i) paint_data_row(st, i);
    }
    if (area_at(st.area)) {
        if (at_end) w->table->go_eof(st.area);
        else goto_record(st, here);
    }
}

void browse_open(const BrowseArgs& args, int mode) {
    BrowseState st;
    BrowseState* outer = browse_current;
    ++browse_runs;
    st.mode = mode;
    st.idle_mode = mode == 1 ? 7 : 0;
    st.key_mode = mode == 1 ? 0 : 7;
    st.has_user = args.has_user;
    st.user = args.user;
    st.while_block = args.while_block;
    st.for_block = args.for_block;
    st.has_while_ref = args.has_while_ref;
    st.has_for_ref = args.has_for_ref;
    st.while_ref = args.while_ref;
    st.for_ref = args.for_ref;
    st.saved_cursor = set_state.b[SET_CURSOR];
    const FieldEditor saved_editor = edit_state_save();
    // Whatever ends the browse (an error among it) releases its blocks and puts the outer
    // browse, the editor and SET CURSOR back.
    struct Restore {
        BrowseState& st;
        BrowseState* outer;
        const FieldEditor& editor;
        ~Restore() {
            for (BrowseColumn& c : st.cols) cb_free(c.block);
            if (st.while_block >= 0) cb_free(st.while_block);
            if (st.for_block >= 0) cb_free(st.for_block);
            browse_current = outer;
            edit_state_restore(editor);
            set_state.b[SET_CURSOR] = st.saved_cursor;
            if (st.saved_cursor) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
            else con_cursor_shape(1, 0);
        }
    } restore{st, outer, saved_editor};

    st.area = areas.current_area;
    const WorkArea* w = area_at(st.area);
    if (!w) return;
    st.top = slot_number(args.slot[kBrTop], 0);
    st.left = slot_number(args.slot[kBrLeft], 0);
    st.bottom = slot_number(args.slot[kBrBottom], con_last_row());
    st.right = slot_number(args.slot[kBrRight], con_last_col());
    // A window that starts below or right of the screen starts on its last row or column.
    st.top = std::min(st.top, con_last_row());
    st.left = std::min(st.left, con_last_col());
    screen_rect_clamp(st.top, st.left, st.bottom, st.right);
    if (st.bottom < st.top) st.bottom = st.top;
    if (st.right < st.left) st.right = st.left;
    set_up_columns(st, args, w);
    if (st.cols.empty()) return;
    st.can_append = !slot_logical(args.slot[kBrNoAppend], false);
    st.can_delete = !slot_logical(args.slot[kBrNoDelete], false);
    st.refresh = !slot_logical(args.slot[kBrNoRefresh], false);
    st.frozen = std::clamp(slot_number(args.slot[kBrFrozen], 0), 0, static_cast<int>(st.cols.size()));
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(absent(args.slot[kBrColours]) ? nullptr : args.slot[kBrColours], attrs);
    st.c_std = attrs[0];
    st.c_enh = set_state.on(SET_INTENSITY) ? attrs[1] : attrs[0];
    st.c_border = attrs[2];
    st.c_unsel = attrs[3];
    set_up_frame(st, args.slot[kBrFrame]);
    set_up_rows(st);
    measure_columns(st);
    if (st.mode == 1) st.edit_state = st.has_user ? 2 : 1;
    else st.edit_state = st.has_user ? 2 : 0;
    if (st.view_only) st.edit_state = st.has_user ? 2 : 0;
    st.first_shown = st.frozen;
    browse_layout(st);
    browse_current = &st;
    browse_loop(st);
    browse_sync_index(st);
}

// --- the routines -------------------------------------------------------------------------

namespace {

// A word of a call as an operand: a small value is an immediate number, kept in `room`.
const std::uint8_t* word_operand(VWord w, bool immediate, std::uint8_t (&room)[9]) {
    constexpr VWord kLowestAddress = 65536;  // the system maps nothing below it
    if (w == kNoArg) return nullptr;
    if (!immediate && w >= kLowestAddress) return arg_op(w);
    room[0] = OK_DOUBLE;
    wrf64(room + 1, static_cast<double>(static_cast<std::int32_t>(w)));
    return room;
}

// A condition unit of the BROWSE command, registered; -1 when absent.
int register_unit(VWord w) {
    if (w == kNoArg || w == 0 || static_cast<std::int32_t>(w) == -1) return -1;
    const std::uint8_t* p = arg_op(w);
    if (p[0] < 0x80) return -1;
    return cb_register_cmd(const_cast<std::uint8_t*>(p));
}

// Whether an argument names a variable, a field or an element (operand kinds 11-17).
bool is_reference(const std::uint8_t* op) { return op[0] >= OK_ALIASED && op[0] <= OK_BYREF; }

// Whether an argument's value is of one of two kinds.
bool value_is(const std::uint8_t* op, std::uint8_t k1, std::uint8_t k2) {
    if (operand_eval(op, KM_ANY_VALUE) != 0) return false;
    const std::uint8_t k = operand_state.value_acc.kind;
    return k == k1 || k == k2;
}

// A procedure named by a DBEDIT argument: a non-empty text gives its ProcRef (error 49
// when nothing has that name); for the conditions another kind is error 4.
bool named_proc(const std::uint8_t* op, ProcRef& out, bool strict) {
    if (absent(op)) return false;
    if (operand_eval(op, KM_ANY_VALUE) != 0 || (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC)) {
        if (strict) rt_error(ERR_PARAM_TYPE, op);
        return false;
    }
    if (operand_state.value_acc.length <= 0) return false;
    out = ref_by_value(op);   // error 49 when nothing has the name
    return true;
}

}  // namespace

// BROWSE: the 21 operands in slot order; the user function as a procedure reference (or
// -1), the WHILE and FOR conditions as units (or -1).
void rtn_CMD_BROWSE(const VWord* args) {
    BrowseArgs a;
    std::uint8_t room[kBrSlots][9];
    for (int i = 0; i < kBrUserFunc; ++i) a.slot[i] = word_operand(args[i], false, room[i]);
    const VWord u = args[kBrUserFunc];
    if (u != kNoArg && u != 0 && static_cast<std::int32_t>(u) != -1) {
        std::memcpy(&a.user, arg_op(u), sizeof(ProcRef));
        a.has_user = a.user.tag != kNoProcTag;
    }
    a.while_block = register_unit(args[kBrWhile]);
    a.for_block = register_unit(args[kBrFor]);
    browse_open(a, 1);
}

// DBEDIT([top], [left], [bottom], [right], [columns], [user function], [pictures],
// [headings], [heading separator], [column separator], [footing separator], [footings],
// [WHILE], [FOR], [frame], [colours], [editable], [no append], [no delete], [no refresh],
// [frozen]): answers .F.
void rtn_DBEDIT(const VWord* args) {
    static constexpr int kSlotOfArg[21] = {kBrTop, kBrLeft, kBrBottom, kBrRight, kBrColumns, kBrUserFunc,
                                           kBrPictures, kBrHeadings, kBrHeadSep, kBrColSep, kBrFootSep,
                                           kBrFootings, kBrWhile, kBrFor, kBrFrame, kBrColours, kBrEditable,
                                           kBrNoAppend, kBrNoDelete, kBrNoRefresh, kBrFrozen};
    BrowseArgs a;
    std::uint8_t room[21][9];
    const unsigned argc = lib_argc(args);
    for (unsigned i = 1; i <= 21 && i <= argc; ++i) {
        const std::uint8_t* op = word_operand(args[i], argdesc_is_immediate(args[0], i), room[i - 1]);
        const int slot = kSlotOfArg[i - 1];
        // The columns slot takes only an array (or a reference to one).
        if (slot == kBrColumns && op && !array_of(op)) op = nullptr;
        a.slot[slot] = op;
    }
    // A pictures or headings text applies to every column only in BROWSE.
    for (int s : {kBrPictures, kBrHeadings})
        if (a.slot[s] && !array_of(a.slot[s])) a.slot[s] = nullptr;
    // The separators, footings, frame and colours take a text or a reference, the editable
    // slot a logical or a reference; a value of another kind (a .T. in a separator's
    // place) gives the slot's default. A reference is taken, and its value checked when
    // the slot is read.
    for (int s : {kBrHeadSep, kBrColSep, kBrFootSep, kBrFootings, kBrFrame, kBrColours})
        if (a.slot[s] && !is_reference(a.slot[s]) && !value_is(a.slot[s], OK_TEXTZ, OK_TEXTC)) a.slot[s] = nullptr;
    if (a.slot[kBrEditable] && !is_reference(a.slot[kBrEditable]) && !value_is(a.slot[kBrEditable], OK_LOGICAL, OK_LOGICAL))
        a.slot[kBrEditable] = nullptr;
    a.has_user = named_proc(a.slot[kBrUserFunc], a.user, false);
    a.has_while_ref = named_proc(a.slot[kBrWhile], a.while_ref, true);
    a.has_for_ref = named_proc(a.slot[kBrFor], a.for_ref, true);
    browse_open(a, 2);
    pshl_kxrpn(0);
}

}  // namespace vok
