// Number built-ins and binary conversions (see numbers.h).
#include "runtime/lib/numbers.h"

#include <cmath>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/rpn_fast.h"
#include "runtime/core/numtext.h"
#include "runtime/core/set_state.h"

namespace vok {

// ======================= pure helpers =======================

double mod_divisor_sign(double a, double b) {
    // b = 0 is caught first, so num_rem never sees a zero divisor. For -7 and 3, a remainder of -1
    // differs in sign from 3, so 3 is added and the result is 2; for 7 and -3, 1 becomes -2. A
    // zero remainder is left alone, since the correction would turn it into b.
    if (b == 0) return a;
    double r = rpn_fast::num_rem(a, b);
    if (r != 0 && ((r < 0) != (b < 0))) r += b;
    return r;
}

// Digits are weighted 2, 1, 2, 1 from the left, and k counts digits only, so punctuation does not
// shift the weights but a leading zero does. For "58", 5 doubles to 10 and counts as 1, 8 counts
// as 8, the sum is 9 and the check digit is '1'.
char mod10_digit(const std::uint8_t* p, std::size_t n) {
    // Only the first 5000 bytes count, which also keeps the sum far below the int limit.
    if (n > 5000) n = 5000;
    int sum = 0, k = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (p[i] < '0' || p[i] > '9') continue;
        int v = (p[i] - '0') * (k++ % 2 == 0 ? 2 : 1);
        // Subtracting 9 adds the two digits of a doubled value: 14 becomes 5, which is 1 + 4.
        sum += v > 9 ? v - 9 : v;
    }
    // This is a zero byte, not the character '0', so that push_digit can tell "no digits" from a
    // check digit of zero.
    if (k == 0) return 0;
    // A sum that is a multiple of 10 needs its own case, because 10 - 0 would run past '9'.
    return static_cast<char>('0' + (sum % 10 == 0 ? 0 : 10 - sum % 10));
}

// Weights run from the last digit leftwards, 2 up to 9 and then 2 again, skipping characters that
// are not digits. For "123" the sum is 3*2 + 2*3 + 1*4 = 16, the remainder 5 and the check digit
// '6'.
char mod11_digit(const std::uint8_t* p, std::size_t n) {
    // A longer text is cut at its end, so the weighting then starts from the last digit within the
    // first 256 bytes.
    if (n > 256) n = 256;
    int sum = 0, weight = 2;
    bool any = false;
    for (std::size_t i = n; i-- > 0;) {
        if (p[i] < '0' || p[i] > '9') continue;
        any = true;
        sum += (p[i] - '0') * weight;
        weight = weight == 9 ? 2 : weight + 1;
    }
    if (!any) return 0;
    int r = sum % 11;
    // Remainders 0 and 1 would give 11 and 10, which do not fit in one character.
    return static_cast<char>('0' + (r <= 1 ? 0 : 11 - r));
}

// Keeps no state: the same seed gives the same number each time. The unsigned arithmetic wraps at
// 32 bits by definition, and the result is taken from bits 16 to 30. Seed 1 gives 1103527590, and
// from that 16838.
int rand_next(std::uint32_t seed) {
    std::uint32_t next = seed * 1103515245u + 12345u;
    return static_cast<int>((next / 65536u) % 32768u);
}

// Indexed directly by the source byte, so all 256 entries must be present. Many entries share one
// value, so translating a text there and back does not always restore it.
const std::uint8_t kAscToEbc[256] = {
    0x00, 0x01, 0x02, 0x03, 0x37, 0x2D, 0x2E, 0x2F, 0x16, 0x05, 0x25, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x3C, 0x3D, 0x32, 0x26, 0x18, 0x19, 0x3F, 0x27, 0x22, 0x1D, 0x1E, 0x1F,
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xAD, 0xE0, 0xBD, 0x5F, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0x8B, 0x4F, 0xD0, 0xA1, 0x07,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x4A, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xAC, 0x40, 0x40, 0x40, 0x40, 0x40, 0x9B,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xBE, 0xBC,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x8F, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xBB, 0x40, 0x9C, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40,
    0x40, 0x9E, 0xAE, 0x8C, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0xAF, 0x40, 0x40, 0x40, 0x9F, 0x40,
};

