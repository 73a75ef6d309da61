// The memo editor's commands on its text, without a screen: a text, a line length and a
// key script go in, the text comes out with CHR(141) shown as <s> and CR LF as <h>. The
// keys of ^K and ^Q take their second key from the script; prompts read the script up to
// an Enter (or cancel on Esc).
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "platform/key_codes.h"
#include "runtime/ui/field_editor.h"
#include "runtime/ui/memo_editor.h"

namespace vok {
namespace {

// Plays key scripts into a MemoEditor and compares the text that comes out. keys_of turns a script
// into g_keys, and run loads a text, then pops one key after another into memo_handle_key. The
// services take and ask pop from the same queue, so a command that needs a second key or a prompt
// answer uses those keys up before the loop in run sees them. note collects message modes in
// g_messages. Both globals outlive a test; run resets them, so g_messages must be checked before
// the next run.
std::deque<KeyPair> g_keys;
// Modes are joined without a separator, so comparing with "5" also proves that exactly one message
// came.
std::string g_messages;

// A script that has run dry gives a default KeyPair instead of waiting; ask tests none() for that
// case.
KeyPair take(MemoEditor&) {
    if (g_keys.empty()) return {};
    KeyPair k = g_keys.front();
    g_keys.pop_front();
    return k;
}

// The answer is written only on Enter, so a cancelled prompt leaves the caller's string as it was.
bool ask(MemoEditor& e, const char*, std::string& answer, std::size_t max) {
    std::string s;
    for (;;) {
        const KeyPair k = take(e);
        if (k.none() || k.ascii == 27) return false;
        if (k.ascii == 13) break;
        // Characters above max are dropped but still taken from the queue, otherwise the rest of a
        // long answer would be typed into the text.
        if (s.size() < max) s.push_back(static_cast<char>(k.ascii));
    }
    answer = s;
    return true;
}

void note(MemoEditor&, int mode) { g_messages += std::to_string(mode); }

// Key script: literal characters, "{name}" for a named key, "^X" for Ctrl+letter.
std::deque<KeyPair> keys_of(const std::string& script) {
    std::deque<KeyPair> out;
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '{') {
            // A brace always opens a key name, so a script cannot type one literally. Setting i to
            // the closing brace lets the loop's ++i step past it.
            const std::size_t end = script.find('}', i);
            KeyPair k;
            EXPECT_TRUE(key_by_name(script.substr(i + 1, end - i - 1), k)) << script.substr(i);
            out.push_back(k);
            i = end;
        } else if (script[i] == '^' && i + 1 < script.size()) {
            const char c = script[++i];
            // The low five bits give the control code and bit 0x20 the lower-case letter for the
            // scan code: for ^Q, 0x51 becomes 0x11 and the scan code is that of 'q' (0x71). A '^'
            // at the very end of a script is a plain character.
            out.push_back({static_cast<std::uint8_t>(c & 0x1F), ascii_to_scan(static_cast<std::uint8_t>(c | 0x20))});
        } else {
            out.push_back(char_key(static_cast<std::uint8_t>(script[i])));
        }
    }
    return out;
}

std::string shown(const std::string& t) {
    std::string o;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Only complete pairs are replaced; a lone CHR(141) or CR passes through and shows up in a
        // failed comparison.
        if (t[i] == '\x8D' && i + 1 < t.size() && t[i + 1] == '\n') { o += "<s>"; ++i; }
        else if (t[i] == '\r' && i + 1 < t.size() && t[i + 1] == '\n') { o += "<h>"; ++i; }
        else o += t[i];
    }
    return o;
}

// The reverse of shown, so tables can hold readable text. Near the end compare(i, 3, ...) just
// sees a shorter piece and does not match.
std::string unshown(const std::string& t) {
    std::string o;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t.compare(i, 3, "<s>") == 0) { o += "\x8D\n"; i += 2; }
        else if (t.compare(i, 3, "<h>") == 0) { o += "\r\n"; i += 2; }
        else o += t[i];
    }
    return o;
}

// The editor is returned with its text so that tests can also look at the cursor, the block marks
// and the flags after the last key.
struct EditorRun {
    MemoEditor e;
    std::string result;
};

