// The SET commands: the routines compiled SET commands call. Each stores into the SET
// state (runtime/core/set_state.h) and, for a few settings, acts at once: the cursor, the
// printer channel, the alternate file and the device file. The ON/OFF switches all go to
// one routine with the setting's index as an operand.
//
// Numbers come behind an ArgDesc (an immediate, or a typed operand; NIL or absent keeps
// the default); texts and logicals are plain operands.
#include <cstring>
#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/file_names.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/output/channels.h"
#include "runtime/output/colors.h"

namespace vok {

namespace {

// File names of SET ALTERNATE, SET PRINTER and SET DEVICE: longer ones are refused rather
// than cut, since a cut name could name (and truncate) another file.
constexpr std::size_t kSetFileNameMax = 64;
constexpr std::size_t kDecimalsMax = 38;

void refuse_long_name(const std::string& name, VWord w) {
    if (name.size() > kSetFileNameMax) rt_error(ERR_FILE_OPEN, arg_op(w));
}

// The date separator of a DATE format.
char date_format_mark(int fmt) {
    switch (fmt) {
    case DATE_ANSI: case DATE_GERMAN: return '.';
    case DATE_ITALIAN: case DATE_JAPAN: case DATE_USA: return '-';
    default: return '/';
    }
}

// SET DATE TO word: the first keyword the text begins with (the text must hold the whole
// keyword); an unknown word leaves the format; an empty text gives empty_format.
void set_date(VWord w, int empty_format) {
    std::string t = op_string(w);
    for (char& c : t) c = cp_upper(c);
    if (t.empty()) {
        set_state.b[SET_DATE] = static_cast<std::uint8_t>(empty_format);
    } else {
        for (int fmt = DATE_AMERICAN; fmt <= DATE_YMD; ++fmt) {
            const char* kw = date_format_name(fmt);
            if (t.compare(0, std::strlen(kw), kw) == 0) {
                set_state.b[SET_DATE] = static_cast<std::uint8_t>(fmt);
                break;
            }
        }
    }
    set_state.set_mark = date_format_mark(set_state.b[SET_DATE]);
}

// The cursor as SET CURSOR and SET CURSOR TO leave it.
void apply_cursor() {
    if (set_state.on(SET_CURSOR)) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    else con_cursor_shape(32, 6);
}

// A switch value: an immediate's low byte; a logical 0 or 1; a text "ON" 1, "OFF" 0 (cut
// to 3 characters, either case); any other text (or NIL) -1 for "unchanged".
int switch_value(const VWord* args, unsigned i) {
    if (argdesc_is_immediate(args[0], i)) return static_cast<int>(args[i] & 0xFF);
    const std::uint8_t* op = arg_op(args[i]);
    if (!op || args[i] == kNoArg) return -1;
    if (operand_eval(op, KM_LOGICAL | KM_TEXT | KM_NIL) != 0) rt_error(ERR_PARAM_TYPE, op);
    if (operand_state.value_acc.kind == OK_NIL) return -1;
    if (operand_state.value_acc.kind == OK_LOGICAL) return operand_state.value_acc.data[0] ? 1 : 0;
    std::string t(reinterpret_cast<const char*>(operand_state.value_acc.data),
                  static_cast<std::size_t>(operand_state.value_acc.length > 3 ? 3 : operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0));
    for (char& c : t) c = ascii_upper(c);
    return t == "ON" ? 1 : t == "OFF" ? 0 : -1;
}

// The first character of a text, or dflt for an empty one.
char first_char(VWord w, char dflt) {
    const std::string t = op_string(w);
    return t.empty() ? dflt : t[0];
}

// SET POINT TO and SET SEPARATOR TO: an empty text brings back the value that was in force
// when the command ran for the first time in the run.
struct FirstValue {
    bool seen = false;
    char value = 0;
};
void set_char_with_first(VWord w, char& target, FirstValue& first) {
    if (!first.seen) {
        first.seen = true;
        first.value = target;
    }
    target = first_char(w, first.value);
}
// The first decimal point and separator characters set.
struct FirstValues {
    FirstValue point, separator;
};
FirstValues g;

}  // namespace

// SET switch ON/OFF/(expr): ArgDesc, value, the setting's index.
void rtn_CMD_SET(const VWord* args) {
    const int idx = static_cast<int>(lib_arg_int(args, 2, -1));
    if (idx < 0 || idx >= kSetBytes) rt_error(ERR_PARAM_TYPE);
    const int v = switch_value(args, 1);
    if (v >= 0) set_state.b[idx] = static_cast<std::uint8_t>(v);
    switch (idx) {
    case SET_CURSOR: apply_cursor(); break;
    case SET_PRINT:
        if (set_state.on(SET_PRINT)) prn_open();
        else channel_close(kPrinterChannel);
        break;
    default: break;  // SET MOUSE: the console has no mouse, so only the byte changes
    }
}

// SET PRECEDENCE TO FIELDS (.T.) or VARIABLES (.F. or nothing).
void rtn_CMD_SETPRE(const VWord* args) {
    std::uint8_t fields = 0;
    const std::uint8_t* op = arg_op(args[0]);
    if (op && args[0] != kNoArg) arg_logical(op, fields);
    set_state.b[SET_PRECEDENCE] = fields ? 0 : 1;
}

// SET ALTERNATE TO [file [ADDITIVE]]: the file text, the ADDITIVE word (0 or 1).
void rtn_CMD_STALT(const VWord* args) {
    alternate_close();
    const std::uint8_t additive = static_cast<std::uint8_t>(args[1] & 0xFF);
    const std::string name = trim_blanks(op_string(args[0]));
    if (name.empty()) {
        set_state.b[SET_ALT_ADDITIVE] = additive;
        return;
    }
    refuse_long_name(name, args[0]);
    const std::string path = new_file_path(make_file_name(name.c_str(), name.size(), "txt").full);
    if (path.size() >= kSetNameMax) rt_error(ERR_FILE_OPEN, arg_op(args[0]));
    std::memcpy(set_state.set_alternate_file, path.c_str(), path.size() + 1);
    bool appended = additive != 0;
    int h = fh_open(set_state.set_alternate_file, appended ? "rw" : "c");
    if (h <= 0) {
        if (!appended) rt_error(ERR_FILE_OPEN, arg_op(args[0]));
        appended = false;
        h = fh_open(set_state.set_alternate_file, "c");
        if (h <= 0) rt_error_text(ERR_FILE_OPEN, set_state.set_alternate_file);
    }
    set_state.alternate_handle = h;
    set_state.alternate_column = 0;
    if (appended) fh_seek(h, 2, 0);
    set_state.b[SET_ALT_ADDITIVE] = appended ? 1 : 0;
}

// SET BELL TO freq, duration.
void rtn_CMD_STBEL(const VWord* args) {
    set_state.set_bell.frequency = static_cast<std::uint16_t>(lib_arg_int(args, 1, 980));
    set_state.set_bell.duration = static_cast<std::uint16_t>(lib_arg_int(args, 2, 20));
}

// SET COLOR TO text.
void rtn_CMD_STCOR(const VWord* args) {
    const std::string t = op_string(args[0]);
    color_set_from_text(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
}

// SET CURSOR TO last, first (scan lines).
void rtn_CMD_STCRS(const VWord* args) {
    set_state.set_cursor_shape[0] = static_cast<std::uint8_t>(lib_arg_int(args, 1, set_state.startup_cursor_shape[0]));
    set_state.set_cursor_shape[1] = static_cast<std::uint8_t>(lib_arg_int(args, 2, set_state.startup_cursor_shape[1]));
    if (set_state.on(SET_CURSOR)) apply_cursor();
}

// SET CURRENCY TO text: its first 9 characters; an empty text gives "R$ ".
void rtn_CMD_STCUR(const VWord* args) {
    std::string t = op_string(args[0]);
    if (t.empty()) t = "R$ ";
    t.resize(t.size() < kSetCurrencyMax ? t.size() : kSetCurrencyMax);
    std::memset(set_state.set_currency, 0, sizeof set_state.set_currency);
    std::memcpy(set_state.set_currency, t.data(), t.size());
}

void rtn_CMD_STDAT(const VWord* args) { set_date(args[0], DATE_BRITISH); }
void rtn_CMD_STDAT_(const VWord* args) { set_date(args[0], DATE_AMERICAN); }

// SET DECIMALS TO n (2 when omitted, at most 38).
void rtn_CMD_STDEC(const VWord* args) {
    std::int64_t n = lib_arg_int(args, 1, 2);
    if (n < 0) n = 0;
    set_state.b[SET_DECIMALS] = static_cast<std::uint8_t>(n > static_cast<std::int64_t>(kDecimalsMax) ? kDecimalsMax : n);
}

// SET EPOCH TO year (1900 when omitted).
void rtn_CMD_STEPOCH(const VWord* args) { set_state.set_epoch(static_cast<std::uint16_t>(lib_arg_int(args, 1, 1900))); }

// SET DEFAULT TO path: its first 67 characters, blanks trimmed.
void rtn_CMD_STDEF(const VWord* args) {
    std::string t = op_string(args[0]);
    if (t.size() > static_cast<std::size_t>(kSetDefaultMax)) t.resize(kSetDefaultMax);
    t = trim_blanks(t);
    std::memset(set_state.default_dir, 0, sizeof set_state.default_dir);
    std::memcpy(set_state.default_dir, t.data(), t.size());
}

// SET DELMARK TO c ("*" for an empty text).
void rtn_CMD_STDEL(const VWord* args) { set_state.set_delmark = first_char(args[0], '*'); }

// SET DEVICE TO SCREEN / PRINTER / FILE name: the letter ('S', 'P', 'F'), the name.
void rtn_CMD_STDEV(const VWord* args) {
    const std::string letter = op_string(args[0]);
    const std::uint8_t dev = letter.empty() ? 'S' : static_cast<std::uint8_t>(ascii_upper(letter[0]));
    if (set_state.b[SET_DEVICE] == 'F' && dev != 'F') channel_flush(kDeviceChannel);
    set_state.b[SET_DEVICE] = dev;
    if (dev == 'F') {
        const std::string name = trim_blanks(op_string(args[1]));
        refuse_long_name(name, args[1]);
        const std::string path = new_file_path(name);
        if (path.size() >= kSetNameMax) rt_error(ERR_FILE_OPEN, arg_op(args[1]));
        dev_set_name(path.c_str());
    }
}

// SET DELIMITERS TO text: its first two characters, or the one character twice; "::".
void rtn_CMD_STDLM(const VWord* args) {
    const std::string t = op_string(args[0]);
    if (t.empty()) {
        set_state.set_delimiters[0] = set_state.set_delimiters[1] = ':';
        return;
    }
    set_state.set_delimiters[0] = t[0];
    set_state.set_delimiters[1] = t.size() > 1 ? t[1] : t[0];
}

// SET HOURS TO n: 12 stays 12, anything else (or nothing) gives 24.
void rtn_CMD_STHOR(const VWord* args) { set_state.b[SET_HOURS] = lib_arg_int(args, 1, 24) == 12 ? 12 : 24; }

// SET MESSAGE TO row [CENTER]: the row (the last screen row when omitted or beyond it).
void rtn_CMD_STMES(const VWord* args) {
    std::int64_t row = lib_arg_int(args, 1, con_last_row());
    if (row < 0 || row > con_last_row()) row = con_last_row();
    set_state.b[SET_MESSAGE] = static_cast<std::uint8_t>(row);
    set_state.b[SET_MESSAGE_CENTER] = static_cast<std::uint8_t>(lib_arg_int(args, 2, 0));
}

// SET MARGIN TO n (0 when omitted).
void rtn_CMD_STMRG(const VWord* args) { set_state.b[SET_MARGIN] = static_cast<std::uint8_t>(lib_arg_int(args, 1, 0)); }

// SET MARK TO c; an empty text gives the DATE format's separator.
void rtn_CMD_STMRK(const VWord* args) { set_state.set_mark = first_char(args[0], date_format_mark(set_state.b[SET_DATE])); }

// SET PATH TO list: blanks dropped, "," read as ";", at most 132 characters kept.
void rtn_CMD_STPAT(const VWord* args) {
    const std::string t = op_string(args[0]);
    std::memset(set_state.set_path, 0, sizeof set_state.set_path);
    std::size_t n = 0;
    for (char c : t) {
        if (n == static_cast<std::size_t>(kSetPathMax)) break;
        if (c == ' ') continue;
        set_state.set_path[n++] = c == ',' ? ';' : c;
    }
}

// SETPRC(nRow, nCol [, lMove]): sets the print head's counters, or with .T. moves the
// printer's head there.
void rtn_SETPRC(const VWord* args) {
    const int row = static_cast<int>(lib_arg_int(args, 1, print_head.row) & 0xFF);
    const int col = static_cast<int>(lib_arg_int(args, 2, print_head.col) & 0xFF);
    if (lib_arg_logical(args, 3, false)) {
        prn_open();
        channel_goto(kPrinterChannel, row, col);
    } else {
        print_head.row = static_cast<std::uint8_t>(row);
        print_head.col = static_cast<std::uint8_t>(col);
    }
    pshfalse_kxrpn();
}

// SET PRINTER TO [name]: "LPT1" for an empty name; a device name stays bare, any other
// name gets the extension "prn" and goes under SET DEFAULT.
void rtn_CMD_STPRN(const VWord* args) {
    std::string name = trim_blanks(op_string(args[0]));
    if (name.empty()) {
        prn_set_name("LPT1");
        return;
    }
    if (name.back() == ':') name.pop_back();
    refuse_long_name(name, args[0]);
    for (char& c : name) c = cp_upper(c);
    static const char* const kDevices[] = {"AUX", "COM", "CON", "NUL", "PRN", "LPT1", "LPT2", "LPT3", "LPT4"};
    for (const char* d : kDevices)
        if (name == d) {
            prn_set_name(name.c_str());
            return;
        }
    const std::string path = new_file_path(make_file_name(name.c_str(), name.size(), "prn").full);
    if (path.size() >= kSetNameMax) rt_error(ERR_FILE_OPEN, arg_op(args[0]));
    prn_set_name(path.c_str());
}

void rtn_CMD_STPTO(const VWord* args) { set_char_with_first(args[0], set_state.set_point, g.point); }
void rtn_CMD_STSEP(const VWord* args) { set_char_with_first(args[0], set_state.set_separator, g.separator); }

// SET SCOREBOARD ON/OFF [COLOR c]: the switch value, the colour text.
void rtn_CMD_STSCO(const VWord* args) {
    const VWord words[2] = {1, args[0]};
    const int v = switch_value(words, 1);
    if (v >= 0) set_state.b[SET_SCOREBOARD] = static_cast<std::uint8_t>(v);
    if (!set_state.on(SET_SCOREBOARD)) return;
    std::uint8_t attrs[4] = {color_set.standard, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(arg_op(args[1]), attrs);
    color_set.scoreboard = attrs[0];
}

// SET terminal commands: nothing to do on this console.
void rtn_CMD_STTPC(const VWord*) {}

}  // namespace vok
