// String built-ins (see strings.h).
#include "runtime/lib/strings.h"

#include <cmath>
#include <cstring>

#include "platform/bytes_le.h"
#include "platform/files.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/set_state.h"
#include "runtime/core/text_builtins.h"
#include "runtime/core/text_match.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/numbers.h"

namespace vok {

// ======================= pure algorithms =======================

namespace {

// Returns a digit character, or 0 for a byte that has no code, such as a vowel, H, W, Y, a digit
// or punctuation; soundex_code skips those. Small letters have no cases here, so the byte must be
// upper-cased first.
char soundex_digit(std::uint8_t c) {
    switch (c) {
        case 'B': case 'F': case 'P': case 'V': return '1';
        case 'C': case 'G': case 'J': case 'K': case 'Q': case 'S': case 'X': case 'Z': case 128: return '2';
        case 'D': case 'T': return '3';
        case 'L': return '4';
        case 'M': case 'N': return '5';
        case 'R': return '6';
        default: return 0;
    }
}

}  // namespace

// Keeps the first non-blank byte, upper-cased, whatever it is, and appends up to three digits.
// Only repeats of the same byte collapse, so neighbouring letters that share a digit each add one:
// Jackson gives J222 from C, K and S.
void soundex_code(const std::uint8_t* p, std::size_t n, char out[4]) {
    // The prefilled zeros serve as padding when the digits run out early, and as the whole result
    // for an empty or all-blank text.
    std::memcpy(out, "0000", 4);
    std::size_t i = 0;
    while (i < n && p[i] == ' ') ++i;
    if (i == n) return;
    std::uint8_t prev = cp_upper(p[i]);
    out[0] = static_cast<char>(prev);
    ++i;
    int k = 1;
    while (k < 4 && i < n) {
        // Runs of the same byte count once.
        while (i < n && cp_upper(p[i]) == prev) ++i;
        if (i == n) break;
        std::uint8_t c = cp_upper(p[i]);
        char d = soundex_digit(c);
        if (d) out[k++] = d;
        // prev also takes bytes without a digit, so a vowel separates two equal letters: BB gives
        // B000, but BAB gives B100.
        prev = c;
        ++i;
    }
}

// One point for equal first bytes, plus one for each digit of a that finds a partner anywhere in
// b. A123 against A311 gives 3: the A, the 1 and the 3. Padding zeros pair up too, so A000 against
// B000 also gives 3.
int soundex_difference(const char a[4], const char b[4]) {
    int count = a[0] == b[0] ? 1 : 0;
    // Marks the digits of b that already have a partner, so that a repeated digit in a cannot
    // count the same one twice.
    bool used[3] = {false, false, false};
    for (int x = 1; x < 4; ++x) {
        for (int y = 1; y < 4; ++y) {
            if (!used[y - 1] && b[y] == a[x]) {
                used[y - 1] = true;
                ++count;
                break;
            }
        }
    }
    return count;
}

// Positions are 1-based outside and 0-based inside, which leaves 0 free to mean not found. A
// negative start is treated like 1. STRTRAN relies on this to resume a search at a given offset by
// passing the offset plus 1.
std::size_t text_at(const std::uint8_t* nd, std::size_t nl, const std::uint8_t* tx, std::size_t tl,
                    std::int64_t start) {
    // This test must come before the subtractions tl - nl below, which are unsigned and would wrap
    // for a needle longer than the text.
    if (nl == 0 || nl > tl) return 0;
    std::size_t from = start <= 1 ? 0 : static_cast<std::size_t>(start - 1);
    if (from > tl - nl) return 0;
    for (std::size_t p = from; p + nl <= tl; ++p) {
        // The search for the first byte covers only offsets where the whole needle still fits.
        // With tl 5, nl 2 and p 1 it looks at 3 bytes, offsets 1 to 3, so the memcmp below stays
        // inside the text.
        const void* hit = std::memchr(tx + p, nd[0], tl - nl - p + 1);
        if (!hit) return 0;
        p = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - tx);
        if (std::memcmp(tx + p, nd, nl) == 0) return p + 1;
    }
    return 0;
}

// The match must end within the first e bytes. Looking for BC in ABCABC gives 5 with end 6, but 2
// with end 5, because the later match would end at byte 6.
std::size_t text_rat(const std::uint8_t* nd, std::size_t nl, const std::uint8_t* tx, std::size_t tl,
                     std::int64_t end) {
    std::size_t e = end < 0 ? 0 : end > static_cast<std::int64_t>(tl) ? tl : static_cast<std::size_t>(end);
    if (nl == 0) return e;
    if (nl > e) return 0;
    // p starts one above the last possible offset because the condition decrements it before the
    // body runs. This form lets the unsigned p reach offset 0 and then stop without wrapping.
    for (std::size_t p = e - nl + 1; p-- > 0;)
        if (tx[p] == nd[0] && std::memcmp(tx + p, nd, nl) == 0) return p + 1;
    return 0;
}

