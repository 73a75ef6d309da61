// The field editor: the one picture-driven line editor of READ, ACCEPT and INPUT.
//
// It edits one value in place on the screen under a template. The caller formats the
// value (picture_format) and parses the picture (picture_parse), hands text, template and
// flags to edit_start, sends printable keys through edit_char_allowed and edit_key, maps
// control keys to the operations below (edit_control_key holds the common map), and at
// the end calls edit_exit_convert to turn the text back into a value.
//
// Template characters "!", "#", "&", "9", "A", "L", "N", "X", "Y" are editable; every
// other one is a literal that is shown, skipped by the cursor and never typed over. A run
// is a stretch of consecutive editable positions: insertion and deletion shift characters
// only inside the run that holds the cursor.
//
// Numbers are entered like on a calculator: the integer part fills from the right with the
// cursor on the units digit ("integer entry"); the point key moves to the decimals.
//
// There is one editor; a caller that runs code in the middle of an edit (a SET KEY
// procedure that may itself READ) saves the whole state with edit_state_save and puts it
// back with edit_state_restore.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/ui/edit_keys.h"
#include "runtime/output/picture.h"

namespace vok {

// Value types as the editor knows them.
enum EditType : int { kEditNumber = 3, kEditText = 4, kEditLogical = 6, kEditDate = 7 };

struct FieldEditor {
    std::string text;        // the edit text
    std::string tmpl;        // the template, as long as the text ("" when none)
    int pos = 0;             // cursor position in the text
    int first = 0;           // first editable position (numbers: the sign or first digit)
    int last = 0;            // last editable position
    int data_end = -1;       // last non-blank editable position (-1: none)
    int win_left = 0;        // first text position shown
    int win_width = 0;       // columns of the window
    PictureFlags flags{};
    bool int_entry = false;  // numbers: keys go to the integer part
    int point = 0;           // numbers: the template's "." (or the text length)
    bool has_dec = false;
    bool moved = false;
    bool changed = false;    // what EDITING() reports
    bool typed = false;      // a key has been typed into the field
    bool no_mouse = false;
    int type = kEditText;
    int row = 0, col = 0;    // where the field starts on the screen
    std::uint8_t attr = 7;
    // Numbers whose digits fill every integer position: the minus sign is shown in the
    // screen column just before the field, when that column is free (a blank).
    bool sign_room = false;     // that column may take the sign
    bool sign_outside = false;  // the sign is shown there
    std::uint8_t sign_cell[4] = {' ', 0, 7, 0};  // what the column showed before
};

extern FieldEditor field_editor;

// The state as a whole, for callers that nest edits.
FieldEditor edit_state_save();
void edit_state_restore(const FieldEditor& saved);

// Begins an edit (mode 1) or redisplays the field for the last time (mode 2) at the
// cursor, which becomes the field's position, in the current colour. `avail` limits the
// window (0: the rest of the row). `negative` marks a number given as the text of its
// magnitude because its digits fill the template and leave no position for the sign: the
// sign goes to the column before the field, or, when that column is not free, the field
// shows the template's overflow (every digit a "*"). Returns the window width.
int edit_start(int mode, int avail, const std::string& text, const std::string& tmpl, const PictureFlags& flags,
               int type, bool no_mouse = true, bool negative = false);
// Whether a printable key may go at the cursor: the key (its case changed where the
// template says so), or -1 when refused (the bell rings under SET BELL).
int edit_char_allowed(int key);
// Puts an allowed key at the cursor; returns true when the field was filled and the caller
// should leave it (never under SET CONFIRM).
bool edit_key(int key);

// Editing operations. Each returns true when it changed the text (the caller's updated
// flag).
enum EditOp : int {
    kOpNone = 0, kOpLeft, kOpRight, kOpHome, kOpEnd, kOpWordLeft, kOpWordRight, kOpDelete,
    kOpBackspace, kOpDeleteWord, kOpClearEnd, kOpClearField, kOpInsert
};
// The operation of a control key, by its scan byte (the common map of READ and ACCEPT).
EditOp edit_control_key(int scan);
bool edit_operation(EditOp op);

// Writes count characters from the cursor, or the whole window with count 0.
void edit_redraw(int count);
// Places the screen cursor on the editing position.
void edit_place_cursor();

// What the field converts to.
struct EditValue {
    double number = 0;
    std::string text;
    bool logical = false;
    char date[8] = {'0', '0', '0', '0', '0', '0', '0', '0'};
};
// 0 nothing was typed (keep the old value), 1 converted into `out`, 2 an invalid date
// ("Invalid Date" on the scoreboard under SET SCOREBOARD).
int edit_exit_convert(int type, int length, EditValue& out);

// Code page 860 letters and ASCII letters, in either case.
bool edit_is_letter(int c);

// The status line on row 0: the text at the column on a blank line as wide as the screen,
// in the scoreboard colour; the cursor and colour are kept. With only_scoreboard set it
// is written only under SET SCOREBOARD.
void scoreboard_message(const char* text, int column, bool only_scoreboard);

}  // namespace vok
