// The SET bytes by the IDs of their rows, for the templates' #SET_ID immediates.
#include "format/set_switches.h"

#include <cstring>

namespace vok {

namespace {

struct ByteId {
    const char* id;
    int index;
};
constexpr ByteId kByteIds[] = {
#define VOK_SET_SWITCH(ID, INDEX, START, NAME) {#ID, INDEX},
#define VOK_SET_BYTE(ID, INDEX, START, NAME) {#ID, INDEX},
#include "format/set_switches.def"
};

}  // namespace

int set_byte_index(const char* id) {
    for (const ByteId& b : kByteIds)
        if (std::strcmp(b.id, id) == 0) return b.index;
    return -1;
}

}  // namespace vok