namespace {

// Code page 860 letters 128-169 and the plain capitals RAW gives them (0: unchanged).
const std::uint8_t kRawTable[42] = {
    'C', 'U', 'E', 'A', 'A', 'A', 'A', 'C', 'E', 'E',  // 128-137
    'E', 'I', 'O', 'I', 'A', 'A', 'E', 'A', 'E', 'O',  // 138-147
    'O', 'O', 'U', 'U', 'I', 'O', 'U', 0,   0,   'U',  // 148-157
    0,   'O', 'A', 'I', 'O', 'U', 'N', 'N', 0,   0,    // 158-167
    0,   'O',                                          // 168-169
};

bool in_set(std::uint8_t c, const std::uint8_t* set, std::size_t n) {
    return std::memchr(set, c, n) != nullptr;
}
// Together the two sets hold exactly the bytes from 128 to 169 that have a nonzero entry in
// kRawTable. The remaining bytes of that range, such as 155, are neither lower nor upper case, so
// a change to one table should be checked against the others.
const std::uint8_t kLowerSet[] = {129, 130, 131, 132, 133, 135, 136, 138, 141, 147, 148, 149, 151, 160, 161, 162, 163, 164};
const std::uint8_t kUpperSet[] = {128, 134, 137, 139, 140, 142, 143, 144, 145, 146, 150, 152, 153, 154, 157, 159, 165, 169};

}  // namespace

bool cp_is_lower(std::uint8_t c) { return (c >= 'a' && c <= 'z') || in_set(c, kLowerSet, sizeof kLowerSet); }
bool cp_is_upper(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || in_set(c, kUpperSet, sizeof kUpperSet); }

// Gives a plain capital for small and capital accented letters alike, so 128 and 135 both become
// C. A zero table entry falls through to the last line and leaves the byte as it is.
std::uint8_t raw_byte(std::uint8_t c) {
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t>(c - 32);
    if (c >= 128 && c <= 169 && kRawTable[c - 128]) return kRawTable[c - 128];
    return c;
}

// Lower-cases everything, then raises the chosen initials, so capitals inside a word are lost. The
// first word is capitalised even if it is a particle, but only when it starts at byte 0: with a
// leading blank it follows the ordinary rule, and " da silva" becomes " da Silva".
void initcap_bytes(std::uint8_t* p, std::size_t n) {
    if (n == 0) return;
    lowcase_bytes(p, n);
    p[0] = cp_upper(p[0]);
    // Every byte from A upwards belongs to a word, including the accented letters above 127 and
    // signs such as the underscore. Digits, blanks and the apostrophe separate words.
    auto is_word = [](std::uint8_t c) { return c >= 'A'; };
    std::size_t i = 0;
    while (i < n && is_word(p[i])) ++i;  // the first word keeps its capital
    while (i < n) {
        while (i < n && !is_word(p[i])) ++i;
        if (i == n) break;
        std::size_t w = i;
        while (i < n && is_word(p[i])) ++i;
        std::size_t wl = i - w;
        // A particle stays small only when a blank follows it directly. At the end of the text, or
        // before a comma, it gets its capital like another word.
        bool blank_after = i < n && p[i] == ' ';
        // Compares the word as it stands at the moment of the call: small letters before the
        // capital is set, which the particles need, and a capital D afterwards.
        auto word_is = [&](const char* s) { return wl == std::strlen(s) && std::memcmp(p + w, s, wl) == 0; };
        if (blank_after && (word_is("e") || word_is("da") || word_is("do") || word_is("de") ||
                            word_is("das") || word_is("dos")))
            continue;
        p[w] = cp_upper(p[w]);
        // The letter after the apostrophe is raised at once, before the main loop reaches it as a
        // word of its own. A following particle then no longer matches its small spelling, so "rua
        // d'e x" becomes "Rua D'E X".
        if (word_is("D") && i < n && p[i] == '\'') {
            std::size_t k = i + 1;
            while (k < n && !is_word(p[k])) ++k;
            if (k < n) p[k] = cp_upper(p[k]);
        }
    }
}

// An empty span counts as blank. The set is wider than that of trim_byte, which has no tab or line
// ends, so a text of tabs is blank here although ALLTRIM leaves it whole.
bool text_is_blank(const std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (p[i] != 0 && p[i] != '\t' && p[i] != '\n' && p[i] != '\r' && p[i] != ' ') return false;
    return true;
}

// ======================= routines =======================

