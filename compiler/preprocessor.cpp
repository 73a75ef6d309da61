// The preprocessor for one source file and its include files: the define table, the token
// scan that copies lines with defines replaced, the # directives and the spooled output.
#include "compiler/preprocessor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiler/cmem.h"
#include "platform/glyphs_cp860.h"
#include "platform/hash_table.h"
#include "platform/text.h"

namespace vok {

namespace {

// ---- the preprocessor's state for one source file --------------------------------------

struct DefineEntry {
    bool undefined;
    std::uint32_t name;   // offset in the text pool
    std::uint32_t value;  // offset in the text pool, kNoValue while the value is being read
};
constexpr std::uint32_t kNoValue = 0xFFFFFFFFu;

struct IncludeEntry {
    std::uint32_t name;   // offset in the include name pool
    std::size_t pos;      // file position at which reading resumes
    unsigned line;        // the line number there
};

struct SpoolBlock {
    long offset;
    std::size_t length;
};

enum Tok { T_EOL, T_EOF, T_WORD, T_STRING, T_TEXT, T_COMMENT, T_SEMI, T_SEMISEMI, T_SEMIDOT, T_OTHER };

struct Pp {
    PreprocessorState* st = nullptr;

    // defines
    char* pool = nullptr;
    std::size_t pool_used = 0;
    DefineEntry defs[kPpMaxDefines + 1];
    int def_count = 0;
    int htab = -1;
    const char* probe = nullptr;  // the name a lookup asks for (item kPpMaxDefines)

    // includes
    IncludeEntry incs[kPpMaxIncludes];
    int inc_count = 0;
    char inc_names[kPpIncludeNamePool];
    std::size_t inc_names_used = 0;
    int if_depth = 0;            // #IFDEF and #IFNDEF blocks open now

    // output
    std::uint8_t* out = nullptr;
    std::size_t out_cap = 0;
    std::size_t out_fill = 0;
    int spool = -1;
    SpoolBlock blocks[kPpSpoolBlocks];
    int block_count = 0;
    // reading back
    int read_block = -1;        // block held in the buffer, -1: the buffer's own text
    std::size_t read_len = 0;
    std::size_t read_off = 0;

    // the file being read
    std::vector<std::uint8_t> data;
    std::string file;
    std::size_t pos = 0;
    unsigned line = 1;

