// The preprocessor: the text it hands the statement compiler, byte for byte, and its
// failures with their message numbers, names and lines.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "compiler/cmem.h"
#include "compiler/preprocessor.h"

namespace vok {
namespace {

// Runs the preprocessor over small sources in a scratch directory and compares the text it hands
// on, or the failure it reports, with literals. A test writes its source through TempDir, passes
// the path to run_pp, which drives pp_open, pp_read and pp_close in that order, and inspects the
// returned PpResult; markers spells the position lines expected in that text. Predefined names
// live in a table outside PreprocessorState, so the fixture sets it up before a test and frees it
// afterwards, and a test that needs such a name adds it before run_pp.
class TempDir {
public:
    // mkdtemp overwrites the six X in place, so the template has to be a writable array; dir_
    // keeps a copy because the array ends with the constructor.
    TempDir() {
        char tmpl[] = "/tmp/vokppXXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    // The path reaches the shell unquoted, which works because the template holds no blanks or
    // shell signs.
    ~TempDir() { std::system(("rm -rf " + dir_).c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    // Binary mode keeps CR, LF and 0x1A as the case spells them. The temporary stream closes at
    // the end of its statement, so the file is complete before its path is returned; a file of the
    // same name is replaced, which lets the table tests reuse t.prg.
    std::string write(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

struct PpResult {
    int code;
    std::string text;
    PreprocessorState state;
};

// The state comes back with the text, so a failing case can still look at the error fields after
// pp_close. When pp_open fails nothing is read and text stays empty.
PpResult run_pp(const std::string& file, const std::string& include_dir = {},
                std::size_t request = kPpOutputRequest) {
    PpResult r;
    r.state.include_dir = include_dir;
    r.state.output_request = request;
    r.code = pp_open(file.c_str(), r.state);
    if (r.code == 0) {
        // Output longer than 777 bytes arrives in several pieces that are appended; the read that
        // delivers 0 bytes ends the loop.
        std::uint8_t buf[777];
        std::size_t n = 0;
        do {
            EXPECT_EQ(pp_read(sizeof buf, buf, n), 0);
            r.text.append(reinterpret_cast<char*>(buf), n);
        } while (n > 0);
    }
    pp_close();
    return r;
}

std::string markers(const std::string& file, unsigned line) {
    return "$_SRCNAME \"" + file + "\"\r\n$_LINNUM " + std::to_string(line) + "\r\n";
}

class Preprocessor : public ::testing::Test {
protected:
    void SetUp() override { pp_init_defines(30); }
    void TearDown() override { pp_free_defines(); }
    TempDir tmp;
};

// Source text -> preprocessed text (after the opening marker lines, before the final 0x1A).
struct TextCase {
    const char* name;
    const char* source;
    const char* expected;
};

// A directive leaves a bare CR LF, while an ordinary line keeps its own line end. In
// ifdef_inactive_block the two skipped lines shrink to "\n" and the #endif adds $_LINNUM 5, the
// number of the line after it. A replaced name is followed by one blank, hence "? 1 " for "? A".
const TextCase kTextCases[] = {
    {"define_and_use", "#define A 1\r\n? A\r\n", "\r\n? 1 \r\n"},
    {"define_is_raw_text", "#define MSG \"hi\" + \"!\"\n? MSG\n", "\r\n? \"hi\" + \"!\" \n"},
    {"value_expands_defined_names_once", "#define A 1\n#define B A+2\n#undef A\n? B, A\n",
     "\r\n\r\n\r\n? 1 +2 , A\n"},
    {"defined_name_inside_value_keeps_a_blank", "#define A 1\n#define B x A\n? B\n", "\r\n\r\n? x 1  \n"},
    {"undef_then_define_again", "#define A 1\n#undef A\n#define A 2\n? A\n", "\r\n\r\n\r\n? 2 \n"},
    {"lower_case_directive", "#Define A 7\n? A\n", "\r\n? 7 \n"},
    {"comment_lines_and_tails", "* star\n** two\nx := 1 && tail\n? 2 // c\nNOTE hi\nnote\n",
     "\n\nx := 1\n? 2\n\n\n"},
    {"comment_signs_inside_strings_stay", "? \"a && b // c\", [x && y]\n", "? \"a && b // c\", [x && y]\n"},
    {"define_not_replaced_inside_strings", "#define A 1\n? \"A\", 'A', A1, _A\n", "\r\n? \"A\", 'A', A1, _A\n"},
    {"number_exponent_is_no_word", "#define E5 9\n? 1E5, E5\n", "\r\n? 1E5, 9 \n"},
    {"dot_words_are_no_names", "#define AND x\n#define T y\n? a.and.b .T.\n", "\r\n\r\n? a.and.b .T.\n"},
    {"ifdef_inactive_block", "#ifdef X\n? 1\n? 2\n#endif\n? 3\n", "\r\n\n\n\r\n$_LINNUM 5\r\n? 3\n"},
    {"ifndef_active_block", "#ifndef X\n? 1\n#endif\n? 3\n", "\r\n? 1\n\r\n? 3\n"},
    {"ifdef_else", "#define X\n#ifdef X\n? 1\n#else\n? 2\n#endif\n",
     "\r\n\r\n? 1\n\r\n\n\r\n$_LINNUM 7\r\n"},
    {"ifdef_else_taken", "#ifdef X\n? 1\n#else\n? 2\n#endif\n", "\r\n\n\r\n$_LINNUM 4\r\n? 2\n\r\n"},
    {"nested_ifdef", "#define A\n#ifdef A\n#ifdef B\n? 1\n#endif\n? 2\n#endif\n",
     "\r\n\r\n\r\n\n\r\n$_LINNUM 6\r\n? 2\n\r\n"},
    {"inactive_directives_are_skipped", "#ifdef X\n#define Y 1\n#include \"none.ch\"\n#endif\n? Y\n",
     "\r\n\r\n\r\n\r\n$_LINNUM 5\r\n? Y\n"},
    {"semicolon_joins_lines", "? 1 ;\n  + 2\n? 3\n", "? 1 ;\r\n  + 2\n? 3\n"},
    {"joined_line_is_not_a_comment", "? 1 ;\n* 2\n", "? 1 ;\r\n* 2\n"},
    {"continuation_mode", "? 1 ;;\n+ 2\n+ 3 ;.\n* c\n", "? 1 ;;\n+ 2\n+ 3 ;.\n\n"},
    {"bigtext_counts_lines", "x := {{a\nb}}\n#define Q 1\n? Q\n", "x := {{a\nb}}\n\r\n? 1 \n"},
    {"lone_cr_line_ends", "? 1\r? 2\r", "? 1\r? 2\r"},
    {"eof_byte_ends_input", "? 1\n\x1A? 2\n", "? 1\n"},
};

// Several rows define A afresh, so a define must not outlive its run: a leftover would turn the
// next row into PP_REDEFINED.
TEST_F(Preprocessor, TextCases) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.name);
        const std::string f = tmp.write("t.prg", c.source);
        const PpResult r = run_pp(f);
        ASSERT_EQ(r.code, 0) << r.state.error_text;
        EXPECT_EQ(r.text, markers(f, 1) + c.expected + "\x1A");
    }
}

// FOO expands to nothing but the blank that follows a replacement, so "? FOO" ends in two blanks.
TEST_F(Preprocessor, PredefinedNameIsADefineWithoutTokens) {
    pp_add_define("FOO");
    const std::string f = tmp.write("t.prg", "#ifdef FOO\n? FOO\n#endif\n");
    const PpResult r = run_pp(f);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.text, markers(f, 1) + "\r\n?  \n\r\n\x1A");
}

TEST_F(Preprocessor, PredefinedListKeepsNamesOnceAndReportsFull) {
    EXPECT_TRUE(pp_add_define("A"));
    EXPECT_TRUE(pp_add_define("A"));
    EXPECT_EQ(pp_defines().size(), 1u);
    // Thirty N plus one of 40 successive characters make 31-character names that all differ, so
    // the loop ends on a full block and not on a repeated name. added starts at 1 because A, given
    // twice, is stored once.
    const std::string name30(30, 'N');
    int added = 1;
    for (int i = 0; i < 40 && pp_add_define((name30 + static_cast<char>('0' + i)).c_str()); ++i) ++added;
    // 976 bytes: A and its NUL plus 31 names of 31 bytes reach the end of the block.
    EXPECT_EQ(added, 1 + 31 - 1);
    EXPECT_EQ(static_cast<int>(pp_defines().size()), added);
}

TEST_F(Preprocessor, IncludeFoundAlongIncludeDirectory) {
    tmp.write("inc.ch", "#define X 5\n");
    const std::string f = tmp.write("t.prg", "#include \"inc.ch\"\n? X\n");
    const PpResult r = run_pp(f, tmp.dir());
    ASSERT_EQ(r.code, 0) << r.state.error_text;
    EXPECT_EQ(r.text, markers(f, 1) + "\r\n" + markers(tmp.path("inc.ch"), 1) + "\r\n" + markers(f, 2) +
                          "? 5 \n\x1A");
}

TEST_F(Preprocessor, IncludeByAbsoluteName) {
    const std::string inc = tmp.write("abs.ch", "? 1\n");
    const std::string f = tmp.write("t.prg", "? 0\n#include \"" + inc + "\"\n? 2\n");
    const PpResult r = run_pp(f);
    ASSERT_EQ(r.code, 0) << r.state.error_text;
    EXPECT_EQ(r.text, markers(f, 1) + "? 0\n\r\n" + markers(inc, 1) + "? 1\n" + markers(f, 3) + "? 2\n\x1A");
}

// pp_open alone has to fill the listing file, as pp_read is not called here. The handle belongs to
// the test, which closes it before reading the file back.
TEST_F(Preprocessor, PpoReceivesEveryByte) {
    const std::string f = tmp.write("t.prg", "#define A 1\n? A && x\n");
    PreprocessorState st;
    st.ppo_handle = cf_open(tmp.path("t.ppo").c_str(), "c");
    ASSERT_GT(st.ppo_handle, 0);
    ASSERT_EQ(pp_open(f.c_str(), st), 0);
    pp_close();
    cf_close(st.ppo_handle);
    std::ifstream in(tmp.path("t.ppo"), std::ios::binary);
    const std::string ppo((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(ppo, markers(f, 1) + "\r\n? 1 \n\x1A");
    EXPECT_FALSE(st.ppo_write_failed);
}

// Failures: source -> message number, error text, line.
struct FailCase {
    const char* name;
    const char* source;
    int code;
    const char* text;
    unsigned line;
};

const FailCase kFailCases[] = {
    {"redefinition", "#define A 1\n#define A 2\n", PP_REDEFINED, "A", 2},
    {"else_without_ifdef", "? 1\n#else\n", PP_INVALID_DIRECTIVE, "ELSE", 2},
    {"endif_without_ifdef", "#endif\n", PP_INVALID_DIRECTIVE, "ENDIF", 1},
    {"ifdef_without_endif", "#ifdef A\n? 1\n", PP_ENDIF_MISSING, "", 3},
    {"ifdef_ended_by_other_word", "#ifdef A\n#foo\n", PP_ENDIF_MISSING, "", 2},
    {"abbreviated_directive", "#def A\n", PP_INVALID_DIRECTIVE, "DEF", 1},
    {"hash_without_word", "# 1\n", PP_INVALID_DIRECTIVE, "1", 1},
    {"define_without_name", "#define \"x\"\n", PP_INVALID_DIRECTIVE, "DEFINE", 1},
    {"undef_with_extra", "#undef A B\n", PP_INVALID_DIRECTIVE, "UNDEF", 1},
    {"ifdef_with_extra", "#ifdef A B\n#endif\n", PP_INVALID_DIRECTIVE, "IFDEF", 1},
    {"endif_with_extra", "#ifdef A\n#endif x\n", PP_INVALID_DIRECTIVE, "ENDIF", 2},
    {"include_junk_after_name", "#include \"x.ch\" junk\n", PP_INVALID_DIRECTIVE, "INCLUDE", 1},
    {"include_name_too_short", "#include \"\"\n", PP_INVALID_DIRECTIVE, "INCLUDE", 1},
    {"include_not_a_text", "#include x.ch\n", PP_INVALID_DIRECTIVE, "INCLUDE", 1},
    {"include_missing", "\n#include \"nothere.ch\"\n", PP_CANNOT_OPEN, "nothere.ch", 2},
};

TEST_F(Preprocessor, FailCases) {
    for (const FailCase& c : kFailCases) {
        SCOPED_TRACE(c.name);
        const std::string f = tmp.write("t.prg", c.source);
        const PpResult r = run_pp(f);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.state.error, c.code);
        EXPECT_EQ(r.state.error_text, c.text);
        EXPECT_EQ(r.state.error_line, c.line);
        EXPECT_EQ(r.state.error_file, f);
    }
}

// A predefined name counts as a define, so the source may not define it again without #undef.
TEST_F(Preprocessor, PredefinedNameRedefinedInSource) {
    pp_add_define("X");
    const std::string f = tmp.write("t.prg", "#define X 1\n");
    const PpResult r = run_pp(f);
    EXPECT_EQ(r.code, PP_REDEFINED);
    EXPECT_EQ(r.state.error_text, "X");
}

// With an include directory the text is the joined path; the include_missing row, which has none,
// gets the bare name.
TEST_F(Preprocessor, MissingIncludeReportsTheLastNameTried) {
    const std::string f = tmp.write("t.prg", "#include \"nothere.ch\"\n");
    const PpResult r = run_pp(f, tmp.dir());
    EXPECT_EQ(r.code, PP_CANNOT_OPEN);
    EXPECT_EQ(r.state.error_text, tmp.dir() + "/nothere.ch");
}

TEST_F(Preprocessor, MissingSourceFile) {
    const PpResult r = run_pp(tmp.path("none.prg"));
    EXPECT_EQ(r.code, PP_CANNOT_OPEN);
    EXPECT_EQ(r.state.error_text, tmp.path("none.prg"));
}

// i0.ch to i9.ch are the ten levels allowed, so opening i10.ch fails. Twelve files are written so
// that the chain does not end earlier for want of a file.
TEST_F(Preprocessor, EleventhNestedIncludeIsTooDeep) {
    for (int i = 0; i < 12; ++i)
        tmp.write("i" + std::to_string(i) + ".ch", "#include \"i" + std::to_string(i + 1) + ".ch\"\n");
    const std::string f = tmp.write("t.prg", "#include \"i0.ch\"\n");
    const PpResult r = run_pp(f, tmp.dir());
    EXPECT_EQ(r.code, PP_INCLUDE_DEPTH);
    EXPECT_EQ(r.state.error_text, "i10.ch");
}

TEST_F(Preprocessor, SelfIncludeStopsAtTheDepthLimit) {
    const std::string f = tmp.write("self.prg", "#include \"self.prg\"\n");
    const PpResult r = run_pp(f, tmp.dir());
    EXPECT_EQ(r.code, PP_INCLUDE_DEPTH);
}

// Every open #IFDEF is a level of the preprocessor's stack: a source of nothing but #IFDEF
// lines ends with a failure, not with the stack running out.
TEST_F(Preprocessor, IfdefNestingIsBounded) {
    // nested(2, "ifdef") gives two "#ifdef X" lines, "? 1" and two "#endif" lines.
    const auto nested = [](int depth, const char* word) {
        std::string src;
        for (int i = 0; i < depth; ++i) src += std::string("#") + word + " X\n";
        src += "? 1\n";
        for (int i = 0; i < depth; ++i) src += "#endif\n";
        return src;
    };
    // X is undefined, so #ifndef keeps the whole nest active and "? 1" must come through at
    // exactly the permitted depth.
    PpResult r = run_pp(tmp.write("t.prg", nested(kPpMaxIfNesting, "ifndef")));
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.text.find("? 1"), std::string::npos);
    // Here the outermost #ifdef is already inactive, which shows that levels inside a skipped
    // block count too. Both depths stop at the same line, so the excess beyond the limit is not
    // read first.
    for (const int depth : {kPpMaxIfNesting + 1, 200000}) {
        SCOPED_TRACE(depth);
        r = run_pp(tmp.write("t.prg", nested(depth, "ifdef")));
        EXPECT_EQ(r.code, PP_OVERFLOW);
        EXPECT_EQ(r.state.error_text, "IFDEF");
        EXPECT_EQ(r.state.error_line, static_cast<unsigned>(kPpMaxIfNesting + 2));
    }
}

TEST_F(Preprocessor, DefineTableCapacities) {
    // Numbering starts at 0, so the one define too many is N800, which ties the expected text to a
    // kPpMaxDefines of 800.
    std::string many;
    for (int i = 0; i < kPpMaxDefines + 1; ++i) many += "#define N" + std::to_string(i) + "\n";
    PpResult r = run_pp(tmp.write("t.prg", many));
    EXPECT_EQ(r.code, PP_DEFINE_SPACE);
    EXPECT_EQ(r.state.error_text, "N800");

    // The value fills the whole pool before its quotes and name are counted, so a single define
    // overflows it.
    const std::string big(kPpDefinePool, 'x');
    r = run_pp(tmp.write("t.prg", "#define BIG \"" + big + "\"\n"));
    EXPECT_EQ(r.code, PP_DEFINE_QUANTITY);
    EXPECT_EQ(r.state.error_text, "BIG");
}

// The stripped output is about 19,900 bytes, several times the 4,096 requested in the second run,
// so that run cannot keep it in one buffer of that size.
TEST_F(Preprocessor, SpoolGivesTheSameTextAsOneBuffer) {
    std::string src;
    for (int i = 0; i < 3000; ++i) src += "? " + std::to_string(i) + " && c\n";
    const std::string f = tmp.write("t.prg", src);
    const PpResult whole = run_pp(f);
    const PpResult spooled = run_pp(f, {}, 4096);
    ASSERT_EQ(whole.code, 0);
    ASSERT_EQ(spooled.code, 0);
    EXPECT_EQ(spooled.text, whole.text);
}

// 20,000 lines of 11 bytes make 220,000 bytes, while fifty blocks of 2,048 bytes hold 102,400.
TEST_F(Preprocessor, SpoolOverflowAfterFiftyBlocks) {
    std::string src;
    for (int i = 0; i < 20000; ++i) src += "? 12345678\n";
    const PpResult r = run_pp(tmp.write("t.prg", src), {}, 2048);
    EXPECT_EQ(r.code, PP_OVERFLOW);
}

}  // namespace
}  // namespace vok
