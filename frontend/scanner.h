// Source scanner and token stream: the one reader of the language for both programs.
//
// The scanner turns bytes from a host-supplied reader into tokens (a type byte, a subtype
// byte, the token text and, for {{ }} texts, a count of line ends). Keywords are not built
// in: the host installs lookup callbacks (the compiler its statement, clause and command
// word tables; the runtime none, so every word it scans is a name, a call or an element
// reference). Above it sits the token stream: one token of push-back, ";" line joining,
// "&&" and "//" comments, the ";;" ... ";." continuation mode and the line counter.
//
// There is one current scanner per program (all functions below work on it). A caller that
// must scan another text while a scan is in progress (the expansion of &name in command
// text does) selects a second Scanner with scanner_select and puts the first one back.
#pragma once
#include <cstdint>
#include <string>

namespace vok {

// Token types (TokenType). Single signs ( ) [ ] { } , ; . @ ? & : | \ are their own type.
enum : std::uint8_t {
    TT_EOL = 10,        // LF, CR LF or a lone CR; the text is the bytes read
    TT_EOF = 26,        // byte 0x1A; returned again on every later call
    TT_WORD = 'I',      // subtype: keyword code 0-252, or one of the ST_ values below
    TT_NUMBER = 'N',    // digits as written
    TT_STRING = 'S',    // with its delimiters; a raw word is wrapped in double quotes
    TT_BIGTEXT = 's',   // {{ }} text, stored as "{", the text, "}"
    TT_ADDOP = 200,     // '+' '-'
    TT_MULOP = 210,     // '*' '/' '%' '^' ("**" gives '^')
    TT_RELOP = 220,     // '=' '<' '>' '#' (#, != and <>) 'e' (==) 'g' (>=) 'l' (<=) '$'
    TT_LOGOP = 230,     // '1' .AND. / AND, '0' .OR. / OR
    TT_NOT = '!',       // !, .NOT., NOT
    TT_INCDEC = 235,    // 236 "++", 237 "--"
    TT_LOGICAL = 240,   // 'T' or 'F'
    TT_ASSIGNOP = 245,  // 246 += 247 -= 248 *= 249 /= 250 %= 251 ^= 252 := 253 |=
    TT_NULL = 195,      // .NULL.
    TT_CONT_ON = 190,   // ";;"
    TT_CONT_OFF = 191,  // ";."
    TT_COMMENT = 'r',   // "&&" or "//"
    TT_ALIAS = 'a',     // "->"
    TT_ERROR = 255,     // after a scanning error (subtype 255)
};

// Word subtypes that are not keyword codes.
enum : std::uint8_t {
    ST_CALL = 253,
    ST_ELEMENT = 254,
    ST_NAME = 255,
};

enum : std::uint8_t {
    ST_INC = 236, ST_DEC = 237,
    ST_ASSIGN_ADD = 246, ST_ASSIGN_SUB = 247, ST_ASSIGN_MUL = 248, ST_ASSIGN_DIV = 249,
    ST_ASSIGN_MOD = 250, ST_ASSIGN_POW = 251, ST_ASSIGN = 252, ST_ASSIGN_CAT = 253,
};

// The scanner's error codes; hosts report them as 3000 + code.
enum : int {
    SCAN_SYNTAX = 1,        // a byte that starts no token, a capture overflow
    SCAN_UNTERMINATED = 6,  // a line end inside a string
    SCAN_PREMATURE_EOF = 7, // end of input inside a string or {{ }} text
};

inline constexpr int kScanBufferSize = 30060;   // the scan buffer
inline constexpr int kTokenLimit = 30000;       // token text buffer of both programs
inline constexpr int kMarkLookahead = 7515;     // bytes mark_scan makes present ahead

// The current token. Both programs keep one; its text never grows beyond limit - 2 bytes.
struct Token {
    char text[kTokenLimit];
    std::uint8_t type = TT_EOF;
    std::uint8_t subtype = 0;
    std::uint32_t count = 0;   // line ends inside a {{ }} text, else 0
};

// Reader: copies up to `count` input bytes to dst and returns how many it wrote. When the
// input ends it writes one byte 0x1A after the last byte (counted in the result). A result
// of 0 is taken as the end of input too.
using ScanReader = std::uint32_t (*)(void* ctx, char* dst, std::uint32_t count);
// Error: receives the scanner's code (1, 6 or 7).
using ScanError = void (*)(void* ctx, int code);
// Keyword lookup and name test: a NUL-ended upper-case word -> keyword code, or 255.
using WordLookup = int (*)(const char* word);

struct ScannerSetup {
    ScanReader reader = nullptr;
    void* reader_ctx = nullptr;
    ScanError error = nullptr;
    void* error_ctx = nullptr;
    WordLookup cmdword_lookup = nullptr;
    WordLookup clause_lookup = nullptr;
    WordLookup name_test = nullptr;
    int token_limit = kTokenLimit;
};

// What save_token_state copies.
struct TokenState {
    std::uint8_t type = 0, subtype = 0;
    std::uint32_t count = 0;
    std::uint32_t token_number = 0;
    bool pushed_back = false;
    bool continuation = false;
    std::uint32_t line_number = 0;
    std::string text;
};

// A scanner instance with its buffer, modes and token stream. Its members are internal.
struct Scanner {
    ScannerSetup setup;
    char buf[kScanBufferSize + 1];
    std::uint32_t end = 0;           // valid bytes in buf
    std::uint32_t pos = 0;           // read offset
    std::uint32_t tok_start = 0;     // where the current token began
    std::uint32_t mark = 0;          // mark_scan position
    std::uint32_t mark_line = 0;     // the line number at the mark (rewind_scan restores it)
    bool mark_set = false;
    bool input_done = false;         // the 0x1A is in the buffer
    std::uint64_t base = 0;          // input offset of buf[0]
    // modes
    bool cmdword = true, skipline = false, bracket = false, keywords = true, callparen = true;
    bool rawword = false, rawcomma = false, rawline = false;
    // capture
    char* cap = nullptr;
    std::uint32_t cap_size = 0, cap_len = 0;
    // token stream
    Token own_token;
    Token* tok = &own_token;
    std::uint32_t token_number = 0;
    bool pushed_back = false;
    bool continuation = false;
    bool unread_lines_done = false;
    std::uint32_t line_number = 1;
};

// The current scanner; scanner_select installs another and returns the previous one.
Scanner& current_scanner();
Scanner* scanner_select(Scanner* s);

// ---- scanner ----
void init_scanner(const ScannerSetup& setup);
void reset_scan_modes();
void set_word_lookups(WordLookup cmdword, WordLookup clause);
void set_clause_lookup(WordLookup clause);
// The token that the token stream reads into (default: the scanner's own).
void set_token_target(Token* tok);
Token& current_token();

void cmdword_on();
void cmdword_off();
bool is_cmdword();
void skipline_on();
void skipline_off();
void bracket_on();
void bracket_off();
void keywords_on();
void keywords_off();
void callparen_on();
void callparen_off();
void rawword_on();
void rawword_off();
void rawcomma_on();
void rawcomma_off();
void rawline_on();
void rawline_off();

// Scans one token into text (at most token_limit bytes with the NUL); returns its type.
std::uint8_t lex_token(char* text, std::uint8_t* subtype, std::uint32_t* count);
int lookup_keyword(const char* word);
void mark_scan();
void rewind_scan();
void rescan_token();
// Input offset of the read position (bytes consumed since init_scanner).
std::uint64_t scan_offset();
bool peek_assign_op();
// True when subscripts in brackets stand at the read position, directly behind the word
// read, and an assignment operator follows them: the statement assigns an element of an
// array whose name is also a command word (aT[i] := "N", TYPE[1] = "C").
bool peek_element_assign();
void scan_from_text(char* buffer, std::uint32_t size);
std::uint32_t text_scan_pos();

// ---- token stream ----
void reset_token_stream();
std::uint8_t read_raw_token();
bool read_token();   // true at the end of a statement (end of line or input)
void unread_token();
// Reads tokens to the end of the line or input and pushes that end back: the statement's
// end is the next token.
void skip_to_line_end();
void classify_word();
void save_token_state(TokenState& st);
void restore_token_state(const TokenState& st);
void next_line();
void prev_line();
void add_lines(std::uint32_t n);
void sub_lines(std::uint32_t n);
void reset_line_count();
void set_line_number(std::uint32_t n);
std::uint32_t line_number();

// ---- keyword tables ----
// A word table row: the name (upper case) and a flags byte; a table ends with a null name.
struct WordEntry {
    const char* name;
    std::uint8_t flags;
};
// A word of four or more letters matches the first entry it begins; one of one to three
// letters only an entry equal to it. The entry's index, or 255.
int word_table_lookup(const WordEntry* table, const char* word);
// The abbreviation rule alone: does `word` select `name`?
bool word_abbreviates(const char* word, const char* name);

}  // namespace vok