const std::uint8_t kEbcToAsc[256] = {
    0x00, 0x01, 0x02, 0x03, 0x20, 0x09, 0x20, 0x7F, 0x20, 0x20, 0x20, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x20, 0x20, 0x08, 0x20, 0x18, 0x19, 0x20, 0x20, 0x20, 0x1D, 0x1E, 0x1F,
    0x20, 0x20, 0x1C, 0x20, 0x20, 0x0A, 0x17, 0x1B, 0x20, 0x20, 0x20, 0x20, 0x20, 0x05, 0x06, 0x07,
    0x20, 0x20, 0x16, 0x20, 0x20, 0x20, 0x20, 0x04, 0x20, 0x20, 0x20, 0x20, 0x14, 0x15, 0x20, 0x1A,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x9B, 0x2E, 0x3C, 0x28, 0x2B, 0x7C,
    0x26, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x21, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0x20, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x20, 0x7B, 0xF3, 0x20, 0x20, 0xC5,
    0x20, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0x20, 0xAF, 0xDB, 0x20, 0xF1, 0xFE,
    0x20, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x20, 0x20, 0xA9, 0x5B, 0xF2, 0xFA,
    0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0xD9, 0xBF, 0x5D, 0xBE, 0x20,
    0x20, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x5C, 0x20, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20,
};

// ======================= routines =======================

namespace {

// The number of a routine without an ArgDesc (args[0] is the operand).
double num0(const VWord* args, unsigned i = 0) {
    double d = 0;
    arg_double(arg_op(args[i]), d);
    return d;
}

// Integers toward zero through single precision, as the binary forms take them.
std::int64_t single_trunc(double v) { return trunc_to_i64(static_cast<double>(static_cast<float>(v))); }

void push_bytes(const void* p, std::size_t n) {
    // The length is narrowed to 32 bits, which is ample for the small buffers passed here.
    pshc_kxrpn(static_cast<const std::uint8_t*>(p), static_cast<std::int32_t>(n));
}

// The first n bytes of a text argument, missing bytes read as 0.
void first_bytes(const VWord* args, std::uint8_t* out, std::size_t n) {
    TextArg t = arg_text(arg_op(args[0]));
    std::size_t have = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    // Clearing first makes a short text read as a number whose high bytes are 0, as the values are
    // little-endian: BIN2I of "A" is 65. A negative length counts as empty.
    std::memset(out, 0, n);
    std::memcpy(out, t.data, have < n ? have : n);
}

void push_translated(const VWord* args, const std::uint8_t* table) {
    TextArg t = arg_text(arg_op(args[0]));
    // An empty text is answered here, so that rsv_kxrpn is asked only for a positive length.
    if (t.length <= 0) return push_bytes("", 0);
    // The result is as long as the source and is written straight into the space reserved on the
    // value stack.
    std::uint8_t* out = rsv_kxrpn(OK_TEXTZ, t.length);
    for (std::int32_t i = 0; i < t.length; ++i) out[i] = table[t.data[i]];
}

void push_digit(char d) {
    // Tests for the zero byte of mod10_digit and mod11_digit; the character '0' is nonzero and is
    // pushed as a digit.
    if (d) push_bytes(&d, 1);
    else push_bytes("", 0);
}

void push_str(const VWord* args, bool zero) {
    unsigned argc = lib_argc(args);
    // The number is most often an expression's value record, read here without the general
    // reader's accumulator load; NaN reads as the general reader's default, 0.
    double v = 0;
    // The immediate test has to come before arg_op, because an immediate's word holds the value
    // itself and not the place of an operand.
    if (argc >= 1 && !argdesc_is_immediate(args[0], 1) && rpn_fast::number_record(arg_op(args[1]), v)) {
        if (std::isnan(v)) v = 0;
    } else {
        v = lib_arg_double(args, 1, 0);
    }
    // kArgAbsent keeps a missing width apart from a width of 0; it becomes -1 for format_str
    // further down.
    std::int64_t w = lib_arg_int(args, 2, kArgAbsent);
    std::int64_t d = lib_arg_int(args, 3, 0);
    int fill = zero ? '0' : ' ';
    // STRZERO never looks at a fourth argument; its fill is '0' in every case.
    if (!zero && argc >= 4 && (argdesc_is_immediate(args[0], 4) || !is_nil_operand(arg_op(args[4])))) {
        // A given fill text gives its first byte; an empty one no fill at all. A NIL
        // counts as not given.
        TextArg f = lib_arg_text(args, 4);
        fill = f.length > 0 ? f.data[0] : -1;
    }
    // The limits are applied to the 64-bit value before it is narrowed to int, so a huge argument
    // cannot wrap: -5 gives 0 and 250 gives 100.
    int width = w == kArgAbsent ? -1 : static_cast<int>(w < 0 ? 0 : w > 100 ? 100 : w);
    int dec = static_cast<int>(d < 0 ? 0 : d > 100 ? 100 : d);
    char buf[kStrTextMax];
    int n = format_str(v, width, dec, fill, set_state.set_point, buf);
    push_bytes(buf, static_cast<std::size_t>(n));
}

// VOK and MIN: the chosen one of two numbers or two dates (b when they are equal).
void push_extreme(const VWord* args, bool larger) {
    // The first argument decides the type: if it is a date the second is read as a date, otherwise
    // both are read as numbers.
    const std::uint8_t* a = arg_op(args[0]);
    const std::uint8_t* b = arg_op(args[1]);
    if (operand_eval(a, KM_NUMBER | KM_DATE) != 0) rt_error(ERR_PARAM_TYPE, a);
    if (operand_state.value_acc.kind == OK_DATE) {
        std::uint8_t da[8];
        // The first date is copied because value_acc is shared and reading the second may replace
        // it.
        std::memcpy(da, operand_state.value_acc.data, 8);
        TextArg db = arg_date(b);
        int c = std::memcmp(da, db.data, 8);
        bool take_a = larger ? c > 0 : c < 0;
        return pshd_kxrpn(take_a ? da : db.data);
    }
    double x = 0, y = 0;
    arg_double(a, x);
    arg_double(b, y);
    // A NaN on either side makes the comparison false, so the second number is the result.
    bool take_a = larger ? x > y : x < y;
    pshnum_kxrpn(take_a ? x : y);
}

}  // namespace