namespace {

// Clears the NULL-strict switch while a routine looks at a value that may be NULL; the
// destructor puts it back on every way out.
struct NullLenient {
    std::uint8_t saved;
    NullLenient() : saved(operand_state.null_strict) { operand_state.null_strict = 0; }
    ~NullLenient() { operand_state.null_strict = saved; }
};

// Numbers the arguments from 0 and does not look at the argument count, so it suits routines with
// fixed arguments. The lib_arg readers number them from 1, and the two must not be mixed up when a
// routine changes from one to the other.
TextArg text0(const VWord* args, unsigned i) { return arg_text(arg_op(args[i])); }

void push_text(const std::uint8_t* p, std::size_t n) { pshc_kxrpn(p, static_cast<std::int32_t>(n)); }

// A result text of n bytes to fill; nullptr (with the empty text pushed) for n = 0.
std::uint8_t* reserve_text(std::size_t n) {
    // The empty result is already on the stack when nullptr comes back, so the caller must return
    // without pushing another one.
    if (n == 0) {
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(""), 0);
        return nullptr;
    }
    return rsv_kxrpn(OK_TEXTZ, static_cast<std::int32_t>(n));
}

// The argument's bytes copied into a result of the same length (the argument's own
// buffer when the value stack can reuse it), for routines that change bytes in place.
std::uint8_t* result_copy_of(const std::uint8_t* op, TextArg t) {
    if (t.length <= 0) {
        reserve_text(0);
        return nullptr;
    }
    std::uint8_t* out = rsvarg_kxrpn(op, t.length);
    // The stack may hand back the argument's own buffer, in which case the bytes are already in
    // place. memmove allows for ranges that overlap.
    if (out != t.data) std::memmove(out, t.data, t.length);
    return out;
}

bool trim_byte(std::uint8_t c) { return c == ' ' || c == 0; }

void push_trimmed(const VWord* args, bool left, bool right) {
    TextArg t = text0(args, 0);
    // Both ends close in on each other and stop when they meet, so a text of nothing but blanks
    // and NULs ends with a equal to b and gives the empty text.
    std::size_t a = 0, b = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    if (left) while (a < b && trim_byte(t.data[a])) ++a;
    if (right) while (b > a && trim_byte(t.data[b - 1])) --b;
    push_text(t.data + a, b - a);
}

void push_mapped(const VWord* args, std::uint8_t (*map)(std::uint8_t)) {
    const std::uint8_t* op = arg_op(args[0]);
    TextArg t = arg_text(op);
    std::uint8_t* out = result_copy_of(op, t);
    // For an empty argument out is nullptr, but then t.length is not positive and the loop never
    // touches it.
    for (std::int32_t i = 0; i < t.length; ++i) out[i] = map(out[i]);
}

std::uint8_t map_upper(std::uint8_t c) { return cp_upper(c); }
std::uint8_t map_lower(std::uint8_t c) { return cp_lower(c); }

// A NULL can carry the length -1; turning it into 0 here keeps it from becoming a huge unsigned
// count in the copies and searches.
std::size_t tlen(TextArg t) { return t.length > 0 ? static_cast<std::size_t>(t.length) : 0; }

void push_left_right(const VWord* args, bool right) {
    TextArg t = lib_arg_text(args, 1);
    std::size_t len = tlen(t);
    // k must not exceed len, since the right-hand case starts at len - k: for ABCDE and 2 that is
    // offset 3, giving DE.
    std::size_t k = left_right_count(len, lib_arg_int(args, 2, 0));
    push_text(right ? t.data + len - k : t.data, k);
}

void push_substr(const VWord* args) {
    unsigned argc = lib_argc(args);
    TextArg t = lib_arg_text(args, 1);
    double start = lib_arg_double(args, 2, 0);
    // kArgAbsent stands for no length both when the third argument is not passed and when
    // lib_arg_int falls back to its default, so substr_range gets one flag for the two cases.
    std::int64_t length = argc >= 3 ? lib_arg_int(args, 3, kArgAbsent) : kArgAbsent;
    std::size_t from = 0;
    std::size_t n = substr_range(tlen(t), start, length != kArgAbsent, length, &from);
    push_text(t.data + from, n);
}

// Reads one file name argument into a NUL-ended buffer; false when it cannot be a name.
bool file_name_arg(TextArg t, char* out, std::size_t room) {
    std::size_t n = tlen(t);
    // A length equal to room is refused too, because the closing NUL needs a byte. A NUL inside
    // the text would end the name early and make it refer to another file.
    if (n == 0 || n >= room || std::memchr(t.data, 0, n)) return false;
    std::memcpy(out, t.data, n);
    out[n] = 0;
    return true;
}

}  // namespace

