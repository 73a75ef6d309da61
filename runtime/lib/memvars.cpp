// Memory variables named by text (see memvars.h).
#include "runtime/lib/memvars.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/closing.h"
#include "runtime/core/fase.h"
#include "runtime/core/link_table.h"
#include "runtime/core/name_text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/text_match.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/numbers.h"

namespace vok {

namespace {

// Calls a declaration command (PRIVATE or PUBLIC) for one name, without an initialiser.
void declare(Routine cmd, const std::uint8_t* ref) {
    // The reference is passed as a machine word, so the buffer behind it has to stay alive for the
    // whole call.
    call_routine(cmd, {VWord{2}, reinterpret_cast<VWord>(ref), kNoArg});
}

// Runs `each` over the names of PRIVATE(), PUBLIC() and RELEASE(): a text, or an array
// whose elements are texts. A name longer than kNameTextMax is error 4 with the argument.
template <typename F>
void for_each_name(const std::uint8_t* op, F each) {
    // A nonzero result means the operand is neither a text nor an array. Otherwise its value is
    // now in value_acc, whose kind picks the branch below.
    if (operand_eval(op, KM_TEXT_OR_ARRAY)) rt_error(ERR_PARAM_TYPE, op);
    // The length is tested before the cast, since a negative one would turn into a huge size. The
    // reference is built in a local buffer, so it is valid only while `each` runs.
    auto one = [&](const std::uint8_t* p, std::int32_t n) {
        if (n < 0 || n > kNameTextMax) rt_error(ERR_PARAM_TYPE, op);
        std::uint8_t ref[kParsedRefSize];
        name_ref(ref, p, static_cast<std::size_t>(n));
        each(ref);
    };
    if (operand_state.value_acc.kind == OK_TEXTZ) {
        // The name is copied out first because value_acc is shared, and the command run by `each`
        // may load something else into it.
        std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        one(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()));
        return;
    }
    // An empty array calls nothing. Elements are handled one at a time, so for {"A", 5} the name A
    // has already been processed when the second element raises the error.
    const std::uint32_t len = arr_locate(op).length;
    for (std::uint32_t i = 0; i < len; ++i) {
        arr_load(op, i);
        if (operand_state.value_acc.kind != OK_TEXTZ) rt_error(ERR_PARAM_TYPE, op);
        std::string name(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
        one(reinterpret_cast<const std::uint8_t*>(name.data()), static_cast<std::int32_t>(name.size()));
    }
}

bool is_decorated(const char* name) { return name[0] == '@' || name[0] == '#'; }

// Adapts parse_name_text to the hook's signature. parse_name_text is not told how large the output
// is, so a buffer below kParsedRefSize is refused here, as is a negative length.
bool parse_hook(const std::uint8_t* text, std::int32_t len, std::uint8_t* ref_out, int room) {
    if (room < kParsedRefSize || len < 0) return false;
    return parse_name_text(text, static_cast<std::size_t>(len), ref_out);
}

}  // namespace

void memvars_install_hooks() { value_text_set_name_parser(parse_hook); }

bool parse_var_name(std::uint8_t* ref_out) {
    // Expansion must come before the load, so that value_acc receives the text with its macros
    // already replaced.
    expand_text_macros();
    load_kxrpn(top_kxrpn());
    if (operand_state.value_acc.kind != OK_TEXTZ || operand_state.value_acc.length < 0) return false;
    const std::string text(reinterpret_cast<const char*>(operand_state.value_acc.data), static_cast<std::size_t>(operand_state.value_acc.length));
    return parse_name_text(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), ref_out);
}

