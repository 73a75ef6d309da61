// The key-script parser: literal text, {key names} and {snap name} items of the file
// VOK_KEYS names, with UTF-8 text turned into code page 860.
#include "platform/key_script.h"

#include "platform/glyphs_cp860.h"

namespace vok {

namespace {

// Walks the script once from left to right and turns each piece into one ScriptItem, which holds
// either a key or a snap name. The position in Cursor moves past a piece only after its item is
// stored, so on a fault it still marks the first byte of that piece, and where turns it into a
// line and column. The first fault ends the parse with false, and items gathered before it stay in
// out.
struct Cursor {
    std::string_view text;
    std::size_t pos = 0;
    // The line and column (from 1) of a position, for messages.
    std::string where(std::size_t at) const {
        int line = 1, col = 1;
        for (std::size_t i = 0; i < at && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        return "line " + std::to_string(line) + ", column " + std::to_string(col);
    }
};

// The length of the UTF-8 sequence a lead byte starts (1 for ASCII, 0 for a stray byte).
std::size_t utf8_length(unsigned char b) {
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) return 2;
    if ((b & 0xF0) == 0xE0) return 3;
    if ((b & 0xF8) == 0xF0) return 4;
    return 0;
}

}  // namespace

bool parse_key_script(std::string_view text, std::vector<ScriptItem>& out, std::string& error) {
    Cursor c{text};
    out.clear();
    while (c.pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[c.pos]);
        if (b == '\r' || b == '\n') {
            ++c.pos;
            continue;
        }
        if (b == '{') {
            // Tested before the search for "}", so that "{{}" types "{" and then "}" instead of
            // looking up a key named "{".
            if (c.pos + 1 < text.size() && text[c.pos + 1] == '{') {
                out.push_back({char_key('{'), {}});
                c.pos += 2;
                continue;
            }
            const std::size_t close = text.find('}', c.pos + 1);
            const std::size_t nl = text.find('\n', c.pos + 1);
            // A line end before the "}" counts as unclosed, so a forgotten brace is reported where
            // it opens and cannot swallow the following lines.
            if (close == std::string_view::npos || (nl != std::string_view::npos && nl < close)) {
                error = "key script: \"{\" without \"}\" at " + c.where(c.pos);
                return false;
            }
            std::string_view name = text.substr(c.pos + 1, close - c.pos - 1);
            // "snap a" leaves "a" after the five-byte prefix; "snap" and "snap " leave nothing and
            // are refused, while "snapx" goes to the key lookup.
            if (name.substr(0, 5) == "snap " || name == "snap") {
                std::string_view snap = name.size() > 5 ? name.substr(5) : std::string_view{};
                if (snap.empty()) {
                    error = "key script: {snap} without a name at " + c.where(c.pos);
                    return false;
                }
                out.push_back({{}, std::string(snap)});
            } else {
                KeyPair k;
                if (!key_by_name(name, k)) {
                    error = "key script: unknown key {" + std::string(name) + "} at " + c.where(c.pos);
                    return false;
                }
                out.push_back({k, {}});
            }
            c.pos = close + 1;
            continue;
        }
        const std::size_t len = utf8_length(b);
        if (len == 1) {
            out.push_back({char_key(b), {}});
            ++c.pos;
            continue;
        }
        // The length is checked first, so the decoder is never given bytes past the end: a
        // three-byte lead with one byte after it gives -1.
        const int ch = (len == 0 || c.pos + len > text.size())
                           ? -1
                           : cp860_from_utf8(reinterpret_cast<const unsigned char*>(text.data() + c.pos), len);
        if (ch < 0) {
            error = "key script: a character code page 860 does not have at " + c.where(c.pos);
            return false;
        }
        out.push_back({char_key(static_cast<std::uint8_t>(ch)), {}});
        c.pos += len;
    }
    return true;
}

}  // namespace vok
