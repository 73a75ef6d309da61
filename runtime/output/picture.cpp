// PICTURE formatting and TRANSFORM (see picture.h).
#include "runtime/output/picture.h"

#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/date_text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"

namespace vok {

namespace {

// SET PICTURE's texts by type (index 1-4) and their longest lengths.
struct PictureLocal {
    // Indexed directly by PictureType, so entry 0 is never filled: set_default_picture turns type
    // 0 away. An empty string means the type has no default.
    std::string defaults[5];
};
PictureLocal g;
// Same index as defaults. A longer text is cut to this length when it is stored, so a 60-character
// type 1 picture keeps its first 50.
constexpr std::size_t kDefaultMax[5] = {0, 50, 5, 5, 50};
// default_picture returns a reference, so it needs an empty string that outlives the call for
// types outside 1-4.
const std::string kNoPicture;

// The function letters a class takes and the flag byte each sets.
int flag_of(int cls, std::uint8_t c) {
    // The position of a letter in these strings is its index in PictureFlags::f, so their order
    // must match the byte table in picture.h and the f[n] tests below. For example "Z" is at 2 and
    // sets f[2] for numbers, while "!" sets f[2] for text.
    static const char kNumber[] = "ELZBC()X$K";
    static const char kText[] = "&T!IJRSAPK";
    if (cls == kPicDate) return c == 'E' ? 0 : c == 'K' ? 9 : -1;
    const char* set = cls == kPicNumber ? kNumber : kText;
    const char* at = std::strchr(set, c);
    // strchr also finds the terminating zero, so a zero byte in the picture would count as a
    // letter without the test of c.
    return c && at ? static_cast<int>(at - set) : -1;
}

// Template characters that take one character of the value; all others are literals. The value is
// not checked against the kind of position: "9" accepts a letter. The test of t keeps strchr from
// matching the terminator.
bool is_value_position(char t) { return std::strchr("!&9#ANXLY", t) != nullptr && t; }

void upcase(std::string& s) {
    for (char& c : s) c = cp_upper(c);
}
void downcase(std::string& s) {
    for (char& c : s) c = cp_lower(c);
}

// The class of a loaded value kind.
int class_of(std::uint8_t kind) {
    // Logical values read their function letters from the text set, which is how "&" reaches
    // format_logical.
    if (kind == OK_TEXTZ || kind == OK_LOGICAL) return kPicText;
    if (kind == OK_DATE || kind == OK_DATETIME) return kPicDate;
    return kPicNumber;
}

// SET PICTURE's type for a loaded value kind; 0 for kinds without a default.
int default_type_of(std::uint8_t kind) {
    switch (kind) {
    case OK_INT8: case OK_INT16: case OK_DOUBLE: return kPicTypeNumeric;
    case OK_TEXTZ: return kPicTypeChar;
    case OK_LOGICAL: return kPicTypeLogical;
    case OK_DATE: case OK_DATETIME: return kPicTypeDate;
    default: return 0;
    }
}

std::string format_logical(bool v, const std::string& tmpl, const PictureFlags& fl, int edit) {
    // Lower case can come from the function "&" or from a template that starts with "&". It is
    // applied last, so true under "@& Y" gives "y".
    const bool lower = fl.f[0] == '&' || (!tmpl.empty() && tmpl[0] == '&');
    std::string out;
    if (!tmpl.empty() && tmpl[0] == 'Y') out = v ? "Y" : "N";
    else if (edit) out = v ? "T" : "F";
    else out = v ? ".T." : ".F.";
    if (lower) downcase(out);
    return out;
}

// Dates by SET DATE; @E as for SET DATE BRITISH with the mark "/", the settings put back.
std::string format_date(const std::uint8_t* data, bool is_datetime, const PictureFlags& fl) {
    // date_to_text and datetime_to_text take no format argument, so @E has to change the shared
    // settings for the duration of the call. No return may be added between here and the restore
    // below.
    const std::uint8_t saved_date = set_state.b[SET_DATE];
    const char saved_mark = set_state.set_mark;
    if (fl.f[0] == 'E') {
        set_state.b[SET_DATE] = DATE_BRITISH;
        set_state.set_mark = '/';
    }
    char buf[64];
    std::size_t n;
    if (is_datetime) {
        n = datetime_to_text(DateTimeValue{rd32(data), rd32(data + 4)}, buf);
    } else {
        char d8[8];
        std::memcpy(d8, data, 8);
        n = date_to_text(d8, buf);
    }
    set_state.b[SET_DATE] = saved_date;
    set_state.set_mark = saved_mark;
    return std::string(buf, n);
}

// The hook of the display texts: a value with a SET PICTURE default is shown through it.
bool default_picture_hook(const char** text, std::int32_t* len) {
    // The hook hands out a pointer into this string, so the text stays valid only until the next
    // call that formats a value through a default.
    static std::string shown;
    const int type = default_type_of(operand_state.value_acc.kind);
    // On false, text and len are left untouched. Type 0, for kinds without a default, ends here as
    // well, so the switch below sees only the listed kinds and the two date kinds.
    if (!has_default_picture(type)) return false;
    const std::string& pic = g.defaults[type];
    PictureFlags fl;
    const std::string tmpl = picture_parse(reinterpret_cast<const std::uint8_t*>(pic.data()), pic.size(),
                                           class_of(operand_state.value_acc.kind), fl);
    switch (operand_state.value_acc.kind) {
    case OK_INT8: shown = picture_format_number(operand_state.value_acc.u8, tmpl, fl, 0); break;
    case OK_INT16: shown = picture_format_number(operand_state.value_acc.u16, tmpl, fl, 0); break;
    case OK_DOUBLE: shown = picture_format_number(operand_state.value_acc.dbl, tmpl, fl, 0); break;
    case OK_TEXTZ:
        shown = picture_format_string(operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0), tmpl, fl);
        break;
    case OK_LOGICAL: shown = format_logical(operand_state.value_acc.data[0] != 0, tmpl, fl, 0); break;
    default: shown = format_date(operand_state.value_acc.data, operand_state.value_acc.kind == OK_DATETIME, fl); break;
    }
    *text = shown.c_str();
    *len = static_cast<std::int32_t>(shown.size());
    return true;
}

}  // namespace

