// Calling library built-ins from unit tests: typed operands built in memory, the routine
// called through call_routine, its one result read off the value stack.
//
//   LibCalls lc;                                   // arena, variable store, value stack
//   auto r = lc.call(rtn_SUBSTR, {lc.text("abcdef"), lc.num(2), lc.num(3)});
//   EXPECT_EQ(r.text, "bcd");
//
// call() pushes the ArgDesc (the argument count) first; call_plain() passes the operands
// alone, for routines that take no ArgDesc. Every call checks that the routine left
// exactly one result and takes it off the stack.
#pragma once
#include <cstring>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/operand.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
#include "support/error_trap.h"

namespace vok::test {

struct LibResult {
    std::uint8_t type = VT_FREE;  // ValueType of the result record
    std::string text;             // CHR, DAT (8 bytes), DTIME and BIN bytes
    double num = 0;               // NUM (either subtype)
    bool is_int = false;          // NUM held as a 16-bit integer
    bool log = false;             // LOG
};

class LibCalls {
public:
    LibCalls() {
        if (!mem_arena) fmbuf_create(kArenaDefaultSize);
        if (!vars_ready()) vars_init(1000);
        rpn_init();
        set_state_reset_initial();
        set_state_startup();
        operand_state.null_strict = 1;
    }

    // Typed operands; the bytes live as long as this object.
    VWord num(double v) {
        auto& o = add(9);
        o[0] = OK_DOUBLE;
        wrf64(o.data() + 1, v);
        return word(o);
    }
    VWord i16(std::uint16_t v) {
        auto& o = add(3);
        o[0] = OK_INT16;
        wr16(o.data() + 1, v);
        return word(o);
    }
    // A text: NUL-ended (kind 4), or counted (kind 5) when it holds a NUL byte.
    VWord text(const std::string& s) {
        if (s.find('\0') != std::string::npos && s.size() <= 255) {
            auto& o = add(s.size() + 2);
            o[0] = OK_TEXTC;
            o[1] = static_cast<std::uint8_t>(s.size());
            std::memcpy(o.data() + 2, s.data(), s.size());
            return word(o);
        }
        auto& o = add(s.size() + 2);
        o[0] = OK_TEXTZ;
        std::memcpy(o.data() + 1, s.data(), s.size());
        return word(o);
    }
    VWord logical(bool v) {
        auto& o = add(2);
        o[0] = OK_LOGICAL;
        o[1] = v ? 1 : 0;
        return word(o);
    }
    VWord date(const char* d8) {
        auto& o = add(9);
        o[0] = OK_DATE;
        std::memcpy(o.data() + 1, d8, 8);
        return word(o);
    }
    VWord datetime(std::uint32_t day_key, std::uint32_t seconds) {
        auto& o = add(9);
        o[0] = OK_DATETIME;
        wr32(o.data() + 1, day_key);
        wr32(o.data() + 5, seconds);
        return word(o);
    }
    VWord codeblock(std::uint32_t handle) {
        auto& o = add(5);
        o[0] = OK_CODEBLOCK;
        wr32(o.data() + 1, handle);
        return word(o);
    }
    VWord nil() { return word(add1(OK_NIL)); }
    VWord null() { return word(add1(OK_NULL)); }
    // A reference to a variable by name (kind 12).
    VWord name(const char* n) {
        auto& o = add(5);
        o[0] = OK_NAME;
        wr32(o.data() + 1, sym_intern(n));
        return word(o);
    }
    // Assigns a text, number or logical to a variable by name.
    void set_text(const char* n, const std::string& v) {
        const std::uint8_t* ref = op(name(n));
        var_store_text(reinterpret_cast<const std::uint8_t*>(v.data()), ref, static_cast<std::int32_t>(v.size()));
    }
    void set_num(const char* n, double v) {
        VarCell* c = cell_make(op(name(n)), OK_DOUBLE, 8);
        c->dbl = v;
    }

    // Calls a routine that takes an ArgDesc; `imm` marks arguments (1-8) passed as immediates.
    LibResult call(const Callee& c, std::initializer_list<VWord> args, unsigned imm = 0) {
        std::vector<VWord> w;
        w.push_back(static_cast<VWord>(args.size() | (imm << 8)));
        w.insert(w.end(), args.begin(), args.end());
        return run(c, w);
    }
    LibResult call(Routine r, std::initializer_list<VWord> args, unsigned imm = 0) { return call(Callee{r}, args, imm); }
    LibResult call_plain(Routine r, std::initializer_list<VWord> args) {
        std::vector<VWord> w(args.begin(), args.end());
        return run(Callee{r}, w);
    }

    static const std::uint8_t* op(VWord w) { return reinterpret_cast<const std::uint8_t*>(w); }

private:
    std::deque<std::vector<std::uint8_t>> ops_;

    std::vector<std::uint8_t>& add(std::size_t n) { return ops_.emplace_back(n, 0); }
    std::vector<std::uint8_t>& add1(std::uint8_t kind) {
        auto& o = add(1);
        o[0] = kind;
        return o;
    }
    static VWord word(const std::vector<std::uint8_t>& o) { return reinterpret_cast<VWord>(o.data()); }

    LibResult run(const Callee& c, const std::vector<VWord>& w) {
        int before = rpn_depth();
        call_routine(c, w.data(), static_cast<int>(w.size()));
        LibResult res;
        EXPECT_EQ(rpn_depth(), before + 1) << "a built-in leaves exactly one result";
        if (rpn_depth() != before + 1) return res;
        ValueRecord* v = top_kxrpn();
        res.type = v->type;
        switch (v->type) {
            case VT_CHR: case VT_BIN:
                if (v->length > 0) res.text.assign(reinterpret_cast<const char*>(v->ptr), v->length);
                break;
            case VT_NUM:
                res.is_int = v->subtype == kNumInt;
                res.num = res.is_int ? v->v.i16 : v->v.dbl;
                break;
            case VT_LOG: res.log = v->v.log != 0; break;
            case VT_DAT: case VT_DTIME: res.text.assign(reinterpret_cast<const char*>(v->v.bytes), 8); break;
            default: break;
        }
        pop_kxrpn();
        return res;
    }
};

}  // namespace vok::test
