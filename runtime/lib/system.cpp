// System built-ins (see system.h).
#include "runtime/lib/system.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/clock.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/code_check.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/fase.h"
#include "runtime/core/file_names.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/macro.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/startup.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/numbers.h"

namespace vok {

namespace {

// ERRORLEVEL keeps 16 bits; the start-up's code (the exit status) keeps the low 8.
struct SystemLocal {
    // Compared by its low byte with run_state.errorlevel_code to tell whether this 16-bit value is
    // still the one in force.
    std::uint16_t errorlevel = 0;
};
SystemLocal g;


// ---- reading and writing arguments ----

std::string text_of(const std::uint8_t* op) {
    // The result is a copy of the argument's bytes, embedded NULs included. A zero or negative
    // length gives an empty string, since a negative one would turn into a huge size in the cast
    // below.
    TextArg t = arg_text(op);
    if (t.length <= 0) return std::string();
    return std::string(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length));
}

void store_number(const std::uint8_t* op, double v) {
    pshnum_kxrpn(v);
    assign_top_to(op);
}

void store_text(const std::uint8_t* op, const char* text) {
    pshz_kxrpn(text ? text : "");
    assign_top_to(op);
}

// Pushes a copy of an argument's value: constants and value records are copied, a
// variable reference is loaded (an array stays a reference to itself, as assignment of
// an array expects).
void push_copy(const VWord* args, unsigned n) {
    // The immediate bit in the descriptor has to be tested first: an immediate word holds the
    // number itself and must not be followed as an operand address.
    if (argdesc_is_immediate(args[0], n)) {
        pshnum_kxrpn(static_cast<double>(arg_imm(args[n])));
        return;
    }
    const std::uint8_t* op = arg_op(args[n]);
    if (!op || args[n] == kNoArg) rt_error(ERR_PARAM_TYPE);
    if (const std::uint8_t* ref = arg_ref_of(op)) {
        // The reference goes on the stack first. An array is left that way, while for other
        // variables load_value then works on that same stack entry, so the caller finds a value
        // and not a link to the variable.
        ldv_kxrpn(ref);
        if (var_find(ref) == 1 && operand_state.value_acc.cell->kind == OK_NAMETEXT) return;
        load_value(top_kxrpn(), 0);
        return;
    }
    // Operands that are not value records are constants and can be pushed as they stand.
    if (op[0] != OK_VALUE) {
        pshop_kxrpn(op);
        return;
    }
    // A value record is first decoded into value_acc and then pushed again by its kind. A kind
    // without a case here raises a type error that names the operand.
    load_kxrpn(const_cast<ValueRecord*>(reinterpret_cast<const ValueRecord*>(op)));
    const ValueAcc& a = operand_state.value_acc;
    switch (a.kind) {
    case OK_INT8: ldi_kxrpn(a.u8); break;
    case OK_INT16: ldi_kxrpn(a.u16); break;
    case OK_DOUBLE: pshf_kxrpn(a.dbl); break;
    case OK_TEXTZ: pshc_kxrpn(a.data, a.length); break;
    case OK_LOGICAL: pshl_kxrpn(a.data[0]); break;
    case OK_DATE: pshd_kxrpn(a.data); break;
    case OK_PROCREF: pshp_kxrpn(a.data); break;
    case OK_NIL: pshn_kxrpn(); break;
    case OK_NULL: pshnull_kxrpn(); break;
    case OK_CODEBLOCK: pshcb_kxrpn(rd32(a.data)); break;
    case OK_DATETIME: psht_kxrpn(a.data); break;
    case OK_BINARY: pshbin_kxrpn(a.data, a.length); break;
    default: rt_error(ERR_PARAM_TYPE, op);
    }
}

// Only for routines whose word 0 is an argument descriptor, because the count is read from it.
void exactly(const VWord* args, unsigned n) {
    if (lib_argc(args) != n) rt_error(ERR_PARAM_COUNT);
}

// ---- SET VOKLIB ----

// True when the name has an extension: a '.' after its last '/', ':' or '\'.
bool has_extension(const std::string& name) {
    // Only the part after the last separator counts. In "lib.d/util" the search starts at "util"
    // and finds no dot, so SET VOKLIB adds ".vok"; "lib/util.x" keeps its own extension.
    std::size_t start = name.find_last_of("/:\\");
    start = start == std::string::npos ? 0 : start + 1;
    return name.find('.', start) != std::string::npos;
}

// The loader's failure statuses as the errors SET VOKLIB raises.
[[noreturn]] void library_failure(int code, const std::string& path, const char* text) {
    // No case has a break: the function relies on the error routines not returning. Statuses
    // without a case of their own become an internal error.
    switch (code) {
    case MOD_READ_ERROR: rt_error_text(ERR_MODULE_READ, path.c_str());
    case MOD_INVALID: rt_error_text(ERR_MODULE_CORRUPT, path.c_str());
    case MOD_NO_MEMORY: rt_error(ERR_NO_MEMORY);
    case MOD_TABLE_FULL: rt_error(ERR_MODULE_ROUTINES);
    case MOD_REDEFINED: rt_error_text(ERR_PROC_REDEFINED, text ? text : "");
    case MOD_BAD_VERSION: rt_error(ERR_MODULE_OBSOLETE);
    case MOD_NOT_VSP: rt_error(ERR_MODULE_NOT_VSP);
    case MOD_VSP: rt_error(ERR_MODULE_VSP);
    default: rt_error(ERR_INTERNAL);
    }
}

}  // namespace

