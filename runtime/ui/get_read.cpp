// @...GET, READ, CLEAR GETS and the READ built-ins (see get_read.h).
#include "runtime/ui/get_read.h"

#include <cstring>
#include <utility>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/link_table.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"
#include "runtime/output/colors.h"
#include "runtime/ui/edit_keys.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/inkey.h"
#include "runtime/output/picture.h"

namespace vok {

namespace {

// The list owns the code block handles in when, valid and high, and drop_get is what frees them.
// run_read and write_back work on copies of an entry, because a condition may clear the list under
// them; such a copy must not free its handles.
struct GetEntry {
    int row = 0, col = 0, last_col = 0;
    std::uint8_t edit_attr = 0x70, disp_attr = 7;
    std::vector<std::uint8_t> ref;  // the variable reference, copied
    std::string picture;
    bool picture_evaluated = false;
    int when = -1;
    int valid = -1;    // VALID, or RANGE's low bound
    int high = -1;     // RANGE's high bound (-1: the pair holds VALID)
    int pool = 0;      // pool bytes this GET takes
};

// A GET is filed under the level one above the current depth, so it belongs to the READ that will
// start next, not to one already running. first is a 1-based GET number.
struct ReadLevel {
    int first = 0;     // first GET of the level, 0 when none
    // The pool's fill before the level's first GET; clearing only this level puts the pool back to
    // it.
    int pool_at = 0;
    bool save = false;
    // What UPDATED() reports. It is reset when a READ starts on the level and stays readable after
    // that READ has ended.
    bool updated = false;
};

// The running READ.
struct ReadFrame {
    // GET numbers in this struct are 1-based positions in the whole list, not in the level, so
    // gets[current - 1] is the entry.
    int first = 1;
    int current = 0;
    int target = 0;            // GOTOGET's destination, 0 none
    bool has_proc = false;
    std::uint8_t proc[5] = {};
    // False when a value other than text is wider than the rest of the row. Printable keys are
    // then ignored, while control keys still work.
    bool editable = true;
    int type = 0, length = 0;
};

// The GET list, the READ levels and the running READ: the file's record.
struct GetReadState {
    GetEntry gets[kMaxGets];
    int count = 0;
    // A byte count checked against kGetPoolBytes, not storage: the references and pictures live in
    // the entries themselves.
    int pool = 0;
    // Indexed by depth from 1. Registration writes to depth + 1, so at the deepest READ the index
    // kMaxReadLevels + 1 must still exist, hence the two extra places.
    ReadLevel levels[kMaxReadLevels + 2];
    int depth = 0;
    bool skip_getv = false;       // a GET was not registered: its conditions are dropped
    // Where the SAY of a combined command ended, -1 when there is none. register_get uses it once
    // and clears it.
    int say_row = -1, say_col = -1;
    std::vector<std::uint8_t> current_var;  // what READVAR names
    std::vector<int> pending_blocks;        // blocks of GETs that CLEAR dropped during a READ
    // Points to a local of run_read, so it is valid only while that call runs; nested READs save
    // and restore it.
    ReadFrame* frame = nullptr;
};
GetReadState g;

constexpr const char kWriteBackName[] = "KW\x03";

int level_first_of_frame() { return g.frame ? g.frame->first : 1; }

// A negative handle means "no block" and is ignored, so callers can pass a condition without
// testing it first.
void free_block(int h) {
    if (h >= 0) cb_free(h);
}

// Resetting the entry brings its handles back to -1, so dropping the same place again frees
// nothing twice.
void drop_get(GetEntry& e) {
    free_block(e.when);
    free_block(e.valid);
    free_block(e.high);
    e = GetEntry{};
}

// Drops the GETs from `keep` on (0-based count kept).
void drop_gets_from(int keep) {
    // `keep` must not be above the current count, since the count is set to it without a test.
    // Callers with a level's 1-based first pass first - 1, which keeps just the GETs before that
    // level.
    bool dropped = false;
    for (int i = keep; i < g.count; ++i) {
        drop_get(g.gets[i]);
        dropped = true;
    }
    g.count = keep;
    // The variable is looked up first because it need not exist; it is released only when at least
    // one GET was really dropped.
    if (dropped) {
        std::uint8_t ref[8];
        ref[0] = OK_MEMVAR;
        const SymHandle h = sym_find_text(kWriteBackName);
        if (h != kNoSym) {
            wr32(ref + 1, h);
            if (var_find(ref) == 1) var_release(ref);
        }
    }
}

// The text of a reference for READVAR: its name, an element with its indexes.
std::string ref_text(const std::vector<std::uint8_t>& ref) {
    if (ref.empty()) return "";
    if (ref[0] == OK_ELEMENT) {
        char buf[256];
        return std::string(buf, arr_elem_text(ref.data(), buf, sizeof buf));
    }
    const char* n = ref_name(ref.data());
    return n ? n : "";
}

// READVAR for SET KEY procedures.
const char* readvar_text() {
    // The text lives in a static string, so the pointer holds only until the next call.
    static std::string t;
    t = ref_text(g.current_var);
    return t.c_str();
}

// A compiled condition handed to CMD_GETV: registered, -1 when absent.
int register_condition(const VWord* args, unsigned i) {
    // An index past the argument count, an immediate argument, an empty word and an operand whose
    // first byte is below 0x80 all mean that the clause is absent. Only the rest is registered as
    // code, and the caller then owns the handle.
    if (i > lib_argc(args) || argdesc_is_immediate(args[0], i)) return -1;
    const VWord w = args[i];
    if (w == kNoArg || w == 0) return -1;
    const std::uint8_t* p = arg_op(w);
    if (p[0] < 0x80) return -1;
    return cb_register_cmd(const_cast<std::uint8_t*>(p));
}

// The operand behind argument i, or null when it is not given or is immediate. register_get raises
// an error for a null variable but takes a null picture as an empty one.
const std::uint8_t* word_at(const VWord* args, unsigned i) {
    return i <= lib_argc(args) && !argdesc_is_immediate(args[0], i) ? arg_op(args[i]) : nullptr;
}

// Registers one GET at the cursor.
void register_get(const std::uint8_t* var, const std::uint8_t* pic, const std::uint8_t* colour, int flag) {
    const std::uint8_t* ref = var ? arg_ref_of(var) : nullptr;
    if (!ref) rt_error(ERR_PARAM_TYPE, var);
    g.skip_getv = false;
    // An empty text value leaves nothing to edit, so no GET is made. skip_getv tells the CMD_GETV
    // that follows to drop its conditions; without it they would be attached to the GET registered
    // before this one.
    if (flag == 0) {
        operand_eval(ref, KM_ANY_VALUE);
        if (operand_state.value_acc.kind == OK_TEXTZ && operand_state.value_acc.length == 0) {
            g.skip_getv = true;
            g.say_row = g.say_col = -1;
            return;
        }
    }
    if (g.count >= kMaxGets) rt_error(ERR_TOO_MANY_GETS);
    // The picture: a constant stands in the code, an expression's value is kept.
    std::string picture = text_of_operand(pic);
    // Only a picture that was computed is charged to the pool. A 5-byte reference costs 5 with a
    // constant picture and 11 with an evaluated one.
    const bool evaluated = pic && pic[0] != OK_TEXTZ && pic[0] != OK_TEXTC;
    const int pool = ref_size(ref) + (evaluated ? 6 : 0);
    // Both limits are tested before the list is touched, so an error here leaves count, pool and
    // levels as they were.
    if (g.pool + pool > kGetPoolBytes) rt_error(ERR_TOO_MANY_GETS);
    const int level = g.depth + 1;
    GetEntry& e = g.gets[g.count];
    e = GetEntry{};
    ++g.count;
    // The count has already grown, so it is this GET's 1-based number, while the pool does not yet
    // include its bytes. With three GETs in the list, a new level gets first = 4 and the fill
    // after those three.
    if (g.levels[level].first == 0) {
        g.levels[level].first = g.count;
        g.levels[level].pool_at = g.pool;
    }
    g.pool += pool;
    // The four colours start from SET COLOR and the command's own colour, when given, may replace
    // them. Editing uses the second one under SET INTENSITY and the first without it; display uses
    // the fourth.
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(colour, attrs);
    e.edit_attr = set_state.on(SET_INTENSITY) ? attrs[1] : attrs[0];
    e.disp_attr = attrs[3];
    // The position: on the screen, one column right of where a SAY of the same command
    // ended.
    int row = con_row(), col = con_col();
    if (row > con_last_row()) row = con_last_row();
    if (col > con_last_col()) col = con_last_col();
    // The gap is added only when the cursor is exactly where the SAY stopped, and not in the last
    // column, where there is no room for it.
    if (row == g.say_row && col == g.say_col && col < con_last_col()) ++col;
    g.say_row = g.say_col = -1;
    // The opening delimiter takes the cursor's column and the field moves one to the right. In the
    // last column the field stays where it is.
    const bool delimiters = set_state.on(SET_DELIMITERS) && flag == 0;
    if (delimiters) {
        con_set_pos(row, col);
        con_set_attr(color_set.standard);
        const std::uint8_t cell[4] = {static_cast<std::uint8_t>(set_state.set_delimiters[0]), 0, color_set.standard, 0};
        con_write_cells(row, col, row, col, cell);
        if (col < con_last_col()) ++col;
    }
    e.row = row;
    e.col = col;
    e.ref.assign(ref, ref + ref_size(ref));
    e.picture = picture;
    e.picture_evaluated = evaluated;
    e.last_col = col;
    // With a nonzero flag the GET is registered at this position but nothing of it is shown.
    if (flag != 0) return;
    // Shown now, in its display colour; @$ puts the currency symbol beside a number.
    operand_eval(ref, KM_ANY_VALUE);
    const bool number = operand_state.value_acc.kind == OK_INT8 || operand_state.value_acc.kind == OK_INT16 || operand_state.value_acc.kind == OK_DOUBLE;
    PictureFlags fl;
    picture_parse(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size(), kPicNumber, fl);
    const bool currency = number && fl.f[8] == '$';
    const int clen = static_cast<int>(std::strlen(set_state.set_currency));
    // A leading currency symbol moves the stored column, so a later READ enters the field behind
    // the symbol and not on top of it.
    if (currency && !set_state.on(SET_CURRENCY_POS)) {
        con_set_pos(e.row, e.col);
        con_set_attr(e.disp_attr);
        con_write(set_state.set_currency, static_cast<std::size_t>(clen));
        e.col += clen;
        if (e.col > con_last_col()) e.col = con_last_col();
    }
    con_set_attr(e.disp_attr);
    const GetShown s = get_show_value(e.ref.data(), e.picture, e.row, e.col, 2);
    // A field at column 10 that is 5 wide ends at 14, and `after` is 15: the column for a trailing
    // currency symbol, then the closing delimiter.
    e.last_col = e.col + (s.width > 0 ? s.width - 1 : 0);
    int after = e.last_col + 1;
    if (currency && set_state.on(SET_CURRENCY_POS) && after <= con_last_col()) {
        con_set_pos(e.row, after);
        con_set_attr(e.disp_attr);
        const std::string t = std::string(" ") + set_state.set_currency;
        con_write(t.data(), t.size());
        after += static_cast<int>(t.size());
    }
    if (delimiters && after <= con_last_col()) {
        const std::uint8_t cell[4] = {static_cast<std::uint8_t>(set_state.set_delimiters[1]), 0, color_set.standard, 0};
        con_write_cells(e.row, after, e.row, after, cell);
    }
    // The cursor is left behind everything drawn, held within the row, so output that follows
    // without a position does not land on the field.
    con_set_pos(e.row, after <= con_last_col() ? after : con_last_col());
    con_set_attr(color_set.standard);
}

// --- READ ------------------------------------------------------------------------------

bool get_exists(int n) { return n >= 1 && n <= g.count; }

// The next and previous GET by the rules of WRAP and READEXIT; 0 ends READ.
int next_get(int cur) {
    // READEXIT goes before WRAP: on the last GET it gives 0 even when WRAP is on. With both off
    // the current number comes back, which run_read takes as staying in the field.
    if (cur < g.count || set_state.on(SET_READEXIT)) return cur + 1 > g.count ? 0 : cur + 1;
    if (set_state.on(SET_WRAP)) return g.frame->first;
    return cur;
}
int prev_get(int cur) {
    // The mirror of next_get, but bounded by the running READ's first GET, so a LOCAL READ cannot
    // walk back into the GETs of an outer level.
    if (cur > g.frame->first || set_state.on(SET_READEXIT)) return cur - 1 < g.frame->first ? 0 : cur - 1;
    if (set_state.on(SET_WRAP)) return g.count;
    return cur;
}

// The three blanks wipe an earlier "Ins".
void insert_status() { scoreboard_message(editors.edit_insert ? "Ins" : "   ", 60, true); }

// Cursor and paging keys, the user procedure's mode 0.
bool is_cursor_key(const EditKey& k) {
    // Printable characters are turned away first because the list below also holds scan codes of
    // letter keys; those count only when the key came with a control code. An ascii of 224 is let
    // through, and the scan code decides.
    if (k.ascii >= 32 && k.ascii != 224) return false;
    switch (k.scan) {
    case 71: case 79: case 72: case 80: case 75: case 77: case 73: case 81: case 115: case 116:
    case 119: case 117: case 132: case 118:
    case 31: case 32: case 18: case 45: case 19: case 46: case 30: case 33:
        return true;
    default:
        return false;
    }
}

// Calls the READ user procedure; its numeric result (0 for any other result).
long call_user_proc(int mode) {
    // Without a procedure the result is 0, which callers read as "go on as usual".
    if (!g.frame || !g.frame->has_proc) return 0;
    // The procedure may run a READ of its own, which uses the same single editor, so the edit is
    // put aside and brought back after the call.
    const FieldEditor saved = edit_state_save();
    // Taken before the arguments are pushed, so whatever lies above this depth after the call is
    // the procedure's result.
    const int depth = rpn_depth();
    pshi_kxrpn(static_cast<std::uint16_t>(mode));
    const std::uint8_t* a1 = tostk_kxrpn();
    // The second argument counts from 1 within this READ: with first 4 and current 5 it is 2.
    pshi_kxrpn(static_cast<std::uint16_t>(g.frame->current - g.frame->first + 1));
    const std::uint8_t* a2 = tostk_kxrpn();
    const std::string name = ref_text(g.current_var);
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()));
    const std::uint8_t* a3 = tostk_kxrpn();
    const VWord words[3] = {reinterpret_cast<VWord>(a1), reinterpret_cast<VWord>(a2), reinterpret_cast<VWord>(a3)};
    std::uint8_t proc[5];
    std::memcpy(proc, g.frame->proc, 5);
    call_ref_args(3, words, proc);
    long result = 0;
    if (rpn_depth() > depth) {
        ValueRecord* r = top_kxrpn();
        load_kxrpn(r);
        // Integers are passed on as they are, but a floating result only says zero or not: 2.5
        // becomes 1.
        if (operand_state.value_acc.kind == OK_INT8) result = operand_state.value_acc.u8;
        else if (operand_state.value_acc.kind == OK_INT16) result = operand_state.value_acc.u16;
        else if (operand_state.value_acc.kind == OK_DOUBLE) result = operand_state.value_acc.dbl != 0 ? 1 : 0;
        while (rpn_depth() > depth) pop_kxrpn();
    }
    // Releases the three arguments set aside above. The result was already popped.
    popstk_kxrpn(3);
    edit_state_restore(saved);
    return result;
}

