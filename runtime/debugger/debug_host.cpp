// The runtime's host-service record, the four entry points and the per-line check.
#include "runtime/debugger/debug_host.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/arena.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/key_input.h"
#include "platform/process.h"
#include "platform/rt_error.h"
#include "runtime/core/companion.h"
#include "runtime/core/debugger_attach.h"
#include "runtime/core/fase.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/db/work_area.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/text_ui.h"
#include "runtime/ui/inkey.h"
#include "runtime/output/picture.h"

namespace vok {

DebugHost* kdb_host = nullptr;
KdbAttach kdb_attach;
std::uint8_t kdb_armed = 0;

namespace {

// --- console services over the console layer --------------------------------------------

void page_size(int size) { kdb_ui.page_size = size; }
void select_buffer(int n) { con_target_buffer(n); }
void show_buffer(int n) { con_show_buffer(n); }
void cursor_shape(int top, int bottom) { con_cursor_shape(top, bottom); }
void set_pos(int row, int col) { con_set_pos(row, col); }
void move_cursor() { con_goto(con_row(), con_col()); }
void write_n(const char* text, std::size_t n) { con_write(text, n); }
void write_text(const char* text) { con_puts(text); }
void write_char(std::uint8_t ch) { con_putc(ch); }
void write_n_at(int row, int col, std::uint8_t colour, const char* text, std::size_t n) {
    con_set_pos(row, col);
    con_set_attr(colour);
    con_write(text, n);
}
void write_text_at(int row, int col, std::uint8_t colour, const char* text) {
    write_n_at(row, col, colour, text, std::strlen(text));
}
void write_char_at(int row, int col, std::uint8_t colour, std::uint8_t ch) {
    con_set_pos(row, col);
    con_set_attr(colour);
    con_putc(ch);
}
void write_n_refresh(const char* text, std::size_t n) {
    const int row = con_row(), col = con_col();
    con_write(text, n);
    con_refresh_span(row, col, static_cast<int>(n));
}
void write_char_refresh(std::uint8_t ch) { write_n_refresh(reinterpret_cast<const char*>(&ch), 1); }
void blank_box(int top, int left, int bottom, int right, std::uint8_t colour) {
    con_region(0, colour, top, left, bottom, right);
}
void recolour_box(int top, int left, int bottom, int right, std::uint8_t colour) {
    con_fill_attr(top, left, bottom, right, colour);
}
std::size_t save_box(int top, int left, int bottom, int right, void* buf) {
    return con_read_cells(top, left, bottom, right, buf);
}
void restore_box(int top, int left, int bottom, int right, const void* buf) {
    con_write_cells(top, left, bottom, right, buf);
}
void scroll_box(int top, int left, int bottom, int right, int n, std::uint8_t colour) {
    con_scroll_box(top, left, bottom, right, n, colour);
}

// --- keys: the console's input queue, not the program's type-ahead buffer ---------------

bool console_key(std::uint8_t* ascii, std::uint8_t* scan) {
    KeyPair k;
    if (!key_input_take(k, true)) return false;
    *ascii = k.ascii;
    *scan = k.scan;
    return true;
}
bool console_waiting() { return key_input_check(true); }
bool keys_ran_out() { return key_input_exhausted(); }
void sleep_ms(int ms) {
    // A wait between key polls returns early when a key comes; the Animate pause sleeps.
    if (ms <= 5 && !key_input_exhausted()) key_input_wait(ms);
    else clock_sleep_ms(ms);
}

// --- files, memory, runtime -------------------------------------------------------------

int file_open(const char* name) {
    const int h = fh_open_exact(name, "RS");
    return h > 0 ? h : -1;
}
void file_close(int h) { fh_close(h); }
double text_to_double(const char* text) { return std::strtod(text, nullptr); }
const char* picture_of(int type) { return default_picture(type).c_str(); }
void raise_error(int error) { rt_error(error); }

int run_command(const char* command) {
    const char* argv[] = {command, nullptr};
    ChildHooks around;
    around.before = [] { std::fflush(nullptr); };
    // The shell is interactive: no time limit worth the name.
    return proc_run(argv, INT_MAX, around) == ChildOutcome::NotStarted ? -1 : 0;
}

// The debugger's screen bounds, which its host reports.
struct HostBounds {
    std::uint8_t top_row = 0, left_col = 0;
    std::uint8_t last_row = 24, last_col = 79;
};
HostBounds g;

DebugHost g_runtime = {
    &con_state.row, &con_state.col, &con_state.attr,
    &kdb_ui.own_cursor, &kdb_ui.cursor_top, &kdb_ui.cursor_bottom,
    nullptr, &set_state.set_cursor_shape[1], &set_state.set_cursor_shape[0],
    &g.top_row, &g.last_row, &g.left_col, &g.last_col,
    &kdb_ui.bell_on_full, nullptr, nullptr, nullptr,
    &kdb_ui.key_ascii, &kdb_ui.key_scan, &kdb_ui.stay_when_full, &kdb_ui.insert, &kdb_ui.kbd_flags,
    nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr,
    page_size, select_buffer, cursor_shape, show_buffer, set_pos, move_cursor, con_newline,
    write_n, write_text, write_char, write_n_at, write_text_at, write_char_at, con_tone,
    write_n_refresh, con_refresh, con_refresh_span, write_char_refresh,
    blank_box, recolour_box, save_box, restore_box, scroll_box,
    console_waiting, sleep_ms, console_key, keys_ran_out,
    para_alloc, para_free, file_open, fh_read, fh_seek, file_close, text_to_double, picture_of,
    raise_error, proc_name_at, run_command, con_suspend, con_resume,
};

// The routine behind Alt+D's SET KEY binding.
void hotkey_routine(const VWord*) {
    std::uint32_t line = 0;
    linfo_get(&line, nullptr, nullptr);
    if (line != 0 && !kdb_attach.busy) linfo_step();
    pshfalse_kxrpn();
}

}  // namespace

DebugHost& kdb_runtime_host() { return g_runtime; }

void kdb_host_attach() {
    g.last_row = static_cast<std::uint8_t>(con_last_row());
    g.last_col = static_cast<std::uint8_t>(con_last_col());
    kdb_host_point_at_state(g_runtime);
    kdb_host = &g_runtime;
}

void kdb_host_point_at_state(DebugHost& h) {
    h.set_cursor = &set_state.b[SET_CURSOR];
    h.bell_duration = &set_state.set_bell.duration;
    h.bell_frequency = &set_state.set_bell.frequency;
    h.sets = &set_state;
    h.current_area = &areas.current_area;
    h.work_areas = areas.work_areas;
    h.set_network = &set_state.b[SET_NETWORK];
    h.set_neterr = &set_state.b[SET_NETERR];
    h.set_precedence = &set_state.b[SET_PRECEDENCE];
    h.currency = set_state.set_currency;
    h.delimiters = set_state.set_delimiters;
    h.delmark = &set_state.set_delmark;
    h.point = &set_state.set_point;
    h.mark = &set_state.set_mark;
    h.separator = &set_state.set_separator;
    h.alternate_file = set_state.set_alternate_file;
    h.device_file = set_state.device_file_name;
    h.printer = set_state.printer_name;
    h.default_dir = set_state.default_dir;
    h.path = set_state.set_path;
    h.typeahead_keys = &keyboard.typeahead.capacity;
    h.fase_depth = &levels.fase_depth;
}

// --- the per-line check -------------------------------------------------------------------

bool kdb_check_hotkey(const char* source) {
    (void)source;
    // The program's type-ahead buffer comes first, then what the console offers.
    KeyPair k;
    const bool in_buffer = keyboard.typeahead.count > 0;
    if (in_buffer) k = keyboard.typeahead.keys[keyboard.typeahead.head];
    else if (!key_input_glance(k, true)) return false;
    if (k.ascii != 0 || k.scan != kKdbAltDScan || line_info.line == 0) return false;
    if (in_buffer) {
        std::uint8_t a, s;
        kbd_take_key(&a, &s);
    } else {
        key_input_take(k, true);
    }
    return true;
}

namespace {

// The most lines one quiet check lets go unchecked (once the key source has ended, its
// quiet stretch is endless): a bound on the wait, should a signal handler's arming ever
// fall between the load and the store of a countdown step.
constexpr int kKdbIdleLines = 1 << 16;

[[gnu::noinline]] std::uint8_t check_line(const char* source, std::uint32_t line) {
    // While the debugger runs (a stop, a watch point's own p-code) no line stops it again;
    // the viewer's question whether a line is marked is still answered.
    if (kdb_attach.busy && kdb_attach.enter_on_hit) return KDB_GO;
    bool hit = false;
    if (kdb_attach.enter_on_hit) {
        hit = kdb_check_hotkey(source);
        if (!hit && (kdb_armed & KDB_ARMED_WATCH_POINTS) && kdb_watch_points_exist()) {
            kdb_attach.busy = 1;
            hit = kdb_watch_points_hit();
            kdb_attach.busy = 0;
        }
    }
    if (!hit && (kdb_armed & KDB_ARMED_TO_LINE)) hit = kdb_to_line_hit(source, line);
    if (!hit && (kdb_armed & KDB_ARMED_BREAKPOINTS)) hit = kdb_bp_hit(source, line);
    if (!hit) return KDB_GO;
    return kdb_attach.enter_on_hit ? kdb_manage(source, line) : std::uint8_t{KDB_STEP};
}

}  // namespace

std::uint8_t kdb_check(const char* source, std::uint32_t line) {
    // Most lines: nothing is armed, the program's buffer is empty and the key source has
    // said it is quiet for its next glances. Each of those lines would only count a glance
    // down, so the line information skips them all (at most kKdbIdleLines at a time) and
    // the key source is glanced at the line after, as often as per-line glances would.
    // Arming anything (a key stuffed, a breakpoint, a step) cuts the wait short.
    if (!kdb_armed && keyboard.typeahead.count == 0 && key_glance_idle > 0 && kdb_attach.enter_on_hit && !kdb_attach.busy) {
        const int lines = key_glance_idle < kKdbIdleLines ? key_glance_idle : kKdbIdleLines;
        key_glance_idle -= lines;
        linfo_idle(static_cast<std::uint32_t>(lines));
        return KDB_GO;
    }
    return check_line(source, line);
}

void kdb_set_armed(std::uint8_t bits, bool on) {
    if (!on) {
        kdb_armed &= static_cast<std::uint8_t>(~bits);
        return;
    }
    kdb_armed |= bits;
    linfo_arm();
}

std::uint8_t kdb_manage(const char* source, std::uint32_t line) {
    if (kdb_attach.busy) return KDB_GO;
    // The companion module's procedures are stepped over: the stop waits for the next line
    // of the program's own code.
    if (companion_line_running()) return KDB_STEP_INTO;
    kdb_to_line_clear_at(source, line);
    kdb_attach.busy = 1;
    const KdbRunMode mode = kdb_enter(source ? source : "", line);
    kdb_attach.busy = 0;
    return mode;
}

bool kdb_is_breakpoint(const char* source, std::uint32_t line) {
    kdb_attach.enter_on_hit = 0;
    const bool hit = kdb_check(source, line) != KDB_GO;
    kdb_attach.enter_on_hit = 1;
    return hit;
}

void kdb_free() {
    kdb_view_release();
    if (kdb_attach.ever_set_up && kdb_host) kdb_host->show_buffer(0);
}

void kdb_attach_reset() {
    kdb_attach = KdbAttach{};
    kdb_armed = 0;
}

// --- the routines of the name table ---------------------------------------------------------

void rtn_KDB_INIT_KDEBUG(const VWord*) {
    kdb_host_attach();
    kdb_attach.display_mode = 0;
    kdb_host->select_buffer(0);
    kdb_init_screen();
    // Alt+D reaches no interactive command: the hot key's procedure runs at once.
    const ProcRef ref = make_ref('D', callable_index(hotkey_routine));
    set_key_bind(K_ALT_D, &ref);
}

void rtn_KDB_CHKBKPT(const VWord* args) {
    if (args && args[0] == kDebugHookNative) {
        *reinterpret_cast<LineHook*>(args[1]) = kdb_check;
        return;
    }
    if (!args || args[0] != kDebugHookCall) return;
    *reinterpret_cast<std::uint8_t*>(args[3]) =
        kdb_check(reinterpret_cast<const char*>(args[1]), static_cast<std::uint32_t>(args[2]));
}

void rtn_KDB_MNGRBKPT(const VWord* args) {
    if (args && args[0] == kDebugHookNative) {
        *reinterpret_cast<LineHook*>(args[1]) = kdb_manage;
        return;
    }
    if (!args || args[0] != kDebugHookCall) return;
    *reinterpret_cast<std::uint8_t*>(args[3]) =
        kdb_manage(reinterpret_cast<const char*>(args[1]), static_cast<std::uint32_t>(args[2]));
}

void rtn_KDB_FREE_KDEBUG(const VWord*) { kdb_free(); }

}  // namespace vok
