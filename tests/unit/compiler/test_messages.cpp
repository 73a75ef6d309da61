// The compiler's message format, warning levels and exits.
#include <gtest/gtest.h>

#include <set>
#include <span>
#include <string>

#include "compiler/messages.h"
#include "frontend/expr.h"
#include "frontend/host.h"
#include "frontend/scanner.h"

namespace vok {
namespace {

// Checks the message table and the code that prints from it. The fixture diverts printed text into
// a string and turns process exits into a thrown ExitCalled, so a test can compare the exact
// characters and the exit code and then carry on. The table tests look at rows and their lookup,
// the later ones at the printed heads, the warning filter, the per-file flags and the exits.
// Message state is global, so it is cleared before each test and again between warning levels.
struct ExitCalled {
    int code;
};
// Throwing unwinds out of the exiting call back into the test, so nothing after the exit point in
// the compiler code runs.
void throw_exit(int code) { throw ExitCalled{code}; }

class Messages : public ::testing::Test {
protected:
    // Level 2 lets severities 1 to 3 through and holds back 4; WarningLevels sets its own level
    // for each case.
    void SetUp() override {
        set_output_capture(&out);
        set_exit_hook(throw_exit);
        clear_file_message_state();
        message_state().warning_level = 2;
    }
    // The capture points at a member of this fixture, so it must be detached before the object is
    // destroyed.
    void TearDown() override {
        set_output_capture(nullptr);
        set_exit_hook(nullptr);
    }
    std::string out;
};

// The texts are compared character for character, including blanks at the end such as the one of
// 4009, because the printed lines are built from them.
TEST_F(Messages, TableLookup) {
    EXPECT_STREQ(find_message_text(1001), "invalid command");
    EXPECT_STREQ(find_message_text(1004), "unknown command ('=' expected)");
    EXPECT_STREQ(find_message_text(4009), "DO CASE: invalid CASE ");
    EXPECT_STREQ(find_message_text(6009), "invalid expresssion element");
    EXPECT_STREQ(find_message_text(6200), "expression too large");
    EXPECT_STREQ(find_message_text(6024), "incorrect argument type");
    EXPECT_STREQ(find_message_text(9005), "internal library func name not allowed");
    EXPECT_EQ(find_message_text(9001), nullptr);  // the end of the table has no text
    EXPECT_EQ(find_message_text(1011), nullptr);
}

// Every row of messages.def: a number of its own, a text (but for the two whose raisers
// print their own), a severity the printer knows, and the table's lookup finds it.
TEST_F(Messages, EveryRowIsWellFormed) {
    std::set<unsigned> numbers;
    for (const MessageEntry& e : std::span(compiler_messages, compiler_message_count)) {
        SCOPED_TRACE(e.id);
        // insert reports false in second when the number is already in the set, which is how a
        // duplicate row shows up.
        EXPECT_TRUE(numbers.insert(e.id).second) << "number used twice";
        EXPECT_TRUE(e.id >= 1000 && e.id <= 9999);
        EXPECT_NE(std::string("1234IF").find(e.severity), std::string::npos);
        if (e.id == MSG_INTERNAL || e.id == MSG_FATAL_CONDITION) {
            EXPECT_STREQ(e.text, "");
            // The lookup answers null for an empty text, so a row without words looks the same to
            // callers as a number without a row.
            EXPECT_EQ(find_message_text(e.id), nullptr);
        } else {
            EXPECT_NE(e.text[0], '\0');
            // This compares pointers, not characters: the lookup must hand back the text of this
            // very row.
            EXPECT_EQ(find_message_text(e.id), e.text);
        }
    }
}

// The frontend's and the scanner's codes are message numbers less 6000 and 3000: each
// must have its row, and the class the frontend gives a code must be the row's.
TEST_F(Messages, FrontAndScannerCodesHaveTheirRows) {
    // Searches the table itself because the severity is needed and find_message_text gives only
    // the text. The address returned is that of the table element, so it stays valid after the
    // loop.
    auto row = [](unsigned number) -> const MessageEntry* {
        for (const MessageEntry& e : std::span(compiler_messages, compiler_message_count))
            if (e.id == number) return &e;
        return nullptr;
    };
    const int front_codes[] = {
        FE_MISSING_RPAREN, FE_RPAREN_INVALID, FE_MISSING_RBRACKET, FE_RBRACKET_INVALID,
        FE_MISSING_RBRACE, FE_RBRACE_INVALID, FE_INCOMPLETE, FE_INVALID_ELEMENT,
        FE_INVALID_ALIAS, FE_SYNTAX, FE_TYPE_MISMATCH, FE_INVALID_OPERATOR,
        FE_COMPARE_MISMATCH, FE_LOGICAL_MISMATCH, FE_TOO_MANY_ARGS, FE_AT_NOT_ALLOWED,
        FE_ARGS_MISSING, FE_ARG_OMITTED, FE_ARG_TYPE, FE_BAD_EXPECTED_TYPE,
        FE_RESULT_DISCARDED, FE_NOT_AVAILABLE, FE_NOT_FOR_WEB, FE_NOT_FOR_VSP,
        FE_DIFFERENT_TYPE, FE_TOO_LARGE,
    };
    for (int code : front_codes) {
        SCOPED_TRACE(code);
        const MessageEntry* e = row(6000u + static_cast<unsigned>(code));
        // Ends the test here when the row is missing, since the severity is read through this
        // pointer below.
        ASSERT_NE(e, nullptr);
        // Both error classes map to 'I'; whether the front end supplies a text makes no difference
        // to the row's severity.
        char severity = 'I';
        switch (classify_front_code(code)) {
        case FrontClass::Fatal: severity = 'F'; break;
        case FrontClass::Warning4: severity = '4'; break;
        case FrontClass::Warning3: severity = '3'; break;
        case FrontClass::ErrorNoText:
        case FrontClass::Error: severity = 'I'; break;
        }
        EXPECT_EQ(e->severity, severity);
    }
    // Scanner codes have no classes to compare: each one must be a plain error in the 3000 range.
    for (int code : {SCAN_SYNTAX, SCAN_UNTERMINATED, SCAN_PREMATURE_EOF}) {
        SCOPED_TRACE(code);
        const MessageEntry* e = row(3000u + static_cast<unsigned>(code));
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->severity, 'I');
    }
}

// A digit prints as a warning with W, 'I' as an error with E, 'F' as fatal with F, and 'X' as an
// internal error without a number. Number 9001 has no text, so its line stops after the colon and
// blank.
TEST_F(Messages, HeadsBySeverity) {
    struct Case {
        char severity;
        unsigned number;
        const char* expected;
    };
    const Case cases[] = {
        {'I', 1004, "\n  a.prg(3): error E1004  : unknown command ('=' expected) "},
        {'1', 2012, "\n  a.prg(3): warning W2012 : extra characters ignored "},
        {'F', 1005, "\n  a.prg(3): fatal error F1005 : procedure or function too big "},
        {'X', 1001, "\n  a.prg(3): internal error: invalid command "},
        {'I', 9001, "\n  a.prg(3): error E9001  : "},
    };
    for (const Case& c : cases) {
        out.clear();
        EXPECT_FALSE(print_message(c.severity, c.number, "a.prg", 3));
        EXPECT_EQ(out, c.expected);
    }
}

TEST_F(Messages, FatalWithoutPlaceStartsOnANewLineOnly) {
    print_message('F', 5001, "", 0);
    EXPECT_EQ(out, "\nfatal error F5001 : could not open file ");
    out.clear();
    print_message('F', 5001, "a.prg", 0);
    EXPECT_EQ(out, "\nfatal error F5001 : could not open file ");
}

// compiler_message returns true when it swallowed the message and false when it printed it.
// Severity '3' has from_level 2, so at level 1 it returns true and leaves the output empty, while
// at level 2 it prints and returns false.
TEST_F(Messages, WarningLevels) {
    // severity -> the lowest level at which it shows
    const struct {
        char severity;
        int from_level;
    } cases[] = {{'1', 0}, {'2', 1}, {'3', 2}, {'4', 3}};
    for (const auto& c : cases) {
        for (int level = 0; level <= 3; ++level) {
            SCOPED_TRACE(std::string(1, c.severity) + " at level " + std::to_string(level));
            out.clear();
            // Without this, warning_printed from an earlier shown case would still be set when a
            // suppressed one is checked.
            clear_file_message_state();
            message_state().warning_level = level;
            const bool shown = level >= c.from_level;
            EXPECT_EQ(compiler_message(c.severity, MSG_EXTRA_CHARACTERS, "a.prg", 1, ": %s", "X"), !shown);
            EXPECT_EQ(out.empty(), !shown);  // a suppressed warning prints not even its suffix
            EXPECT_EQ(message_state().warning_printed, shown);
            EXPECT_FALSE(message_state().file_failed);
        }
    }
}

// The suffix follows the table text directly, and the text's own closing blank separates the two:
// "syntax error " and ": ENDIF".
TEST_F(Messages, ErrorsMarkTheFileFailed) {
    compiler_message('I', MSG_SYNTAX_ERROR, "a.prg", 2, ": %s", "ENDIF");
    EXPECT_EQ(out, "\n  a.prg(2): error E1002  : syntax error : ENDIF");
    EXPECT_TRUE(message_state().file_failed);
    EXPECT_TRUE(message_state().error_seen);
}

// Unlike print_message, which returns after a fatal head, compiler_message with 'F' leaves through
// the exit hook. The three routes have their own codes: 3, 2 and 4.
TEST_F(Messages, Exits) {
    const struct {
        const char* name;
        void (*fn)();
        int code;
        const char* expected;
    } cases[] = {
        {"fatal_message", [] { compiler_message('F', MSG_PROC_REDEFINED, "a.prg", 4, ": %s", "P"); }, 3,
         "\n  a.prg(4): fatal error F1007 : procedure/function redefined : P\n\n"},
        {"fatal_exit", [] { fatal_exit("too many files to compile"); }, 2,
         "\nfatal error F2308 : too many files to compile \n\n"},
        {"internal", [] { internal_error_exit("too many modules"); }, 4,
         "\n\ninternal error: too many modules \n                           please contact support.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
        // Stays -1 if the call returns without exiting, which then fails the comparison with the
        // expected code.
        int code = -1;
        try {
            c.fn();
        } catch (const ExitCalled& e) {
            code = e.code;
        }
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(out, c.expected);
    }
}

}  // namespace
}  // namespace vok