std::string picture_parse(const std::uint8_t* picture, std::size_t length, int cls, PictureFlags& fl) {
    std::memset(&fl, 0, sizeof fl);
    std::string p(reinterpret_cast<const char*>(picture), length);
    // The whole picture is raised, so function letters work in either case, but literals in the
    // template and the @P mask character come out in upper case too.
    upcase(p);
    std::size_t i = 0;
    while (i < p.size() && p[i] == ' ') ++i;
    if (i < p.size() && p[i] == '@') {
        for (++i; i < p.size() && p[i] != ' '; ++i) {
            const std::uint8_t c = static_cast<std::uint8_t>(p[i]);
            const int k = flag_of(cls, c);
            // Letters the class does not know are skipped without an error, and the rest of the
            // function part is still read.
            if (k < 0) continue;
            fl.f[k] = c;
            if (cls == kPicText && c == 'S') {
                // S n: blanks between S and n are skipped; more than 80 counts as 80.
                std::size_t j = i + 1;
                while (j < p.size() && p[j] == ' ') ++j;
                int n = 0;
                bool digits = false;
                for (; j < p.size() && p[j] >= '0' && p[j] <= '9'; ++j) {
                    digits = true;
                    // No more digits are added once n is above 80, which keeps a long digit string
                    // from overflowing: "S12345" stops at 123 and the width becomes 80.
                    if (n <= 80) n = n * 10 + (p[j] - '0');
                }
                if (digits) {
                    fl.width = n > 80 ? 80 : n;
                    // Leaves i on the last digit, because the loop's own ++i then steps to the
                    // character after it. Without digits i stays on the S, and a blank after it
                    // ends the function part as usual.
                    i = j - 1;
                }
            } else if (cls == kPicText && c == 'P' && i + 1 < p.size()) {
                // P c: the next character is the mask; a blank there gives "*".
                ++i;
                // The character after P is consumed here, so a blank in this place does not end
                // the function part and a letter is not read as a function.
                fl.mask = p[i] == ' ' ? '*' : static_cast<std::uint8_t>(p[i]);
                // Shares byte 9 with K, so the later of the two letters decides what it holds; the
                // mask itself is kept in fl.mask.
                if (p[i] != ' ') fl.f[9] = 'P';
            }
        }
        // A numeric picture with a function part ends with this byte set even when K is not
        // written.
        if (cls == kPicNumber) fl.f[9] = 'K';
    }
    while (i < p.size() && p[i] == ' ') ++i;
    std::string tmpl = p.substr(i);
    if (cls == kPicNumber && tmpl.empty()) {
        // With SET DECIMALS at 2 this gives "9999999999.99", so the field is 13 wide; at 0 there
        // is no point and it is 10 wide.
        tmpl.assign(10, '9');
        const int dec = set_state.b[SET_DECIMALS];
        if (dec) tmpl += '.' + std::string(static_cast<std::size_t>(dec), '9');
    }
    return tmpl;
}