// ======================= RUN =======================

std::string run_interpreter() {
    const char* comspec = std::getenv("COMSPEC");
    return comspec && *comspec ? std::string(comspec) : std::string(kRunDefaultShell);
}

RunOutcome run_command(const std::string& text, int limit_ms) {
    // A NUL cannot be handed on; cutting the command there could change what it does.
    if (text.find('\0') != std::string::npos) return RunOutcome::NotStarted;
    // The string has to live until proc_run returns, because argv points into its buffer.
    const std::string shell = run_interpreter();
    // The whole text is one argument after "-c", so quotes, pipes and spaces in it are interpreted
    // by the shell alone. The null pointer ends the list.
    const char* argv[] = {shell.c_str(), "-c", text.c_str(), nullptr};
    // The terminal is in its normal mode, on the primary screen, while the child has it;
    // what the runtime buffered is out before the child writes.
    ChildHooks around;
    around.before = [] {
        // The terminal is suspended before the flush, so whatever that step leaves in a C stream
        // goes out as well. fflush with a null pointer flushes every open output stream.
        con_suspend();
        std::fflush(nullptr);
    };
    around.after = [] { con_resume(); };
    return proc_run(argv, limit_ms, around);
}

// Here word 0 is the operand itself, not a descriptor, as in GETE, ISFUNC and SET VOKLIB. Routines
// that call lib_argc have the descriptor in word 0 and their first argument in word 1. The outcome
// of the command is dropped.
void rtn_CMD_RUN(const VWord* args) { run_command(text_of(arg_op(args[0])), kRunTimeLimitMs); }

// ======================= QUIT, ERRORLEVEL, STORE =======================

void rtn_CMD_QUIT(const VWord*) {
    // The hook has to come first, while the closing sequence has not yet run; app_exit ends the
    // program and so comes last.
    quit_hook();
    quit_shutdown();
    app_exit(false, 0);
}

std::uint16_t errorlevel_value() {
    // Someone else may have set the exit code since; then it is the one in force.
    return (g.errorlevel & 0xFF) == run_state.errorlevel_code ? g.errorlevel : run_state.errorlevel_code;
}

void rtn_ERRORLEVEL(const VWord* args) {
    // Read before the update, since the call answers the code that was in force when it was made.
    const std::uint16_t old = errorlevel_value();
    if (lib_argc(args) >= 1) {
        const std::int64_t n = lib_arg_int(args, 1, kArgAbsent);
        // When lib_arg_int hands back the kArgAbsent default, the call is a plain query and
        // changes nothing.
        if (n != kArgAbsent) {
            // The number is cut to 16 bits: 65537 is kept as 1, and -1 as 65535 with an exit
            // status of 255. Both copies are written together, so that errorlevel_value finds
            // their low bytes equal and trusts the wide one.
            g.errorlevel = static_cast<std::uint16_t>(n);
            run_state.errorlevel_code = static_cast<std::uint8_t>(g.errorlevel & 0xFF);
        }
    }
    pshnum_kxrpn(old);
}

