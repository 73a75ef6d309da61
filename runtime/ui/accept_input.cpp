// ACCEPT and INPUT: one line read from the user into a variable with the field editor,
// like a one-field READ without a GET list.
//
// ACCEPT edits the variable itself, of any editable type. INPUT edits a temporary text,
// then compiles and runs it as an expression and assigns the result.
//
// A number or logical accepted without a picture is edited under a default picture ("Y",
// or "9,999,999,999" with SET DECIMALS places); the picture is held here, so a program's
// own variables are never touched.
#include <cstring>
#include <string>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/varstore.h"
#include "runtime/output/colors.h"
#include "runtime/ui/edit_keys.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/get_read.h"

namespace vok {

namespace {

constexpr const char kInputName[] = "INPUT\x01";
constexpr int kFreshLength = 254;

void assign_text(const std::uint8_t* ref, const std::string& text) {
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::int32_t>(text.size()));
    assign_top_to(ref);
}

// Edits the variable a reference names; input_form ignores Esc. Returns true when Enter
// ended the edit.
bool accept_line(const std::string& prompt, const std::uint8_t* ref, std::string picture,
                 const std::uint8_t* colour, bool input_form) {
    const FieldEditor saved_editor = edit_state_save();
    std::uint8_t attrs[4] = {kColorFromSet, kColorFromSet, kColorFromSet, kColorFromSet};
    color_parse_operand(colour, attrs);
    if (!prompt.empty()) {
        con_set_attr(attrs[0]);
        con_write(prompt.data(), prompt.size());
        if (con_col() < con_last_col()) con_set_pos(con_row(), con_col() + 1);
    }
    const int row = con_row(), col = con_col();
    // The variable: never a field; a fresh or empty text becomes 254 blanks.
    const int found = var_find(ref);
    if (found == 2) rt_error(ERR_PARAM_TYPE, ref);
    bool fresh = false;
    if (found == 0) {
        fresh = true;
    } else {
        operand_eval(ref, KM_ANY_VALUE);
        if (operand_state.value_acc.kind == OK_TEXTZ && operand_state.value_acc.length == 0) fresh = true;
    }
    if (fresh) assign_text(ref, std::string(kFreshLength, ' '));
    operand_eval(ref, KM_ANY_VALUE);
    const std::uint8_t kind = operand_state.value_acc.kind;
    if (picture.empty()) {
        if (kind == OK_LOGICAL) {
            picture = "Y";
        } else if (kind == OK_INT8 || kind == OK_INT16 || kind == OK_DOUBLE) {
            picture = "9,999,999,999";
            const int dec = set_state.b[SET_DECIMALS];
            if (dec > 0) picture += "." + std::string(static_cast<std::size_t>(dec), '9');
        }
    }
    const std::uint8_t field_attr = set_state.on(SET_INTENSITY) ? attrs[1] : attrs[0];
    con_set_attr(field_attr);
    GetShown shown = get_show_value(ref, picture, row, col, 1);
    const std::uint8_t saved_cursor = set_state.b[SET_CURSOR];
    set_state.b[SET_CURSOR] = 1;
    con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);

    bool entered = false;
    for (;;) {
        editors.edit_current_key = EditKey{};
        int index = 0;
        if (edit_read_key(index)) {
            edit_run_key_proc(index);
            continue;
        }
        const EditKey k = editors.edit_current_key;
        if (k.ascii == 13) {
            EditValue v;
            const int r = edit_exit_convert(shown.type, shown.length, v);
            if (r == 2) {
                con_set_attr(field_attr);
                shown = get_show_value(ref, picture, row, col, 1);
                continue;
            }
            if (r == 1 || fresh) {
                if (shown.type == kEditText) {
                    if (r == 0) v.text = field_editor.text;
                    v.text = over_old_text(ref, v.text);
                }
                push_value(shown.type, v);
                assign_top_to(ref);
            }
            entered = true;
            break;
        }
        if (k.ascii == 27) {
            if (input_form) continue;
            break;
        }
        if (k.ascii < 32) {
            if (k.scan == 22) {
                con_set_attr(field_attr);
                shown = get_show_value(ref, picture, row, col, 1);
                continue;
            }
            const EditOp op = edit_control_key(k.scan);
            if (op != kOpNone) edit_operation(op);
            continue;
        }
        if (!shown.editable) continue;
        const int c = edit_char_allowed(k.ascii);
        if (c >= 0 && edit_key(c) && !set_state.on(SET_CONFIRM)) edit_push_enter();
    }
    con_set_attr(attrs[0]);
    get_show_value(ref, picture, row, col, 2);
    set_state.b[SET_CURSOR] = saved_cursor;
    if (saved_cursor) con_cursor_shape(set_state.set_cursor_shape[1], set_state.set_cursor_shape[0]);
    else con_cursor_shape(1, 0);
    edit_state_restore(saved_editor);
    return entered;
}

const std::uint8_t* target_ref(const std::uint8_t* var) {
    const std::uint8_t* ref = var ? arg_ref_of(var) : nullptr;
    if (!ref) rt_error(ERR_PARAM_TYPE, var);
    return ref;
}

void accept_command(const VWord* args) {
    accept_line(text_of_operand(arg_op(args[0])), target_ref(arg_op(args[1])), text_of_operand(arg_op(args[2])),
                arg_op(args[3]), false);
}

}  // namespace

// ACCEPT [prompt] TO var [PICTURE p] [COLOR c]: prompt, variable, picture, colour.
void rtn_CMD_ACCE(const VWord* args) { accept_command(args); }

// The compatibility form: first the start of the next row.
void rtn_CMD_ACCE_(const VWord* args) {
    con_newline();
    accept_command(args);
}

// INPUT [prompt] TO var: the typed text is run as an expression.
void rtn_CMD_INPUT(const VWord* args) {
    const std::string prompt = text_of_operand(arg_op(args[0]));
    const std::uint8_t* var = arg_op(args[1]);
    const std::uint8_t* target = target_ref(var);
    con_newline();
    std::uint8_t ref[5];
    const SymHandle h = sym_intern(kInputName);
    if (!sym_slot(h)) slot_new(h, 1);
    ref[0] = OK_NAME;
    wr32(ref + 1, h);
    assign_text(ref, std::string(kFreshLength, ' '));
    accept_line(prompt, ref, "", nullptr, true);
    operand_eval(ref, KM_ANY_VALUE);
    std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
    var_release(ref);
    const std::size_t a = text.find_first_not_of(' ');
    if (a == std::string::npos) return;
    text = text.substr(a, text.find_last_not_of(' ') - a + 1);
    bool failed = false;
    eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
    if (failed) {
        int code = 0;
        get_error_kxmac(&code);
        if (code == 20000) rt_error(ERR_EXPR_EXECUTION, var);
        return;
    }
    assign_top_to(target);
}

}  // namespace vok
