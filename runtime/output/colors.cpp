// Colour texts and the current colour set (see colors.h).
#include "runtime/output/colors.h"

#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

ColorSet color_set = kColorDefaults;

namespace {

// The value a colour character adds to the half being written.
std::uint8_t color_value(std::uint8_t c) {
    switch (c) {
    case '1': case 'B': case 'U': return 1;
    case '2': case 'G': return 2;
    case '3': return 3;
    case '4': case 'R': return 4;
    case '5': return 5;
    case '6': return 6;
    case '7': case 'W': return 7;
    case 'I': return 0x70;
    default: return 0;  // "0", "N" and every other letter
    }
}

// One entry from text[pos]: the attribute, or the default when the entry is empty. pos
// ends behind the entry's ",".
std::uint8_t parse_entry(const std::string& text, std::size_t& pos, std::uint8_t dflt) {
    if (pos >= text.size()) return dflt;
    if (text[pos] == ',') {
        ++pos;
        return dflt;
    }
    unsigned fg = 0, bg = 0, extra = 0;
    unsigned* half = &fg;
    for (; pos < text.size() && text[pos] != ','; ++pos) {
        const std::uint8_t c = static_cast<std::uint8_t>(text[pos]);
        if (c == '+') extra |= 0x08;
        else if (c == '*') extra |= 0x80;
        else if (c == '/') half = &bg;
        else if ((c >= '0' && c <= '7') || (c >= 'A' && c <= 'Z')) *half |= color_value(c);
    }
    if (pos < text.size()) ++pos;  // the ","
    return static_cast<std::uint8_t>(fg | extra | (bg << 4));
}

// The colour letters of one half (bits 0-2 of v).
void half_text(unsigned v, std::string& out) {
    v &= 7;
    if (v == 7) {
        out += 'W';
        return;
    }
    if (v & 1) out += 'B';
    if (v & 2) out += 'G';
    if (v & 4) out += 'R';
    if (v == 0) out += 'N';
}

}  // namespace

void color_parse(const std::uint8_t* text, std::size_t length, std::uint8_t attrs[4]) {
    const std::uint8_t from_set[4] = {color_set.standard, color_set.enhanced, color_set.border,
                                      color_set.unselected};
    for (int i = 0; i < 4; ++i)
        if (attrs[i] == kColorFromSet) attrs[i] = from_set[i];
    // Blanks dropped, at most 35 significant characters, upper case.
    std::string t;
    for (std::size_t i = 0; i < length && t.size() < kColorTextMax; ++i) {
        char c = static_cast<char>(text[i]);
        if (c == ' ') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        t += c;
    }
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) attrs[i] = parse_entry(t, pos, attrs[i]);
    // A fifth entry sets the unselected colour again.
    attrs[3] = parse_entry(t, pos, attrs[3]);
}

void color_parse_operand(const std::uint8_t* op, std::uint8_t attrs[4]) {
    if (!op || reinterpret_cast<VWord>(op) == kNoArg || is_nil_operand(op)) {
        color_parse(nullptr, 0, attrs);
        return;
    }
    TextArg t = arg_text(op);
    color_parse(t.data, t.length > 0 ? static_cast<std::size_t>(t.length) : 0, attrs);
}

std::uint8_t color_first(const std::uint8_t* op) {
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(op, attrs);
    return attrs[0];
}

std::string color_to_text(std::uint8_t attr, bool with_comma) {
    std::string out;
    half_text(attr, out);
    if (attr & 0x08) out += '+';
    out += '/';
    half_text(attr >> 4, out);
    if (attr & 0x80) out += '*';
    if (with_comma) out += ',';
    return out;
}

void color_set_from_text(const std::uint8_t* text, std::size_t length) {
    std::uint8_t attrs[4] = {kColorDefaults.standard, kColorDefaults.enhanced, kColorDefaults.border,
                             kColorDefaults.unselected};
    color_parse(text, length, attrs);
    color_set = {attrs[0], attrs[1], attrs[2], attrs[3], 0};
}

void colors_reset() { color_set = kColorDefaults; }

// ASCIICOR(cColour): the attribute of the text's first entry; the console's current
// colour when the text gives none.
void rtn_ASCIICOR(const VWord* args) {
    std::uint8_t attrs[4] = {con_attr(), kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(arg_op(args[0]), attrs);
    pshi_kxrpn(attrs[0]);
}

// DECODCOR(nAttribute): the text of one attribute.
void rtn_DECODCOR(const VWord* args) {
    const std::string t = color_to_text(static_cast<std::uint8_t>(lib_arg_int(args, 1, 0)), false);
    pshz_kxrpn(t.c_str());
}

// SETCOLOR([cNew]): the four current colours as text; cNew then sets them as SET COLOR TO.
void rtn_SETCOLOR(const VWord* args) {
    std::string t = color_to_text(color_set.standard) + color_to_text(color_set.enhanced) +
                    color_to_text(color_set.border) + color_to_text(color_set.unselected, false);
    if (lib_arg_given(args, 1)) {
        TextArg c = lib_arg_text(args, 1);
        color_set_from_text(c.data, static_cast<std::size_t>(c.length));
    }
    pshz_kxrpn(t.c_str());
}

}  // namespace vok
