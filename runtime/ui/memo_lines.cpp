// The memo line engine and MLCOUNT, MEMOLINE, MLPOS, HARDCR (see memo_lines.h).
#include "runtime/ui/memo_lines.h"

#include <cstring>
#include <vector>

#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

// What the engine remembers of its last call: the text it scanned (a copy, since the
// caller's text may be a temporary), the rules, the last line reached with its start, and
// the line count of the last full scan.
struct MemoLineCache {
    bool valid = false;
    std::vector<std::uint8_t> text;  // as given, up to and without its first 0x1A
    std::size_t given = 0;           // the length as given
    const std::uint8_t* seen = nullptr;  // where the caller's text was (only compared)
    MemoLineRules rules;
    std::size_t line = 1;
    std::size_t start = 0;
    bool counted = false;
    std::size_t count = 0;
};

MemoLineCache g;

bool same_rules(const MemoLineRules& a, const MemoLineRules& b) {
    return a.length == b.length && a.tab == b.tab && a.wrap == b.wrap;
}

// Whether a restart .F. call names the cached text. The same place and length are checked
// on the bytes the continued scan reads next; another place on all of them.
bool same_text(const std::uint8_t* t, std::size_t given) {
    if (!g.valid || given != g.given) return false;
    const std::size_t n = g.text.size();
    if (n == 0) return true;
    if (t != g.seen) return std::memcmp(t, g.text.data(), n) == 0 && (n == given || t[n] == kMemoEof);
    const std::size_t head = n < 64 ? n : 64;
    const std::size_t from = g.start < n ? g.start : n;
    const std::size_t span = n - from < 512 ? n - from : 512;
    return std::memcmp(t, g.text.data(), head) == 0 &&
           std::memcmp(t + from, g.text.data() + from, span) == 0;
}

void cache_take(const std::uint8_t* t, std::size_t given, const MemoLineRules& r) {
    g.valid = true;
    g.given = given;
    g.text.assign(t, t + memo_text_length(t, given));
    g.seen = t;
    g.rules = r;
    g.line = 1;
    g.start = 0;
    g.counted = false;
}

// Makes the cache describe this text and rules, rescanning when restart asks for it or the
// call names something else. Returns the text's length up to its first 0x1A.
std::size_t cache_for(const std::uint8_t* t, std::size_t given, const MemoLineRules& r, bool restart) {
    if (restart || !same_rules(r, g.rules) || !same_text(t, given)) cache_take(t, given, r);
    g.seen = t;
    return g.text.size();
}

}  // namespace

MemoLineRules memo_rules(int length, int tab, bool wrap) {
    MemoLineRules r;
    r.length = length < 4 ? 4 : length;
    r.tab = tab < 0 ? 0 : tab;
    if (r.tab >= r.length) r.tab = r.length - 1;
    r.wrap = wrap;
    return r;
}

std::size_t memo_text_length(const std::uint8_t* t, std::size_t n) {
    const void* eof = n ? std::memchr(t, kMemoEof, n) : nullptr;
    return eof ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(eof) - t) : n;
}

MemoLineSpan memo_measure_line(const std::uint8_t* t, std::size_t n, std::size_t start, const MemoLineRules& r) {
    MemoLineSpan s;
    std::size_t p = start, last_break = 0;
    int col = 0;
    while (p < n && col < r.length) {
        const std::uint8_t c = t[p];
        if (memo_line_end_byte(c) || c == kMemoEof) break;
        col += c == kMemoTab ? r.tab : 1;
        ++p;
        if (r.wrap && memo_break_byte(c)) last_break = p - start;
    }
    s.end = p;
    if (p >= n || t[p] == kMemoEof) {
        s.next = p;
        return s;
    }
    if (memo_line_end_byte(t[p])) {
        s.next = p + 1;
        if (s.next < n && t[s.next] == kMemoLf) ++s.next;
    } else {
        const std::size_t keep = memo_wrap_cut(p - start, last_break, t[p], r.wrap);
        if (keep < p - start) {
            s.end = start + keep;
            s.next = s.end;
            s.more = true;
            return s;
        }
        s.next = t[p] == ' ' ? p + 1 : p;
    }
    s.more = s.next < n && t[s.next] != kMemoEof;
    return s;
}

std::size_t memo_line_count(const std::uint8_t* t, std::size_t n, const MemoLineRules& r, bool restart) {
    if (n == 0 || t[0] == kMemoEof) return 0;
    n = cache_for(t, n, r, restart);
    if (g.counted) return g.count;
    std::size_t count = g.line, p = g.start;
    for (;;) {
        const MemoLineSpan s = memo_measure_line(t, n, p, r);
        if (!s.more) break;
        p = s.next;
        ++count;
    }
    g.counted = true;
    g.count = count;
    return count;
}

