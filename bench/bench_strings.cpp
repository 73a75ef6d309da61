// String built-ins at their sizes of use: building a 60,000-byte text piece by piece
// (REPLICATE, STUFF), scanning it with SUBSTR and AT as a program walks a text, replacing
// through it with STRTRAN, and number texts with STR. Each result is pushed on the value
// stack and popped again, as compiled code does.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/core/set_state.h"

using namespace vok;

namespace {

std::vector<std::uint8_t> text_op(const std::string& s) {
    std::vector<std::uint8_t> o(s.size() + 2, 0);
    o[0] = OK_TEXTZ;
    std::memcpy(o.data() + 1, s.data(), s.size());
    return o;
}

std::vector<std::uint8_t> num_op(double v) {
    std::vector<std::uint8_t> o(9);
    o[0] = OK_DOUBLE;
    wrf64(o.data() + 1, v);
    return o;
}

VWord w(const std::vector<std::uint8_t>& o) { return reinterpret_cast<VWord>(o.data()); }

double ms_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The length of the text on top of the stack, popped.
std::int32_t pop_text_length() {
    std::int32_t n = top_kxrpn()->length;
    pop_kxrpn();
    return n;
}

}  // namespace

int main() {
    fmbuf_create(kArenaDefaultSize);
    vars_init(1000);
    rpn_init();
    set_state_startup();

    const std::string base(60000, 'x');
    std::string text = base;
    for (std::size_t i = 97; i < text.size(); i += 97) text[i] = ';';
    auto t_op = text_op(text);

    // REPLICATE of a 10-byte text to 60,000 bytes.
    auto piece = text_op("abcdefghij");
    auto count = num_op(6000);
    auto t0 = std::chrono::steady_clock::now();
    long total = 0;
    for (int i = 0; i < 2000; ++i) {
        call_routine(rtn_REPLICATE, {2, w(piece), w(count)});
        total += pop_text_length();
    }
    std::printf("REPLICATE 60,000 bytes x2000: %.1f ms (%ld bytes)\n", ms_since(t0), total);

    // STUFF into the middle of a 60,000-byte text.
    auto mid = num_op(30000), del = num_op(10), ins = text_op("0123456789ABCDEF");
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 2000; ++i) {
        call_routine(rtn_STUFF, {4, w(t_op), w(mid), w(del), w(ins)});
        total += pop_text_length();
    }
    std::printf("STUFF in 60,000 bytes x2000: %.1f ms\n", ms_since(t0));

    // Walking the text field by field: AT for the next ";" from a start, SUBSTR for the field.
    auto semi = text_op(";");
    t0 = std::chrono::steady_clock::now();
    long fields = 0;
    for (int round = 0; round < 20; ++round) {
        double start = 1;
        for (;;) {
            auto s = num_op(start);
            call_routine(rtn_uAT, {3, w(semi), w(t_op), w(s)});
            double at = top_kxrpn()->subtype == kNumInt ? top_kxrpn()->v.i16 : top_kxrpn()->v.dbl;
            pop_kxrpn();
            if (at == 0) break;
            auto len = num_op(at - start);
            call_routine(rtn_SUBSTR, {3, w(t_op), w(s), w(len)});
            pop_text_length();
            ++fields;
            start = at + 1;
        }
    }
    std::printf("AT + SUBSTR over 60,000 bytes x20 (%ld fields): %.1f ms\n", fields, ms_since(t0));

    // STRTRAN of every ";" in the text.
    auto rep = text_op(", ");
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 500; ++i) {
        call_routine(rtn_STRTRAN, {3, w(t_op), w(semi), w(rep)});
        total += pop_text_length();
    }
    std::printf("STRTRAN 618 hits in 60,000 bytes x500: %.1f ms\n", ms_since(t0));

    // STR of numbers with decimals.
    auto width = num_op(15), decs = num_op(4);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 200000; ++i) {
        auto v = num_op(i * 1.0001);
        call_routine(rtn_STR, {3, w(v), w(width), w(decs)});
        total += pop_text_length();
    }
    std::printf("STR(n, 15, 4) x200000: %.1f ms\n", ms_since(t0));
    return total > 0 ? 0 : 1;
}
