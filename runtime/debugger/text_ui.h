// The debugger's text-UI engine: positioned writes, boxes, the boxed prompt with its line
// editor, the vertical list of the pull-down menus and the menu bar. Everything goes
// through kdb_host (debug_host.h), never the console layer by name.
//
// Keys: the last key is kdb_ui.key_ascii / key_scan (both 0: none); in front of the console
// sits a one-key latch. Every wait sleeps 5 ms between polls. When the key source runs out
// (a finished key script), a wait answers Esc and kdb_ui.ran_out is set, so every prompt,
// list and menu ends and the stop ends the run with error 95 instead of hanging.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// Frame strings: top-left, top, top-right, right, bottom-right, bottom, bottom-left, left,
// and an optional ninth character that fills the inside.
inline constexpr const char kFrameSingle[] = "\xDA\xC4\xBF\xB3\xD9\xC4\xC0\xB3";
inline constexpr const char kFrameTeesBelow[] = "\xDA\xC4\xBF\xB3\xB4\xC4\xC3\xB3";  // above the watch strip
inline constexpr const char kFrameStrip[] = "\xC3\xC4\xBF\xB3\xD9\xC4\xC0\xB3";      // the watch strip
inline constexpr const char kFrameDoubleTop[] = "\xD5\xCD\xB8\xB3\xD9\xC4\xC0\xB3";  // SETS window

inline constexpr std::uint8_t kCheckMark = 251;

// The engine's own state: key bytes, latch, options and the cursor-sync memory.
struct KdbUi {
    std::uint8_t key_ascii = 0, key_scan = 0;        // the last key
    std::uint8_t latch_ascii = 0, latch_scan = 0;    // one key put back
    std::uint8_t insert = 0;                         // line editor insert mode
    std::uint8_t bell_on_full = 0;
    std::uint8_t stay_when_full = 0;
    std::uint8_t own_cursor = 1;
    std::uint8_t cursor_top = 6, cursor_bottom = 7;
    std::uint8_t synced_row = 255, synced_col = 255;
    std::uint8_t kbd_flags = 0;
    std::uint8_t ran_out = 0;                        // the key source gave out in a wait
    int page_size = 4000;
};
extern KdbUi kdb_ui;

// --- menus -----------------------------------------------------------------------------
enum KdbItemKind : std::uint8_t {
    KDB_ITEM_SHOWN = 0,      // shown, cannot be chosen
    KDB_ITEM = 1,
    KDB_ITEM_SEPARATOR = 2,
    KDB_ITEM_CHECK = 3,      // the label's first column holds the mark
    KDB_ITEM_PROC = 4,       // the whole menu is this procedure, run when it opens
    KDB_ITEM_END = 0xFF,
};

struct DebugMenuItem {
    std::uint8_t kind;
    char label[50];
    std::uint8_t hot;                 // hot letter
    std::uint8_t (*handler)();        // a check item answers its new mark (251 or 32)
};

struct DebugMenuBar {
    std::uint8_t column;              // 0xFF ends the table
    const char* title;                // " File " ...
    std::uint8_t hot;
    std::uint8_t alt_ascii, alt_scan; // the Alt+letter key that opens it
    std::uint8_t count;
    std::uint8_t width;               // pull-down width
    std::uint16_t current, first;
    DebugMenuItem* items;
};

// Colours of a list or a menu bar's pull-downs.
struct KdbMenuColours {
    std::uint8_t bar, title, title_hot, frame, item, current, item_hot, dim;
};

// A running list (pull-down).
struct KdbList {
    int top, left, bottom, right;     // the box (computed by kdb_menu_run from the items)
    KdbMenuColours colours;
    const char* frame;                // nullptr: no frame
    DebugMenuItem* items;
    int count;
    int rows;                         // visible rows
    int first;                        // first visible item
    int current;
    int mark_row;
    bool from_bar;                    // Left/Right leave the list for the neighbouring menu
    int left_sideways;                // after a sideways leave: -1 left, +1 right
};