void rtn_ALLTRIM(const VWord* args) { push_trimmed(args, true, true); }
void rtn_LTRIM(const VWord* args) { push_trimmed(args, true, false); }
void rtn_RTRIM(const VWord* args) { push_trimmed(args, false, true); }
void rtn_TRIM(const VWord* args) { push_trimmed(args, false, true); }
void rtn_UPPER(const VWord* args) { push_mapped(args, map_upper); }
void rtn_LOWER(const VWord* args) { push_mapped(args, map_lower); }
void rtn_uRAW(const VWord* args) { push_mapped(args, raw_byte); }

void rtn_INITCAP(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    TextArg t = arg_text(op);
    std::uint8_t* out = result_copy_of(op, t);
    if (out) initcap_bytes(out, tlen(t));
}

void rtn_uLEFT(const VWord* args) { push_left_right(args, false); }
void rtn_uRIGHT(const VWord* args) { push_left_right(args, true); }
void rtn_SUBSTR(const VWord* args) { push_substr(args); }
void rtn_MID(const VWord* args) { push_substr(args); }

void rtn_uAT(const VWord* args) {
    TextArg nd = lib_arg_text(args, 1);
    TextArg tx = lib_arg_text(args, 2);
    std::int64_t start = lib_argc(args) >= 3 ? lib_arg_int(args, 3, 1) : 1;
    pshnum_kxrpn(static_cast<double>(text_at(nd.data, tlen(nd), tx.data, tlen(tx), start)));
}

void rtn_RAT(const VWord* args) {
    TextArg nd = lib_arg_text(args, 1);
    TextArg tx = lib_arg_text(args, 2);
    std::int64_t end = lib_argc(args) >= 3 ? lib_arg_int(args, 3, tlen(tx)) : static_cast<std::int64_t>(tlen(tx));
    pshnum_kxrpn(static_cast<double>(text_rat(nd.data, tlen(nd), tx.data, tlen(tx), end)));
}

// Replaces del bytes from position start by the inserted text. For ABCDEF, 3, 2 and xy9, s is 2, d
// is 2 and 4 bytes are kept, giving ABxy9EF.
void rtn_STUFF(const VWord* args) {
    TextArg t = lib_arg_text(args, 1);
    // The unsigned conversion turns small negative numbers into very large ones: a start of -1
    // then lies past the end, so the text is appended, and a del of -1 removes everything from
    // start on.
    std::uint32_t start = static_cast<std::uint32_t>(lib_arg_int(args, 2, 0));
    std::uint32_t del = static_cast<std::uint32_t>(lib_arg_int(args, 3, 0));
    TextArg ins = lib_arg_text(args, 4);
    std::size_t len = tlen(t);
    std::size_t s = start > len ? len : (start == 0 ? 0 : start - 1);
    std::size_t d = del < len - s ? del : len - s;
    std::size_t kept = len - d;
    std::size_t il = tlen(ins);
    // Only the inserted text gives way to the limit; the kept bytes are never cut. With 64998
    // bytes kept, at most 2 inserted bytes fit.
    std::size_t room = kept >= static_cast<std::size_t>(kTextResultMax) ? 0 : kTextResultMax - kept;
    if (il > room) il = room;
    std::uint8_t* out = reserve_text(kept + il);
    if (!out) return;
    std::memcpy(out, t.data, s);
    std::memcpy(out + s, ins.data, il);
    std::memcpy(out + s + il, t.data + s + d, len - s - d);
}

