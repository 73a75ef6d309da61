// The RPN machine: the value stack on which expressions run.
//
// Compiled code loads constants and variable references, applies operators, assigns, and
// hands values to called routines (TOSTK*, released afterwards by POPSTK). Every built-in
// leaves exactly one result here through the push helpers. The stack holds at most 50
// records, drawn from a pool of 50; a record's first byte is always 18, so a record is also
// a typed operand of kind 18 that any routine can read through operand.h.
//
// Text ownership: a CHR record either borrows bytes (a constant, a variable passed by
// value, a static buffer) or owns one temporary string. Results built by routines own
// their text; pushing a borrowed text must not outlive the borrowed bytes.
#pragma once
#include <cstdint>

#include "format/vm_types.h"
#include "runtime/core/core_limits.h"

namespace vok {

struct VarCell;

enum ValueType : std::uint8_t {
    VT_CHR = 0,
    VT_LOG = 1,
    VT_NUM = 2,
    VT_DAT = 3,
    VT_PTR = 4,
    VT_VAR = 5,
    VT_NIL = 6,
    VT_NULL = 7,
    VT_CODEBLOCK = 8,
    VT_DTIME = 9,
    VT_BIN = 10,
    VT_FREE = 255,
};

inline constexpr std::uint8_t kNumInt = 0;     // NUM subtype: 16-bit unsigned integer
inline constexpr std::uint8_t kNumDouble = 1;  // NUM subtype: double

struct ValueRecord {
    std::uint8_t kind;      // always 18 (OK_VALUE)
    std::uint8_t type;      // ValueType
    std::uint8_t owned;     // CHR, BIN: 1 when `wslot` belongs to this record
    std::uint8_t subtype;   // NUM: kNumInt or kNumDouble
    std::uint8_t state;     // VAR: 0 unresolved, 1 variable (cell known), 2 field
    std::uint8_t scratch;   // VAR: the reference is a copy in the scratch area
    std::uint8_t pad0[2];   // unused; named so that a new record is set in whole words
    std::int32_t length;    // CHR, BIN
    std::int32_t wslot;     // CHR, BIN: the owned temporary string, or -1
    std::uint32_t capacity; // CHR, BIN: capacity of the owned temporary string
    std::uint32_t pad1;     // unused, as pad0
    std::uint8_t* ptr;      // CHR text, BIN data, VAR reference operand
    VarCell* cell;          // VAR: the resolved cell
    union {
        std::uint16_t i16;       // NUM integer
        double dbl;              // NUM double
        std::uint8_t log;        // LOG
        std::uint8_t bytes[8];   // DAT, DTIME, PTR (5-byte ProcRef)
        std::uint32_t handle;    // code block
    } v;
};

// The machine's records and stacks. rpn.cpp owns them; the interpreter's inline paths for
// the common operations (rpn_fast.h) reach them directly, everything else through the
// functions below.
struct RpnState {
    ValueRecord pool[kValueStackSize];
    // The free records, as a stack: taking and freeing one is O(1).
    ValueRecord* free_list[kValueStackSize];
    int nfree = 0;
    ValueRecord* stack[kValueStackSize];
    int depth = 0;
    ValueRecord* tostk[kValueStackSize];
    int tostk_n = 0;
    // The handed records below this index own their texts (or were made to when a
    // procedure or a code block started): see tostk_own_pending.
    int tostk_held = 0;
    // The compare-flag byte of the comparisons: kFlagEqual, kFlagLess (the left operand
    // below the right), both clear greater. The conditional jumps test it.
    std::uint8_t compare_flags = 0;
};
extern RpnState rpn_state;

inline constexpr std::uint8_t kFlagEqual = 0x40;
inline constexpr std::uint8_t kFlagLess = 0x01;

// Internal codes of the machine raise these errors (no operand).

// One table gives each value type its name in messages ("<CHR>", "<NUM>", ...; "<}" for
// any other type) and its letter of TYPE() ('C', 'N', ...; 'U' for NIL, NULL, code blocks
// and any other type). A value operand's kind maps to its type (VT_FREE for a kind that
// holds no value: a reference).
const char* value_type_name(std::uint8_t type);
char type_letter(std::uint8_t type);
std::uint8_t value_type_of_kind(std::uint8_t kind);

// Start (after the variable store); also empties the machine for tests.
void rpn_init();

// The stack.
int rpn_depth();
ValueRecord* rpn_at(int from_top);       // 0 = top; error 104 when absent
ValueRecord* top_kxrpn();                // error 104 on an empty stack
const std::uint8_t* topref_kxrpn();      // the top record's reference operand, or nullptr
const std::uint8_t* varref_kxrpn(const ValueRecord* r);  // its reference when a VAR
void swap_kxrpn();
void pop_kxrpn();                        // pops and frees the top record
ValueRecord* rpn_pop();                  // pops without freeing (the caller frees it)
ValueRecord* rpn_new(std::uint8_t type); // a new record pushed on the stack; error 103
void rpn_free(ValueRecord* r);           // frees a record that is off the stack
int rpn_records_live();                  // records in use (stack, tostk list, in hand)

// Loads.
void ldi_kxrpn(std::uint16_t v);
void ldf_kxrpn(const std::uint8_t* op);  // kind-3 operand
void ldl_kxrpn(std::uint8_t v);
void ldc_kxrpn(const std::uint8_t* op);  // kind-4 operand; another kind: error 106
void ldcx_kxrpn(const std::uint8_t* op); // kind-5 operand
void ldd_kxrpn(const std::uint8_t* op);  // kind-7 operand
void ldv_kxrpn(const std::uint8_t* op);  // reference operand, unresolved
void ldp_kxrpn(const std::uint8_t* op);  // a PTR record, so the stack stays balanced
void ldn_kxrpn();
void ldnl_kxrpn();
void ldcb_kxrpn(const std::uint8_t* op); // kind-19 operand
void ldt_kxrpn(const std::uint8_t* op);  // kind-20 operand
void ldop_kxrpn(const std::uint8_t* op); // any operand by its kind

// Handing values to called routines.
const std::uint8_t* tostk_kxrpn();
const std::uint8_t* tostkx_kxrpn();
const std::uint8_t* tostka_kxrpn();
void popstk_kxrpn(int n);
// Takes a record that a routine received back off the tostk list (so POPSTK leaves it);
// true when it was listed.
bool tostk_take(ValueRecord* r);
int tostk_count();
// A handed text that borrows a variable's bytes must not change under the routine it is
// meant for: before a procedure or a code block runs (either can change any variable),
// every handed record not yet reached this way gets its own copy of its text, except the
// arguments of the procedure starting (args, its argument list, or nullptr), which it binds
// first. Only the records handed since the last time are looked at.
void tostk_own_texts(const VWord* args);
inline void tostk_own_pending(const VWord* args) {
    if (rpn_state.tostk_n > rpn_state.tostk_held) tostk_own_texts(args);
}

void stndx_kxrpn(std::uint32_t slot_offset);
void expndmc_kxrpn();
void own_kxrpn();

// Into the accumulator.
void load_kxrpn(ValueRecord* r);
inline constexpr int kLoadBorrow = 0x80;   // texts borrow the variable's bytes
inline constexpr int kLoadTake = 0x40;     // the variable's text block moves to the record
inline constexpr int kLoadMemvar = 0x20;   // only memory variables
void load_value(ValueRecord* r, int flags);

// Results.
void pshb_kxrpn(std::uint8_t v);
void pshi_kxrpn(std::uint16_t v);
void pshf_kxrpn(double v);
void pshl_kxrpn(std::uint8_t v);
void pshfalse_kxrpn();
void pshd_kxrpn(const std::uint8_t* date8);
void psht_kxrpn(const std::uint8_t* dtime8);
void pshp_kxrpn(const std::uint8_t* procref5);
void pshz_kxrpn(const char* text);
void pshc_kxrpn(const std::uint8_t* p, std::int32_t n);
void pshbin_kxrpn(const std::uint8_t* p, std::int32_t n);
void pshn_kxrpn();                          // NIL
void pshnull_kxrpn();                       // NULL
void pshcb_kxrpn(std::uint32_t handle);     // code block
// A number result by the machine's rule: a whole value 0-65535 stays an integer.
void pshnum_kxrpn(double v);
std::uint8_t* rsv_kxrpn(std::uint8_t kind, std::int32_t n);
std::uint8_t* rsvarg_kxrpn(const std::uint8_t* arg, std::int32_t n);
void pshop_kxrpn(const std::uint8_t* op);

// Assignment.
void assgnl_kxrpn();
void assgnr_kxrpn();
void assign(bool keep, ValueRecord* target, ValueRecord* value);

// The exit status a result gives: when the operand (a constant, a record of this stack, a
// reference) holds a number, its low byte (an 8-bit value, the low byte of the integer, a
// double truncated toward zero); false for any other value, NULL included.
bool rpn_exit_code(const std::uint8_t* op, int& code);
// The same for the top record (the entry procedure's result); false on an empty stack.
bool rpn_top_exit_code(int& code);

// Seam for the array component: moves the array a VAR record names into the target
// variable (assignment of an array). Without it: error 106.
using ArrayMoveHook = void (*)(const std::uint8_t* target_ref, ValueRecord* source);
void rpn_set_array_move_hook(ArrayMoveHook h);
}  // namespace vok
