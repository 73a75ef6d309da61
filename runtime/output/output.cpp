// Output of the print and SAY commands (see output.h).
#include "runtime/output/output.h"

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
#include "runtime/core/routine_args.h"
#include "runtime/output/channels.h"
#include "runtime/output/colors.h"
#include "runtime/output/picture.h"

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

// Between the elements of an array item: ? and ?? start a new line, LPRINT moves the
// printer head to the next row.
void item_break(int destination);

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
    return operand_eval(op, KM_ANY_VALUE) == 0 && operand_state.value_acc.kind == OK_NAMETEXT;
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
            item_break(run.destination);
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


bool alternate_on() { return set_state.on(SET_ALTERNATE); }
bool print_on() { return set_state.on(SET_PRINT); }

// The column a printer or device head moves to: never left of SET MARGIN.
int with_margin(int column) {
    const int m = set_state.b[SET_MARGIN];
    return column < m ? m : column;
}

// Column 0 of the printer's next row (a row of 255 counts as 0).
void printer_next_row() {
    if (print_head.row == 255) print_head.row = 0;
    channel_goto(kPrinterChannel, print_head.row + 1, 0);
}

void item_break(int destination) {
    if (destination == kOutPrinter) printer_next_row();
    else print_newline(0);
}

void to_console(const char* text, std::size_t length) {
    con_write(text, length);
    con_sync_cursor();
}

// Where @...SAY puts its text: the logical cursor on the screen, else the head of the
// printer or the device file at the column raised to SET MARGIN.
void say_position(int row, int col) {
    const std::uint8_t device = set_state.b[SET_DEVICE];
    if (device == 'S') {
        con_set_pos(row > con_last_row() ? con_last_row() : row, col > con_last_col() ? con_last_col() : col);
        return;
    }
    const int channel = device == 'P' ? kPrinterChannel : kDeviceChannel;
    channel_open(channel);
    channel_goto(channel, row, with_margin(col));
}

// The ? and ?? forms with one item: the item, its picture, then the column and colour words.
const std::uint8_t* word_op(const VWord* args, unsigned i) {
    return i <= lib_argc(args) && !argdesc_is_immediate(args[0], i) ? arg_op(args[i]) : nullptr;
}
const std::uint8_t* picture_op(const VWord* args, unsigned i) { return word_op(args, i); }

}  // namespace

void say_to_destination(const char* text, std::size_t length, int destination) {
    switch (destination) {
    case kOutResult:
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(text), static_cast<std::int32_t>(length));
        return;
    case kOutPrint:
        if (length == 0) return;
        if (console_on()) {
            to_console(text, length);
            if (alternate_on()) alternate_write(text, length);
        }
        if (print_on()) prn_print(text, length);
        return;
    case kOutSay: {
        if (length == 0) return;
        const std::uint8_t device = set_state.b[SET_DEVICE];
        if (device == 'S') to_console(text, length);
        else channel_print(device == 'P' ? kPrinterChannel : kDeviceChannel, text, length);
        return;
    }
    default:
        prn_print(text, length);
        return;
    }
}

void say_formatted(const std::uint8_t* value, const std::uint8_t* picture, const std::uint8_t* colour,
                   int destination) {
    if (destination != kOutResult) con_set_attr(color_first(colour));
    if (!value || reinterpret_cast<VWord>(value) == kNoArg) rt_error(ERR_PARAM_TYPE);
    TextArg pic{reinterpret_cast<const std::uint8_t*>(""), 0};
    if (picture && reinterpret_cast<VWord>(picture) != kNoArg && !is_nil_operand(picture)) pic = arg_text(picture);
    const std::string pic_copy(reinterpret_cast<const char*>(pic.data), pic.length > 0 ? static_cast<std::size_t>(pic.length) : 0);
    int width = 0;
    std::string text = picture_format_operand(value, reinterpret_cast<const std::uint8_t*>(pic_copy.data()),
                                              pic_copy.size(), 0, &width);
    if (width > 0) text.resize(static_cast<std::size_t>(width), ' ');
    say_to_destination(text.data(), text.size(), destination);
}

void print_newline(int column) {
    if (column < 0) column = 0;
    if (console_on()) {
        con_newline();
        if (alternate_on()) alternate_goto_col(true, column);
        con_set_pos(con_row(), column > con_last_col() ? con_last_col() : column);
        con_sync_cursor();
    }
    if (print_on()) {
        prn_open();
        if (print_head.row == 255) print_head.row = 0;
        channel_goto(kPrinterChannel, print_head.row + 1, with_margin(column));
    }
}