// Enters the field of the current GET: the editor starts on the variable's value.
void enter_field(const GetEntry& e) {
    // Mode 1 starts the edit from the variable's present value, so calling this again throws away
    // what was typed. The type and length noted here are what write_back later converts with.
    con_set_attr(e.edit_attr);
    const GetShown s = get_show_value(e.ref.data(), e.picture, e.row, e.col, 1);
    g.frame->editable = s.editable;
    g.frame->type = s.type;
    g.frame->length = s.length;
}

// The text of a RANGE bound for the message.
std::string bound_text(const std::uint8_t* op) {
    std::int32_t len = 0;
    const char* t = value_to_text(op, &len);
    std::string s(t, static_cast<std::size_t>(len > 0 ? len : 0));
    const std::size_t a = s.find_first_not_of(' ');
    const std::size_t b = s.find_last_not_of(' ');
    // The blanks around the value are cut so that the message reads evenly; a value of blanks only
    // gives an empty text.
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

// Runs a RANGE bound: the number (or date) it gives, error 8 for another type.
struct Bound {
    // Either number or date is filled, according to the field's type; text is for the message
    // only.
    double number = 0;
    std::string date;
    std::string text;
};
Bound run_bound(int block, bool date) {
    // The result stays on the evaluation stack while `op` points at it, so the pop must come after
    // bound_text has read it.
    ValueRecord* r = cb_eval(block);
    const std::uint8_t* op = reinterpret_cast<const std::uint8_t*>(r);
    operand_eval(op, KM_ANY_VALUE);
    Bound b;
    const bool is_number = operand_state.value_acc.kind == OK_INT8 || operand_state.value_acc.kind == OK_INT16 || operand_state.value_acc.kind == OK_DOUBLE;
    if (date ? operand_state.value_acc.kind != OK_DATE : !is_number) rt_error(ERR_TYPE_CONFLICT, op);
    // Dates are compared as eight characters, so their order is the order of the text.
    if (date) b.date.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), 8);
    else b.number = operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl;
    b.text = bound_text(op);
    pop_kxrpn();
    return b;
}

