// The SET state record, the settings kept beside it, and SET().
#include "runtime/core/set_state.h"

#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

// The record's initial values, as the process starts (start-up then changes a few).
constexpr SetState kInitialState = {{
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) START,
#define VOK_SET_BYTE(ID, INDEX, START, NAME) START,
#include "format/set_switches.def"
}, {}};

constexpr const char* kDateNames[] = {
    "", "AMERICAN", "MDY", "ANSI", "BRITISH", "FRENCH", "DMY", "GERMAN", "ITALIAN", "JAPAN", "USA", "YMD",
};

int startup_typeahead() { return kStartupTypeaheadKeys; }

// The switch names SET() compares whole, with their indexes.
struct SwitchName {
    const char* name;
    int idx;
};
constexpr SwitchName kSwitchTable[] = {
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) {NAME, SET_##ID},
#define VOK_SET_BYTE(ID, INDEX, START, NAME) {NAME, SET_##ID},
#define VOK_SET_ALIAS(NAME, ID) {NAME, SET_##ID},
#include "format/set_switches.def"
};

std::string num(unsigned v) { return std::to_string(v); }
std::string one_char(char c) { return c ? std::string(1, c) : std::string(); }

// Leading match: the argument begins with the first n bytes of the keyword.
bool begins(std::string_view arg, const char* kw, std::size_t n) {
    return arg.size() >= n && std::memcmp(arg.data(), kw, n) == 0;
}

}  // namespace

// The record is constant-initialised to its initial values, so the state is right before
// any code runs; set_state_reset_initial writes the same values again.
SetState set_state = kInitialState;
int (*typeahead_keys)() = startup_typeahead;

void set_state_reset_initial() {
    // The cursor shapes are the console's, taken at start-up; they stay.
    const SetState kept = set_state;
    set_state = kInitialState;
    std::memcpy(set_state.set_cursor_shape, kept.set_cursor_shape, sizeof kept.set_cursor_shape);
    std::memcpy(set_state.startup_cursor_shape, kept.startup_cursor_shape, sizeof kept.startup_cursor_shape);
}

void set_state_startup() {
    set_state.b[SET_NETWORK] = 1;
    set_state.b[SET_DATE] = DATE_BRITISH;
    set_state.set_separator = ',';
    set_state.set_point = '.';
    set_state.set_mark = '-';
    set_state.b[SET_HOURS] = 12;
    // SET CURSOR TO falls back to the shape the console had when the program started.
    set_state.startup_cursor_shape[0] = con_state.startup_bottom;
    set_state.startup_cursor_shape[1] = con_state.startup_top;
    set_state.set_cursor_shape[0] = set_state.startup_cursor_shape[0];
    set_state.set_cursor_shape[1] = set_state.startup_cursor_shape[1];
}

const char* date_format_name(int fmt) {
    return (fmt >= 1 && fmt <= 11) ? kDateNames[fmt] : "";
}

std::string set_query(std::string_view name) {
    // Upper-case a bounded copy. Only ASCII letters need folding: every keyword is ASCII,
    // and no accented letter of the code page upper-cases to an ASCII byte.
    std::string arg(name.substr(0, kSetArgMax));
    for (char& c : arg)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // The text ends at a NUL, as the routine's work buffer would.
    if (auto z = arg.find('\0'); z != std::string::npos) arg.resize(z);
    std::string_view a(arg);
    const auto& s = set_state;

    if (begins(a, "ALTERNATE TO", 12)) return set_state.set_alternate_file;
    if (begins(a, "BELL TO", 7)) return num(set_state.set_bell.frequency) + ", " + num(set_state.set_bell.duration);
    if (begins(a, "CURRENCY TO", 11)) return set_state.set_currency;
    if (begins(a, "CURRENCY", 8)) return s.on(SET_CURRENCY_POS) ? "RIGHT" : "LEFT";
    if (begins(a, "CURSOR TO", 9)) return num(set_state.set_cursor_shape[0]) + ", " + num(set_state.set_cursor_shape[1]);
    if (begins(a, "DATE", 4)) return date_format_name(s.b[SET_DATE]);
    if (begins(a, "DECIMALS", 8)) return num(s.b[SET_DECIMALS]);
    if (begins(a, "DEFAULT", 7)) return s.default_dir;
    // Compared on 12 characters only: "DELIMITERS T" already matches.
    if (begins(a, "DELIMITERS TO", 12)) return std::string(set_state.set_delimiters, 2);
    if (begins(a, "DELMARK", 7)) return one_char(set_state.set_delmark);
    if (begins(a, "DEVICE", 6)) {
        switch (s.b[SET_DEVICE]) {
            case 'S': return "SCREEN";
            case 'P': return "PRINTER";
            case 'F': return set_state.device_file_name;
            default: return "";
        }
    }
    if (begins(a, "EPOCH", 5)) return num(s.epoch());
    if (begins(a, "HOURS", 5)) return num(s.b[SET_HOURS]);
    if (begins(a, "MARGIN", 6)) return num(s.b[SET_MARGIN]);
    if (begins(a, "MARK", 4)) return one_char(set_state.set_mark);
    if (begins(a, "MESSAGE", 7)) return num(s.b[SET_MESSAGE]);
    if (begins(a, "PATH", 4)) return set_state.set_path;
    if (begins(a, "POINT", 5)) return one_char(set_state.set_point);
    if (begins(a, "PRECEDENCE", 10)) return s.on(SET_PRECEDENCE) ? "VARIABLES" : "FIELDS";
    if (begins(a, "PRINTER", 7)) return set_state.printer_name;
    if (begins(a, "SEPARATOR", 9)) return one_char(set_state.set_separator);
    if (begins(a, "TYPEAHEAD", 9)) return num(static_cast<unsigned>(typeahead_keys ? typeahead_keys() : kStartupTypeaheadKeys));

    for (const auto& sw : kSwitchTable)
        if (sw.name && a == sw.name) return s.on(sw.idx) ? "ON" : "OFF";
    return "";
}

// SET(cName): exactly one text argument; the setting as text.
void rtn_uSET(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    const std::size_t n = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    const std::string text = set_query(std::string_view(reinterpret_cast<const char*>(t.data), n));
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

}  // namespace vok
