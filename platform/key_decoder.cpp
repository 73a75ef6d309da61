// The terminal key decoder: escape sequences, control bytes and UTF-8 characters from a
// terminal or standard input, turned into the key pairs of the PC keyboard.
#include "platform/key_decoder.h"

#include "platform/glyphs_cp860.h"

namespace vok {

namespace {

constexpr unsigned char kEsc = 0x1B;

// The modifiers of an xterm parameter (1 + Shift 1, Alt 2, Ctrl 4, Meta 8).
unsigned mods_of_param(int p) {
    if (p < 2) return MOD_NONE;
    const int m = p - 1;
    unsigned mods = 0;
    if (m & 1) mods |= MOD_SHIFT;
    if (m & (2 | 8)) mods |= MOD_ALT;
    if (m & 4) mods |= MOD_CTRL;
    return mods;
}

// The key of a final letter (CSI or SS3).
NamedKey key_of_final(unsigned char f) {
    switch (f) {
        case 'A': return NamedKey::Up;
        case 'B': return NamedKey::Down;
        case 'C': return NamedKey::Right;
        case 'D': return NamedKey::Left;
        case 'H': return NamedKey::Home;
        case 'F': return NamedKey::End;
        case 'P': return NamedKey::F1;
        case 'Q': return NamedKey::F2;
        case 'R': return NamedKey::F3;
        case 'S': return NamedKey::F4;
        default: return NamedKey::None;
    }
}

// The key of a "CSI n ~" number.
NamedKey key_of_tilde(int n) {
    struct Tilde {
        int n;
        NamedKey key;
    };
    static constexpr Tilde kTilde[] = {
        {1, NamedKey::Home}, {2, NamedKey::Ins},  {3, NamedKey::Del},  {4, NamedKey::End},
        {5, NamedKey::PgUp}, {6, NamedKey::PgDn}, {7, NamedKey::Home}, {8, NamedKey::End},
        {11, NamedKey::F1},  {12, NamedKey::F2},  {13, NamedKey::F3},  {14, NamedKey::F4},
        {15, NamedKey::F5},  {17, NamedKey::F6},  {18, NamedKey::F7},  {19, NamedKey::F8},
        {20, NamedKey::F9},  {21, NamedKey::F10}, {23, NamedKey::F11}, {24, NamedKey::F12},
    };
    for (const Tilde& t : kTilde)
        if (t.n == n) return t.key;
    return NamedKey::None;
}

// The key a control byte (or DEL) types.
KeyPair control_key(unsigned char b) {
    switch (b) {
        case 0x0D: return translate_key(NamedKey::Enter, MOD_NONE);
        case 0x0A: return translate_key(NamedKey::Enter, MOD_CTRL);
        case 0x09: return translate_key(NamedKey::Tab, MOD_NONE);
        case 0x08:
        case 0x7F: return translate_key(NamedKey::Backspace, MOD_NONE);
        case kEsc: return translate_key(NamedKey::Esc, MOD_NONE);
        default: return char_key(b);  // Ctrl+letter: the control character
    }
}

std::size_t utf8_length(unsigned char b) {
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

void emit(KeyPair k, std::vector<KeyPair>& out) {
    if (!k.none()) out.push_back(k);
}

// ESC followed by one byte: Alt with that key.
KeyPair alt_key(unsigned char b) {
    if (b == kEsc) return translate_key(NamedKey::Esc, MOD_NONE);
    if (b == 0x0D) return translate_key(NamedKey::Enter, MOD_ALT);
    if (b == 0x09) return translate_key(NamedKey::Tab, MOD_ALT);
    if (b == 0x7F || b == 0x08) return translate_key(NamedKey::Backspace, MOD_ALT);
    if (b < 0x20) return translate_char(static_cast<unsigned char>(b + 0x60), MOD_ALT | MOD_CTRL);
    if (b < 0x7F) return translate_char(b, MOD_ALT);
    return {};
}

}  // namespace

void KeyDecoder::feed(const unsigned char* bytes, std::size_t n, std::vector<KeyPair>& out) {
    for (std::size_t i = 0; i < n; ++i) take(bytes[i], out);
}

void KeyDecoder::take(unsigned char b, std::vector<KeyPair>& out) {
    if (skipping_) {
        if (b >= 0x20 && b <= 0x3F) return;
        skipping_ = false;
        if (b >= 0x40 && b <= 0x7E) return;  // the final byte ends what is dropped
    }
    if (n_ == 0) {
        if (b == kEsc || utf8_length(b) > 0) {
            held_[n_++] = b;
            return;
        }
        if (b == 0x0A && lf_is_enter_) emit(control_key(0x0D), out);
        else if (b < 0x20 || b == 0x7F) emit(control_key(b), out);
        else if (b < 0x7F) emit(char_key(b), out);
        // a stray byte 0x80-0xFF that starts no UTF-8 character: dropped
        return;
    }
    if (held_[0] != kEsc) {
        // A UTF-8 character in progress.
        if ((b & 0xC0) != 0x80) {
            n_ = 0;  // broken: dropped, and the byte starts afresh
            take(b, out);
            return;
        }
        held_[n_++] = b;
        if (n_ == utf8_length(held_[0])) {
            const int ch = cp860_from_utf8(held_, n_);
            n_ = 0;
            if (ch >= 0) emit(char_key(static_cast<unsigned char>(ch)), out);
        }
        return;
    }
    if (n_ == 1) {
        if (b == '[' || b == 'O') {
            held_[n_++] = b;
            return;
        }
        n_ = 0;
        if (b == kEsc) {
            // ESC ESC: the first is Esc, the second starts afresh.
            emit(translate_key(NamedKey::Esc, MOD_NONE), out);
            take(b, out);
            return;
        }
        if (utf8_length(b) > 0) return;  // Alt with a non-ASCII character: no such key
        emit(alt_key(b), out);
        return;
    }
    // Inside a CSI or SS3 sequence: parameter and intermediate bytes, then a final byte.
    if (b >= 0x20 && b <= 0x3F) {
        if (n_ == kMax) {
            n_ = 0;  // too long to be a key: dropped up to its final byte
            skipping_ = true;
            return;
        }
        held_[n_++] = b;
        return;
    }
    if (b >= 0x40 && b <= 0x7E) {
        // "ESC [ [" starts the Linux console's F1-F5 ("ESC [ [ A".."E").
        if (held_[1] == '[' && n_ == 2 && b == '[') {
            held_[n_++] = b;
            return;
        }
        if (n_ == kMax) {
            n_ = 0;
            return;
        }
        held_[n_++] = b;
        finish_sequence(out);
        return;
    }
    // A control byte or a byte above 0x7E inside a sequence: the sequence is dropped and
    // the byte read afresh.
    n_ = 0;
    take(b, out);
}

void KeyDecoder::finish_sequence(std::vector<KeyPair>& out) {
    const unsigned char intro = held_[1];
    const unsigned char final = held_[n_ - 1];
    // Numeric parameters separated by ';' (at most two matter).
    int params[2] = {-1, -1};
    int np = 0;
    bool bad = false;
    std::size_t start = 2;
    if (intro == '[' && n_ >= 4 && held_[2] == '[') {
        // Linux console F1-F5.
        n_ = 0;
        if (final >= 'A' && final <= 'E')
            emit(translate_key(static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + (final - 'A')), MOD_NONE), out);
        return;
    }
    for (std::size_t i = start; i + 1 < n_; ++i) {
        const unsigned char c = held_[i];
        if (c >= '0' && c <= '9') {
            if (np == 0) np = 1;
            if (np <= 2) {
                int& p = params[np - 1];
                p = (p < 0 ? 0 : p) * 10 + (c - '0');
                if (p > 9999) bad = true;
            }
        } else if (c == ';') {
            if (np == 0) np = 1;
            ++np;
        } else {
            bad = true;  // private markers and intermediates: no key we know
        }
    }
    n_ = 0;
    if (bad || np > 2) return;
    NamedKey key = NamedKey::None;
    unsigned mods = MOD_NONE;
    if (final == '~' && intro == '[') {
        key = key_of_tilde(params[0]);
        mods = mods_of_param(params[1]);
    } else if (final == 'Z' && intro == '[' && np == 0) {
        emit(translate_key(NamedKey::Tab, MOD_SHIFT), out);
        return;
    } else {
        key = key_of_final(final);
        // "CSI 1 ; m X" and "SS3 m X" carry the modifiers; "CSI X" and "SS3 X" none.
        if (np == 2) {
            if (params[0] != 1 && params[0] != -1) return;
            mods = mods_of_param(params[1]);
        } else if (np == 1) {
            if (intro != 'O') return;
            mods = mods_of_param(params[0]);
        }
    }
    if (key == NamedKey::None) return;
    emit(translate_key(key, mods), out);
}

void KeyDecoder::flush(std::vector<KeyPair>& out) {
    skipping_ = false;
    if (n_ == 0) return;
    if (held_[0] == kEsc && n_ == 1) emit(translate_key(NamedKey::Esc, MOD_NONE), out);
    else if (held_[0] == kEsc && n_ == 2) emit(alt_key(held_[1]), out);
    n_ = 0;
}

}  // namespace vok
