// STAND-IN, to be deleted when the debugger's screen and text-UI engine land on this branch:
// the smallest versions of the few screen and engine services the source, watch and status
// windows call, written over the host record, so that the runtime links and the windows can
// be tested meanwhile.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/debugger/breakpoints.h"
#include "runtime/debugger/debug_host.h"
#include "runtime/debugger/debug_screen.h"
#include "runtime/debugger/debug_windows.h"
#include "runtime/debugger/text_ui.h"

namespace vok {

// Defines the debugger's shared state (host pointer, geometry, stop, key bytes) and routes drawing
// and key input to the host record. Keys travel from the host into kdb_ui, where the prompt and
// the windows read them. kdb_host starts null and must be set before any call that draws, saves a
// box or waits for a key.
DebugHost* kdb_host = nullptr;
KdbAttach kdb_attach;
// The source area is rows 2 to 23 and columns 1 to 78, which makes 22 rows of 78 characters, with
// the status line on row 24.
KdbScreen kdb_screen{0, 0, 24, 79, 2, 1, 23, 78, 24, {}};
KdbStop kdb_stop;
KdbUi kdb_ui;

// The entry number itself serves as the attribute, so KC_SETS_VALUE gives 39 whatever the display
// mode.
std::uint8_t kdb_colour(int entry) { return static_cast<std::uint8_t>(entry); }

void kdb_write_n_at(int row, int col, std::uint8_t colour, const char* text, std::size_t n) {
    kdb_host->write_n_at(row, col, colour, text, n);
}
void kdb_write_at(int row, int col, std::uint8_t colour, const char* text) {
    kdb_host->write_text_at(row, col, colour, text);
}
void kdb_char_at(int row, int col, std::uint8_t colour, std::uint8_t ch) {
    kdb_host->write_char_at(row, col, colour, ch);
}

// The eight frame characters run clockwise from the top left corner: 0, 2, 4 and 6 are corners, 1,
// 3, 5 and 7 the sides between them. The interior is left as it was.
void kdb_draw_box(int top, int left, int bottom, int right, const char* frame, std::uint8_t colour) {
    for (int c = left + 1; c < right; ++c) {
        kdb_char_at(top, c, colour, static_cast<std::uint8_t>(frame[1]));
        kdb_char_at(bottom, c, colour, static_cast<std::uint8_t>(frame[5]));
    }
    for (int r = top + 1; r < bottom; ++r) {
        kdb_char_at(r, left, colour, static_cast<std::uint8_t>(frame[7]));
        kdb_char_at(r, right, colour, static_cast<std::uint8_t>(frame[3]));
    }
    kdb_char_at(top, left, colour, static_cast<std::uint8_t>(frame[0]));
    kdb_char_at(top, right, colour, static_cast<std::uint8_t>(frame[2]));
    kdb_char_at(bottom, right, colour, static_cast<std::uint8_t>(frame[4]));
    kdb_char_at(bottom, left, colour, static_cast<std::uint8_t>(frame[6]));
}

void* kdb_alloc(std::size_t bytes, bool) { return std::malloc(bytes); }
void kdb_release(void* p) { std::free(p); }

// The buffer has one fixed size whatever the box. The caller owns it until kdb_restore_box, which
// frees it, so each saved box can be restored only once and with the same coordinates.
void* kdb_save_box(int top, int left, int bottom, int right) {
    void* buf = std::malloc(kKdbSaveBytes);
    kdb_host->save_box(top, left, bottom, right, buf);
    return buf;
}
void kdb_restore_box(int top, int left, int bottom, int right, void* saved) {
    kdb_host->restore_box(top, left, bottom, right, saved);
    std::free(saved);
}

void kdb_sync_cursor() { kdb_host->sync_cursor(); }
void kdb_clear_key() { kdb_ui.key_ascii = kdb_ui.key_scan = 0; }

void kdb_wait_key() {
    kdb_clear_key();
    for (;;) {
        kdb_host->read_key();
        kdb_ui.key_ascii = *kdb_host->key_ascii;
        kdb_ui.key_scan = *kdb_host->key_scan;
        // Either byte being nonzero counts as a key, so one with only a scan code is returned too.
        if (kdb_ui.key_ascii || kdb_ui.key_scan) return;
        // Asked only after an empty read, so remaining keys are delivered first. The made-up
        // Escape lets loops that wait for a key end instead of spinning forever.
        if (kdb_host->keys_ran_out()) {
            kdb_ui.ran_out = 1;
            kdb_ui.key_ascii = 27;
            kdb_ui.key_scan = 1;
            return;
        }
        kdb_host->sleep_ms(5);
    }
}

double kdb_prompt(int row, int left, int right, const char* prompt, char* text, int limit,
                  KdbPromptColours colours, const char* frame, char type) {
    kdb_draw_box(row, left, row + 3, right, frame, colours.frame);
    kdb_write_at(row + 1, left + 1, colours.prompt, prompt);
    std::string edit;
    for (;;) {
        kdb_wait_key();
        if (kdb_ui.key_ascii == 27) return 0;
        if (kdb_ui.key_ascii == 13) break;
        if (kdb_ui.key_ascii >= 32 && static_cast<int>(edit.size()) < limit &&
            (type != 'N' || (kdb_ui.key_ascii >= '0' && kdb_ui.key_ascii <= '9')))
            edit += static_cast<char>(kdb_ui.key_ascii);
    }
    std::memcpy(text, edit.c_str(), edit.size() + 1);
    return type == 'N' ? std::atof(text) : 0;
}

bool kdb_is_breakpoint(const char* source, std::uint32_t line) {
    return kdb_to_line_hit(source, line) || kdb_bp_hit(source, line);
}

void kdb_draw_status_line() {}
void kdb_draw_menu_bar() {}

// Only the last five digits are kept, so 123456 becomes "23456" and the result never exceeds five
// characters and the terminator.
char* kdb_utoa(unsigned v, char* out) {
    std::snprintf(out, 8, "%u", v % 100000);
    return out;
}

}  // namespace vok
