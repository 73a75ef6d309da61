// The code-block table: registering, evaluating and freeing blocks, and KXSTCODEB, the
// code-block constant of compiled code.
#include "runtime/core/codeblocks.h"

#include <cstring>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/code_check.h"
#include "runtime/core/fase.h"
#include "runtime/core/interp.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/varstore.h"

namespace vok {

namespace {

// The bound images of the last units own_copy bound. Binding interns every name of a unit,
// and a command such as REPLACE registers the one unit of its WITH expression again for every
// record it runs on: the image bound the first time is copied instead, while the unit's bytes
// are still the ones it was bound from and no name has left the symbol table since (a row
// freed by then may hold another name). Kept outside the arena: what MEMORY() reports and
// where memory runs out stay as they are.
struct BoundImage {
    const std::uint8_t* origin = nullptr;
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> unbound, bound;
};
struct BoundImages {
    static constexpr unsigned kCount = 8;
    static constexpr std::uint32_t kMaxSize = 1024;   // larger units are bound every time
    BoundImage e[kCount];
    unsigned next = 0;   // the one replaced next
};

// The copies of the units that commands register (REPLACE's WITH expressions, the FOR and
// WHILE conditions of the scoped commands, VALID and WHEN): a command registers the same unit
// of its code again every time it runs (REPLACE in a loop, once a record), so the copy bound
// the first time is kept and the next registration runs it in place, while the unit's bytes
// are still the ones it was copied from and no name has left the symbol table since. A copy
// that pcode_verify accepts runs on the unchecked loop, like a loaded procedure. A copy is
// held by one registration at a time; a command that registers the unit again while the copy
// is held (run again from inside its own expression) takes a copy of its own as before. A unit
// that holds a code-block literal or a macro is never kept: its registrations differ. Kept
// outside the arena, as the bound images are.
struct PreparedCopy {
    const std::uint8_t* origin = nullptr;
    std::uint64_t generation = 0;
    std::vector<std::uint8_t> unbound, copy;
    bool refused = false;   // a unit not to keep (a macro, a literal): registered as before
    bool verified = false;
    int holder = -1;   // the handle of the registration that runs it, -1 none
};
struct PreparedCopies {
    static constexpr unsigned kCount = 16;
    PreparedCopy e[kCount];
    unsigned next = 0;   // the one replaced next
};

// The code block table, the macro component's hooks (runtime_install_hooks), the bound
// images and the commands' prepared copies.
struct Table {
    CodeBlockEntry e[kMaxCodeBlocks];
    int handed = 0;   // entries handed out so far
    int live = 0;
    int literals = 0;   // entries marked literal: only they can lie in another's owned copy
    CbHasMacro has_macro = nullptr;
    CbCompileAgain compile_again = nullptr;
    BoundImages images;
    PreparedCopies prepared;
};
Table g;

const VWord kNoWords[kGateMaxWords] = {};

[[noreturn]] void not_executable(const char* tag) { rt_error_text(ERR_NOT_EXECUTABLE, tag); }

bool valid_kind(std::uint8_t k) { return k >= UNIT_NATIVE && k <= UNIT_MACRO_ONCE; }

// The entry a registration would take, or -1.
int free_entry() {
    if (g.handed < kMaxCodeBlocks) return g.handed;
    for (int i = 0; i < kMaxCodeBlocks; ++i)
        if (!g.e[i].unit && !g.e[i].busy) return i;
    return -1;
}

int commit(int h, std::uint8_t* unit, std::int32_t wslot, std::uint8_t* consts, const std::uint8_t* origin) {
    if (h == g.handed) ++g.handed;
    g.e[h] = {0, unit, wslot, consts, origin, 0, false, false, false, kNotPrepared};
    ++g.live;
    return h;
}

void release(CodeBlockEntry& e) {
    const std::int32_t ws = e.wslot;
    std::uint8_t* const unit = e.unit;
    e.unit = nullptr;
    e.wslot = kNoWslot;
    e.consts = nullptr;
    e.origin = nullptr;
    e.free_pending = false;
    if (e.prepared != kNotPrepared) {
        g.prepared.e[e.prepared].holder = -1;
        e.prepared = kNotPrepared;
    }
    if (e.literal) {
        e.literal = false;
        --g.literals;
    }
    --g.live;
    if (ws == kNoWslot) return;
    // An owned copy takes the blocks registered from its code with it; while one of them
    // runs, the copy's memory stays. Without a literal anywhere there is nothing to take
    // (REPLACE frees its WITH units once a record), and the table is not walked.
    if (g.literals == 0 || cb_move_out(unit, unit_size(unit))) wslot_free(ws);
    else wslot_forget(ws);
}

// True when a record on the value stack holds the block.
bool on_value_stack(int h) {
    for (int i = 0, n = rpn_depth(); i < n; ++i) {
        const ValueRecord* r = rpn_at(i);
        if (r->type == VT_CODEBLOCK && r->v.handle == static_cast<std::uint32_t>(h)) return true;
    }
    return false;
}


const BoundImage* bound_image(const std::uint8_t* unit, std::uint32_t size) {
    for (const BoundImage& im : g.images.e)
        if (im.origin == unit && im.generation == sym_generation() && im.unbound.size() == size &&
            std::memcmp(im.unbound.data(), unit, size) == 0)
            return &im;
    return nullptr;
}

void keep_image(const std::uint8_t* unit, const std::uint8_t* bound, std::uint32_t size) {
    if (size > BoundImages::kMaxSize) return;
    BoundImage& im = g.images.e[g.images.next];
    g.images.next = (g.images.next + 1) % BoundImages::kCount;
    im.origin = unit;
    im.generation = sym_generation();
    im.unbound.assign(unit, unit + size);
    im.bound.assign(bound, bound + size);
}

// A unit copied into a temporary string of its own size and bound there. `keep`: the unit
// may come again (a unit of the loaded code, not one compiled for this registration).
std::uint8_t* own_copy(const std::uint8_t* unit, std::int32_t& wslot, bool keep) {
    const std::uint32_t size = unit_size(unit);
    WslotBlock b = wslot_new(size);
    if (const BoundImage* im = keep ? bound_image(unit, size) : nullptr) {
        std::memcpy(b.ptr, im->bound.data(), size);
    } else {
        std::memcpy(b.ptr, unit, size);
        kx_init_const(b.ptr);
        if (keep) keep_image(unit, b.ptr, size);
    }
    wslot = b.handle;
    return b.ptr;
}

bool holds_macro(const std::uint8_t* unit) {
    if (!g.has_macro || !g.compile_again) return false;
    const TextArg t = unit_text(unit);
    return t.length > 0 && g.has_macro(reinterpret_cast<const char*>(t.data), static_cast<std::uint32_t>(t.length));
}

// True when the copy's registrations could differ from one another: a code-block literal
// (registered at its first use and freed with the copy) or a macro expanded in place.
bool keeps_state(const std::uint8_t* unit) {
    const std::uint8_t* code = unit_code(unit);
    const std::uint32_t len = unit_code_length(unit);
    const std::uint32_t body = rd32(unit + unit_hdr::body_length);
    const std::uint32_t pool = rd32(unit + unit_hdr::pool_offset);
    std::vector<bool> starts;
    if (len > body || pool > body || !code_tiles(code, len, starts)) return true;
    const std::uint8_t* consts = code + pool;
    for (std::uint32_t i = 0; i < len; ++i) {
        if (!starts[i]) continue;
        const std::uint8_t op = code[i];
        if (op == OP_EXPNDMC) return true;
        if (op != OP_PUSHD && op != OP_LDCB) continue;
        const std::uint32_t off = rd32(code + i + 1);
        if (off >= body - pool || consts[off] == OK_CODEBLOCK) return true;
    }
    return false;
}

// The prepared copy of a command's unit that a registration can hold: the index, or
// kNotPrepared when the unit is not one to keep or every copy is held. `handle` becomes
// its holder.
std::int8_t prepared_copy(const std::uint8_t* unit, int handle) {
    const std::uint32_t size = unit_size(unit);
    if (unit[0] != UNIT_PCODE || size > BoundImages::kMaxSize) return kNotPrepared;
    const std::uint64_t generation = sym_generation();
    PreparedCopies& p = g.prepared;
    // A unit's copy is looked for first, and kept when it can be, in the entry its address
    // names.
    const unsigned home = static_cast<unsigned>((reinterpret_cast<std::uintptr_t>(unit) >> 4) % PreparedCopies::kCount);
    for (unsigned n = 0; n < PreparedCopies::kCount; ++n) {
        const unsigned i = (home + n) % PreparedCopies::kCount;
        PreparedCopy& c = p.e[i];
        if (c.origin != unit || c.generation != generation || c.unbound.size() != size ||
            std::memcmp(c.unbound.data(), unit, size) != 0)
            continue;
        if (c.refused || c.holder >= 0) return kNotPrepared;
        c.holder = handle;
        return static_cast<std::int8_t>(i);
    }
    const bool refused = holds_macro(unit) || keeps_state(unit);
    for (unsigned n = 0; n <= PreparedCopies::kCount; ++n) {
        unsigned i = home;
        if (n > 0 || p.e[home].holder >= 0) {
            i = p.next;
            p.next = (p.next + 1) % PreparedCopies::kCount;
        }
        PreparedCopy& c = p.e[i];
        if (c.holder >= 0) continue;
        c.origin = nullptr;   // until the copy is bound (binding may fail)
        c.unbound.assign(unit, unit + size);
        c.refused = refused;
        if (refused) {
            c.copy.clear();
        } else {
            c.copy.assign(unit, unit + size);
            kx_init_const(c.copy.data());
        }
        c.origin = unit;
        c.generation = sym_generation();
        if (refused) return kNotPrepared;
        c.verified = pcode_verify(c.copy.data());
        c.holder = handle;
        return static_cast<std::int8_t>(i);
    }
    return kNotPrepared;
}

// The unit's kept text compiled again; the new unit is kept as an owned copy of kind 0x83
// and the temporary string of the compilation released.
std::uint8_t* compile_again(const std::uint8_t* unit, std::int32_t& wslot) {
    const TextArg t = unit_text(unit);
    std::int32_t compiled = kNoWslot;
    std::uint8_t* fresh = g.compile_again(reinterpret_cast<const char*>(t.data), static_cast<std::uint32_t>(t.length), &compiled);
    if (!fresh) rt_error(ERR_MACRO);
    fresh[0] = UNIT_PCODE;
    std::uint8_t* copy = own_copy(fresh, wslot, false);
    wslot_free(compiled);
    return copy;
}

// Counts a running evaluation, so that a block freed while it runs is released only
// when the evaluation is over.
struct BusyScope {
    int h;
    explicit BusyScope(int handle) : h(handle) { ++g.e[h].busy; }
    ~BusyScope() {
        CodeBlockEntry& e = g.e[h];
        if (--e.busy == 0 && e.free_pending) release(e);
    }
};

}  // namespace

void cb_set_macro_hooks(CbHasMacro has_macro, CbCompileAgain compile_again_hook) {
    g.has_macro = has_macro;
    g.compile_again = compile_again_hook;
}

void cb_get_macro_hooks(CbHasMacro& has_macro, CbCompileAgain& compile_again_hook) {
    has_macro = g.has_macro;
    compile_again_hook = g.compile_again;
}

void cb_reset() {
    for (auto& e : g.e) e = {0, nullptr, kNoWslot, nullptr, nullptr, 0, false, false, false, kNotPrepared};
    for (auto& c : g.prepared.e) c.holder = -1;
    g.literals = 0;
    g.handed = 0;
    g.live = 0;
}

int cb_register(std::uint8_t* unit) {
    if (!unit || reinterpret_cast<VWord>(unit) == kNoArg || !valid_kind(unit[0])) not_executable("STRXP");
    const int h = free_entry();
    if (h < 0) return -1;
    std::int32_t ws = kNoWslot;
    switch (unit[0]) {
    case UNIT_MACRO_ONCE:
        kx_init_const(unit);
        return commit(h, unit, kNoWslot, nullptr, unit);
    case UNIT_NATIVE_OWN: case UNIT_PCODE: {
        std::uint8_t* kept = holds_macro(unit) ? compile_again(unit, ws) : own_copy(unit, ws, true);
        return commit(h, kept, ws, nullptr, unit);
    }
    default: {   // 0x80, 0x81
        if (holds_macro(unit)) {
            std::uint8_t* kept = compile_again(unit, ws);
            return commit(h, kept, ws, nullptr, unit);
        }
        // The constant area of the code registering it: the running loop's (a procedure
        // or a macro unit), else the current level's.
        std::uint8_t* consts = pcode_current_consts();
        if (!consts) consts = static_cast<std::uint8_t*>(const_cast<void*>(fase_consts()));
        if (!consts && unit[0] == UNIT_SHARED_PCODE) not_executable("STRXP");
        return commit(h, unit, kNoWslot, consts, unit);
    }
    }
}

int cb_register_or_raise(std::uint8_t* unit, int code, const void* operand) {
    const int h = cb_register(unit);
    if (h < 0) rt_error(code, operand);
    return h;
}

int cb_register_cmd(std::uint8_t* unit, const void* operand) {
    if (unit && reinterpret_cast<VWord>(unit) != kNoArg && unit[0] == UNIT_PCODE) {
        const int h = free_entry();
        if (h < 0) rt_error(ERR_BLOCK_OVERFLOW, operand);
        const std::int8_t k = prepared_copy(unit, h);
        if (k != kNotPrepared) {
            commit(h, g.prepared.e[k].copy.data(), kNoWslot, nullptr, unit);
            g.e[h].prepared = k;
            return h;
        }
    }
    return cb_register_or_raise(unit, ERR_BLOCK_OVERFLOW, operand);
}

ValueRecord* cb_eval(int h) {
    if (h < 0 || h >= g.handed || !g.e[h].unit || g.e[h].free_pending) not_executable("EXECEXP");
    CodeBlockEntry& e = g.e[h];
    const std::uint8_t k = e.unit[0];
    if (k != UNIT_SHARED_PCODE && k != UNIT_PCODE && k != UNIT_MACRO_ONCE) not_executable("EXECEXP");
    const int depth = rpn_state.depth;
    tostk_own_pending(nullptr);
    {
        BusyScope busy(h);
        if (e.consts) run_unit(e.unit, e.consts);
        else if (e.prepared != kNotPrepared && g.prepared.e[e.prepared].verified) run_unit_verified(e.unit);
        else run_unit(e.unit);
        // A block freed while it ran is released when the scope ends: a value that
        // borrows its constants (a text, a reference) is made its own first.
        if (e.free_pending && rpn_state.depth > depth) own_kxrpn();
    }
    // An expression leaves its one value; anything else would hand the caller a record
    // that is not the block's.
    if (rpn_state.depth <= depth) rt_error(ERR_RPN_UNDERFLOW);
    return rpn_state.stack[rpn_state.depth - 1];
}

bool cb_test(int h) {
    cb_eval(h);
    if (!rpn_fast::test_logical(true)) rtn_CMPT_KXRPN(kNoWords);
    return (rpn_state.compare_flags & kFlagEqual) != 0;
}

TextArg unit_text(const std::uint8_t* unit) {
    if (!unit || reinterpret_cast<VWord>(unit) == kNoArg) return {nullptr, 0};
    const std::uint32_t body = rd32(unit + unit_hdr::body_length);
    const std::uint32_t off = rd32(unit + unit_hdr::text_offset);
    const std::uint32_t len = rd32(unit + unit_hdr::text_length);
    // A text that does not lie inside the body counts as none.
    if (len == 0 || off > body || len > body - off) return {nullptr, 0};
    return {unit + kUnitHeaderSize + off, static_cast<std::int32_t>(len)};
}

TextArg cb_text(int h) {
    if (h < 0 || h >= g.handed || !g.e[h].unit) return {nullptr, 0};
    return unit_text(g.e[h].unit);
}

void cb_free(int h) {
    if (h < 0 || h >= g.handed) return;
    CodeBlockEntry& e = g.e[h];
    if (!e.unit || e.free_pending) return;
    if (e.busy) {
        e.free_pending = true;
        return;
    }
    release(e);
}

bool cb_move_out(const std::uint8_t* unit, std::uint32_t size) {
    auto inside = [unit, size](const std::uint8_t* p) { return p && p >= unit && p < unit + size; };
    // A literal written in the code (a copy's origin lies there), or a block running on it.
    auto literal_of = [&](const CodeBlockEntry& e) { return e.literal && (inside(e.origin) || inside(e.unit)); };
    for (int h = 0; h < g.handed; ++h) {
        const CodeBlockEntry& e = g.e[h];
        if (e.unit && e.busy && (inside(e.unit) || literal_of(e))) return false;
    }
    for (int h = 0; h < g.handed; ++h) {
        CodeBlockEntry& e = g.e[h];
        if (!e.unit) continue;
        if (literal_of(e)) {
            if (!e.stored && !on_value_stack(h)) {
                release(e);
                continue;
            }
            e.literal = false;
            --g.literals;
        }
        if (!inside(e.unit)) continue;
        const WslotBlock b = wslot_new(size);
        std::memcpy(b.ptr, unit, size);
        e.unit = b.ptr + (e.unit - unit);
        if (inside(e.consts)) e.consts = b.ptr + (e.consts - unit);
        if (inside(e.origin)) e.origin = b.ptr + (e.origin - unit);
        e.wslot = b.handle;
    }
    return true;
}

void cb_note_stored(std::uint32_t h) {
    if (h < static_cast<std::uint32_t>(g.handed) && g.e[h].unit) g.e[h].stored = true;
}

const CodeBlockEntry* cb_entry(int h) { return h >= 0 && h < kMaxCodeBlocks ? &g.e[h] : nullptr; }
int cb_live() { return g.live; }
int cb_handed_out() { return g.handed; }

// KXSTCODEB(constant, unit): the kind-19 constant holds -1 until the block's first use;
// then the unit is registered and its handle kept in the constant. A handle whose entry
// no longer holds this unit (the block was freed) registers it again. The block is then
// pushed on the value stack.
void rtn_KXSTCODEB(const VWord* args) {
    auto* constant = reinterpret_cast<std::uint8_t*>(args[0]);
    auto* unit = reinterpret_cast<std::uint8_t*>(args[1]);
    if (!constant || constant[0] != OK_CODEBLOCK) rt_error(ERR_ARG_TYPE, constant);
    const std::uint32_t h = rd32(constant + 1);
    const bool bound = h < static_cast<std::uint32_t>(g.handed) && g.e[h].unit && !g.e[h].free_pending &&
                       g.e[h].origin == unit;
    if (!bound) {
        const int fresh = cb_register_or_raise(unit, 97);
        g.e[fresh].literal = true;
        ++g.literals;
        wr32(constant + 1, static_cast<std::uint32_t>(fresh));
    }
    ldcb_kxrpn(constant);
}

}  // namespace vok
