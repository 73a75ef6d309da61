// The field editor's engine: typing under templates, runs, integer entry of numbers, the
// editing operations, the window of @S, @P masking and the conversion back to a value.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/console.h"
#include "runtime/core/set_state.h"
#include "runtime/ui/field_editor.h"
#include "runtime/output/picture.h"
#include "support/error_trap.h"

namespace vok {
namespace {

// Only the width is overridden and the rest keeps the base class behaviour, so the tests run
// without a real display. The 80 columns leave room for the scoreboard message that the date test
// reads at columns 60 to 71.
class QuietPresenter final : public ConPresenter {
public:
    int columns() override { return 80; }
};

// Keys of a case: printable characters, and {x} for an operation:
// L left, R right, H home, E end, W word left, F word right, D delete, B backspace,
// T delete word, Y clear to end, K clear field, I insert toggle.
struct Played {
    // Set once some key has made edit_key return true, and never cleared again within one play.
    bool exited = false;
};

// Feeds a script to the engine through the same two calls for each typed key: edit_char_allowed
// filters or converts it, then edit_key applies it. Playing goes on after an exit, so "1234" under
// "999" still sends the 4 once the 3 has reported the exit, and the text must stay "123".
Played play(const std::string& keys) {
    Played r;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // A brace counts as an operation only when a closing brace stands two characters on;
        // otherwise it is typed like any other character.
        if (keys[i] == '{' && i + 2 < keys.size() && keys[i + 2] == '}') {
            // The two arrays are parallel: the index of a letter here selects the operation in
            // kMap, so a new letter must go in at the same place in both.
            static const char kOps[] = "LRHEWFDBTYKI";
            static const EditOp kMap[] = {kOpLeft, kOpRight, kOpHome, kOpEnd, kOpWordLeft, kOpWordRight, kOpDelete,
                                          kOpBackspace, kOpDeleteWord, kOpClearEnd, kOpClearField, kOpInsert};
            const char* at = std::strchr(kOps, keys[i + 1]);
            if (at) edit_operation(kMap[at - kOps]);
            // Together with the loop's own increment this passes all three characters of {x}.
            i += 2;
            continue;
        }
        // The cast keeps cp860 bytes above 0x7F positive where char is signed; a negative result
        // is then left to mean a refused key. The returned code is what gets typed, since it may
        // differ from the key: under "@!" 0x87 comes back as 0x80.
        const int k = edit_char_allowed(static_cast<unsigned char>(keys[i]));
        if (k >= 0 && edit_key(k)) r.exited = true;
    }
    return r;
}

class FieldEditorTest : public ::testing::Test {
protected:
    // Settings and insert mode are global, so each test puts them back to a known state before it
    // changes any of them.
    void SetUp() override {
        con_open_with(new QuietPresenter);
        set_state_reset_initial();
        set_state_startup();
        editors.edit_insert = false;
    }
    void TearDown() override {
        editors.edit_insert = false;
        con_close();
    }
    // Starts an edit of `text` under `picture` at (1, 0).
    void start(const std::string& text, const std::string& picture, int type) {
        PictureFlags fl;
        // Logical fields have no class of their own here and are parsed as text.
        const int cls = type == kEditNumber ? kPicNumber : type == kEditDate ? kPicDate : kPicText;
        // Parsing comes before edit_start because it fills fl, which the edit receives along with
        // the template.
        const std::string tmpl =
            picture_parse(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size(), cls, fl);
        con_goto(1, 0);
        edit_start(1, 0, text, tmpl, fl, type);
    }
    // Returns row 1, where start() places the field, padded or cut to exactly n columns so that
    // trailing blanks can be compared too.
    std::string shown(int n) {
        std::string s = con_screen_text(0, true);
        // Row 1 of the dump.
        std::size_t a = s.find('\n');
        std::size_t b = s.find('\n', a + 1);
        std::string row = s.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        row.resize(static_cast<std::size_t>(n), ' ');
        return row;
    }
};

struct EditCase {
    const char* name;
    const char* text;     // the formatted start text
    const char* picture;
    int type;
    const char* keys;
    const char* expect;   // the edit text afterwards
    int pos;              // the cursor afterwards (-1: not checked)
    bool exited;
};

TEST_F(FieldEditorTest, TypingAndOperationsTable) {
    // Texts are compared at full width and positions count from 0, literals included. In "literals
    // skipped", 98765 fills positions 1, 2, 5, 6 and 7, then the cursor jumps the dash at 8 and
    // rests on 9. In "calculator digits" the digits enter at the units place and push left, giving
    // 1, 12, 123 and 1,234, while the cursor stays on position 4 and the decimals stay 00.
    const EditCase cases[] = {
        {"overwrite", "abcdef", "", kEditText, "xy", "xycdef", 2, false},
        {"insert shifts the run, last char lost", "abcdef", "", kEditText, "{I}xy", "xyabcd", 2, false},
        {"last position auto-exits", "abc", "", kEditText, "xyz", "xyz", 2, true},
        {"literals skipped", "(12) 345-678", "(99) 999-999", kEditText, "98765", "(98) 765-678", 9, false},
        {"delete stays in its run", "(12) 345-678", "(99) 999-999", kEditText, "{D}", "(2 ) 345-678", 1, false},
        {"backspace over a literal", "(12) 345-678", "(99) 999-999", kEditText, "{R}{R}{B}", "(1 ) 345-678", 2, false},
        {"9 refuses letters", "    ", "9999", kEditText, "a1b2", "12  ", 2, false},
        {"A refuses digits", "    ", "AAAA", kEditText, "1a2B", "aB  ", 2, false},
        {"! upper-cases cp860 letters", "    ", "@! XXXX", kEditText, "\x87\x61", "\x80\x41  ", 2, false},
        {"Y takes Y N S only", " ", "Y", kEditLogical, "x", " ", 0, false},
        {"L takes t", "T", "", kEditLogical, "n", "n", 0, true},
        {"@K clears on the first key", "hello", "@K", kEditText, "a", "a    ", 1, false},
        {"@K kept after a cursor key", "hello", "@K", kEditText, "{R}a", "hallo", 2, false},
        {"clear to end", "hello world", "", kEditText, "{R}{R}{Y}", "he         ", 2, false},
        {"clear field", "hello", "", kEditText, "{R}{R}{K}", "     ", 0, false},
        {"delete word", "one two three", "", kEditText, "{T}", "two three    ", 0, false},
        {"word right", "one two three", "", kEditText, "{F}", "one two three", 4, false},
        {"word left", "one two three", "", kEditText, "{E}{W}", "one two three", 8, false},
        {"end after data", "ab    ", "", kEditText, "{E}", "ab    ", 2, false},
        {"end on a full field", "abcdef", "", kEditText, "{E}", "abcdef", 5, false},
        {"left stops at the first", "abc", "", kEditText, "{L}{L}", "abc", 0, false},
        // Numbers: integer entry.
        {"calculator digits", "    0.00", "9,999.99", kEditNumber, "1234", "1,234.00", 4, false},
        {"point to decimals", "    0.00", "9,999.99", kEditNumber, "12.5", "   12.50", 7, false},
        {"minus before the first digit", "    0.00", "9,999.99", kEditNumber, "12-", "  -12.00", 4, false},
        {"plus removes it", "    0.00", "9,999.99", kEditNumber, "12-+", "   12.00", 4, false},
        {"minus on zero ignored", "    0.00", "9,999.99", kEditNumber, "-", "    0.00", 4, false},
        {"full integer part drops", "  0", "999", kEditNumber, "1234", "123", 2, true},
        {"first key clears", "  42", "9999", kEditNumber, "7", "   7", 3, false},
        {"cursor key keeps the value", "  42", "9999", kEditNumber, "{L}{R}7", "   7", 3, false},
        {"backspace removes the units", "1,234", "9,999", kEditNumber, "{B}", "  123", 4, false},
        {"delete a lone digit gives 0", "   5", "9999", kEditNumber, "{D}", "   0", 3, false},
        {"fills to the first position", "   0", "9999", kEditNumber, "1234", "1234", 3, true},
        {"decimals auto-exit", "  0.00", "999.99", kEditNumber, "1.23", "  1.23", 5, true},
        {"clear a number", " 12.50", "999.99", kEditNumber, "{R}{R}{Y}", "  0.00", 2, false},
        {"one position number", "0", "9", kEditNumber, "5", "5", 0, true},
    };
    for (const EditCase& c : cases) {
        // All rows share the same checks, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        start(c.text, c.picture, c.type);
        const Played r = play(c.keys);
        EXPECT_EQ(field_editor.text, std::string(c.expect));
        if (c.pos >= 0) {
            EXPECT_EQ(field_editor.pos, c.pos);
        }
        EXPECT_EQ(r.exited, c.exited);
        // Insert mode is kept in editors, not in the field's own state, so a row that uses {I}
        // must not pass it on to the next one.
        editors.edit_insert = false;
    }
}

// Both fields have a single position, so one key fills them. With SET_CONFIRM on, that key must
// not report an exit, whereas the table's "one position number" row expects one for the same
// number field.
TEST_F(FieldEditorTest, ConfirmKeepsTheUserInAFilledField) {
    set_state.b[SET_CONFIRM] = 1;
    start("a", "", kEditText);
    EXPECT_FALSE(play("x").exited);
    start("0", "9", kEditNumber);
    EXPECT_FALSE(play("5").exited);
}

// Under @E the point groups thousands and the comma marks decimals. The conversion has to read
// "1.234,00" the same way, as 1234 and not 1.234.
TEST_F(FieldEditorTest, EuropeanSeparatorsInIntegerEntry) {
    start("    0,00", "@E 9,999.99", kEditNumber);
    play("1234");
    EXPECT_EQ(field_editor.text, "1.234,00");
    EditValue v;
    ASSERT_EQ(edit_exit_convert(kEditNumber, 8, v), 1);
    EXPECT_DOUBLE_EQ(v.number, 1234.0);
}

TEST_F(FieldEditorTest, ScrollingWindowOfS) {
    start(std::string(20, ' '), "@S5", kEditText);
    // After seven letters the cursor is on position 7, so a window of 5 must start at 3 and shows
    // positions 3 to 7: "defg" and the blank under the cursor. Asking for six columns also checks
    // the one just past the window.
    EXPECT_EQ(field_editor.win_width, 5);
    play("abcdefg");
    EXPECT_EQ(field_editor.win_left, 3);
    EXPECT_EQ(shown(6), "defg  ");
    play("{H}");
    EXPECT_EQ(field_editor.win_left, 0);
    EXPECT_EQ(shown(6), "abcde ");
}

// Masking touches the screen only: typed characters show as asterisks and blanks stay blank, while
// the edit text keeps the real letters.
TEST_F(FieldEditorTest, PasswordMask) {
    start(std::string(8, ' '), "@P", kEditText);
    EXPECT_EQ(shown(8), "        ");
    play("abc");
    EXPECT_EQ(shown(8), "***     ");
    EXPECT_EQ(field_editor.text, "abc     ");
}

struct ConvertCase {
    const char* name;
    const char* text;
    const char* picture;
    int type;
    const char* keys;
    // Expected return of edit_exit_convert: 0 when nothing was changed, 1 when a value was
    // produced. Of the three value fields below, only the one matching the type is compared.
    int result;
    double number;
    const char* out_text;
    bool logical;
};

TEST_F(FieldEditorTest, ConversionTable) {
    // With a length of 4, "xbcdef" is cut to "xbcd". Under @R the edit text "52-34" loses its dash
    // and gives "5234". A shorter text is not padded to the length: "b " stays two characters.
    const ConvertCase cases[] = {
        {"nothing typed", "abc", "", kEditText, "{R}", 0, 0, "", false},
        {"text cut to length", "abcdef", "", kEditText, "x", 1, 0, "xbcd", false},
        {"@R drops literals", "12-34", "@R 99-99", kEditText, "5", 1, 0, "5234", false},
        {"negative number", "    0.00", "9,999.99", kEditNumber, "12.5-", 1, -12.5, "", false},
        {"logical n", "T", "", kEditLogical, "n", 1, 0, "", false},
        {"logical y", "F", "Y", kEditLogical, "y", 1, 0, "", true},
        {"a deletion counts as typed", "ab", "", kEditText, "{D}", 1, 0, "b ", false},
    };
    for (const ConvertCase& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.text, c.picture, c.type);
        play(c.keys);
        EditValue v;
        const int r = edit_exit_convert(c.type, 4, v);
        // A wrong result ends the whole test, as the value could not be compared meaningfully.
        ASSERT_EQ(r, c.result);
        // With result 0 there is no new value to look at.
        if (r != 1) continue;
        if (c.type == kEditNumber) {
            EXPECT_DOUBLE_EQ(v.number, c.number);
        }
        if (c.type == kEditText) {
            EXPECT_EQ(v.text, std::string(c.out_text).substr(0, 4));
        }
        if (c.type == kEditLogical) {
            EXPECT_EQ(v.logical, c.logical);
        }
    }
}