void rtn_uABS(const VWord* args) { pshnum_kxrpn(std::fabs(lib_arg_double(args, 1, 0))); }

void rtn_uINT(const VWord* args) {
    double t = std::trunc(num0(args));
    // Truncating -0.5 gives negative zero, which compares equal to 0 and is replaced by plain
    // zero.
    pshnum_kxrpn(t == 0 ? 0.0 : t);
}

void rtn_ROUND(const VWord* args) {
    double v = lib_arg_double(args, 1, 0);
    double dd = lib_arg_double(args, 2, 0);
    // The decimals pass through single precision and are truncated toward zero.
    float f = static_cast<float>(dd);
    // An infinite or NaN count of decimals becomes 0; otherwise 2.9 gives 2 and -1.5 gives -1.
    std::int64_t d = std::isfinite(f) ? trunc_to_i64(static_cast<double>(f)) : 0;
    if (d > kFixedMaxDecimals) d = kFixedMaxDecimals;
    // The lower limit is negative, so negative counts do reach round_decimal.
    if (d < -kFixedMaxIntDigits) d = -kFixedMaxIntDigits;
    pshnum_kxrpn(round_decimal(v, static_cast<int>(d)));
}

void rtn_MOD(const VWord* args) {
    pshnum_kxrpn(mod_divisor_sign(lib_arg_double(args, 1, 0), lib_arg_double(args, 2, 0)));
}

void rtn_SIGN(const VWord* args) {
    double v = num0(args);
    // A NaN fails both comparisons and gives 0.
    pshnum_kxrpn(v > 0 ? 1.0 : v < 0 ? -1.0 : 0.0);
}

void rtn_uVOK(const VWord* args) { push_extreme(args, true); }
void rtn_uMIN(const VWord* args) { push_extreme(args, false); }

void rtn_KLOG(const VWord* args) {
    double v = lib_arg_double(args, 1, 0);
    // Zero, negative numbers and NaN give 0 instead of an infinity or a NaN from the library.
    pshnum_kxrpn(v > 0 ? std::log(v) : 0.0);
}
void rtn_KLOG10(const VWord* args) {
    double v = lib_arg_double(args, 1, 0);
    pshnum_kxrpn(v > 0 ? std::log10(v) : 0.0);
}
void rtn_KSQRT(const VWord* args) {
    double v = lib_arg_double(args, 1, 0);
    // Negative numbers and NaN fail the test and give 0.
    pshnum_kxrpn(v >= 0 ? std::sqrt(v) : 0.0);
}
void rtn_KEXP(const VWord* args) { pshnum_kxrpn(std::exp(lib_arg_double(args, 1, 0))); }