// With kStay, run_read starts over on the same GET: WHEN is tested again and the field is reloaded
// from the variable.
enum WriteBack { kLeave = 0, kStay = 1 };

// Leaving a field: conversion, RANGE, the write-back and VALID. `dest` is the key's
// destination, which a VALID that moves the READ (GOTOGET) replaces.
WriteBack write_back(int n, int& dest) {
    GetEntry e = g.gets[n - 1];
    EditValue v;
    // A result of 0 skips RANGE and the write, but VALID below is still tested, so merely passing
    // through a field runs it.
    const int r = edit_exit_convert(g.frame->type, g.frame->length, v);
    if (r == 2) return kStay;
    if (r == 1) {
        if (e.valid >= 0 && e.high >= 0) {
            const bool date = g.frame->type == kEditDate;
            const Bound lo = run_bound(e.valid, date);
            bool fails = date ? std::string(v.date, 8) < lo.date : v.number < lo.number;
            // The high bound is run even when the low one has already failed, because the message
            // names both. Both bounds are inclusive: with RANGE 1 to 10, the value 10 passes and
            // 11 shows "RANGE is 1 to 10".
            const Bound hi = run_bound(e.high, date);
            if (!fails) fails = date ? std::string(v.date, 8) > hi.date : v.number > hi.number;
            if (fails) {
                if (set_state.on(SET_SCOREBOARD)) {
                    const std::string m = "RANGE is " + lo.text + " to " + hi.text;
                    scoreboard_message(m.c_str(), 39, true);
                    editors.edit_message_shown = true;
                }
                return kStay;
            }
        }
        // The bounds are program code and may have cleared the GETs; the value is then not
        // written.
        if (!get_exists(n)) return kLeave;
        const std::uint8_t* ref = e.ref.data();
        const int found = var_find(ref);
        // A database field goes through the driver's routines, and a write that is refused leaves
        // the GET without running VALID. Everything else is assigned as a variable.
        if (found == 2) {
            if (write_field(ref, g.frame->type, v, true) != kFieldWritten) return kLeave;
        } else {
            // Only an existing variable has an old text whose length must be kept; otherwise the
            // edited text is assigned as it is.
            if (g.frame->type == kEditText && found == 1) v.text = over_old_text(ref, v.text);
            push_value(g.frame->type, v);
            assign_top_to(ref);
        }
    }
    // VALID comes after the write so that its expression sees the new value. Without a high bound,
    // `valid` holds VALID and not a RANGE.
    if (e.valid >= 0 && e.high < 0) {
        g.frame->current = n;
        g.frame->target = 0;
        const bool ok = cb_test(e.valid);
        // A GOTOGET made inside VALID replaces the key's destination, but it takes effect only
        // when VALID also gives true, since kStay makes run_read ignore dest.
        if (g.frame->target) {
            dest = g.frame->target;
            g.frame->target = 0;
        }
        if (!ok) return kStay;
    }
    return kLeave;
}