void rtn_CMD_STORE(const VWord* args) {
    // Word 0 is the descriptor, so at most kGateMaxWords - 1 arguments can follow it; the count is
    // capped there to keep the reads below inside the word list.
    const unsigned n = lib_argc(args) < kGateMaxWords - 1 ? lib_argc(args) : kGateMaxWords - 1;
    if (n < 1) rt_error(ERR_PARAM_COUNT);
    // The value is pushed once, before the first assignment, so a target that is also the source
    // cannot alter what the later targets receive.
    push_copy(args, 1);
    for (unsigned i = 2; i <= n; ++i) {
        const std::uint8_t* ref = arg_ref_of(arg_op(args[i]));
        if (!ref) rt_error(ERR_NOT_VARIABLE, arg_op(args[i]));
        // The stack goes from value, to value and target, to target and value after the swap, and
        // back to the value alone after the assignment. Each round therefore starts with the same
        // single entry.
        ldv_kxrpn(ref);
        swap_kxrpn();
        assgnl_kxrpn();   // the value stays for the next variable
    }
    // Drops the copy the last assignment left. With a value and no targets, this is all that
    // happens after the push.
    pop_kxrpn();
}

// ======================= code blocks =======================

void rtn_EVAL(const VWord* args) {
    const unsigned count = lib_argc(args);
    if (count < 1) rt_error(ERR_PARAM_COUNT);
    const std::uint8_t* op = arg_op(args[1]);
    // The immediate test short-circuits operand_eval, which would otherwise take a plain number
    // for an operand address. A nonzero result from operand_eval means the operand is not a code
    // block.
    if (argdesc_is_immediate(args[0], 1) || operand_eval(op, KM_CODEBLOCK) != 0) rt_error(ERR_PARAM_TYPE, op);
    // The handle is taken out of value_acc at once, because that accumulator is shared and later
    // evaluations overwrite it.
    const std::uint32_t handle = rd32(operand_state.value_acc.data);
    if (handle == kReleasedBlock) rt_error_text(ERR_PARAM_TYPE, "WipeBlock()");
    // The block's parameters are the arguments after the block: the descriptor counts one
    // less and its immediate bits move down by one.
    VWord list[kGateMaxWords] = {};
    unsigned rest = count - 1;
    // The incoming call has the descriptor and the block in front of the rest, so kGateMaxWords -
    // 2 is the highest count for which args[2 + i] stays within a full word list.
    if (rest > kGateMaxWords - 2) rest = kGateMaxWords - 2;
    // The low byte is the count and the immediate bits start at bit 8 with argument 1. For a
    // block, a variable and an immediate number the word is 0x403: shifting by 9 drops the block's
    // bit and gives 2, moving that back by 8 gives 0x200, and the new count of 2 makes 0x202.
    list[0] = static_cast<VWord>(rest) | (((args[0] >> 9) & 0x7F) << 8);
    for (unsigned i = 0; i < rest; ++i) list[1 + i] = args[2 + i];
    // The level must be open before the block runs and stay open until its result has been made
    // independent of it below.
    open_fase("{CodeBlock}", list);
    ValueRecord* r = cb_eval(static_cast<int>(handle));
    // The value must outlive the level's variables.
    if (r->type == VT_VAR) load_value(r, 0);
    else own_kxrpn();
    levels.result_set = 1;
    close_fase();
}

