// Key codes, the terminal key decoder, key scripts and the type-ahead buffer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/arena.h"
#include "platform/break_flag.h"
#include "platform/key_codes.h"
#include "platform/key_decoder.h"
#include "platform/key_input.h"
#include "platform/key_script.h"
#include "runtime/core/keyboard.h"
#include "support/error_trap.h"

namespace vok {
namespace {

// Takes the scan code first, although KeyPair holds ascii first: P(0x1E, 'a') is KeyPair{'a',
// 0x1E}. Swapping the arguments still compiles and gives another key. The casts cut each int to a
// byte, which brace initialisation would otherwise refuse as narrowing.
KeyPair P(int scan, int ascii) { return {static_cast<std::uint8_t>(ascii), static_cast<std::uint8_t>(scan)}; }

// --- conversions ---------------------------------------------------------------------

TEST(KeyCodes, PairToInkeyAndExtended) {
    // The two codes agree for most plain keys and part for the cursor block: scan 72 with no ascii
    // is 5 for INKEY but 256 + 72 = 328 for the extended code. An ascii of 0xE0 beside a scan code
    // counts as a character for the first and as an extended key for the second, so P(0x48, 0xE0)
    // gives 0xE0 and 328.
    struct Case {
        KeyPair key;
        int inkey, xinkey;
    } cases[] = {
        {P(0x1E, 'a'), 'a', 'a'},      {P(0x1E, 0), 286, 286},      {P(0x0F, 0), 271, 271},
        {P(60, 0), -1, -1},            {P(0x54, 0), -10, -10},       {P(113, 0), -39, -39},
        {P(59, 0), 28, 28},            {P(72, 0), 5, 328},           {P(132, 0), 31, 388},
        {P(115, 0), 26, 371},          {P(119, 0), 29, 375},         {P(83, 0), 7, 339},
        {P(120, 0), 376, 376},         {P(131, 0), 387, 387},        {P(0x85, 0), -40, -40},
        {P(0x8C, 0), -47, -47},        {P(0xE0, 0), 0, 0},           {P(0x48, 0xE0), 0xE0, 328},
        {P(0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(key_to_inkey(c.key), c.inkey) << int(c.key.scan) << "/" << int(c.key.ascii);
        EXPECT_EQ(key_to_xinkey(c.key), c.xinkey) << int(c.key.scan) << "/" << int(c.key.ascii);
    }
}

TEST(KeyCodes, InkeyToPairAndBack) {
    // Every code that has a pair comes back as itself (through XLASTKEY's code for the
    // cursor block, whose INKEY codes are the control characters). 330, 332 and 334 (the
    // keypad's -, 5 and +) have a pair that reads as no key.
    for (int code = -47; code <= 400; ++code) {
        // The range runs past both ends of the valid codes. Those without a pair are skipped here,
        // so the loop alone does not show which codes have one; the table below pins -48, 282, 307
        // and 400 as having none.
        const KeyPair k = inkey_to_key(code);
        if (k.none() || code == 330 || code == 332 || code == 334) continue;
        // Codes 327 to 388 need the extended conversion, since 328 would come back from
        // key_to_inkey as 5. Within them 376 to 387 are left out because both conversions are
        // expected to agree there: scan 120 is 376 either way.
        const int back = (code >= 327 && code <= 388 && !(code >= 376 && code <= 387)) ? key_to_xinkey(k) : key_to_inkey(k);
        EXPECT_EQ(back, code) << code;
    }
    // Code 5 must give the control character on the E key, P(0x12, 5), and not the cursor key
    // whose INKEY code is also 5. Code 200 has no key of its own, so it travels as ascii with scan
    // 0.
    struct Case {
        int code;
        KeyPair key;
    } cases[] = {
        {28, P(59, 0)},     {5, P(0x12, 5)},   {282, P(0, 0)},  {-1, P(60, 0)},  {-10, P(84, 0)},
        {'A', P(0x1E, 'A')}, {200, P(0, 200)}, {400, P(0, 0)},  {-48, P(0, 0)},  {307, P(0, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(inkey_to_key(c.code), c.key) << c.code;
}

TEST(KeyCodes, TranslationTable) {
    // Alt wins over Ctrl when both are held: F1 gives 0x68, its Alt code, where Ctrl alone gives
    // 0x5E. Shift changes F1 and Tab but leaves Esc, End and Down with their plain pairs.
    struct Case {
        NamedKey key;
        unsigned mods;
        KeyPair pair;
    } cases[] = {
        {NamedKey::F1, MOD_SHIFT, P(0x54, 0)},
        {NamedKey::F1, MOD_CTRL | MOD_ALT, P(0x68, 0)},
        {NamedKey::F10, MOD_CTRL, P(0x67, 0)},
        {NamedKey::Up, MOD_CTRL, P(0x8D, 0)},
        {NamedKey::PgUp, MOD_CTRL, P(0x84, 0)},
        {NamedKey::Esc, MOD_NONE, P(0x01, 0x1B)},
        {NamedKey::Esc, MOD_SHIFT, P(0x01, 0x1B)},      // not Alt+]
        {NamedKey::End, MOD_SHIFT, P(0x4F, 0)},         // not Alt+N
        {NamedKey::Down, MOD_SHIFT, P(0x50, 0)},        // not Alt+M
        {NamedKey::F11, MOD_NONE, P(0x85, 0)},          // not Shift+F4
        {NamedKey::F12, MOD_ALT, P(0x8C, 0)},
        {NamedKey::Enter, MOD_CTRL, P(0x1C, 10)},
        {NamedKey::Tab, MOD_SHIFT, P(0x0F, 0)},
    };
    for (const Case& c : cases) EXPECT_EQ(translate_key(c.key, c.mods), c.pair) << int(c.key) << "/" << c.mods;
    EXPECT_EQ(translate_char('1', MOD_ALT), P(120, 0));
    // Alt with a key of the digit row gives scan codes from 120 up, with ascii 0: '1' is 120, '6'
    // is 125 and '=' is 131.
    EXPECT_EQ(translate_char('=', MOD_ALT), P(131, 0));
    EXPECT_EQ(translate_char('6', MOD_ALT), P(125, 0));  // Alt+6 is not "}"
    // The scan code is offset by 256 like other extended keys: 256 + 125 = 381.
    EXPECT_EQ(key_to_inkey(translate_char('6', MOD_ALT)), 381);
    // Ctrl keeps the key's own scan code and puts the control character in ascii, whereas Alt
    // clears ascii, as with 'q' on the next line.
    EXPECT_EQ(translate_char('6', MOD_CTRL), P(0x07, 0x1E));
    EXPECT_EQ(translate_char('q', MOD_ALT), P(0x10, 0));
}

// Both cases of a letter share one scan code, and a character without a key gives 0. push_text
// relies on this table for the scan codes it pushes.
TEST(KeyCodes, AsciiToScanTable) {
    EXPECT_EQ(ascii_to_scan('a'), 30);
    EXPECT_EQ(ascii_to_scan('Z'), 44);
    EXPECT_EQ(ascii_to_scan(' '), 57);
    EXPECT_EQ(ascii_to_scan(13), 28);
    EXPECT_EQ(ascii_to_scan('~'), 41);
    EXPECT_EQ(ascii_to_scan(127), 0);
    EXPECT_EQ(ascii_to_scan(0x87), 0);
}

// --- the decoder --------------------------------------------------------------------------

std::vector<KeyPair> decode(const std::string& bytes, bool flush = true) {
    // A new decoder for each call, so bytes held back by one input cannot run into the next.
    KeyDecoder d;
    std::vector<KeyPair> out;
    d.feed(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
    // Flushing stands for the end of the escape time: an ESC still held becomes the Esc key.
    // Callers pass false to see what is decoded before that.
    if (flush) d.flush(out);
    return out;
}

// One input and the keys it must give. The bytes end at the first NUL, so a zero byte cannot be
// part of a case, and a pair P(0, 0) means that no key is expected.
struct DecodeCase {
    const char* bytes;
    std::vector<KeyPair> keys;
};

// The literals "\x1b" "a" and "\x1b" "1" are split because a hex escape takes every hex digit
// after it; joined, they would be one oversized character. In the modified sequences the parameter
// is 1 plus a bit mask: 2 is Shift, 3 is Alt and 5 is Ctrl, so "\x1b[1;5D" is Ctrl+Left, scan
// 0x73.
const DecodeCase kSequences[] = {
    {"\x1b[A", {P(0x48, 0)}},         {"\x1b[B", {P(0x50, 0)}},       {"\x1b[C", {P(0x4D, 0)}},
    {"\x1b[D", {P(0x4B, 0)}},         {"\x1bOA", {P(0x48, 0)}},       {"\x1b[H", {P(0x47, 0)}},
    {"\x1b[F", {P(0x4F, 0)}},         {"\x1b[1~", {P(0x47, 0)}},      {"\x1b[4~", {P(0x4F, 0)}},
    {"\x1b[2~", {P(0x52, 0)}},        {"\x1b[3~", {P(0x53, 0)}},      {"\x1b[5~", {P(0x49, 0)}},
    {"\x1b[6~", {P(0x51, 0)}},        {"\x1bOP", {P(0x3B, 0)}},       {"\x1bOS", {P(0x3E, 0)}},
    {"\x1b[15~", {P(0x3F, 0)}},       {"\x1b[21~", {P(0x44, 0)}},     {"\x1b[23~", {P(0x85, 0)}},
    {"\x1b[24~", {P(0x86, 0)}},       {"\x1b[1;5D", {P(0x73, 0)}},    {"\x1b[1;5C", {P(0x74, 0)}},
    {"\x1b[1;2P", {P(0x54, 0)}},      {"\x1b[15;5~", {P(0x62, 0)}},   {"\x1b[1;3A", {P(0, 0)}},
    {"\x1b[5;5~", {P(0x84, 0)}},      {"\x1b[Z", {P(0x0F, 0)}},       {"\x1b[[A", {P(0x3B, 0)}},
    {"\x1b[1;2F", {P(0x4F, 0)}},      {"\x1bO5P", {P(0x5E, 0)}},
    {"\x1b" "a", {P(0x1E, 0)}},       {"\x1b" "1", {P(120, 0)}},       {"\r", {P(0x1C, 13)}},
    {"\t", {P(0x0F, 9)}},             {"\x7f", {P(0x0E, 8)}},         {"\x01", {P(0x1E, 1)}},
    {"\xc3\xa7", {P(0, 0x87)}},       {"\xc3\x87", {P(0, 0x80)}},     {"x", {P(0x2D, 'x')}},
};

TEST(KeyDecoder, SequencesWholeAndSplitAtEveryByte) {
    for (const DecodeCase& c : kSequences) {
        std::vector<KeyPair> want;
        // The decoder adds nothing for a sequence without a key, so the P(0, 0) placeholders must
        // go before the lists are compared.
        for (KeyPair k : c.keys)
            if (!k.none()) want.push_back(k);
        const std::string s = c.bytes;
        // The first byte is left out of the message so that a failure does not send a raw ESC to
        // the terminal; for a one-byte case substr(1) is simply empty.
        EXPECT_EQ(decode(s), want) << "whole: " << s.substr(1);
        // "\x1b[A" is cut after one byte and after two. There is no flush between the feeds, so a
        // decoder that gave up on the first part would show here as an Esc key followed by stray
        // characters.
        for (std::size_t cut = 1; cut < s.size(); ++cut) {
            KeyDecoder d;
            std::vector<KeyPair> out;
            d.feed(reinterpret_cast<const unsigned char*>(s.data()), cut, out);
            d.feed(reinterpret_cast<const unsigned char*>(s.data()) + cut, s.size() - cut, out);
            d.flush(out);
            EXPECT_EQ(out, want) << "cut at " << cut << ": " << s.substr(1);
        }
    }
}

TEST(KeyDecoder, LoneEscapesAndMixedInput) {
    const KeyPair esc = P(0x01, 0x1B);
    EXPECT_EQ(decode("\x1b"), std::vector<KeyPair>{esc});
    EXPECT_TRUE(decode("\x1b", false).empty());  // held until the escape time ends
    EXPECT_EQ(decode("\x1b\x1b"), (std::vector<KeyPair>{esc, esc}));
    // The second ESC settles the first as a key and starts the cursor sequence itself.
    EXPECT_EQ(decode("\x1b\x1b[A"), (std::vector<KeyPair>{esc, P(0x48, 0)}));
    EXPECT_EQ(decode("\n"), std::vector<KeyPair>{P(0x1C, 10)});  // Ctrl+J from a raw terminal
    {
        KeyDecoder d;
        d.set_lf_is_enter(true);  // line input
        std::vector<KeyPair> out;
        // Needs no flush, as neither byte can begin a longer sequence.
        d.feed(reinterpret_cast<const unsigned char*>("y\n"), 2, out);
        EXPECT_EQ(out, (std::vector<KeyPair>{P(0x15, 'y'), P(0x1C, 13)}));
    }
    EXPECT_EQ(decode("a\x1b[Bb"), (std::vector<KeyPair>{P(0x1E, 'a'), P(0x50, 0), P(0x30, 'b')}));
}

TEST(KeyDecoder, UnknownAndBrokenInputIsDroppedWhole) {
    const KeyPair z = P(0x2C, 'z');
    // Each input ends in a plain z and must give that key alone. This catches both leftovers of
    // the broken part read as text and a decoder that swallows the z, as could happen after the
    // unfinished "\xc3".
    const char* cases[] = {
        "\x1b[99~z", "\x1b[?1;2cz", "\x1b[1;5Xz", "\x1b[>0;1;2;3qz", "\x1bOxz", "\x1b[200~z",
        "\xffz", "\x80z", "\xc3z", "\xe2\x82z", "\xf0\x9f\x98\x80z",  // no code page 860 character
    };
    for (const char* c : cases) EXPECT_EQ(decode(c), std::vector<KeyPair>{z}) << c + 1;
    // A sequence too long to be a key, and one cut by a control byte.
    EXPECT_EQ(decode("\x1b[" + std::string(100, '1') + "~z"), std::vector<KeyPair>{z});
    EXPECT_EQ(decode("\x1b[1\rz"), (std::vector<KeyPair>{P(0x1C, 13), z}));
    // Every byte value, alone and after ESC and CSI, decodes without failing.
    for (int b = 0; b < 256; ++b) {
        // Built with a length, so that byte 0 is fed as well and does not end the string.
        const std::string one(1, static_cast<char>(b));
        decode(one);
        decode("\x1b" + one);
        decode("\x1b[" + one);
        decode("\x1bO" + one);
    }
}

// --- key scripts ----------------------------------------------------------------------------

TEST(KeyScript, NamesTextAndSnapshots) {
    std::vector<ScriptItem> items;
    std::string error;
    // The doubled brace stands for one "{", and the line break gives no item: eleven elements make
    // ten items. Modifier letters and the letter after them may be in either case.
    ASSERT_TRUE(parse_key_script("ab{Enter}{F2}{C-Left}{a-x}{S-F1}{snap one}{{\n\xc3\xa7", items, error)) << error;
    const std::vector<KeyPair> want = {P(0x1E, 'a'), P(0x30, 'b'), P(0x1C, 13), P(0x3C, 0), P(0x73, 0),
                                       P(0x2D, 0),   P(0x54, 0),   {},          P(0x1A, '{'), P(0, 0x87)};
    ASSERT_EQ(items.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(items[i].key, want[i]) << i;
    // A snapshot takes its place among the keys as an item with an empty pair and a name.
    EXPECT_EQ(items[7].snap, "one");
    // The same vector is passed again, and its first items are then the new ones: parsing replaces
    // the contents and does not append.
    ASSERT_TRUE(parse_key_script("{C-a}{c-Z}", items, error));
    EXPECT_EQ(items[0].key, P(0x1E, 1));
    EXPECT_EQ(items[1].key, P(0x2C, 26));
}

// Lines and columns count from 1, the column starts again after a line break, and it points at the
// opening brace: in "abc{Enter" that is column 4.
TEST(KeyScript, MalformedScriptsNameTheirPosition) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"ab\n{Nope}", "unknown key {Nope} at line 2, column 1"},
        {"abc{Enter", "\"{\" without \"}\" at line 1, column 4"},
        {"{snap}", "{snap} without a name at line 1, column 1"},
        {"x{F13}", "unknown key {F13} at line 1, column 2"},
        {"x\xe2\x82\xac", "code page 860 does not have at line 1, column 2"},
        {"{X-F1}", "unknown key {X-F1}"},
    };
    for (const Case& c : cases) {
        std::vector<ScriptItem> items;
        std::string error;
        EXPECT_FALSE(parse_key_script(c.text, items, error)) << c.text;
        // Only a part of the message is compared, so a case may leave out its beginning or its
        // position.
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// --- the type-ahead buffer ------------------------------------------------------------------

class Typeahead : public ::testing::Test {
protected:
    // The empty script leaves the keys a test pushes as the only ones to arrive. Buffer, key
    // source and break flag outlive the test object, so TearDown resets them too.
    void SetUp() override {
        fmbuf_create(1000000);
        kbd_reset();
        key_input_use_script("", nullptr);
        break_flag_clear();
    }
    void TearDown() override {
        kbd_reset();
        key_input_reset();
        break_flag_clear();
        fmbuf_close();
    }
    // kbd_push_key takes ascii before scan, the reverse of P. The loop does not look at whether a
    // key was refused, so text beyond the free room is lost without a failure here.
    static void push_text(const std::string& s) {
        for (char c : s) kbd_push_key(static_cast<std::uint8_t>(c), ascii_to_scan(static_cast<std::uint8_t>(c)));
    }
    // Takes until no key is left, which includes keys the script offers once the buffer is empty,
    // not just those already waiting.
    static std::string drain() {
        std::string s;
        std::uint8_t a, sc;
        while (kbd_take_key(&a, &sc)) s += static_cast<char>(a);
        return s;
    }
    test::ErrorTrap trap;
};

TEST_F(Typeahead, FullBufferRefusesAndNextKeyDoesNotTake) {
    // Twenty keys for sixteen places: a to p stay, and q to t are refused without pushing out
    // older ones.
    push_text("abcdefghijklmnopqrst");
    EXPECT_EQ(keyboard.typeahead.count, 16);
    EXPECT_EQ(kbd_next_key(), P(0x1E, 'a'));
    EXPECT_EQ(kbd_next_key(), P(0x1E, 'a'));
    EXPECT_EQ(drain(), "abcdefghijklmnop");
    EXPECT_EQ(kbd_last_key(), P(0x19, 'p'));
    EXPECT_EQ(kbd_next_key(), P(0, 0));
}

TEST_F(Typeahead, SetTypeaheadBoundsAndKeepsTheFirstKeys) {
    kbd_set_typeahead(0);
    EXPECT_EQ(keyboard.typeahead.capacity, 1);
    kbd_set_typeahead(40000);
    EXPECT_EQ(keyboard.typeahead.capacity, 32000);
    kbd_set_typeahead(16);
    push_text("abcdef");
    // Six keys are waiting when the room shrinks to four; the oldest four survive, and e and f are
    // dropped.
    kbd_set_typeahead(4);
    EXPECT_EQ(keyboard.typeahead.capacity, 4);
    EXPECT_EQ(drain(), "abcd");
    // Wrapping around the ring keeps the order.
    push_text("wx");
    EXPECT_EQ(drain(), "wx");
    push_text("yzab");
    EXPECT_EQ(drain(), "yzab");
}

TEST_F(Typeahead, ScriptedKeysArriveOneAtATimeWhenTheBufferIsEmpty) {
    ASSERT_TRUE(key_input_use_script("xyz", nullptr));
    push_text("ab");
    kbd_pump();
    EXPECT_EQ(keyboard.typeahead.count, 2);  // the script waits for the buffer to empty
    EXPECT_EQ(drain(), "abxyz");
}

TEST_F(Typeahead, WaitingReadTakesTheKeyAndRunsOutWithError95) {
    ASSERT_TRUE(key_input_use_script("q{F2}", nullptr));
    kbd_wait_key();
    EXPECT_EQ(kbd_current_key(), P(0x10, 'q'));
    EXPECT_EQ(kbd_last_key(), P(0x10, 'q'));
    kbd_wait_key();
    EXPECT_EQ(key_to_inkey(kbd_last_key()), K_F2);
    // With the script used up no key can ever come, so the waiting read raises an error where it
    // would otherwise hang.
    EXPECT_VOK_ERROR(kbd_wait_key(), 95);
    EXPECT_FALSE(break_flag_test());  // the error took the flag
    // A break set by hand stops a mere poll as well, not only a waiting read.
    break_flag_set();
    EXPECT_VOK_ERROR(kbd_key_ready(), 95);
}

TEST_F(Typeahead, ClearEmptiesBufferAndSourceModeErrors) {
    push_text("abc");
    kbd_clear();
    EXPECT_EQ(keyboard.typeahead.count, 0);
    // Mode 99 must answer 0 quietly, while mode 5 raises error 2, so unlisted modes cannot be
    // folded into one default answer.
    EXPECT_EQ(kbd_source(99), 0);
    EXPECT_VOK_ERROR(kbd_source(5), 2);
}

}  // namespace
}  // namespace vok
