// The argument stack and the call gate.
//
// Compiled code pushes argument words (operand addresses, immediates, an ArgDesc) on the
// argument stack, calls a routine through the gate and drops the words afterwards. The
// stack grows downward in memory, so the words of a call, the most recent first, are
// already an array in the order a routine reads them: the gate hands the routine a pointer
// to the top word and copies nothing. The reserve of zero words at the bottom (and a zeroed
// guard behind it) lets a routine read its fixed window of words below the top without
// leaving the array.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "runtime/core/core_limits.h"
#include "format/vm_types.h"

namespace vok {

// The most words a routine is ever handed (the gate's largest window).
inline constexpr int kGateMaxWords = kMaxCallWords;

// Physical layout: words [top, kVStackSize) are in use, the top at the lowest address, the
// reserve at the highest; words [kVStackSize, kVStackSize + kGateMaxWords) are a zero guard.
// The stack is kept as its top word's address: a push is a compare and a store.
struct VStack {
    VWord words[kVStackSize + kGateMaxWords];
    VWord* top;  // the most recent word; never above the reserve's first word
};
extern VStack vstack;

// Resets the stack to its reserve (start-up, and tests).
void vstack_reset();

// Pushes one word; with every entry in use, error 2 "VStack Overflow".
inline void vstack_push(VWord w);
// Drops bytes / 4 words (p-code counts in 4-byte units); more than the words above the
// reserve: error 2 "VStack Underflow".
inline void vstack_drop(unsigned bytes);
// The entries in use, the reserve included.
inline int vstack_count() { return static_cast<int>(&vstack.words[kVStackSize] - vstack.top); }
// The words above the reserve.
inline int vstack_depth() { return vstack_count() - kVStackReserve; }
// The current top: args[0] of the next routine the gate calls.
inline const VWord* vstack_top() { return vstack.top; }

[[noreturn]] void vstack_overflow();
[[noreturn]] void vstack_underflow();
inline void vstack_drop(unsigned bytes) {
    const long n = static_cast<long>(bytes / 4);
    if (n > &vstack.words[kVStackSize - kVStackReserve] - vstack.top) vstack_underflow();
    vstack.top += n;
}
inline void vstack_push(VWord w) {
    if (vstack.top == &vstack.words[0]) vstack_overflow();
    *--vstack.top = w;
}
// n words pushed at once, for the caller to fill, where it has made sure there is room for
// them: the new top.
inline VWord* vstack_claim(int n) { return vstack.top -= n; }
// Whether n more words fit (vstack_count() + n <= kVStackSize), as one compare of the top.
inline bool vstack_fits(int n) { return vstack.top >= &vstack.words[n]; }
// The n words of a vstack_claim given back.
inline void vstack_give(int n) { vstack.top += n; }

// Calls the routine with the top words of the stack, the most recent first; pops nothing.
// The routine's pointer stays valid while its words are on the stack (an activation may
// keep it for the procedure's run); a routine must not drop the words it was handed and
// then push new ones while it still reads them.
inline void call_gate(Routine r) { r(vstack_top()); }

// The number of words the gate passes for n words above the reserve: the smallest of
// 5, 10, 15, 20, 25, 35, 50, 70 that is at least n, 90 above 70.
int gate_window(int n);

// What a call reaches: a routine (of the name table, or any callable), a procedure of
// the procedure table by its index, which the loader runs through link_hooks.proc_call, or
// an outside function by its binder's code. The index or code travels with the call;
// nothing is left in a global for it.
struct Callee {
    Routine routine = nullptr;
    std::int32_t proc = -1;
    void (*ext_call)(std::uint32_t code, const VWord* args) = nullptr;
    std::uint32_t ext_code = 0;
    explicit operator bool() const { return routine != nullptr || proc >= 0 || ext_call != nullptr; }
};
// Calls the callee with its argument words (args[0] is what it receives first).
void invoke(const Callee& c, const VWord* args);

// The one way C++ code calls a routine with an argument array: words[0] is what the
// routine receives first (the ArgDesc, when it takes one). The words are copied into a
// zero-padded array of kGateMaxWords so the routine may read its whole window.
void call_routine(const Callee& c, const VWord* words, int n);
inline void call_routine(Routine r, const VWord* words, int n) { call_routine(Callee{r}, words, n); }
void call_routine(Routine r, std::initializer_list<VWord> words);

// Calls callee(count, words[0], ..., words[count - 1]).
void call_with_count(const Callee& c, int count, const VWord* words);
inline void call_with_count(Routine r, int count, const VWord* words) { call_with_count(Callee{r}, count, words); }

// Calls a native function with words[0], words[1], ... as its integer arguments; 5, 10,
// 15, 20 or 25 of them, chosen as for call_with_count. Returns the function's result.
std::uintptr_t call_native_n(void* fn, int count, const VWord* words);

// Calls the routine with callable index `index` the way a program's call by name reaches it
// (DO, CALL, a user function given by name): words[0] is a descriptor that counts the
// arguments words[1..count] and marks the immediate ones. A routine of the name table gets
// them the way it reads them: a descriptor routine the list as it is, an operand routine
// the operands alone (an immediate as a number operand); every word it reads beyond the
// arguments is a NIL operand. A routine that reads its words as the p-code of a command or
// of the machine arranges them is no function a program can call: error 49 with its name.
// A routine registered beside the table is called with the list as it is.
void call_program_routine(std::uint32_t index, const VWord* words);

// Calls the target of a reference with (count, words[0], ...): tag 'D' the routine with
// that callable index, tag 'I' the procedure with that index; any
// other tag, or a value that names nothing: error 2 "EXECFN". The interactive commands call
// user functions through it.
void call_ref_args(int count, const VWord* words, std::uint8_t tag, std::uint32_t value);
// The same with the reference read from a 5-byte ProcRef (tag byte, 32-bit value).
void call_ref_args(int count, const VWord* words, const std::uint8_t* procref);

// Binds a unit's variable references once (see KXINITCONST): name-reference entries
// become symbol handles; names beginning with '&' become 0.
void kx_init_const(std::uint8_t* unit);

}  // namespace vok
