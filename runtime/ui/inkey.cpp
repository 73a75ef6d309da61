// Keys read with SET KEY bindings, and the commands that read or bind keys: INKEY, WAIT,
// SET KEY with SAVEKEY/RESTKEY, SET FUNCTION, SETCANCEL, the lock, shift and mouse
// functions and TONE.
#include "runtime/ui/inkey.h"

#include <cstring>
#include <string>

#include "platform/break_flag.h"
#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/code_placement.h"
#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/line_info.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "runtime/output/colors.h"

namespace vok {

// Turns raw key presses into key codes, runs any procedure bound to a code before the caller sees
// it, and provides the commands and functions built on that, together with those for the mouse and
// sound. The bindings sit in one table that is searched in order, and a separate stack holds
// bindings saved for later. The keyboard's current key is the shared signal: it is set when a key
// is taken and cleared after a bound procedure has run, so the waiting loops carry on past handled
// keys. Function key texts live in hidden program variables, with a flag for each slot telling
// whether it is in use.
KeyBindings key_bindings = {};
// May be null, or may return null; call_key_proc then passes an empty variable name as the third
// argument.
const char* (*readvar_hook)() = nullptr;

namespace {

// A timed wait looks at the clock again at least about this often, so it overruns its deadline by
// only a few milliseconds when no key comes.
constexpr int kInkeySleepMs = 5;

// Placeholder for a stack entry that carries no procedure: either a key that was unbound when
// saved, or the marker on top of a saved group.
ProcRef no_proc() { return ProcRef{kNoProcTag, 0}; }

// NIL given directly or through a variable.
bool is_nil_value(const std::uint8_t* op) {
    if (is_nil_operand(op)) return true;
    // Routine references tagged 'D' or 'I' are excluded before the evaluation, so they are never
    // evaluated as values. For other operands the evaluation overwrites the shared value
    // accumulator, so a caller must not rely on what it held before.
    return op[0] != 'D' && op[0] != 'I' && operand_eval(op, KM_NIL) == 0 && operand_state.value_acc.kind == OK_NIL;
}

// Linear search giving the index of the binding, or -1. set_key_bind replaces an existing entry,
// so binding through it leaves at most one entry for a key.
int find_index(InkeyCode key) {
    for (int i = 0; i < key_bindings.set_key_table.count; ++i)
        if (key_bindings.set_key_table.keys[i] == key) return i;
    return -1;
}

// Runs the procedure bound to a code; true when there was one.
bool run_bound(InkeyCode code) {
    // This pointer leads into the live table, which SET KEY, SAVEKEY or RESTKEY inside the
    // procedure can shift or empty.
    const ProcRef* p = set_key_find(code);
    if (!p) return false;
    const ProcRef copy = *p;  // the procedure may change the table
    call_key_proc(&copy);
    return true;
}

}  // namespace

// The result points into the table itself, so it holds only until the bindings next change; copy
// it before running program code. Null means the key is not bound.
const ProcRef* set_key_find(InkeyCode key) {
    const int i = find_index(key);
    return i < 0 ? nullptr : &key_bindings.set_key_table.procs[i];
}

// A null proc removes the binding, and removing a key that is not bound does nothing. Otherwise an
// existing entry is replaced in place, which works even when the table is full, and only a new key
// needs a free place.
VOK_SELDOM void set_key_bind(InkeyCode key, const ProcRef* proc) {
    const int i = find_index(key);
    if (!proc) {
        if (i < 0) return;
        // Closes the gap so that the entries stay contiguous from 0 to count - 1, which the search
        // and SAVEKEY depend on. Removing index 1 of 4 moves entries 2 and 3 down to 1 and 2.
        for (int j = i + 1; j < key_bindings.set_key_table.count; ++j) {
            key_bindings.set_key_table.keys[j - 1] = key_bindings.set_key_table.keys[j];
            key_bindings.set_key_table.procs[j - 1] = key_bindings.set_key_table.procs[j];
        }
        --key_bindings.set_key_table.count;
        return;
    }
    if (i >= 0) {
        key_bindings.set_key_table.procs[i] = *proc;
        return;
    }
    if (key_bindings.set_key_table.count >= kSetKeyMax) rt_error(ERR_TOO_MANY_KEYS);
    key_bindings.set_key_table.keys[key_bindings.set_key_table.count] = key;
    key_bindings.set_key_table.procs[key_bindings.set_key_table.count] = *proc;
    ++key_bindings.set_key_table.count;
}

// Runs a bound procedure as an interruption of whatever was reading the keyboard: cursor, colour
// and evaluation stack depth are noted first and put back afterwards. An empty reference returns
// at once and leaves the current key as it was.
void call_key_proc(const ProcRef* proc) {
    if (!proc || proc->tag == kNoProcTag || proc->value == 0) return;
    const int row = con_row(), col = con_col();
    const std::uint8_t attr = con_attr();
    // The three arguments: the procedure's name, the line, the READ variable.
    std::string name(1, static_cast<char>(OK_TEXTZ));
    name += run_state.cur_proc_name ? run_state.cur_proc_name : "";
    std::uint32_t line = 0;
    const char* source = nullptr;
    std::uint8_t step = 0;
    linfo_get(&line, &source, &step);
    // A number operand is a tag byte followed by the eight bytes of the double, hence 9 bytes.
    std::uint8_t line_op[9] = {OK_DOUBLE};
    wrf64(line_op + 1, static_cast<double>(line));
    std::string var(1, static_cast<char>(OK_TEXTZ));
    const char* rv = readvar_hook ? readvar_hook() : nullptr;
    var += rv ? rv : "";
    // The operands are passed as addresses into this function's locals, so name, line_op and var
    // must stay alive and unmodified until call_ref_args returns.
    const VWord words[3] = {reinterpret_cast<VWord>(name.c_str()), reinterpret_cast<VWord>(line_op),
                            reinterpret_cast<VWord>(var.c_str())};
    std::uint8_t ref[5];
    ref[0] = proc->tag;
    wr32(ref + 1, proc->value);
    // Anything the procedure leaves above this depth is popped after the call, so an expression in
    // progress in the interrupted code finds its stack unchanged.
    const int depth = rpn_depth();
    call_ref_args(3, words, ref);
    while (rpn_depth() > depth) pop_kxrpn();
    // Marks the key as consumed. inkey_wait and WAIT test for an empty current key to decide
    // whether to go on waiting, so without this they would end on a key that was already handled.
    kbd_set_current_key({});
    con_set_attr(attr);
    con_goto(row, col);
}

// Never waits. It returns 0 both when no key is ready and when the key ran a bound procedure;
// callers that must tell these from an unbound key look at the current key as well.
InkeyCode inkey_poll() {
    if (!kbd_key_ready()) return 0;
    con_sync_cursor();
    std::uint8_t a = 0, s = 0;
    kbd_take_key(&a, &s);
    // Set before the procedure runs, so the key is already current while it executes;
    // call_key_proc clears it afterwards.
    kbd_set_current_key({a, s});
    const InkeyCode code = key_to_inkey({a, s});
    if (run_bound(code)) return 0;
    return code;
}

// Waits for a key without a bound procedure: a negative time returns 0 at once, zero waits without
// limit, and a positive time is a limit in seconds. Running out of time also gives 0.
InkeyCode inkey_wait(double seconds) {
    kbd_set_current_key({});
    if (seconds < 0) return 0;
    const bool forever = seconds == 0;
    const double deadline = clock_local_seconds() + seconds;
    InkeyCode code = 0;
    for (;;) {
        // Tests the key rather than the code, because inkey_poll gives 0 both for no key and for a
        // handled one. After a bound procedure the current key is empty, so the wait resumes
        // against the same deadline.
        if (!kbd_current_key().none()) break;
        if (!forever && clock_local_seconds() >= deadline) break;
        // The pause before each poll waits on the input, so a key ends it at once; a wait
        // without end waits for the input itself (and ends the run through the break flag
        // when the keys have run out).
        if (keyboard.typeahead.count == 0) kbd_idle(forever ? -1 : kInkeySleepMs);
        code = inkey_poll();
    }
    return code;
}

// --- SET FUNCTION ----------------------------------------------------------------------

namespace {

// The function keys' slots, and whether a program has used one.
struct FunctionKeys {
    bool used = false;
    bool slot[kFunctionSlots] = {};
};
// Shared by SET FUNCTION, which fills the slots, and function_key_stuff, which reads them;
// inkey_reset clears it.
FunctionKeys g;

// The hidden variable of a slot: names made of control bytes, which no source text can
// spell and no case rule changes. Slot 0 is "F" + 0x1F; slots 1-20 "F" + the slot number;
// slots above 20 "F", 20, then two bytes 1-10 for the tens and units of slot - 20.
void slot_ref(int slot, std::uint8_t ref[5]) {
    // Five zeroed bytes hold the longest name, four characters, plus its terminator.
    char name[5] = {'F', 0, 0, 0, 0};
    if (slot == 0) {
        name[1] = 0x1F;
    } else if (slot <= 20) {
        name[1] = static_cast<char>(slot);
    } else {
        name[1] = 20;
        // The 1 added to each part keeps a zero byte from ending the name early. Slot 35 gives 1 +
        // 15 / 10 = 2 and 1 + 15 % 10 = 6, so its bytes after "F" are 20, 2, 6; the extra bytes
        // also keep it distinct from slot 20.
        name[2] = static_cast<char>(1 + (slot - 20) / 10);
        name[3] = static_cast<char>(1 + (slot - 20) % 10);
    }
    ref[0] = OK_NAME;
    wr32(ref + 1, static_cast<std::uint32_t>(sym_intern(name)));
}

// Frees the hidden variable and the flag together. A slot not in use is skipped, and the flag is
// cleared even if the variable no longer exists.
void release_slot(int slot) {
    if (!g.slot[slot]) return;
    std::uint8_t ref[5];
    slot_ref(slot, ref);
    if (cell_find(ref)) var_release(ref);
    g.slot[slot] = false;
}

}  // namespace

// Replaces the pending keyboard input with the text set for a function key. Codes that are not
// function keys, and slots without text, leave the queue untouched.
void function_key_stuff(InkeyCode code) {
    int slot = -1;
    if (code == K_F1) slot = 0;
    else if (code <= -1 && code >= -39) slot = -code;
    if (slot < 0 || !g.slot[slot]) return;
    std::uint8_t ref[5];
    slot_ref(slot, ref);
    if (!cell_find(ref)) return;
    cell_load();
    if (operand_state.value_acc.kind != OK_TEXTZ && operand_state.value_acc.kind != OK_TEXTC) return;
    // Copied out of the shared accumulator before the keyboard is touched.
    const std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
    // Keys typed ahead are dropped first, so the text is what gets read next. Pushing stops at the
    // first character refused, leaving the leading part of the text queued.
    kbd_clear();
    for (unsigned char c : text)
        if (!kbd_push_key(c, ascii_to_scan(c))) break;
}

// SET FUNCTION n TO text: args[0] n, args[1] the text.
void rtn_CMD_STFUN(const VWord* args) {
    if (!g.used) {
        g.used = true;
        std::memset(g.slot, 0, sizeof g.slot);
    }
    std::uint8_t n = 0;
    arg_byte(arg_op(args[0]), n);
    const TextArg t = arg_text(arg_op(args[1]));
    // An own copy, because the variable calls below work on shared state while the text is still
    // needed.
    const std::string text(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
    if (!text.empty()) {
        // Program numbers start at 1 and slots at 0, so n = 1 sets slot 0. A text given for 0 or
        // for a number above the last slot is ignored.
        if (n < 1 || n > kFunctionSlots) return;
        std::uint8_t ref[5];
        slot_ref(n - 1, ref);
        // The hidden variable is created on first use; setting the same key again stores the new
        // text in the existing one.
        if (!cell_find(ref)) newvar_init(cell_make(ref, OK_NIL, 0));
        var_set_level(ref, 1);
        var_store_text(reinterpret_cast<const std::uint8_t*>(text.data()), ref, static_cast<std::int32_t>(text.size()));
        g.slot[n - 1] = true;
        return;
    }
    // An empty text removes: number 0 releases every slot, another valid number just its own.
    if (n == 0) {
        for (int s = 0; s < kFunctionSlots; ++s) release_slot(s);
    } else if (n <= kFunctionSlots) {
        release_slot(n - 1);
    }
}

// --- SET KEY, SAVEKEY, RESTKEY ------------------------------------------------------------

namespace {

// The procedure operand of SET KEY: a routine reference as REFD pushes it (5 bytes, tag
// 'D' or 'I'), a name as text, or NIL for none.
bool proc_operand(const std::uint8_t* op, ProcRef& out) {
    if (!op || is_nil_value(op)) return false;
    if (op[0] == 'D' || op[0] == 'I') {
        out.tag = op[0];
        out.value = rd32(op + 1);
        return true;
    }
    // Here the tag and the 32-bit value sit one byte further on, behind the operand's own tag.
    if (op[0] == OK_PROCREF) {
        out.tag = op[1];
        out.value = rd32(op + 2);
        return true;
    }
    out = ref_by_value(op);
    return true;
}

// Does no bounds check of its own: the caller must first make sure that there is room for every
// entry it is going to push.
void push_stack(InkeyCode key, ProcRef proc) {
    key_bindings.key_table_stack.entries[key_bindings.key_table_stack.top++] = {key, proc};
}

}  // namespace

// SET KEY n TO [procedure]: args[0] the key, args[1] the procedure or NIL.
void rtn_CMD_STKEY(const VWord* args) {
    const std::uint8_t* kop = arg_op(args[0]);
    // A NIL key removes all bindings at once, whatever the second argument holds.
    if (is_nil_value(kop)) {
        key_bindings.set_key_table.count = 0;
        return;
    }
    std::uint16_t w = 0;
    arg_word(kop, w);
    const InkeyCode key = static_cast<InkeyCode>(w);
    // 0 is what the polling functions return for "no key", so it cannot be bound.
    if (key == 0) return;
    ProcRef p{};
    if (proc_operand(arg_op(args[1]), p)) set_key_bind(key, &p);
    else set_key_bind(key, nullptr);
}

// With a key, pushes that key's binding and leaves it active; without one, moves the whole table
// to the stack and empties it. The logical result tells whether there was anything bound to save.
void rtn_SAVEKEY(const VWord* args) {
    if (lib_arg_given(args, 1)) {
        if (key_bindings.key_table_stack.top >= kKeyStackMax) rt_error(ERR_TOO_MANY_KEYS);
        const InkeyCode key = static_cast<InkeyCode>(lib_arg_int(args, 1, 0));
        if (const ProcRef* p = set_key_find(key)) {
            push_stack(key, *p);
            pshl_kxrpn(1);
        } else {
            // An unbound key still takes up an entry, so that a matching RESTKEY with a key pops
            // it and unbinds the key again.
            push_stack(0, no_proc());
            pshl_kxrpn(0);
        }
        return;
    }
    // A group needs one entry more than its bindings, for the marker, hence >= and not >. With top
    // 2 and 3 bindings, 6 entries will be in use, so the stack must hold at least 6.
    if (key_bindings.key_table_stack.top + key_bindings.set_key_table.count >= kKeyStackMax) rt_error(ERR_TOO_MANY_KEYS);
    if (key_bindings.set_key_table.count == 0) {
        pshl_kxrpn(0);
        return;
    }
    for (int i = 0; i < key_bindings.set_key_table.count; ++i) push_stack(key_bindings.set_key_table.keys[i], key_bindings.set_key_table.procs[i]);
    // Pushed last so that RESTKEY pops it first and learns from its key field how many entries
    // belong to the group.
    push_stack(static_cast<InkeyCode>(key_bindings.set_key_table.count), no_proc());
    key_bindings.set_key_table.count = 0;
    pshl_kxrpn(1);
}

// Undoes SAVEKEY in last-in, first-out order, and must be called in the same form, with or without
// a key, as the save it undoes. An empty stack gives false and changes no binding.
void rtn_RESTKEY(const VWord* args) {
    if (key_bindings.key_table_stack.top <= 0) {
        pshl_kxrpn(0);
        return;
    }
    const KeyStackEntry e = key_bindings.key_table_stack.entries[--key_bindings.key_table_stack.top];
    if (lib_arg_given(args, 1)) {
        // The binding goes to the key passed here, not to the one stored in the entry, so a saved
        // procedure can be put on a different key.
        const InkeyCode key = static_cast<InkeyCode>(lib_arg_int(args, 1, 0));
        if (e.proc.tag == kNoProcTag) set_key_bind(key, nullptr);
        else set_key_bind(key, &e.proc);
        pshl_kxrpn(1);
        return;
    }
    // A group marker: its count, never more than the entries left below it.
    int n = e.key;
    if (n < 0) n = 0;
    if (n > key_bindings.key_table_stack.top) n = key_bindings.key_table_stack.top;
    if (n > kSetKeyMax) n = kSetKeyMax;
    // The group lies directly below its marker. Three bindings saved on an empty stack fill
    // entries 0 to 2 with the marker at 3; popping it leaves top 3, so base is 0 and the entries
    // return in their old order.
    const int base = key_bindings.key_table_stack.top - n;
    key_bindings.set_key_table.count = 0;
    for (int i = 0; i < n; ++i) {
        const KeyStackEntry& e = key_bindings.key_table_stack.entries[base + i];
        key_bindings.set_key_table.keys[key_bindings.set_key_table.count] = e.key;
        key_bindings.set_key_table.procs[key_bindings.set_key_table.count] = e.proc;
        ++key_bindings.set_key_table.count;
    }
    key_bindings.key_table_stack.top = base;
    pshl_kxrpn(1);
}

// --- INKEY, WAIT -----------------------------------------------------------------------------

void rtn_INKEY(const VWord* args) {
    InkeyCode code;
    if (!lib_arg_given(args, 1)) {
        // Clears the previous key, so that when nothing is ready no stale key remains current;
        // inkey_wait does the same for the other branch.
        kbd_set_current_key({});
        code = inkey_poll();
    } else {
        code = inkey_wait(lib_arg_double(args, 1, 0));
    }
    // Negative codes go out as floating-point numbers because the integer push takes an unsigned
    // 16-bit value here, which would turn -1 into 65535.
    if (code < 0) pshf_kxrpn(code);
    else pshi_kxrpn(static_cast<std::uint16_t>(code));
}

namespace {

// WAIT: args[0] the prompt (.F. when absent), args[1] the variable, args[2] the colour.
void wait_command(const VWord* args, bool compat) {
    std::uint8_t attrs[4] = {con_attr(), 0, 0, 0};
    color_parse_operand(arg_op(args[2]), attrs);
    con_set_attr(attrs[0]);
    const bool show = !compat || set_state.on(SET_CONSOLE);
    if (compat && con_row() < con_last_row()) con_set_pos(con_row() + 1, 0);
    const std::uint8_t* prompt = arg_op(args[0]);
    if (show) {
        // An operand that does not evaluate as text, such as the .F. passed for a missing prompt,
        // selects the standard message.
        if (operand_eval(prompt, KM_TEXT) == 0) {
            con_write(operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length));
        } else {
            con_puts("Press any key to continue...");
        }
    }
    con_sync_cursor();
    do {
        kbd_wait_key();
        const InkeyCode code = key_to_inkey(kbd_current_key());
        run_bound(code);
        // Queues the text of a function key for later reads. The key itself stays current unless a
        // bound procedure cleared it, so it still ends the wait.
        function_key_stuff(code);
    } while (kbd_current_key().none());
    const KeyPair k = kbd_current_key();
    // Only codes from 32 up are returned as a character; Enter, with code 13, stores an empty
    // string.
    if (k.ascii >= 32) {
        const char text[2] = {static_cast<char>(k.ascii), 0};
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text), 1);
    } else {
        pshz_kxrpn("");
    }
    assign_top_to(arg_op(args[1]));
}

}  // namespace