TEST_F(FieldEditorTest, InvalidDateOnTheScoreboard) {
    // Both settings go in before start(), so the edit and the conversion run under the same
    // day-first order.
    set_state.b[SET_SCOREBOARD] = 1;
    set_state.b[SET_DATE] = DATE_BRITISH;
    start("  /  /  ", "", kEditDate);
    EXPECT_EQ(field_editor.tmpl, "99/99/99");
    // The slashes are skipped, so six digits are enough. They give 31 February, which fits the
    // template but is no date; typing accepts it and only the conversion rejects it, with 2.
    play("310299");
    EXPECT_EQ(field_editor.text, "31/02/99");
    EditValue v;
    EXPECT_EQ(edit_exit_convert(kEditDate, 8, v), 2);
    EXPECT_TRUE(editors.edit_message_shown);
    const std::string s = con_screen_text(0, true);
    // Row 0 opens the dump, so the offset 60 is also the screen column.
    EXPECT_EQ(s.substr(60, 12), "Invalid Date");
    // Cleared by hand so that the second edit starts with no message pending.
    editors.edit_message_shown = false;
    start("  /  /  ", "", kEditDate);
    play("280299");
    EXPECT_EQ(edit_exit_convert(kEditDate, 8, v), 1);
    // The date is taken as eight characters by explicit length, in year, month, day order; the
    // typed year 99 becomes 1999.
    EXPECT_EQ(std::string(v.date, 8), "19990228");
}

TEST_F(FieldEditorTest, StateSaveAndRestore) {
    start("hello", "", kEditText);
    play("{R}x");
    // The saved state is a separate object, so the second edit can overwrite field_editor freely
    // before the restore brings back the text, cursor and changed flag.
    const FieldEditor saved = edit_state_save();
    start("other", "", kEditText);
    play("zz");
    edit_state_restore(saved);
    EXPECT_EQ(field_editor.text, "hxllo");
    EXPECT_EQ(field_editor.pos, 2);
    EXPECT_TRUE(field_editor.changed);
}

}  // namespace
}  // namespace vok
