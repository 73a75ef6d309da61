// Keystroke macros: AUTOREC records what a program learns from the keyboard (every key it
// reads, every KEYBOARD key, and the answer of every poll for a waiting key) into a
// keystroke-macro file; AUTORUN replays such a file in place of the keyboard; AUTOCLOSE
// stops both. Both plug into the key-source hooks of the keyboard layer
// (runtime/core/keyboard.h) and set its mode letter: 'M' recording, 'R' replaying.
//
// THE FILE (little-endian):
//   byte 0       0x92
//   bytes 1-4    the number of records that follow (rewritten when recording stops)
//   then 6-byte records:
//     'K' ascii scan 0 0 0      a key read (bytes 3-5 written as zeros)
//     'C' answer count(u32)     count polls in a row with that answer (0 none, 1 a key)
//     'S' ...                   a status query; never written, refused on replay
#pragma once
#include <cstdint>

namespace vok {

inline constexpr std::uint8_t kKeyMacroSignature = 0x92;
inline constexpr int kKeyMacroHeader = 5;
inline constexpr int kKeyMacroRecord = 6;
inline constexpr int kKeyMacroNameMax = 63;

// Starts recording into a file (a running recording or replay is stopped first); with
// append, new records follow the last whole record of an existing file. A new file is
// readable by its owner only. False when the file cannot be opened or is not a macro file.
bool keymacro_record_start(const char* name, bool append);
// Writes the pending record and the header's count and closes the file; error 20 when the
// header cannot be rewritten. Nothing when no recording runs.
void keymacro_record_stop();
// Starts replaying a file at speed n (1 or more): each poll of the program stands for up
// to n recorded empty polls. False when the file cannot be opened or is not a macro file.
bool keymacro_replay_start(const char* name, int speed);
// Closes the replay file; the keyboard reads the console again.
void keymacro_replay_stop();
// Both stopped (AUTOCLOSE, the end of the program).
void keymacro_close();

bool keymacro_recording();
bool keymacro_replaying();
// The records written so far by the running recording (with the one still pending).
std::uint32_t keymacro_record_count();

}  // namespace vok