EditorRun run(const std::string& text, int length, const std::string& script, bool insert = true, bool wrap = true,
              int rows = 5) {
    EditorRun r;
    r.e.length = length;
    r.e.width = length + 1;
    r.e.rows = rows;
    r.e.wrap = wrap;
    r.e.services.next_key = take;
    r.e.services.prompt = ask;
    r.e.services.message = note;
    // Insert mode lives in the shared editors object, not in the MemoEditor, so each run has to
    // set it or it would inherit the mode of the run before.
    editors.edit_insert = insert;
    g_messages.clear();
    const std::string src = unshown(text);
    // EXPECT rather than ASSERT, because the ASSERT macros cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(memo_editor_load(r.e, reinterpret_cast<const std::uint8_t*>(src.data()), src.size()));
    g_keys = keys_of(script);
    // The queue is tested anew on each turn because memo_handle_key may shorten it: for "^QC" the
    // loop pops ^Q and the editor fetches C through take.
    while (!g_keys.empty()) {
        const KeyPair k = g_keys.front();
        g_keys.pop_front();
        memo_handle_key(r.e, k);
    }
    r.result = shown(memo_editor_result(r.e));
    return r;
}

// text and result use the <s> and <h> notation. name becomes the test's name with punctuation
// turned into '_', so names must still differ after that.
struct EditCase {
    const char* name;
    const char* text;
    int length;
    const char* keys;
    const char* result;
    bool insert;
};

// Only text is compared, so many scripts end by typing an x to show where the cursor stood. A soft
// return takes the place of the blank: at length 8 "aaa bbb ccc" gives "aaa bbb<s>ccc". A block
// runs from its begin mark up to, but not including, its end mark: in "abcdef" with marks at
// columns 1 and 3 it is "bc", and moving it to the end leaves "adef" plus "bc".
const EditCase kEditCases[] = {
    // Loading re-flows the text to the line length.
    {"load wraps after a blank", "aaa bbb ccc", 8, "", "aaa bbb<s>ccc", true},
    {"load turns a tab into blanks", "a\tb", 10, "", "a    b", true},
    {"load takes old soft returns out", "aaa<s>bbb ccc", 20, "", "aaa bbb ccc", true},
    {"load cuts a long word", "abcdefghij", 4, "", "abcd<s>efgh<s>ij", true},
    {"load turns a lone line feed into a hard return", "ab\ncd", 10, "", "ab<h>cd", true},
    // Typing.
    {"typing inserts", "world", 20, "hello ", "hello world", true},
    {"overwrite replaces", "world", 20, "W", "World", false},
    {"typing past the length moves the word down", "aaa bbb", 8, "{End} ccc", "aaa bbb<s>ccc", true},
    {"typing a long word wraps it whole", "aaaa bb", 8, "{End}bbbb", "aaaa<s>bbbbbb", true},
    {"typing beyond the text pads with blanks", "ab", 20, "{Right}{Right}{Right}{Right}x", "ab  x", true},
    // Lines.
    {"enter splits in insert mode", "abcd", 20, "{Right}{Right}{Enter}", "ab<h>cd", true},
    {"enter in overwrite mode only moves", "ab<h>cd", 20, "{Enter}x", "ab<h>xd", false},
    {"enter in overwrite mode on the last line adds one", "ab", 20, "{Enter}x", "ab<h>x", false},
    {"ctrl+n splits and the cursor stays", "abcd", 20, "{Right}^Nx", "ax<h>bcd", true},
    {"del at the end joins and re-wraps", "aaa<h>bbb ccc", 8, "{End}{Del}", "aaabbb<s>ccc", true},
    {"backspace at a line start joins", "ab<h>cd", 20, "{Down}{BS}", "abcd", true},
    {"backspace on the first column of line 1 does nothing", "ab", 20, "{BS}", "ab", true},
    {"ctrl+t deletes the word right", "one two three", 20, "^T", "two three", true},
    {"ctrl+y deletes the line", "a<h>b<h>c", 20, "{Down}^Y", "a<h>c", true},
    {"ctrl+y on the last line", "a<h>b", 20, "{Down}^Y", "a", true},
    {"^Q Y blanks to the end of the line", "abcdef", 20, "{Right}{Right}^QY", "ab", true},
    {"tab in insert mode types blanks", "x", 20, "{Tab}", "    x", true},
    // Blocks.
    {"^K C copies the block to the cursor", "abcdef", 20, "{Right}^KB{Right}{Right}^KK{End}^KC", "abcdefbc", true},
    {"^K V moves the block after it", "abcdef", 20, "{Right}^KB{Right}{Right}^KK{End}^KV", "adefbc", true},
    {"^K V moves the block before it", "abcdef", 20, "{Right}{Right}{Right}{Right}^KB{Right}^KK{Home}^KV", "eabcdf", true},
    {"^K Y deletes the block", "abcdef", 20, "{Right}^KB{Right}{Right}{Right}^KK^KY", "aef", true},
    {"^K C inside the block does nothing", "abcdef", 20, "^KB{Right}{Right}{Right}^KK{Left}^KC", "abcdef", true},
    {"^K V inside the block does nothing", "abcdef", 20, "^KB{Right}{Right}{Right}^KK{Left}^KV", "abcdef", true},
    {"^K B after an earlier ^K K clears the end", "abcdef", 20, "{Right}^KK{Right}{Right}^KB^KH^KY", "abcdef", true},
    {"a block across lines", "ab<h>cd<h>ef", 20, "{Right}^KB{Down}^KK^KY", "ad<h>ef", true},
    // ^Q and search.
    {"^Q C goes to the end of the text", "ab<h>cd", 20, "^QCx", "ab<h>cdx", true},
    {"^Q R goes to the start", "ab<h>cd", 20, "{Down}^QRx", "xab<h>cd", true},
    {"^Q F finds the text", "one two two", 20, "^QFtwo{Enter}X", "one Xtwo two", true},
    {"ctrl+l repeats the search", "one two two", 20, "^QFtwo{Enter}^LX", "one two Xtwo", true},
    {"^Q F with Esc does not search", "one two", 20, "^QFtwo{Esc}X", "Xone two", true},
    {"^Q G beyond the last line goes to the last", "a<h>b<h>c", 20, "^QG99{Enter}x", "a<h>b<h>xc", true},
    {"^Q G to a line", "a<h>b<h>c", 20, "^QG2{Enter}x", "a<h>xb<h>c", true},
    {"^Q L restores the line", "abc<h>d", 20, "xyz^QL", "abc<h>d", true},
    // Movement.
    {"word right crosses the line end", "ab<h>cd", 20, "^Fx", "ab<h>xcd", true},
    {"word left goes to the word start", "one two", 20, "{End}^Ax", "one xtwo", true},
    {"left at column 0 goes to the previous line end", "ab<h>cd", 20, "{Down}{Left}x", "abx<h>cd", true},
    {"right stops at the line length", "ab", 4, "{Right}{Right}{Right}{Right}{Right}x", "ab x", true},
    {"ctrl+pgdn goes to the end of the text", "ab<h>cd<h>ef", 20, "{C-PgDn}x", "ab<h>cd<h>efx", true},
};

