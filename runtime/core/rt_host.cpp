// The runtime's host record and text compilation (see rt_host.h).
#include "runtime/core/rt_host.h"

#include <cstdio>
#include <cstring>

#include "format/code_unit.h"
#include "frontend/expr.h"
#include "frontend/funcdict.h"
#include "frontend/rt_emitter.h"
#include "frontend/scanner.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/macro.h"
#include "runtime/core/startup.h"

namespace vok {

namespace {

struct RtFront {
    CompilerHost host;
    TextReader reader;
    std::uint32_t name_offsets[kMacroExternNames];
    char name_block[kMacroExternBlock];
    bool dict_ready = false;
    int error = 0;
    char error_text[64] = "";
};
RtFront g;

const WordEntry kNoUserWords[] = {{nullptr, 0}};

void record(int code, const char* text) {
    if (g.error) return;   // the first failure is the reason
    g.error = code;
    copy_text(g.error_text, text ? text : "");
}

void scanner_error(void*, int code) {
    record(3000 + code, current_token().text);
    skipline_on();
}

// The dictionary is indexed once per run (again only if something has closed it since).
void ensure_dictionary() {
    if (g.dict_ready && lookup_func_row("ABS") >= 0) return;
    if (init_func_dict(kBuiltinFuncs, kNoUserWords)) rt_error_text(ERR_NO_MEMORY, "FUNCDICT");
    g.dict_ready = true;
}

std::int32_t intern_or_raise(const char* name) {
    std::int32_t id = intern_extern_name(name);
    if (id < 0) rt_error_text(ERR_NO_MEMORY, "MACRO NAMES");
    return id;
}

// The dictionary's routine name of a row found for `up`, with "_" for a compatibility variant.
const char* routine_name_for(const char* routine, std::uint32_t flags, char* buf, std::size_t n) {
    if (flags & FF_COMPAT) {
        std::snprintf(buf, n, "%s_", routine);
        return buf;
    }
    return routine;
}

void upcase_copy(const char* name, char* up, std::size_t n) {
    std::snprintf(up, n, "%s", name ? name : "");
    upcase_text(up);
}

const char* host_extern_name(std::int32_t id) { return extern_name_at(id); }

}  // namespace

std::uint32_t text_reader_read(void* ctx, char* dst, std::uint32_t count) {
    auto* r = static_cast<TextReader*>(ctx);
    if (r->done || count == 0) return 0;
    // The text first, as far as the room goes; the end byte only when room is left after
    // the last text byte, else on the next call (a result of 0 would end the input early).
    std::uint32_t n = r->length - r->at;
    if (n > count) n = count;
    std::memcpy(dst, r->text + r->at, n);
    r->at += n;
    if (r->at == r->length && n < count) {
        dst[n++] = 0x1A;
        r->done = true;
    }
    return n;
}

std::int32_t runtime_routine_lookup(const char* name, std::uint32_t* call_form) {
    ensure_dictionary();
    char up[256];
    upcase_copy(name, up, sizeof up);
    const char* routine = nullptr;
    std::uint32_t flags = 0;
    if (lookup_func(up, &routine, nullptr, &flags)) {
        if (call_form) *call_form = 1;
        return intern_or_raise(up);
    }
    char buf[260];
    if (call_form) *call_form = flags & FF_PCODE;
    return intern_or_raise(routine_name_for(routine, flags, buf, sizeof buf));
}

std::int32_t runtime_function_lookup(const char* name, const char** signature, std::uint32_t* flags) {
    ensure_dictionary();
    char up[256];
    upcase_copy(name, up, sizeof up);
    const char* routine = nullptr;
    const char* sig = nullptr;
    std::uint32_t fl = 0;
    if (lookup_func(up, &routine, &sig, &fl)) {
        if (signature) *signature = kUnknownSignature;
        if (flags) *flags = kUnknownFlags;
        // A machine routine is not a function that text may call.
        if (link_index_by_name(up) >= 0) record(kMacroUnbound, up);
        return intern_or_raise(up);
    }
    if (signature) *signature = sig ? sig : kUnknownSignature;
    if (flags) *flags = fl;
    char buf[260];
    return intern_or_raise(routine_name_for(routine, fl, buf, sizeof buf));
}

void runtime_report_error(int code, const char* text) {
    FrontClass c = classify_front_code(code);
    if (!front_code_fails(c)) return;
    if (c == FrontClass::ErrorNoText || code == FE_DIFFERENT_TYPE) text = "";
    record(6000 + code, text ? text : current_token().text);
}

CompilerHost& runtime_host() {
    CompilerHost& h = g.host;
    host_use_token_stream(h);
    h.routine_lookup = runtime_routine_lookup;
    h.function_lookup = runtime_function_lookup;
    h.extern_name_at = host_extern_name;
    h.report_error = runtime_report_error;
    h.qualified_lookup = nullptr;
    h.web = h.vsp = false;
    h.segment_marks = kRuntimeSegmentMarks;
    h.deduplicate = true;
    return h;
}

std::uint32_t rt_compile_text(const char* text, std::uint32_t length, std::uint8_t* buf, std::uint32_t size,
                              bool keep_text, char* type) {
    ensure_dictionary();
    g.error = 0;
    g.error_text[0] = 0;
    g.reader = TextReader{text ? text : "", text ? length : 0, 0, false};

    ScannerSetup st;
    st.reader = text_reader_read;
    st.reader_ctx = &g.reader;
    st.error = scanner_error;
    st.token_limit = kTokenLimit;
    init_scanner(st);
    set_token_target(nullptr);
    cmdword_off();
    reset_token_stream();
    set_compiler_host(&runtime_host());
    read_raw_token();
    init_extern_names(g.name_offsets, kMacroExternNames, g.name_block, kMacroExternBlock);

    CompileRequest req;
    req.expected = 'A';
    req.kind = UNIT_PCODE;
    req.buffer = buf;
    req.size = size;
    std::uint32_t unit_size = 0;
    req.unit_size = &unit_size;
    req.ret = true;
    req.swap = false;
    req.keep_text = keep_text;
    req.constants = true;
    int r = compile_unit(req);
    // Anything left behind the expression is not part of it.
    if (!r && current_token().type != TT_EOF && current_token().type != TT_EOL) r = FE_INVALID_ELEMENT;
    if (r) runtime_report_error(r, nullptr);
    if (g.error || r) return 0;
    buf[0] = UNIT_PCODE;
    if (type) *type = req.expected;
    return unit_size;
}

int rt_bind_unit(std::uint8_t* unit) {
    UnitHeader h;
    unit_header_read(unit, h);
    std::uint8_t* code = unit + kUnitHeaderSize;
    const std::uint32_t length = h.text_offset;   // the code ends where the kept text begins
    const std::uint8_t* fixups = code + h.fixup_offset;
    for (std::uint32_t i = 0; i < h.fixup_count; ++i) {
        std::uint32_t pos = rd32(fixups + 4 * i);
        if (pos < 1 || std::uint64_t{pos} + 4 > length) {
            record(kMacroUnbound, "");
            return kMacroUnbound;
        }
        const char* name = extern_name_at(static_cast<std::int32_t>(rd32(code + pos)));
        int routine = name ? link_index_by_name(name) : -1;
        if (routine >= 0) {
            wr32(code + pos, static_cast<std::uint32_t>(routine));
            continue;
        }
        // A procedure already loaded; macros have no deferred binding.
        int answer = (name && run_state.run_mode == 'R' && link_hooks.link) ? link_hooks.link(code, length, pos, name) : 0;
        if (answer == 0) {
            record(kMacroUnbound, name ? name : "");
            return kMacroUnbound;
        }
        if (answer == 2 && i + 1 < h.fixup_count && rd32(fixups + 4 * (i + 1)) == pos + 5) ++i;
    }
    return 0;
}

int rt_eval_text(const char* text, std::uint32_t length) {
    // Through the macro facility's own run: a code block written in the text runs on the
    // unit's code and constants, so the unit must outlive this call when one is left.
    bool failed = false;
    eval_kxmac(text, length, &failed);
    return failed ? (g.error ? g.error : kMacroUnbound) : 0;
}

int rt_compile_error() { return g.error; }
const char* rt_compile_error_text() { return g.error_text; }

}  // namespace vok
