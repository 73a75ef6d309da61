// The run-time macro facility (see macro.h).
#include "runtime/core/macro.h"

#include <cstdio>
#include <cstring>

#include "format/code_unit.h"
#include "frontend/scanner.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/interp.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rt_host.h"
#include "runtime/core/varstore.h"
#include "runtime/core/value_text.h"

namespace vok {

namespace {

struct MacroState {
    int error = 0;          // recorded code of the last compilation or expansion
    char text[64] = "";     // the text that belongs to it ("" when none does)
    bool keep_text = false; // the next compilation keeps its source text
    int run_depth = 0;      // macro runs in progress
    int expand_depth = 0;   // nested value expansions in progress
};
MacroState g;

void record(int code, const char* text) {
    g.error = code;
    copy_text(g.text, text ? text : "");
}

// Counts one level of nesting for as long as it lives; an error that unwinds (only in
// tests: in a run the error ends the program) still gives the level back.
struct DepthScope {
    int& depth;
    explicit DepthScope(int& d) : depth(d) { ++depth; }
    ~DepthScope() { --depth; }
};

// Releases a temporary string of a compilation, also when what uses it raises.
struct WslotScope {
    std::int32_t handle;
    ~WslotScope() {
        if (handle != kNoWslot) wslot_free(handle);
    }
};

// Frees a block registered for one run, also when its evaluation raises.
struct BlockScope {
    int handle;
    ~BlockScope() { cb_free(handle); }
};

// ---- scanning texts ---------------------------------------------------------------------

void note_scan_error(void* ctx, int code) {
    int* e = static_cast<int*>(ctx);
    if (!*e) *e = 3000 + code;
}

// One scanner per nesting level of the expansion (a variable's text is scanned while the
// text that named it is still being scanned), so the scanner of a compilation in
// progress is never disturbed either.
Scanner g_scanners[kMacroExpandDepth];

// Selects the scanner of a level over a text for as long as it lives.
struct TextScan {
    TextReader reader;
    int scan_error = 0;
    Scanner* previous;
    TextScan(int level, const char* text, std::uint32_t length)
        : reader{text ? text : "", text ? length : 0, 0, false} {
        previous = scanner_select(&g_scanners[level]);
        ScannerSetup st;
        st.reader = text_reader_read;
        st.reader_ctx = &reader;
        st.error = note_scan_error;
        st.error_ctx = &scan_error;
        st.token_limit = kTokenLimit;
        set_token_target(nullptr);
        init_scanner(st);
        reset_token_stream();
    }
    ~TextScan() { scanner_select(previous); }
    TextScan(const TextScan&) = delete;
    TextScan& operator=(const TextScan&) = delete;