// Waits for a key in READ; false when the field is to be left without a key (GOTOGET from
// a SET KEY procedure, the GETs cleared).
bool read_wait_key(int n) {
    // Cleared so that a return without a new key leaves an empty one, which run_read skips, rather
    // than the previous key again.
    editors.edit_current_key = EditKey{};
    for (;;) {
        if (g.frame->has_proc) {
            if (call_user_proc(2) != 0) return true;
            if (g.frame->target || !get_exists(n)) return false;
            // With no key waiting the procedure is called again after a pause, so it runs
            // repeatedly while the user is idle.
            if (!edit_key_waiting()) {
                edit_key_pause();
                continue;
            }
        }
        int index = 0;
        // True means the key belongs to a SET KEY procedure. It is run here and never reaches the
        // field, and the wait goes on unless the procedure moved the READ or cleared the GETs.
        if (edit_read_key(index)) {
            edit_run_key_proc(index);
            if (g.frame->target || !get_exists(n)) return false;
            continue;
        }
        return true;
    }
}

// Each round of the outer loop handles one GET: WHEN, editing until a key changes dest,
// write_back, then redisplay. dest equal to cur means stay, 0 means end the READ. Editor, READVAR
// name, cursor setting and frame are saved first and restored last, which is what lets a condition
// or key procedure run another READ.
void run_read(bool save, bool local, const std::uint8_t* proc) {
    if (g.depth >= kMaxReadLevels) rt_error(ERR_GET_LEVELS);
    ReadFrame frame;
    ReadFrame* outer = g.frame;
    const FieldEditor saved_editor = edit_state_save();
    const std::vector<std::uint8_t> saved_var = g.current_var;
    ++g.depth;
    ReadLevel& level = g.levels[g.depth];
    level.save = save;
    level.updated = false;
    if (proc) {
        frame.has_proc = true;
        std::memcpy(frame.proc, proc, 5);
    }
    // A LOCAL READ takes only its own level's GETs. When the level has none, first is 0 and the
    // loop below does not run.
    frame.first = local ? level.first : 1;
    g.frame = &frame;
    readvar_hook = readvar_text;
    const std::uint8_t saved_cursor = set_state.b[SET_CURSOR];
    set_state.b[SET_CURSOR] = 1;
    con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    insert_status();

    int cur = frame.first;
    EditKey last{};
    int skipped = 0;  // GETs skipped by WHEN in a row: all of them ends READ
    // The count is tested anew each round, since conditions and procedures may drop GETs while the
    // READ runs.
    while (frame.first >= 1 && cur >= frame.first && cur <= g.count) {
        frame.current = cur;
        GetEntry e = g.gets[cur - 1];
        g.current_var = e.ref;
        if (e.when >= 0) {
            con_set_pos(e.row, e.col);
            const bool ok = cb_test(e.when);
            if (!get_exists(cur)) break;
            if (!ok) {
                // A GET refused by WHEN is passed in the direction the user was going: back after
                // a key with scan 72 or ascii 5, forward otherwise.
                const bool back = last.scan == 72 || last.ascii == 5;
                const int to = back ? prev_get(cur) : next_get(cur);
                // With three GETs all refused and WRAP on, the third skip stops the loop; without
                // WRAP and READEXIT, standing still on the last one does.
                if (to == cur || ++skipped >= g.count - frame.first + 1) break;  // nowhere else to go
                cur = to;
                continue;
            }
        }
        skipped = 0;
        enter_field(e);
        int dest = cur;
        bool escaped = false;
        frame.target = 0;
        while (dest == cur) {
            // No key: go where GOTOGET pointed, or end the READ when the GETs are gone.
            if (!read_wait_key(cur)) {
                if (frame.target) dest = frame.target;
                else dest = 0;
                frame.target = 0;
                break;
            }
            const EditKey k = editors.edit_current_key;
            if (k.ascii == 0 && k.scan == 0) continue;
            last = k;
            // A nonzero result means the procedure has dealt with the key, so the editor does not
            // see it. The inner loop's test then picks up any new destination.
            if (frame.has_proc && call_user_proc(is_cursor_key(k) ? 0 : 1) != 0) {
                if (frame.target) dest = frame.target;
                if (!get_exists(cur)) dest = 0;
                continue;
            }
            if (k.ascii < 32) {
                switch (k.scan) {
                case 72: case 18: dest = prev_get(cur); break;
                // The same scan code serves both directions; only ascii 9 goes forward.
                case 15: dest = k.ascii == 9 ? next_get(cur) : prev_get(cur); break;
                case 80: case 45: case 23: dest = next_get(cur); break;
                // These go on past the last GET whatever WRAP and READEXIT say, so they end the
                // READ there.
                case 28: case 50: dest = cur + 1 > g.count ? 0 : cur + 1; break;
                // Ends the READ from any field, but unlike the escape case below the field is
                // still converted and written.
                case 73: case 81: case 19: case 46: case 17: dest = 0; break;
                // Leaves without writing the field back. With SET ESCAPE off the key does nothing.
                case 1:
                    if (set_state.on(SET_ESCAPE)) {
                        escaped = true;
                        dest = 0;
                    }
                    break;
                case 119: dest = frame.first; break;
                case 117: dest = g.count; break;
                // Loads the field from the variable again, which undoes the typing since it was
                // entered.
                case 22: enter_field(e); break;
                case 82: case 47:
                    edit_operation(kOpInsert);
                    insert_status();
                    break;
                default: {
                    const EditOp op = edit_control_key(k.scan);
                    if (op != kOpNone && edit_operation(op)) level.updated = true;
                    break;
                }
                }
            } else if (frame.editable) {
                const int c = edit_char_allowed(k.ascii);
                if (c >= 0) {
                    level.updated = true;
                    // A filled field moves on as the confirming keys do, ending the READ after the
                    // last GET.
                    if (edit_key(c)) dest = cur + 1 > g.count ? 0 : cur + 1;
                }
            }
            if (dest == cur) continue;
            break;
        }
        if (!escaped && get_exists(cur)) {
            if (write_back(cur, dest) == kStay) {
                continue;  // back into the same GET
            }
        }
        // VALID may have cleared the list, so the entry is checked again. The redraw shows the
        // value as stored, in the display colour.
        if (get_exists(cur)) {
            con_set_attr(e.disp_attr);
            get_show_value(e.ref.data(), e.picture, e.row, e.col, 2);
        }
        if (dest == 0) break;
        cur = dest;
    }
    if (!save) {
        // CLEAR GETS with this READ's level-only flag and the READ-end flag.
        const int first = local ? g.levels[g.depth].first : 1;
        // A READ that is not LOCAL clears every GET, including those of outer levels, so all level
        // starts must be reset too.
        if (!local) {
            drop_gets_from(0);
            g.pool = 0;
            for (ReadLevel& l : g.levels) l.first = 0;
            g.current_var.clear();
        } else if (first > 0) {
            // A LOCAL READ drops from its own first GET onward and gives back just the pool bytes
            // taken since then.
            drop_gets_from(first - 1);
            g.pool = g.levels[g.depth].pool_at;
            g.levels[g.depth].first = 0;
        }
    }
    g.frame = outer;
    g.current_var = saved_var;
    edit_state_restore(saved_editor);
    set_state.b[SET_CURSOR] = saved_cursor;
    if (saved_cursor) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    else con_cursor_shape(1, 0);
    --g.depth;
    // Blocks put aside by a CLEAR are freed only when the outermost READ is over, because until
    // then one of them could still be executing.
    if (g.depth == 0) {
        for (int h : g.pending_blocks) free_block(h);
        g.pending_blocks.clear();
    }
}

}  // namespace