struct KdbMenuBarRec {
    std::uint8_t mode;                // 0 draw only, 2 interactive
    int row, left, right;
    KdbMenuColours colours;
    const char* frame;
    int current;                      // the current menu
    DebugMenuBar* menus;
};

inline constexpr std::uint16_t kKdbNoChoice = 0xFFFF;

// The list: answers the chosen item's index, or kKdbNoChoice after Esc (or a sideways leave).
std::uint16_t kdb_menu_run(KdbList& list);
// Draws the bar; in mode 2 runs it: answers the chosen menu (its current item the chosen
// one, the last key Enter), or kKdbNoChoice. A procedure menu runs its procedure and answers
// kKdbNoChoice.
std::uint16_t kdb_menu_bar(KdbMenuBarRec& bar);

// --- the line editor and the prompt ---------------------------------------------------
inline constexpr int kKdbEditMax = 100;

struct KdbEdit {
    char type;                        // 'C' text, 'N' number
    int row, left, right;             // the field
    std::uint8_t colour;
    char* text;                       // the caller's buffer: limit + 1 bytes
    int limit;                        // the longest text
    bool save;                        // save and restore the field's row
};
// Edits until Enter or Esc (left in the last key): answers the number for 'N' after Enter,
// else 0. Enter copies the text back with a NUL (never more than limit bytes); Esc keeps it.
double kdb_edit_line(const KdbEdit& e);

struct KdbPromptColours {
    std::uint8_t frame, prompt, field;
};
// The boxed prompt on rows row..row+3 between left and right: prompt text on the second row,
// the field on the third. Error 97 when the save buffer cannot be had.
double kdb_prompt(int row, int left, int right, const char* prompt, char* text, int limit,
                  KdbPromptColours colours, const char* frame, char type);
void kdb_draw_prompt_box(int row, int left, int right, const char* prompt, KdbPromptColours colours,
                         const char* frame);

// --- boxes and writes ------------------------------------------------------------------
void kdb_clamp_box(int& top, int& left, int& bottom, int& right);
void kdb_draw_box(int top, int left, int bottom, int right, const char* frame, std::uint8_t colour);
void kdb_write_at(int row, int col, std::uint8_t colour, const char* text);
void kdb_write_n_at(int row, int col, std::uint8_t colour, const char* text, std::size_t n);
void kdb_char_at(int row, int col, std::uint8_t colour, std::uint8_t ch);
// Saves a box into memory from the arena (4 bytes a cell, at most kKdbSaveBytes); error 97
// when none can be had. kdb_restore_box puts it back and releases it.
void* kdb_save_box(int top, int left, int bottom, int right);
void kdb_restore_box(int top, int left, int bottom, int right, void* saved);
// bytes from the arena; hard: error 97 when none, else a "No memory ..." box, a key, nullptr.
void* kdb_alloc(std::size_t bytes, bool hard);
void kdb_release(void* p);

// --- cursor and keys -------------------------------------------------------------------
void kdb_select_buffer(int n);        // and forget the synced cursor
void kdb_forget_synced_cursor();      // the next sync moves the console cursor
void kdb_sync_cursor();
void kdb_beep();
bool kdb_key_waiting();
std::uint16_t kdb_peek_key();
void kdb_read_key();                  // into kdb_ui.key_ascii/key_scan, (0, 0) when none
void kdb_wait_key();                  // Esc when the source ran out
void kdb_put_key_back(std::uint8_t ascii, std::uint8_t scan);
void kdb_clear_key();
inline std::uint16_t kdb_last_key() { return static_cast<std::uint16_t>(kdb_ui.key_ascii | (kdb_ui.key_scan << 8)); }

// --- numbers to text -------------------------------------------------------------------
// out holds kKdbNumberRoom bytes; a longer text is cut there.
inline constexpr int kKdbNumberRoom = 64;
// Decimal digits of v, "0" for 0; returns out.
char* kdb_utoa(unsigned v, char* out);
// v with dec decimals ("-" sign, "0" before the point below 1); returns out.
char* kdb_dtoa(double v, int dec, char* out);

// Back to the start-up state (tests).
void kdb_ui_reset();

}  // namespace vok
