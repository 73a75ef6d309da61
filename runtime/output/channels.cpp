// The printer, device-file and alternate-file channels (see channels.h).
#include "runtime/output/channels.h"

#include <cstring>
#include <string>

#include "platform/arena.h"
#include "platform/code_placement.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"

namespace vok {

// Carries print output to two channels that share one head, and to the alternate file. Text from
// channel_print and movements from channel_goto both go byte by byte through put_byte, which moves
// the head and then fills the channel's buffer or writes straight to its file. A buffer goes out
// when it is full, flushed or closed. A channel must be opened before either call; the open takes
// the name that prn_set_name or dev_set_name left in set_state. The alternate file bypasses all
// this: its handle and column live in set_state and its writes are unbuffered.
PrintHead print_head = {0, 0};

namespace {

struct Channel {
    int handle = kNoFile;
    std::uint8_t* buffer = nullptr;  // arena block of kPrintBufferBytes, or none
    std::size_t fill = 0;
    // Kept apart from the name in set_state, so that a write error names the file this channel
    // really has open.
    char name[kSetNameMax] = "";     // the name it was opened under
    // The next open starts the file empty: set when the channel is named (SET PRINTER TO,
    // SET DEVICE TO FILE, the start of the run); every later open appends to it, so that
    // what was printed before printing was switched off and on again stays.
    bool fresh = true;
};
struct TranslateEntry {
    std::uint8_t ch;
    std::uint8_t count;
    std::uint8_t bytes[kTranslateBytes];
};

// The two output channels and the translation table.
struct ChannelLocal {
    Channel chan[2]{};
    TranslateEntry translate[kTranslateEntries]{};
    int translate_count = 0;
};
ChannelLocal g;

const char* channel_name(int channel) { return channel == kPrinterChannel ? set_state.printer_name : set_state.device_file_name; }

bool same_text(const char* a, const char* b) {
    while (*a && ascii_upper(*a) == ascii_upper(*b)) ++a, ++b;
    // Equal only when both texts ended together: "LPT" against "LPT1" stops at 0 against '1' and
    // gives false.
    return *a == *b;
}

// The names that are devices, not files: no buffer for them.
bool is_device_name(const char* name) {
    // Whole names are compared, so "LPT1.DOS" is not a device here and may get a buffer, while
    // "LPT1", which opens the same file, writes each byte at once.
    static const char* const kDevices[] = {"AUX", "COM", "CON", "NUL", "PRN", "LPT1", "LPT2", "LPT3", "LPT4"};
    for (const char* d : kDevices)
        if (same_text(name, d)) return true;
    return false;
}

// What a printer name opens on this system.
std::string system_file_of(const char* name) {
    if (same_text(name, "NUL")) return "/dev/null";
    if (same_text(name, "LPT1") || same_text(name, "LPT1.DOS") || same_text(name, "PRN")) return "LPT1.DOS";
    return name;
}

// Copies a name into a kSetNameMax buffer, cut to fit.
void keep_name(char* dst, const char* src) {
    const std::size_t n = strnlen(src, kSetNameMax - 1);
    std::memmove(dst, src, n);
    dst[n] = 0;
}

void write_all(int channel, const std::uint8_t* bytes, std::size_t n) {
    if (n == 0) return;
    if (fh_write(g.chan[channel].handle, static_cast<std::uint32_t>(n), bytes) != n)
        rt_error_text(ERR_WRITE, g.chan[channel].name);
}

// One byte to a channel: the head moves, then the byte goes to the buffer or the file.
void put_byte(int channel, std::uint8_t b) {
    switch (b) {
    // The head is an unsigned byte, so a backspace at column 0 leaves it at 255.
    case 8: --print_head.col; break;
    case 10: ++print_head.row; print_head.col = 0; break;
    case 12: print_head.row = 0; print_head.col = 0; break;
    case 13: print_head.col = 0; break;
    default: ++print_head.col; break;
    }
    Channel& c = g.chan[channel];
    if (!c.buffer) {
        write_all(channel, &b, 1);
        return;
    }
    // A full buffer waits for the next byte: the 4097th byte triggers the flush and then becomes
    // the first of the emptied buffer.
    if (c.fill == kPrintBufferBytes) channel_flush(channel);
    c.buffer[c.fill++] = b;
}

void require_open(int channel) {
    if (g.chan[channel].handle == kNoFile) rt_error(ERR_PRINTER_UNAVAILABLE);
}

}  // namespace

bool channel_is_open(int channel) { return g.chan[channel].handle != kNoFile; }

void channel_open(int channel) {
    Channel& c = g.chan[channel];
    if (c.handle != kNoFile) return;
    const char* name = channel_name(channel);
    const std::string file = system_file_of(name);
    int h = c.fresh ? fh_open(file.c_str(), "c") : fh_open(file.c_str(), "w");
    if (h == 0) h = fh_open(file.c_str(), "c");
    else if (h < 0 && c.fresh) h = fh_open(file.c_str(), "w");
    if (h <= 0) rt_error(ERR_PRINTER_ACCESS);
    // A reopened file is moved to its end so that new output follows the old. On failure the
    // handle is closed here because the channel does not hold it yet.
    if (!c.fresh && fh_seek(h, 2, 0) < 0) {
        fh_close(h);
        rt_error(ERR_PRINTER_ACCESS);
    }
    // The channel changes only after the open has succeeded, so a failed open leaves it closed and
    // still fresh.
    c.fresh = false;
    c.handle = h;
    keep_name(c.name, name);
    c.fill = 0;
    // The head is shared, so opening one channel also puts the other's position back to 0, 0.
    print_head = {0, 0};
    // Too little arena space is no error: the buffer stays null and put_byte writes each byte
    // directly.
    if (!is_device_name(name) && fmbuf_largest_free() > kPrintBufferBytes)
        c.buffer = static_cast<std::uint8_t*>(fmbuf_alloc(kPrintBufferBytes));
}

void channel_flush(int channel) {
    Channel& c = g.chan[channel];
    if (c.handle == kNoFile) return;
    const std::size_t n = c.fill;
    // Emptied before the write, so that bytes whose write raised an error are not sent again by a
    // later flush or close.
    c.fill = 0;
    if (c.buffer) write_all(channel, c.buffer, n);
}

void channel_close(int channel) {
    Channel& c = g.chan[channel];
    if (c.handle == kNoFile) return;
    // The flush needs the handle and the buffer, so it comes before both are released.
    channel_flush(channel);
    fh_close(c.handle);
    c.handle = kNoFile;
    if (c.buffer) fmbuf_free(c.buffer);
    c.buffer = nullptr;
}

void prn_set_name(const char* name) {
    Channel& c = g.chan[kPrinterChannel];
    // The comparison is exact, unlike that of device names: "lpt1" after "LPT1" closes the channel
    // and starts afresh.
    const bool same_open = c.handle != kNoFile && std::strcmp(name, set_state.printer_name) == 0;
    if (!same_open) {
        channel_close(kPrinterChannel);
        c.fresh = true;
    }
    keep_name(set_state.printer_name, name);
}

void dev_set_name(const char* name) {
    Channel& c = g.chan[kDeviceChannel];
    if (c.handle != kNoFile && std::strcmp(name, set_state.device_file_name) == 0) {
        channel_flush(kDeviceChannel);
    } else {
        channel_close(kDeviceChannel);
        c.fresh = true;
    }
    keep_name(set_state.device_file_name, name);
}

void channel_print(int channel, const char* text, std::size_t length) {
    require_open(channel);
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t b = static_cast<std::uint8_t>(text[i]);
        const TranslateEntry* t = nullptr;
        if (channel == kPrinterChannel)
            for (int k = 0; k < g.translate_count && !t; ++k)
                if (g.translate[k].ch == b) t = &g.translate[k];
        if (!t) {
            put_byte(channel, b);
            continue;
        }
        // Replacement bytes are not looked up again, so entries that map to each other cannot
        // loop. The head counts what is sent: one character replaced by three letters moves it
        // three columns.
        for (int k = 0; k < t->count; ++k) put_byte(channel, t->bytes[k]);
    }
}