void rtn_WIPEBLOCK(const VWord* args) {
    exactly(args, 1);
    const std::uint8_t* op = arg_op(args[1]);
    // An argument that is not a code block is no error here: nothing is released and the answer is
    // .F. as well.
    if (!argdesc_is_immediate(args[0], 1) && operand_eval(op, KM_CODEBLOCK) == 0) {
        const std::uint32_t handle = rd32(operand_state.value_acc.data);
        // Handle and cell are both read before cb_free runs, as value_acc is shared state that
        // need not survive the call.
        VarCell* cell = operand_state.value_acc.cell;
        // A handle already marked as released is skipped, so wiping the same variable twice frees
        // its block once.
        if (handle != kReleasedBlock) cb_free(static_cast<int>(handle));
        // The variable itself gets the marker, which EVAL turns into its "WipeBlock()" error.
        // Without it the variable would keep the handle of a block that is gone.
        if (cell && cell->kind == OK_CODEBLOCK) cell->handle = kReleasedBlock;
    }
    pshfalse_kxrpn();
}

// ======================= expression texts =======================

int eval_unit_check(const std::uint8_t* u, std::size_t length) {
    // The order matters: the length test comes before the read of the first byte, and
    // unit_is_valid before any header field is used in a calculation.
    if (!u || length < kUnitHeaderSize || u[0] != UNIT_PCODE || !unit_is_valid(u, length)) return kEvalNotAUnit;
    UnitHeader h;
    unit_header_read(u, h);
    // The constant pool ends where the oref section begins, so the difference is its length. It
    // bounds the consts_byte offset before that byte is read.
    const std::uint32_t pool_len = h.oref_offset - h.pool_offset;
    // Constants bound by another run hold that run's symbol handles.
    if (h.consts_byte >= pool_len || u[kUnitHeaderSize + h.pool_offset + h.consts_byte] != 0) return kEvalNotAUnit;
    // Section offsets count from the end of the header. The code comes first and ends where the
    // text section starts, which is why text_offset serves as its length.
    const std::uint8_t* code = u + kUnitHeaderSize;
    const std::uint32_t code_len = h.text_offset;
    if (code_len == 0) return kEvalNotAUnit;
    // The instructions must tile the code exactly, and every jump land on one.
    std::vector<bool> starts;
    // Besides checking the layout this fills starts, which jump_target uses below to decide
    // whether a jump lands on an instruction.
    if (!code_tiles(code, code_len, starts)) return kEvalNotAUnit;
    // An unresolved name only sets the result and the loop goes on, so a bad jump further along
    // still wins and gives kEvalNotAUnit.
    int result = 0;
    for (std::uint32_t pos = 0; pos < code_len;) {
        const std::uint8_t op = code[pos];
        std::uint32_t size = kOpcodeTable[op].size;
        // OP_PUSHDATA carries its data inline: the 32-bit length after the opcode is added to the
        // table size, so a length of 10 moves the next instruction 10 bytes further.
        if (op == OP_PUSHDATA) size += rd32(code + pos + 1);
        // Only instructions of at least 5 bytes, an opcode and four operand bytes, have a 32-bit
        // operand. For shorter ones the read would run into the next instruction or past the code.
        const std::uint32_t imm = size >= 5 ? rd32(code + pos + 1) : 0;
        if (is_jump(op)) {
            if (jump_target(code, pos, starts) < 0) return kEvalNotAUnit;
        } else if (op == OP_CALL || op == OP_CALLST || op == OP_REFD) {
            if (!callable_at(imm)) result = kEvalCannotRun;
        } else if (op == OP_CALLPROC || op == OP_REFI) {
            // The signed comparison also rejects operands with the top bit set: 0xFFFFFFFF becomes
            // -1 and counts as no procedure.
            if (static_cast<std::int32_t>(imm) < 0 || static_cast<std::int32_t>(imm) >= proc_count()) result = kEvalCannotRun;
        } else if (op == OP_DEFCALL || op == OP_DEFVAL || op == OP_DEFREF) {
            if (!late_name(imm)) result = kEvalCannotRun;
        }
        pos += size;
    }
    return result;
}

