// The keyboard layer: the type-ahead buffer, the last and current key, the key source (the
// key input or a keystroke macro) and error 95 for the break flag (at a key wait, or at the
// next line on a second interrupt); LASTKEY, NEXTKEY, KEYBOARD and SET/CLEAR TYPEAHEAD.
#include "runtime/core/keyboard.h"

#include <cmath>
#include <cstring>

#include "platform/arena.h"
#include "platform/break_flag.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/rt_error.h"
#include "runtime/core/line_info.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

// The start-up buffer, the arena buffer's generation and the last and current keys.
struct KeyboardLocal {
    KeyPair start_area[kTypeaheadStart]{};
    std::uint32_t buffer_generation = 0;  // the arena generation of an arena buffer
    KeyPair last{};
    KeyPair current{};
    LineHook saved_check = nullptr;  // the line hook a pending interrupt stands in for
};
KeyboardLocal g;

bool buffer_is_arena() { return keyboard.typeahead.keys != g.start_area; }

// An arena buffer goes with its arena: after the arena was replaced the start-up area is
// used again (with no keys waiting).
void check_buffer() {
    if (buffer_is_arena() && g.buffer_generation != fmbuf_generation()) {
        keyboard.typeahead = {g.start_area, kTypeaheadStart, 0, 0};
    }
}

bool buffer_empty() {
    check_buffer();
    return keyboard.typeahead.count == 0;
}

// Takes the first waiting key; the buffer must hold one.
KeyPair pop_first() {
    const KeyPair k = keyboard.typeahead.keys[keyboard.typeahead.head];
    keyboard.typeahead.head = (keyboard.typeahead.head + 1) % keyboard.typeahead.capacity;
    --keyboard.typeahead.count;
    if (keyboard.typeahead.count == 0) keyboard.typeahead.head = 0;
    return k;
}

// The key-read hook with a pair (record mode, KEYBOARD).
void record_key(KeyPair k) {
    if (key_source_hooks.key_read) key_source_hooks.key_read(&k);
}

void raise_if_interrupted() {
    if (break_flag_take()) rt_error(ERR_INTERRUPTED);
}

// --- a second interrupt while the first is pending ----------------------------------------

std::uint8_t interrupt_at_line(const char*, std::uint32_t) {
    line_info.hooks.check = g.saved_check;
    break_flag_clear();
    return LINE_INTERRUPT;
}

// Runs inside the signal handler: only stores a pointer and the line countdown.
void on_repeated_interrupt() {
    if (line_info.hooks.check == interrupt_at_line) return;
    g.saved_check = line_info.hooks.check;
    line_info.hooks.check = interrupt_at_line;
    linfo_arm();
}

}  // namespace

KeyboardState keyboard = {{g.start_area, kTypeaheadStart, 0, 0}, 'N', {}};
KeySourceHooks key_source_hooks;

int kbd_source(int mode) {
    switch (mode) {
        case 0: {
            if (keyboard.keymacro_mode == 'R') {
                const std::uint16_t w = key_source_hooks.key_read ? key_source_hooks.key_read(nullptr) : 0;
                g.current = KeyPair::of_word(w);
                return g.current.none() ? 0 : 1;
            }
            KeyPair k;
            if (!key_input_take(k, buffer_empty())) return 0;
            g.current = k;
            if (keyboard.keymacro_mode == 'M') record_key(k);
            return 1;
        }
        case 1: {
            if (keyboard.keymacro_mode == 'R') return key_source_hooks.key_ready && key_source_hooks.key_ready(nullptr) ? 1 : 0;
            const bool ready = key_input_check(buffer_empty());
            if (keyboard.keymacro_mode == 'M' && key_source_hooks.key_ready) key_source_hooks.key_ready(&ready);
            return ready ? 1 : 0;
        }
        case 99:
            return 0;
        default:
            rt_error(ERR_INTERNAL);
    }
}