void channel_goto(int channel, int row, int col) {
    require_open(channel);
    // From (10, 5) to (3, 2) the form feed gives (0, 0), three line ends give (3, 0) and two
    // blanks give (3, 2). The loops end on the head that put_byte moves, so row and col must lie
    // within 0 to 255.
    if (row < print_head.row) put_byte(channel, 12);
    while (print_head.row < row) {
        put_byte(channel, 13);
        put_byte(channel, 10);
    }
    while (print_head.col > col) put_byte(channel, 8);
    while (print_head.col < col) put_byte(channel, ' ');
}

void alternate_write(const char* text, std::size_t length) {
    if (set_state.alternate_handle == kNoFile || length == 0) return;
    if (fh_write(set_state.alternate_handle, static_cast<std::uint32_t>(length), text) != length)
        rt_error_text(ERR_WRITE, set_state.set_alternate_file);
    // Counts bytes modulo 256, control bytes included, so alternate_goto_col corrects the column
    // itself after a line end or backspace.
    set_state.alternate_column = static_cast<std::uint8_t>(set_state.alternate_column + length);
}

void alternate_goto_col(bool new_line, int col) {
    if (set_state.alternate_handle == kNoFile) return;
    if (new_line) {
        alternate_write("\r\n", 2);
        set_state.alternate_column = 0;
    }
    while (set_state.alternate_column > col) {
        // Worked out before the write, which adds one: at column 5 the backspace makes it 6, and
        // then 4 is stored.
        const std::uint8_t back = static_cast<std::uint8_t>(set_state.alternate_column - 1);
        alternate_write("\b", 1);
        set_state.alternate_column = back;
    }
    while (set_state.alternate_column < col) alternate_write(" ", 1);
}

