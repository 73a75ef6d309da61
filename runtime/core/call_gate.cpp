// The argument stack, the call gate, the helpers that call routines from word arrays, and
// the binding of a unit's variable references.
#include "runtime/core/call_gate.h"

#include <cstring>

#include "platform/bytes_le.h"
#include "platform/native_call.h"
#include "platform/rt_error.h"
#include "runtime/core/code_check.h"
#include "runtime/core/interp.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/varstore.h"

namespace vok {

VStack vstack = {{}, &vstack.words[kVStackSize - kVStackReserve]};

void vstack_reset() {
    std::memset(vstack.words, 0, sizeof vstack.words);
    vstack.top = &vstack.words[kVStackSize - kVStackReserve];
}

void vstack_overflow() { rt_error_text(ERR_INTERNAL, "VStack Overflow"); }

void vstack_underflow() { rt_error_text(ERR_INTERNAL, "VStack Underflow"); }

int gate_window(int n) {
    static const int windows[] = {5, 10, 15, 20, 25, 35, 50, 70};
    for (int w : windows)
        if (n <= w) return w;
    return kGateMaxWords;
}

void invoke(const Callee& c, const VWord* args) {
    if (c.routine) c.routine(args);
    else if (c.proc >= 0 && link_hooks.proc_call) link_hooks.proc_call(c.proc, args);
    else if (c.ext_call) c.ext_call(c.ext_code, args);
    else rt_error_text(ERR_INTERNAL, "EXECFN");
}

void call_routine(const Callee& c, const VWord* words, int n) {
    VWord buf[kGateMaxWords] = {};
    if (n > kGateMaxWords) n = kGateMaxWords;
    if (n > 0) std::memcpy(buf, words, sizeof(VWord) * static_cast<std::size_t>(n));
    invoke(c, buf);
}

void call_routine(Routine r, std::initializer_list<VWord> words) {
    call_routine(r, words.begin(), static_cast<int>(words.size()));
}

void call_with_count(const Callee& c, int count, const VWord* words) {
    VWord buf[kGateMaxWords] = {};
    if (count < 0) count = 0;
    buf[0] = static_cast<VWord>(count);
    int n = count > kGateMaxWords - 1 ? kGateMaxWords - 1 : count;
    if (n > 0) std::memcpy(buf + 1, words, sizeof(VWord) * static_cast<std::size_t>(n));
    invoke(c, buf);
}

std::uintptr_t call_native_n(void* fn, int count, const VWord* words) {
    // 5, 10, 15, 20 or 25 words, the smallest that holds count (25 above 20).
    int k = count <= 5 ? 5 : count <= 10 ? 10 : count <= 15 ? 15 : count <= 20 ? 20 : 25;
    VWord buf[kNativeMaxWords] = {};
    int n = count < 0 ? 0 : count > kNativeMaxWords ? kNativeMaxWords : count;
    if (n > 0) std::memcpy(buf, words, sizeof(VWord) * static_cast<std::size_t>(n));
    bool ok = true;
    const std::uintptr_t result = native_call(fn, k, buf, &ok);
    if (!ok) rt_error_text(ERR_INTERNAL, "EXECFN");
    return result;
}

namespace {

// The operand a routine reads for an argument the call did not pass.
const std::uint8_t kNilOperand[1] = {OK_NIL};
const VWord kNilWord = reinterpret_cast<VWord>(kNilOperand);

}  // namespace

void call_program_routine(std::uint32_t index, const VWord* words) {
    if (index >= static_cast<std::uint32_t>(kLinkEntries)) {
        Routine r = callable_at(index);
        if (!r) rt_error_text(ERR_INTERNAL, "EXECFN");
        call_routine(r, words, static_cast<int>(argdesc_count(words[0])) + 1);
        return;
    }
    const LinkEntry& e = link_table[index];
    if (index == static_cast<std::uint32_t>(kDebugMarkerEntry)) rt_error_text(ERR_PROC_NOT_FOUND, e.name);
    // A routine read as the p-code of its callers arranges is never entered with the words
    // of a call by name.
    if (e.args != RoutineArgs::ARGDESC && e.args != RoutineArgs::OPERANDS)
        rt_error_text(call_misfit(e, argdesc_count(words[0]) + 1u), e.name);
    unsigned count = argdesc_count(words[0]);
    if (count > kGateMaxWords - 1) count = kGateMaxWords - 1;
    VWord buf[kGateMaxWords];
    for (VWord& w : buf) w = kNilWord;
    if (e.args == RoutineArgs::ARGDESC) {
        for (unsigned i = 0; i <= count; ++i) buf[i] = words[i];
        e.routine(buf);
        return;
    }
    // An operand routine reads pointers only: an immediate becomes a number operand.
    std::uint8_t numbers[8][9];
    for (unsigned i = 1; i <= count; ++i) {
        VWord w = words[i];
        if (i <= 8 && argdesc_is_immediate(words[0], i)) {
            numbers[i - 1][0] = OK_DOUBLE;
            wrf64(numbers[i - 1] + 1, static_cast<double>(static_cast<std::uint32_t>(w)));
            w = reinterpret_cast<VWord>(numbers[i - 1]);
        }
        buf[i - 1] = w;
    }
    e.routine(buf);
}

void call_ref_args(int count, const VWord* words, std::uint8_t tag, std::uint32_t value) {
    if (tag == 'D') {
        // A routine is called as a program's call of it: the count is its descriptor.
        VWord list[kGateMaxWords] = {};
        if (count < 0) count = 0;
        const int n = count > kGateMaxWords - 1 ? kGateMaxWords - 1 : count;
        list[0] = static_cast<VWord>(n);
        if (n > 0) std::memcpy(list + 1, words, sizeof(VWord) * static_cast<std::size_t>(n));
        call_program_routine(value, list);
        return;
    }
    Callee target;
    if (tag == 'I' && link_hooks.proc_call && value <= 0x7FFFFFFFu) target.proc = static_cast<std::int32_t>(value);
    if (!target || target.routine == debug_marker()) rt_error_text(ERR_INTERNAL, "EXECFN");
    call_with_count(target, count, words);
}

void call_ref_args(int count, const VWord* words, const std::uint8_t* procref) {
    call_ref_args(count, words, procref[0], rd32(procref + 1));
}

void kx_init_const(std::uint8_t* unit) {
    std::uint32_t body = rd32(unit + unit_hdr::body_length);
    std::uint32_t pool = rd32(unit + unit_hdr::pool_offset);
    std::uint32_t bound = rd32(unit + unit_hdr::consts_byte);
    std::uint32_t refs = rd32(unit + unit_hdr::nref_offset);
    std::uint32_t nrefs = rd32(unit + unit_hdr::nref_count);
    std::uint32_t names = rd32(unit + unit_hdr::names_offset);
    std::uint8_t* b = unit + kUnitHeaderSize;
    // Every offset is checked against the body before it is used: a damaged unit raises
    // the system's error instead of reading outside it.
    auto bad = [] { rt_error_text(ERR_INTERNAL, "KXINITCONST"); };
    // A unit compiled without constants (a code block such as {|| 1}) has an empty pool
    // and no constants-bound byte: there is nothing to bind.
    if (pool <= body && body - pool == 0 && nrefs == 0) return;
    if (pool > body || bound >= body - pool) bad();
    std::uint8_t* consts = b + pool;
    if (consts[bound]) return;
    if (nrefs && (refs > body || nrefs > (body - refs) / 4)) bad();
    if (nrefs && names > body) bad();
    consts[bound] = 1;
    for (std::uint32_t i = 0; i < nrefs; ++i) {
        std::uint32_t off = rd32(b + refs + 4 * i);
        if (off >= body - pool || body - pool - off < 5) bad();
        std::uint8_t* op = consts + off;
        std::uint32_t name_off = rd32(op + 1);
        if (name_off >= body - names) bad();
        const char* name = reinterpret_cast<const char*>(b + names + name_off);
        if (!std::memchr(name, 0, body - names - name_off)) bad();
        wr32(op + 1, name[0] == '&' ? 0 : sym_intern(name));
    }
}

void rtn_KXINITCONST(const VWord* args) { kx_init_const(reinterpret_cast<std::uint8_t*>(args[0])); }

}  // namespace vok
