// Key numbers and their conversions, all in one place.
//
// A key travels through the system as a KeyPair {ASCII byte, scan byte} (what the PC
// keyboard gives); an ASCII byte of 0 marks an extended key whose meaning is in the scan
// byte. Programs see InkeyCode numbers: characters are their byte value, cursor keys fold
// onto control characters, F2-F10 and the shifted function keys are negative, Alt
// combinations are 256 + scan. The four conversions between the two are here as tables,
// and so is the table of key names that key scripts and tests use ("Enter", "F2",
// "C-Left", "A-x", ...).
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace vok {

struct KeyPair {
    std::uint8_t ascii = 0;
    std::uint8_t scan = 0;
    // As a 16-bit value the ASCII byte is the low byte.
    std::uint16_t word() const { return static_cast<std::uint16_t>(ascii | (scan << 8)); }
    static KeyPair of_word(std::uint16_t w) { return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)}; }
    bool none() const { return ascii == 0 && scan == 0; }
    bool operator==(const KeyPair&) const = default;
};

using InkeyCode = std::int16_t;

// The InkeyCode numbers that programs and the interactive commands name.
enum : InkeyCode {
    K_NONE = 0,
    K_HOME = 1, K_CTRL_RIGHT = 2, K_PGDN = 3, K_RIGHT = 4, K_UP = 5, K_END = 6, K_DEL = 7,
    K_BS = 8, K_TAB = 9, K_CTRL_ENTER = 10, K_CTRL_END = 23, K_CTRL_PGDN = 30,
    K_ENTER = 13, K_PGUP = 18, K_LEFT = 19, K_INS = 22, K_DOWN = 24, K_CTRL_LEFT = 26,
    K_ESC = 27, K_F1 = 28, K_CTRL_HOME = 29, K_CTRL_PGUP = 31, K_SPACE = 32,
    K_F2 = -1, K_F3 = -2, K_F4 = -3, K_F5 = -4, K_F6 = -5, K_F7 = -6, K_F8 = -7, K_F9 = -8,
    K_F10 = -9,
    K_SH_F1 = -10, K_SH_F10 = -19, K_CTRL_F1 = -20, K_CTRL_F10 = -29, K_ALT_F1 = -30,
    K_ALT_F10 = -39, K_F11 = -40, K_F12 = -41, K_SH_F11 = -42, K_SH_F12 = -43, K_CTRL_F11 = -44,
    K_CTRL_F12 = -45, K_ALT_F11 = -46, K_ALT_F12 = -47,
    K_SH_TAB = 271, K_ALT_Q = 272, K_ALT_A = 286, K_ALT_D = 288, K_ALT_Z = 300, K_ALT_M = 306,
    K_ALT_1 = 376, K_ALT_EQUALS = 387,
};

// The scan bytes of the keys the decoder and the scripts name.
enum : std::uint8_t {
    SC_ESC = 0x01, SC_BS = 0x0E, SC_TAB = 0x0F, SC_ENTER = 0x1C, SC_SPACE = 0x39,
    SC_F1 = 0x3B, SC_F10 = 0x44, SC_HOME = 0x47, SC_UP = 0x48, SC_PGUP = 0x49, SC_LEFT = 0x4B,
    SC_RIGHT = 0x4D, SC_END = 0x4F, SC_DOWN = 0x50, SC_PGDN = 0x51, SC_INS = 0x52, SC_DEL = 0x53,
    SC_SH_F1 = 0x54, SC_CTRL_F1 = 0x5E, SC_ALT_F1 = 0x68, SC_CTRL_LEFT = 0x73,
    SC_CTRL_RIGHT = 0x74, SC_CTRL_END = 0x75, SC_CTRL_PGDN = 0x76, SC_CTRL_HOME = 0x77,
    SC_ALT_DIGIT1 = 120, SC_CTRL_PGUP = 0x84, SC_F11 = 0x85, SC_F12 = 0x86,
    SC_CTRL_UP = 0x8D, SC_CTRL_DOWN = 0x91,
};

// KeyPair -> InkeyCode (what INKEY, LASTKEY and NEXTKEY give).
InkeyCode key_to_inkey(KeyPair k);
// KeyPair -> the extended code of XLASTKEY (cursor keys as 256 + scan).
int key_to_xinkey(KeyPair k);
// InkeyCode -> KeyPair (KEYBOARD with a number, LASTKEY(n)); (0, 0) when it has none.
KeyPair inkey_to_key(int code);
// The scan byte of the US keyboard key that types a character; 0 for bytes 127-255.
std::uint8_t ascii_to_scan(std::uint8_t ch);
// The pair a typed character gives.
inline KeyPair char_key(std::uint8_t ch) { return {ch, ascii_to_scan(ch)}; }

// Modifier state of a key, as the keyboard reports it.
enum KeyMods : unsigned { MOD_NONE = 0, MOD_SHIFT = 1, MOD_CTRL = 2, MOD_ALT = 4 };

// The keys that have a row of their own in the translation table (the rest type a
// character or have a fixed pair).
enum class NamedKey : std::uint8_t {
    None, Six, Esc, F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    PgUp, PgDn, End, Home, Left, Up, Right, Down,
    Ins, Del, Enter, Tab, Backspace,
};

// The pair a key with modifiers gives: Alt first, then Ctrl, then Shift, else plain.
KeyPair translate_key(NamedKey key, unsigned mods);
// The pair a character typed with modifiers gives (Alt: ASCII 0; the digit row's
// scan bytes 2-13 become 120-131).
KeyPair translate_char(std::uint8_t ch, unsigned mods);

// Key names of key scripts: "Enter", "Esc", "Tab", "BS", "Ins", "Del", "Home", "End",
// "PgUp", "PgDn", "Up", "Down", "Left", "Right", "F1".."F12", with the prefixes "S-",
// "C-" and "A-" in any order; "A-x" / "C-x" for a character. Case of the name does not
// matter. False when the name is no key.
bool key_by_name(std::string_view name, KeyPair& out);

}  // namespace vok
