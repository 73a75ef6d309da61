// The compiler's message format, warning levels and exits.
#include <gtest/gtest.h>

#include <string>

#include "compiler/messages.h"

namespace vok {
namespace {

struct ExitCalled {
    int code;
};
void throw_exit(int code) { throw ExitCalled{code}; }

class Messages : public ::testing::Test {
protected:
    void SetUp() override {
        set_output_capture(&out);
        set_exit_hook(throw_exit);
        clear_file_message_state();
        message_state().warning_level = 2;
    }
    void TearDown() override {
        set_output_capture(nullptr);
        set_exit_hook(nullptr);
    }
    std::string out;
};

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
    int count = 0;
    for (const MessageEntry* e = compiler_messages; e->text[0]; ++e) ++count;
    EXPECT_EQ(count, 97);
}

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
            clear_file_message_state();
            message_state().warning_level = level;
            const bool shown = level >= c.from_level;
            EXPECT_EQ(compiler_message(c.severity, 2012, "a.prg", 1, ": %s", "X"), !shown);
            EXPECT_EQ(out.empty(), !shown);  // a suppressed warning prints not even its suffix
            EXPECT_EQ(message_state().warning_printed, shown);
            EXPECT_FALSE(message_state().file_failed);
        }
    }
}

TEST_F(Messages, ErrorsMarkTheFileFailed) {
    compiler_message('I', 1002, "a.prg", 2, ": %s", "ENDIF");
    EXPECT_EQ(out, "\n  a.prg(2): error E1002  : syntax error : ENDIF");
    EXPECT_TRUE(message_state().file_failed);
    EXPECT_TRUE(message_state().error_seen);
}

TEST_F(Messages, Exits) {
    const struct {
        const char* name;
        void (*fn)();
        int code;
        const char* expected;
    } cases[] = {
        {"fatal_message", [] { compiler_message('F', 1007, "a.prg", 4, ": %s", "P"); }, 3,
         "\n  a.prg(4): fatal error F1007 : procedure/function redefined : P\n\n"},
        {"fatal_exit", [] { fatal_exit("too many files to compile"); }, 2,
         "\nfatal error F2308 : too many files to compile \n\n"},
        {"internal", [] { internal_error_exit("too many modules"); }, 4,
         "\n\ninternal error: too many modules \n                           please contact support.\n\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        out.clear();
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