std::string text_of_operand(const std::uint8_t* op) {
    if (!op || is_nil_operand(op)) return "";
    const TextArg t = arg_text(op);
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length > 0 ? t.length : 0));
}

// Pushes the converted value for the field's type.
void push_value(int type, const EditValue& v) {
    switch (type) {
    case kEditNumber: pshf_kxrpn(v.number); break;
    case kEditLogical: pshl_kxrpn(v.logical ? 1 : 0); break;
    case kEditDate: pshd_kxrpn(reinterpret_cast<const std::uint8_t*>(v.date)); break;
    default:
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(v.text.data()), static_cast<std::int32_t>(v.text.size()));
        break;
    }
}

// A character variable keeps its length: the edited text goes over its leading part.
std::string over_old_text(const std::uint8_t* ref, const std::string& typed) {
    operand_eval(ref, KM_ANY_VALUE);
    std::string old(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0));
    // Old "ABCDEF" with "xy" typed gives "xyCDEF"; typed text beyond the old length is cut off.
    for (std::size_t i = 0; i < typed.size() && i < old.size(); ++i) old[i] = typed[i];
    return old;
}


FieldWrite write_field(const std::uint8_t* ref, int type, EditValue v, bool lock_first, bool whole_text) {
    const Routine lock = rtn_by_name("KLR_LOCK");
    const Routine replace = rtn_by_name("KLR_REPLACE");
    const Routine sync = rtn_by_name("KLR_SYNCKNX");
    // All three routines are required before anything is locked or written, so a program without
    // them fails with nothing half done.
    if (!lock || !replace || !sync || !routine_built(lock) || !routine_built(replace) || !routine_built(sync))
        rt_error(ERR_NO_TABLE);
    if (type == kEditText && !whole_text) v.text = over_old_text(ref, v.text);
    // The area: the one an alias->field reference names (its number as an operand), else
    // the current one (NIL).
    const bool aliased = ref[0] == OK_ALIASED && ref[5] != 255;
    // The reference holds the area counted from 0 and the operand counts from 1, so a 0 there
    // becomes area 1. The value 255 names no area.
    const std::uint8_t area_op[2] = {aliased ? static_cast<std::uint8_t>(OK_INT8) : static_cast<std::uint8_t>(OK_NIL),
                                     static_cast<std::uint8_t>(aliased ? ref[5] + 1 : 0)};
    const std::uint8_t seconds_op[2] = {OK_INT8, 5};
    if (lock_first) {
        const int depth = rpn_depth();
        call_routine(lock, {reinterpret_cast<VWord>(area_op), reinterpret_cast<VWord>(seconds_op)});
        bool locked = true;
        if (rpn_depth() > depth) {
            load_kxrpn(top_kxrpn());
            // Only a logical false refuses the lock; a result of another type, or none at all,
            // counts as locked.
            locked = operand_state.value_acc.kind == OK_LOGICAL ? operand_state.value_acc.data[0] != 0 : true;
            while (rpn_depth() > depth) pop_kxrpn();
        }
        if (!locked) return kFieldLockRefused;
    }
    push_value(type, v);
    const std::uint8_t* value = tostk_kxrpn();
    call_routine(replace, {reinterpret_cast<VWord>(ref), reinterpret_cast<VWord>(value)});
    // Releases the value set aside above, which had to stay in place until the replace was done
    // with it.
    popstk_kxrpn(1);
    // A replace that would duplicate the key of a UNIQUE index leaves the record as it was;
    // the driver reports it, and the field counts as not written.
    bool unique = true;
    // This routine is optional: without it the write counts as unique.
    if (const Routine violation = rtn_by_name("UNIQUEVIOL"); violation && routine_built(violation)) {
        const int before = rpn_depth();
        call_routine(violation, {VWord{1}, reinterpret_cast<VWord>(area_op)});
        if (rpn_depth() > before) {
            load_kxrpn(top_kxrpn());
            unique = !(operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 != 0
                       : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 != 0
                       : operand_state.value_acc.kind == OK_DOUBLE ? operand_state.value_acc.dbl != 0 : false);
            while (rpn_depth() > before) pop_kxrpn();
        }
    }
    // Runs for a duplicate as well; only a refused lock returns before it.
    call_routine(sync, {reinterpret_cast<VWord>(area_op)});
    return unique ? kFieldWritten : kFieldDuplicate;
}

