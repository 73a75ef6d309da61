// The SET state: where every SET command of the language ends.
//
// One record of byte-sized settings addressed by index (the SET commands, the debugger's
// SETS window and the switch routine all address settings by number), followed by the SET
// DEFAULT text and the settings that are characters, texts or pairs of numbers. The SET command routines write it; the database layer, the output
// channels, GET/READ, the editors and the debugger read it directly. SET() (rtn_uSET)
// reports any setting as text and never changes one.
//
// A switch byte is 0 for OFF and 1 for ON; any nonzero value reads as ON.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "format/set_switches.h"

namespace vok {

// The setting bytes, their indexes (SET_ALTERNATE ...) and kSetBytes are the rows of
// format/set_switches.def.
inline constexpr int kSetDefaultMax = 67;      // SET DEFAULT text, then a NUL
inline constexpr int kSetPathMax = 132;        // SET PATH list, then a NUL
inline constexpr int kSetNameMax = 250;        // alternate, printer and device file names
inline constexpr int kSetCurrencyMax = 9;      // currency symbol
inline constexpr int kSetArgMax = 263;         // SET() looks at no more of its argument

// Values of SET_DATE.
enum DateFormat : std::uint8_t {
    DATE_AMERICAN = 1,
    DATE_MDY = 2,
    DATE_ANSI = 3,
    DATE_BRITISH = 4,
    DATE_FRENCH = 5,
    DATE_DMY = 6,
    DATE_GERMAN = 7,
    DATE_ITALIAN = 8,
    DATE_JAPAN = 9,
    DATE_USA = 10,
    DATE_YMD = 11,
};

// The BELL tone of SET BELL TO.
struct BellSetting {
    std::uint16_t frequency;
    std::uint16_t duration;
};

struct SetState {
    std::uint8_t b[kSetBytes];
    char default_dir[kSetDefaultMax + 1];

    bool on(int idx) const { return b[idx] != 0; }
    std::uint16_t epoch() const {
        return static_cast<std::uint16_t>(b[SET_EPOCH_LO] | (b[SET_EPOCH_HI] << 8));
    }
    void set_epoch(std::uint16_t y) {
        b[SET_EPOCH_LO] = static_cast<std::uint8_t>(y & 0xFF);
        b[SET_EPOCH_HI] = static_cast<std::uint8_t>(y >> 8);
    }
    std::uint8_t date_format() const { return b[SET_DATE]; }

    // The settings that are characters, texts or pairs of numbers, after the bytes.
    BellSetting set_bell = {980, 20};
    char set_currency[kSetCurrencyMax + 1] = "$";
    char set_point = ',';                            // "." once start-up has run
    char set_separator = '.';                        // "," once start-up has run
    char set_mark = 0;                               // date separator; 0 = the DATE format's
    char set_delimiters[2] = {':', ':'};
    char set_delmark = '*';                          // byte 0 of a deleted record
    std::uint8_t set_cursor_shape[2] = {0, 0};       // {last scan line, first scan line}
    std::uint8_t startup_cursor_shape[2] = {0, 0};   // what SET CURSOR TO falls back to
    char set_alternate_file[kSetNameMax] = "";
    int alternate_handle = -1;                       // -1 closed
    std::uint8_t alternate_column = 0;               // column of the alternate file's line
    char set_path[kSetPathMax + 1] = "";             // ";"-separated
    char printer_name[kSetNameMax] = "LPT1.DOS";
    char device_file_name[kSetNameMax] = "";
};

// The one instance; holds the record's initial values when the process starts.
extern SetState set_state;

// The capacity of the type-ahead buffer in keys, which SET("TYPEAHEAD") reports. The
// keyboard layer owns the buffer and installs this reader at start-up; until then the
// start-up capacity of 16 keys is reported.
extern int (*typeahead_keys)();
inline constexpr int kStartupTypeaheadKeys = 16;

// The start-up values: NETWORK on, DATE BRITISH, SEPARATOR ",", POINT ".", MARK "-",
// HOURS 12. Called once by the runtime's start-up, after the variable store and the RPN
// machine exist and before any module runs.
void set_state_startup();

// Puts every setting back to the record's initial values (as at process start). The
// runtime never does this; tests use it to start from a known state.
void set_state_reset_initial();

// The text SET(name) reports for a setting name (upper-cased here; leading-match keywords
// first, then whole switch names; "" for anything else).
std::string set_query(std::string_view name);

// The name of a DATE format (1-11), "" for any other value.
const char* date_format_name(int fmt);

}  // namespace vok