bool kbd_pump() {
    check_buffer();
    while (kbd_source(1)) {
        if (keyboard.typeahead.count >= keyboard.typeahead.capacity) return true;
        if (!kbd_source(0)) break;
        kbd_push_key(g.current.ascii, g.current.scan);
    }
    return false;
}

void kbd_wait_key() {
    raise_if_interrupted();
    kbd_pump();
    while (keyboard.typeahead.count == 0) {
        if (kbd_source(0)) {
            kbd_push_key(g.current.ascii, g.current.scan);
            break;
        }
        if (keyboard.keymacro_mode == 'R') {
            // A replay answers from its file: the next read takes the next record.
            if (!key_source_hooks.key_ready) break;
            continue;
        }
        key_input_wait(-1);
        raise_if_interrupted();
    }
    if (keyboard.typeahead.count == 0) return;
    g.last = pop_first();
    g.current = g.last;
}

bool kbd_key_ready() {
    raise_if_interrupted();
    kbd_pump();
    return keyboard.typeahead.count > 0;
}

bool kbd_take_key(std::uint8_t* ascii_out, std::uint8_t* scan_out) {
    kbd_pump();
    if (keyboard.typeahead.count == 0) {
        if (ascii_out) *ascii_out = 0;
        if (scan_out) *scan_out = 0;
        return false;
    }
    g.last = pop_first();
    if (ascii_out) *ascii_out = g.last.ascii;
    if (scan_out) *scan_out = g.last.scan;
    return true;
}

bool kbd_push_key(std::uint8_t ascii, std::uint8_t scan) {
    check_buffer();
    if (keyboard.typeahead.count >= keyboard.typeahead.capacity) return false;
    keyboard.typeahead.keys[(keyboard.typeahead.head + keyboard.typeahead.count) % keyboard.typeahead.capacity] = {ascii, scan};
    ++keyboard.typeahead.count;
    // The line hooks look at the buffer's first key (the debugger's Alt+D) from the next line.
    linfo_arm();
    return true;
}

void kbd_clear() {
    check_buffer();
    keyboard.typeahead.head = 0;
    keyboard.typeahead.count = 0;
    // A replay asks its file nothing here: the keys a recorded run's clear dropped at the
    // console were never recorded, so the file's next record is already the run's next
    // question.
    if (keyboard.keymacro_mode == 'R') return;
    key_input_discard();
}

void kbd_idle(int ms) {
    // A replay never waits on the console: a timed pause only passes the time, a pause
    // for a key ends at once (the next poll asks the file).
    if (keyboard.keymacro_mode == 'R') {
        clock_sleep_ms(ms);
        return;
    }
    key_input_wait(ms);
}

KeyPair kbd_last_key() { return g.last; }
void kbd_set_last_key(KeyPair k) { g.last = k; }
KeyPair kbd_current_key() { return g.current; }
void kbd_set_current_key(KeyPair k) { g.current = k; }

KeyPair kbd_next_key() {
    kbd_pump();
    if (keyboard.typeahead.count == 0) return {};
    return keyboard.typeahead.keys[keyboard.typeahead.head];
}

void kbd_set_typeahead(int n) {
    if (n > kTypeaheadMax) n = kTypeaheadMax;
    if (n < 1) n = 1;
    check_buffer();
    auto* keys = static_cast<KeyPair*>(fmbuf_alloc(static_cast<std::uint32_t>(n) * sizeof(KeyPair)));
    if (!keys) rt_error(ERR_NO_MEMORY);
    const int keep = keyboard.typeahead.count < n ? keyboard.typeahead.count : n;
    for (int i = 0; i < keep; ++i) keys[i] = keyboard.typeahead.keys[(keyboard.typeahead.head + i) % keyboard.typeahead.capacity];
    if (buffer_is_arena()) fmbuf_free(keyboard.typeahead.keys);
    keyboard.typeahead = {keys, n, 0, keep};
    g.buffer_generation = fmbuf_generation();
}