void rtn_EVALCOMP(const VWord* args) {
    exactly(args, 3);
    const std::string text = text_of(arg_op(args[1]));
    std::int32_t ws = kNoWslot;
    // The unit lies in the memory that ws names. It stays there until wslot_free, which the
    // success path below must therefore reach.
    std::uint8_t* unit = compile_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &ws);
    if (!unit) {
        int code = 0;
        const char* message = get_error_kxmac(&code);
        // On failure the error number goes to the second argument and the message to the third,
        // and the function's own value is an empty text.
        store_number(arg_op(args[2]), code);
        store_text(arg_op(args[3]), message);
        pshz_kxrpn("");
        return;
    }
    // The unit leaves as a text of its bytes; the compilation's string goes.
    const std::vector<std::uint8_t> bytes(unit, unit + unit_size(unit));
    wslot_free(ws);
    store_number(arg_op(args[2]), 0);
    store_text(arg_op(args[3]), "");
    // Pushed after both stores, since those use the value stack too and the function's result has
    // to be left on top.
    pshc_kxrpn(bytes.data(), static_cast<std::int32_t>(bytes.size()));
}

void rtn_EVALEXEC(const VWord* args) {
    exactly(args, 2);
    const std::uint8_t* op = arg_op(args[1]);
    const std::string text = text_of(op);
    // An empty text raises a run-time error, whereas bytes that fail the check are reported
    // through the second argument with .F. as the answer.
    if (text.empty()) rt_error(ERR_EXPR_EXECUTION, op);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const int check = eval_unit_check(bytes, text.size());
    if (check != 0) {
        store_number(arg_op(args[2]), check);
        pshfalse_kxrpn();
        return;
    }
    // The run works on a copy of its own (binding writes into the unit).
    std::vector<std::uint8_t> unit(bytes, bytes + text.size());
    // On this path the routine itself stores nothing in the second argument and pushes nothing
    // after the run.
    run_kxmac(unit.data());
}

void rtn_EVALUATE(const VWord* args) {
    exactly(args, 3);
    const std::string text = text_of(arg_op(args[1]));
    bool failed = false;
    eval_kxmac(text.data(), static_cast<std::uint32_t>(text.size()), &failed);
    // On success the two by-reference arguments are not touched here; the error number and message
    // are written only when the evaluation failed.
    if (!failed) return;
    int code = 0;
    const char* message = get_error_kxmac(&code);
    store_number(arg_op(args[2]), code);
    store_text(arg_op(args[3]), message);
    pshfalse_kxrpn();
}

// ======================= environment and queries =======================

std::string env_lookup(const std::string& name) {
    // An '=' separates name from value in an environment entry, so a name containing one cannot
    // match.
    if (name.empty() || name.find('=') != std::string::npos) return std::string();
    // An exact match ends the search even when its value is empty; the case-blind pass runs only
    // when no such variable exists.
    if (const char* v = std::getenv(name.c_str())) return v;
    for (const char* const* e = env_entries(); e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        // The '=' has to stand right after as many characters as the name has, so "PATH" does not
        // match "PATHEXT=...". For "Path" and "PATH=/bin" the offset is 4, the letters agree in
        // upper case, and "/bin" is returned.
        if (!eq || static_cast<std::size_t>(eq - *e) != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i) same = ascii_upper((*e)[i]) == ascii_upper(name[i]);
        if (same) return eq + 1;
    }
    return std::string();
}

void rtn_GETE(const VWord* args) {
    std::string name = text_of(arg_op(args[0]));
    // Cuts the name at its first NUL; when there is none, find gives npos and substr keeps the
    // whole text.
    name = name.substr(0, name.find('\0'));
    pshz_kxrpn(env_lookup(name).c_str());
}

void rtn_uGETENV(const VWord* args) { rtn_GETE(args); }

void rtn_ISFUNC(const VWord* args) {
    std::string name = text_of(arg_op(args[0]));
    name = name.substr(0, name.find('\0'));
    if (name.size() > kIsFuncNameMax) name.resize(kIsFuncNameMax);
    // The lookups below get the upper-case form, so "Eval" and "EVAL" get the same answer.
    for (char& c : name) c = cp_upper(c);
    // Built-in routines and the program's procedures are asked first. The two link hooks may be
    // null, so each is tested before its call, and they are tried only while nothing has been
    // found.
    bool found = built_routine(name.c_str()) != nullptr || phs_find(name.c_str()) >= 0;
    if (!found && link_hooks.vedll.find) found = link_hooks.vedll.find(name.c_str()) >= 0;
    if (!found && link_hooks.qdrv.find) found = link_hooks.qdrv.find(name.c_str()) >= 0;
    pshl_kxrpn(found ? 1 : 0);
}

