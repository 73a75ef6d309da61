// The function dictionary: for a function name written in source text, the runtime routine
// that implements it, the types of its result and arguments, and how it must be called.
//
// One fixed table of built-in rows (kBuiltinFuncs, in its defined order: abbreviations take
// the first row that matches) and a user table that the host supplies (the runtime an empty
// one, the compiler the routine names of its command templates). Lookups of whole names go
// through hash tables; only the abbreviation step walks the abbreviable rows in order.
//
// A signature is a NUL-ended text: the result letter, then one letter per argument position:
//   C character; N, D, T number, date, date-time (all numeric); L logical; I a reference
//   (array or variable passed by reference); X value or reference; * or B any type;
//   # an optional alias argument of any type; a lower-case letter: the same type, optional;
//   [ every later position is optional; @ before a letter: "@" allowed there;
//   ; any number of further arguments of any type, optional, "@" allowed.
#pragma once
#include <cstdint>

#include "frontend/scanner.h"

namespace vok {

enum FuncFlags : std::uint32_t {
    FF_PCODE = 0x001,          // runs p-code of its own; also the call-form flag of the routine lookup
    FF_IMMEDIATE = 0x002,      // with FF_ARGDESC: fixed-type arguments 1-8 may be immediates
    FF_WARN_DISCARD = 0x004,   // warning 150 when a statement discards the result
    FF_AVAILABLE = 0x008,      // available in this edition (else warning 151)
    FF_COMMON = 0x010,         // set on nearly every row; nothing reads it
    FF_ARGDESC = 0x020,        // an argument descriptor is pushed after the arguments
    FF_COMPAT = 0x040,         // the routine name with "_" appended is the one called
    FF_ABBREV = 0x080,         // the name may be abbreviated to four or more letters
    FF_NO_AVAIL_WARN = 0x100,  // no availability warnings (defaults of unknown names)
    FF_CALLAPI = 0x200,        // called through KXCALLAPI with its address as extra argument
    FF_WEB = 0x400,            // usable in web and VSP mode
    FF_MOST = 0x800,           // set on most rows; nothing reads it
};

// What a name the dictionary does not hold gets: any result, any arguments.
inline constexpr const char* kUnknownSignature = "*;";
inline constexpr std::uint32_t kUnknownFlags = FF_PCODE | FF_AVAILABLE | FF_COMMON | FF_ARGDESC | FF_NO_AVAIL_WARN;

struct FuncDictEntry {
    const char* source;     // the name written in programs when it differs, else null
    const char* routine;    // the routine's name in the routine name table
    const char* signature;
    std::uint32_t flags;
};

// The built-in rows and an ending row whose two names are null; the count leaves the
// ending row out.
extern const FuncDictEntry kBuiltinFuncs[];
extern const int kBuiltinFuncCount;

// Indexes both tables (a null user table is an empty one). True when a hash table cannot be
// opened. A second call replaces the first set.
bool init_func_dict(const FuncDictEntry* builtin, const WordEntry* user);
void free_func_dict();

// Looks up an upper-case name: exact source or routine name of a built-in row, then an
// abbreviation (four or more letters) of a row with FF_ABBREV in table order, then the user
// table (exact; no signature, flags from the user flag byte: bit 0 -> 0x001, bit 1 -> 0x040).
// True when not found. The out pointers may be null.
bool lookup_func(const char* name, const char** routine, const char** signature, std::uint32_t* flags);

// The built-in row that a lookup found (-1 for none or a user-table hit); for tests.
int lookup_func_row(const char* name);

// A name that is the compatibility variant of a row with FF_COMPAT (its routine name with
// "_" appended): the row's signature and its flags less FF_COMPAT, for a call of the
// variant as written. True when the name is no such variant.
bool lookup_func_variant(const char* name, const char** signature, std::uint32_t* flags);

}  // namespace vok