// Works in two passes: the walk collects names, then each is released through a fresh reference.
// Only 'E' inverts the match; every other mode releases what matches, so 'A' depends on its caller
// passing "*". With skeleton "A*" and variables ABC and BOX, 'L' releases ABC and 'E' releases
// BOX.
void release_matching(char mode, const char* skeleton) {
    std::string sk = skeleton;
    // Only the skeleton is upper-cased; variable names are compared as they are stored.
    upcase_text(sk.data());
    std::vector<std::string> chosen;
    VarWalkItem item;
    vars_rewind();
    while (vars_next(item)) {
        // Variables made by other procedure levels are skipped, even when their names match.
        if (item.level != levels.fase_depth || is_decorated(item.name)) continue;
        const bool match = wildcard_match_text(sk.c_str(), item.name);
        if (mode == 'E' ? !match : match) chosen.emplace_back(item.name);
    }
    // Released after the walk, so that releasing cannot disturb it.
    for (const std::string& name : chosen) {
        std::uint8_t ref[kParsedRefSize];
        name_ref(ref, reinterpret_cast<const std::uint8_t*>(name.data()), name.size());
        var_release(ref);
    }
}

// ---- built-ins ----

void rtn_uPRIVATE(const VWord* args) {
    for_each_name(arg_op(args[0]), [](const std::uint8_t* ref) { declare(rtn_CMD_PRIVATE, ref); });
    // The result is .F. even when every name was declared, so it tells the caller nothing about
    // success.
    pshfalse_kxrpn();
}

void rtn_uPUBLIC(const VWord* args) {
    for_each_name(arg_op(args[0]), [](const std::uint8_t* ref) { declare(rtn_CMD_PUBLIC, ref); });
    pshfalse_kxrpn();
}

void rtn_uRELEASE(const VWord* args) {
    for_each_name(arg_op(args[0]), [](const std::uint8_t* ref) { var_release(ref); });
    pshfalse_kxrpn();
}

// args[0] is the value and args[1] the text that names the target. The name is parsed on the value
// stack, then target and value are pushed for the assignment.
void rtn_uSTORE(const VWord* args) {
    pshop_kxrpn(arg_op(args[1]));
    std::uint8_t ref[kParsedRefSize];
    const bool parsed = parse_var_name(ref);
    // parse_var_name leaves the text on the stack, so it is popped here, before the test, to keep
    // the stack balanced on both paths.
    pop_kxrpn();
    // An aliased name is turned down like one that does not parse: the result is .F. and nothing
    // is assigned.
    if (!parsed || ref[0] == OK_ALIASED) {
        pshfalse_kxrpn();
        return;
    }
    ldv_kxrpn(ref);
    ldop_kxrpn(arg_op(args[0]));
    assgnr_kxrpn();
    pshl_kxrpn(1);
}

// RELEASE list | RELEASE ALL [LIKE | EXCEPT skeleton]: ArgDesc, mode, skeleton, names.
void rtn_CMD_RELEASE(const VWord* args) {
    const TextArg mode = lib_arg_text(args, 1);
    if (mode.length <= 0) {
        // An empty mode means the list form. Names start at argument 3, after the mode and the
        // skeleton, and an operand that yields no reference is skipped.
        const unsigned n = lib_argc(args);
        for (unsigned i = 3; i <= n; ++i)
            if (const std::uint8_t* ref = arg_ref_of(arg_op(args[i]))) var_release(ref);
        return;
    }
    const char m = static_cast<char>(cp_upper(mode.data[0]));
    if (m == 'A') {
        release_matching('A', "*");
        return;
    }
    const TextArg sk = lib_arg_text(args, 2);
    const std::string skeleton(reinterpret_cast<const char*>(sk.data), static_cast<std::size_t>(sk.length > 0 ? sk.length : 0));
    // Any letter other than A or E is handled as LIKE.
    release_matching(m == 'E' ? 'E' : 'L', skeleton.c_str());
}

// CLEAR ALL (flag 0) closes every table first; CLEAR MEMORY (flag 1) leaves them open.
void rtn_CMD_CLEMEM(const VWord* args) {
    if (arg_imm(args[0]) == 0) close_all_tables();
    vars_clear();
}

// SET VOID ON: new variables start as .F.; OFF: as NIL.
void rtn_CMD_STVOI(const VWord* args) {
    if (arg_imm(args[0]) != 0) newvar_set(OK_LOGICAL, 1, 0);
    else newvar_set(OK_NIL, 0, 0);
}

}  // namespace vok