void print_col_sync(int column, int print_column) {
    if (console_on()) {
        if (column > con_last_col()) {
            con_newline();
            if (alternate_on()) alternate_goto_col(true, 0);
        } else {
            if (column < 0) column = 0;
            if (alternate_on()) alternate_goto_col(false, column);
            con_set_pos(con_row(), column);
        }
        con_sync_cursor();
    }
    if (print_on()) {
        prn_open();
        channel_goto(kPrinterChannel, print_head.row, with_margin(print_column));
    }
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

// ? list: a new line, then the items in the standard colour.
void rtn_CMDO_PRIN(const VWord* args) {
    print_newline(0);
    con_set_attr(color_set.standard);
    print_items(args, kOutPrint);
}

// ? item with PICTURE, COLUMN and COLOR: the item, picture, column and colour words.
void rtn_CMD_PRIN(const VWord* args) {
    print_newline(lib_arg_byte(args, 3, 0));
    say_formatted(word_op(args, 1), picture_op(args, 2), word_op(args, 4), kOutPrint);
}

// ?? list: the items where the cursor stands.
void rtn_CMDO_PPRI(const VWord* args) {
    con_set_attr(color_set.standard);
    print_col_sync(con_col(), print_head.col);
    print_items(args, kOutPrint);
}

// ?? item with PICTURE, COLUMN and COLOR.
void rtn_CMD_PPRI(const VWord* args) {
    const bool given = lib_arg_given(args, 3);
    const int column = lib_arg_byte(args, 3, 0);
    print_col_sync(given ? column : con_col(), given ? column : print_head.col);
    say_formatted(word_op(args, 1), picture_op(args, 2), word_op(args, 4), kOutPrint);
}

// LPRINT list: the items on the printer, then its next row.
void rtn_CMDO_LPRI(const VWord* args) {
    prn_open();
    print_items(args, kOutPrinter);
    printer_next_row();
}

// LPRINT item with PICTURE and COLUMN (default the head's column, raised to SET MARGIN).
void rtn_CMD_LPRI(const VWord* args) {
    prn_open();
    const int column = lib_arg_byte(args, 3, print_head.col);
    channel_goto(kPrinterChannel, print_head.row, with_margin(column));
    say_formatted(word_op(args, 1), picture_op(args, 2), nullptr, kOutPrinter);
    printer_next_row();
}

// @ row, col SAY value: its display text in the standard colour.
void rtn_CMDO_SAY(const VWord* args) {
    say_position(lib_arg_byte(args, 1, con_row()), lib_arg_byte(args, 2, con_col()));
    con_set_attr(color_set.standard);
    const std::uint8_t* op = word_op(args, 3);
    if (!op) rt_error(ERR_PARAM_TYPE);
    std::int32_t len = 0;
    const char* text = value_to_text(op, &len);
    say_to_destination(text, len > 0 ? static_cast<std::size_t>(len) : 0, kOutSay);
}

// @ row, col SAY value PICTURE p COLOR c.
void rtn_CMD_SAY(const VWord* args) {
    say_position(lib_arg_byte(args, 1, con_row()), lib_arg_byte(args, 2, con_col()));
    say_formatted(word_op(args, 3), picture_op(args, 4), word_op(args, 5), kOutSay);
}

// The bitmap and icon forms of SAY belong to the graphical edition.
void rtn_CMD_SAYBMP(const VWord*) { rt_error(ERR_CON32W_ONLY); }
void rtn_CMD_SAYICO(const VWord*) { rt_error(ERR_CON32W_ONLY); }

// TRANSFORM(value [, picture]).
void rtn_TRANSFORM(const VWord* args) {
    if (lib_argc(args) < 1) rt_error(ERR_PARAM_COUNT);
    std::uint8_t imm[9];
    const std::uint8_t* value = arg_op(args[1]);
    if (argdesc_is_immediate(args[0], 1)) {
        imm[0] = OK_DOUBLE;
        wrf64(imm + 1, static_cast<double>(static_cast<std::uint32_t>(args[1])));
        value = imm;
    }
    say_formatted(value, picture_op(args, 2), nullptr, kOutResult);
}

}  // namespace vok
