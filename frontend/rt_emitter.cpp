// The p-code emitter (see rt_emitter.h).
#include "frontend/rt_emitter.h"

#include <cstring>

#include "format/opcodes.h"
#include "platform/bytes_le.h"

namespace vok {

namespace {

// The payload of operands that have none (NIL, NULL, an unbound code block): never a null
// pointer, so that comparisons of payloads stay defined.
const std::uint8_t kNoPayload[8] = {};

// The state that the emit operations share. A tracked operation leaves its kind in last and the
// offset of its opcode in last_pos; pass_rewrite, emit_pass_value and emit_cond_jump read the pair
// back to rewrite the tail of the code. The offset belongs to the builder it was taken from, so it
// means nothing in another one.
struct Emitter {
    UnitBuilder* b = nullptr;     // the builder written to
    RoutineLookup lookup = nullptr;
    std::uint8_t last = LO_NONE;
    std::uint32_t last_pos = 0;   // code position where the last operation began
    bool swap = false;
    bool pcode_call_form = false;
    // Counts value passes that were emitted as an opcode of their own; a pass that was rewritten
    // into a push of an address or an immediate is not counted.
    std::uint32_t temps = 0;
};
// The emitter's own builder, used when the caller gives none, and the emitter's state.
struct RtEmitterLocal {
    UnitBuilder own_builder;
    // Holds a pointer to the member above, so this struct must not be copied: the copy would still
    // write into the original's builder.
    Emitter em{&own_builder};
};
RtEmitterLocal g;

// Looked up afresh at each use, so that a set_emit_builder call takes effect with the next byte
// written.
UnitBuilder& B() { return *g.em.b; }
std::uint32_t here() { return builder_code_length(B()); }

// Starts an operation: remembers its position and kind.
void track(std::uint8_t kind, std::uint32_t pos) {
    g.em.last = kind;
    g.em.last_pos = pos;
}

// The position is taken before the byte is written because the record must name the opcode's own
// offset. When the builder is full the record keeps the previous operation.
bool op_byte(std::uint8_t op, std::uint8_t kind) {
    std::uint32_t pos = here();
    if (emit_code_byte(B(), op)) return true;
    track(kind, pos);
    return false;
}

// Writes the five-byte form: with pos 10 the opcode lies at 10, its operand at 11 to 14, and the
// next operation starts at 15. The jump arithmetic and the sizes in pass_rewrite rely on this
// length.
bool op_dword(std::uint8_t op, std::uint32_t w, std::uint8_t kind) {
    std::uint32_t pos = here();
    if (emit_code_byte(B(), op) || emit_code_dword(B(), w)) return true;
    track(kind, pos);
    return false;
}

bool op_operand(std::uint8_t op, std::uint8_t okind, const void* data, std::uint32_t len, std::uint8_t kind) {
    std::uint32_t pos = here();
    if (emit_code_byte(B(), op)) return true;
    // emit_operand_ref answers with a status code rather than a failure flag, hence the comparison
    // with EMIT_OK.
    if (emit_operand_ref(B(), okind, data, len) != EMIT_OK) return true;
    track(kind, pos);
    return false;
}

// opcode + external name number entered as a call fix-up
bool op_fixup(std::uint8_t op, std::int32_t number, std::uint8_t kind) {
    // The lookup answers -1 for a name it cannot supply; refusing it here lets callers pass its
    // result on unchecked.
    if (number < 0) return true;
    std::uint32_t pos = here();
    if (emit_code_byte(B(), op) || emit_code_dword(B(), static_cast<std::uint32_t>(number))) return true;
    // The fix-up names the operand, one byte behind the opcode, where the external number has just
    // been written.
    if (add_call_fixup(B(), pos + 1)) return true;
    track(kind, pos);
    return false;
}

// The pass rewrite: a load of kinds 1-11 right before becomes a push of its operand's address.
// True when it applied.
bool pass_rewrite(bool* failed) {
    *failed = false;
    // The range ends before LO_LDV (12), so a load emitted by emit_load_var_slot, whose operand is
    // still to be filled in, is left alone.
    if (g.em.last < LO_LDI || g.em.last > LO_LDNL) return false;
    UnitBuilder& b = B();
    std::uint32_t pos = g.em.last_pos;
    // Only a load that still ends the code is rewritten.
    std::uint32_t size = g.em.last == LO_LDL ? 2 : 5;
    // Some code is added without being tracked, such as the two bytes of emit_drop_temps. A
    // five-byte load at 20 is rewritten if the code ends at 25, but not if it ends at 27.
    if (pos + size != builder_code_length(b)) return false;
    std::uint8_t* code = builder_code(b);
    if (g.em.last == LO_LDI) {
        std::uint8_t v[2];
        // LDI carries its number in the code and has no pool operand to point at. The number is
        // copied out before the five bytes go, then entered as a 16-bit operand: LDI 300 becomes
        // PUSHD of an INT16 300.
        wr16(v, static_cast<std::uint16_t>(rd32(code + pos + 1)));
        delete_code(b, pos, 5);
        *failed = op_operand(OP_PUSHD, OK_INT16, v, 2, LO_PUSH_OPERAND);
        return true;
    }
    if (g.em.last == LO_LDL) {
        // Copied to a local because the byte is deleted before op_operand reads it.
        std::uint8_t v = code[pos + 1];
        delete_code(b, pos, 2);
        *failed = op_operand(OP_PUSHD, OK_LOGICAL, &v, 1, LO_PUSH_OPERAND);
        return true;
    }
    // The other loads already hold an operand reference in their four bytes, so changing the
    // opcode is enough and the reference stays valid where it is.
    code[pos] = OP_PUSHD;
    track(LO_PUSH_OPERAND, pos);
    return true;
}

// A true result from pass_rewrite means the pass is finished, even if it ran out of space, so its
// failure flag is returned and no opcode follows. Only an emitted opcode can raise the temporaries
// count.
bool pass_op(std::uint8_t op, bool count_temp) {
    bool failed;
    if (pass_rewrite(&failed)) return failed;
    if (op_byte(op, LO_PASS)) return true;
    if (count_temp) ++g.em.temps;
    return false;
}

}  // namespace

UnitBuilder& emit_builder() { return *g.em.b; }
// Null goes back to the emitter's own builder. The last-operation record is not touched, so a
// caller that changes builders in mid-code has to clear it or put back a saved one.
void set_emit_builder(UnitBuilder* b) { g.em.b = b ? b : &g.own_builder; }

// Builder, swap flag and call form are kept; a caller that needs them different sets them
// separately.
void init_emitter(RoutineLookup lookup) {
    g.em.lookup = lookup;
    g.em.last = LO_NONE;
    g.em.temps = 0;
}
RoutineLookup emitter_lookup() { return g.em.lookup; }
void set_pcode_call_form(bool on) { g.em.pcode_call_form = on; }
// The position may stay stale, since the rewrites test the kind before they use it.
void clear_last_op() { g.em.last = LO_NONE; }
std::uint8_t last_op() { return g.em.last; }
bool set_swap_mode(bool on) {
    bool old = g.em.swap;
    g.em.swap = on;
    return old;
}
bool get_swap_mode() { return g.em.swap; }
std::uint32_t temporaries() { return g.em.temps; }
void reset_temporaries() { g.em.temps = 0; }
void set_temporaries(std::uint32_t n) { g.em.temps = n; }

// The values must follow the field order of EmitterMark. Builder, lookup and call form are not
// part of the mark.
EmitterMark save_emitter() { return {g.em.last, g.em.last_pos, g.em.swap, g.em.temps}; }
void restore_emitter(const EmitterMark& m) {
    g.em.last = m.last_op;
    g.em.last_pos = m.last_pos;
    g.em.swap = m.swap;
    g.em.temps = m.temps;
}

bool emit_push_operand_addr(std::uint8_t kind, const void* data, std::uint32_t length) {
    return op_operand(OP_PUSHD, kind, data, length, LO_PUSH_OPERAND);
}
bool emit_push_imm(std::uint32_t w) { return op_dword(OP_PUSH0, w, LO_PUSH_IMM); }
bool emit_push_imm_alt(std::uint32_t w) { return op_dword(OP_PUSH1, w, LO_PUSH_IMM); }
bool emit_push_text_addr(const char* text) {
    // The length leaves out the terminating zero.
    return op_operand(OP_PUSHD, OK_TEXTZ, text, static_cast<std::uint32_t>(std::strlen(text)), LO_PUSH_TEXT);
}
bool emit_push_logical_addr(bool v) {
    std::uint8_t b = v ? 1 : 0;
    return op_operand(OP_PUSHD, OK_LOGICAL, &b, 1, LO_PUSH_LOGICAL);
}
bool emit_push_routine_ref(std::int32_t number) { return op_fixup(OP_PUSHV, number, LO_PUSH_IMM); }
bool emit_push_routine_addr(std::int32_t number) { return op_fixup(OP_REFD, number, LO_PUSH_IMM); }

bool emit_inline_unit(const std::uint8_t* unit) {
    std::uint32_t pos = here();
    // The length is not known until the unit has been embedded, so a zero holds its place and is
    // patched afterwards at pos + 1.
    if (emit_code_byte(B(), OP_PUSHDATA) || emit_code_dword(B(), 0)) return true;
    std::uint32_t n = embed_unit(B(), unit, g.em.swap ? 'C' : 'A');
    if (n == 0) return true;
    std::uint8_t len[4];
    wr32(len, n);
    patch_code(B(), pos + 1, len, 4);
    // LO_NONE keeps later operations from rewriting anything inside the embedded bytes.
    track(LO_NONE, pos);
    return false;
}

std::int32_t emit_jump_back(std::uint32_t target) {
    std::uint32_t pos = here();
    // The subtraction wraps to a negative displacement: target 10 from an opcode at 30 gives 10 -
    // 30 - 5 = -25. Target 0 is a real position here, the start of the code, whereas emit_jump and
    // emit_jump_if read 0 as not yet known.
    if (op_dword(OP_JMP, target - pos - 5, LO_JUMP_BACK)) return -1;
    return static_cast<std::int32_t>(pos + 1);
}

std::int32_t emit_jump(std::uint32_t target) {
    std::uint32_t pos = here();
    if (op_dword(OP_JMP, target ? target - pos - 5 : 0, LO_JUMP_IF)) return -1;
    return static_cast<std::int32_t>(pos + 1);
}

std::int32_t emit_jump_if(char relation, std::uint32_t target) {
    std::uint8_t op = map_jump_opcode(relation);
    if (!op) return -1;
    std::uint32_t pos = here();
    if (op_dword(op, target ? target - pos - 5 : 0, LO_JUMP_IF)) return -1;
    return static_cast<std::int32_t>(pos + 1);
}

void patch_jump_here(std::int32_t disp_pos) {
    // A jump that could not be emitted returns -1, which is ignored here, so the result can be
    // handed over without a test.
    if (disp_pos >= 0) patch_jump(B(), static_cast<std::uint32_t>(disp_pos), here());
}

bool emit_call(std::int32_t number, bool marked, std::uint32_t nargs) {
    if (nargs > static_cast<std::uint32_t>(kMaxCallWords) || number < 0) return true;
    std::uint32_t pos = here();
    if (g.em.pcode_call_form && g.em.swap && marked) {
        std::uint32_t form = 0;
        std::int32_t gate = g.em.lookup ? g.em.lookup("KXPSDVECALL", &form) : -1;
        // The gate's number is checked before any code is written. The routine reference has to be
        // pushed first, because the call then goes to the gate and no longer names the routine.
        if (gate < 0 || op_fixup(OP_PUSHV, number, LO_CALL) || op_fixup(OP_CALLST, gate, LO_CALL)) return true;
    } else if (op_fixup(OP_CALL, number, LO_CALL)) {
        return true;
    }
    // A drop counts bytes of 4-byte words in one byte, 63 words at most: more words are
    // dropped by drops one after another, which together are the call's words.
    constexpr std::uint32_t kDropWords = 63;
    std::uint32_t left = nargs;
    // The body runs at least once, so a call without arguments still gets a drop of 0 bytes. 100
    // words would give two drops, 252 and 148 bytes.
    do {
        const std::uint32_t n = left > kDropWords ? kDropWords : left;
        if (emit_code_byte(B(), OP_DROP) || emit_code_byte(B(), static_cast<std::uint8_t>(n * 4))) return true;
        left -= n;
    } while (left > 0);
    // op_fixup has recorded its own opcode; this sets the record to the start of the whole
    // sequence, pushed reference and drops included.
    track(LO_CALL, pos);
    return false;
}

bool emit_call_named(const char* name, std::uint32_t nargs) {
    if (!g.em.lookup) return true;
    std::uint32_t form = 0;
    // An unknown name yields -1, which emit_call refuses. Calls by name are unmarked, so they use
    // the direct form even in SWAP mode.
    return emit_call(g.em.lookup(name, &form), false, nargs);
}

bool emit_return() { return op_byte(OP_RET, LO_RETURN); }

bool emit_binary_op(char op) {
    static const char ops[] = "+-*/^%|_";
    // A zero character is caught first because strchr would find the terminator and give an index
    // past the last operator. The index is added to OP_ADD, so the opcodes must follow each other
    // in the order of this string: '%' is OP_ADD + 5.
    const char* p = op ? std::strchr(ops, op) : nullptr;
    if (!p) return true;
    return op_byte(static_cast<std::uint8_t>(OP_ADD + (p - ops)), LO_NONE);
}

bool emit_compound_assign(char op) {
    // The order differs from emit_binary_op only at the end: index 7 is plain assignment here and
    // negation there.
    static const char ops[] = "+-*/^%|=";
    const char* p = op ? std::strchr(ops, op) : nullptr;
    if (!p) return true;
    return op_byte(static_cast<std::uint8_t>(OP_CPADD + (p - ops)), LO_NONE);
}

bool emit_load_const(std::uint8_t kind, const void* data, std::uint32_t length) {
    const auto* d = static_cast<const std::uint8_t*>(data);
    switch (kind) {
    case OK_INT8:
        // Small integers travel inside the instruction and take no pool entry; null data loads 0.
        return op_dword(OP_LDI, d ? d[0] : 0, LO_LDI);
    case OK_INT16:
        return op_dword(OP_LDI, d ? rd16(d) : 0, LO_LDI);
    case OK_DOUBLE: return op_operand(OP_LDF, kind, data, length, LO_LDF);
    case OK_TEXTZ: return op_operand(OP_LDC, kind, data, length, LO_LDC);
    case OK_TEXTC: return op_operand(OP_LDCX, kind, data, length, LO_LDCX);
    case OK_LOGICAL: {
        std::uint32_t pos = here();
        // Two bytes in all, the size that pass_rewrite expects for LO_LDL.
        if (emit_code_byte(B(), OP_LDL) || emit_code_byte(B(), d && d[0] ? 1 : 0)) return true;
        track(LO_LDL, pos);
        return false;
    }
    case OK_DATE: return op_operand(OP_LDD, kind, data, length, LO_LDD);
    case OK_PROCREF: return op_operand(OP_LDP, kind, data, length, LO_LDP);
    case OK_NIL: return op_operand(OP_LDN, kind, kNoPayload, 0, LO_LDN);
    case OK_NULL: return op_operand(OP_LDNL, kind, kNoPayload, 0, LO_LDNL);
    // The opcode is the same as for the names below, but the recorded kind falls within the range
    // that pass_rewrite accepts, so passing one of these right after its load pushes its address.
    case OK_NAMETEXT: case OK_ELEMENT: return op_operand(OP_LDV, kind, data, length, LO_LDV_ARRAY);
    case OK_CODEBLOCK: return op_operand(OP_LDCB, kind, data, length, LO_LDCB);
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_NAMETEXT_MOD: case OK_BYREF:
        return op_operand(OP_LDV, kind, data, length, LO_LDV);
    default: return true;
    }
}

bool emit_load_int(std::uint32_t v) {
    std::uint8_t d[2];
    // Only the low 16 bits are kept, so v must not exceed 65535. The low byte comes first, which
    // lets a value up to 255 be read as INT8 from the same buffer.
    wr16(d, static_cast<std::uint16_t>(v));
    return emit_load_const(v <= 255 ? OK_INT8 : OK_INT16, d, v <= 255 ? 1 : 2);
}

bool emit_load_double(double v) {
    std::uint8_t d[8];
    wrf64(d, v);
    return emit_load_const(OK_DOUBLE, d, 8);
}

bool emit_load_logical(bool v) {
    std::uint8_t d = v ? 1 : 0;
    return emit_load_const(OK_LOGICAL, &d, 1);
}

bool emit_load_var_slot(std::uint32_t* position) {
    std::uint32_t pos = here();
    if (op_dword(OP_LDV, 0, LO_LDV)) return true;
    // Hands out the offset of the zero operand so that the caller can fill it in later.
    if (position) *position = pos + 1;
    return false;
}

bool emit_store_index(std::uint32_t n) { return op_dword(OP_STNDX, n * 4 + 2, LO_STORE_INDEX); }
bool emit_stfield() { return emit_call_named("KLR_STFIELD"); }

bool emit_code_block(const std::uint8_t* unit) {
    if (emit_inline_unit(unit)) return true;
    // The unit goes in first, then the address of an unbound code block operand; the call takes
    // both and drops two words.
    if (op_operand(OP_PUSHD, OK_CODEBLOCK, kNoPayload, 0, LO_PUSH_OPERAND)) return true;
    return emit_call_named("KXSTCODEB", 2);
}

bool emit_macro_target() { return emit_call_named("STNAM_KXMAC"); }
bool emit_macro_eval() { return emit_call_named("EXEC_KXMAC"); }
bool emit_expand_macro() { return op_byte(OP_EXPNDMC, LO_EXPAND_MACRO); }

bool emit_compare() { return op_byte(OP_CMP, LO_COMPARE); }
bool emit_test_logical() { return op_byte(OP_CMPT, LO_COMPARE + 1); }
bool emit_test_logical_keep() { return op_byte(OP_CMPTX, LO_COMPARE + 2); }
bool emit_compare_substr() { return op_byte(OP_CMPDOL, LO_COMPARE + 3); }
bool emit_compare_exact() { return op_byte(OP_CMPID, LO_COMPARE + 4); }
bool emit_compare_zero() { return op_byte(OP_CMPZR, LO_COMPARE + 5); }

// jcc L1; LDL .F.; JMP L2; L1: LDL .T.; L2:   (14 bytes)
bool emit_compare_to_logical(char relation) {
    std::uint8_t op = map_jump_opcode(relation);
    if (!op) return true;
    std::uint32_t pos = here();
    // The displacements count from the end of each jump. The first jump ends at 5 and 5 + 7 = 12
    // is the LDL of true; the second ends at 12 and 12 + 2 = 14 is the end of the sequence.
    const std::uint8_t code[14] = {op, 7, 0, 0, 0, OP_LDL, 0, OP_JMP, 2, 0, 0, 0, OP_LDL, 1};
    if (emit_code_bytes(B(), code, sizeof code)) return true;
    track(LO_CMP_LOGICAL, pos);
    return false;
}

std::int32_t emit_cond_jump(char relation) {
    if (g.em.last == LO_CMP_LOGICAL) {
        // Keep the comparison's own jump: drop LDL .F., the jump over and LDL .T.
        std::uint32_t pos = g.em.last_pos;
        // Of the 14 bytes the first five stay, which is the conditional jump itself.
        delete_code(B(), pos + 5, 9);
        std::uint8_t* code = builder_code(B());
        // The kept jump is taken when the comparison holds. '#' asks for a jump when it does not,
        // so the opcode is reversed, for example JLT to JGE.
        if (relation == '#') code[pos] = invert_jump_opcode(code[pos]);
        std::uint8_t zero[4] = {0, 0, 0, 0};
        // The old displacement of 7 led into the deleted bytes; zero stands there until the caller
        // patches the returned position.
        patch_code(B(), pos + 1, zero, 4);
        return static_cast<std::int32_t>(pos + 1);
    }
    if (emit_test_logical()) return -1;
    return emit_jump_if(relation, 0);
}

bool emit_pre_incdec(char op, char keep) {
    std::uint8_t base = op == '+' ? OP_PRINCL : op == '-' ? OP_PRDECL : 0;
    if (!base) return true;
    bool drop = keep != 'L';
    // The dropping opcode directly follows the keeping one, and the recorded kinds run in the same
    // pattern: '-' with drop gives LO_PRE_INCDEC + 2 + 1 = 43.
    return op_byte(static_cast<std::uint8_t>(base + drop), static_cast<std::uint8_t>(LO_PRE_INCDEC + (op == '-') * 2 + drop));
}

bool emit_post_incdec(char op, char keep) {
    std::uint8_t base = op == '+' ? OP_PSINCL : op == '-' ? OP_PSDECL : 0;
    if (!base) return true;
    bool drop = keep != 'L';
    return op_byte(static_cast<std::uint8_t>(base + drop), static_cast<std::uint8_t>(LO_POST_INCDEC + (op == '-') * 2 + drop));
}

bool emit_assign(char keep) {
    return keep == 'L' ? op_byte(OP_ASSGNL, LO_ASSIGN_KEEP) : op_byte(OP_ASSGNR, LO_ASSIGN_DROP);
}

bool emit_pass_value(bool fold, bool* folded) {
    if (folded) *folded = false;
    bool failed;
    if (!pass_rewrite(&failed)) {
        if (op_byte(OP_TOSTK, LO_PASS)) return true;
        ++g.em.temps;
        return false;
    }
    // A rewrite that ran out of space has left no complete push to fold, so the failure is
    // returned first.
    if (failed || !fold) return failed;
    // Immediate fold: a pushed small number or logical becomes the value itself.
    UnitBuilder& b = B();
    // Read only now because the rewrite has recorded the push it made.
    std::uint32_t pos = g.em.last_pos;
    std::uint8_t* code = builder_code(b);
    std::uint32_t off = rd32(code + pos + 1);
    // The four bytes behind PUSHD are an offset into the pool, where an entry starts with its kind
    // byte and the payload follows. The sizes below include that byte.
    const std::uint8_t* entry = builder_pool(b) + off;
    std::uint8_t kind = entry[0];
    std::uint32_t value;
    std::uint32_t size;
    if (kind == OK_INT8 || kind == OK_LOGICAL) { value = entry[1]; size = 2; }
    else if (kind == OK_INT16) { value = rd16(entry + 1); size = 3; }
    else return false;
    // If the reference cannot be dropped, the push of the address is still complete, so the pass
    // succeeds with folded left false.
    if (drop_operand_ref(b, pos + 1, kind, size)) return false;
    code = builder_code(b);
    // PUSH1 has the same five-byte length as PUSHD, so it is changed in place: a passed true value
    // ends as PUSH1 1.
    code[pos] = OP_PUSH1;
    wr32(code + pos + 1, value);
    if (folded) *folded = true;
    return false;
}

bool emit_pass_ref() { return pass_op(OP_TOSTKA, false); }
bool emit_pass_value_or_ref() { return pass_op(OP_TOSTKX, true); }

bool emit_drop_temps(std::uint32_t n) {
    // The count is stored in one byte. The temporaries counter is not lowered here; the caller
    // resets or sets it.
    if (n > 255) return true;
    if (emit_code_byte(B(), OP_POPSTK) || emit_code_byte(B(), static_cast<std::uint8_t>(n))) return true;
    return false;
}

// ';' stands for greater or equal and ',' for less or equal, so that each relation fits one
// character. Zero means unknown, and the callers refuse it.
std::uint8_t map_jump_opcode(char relation) {
    switch (relation) {
    case '=': return OP_JEQ;
    case '#': return OP_JNE;
    case '>': return OP_JGT;
    case ';': return OP_JGE;
    case '<': return OP_JLT;
    case ',': return OP_JLE;
    default: return 0;
    }
}

// Gives the exact opposite, so JGT turns into JLE and not JLT; equality has to change sides too.
std::uint8_t invert_jump_opcode(std::uint8_t opcode) {
    switch (opcode) {
    case OP_JEQ: return OP_JNE;
    case OP_JNE: return OP_JEQ;
    case OP_JGT: return OP_JLE;
    case OP_JLE: return OP_JGT;
    case OP_JGE: return OP_JLT;
    case OP_JLT: return OP_JGE;
    default: return 0;
    }
}

}  // namespace vok
