// The debugger's SETS window (F3): the SET values that are not switches, each read from the
// host record when the window draws.
#pragma once
#include <string>

namespace vok {

// The values the window shows.
enum KdbSetsValue : int {
    SV_CURRENCY, SV_DELIMITERS, SV_DELMARK, SV_POINT, SV_MARK, SV_SEPARATOR, SV_DECIMALS,
    SV_HOURS, SV_MARGIN, SV_MESSAGE, SV_MESSAGE_CENTER, SV_TYPEAHEAD, SV_PICTURE_C,
    SV_PICTURE_D, SV_PICTURE_L, SV_PICTURE_N, SV_DATE, SV_ALTERNATE, SV_ALT_ADDITIVE,
    SV_DEVICE, SV_PRINTER, SV_DEFAULT, SV_PATH,
};

// The text of one value, padded or cut to its field's width.
std::string kdb_sets_value(int code);

}  // namespace vok
