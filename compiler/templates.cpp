// The command-template engine (see templates.h): the builder that turns the tables'
// notation into element lists and code programs, the matcher, the parameter slots and
// the code-program runner.
#include "compiler/templates.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

#include "format/code_unit.h"
#include "frontend/host.h"
#include "format/opcodes.h"
#include "format/set_switches.h"
#include "frontend/rt_emitter.h"
#include "frontend/unit_builder.h"
#include "platform/bytes_le.h"
#include "platform/text.h"
#include "format/vm_types.h"

namespace vok {

// ---- building a set from its notation ---------------------------------------------------------

namespace {

std::vector<std::string> split_words(const char* s) {
    std::vector<std::string> out;
    std::string cur;
    for (const char* p = s ? s : ""; *p; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

int exact_index(const std::vector<WordEntry>& table, const std::string& w) {
    for (std::size_t i = 0; i < table.size() && table[i].name; ++i)
        if (w == table[i].name) return static_cast<int>(i);
    return -1;
}

// Texts live as long as the set: kept in a list that never moves its strings.
const char* intern_text(const std::string& s) {
    static std::vector<std::unique_ptr<std::string>> pool;
    for (const auto& p : pool)
        if (*p == s) return p->c_str();
    pool.push_back(std::make_unique<std::string>(s));
    return pool.back()->c_str();
}

// The index of word `w` in a table the templates are building, added when it is new.
int word_index(std::vector<WordEntry>& table, const std::string& w, std::uint8_t flags) {
    const int i = exact_index(table, w);
    if (i >= 0) return i;
    table.push_back(WordEntry{intern_text(w), flags});
    return static_cast<int>(table.size() - 1);
}

bool parse_int(const std::string& s, std::size_t from, long& v) {
    if (from >= s.size()) return false;
    char* end = nullptr;
    v = std::strtol(s.c_str() + from, &end, 10);
    return end && *end == 0;
}

class TemplateBuilder {
public:
    TemplateBuilder(TemplateSet& set, CommandTemplate& t) : set_(set), t_(t) {}

    bool build(const TemplateSource& src) {
        const int cmd = word_index(set_.command_words, src.command, 0);
        if (cmd > 254) return false;
        t_.command = static_cast<std::uint8_t>(cmd);
        t_.descriptor = src.descriptor;
        return params(src.params) && syntax(src.syntax) && code(src.code);
    }

private:
    bool params(const char* text) {
        for (const std::string& w : split_words(text)) {
            const std::size_t colon = w.find(':');
            if (colon == std::string::npos || colon == 0 || w.size() < colon + 3) return false;
            const long n = std::strtol(w.c_str(), nullptr, 10);
            if (n < 0 || n >= kParamSlots) return false;
            std::size_t p = colon + 1;
            long kind = 0;
            while (p < w.size() && w[p] >= '0' && w[p] <= '9') kind = kind * 10 + (w[p++] - '0');
            while (p < w.size() && w[p] == '+') {
                // Two hexadecimal digits ("+40"); the default letter may itself be one.
                if (p + 3 > w.size()) return false;
                const long bits = std::strtol(w.substr(p + 1, 2).c_str(), nullptr, 16);
                kind |= bits;
                p += 3;
            }
            if (kind < 1 || (kind & 0x0F) > 14 || kind > 0xFF || p + 1 != w.size()) return false;
            const char d = w[p];
            if (!std::strchr("01NSnE", d)) return false;
            if (static_cast<std::size_t>(n) >= t_.params.size()) t_.params.resize(n + 1, ParamDef{0, 0});
            t_.params[n] = ParamDef{static_cast<std::uint8_t>(kind), d};
        }
        return true;
    }

    int clause(const std::string& word) {
        const int c = word_index(set_.clause_words, word, 0);
        for (std::size_t k = 0; k < t_.clauses.size(); ++k)
            if (t_.clauses[k] == static_cast<std::uint32_t>(c)) return static_cast<int>(k);
        if (t_.clauses.size() >= static_cast<std::size_t>(kClauseComma)) return -1;
        t_.clauses.push_back(static_cast<std::uint32_t>(c));
        return static_cast<int>(t_.clauses.size() - 1);
    }

    bool syntax(const char* text) {
        std::vector<std::uint32_t> open;  // indexes of "[" and "(" and of the last "|"
        auto push = [&](std::uint8_t type, std::uint32_t arg) {
            t_.syntax.push_back(SyntaxElem{type, arg, 0});
            return static_cast<std::uint32_t>(t_.syntax.size() - 1);
        };
        for (const std::string& w : split_words(text)) {
            if (w == "[" || w == "(") {
                open.push_back(push(w[0], 0));
            } else if (w == "|") {
                if (open.empty()) return false;
                SyntaxElem& last = t_.syntax[open.back()];
                if (last.type != EL_ALT && last.type != EL_BAR) return false;
                const std::uint32_t bar = push(EL_BAR, 0);
                t_.syntax[open.back()].link = bar;
                if (t_.syntax[open.back()].type == EL_BAR) open.back() = bar;
                else open.push_back(bar);
            } else if (w == "]") {
                if (open.empty() || t_.syntax[open.back()].type != EL_OPT) return false;
                t_.syntax[open.back()].link = push(EL_OPT_END, 0);
                open.pop_back();
            } else if (w == ")") {
                if (open.empty()) return false;
                const std::uint32_t end = push(EL_ALT_END, 0);
                if (t_.syntax[open.back()].type == EL_BAR) {
                    t_.syntax[open.back()].link = end;
                    open.pop_back();
                }
                if (open.empty() || t_.syntax[open.back()].type != EL_ALT) return false;
                if (t_.syntax[open.back()].link == 0) t_.syntax[open.back()].link = end;
                open.pop_back();
            } else if (w.size() >= 3 && w.front() == '<' && w.back() == '>') {
                long n;
                if (!parse_int(w.substr(0, w.size() - 1), 1, n) || n < 0 ||
                    static_cast<std::size_t>(n) >= t_.params.size() || t_.params[n].kind == 0)
                    return false;
                push(EL_PARAM, static_cast<std::uint32_t>(n));
            } else if (w == ",") {
                push(EL_COMMA, 0);
            } else if (w == ":=") {
                push(EL_ASSIGN, 0);
            } else if (w.size() == 2 && w[0] == '/') {
                push(EL_OPTION, static_cast<std::uint8_t>(w[1]));
            } else {
                const int k = clause(w);
                if (k < 0) return false;
                push(EL_CLAUSE, static_cast<std::uint32_t>(k));
            }
        }
        if (!open.empty()) return false;
        push(EL_END, 0);
        for (std::uint32_t c : t_.clauses) t_.clause_table.push_back(set_.clause_words[c]);
        t_.clause_table.push_back(WordEntry{nullptr, 0});
        return true;
    }

    // A condition: clause words and <n> joined by "|", "!" in front negating.
    bool condition(const std::string& text, std::int32_t& index) {
        CodeCond c;
        std::string s = text;
        if (!s.empty() && s[0] == '!') {
            c.negate = true;
            s.erase(0, 1);
        }
        std::size_t from = 0;
        while (from <= s.size()) {
            std::size_t bar = s.find('|', from);
            if (bar == std::string::npos) bar = s.size();
            const std::string item = s.substr(from, bar - from);
            bool found = false;
            if (item.size() >= 3 && item.front() == '<' && item.back() == '>') {
                long n;
                if (!parse_int(item.substr(0, item.size() - 1), 1, n)) return false;
                for (std::uint32_t i = 0; i < t_.syntax.size(); ++i)
                    if (t_.syntax[i].type == EL_PARAM && t_.syntax[i].arg == static_cast<std::uint32_t>(n)) {
                        c.elems.push_back(i);
                        found = true;
                    }
            } else {
                // A clause word or "/" and an option letter; ".k" picks its k-th occurrence.
                std::string name = item;
                long nth = 0;
                const std::size_t dot = item.find('.');
                if (dot != std::string::npos) {
                    if (!parse_int(item, dot + 1, nth) || nth < 1) return false;
                    name = item.substr(0, dot);
                }
                const bool option = name.size() == 2 && name[0] == '/';
                const int w = option ? -1 : exact_index(set_.clause_words, name);
                long seen = 0;
                for (std::uint32_t i = 0; i < t_.syntax.size(); ++i) {
                    const SyntaxElem& e = t_.syntax[i];
                    const bool hit = option ? (e.type == EL_OPTION && e.arg == static_cast<std::uint8_t>(name[1]))
                                            : (w >= 0 && e.type == EL_CLAUSE && t_.clauses[e.arg] == static_cast<std::uint32_t>(w));
                    if (!hit || (nth && ++seen != nth)) continue;
                    c.elems.push_back(i);
                    found = true;
                }
            }
            if (!found) return false;
            from = bar + 1;
        }
        t_.conds.push_back(c);
        index = static_cast<std::int32_t>(t_.conds.size() - 1);
        return true;
    }

    bool block(const std::vector<std::string>& w, std::size_t& i, bool nested) {
        auto& code = t_.code;
        while (i < w.size()) {
            const std::string& s = w[i];
            if (s == "}") {
                if (!nested) return false;
                ++i;
                return true;
            }
            ++i;
            CodeOp op{};
            long n = 0;
            if ((s[0] == 'E' || s[0] == 'U') && s.size() > 1 && parse_int(s, 1, n)) {
                if (n < 0 || static_cast<std::size_t>(n) >= t_.params.size() || t_.params[n].kind == 0) return false;
                op = CodeOp{OPC_ARG, static_cast<std::uint8_t>(s[0] == 'E' ? ARG_VALUE : ARG_INLINE),
                            static_cast<std::int32_t>(n)};
            } else if (s.size() >= 2 && s.front() == '"' && s.back() == '"') {
                texts_.push_back(s.substr(1, s.size() - 2));
                op = CodeOp{OPC_ARG, ARG_TEXT, static_cast<std::int32_t>(texts_.size() - 1)};
            } else if (s == ".T." || s == ".F.") {
                op = CodeOp{OPC_ARG, ARG_LOGICAL, s == ".T." ? 1 : 0};
            } else if (s[0] == '#' && parse_int(s, 1, n)) {
                op = CodeOp{OPC_ARG, ARG_IMM, static_cast<std::int32_t>(n)};
            } else if (s.rfind("#SET_", 0) == 0) {
                const int b = set_byte_index(s.c_str() + 5);
                if (b < 0) return false;
                op = CodeOp{OPC_ARG, ARG_IMM, b};
            } else if (s == "NIL") {
                op = CodeOp{OPC_ARG, ARG_NIL, 0};
            } else if (s == "DESC") {
                op = CodeOp{OPC_DESC};
            } else if (s == "REPEAT") {
                op = CodeOp{OPC_REPEAT};
                t_.repeats = true;
            } else if (s.rfind("CALL:", 0) == 0) {
                const int r = routine(s.substr(5));
                if (r < 0) return false;
                op = CodeOp{OPC_CALL, 0, r};
            } else if (s.rfind("ACT:", 0) == 0 && parse_int(s, 4, n) && n >= 1 && n <= 6) {
                op = CodeOp{OPC_ACTION, 0, static_cast<std::int32_t>(n)};
                if (n == 4 || n == 5) t_.declares = true;
            } else if (s[0] == '?' && s.size() > 1) {
                std::int32_t c = 0;
                if (!condition(s.substr(1), c) || i >= w.size() || w[i] != "{") return false;
                ++i;
                const std::size_t unless = code.size();
                code.push_back(CodeOp{OPC_UNLESS, 0, c});
                if (!block(w, i, true)) return false;
                if (i < w.size() && w[i] == "ELSE") {
                    if (++i >= w.size() || w[i] != "{") return false;
                    ++i;
                    const std::size_t jump = code.size();
                    code.push_back(CodeOp{OPC_JUMP});
                    code[unless].target = static_cast<std::uint32_t>(code.size());
                    if (!block(w, i, true)) return false;
                    code[jump].target = static_cast<std::uint32_t>(code.size());
                } else {
                    code[unless].target = static_cast<std::uint32_t>(code.size());
                }
                continue;
            } else {
                return false;
            }
            code.push_back(op);
        }
        return !nested;
    }

    // "NAME", "NAME/P" (the routine runs p-code), "NAME/C" (it has a compatibility
    // variant) or "NAME/PC": its index in the set's routine names, -1 when the name's
    // flags differ from those of an earlier call.
    int routine(const std::string& call) {
        const std::size_t slash = call.find('/');
        const std::string name = call.substr(0, slash);
        std::uint8_t flags = 0;
        if (slash != std::string::npos) {
            const std::string f = call.substr(slash + 1);
            if (f == "P") flags = 1;
            else if (f == "C") flags = 2;
            else if (f == "PC") flags = 3;
            else return -1;
        }
        if (name.empty()) return -1;
        const int r = word_index(set_.routine_names, name, flags);
        return set_.routine_names[r].flags == flags ? r : -1;
    }

    bool code(const char* text) {
        const std::vector<std::string> w = split_words(text);
        std::size_t i = 0;
        texts_.clear();
        if (!block(w, i, false)) return false;
        for (CodeOp& op : t_.code)
            if (op.op == OPC_ARG && op.sub == ARG_TEXT) op.text = intern_text(texts_[op.value]);
        return true;
    }

    TemplateSet& set_;
    CommandTemplate& t_;
    std::vector<std::string> texts_;
};

}  // namespace

std::vector<const TemplateSource*> set_templates(const TemplateSetSource& src) {
    std::vector<const TemplateSource*> list;
    std::size_t next_replacement = 0;
    for (std::size_t i = 0; i < src.template_count; ++i) {
        const TemplateSource& t = src.templates[i];
        if (!src.vsp || t.vsp == 'Y') {
            list.push_back(&t);
        } else if (t.vsp == 'R' && next_replacement < src.replacement_count) {
            list.push_back(&src.replacements[next_replacement++]);
        }
    }
    return list;
}

void build_template_set(const TemplateSetSource& src, TemplateSet& out) {
    out.source = &src;
    out.templates.clear();
    out.error.clear();
    out.command_words.clear();
    out.clause_words.clear();
    out.routine_names.clear();
    const std::vector<const TemplateSource*> list = set_templates(src);
    out.templates.resize(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        TemplateBuilder b(out, out.templates[i]);
        if (!b.build(*list[i]) && out.error.empty()) out.error = "Invalid template: " + std::to_string(i + 1);
    }
    for (std::vector<WordEntry>* t : {&out.command_words, &out.clause_words, &out.routine_names})
        t->push_back(WordEntry{nullptr, 0});
}

// ---- the active set ---------------------------------------------------------------------------

namespace {

// A parameter slot: what a template's clause put there for the routine call.
struct ParamSlot {
    char kind = 0;                // 'P' code unit, 'C' constant operand, 'I' immediate, 'F' routine
    bool folded = false;          // 'P': the unit is one immediate (a small number or logical)
    bool folded_known = false;    // the immediate's value and type are these:
    bool folded_logical = false;
    std::uint32_t folded_value = 0;
    std::uint8_t const_kind = 0;  // 'C': the operand kind
    std::uint32_t offset = 0;     // into the value area
    std::uint32_t length = 0;
    std::uint32_t temps = 0;      // values the unit hands over
    std::int32_t value = 0;       // 'I' the immediate, 'F' the external-name id
    std::string text;             // the name or text written (LOCAL names, SET PROCEDURE)
};

struct DeclaredNameLookup {
    const char* (*outer)(const char*) = nullptr;
    std::string name;   // upper case; empty once passed over
    bool armed = false;
};

// The two template sets (built on first use), the one in force, the template being
// matched, the parameter slots and their value area, and the declared-name lookup.
struct TemplatesLocal {
    TemplateSet sets[2];
    bool built[2] = {false, false};
    const TemplateSet* active = nullptr;
    const CommandTemplate* current = nullptr;   // the template being matched
    int last_template = -1;
    alignas(8) std::uint8_t area[kParamValueArea];
    std::uint32_t area_used = 0;
    ParamSlot slots[kParamSlots];
    DeclaredNameLookup declared;
};
TemplatesLocal g;

const TemplateSet& set_for(bool vsp) {
    const int i = vsp ? 1 : 0;
    if (!g.built[i]) {
        build_template_set(vsp ? vsp_template_set() : normal_template_set(), g.sets[i]);
        g.built[i] = true;
    }
    return g.sets[i];
}

int current_clause_lookup(const char* word) {
    return g.current ? word_table_lookup(g.current->clause_table.data(), word) : 255;
}

}  // namespace

bool select_template_set(bool vsp) {
    g.active = &set_for(vsp);
    return g.active->error.empty();
}

const TemplateSet& active_template_set() {
    if (!g.active) g.active = &set_for(false);
    return *g.active;
}

const WordEntry* template_command_words() { return active_template_set().command_words.data(); }
const WordEntry* template_routine_names() { return active_template_set().routine_names.data(); }

int command_word_lookup(const char* word) {
    if (std::strcmp(word, "@") == 0) word = "AT";
    else if (std::strcmp(word, "?") == 0) word = "PRINT";
    else if (std::strcmp(word, "!") == 0) word = "RUN";
    return word_table_lookup(template_command_words(), word);
}

// ---- parameter slots ----------------------------------------------------------------------------

void reset_param_slots() {
    for (ParamSlot& s : g.slots) s = ParamSlot{};
    g.area_used = 0;
}

// ---- the engine ---------------------------------------------------------------------------------

namespace {

constexpr std::size_t kMaxTargetName = 48;

class Engine {
public:
    Engine(const TemplateHost& host, const CommandTemplate& t) : h_(host), t_(t), matched_(t.syntax.size(), 0) {}

    // Matching, completeness and the code program for one statement; 0 or 1. On entry the
    // current token is the statement's first token behind the command word.
    int run(bool first_matched);
    // A form word that names no form of the command: a syntax error.
    int refuse() { return fail(MSG_SYNTAX_ERROR, true); }

private:
    enum Take { NO, TOOK_PLAIN, TOOK_GROUP, FAIL };

    Token& tok() { return current_token(); }
    bool at_end() const { return current_token().type == TT_EOL || current_token().type == TT_EOF; }
    void advance() { read_token(); }

    void msg(char severity, MessageId number, const char* fmt = nullptr, const char* arg = nullptr) {
        if (h_.message) h_.message(severity, number, fmt, arg);
    }
    [[noreturn]] void fatal(MessageId number, const char* fmt = nullptr, const char* arg = nullptr) {
        msg('F', number, fmt, arg);
        std::abort();  // a fatal message ends the run; not reached
    }
    void check(bool full) {
        if (full) fatal(MSG_PROC_TOO_BIG);
    }

    // An error of the statement: at its line end the message belongs to that line;
    // elsewhere it shows the token and the rest of the statement is skipped.
    int fail(MessageId number, bool with_text) {
        if (at_end()) {
            unread_token();
            msg('I', number, with_text ? ": %s" : nullptr, "");
        } else {
            msg('I', number, with_text ? ": %s" : nullptr, tok().text);
            skip_to_line_end();
        }
        return 1;
    }
    // After a failure the front end reported (and skipped), the line end is pushed back.
    void front_failed(int code) {
        if (compiler_host() && compiler_host()->report_error) compiler_host()->report_error(code, nullptr);
        else if (!at_end()) skip_to_line_end();
        else unread_token();
    }

    // Token classes of the matcher: 'E' end, ',' comma, 'K' clause word, 'O' "/",
    // 'A' the colon-equals token, 'N' what can start an expression, 'X' anything else.
    char token_class() {
        const Token& t = tok();
        switch (t.type) {
        case TT_EOL: case TT_EOF: return 'E';
        case ',': return ',';
        case TT_WORD: return t.subtype < ST_CALL ? 'K' : 'N';
        case TT_MULOP: return t.subtype == '/' ? 'O' : t.subtype == '*' ? 'N' : 'X';
        case TT_ASSIGNOP: return t.subtype == ST_ASSIGN ? 'A' : 'X';
        case ')': case '.': case '@': case ']': case '}': case ':': case '|': case '\\': case ';':
        case TT_ALIAS: case TT_RELOP: case TT_LOGOP: case TT_ERROR: case TT_COMMENT:
            return 'X';
        default: return 'N';
        }
    }

    // A file name written as a raw word may begin as a path does: "/" or "\" (from the
    // root), "." or ".." (from the current directory). Such a token starts the raw word of
    // a raw-word parameter, where it would otherwise be an option or a syntax error.
    bool path_start(std::uint32_t n) {
        if (!h_.compatibility || !(t_.params[n].kind & (PK_RAW | PK_RAW_COMMA | PK_RAW_LINE))) return false;
        const Token& t = tok();
        return (t.type == TT_MULOP && t.subtype == '/') || t.type == '\\' || t.type == '.';
    }

    std::uint32_t sibling(std::uint32_t i) const {
        const SyntaxElem& e = t_.syntax[i];
        if (e.type == EL_OPT) return e.link + 1;
        if (e.type == EL_ALT) {
            std::uint32_t j = e.link;
            while (t_.syntax[j].type == EL_BAR) j = t_.syntax[j].link;
            return j + 1;
        }
        return i + 1;
    }
    // The k-th alternative (from 1) of the "(" at i as the range [first, end); false when
    // the group has fewer.
    bool alternative(std::uint32_t i, std::uint32_t k, std::uint32_t& first, std::uint32_t& end) const {
        first = i + 1;
        end = t_.syntax[i].link;
        for (std::uint32_t n = 1; n < k; ++n) {
            if (t_.syntax[end].type != EL_BAR) return false;
            first = end + 1;
            end = t_.syntax[end].link;
        }
        return true;
    }

    Take try_elem(std::uint32_t i);
    Take match_level(std::uint32_t b, std::uint32_t e, bool entry, bool& took_any);
    bool complete(std::uint32_t b, std::uint32_t e) const;
    bool clause_matched(std::uint32_t k) const {
        for (std::uint32_t i = 0; i < t_.syntax.size(); ++i)
            if (t_.syntax[i].type == EL_CLAUSE && t_.syntax[i].arg == k && matched_[i]) return true;
        return false;
    }
    int match_statement(std::uint32_t start_at);

    // Parameters.
    std::uint32_t area_free() {
        const std::uint32_t free = kParamValueArea - g.area_used;
        if (free < kParamMinFree) fatal(MSG_PRMCTRL_OVERFLOW);
        return free;
    }
    void take_area(ParamSlot& s, std::uint32_t n) {
        s.offset = g.area_used;
        s.length = n;
        g.area_used += (n + 7u) & ~7u;
    }
    bool compile_param(std::uint32_t n);
    bool compile_value_unit(ParamSlot& s, char expected, bool fold);
    bool compile_raw_word(ParamSlot& s, std::uint32_t n, const ParamDef& d);
    // A raw word that runs to the end of the line stops before a clause word that the
    // syntax has after its parameter (SET INDEX TO a, b IN x): it is read word by word,
    // the words joined by one blank, and the scanner is left at the clause word.
    bool has_later_clause(std::uint32_t n) const {
        bool after = false;
        for (const SyntaxElem& e : t_.syntax) {
            if (e.type == EL_PARAM && e.arg == n) after = true;
            else if (after && e.type == EL_CLAUSE && e.arg != static_cast<std::uint32_t>(kClauseComma)) return true;
        }
        return false;
    }
    bool later_clause(std::uint32_t n, const char* piece) const;
    bool read_raw_line_before_clause(std::uint32_t n);
    bool compile_target_slot(ParamSlot& s, int target_kind);
    bool default_target(int target_kind);

    // The code program.
    int run_program();
    bool emit_arg(const CodeOp& op, bool markable, bool& immediate);
    bool emit_default(char d, bool& immediate);
    void do_action(int action);

    const TemplateHost& h_;
    const CommandTemplate& t_;
    std::vector<std::uint8_t> matched_;
    bool filled_[kParamSlots] = {};
    bool repeat_ = false;
    bool return_after_ = false;
};

Engine::Take Engine::try_elem(std::uint32_t i) {
    const SyntaxElem& e = t_.syntax[i];
    const char c = token_class();
    switch (e.type) {
    case EL_PARAM:
        if (matched_[i] || (c != 'N' && !path_start(e.arg))) return NO;
        if (!compile_param(e.arg)) return FAIL;
        matched_[i] = 1;
        return TOOK_PLAIN;
    case EL_CLAUSE:
        if (matched_[i]) return NO;
        if (e.arg == static_cast<std::uint32_t>(kClauseComma) ? c != ',' : (c != 'K' || tok().subtype != e.arg))
            return NO;
        matched_[i] = 1;
        advance();
        return TOOK_PLAIN;
    case EL_COMMA:
        if (matched_[i] || c != ',') return NO;
        matched_[i] = 1;
        advance();
        return TOOK_PLAIN;
    case EL_ASSIGN:
        if (matched_[i] || c != 'A') return NO;
        matched_[i] = 1;
        advance();
        return TOOK_PLAIN;
    case EL_OPTION: {
        if (matched_[i] || c != 'O') return NO;
        // "/" and its letter; another letter leaves the scanner where it was.
        TokenState saved;
        save_token_state(saved);
        mark_scan();
        keywords_off();
        read_raw_token();
        keywords_on();
        if (tok().type == TT_WORD && tok().text[0] == static_cast<char>(e.arg) && tok().text[1] == 0) {
            matched_[i] = 1;
            advance();
            return TOOK_PLAIN;
        }
        rewind_scan();
        restore_token_state(saved);
        return NO;
    }
    case EL_OPT: {
        if (matched_[i]) return NO;
        bool took = false;
        if (match_level(i + 1, e.link, true, took) == FAIL) return FAIL;
        if (!took) return NO;
        matched_[i] = 1;
        return TOOK_GROUP;
    }
    case EL_ALT: {
        if (matched_[i]) return NO;
        std::uint32_t b, end;
        for (std::uint32_t k = 1; k < 256 && alternative(i, k, b, end); ++k) {
            bool took = false;
            if (match_level(b, end, true, took) == FAIL) return FAIL;
            if (took) {
                matched_[i] = static_cast<std::uint8_t>(k);
                return TOOK_GROUP;
            }
        }
        return NO;
    }
    default: return NO;
    }
}

// Matches tokens into the level [b, e). A group's level (`entry`) is entered only when its
// first element takes the token. After a plain element the scan goes on behind it; after
// a group it starts again from the same place, so that optional clauses behind the last
// plain element may come in any order.
Engine::Take Engine::match_level(std::uint32_t b, std::uint32_t e, bool entry, bool& took_any) {
    std::uint32_t start = b;
    for (;;) {
        if (at_end()) return took_any ? TOOK_GROUP : NO;
        bool took = false;
        bool lead_optional = true;   // every element so far was an optional group
        for (std::uint32_t i = start; i < e; i = sibling(i)) {
            // Entering a group: its first element must take the token; optional groups in
            // front of it may be passed over.
            if (entry && !took_any && !lead_optional) break;
            lead_optional = lead_optional && t_.syntax[i].type == EL_OPT;
            const Take r = try_elem(i);
            if (r == FAIL) return FAIL;
            if (r == NO) continue;
            took = true;
            took_any = true;
            if (r == TOOK_PLAIN) start = i + 1;
            break;
        }
        if (!took) return took_any ? TOOK_GROUP : NO;
    }
}

// Every element outside optional groups, and inside a chosen alternative or a matched
// group, must have matched.
bool Engine::complete(std::uint32_t b, std::uint32_t e) const {
    for (std::uint32_t i = b; i < e; i = sibling(i)) {
        const SyntaxElem& el = t_.syntax[i];
        switch (el.type) {
        case EL_PARAM: case EL_CLAUSE: case EL_OPTION: case EL_COMMA: case EL_ASSIGN:
            if (!matched_[i]) return false;
            break;
        case EL_OPT:
            if (matched_[i] && !complete(i + 1, el.link)) return false;
            break;
        case EL_ALT: {
            std::uint32_t ab, ae;
            if (!matched_[i] || !alternative(i, matched_[i], ab, ae) || !complete(ab, ae)) return false;
            break;
        }
        default: break;
        }
    }
    return true;
}

// Matches the whole statement from the current token; on success the current token is
// the statement's end (pushed back) or, for a repeating template, a ",". 0 or 1.
int Engine::match_statement(std::uint32_t start_at) {
    bool took = false;
    const std::uint32_t end = static_cast<std::uint32_t>(t_.syntax.size() - 1);
    if (match_level(start_at, end, false, took) == FAIL) return 1;
    const char c = token_class();
    if (c == 'E') {
        if (!complete(0, end)) return fail(MSG_INCOMPLETE_COMMAND, false);
        unread_token();
        return 0;
    }
    if (c == ',' && t_.repeats) {
        if (!complete(0, end)) return fail(MSG_INCOMPLETE_COMMAND, false);
        return 0;
    }
    if (c == 'K' && clause_matched(tok().subtype)) return fail(MSG_REDUNDANT_CLAUSE, true);
    return fail(MSG_SYNTAX_ERROR, true);
}

// ---- compiling parameters ----

// Whether the last instruction of a unit's code hands a value over (one to release).
std::uint32_t unit_temps(const std::uint8_t* unit) {
    const std::uint32_t n = unit_code_length(unit);
    const std::uint8_t* code = unit_code(unit);
    std::uint32_t pc = 0;
    std::uint8_t last = 0xFF;
    while (pc < n) {
        const std::uint8_t op = code[pc];
        std::uint32_t size = kOpcodeTable[op].size;
        if (size == 0) return 0;
        if (op == OP_PUSHDATA && pc + 5 <= n) size += rd32(code + pc + 1);
        last = op;
        pc += size;
    }
    return last == OP_TOSTK || last == OP_TOSTKX ? 1 : 0;
}

bool Engine::compile_value_unit(ParamSlot& s, char expected, bool fold) {
    CompileRequest req;
    std::uint32_t size = 0;
    bool folded = false;
    req.expected = expected;
    req.kind = emit_builder().kind;
    req.buffer = g.area + g.area_used;
    req.size = area_free();
    req.unit_size = &size;
    req.pass = fold ? kPassFold : 0x1;
    req.swap = get_swap_mode();
    req.folded = &folded;
    if (const int r = compile_unit(req)) {
        front_failed(r);
        return false;
    }
    s.kind = 'P';
    s.folded = folded;
    s.folded_known = false;
    if (folded) {
        // Kept as a constant too: a descriptor marks only its first eight arguments as
        // immediates, so the same value behind them is passed as an operand.
        std::uint8_t* unit = g.area + g.area_used;
        if (unit_code_length(unit) == 5 && unit_code(unit)[0] == OP_PUSH1) {
            s.folded_known = true;
            s.folded_logical = req.expected == 'L';
            s.folded_value = rd32(unit_code(unit) + 1);
        }
    }
    take_area(s, size);
    s.temps = unit_temps(g.area + s.offset);
    return true;
}

bool Engine::later_clause(std::uint32_t n, const char* piece) const {
    std::string word = piece;
    for (char& c : word) c = ascii_upper(c);
    const int k = lookup_keyword(word.c_str());
    if (k == 255) return false;
    bool after = false;
    for (const SyntaxElem& e : t_.syntax) {
        if (e.type == EL_PARAM && e.arg == n) after = true;
        else if (after && e.type == EL_CLAUSE && e.arg == static_cast<std::uint32_t>(k)) return true;
    }
    return false;
}

bool Engine::read_raw_line_before_clause(std::uint32_t n) {
    std::string text;
    const std::size_t room = current_scanner().setup.token_limit > 3 ? current_scanner().setup.token_limit - 3 : 0;
    for (;;) {
        rawword_on();
        rawcomma_on();
        mark_scan();
        const std::uint8_t t = read_raw_token();
        rawword_off();
        rawcomma_off();
        const std::size_t len = std::strlen(tok().text);
        const std::string piece = t == TT_STRING ? std::string(tok().text + 1, len >= 2 ? len - 2 : 0) : std::string();
        if (t != TT_STRING || later_clause(n, piece.c_str())) {
            rewind_scan();
            break;
        }
        if (!text.empty()) text += ' ';
        text += piece;
    }
    if (text.empty() || text.size() > room) return false;
    Token& t = tok();
    t.type = TT_STRING;
    t.subtype = 0;
    std::snprintf(t.text, room + 3, "\"%s\"", text.c_str());
    return true;
}

bool Engine::compile_raw_word(ParamSlot& s, std::uint32_t n, const ParamDef& d) {
    rescan_token();
    bool ok = true;
    if ((d.kind & PK_RAW_LINE) && has_later_clause(n)) {
        ok = read_raw_line_before_clause(n);
    } else {
        rawword_on();
        if (d.kind & PK_RAW_COMMA) rawcomma_on();
        if (d.kind & PK_RAW_LINE) rawline_on();
        read_raw_token();
        rawword_off();
        rawcomma_off();
        rawline_off();
    }
    if (!ok || tok().type != TT_STRING) return fail(MSG_SYNTAX_ERROR, true), false;
    const std::size_t len = std::strlen(tok().text);
    s.text.assign(tok().text + 1, len >= 2 ? len - 2 : 0);
    std::uint32_t size = 0;
    if (const int r = compile_string_unit(g.area + g.area_used, area_free(), &size, get_swap_mode(), true)) {
        front_failed(r);
        return false;
    }
    s.kind = 'P';
    take_area(s, size);
    s.temps = unit_temps(g.area + s.offset);
    advance();
    return true;
}

// Plain names, M-> names, elements and macros, passed by reference.
bool Engine::default_target(int target_kind) {
    Token& t = tok();
    const bool macro = t.type == '&';
    if (macro) {
        if (const int r = compile_macro_name()) {
            front_failed(r);
            return false;
        }
    } else if (t.type == TT_WORD && t.subtype == ST_ELEMENT) {
        if (!(target_kind & 2)) return fail(MSG_SYNTAX_ERROR, true), false;
        if (compile_element_ref('D') != 0) return fail(MSG_VARIABLE_EXPECTED, false), false;
    } else if (t.type == TT_WORD && t.subtype != ST_CALL) {
        std::string name = t.text;
        advance();
        if ((name == "M" || name == "MEMVAR") && tok().type == TT_ALIAS) {
            advance();
            if (tok().type != TT_WORD) return fail(MSG_VARIABLE_EXPECTED, false), false;
            name = tok().text;
            advance();
        }
        if (!(target_kind & 1)) return fail(MSG_SYNTAX_ERROR, true), false;
        if (name.size() > kMaxTargetName) fatal(MSG_PROC_TOO_BIG);
        const CompilerHost* host = compiler_host();
        const char* q = host && host->qualified_lookup ? host->qualified_lookup(name.c_str()) : nullptr;
        if (q) name = q;
        check(emit_load_const(OK_NAME, name.c_str(), static_cast<std::uint32_t>(name.size())));
    } else {
        return fail(MSG_VARIABLE_EXPECTED, false), false;
    }
    // A reference a macro names is listed with the handed-over values (see
    // compile_assign_target).
    check(macro ? emit_pass_value_or_ref() : emit_pass_ref());
    return true;
}

namespace {

// A LOCAL or STATIC name is handed to the runtime as written, and the runtime puts the
// procedure's decoration in front of it. A name declared a second time in the procedure
// already has a qualified name, which would be decorated twice and make another variable;
// so while a declaration compiles its name, the qualified-name lookup passes over that
// name once (g.declared). A subscript behind it still reads the procedure's LOCALs
// (LOCAL a[n]).

bool same_name(const char* a, const std::string& b) {
    std::size_t i = 0;
    for (; a[i] && i < b.size(); ++i)
        if (ascii_upper(a[i]) != b[i]) return false;
    return a[i] == 0 && i == b.size();
}

const char* lookup_passing_declared(const char* name) {
    if (g.declared.armed && same_name(name, g.declared.name)) {
        g.declared.armed = false;
        return nullptr;
    }
    return g.declared.outer ? g.declared.outer(name) : nullptr;
}

// Installs the lookup above for one declared name and puts the host's own back when it
// goes out of scope (also when a fatal message unwinds a test).
class DeclaredNameScope {
public:
    explicit DeclaredNameScope(const std::string& name) {
        host_ = compiler_host();
        if (!host_ || !host_->qualified_lookup || name.empty()) {
            host_ = nullptr;
            return;
        }
        g.declared.outer = host_->qualified_lookup;
        g.declared.name = name;
        for (char& c : g.declared.name) c = ascii_upper(c);
        g.declared.armed = true;
        host_->qualified_lookup = lookup_passing_declared;
    }
    ~DeclaredNameScope() {
        if (!host_) return;
        host_->qualified_lookup = g.declared.outer;
        g.declared = DeclaredNameLookup{};
    }
    DeclaredNameScope(const DeclaredNameScope&) = delete;
    DeclaredNameScope& operator=(const DeclaredNameScope&) = delete;

private:
    CompilerHost* host_ = nullptr;
};

}  // namespace

bool Engine::compile_target_slot(ParamSlot& s, int target_kind) {
    // The slot's text is the variable's name, an array's name included: the name that a
    // LOCAL or STATIC declares.
    if (tok().type == TT_WORD && (tok().subtype == ST_NAME || tok().subtype == ST_ELEMENT)) s.text = tok().text;
    const DeclaredNameScope declared(t_.declares ? s.text : std::string());
    UnitBuilder& b = emit_builder();
    UnitBuilder saved;
    save_builder_state(b, saved);
    const EmitterMark em = save_emitter();
    const std::uint8_t kind = b.kind;
    init_unit_builder(b, g.area + g.area_used, area_free(), true, kCompilerSegmentMarks);
    b.kind = kind;
    clear_last_op();
    reset_temporaries();
    const bool ok = h_.assign_target ? h_.assign_target(target_kind) : default_target(target_kind);
    const std::uint32_t size = ok ? finish_unit(b) : 0;
    const std::uint32_t temps = temporaries();
    restore_builder_state(b, saved);
    restore_emitter(em);
    if (!ok) return false;
    if (size == 0) fatal(MSG_PROC_TOO_BIG);
    s.kind = 'P';
    take_area(s, size);
    s.temps = temps;
    return true;
}

bool Engine::compile_param(std::uint32_t n) {
    const ParamDef& d = t_.params[n];
    ParamSlot& s = g.slots[n];
    s = ParamSlot{};
    const std::uint8_t kind = d.kind & 0x0F;
    const Token& t = tok();
    bool ok = false;
    const bool opens_expr = t.type == '(' || t.type == TT_STRING || (t.type == TT_WORD && t.subtype == ST_CALL);
    if (h_.compatibility && (d.kind & PK_AREA)) {
        if (opens_expr) {
            ok = compile_value_unit(s, 'A', false);
        } else if (t.type == TT_WORD || t.type == '&') {
            ok = compile_raw_word(s, n, d);
        } else if (t.type == TT_NUMBER && std::strspn(t.text, "0123456789") == std::strlen(t.text) &&
                   std::strlen(t.text) <= 3 && std::atoi(t.text) <= 255) {
            s.kind = 'C';
            s.const_kind = OK_INT8;
            s.value = std::atoi(t.text);
            s.text = t.text;
            advance();
            ok = true;
        } else {
            return fail(MSG_SYNTAX_ERROR, true), false;
        }
    } else if (h_.compatibility && (d.kind & (PK_RAW | PK_RAW_COMMA | PK_RAW_LINE))) {
        ok = opens_expr ? compile_value_unit(s, 'A', false) : compile_raw_word(s, n, d);
        if (ok && opens_expr && s.text.empty() && t.type == TT_STRING) s.text = "";
    } else {
        switch (kind) {
        case PK_ANY: case PK_ANY_FOLD: case PK_CHAR: case PK_NUM: {
            if (t.type == TT_STRING) {
                const std::size_t len = std::strlen(t.text);
                s.text.assign(t.text + 1, len >= 2 ? len - 2 : 0);
            }
            const char expected = kind == PK_CHAR ? 'C' : kind == PK_NUM ? 'N' : 'A';
            const bool fold = (kind == PK_ANY_FOLD || kind == PK_NUM) && t_.descriptor;
            ok = compile_value_unit(s, expected, fold);
            break;
        }
        case PK_UNIT: {
            CompileRequest req;
            std::uint32_t size = 0;
            req.expected = 'A';
            req.kind = emit_builder().kind;
            req.buffer = g.area + g.area_used;
            req.size = area_free();
            req.unit_size = &size;
            req.ret = true;
            req.keep_text = true;
            req.swap = get_swap_mode();
            // A condition unit is registered as a code block with its own constant area:
            // it needs its constants-bound byte, or its names are never bound.
            req.constants = req.kind == UNIT_PCODE;
            if (const int r = compile_unit(req)) {
                front_failed(r);
                return false;
            }
            s.kind = 'P';
            take_area(s, size);
            ok = true;
            break;
        }
        case PK_FUNC: {
            if (t.type != TT_WORD || (t.subtype != ST_NAME && t.subtype != ST_CALL)) return fail(MSG_FUNCTION_EXPECTED, false), false;
            const std::string name = t.text;
            if (t.subtype == ST_CALL) {
                advance();   // "("
                advance();
                if (at_end()) return fail(MSG_RIGHT_PAREN_MISSING, false), false;
                if (tok().type != ')') return fail(MSG_PARAMETERS_NOT_EXPECTED, false), false;
            }
            const std::int32_t id = intern_extern_name(name.c_str());
            if (id < 0) fatal(MSG_INTERNAL, "%s", "No Memory");
            if (h_.event) h_.event(6, name.c_str(), 1);
            s.kind = 'F';
            s.value = id;
            s.text = name;
            advance();
            ok = true;
            break;
        }
        case PK_STRING: {
            if (t.type != TT_STRING) return fail(MSG_SYNTAX_ERROR, true), false;
            const std::size_t len = std::strlen(t.text);
            s.text.assign(t.text + 1, len >= 2 ? len - 2 : 0);
            s.kind = 'C';
            s.const_kind = OK_TEXTZ;
            advance();
            ok = true;
            break;
        }
        case PK_VARREF: ok = compile_target_slot(s, 9); break;
        case PK_REPLACE: ok = compile_target_slot(s, 5); break;
        case PK_ARRAY: case PK_ARRAY2: ok = compile_target_slot(s, 2); break;
        case PK_RECEIVE: case PK_RECEIVE2: ok = compile_target_slot(s, 11); break;
        case PK_NAMEREF: ok = compile_target_slot(s, 7); break;
        default: fatal(MSG_INTERNAL, "Invalid Template: %s", std::to_string(n).c_str());
        }
    }
    if (ok) filled_[n] = true;
    return ok;
}

// ---- the code program ----

// The NIL constant (its payload is empty; the builder still gets a valid pointer).
bool emit_nil() {
    static const std::uint8_t none = 0;
    return emit_push_operand_addr(OK_NIL, &none, 0);
}

bool Engine::emit_default(char d, bool& immediate) {
    switch (d) {
    case '0': immediate = true; check(emit_push_imm(0)); return true;
    case '1': immediate = true; check(emit_push_imm(1)); return true;
    case 'N': immediate = true; check(emit_push_imm(0xFFFFFFFFu)); return true;
    case 'S': check(emit_push_text_addr("")); return true;
    case 'n': check(emit_nil()); return true;
    default: fail(MSG_INCOMPLETE_COMMAND, false); return false;
    }
}

// `markable`: the argument's position is one the descriptor can mark as an immediate.
bool Engine::emit_arg(const CodeOp& op, bool markable, bool& immediate) {
    immediate = false;
    switch (op.sub) {
    case ARG_TEXT: check(emit_push_text_addr(op.text)); return true;
    case ARG_NIL: check(emit_nil()); return true;
    case ARG_IMM: immediate = true; check(emit_push_imm(static_cast<std::uint32_t>(op.value))); return true;
    case ARG_LOGICAL:
        if (t_.descriptor) {
            immediate = true;
            check(emit_push_imm(op.value ? 1 : 0));
        } else {
            check(emit_push_logical_addr(op.value != 0));
        }
        return true;
    default: break;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(op.value);
    if (!filled_[n]) return emit_default(t_.params[n].dflt, immediate);
    const ParamSlot& s = g.slots[n];
    switch (s.kind) {
    case 'P':
        if (op.sub == ARG_INLINE) {
            check(emit_inline_unit(g.area + s.offset));
        } else if (s.folded && s.folded_known && !markable) {
            if (s.folded_logical) {
                check(emit_push_logical_addr(s.folded_value != 0));
            } else if (s.folded_value <= 0xFF) {
                const std::uint8_t v = static_cast<std::uint8_t>(s.folded_value);
                check(emit_push_operand_addr(OK_INT8, &v, 1));
            } else {
                std::uint8_t v[2];
                wr16(v, static_cast<std::uint16_t>(s.folded_value));
                check(emit_push_operand_addr(OK_INT16, v, 2));
            }
        } else {
            check(append_unit(emit_builder(), g.area + s.offset));
            clear_last_op();
            set_temporaries(temporaries() + s.temps);
            immediate = s.folded;
        }
        return true;
    case 'C':
        if (s.const_kind == OK_INT8) {
            const std::uint8_t v = static_cast<std::uint8_t>(s.value);
            check(emit_push_operand_addr(OK_INT8, &v, 1));
        } else {
            check(emit_push_text_addr(s.text.c_str()));
        }
        return true;
    case 'F': check(emit_push_routine_addr(s.value)); return true;
    case 'I': immediate = true; check(emit_push_imm(static_cast<std::uint32_t>(s.value))); return true;
    default: return emit_default(t_.params[n].dflt, immediate);
    }
}

void Engine::do_action(int action) {
    switch (action) {
    case 1: return_after_ = true; break;
    case 2:
        if (filled_[0] && !g.slots[0].text.empty() && h_.event) h_.event(3, g.slots[0].text.c_str(), 0);
        break;
    case 3:
        for (std::size_t i = 0; i < t_.params.size(); ++i)
            if (filled_[i] && !g.slots[i].text.empty() && h_.event) h_.event(3, g.slots[i].text.c_str(), 0);
        break;
    case 4:
    case 5:
        for (std::size_t i = 0; i < t_.params.size(); ++i) {
            const std::uint8_t k = t_.params[i].kind & 0x0F;
            if (!filled_[i] || (k != PK_RECEIVE && k != PK_RECEIVE2) || g.slots[i].text.empty()) continue;
            if (h_.declare_qualified && h_.declare_qualified(g.slots[i].text.c_str(), action == 4 ? '@' : '#'))
                fatal(MSG_PROC_TOO_BIG);
        }
        break;
    case 6:
        if (h_.header_has_params && h_.header_has_params()) fatal(MSG_INVALID_PARAMETERS);
        break;
    default: break;
    }
}

// The arguments go into code segments of their own; before each call the segments are
// put in reverse order so that the routine receives them in program order behind the
// descriptor. A call with more arguments than the segment marks or the argument drop can
// hold is refused; its arguments are never left in the wrong order.
int Engine::run_program() {
    SegmentMark marks[kMaxCallWords];
    int count = 0;
    std::uint32_t fold_bits = 0;
    bool desc_once = false;
    bool too_many = false;
    UnitBuilder& b = emit_builder();
    std::size_t pc = 0;
    while (pc < t_.code.size()) {
        const CodeOp& op = t_.code[pc];
        switch (op.op) {
        case OPC_ARG: {
            if (count >= kMaxCallWords) {
                too_many = true;
            } else {
                marks[count] = {b.code.length, b.orefs.length, b.fixups.length};
            }
            bool immediate = false;
            if (!emit_arg(op, count < 8, immediate)) return 1;
            if (immediate && count < 8) fold_bits |= 1u << count;
            ++count;
            ++pc;
            break;
        }
        case OPC_UNLESS: {
            const CodeCond& c = t_.conds[op.value];
            bool any = false;
            for (std::uint32_t e : c.elems) any = any || matched_[e] != 0;
            pc = (any != c.negate) ? pc + 1 : op.target;
            break;
        }
        case OPC_JUMP: pc = op.target; break;
        case OPC_DESC: desc_once = true; ++pc; break;
        case OPC_CALL: {
            const bool desc = t_.descriptor || desc_once;
            const std::uint32_t words = static_cast<std::uint32_t>(count) + (desc ? 1u : 0u);
            if (too_many || words > static_cast<std::uint32_t>(kMaxCallWords)) {
                msg('I', MSG_TOO_MANY_ARGS);
                return 1;
            }
            if (count > 1) {
                const int saved = b.mark_count;
                for (int i = 0; i < count; ++i) b.marks[i] = marks[i];
                b.mark_count = count;
                const bool full = reverse_code_segments(b, 0);
                b.mark_count = saved;
                check(full);
            }
            if (desc) check(emit_push_imm(static_cast<std::uint32_t>(count) | (fold_bits << 8)));
            const WordEntry& r = active_template_set().routine_names[op.value];
            std::int32_t id;
            std::uint32_t form = 0;
            if (h_.routine_lookup) {
                id = h_.routine_lookup(r.name, &form);
            } else {
                std::string name = r.name;
                if ((r.flags & 2) && h_.compatibility) name += '_';
                id = intern_extern_name(name.c_str());
                form = r.flags & 1;
            }
            if (id < 0) fatal(MSG_INTERNAL, "%s", "No Memory");
            check(emit_call(id, form != 0, words));
            count = 0;
            fold_bits = 0;
            desc_once = false;
            ++pc;
            break;
        }
        case OPC_ACTION: do_action(op.value); ++pc; break;
        case OPC_REPEAT: repeat_ = true; ++pc; break;
        default: fatal(MSG_INTERNAL, "Invalid Template: %s", "?");
        }
    }
    return 0;
}

void drop_handed_over() {
    if (const std::uint32_t n = temporaries()) {
        if (emit_drop_temps(n)) {
            reset_temporaries();
            return;
        }
    }
    reset_temporaries();
}

int Engine::run(bool first_matched) {
    // The word that chose the form is the template's first element: matched, and the scan
    // goes on behind it.
    if (first_matched) {
        matched_[0] = 1;
        read_token();
    }
    if (match_statement(first_matched ? 1 : 0) != 0) return 1;
    for (;;) {
        if (run_program() != 0) return 1;
        drop_handed_over();
        if (!repeat_ || token_class() != ',') break;
        // The next list element: a fresh match of the same template.
        advance();
        reset_param_slots();
        std::fill(matched_.begin(), matched_.end(), 0);
        std::fill(std::begin(filled_), std::end(filled_), false);
        repeat_ = false;
        if (match_statement(0) != 0) return 1;
    }
    if (token_class() == ',') return fail(MSG_SYNTAX_ERROR, true);
    if (return_after_) check(emit_return());
    return 0;
}

}  // namespace

int last_command_template() { return g.last_template; }

int compile_command(const TemplateHost& host) {
    const TemplateSet& set = active_template_set();
    g.last_template = -1;
    Token& t = current_token();
    if (t.type != TT_WORD) return 2;
    const int cmd = command_word_lookup(t.text);
    if (cmd == 255) return 2;
    std::size_t first = set.templates.size();
    for (std::size_t i = 0; i < set.templates.size(); ++i)
        if (set.templates[i].command == cmd) {
            first = i;
            break;
        }
    if (first == set.templates.size()) return 2;

    if (host.statement_line) host.statement_line();
    cmdword_off();
    Scanner& sc = current_scanner();
    const WordLookup old_clause = sc.setup.clause_lookup;
    const CommandTemplate* const old_current = g.current;
    struct Restore {
        Scanner& sc;
        WordLookup clause;
        const CommandTemplate* current;
        ~Restore() {
            sc.setup.clause_lookup = clause;
            g.current = current;
        }
    } restore{sc, old_clause, old_current};

    reset_temporaries();
    reset_param_slots();
    g.current = &set.templates[first];
    set_clause_lookup(current_clause_lookup);

    // The form: in a group of templates the word after the command word chooses. A word
    // that chooses none leaves the first form when that form does not begin with a word.
    std::size_t chosen = first;
    bool chose_by_word = false;
    if (first + 1 < set.templates.size() && set.templates[first + 1].command == cmd) {
        read_token();
        const Token& w = current_token();
        // Any word: one that is no clause word of the first form was scanned as a name, a
        // call or an element reference, and is classified again against each form.
        const bool is_word = w.type == TT_WORD;
        if (is_word) {
            const std::string word = w.text;
            for (std::size_t i = first; i < set.templates.size() && set.templates[i].command == cmd; ++i) {
                const CommandTemplate& c = set.templates[i];
                const int k = word_table_lookup(c.clause_table.data(), word.c_str());
                if (k != 255 && c.syntax[0].type == EL_CLAUSE && c.syntax[0].arg == static_cast<std::uint32_t>(k)) {
                    chosen = i;
                    chose_by_word = true;
                    break;
                }
            }
            if (!chose_by_word && set.templates[first].syntax[0].type == EL_CLAUSE) {
                Engine e(host, set.templates[first]);
                return e.refuse();
            }
        }
        if (!chose_by_word) unread_token();
    }
    const CommandTemplate& tpl = set.templates[chosen];
    g.current = &tpl;
    g.last_template = static_cast<int>(chosen);
    Engine engine(host, tpl);
    if (!chose_by_word) read_token();
    return engine.run(chose_by_word);
}

}  // namespace vok
