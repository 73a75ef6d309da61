// The indexes of the SET state's bytes (format/set_switches.def): the runtime's SET state
// addresses its settings by them, and the compiler's templates push them to the switch
// routine, so both read them from the one list.
#pragma once

namespace vok {

// SET_ID for every row, at the row's index.
enum SetIdx : int {
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) SET_##ID = INDEX,
#define VOK_SET_BYTE(ID, INDEX, START, NAME) SET_##ID = INDEX,
#include "format/set_switches.def"
};

// The number of setting bytes: one per row.
inline constexpr int kSetBytes = 0
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) +1
#define VOK_SET_BYTE(ID, INDEX, START, NAME) +1
#include "format/set_switches.def"
    ;

namespace set_rows {
// The rows' indexes in row order; each must be its row's place.
inline constexpr int kIndexes[] = {
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) INDEX,
#define VOK_SET_BYTE(ID, INDEX, START, NAME) INDEX,
#include "format/set_switches.def"
};
constexpr bool in_row_order() {
    for (int i = 0; i < kSetBytes; ++i)
        if (kIndexes[i] != i) return false;
    return true;
}
static_assert(in_row_order(), "the rows of set_switches.def must be in index order, from 0");
}  // namespace set_rows

// A byte by the ID of its row ("WRAP" for SET_WRAP), as the templates write it after
// "#SET_"; -1 for an ID no row has.
int set_byte_index(const char* id);

}  // namespace vok
