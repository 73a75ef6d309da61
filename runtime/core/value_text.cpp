// Display texts, number texts, type letters and text macros (see value_text.h).
#include "runtime/core/value_text.h"

#include <cmath>
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/core/date_text.h"
#include "runtime/core/numtext.h"
#include "runtime/core/set_state.h"

namespace vok {

namespace {

// The shared text buffer, the decimals override and the hooks of the layers above.
struct ValueTextLocal {
    char text[kValueTextMax]{};
    int decimals_override = -1;
    PictureDefaultHook picture_hook = nullptr;
    MemoFieldHook memo_hook = nullptr;
    NameParseHook name_parser = nullptr;
    ExprTypeHook expr_type_hook = nullptr;
};
ValueTextLocal g;

char letter_of_kind(std::uint8_t kind) {
    if (kind == OK_NAMETEXT) return 'A';  // in a cell: an array
    return type_letter(value_type_of_kind(kind));
}

bool is_ref_kind(std::uint8_t k) { return k >= OK_ALIASED && k <= OK_BYREF; }

// The letter of the variable or field a reference names.
char letter_of_ref(const std::uint8_t* ref) {
    int found = var_find(ref);
    if (found == 0) return 'U';
    if (found == 2) {
        if (g.memo_hook && g.memo_hook(ref)) return 'M';
        return letter_of_kind(operand_state.value_acc.kind);
    }
    return operand_state.value_acc.cell ? letter_of_kind(operand_state.value_acc.cell->kind) : 'U';
}

// Letters and "_" begin a name; digits may follow.
bool name_start(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool name_char(std::uint8_t c) { return name_start(c) || (c >= '0' && c <= '9'); }

// The plain forms of a name text: blanks dropped, at most 200 characters, upper-cased;
// NAME gives kind 12, M->NAME and M.NAME kind 13. `first_digit` allows a digit as first
// character (the name parser's rule; the macro reader wants a letter or "_"). Writes the
// upper-cased name (NUL-ended) to name_out and returns the kind, or 0 when it is no such
// name.
int plain_name(const std::uint8_t* p, std::int32_t n, bool first_digit, char* name_out) {
    char buf[kNameTextMax + 1];
    int k = 0;
    for (std::int32_t i = 0; i < n && k < kNameTextMax; ++i)
        if (p[i] != ' ') buf[k++] = static_cast<char>(p[i]);
    buf[k] = 0;
    upcase_text(buf);
    if (k == 0) return 0;
    std::uint8_t c0 = static_cast<std::uint8_t>(buf[0]);
    if (!(name_start(c0) || (first_digit && c0 >= '0' && c0 <= '9'))) return 0;
    int kind = OK_NAME;
    int start = 0;
    if (buf[0] == 'M' && (buf[1] == '.' || (buf[1] == '-' && buf[2] == '>'))) {
        kind = OK_MEMVAR;
        start = buf[1] == '.' ? 2 : 3;
        if (!buf[start]) return 0;
    }
    int len = 0;
    for (int i = start; buf[i]; ++i) {
        if (!name_char(static_cast<std::uint8_t>(buf[i]))) return 0;
        if (len < kMacroNameMax) name_out[len++] = buf[i];
    }
    name_out[len] = 0;
    return len ? kind : 0;
}

// A reference operand of `kind` to the name (interned when `intern`; an unknown name
// without interning gives kNoSym). Returns false when the name is unknown.
bool make_ref(int kind, const char* name, bool intern, std::uint8_t* ref) {
    SymHandle h = intern ? sym_intern(name) : sym_find_text(name);
    ref[0] = static_cast<std::uint8_t>(kind);
    wr32(ref + 1, h);
    return h != kNoSym;
}

// The letter of a name text (VTYPE, the name step of TYPE): 1 and the letter, or 0 when
// the text is no name.
bool name_text_letter(const std::uint8_t* p, std::int32_t n, char* letter) {
    std::uint8_t ref[64];
    if (g.name_parser) {
        if (!g.name_parser(p, n, ref, sizeof ref)) return false;
        *letter = letter_of_ref(ref);
        return true;
    }
    char name[kMacroNameMax + 1];
    int kind = plain_name(p, n, true, name);
    if (!kind) return false;
    // The name is interned as the name parser does: a field can be named before any
    // variable of that name exists.
    make_ref(kind, name, true, ref);
    *letter = letter_of_ref(ref);
    return true;
}

void push_letter(char c) { pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(&c), 1); }

}  // namespace

// ======================= type letters =======================

char value_type_letter(const std::uint8_t* op) {
    std::uint8_t k = op[0];
    if (k == OK_NIL || k == OK_NULL) return 'U';
    if (is_ref_kind(k)) return letter_of_ref(op);
    if (k == OK_VALUE) {
        const auto* r = reinterpret_cast<const ValueRecord*>(op);
        if (r->type == VT_VAR) return r->ptr ? letter_of_ref(r->ptr) : 'U';
        return type_letter(r->type);
    }
    return letter_of_kind(k);
}

void rtn_uTYPE(const VWord* args) { push_letter(value_type_letter(arg_op(args[0]))); }

void rtn_VTYPE(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    char letter = 'U';
    if (!name_text_letter(t.data, t.length, &letter)) letter = 'U';
    push_letter(letter);
}

void rtn_uTYPE_(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    char letter = 'U';
    if (name_text_letter(t.data, t.length, &letter)) return push_letter(letter);
    letter = g.expr_type_hook ? g.expr_type_hook(t.data, t.length) : 0;
    if (letter) return push_letter(letter);
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>("UE"), 2);
}

