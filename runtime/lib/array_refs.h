// The array references the array built-ins take and hand on: the reference an argument
// gives, whether its variable holds an array, and the reference of one row below it.
#pragma once
#include <cstdint>
#include <vector>

namespace vok {

// The array reference of an argument; a plain value is error 4 with it.
const std::uint8_t* array_arg(const std::uint8_t* op);

// True when the reference's variable holds an array (an element reference: always, its
// errors come from locating it).
bool holds_array(const std::uint8_t* ref);

// The reference of row `index` (from 0) below a reference: an element reference with one
// index more.
std::vector<std::uint8_t> sub_ref(const std::uint8_t* ref, std::uint32_t index);

}  // namespace vok
