// The byte channels behind the print commands: the printer channel (SET PRINTER TO, the
// print file "LPT1.DOS" at start), the device-file channel (SET DEVICE TO FILE) and the
// alternate file (SET ALTERNATE TO).
//
// Both print channels share one print head, PROW and PCOL, kept as unsigned bytes: every
// byte written moves it (backspace one column back, line feed to column 0 of the next row,
// form feed to row 0, carriage return to column 0, any other byte one column on), with the
// arithmetic of bytes (the row after 255 is 0). A channel opens on its first use: the
// first open after the channel was named (SET PRINTER TO, SET DEVICE TO FILE, or the start
// of the run) creates the file empty, every later one appends to it, so that switching
// printing off and on loses nothing already printed; a file (not a device name) gets a
// 4096-byte buffer.
// Text written to the printer channel goes through the TRANSLATE table; the device file
// and the head movements do not.
//
// On this system the printer device names LPT1, LPT1.DOS and PRN are the print file
// "LPT1.DOS" of the current directory, and NUL is /dev/null.
//
// A write that stores fewer bytes than asked is error 20 "write error" with the file's
// name: nothing written is ever reported as success.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

enum PrintChannelId : int { kPrinterChannel = 0, kDeviceChannel = 1 };

inline constexpr std::size_t kPrintBufferBytes = 4096;
inline constexpr int kTranslateEntries = 70;
inline constexpr int kTranslateBytes = 10;

// The print head, shared by both channels.
struct PrintHead {
    std::uint8_t row;
    std::uint8_t col;
};
extern PrintHead print_head;

// SET PRINTER TO: unless the name is that of the open channel, the channel is closed and
// its next open starts the file empty; the name is kept for the next open.
void prn_set_name(const char* name);
// SET DEVICE TO FILE: the name of the open channel flushes it; any other closes it, and its
// next open starts the file empty.
void dev_set_name(const char* name);
// Opens a channel when it is closed (error 51 when it cannot be); the head goes to 0, 0.
void channel_open(int channel);
inline void prn_open() { channel_open(kPrinterChannel); }
// Flushes and closes a channel (nothing when it is closed).
void channel_close(int channel);
bool channel_is_open(int channel);
// Writes the buffered bytes and empties the buffer (error 20 on a short write).
void channel_flush(int channel);
// Writes text to a channel: the printer channel through the TRANSLATE table.
void channel_print(int channel, const char* text, std::size_t length);
inline void prn_print(const char* text, std::size_t length) { channel_print(kPrinterChannel, text, length); }
// Moves the head to (row, col): a row above the head's a form feed first, then carriage
// return and line feed to the row, then backspaces or blanks to the column. Error 53 when
// the channel is closed.
void channel_goto(int channel, int row, int col);

// The alternate file: writes the bytes when it is open (error 20 on a short write) and
// counts its column.
void alternate_write(const char* text, std::size_t length);
// With new_line CR LF first (the column 0); then backspaces or blanks to the column.
void alternate_goto_col(bool new_line, int col);
// Closes the alternate file when it is open.
void alternate_close();

// TRANSLATE c TO text: text empty removes c's entry; c < 0 clears the table. Error 52 for
// a 71st entry.
void translate_set(int c, const std::uint8_t* text, std::size_t length);

// Flushes both channels (QUIT and the end of the program, by the routine's name).
void channels_flush_all();
// Closes everything and forgets the names, the head and the translations (tests).
void channels_reset();

}  // namespace vok