    // the current token
    Tok tok = T_EOF;
    std::size_t raw_start = 0;   // blanks before the token included
    std::size_t tok_start = 0;
    std::string word;            // upper-cased word text
    unsigned text_lines = 0;     // line ends inside a {{ }} text
};

// The names predefined for the whole run (-D), and the state of the file being read.
struct PreprocessorLocal {
    std::vector<std::string> predef;
    std::size_t predef_used = 0;   // bytes of the predefined-name block taken
    Pp pp;
};
PreprocessorLocal g;

// ---- define table -----------------------------------------------------------------------

HashKey def_key(std::int32_t item) {
    const char* s = item == kPpMaxDefines ? g.pp.probe : g.pp.pool + g.pp.defs[item].name;
    return {s, static_cast<std::uint32_t>(std::strlen(s))};
}

int def_compare(std::int32_t a, std::int32_t b) {
    const HashKey ka = def_key(a), kb = def_key(b);
    return ka.len == kb.len && std::memcmp(ka.bytes, kb.bytes, ka.len) == 0 ? 0 : 1;
}

int find_define(const char* name) {
    if (g.pp.htab < 0) return -1;
    g.pp.probe = name;
    return htab_find(g.pp.htab, kPpMaxDefines);
}

bool is_defined(const char* name) {
    const int i = find_define(name);
    return i >= 0 && !g.pp.defs[i].undefined;
}

const char* define_value(int i) {
    const DefineEntry& d = g.pp.defs[i];
    if (d.undefined || d.value == kNoValue) return nullptr;
    return g.pp.pool + d.value;
}

bool pool_add(const char* s, std::size_t n) {
    if (g.pp.pool_used + n >= kPpDefinePool) return false;
    std::memcpy(g.pp.pool + g.pp.pool_used, s, n);
    g.pp.pool_used += n;
    return true;
}

int fail(int code, const std::string& text = {}) {
    PreprocessorState& st = *g.pp.st;
    st.error = code;
    st.error_text = text.substr(0, kPpNameRoom);
    st.error_line = g.pp.line;
    st.error_file = g.pp.file;
    return code;
}

// Enters a name; the value follows with define_value_*. Result 0 or a failure.
int define_name(const std::string& name, int& index) {
    const int i = find_define(name.c_str());
    if (i >= 0) {
        if (!g.pp.defs[i].undefined) return fail(PP_REDEFINED, name);
        g.pp.defs[i].undefined = false;  // defined again with the new value
        g.pp.defs[i].value = kNoValue;
        index = i;
        return 0;
    }
    if (g.pp.def_count == kPpMaxDefines) return fail(PP_DEFINE_SPACE, name);
    const std::uint32_t off = static_cast<std::uint32_t>(g.pp.pool_used);
    if (!pool_add(name.c_str(), name.size() + 1)) return fail(PP_DEFINE_QUANTITY, name);
    const int n = g.pp.def_count++;
    g.pp.defs[n] = {false, off, kNoValue};
    htab_insert(g.pp.htab, n);
    index = n;
    return 0;
}

// ---- output -----------------------------------------------------------------------------

int spill() {
    if (g.pp.block_count == kPpSpoolBlocks) return fail(PP_OVERFLOW);
    if (g.pp.spool < 0) {
        std::string name;
        g.pp.spool = cf_temp(name);
        if (g.pp.spool < 0) return fail(PP_SPOOL_OPEN);
        cf_delete(name.c_str());  // the open handle keeps it; nothing is left behind
    }
    const long at = cf_seek(g.pp.spool, 2, 0);
    if (at < 0 || cf_write(g.pp.spool, g.pp.out, g.pp.out_fill) != static_cast<long>(g.pp.out_fill))
        return fail(PP_SPOOL_WRITE);
    g.pp.blocks[g.pp.block_count++] = {at, g.pp.out_fill};
    g.pp.out_fill = 0;
    return 0;
}

int emit(const void* p, std::size_t n) {
    if (n == 0) return 0;
    if (n > g.pp.out_cap) return fail(PP_NO_MEMORY);
    PreprocessorState& st = *g.pp.st;
    if (st.ppo_handle >= 0 && cf_write(st.ppo_handle, p, n) != static_cast<long>(n))
        st.ppo_write_failed = true;
    if (g.pp.out_fill + n > g.pp.out_cap)
        if (int r = spill()) return r;
    std::memcpy(g.pp.out + g.pp.out_fill, p, n);
    g.pp.out_fill += n;
    return 0;
}

int emit(const char* s) { return emit(s, std::strlen(s)); }

int emit_linnum() {
    char buf[40];
    std::snprintf(buf, sizeof buf, "$_LINNUM %u\r\n", g.pp.line);
    return emit(buf);
}

// ---- files ------------------------------------------------------------------------------

bool read_whole(int h, std::vector<std::uint8_t>& out) {
    const long size = cf_seek(h, 2, 0);
    if (size < 0 || cf_seek(h, 0, 0) != 0) return false;
    out.resize(static_cast<std::size_t>(size));
    return size == 0 || cf_read(h, out.data(), out.size()) == size;
}

// The code point of a well-formed UTF-8 sequence of n bytes.
unsigned utf8_code_point(const std::uint8_t* p, std::size_t n) {
    static const std::uint8_t kLeadBits[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    unsigned c = p[0] & kLeadBits[n];
    for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (p[i] & 0x3F);
    return c;
}

// A source saved by a Linux editor is UTF-8; the system's texts are code page 860. A file
// that is well-formed UTF-8 and holds a character beyond ASCII is read as UTF-8: each such
// character becomes its code page 860 byte, and one the code page lacks is the fatal 5011
// naming it, on its line. Any other file is taken byte for byte (it is code page 860
// already). Result 0 or the failure.
int source_to_cp860(const std::string& name) {
    std::vector<std::uint8_t>& d = g.pp.data;
    bool beyond_ascii = false;
    for (std::size_t i = 0; i < d.size();) {
        const std::size_t n = utf8_sequence(d.data() + i, d.size() - i);
        if (n == 0) return 0;
        beyond_ascii = beyond_ascii || n > 1;
        i += n;
    }
    if (!beyond_ascii) return 0;
    std::vector<std::uint8_t> out;
    out.reserve(d.size());
    unsigned line = 1;
    for (std::size_t i = 0; i < d.size();) {
        const std::size_t n = utf8_sequence(d.data() + i, d.size() - i);
        if (n == 1) {
            if (d[i] == '\n' || (d[i] == '\r' && (i + 1 == d.size() || d[i + 1] != '\n'))) ++line;
            out.push_back(d[i]);
        } else {
            const int b = cp860_from_utf8(d.data() + i, n);
            if (b < 0) {
                char code[16];
                std::snprintf(code, sizeof code, " (U+%04X)", utf8_code_point(d.data() + i, n));
                g.pp.file = name;
                g.pp.line = line;
                return fail(PP_NOT_IN_CP860, std::string(d.begin() + i, d.begin() + i + n) + code);
            }
            out.push_back(static_cast<std::uint8_t>(b));
        }
        i += n;
    }
    d.swap(out);
    return 0;
}

// Opens a file for reading at a position and line, and emits its marker lines.
// Result 0, -1 when the file cannot be opened (the caller reports it), or the failure of
// its text (source_to_cp860).
int open_file(const std::string& name, std::size_t pos, unsigned line) {
    g.pp.data.clear();
    if (name.empty() || name.find('"') != std::string::npos) return -1;  // no marker could name it
    const int h = cf_open(name.c_str(), "rs");
    if (h <= 0) return -1;
    const bool ok = read_whole(h, g.pp.data);
    cf_close(h);
    if (!ok) return -1;
    // A text saved by an editor as UTF-8 may begin with a byte-order mark: it is no part
    // of the program. (Positions in the file, as an include's parent resumes at, are
    // counted without it on every opening.)
    static const std::uint8_t kByteOrderMark[] = {0xEF, 0xBB, 0xBF};
    if (g.pp.data.size() >= 3 && std::equal(kByteOrderMark, kByteOrderMark + 3, g.pp.data.begin()))
        g.pp.data.erase(g.pp.data.begin(), g.pp.data.begin() + 3);
    if (const int r = source_to_cp860(name)) return r;
    g.pp.file = name;
    g.pp.pos = pos <= g.pp.data.size() ? pos : g.pp.data.size();
    g.pp.line = line;
    if (int r = emit("$_SRCNAME \"")) return r;
    if (int r = emit(name.c_str())) return r;
    if (int r = emit("\"\r\n")) return r;
    return emit_linnum();
}

// ---- scanning ---------------------------------------------------------------------------

bool at_end(std::size_t p) { return p >= g.pp.data.size() || g.pp.data[p] == 0x1A; }

std::uint8_t byte_at(std::size_t p) { return p < g.pp.data.size() ? g.pp.data[p] : 0x1A; }

bool is_letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

bool match_dot_word(std::size_t p, const char* w) {
    for (std::size_t i = 0; w[i]; ++i)
        if (ascii_upper(static_cast<char>(byte_at(p + i))) != w[i]) return false;
    return true;
}

// Scans one token as the source scanner would, so that the raw bytes of each token (with
// the blanks before it) can be copied and words can be matched against the defines.
Tok next_token() {
    Pp& s = g.pp;
    s.raw_start = s.pos;
    while (!at_end(s.pos) && (s.data[s.pos] == ' ' || s.data[s.pos] == '\t' || s.data[s.pos] == 0)) ++s.pos;
    s.tok_start = s.pos;
    s.text_lines = 0;
    if (at_end(s.pos)) return s.tok = T_EOF;
    const std::uint8_t c = s.data[s.pos];
    const std::uint8_t c1 = byte_at(s.pos + 1);
    if (c == '\n') {
        ++s.pos;
        return s.tok = T_EOL;
    }
    if (c == '\r') {
        s.pos += c1 == '\n' ? 2 : 1;
        return s.tok = T_EOL;
    }
    if (c == ';') {
        s.pos += (c1 == ';' || c1 == '.') ? 2 : 1;
        return s.tok = c1 == ';' ? T_SEMISEMI : c1 == '.' ? T_SEMIDOT : T_SEMI;
    }
    if ((c == '&' && c1 == '&') || (c == '/' && c1 == '/')) {
        s.pos += 2;
        return s.tok = T_COMMENT;
    }
    if (c == '{' && c1 == '{') {
        s.pos += 2;
        while (!at_end(s.pos) && !(s.data[s.pos] == '}' && byte_at(s.pos + 1) == '}')) {
            const std::uint8_t b = s.data[s.pos++];
            if (b == '\n' || (b == '\r' && byte_at(s.pos) != '\n')) ++s.text_lines;
        }
        if (!at_end(s.pos)) s.pos += 2;
        return s.tok = T_TEXT;
    }
    if (c == '"' || c == '\'' || c == '[') {
        const std::uint8_t close = c == '[' ? ']' : c;
        ++s.pos;
        while (!at_end(s.pos) && s.data[s.pos] != close && s.data[s.pos] != '\r' && s.data[s.pos] != '\n') ++s.pos;
        if (!at_end(s.pos) && s.data[s.pos] == close) ++s.pos;  // an unterminated one stops at the line end
        return s.tok = T_STRING;
    }
    if (is_digit(c) || (c == '.' && is_digit(c1))) {
        bool point = c == '.';
        ++s.pos;
        for (;;) {
            const std::uint8_t b = byte_at(s.pos);
            if (is_digit(b)) {
                ++s.pos;
            } else if (b == '.' && !point && is_digit(byte_at(s.pos + 1))) {
                point = true;
                ++s.pos;
            } else if (b == 'E' || b == 'e') {
                ++s.pos;
                while (is_digit(byte_at(s.pos)) || byte_at(s.pos) == '+' || byte_at(s.pos) == '-') ++s.pos;
                break;
            } else {
                break;
            }
        }
        return s.tok = T_OTHER;
    }
    if (c == '.') {
        static const char* const kDotWords[] = {".T.", ".F.", ".AND.", ".OR.", ".NOT.", ".NULL."};
        for (const char* w : kDotWords) {
            if (match_dot_word(s.pos, w)) {
                s.pos += std::strlen(w);
                return s.tok = T_OTHER;
            }
        }
        ++s.pos;
        return s.tok = T_OTHER;
    }
    if (is_letter(c)) {
        s.word.clear();
        while (!at_end(s.pos) && (is_letter(s.data[s.pos]) || is_digit(s.data[s.pos])))
            s.word += ascii_upper(static_cast<char>(s.data[s.pos++]));
        return s.tok = T_WORD;
    }
    ++s.pos;
    return s.tok = T_OTHER;
}

// Skips the rest of the physical line; the line end stays to be read.
void skip_rest_of_line() {
    Pp& s = g.pp;
    while (!at_end(s.pos) && s.data[s.pos] != '\r' && s.data[s.pos] != '\n') ++s.pos;
}

// Reads the line end after a directive's form; false when something else stands there.
bool expect_line_end() {
    Tok t = next_token();
    if (t == T_COMMENT) {
        skip_rest_of_line();
        t = next_token();
    }
    if (t == T_EOL) {
        ++g.pp.line;
        return true;
    }
    return t == T_EOF;
}

int emit_raw() { return emit(g.pp.data.data() + g.pp.raw_start, g.pp.pos - g.pp.raw_start); }

// A line is copied token by token up to its end; defined words become a blank and their
// value, ";" joins the next line, ";;" ... ";." join every line between them.
int copy_line() {
    Pp& s = g.pp;
    bool join = false, cont = false;
    for (bool first = true;; first = false) {
        const Tok t = first ? s.tok : next_token();
        switch (t) {
        case T_EOF:
            s.pos = s.tok_start;  // the caller sees the end again
            return 0;
        case T_EOL:
            ++s.line;
            if (join) {
                if (int r = emit("\r\n")) return r;
                join = false;
                continue;
            }
            if (int r = emit_raw()) return r;
            if (cont) continue;
            return 0;
        case T_COMMENT:
            skip_rest_of_line();
            continue;
        case T_SEMI:
            join = true;
            break;
        case T_SEMISEMI:
            cont = true;
            join = false;
            break;
        case T_SEMIDOT:
            cont = false;
            join = false;
            break;
        case T_WORD:
            join = false;
            if (const int i = find_define(s.word.c_str()); i >= 0) {
                if (const char* v = define_value(i)) {
                    if (int r = emit(" ")) return r;
                    if (int r = emit(v)) return r;
                    continue;
                }
            }
            break;
        case T_TEXT:
            s.line += s.text_lines;
            join = false;
            break;
        default:
            join = false;
            break;
        }
        if (int r = emit_raw()) return r;
    }
}

int process_lines(bool active);

// The line end of a directive line: the line becomes one empty line.
int end_directive_line() {
    skip_rest_of_line();
    const Tok t = next_token();
    if (t == T_EOL) ++g.pp.line;
    else g.pp.pos = g.pp.tok_start;
    return emit("\r\n");
}

int directive_define(bool active) {
    Pp& s = g.pp;
    if (!active) return end_directive_line();
    if (next_token() != T_WORD) return fail(PP_INVALID_DIRECTIVE, "DEFINE");
    const std::string name = s.word;
    int index = -1;
    if (int r = define_name(name, index)) return r;
    const std::uint32_t value = static_cast<std::uint32_t>(s.pool_used);
    bool first = true;
    for (;;) {
        const Tok t = next_token();
        if (t == T_EOL || t == T_EOF) {
            s.pos = s.tok_start;
            break;
        }
        if (t == T_COMMENT) break;
        const char* text = reinterpret_cast<const char*>(s.data.data());
        bool ok;
        const char* v = nullptr;
        if (t == T_WORD) {
            const int i = find_define(s.word.c_str());
            if (i >= 0) v = define_value(i);
        }
        if (v) {
            // A blank keeps the value apart from the token before it.
            ok = (first || pool_add(" ", 1)) && pool_add(v, std::strlen(v));
        } else {
            const std::size_t from = first ? s.tok_start : s.raw_start;
            ok = pool_add(text + from, s.pos - from);
        }
        if (!ok) return fail(PP_DEFINE_QUANTITY, name);
        first = false;
    }
    if (!pool_add(" ", 2)) return fail(PP_DEFINE_QUANTITY, name);  // a blank and the NUL
    s.defs[index].value = value;
    return end_directive_line();
}

int directive_undef(bool active) {
    if (!active) return end_directive_line();
    if (next_token() != T_WORD) return fail(PP_INVALID_DIRECTIVE, "UNDEF");
    const int i = find_define(g.pp.word.c_str());
    if (!expect_line_end()) return fail(PP_INVALID_DIRECTIVE, "UNDEF");
    if (i >= 0) g.pp.defs[i].undefined = true;
    return emit("\r\n");
}

int ifdef_blocks(bool active, bool cond);

int directive_ifdef(bool active, bool want_defined) {
    Pp& s = g.pp;
    const char* word = want_defined ? "IFDEF" : "IFNDEF";
    if (next_token() != T_WORD) return fail(PP_INVALID_DIRECTIVE, word);
    const bool cond = is_defined(s.word.c_str()) == want_defined;
    if (!expect_line_end()) return fail(PP_INVALID_DIRECTIVE, word);
    if (int r = emit("\r\n")) return r;
    if (s.if_depth == kPpMaxIfNesting) return fail(PP_OVERFLOW, word);
    ++s.if_depth;
    const int r = ifdef_blocks(active, cond);
    --s.if_depth;
    return r;
}

// The blocks of an #IFDEF or #IFNDEF whose line has been read, up to its #ENDIF.
int ifdef_blocks(bool active, bool cond) {
    Pp& s = g.pp;
    bool block_active = active && cond;
    int r = process_lines(block_active);
    if (r != PP_INVALID_DIRECTIVE) return r ? r : fail(PP_ENDIF_MISSING);
    if (s.st->error_text == "ELSE") {
        skip_rest_of_line();
        if (next_token() == T_EOL) ++s.line;
        else s.pos = s.tok_start;
        if (!block_active)
            if (int e = emit_linnum()) return e;
        s.st->error = 0;
        s.st->error_text.clear();
        block_active = active && !cond;
        r = process_lines(block_active);
        if (r != PP_INVALID_DIRECTIVE) return r ? r : fail(PP_ENDIF_MISSING);
    }
    if (s.st->error_text != "ENDIF") return fail(PP_ENDIF_MISSING);
    s.st->error = 0;
    s.st->error_text.clear();
    if (!expect_line_end()) return fail(PP_INVALID_DIRECTIVE, "ENDIF");
    if (!block_active) return emit_linnum();
    return 0;
}

int directive_include(bool active) {
    Pp& s = g.pp;
    if (!active) return end_directive_line();
    if (next_token() != T_STRING || s.pos - s.tok_start < 3) return fail(PP_INVALID_DIRECTIVE, "INCLUDE");
    const std::string name(reinterpret_cast<const char*>(s.data.data()) + s.tok_start + 1, s.pos - s.tok_start - 2);
    // The line end read below counts the line; a failure belongs to the #include's own.
    const unsigned directive_line = s.line;
    const auto fail_here = [&](int code, const std::string& text) {
        s.line = directive_line;
        return fail(code, text);
    };
    if (!expect_line_end()) return fail(PP_INVALID_DIRECTIVE, "INCLUDE");
    if (int r = emit("\r\n")) return r;
    if (s.inc_count == kPpMaxIncludes) return fail_here(PP_INCLUDE_DEPTH, name);
    if (s.inc_names_used + s.file.size() + 1 >= kPpIncludeNamePool) return fail_here(PP_INCLUDE_NAMES, name);
    IncludeEntry& e = s.incs[s.inc_count++];
    e.name = static_cast<std::uint32_t>(s.inc_names_used);
    std::memcpy(s.inc_names + s.inc_names_used, s.file.c_str(), s.file.size() + 1);
    s.inc_names_used += s.file.size() + 1;
    e.pos = s.pos;
    e.line = s.line;
    const std::string parent = s.file;
    std::string tried = name;
    int r = open_file(tried, 0, 1);
    const bool absolute = !name.empty() && (name[0] == '/' || name[0] == '\\');
    if (r < 0 && !absolute && !s.st->include_dir.empty()) {
        tried = s.st->include_dir;
        if (tried.back() != '/' && tried.back() != '\\') tried += '/';
        tried += name;
        r = open_file(tried, 0, 1);
    }
    if (r < 0) {
        --s.inc_count;
        s.inc_names_used = e.name;
        s.file = parent;
        return fail_here(PP_CANNOT_OPEN, tried);
    }
    return r;
}

int directive(bool active) {
    Pp& s = g.pp;
    if (next_token() != T_WORD) {
        const std::string text(reinterpret_cast<const char*>(s.data.data()) + s.tok_start, s.pos - s.tok_start);
        if (int r = emit("\r\n")) return r;
        return fail(PP_INVALID_DIRECTIVE, text);
    }
    const std::string w = s.word;
    if (w == "DEFINE") return directive_define(active);
    if (w == "UNDEF") return directive_undef(active);
    if (w == "IFDEF") return directive_ifdef(active, true);
    if (w == "IFNDEF") return directive_ifdef(active, false);
    if (w == "INCLUDE") return directive_include(active);
    // Any other word (ELSE and ENDIF among them) ends an open IFDEF block, or is wrong.
    if (int r = emit("\r\n")) return r;
    return fail(PP_INVALID_DIRECTIVE, w);
}

// Processes lines until the end of the main file (0) or a failure; an unknown directive
// is the failure 5009, which also ends the blocks of #IFDEF.
int process_lines(bool active) {
    Pp& s = g.pp;
    for (;;) {
        const Tok t = next_token();
        if (t == T_EOF) {
            if (s.inc_count > 0) {
                const IncludeEntry e = s.incs[--s.inc_count];
                s.inc_names_used = e.name;
                const std::string parent(s.inc_names + e.name);
                if (const int r = open_file(parent, e.pos, e.line)) return r > 0 ? r : fail(PP_CANNOT_OPEN, parent);
                continue;
            }
            return emit("\x1A", 1);
        }
        int r = 0;
        if (t == T_EOL) {
            ++s.line;
            r = emit_raw();
        } else if (t == T_COMMENT || (t == T_OTHER && s.data[s.tok_start] == '*') ||
                   (t == T_WORD && s.word == "NOTE")) {
            skip_rest_of_line();
        } else if (t == T_OTHER && s.data[s.tok_start] == '#' && s.pos == s.tok_start + 1) {
            r = directive(active);
        } else if (!active) {
            skip_rest_of_line();
        } else {
            r = copy_line();
        }
        if (r) return r;
    }
}

void release() {
    Pp& s = g.pp;
    if (s.htab >= 0) htab_close(s.htab);
    s.htab = -1;
    cm_free(s.pool);
    s.pool = nullptr;
    cm_free(s.out);
    s.out = nullptr;
    if (s.spool >= 0) cf_close(s.spool);
    s.spool = -1;
    s.data.clear();
    s.data.shrink_to_fit();
}

}  // namespace

// ---- predefined names -------------------------------------------------------------------

void pp_init_defines(int count) {
    g.predef.clear();
    g.predef.reserve(static_cast<std::size_t>(count));
    g.predef_used = 0;
}

bool pp_add_define(const char* name) {
    for (const std::string& n : g.predef)
        if (n == name) return true;
    const std::size_t need = std::strlen(name) + 1;
    if (g.predef_used + need >= kPpPredefBlock) return false;
    g.predef.emplace_back(name);
    g.predef_used += need;
    return true;
}

const std::vector<std::string>& pp_defines() { return g.predef; }

void pp_free_defines() {
    g.predef.clear();
    g.predef_used = 0;
}

// ---- open, read, close ------------------------------------------------------------------

int pp_open(const char* file_name, PreprocessorState& state) {
    release();
    Pp& s = g.pp;
    s.st = &state;
    state.error = 0;
    state.error_text.clear();
    state.error_line = 0;
    state.error_file = file_name;
    s.file = file_name;
    s.line = 0;
    s.def_count = 0;
    s.pool_used = 0;
    s.inc_count = 0;
    s.inc_names_used = 0;
    s.if_depth = 0;
    s.block_count = 0;
    s.out_fill = 0;
    s.read_block = -1;
    s.read_len = 0;
    s.read_off = 0;

    s.pool = static_cast<char*>(cm_alloc(kPpDefinePool));
    if (s.pool) s.htab = htab_open(kPpDefineSlots, def_compare, def_key);
    if (!s.pool || s.htab < 0) return fail(PP_NO_MEMORY);
    std::size_t want = (state.output_request + 15) / 16 * 16 + 16;
    for (;;) {
        if (want < kPpOutputMinimum) return fail(PP_NO_MEMORY);
        s.out = static_cast<std::uint8_t*>(cm_alloc(want));
        if (s.out) break;
        want -= 1024;
    }
    s.out_cap = want;
    // A predefined name is a #DEFINE of that name without tokens: its value is one blank.
    for (const std::string& name : g.predef) {
        int index = -1;
        if (int r = define_name(name, index)) return r;
        const std::uint32_t value = static_cast<std::uint32_t>(s.pool_used);
        if (!pool_add(" ", 2)) return fail(PP_DEFINE_QUANTITY, name);
        s.defs[index].value = value;
    }
    if (const int r = open_file(file_name, 0, 1)) {
        if (r > 0 || state.error) return state.error ? state.error : r;
        return fail(PP_CANNOT_OPEN, file_name);
    }
    if (int r = process_lines(true)) return r;
    if (s.block_count > 0) {
        if (int r = spill()) return r;
        if (cf_seek(s.spool, 0, s.blocks[0].offset) != s.blocks[0].offset ||
            cf_read(s.spool, s.out, s.blocks[0].length) != static_cast<long>(s.blocks[0].length))
            return fail(PP_SPOOL_READ);
        s.read_block = 0;
        s.read_len = s.blocks[0].length;
    } else {
        s.read_len = s.out_fill;
    }
    s.data.clear();
    return 0;
}

int pp_read(std::size_t size, std::uint8_t* buffer, std::size_t& count) {
    Pp& s = g.pp;
    count = 0;
    if (!s.out) return 0;
    while (count < size) {
        if (s.read_off == s.read_len) {
            if (s.read_block < 0 || s.read_block + 1 >= s.block_count) break;
            const SpoolBlock& b = s.blocks[++s.read_block];
            if (cf_seek(s.spool, 0, b.offset) != b.offset ||
                cf_read(s.spool, s.out, b.length) != static_cast<long>(b.length))
                return PP_SPOOL_READ;
            s.read_len = b.length;
            s.read_off = 0;
        }
        const std::size_t n = std::min(size - count, s.read_len - s.read_off);
        std::memcpy(buffer + count, s.out + s.read_off, n);
        count += n;
        s.read_off += n;
    }
    return 0;
}

void pp_close() { release(); }

}  // namespace vok
