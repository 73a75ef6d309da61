// Output of the print commands: ? and ?? write their lists of values here.
//
// Text leaves through channels chosen by the SET state: the console (SET CONSOLE) with the
// alternate file behind it (SET ALTERNATE), and the printer (SET PRINT). Only the console
// channel is built so far: with SET CONSOLE on, the text goes through the teletype writer
// of the console layer and the visible cursor follows the logical one; the alternate-file
// and printer branches are the places where those channels join later.
#pragma once
#include <cstddef>

#include "format/vm_types.h"

namespace vok {

// Where a piece of output text is going.
enum OutDestination : int {
    kOutPrint = 1,  // ? and ??: the console (and, later, the alternate file and the printer)
};

// Writes text to a destination.
void say_to_destination(const char* text, std::size_t length, int destination);

// Before the items of ?: a new console line, the logical cursor then at `column` (limited
// to the screen's columns).
void print_newline(int column);

// Before the items of ??: a column beyond the screen's last column starts a new console
// line; otherwise the logical cursor moves to the column (never left of column 0).
// print_column is the printer head's column, used once the printer channel exists.
void print_col_sync(int column, int print_column);

// Writes the items of a print list (args as a routine receives them: the descriptor, then
// the items in source order), separated by one blank, each as its display text.
void print_items(const VWord* args, int destination);

}  // namespace vok
