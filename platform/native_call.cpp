// Native calls (see native_call.h).
#include "platform/native_call.h"

// VOK_HAVE_FFI is defined by the build when libffi was found at configure time.
#ifdef VOK_HAVE_FFI
#include <ffi.h>
#endif

namespace vok {

// Copies the arguments into a zeroed buffer of 25 words and calls fn from there, either through
// libffi with exactly n arguments or through a cast that passes the whole buffer.
std::uintptr_t native_call(void* fn, int count, const std::uintptr_t* words, bool* ok) {
    if (ok) *ok = true;
    std::uintptr_t buf[kNativeMaxWords] = {};
    // A count of -3 becomes 0 and 30 becomes 25, which keeps the copy inside buf; with 0, words is
    // not read.
    const int n = count < 0 ? 0 : count > kNativeMaxWords ? kNativeMaxWords : count;
    for (int i = 0; i < n; ++i) buf[i] = words[i];
#ifdef VOK_HAVE_FFI
    ffi_cif cif;
    ffi_type* types[kNativeMaxWords];
    void* values[kNativeMaxWords];
    for (int i = 0; i < n; ++i) {
        types[i] = &ffi_type_pointer;
        // libffi takes the address of each argument, so buf must stay alive until ffi_call
        // returns.
        values[i] = &buf[i];
    }
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(n), &ffi_type_pointer, types) != FFI_OK) {
        if (ok) *ok = false;
        return 0;
    }
    ffi_arg result = 0;
    ffi_call(&cif, FFI_FN(fn), &result, values);
    return static_cast<std::uintptr_t>(result);
#else
    using W = std::uintptr_t;
    using F25 = W (*)(W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W, W);
    auto f = reinterpret_cast<F25>(fn);
    // Slots from n upward are still zero here, so the unused trailing arguments have a defined
    // value.
    return f(buf[0], buf[1], buf[2], buf[3], buf[4], buf[5], buf[6], buf[7], buf[8], buf[9], buf[10], buf[11],
             buf[12], buf[13], buf[14], buf[15], buf[16], buf[17], buf[18], buf[19], buf[20], buf[21], buf[22],
             buf[23], buf[24]);
#endif
}

}  // namespace vok