void rtn_ASC(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    pshnum_kxrpn(t.length > 0 ? t.data[0] : 0);
}

// ======================= number texts =======================

char* shared_text_buffer() { return g.text; }

int decimals_count() {
    int d = g.decimals_override >= 0 ? g.decimals_override : set_state.b[SET_DECIMALS];
    return d > kDisplayMaxDecimals ? kDisplayMaxDecimals : d;
}

void decimals_set_override(int n) { g.decimals_override = n; }

int u16_to_text(long long value, char* buffer) { return int64_to_text(value, buffer); }

int int_to_text(long long value) {
    int n = int64_to_text(value, g.text);
    g.text[n] = '.';
    g.text[n + 1] = 0;
    return n;
}

int double_text(double v, int decimals, char point, char* out, std::int32_t* len) {
    if (decimals < 0) decimals = 0;
    if (decimals > kDisplayMaxDecimals) decimals = kDisplayMaxDecimals;
    FixedDigits f;
    fixed_digits(v, decimals, f);
    int n, dp;
    if (!f.finite) {
        // An infinity or NaN has no digits: a run of stars as wide as the default width.
        std::memset(out, '*', 10);
        n = dp = 10;
        if (decimals) {
            out[n++] = point;
            std::memset(out + n, '*', decimals);
            n += decimals;
        }
    } else {
        n = fixed_to_text(f, point, out);
        dp = (f.negative ? 1 : 0) + (f.int_len > 0 ? f.int_len : 1);
    }
    out[n] = 0;
    if (len) *len = n;
    return dp;
}

int double_to_text(std::int32_t* len) {
    return double_text(operand_state.value_acc.dbl, decimals_count(), set_state.set_point, g.text, len);
}

int number_to_text(bool right_align, std::int32_t* len) {
    char tmp[kValueTextMax];
    std::int32_t n = 0;
    int dp;
    int dec = decimals_count();
    if (operand_state.value_acc.kind == OK_DOUBLE) {
        dp = double_text(operand_state.value_acc.dbl, dec, set_state.set_point, tmp, &n);
    } else {
        long long v = operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.u16;
        n = dp = u16_to_text(v, tmp);
        if (dec > 0) {
            tmp[n++] = set_state.set_point;
            std::memset(tmp + n, '0', dec);
            n += dec;
        }
    }
    int pad = right_align && dp < 10 ? 10 - dp : 0;
    std::memset(g.text, ' ', pad);
    std::memcpy(g.text + pad, tmp, n);
    n += pad;
    g.text[n] = 0;
    if (len) *len = n;
    return dp + pad;
}

// ======================= display texts =======================

