// Line information and the per-line hook dispatch (see line_info.h).
#include "runtime/core/line_info.h"

#include "platform/rt_error.h"
#include "runtime/core/routines.h"

namespace vok {

LineInfo line_info;

// After each announcement with a check hook: a pending step or stop goes to the enter hook,
// every other line to the check hook; the answer decides what the next line does.
void linfo_dispatch() {
    LineInfo& li = line_info;
    if (!li.hooks.check) return;
    std::uint8_t answer;
    if (li.step) {
        li.step = 0;
        answer = li.hooks.enter ? li.hooks.enter(li.source, li.line) : std::uint8_t{LINE_GO_ON};
    } else if (li.stop) {
        li.stop = 0;
        answer = li.hooks.enter ? li.hooks.enter(li.source, li.line) : std::uint8_t{LINE_GO_ON};
    } else {
        answer = li.hooks.check(li.source, li.line);
    }
    switch (answer) {
        case LINE_STEP: li.step = 1; break;
        case LINE_STOP: li.stop = 1; break;
        case LINE_INTERRUPT: rt_error(ERR_INTERRUPTED);
        default: break;
    }
}

void linfo_line_named(std::uint32_t line, const char* name) {
    line_info.line = line;
    line_info.source = name;
    linfo_dispatch();
}

void linfo_set(std::uint32_t line, const char* name, std::uint8_t step) {
    line_info.line = line;
    line_info.source = name;
    line_info.base_source = name;
    line_info.step = step;
}

void linfo_get(std::uint32_t* line, const char** name, std::uint8_t* step) {
    if (line) *line = line_info.line;
    if (name) *name = (line_info.line == 0 || !line_info.source) ? "" : line_info.source;
    if (step) *step = line_info.step;
}

LineSave linfo_save() { return {line_info.line, line_info.source, line_info.base_source, line_info.step}; }

// The base source name is restored too: a caller whose current line came from another file
// (an included one) still falls back to its own source name at its next plain line.
void linfo_restore(const LineSave& s) {
    linfo_set(s.line, s.source, s.step);
    line_info.base_source = s.base_source;
}

void linfo_stop_request() { line_info.stop = 1; }

void linfo_set_hooks(LineHook check, LineHook enter) {
    line_info.hooks.check = check;
    line_info.hooks.enter = enter;
}

void linfo_step() {
    line_info.step = 1;
    linfo_dispatch();
}

void linfo_reset() { line_info = LineInfo{}; }

void rtn_STLINFOD_KXLINFO(const VWord* args) { linfo_line(static_cast<std::uint32_t>(args[0])); }

void rtn_STLINFON_KXLINFO(const VWord* args) {
    linfo_line_named(static_cast<std::uint32_t>(args[0]), reinterpret_cast<const char*>(args[1]));
}

void rtn_GTLINFO_KXLINFO(const VWord* args) {
    linfo_get(reinterpret_cast<std::uint32_t*>(args[0]), reinterpret_cast<const char**>(args[1]),
              reinterpret_cast<std::uint8_t*>(args[2]));
}

}  // namespace vok