void rtn_CMD_WAIT(const VWord* args) { wait_command(args, false); }
void rtn_CMD_WAIT_(const VWord* args) { wait_command(args, true); }

// --- SETCANCEL, lock and shift keys, mouse, TONE ----------------------------------------------

void rtn_SETCANCEL(const VWord* args) {
    const bool old = set_state.on(SET_CANCEL);
    // The previous setting is read before this line because it is both the default for the
    // argument and the function's result. Without an argument the setting is kept.
    if (lib_arg_given(args, 1)) set_state.b[SET_CANCEL] = lib_arg_logical(args, 1, old) ? 1 : 0;
    break_enable(set_state.on(SET_CANCEL));
    pshl_kxrpn(old ? 1 : 0);
}

namespace {
void key_state_stub() { pshl_kxrpn(0); }
}  // namespace

void rtn_CAPSLOCK(const VWord*) { key_state_stub(); }
void rtn_NUMLOCK(const VWord*) { key_state_stub(); }
void rtn_SCRLOCK(const VWord*) { key_state_stub(); }
void rtn_ISALT(const VWord*) { key_state_stub(); }
void rtn_ISCTRL(const VWord*) { key_state_stub(); }
void rtn_ISINS(const VWord*) { key_state_stub(); }
void rtn_ISLSHIFT(const VWord*) { key_state_stub(); }
void rtn_ISRSHIFT(const VWord*) { key_state_stub(); }