    // The next token into the scanner's own token; the modes that a token could leave on
    // are switched off first, except the bracket mode that an element word asks for.
    std::uint8_t next(bool bracket) {
        skipline_off();
        cmdword_off();
        if (bracket) bracket_on();
        else bracket_off();
        Token& t = current_token();
        t.type = lex_token(t.text, &t.subtype, &t.count);
        return t.type;
    }
    Token& token() { return current_token(); }
};

bool ends_text(std::uint8_t type) { return type == TT_EOF || type == TT_EOL || type == TT_COMMENT; }
bool plain_name(const Token& t) { return t.type == TT_WORD && t.subtype == ST_NAME; }

struct Output {
    char* buf;
    std::uint32_t cap;
    std::uint32_t len;
};

// Appends one piece, separated from what is there by one blank. False when the output
// would reach the capacity (the NUL needs its byte).
bool append(Output& o, const char* p, std::size_t n) {
    const std::size_t blank = o.len ? 1 : 0;
    if (o.len + blank + n >= o.cap) return false;
    if (blank) o.buf[o.len++] = ' ';
    std::memcpy(o.buf + o.len, p, n);
    o.len += static_cast<std::uint32_t>(n);
    o.buf[o.len] = 0;
    return true;
}

// The text of a token as the source had it (the scanner keeps a {{ }} text as "{", the
// text, "}").
bool append_token(Output& o, const Token& t) {
    const std::size_t n = std::strlen(t.text);
    if (t.type != TT_BIGTEXT || n < 2) return append(o, t.text, n);
    const std::uint32_t start = o.len;
    if (!append(o, "{{", 2)) return false;
    // The inner text and the closing braces follow without blanks.
    if (o.len + (n - 2) + 2 >= o.cap) {
        o.len = start;
        o.buf[start] = 0;
        return false;
    }
    std::memcpy(o.buf + o.len, t.text + 1, n - 2);
    o.len += static_cast<std::uint32_t>(n - 2);
    o.buf[o.len++] = '}';
    o.buf[o.len++] = '}';
    o.buf[o.len] = 0;
    return true;
}

bool expand_into(Output& o, const char* text, std::uint32_t length);

// The & at the current token: the name after it (joined with a second name behind a "."),
// its value read as a number or a text and appended, a text expanded in turn. Returns false
// with the code recorded; `held` receives a token read ahead that is not part of the macro.
bool expand_amp(Output& o, TextScan& sc, bool& held) {
    held = false;
    const std::uint8_t type = sc.next(false);
    if (type == TT_ERROR || sc.scan_error) {
        record(kMacroCodeReadFail, sc.token().text);
        return false;
    }
    if (!plain_name(sc.token())) {
        record(kMacroCodeNotName, sc.token().text);
        return false;
    }
    // The name with its kind byte must fit in kMacroExpandName bytes.
    constexpr std::size_t kRoom = kMacroExpandName - 1;
    char name[kMacroExpandName * 2];
    const std::size_t n1 = std::strlen(sc.token().text);
    if (n1 > kRoom) {
        record(kMacroCodeOverflow, sc.token().text);
        return false;
    }
    std::memcpy(name, sc.token().text, n1 + 1);
    // A "." ends the name; a plain name right behind it joins the first one. Any other
    // token read ahead is handed back to the caller.
    held = true;
    if (sc.next(false) == '.') {
        sc.next(false);
        if (plain_name(sc.token())) {
            held = false;
            const std::size_t n2 = std::strlen(sc.token().text);
            if (n1 + n2 > kRoom) {
                record(kMacroCodeOverflow, sc.token().text);
                return false;
            }
            std::memcpy(name + n1, sc.token().text, n2 + 1);
        }
    }
    std::uint8_t ref[5];
    ref[0] = OK_NAME;
    wr32(ref + 1, sym_intern(name));
    if (operand_eval(ref, KM_NUM_OR_TEXT) != 0) rt_error(ERR_ARG_TYPE, ref);
    if (operand_state.value_acc.kind == OK_TEXTZ || operand_state.value_acc.kind == OK_TEXTC) {
        const char* p = reinterpret_cast<const char*>(operand_state.value_acc.data);
        const std::uint32_t n = operand_state.value_acc.length > 0 ? static_cast<std::uint32_t>(operand_state.value_acc.length) : 0;
        return expand_into(o, p, n);
    }
    char digits[32];
    long long v = operand_state.value_acc.kind == OK_INT8    ? operand_state.value_acc.u8
                  : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16
                                               : static_cast<long long>(trunc_to_i64(operand_state.value_acc.dbl));
    std::snprintf(digits, sizeof digits, "%lld", v);
    if (!append(o, digits, std::strlen(digits))) {
        record(kMacroCodeOverflow, name);
        return false;
    }
    return true;
}

bool expand_into(Output& o, const char* text, std::uint32_t length) {
    if (g.expand_depth >= kMacroExpandDepth) {
        // A variable that names itself, directly or through others, ends here.
        record(kMacroCodeOverflow, "");
        return false;
    }
    DepthScope depth(g.expand_depth);
    TextScan sc(g.expand_depth - 1, text, length);
    bool held = false;
    bool bracket = false;
    for (;;) {
        const std::uint8_t type = held ? sc.token().type : sc.next(bracket);
        held = false;
        bracket = false;
        if (sc.scan_error) {
            record(sc.scan_error, sc.token().text);
            return false;
        }
        if (ends_text(type)) return true;
        if (type == '&') {
            if (!expand_amp(o, sc, held)) return false;
            continue;
        }
        if (type == TT_WORD && sc.token().subtype == ST_ELEMENT) bracket = true;
        if (!append_token(o, sc.token())) {
            record(kMacroCodeOverflow, sc.token().text);
            return false;
        }
    }
}

// ---- compiling and running --------------------------------------------------------------

// Runs a unit once on its own pool (kind 0x84 is used in place). A code block written in
// the macro's text runs on the unit's code and constants: each such block the run left is
// given a copy of the unit of its own. True when that could not be done (the block is
// running), so that the unit's memory must stay for as long as the program runs.
bool run_in_place(std::uint8_t* unit) {
    if (g.run_depth >= kMacroRunDepth) {
        // A macro that runs itself (directly or through other macros) stops here.
        record(kMacroCodeOverflow, "");
        raise_error_kxmac(ERR_MACRO);
    }
    DepthScope depth(g.run_depth);
    {
        BlockScope block{cb_register(unit)};
        if (block.handle < 0) rt_error_text(ERR_NO_MEMORY, "KXMAC");
        cb_eval(block.handle);
        own_kxrpn();
    }
    return !cb_move_out(unit, unit_size(unit));
}

// A unit in the temporary string ws (a compilation's, or a copy), run once in place; the
// string is released unless the run left code blocks in it.
void run_compiled_once(std::uint8_t* unit, std::int32_t ws) {
    WslotScope scope{ws};
    unit[0] = UNIT_MACRO_ONCE;
    if (run_in_place(unit)) {
        wslot_forget(ws);
        scope.handle = kNoWslot;
    }
}

void take_compile_error() { record(rt_compile_error(), rt_compile_error_text()); }

// The reference of a VAR record on top, taken off the stack (the caller frees it).
ValueRecord* take_reference() {
    ValueRecord* r = top_kxrpn();
    if (r->type != VT_VAR || !r->ptr) rt_error_text(ERR_INTERNAL, "KXMAC");
    return rpn_pop();
}

// The text on top for a macro: compiled (failure: error 120), taken off with the
// `entries` - 1 entries under it, and run once in place.
void run_text_once(int entries) {
    ValueRecord* top = top_kxrpn();
    load_kxrpn(top);
    if (operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length < 0) rt_error(ERR_ARG_TYPE, reinterpret_cast<std::uint8_t*>(top));
    std::int32_t ws = kNoWslot;
    std::uint8_t* unit = compile_kxmac(reinterpret_cast<const char*>(operand_state.value_acc.data),
                                       static_cast<std::uint32_t>(operand_state.value_acc.length), &ws);
    if (!unit) raise_error_kxmac(ERR_MACRO);
    for (int i = 0; i < entries; ++i) pop_kxrpn();
    run_compiled_once(unit, ws);
}

// The kept text of a code block that holds & macros, expanded and compiled again.
std::uint8_t* compile_again(const char* text, std::uint32_t length, std::int32_t* wslot) {
    char buf[kMacroRecompileBuffer];
    if (expand_kxmac(text, length, buf, sizeof buf)) raise_error_kxmac(ERR_MACRO);
    keep_text_kxmac();
    std::uint8_t* unit = compile_kxmac(buf, static_cast<std::uint32_t>(std::strlen(buf)), wslot);
    if (!unit) raise_error_kxmac(ERR_MACRO);
    return unit;
}

char type_hook(const std::uint8_t* text, std::int32_t length) { return macro_type_letter(text, length); }

}  // namespace

void macro_install_hooks() {
    cb_set_macro_hooks(has_macro_kxmac, compile_again);
    value_text_set_expr_type_hook(type_hook);
}

// ---- compile --------------------------------------------------------------------------

std::uint8_t* compile_kxmac(const char* text, std::uint32_t length, std::int32_t* handle, bool* folded) {
    const bool keep = g.keep_text;
    g.keep_text = false;
    if (folded) *folded = false;
    if (handle) *handle = kNoWslot;
    record(0, "");
    WslotBlock b = wslot_new(kMacroUnitSize);
    bool ok = rt_compile_text(text, length, b.ptr, kMacroUnitSize, keep) != 0;
    if (ok && rt_bind_unit(b.ptr) != 0) ok = false;
    if (!ok) {
        take_compile_error();
        wslot_free(b.handle);
        return nullptr;
    }
    b.ptr[0] = UNIT_PCODE;
    if (handle) *handle = b.handle;
    return b.ptr;
}

void keep_text_kxmac() { g.keep_text = true; }

// ---- run ------------------------------------------------------------------------------

void run_kxmac(std::uint8_t* unit) {
    if (unit && reinterpret_cast<VWord>(unit) != kNoArg && unit[0] == UNIT_PCODE) {
        // The copy that registering would make, made here, so that it can stay when the
        // run has left code blocks in it.
        const std::uint32_t size = unit_size(unit);
        WslotBlock b = wslot_new(size);
        std::memcpy(b.ptr, unit, size);
        run_compiled_once(b.ptr, b.handle);
        return;
    }
    run_in_place(unit);
}

bool run_checked_kxmac(std::uint8_t* unit) {
    if (!is_code_unit(unit)) rt_error(ERR_NOT_EXECUTABLE);
    UnitHeader h;
    unit_header_read(unit, h);
    const std::uint32_t body = h.body_length;
    const std::uint8_t* b = unit + kUnitHeaderSize;
    // A damaged unit is refused before anything is read from it.
    auto bad = [] { rt_error_text(ERR_INTERNAL, "KXMAC"); };
    if (h.pool_offset > body || h.consts_byte >= body - h.pool_offset) bad();
    const std::uint8_t* pool = b + h.pool_offset;
    const bool bound = pool[h.consts_byte] != 0;
    if (h.nref_count && (h.nref_offset > body || h.nref_count > (body - h.nref_offset) / 4)) bad();
    if (h.nref_count && h.names_offset > body) bad();
    for (std::uint32_t i = 0; i < h.nref_count; ++i) {
        const std::uint32_t off = rd32(b + h.nref_offset + 4 * i);
        if (off >= body - h.pool_offset || body - h.pool_offset - off < 5) bad();
        const std::uint8_t* op = pool + off;
        if (op[0] != OK_NAME && op[0] != OK_MEMVAR) continue;   // arrays, fields by alias
        std::uint8_t ref[5];
        ref[0] = op[0];
        const std::uint32_t payload = rd32(op + 1);
        if (bound) {
            if (payload == 0) continue;   // an & name: expanded when it runs
            wr32(ref + 1, payload);
        } else {
            if (payload >= body - h.names_offset) bad();
            const char* name = reinterpret_cast<const char*>(b + h.names_offset + payload);
            if (!std::memchr(name, 0, body - h.names_offset - payload)) bad();
            if (name[0] == '&') continue;
            wr32(ref + 1, sym_intern(name));
        }
        if (var_find(ref) == 0) return true;
    }
    run_kxmac(unit);
    return false;
}

void eval_kxmac(const char* text, std::uint32_t length, bool* failed) {
    std::int32_t ws = kNoWslot;
    std::uint8_t* unit = compile_kxmac(text, length, &ws);
    if (failed) *failed = unit == nullptr;
    if (!unit) return;
    run_compiled_once(unit, ws);
}

bool is_code_unit(const std::uint8_t* block) {
    return block && reinterpret_cast<VWord>(block) != kNoArg && block[0] >= UNIT_NATIVE && block[0] <= UNIT_MACRO_ONCE;
}

int block_from_text_kxmac(const char* text, std::uint32_t length, int full_error) {
    keep_text_kxmac();
    std::int32_t ws = kNoWslot;
    std::uint8_t* unit = compile_kxmac(text, length, &ws);
    if (!unit) return -1;
    // Registering copies the unit (or compiles its text again), so the compile's string
    // can go; it is released even when the table is full.
    int h;
    {
        WslotScope scope{ws};
        h = cb_register(unit);
    }
    if (h < 0) rt_error(full_error);
    return h;
}

// ---- expansion ------------------------------------------------------------------------

bool expand_kxmac(const char* text, std::uint32_t length, char* buffer, std::uint32_t capacity) {
    record(0, "");
    if (!buffer || capacity == 0) {
        record(kMacroCodeOverflow, "");
        return true;
    }
    buffer[0] = 0;
    Output o{buffer, capacity, 0};
    return !expand_into(o, text, length);
}

bool has_macro_kxmac(const char* text, std::uint32_t length) {
    // A macro begins with "&": a text without one holds none, and most texts (every
    // condition and value a command registers) are answered without scanning them.
    if (length == 0 || !std::memchr(text, '&', length)) return false;
    if (g.expand_depth >= kMacroExpandDepth) return false;
    DepthScope depth(g.expand_depth);
    TextScan sc(g.expand_depth - 1, text, length);
    bool bracket = false;
    for (;;) {
        const std::uint8_t type = sc.next(bracket);
        if (ends_text(type)) return false;
        if (type == '&') return true;
        bracket = type == TT_WORD && sc.token().subtype == ST_ELEMENT;
    }
}

// ---- errors ---------------------------------------------------------------------------

const char* get_error_kxmac(int* code) {
    if (code) *code = g.error;
    return g.text;
}

void raise_error_kxmac(int error) {
    char full[128];
    int n = g.error == kMacroUnbound ? std::snprintf(full, sizeof full, "? Func")
                                     : std::snprintf(full, sizeof full, "ERR %d", g.error);
    if (g.text[0]) std::snprintf(full + n, sizeof full - static_cast<std::size_t>(n), " : %s", g.text);
    full[kMacroOperandMax] = 0;
    rt_error_text(error, full);
}

// ---- the routines of compiled code ----------------------------------------------------

// EXEC_KXMAC: the top is the reference compiled code pushed for the macro, below it the
// macro's text. A name reference loads the variable the text names, or runs the text as
// an expression; an element reference loads the element of the array the text names.
void rtn_EXEC_KXMAC(const VWord*) {
    ValueRecord* r = take_reference();
    std::uint8_t* op = r->ptr;
    if (op[0] == OK_NAME || op[0] == OK_MEMVAR) {
        std::uint8_t ref[5];
        if (!macro_plain_name(ref)) {
            pop_kxrpn();
            // The site's own operand takes the name; the pushed reference is copied, so a
            // later run of the same site (a recursion) cannot change it.
            op[0] = ref[0];
            std::memcpy(op + 1, ref + 1, 4);
            ldv_kxrpn(op);
            own_kxrpn();
        } else {
            run_text_once(1);
        }
    } else if (op[0] == OK_ELEMENT) {
        ValueRecord* top = top_kxrpn();
        load_kxrpn(top);
        if (operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length < 0) rt_error(ERR_ARG_TYPE, reinterpret_cast<std::uint8_t*>(top));
        wr32(op + 1, sym_intern_n(operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length)));
        pop_kxrpn();
        ldv_kxrpn(op);
        own_kxrpn();
    } else {
        // Compiled code pushes nothing else; going on would leave the text behind.
        rpn_free(r);
        rt_error_text(ERR_INTERNAL, "EXEC_KXMAC");
    }
    rpn_free(r);
}