// para_avail counts units of 16 bytes, so 128 units answer 2048 here and 2 in rtn_uMEMORY_. The
// latter divides integers and drops the remainder: 100 units are 1600 bytes and answer 1. It
// widens to 64 bits first so that the product cannot overflow 32.
void rtn_uMEMORY(const VWord*) { pshnum_kxrpn(static_cast<double>(para_avail()) * 16.0); }
void rtn_uMEMORY_(const VWord*) { pshnum_kxrpn(static_cast<double>((std::uint64_t{para_avail()} * 16) / 1024)); }

void rtn_NETERR(const VWord*) { pshl_kxrpn(set_state.on(SET_NETERR) ? 1 : 0); }
void rtn_NETWORK(const VWord*) { pshl_kxrpn(set_state.on(SET_NETWORK) ? 1 : 0); }
void rtn_NETNAME(const VWord*) { pshz_kxrpn(""); }
void rtn_OS(const VWord*) { pshz_kxrpn("WIN32"); }
void rtn_PROGNAME(const VWord*) { pshz_kxrpn(program_name()); }

void rtn_PROCLINE(const VWord*) {
    std::uint32_t line = 0;
    const char* source = nullptr;
    std::uint8_t step = 0;
    linfo_get(&line, &source, &step);
    // Only the line is used, and it stays 0 if linfo_get does not set it.
    pshnum_kxrpn(static_cast<double>(line));
}

void rtn_PROCNAME(const VWord*) { pshz_kxrpn(run_state.cur_proc_name ? run_state.cur_proc_name : ""); }

// Inert: kept so that programs written for terminals, printers and colour screens run.
// BELL: the SET BELL tone through the console, which makes no sound.
void rtn_uBELL(const VWord*) {
    con_tone(set_state.set_bell.frequency, set_state.set_bell.duration);
    pshfalse_kxrpn();
}
void rtn_KXONXOFF(const VWord*) { pshfalse_kxrpn(); }
void rtn_REDRAW(const VWord*) { pshfalse_kxrpn(); }
void rtn_TERMLOG(const VWord*) { pshz_kxrpn(""); }
void rtn_KTERMNAME(const VWord*) { pshz_kxrpn(""); }
void rtn_TERMWRITE(const VWord*) { pshfalse_kxrpn(); }
void rtn_ISCOLOR(const VWord*) { pshl_kxrpn(1); }
void rtn_ISCOLOUR(const VWord*) { pshl_kxrpn(1); }
void rtn_ISPRINTER(const VWord*) { pshl_kxrpn(1); }
void rtn_PRINSTATUS(const VWord*) { pshl_kxrpn(1); }
void rtn_VIDEOMODE(const VWord*) { pshi_kxrpn(3); }
void rtn_ISMOUSE(const VWord*) { pshl_kxrpn(set_state.on(SET_MOUSE) ? 1 : 0); }

// ======================= SET VOKLIB =======================

void rtn_CMD_STVOKLIB(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    std::string name = text_of(op);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    // A name that is empty or all spaces is accepted and does nothing.
    if (name.empty()) return;
    // Measured after the trailing spaces are gone and before ".vok" is added, so the limit applies
    // to the name as the program wrote it.
    if (name.size() > kVoklibNameMax) rt_error(ERR_PARAM_TYPE, op);
    if (!has_extension(name)) name += ".vok";
    const std::string path = find_existing_file(name);
    if (path.empty()) rt_error(ERR_FILE_OPEN, op);
    int code = MOD_OK;
    const char* text = nullptr;
    // Failure comes back through code, and text can carry the name that a redefinition error
    // reports. The values set beforehand stand for success without a text.
    mod_load(path.c_str(), &code, &text, nullptr);
    if (code != MOD_OK) library_failure(code, path, text);
}

// ======================= the rest =======================

void sleep_ms(int ms) { clock_sleep_ms(ms); }

// Clears only the wide value; run_state.errorlevel_code is separate state that this leaves alone.
void system_reset() { g.errorlevel = 0; }

}  // namespace vok