namespace {
bool mouse_on() { return set_state.on(SET_MOUSE); }
void mouse_poll() {
    // While the mouse is off nothing is polled, so MROW and MCOL report the last stored position.
    if (mouse_on()) con_mouse_poll();
}
}  // namespace

void rtn_GETMOUSE(const VWord*) { pshl_kxrpn(mouse_on() ? 1 : 0); }

void rtn_BUTMOUSE(const VWord* args) {
    if (!mouse_on()) {
        pshi_kxrpn(0);
        return;
    }
    mouse_poll();
    const std::int64_t n = lib_arg_int(args, 1, 0);
    if (n < 0 || n > 2) {
        pshi_kxrpn(0);
        return;
    }
    const int v = keyboard.mouse_state.click[n];
    // Reading a click count uses it up, so a second call gives 0 until another click is recorded.
    keyboard.mouse_state.click[n] = 0;
    pshi_kxrpn(static_cast<std::uint16_t>(v));
}

void rtn_POSMOUSE(const VWord* args) {
    if (mouse_on()) {
        mouse_poll();
        std::int64_t row = lib_arg_int(args, 1, 0), col = lib_arg_int(args, 2, 0);
        // Positions outside the screen are moved to the nearest edge: with a last row of 24, row
        // 99 becomes 24 and row -3 becomes 0. This is done before the values are narrowed to
        // bytes.
        row = row < 0 ? 0 : row > con_last_row() ? con_last_row() : row;
        col = col < 0 ? 0 : col > con_last_col() ? con_last_col() : col;
        keyboard.mouse_state.row = static_cast<std::uint8_t>(row);
        keyboard.mouse_state.col = static_cast<std::uint8_t>(col);
        con_mouse_move(static_cast<int>(row), static_cast<int>(col));
    }
    pshl_kxrpn(0);
}

void rtn_MROW(const VWord*) {
    mouse_poll();
    pshi_kxrpn(keyboard.mouse_state.row);
}
void rtn_MCOL(const VWord*) {
    mouse_poll();
    pshi_kxrpn(keyboard.mouse_state.col);
}

// TONE(frequency, duration): operands read as 32-bit numbers.
void rtn_TONE(const VWord* args) {
    std::int32_t f = 0, d = 0;
    arg_long(arg_op(args[0]), f);
    arg_long(arg_op(args[1]), d);
    con_tone(f, d);
    pshl_kxrpn(0);
}

// Forgets bindings, saved bindings, the READ hook and the slot flags. Setting the counts to 0 is
// enough for the tables, since entries at or beyond the count are not read.
void inkey_reset() {
    key_bindings.set_key_table.count = 0;
    key_bindings.key_table_stack.top = 0;
    readvar_hook = nullptr;
    g.used = false;
    std::memset(g.slot, 0, sizeof g.slot);
}

}  // namespace vok
