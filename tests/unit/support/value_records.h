// Value records as the value stack holds them (an expression's result handed to a routine or
// a command), built by hand for the tests that hand one over directly.
#pragma once
#include <cstdint>
#include <cstring>

#include "runtime/core/rpn.h"

namespace vok::test {

// A number in either of its forms: kNumInt holds i, kNumDouble d.
inline ValueRecord number_record(std::uint8_t subtype, double d, std::uint16_t i = 0) {
    ValueRecord r{};
    r.kind = OK_VALUE;
    r.type = VT_NUM;
    r.subtype = subtype;
    if (subtype == kNumInt) r.v.i16 = i;
    else r.v.dbl = d;
    return r;
}

// A text borrowing t's bytes.
inline ValueRecord text_record(const char* t) {
    ValueRecord r{};
    r.kind = OK_VALUE;
    r.type = VT_CHR;
    r.ptr = reinterpret_cast<std::uint8_t*>(const_cast<char*>(t));
    r.length = static_cast<std::int32_t>(std::strlen(t));
    return r;
}

inline ValueRecord logical_record(bool v) {
    ValueRecord r{};
    r.kind = OK_VALUE;
    r.type = VT_LOG;
    r.v.log = v ? 1 : 0;
    return r;
}

// A date of 8 digits (YYYYMMDD), "00000000" the empty one.
inline ValueRecord date_record(const char* d8) {
    ValueRecord r{};
    r.kind = OK_VALUE;
    r.type = VT_DAT;
    std::memcpy(r.v.bytes, d8, 8);
    return r;
}

}  // namespace vok::test
