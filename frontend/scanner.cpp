// Source scanner and token stream (see scanner.h).
//
// The scan buffer holds a window of the input. When a byte beyond its end is needed the
// bytes before the current token (and before an active mark) are dropped, the rest moves
// to the front, and the reader fills the freed space. A mark is kept for as long as the
// window can hold it; a rewind to a mark that had to be given up is reported as a syntax
// error rather than silently scanning the wrong text.
#include "frontend/scanner.h"

#include <cstring>

namespace vok {

namespace {

// The scanner in use: the default one unless the caller gave its own.
struct ScannerLocal {
    Scanner default_scanner;
    // Points into this struct itself and is never set to null, so the functions below use it
    // without a test.
    Scanner* scan = &default_scanner;
};
ScannerLocal g;

// This byte ends the input wherever it occurs, and fill_to also stores it when the reader has
// nothing left.
constexpr char kEofByte = 0x1A;

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_alpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int upper_ascii(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Moves the window so that room opens behind the valid bytes; false when none can be made.
bool make_room(Scanner& s) {
    std::uint32_t keep = s.tok_start;
    // After rewind_scan the read position can lie before the start of the last token; the bytes
    // from there on are still needed.
    if (keep > s.pos) keep = s.pos;
    if (s.mark_set && s.mark < keep) {
        // Holding the mark would leave no room: give it up (a rewind then reports).
        if (s.end - s.mark >= kScanBufferSize) s.mark_set = false;
        else keep = s.mark;
    }
    if (keep > 0) {
        std::memmove(s.buf, s.buf + keep, s.end - keep);
        s.end -= keep;
        s.pos -= keep;
        s.tok_start -= keep;
        if (s.mark_set) s.mark -= keep;
        // Grows by what the positions lose, so base + pos stays the same across a move and
        // scan_offset is unaffected.
        s.base += keep;
    }
    return s.end < static_cast<std::uint32_t>(kScanBufferSize);
}

// Reads more input until `need` bytes lie at and after the read position, or the input ended.
void fill_to(Scanner& s, std::uint32_t need) {
    // A reader may deliver less than was asked for; the loop calls it again until enough bytes are
    // there or it returns 0.
    while (!s.input_done && s.pos + need > s.end) {
        if (s.end >= static_cast<std::uint32_t>(kScanBufferSize) || s.pos + need > s.end) {
            // The current token or the mark fills the whole window. Nothing more is read, and
            // peekc then answers with the end byte.
            if (!make_room(s)) return;
        }
        std::uint32_t room = kScanBufferSize - s.end;
        // With no reader installed the input counts as empty.
        std::uint32_t n = s.setup.reader ? s.setup.reader(s.setup.reader_ctx, s.buf + s.end, room) : 0;
        if (n > room) n = room;
        if (n == 0) {
            // make_room has left at least one free byte, so the end mark fits.
            s.buf[s.end++] = kEofByte;
            s.input_done = true;
        } else {
            // An end byte within the block also stops further reading; what follows it is stored
            // but the lexer does not go past it.
            if (std::memchr(s.buf + s.end, kEofByte, n)) s.input_done = true;
            s.end += n;
        }
    }
}

// The byte k places after the read position; 0x1A at and after the end of input.
int peekc(Scanner& s, std::uint32_t k) {
    // May move the window, so an index into the buffer must not be kept across a call. Offsets
    // relative to the read position stay right.
    if (s.pos + k >= s.end) fill_to(s, k + 1);
    if (s.pos + k >= s.end) return kEofByte;
    // The cast keeps bytes above 127 positive.
    return static_cast<unsigned char>(s.buf[s.pos + k]);
}

void report(Scanner& s, int code) {
    if (s.setup.error) s.setup.error(s.setup.error_ctx, code);
}

// Consumes n bytes, copying them into the capture buffer when one is set.
void adv(Scanner& s, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n && s.pos < s.end; ++i) {
        // Bytes passed over in skip-line mode, such as a comment's body, are not captured.
        if (s.cap && !s.skipline) {
            if (s.cap_len + 1 > s.cap_size) {
                s.cap = nullptr;   // overflow: reported once, capture ends
                report(s, SCAN_SYNTAX);
            } else {
                s.cap[s.cap_len++] = s.buf[s.pos];
            }
        }
        ++s.pos;
    }
}

// The token text being built; it never grows beyond token_limit - 2 bytes.
struct TextOut {
    char* text;
    std::uint32_t len = 0;
    std::uint32_t max;
    bool put(int c) {
        // A refused byte leaves the text as it was. After each accepted one the text is terminated
        // again, so scan_word can use it as a string at once.
        if (len >= max) return false;
        text[len++] = static_cast<char>(c);
        text[len] = 0;
        return true;
    }
    bool full() const { return len >= max; }
};

// The offending bytes are not consumed here; the caller decides whether to step over them.
std::uint8_t error_token(Scanner& s, std::uint8_t* sub, int code) {
    report(s, code);
    *sub = 255;
    return TT_ERROR;
}

std::uint8_t word_token(Scanner& s, TextOut& out, const char* word, std::uint8_t* sub) {
    for (const char* p = word; *p; ++p) out.put(*p);
    // The caller has already consumed the sign. A code outside 0 to 255 does not fit the subtype
    // and is stored as 255, the value for no keyword.
    int code = lookup_keyword(word);
    *sub = static_cast<std::uint8_t>(code < 0 || code > 255 ? 255 : code);
    return TT_WORD;
}

std::uint8_t sign_token(Scanner& s, TextOut& out, std::uint32_t n, std::uint8_t type,
                        std::uint8_t subtype, std::uint8_t* sub) {
    // The characters are copied before adv because peekc counts from the read position.
    for (std::uint32_t i = 0; i < n; ++i) out.put(peekc(s, i));
    adv(s, n);
    *sub = subtype;
    return type;
}

std::uint8_t scan_number(Scanner& s, TextOut& out) {
    bool point = false;
    // lex_token comes here with a point only when a digit follows it, as in .5.
    if (peekc(s, 0) == '.') {
        out.put('.');
        adv(s, 1);
        point = true;
    }
    while (is_digit(peekc(s, 0)) && out.put(peekc(s, 0))) adv(s, 1);
    // The point belongs to the number only if a digit follows. In 1.AND.2 the number is just 1,
    // and .AND. is left for scan_dot.
    if (!point && peekc(s, 0) == '.' && is_digit(peekc(s, 1))) {
        out.put('.');
        adv(s, 1);
        while (is_digit(peekc(s, 0)) && out.put(peekc(s, 0))) adv(s, 1);
    }
    int c = peekc(s, 0);
    if (c == 'E' || c == 'e') {
        out.put(c);
        adv(s, 1);
        for (c = peekc(s, 0); (c == '+' || c == '-' || is_digit(c)) && out.put(c); c = peekc(s, 0)) adv(s, 1);
    }
    return TT_NUMBER;
}

std::uint8_t scan_string(Scanner& s, TextOut& out, std::uint8_t* sub) {
    int open = peekc(s, 0);
    // Quotes close with the same sign, an opening bracket with ']'. The token text keeps both
    // delimiters, and the first closing sign ends the string.
    int close = open == '[' ? ']' : open;
    out.put(open);
    adv(s, 1);
    for (;;) {
        int c = peekc(s, 0);
        if (c == close) {
            out.put(c);
            adv(s, 1);
            return TT_STRING;
        }
        // The line end is left unread, so the next token is that line end and the line is still
        // counted.
        if (c == '\r' || c == '\n') return error_token(s, sub, SCAN_UNTERMINATED);
        if (c == kEofByte) return error_token(s, sub, SCAN_PREMATURE_EOF);
        // A string too long for the token text would otherwise end early and leave its
        // rest to be read as code.
        if (!out.put(c)) return error_token(s, sub, SCAN_SYNTAX);
        adv(s, 1);
    }
}

std::uint8_t scan_big_text(Scanner& s, TextOut& out, std::uint8_t* sub, std::uint32_t* count) {
    // Both opening braces are consumed but one is stored, and likewise at the end: {{ab}} becomes
    // {ab}.
    adv(s, 2);
    out.put('{');
    for (;;) {
        int c = peekc(s, 0);
        if (c == '}' && peekc(s, 1) == '}') {
            adv(s, 2);
            if (!out.put('}')) return error_token(s, sub, SCAN_SYNTAX);
            return TT_BIGTEXT;
        }
        if (c == kEofByte) return error_token(s, sub, SCAN_PREMATURE_EOF);
        // Counts CR LF once, at its LF, and a lone CR by itself, so a CR LF followed later by a
        // lone CR adds 2. read_raw_token adds the count to the line number.
        if (c == '\n' || (c == '\r' && peekc(s, 1) != '\n')) ++*count;
        if (!out.put(c)) return error_token(s, sub, SCAN_SYNTAX);
        adv(s, 1);
    }
}

// ".T." ".F." ".AND." ".OR." ".NOT." ".NULL." after a dot that no digit follows.
std::uint8_t scan_dot(Scanner& s, TextOut& out, std::uint8_t* sub) {
    char look[11];
    int n = 0;
    // Ten bytes cover the longest word, the six of .NULL., and upper case makes the match
    // independent of the source's spelling. Nothing is consumed until a word has matched.
    while (n < 10) {
        int c = peekc(s, n);
        if (c == kEofByte) break;
        look[n++] = static_cast<char>(upper_ascii(c));
    }
    look[n] = 0;
    struct DotWord {
        const char* text;
        std::uint8_t type, subtype;
    };
    static const DotWord words[] = {
        {".T.", TT_LOGICAL, 'T'}, {".F.", TT_LOGICAL, 'F'}, {".AND.", TT_LOGOP, '1'},
        {".OR.", TT_LOGOP, '0'},  {".NOT.", TT_NOT, 0},     {".NULL.", TT_NULL, 0},
    };
    for (const DotWord& w : words) {
        std::size_t len = std::strlen(w.text);
        if (std::strncmp(look, w.text, len) == 0) {
            for (std::size_t i = 0; i < len; ++i) out.put(w.text[i]);
            adv(s, static_cast<std::uint32_t>(len));
            *sub = w.subtype;
            return w.type;
        }
    }
    // No word matched, so the dot alone is the token and the text behind it is scanned next.
    out.put('.');
    adv(s, 1);
    return '.';
}

bool name_known(Scanner& s, const char* word) {
    // Without a test function no name is known; 255 is its answer for an unknown one.
    return s.setup.name_test && s.setup.name_test(word) != 255;
}

std::uint8_t scan_word(Scanner& s, TextOut& out, std::uint8_t* sub) {
    for (int c = peekc(s, 0); (is_alpha(c) || is_digit(c) || c == '_'); c = peekc(s, 0)) {
        if (!out.put(upper_ascii(c))) break;
        adv(s, 1);
    }
    const char* w = out.text;
    // Tested before operators and keywords: at the start of a command, a word with '(' directly
    // behind it is a call even if it is spelled like one of them, such as NOT(.
    if (s.cmdword && peekc(s, 0) == '(') {
        *sub = ST_CALL;
        return TT_WORD;
    }
    // The plain words give the same type and subtype as their dotted forms, whether or not
    // keywords are switched on.
    if (std::strcmp(w, "AND") == 0) { *sub = '1'; return TT_LOGOP; }
    if (std::strcmp(w, "OR") == 0) { *sub = '0'; return TT_LOGOP; }
    if (std::strcmp(w, "NOT") == 0) { *sub = 0; return TT_NOT; }
    int code = lookup_keyword(w);
    if (code != 255) {
        *sub = static_cast<std::uint8_t>(code);
        return TT_WORD;
    }
    // Blanks are consumed to see the sign behind a name, so A [1] is classified like A[1]. The
    // token's start is unaffected.
    for (int c = peekc(s, 0); c == ' ' || c == '\t'; c = peekc(s, 0)) adv(s, 1);
    int next = peekc(s, 0);
    *sub = ST_NAME;
    if (next == '[') {
        // At the start of a command, a name that the test knows stays a plain name before a
        // bracket; elsewhere the bracket makes it an element.
        if (!s.cmdword || !name_known(s, w)) *sub = ST_ELEMENT;
    } else if (next == '(' && s.callparen) {
        // In command position a '(' directly behind the word was handled above, so this case sees
        // only one set off by blanks.
        if (!(s.cmdword && name_known(s, w))) *sub = ST_CALL;
    }
    return TT_WORD;
}

}  // namespace

Scanner& current_scanner() { return *g.scan; }

// Returns the previous scanner so that a nested scan can put it back; null selects the default
// one.
Scanner* scanner_select(Scanner* s) {
    Scanner* old = g.scan;
    g.scan = s ? s : &g.default_scanner;
    return old;
}

// Empties the window and starts the input over, dropping any capture and mark. The rawcomma and
// rawline modes, the line number and the token stream are left as they are.
void reset_scan_modes() {
    Scanner& s = *g.scan;
    s.cmdword = true;
    s.skipline = false;
    s.bracket = false;
    s.keywords = true;
    s.callparen = true;
    s.rawword = false;
    s.cap = nullptr;
    s.cap_size = s.cap_len = 0;
    s.end = s.pos = s.tok_start = 0;
    s.mark_set = false;
    s.input_done = false;
    s.base = 0;
    // Calls the reader at once, so the setup must already be in place; init_scanner stores it
    // before coming here.
    fill_to(s, 1);
}

void init_scanner(const ScannerSetup& setup) {
    Scanner& s = *g.scan;
    s.setup = setup;
    // lex_token subtracts 2 from the limit, so anything below 3 would leave no room for text or
    // wrap around.
    if (s.setup.token_limit < 3 || s.setup.token_limit > kTokenLimit) s.setup.token_limit = kTokenLimit;
    s.rawcomma = s.rawline = false;
    reset_scan_modes();
}

void set_word_lookups(WordLookup cmdword, WordLookup clause) {
    g.scan->setup.cmdword_lookup = cmdword;
    g.scan->setup.clause_lookup = clause;
}
void set_clause_lookup(WordLookup clause) { g.scan->setup.clause_lookup = clause; }
// Null goes back to the scanner's own token. The target is caller's memory and must stay valid
// while it is selected.
void set_token_target(Token* tok) { g.scan->tok = tok ? tok : &g.scan->own_token; }
Token& current_token() { return *g.scan->tok; }

// A mode acts on the next lex_token call. A token already read keeps its classification unless
// classify_word or a rescan renews it.
void cmdword_on() { g.scan->cmdword = true; }
void cmdword_off() { g.scan->cmdword = false; }
bool is_cmdword() { return g.scan->cmdword; }
void skipline_on() { g.scan->skipline = true; }
void skipline_off() { g.scan->skipline = false; }
// With this on, '[' is a sign of its own; with it off, it opens a string.
void bracket_on() { g.scan->bracket = true; }
void bracket_off() { g.scan->bracket = false; }
void keywords_on() { g.scan->keywords = true; }
void keywords_off() { g.scan->keywords = false; }
void callparen_on() { g.scan->callparen = true; }
void callparen_off() { g.scan->callparen = false; }
void rawword_on() { g.scan->rawword = true; }
void rawword_off() { g.scan->rawword = false; }
// This and rawline have an effect only while rawword is on: one lets commas into a raw word, the
// other takes everything up to the line end.
void rawcomma_on() { g.scan->rawcomma = true; }
void rawcomma_off() { g.scan->rawcomma = false; }
void rawline_on() { g.scan->rawline = true; }
void rawline_off() { g.scan->rawline = false; }

int lookup_keyword(const char* word) {
    Scanner& s = *g.scan;
    // 255 means no keyword, whether keywords are off, no table is installed or the word is not
    // found.
    if (!s.keywords) return 255;
    WordLookup fn = s.cmdword ? s.setup.cmdword_lookup : s.setup.clause_lookup;
    if (!fn) return 255;
    if (s.cmdword) {
        if (std::strcmp(word, "@") == 0) word = "AT";
        else if (std::strcmp(word, "!") == 0) word = "RUN";
        else if (std::strcmp(word, "?") == 0) word = "PRINT";
    }
    return fn(word);
}

std::uint8_t lex_token(char* text, std::uint8_t* subtype, std::uint32_t* count) {
    Scanner& s = *g.scan;
    // The caller's buffer must hold token_limit bytes: the text stops two short of that, and the
    // terminator follows it.
    TextOut out{text, 0, static_cast<std::uint32_t>(s.setup.token_limit - 2)};
    text[0] = 0;
    *subtype = 0;
    *count = 0;

    // 1. blanks, tabs and NUL bytes; in skip-line mode everything up to the line end
    for (;;) {
        // Set anew for each skipped byte, so in the end it marks the token's first byte, where
        // rescan_token returns to.
        s.tok_start = s.pos;
        int c = peekc(s, 0);
        if (c == ' ' || c == '\t' || c == 0) { adv(s, 1); continue; }
        if (s.skipline && c != '\r' && c != '\n' && c != kEofByte) { adv(s, 1); continue; }
        break;
    }
    int c = peekc(s, 0);
    int c2 = peekc(s, 1);

    // 2.
    if (c == '(') return sign_token(s, out, 1, '(', 0, subtype);
    if (c == ';') {
        // ";;" switches continuation on and ";." switches it off; a single ';' joins one line to
        // the next.
        if (c2 == ';') return sign_token(s, out, 2, TT_CONT_ON, 0, subtype);
        if (c2 == '.') return sign_token(s, out, 2, TT_CONT_OFF, 0, subtype);
        return sign_token(s, out, 1, ';', 0, subtype);
    }
    if (c == '\n') return sign_token(s, out, 1, TT_EOL, 0, subtype);
    // The end byte is not consumed, so further calls keep returning TT_EOF.
    if (c == kEofByte) return TT_EOF;

    // 3. raw word
    if (s.rawword) {
        // The word is measured before anything is copied, because an empty one, for instance at a
        // comma, must fall through to the ordinary signs.
        std::uint32_t n = 0;
        for (;; ++n) {
            int b = peekc(s, n);
            if (b == '\r' || b == '\n' || b == kEofByte) break;
            if (!s.rawline && (b == ' ' || b == '\t')) break;
            if (!s.rawline && !s.rawcomma && b == ',') break;
            // Leaves room for the two quotes added below: with a maximum of 10 the word itself
            // stops at 8.
            if (n + 2 >= out.max) break;
        }
        if (n > 0) {
            out.put('"');
            for (std::uint32_t i = 0; i < n; ++i) out.put(peekc(s, i));
            out.put('"');
            adv(s, n);
            return TT_STRING;
        }
    }

    // 4.
    if (c == ')' || c == '}' || c == ',' || c == ']') return sign_token(s, out, 1, static_cast<std::uint8_t>(c), 0, subtype);
    if (c == '$' || c == '#') return sign_token(s, out, 1, TT_RELOP, static_cast<std::uint8_t>(c), subtype);
    if (c == '@') {
        if (s.cmdword) {
            adv(s, 1);
            return word_token(s, out, "@", subtype);
        }
        return sign_token(s, out, 1, '@', 0, subtype);
    }

    // 5. two-sign operators
    struct TwoSign {
        char a, b;
        std::uint8_t type, subtype;
    };
    // Searched before the single signs, or "+=" would be split in two. Different spellings can
    // share a subtype: "**" equals "^", and "!=" and "<>" are both '#'.
    static const TwoSign two[] = {
        {'\r', '\n', TT_EOL, 0},        {'-', '>', TT_ALIAS, 0},        {'&', '&', TT_COMMENT, 0},
        {'/', '/', TT_COMMENT, 0},      {'*', '*', TT_MULOP, '^'},      {'!', '=', TT_RELOP, '#'},
        {'=', '=', TT_RELOP, 'e'},      {'>', '=', TT_RELOP, 'g'},      {'<', '=', TT_RELOP, 'l'},
        {'<', '>', TT_RELOP, '#'},      {'+', '=', TT_ASSIGNOP, 246},   {'-', '=', TT_ASSIGNOP, 247},
        {'*', '=', TT_ASSIGNOP, 248},   {'/', '=', TT_ASSIGNOP, 249},   {'%', '=', TT_ASSIGNOP, 250},
        {'^', '=', TT_ASSIGNOP, 251},   {':', '=', TT_ASSIGNOP, 252},   {'|', '=', TT_ASSIGNOP, 253},
        {'+', '+', TT_INCDEC, ST_INC},  {'-', '-', TT_INCDEC, ST_DEC},
    };
    if (c == '?' && c2 == '?') {
        adv(s, 2);
        return word_token(s, out, "??", subtype);
    }
    for (const TwoSign& t : two)
        if (c == t.a && c2 == t.b) return sign_token(s, out, 2, t.type, t.subtype, subtype);

    // 6.
    if (c == '{' && c2 == '{') return scan_big_text(s, out, subtype, count);

    // 7. single signs
    switch (c) {
    case '{': return sign_token(s, out, 1, '{', 0, subtype);
    case '\r': return sign_token(s, out, 1, TT_EOL, 0, subtype);
    case '!':
        if (s.cmdword) { adv(s, 1); return word_token(s, out, "!", subtype); }
        return sign_token(s, out, 1, TT_NOT, 0, subtype);
    case '?':
        if (s.cmdword) { adv(s, 1); return word_token(s, out, "?", subtype); }
        return sign_token(s, out, 1, '?', 0, subtype);
    case '&': case ':': case '|': case '\\':
        return sign_token(s, out, 1, static_cast<std::uint8_t>(c), 0, subtype);
    case '+': case '-':
        return sign_token(s, out, 1, TT_ADDOP, static_cast<std::uint8_t>(c), subtype);
    case '*': case '/': case '%': case '^':
        return sign_token(s, out, 1, TT_MULOP, static_cast<std::uint8_t>(c), subtype);
    case '=': case '<': case '>':
        return sign_token(s, out, 1, TT_RELOP, static_cast<std::uint8_t>(c), subtype);
    default: break;
    }

    // 8.
    if (c == '.') {
        if (is_digit(c2)) return scan_number(s, out);
        return scan_dot(s, out, subtype);
    }
    // 9.
    if (c == '"' || c == '\'' || (c == '[' && !s.bracket)) return scan_string(s, out, subtype);
    // Reached only with bracket mode on, as otherwise scan_string has taken the sign.
    if (c == '[') return sign_token(s, out, 1, '[', 0, subtype);
    // 10.
    if (is_digit(c)) return scan_number(s, out);
    // 11.
    if (is_alpha(c) || c == '_') return scan_word(s, out, subtype);
    // 12.
    out.put(c);
    // The unknown byte is stepped over; without this the next call would report the same one
    // again.
    adv(s, 1);
    return error_token(s, subtype, SCAN_SYNTAX);
}

void mark_scan() {
    Scanner& s = *g.scan;
    if (s.pos + kMarkLookahead > s.end && !s.input_done) {
        // Drop what lies before the token now, so the look-ahead fits behind it.
        make_room(s);
        fill_to(s, kMarkLookahead);
    }
    // Taken after the window has been moved and filled, since both change pos. Only one mark
    // exists, and a new one replaces it.
    s.mark = s.pos;
    s.mark_line = s.line_number;
    s.mark_set = true;
}

void rewind_scan() {
    Scanner& s = *g.scan;
    if (!s.mark_set) {
        report(s, SCAN_SYNTAX);
        return;
    }
    // The mark stays set, so the same place can be returned to again.
    s.pos = s.mark;
    // The line ends read since the mark are read again, and counted again then.
    s.line_number = s.mark_line;
}

// Lets a token be read again under other modes. The line count is not taken back, so a token with
// line ends would be counted twice.
void rescan_token() { g.scan->pos = g.scan->tok_start; }

std::uint64_t scan_offset() { return g.scan->base + g.scan->pos; }

namespace {
bool assign_op_at(Scanner& s, std::uint32_t k) {
    const int a = peekc(s, k);
    if (a == '=') return true;
    // The test against 0 is needed because strchr also finds the terminator when it is given a NUL
    // byte.
    return std::strchr("+-*/%^:|", a) && a != 0 && peekc(s, k + 1) == '=';
}
}  // namespace

bool peek_assign_op() { return assign_op_at(*g.scan, 0); }

// Looks ahead only: the read position stays where it is, whatever the answer. The look-ahead limit
// bounds the search on a long line.
bool peek_element_assign() {
    Scanner& s = *g.scan;
    std::uint32_t k = 0;
    if (peekc(s, k) != '[') return false;
    // Subscripts in brackets, one group after another ([i][j] or [i, j]), within the line;
    // a quoted text inside is passed over whole.
    while (peekc(s, k) == '[') {
        int depth = 0;
        do {
            const int c = peekc(s, k++);
            if (c == '\r' || c == '\n' || c == kEofByte || k > kMarkLookahead) return false;
            if (c == '"' || c == '\'') {
                // A bracket inside quotes must not change the depth, so ["]"] is still one group.
                for (int d = peekc(s, k++); d != c; d = peekc(s, k++))
                    if (d == '\r' || d == '\n' || d == kEofByte || k > kMarkLookahead) return false;
            } else if (c == '[') {
                // Nested subscripts are followed by depth: [a[1]] goes 1, 2, 1, 0, and the group
                // ends at 0.
                ++depth;
            } else if (c == ']') {
                --depth;
            }
        } while (depth > 0);
    }
    while (peekc(s, k) == ' ' || peekc(s, k) == '\t') ++k;
    return assign_op_at(s, k);
}

void scan_from_text(char* buffer, std::uint32_t size) {
    Scanner& s = *g.scan;
    s.cap = buffer;
    s.cap_size = buffer ? size : 0;
    // A null buffer stops the capture but keeps the length, so text_scan_pos can still be asked
    // afterwards.
    if (buffer) s.cap_len = 0;
}

std::uint32_t text_scan_pos() { return g.scan->cap_len; }

// ---- token stream ----

void reset_token_stream() {
    Scanner& s = *g.scan;
    s.pushed_back = false;
    s.continuation = false;
    s.token_number = 0;
    s.unread_lines_done = false;
}

// The line counter names the line of the current token: a token's line ends (a line end's
// one, a {{ }} text's count) are counted here when it is read, however the caller reads
// it, and taken back by unread_token when it is pushed back.
std::uint8_t read_raw_token() {
    Scanner& s = *g.scan;
    Token& t = *s.tok;
    // A pushed-back token is still in place, so it is delivered again without scanning and without
    // raising the token number.
    if (s.pushed_back) {
        s.pushed_back = false;
    } else {
        t.type = lex_token(t.text, &t.subtype, &t.count);
        ++s.token_number;
    }
    if (t.type == TT_EOL) {
        // Skip-line mode skips the rest of one line (a comment's body, the statement after
        // a scanning error); the line end ends it.
        s.skipline = false;
        next_line();
    } else if (t.type == TT_BIGTEXT) {
        add_lines(t.count);
    }
    return t.type;
}

// Returns true at the end of a statement, that is at a line end that is not joined or at the end
// of input, and false for a token that belongs to the statement. Comments and continuation signs
// are dealt with here and are not seen by the caller.
bool read_token() {
    Scanner& s = *g.scan;
    bool join = false;
    for (;;) {
        switch (read_raw_token()) {
        case TT_EOL:
            // join covers a single line end, while continuation holds until ";." is read.
            if (s.continuation || join) {
                join = false;
                continue;
            }
            return true;
        case TT_EOF: return true;
        case ';': join = true; continue;
        // The scanner then passes over the comment up to the line end, which still arrives as a
        // token. A ';' before the comment therefore joins the lines all the same.
        case TT_COMMENT: s.skipline = true; continue;
        case TT_CONT_ON: s.continuation = true; continue;
        case TT_CONT_OFF: s.continuation = false; continue;
        default: return false;
        }
    }
}

void unread_token() {
    Scanner& s = *g.scan;
    if (s.pushed_back) return;   // one token of push-back; its lines are taken back once
    s.pushed_back = true;
    if (s.tok->type == TT_EOL) prev_line();
    else if (s.tok->type == TT_BIGTEXT) sub_lines(s.tok->count);
}

void skip_to_line_end() {
    for (;;) {
        const std::uint8_t t = read_raw_token();
        if (t == TT_EOL || t == TT_EOF) {
            // The line end is pushed back so that the caller's next read still finds it.
            unread_token();
            return;
        }
    }
}

void classify_word() {
    Token& t = *g.scan->tok;
    // Serves a word that was read under another mode: only plain names and calls are looked up
    // again, and without a match the subtype stays.
    if (t.type != TT_WORD || (t.subtype != ST_NAME && t.subtype != ST_CALL)) return;
    int code = lookup_keyword(t.text);
    if (code != 255) t.subtype = static_cast<std::uint8_t>(code);
}

// Does not include the read position; a caller that wants to scan the text again pairs this with
// mark_scan and rewind_scan.
void save_token_state(TokenState& st) {
    Scanner& s = *g.scan;
    st.type = s.tok->type;
    st.subtype = s.tok->subtype;
    st.count = s.tok->count;
    st.token_number = s.token_number;
    st.pushed_back = s.pushed_back;
    st.continuation = s.continuation;
    st.line_number = s.line_number;
    st.text = s.tok->text;
}

void restore_token_state(const TokenState& st) {
    Scanner& s = *g.scan;
    s.tok->type = st.type;
    s.tok->subtype = st.subtype;
    s.tok->count = st.count;
    s.token_number = st.token_number;
    s.pushed_back = st.pushed_back;
    s.continuation = st.continuation;
    s.line_number = st.line_number;
    std::size_t n = st.text.size();
    // A longer text is cut so that the terminator fits into the token. The state goes into the
    // token selected now, which may not be the one it was saved from.
    if (n >= sizeof(s.tok->text)) n = sizeof(s.tok->text) - 1;
    std::memcpy(s.tok->text, st.text.data(), n);
    s.tok->text[n] = 0;
}

void next_line() { ++g.scan->line_number; }
void prev_line() { if (g.scan->line_number > 0) --g.scan->line_number; }
void add_lines(std::uint32_t n) { g.scan->line_number += n; }
// Stops at 0 instead of wrapping, as does prev_line.
void sub_lines(std::uint32_t n) { g.scan->line_number = g.scan->line_number > n ? g.scan->line_number - n : 0; }
void reset_line_count() { g.scan->line_number = 1; }
void set_line_number(std::uint32_t n) { g.scan->line_number = n; }
std::uint32_t line_number() { return g.scan->line_number; }

// ---- keyword tables ----

bool word_abbreviates(const char* word, const char* name) {
    std::size_t len = std::strlen(word);
    std::size_t nlen = std::strlen(name);
    if (len == 0) return false;
    // Four letters or more may abbreviate: PROC matches PROCEDURE, PRO does not. Case must agree,
    // which holds for scanned words because scan_word turns them into upper case.
    if (len >= 4) return nlen >= len && std::memcmp(name, word, len) == 0;
    return nlen == len && std::memcmp(name, word, len) == 0;
}

int word_table_lookup(const WordEntry* table, const char* word) {
    if (!table) return 255;
    // The result is the index of the first match, so table order decides between names that share
    // an abbreviation. Indexes stay below 255, which is kept for no match, and an entry without a
    // name ends the table.
    for (int i = 0; table[i].name && i < 255; ++i)
        if (word_abbreviates(word, table[i].name)) return i;
    return 255;
}

}  // namespace vok