void alternate_close() {
    if (set_state.alternate_handle == kNoFile) return;
    fh_close(set_state.alternate_handle);
    set_state.alternate_handle = kNoFile;
}

void translate_set(int c, const std::uint8_t* text, std::size_t length) {
    if (c < 0) {
        g.translate_count = 0;
        return;
    }
    int at = -1;
    for (int k = 0; k < g.translate_count; ++k)
        if (g.translate[k].ch == c) at = k;
    if (length == 0) {
        if (at < 0) return;
        // Closes the gap, since lookups scan only the first translate_count entries: removing
        // index 1 of 5 moves three entries down.
        std::memmove(&g.translate[at], &g.translate[at + 1], sizeof(TranslateEntry) * static_cast<std::size_t>(g.translate_count - at - 1));
        --g.translate_count;
        return;
    }
    if (at < 0) {
        // Only a new character needs a free entry; an existing one can be replaced even in a full
        // table.
        if (g.translate_count == kTranslateEntries) rt_error(ERR_TOO_MANY_TRANSLATES);
        at = g.translate_count++;
    }
    TranslateEntry& e = g.translate[at];
    e.ch = static_cast<std::uint8_t>(c);
    // Text beyond the first 10 bytes is dropped.
    e.count = static_cast<std::uint8_t>(length < kTranslateBytes ? length : kTranslateBytes);
    std::memcpy(e.bytes, text, e.count);
}

void channels_flush_all() {
    channel_flush(kPrinterChannel);
    channel_flush(kDeviceChannel);
}

void channels_reset() {
    for (int ch = 0; ch < 2; ++ch) {
        Channel& c = g.chan[ch];
        // Closes without flushing, so bytes still in the buffer are discarded.
        if (c.handle != kNoFile) fh_close(c.handle);
        // Without an arena there is no block to give back, and the pointer is simply forgotten
        // below.
        if (c.buffer && mem_arena) fmbuf_free(c.buffer);
        c = Channel{};
    }
    alternate_close();
    set_state.alternate_column = 0;
    print_head = {0, 0};
    g.translate_count = 0;
}

// ---- the routines ----

VOK_SELDOM void rtn_KLR_PRN_FLUSHALL(const VWord*) { channels_flush_all(); }

// PROW([n]) and PCOL([n]): the head's row or column; a given n sets it.
void rtn_PROW(const VWord* args) {
    // The old row is the result even when n sets a new one. Setting sends nothing to the printer;
    // it only changes where later movements start from, and 300 is stored as 44.
    const std::uint8_t before = print_head.row;
    if (lib_arg_given(args, 1)) print_head.row = static_cast<std::uint8_t>(lib_arg_int(args, 1, 0));
    pshi_kxrpn(before);
}
void rtn_PCOL(const VWord* args) {
    const std::uint8_t before = print_head.col;
    if (lib_arg_given(args, 1)) print_head.col = static_cast<std::uint8_t>(lib_arg_int(args, 1, 0));
    pshi_kxrpn(before);
}

// EJECT [n]: n form feeds (1 when not given) to the printer.
void rtn_CMD_EJEC(const VWord* args) {
    std::int32_t n = 1;
    const std::uint8_t* op = arg_op(args[0]);
    if (op && args[0] != kNoArg) arg_long(op, n);
    // Opened even when n is 0 or less, in which case no form feed follows.
    prn_open();
    for (std::int32_t i = 0; i < n; ++i) prn_print("\f", 1);
}

// TRANSLATE c TO text: c a number (its low byte) or a text (its first byte; an empty text
// clears the table).
void rtn_CMD_TRAN(const VWord* args) {
    const std::uint8_t* cop = arg_op(args[0]);
    int c;
    if (operand_eval(cop, KM_NUMBER) == 0) {
        std::int32_t v = 0;
        arg_long(cop, v);
        // The mask keeps c from being negative, which translate_set would take as clearing the
        // table: -1 becomes 255.
        c = v & 0xFF;
    } else {
        TextArg t = arg_text(cop);
        if (t.length <= 0) {
            translate_set(-1, nullptr, 0);
            return;
        }
        c = t.data[0];
    }
    TextArg r = arg_text(arg_op(args[1]));
    translate_set(c, r.data, r.length > 0 ? static_cast<std::size_t>(r.length) : 0);
}

}  // namespace vok