class MemoEditorKeys : public ::testing::TestWithParam<EditCase> {};

TEST_P(MemoEditorKeys, TextAfterKeys) {
    const EditCase& c = GetParam();
    // The table cannot set wrap or rows; its cases run with wrap on and five rows.
    EXPECT_EQ(run(c.text, c.length, c.keys, c.insert).result, c.result);
}

INSTANTIATE_TEST_SUITE_P(Table, MemoEditorKeys, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& i) {
                             std::string n;
                             // Test names may hold only letters, digits and underscores. The cast
                             // is needed because isalnum is undefined for negative char values.
                             for (const char* p = i.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return n;
                         });

TEST(MemoEditor, WithoutWrapTheTextLoadsUnchangedAndFullLinesDropKeys) {
    EditorRun r = run("abcd efgh\tij", 4, "", true, false);
    EXPECT_EQ(r.result, "abcd efgh\tij");
    // The line already holds four characters at length 4, so with wrap off there is nowhere for
    // the x to go and the key is dropped.
    r = run("abcd", 4, "{End}x", true, false);
    EXPECT_EQ(r.result, "abcd");
}

// Set up by hand because run has no parameter for edit. The services keep their defaults, so the
// script holds no ^K or ^Q, which would ask for a second key.
TEST(MemoEditor, NoEditingLeavesTheText) {
    EditorRun r;
    r.e.edit = false;
    r.e.length = 20;
    r.e.width = 21;
    const std::string t = "abc";
    ASSERT_TRUE(memo_editor_load(r.e, reinterpret_cast<const std::uint8_t*>(t.data()), t.size()));
    for (const KeyPair& k : keys_of("xy{Del}^Y{Enter}")) memo_handle_key(r.e, k);
    EXPECT_EQ(memo_editor_result(r.e), "abc");
    EXPECT_FALSE(r.e.altered);
}