// The template is applied first, then T, "!", "&" and the justification in this fixed order,
// whatever the order of the letters in the picture. The result is never padded to the template: a
// short text ends early, and a text longer than its template is cut.
std::string picture_format_string(const std::uint8_t* text, std::size_t length, const std::string& tmpl,
                                  const PictureFlags& fl) {
    std::string out;
    if (tmpl.empty()) {
        out.assign(reinterpret_cast<const char*>(text), length);
    } else {
        // Without R a literal replaces a character of the value; with R it is put between them.
        // "12345" through "99-99" gives "12-45" without R, as the "-" uses up the 3, and "12-34"
        // with it. With R, literals directly after the last character used are still written.
        const bool insert = fl.f[5] == 'R';
        std::size_t v = 0;
        for (char t : tmpl) {
            if (is_value_position(t)) {
                if (v >= length) break;
                const char c = static_cast<char>(text[v++]);
                out += t == '!' ? cp_upper(c) : t == '&' ? cp_lower(c) : c;
            } else if (insert) {
                out += t;
            } else {
                if (v >= length) break;
                ++v;
                out += t;
            }
        }
    }
    if (fl.f[1] == 'T') {
        std::string kept;
        for (char c : out)
            if (c != ' ') kept += c;
        kept.resize(out.size(), ' ');
        out = kept;
    }
    if (fl.f[2] == '!') upcase(out);
    // Runs after "!", so lower case wins when both are set.
    if (fl.f[0] == '&') downcase(out);
    if (fl.f[3] == 'I' || fl.f[4] == 'J') {
        const std::size_t first = out.find_first_not_of(' ');
        if (first != std::string::npos) {
            const std::size_t last = out.find_last_not_of(' ');
            const std::string body = out.substr(first, last - first + 1);
            const std::size_t blanks = out.size() - body.size();
            const std::size_t lead = fl.f[3] == 'I' ? blanks / 2 : blanks;
            out = std::string(lead, ' ') + body + std::string(blanks - lead, ' ');
        }
    }
    return out;
}

