// The routine name table: the binding contract between compiled modules and the runtime.
//
// A module never holds a routine's address: it names the routine, and the loader binds the
// name through this table. Entries are in a fixed order; an entry's index is also its
// callable index (below), so the loader can write the index into p-code instead of an
// address. The marker entry KLR_KDEBUG holds the value 1, not a routine: its presence says
// the debugger is part of the runtime. Names that the table does not hold are procedure
// names (late-bound names, bound at their first execution).
//
// The entries are the rows of routines.def. Every routine has an entry even when its
// component is not built: it is then a stand-in that raises error 2 "<NAME> not available"
// (routine_built() tells the two apart, for the optional routines the runtime skips when
// absent).
#pragma once
#include <cstdint>
#include <optional>

#include "format/routine_words.h"
#include "format/vm_types.h"

namespace vok {

// How a routine reads its argument words (the ARGS column of routines.def).
enum class RoutineArgs : std::uint8_t {
    ARGDESC,   // the argument descriptor first, then the operands
    OPERANDS,  // the operands directly
    WORDS,     // as the p-code that calls it arranges, the words its pattern spells
    TOSTK,     // none; it leaves the address of an operand on the argument stack
    CALLER,    // only as the runtime calls it
};
// The ARGS column of a row as its RoutineArgs (WORDS("...") rows give WORDS).
#define VOK_ROW_ARGS_ARGDESC RoutineArgs::ARGDESC
#define VOK_ROW_ARGS_OPERANDS RoutineArgs::OPERANDS
#define VOK_ROW_ARGS_CALLER RoutineArgs::CALLER
#define VOK_ROW_ARGS_TOSTK RoutineArgs::TOSTK
#define VOK_ROW_ARGS_WORDS(pattern) RoutineArgs::WORDS
#define VOK_ROW_ARGS(ARGS) VOK_ROW_ARGS_##ARGS
// Whether a routine's component is built (the STATE column of routines.def).
enum class RoutineState : std::uint8_t { BUILT, STUB };

struct LinkEntry {
    const char* name;   // upper case; "" in the ending entry
    Routine routine;
    RoutineArgs args;
    const char* words;  // the pattern of a WORDS routine (format/routine_words.h), else null
    bool built;         // false for a stand-in, the marker and the unreached entry
};

// The number of entries, the ending entry not counted: one per row of routines.def.
inline constexpr int kLinkEntries = 0
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) +1
#define VOK_ALIAS(ID, NAME) +1
#define VOK_MARKER(NAME) +1
#define VOK_UNREACHED(NAME) +1
#include "format/routines.def"
    ;

// kLinkEntries entries and the ending entry.
extern const LinkEntry link_table[kLinkEntries + 1];

// Each routine's entry index, by its identifier: LINK_ID. A test of a callable index against
// one of these is a test against the routine's first name (a further name of the routine has
// an index of its own).
#define VOK_LINK_CAT2(a, b) a##b
#define VOK_LINK_CAT(a, b) VOK_LINK_CAT2(a, b)
enum LinkIndex : std::uint32_t {
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) LINK_##ID,
#define VOK_ALIAS(ID, NAME) VOK_LINK_CAT(LINK_ALIAS_ROW_, __LINE__),
#define VOK_MARKER(NAME) LINK_MARKER,
#define VOK_UNREACHED(NAME) VOK_LINK_CAT(LINK_UNREACHED_ROW_, __LINE__),
#include "format/routines.def"
    LINK_END
};
static_assert(LINK_END == kLinkEntries);
#undef VOK_LINK_CAT
#undef VOK_LINK_CAT2

inline constexpr int kDebugMarkerEntry = LINK_MARKER;  // KLR_KDEBUG, entry 487
inline Routine debug_marker() { return reinterpret_cast<Routine>(static_cast<std::uintptr_t>(1)); }

// Builds the link index (error 97 when the hash table cannot be opened) / closes it.
void link_open();
void link_close();

// Exact, case-sensitive lookup of a whole name: -> the routine, or nullptr.
Routine rtn_by_name(const char* name);
// The entry index (= callable index) of a name, or -1.
int link_index_by_name(const char* name);
// False for a stub of a routine whose component is not built, for the marker and for null.
bool routine_built(Routine r);

// A callable reference: tag 'D' (value: a callable index) or 'I' (value: a procedure index).
// Five bytes, as it is stored in variables and value records.
struct __attribute__((packed)) ProcRef {
    std::uint8_t tag;
    std::uint32_t value;
};
static_assert(sizeof(ProcRef) == 5);

// A routine gives 'D'; otherwise, in run mode 'R', the loader's find-procedure hook
// (link_hooks.find_proc) is asked and a procedure gives 'I'; otherwise nothing.
std::optional<ProcRef> ref_by_name(const char* name);
// A character operand (kinds 4 and 5, or what the operand reader gives) of at most 250
// characters, upper-cased and looked up as ref_by_name; error 4 for another operand or a
// longer text, error 49 "procedure/function not found" when nothing is found.
ProcRef ref_by_value(const void* operand);
inline ProcRef make_ref(std::uint8_t tag, std::uint32_t value) { return ProcRef{tag, value}; }

// The process-wide table of callables behind 'D' references: the link table's entries in
// order, then routines registered on first use (internal routines without a name).
std::uint32_t callable_index(Routine r);          // registers r when it is new
// nullptr for an unknown index; the marker entry gives a routine that raises error 2, so a
// module naming KLR_KDEBUG as a routine cannot call the marker value. Inline: every CALL
// instruction reads it.
inline Routine callable_at(std::uint32_t index);

// The routines registered beside the table (internal routines without a name: the loader's
// stubs, the debugger's hot key). Few, and fixed once registered.
inline constexpr int kMaxExtraCallables = 64;
struct Callables {
    Routine extra[kMaxExtraCallables];
    int extra_count;
};
extern Callables callables;
// The routine of the marker entry.
Routine marker_routine();

inline Routine callable_at(std::uint32_t index) {
    if (index < static_cast<std::uint32_t>(kLinkEntries)) {
        return index == static_cast<std::uint32_t>(kDebugMarkerEntry) ? marker_routine() : link_table[index].routine;
    }
    index -= kLinkEntries;
    const bool known = index < static_cast<std::uint32_t>(kMaxExtraCallables) &&
                       index < static_cast<std::uint32_t>(callables.extra_count);
    return known ? callables.extra[index] : nullptr;
}

// Late-bound names: a list that only grows, outside the arena.
std::uint32_t late_add(const char* name);         // the index of an equal name, or a new one
const char* late_name(std::uint32_t index);       // nullptr at or beyond the count
std::uint32_t late_count();

}  // namespace vok
