// Output of the print and SAY commands: ?, ??, LPRINT, @...SAY, and TRANSFORM.
//
// Where text goes depends on the SET state: ? and ?? go to the console when SET CONSOLE is
// on (and then also to the alternate file when SET ALTERNATE is on) and to the printer when
// SET PRINT is on; @...SAY goes to the screen, the printer or the device file by SET DEVICE;
// LPRINT and EJECT always go to the printer (channels.h). On the console the text goes
// through the teletype writer of the console layer and the visible cursor follows.
#pragma once
#include <cstddef>

#include "format/vm_types.h"

namespace vok {

// Where a piece of output text is going.
enum OutDestination : int {
    kOutResult = 0,  // the character result of the routine (TRANSFORM)
    kOutPrint = 1,   // ? and ??: console (with the alternate file), printer by SET PRINT
    kOutSay = 2,     // @...SAY: by SET DEVICE
    kOutPrinter = 3, // LPRINT: the printer channel
};

// Writes text to a destination.
void say_to_destination(const char* text, std::size_t length, int destination);

// A value formatted by a picture (an empty one: the SET PICTURE default) to a destination;
// the colour text's standard entry becomes the console's colour first (not for the result
// destination). A character value with a display width (@S) is padded or cut to it.
void say_formatted(const std::uint8_t* value, const std::uint8_t* picture, const std::uint8_t* colour,
                   int destination);

// Before the items of ?: a new console line (and alternate-file line), the logical cursor
// then at `column` (limited to the screen's columns); with SET PRINT the printer head goes
// to the next row at the column (raised to SET MARGIN).
void print_newline(int column);

// Before the items of ??: a column beyond the screen's last column starts a new console
// line; otherwise the logical cursor moves to the column (never left of column 0); with
// SET PRINT the printer head moves to print_column (raised to SET MARGIN) on its row.
void print_col_sync(int column, int print_column);

// Writes the items of a print list (args as a routine receives them: the descriptor, then
// the items in source order), separated by one blank, each as its display text.
void print_items(const VWord* args, int destination);

}  // namespace vok
