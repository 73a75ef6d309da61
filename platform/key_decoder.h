// The terminal key decoder: bytes from a terminal (or standard input) into KeyPairs, the
// pairs the PC keyboard gives for the same keys.
//
// It knows CSI ("ESC [") and SS3 ("ESC O") sequences with xterm modifiers (arrows, Home,
// End, PgUp, PgDn, Ins, Del, F1-F12, Shift+Tab), ESC followed by a character as Alt with
// that character, control bytes (Enter, Tab, Backspace, Ctrl+letter) and UTF-8 characters
// (into code page 860). A sequence split across reads is joined; a lone ESC is Esc once no
// byte has followed it for kEscTimeoutMs (the reader calls flush then); an unknown or
// malformed sequence is dropped whole, never typed as Esc and letters; a character code
// page 860 lacks is dropped. No byte can make it fail or wait.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/key_codes.h"

namespace vok {

inline constexpr int kEscTimeoutMs = 25;

class KeyDecoder {
public:
    // Decodes bytes; keys complete with them are appended to out.
    void feed(const unsigned char* bytes, std::size_t n, std::vector<KeyPair>& out);
    // No more bytes came in time: an incomplete ESC (alone, or ESC with one more byte)
    // gives its key; any other incomplete sequence is dropped.
    void flush(std::vector<KeyPair>& out);
    // True while bytes of an incomplete sequence or character are held.
    bool pending() const { return n_ > 0 || skipping_; }
    // Line input (a pipe, a file, a terminal in its normal mode) ends lines with LF: then LF
    // is Enter; from a terminal in raw mode it is Ctrl+Enter (Ctrl+J).
    void set_lf_is_enter(bool on) { lf_is_enter_ = on; }
    void reset() {
        n_ = 0;
        skipping_ = false;
    }

private:
    void take(unsigned char b, std::vector<KeyPair>& out);
    void finish_sequence(std::vector<KeyPair>& out);
    static constexpr std::size_t kMax = 32;
    unsigned char held_[kMax] = {};
    std::size_t n_ = 0;
    bool skipping_ = false;
    bool lf_is_enter_ = false;  // inside a sequence too long to be a key, up to its final byte
};

}  // namespace vok
