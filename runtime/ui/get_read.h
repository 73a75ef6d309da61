// @...GET and READ: the one GET list, the READ levels, and the display of a GET that READ,
// ACCEPT and INPUT share.
//
// GETs are numbered from 1 in the order of registration. GETs registered while no READ
// runs, or while READ level d runs, belong to level d+1. READs nest up to 30 levels; each
// keeps the state of the one below it and puts it back on the way out, so a READ inside a
// SET KEY procedure or a VALID condition returns the outer READ to the same field.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/ui/field_editor.h"

namespace vok {

inline constexpr int kMaxGets = 255;
inline constexpr int kGetPoolBytes = 2000;
inline constexpr int kMaxReadLevels = 30;

// What the display of a value in a field found.
struct GetShown {
    int type = 0;           // 3 number, 4 text, 6 logical, 7 date
    int length = 0;         // the value's length (text) or the field width
    int width = 0;          // the window width
    bool editable = true;   // a value that does not fit the row cannot be typed into
};

// Shows the value a reference holds at (row, col) with a picture in the current colour:
// for editing (mode 1) the field editor starts on it; mode 2 is the final display.
// `avail` limits the editor's window (0: the rest of the row). Error 4 when the reference
// holds no value that can be shown.
GetShown get_show_value(const std::uint8_t* ref, const std::string& picture, int row, int col, int mode,
                        int avail = 0);

// The GET count (CLEAR sets it to 0 through get_list_clear_screen).
int get_count();
// CLEAR of the screen with its GET flag: outside a READ every GET is dropped as CLEAR GETS
// drops them (their condition blocks freed); inside one only the count goes to 0, and the
// dropped GETs' blocks are freed when that READ ends.
void get_list_clear_screen();

// The variable READVAR names (a reference copy; empty: none). MENU TO makes its variable
// current while it runs and puts the one before it back.
std::vector<std::uint8_t> read_current_var();
void read_set_current_var(std::vector<std::uint8_t> ref);

// The text of an operand ("" for none or NIL).
std::string text_of_operand(const std::uint8_t* op);
// Pushes an edited value converted for its field's type.
void push_value(int type, const EditValue& v);
// A character variable keeps its length: the edited text goes over its leading part.
std::string over_old_text(const std::uint8_t* ref, const std::string& typed);

// Writes an edited value into the database field a reference names: the record locked
// first (5 seconds of retries) when lock_first is set, the value replaced, the driver asked
// for a unique-key violation, and the area's order synchronised. A refused lock leaves the
// field unwritten; a duplicate key leaves the record as it was. An edited text goes over the
// leading part of the old one, unless `whole_text` is set (a memo text replaces the old one).
enum FieldWrite { kFieldWritten, kFieldLockRefused, kFieldDuplicate };
FieldWrite write_field(const std::uint8_t* ref, int type, EditValue v, bool lock_first, bool whole_text = false);

}  // namespace vok