// start is the number of the first occurrence to replace, not a byte position, and count is how
// many to replace from there. For aXaXa with a, bb, 2 and 1, only the middle a changes, giving
// aXbbXa with a length of 5 + 1 * (2 - 1) = 6.
void rtn_STRTRAN(const VWord* args) {
    unsigned argc = lib_argc(args);
    TextArg t = lib_arg_text(args, 1);
    TextArg f = lib_arg_text(args, 2);
    TextArg rep{reinterpret_cast<const std::uint8_t*>(""), 0};
    if (argc >= 3) rep = lib_arg_text(args, 3);
    std::int64_t start = argc >= 4 ? lib_arg_int(args, 4, 1) : 1;
    std::int64_t count = argc >= 5 ? lib_arg_int(args, 5, kArgAbsent) : kArgAbsent;
    std::size_t tl = tlen(t), fl = tlen(f), rl = tlen(rep);
    // The empty search text is handled before the zero checks, so it returns the source unchanged
    // even when start or count is 0; otherwise either zero gives the empty text.
    if (fl == 0) return push_text(t.data, tl);
    if (tl == 0 || start == 0 || count == 0) return push_text(t.data, 0);
    std::int64_t skip = start > 1 ? start - 1 : 0;
    std::int64_t limit = count == kArgAbsent || count < 0 ? INT64_MAX : count;
    // First pass: count the replacements so that the result is reserved once.
    std::int64_t seen = 0, replaced = 0;
    for (std::size_t p = 0; p + fl <= tl;) {
        std::size_t hit = text_at(f.data, fl, t.data, tl, static_cast<std::int64_t>(p) + 1);
        if (!hit) break;
        if (seen++ >= skip) {
            if (replaced >= limit) break;
            ++replaced;
        }
        // The search goes on behind the whole match, so occurrences do not overlap: aaa holds aa
        // once.
        p = hit - 1 + fl;
    }
    if (replaced == 0) return push_text(t.data, tl);
    // The lengths are signed here because a replacement shorter than the search text makes the
    // difference negative.
    std::int64_t total = static_cast<std::int64_t>(tl) + replaced * (static_cast<std::int64_t>(rl) - static_cast<std::int64_t>(fl));
    if (total >= kTextBuildMax) rt_error(ERR_TOO_LONG);
    std::uint8_t* out = reserve_text(static_cast<std::size_t>(total));
    if (!out) return;
    std::size_t o = 0, p = 0;
    seen = 0;
    std::int64_t done = 0;
    // Repeats the searches of the first pass in the same order and stops after the counted
    // replacements. Each text_at call therefore finds a match, and subtracting 1 cannot wrap. A
    // change to the matching or skipping rule must go into both passes.
    while (done < replaced) {
        std::size_t hit = text_at(f.data, fl, t.data, tl, static_cast<std::int64_t>(p) + 1) - 1;
        bool take = seen++ >= skip;
        // A skipped occurrence is copied along with the text before it; for a replaced one the
        // copy stops just ahead of it.
        std::size_t upto = take ? hit : hit + fl;
        std::memcpy(out + o, t.data + p, upto - p);
        o += upto - p;
        if (take) {
            std::memcpy(out + o, rep.data, rl);
            o += rl;
            ++done;
        }
        p = hit + fl;
    }
    // The rest goes over unchanged, including occurrences beyond the count.
    std::memcpy(out + o, t.data + p, tl - p);
}

// Each {$} takes the next argument, starting with the second. Marks left over when the arguments
// run out stay as ordinary text, and surplus arguments are ignored: "{$}-{$}" with the single
// value ab gives "ab-{$}".
void rtn_STREXPAND(const VWord* args) {
    unsigned argc = lib_argc(args);
    if (argc < 2) rt_error(ERR_PARAM_COUNT);
    TextArg tp = lib_arg_text(args, 1);
    std::size_t tl = tlen(tp);
    // Two passes over the template: the result's size, then its bytes.
    std::int64_t total = 0;
    unsigned next = 2;
    for (std::size_t i = 0; i < tl;) {
        if (i + 3 <= tl && std::memcmp(tp.data + i, "{$}", 3) == 0 && next <= argc) {
            total += tlen(lib_arg_text(args, next++));
            i += 3;
        } else {
            ++total;
            ++i;
        }
    }
    if (total >= kTextBuildMax) rt_error(ERR_TOO_LONG);
    std::uint8_t* out = reserve_text(static_cast<std::size_t>(total));
    if (!out) return;
    std::size_t o = 0;
    next = 2;
    for (std::size_t i = 0; i < tl;) {
        // This condition has to stay identical to the one in the sizing pass, and next has to
        // restart at 2; otherwise the bytes written would not match the reserved length.
        if (i + 3 <= tl && std::memcmp(tp.data + i, "{$}", 3) == 0 && next <= argc) {
            TextArg a = lib_arg_text(args, next++);
            std::memcpy(out + o, a.data, tlen(a));
            o += tlen(a);
            i += 3;
        } else {
            out[o++] = tp.data[i++];
        }
    }
}

void rtn_REPLICATE(const VWord* args) {
    TextArg t = lib_arg_text(args, 1);
    std::int64_t n = lib_arg_int(args, 2, 0);
    std::size_t tl = tlen(t);
    // A negative count counts as very large.
    if (n < 0 || tl == 0 || n == 0 || static_cast<double>(n) * static_cast<double>(tl) > kTextResultMax)
        return push_text(t.data, 0);
    std::size_t total = static_cast<std::size_t>(n) * tl;
    std::uint8_t* out = reserve_text(total);
    for (std::size_t o = 0; o < total; o += tl) std::memcpy(out + o, t.data, tl);
}

void rtn_SPACE(const VWord* args) {
    std::int64_t n = lib_arg_int(args, 1, 0);
    if (n <= 0 || n > kTextResultMax) return push_text(nullptr, 0);
    // n is at least 1 after the check above, so reserve_text does not return nullptr here.
    std::uint8_t* out = reserve_text(static_cast<std::size_t>(n));
    std::memset(out, ' ', static_cast<std::size_t>(n));
}