// STNAM_KXMAC: the top is the text of a macro that names an assignment target, below it
// the name reference of the site. A plain name goes into that reference; any other text is
// run as an expression that must give a variable reference. The site of a field behind an
// alias (kind 11) stays a field reference: the name becomes its field name.
void rtn_STNAM_KXMAC(const VWord*) {
    ValueRecord* top = top_kxrpn();
    load_kxrpn(top);
    if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_ARG_TYPE, reinterpret_cast<std::uint8_t*>(top));
    auto site = [](const ValueRecord* r) {
        const std::uint8_t* op = r->type == VT_VAR ? r->ptr : nullptr;
        if (!op || (op[0] != OK_NAME && op[0] != OK_MEMVAR && op[0] != OK_ALIASED)) rt_error(ERR_PARAM_TYPE);
        return r->ptr;
    };
    std::uint8_t ref[5];
    if (!macro_plain_name(ref)) {
        pop_kxrpn();
        std::uint8_t* op = site(top_kxrpn());
        if (op[0] != OK_ALIASED || ref[0] != OK_NAME) op[0] = ref[0];
        std::memcpy(op + 1, ref + 1, 4);
        own_kxrpn();
        return;
    }
    // The expression's text, then the site's reference under it.
    site(rpn_at(1));
    run_text_once(2);
    if (top_kxrpn()->type != VT_VAR) rt_error(ERR_PARAM_TYPE);
}

// ---- TYPE -----------------------------------------------------------------------------

char macro_type_letter(const std::uint8_t* text, std::int32_t length) {
    std::int32_t ws = kNoWslot;
    std::uint8_t* unit =
        compile_kxmac(reinterpret_cast<const char*>(text), length > 0 ? static_cast<std::uint32_t>(length) : 0, &ws);
    if (!unit) return 0;
    WslotScope scope{ws};
    // A text that names a variable that does not exist is of no type; running it would
    // stop the program with error 7.
    if (run_checked_kxmac(unit)) return 'U';
    const char letter = value_type_letter(reinterpret_cast<const std::uint8_t*>(top_kxrpn()));
    pop_kxrpn();
    return letter;
}

void macro_reset() { g = MacroState{}; }

}  // namespace vok
