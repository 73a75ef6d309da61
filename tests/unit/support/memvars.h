// Memory variables made directly in the variable store, for unit tests that need a few
// named values in place before they run code that reads them.
#pragma once
#include <cstdint>
#include <string>

#include "format/vm_types.h"
#include "platform/bytes_le.h"
#include "runtime/core/varstore.h"

namespace vok::test {

// A name reference to the variable `name` (interned, upper case as given).
inline void name_ref(std::uint8_t (&ref)[5], const char* name) {
    ref[0] = OK_NAME;
    wr32(ref + 1, sym_intern(name));
}

inline void set_text(const char* name, const std::string& v) {
    std::uint8_t ref[5];
    name_ref(ref, name);
    var_store_text(reinterpret_cast<const std::uint8_t*>(v.data()), ref, static_cast<std::int32_t>(v.size()));
}

inline void set_num(const char* name, double v) {
    std::uint8_t ref[5];
    name_ref(ref, name);
    cell_make(ref, OK_DOUBLE, 8)->dbl = v;
}

inline void set_logical(const char* name, bool v) {
    std::uint8_t ref[5];
    name_ref(ref, name);
    cell_data(cell_make(ref, OK_LOGICAL, 1))[0] = v ? 1 : 0;
}

}  // namespace vok::test
