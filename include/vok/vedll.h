// The interface of VEDLL extension libraries of vokrun.
//
// A VEDLL is a shared object that exports a data symbol named "Vedll" (or, failing that,
// "_Vedll") of type VedllModule. LOADVEDLL loads the library, sets the object's host and
// module handle and calls init; the program then calls the functions the library offers
// like built-in functions: a call is bound by name (find_function) at its first execution
// and runs call_function with the function's number. The function reads its arguments and
// sets its result through the host. FREEVEDLL (or the end of the program) calls finish and
// releases the library.
//
// Every method takes its object first. Arguments are numbered from 1; for an array argument
// elem is the element number from 1 (0 addresses the first element, except in
// param_elem_flags). An argument number outside 1..count, or a value of another type than
// the method reads, raises error 4; the methods that raise do not return.
//
//   extern "C" vok::ext::VedllModule Vedll = {&my_methods, nullptr, nullptr};
#pragma once
#include <cstdint>

namespace vok::ext {

struct VedllHost;
struct VedllModule;

// Type flags of an argument (param_flags, param_elem_flags); NIL and a reference to
// nothing give 0.
inline constexpr std::uint32_t VF_CHARACTER = 1;
inline constexpr std::uint32_t VF_NUMERIC = 2;
inline constexpr std::uint32_t VF_LOGICAL = 4;
inline constexpr std::uint32_t VF_DATE = 8;
inline constexpr std::uint32_t VF_DATETIME = 16;
inline constexpr std::uint32_t VF_BINARY = 32;
inline constexpr std::uint32_t VF_PROCREF = 64;
inline constexpr std::uint32_t VF_NULL = 128;
inline constexpr std::uint32_t VF_MEMO = 256;
inline constexpr std::uint32_t VF_BYREF = 512;
inline constexpr std::uint32_t VF_ARRAY = 1024;

struct VedllModuleMethods {
    void (*init)(VedllModule* self);
    void (*finish)(VedllModule* self);
    // The function number of a name (upper case), or -1 when the library has none.
    std::int32_t (*find_function)(VedllModule* self, const char* name);
    void (*call_function)(VedllModule* self, std::int32_t number);
};

struct VedllModule {
    const VedllModuleMethods* methods;
    VedllHost* host;       // set by the runtime before init
    void* module_handle;   // set by the runtime
};

// The host's methods in slot order. Texts handed out are counted (use the _len methods);
// the date and date-time buffers are reused by the next call.
struct VedllHostMethods {
    const char* (*param_text)(VedllHost*, std::int32_t n, std::int32_t elem);            // 0
    std::int32_t (*param_text_len)(VedllHost*, std::int32_t n, std::int32_t elem);       // 1
    std::int32_t (*param_ref_len)(VedllHost*, std::int32_t n, std::int32_t elem);        // 2
    const char* (*param_date)(VedllHost*, std::int32_t n, std::int32_t elem);            // 3 YYYYMMDD
    const std::uint8_t* (*param_datetime)(VedllHost*, std::int32_t n, std::int32_t elem); // 4
    const std::uint8_t* (*param_bin)(VedllHost*, std::int32_t n, std::int32_t elem);     // 5
    std::int32_t (*param_bin_len)(VedllHost*, std::int32_t n, std::int32_t elem);        // 6
    std::uint32_t (*param_elem_flags)(VedllHost*, std::int32_t n, std::int32_t elem);    // 7
    std::uint32_t (*param_flags)(VedllHost*, std::int32_t n);                            // 8
    std::int32_t (*param_logical)(VedllHost*, std::int32_t n, std::int32_t elem);        // 9
    double (*param_double)(VedllHost*, std::int32_t n, std::int32_t elem);               // 10
    std::int32_t (*param_int)(VedllHost*, std::int32_t n, std::int32_t elem);            // 11
    std::int32_t (*param_long)(VedllHost*, std::int32_t n, std::int32_t elem);           // 12
    const std::uint8_t* (*param_ptr)(VedllHost*, std::int32_t n, std::int32_t elem);     // 13
    std::int32_t (*param_count)(VedllHost*);                                             // 14
    void (*return_false)(VedllHost*);                                                    // 15
    void (*return_text)(VedllHost*, const char* text);                                   // 16
    void (*return_text_len)(VedllHost*, const char* text, std::int32_t length);          // 17
    void (*return_date)(VedllHost*, const char* yyyymmdd);                               // 18
    void (*return_logical)(VedllHost*, std::int32_t value);                              // 19
    void (*return_double)(VedllHost*, std::uint32_t low, std::uint32_t high);            // 20
    void (*return_int)(VedllHost*, std::int32_t value);                                  // 21
    void (*return_long)(VedllHost*, std::int32_t value);                                 // 22
    void (*return_funcptr)(VedllHost*, void (*function)());                              // 23
    void (*return_datetime)(VedllHost*, const std::uint8_t* value8);                     // 24
    void (*return_bin)(VedllHost*, const std::uint8_t* data, std::int32_t length);       // 25
    void (*store_int)(VedllHost*, std::int32_t value, std::int32_t n, std::int32_t elem);  // 26
    void (*store_double)(VedllHost*, std::uint32_t low, std::uint32_t high, std::int32_t n,
                         std::int32_t elem);                                             // 27
    void (*store_text)(VedllHost*, const char* text, std::int32_t n, std::int32_t elem); // 28
    void (*raise_error)(VedllHost*, const char* text);                      // 29 error 221
};

struct VedllHost {
    const VedllHostMethods* methods;
};

}  // namespace vok::ext
