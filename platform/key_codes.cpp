// The key tables: scan codes, the conversions between key pairs and INKEY numbers, the
// translation of named keys with modifiers, and the key names of key scripts.
#include "platform/key_codes.h"

#include <cstring>

namespace vok {

namespace {

// Scan byte -> InkeyCode for the keys that fold onto control characters.
struct ScanCode {
    std::uint8_t scan;
    std::int16_t code;
};
constexpr ScanCode kFoldedScans[] = {
    {59, K_F1},   {71, K_HOME},       {72, K_UP},          {73, K_PGUP},     {75, K_LEFT},
    {77, K_RIGHT}, {79, K_END},        {80, K_DOWN},        {81, K_PGDN},     {82, K_INS},
    {83, K_DEL},  {115, K_CTRL_LEFT}, {116, K_CTRL_RIGHT}, {117, K_CTRL_END}, {118, K_CTRL_PGDN},
    {119, K_CTRL_HOME}, {132, K_CTRL_PGUP},
};

// The scan bytes that XLASTKEY gives as 256 + scan whatever the ASCII byte.
constexpr std::uint8_t kExtendedScans[] = {71, 72, 73, 75, 77, 79, 80, 81, 82, 83, 115, 116, 117, 118, 119, 132};

// The scan byte of the US keyboard key for characters 0-126.
constexpr std::uint8_t kAsciiScan[127] = {
    0,  30, 48, 46, 32, 18, 33, 34, 35, 15, 36, 37, 38, 28, 49, 24,
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 1,  43, 27, 7,  12,
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,
};

// The translation table of the named keys: {scan, ascii} for plain, Shift, Ctrl, Alt.
struct KeyRow {
    NamedKey key;
    KeyPair col[4];
};
// F1-F10 count up from the first row's scan bytes (translate_key).
// Where the PC keyboard's table would make a key read as another one, the key gets a pair
// of its own here:
//   - Alt+6 typed "}": it gives (0, 125) like the rest of the digit row (code 381);
//   - Shift+Esc and Ctrl+Esc gave (0, 0x1B), which reads as Alt+]: they give Esc;
//   - F11 and F12 gave the scan bytes of Shift+F4 and Shift+F5: they and their Shift, Ctrl
//     and Alt forms give the extended scan bytes 0x85-0x8C (codes -40 to -47);
//   - Shift with a cursor key gave a digit key's scan byte (Shift+End and Shift+Down read
//     as Alt+N and Alt+M, the others as no key): it gives the cursor key itself.
constexpr KeyRow kKeyRows[] = {
    {NamedKey::Six, {{'6', 0x07}, {'^', 0x07}, {0x1E, 0x07}, {0, 125}}},
    {NamedKey::Esc, {{0x1B, 0x01}, {0x1B, 0x01}, {0x1B, 0x01}, {0, 0x01}}},
    {NamedKey::F11, {{0, 0x85}, {0, 0x87}, {0, 0x89}, {0, 0x8B}}},
    {NamedKey::F12, {{0, 0x86}, {0, 0x88}, {0, 0x8A}, {0, 0x8C}}},
    {NamedKey::PgUp, {{0, 0x49}, {0, 0x49}, {0, 0x84}, {0, 0}}},
    {NamedKey::PgDn, {{0, 0x51}, {0, 0x51}, {0, 0x76}, {0, 0}}},
    {NamedKey::End, {{0, 0x4F}, {0, 0x4F}, {0, 0x75}, {0, 0}}},
    {NamedKey::Home, {{0, 0x47}, {0, 0x47}, {0, 0x77}, {0, 0}}},
    {NamedKey::Left, {{0, 0x4B}, {0, 0x4B}, {0, 0x73}, {0, 0}}},
    {NamedKey::Up, {{0, 0x48}, {0, 0x48}, {0, 0x8D}, {0, 0}}},
    {NamedKey::Right, {{0, 0x4D}, {0, 0x4D}, {0, 0x74}, {0, 0}}},
    {NamedKey::Down, {{0, 0x50}, {0, 0x50}, {0, 0x91}, {0, 0}}},
};

// Keys outside the table: the pair the keyboard gives for the key itself, whatever the
// modifiers but Alt (which clears the ASCII byte).
struct PlainKey {
    NamedKey key;
    KeyPair plain;
    KeyPair shift;
    KeyPair ctrl;
};
constexpr PlainKey kPlainKeys[] = {
    {NamedKey::Ins, {0, SC_INS}, {0, SC_INS}, {0, SC_INS}},
    {NamedKey::Del, {0, SC_DEL}, {0, SC_DEL}, {0, SC_DEL}},
    {NamedKey::Enter, {13, SC_ENTER}, {13, SC_ENTER}, {10, SC_ENTER}},
    {NamedKey::Tab, {9, SC_TAB}, {0, SC_TAB}, {9, SC_TAB}},
    {NamedKey::Backspace, {8, SC_BS}, {8, SC_BS}, {127, SC_BS}},
};

int column_of(unsigned mods) {
    if (mods & MOD_ALT) return 3;
    if (mods & MOD_CTRL) return 2;
    if (mods & MOD_SHIFT) return 1;
    return 0;
}

}  // namespace

InkeyCode key_to_inkey(KeyPair k) {
    if (k.ascii != 0) return k.ascii;
    const int s = k.scan;
    for (const ScanCode& f : kFoldedScans)
        if (f.scan == s) return f.code;
    if ((s >= 15 && s <= 50) || (s >= 120 && s <= 131)) return static_cast<InkeyCode>(256 + s);
    if (s >= 60 && s <= 68) return static_cast<InkeyCode>(-(s - 59));
    if (s >= 84 && s <= 113) return static_cast<InkeyCode>(-(s - 74));
    if (s >= 133 && s <= 140) return static_cast<InkeyCode>(-(s - 93));  // F11, F12 and their forms
    return 0;
}

int key_to_xinkey(KeyPair k) {
    for (std::uint8_t s : kExtendedScans)
        if (s == k.scan) return 256 + s;
    return key_to_inkey(k);
}

KeyPair inkey_to_key(int code) {
    auto ext = [](int scan) { return KeyPair{0, static_cast<std::uint8_t>(scan)}; };
    if (code == K_F1) return ext(59);
    if ((code >= 271 && code <= 281) || (code >= 286 && code <= 294) || (code >= 300 && code <= 306) ||
        (code >= 327 && code <= 339) || (code >= 371 && code <= 388))
        return ext(code - 256);
    if (code >= -9 && code <= -1) return ext(59 - code);
    if (code >= -39 && code <= -10) return ext(74 - code);
    if (code >= -47 && code <= -40) return ext(93 - code);
    if (code >= 0 && code <= 255) return char_key(static_cast<std::uint8_t>(code));
    return {};
}

std::uint8_t ascii_to_scan(std::uint8_t ch) { return ch < 127 ? kAsciiScan[ch] : 0; }

KeyPair translate_key(NamedKey key, unsigned mods) {
    const int col = column_of(mods);
    if (key >= NamedKey::F1 && key <= NamedKey::F10) {
        static constexpr std::uint8_t kBase[4] = {SC_F1, SC_SH_F1, SC_CTRL_F1, SC_ALT_F1};
        return {0, static_cast<std::uint8_t>(kBase[col] + (static_cast<int>(key) - static_cast<int>(NamedKey::F1)))};
    }
    for (const KeyRow& r : kKeyRows)
        if (r.key == key) return r.col[col];
    for (const PlainKey& p : kPlainKeys) {
        if (p.key != key) continue;
        if (col == 3) return {0, p.plain.scan};
        return col == 2 ? p.ctrl : col == 1 ? p.shift : p.plain;
    }
    return {};
}

KeyPair translate_char(std::uint8_t ch, unsigned mods) {
    if (ch == '6' || ch == '^') {
        // The 6 key has its own row (Ctrl+6 types 0x1E, Alt+6 types "}").
        if (mods & (MOD_ALT | MOD_CTRL)) return translate_key(NamedKey::Six, mods);
    }
    KeyPair k = char_key(ch);
    if (mods & MOD_ALT) {
        k.ascii = 0;
        if (k.scan >= 2 && k.scan <= 13) k.scan = static_cast<std::uint8_t>(k.scan - 2 + SC_ALT_DIGIT1);
    }
    return k;
}

namespace {

struct KeyName {
    const char* name;
    NamedKey key;
};
constexpr KeyName kKeyNames[] = {
    {"ESC", NamedKey::Esc},     {"ESCAPE", NamedKey::Esc},  {"ENTER", NamedKey::Enter},
    {"RETURN", NamedKey::Enter}, {"TAB", NamedKey::Tab},     {"BS", NamedKey::Backspace},
    {"BACKSPACE", NamedKey::Backspace}, {"INS", NamedKey::Ins}, {"INSERT", NamedKey::Ins},
    {"DEL", NamedKey::Del},     {"DELETE", NamedKey::Del},  {"HOME", NamedKey::Home},
    {"END", NamedKey::End},     {"PGUP", NamedKey::PgUp},   {"PGDN", NamedKey::PgDn},
    {"UP", NamedKey::Up},       {"DOWN", NamedKey::Down},   {"LEFT", NamedKey::Left},
    {"RIGHT", NamedKey::Right}, {"F1", NamedKey::F1},       {"F2", NamedKey::F2},
    {"F3", NamedKey::F3},       {"F4", NamedKey::F4},       {"F5", NamedKey::F5},
    {"F6", NamedKey::F6},       {"F7", NamedKey::F7},       {"F8", NamedKey::F8},
    {"F9", NamedKey::F9},       {"F10", NamedKey::F10},     {"F11", NamedKey::F11},
    {"F12", NamedKey::F12},
};

char upper_ascii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool same_name(std::string_view a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (upper_ascii(a[i]) != b[i]) return false;
    return true;
}

}  // namespace

bool key_by_name(std::string_view name, KeyPair& out) {
    unsigned mods = 0;
    while (name.size() > 2 && name[1] == '-') {
        const char m = upper_ascii(name[0]);
        if (m == 'S') mods |= MOD_SHIFT;
        else if (m == 'C') mods |= MOD_CTRL;
        else if (m == 'A') mods |= MOD_ALT;
        else return false;
        name.remove_prefix(2);
    }
    if (name.empty()) return false;
    for (const KeyName& k : kKeyNames) {
        if (same_name(name, k.name)) {
            out = translate_key(k.key, mods);
            return true;
        }
    }
    if (name.size() != 1 || mods == 0) return false;
    std::uint8_t ch = static_cast<std::uint8_t>(name[0]);
    if (mods & MOD_CTRL && !(mods & MOD_ALT)) {
        // Ctrl with a letter types the control character.
        const char u = upper_ascii(static_cast<char>(ch));
        if (u >= '@' && u <= '_' && u != '6') {
            out = char_key(static_cast<std::uint8_t>(u - '@'));
            return true;
        }
    }
    out = translate_char(ch, mods);
    return true;
}

}  // namespace vok