const char* value_to_text(const std::uint8_t* op, std::int32_t* len, int mode) {
    if (operand_is_null(op)) {
        *len = 6;
        return ".NULL.";
    }
    if (operand_eval(op, KM_ANY_VALUE) != 0) {
        *len = 0;
        return "";
    }
    std::uint8_t kind = operand_state.value_acc.kind;
    if (kind == OK_TEXTZ && mode == kTextNonChar) {
        *len = 0;
        return "";
    }
    // Numbers, texts, logicals, dates and date-times may have a default picture.
    bool pictured = kind <= OK_DATE || kind == OK_DATETIME;
    if (pictured && g.picture_hook) {
        const char* t = nullptr;
        if (g.picture_hook(&t, len)) return t;
    }
    switch (kind) {
        case OK_INT8: case OK_INT16: case OK_DOUBLE:
            number_to_text(true, len);
            return g.text;
        case OK_TEXTZ:
            *len = operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0;
            return reinterpret_cast<const char*>(operand_state.value_acc.data);
        case OK_LOGICAL:
            *len = 3;
            return operand_state.value_acc.data[0] ? ".T." : ".F.";
        case OK_DATE: {
            char d8[8];
            std::memcpy(d8, operand_state.value_acc.data, 8);
            *len = static_cast<std::int32_t>(date_to_text(d8, g.text));
            return g.text;
        }
        case OK_DATETIME: {
            DateTimeValue t{rd32(operand_state.value_acc.data), rd32(operand_state.value_acc.data + 4)};
            *len = static_cast<std::int32_t>(datetime_to_text(t, g.text));
            return g.text;
        }
        case OK_PROCREF: *len = 5; return "<PTR>";
        case OK_NIL: *len = 5; return "<NIL>";
        case OK_BINARY: *len = 5; return "<BIN>";
        default: *len = 5; return "<ARR>";
    }
}

void value_text_set_picture_hook(PictureDefaultHook h) { g.picture_hook = h; }
void value_text_set_memo_hook(MemoFieldHook h) { g.memo_hook = h; }
void value_text_set_name_parser(NameParseHook h) { g.name_parser = h; }
void value_text_set_expr_type_hook(ExprTypeHook h) { g.expr_type_hook = h; }

// ======================= text macros =======================

namespace {

// The text of the variable or field named `name` when it holds a text; false otherwise.
bool macro_value(const char* name, std::string& out) {
    // Interned like any name the program reads: a field has no symbol until one is made.
    std::uint8_t ref[5];
    make_ref(OK_NAME, name, true, ref);
    int found = var_find(ref);
    if (found == 1) {
        VarCell* c = operand_state.value_acc.cell;
        if (!c || c->kind != OK_TEXTZ || c->length < 0) return false;
        cell_load();
    } else if (found != 2 || operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length < 0) {
        return false;
    }
    out.assign(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
    return true;
}

}  // namespace

void expand_text_macros() {
    ValueRecord* top = top_kxrpn();
    load_kxrpn(top);
    if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_PARAM_TYPE);
    const char* p = reinterpret_cast<const char*>(operand_state.value_acc.data);
    std::size_t n = operand_state.value_acc.length > 0 ? static_cast<std::size_t>(operand_state.value_acc.length) : 0;
    if (!std::memchr(p, '&', n)) return;  // nothing to expand: the slot stays as it is
    std::string text(p, n), value;
    int rounds = 0;
    std::size_t i = 0;
    while ((i = text.find('&', i)) != std::string::npos) {
        std::size_t s = i + 1;
        if (s >= text.size() || !name_start(static_cast<std::uint8_t>(text[s]))) {
            ++i;
            continue;
        }
        std::size_t e = s;
        while (e < text.size() && name_char(static_cast<std::uint8_t>(text[e]))) ++e;
        char name[kMacroNameMax + 1];
        std::size_t nl = e - s < static_cast<std::size_t>(kMacroNameMax) ? e - s : kMacroNameMax;
        std::memcpy(name, text.data() + s, nl);
        name[nl] = 0;
        upcase_text(name);
        if (!macro_value(name, value)) {
            ++i;
            continue;
        }
        if (e < text.size() && text[e] == '.') ++e;  // the point ends the name and goes with it
        if (++rounds > kMacroMaxRounds || text.size() - (e - i) + value.size() > static_cast<std::size_t>(kMacroMaxText))
            rt_error_text(ERR_MACRO, name);
        text.replace(i, e - i, value);
        // The scan goes on at the replaced "&", so that the inserted text is expanded too.
    }
    pop_kxrpn();
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
}

// Also reached under the name EXPNDSTRMC_KXRPN (the routine name table maps both here).
void rtn_KLR_EXPNDSTRMC(const VWord*) { expand_text_macros(); }

bool macro_plain_name(std::uint8_t* ref_out) {
    expand_text_macros();
    ValueRecord* top = top_kxrpn();
    load_kxrpn(top);
    if (operand_state.value_acc.kind != OK_TEXTZ) return true;
    char name[kMacroNameMax + 1];
    int kind = plain_name(operand_state.value_acc.data, operand_state.value_acc.length, false, name);
    if (!kind) return true;
    make_ref(kind, name, true, ref_out);
    return false;
}

}  // namespace vok