bool memo_line_start(const std::uint8_t* t, std::size_t n, std::size_t line, const MemoLineRules& r,
                     bool restart, std::size_t& start) {
    if (n == 0 || t[0] == kMemoEof) return false;
    if (line == 0) line = 1;
    n = cache_for(t, n, r, restart || line < g.line);
    while (g.line < line) {
        const MemoLineSpan s = memo_measure_line(t, n, g.start, r);
        if (!s.more) return false;
        g.start = s.next;
        ++g.line;
    }
    start = g.start;
    return true;
}

std::string memo_line_text(const std::uint8_t* t, std::size_t n, std::size_t start, const MemoLineRules& r) {
    const MemoLineSpan s = memo_measure_line(t, n, start, r);
    const std::size_t width = static_cast<std::size_t>(r.length);
    std::string out;
    out.reserve(width);
    for (std::size_t p = start; p < s.end && out.size() < width; ++p) {
        if (t[p] == kMemoTab) out.append(static_cast<std::size_t>(r.tab), ' ');
        else out.push_back(static_cast<char>(t[p]));
    }
    out.resize(width, ' ');
    return out;
}

void memo_line_cache_reset() { g = MemoLineCache{}; }

void memo_hard_returns(std::uint8_t* t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (t[i] == kMemoSoftCr) t[i] = kMemoHardCr;
}

// The built-ins. The text is argument 1; a line length is read as a byte, a line number as
// a 32-bit number, the switches as logicals.
namespace {

MemoLineRules rules_from(const VWord* args, unsigned length_arg, unsigned tab_arg, unsigned wrap_arg) {
    return memo_rules(lib_arg_byte(args, length_arg, 79), static_cast<int>(lib_arg_int(args, tab_arg, 4)),
                      lib_arg_logical(args, wrap_arg, true));
}

std::size_t line_arg(const VWord* args, unsigned i) {
    const std::int64_t v = static_cast<std::int32_t>(lib_arg_int(args, i, 1));
    return v <= 0 ? 1 : static_cast<std::size_t>(v);
}

const std::uint8_t* text_bytes(const TextArg& t) {
    return t.data ? t.data : reinterpret_cast<const std::uint8_t*>("");
}

std::size_t text_size(const TextArg& t) { return t.length > 0 ? static_cast<std::size_t>(t.length) : 0; }

}  // namespace

void rtn_MLCOUNT(const VWord* args) {
    const TextArg t = lib_arg_text(args, 1);
    const MemoLineRules r = rules_from(args, 2, 3, 4);
    pshnum_kxrpn(static_cast<double>(memo_line_count(text_bytes(t), text_size(t), r, lib_arg_logical(args, 5, true))));
}

namespace {

// What MEMOLINE and MLPOS ask for: (text, line length, line, tab size, wrap, restart).
struct LineRequest {
    const std::uint8_t* text;
    std::size_t size;
    MemoLineRules rules;
    bool empty;        // the empty text
    bool found;        // the line exists
    std::size_t start;
};

LineRequest line_request(const VWord* args) {
    const TextArg t = lib_arg_text(args, 1);
    LineRequest q{text_bytes(t), text_size(t), rules_from(args, 2, 4, 5), false, false, 0};
    q.empty = q.size == 0 || q.text[0] == kMemoEof;
    if (!q.empty) q.found = memo_line_start(q.text, q.size, line_arg(args, 3), q.rules, lib_arg_logical(args, 6, true), q.start);
    return q;
}

}  // namespace

void rtn_MEMOLINE(const VWord* args) {
    const LineRequest q = line_request(args);
    if (q.empty) return pshc_kxrpn(q.text, 0);
    // A line beyond the last is blanks.
    const std::string line = q.found ? memo_line_text(q.text, q.size, q.start, q.rules)
                                     : std::string(static_cast<std::size_t>(q.rules.length), ' ');
    pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(line.data()), static_cast<std::int32_t>(line.size()));
}

void rtn_MLPOS(const VWord* args) {
    const LineRequest q = line_request(args);
    if (q.empty) return pshnum_kxrpn(0);
    // A line beyond the last starts just after the text.
    pshnum_kxrpn(static_cast<double>((q.found ? q.start : q.size) + 1));
}

void rtn_HARDCR(const VWord* args) {
    const std::uint8_t* op = arg_op(args[0]);
    const TextArg t = arg_text(op);
    if (t.length <= 0) {
        pshc_kxrpn(reinterpret_cast<const std::uint8_t*>(""), 0);
        return;
    }
    std::uint8_t* out = rsvarg_kxrpn(op, t.length);
    if (out != t.data) std::memmove(out, t.data, static_cast<std::size_t>(t.length));
    memo_hard_returns(out, static_cast<std::size_t>(t.length));
}

}  // namespace vok
