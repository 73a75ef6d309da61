// Calls of native functions in loaded libraries, whose signature is known only at run time.
//
// A native function is called with a number of pointer-wide word arguments and returns a
// pointer-wide word, following the platform's C calling convention (through libffi when the
// build found it, else as a function of 25 words, which the convention allows to be called
// with unused trailing arguments).
#pragma once
#include <cstdint>

namespace vok {

inline constexpr int kNativeMaxWords = 25;

// Calls fn with words[0 .. count-1] (count 0-25) as its arguments: -> its result word.
// False in *ok (when given) when the call could not be prepared; the result is then 0.
std::uintptr_t native_call(void* fn, int count, const std::uintptr_t* words, bool* ok = nullptr);

}  // namespace vok
