// Calls of the companion module's procedures by name.
#include "runtime/core/companion.h"

#include <cstring>

#include "platform/bytes_le.h"
#include "runtime/core/error.h"
#include "runtime/core/fase.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/loader.h"
#include "runtime/core/rpn.h"
#include "runtime/core/startup.h"

namespace vok {

namespace {

const VWord kNoArguments[1] = {0};

// The companion module, as the module path offset its procedures carry in the table.
struct CompanionLocal {
    bool loaded = false;
    std::uint32_t module = 0;
};
CompanionLocal g;

// A NUL-ended text operand (kind 4) of at most `max` characters, built in `buf`.
const std::uint8_t* text_operand(std::uint8_t* buf, std::size_t room, const char* text, std::size_t max) {
    std::size_t n = text ? std::strlen(text) : 0;
    if (n > max) n = max;
    if (n > room - 2) n = room - 2;
    buf[0] = 4;   // OK_TEXTZ
    if (n) std::memcpy(buf + 1, text, n);
    buf[1 + n] = 0;
    return buf;
}

}  // namespace

void companion_loaded(std::int32_t first_entry) {
    g.loaded = first_entry >= 0 && first_entry < proc_count();
    if (g.loaded) g.module = proc_table.entries[first_entry].module;
}

bool companion_line_running() {
    const char* source = line_info.base_source;
    if (!g.loaded || !source) return false;
    // A running procedure's lines carry its entry's source name, so the pointer tells.
    for (std::uint32_t i = 0; i < proc_table.count; ++i) {
        const ProcEntry& e = proc_table.entries[i];
        if (e.module == g.module && e.unit != nullptr && e.source == source) return true;
    }
    return false;
}

bool companion_try(const char* name, const VWord* args, CompanionResult* result) {
    const std::int32_t index = phs_find(name);
    if (index < 0) return false;
    const int depth = rpn_depth();
    phs_call(index, args ? args : kNoArguments);
    // The procedure leaves its result; whatever it left goes.
    if (result) {
        *result = CompanionResult{};
        if (rpn_depth() > depth) {
            const ValueRecord* r = top_kxrpn();
            result->type = r->type;
            if (r->type == VT_LOG) result->logical = r->v.log != 0;
            if (r->type == VT_CHR && r->length > 0) result->text.assign(reinterpret_cast<const char*>(r->ptr), r->length);
        }
    }
    while (rpn_depth() > depth) pop_kxrpn();
    return true;
}

void companion_call(const char* name, const VWord* args) {
    if (!companion_try(name, args)) rt_error_early(49, name);
}

bool user_error_hook(int code, const char* message, const char* operand_text) {
    // The debugger is released first, so that USERERROR runs without it; the routine is
    // reached by name and skipped while the debugger is not part of the runtime.
    if (Routine r = rtn_by_name("KDB_FREE_KDEBUG"); r && routine_built(r)) call_routine(r, {});
    const LineSave saved = linfo_save();
    std::uint32_t line = 0;
    const char* source = nullptr;
    std::uint8_t step = 0;
    linfo_get(&line, &source, &step);

    std::uint8_t num[2] = {1, static_cast<std::uint8_t>(code)};   // 8-bit number
    std::uint8_t line_op[3] = {2, 0, 0};                          // 16-bit number
    wr16(line_op + 1, static_cast<std::uint16_t>(line > 0xFFFF ? 0xFFFF : line));
    std::uint8_t msg[256], opnd[kUserErrorOperandMax + 2], src[256], proc[256];
    const VWord args[7] = {
        6,
        reinterpret_cast<VWord>(num),
        reinterpret_cast<VWord>(text_operand(msg, sizeof msg, message, sizeof msg)),
        reinterpret_cast<VWord>(text_operand(opnd, sizeof opnd, operand_text, kUserErrorOperandMax)),
        reinterpret_cast<VWord>(text_operand(src, sizeof src, source, sizeof src)),
        reinterpret_cast<VWord>(line_op),
        reinterpret_cast<VWord>(text_operand(proc, sizeof proc, run_state.cur_proc_name, sizeof proc)),
    };
    CompanionResult r;
    const bool found = companion_try("USERERROR", args, &r);
    // The error screen shows the line where the error was raised, not USERERROR's.
    linfo_restore(saved);
    if (!found) return true;
    return !(r.type == VT_LOG && !r.logical);
}

void user_exit_call() { companion_call("USEREXIT", nullptr); }

}  // namespace vok