// The result has exactly n bytes: a longer text is cut on the right, a shorter one is filled on
// the right. Only the first byte of the fill text is used, so AB, 5 and "*-" give AB***.
void rtn_PAD(const VWord* args) {
    TextArg t = lib_arg_text(args, 1);
    std::int64_t n = lib_arg_int(args, 2, 0);
    std::uint8_t fill = ' ';
    if (lib_argc(args) >= 3) {
        TextArg f = lib_arg_text(args, 3);
        if (f.length > 0) fill = f.data[0];
    }
    if (n <= 0 || n > kTextResultMax) return push_text(t.data, 0);
    std::size_t want = static_cast<std::size_t>(n), tl = tlen(t);
    std::uint8_t* out = reserve_text(want);
    std::size_t k = tl < want ? tl : want;
    std::memcpy(out, t.data, k);
    std::memset(out + k, fill, want - k);
}

void rtn_CHR(const VWord* args) {
    // Numbers outside 0 to 255 wrap around: 321 gives A, as 65 does, and -1 gives byte 255. A zero
    // gives a text of one NUL byte, not the empty text.
    push_text(byte_text(static_cast<std::uint8_t>(lib_arg_int(args, 1, 0) & 0xFF)), 1);
}

void rtn_LEN(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    NullLenient lenient;
    // NIL is refused; NULL (accepted under the same mask bit) has the length -1.
    if (operand_eval(op, KM_TEXT | KM_ARRAY | KM_NIL) != 0 || operand_state.value_acc.kind == OK_NIL) rt_error(ERR_PARAM_TYPE, op);
    // An array's cell counts all its elements; its length is that of the level the
    // reference addresses: the first dimension of the whole array, the next one of a row.
    const bool array = operand_state.value_acc.kind == OK_NAMETEXT && operand_state.value_acc.length >= 0;
    pshnum_kxrpn(array ? static_cast<double>(arr_len(op)) : static_cast<double>(operand_state.value_acc.length));
}

void rtn_LENNUM(const VWord* args) {
    double v = 0;
    arg_double(arg_op(args[0]), v);
    // The display text of the number with 15 decimals, as SET DECIMALS 15 would give it.
    char buf[kValueTextMax];
    std::int32_t n = 0;
    // Take 100, whose text is 100.000000000000000: the loop removes the 15 decimals, the point
    // stops it before the zeros of 100, and then the point goes too, leaving 3. The same set_point
    // must be used for formatting and for the test below.
    double_text(v, 15, set_state.set_point, buf, &n);
    // Trailing zeros go, stopping at the point or the text's second byte; then a bare point.
    while (n > 1 && buf[n - 1] == '0') --n;
    if (n > 0 && buf[n - 1] == set_state.set_point) --n;
    pshnum_kxrpn(n);
}

void rtn_uLIKE(const VWord* args) {
    TextArg sk = text0(args, 0);
    TextArg tx = text0(args, 1);
    pshl_kxrpn(wildcard_match(sk.data, tlen(sk), tx.data, tlen(tx)) ? 1 : 0);
}

void rtn_SOUNDEX(const VWord* args) {
    TextArg t = text0(args, 0);
    char code[4];
    soundex_code(t.data, tlen(t), code);
    push_text(reinterpret_cast<const std::uint8_t*>(code), 4);
}

void rtn_DIFFERENCE(const VWord* args) {
    TextArg a = text0(args, 0);
    TextArg b = text0(args, 1);
    char ca[4], cb[4];
    soundex_code(a.data, tlen(a), ca);
    soundex_code(b.data, tlen(b), cb);
    pshnum_kxrpn(soundex_difference(ca, cb));
}

void rtn_ISALPHA(const VWord* args) {
    TextArg t = text0(args, 0);
    // Lower-casing first lets one test accept both cases. Only the first byte counts, and an empty
    // text gives .F.
    pshl_kxrpn(t.length > 0 && cp_is_lower(cp_lower(t.data[0])) ? 1 : 0);
}
void rtn_ISLOWER(const VWord* args) {
    TextArg t = text0(args, 0);
    pshl_kxrpn(t.length > 0 && cp_is_lower(t.data[0]) ? 1 : 0);
}
void rtn_ISUPPER(const VWord* args) {
    TextArg t = text0(args, 0);
    pshl_kxrpn(t.length > 0 && cp_is_upper(t.data[0]) ? 1 : 0);
}