int con_mouse_poll() {
    if (keyboard.mouse_state.latch) {
        keyboard.mouse_state.latch = false;
        return 1;
    }
    std::memset(keyboard.mouse_state.click, 0, sizeof keyboard.mouse_state.click);
    kbd_source(99);
    return 0;
}
void con_mouse_move(int, int) { con_sync_cursor(); }
void con_mouse_show() {}
void con_mouse_hide() {}
bool con_mouse_present() { return false; }

void kbd_reset() {
    if (buffer_is_arena() && g.buffer_generation == fmbuf_generation()) fmbuf_free(keyboard.typeahead.keys);
    keyboard.typeahead = {g.start_area, kTypeaheadStart, 0, 0};
    g.last = {};
    g.current = {};
    key_source_hooks = {};
    keyboard.keymacro_mode = 'N';
    keyboard.mouse_state = {};
}

void kbd_install_interrupt_rule() { break_set_repeat_action(on_repeated_interrupt); }

// --- built-ins --------------------------------------------------------------------------

namespace {

// A key code as a result: bit 15 set gives a negative number.
void push_code(int code) {
    const std::uint16_t w = static_cast<std::uint16_t>(code);
    if (w & 0x8000) pshf_kxrpn(static_cast<double>(static_cast<std::int16_t>(w)));
    else pshi_kxrpn(w);
}

void last_key_builtin(const VWord* args, int (*convert)(KeyPair)) {
    const int old = convert(g.last);
    if (lib_arg_given(args, 1)) g.last = inkey_to_key(static_cast<int>(lib_arg_int(args, 1, 0)));
    push_code(old);
}

int inkey_of(KeyPair k) { return key_to_inkey(k); }

}  // namespace

void rtn_LASTKEY(const VWord* args) { last_key_builtin(args, inkey_of); }
void rtn_XLASTKEY(const VWord* args) { last_key_builtin(args, key_to_xinkey); }
void rtn_NEXTKEY(const VWord*) { push_code(key_to_inkey(kbd_next_key())); }

void rtn_KLR_CLRKEYB(const VWord*) { kbd_clear(); }

// KEYBOARD: args[0] the count of operands, args[1] the flag, args[2...] the values.
void rtn_CMD_KEYB(const VWord* args) {
    const int count = static_cast<int>(static_cast<std::uint32_t>(args[0]));
    if (count < 1) return;
    const std::uint8_t* flag = arg_op(args[1]);
    if (operand_eval(flag, KM_TEXT) == 0 && operand_state.value_acc.length > 0 && (operand_state.value_acc.data[0] == 'N' || operand_state.value_acc.data[0] == 'n'))
        kbd_clear();
    if (keyboard.keymacro_mode == 'R') return;
    auto put = [](KeyPair k) {
        record_key(k);
        return kbd_push_key(k.ascii, k.scan);
    };
    for (int i = 1; i < count; ++i) {
        const std::uint8_t* op = arg_op(args[1 + i]);
        if (operand_eval(op, KM_NUM_OR_TEXT) != 0) rt_error(ERR_PARAM_TYPE, op);
        if (operand_state.value_acc.kind == 4 || operand_state.value_acc.kind == 5) {
            const TextArg t{operand_state.value_acc.data, operand_state.value_acc.length};
            for (std::int32_t j = 0; j < t.length; ++j)
                if (!put(char_key(t.data[j]))) return;
        } else {
            double d = 0;
            arg_double(op, d);
            const double whole = std::trunc(d);
            const int code = (whole >= -32768 && whole <= 65535) ? static_cast<int>(whole) : 0;
            if (!put(inkey_to_key(code))) return;
        }
    }
}

// SET TYPEAHEAD TO n.
void rtn_CMD_STTPHD(const VWord* args) {
    std::int32_t n = kTypeaheadStart;
    arg_long(arg_op(args[0]), n);
    kbd_set_typeahead(n);
}

}  // namespace vok
