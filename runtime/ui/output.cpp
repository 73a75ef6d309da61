// Output of the print commands (? and ??) through the console channel.
#include "runtime/ui/output.h"

#include <cstdint>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/console.h"
#include "platform/rt_error.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"
#include "runtime/core/value_text.h"

namespace vok {

namespace {

// The most item words a print routine reads behind its descriptor: the call gate hands it
// no more, so a descriptor that claims more is held to this.
constexpr unsigned kMaxItems = kGateMaxWords - 1;

bool console_on() { return set_state.on(SET_CONSOLE); }

// A print list is gathered into one run before it goes out, so that the teletype writer
// sees it as one write: a piece that ends in the last column would otherwise leave the
// cursor there, and the next piece would overwrite that cell. A run longer than the buffer
// goes out in parts, each holding back its last byte for the next part, so that no part
// but the last ends the write.
constexpr std::size_t kRunBytes = 4096;

struct PrintRun {
    int destination;
    std::size_t fill = 0;
    char bytes[kRunBytes];

    void flush() {
        if (fill) say_to_destination(bytes, fill, destination);
        fill = 0;
    }
    void add(const char* p, std::size_t n) {
        while (n) {
            if (fill == kRunBytes) {
                say_to_destination(bytes, fill - 1, destination);
                bytes[0] = bytes[fill - 1];
                fill = 1;
            }
            std::size_t k = kRunBytes - fill;
            if (k > n) k = n;
            std::memcpy(bytes + fill, p, k);
            fill += k;
            p += k;
            n -= k;
        }
    }
};

// The text of one scalar operand into the run.
void add_value(const std::uint8_t* op, PrintRun& run) {
    std::int32_t len = 0;
    const char* text = value_to_text(op, &len);
    if (len > 0) run.add(text, static_cast<std::size_t>(len));
}

// The reference behind an operand: a value record of a variable stands for its reference.
const std::uint8_t* plain_reference(const std::uint8_t* op) {
    if (op[0] != OK_VALUE) return op;
    const auto* r = reinterpret_cast<const ValueRecord*>(op);
    return r->type == VT_VAR ? r->ptr : nullptr;
}

// The symbol a reference to an array names, or kNoSym.
SymHandle array_symbol(const std::uint8_t* ref) {
    switch (ref[0]) {
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_ELEMENT: case OK_BYREF:
        return rd32(ref + 1);
    case OK_NAMETEXT: case OK_NAMETEXT_MOD:
        return sym_find_text(reinterpret_cast<const char*>(ref + 1));
    default:
        return kNoSym;
    }
}

// True when the operand is (or names) an array.
bool is_array(const std::uint8_t* op) {
    if (operand_is_null(op)) return false;
    return operand_eval(op, KM_ANY_VALUE) == 0 && value_acc.kind == OK_NAMETEXT;
}

// An array item: every element of the level the reference addresses, in order (the
// elements of its rows too), each after the first on a new line. Each element is read
// through an element reference with one index per dimension, so it shows exactly as
// the same element written in the program would.
void print_array(const std::uint8_t* op, PrintRun& run) {
    const std::uint8_t* ref = plain_reference(op);
    const SymHandle sym = ref ? array_symbol(ref) : kNoSym;
    if (sym == kNoSym) {
        add_value(op, run);
        return;
    }
    const ArrayLevel lv = arr_locate(op);
    const std::uint32_t ndims = lv.desc->ndims;
    std::uint8_t elem[6 + 4 * 255];
    if (ndims > 255) rt_error(ERR_ARRAY_SHAPE, op);
    elem[0] = OK_ELEMENT;
    wr32(elem + 1, sym);
    elem[5] = static_cast<std::uint8_t>(ndims);
    const std::uint32_t count = lv.length * lv.stride;
    for (std::uint32_t k = 0; k < count; ++k) {
        if (k > 0) {
            run.flush();
            print_newline(0);
        }
        const std::uint32_t logical = lv.base + k;
        for (std::uint32_t j = 0; j < ndims; ++j) {
            const ArrayDim& d = lv.desc->dims()[j];
            wr32(elem + 6 + 4 * j, (logical / d.stride) % d.size);
        }
        add_value(elem, run);
    }
}

// One item of a print list. A word marked immediate is a whole number given directly and
// shows as a number value would; any other word points at an operand. A word that was never
// pushed reads as zero: the descriptor claimed more items than were passed.
void print_item(VWord word, bool immediate, PrintRun& run) {
    if (immediate) {
        // Shown as the number value it stands for, through the same display text.
        const std::int32_t v = arg_imm(word);
        std::uint8_t num[9];
        if (v >= 0 && v <= 0xFFFF) {
            num[0] = OK_INT16;
            wr16(num + 1, static_cast<std::uint16_t>(v));
        } else {
            num[0] = OK_DOUBLE;
            wrf64(num + 1, static_cast<double>(v));
        }
        add_value(num, run);
        return;
    }
    const std::uint8_t* op = arg_op(word);
    if (!op) rt_error(ERR_PARAM_TYPE);
    if (is_array(op)) print_array(op, run);
    else add_value(op, run);
}

}  // namespace

void say_to_destination(const char* text, std::size_t length, int destination) {
    if (destination != kOutPrint || length == 0) return;
    if (console_on()) {
        con_write(text, length);
        con_sync_cursor();
        // The alternate file (SET ALTERNATE) receives the same text here once it is built.
    }
    // The printer channel (SET PRINT) joins here once it is built.
}

void print_newline(int column) {
    if (!console_on()) return;
    con_newline();
    if (column < 0) column = 0;
    if (column > con_last_col()) column = con_last_col();
    con_set_pos(con_row(), column);
    con_sync_cursor();
}

void print_col_sync(int column, int /*print_column*/) {
    if (!console_on()) return;
    if (column > con_last_col()) {
        con_newline();
    } else {
        con_set_pos(con_row(), column < 0 ? 0 : column);
    }
    con_sync_cursor();
}

void print_items(const VWord* args, int destination) {
    const VWord desc = args[0];
    unsigned n = argdesc_count(desc);
    if (n > kMaxItems) n = kMaxItems;
    static PrintRun run;
    run.destination = destination;
    run.fill = 0;
    for (unsigned i = 1; i <= n; ++i) {
        if (i > 1) run.add(" ", 1);
        print_item(args[i], argdesc_is_immediate(desc, i), run);
    }
    run.flush();
}

// ? list: a new line, then the items.
void rtn_CMDO_PRIN(const VWord* args) {
    print_newline(0);
    print_items(args, kOutPrint);
}

// ?? list: the items where the cursor stands.
void rtn_CMDO_PPRI(const VWord* args) {
    print_col_sync(con_col(), 0);
    print_items(args, kOutPrint);
}

}  // namespace vok