// --- shared display ------------------------------------------------------------------

GetShown get_show_value(const std::uint8_t* ref, const std::string& picture, int row, int col, int mode, int avail) {
    con_set_pos(row, col);
    GetShown s;
    // Switched off for this one evaluation and put back before the check below can raise an error,
    // so the setting does not stay changed.
    const std::uint8_t strict = operand_state.null_strict;
    operand_state.null_strict = 0;
    const int bad = operand_eval(ref, KM_ANY_VALUE);
    operand_state.null_strict = strict;
    const std::uint8_t kind = operand_state.value_acc.kind;
    const bool number = kind == OK_INT8 || kind == OK_INT16 || kind == OK_DOUBLE;
    if (bad || operand_state.value_acc.length < 0 ||
        !(number || kind == OK_TEXTZ || kind == OK_LOGICAL || kind == OK_DATE))
        rt_error(ERR_PARAM_TYPE, ref);
    std::string pic = picture;
    const int ptype = number ? kPicTypeNumeric : kind == OK_TEXTZ ? kPicTypeChar : kind == OK_LOGICAL ? kPicTypeLogical : kPicTypeDate;
    if (pic.empty()) pic = default_picture(ptype);
    if (mode == 2 && pic.size() > 254) pic.resize(254);
    const int cls = number ? kPicNumber : kind == OK_DATE ? kPicDate : kPicText;
    PictureFlags fl;
    const std::string tmpl = picture_parse(reinterpret_cast<const std::uint8_t*>(pic.data()), pic.size(), cls, fl);
    std::string text;
    bool negative = false;
    // The accumulator is shared, so the value is loaded again after the picture work and before
    // the branches read it.
    operand_eval(ref, KM_ANY_VALUE);
    if (number) {
        const double v = kind == OK_INT8 ? operand_state.value_acc.u8 : kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl;
        PictureFlags nf{};
        nf.f[0] = fl.f[0];
        nf.f[9] = fl.f[9];
        if (mode == 2) nf.f[2] = fl.f[2];
        text = picture_format_number(v, tmpl, nf, 1);
        // A negative number that overflows the template only by its sign is handed over as
        // its magnitude: the field editor shows the sign before the field.
        if (v < 0 && text.find('*') != std::string::npos) {
            // With template "999", -123 overflows but 123 fits, so "123" is passed on with
            // `negative` set. For -1234 the magnitude overflows too and the stars stay.
            const std::string magnitude = picture_format_number(-v, tmpl, nf, 1);
            if (magnitude.find('*') == std::string::npos) {
                text = magnitude;
                negative = true;
            }
        }
        s.type = kEditNumber;
        s.length = static_cast<int>(text.size());
    } else if (kind == OK_TEXTZ) {
        const std::string value(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        text = picture_format_string(reinterpret_cast<const std::uint8_t*>(value.data()), value.size(), tmpl, fl);
        // The part of a text beyond its template is added so that it can still be reached and is
        // not lost on writing. Under the R flag with a template the text does not match the value
        // position by position, so nothing is added.
        if (text.size() < value.size() && (tmpl.empty() || fl.f[5] != 'R')) text += value.substr(text.size());
        // Blanks fill the text up to the template, because the editor expects both to be equally
        // long.
        if (text.size() < tmpl.size()) text.resize(tmpl.size(), ' ');
        s.type = kEditText;
        s.length = static_cast<int>(value.size());
    } else {
        text = picture_format_operand(ref, reinterpret_cast<const std::uint8_t*>(pic.data()), pic.size(), 1, nullptr);
        s.type = kind == OK_LOGICAL ? kEditLogical : kEditDate;
        s.length = static_cast<int>(text.size());
    }
    // On a row whose last column is 79, a field at column 75 has 5 columns. Text may be longer
    // because its window scrolls; another type is then only displayed.
    const int left = con_last_col() + 1 - col;
    if (s.type != kEditText && static_cast<int>(text.size()) > left) s.editable = false;
    s.width = edit_start(mode, avail, text, s.type == kEditText ? tmpl : tmpl, fl, s.type, true, negative);
    return s;
}

int get_count() { return g.count; }

// Outside a READ the GETs are dropped at once. Inside one the entries are emptied but their blocks
// are put aside, since the clearing may come from one of those very conditions; the READ notices
// the zero count and ends.
void get_list_clear_screen() {
    if (g.depth == 0) {
        drop_gets_from(0);
    } else {
        for (int i = 0; i < g.count; ++i) {
            GetEntry& e = g.gets[i];
            for (int h : {e.when, e.valid, e.high})
                if (h >= 0) g.pending_blocks.push_back(h);
            e = GetEntry{};
        }
        g.count = 0;
    }
    g.pool = 0;
    for (ReadLevel& l : g.levels) l.first = 0;
}

// --- routines -------------------------------------------------------------------------

// @ row, col GET var PICTURE p COLOR c: row, column, variable, picture, colour, flag.
void rtn_CMD_GET(const VWord* args) {
    con_set_pos(lib_arg_byte(args, 1, con_row()), lib_arg_byte(args, 2, con_col()));
    // A position given in the command must be kept exactly, even if a SAY happened to end there.
    g.say_row = g.say_col = -1;
    register_get(word_at(args, 3), word_at(args, 4), word_at(args, 5), static_cast<int>(lib_arg_int(args, 6, 0)));
}

// @ row, col SAY x GET var ...: the SAY, then the GET beside it.
void rtn_CMD_SAYGET(const VWord* args) {
    // The low byte of the first word is the argument count, set to 3 here; the higher bits, which
    // describe the arguments, are kept so that the SAY reads its three words correctly.
    const VWord say[4] = {static_cast<VWord>(3) | (args[0] & ~static_cast<VWord>(0xFF)), args[1], args[2], args[3]};
    rtn_CMDO_SAY(say);
    g.say_row = con_row();
    g.say_col = con_col();
    register_get(word_at(args, 4), word_at(args, 5), word_at(args, 6), static_cast<int>(lib_arg_int(args, 7, 0)));
}

// A GET at the cursor: variable, picture, colour, flag.
void rtn_CMDO_GET(const VWord* args) {
    register_get(word_at(args, 1), word_at(args, 2), word_at(args, 3), static_cast<int>(lib_arg_int(args, 4, 0)));
}

// The conditions of the GET just registered: WHEN, then VALID (kind 2) or RANGE's bounds
// (kind 3); the kind is the argument count.
void rtn_CMD_GETV(const VWord* args) {
    // The mark is used up by one call, so the conditions of the next GET are registered normally.
    if (g.skip_getv) {
        g.skip_getv = false;
        return;
    }
    if (g.count == 0) return;
    GetEntry& e = g.gets[g.count - 1];
    const unsigned kind = lib_argc(args);
    const int when = register_condition(args, 1);
    const int first = kind >= 2 ? register_condition(args, 2) : -1;
    const int second = kind >= 3 ? register_condition(args, 3) : -1;
    free_block(e.when);
    free_block(e.valid);
    free_block(e.high);
    e.when = when;
    e.valid = first;
    e.high = kind >= 3 ? second : -1;
    // A RANGE needs both bounds. Keeping a lone low bound would leave high at -1, and write_back
    // would then run it as a VALID.
    if (kind >= 3 && (first < 0 || second < 0)) {
        free_block(first);
        free_block(second);
        e.valid = e.high = -1;
    }
}

// READ [SAVE] [LOCAL] [MODAL] [FUNCTION f]: the three flags as words, then the
// procedure's reference or -1.
void rtn_CMD_READ(const VWord* args) {
    // The words start at args[0] here: this command has no descriptor word in front.
    const bool save = args[0] != 0;
    const bool local = args[1] != 0;
    const bool none = static_cast<std::int32_t>(args[3]) == -1 || args[3] == 0;
    run_read(save, local, none ? nullptr : arg_op(args[3]));
}

// CLEAR GETS [LOCAL]: the level flag and the READ-end flag, as words.
void rtn_CMD_CLEGET(const VWord* args) {
    const bool level_only = args[0] != 0;
    const bool read_end = args[1] != 0;
    if (g.count == 0) return;
    // Inside a READ a plain CLEAR GETS does nothing, so the running READ keeps its list.
    if (g.depth > 0 && !level_only && !read_end) return;
    if (level_only) {
        // At the end of a READ the level is the one now running; otherwise it is the next one,
        // whose GETs are still being collected.
        const int level = read_end ? g.depth : g.depth + 1;
        const int first = g.levels[level].first;
        if (first == 0) return;  // the level has no GETs of its own: nothing to drop
        drop_gets_from(first - 1);
        g.pool = g.levels[level].pool_at;
        g.levels[level].first = 0;
        return;
    }
    drop_gets_from(0);
    g.pool = 0;
    for (ReadLevel& l : g.levels) l.first = 0;
    g.current_var.clear();
}

void rtn_GOTOGET(const VWord* args) {
    const int first = level_first_of_frame();
    const int current = g.frame ? g.frame->current : 0;
    // The position before any move is returned, counted from 1 within the READ, and 0 when no READ
    // is running.
    pshi_kxrpn(static_cast<std::uint16_t>(current ? current - first + 1 : 0));
    if (!lib_arg_given(args, 1)) return;
    const int n = static_cast<int>(lib_arg_int(args, 1, 0) & 0xFF);
    const int in_level = g.count - first + 1;
    // Only a request is noted here; run_read moves once control is back with it. With first 4,
    // GOTOGET(3) aims at GET 6. Numbers outside the READ's GETs are ignored.
    if (g.frame && n >= 1 && n <= in_level) g.frame->target = first + n - 1;
}

void rtn_UPDATED(const VWord* args) {
    // By default this looks one level above the current depth, where the READ that has just ended
    // left its flag; false asks about the READ now running.
    const bool next = lib_arg_logical(args, 1, true);
    const int level = next ? g.depth + 1 : g.depth;
    pshl_kxrpn(level >= 1 && level <= kMaxReadLevels + 1 && g.levels[level].updated ? 1 : 0);
}

void rtn_EDITING(const VWord*) { pshl_kxrpn(field_editor.changed ? 1 : 0); }

void rtn_READEXIT(const VWord* args) {
    // The old setting is pushed before the argument is applied, so a caller can save it and put it
    // back later.
    pshl_kxrpn(set_state.b[SET_READEXIT] ? 1 : 0);
    if (lib_arg_given(args, 1)) set_state.b[SET_READEXIT] = lib_arg_logical(args, 1, false) ? 1 : 0;
}

void rtn_READINSERT(const VWord* args) {
    pshl_kxrpn(editors.edit_insert ? 1 : 0);
    if (lib_arg_given(args, 1)) editors.edit_insert = lib_arg_logical(args, 1, false);
}

std::vector<std::uint8_t> read_current_var() { return g.current_var; }

// Lets an edit outside run_read name its variable for READVAR; the hook is installed too, as
// run_read does for itself.
void read_set_current_var(std::vector<std::uint8_t> ref) {
    g.current_var = std::move(ref);
    readvar_hook = readvar_text;
}

void rtn_READVAR(const VWord*) { pshz_kxrpn(ref_text(g.current_var).c_str()); }
void rtn_VARREAD(const VWord*) { pshz_kxrpn(ref_text(g.current_var).c_str()); }

// The control GET forms belong to the graphical edition.
void rtn_CMD_GETPUSH(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_GETRADIO(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_GETCHECK(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_GETLIST(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_GETCOMB(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_GETEDIT(const VWord*) { rt_error(ERR_CON32W_ONLY); }

}  // namespace vok
