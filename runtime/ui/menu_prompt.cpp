// @...PROMPT and MENU TO: the one prompt list of the runtime and the light-bar menu over it.
//
// @...PROMPT draws an item and appends it to the list; MENU TO runs over the prompts from
// the menu base to the end of the list and drops them when it ends. A SET KEY procedure
// that runs during a menu sees the base moved past the running menu's prompts, so the
// prompts it defines form a menu of their own and the outer menu goes on unchanged.
//
// Texts and messages are copied into the list when the prompt is defined, so a computed
// message lives exactly as long as its prompt.
#include <string>
#include <utility>
#include <vector>

#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/keyboard.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/output/colors.h"
#include "runtime/ui/get_read.h"
#include "runtime/ui/inkey.h"
#include "runtime/ui/light_bar.h"

namespace vok {

namespace {

constexpr int kMaxPrompts = 100;
constexpr std::size_t kPromptTextMax = 40;

struct Prompt {
    int row = 0, col = 0;
    std::string text;          // at most 40 characters
    int last_col = 0;
    std::uint8_t hot = 0;      // 0: no hot letter (blank text)
    int hot_offset = 0;
    std::uint8_t normal = 7, bar = 0x70, hot_attr = 7, message_attr = 7;
    bool has_message = false;
    std::string message;
};

struct PromptList {
    int count = 0;
    int base = 1;              // first prompt of the running menu
    int last = 0;              // its last prompt
    int current = 0;           // absolute prompt number, 0 none
    int message_width = 0;     // width of the last message shown
    int message_row = -1;      // the row it was shown on (-1: none yet)
    int earlier_width = 0;     // the last menu's message width on this menu's message row
    Prompt items[kMaxPrompts];
};
PromptList g;

Prompt& item(int n) { return g.items[n - 1]; }

// Writes text at (row, col) in attr, cut at the right edge of the screen.
void put_text(int row, int col, const std::string& text, std::uint8_t attr) {
    const int room = con_last_col() - col + 1;
    if (room <= 0 || text.empty()) return;
    const std::size_t n = text.size() < static_cast<std::size_t>(room) ? text.size() : static_cast<std::size_t>(room);
    const std::uint8_t saved = con_attr();
    con_set_pos(row, col);
    con_set_attr(attr);
    con_write(text.data(), n);
    con_set_attr(saved);
}

void paint_hot(const Prompt& p) {
    if (p.hot == 0) return;
    const int c = p.col + p.hot_offset;
    if (c <= con_last_col()) con_fill_attr(p.row, c, p.row, c, p.hot_attr);
}

void paint(const Prompt& p, bool lit) {
    if (!p.text.empty()) {
        const int right = p.last_col < con_last_col() ? p.last_col : con_last_col();
        con_fill_attr(p.row, p.col, p.row, right, lit ? p.bar : p.normal);
    }
    if (!lit) paint_hot(p);
}

// The message of a highlighted prompt on the SET MESSAGE row, blanking what a longer
// message before it left.
void show_message(const Prompt& p) {
    if (!p.has_message && g.message_width == 0) return;
    // The first message of a menu also blanks what the last menu wrote on the row.
    if (p.has_message && !p.message.empty()) {
        if (g.message_width < g.earlier_width) g.message_width = g.earlier_width;
        g.earlier_width = 0;
    }
    const int screen_width = con_last_col() + 1;
    std::string text = p.has_message ? p.message : "";
    if (text.size() > static_cast<std::size_t>(screen_width)) text.resize(static_cast<std::size_t>(screen_width));
    const int len = static_cast<int>(text.size());
    if (len > g.message_width) g.message_width = len;
    const int width = g.message_width;
    std::string line(static_cast<std::size_t>(width), ' ');
    int start = 0, offset = 0;
    if (set_state.on(SET_MESSAGE_CENTER)) {
        start = (screen_width - width) / 2;
        offset = (width - len) / 2;
    }
    line.replace(static_cast<std::size_t>(offset), text.size(), text);
    g.message_row = set_state.b[SET_MESSAGE];
    put_text(g.message_row, start, line, p.message_attr);
}

std::uint8_t upper_az(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

// The prompt whose hot letter is the key, searched from the current prompt on and
// wrapping; skip_current passes over the current prompt. 0 when none matches.
int hot_match(std::uint8_t key, int cur, bool skip_current) {
    const int first = g.base, n = g.last - g.base + 1;
    const std::uint8_t k = upper_az(key);
    for (int i = 0; i < n; ++i) {
        const int p = first + (cur - first + i) % n;
        if (skip_current && p == cur) continue;
        if (item(p).hot != 0 && upper_az(item(p).hot) == k) return p;
    }
    return 0;
}

void store_choice(const std::uint8_t* ref, int choice) {
    pshi_kxrpn(static_cast<std::uint16_t>(choice));
    assign_top_to(ref);
}

// The choice relative to the menu base, 0 when none.
int relative(int cur) { return cur == 0 ? 0 : cur - g.base + 1; }

// What a key does to the menu.
enum class MenuAct { None, Move, Accept, Escape };

MenuAct menu_key(KeyPair k, int& cur) {
    const int first = g.base, last = g.last;
    const bool wrap = set_state.on(SET_WRAP);
    std::uint8_t c = k.ascii;
    if (c == 0) {
        // Extended keys by their scan byte, folded onto the control characters above.
        switch (k.scan) {
            case SC_HOME: c = 1; break;
            case SC_END: c = 6; break;
            case SC_UP: case SC_LEFT: c = 5; break;
            case SC_DOWN: case SC_RIGHT: c = 24; break;
            case SC_PGUP: case SC_PGDN: c = 13; break;
            default: return MenuAct::None;
        }
    }
    switch (c) {
        case 1: cur = first; return MenuAct::Move;                   // Home, Ctrl+A
        case 6: cur = last; return MenuAct::Move;                    // End, Ctrl+F
        case 5: case 19:                                             // Ctrl+E, Ctrl+S
            if (cur > first) --cur;
            else if (wrap) cur = last;
            return MenuAct::Move;
        case 24: case 4:                                             // Ctrl+X, Ctrl+D
            if (cur < last) ++cur;
            else if (wrap) cur = first;
            return MenuAct::Move;
        case 13: case 3: case 18: return MenuAct::Accept;            // Enter, Ctrl+C, Ctrl+R
        case 27: return MenuAct::Escape;
        default: break;
    }
    if (c < 32) return MenuAct::None;
    if (!set_state.on(SET_CONFIRM)) {
        const int p = hot_match(c, cur, false);
        if (p == 0) return MenuAct::None;
        cur = p;
        return MenuAct::Accept;
    }
    const int p = hot_match(c, cur, true);
    if (p != 0) cur = p;
    return MenuAct::Move;
}

// Reads keys for the highlighted prompt until the bar moves or the menu ends; a SET KEY
// procedure runs with the base moved past the running menu and the menu's state put back.
MenuAct read_menu_key(const std::uint8_t* ref, int& cur) {
    for (;;) {
        kbd_wait_key();
        const InkeyCode code = key_to_inkey(kbd_current_key());
        if (const ProcRef* bound = set_key_find(code)) {
            const ProcRef proc = *bound;
            store_choice(ref, relative(cur));
            const int base = g.base, last = g.last, width = g.message_width;
            const std::vector<std::uint8_t> var = read_current_var();
            g.base = g.count + 1;
            g.last = g.count;
            call_key_proc(&proc);
            g.base = base;
            g.last = last;
            g.current = cur;
            g.message_width = width;
            read_set_current_var(var);
            return MenuAct::None;  // the bar is drawn again: the procedure may have drawn over it
        }
        function_key_stuff(code);
        int next = cur;
        const MenuAct act = menu_key(kbd_current_key(), next);
        if (act == MenuAct::None) continue;
        if (act == MenuAct::Move && next == cur) continue;
        cur = next;
        return act;
    }
}

// Drops the prompts from number `from` on.
void drop_prompts(int from) {
    for (int i = from; i <= g.count; ++i) item(i) = Prompt{};
    g.count = from - 1;
}

}  // namespace

// @ row, col PROMPT text [MESSAGE m] [HILITE h] [COLOR c]: ArgDesc, row, column, text,
// message, hot letter, colour.
void rtn_CMD_PRPT(const VWord* args) {
    if (g.count >= kMaxPrompts) rt_error(ERR_TOO_MANY_PROMPTS);
    Prompt p;
    p.row = lib_arg_byte(args, 1, 0);
    p.col = lib_arg_byte(args, 2, 0);
    if (p.row > con_last_row()) p.row = con_last_row();
    if (p.col > con_last_col()) p.col = con_last_col();
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(lib_argc(args) >= 6 ? arg_op(args[6]) : nullptr, attrs);
    p.normal = attrs[0];
    p.bar = set_state.on(SET_INTENSITY) ? attrs[1] : attrs[0];
    p.hot_attr = attrs[2] != 0 ? attrs[2] : attrs[0];
    p.message_attr = attrs[3];
    const TextArg t = lib_arg_text(args, 3);
    p.text.assign(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length > 0 ? t.length : 0));
    if (p.text.size() > kPromptTextMax) p.text.resize(kPromptTextMax);
    p.last_col = p.col + static_cast<int>(p.text.size()) - 1;
    std::uint8_t hint = 0;
    if (lib_argc(args) >= 5 && lib_arg_given(args, 5)) {
        const TextArg h = lib_arg_text(args, 5);
        if (h.length > 0) hint = h.data[0];
    }
    const int at = hot_letter_offset(p.text, hint);
    if (at >= 0) {
        p.hot = static_cast<std::uint8_t>(p.text[static_cast<std::size_t>(at)]);
        p.hot_offset = at;
    }
    if (lib_argc(args) >= 4 && lib_arg_given(args, 4)) {
        const TextArg m = lib_arg_text(args, 4);
        p.has_message = true;
        p.message.assign(reinterpret_cast<const char*>(m.data), static_cast<std::size_t>(m.length > 0 ? m.length : 0));
    }
    put_text(p.row, p.col, p.text, p.normal);
    paint_hot(p);
    ++g.count;
    item(g.count) = std::move(p);
}

// MENU TO var: the variable (a reference).
void rtn_CMD_MENU(const VWord* args) {
    const std::uint8_t* var = arg_op(args[0]);
    const std::uint8_t* ref = var ? arg_ref_of(var) : nullptr;
    if (!ref) rt_error(ERR_PARAM_TYPE, var);
    const std::vector<std::uint8_t> saved_var = read_current_var();
    read_set_current_var(std::vector<std::uint8_t>(ref, ref + ref_size(ref)));
    const int base = g.base;
    g.last = g.count;
    // A menu shown again on the row an earlier menu wrote its message on blanks the whole
    // of that message with its first one, not only as much as its own messages take.
    g.earlier_width = g.message_row == set_state.b[SET_MESSAGE] ? g.message_width : 0;
    g.message_width = 0;
    const std::uint8_t saved_cursor = set_state.b[SET_CURSOR];
    if (set_state.on(SET_MOUSE)) cursor_switch(true);
    else if (set_state.on(SET_INTENSITY)) cursor_switch(false);

    int cur = 0;
    if (g.last >= base) {
        int n = 1;
        if (var_find(ref) != 0 && operand_eval(ref, KM_NUMBER) == 0) {
            double d = 1;
            arg_double(ref, d);
            n = d < 1 ? 1 : (d > kMaxPrompts ? kMaxPrompts : static_cast<int>(d));
        }
        cur = base + n - 1;
        if (cur > g.last) cur = g.last;
    }
    bool escaped = false;
    while (cur != 0 && cur >= base && cur <= g.last) {
        g.current = cur;
        Prompt& p = item(cur);
        paint(p, true);
        show_message(p);
        con_set_pos(p.row, p.col);
        con_sync_cursor();
        int next = cur;
        const MenuAct act = read_menu_key(ref, next);
        paint(item(cur), false);
        cur = next;
        if (act == MenuAct::Accept) break;
        if (act == MenuAct::Escape) {
            escaped = true;
            break;
        }
    }
    store_choice(ref, escaped ? 0 : relative(cur));
    cursor_switch(saved_cursor != 0);
    drop_prompts(base);
    g.last = g.count;
    read_set_current_var(saved_var);
    g.current = 0;
}

// The menu and popup forms of the graphical edition.
void rtn_CMD_DEFMENU(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_DEFPOPUP(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_STWMENU(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_ENABMENU(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_RELMENU(const VWord*) { rt_error(ERR_CON32W_ONLY); }

}  // namespace vok