void rtn_uRAND(const VWord* args) {
    // Without an argument the seed is 1, so the result is the same on each call. A negative seed
    // wraps to 32 bits unsigned: -1 becomes 4294967295.
    std::int64_t seed = lib_arg_int(args, 1, 1);
    pshnum_kxrpn(rand_next(static_cast<std::uint32_t>(seed)));
}

void rtn_STR(const VWord* args) { push_str(args, false); }
void rtn_STRZERO(const VWord* args) { push_str(args, true); }

void rtn_VAL(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    std::size_t n = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    // The cut at 255 bytes keeps the copy within buf.
    if (n > 255) n = 255;
    // SET POINT's character reads as the point, and so does "." itself.
    char buf[256];
    std::memcpy(buf, t.data, n);
    if (set_state.set_point != '.')
        for (std::size_t i = 0; i < n; ++i)
            if (buf[i] == set_state.set_point) buf[i] = '.';
    // Starts at 0, because the result of scan_number is not checked and v is pushed either way.
    double v = 0;
    scan_number(buf, n, '.', &v);
    pshf_kxrpn(v);
}

void rtn_BIN2I(const VWord* args) {
    std::uint8_t b[2];
    first_bytes(args, b, 2);
    // Read as signed, so the bytes FF FF give -1.
    pshnum_kxrpn(rds16(b));
}
void rtn_BIN2W(const VWord* args) {
    std::uint8_t b[2];
    first_bytes(args, b, 2);
    // The same two bytes read as unsigned: FF FF gives 65535 here.
    pshnum_kxrpn(rd16(b));
}
void rtn_BIN2L(const VWord* args) {
    std::uint8_t b[4];
    first_bytes(args, b, 4);
    // Signed again, over four bytes: four FF bytes give -1.
    pshnum_kxrpn(rds32(b));
}
void rtn_BIN2F(const VWord* args) {
    std::uint8_t b[8];
    // A little-endian double keeps its sign and exponent in the last bytes, so a text shorter than
    // 8 bytes loses those and not just precision.
    first_bytes(args, b, 8);
    pshf_kxrpn(rdf64(b));
}

void rtn_I2BIN(const VWord* args) {
    std::uint8_t b[2];
    // Only the low 16 bits are kept: 70000 is stored as 4464, and -1 as FF FF.
    wr16(b, static_cast<std::uint16_t>(single_trunc(lib_arg_double(args, 1, 0))));
    push_bytes(b, 2);
}
void rtn_L2BIN(const VWord* args) {
    std::uint8_t b[4];
    // Single precision holds 24 significant bits, so 16777217 is stored as 16777216.
    wr32(b, static_cast<std::uint32_t>(single_trunc(lib_arg_double(args, 1, 0))));
    push_bytes(b, 4);
}
void rtn_W2BIN(const VWord* args) {
    std::uint8_t b[2];
    // Read by the integer reader and not through single_trunc; the low 16 bits are kept, so 65536
    // becomes 0.
    wr16(b, static_cast<std::uint16_t>(lib_arg_int(args, 1, 0)));
    push_bytes(b, 2);
}
void rtn_F2BIN(const VWord* args) {
    std::uint8_t b[8];
    // The double is stored whole, without the pass through single precision that I2BIN and L2BIN
    // make.
    wrf64(b, lib_arg_double(args, 1, 0));
    push_bytes(b, 8);
}

void rtn_ASC2EBC(const VWord* args) { push_translated(args, kAscToEbc); }
void rtn_EBC2ASC(const VWord* args) { push_translated(args, kEbcToAsc); }

void rtn_MOD10(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    // A negative length is treated as an empty text, which has no digits and so gives an empty
    // result.
    push_digit(mod10_digit(t.data, t.length > 0 ? static_cast<std::size_t>(t.length) : 0));
}
void rtn_MOD11(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    push_digit(mod11_digit(t.data, t.length > 0 ? static_cast<std::size_t>(t.length) : 0));
}

}  // namespace vok