std::string picture_format_number(double v, const std::string& tmpl, const PictureFlags& fl, int edit) {
    // 1. The number's text with the template's decimals.
    const std::size_t tpoint = tmpl.find('.');
    // Everything after the first point counts as a decimal position, whatever the character:
    // "999.99" has size 6 and its point at 3, so 2 decimals.
    const int decimals = tpoint == std::string::npos ? 0 : static_cast<int>(tmpl.size() - tpoint - 1);
    FixedDigits fd;
    fixed_digits(v, decimals, fd);
    if (!fd.finite) return std::string(tmpl.size(), '*');
    const bool negative = fd.negative;
    // Guarantees at least one integer digit, so 0.5 is shown with a zero before the point.
    std::string ints = fd.int_len ? std::string(fd.digits, static_cast<std::size_t>(fd.int_len)) : "0";
    const std::string fracs(fd.digits + fd.int_len, static_cast<std::size_t>(fd.frac_len));

    // 2. Separators and the point in a work copy.
    const bool european = fl.f[0] == 'E';
    // @E fixes both marks regardless of the SET values: 1234.5 through "@E 9,999.99" gives
    // "1.234,50".
    const char sep = european ? '.' : set_state.set_separator;
    const char point = european ? ',' : set_state.set_point;
    std::string w = tmpl;
    const std::size_t end = tpoint == std::string::npos ? w.size() : tpoint;
    // Remembers which positions were commas in the template, since the mark now in w depends on
    // the settings. Steps 6 and 7 go by this and not by the character. Only commas before the
    // point count.
    std::string is_sep(w.size(), 0);
    for (std::size_t i = 0; i < end; ++i)
        if (w[i] == ',') {
            w[i] = sep;
            is_sep[i] = 1;
        }
    if (tpoint != std::string::npos) w[tpoint] = point;
    // 3. The decimals over the positions after the point.
    for (std::size_t i = 0; i < fracs.size() && tpoint + 1 + i < w.size(); ++i) w[tpoint + 1 + i] = fracs[i];

    // 4. The fill character.
    char fill = ' ';
    // L takes precedence over a leading "$" or "*" of the template, and those two fill only on
    // output, not while editing.
    if (fl.f[1] == 'L') fill = '0';
    else if (!edit && !tmpl.empty() && (tmpl[0] == '$' || tmpl[0] == '*')) fill = tmpl[0];

    // 5. Blank when zero.
    if (fl.f[2] == 'Z' && ints.find_first_not_of('0') == std::string::npos &&
        fracs.find_first_not_of('0') == std::string::npos)
        return std::string(tmpl.size(), ' ');

    // 6. The integer part from right to left.
    std::string place = ints;
    // The minus is placed like a digit and needs a position of its own: -123 does not fit "999"
    // and overflows, even if parentheses or DB would replace the sign later.
    if (negative) place.insert(place.begin(), '-');
    std::size_t remaining = place.size();
    std::size_t first = end;   // the leftmost position that received a character
    std::size_t sign_at = std::string::npos;
    // Traced for -1234.5 in "99,999.99": 4, 3 and 2 go to positions 5 to 3, the separator at 2
    // stays because 1 is still to come, then 1 and "-" fill the rest, giving "-1,234.50".
    // Positions other than separators are overwritten, so literals before the point do not
    // survive.
    for (std::size_t k = end; k-- > 0;) {
        if (remaining == 0) {
            // Also covers separators left of the number, so 12 in "9,999" becomes three blanks and
            // "12", with no stray comma.
            w[k] = fill;
            continue;
        }
        const char c = place[remaining - 1];
        // The minus may take a separator's place: -123 in "9,999" gives " -123" and not " ,123"
        // with the sign lost.
        if (is_sep[k] && c != '-') continue;  // a separator stays while digits remain
        w[k] = c;
        first = k;
        if (c == '-') sign_at = k;
        --remaining;
    }
    // 7. Overflow: every digit position (and the decimals) becomes "*".
    if (remaining > 0) {
        // Separators and the point stay, so 12345 in "9,999.99" gives "*,***.**". The return skips
        // step 8, so no currency or suffix is added.
        for (std::size_t k = 0; k < w.size(); ++k)
            if (k != tpoint && !is_sep[k]) w[k] = '*';
        return w;
    }
    // 8. Signs, justification, currency and the suffixes.
    std::string out = w;
    if (negative && sign_at != std::string::npos) {
        // Zeros fill the field, so the minus moves to the front: -5 in "999" is "0-5" after step 6
        // and "-05" here. The fill is written before the sign because both may be position 0.
        if (fl.f[1] == 'L') {
            out[sign_at] = fill;
            out[0] = '-';
            sign_at = 0;
        }
        // The opening parenthesis goes to the field's edge: -5 in "9999" becomes "(  5)". It wins
        // when both parenthesis functions are given. sign_at is then npos, which tells the later
        // steps that no minus is left to move or erase.
        if (fl.f[5] == '(') {
            out[sign_at] = fill;
            out[0] = '(';
            out += ')';
            sign_at = std::string::npos;
        } else if (fl.f[6] == ')') {
            if (fill == '0') {
                out[sign_at] = fill;
                out[0] = '(';
            } else {
                // The parenthesis replaces the minus and everything left of it is cut, so -5 in
                // "9999" becomes "(5)", narrower than the template. With zero fill the branch
                // above keeps the full width.
                out[sign_at] = '(';
                out = out.substr(sign_at);
            }
            out += ')';
            sign_at = std::string::npos;
        }
    }
    // Only blank fill is cut; a field filled with "0", "$" or "*" keeps its width. sign_at moves
    // along with the text so that DB below still finds the minus.
    if (fl.f[3] == 'B' && !out.empty() && out[0] == ' ') {
        const std::size_t from = out.find_first_not_of(' ');
        const std::size_t cut = from == std::string::npos ? first : from < first ? from : first;
        out = out.substr(cut);
        if (sign_at != std::string::npos) sign_at -= cut;
    }
    if (fl.f[8] == '$') {
        // Either way the symbol is added outside the template's width. Put in front, it shifts the
        // text, so sign_at has to move by its length.
        if (set_state.on(SET_CURRENCY_POS)) {
            out += ' ';
            out += set_state.set_currency;
        } else {
            const std::size_t n = std::strlen(set_state.set_currency);
            out.insert(0, set_state.set_currency);
            if (sign_at != std::string::npos) sign_at += n;
        }
    }
    if (negative && fl.f[7] == 'X') {
        // DB replaces the minus: -5 in "999" becomes "  5 DB". Parentheses set earlier remain and
        // get the suffix as well.
        if (sign_at != std::string::npos) out[sign_at] = fill;
        out += " DB";
    } else if (!negative && fl.f[4] == 'C') {
        out += " CR";
    }
    return out;
}

