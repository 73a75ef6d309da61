// Scanner and token stream: token tables, modes, line accounting, the scan window.
#include "frontend/scanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vok {
namespace {

// Input for the scanner with its read position. The scanner gets only a pointer to it, so it must
// live as long as tokens are read.
struct TextInput {
    std::string text;
    std::size_t at = 0;
    std::uint32_t chunk = 0xFFFFFFFF;   // largest piece handed out per call
    bool eof_sent = false;
};

// Fills dst with the next piece and returns its size. Once the text is used up, a single end byte
// 0x1A is added, and later calls return 0. One place is kept free for that byte, so a chunk of 7
// gives at most six characters, and a chunk below 2 would give none.
std::uint32_t text_reader(void* ctx, char* dst, std::uint32_t count) {
    auto* in = static_cast<TextInput*>(ctx);
    if (in->eof_sent) return 0;
    std::uint32_t n = 0;
    std::uint32_t max = count < in->chunk ? count : in->chunk;
    while (n + 1 < max && in->at < in->text.size()) dst[n++] = in->text[in->at++];
    if (in->at >= in->text.size() && n < count) {
        dst[n++] = 0x1A;
        in->eof_sent = true;
    }
    return n;
}

std::vector<int> g_errors;
// Only collects the codes, so scanning goes on after an error and a test can check both the number
// of errors and their order.
void record_error(void*, int code) { g_errors.push_back(code); }

// A tiny command-word table standing in for the compiler's.
const WordEntry kCmdWords[] = {{"AT", 0}, {"PRINT", 0}, {"RUN", 0}, {"??", 0}, {"USE", 0},
                               {"REPLACE", 0}, {"DO", 0}, {nullptr, 0}};
// The index found becomes the token's subtype, so the expected numbers below depend on the table's
// order: PRINT is 1, RUN is 2, USE is 4 and REPLACE is 5. A word not found gives 255.
int cmd_lookup(const char* w) { return word_table_lookup(kCmdWords, w); }

struct ScanFixture : ::testing::Test {
    TextInput in;
    // Sets up the scanner on a new text and clears the errors of the one before. Tests switch on
    // special modes after this call, because the setup comes first. One lookup serves command
    // words, clauses and the name test.
    void start(const std::string& text, bool cmdword = false, WordLookup lookup = nullptr,
               std::uint32_t chunk = 0xFFFFFFFF) {
        in = TextInput{text};
        in.chunk = chunk;
        g_errors.clear();
        ScannerSetup st;
        st.reader = text_reader;
        st.reader_ctx = &in;
        st.error = record_error;
        st.cmdword_lookup = lookup;
        st.clause_lookup = lookup;
        st.name_test = lookup;
        init_scanner(st);
        set_token_target(nullptr);
        reset_token_stream();
        reset_line_count();
        // Command-word mode has to be switched off explicitly, as a statement start would
        // otherwise read its first word as a command.
        if (!cmdword) cmdword_off();
    }
    // Scans raw tokens up to end of input: "type:subtype:text" each.
    std::vector<std::string> lex_all() {
        std::vector<std::string> out;
        // The bound keeps a scanner that never reports the end of input from hanging the test.
        for (int guard = 0; guard < 1000; ++guard) {
            std::uint8_t t = read_raw_token();
            if (t == TT_EOF) break;
            Token& tok = current_token();
            // The token is turned into a string at once, because the next read reuses the same
            // token object.
            out.push_back(std::to_string(t) + ":" + std::to_string(tok.subtype) + ":" + tok.text);
        }
        return out;
    }
};

// Builds an expected token in the form lex_all() returns. For a word ('I') the subtype is 255 for
// a plain name, 253 before "(" and 254 before "[", unless a table lookup supplies an index.
std::string T(int type, int sub, const char* text) {
    return std::to_string(type) + ":" + std::to_string(sub) + ":" + text;
}

TEST_F(ScanFixture, TokenTable) {
    struct Case {
        const char* src;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        {"a.and.b", {T('I', 255, "A"), T(230, '1', ".AND."), T('I', 255, "B")}},
        {"a .AND. b", {T('I', 255, "A"), T(230, '1', ".AND."), T('I', 255, "B")}},
        {"a AND b", {T('I', 255, "A"), T(230, '1', "AND"), T('I', 255, "B")}},
        {"a or b", {T('I', 255, "A"), T(230, '0', "OR"), T('I', 255, "B")}},
        {"Nand", {T('I', 255, "NAND")}},
        {"NOT(x)", {T('!', 0, "NOT"), T('(', 0, "("), T('I', 255, "X"), T(')', 0, ")")}},
        {"x = .t.", {T('I', 255, "X"), T(220, '=', "="), T(240, 'T', ".T.")}},
        {".f. .Null. .not.", {T(240, 'F', ".F."), T(195, 0, ".NULL."), T('!', 0, ".NOT.")}},
        {"1.5.3", {T('N', 0, "1.5"), T('N', 0, ".3")}},
        {"1.e", {T('N', 0, "1"), T('.', 0, "."), T('I', 255, "E")}},
        {"2E+-3", {T('N', 0, "2E+-3")}},
        {"1.", {T('N', 0, "1"), T('.', 0, ".")}},
        {"[abc]", {T('S', 0, "[abc]")}},
        {"'it' \"x\"", {T('S', 0, "'it'"), T('S', 0, "\"x\"")}},
        {"f(1) a [2]", {T('I', 253, "F"), T('(', 0, "("), T('N', 0, "1"), T(')', 0, ")"),
                        T('I', 254, "A"), T('S', 0, "[2]")}},
        {"2**3 a^b", {T('N', 0, "2"), T(210, '^', "**"), T('N', 0, "3"), T('I', 255, "A"),
                      T(210, '^', "^"), T('I', 255, "B")}},
        {"a!=b<>c==d>=e<=f", {T('I', 255, "A"), T(220, '#', "!="), T('I', 255, "B"), T(220, '#', "<>"),
                              T('I', 255, "C"), T(220, 'e', "=="), T('I', 255, "D"), T(220, 'g', ">="),
                              T('I', 255, "E"), T(220, 'l', "<="), T('I', 255, "F")}},
        {"+= -= *= /= %= ^= := |=", {T(245, 246, "+="), T(245, 247, "-="), T(245, 248, "*="),
                                     T(245, 249, "/="), T(245, 250, "%="), T(245, 251, "^="),
                                     T(245, 252, ":="), T(245, 253, "|=")}},
        {"++x-- a->b", {T(235, 236, "++"), T('I', 255, "X"), T(235, 237, "--"), T('I', 255, "A"),
                        T('a', 0, "->"), T('I', 255, "B")}},
        {"$ # @ ? & : | \\ ! ,", {T(220, '$', "$"), T(220, '#', "#"), T('@', 0, "@"), T('?', 0, "?"),
                                 T('&', 0, "&"), T(':', 0, ":"), T('|', 0, "|"), T('\\', 0, "\\"),
                                 T('!', 0, "!"), T(',', 0, ",")}},
        {"{{a\nb}} {", {T('s', 0, "{a\nb}"), T('{', 0, "{")}},
        {"x && y", {T('I', 255, "X"), T('r', 0, "&&"), T('I', 255, "Y")}},
        {"a\r\nb\rc\nd", {T('I', 255, "A"), T(10, 0, "\r\n"), T('I', 255, "B"), T(10, 0, "\r"),
                          T('I', 255, "C"), T(10, 0, "\n"), T('I', 255, "D")}},
        {"_x1 \x00y", {T('I', 255, "_X1"), T('I', 255, "Y")}},
    };
    for (const Case& c : cases) {
        std::string src = c.src;
        // A string made from c.src ends at its first NUL, so this row is recognised by what is
        // left and built again with its full length of 6. The NUL byte itself must yield no token.
        if (std::strcmp(c.src, "_x1 ") == 0) src = std::string("_x1 \0y", 6);
        start(src);
        EXPECT_EQ(lex_all(), c.tokens) << c.src;
        EXPECT_TRUE(g_errors.empty()) << c.src;
    }
}

// Without this mode "[1]" is a string in brackets, as the row "f(1) a [2]" of the token table
// shows. With it the bracket is a token of its own and the 1 a number.
TEST_F(ScanFixture, BracketModeMakesSubscripts) {
    start("a[1]");
    bracket_on();
    EXPECT_EQ(lex_all(), (std::vector<std::string>{T('I', 254, "A"), T('[', 0, "["), T('N', 0, "1"),
                                                   T(']', 0, "]")}));
}

TEST_F(ScanFixture, CommandWordMode) {
    struct Case {
        const char* src;
        std::vector<std::string> tokens;
    };
    const Case cases[] = {
        // ? and ?? are words that the command-word lookup reads; @ is AT, ! is RUN
        {"?", {T('I', 1, "?")}},
        {"??", {T('I', 3, "??")}},
        {"@", {T('I', 0, "@")}},
        {"!", {T('I', 2, "!")}},
        // NOT directly before "(" is a call at a statement start
        {"NOT(x)", {T('I', 253, "NOT"), T('(', 0, "("), T('I', 255, "X"), T(')', 0, ")")}},
        {"REPL x", {T('I', 5, "REPL"), T('I', 255, "X")}},
        {"USE", {T('I', 4, "USE")}},
        {"US", {T('I', 255, "US")}},
    };
    for (const Case& c : cases) {
        // The third argument supplies the table: "REPL" is accepted as an abbreviation of REPLACE,
        // while "US" is too short for USE and remains a name.
        start(c.src, true, cmd_lookup);
        EXPECT_EQ(lex_all(), c.tokens) << c.src;
    }
    // A word the name test knows stays a name before "(" and "[" (after blanks).
    start("abc [1]", true, cmd_lookup);
    EXPECT_EQ(lex_all()[0], T('I', 254, "ABC"));
}

// With the keywords off, USE is an ordinary name that is called, although the lookup knows it.
// With the parenthesis rule off, a name before "(" keeps the plain subtype 255.
TEST_F(ScanFixture, KeywordsOffAndCallParenOff) {
    start("use(1)", false, cmd_lookup);
    keywords_off();
    EXPECT_EQ(lex_all()[0], T('I', 253, "USE"));
    start("f (1)", false, nullptr);
    callparen_off();
    EXPECT_EQ(lex_all()[0], T('I', 255, "F"));
}

// In raw mode words come back as quoted strings in their own case, ended by a blank or a comma.
// Line mode takes everything up to the line end as one string, and comma mode keeps commas inside
// the word.
TEST_F(ScanFixture, RawWords) {
    start("a,b c\n");
    rawword_on();
    EXPECT_EQ(lex_all(), (std::vector<std::string>{T('S', 0, "\"a\""), T(',', 0, ","), T('S', 0, "\"b\""),
                                                   T('S', 0, "\"c\""), T(10, 0, "\n")}));
    start("a,b c\n");
    rawword_on();
    rawline_on();
    EXPECT_EQ(lex_all()[0], T('S', 0, "\"a,b c\""));
    rawline_off();
    start("a,b c");
    rawword_on();
    rawcomma_on();
    EXPECT_EQ(lex_all()[0], T('S', 0, "\"a,b\""));
    rawcomma_off();
}

TEST_F(ScanFixture, Errors) {
    struct Case {
        const char* src;
        int code;
    };
    const Case cases[] = {
        {"\"abc\n", SCAN_UNTERMINATED}, {"'abc", SCAN_PREMATURE_EOF}, {"{{abc}", SCAN_PREMATURE_EOF},
        {"\x80", SCAN_SYNTAX},          {"`", SCAN_SYNTAX},
    };
    for (const Case& c : cases) {
        start(c.src);
        std::uint8_t t = read_raw_token();
        // The kind of error depends on what comes first: a line end inside a quoted string means
        // unterminated, the end of the input means premature end. Exactly one error may be
        // reported for the bad token.
        EXPECT_EQ(t, TT_ERROR) << c.src;
        ASSERT_EQ(g_errors.size(), 1u) << c.src;
        EXPECT_EQ(g_errors[0], c.code) << c.src;
        // the scanner always makes progress to the end of input
        for (int i = 0; i < 20 && read_raw_token() != TT_EOF; ++i) {}
        // The loop above has normally read the end token already, so this read also shows that the
        // end is reported again.
        EXPECT_EQ(read_raw_token(), TT_EOF);
    }
}

std::uint32_t silent_reader(void*, char*, std::uint32_t) { return 0; }

TEST_F(ScanFixture, EndOfInputRepeats) {
    // a reader that gives nothing and no end byte still ends the input
    ScannerSetup st;
    st.reader = silent_reader;
    init_scanner(st);
    EXPECT_EQ(read_raw_token(), TT_EOF);
    // The end of input counts as the end of a statement, so the statement reader returns true
    // here.
    EXPECT_TRUE(read_token());

    start("x");
    EXPECT_EQ(read_raw_token(), 'I');
    for (int i = 0; i < 3; ++i) EXPECT_EQ(read_raw_token(), TT_EOF);
    start("");
    EXPECT_EQ(read_raw_token(), TT_EOF);
}

// A ";" joins the next line to the statement. After ";;" line ends are ignored until ";.", and a
// ";" inside a comment joins nothing.
TEST_F(ScanFixture, LineJoiningAndContinuation) {
    // Statements as read_token delivers them: the words up to each end flag.
    auto statements = [&](const std::string& src) {
        start(src);
        std::vector<std::string> out;
        std::string cur;
        for (int guard = 0; guard < 200; ++guard) {
            bool end = read_token();
            Token& t = current_token();
            // The token that ends a statement is not added. Input with a line end at its close
            // therefore yields one more, empty statement at the end of input, as in the third
            // case.
            if (!end) cur += std::string(cur.empty() ? "" : " ") + t.text;
            if (end) {
                out.push_back(cur);
                cur.clear();
                if (t.type == TT_EOF) break;
            }
        }
        return out;
    };
    EXPECT_EQ(statements("a ;\nb\nc"), (std::vector<std::string>{"A B", "C"}));
    EXPECT_EQ(statements("a ; b\nc"), (std::vector<std::string>{"A B", "C"}));
    EXPECT_EQ(statements(";;\na\nb\n;.\nc\n"), (std::vector<std::string>{"A B", "C", ""}));
    EXPECT_EQ(statements("a // note ; x\nb && more\nc"), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(statements("a ; && joined\nb"), (std::vector<std::string>{"A B"}));
}

// The counter moves by the line ends inside a token as well: the text block holds two, so reading
// it goes from 1 to 3, and pushing it back returns to 1.
TEST_F(ScanFixture, LineCounterWithPushBack) {
    start("x {{1\n2\n3}} y\nz");
    EXPECT_FALSE(read_token());
    EXPECT_EQ(line_number(), 1u);
    EXPECT_FALSE(read_token());
    EXPECT_EQ(current_token().type, TT_BIGTEXT);
    EXPECT_EQ(line_number(), 3u);
    unread_token();
    // A second push-back without a read between must do nothing, or the two line ends would be
    // taken off twice.
    unread_token();   // only once
    EXPECT_EQ(line_number(), 1u);
    EXPECT_FALSE(read_token());
    EXPECT_EQ(line_number(), 3u);
    EXPECT_FALSE(read_token());   // y
    EXPECT_TRUE(read_token());    // end of line
    EXPECT_EQ(line_number(), 4u);
    unread_token();
    EXPECT_EQ(line_number(), 3u);
    EXPECT_TRUE(read_token());
    EXPECT_EQ(line_number(), 4u);
}

// A raw read counts a token's line ends as the statement reader does, so that a push-back
// (which takes them back) leaves the counter right whichever reader reads the token again.
TEST_F(ScanFixture, RawReadsCountLinesAsTheStreamDoes) {
    start("x {{1\n2\n3}} y\nz");
    EXPECT_EQ(read_raw_token(), TT_WORD);
    EXPECT_EQ(read_raw_token(), TT_BIGTEXT);
    EXPECT_EQ(line_number(), 3u);
    unread_token();
    EXPECT_EQ(line_number(), 1u);
    EXPECT_FALSE(read_token());
    EXPECT_EQ(line_number(), 3u);
    skip_to_line_end();   // y; the line end is pushed back
    EXPECT_EQ(line_number(), 3u);
    EXPECT_EQ(read_raw_token(), TT_EOL);
    EXPECT_EQ(line_number(), 4u);
    unread_token();
    EXPECT_TRUE(read_token());
    EXPECT_EQ(line_number(), 4u);
    EXPECT_EQ(read_raw_token(), TT_WORD);   // z
}

// Looks past the word just read for an assignment sign without consuming it. Only the first
// characters count, so "==1" passes as well, while "+ 1" does not.
TEST_F(ScanFixture, PeekAssignOpAndBlankAfterName) {
    struct Case {
        const char* src;
        bool assign;
    };
    // After a plain name the blanks are skipped; after a keyword they are not.
    const Case cases[] = {{"x = 1", true}, {"do=1", true}, {"do = 1", false}, {"use = 1", false},
                          {"x += 1", true}, {"x ==1", true}, {"x + 1", false}, {"x :=1", true}};
    for (const Case& c : cases) {
        start(c.src, true, cmd_lookup);
        read_raw_token();
        EXPECT_EQ(peek_assign_op(), c.assign) << c.src;
    }
}

// The word is first read with no table and becomes a call because of the "(". After the lookups
// are set, the same token is classified again without a new read and gets the index of USE, 4.
TEST_F(ScanFixture, ClassifyWordAfterLookupChange) {
    start("use(1)", false, nullptr);
    EXPECT_EQ(read_raw_token(), 'I');
    EXPECT_EQ(current_token().subtype, ST_CALL);
    set_word_lookups(cmd_lookup, cmd_lookup);
    classify_word();
    EXPECT_EQ(current_token().subtype, 4);
}

TEST_F(ScanFixture, SaveRestoreAndRescan) {
    start("alpha beta");
    read_raw_token();
    TokenState st;
    save_token_state(st);
    read_raw_token();
    EXPECT_STREQ(current_token().text, "BETA");
    // Brings back the token but not the place in the text, which is why rescan_token() has to
    // follow before BETA can be read again. The second read is raw and keeps the small letters.
    restore_token_state(st);
    EXPECT_STREQ(current_token().text, "ALPHA");
    rescan_token();   // read position back to the start of BETA
    rawword_on();
    EXPECT_EQ(read_raw_token(), 'S');
    EXPECT_STREQ(current_token().text, "\"beta\"");
}

// Mark and rewind across refills: an input far larger than the scan buffer, handed out in
// small pieces, must rewind to exactly the marked text.
TEST_F(ScanFixture, MarkRewindAcrossRefill) {
    std::string src;
    // The words add up to 72,890 bytes, so the largest piece of 40,000 still needs more than one
    // reader call.
    for (int i = 0; i < 12000; ++i) src += "w" + std::to_string(i) + " ";
    for (std::uint32_t chunk : {7u, 1000u, 40000u}) {
        start(src, false, nullptr, chunk);
        for (int i = 0; i < 9000; ++i) read_raw_token();
        EXPECT_STREQ(current_token().text, "W8999");
        mark_scan();
        // Between mark and rewind lie 1,500 words or 9,500 bytes, which the buffer must keep
        // although it is refilled on the way.
        for (int i = 0; i < 1500; ++i) read_raw_token();
        EXPECT_STREQ(current_token().text, "W10499");
        rewind_scan();
        read_raw_token();
        EXPECT_STREQ(current_token().text, "W9000") << chunk;
        int n = 1;
        while (read_raw_token() != TT_EOF) ++n;
        // W9000 was read before the loop, so n starts at 1. The words up to W11999 make 3,000,
        // which shows that none is lost or read twice after the rewind.
        EXPECT_EQ(n, 3000) << chunk;
        EXPECT_TRUE(g_errors.empty());
    }
}

// A name over the limit is cut to kTokenLimit - 2 characters and stays a valid word.
TEST_F(ScanFixture, LongTokensStopAtTheLimit) {
    std::string word(40000, 'a');
    start(word);
    EXPECT_EQ(read_raw_token(), 'I');
    EXPECT_EQ(std::strlen(current_token().text), static_cast<std::size_t>(kTokenLimit - 2));
    // A string too long for the token is an error, not a string cut short.
    start("\"" + word + "\"");
    EXPECT_EQ(read_raw_token(), TT_ERROR);
    EXPECT_EQ(g_errors.size(), 1u);
}

// Copies the bytes as they are consumed, blanks and small letters included, and not the tokens
// made from them. Two words use up 6 bytes. A target of 4 bytes is too small for the 12 letters,
// which is reported as an error.
TEST_F(ScanFixture, CaptureCopiesConsumedBytes) {
    start("ab  cd");
    char cap[8];
    scan_from_text(cap, sizeof cap);
    read_raw_token();
    read_raw_token();
    EXPECT_EQ(text_scan_pos(), 6u);
    EXPECT_EQ(std::string(cap, 6), "ab  cd");
    start("abcdefghijkl");
    scan_from_text(cap, 4);
    read_raw_token();
    EXPECT_EQ(g_errors, std::vector<int>{SCAN_SYNTAX});
    // Ends the capture before cap goes out of scope, as the scanner would otherwise keep a pointer
    // to a dead array.
    scan_from_text(nullptr, 0);
}

// From four letters on a word may be an abbreviation, and the first entry that fits wins: "REPL"
// gives REPLACE, "REPLI" passes it over for REPLICATE. Shorter words must match in full, so "US"
// finds nothing, and a word longer than the entry does not match it.
TEST(WordTable, AbbreviationRule) {
    const WordEntry table[] = {{"REPLACE", 0}, {"REPLICATE", 0}, {"USE", 0}, {"USER", 0}, {nullptr, 0}};
    struct Case {
        const char* word;
        int index;
    };
    const Case cases[] = {{"REPL", 0}, {"REPLI", 1}, {"USE", 2}, {"US", 255}, {"USER", 3},
                          {"REPLACED", 255}, {"", 255}};
    for (const Case& c : cases) EXPECT_EQ(word_table_lookup(table, c.word), c.index) << c.word;
}

}  // namespace
}  // namespace vok