// Builds a key that sorts the other way round: numbers are negated, logicals inverted, and the
// bytes of texts and dates complemented.
void rtn_uDESCEND(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    if (operand_eval(op, KM_ANY_VALUE) != 0) rt_error(ERR_PARAM_TYPE, op);
    switch (operand_state.value_acc.kind) {
        case OK_INT8: return pshf_kxrpn(-static_cast<double>(operand_state.value_acc.u8));
        case OK_INT16: return pshf_kxrpn(-static_cast<double>(operand_state.value_acc.u16));
        case OK_DOUBLE: return pshf_kxrpn(-operand_state.value_acc.dbl);
        case OK_LOGICAL: return pshl_kxrpn(operand_state.value_acc.data[0] ? 0 : 1);
        case OK_TEXTZ: {
            std::size_t n = operand_state.value_acc.length > 0 ? static_cast<std::size_t>(operand_state.value_acc.length) : 0;
            const std::uint8_t* src = operand_state.value_acc.data;
            std::uint8_t* out = reserve_text(n);
            // A is 65 and gives 191, B is 66 and gives 190, so the order of nonzero bytes is
            // reversed. Byte 0 wraps at 256 and stays 0. Applying the routine twice to a text
            // restores it.
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(256 - src[i]);
            return;
        }
        case OK_DATE: {
            std::uint8_t d[8];
            for (int i = 0; i < 8; ++i) d[i] = static_cast<std::uint8_t>(256 - operand_state.value_acc.data[i]);
            return pshd_kxrpn(d);
        }
        default: return pshl_kxrpn(0);
    }
}

void rtn_EMPTY(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    NullLenient lenient;
    operand_eval(op, 0x1FFE);
    bool empty = false;
    const std::uint8_t* d = operand_state.value_acc.data;
    switch (operand_state.value_acc.kind) {
        case OK_NIL: case OK_NULL: empty = true; break;
        case OK_INT8: empty = operand_state.value_acc.u8 == 0; break;
        case OK_INT16: empty = operand_state.value_acc.u16 == 0; break;
        case OK_DOUBLE: empty = operand_state.value_acc.dbl == 0; break;
        case OK_LOGICAL: empty = d[0] == 0; break;
        // Bytes 4 and 5 decide alone, as zeros or as blanks. The date of eight zeros that UNNULL
        // pushes counts as empty by this test.
        case OK_DATE: empty = (d[4] == '0' && d[5] == '0') || (d[4] == ' ' && d[5] == ' '); break;
        case OK_DATETIME: empty = rd32(d) == 0 && rd32(d + 4) == 0; break;
        case OK_NAMETEXT: empty = operand_state.value_acc.length == 0; break;  // an array
        case OK_TEXTZ: empty = text_is_blank(d, operand_state.value_acc.length > 0 ? operand_state.value_acc.length : 0); break;
        default: empty = false; break;
    }
    if (operand_state.value_acc.length == -1) empty = true;  // NULL met through a variable or field
    pshl_kxrpn(empty ? 1 : 0);
}

void rtn_ISNULL(const VWord* args) {
    NullLenient lenient;
    pshl_kxrpn(operand_is_null(arg_op(args[0])) ? 1 : 0);
}

// Pushes a value that is not NULL back in its own kind, and replaces a NULL by 0, the empty text,
// the zero date or .F.
void rtn_UNNULL(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    NullLenient lenient;
    // The range test depends on the numeric order of the operand codes, so a new code placed
    // between OK_ALIASED and OK_BYREF would be taken for a reference.
    bool is_ref = op[0] >= OK_ALIASED && op[0] <= OK_BYREF;
    if (!operand_is_null(op)) {
        if (op[0] == OK_VALUE) return pshop_kxrpn(op);
        operand_eval(op, 0x1FFE);
        const std::uint8_t* d = operand_state.value_acc.data;
        switch (operand_state.value_acc.kind) {
            case OK_INT8: return pshb_kxrpn(operand_state.value_acc.u8);
            case OK_INT16: return pshi_kxrpn(operand_state.value_acc.u16);
            case OK_DOUBLE: return pshf_kxrpn(operand_state.value_acc.dbl);
            case OK_TEXTZ: return pshc_kxrpn(d, operand_state.value_acc.length);
            case OK_LOGICAL: return pshl_kxrpn(d[0]);
            case OK_DATE: return pshd_kxrpn(d);
            case OK_PROCREF: return pshp_kxrpn(d);
            case OK_CODEBLOCK: return pshcb_kxrpn(rd32(d));
            case OK_DATETIME: return psht_kxrpn(d);
            case OK_BINARY: return pshbin_kxrpn(d, operand_state.value_acc.length);
            case OK_NAMETEXT: if (is_ref) return ldv_kxrpn(op); break;  // an array stays itself
            default: break;
        }
        return pshn_kxrpn();
    }
    // The empty value of the NULL value's type; a NULL with no type left gives .F.
    std::uint8_t kind = OK_NULL;
    if (is_ref) {
        operand_eval(op, 0x1FFE);
        // The cell behind the reference is asked first for the type to use; without a cell the
        // kind of the evaluated value decides.
        kind = operand_state.value_acc.cell ? operand_state.value_acc.cell->kind : operand_state.value_acc.kind;
    }
    switch (kind) {
        case OK_INT8: case OK_INT16: case OK_DOUBLE: return pshi_kxrpn(0);
        case OK_TEXTZ: case OK_TEXTC: return push_text(nullptr, 0);
        case OK_DATE: return pshd_kxrpn(reinterpret_cast<const std::uint8_t*>("00000000"));
        default: return pshl_kxrpn(0);
    }
}