// A buffer that cannot grow drops the key and says so (mode 5); the text stays.
TEST(MemoEditor, FullBufferDropsTheKey) {
    // Built in shown form: each piece is 61 characters here but 60 bytes once loaded. The loop
    // condition counts the longer form, so the filler size worked out next cannot go below zero.
    std::string big;
    while (big.size() + 60 < kMemoBufferMax - 10) big += std::string(58, 'x') + "<h>";
    big += std::string(kMemoBufferMax - 10 - unshown(big).size(), 'y');
    ASSERT_EQ(unshown(big).size(), kMemoBufferMax - 10);
    // The first line has 58 letters at length 60, so the typed letter would fit the line; only the
    // buffer can refuse it. Wrap is off so that loading does not re-flow the long last line.
    EditorRun r = run(big, 60, "a", true, false);
    EXPECT_EQ(g_messages, "5");
    EXPECT_EQ(r.result, big);
}

TEST(MemoEditor, TooLongTextDoesNotLoad) {
    // Loaded directly, since run counts a refused load as a test failure.
    MemoEditor e;
    const std::string big(kMemoBufferMax + 1, 'x');
    EXPECT_FALSE(memo_editor_load(e, reinterpret_cast<const std::uint8_t*>(big.data()), big.size()));
}

TEST(MemoEditor, SearchNotFoundReportsAndStays) {
    // The X typed after the failed search lands at column 0, which proves the cursor did not move.
    EditorRun r = run("one two", 20, "^QFzzz{Enter}X");
    EXPECT_EQ(r.result, "Xone two");
    EXPECT_EQ(g_messages, "4");
}

// Scroll mode keeps the cursor's row while the text moves; without it the cursor moves.
TEST(MemoEditor, ScrollModeKeepsTheRow) {
    const std::string t = "1<h>2<h>3<h>4<h>5<h>6<h>7<h>8";
    EditorRun a = run(t, 20, "{Down}{Down}", true, true, 3);
    EXPECT_EQ(a.e.line, 2);
    EXPECT_EQ(a.e.row, 2);
    EditorRun b = run(t, 20, "{Down}^Z{Down}{Down}", true, true, 3);
    EXPECT_EQ(b.e.line, 3);
    EXPECT_EQ(b.e.row, 1);
    EXPECT_TRUE(b.e.scroll_mode);
}

// The block follows a moved text; its marks describe the inserted copy.
TEST(MemoEditor, MovedBlockMarksFollow) {
    EditorRun r = run("abcdef", 20, "{Right}^KB{Right}{Right}^KK{End}^KV");
    EXPECT_EQ(r.result, "adefbc");
    EXPECT_TRUE(r.e.block_visible);
    // The copy sits at columns 4 and 5 of "adefbc"; marks left at the old place, 1 to 3, would
    // give "de".
    EXPECT_EQ(memo_block_text(r.e), "bc");
}

// Re-flowing keeps a reader's view: MLCOUNT of the loaded text with the same length gives
// the editor's lines.
TEST(MemoEditor, LoadedLinesMatchTheLineFunctions) {
    std::string prose;
    // Some words carry "-x" so that lines can also break after a hyphen.
    for (int i = 0; i < 80; ++i) prose += "w" + std::to_string(i * 37 % 1000) + (i % 9 == 0 ? "-x " : " ");
    for (int length : {10, 17, 33}) {
        EditorRun r = run(prose, length, "");
        const std::string t = unshown(r.result);
        // Length and wrap must equal those run gave the editor, or the two counts would not be
        // comparable.
        const MemoLineRules rules = memo_rules(length, 4, true);
        EXPECT_EQ(memo_line_count(reinterpret_cast<const std::uint8_t*>(t.data()), t.size(), rules, true),
                  static_cast<std::size_t>(memo_line_count_of(r.e)))
            << length;
    }
}

}  // namespace
}  // namespace vok