std::string picture_format_operand(const std::uint8_t* op, const std::uint8_t* picture, std::size_t length,
                                   int edit, int* width) {
    if (width) *width = 0;
    const std::uint8_t strict = operand_state.null_strict;
    // Strict null handling is off for the null test and the evaluation, and is put back before
    // both the .NULL. return and the error.
    operand_state.null_strict = 0;
    const bool is_null = operand_is_null(op);
    const int bad = is_null ? 0 : operand_eval(op, KM_ANY_VALUE);
    operand_state.null_strict = strict;
    if (is_null) return ".NULL.";
    if (bad) rt_error(ERR_PARAM_TYPE, op);
    const std::uint8_t kind = operand_state.value_acc.kind;
    // The picture, or the SET PICTURE default of the value's type.
    std::string pic(reinterpret_cast<const char*>(picture), length);
    // Kinds without a default map to type 0, for which default_picture returns the empty string,
    // so they are parsed with an empty picture.
    if (pic.empty()) pic = default_picture(default_type_of(kind));
    PictureFlags fl;
    const std::string tmpl = picture_parse(reinterpret_cast<const std::uint8_t*>(pic.data()), pic.size(), class_of(kind), fl);
    // The parse may not touch the accumulator; the value is read again all the same.
    operand_eval(op, KM_ANY_VALUE);
    // Only character values report a width; for others the caller gets the 0 set at the top.
    if (width && kind == OK_TEXTZ) *width = fl.width;
    switch (kind) {
    case OK_INT8: return picture_format_number(operand_state.value_acc.u8, tmpl, fl, edit);
    case OK_INT16: return picture_format_number(operand_state.value_acc.u16, tmpl, fl, edit);
    case OK_DOUBLE: return picture_format_number(operand_state.value_acc.dbl, tmpl, fl, edit);
    case OK_TEXTZ: {
        // Copied out of the shared accumulator, so the formatting works on text of its own. A
        // negative length counts as empty.
        const std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data),
                               static_cast<std::size_t>(operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0));
        return picture_format_string(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), tmpl, fl);
    }
    case OK_LOGICAL: return format_logical(operand_state.value_acc.data[0] != 0, tmpl, fl, edit);
    case OK_DATE: case OK_DATETIME: {
        std::uint8_t d[8];
        std::memcpy(d, operand_state.value_acc.data, 8);
        return format_date(d, kind == OK_DATETIME, fl);
    }
    // This and the kinds below have fixed texts; flags and template have no effect on them.
    case OK_PROCREF: return "<PTR>";
    case OK_NIL: return "";
    case OK_BINARY: return "<BIN>";
    default: return "<ARR>";
    }
}

void set_default_picture(int type, const std::uint8_t* text, std::size_t length) {
    if (type < kPicTypeChar || type > kPicTypeNumeric) return;
    // The text is stored as given and parsed at each use, so a numeric default without a template
    // follows later changes of SET DECIMALS. An empty text removes the default.
    g.defaults[type].assign(reinterpret_cast<const char*>(text), length < kDefaultMax[type] ? length : kDefaultMax[type]);
}

// The display texts of ? and the others follow the defaults (the hook shows nothing of its
// own while there are none).
void picture_install_hooks() { value_text_set_picture_hook(default_picture_hook); }

bool has_default_picture(int type) { return type >= kPicTypeChar && type <= kPicTypeNumeric && !g.defaults[type].empty(); }

const std::string& default_picture(int type) {
    return type >= kPicTypeChar && type <= kPicTypeNumeric ? g.defaults[type] : kNoPicture;
}

void default_pictures_reset() {
    for (auto& d : g.defaults) d.clear();
}

// SET PICTURE type TO text: the type word (1-4), the text.
void rtn_CMD_STPIC(const VWord* args) {
    // The type is the argument word itself, while the text is reached through an operand. A type
    // outside 1-4 is ignored by set_default_picture.
    const int type = static_cast<int>(args[0]);
    TextArg t = arg_text(arg_op(args[1]));
    set_default_picture(type, t.data, t.length > 0 ? static_cast<std::size_t>(t.length) : 0);
}

}  // namespace vok