void rtn_MEMOREAD(const VWord* args) {
    TextArg t = text0(args, 0);
    char name[kTempNameRoom];
    int h = file_name_arg(t, name, sizeof name) ? fh_open(name, "rs") : -1;
    if (h <= 0) return push_text(nullptr, 0);
    std::int64_t size = fh_seek(h, 2, 0);
    // The cut comes before the test of the last byte, so for a longer file the byte examined is
    // the last one within the limit, not the last one of the file.
    if (size > kMemoReadMax) size = kMemoReadMax;
    if (size > 0) {
        std::uint8_t last = 0;
        fh_seek(h, 0, size - 1);
        // A closing 0x1A is the end mark that MEMOWRIT adds, and it is left out of the result. A
        // file holding only the mark therefore reads as the empty text.
        if (fh_read(h, 1, &last) == 1 && last == 0x1A) --size;
    }
    if (size <= 0) {
        fh_close(h);
        return push_text(nullptr, 0);
    }
    // Testing the last byte moved the file position, so reading has to start over from the
    // beginning.
    fh_seek(h, 0, 0);
    std::uint8_t* out = reserve_text(static_cast<std::size_t>(size));
    std::uint32_t got = fh_read(h, static_cast<std::uint32_t>(size), out);
    fh_close(h);
    if (got < size) {
        // The file shrank under us: the result is what was read.
        ValueRecord* r = top_kxrpn();
        r->length = static_cast<std::int32_t>(got);
    }
}

void rtn_MEMOWRIT(const VWord* args) {
    TextArg fn = text0(args, 0);
    TextArg t = text0(args, 1);
    char name[kTempNameRoom];
    int h = file_name_arg(fn, name, sizeof name) ? fh_open(name, "c") : -1;
    if (h <= 0) return pshl_kxrpn(0);
    std::size_t n = tlen(t);
    bool ok = fh_write(h, static_cast<std::uint32_t>(n), t.data) == n;
    // The mark is added only when the text does not already end with one, so reading a memo and
    // writing it back does not pile up marks. An empty text yields a file with just the mark.
    if (n == 0 || t.data[n - 1] != 0x1A) {
        std::uint8_t eof = 0x1A;
        fh_write(h, 1, &eof);
    }
    fh_close(h);
    // The result reports whether all n bytes of the text were written; the end mark is not part of
    // it.
    pshl_kxrpn(ok ? 1 : 0);
}

void rtn_MEMOTRAN(const VWord* args) {
    unsigned argc = lib_argc(args);
    TextArg t = lib_arg_text(args, 1);
    std::uint8_t hard = ';', soft = ' ';
    if (argc >= 2) {  // NIL reads as the empty text: the default stays
        TextArg h = lib_arg_text(args, 2);
        if (h.length > 0) hard = h.data[0];
    }
    if (argc >= 3) {
        TextArg s = lib_arg_text(args, 3);
        if (s.length > 0) soft = s.data[0];
    }
    // Each line end of two bytes shrinks to one, so the result has n - pairs bytes: A, CR, LF, B
    // becomes A;B, 4 - 1 = 3. A CR, 0x8D or LF standing alone is not counted.
    std::size_t n = tlen(t), pairs = 0;
    for (std::size_t i = 0; i + 1 < n; ++i)
        if ((t.data[i] == '\r' || t.data[i] == 0x8D) && t.data[i + 1] == '\n') { ++pairs; ++i; }
    std::uint8_t* out = reserve_text(n - pairs);
    if (!out) return;
    std::size_t o = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 1 < n && t.data[i + 1] == '\n' && (t.data[i] == '\r' || t.data[i] == 0x8D)) {
            // CR before LF is a hard line end and 0x8D before LF a soft one. The loop must
            // recognise the same pairs as the count above, or the output would not fit the
            // reserved length.
            out[o++] = t.data[i] == '\r' ? hard : soft;
            ++i;
        } else {
            out[o++] = t.data[i];
        }
    }
}

}  // namespace vok
