// The `vok` program as a user meets it: command lines, the messages they print, the exit
// codes, and which output files exist afterwards.
#include "compiler_test_util.h"

#include <initializer_list>

namespace vok::test {
namespace {

// A file that a case puts into its scratch directory before vok runs. The name is relative to that
// directory and may hold a directory part, as in "inc/defs.ch"; the runner then creates the
// directory first.
struct SourceFile {
    const char* name;
    std::string text;
};

// One run of vok with its input files and what must be true afterwards. The rows are initialized
// by position, so a new field belongs at the end with a default, as env has; put anywhere else it
// would shift the values of the rows below.
struct CliCase {
    const char* name;
    std::vector<SourceFile> files;
    // Shell text, quoted where the shell must leave it alone: '*.prg' and '-?' stand in single
    // quotes so that vok itself receives the pattern characters.
    const char* args;
    // The exact exit code. In the rows 0 goes with success and with mere warnings, 1 with E errors
    // in a source, 2 with a bad command line or a file that cannot be found or written, 3 with
    // fatal errors raised by a source, and 4 with the internal error of too many modules.
    int status;
    // Each fragment is searched from the start of the output, so the list does not test an order.
    // Where the order of two messages matters they stand in one fragment joined by a line end, as
    // in errors_after_stray_character. An empty list checks nothing.
    std::vector<std::string> output;   // fragments the output must contain
    // Existence is tested, not content: a row that lists a.vok here passes with an old module as
    // well as with a new one.
    std::vector<std::string> present;  // files that must exist afterwards
    std::vector<std::string> absent;   // files that must not
    // Shell text that sets up the run: an assignment such as VOKINCLUDE=inc, or whole commands
    // ending in a semicolon. With XFSZ ignored through trap, a write beyond the ulimit fails with
    // an error instead of killing the process, which gives vok the chance to print its message.
    const char* env = "";
};

// Makes n procedures P1 to Pn with one statement each. The text begins with a header and has no
// statement before it, so no implicit main procedure is added and n is the exact count. That is
// what lets the cases test both sides of the limit: 999 compile, 1000 end with exit code 4.
std::string procedures(int n) {
    std::string s;
    for (int i = 1; i <= n; ++i) s += "PROCEDURE P" + std::to_string(i) + "\n? " + std::to_string(i) + "\n";
    return s;
}

// Makes n assignments without a header, so they all land in the one implicit procedure of the
// file. The case with 20000 lines relies on this to make a single procedure too big.
std::string assignments(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "x := " + std::to_string(i) + "\n";
    return s;
}

// Makes a parameter list without the parentheses: param_names(3) gives "p0, p1, p2". The cases use
// it on both sides of the limit, 40 names being accepted and 41 refused with F1003.
std::string param_names(int n) {
    std::string s;
    // At i = 0 the condition is false, so the first name gets no comma before it.
    for (int i = 0; i < n; ++i) s += (i ? ", p" : "p") + std::to_string(i);
    return s;
}

// Makes a source whose strings are long and all different, since each ends in its own number;
// merging equal strings could not shrink them. With n = 200 they hold over 10000 characters, far
// more than the two blocks that the output_cannot_be_written case allows a file.
std::string many_prints(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "? \"" + std::string(50, 'x') + std::to_string(i) + "\"\n";
    return s;
}

// The smallest source that compiles without a message. When a row uses it and still expects no
// a.vok, the cause must lie in the options or in another file, not in this source.
const SourceFile kGood{"a.prg", "? 1\n"};

// Returns the table of command lines. A new case needs just a row here, because the runner has no
// code for single cases; whatever a row wants to check must fit the fields of CliCase.
const std::vector<CliCase>& cli_cases() {
    static const std::vector<CliCase> cases = {
        {"no_arguments", {}, "", 0, {"\nSyntax:  Vok [-options] [-help]  prg1 prg2...prgN  {*,?=Ok | .PRG}\n\n"}, {}, {}},
        {"invalid_option_compiles_nothing", {kGood}, "-x a.prg", 2, {"\n** Error F2308: invalid option \"-x\"\n"}, {}, {"a.vok"}},
        {"incomplete_link", {kGood}, "a.prg -LINK", 2, {"\n** Error F2308: incomplete option \"-LINK\"\n"}, {}, {"a.vok"}},
        {"incomplete_main", {kGood}, "a.prg -main", 2, {"incomplete option \"-main\""}, {}, {"a.vok"}},
        // An option error is a failure, so that `vok x.prg && vokrun x` never runs a module
        // left from an earlier compile.
        {"option_error_keeps_old_module_unrun", {kGood, {"a.vok", "old"}}, "-nolines a.prg", 2,
         {"\n** Error F2308: invalid option \"-nolines\"\n"}, {"a.vok"}, {}},
        // A source without statements is the program that does nothing: it gets a module.
        {"comments_only_writes_a_module", {{"a.prg", "* note\n// more\n#define X 1\n"}}, "a.prg", 0, {}, {"a.vok"}, {}},
        {"empty_source_writes_a_module", {{"a.prg", ""}}, "a.prg", 0, {}, {"a.vok"}, {}},
        // A UTF-8 source is read as UTF-8: a character that code page 860 lacks (the glyphs
        // of its control bytes among them) is named, on its line and in its file.
        {"utf8_character_not_in_cp860", {{"a.prg", "? \"ação\"\n? \"5 \u20ac\"\n"}}, "a.prg", 3,
         {"\n  a.prg(2): fatal error F5011 : character not in code page 860 : \u20ac (U+20AC)\n\n"}, {}, {"a.vok"}},
        {"utf8_control_glyph_not_taken", {{"a.prg", "* ação\n\n? \"\u263a\"\n"}}, "a.prg", 3,
         {"a.prg(3): fatal error F5011 : character not in code page 860 : \u263a (U+263A)"}, {}, {"a.vok"}},
        {"utf8_include_not_in_cp860", {{"a.prg", "#include \"b.ch\"\n"}, {"b.ch", "#define E \"\u20ac\"\n"}}, "a.prg", 3,
         {"b.ch(1): fatal error F5011 : character not in code page 860 : \u20ac (U+20AC)"}, {}, {"a.vok"}},
        {"warning_level_out_of_range", {kGood}, "-W4 a.prg", 2,
         {"\nfatal error F2308 : value out of range in option -W [0-3] \n\n"}, {}, {"a.vok"}},
        {"web_reads_as_level_0", {kGood}, "-web a.prg", 0, {"a.prg\n"}, {"a.vok"}, {}},
        {"option_spellings", {kGood}, "-pausa -EXT -noli -Main m -vsp -Ppo -W3 a.prg", 0, {}, {"a.vok", "a.ppo"}, {"m.vok"}},
        {"help", {}, "-HELP", 0, {"-- Code Generation --", "-- Warning Levels --", "-- Pre-processor --", "-- Compiler --",
                                  "define constant", "tree/modular compiling", "suppress line information"}, {}, {}},
        {"help_short", {}, "-h", 0, {"-- Compiler --"}, {}, {}},
        {"help_question", {}, "'-?'", 0, {"-- Compiler --"}, {}, {}},
        {"tree_with_two_files", {kGood, {"b.prg", "? 2\n"}}, "-M a.prg b.prg", 2,
         {"fatal error F2308 : -m option: Specify only one file. \n"}, {}, {"a.vok"}},
        {"no_matching_files", {}, "'nomatch*.prg'", 2, {"fatal error F2308 : no matching files nomatch*.prg \n"}, {}, {}},
        {"file_not_found", {}, "missing", 2, {"fatal error F2308 : file not found: missing.prg \n"}, {}, {}},
        {"default_extension_and_case", {kGood}, "a", 0, {"\na.prg\n"}, {"a.vok"}, {}},
        {"wildcard", {kGood, {"b.prg", "? 2\n"}}, "'*.prg'", 0, {"a.prg\n", "b.prg\n"}, {"a.vok", "b.vok"}, {}},
        {"file_with_error_is_deleted", {{"bad.prg", "? 1\nx\n"}}, "bad.prg", 1,
         {"\n  bad.prg(2): error E1004  : unknown command ('=' expected) "}, {}, {"bad.vok"}},
        {"stale_module_of_failed_file_goes", {{"bad.prg", "x\n"}, {"bad.vok", "old"}}, "bad.prg", 1, {"E1004"}, {}, {"bad.vok"}},
        {"second_file_still_compiled", {{"bad.prg", "x\n"}, kGood}, "bad.prg a.prg", 1, {"E1004", "a.prg\n"}, {"a.vok"}, {"bad.vok"}},
        {"object_file_beside_source_is_kept", {kGood, {"a.o", "not ours"}}, "a.prg", 0, {}, {"a.vok", "a.o"}, {}},
        {"link_one_module", {kGood, {"b.prg", "? 2\n"}}, "-LINK out a.prg b.prg", 0, {}, {"out.vok"}, {"a.vok", "b.vok"}},
        {"link_with_a_failed_file_leaves_no_module", {kGood, {"bad.prg", "x\n"}}, "-LINK out a.prg bad.prg", 1, {"E1004"}, {}, {"out.vok"}},
        {"output_directory", {kGood}, "-Osub -LINK x/out a.prg", 0, {}, {"sub/out.vok"}, {"out.vok", "a.vok"}},
        {"output_cannot_be_created", {kGood}, "-O/nonexistent/dir a.prg", 2, {"fatal error F2308 : cannot create output file \n"}, {}, {}},
        {"output_cannot_be_written", {{"a.prg", many_prints(200)}}, "a.prg", 2,
         {"\nfatal error F2308 : cannot write to output file \n\n"}, {}, {}, "trap '' XFSZ; ulimit -f 2;"},
        {"ppo_file", {{"a.prg", "#define A 1\n? A && c\n"}}, "-ppo a.prg", 0, {}, {"a.ppo", "a.vok"}, {}},
        {"ppo_cannot_be_created", {{"a.prg", "? 1\n"}, {"a.ppo/x", ""}}, "-PPO a.prg", 2, {"fatal error F2308 : a.ppo: could not create \n"}, {}, {}},
        // A missing include file is reported on the #include's own line, in the file that
        // holds it, with or without a line end behind it.
        {"missing_include", {{"a.prg", "? 1\n#include \"nothere.ch\"\n? 2\n"}}, "a.prg", 3,
         {"\n  a.prg(2): fatal error F5001 : could not open file : nothere.ch\n\n"}, {}, {"a.vok"}},
        {"missing_include_on_last_line", {{"a.prg", "? 1\n\n#include \"nothere.ch\""}}, "a.prg", 3,
         {"\n  a.prg(3): fatal error F5001 : could not open file : nothere.ch\n\n"}, {}, {"a.vok"}},
        {"missing_include_in_include", {{"a.prg", "? 1\n#include \"b.ch\"\n"}, {"b.ch", "#define X 1\n\n#include \"none.ch\"\n"}},
         "a.prg", 3, {"\n  b.ch(3): fatal error F5001 : could not open file : none.ch\n\n"}, {}, {"a.vok"}},
        {"include_along_vokinclude", {{"a.prg", "#include \"defs.ch\"\n? ONE\n"}, {"inc/defs.ch", "#define ONE 1\n"}}, "a.prg", 0,
         {}, {"a.vok"}, {}, "VOKINCLUDE=inc"},
        {"preprocessor_redefinition", {{"a.prg", "#define X 1\n"}}, "-DX a.prg", 3, {"fatal error F5010 : constant redefined : X\n"}, {}, {}},
        {"debug_defines_ebug", {{"a.prg", "#ifdef EBUG\nx\n#endif\n"}}, "-DEBUG a.prg", 1, {"E1004"}, {}, {}},
        {"predefined_dos", {{"a.prg", "#ifndef __DOS\nx\n#endif\n#ifndef __CON32W\nx\n#endif\n? 1\n"}}, "a.prg", 0, {}, {"a.vok"}, {}},
        {"unterminated_string", {{"a.prg", "? \"abc\n"}}, "a.prg", 1, {"a.prg(1): error E3006  : unterminated string"}, {}, {"a.vok"}},
        // After a scanning error the rest of its statement is skipped, and every later
        // statement is compiled and reported on as after any other error.
        {"errors_after_stray_character", {{"a.prg", "? \"one\"\nx = `\n? \"two\"\nFOO BAR\nIF .T.\n"}}, "a.prg", 1,
         {"a.prg(2): error E3001  : syntax error : `\n  a.prg(4): error E1004  : unknown command ('=' expected) : BAR\n",
          "W4007 : IF: missing ENDIF"}, {}, {"a.vok"}},
        {"errors_after_unterminated_string", {{"a.prg", "x = \"abc\n? \"two\"\nFOO BAR\nIF .T.\n"}}, "a.prg", 1,
         {"a.prg(1): error E3006  : unterminated string \n  a.prg(3): error E1004  : unknown command ('=' expected) : BAR\n",
          "W4007 : IF: missing ENDIF"}, {}, {"a.vok"}},
        {"errors_after_stray_character_in_condition", {{"a.prg", "IF x = `\n? 1\nENDIF\nFOO\n"}}, "a.prg", 1,
         {"a.prg(1): error E3001  : syntax error : `\n  a.prg(4): error E1004  : unknown command ('=' expected) \n"}, {}, {"a.vok"}},
        {"over_long_line", {{"a.prg", "? \"" + std::string(40000, 'x') + "\"\n"}}, "a.prg", 1,
         {"a.prg(1): error E3001  : syntax error : \"" + std::string(248, 'x') + "\n"}, {}, {"a.vok"}},
        {"pause_after_errors", {{"a.prg", "x\n"}}, "-PAUSE a.prg", 1, {"E1004", "\n\npress any key to continue...\n"}, {}, {}},
        {"linnum_directive", {{"a.prg", "$_LINNUM 100\nx\n"}}, "a.prg", 1, {"a.prg(100): error E1004"}, {}, {}},
        {"srcname_directive", {{"a.prg", "$_SRCNAME \"other.prg\"\nx\n"}}, "a.prg", 1, {"other.prg(1): error E1004"}, {}, {}},
        {"warning_directive_above_2", {{"a.prg", "$WARNING 3\n? 1\n"}}, "a.prg", 1, {"error E9003  : invalid value : 3"}, {}, {}},
        {"variables_directive_range", {{"a.prg", "$VARIABLES 999\n? 1\n"}}, "a.prg", 1, {"error E9003  : invalid value : 999"}, {}, {}},
        {"directive_needs_argument", {{"a.prg", "$ECHO\n"}}, "a.prg", 1, {"error E2011  : incomplete command"}, {}, {}},
        {"echo_directive", {{"a.prg", "$ECHO \"hello there\"\n? 1\n"}}, "a.prg", 0, {"\nhello there"}, {"a.vok"}, {}},
        {"prototype_checks_arguments", {{"a.prg", "$PROTOTYPE NUM F(CHR, [NUM])\n? F()\n"}}, "a.prg", 3,
         {"a.prg(2): fatal error F6022 : arguments missing in function : F()\n\n"}, {}, {}},
        {"prototype_redefinition", {{"a.prg", "$PROTOTYPE NUM F(CHR)\n$PROTOTYPE NUM F(NUM)\n? F(\"x\")\n"}}, "a.prg", 0,
         {"a.prg(2): warning W2015 : prototype redefinition : F"}, {"a.vok"}, {}},
        {"prototype_bracket_not_closed", {{"a.prg", "$PROTOTYPE NUM F([NUM)\n"}}, "a.prg", 1, {"error E6004  : missing ']'"}, {}, {}},
        {"prototype_without_type", {{"a.prg", "$PROTOTYPE\n"}}, "a.prg", 1, {"a.prg(1): error E2011  : incomplete command"}, {}, {}},
        {"prototype_unknown_type", {{"a.prg", "$PROTOTYPE INT F()\n"}}, "a.prg", 1, {"error E1002  : syntax error : INT"}, {}, {}},
        {"library_name_as_procedure", {{"a.prg", "PROCEDURE SUBSTR\n"}}, "a.prg", 3,
         {"fatal error F9005 : internal library func name not allowed : SUBSTR\n\n"}, {}, {}},
        {"procedure_defined_twice", {{"a.prg", "PROCEDURE P\nPROCEDURE P\n"}}, "a.prg", 3,
         {"a.prg(2): fatal error F1007 : procedure/function redefined : P\n\n"}, {}, {}},
        {"header_without_name", {{"a.prg", "PROCEDURE\n"}}, "a.prg", 3, {"a.prg(1): fatal error F2011 : incomplete command \n\n"}, {}, {}},
        {"parameter_list_not_closed", {{"a.prg", "PROCEDURE P(a,\n"}}, "a.prg", 3, {"fatal error F2011 : incomplete command"}, {}, {}},
        {"parameter_not_a_name", {{"a.prg", "FUNCTION F(1)\n"}}, "a.prg", 3, {"fatal error F1002 : syntax error : 1"}, {}, {}},
        {"forty_one_parameters", {{"a.prg", "PROCEDURE P(" + param_names(41) + ")\n"}}, "a.prg", 3,
         {"fatal error F1003 : internal error (Overflow PRMCTRL) "}, {}, {}},
        {"forty_parameters", {{"a.prg", "PROCEDURE P(" + param_names(40) + ")\n? 1\n"}}, "a.prg", 0, {}, {"a.vok"}, {}},
        {"header_word_repeated", {{"a.prg", "PROCEDURE A SWAP SWAP\n? 1\n"}}, "a.prg", 1, {"a.prg(1): error E1002  : syntax error : SWAP"}, {}, {}},
        {"stray_block_end", {{"a.prg", "? 1\nENDIF\n? 2\nx\n"}}, "a.prg", 1, {"a.prg(2): error E1002  : syntax error : ENDIF", "a.prg(4): error E1004"}, {}, {}},
        {"extra_characters_warning", {{"a.prg", "x = 1 y\n"}}, "-w0 a.prg", 0, {"a.prg(1): warning W2012 : extra characters ignored : Y"}, {"a.vok"}, {}},
        {"warning_3_shown_at_level_2", {{"a.prg", "? ABS(1, 2)\n"}}, "a.prg", 0, {"warning W6020 : too many arguments"}, {"a.vok"}, {}},
        {"unknown_function_warned_at_level_3", {{"a.prg", "? myfunc(1)\n"}}, "-W3 a.prg", 0,
         {"warning W2016 : prototype not provided : MYFUNC", "warning W2017 : parameter data types not checked : MYFUNC"}, {"a.vok"}, {}},
        {"thousand_procedures", {{"a.prg", procedures(1000)}}, "a.prg", 4,
         {"\n\ninternal error: too many modules \n                           please contact support.\n\n"}, {}, {}},
        {"procedure_too_big", {{"a.prg", assignments(20000)}}, "a.prg", 3, {"fatal error F1005 : procedure or function too big \n\n"}, {}, {"a.vok"}},
        {"nine_hundred_ninety_nine_procedures", {{"a.prg", procedures(999)}}, "a.prg", 0, {}, {"a.vok"}, {}},
        {"tree_compile_pulls_in_called_file", {{"main.prg", "DO proc1\nDO proc2\n"}, {"proc1.prg", "? 1\n"}}, "-M main.prg", 0,
         {"proc1\n", "\n* unresolved procedures: \n\n  proc2\n"}, {"main.vok"}, {"proc1.vok"}},
        {"novk_names_a_vok_file", {{"a.prg", "$NOVK \"notes.txt\"\nx\n"}, {"notes.txt", "keep"}}, "a.prg", 1, {"E1004"},
         {"notes.txt"}, {"notes.vok"}},
    };
    return cases;
}

// Runs each row in three steps: create its files, run vok there, compare status, output and files.
// The checks are EXPECTs, so one wrong row does not keep the rows behind it from running.
TEST(VokCli, CommandLines) {
    for (const CliCase& c : cli_cases()) {
        // The rows share the same checks, so without the name a failure would not tell which row
        // it came from.
        SCOPED_TRACE(c.name);
        // A new directory for each row. A module left by an earlier row would otherwise spoil the
        // checks for files that must or must not exist.
        ScratchDir d;
        for (const SourceFile& f : c.files) {
            const std::string name = f.name;
            // A name with a slash needs its directory before the file can be written.
            // "inc/defs.ch" creates "inc"; "a.ppo/x" creates a directory called a.ppo, which then
            // stands in the way of the a.ppo file that -PPO wants to create.
            if (name.find('/') != std::string::npos)
                std::system(("mkdir -p '" + d.path(name.substr(0, name.rfind('/'))) + "'").c_str());
            d.write(name, f.text);
        }
        // Made for each row, though output_directory is the one that needs it: "-Osub -LINK x/out"
        // must drop the "x/" and write sub/out.vok, and the directory has to exist for that.
        std::system(("mkdir -p '" + d.path("sub") + "'").c_str());
        const RunResult r = run_vok(d.dir(), c.args, c.env);
        // The whole output is attached to a failure, because an unexpected status is usually
        // explained by the message that vok printed.
        EXPECT_EQ(r.status, c.status) << r.out;
        for (const std::string& frag : c.output) EXPECT_NE(r.out.find(frag), std::string::npos) << "missing: " << frag << "\nin:\n" << r.out;
        for (const std::string& f : c.present) EXPECT_TRUE(d.exists(f)) << f << " should exist\n" << r.out;
        // Catches modules left behind after an error as well as output written to the wrong place,
        // such as out.vok beside the source in the output_directory case.
        for (const std::string& f : c.absent) EXPECT_FALSE(d.exists(f)) << f << " should not exist\n" << r.out;
    }
}

// The calls form a tree: main calls proc1 and proc3, and proc1 calls proc2. Only main.prg is named
// on the command line, so the other three must be found through the calls.
TEST(VokCli, TreeCompilePutsCalledFilesIntoTheModule) {
    ScratchDir d;
    d.write("main.prg", "DO proc1\nx := proc3(1)\n");
    d.write("proc1.prg", "DO proc2\n");
    d.write("proc2.prg", "? 2\n");
    d.write("proc3.prg", "FUNCTION proc3(a)\nRETURN a\n");
    const RunResult r = run_vok(d.dir(), "-M main.prg");
    // An ASSERT, since after a failed compile there may be no module to read and the checks below
    // would just add noise.
    ASSERT_EQ(r.status, 0) << r.out;
    // The list of unresolved procedures is printed when a called file is missing, as a row of the
    // table shows with proc2. Here each called file exists, so the word must not appear.
    EXPECT_EQ(r.out.find("unresolved"), std::string::npos) << r.out;
    const Module m = read_module(d.path("main.vok"));
    // The image is looked at only after the reader has reported success with 0.
    ASSERT_EQ(m.result, 0);
    // proc3.prg has no statements before its FUNCTION: no implicit main procedure.
    EXPECT_EQ(m.img.proc_names, (std::vector<std::string>{"MAIN", "PROC1", "PROC3", "PROC2"}));
    // A file pulled in by a call goes into the caller's module and gets none of its own.
    EXPECT_FALSE(d.exists("proc1.vok"));
}

// F has a prototype with an optional second parameter and is called once without and once with it.
// G is not called; its line is there to be parsed, with "@", "?", nested brackets and a closing
// "...". H has no prototype and serves as the control.
TEST(VokCli, PrototypedFunctionsGetNoWarnings) {
    ScratchDir d;
    d.write("a.prg", "$PROTOTYPE CHR G(@VAR, ?, [NUM [, CHR]], ...)\n$PROTOTYPE NUM F(CHR, [NUM])\n? F(\"x\"), F(\"x\", 2)\n? H(1)\n");
    const RunResult r = run_vok(d.dir(), "-W3 a.prg");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.find("W2016 : prototype not provided : F"), std::string::npos) << r.out;
    // Shows that the warning is switched on and still worded this way. Without it the check above
    // would also pass if -W3 had stopped printing such warnings or the text had changed.
    EXPECT_NE(r.out.find("a.prg(4): warning W2016 : prototype not provided : H"), std::string::npos) << r.out;
}

// The two arguments differ in case alone and must be taken as one file.
TEST(VokCli, SameFileNamedTwiceCompilesOnce) {
    ScratchDir d;
    d.write("a.prg", "? 1\n");
    const RunResult r = run_vok(d.dir(), "A.PRG a.prg");
    EXPECT_EQ(r.status, 0);
    // The first and the last position of the name being equal means that it is not printed a
    // second time.
    EXPECT_EQ(r.out.find("a.prg\n"), r.out.rfind("a.prg\n")) << r.out;
}

// The procedures must follow the command line file by file: the implicit main of a.prg, named A
// after the file, then its own PA, then the main of b.prg.
TEST(VokCli, LinkPutsFilesInOrderIntoOneModule) {
    ScratchDir d;
    d.write("a.prg", "? 1\nPROCEDURE PA\n? 2\n");
    d.write("b.prg", "? len(\"x\")\n");
    const RunResult r = run_vok(d.dir(), "-LINK out a.prg b.prg");
    ASSERT_EQ(r.status, 0) << r.out;
    const Module m = read_module(d.path("out.vok"));
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.img.proc_names, (std::vector<std::string>{"A", "PA", "B"}));
    // The mode without the -VSP option; VspSetsTheModeByte expects 2 with it.
    EXPECT_EQ(m.img.header.mode, 1);
    EXPECT_EQ(m.img.header.kind, 'r');
}

// Both files go through one run on purpose. Names gathered for a.prg that were not cleared before
// b.prg would show up in b.vok, which two separate runs could not reveal.
TEST(VokCli, EachModuleHasOnlyItsOwnExternalNames) {
    ScratchDir d;
    d.write("a.prg", "? len(\"x\")\n");
    d.write("b.prg", "? abs(1)\n");
    ASSERT_EQ(run_vok(d.dir(), "a.prg b.prg").status, 0);
    const Module a = read_module(d.path("a.vok"));
    const Module b = read_module(d.path("b.vok"));
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    // Looks for a whole name, not a part of one, so that "A" is not found inside "ABS".
    auto has = [](const Module& m, const std::string& n) {
        for (const std::string& e : m.img.ext_names)
            if (e == n) return true;
        return false;
    };
    EXPECT_TRUE(has(a, "A"));
    // The lists are checked in both directions, so neither an early nor a late mixing of the names
    // passes.
    EXPECT_FALSE(has(a, "B"));
    EXPECT_TRUE(has(b, "B"));
    EXPECT_FALSE(has(b, "A"));
}

// Reads the module as raw bytes instead of through read_module, which pins the position of the
// mode byte in the file itself.
TEST(VokCli, VspSetsTheModeByte) {
    ScratchDir d;
    d.write("a.prg", "? 1\n");
    ASSERT_EQ(run_vok(d.dir(), "-VSP a.prg").status, 0);
    const std::string f = d.read("a.vok");
    // Guards the index 111 below: a shorter file stops the test here instead of being read past
    // its end.
    ASSERT_GT(f.size(), 112u);
    EXPECT_EQ(f[111], 2);
    EXPECT_EQ(f[0], 'r');
}

// A source whose name is also one of the outputs (the ".ppo" text, the module, or the
// module to delete after an error) stays as it was: the run stops before writing.
TEST(VokCli, OutputsNeverReplaceASource) {
    // Has no status field because each row must end with 2.
    struct Case {
        const char* name;
        const char* file;
        const char* text;
        const char* args;
        const char* message;
    };
    // The sources holding "x" fail to compile, and a failed compile normally deletes the module;
    // here that would delete the source. In link_module_is_a_later_source the module b.vok is the
    // second file on the line, so comparing the output with the file being compiled at the moment
    // would not be enough.
    const Case cases[] = {
        {"ppo_is_the_source", "x.ppo", "? 1\n", "-PPO x.ppo", "x.ppo: could not create"},
        {"module_is_the_source", "z.vok", "? 1\n", "z.vok", "cannot create output file"},
        {"failed_module_is_the_source", "z.vok", "x\n", "z.vok", "cannot create output file"},
        {"link_module_is_a_later_source", "b.vok", "? 2\n", "-LINK b a.prg b.vok", "cannot create output file"},
        {"link_module_is_a_failed_source", "b.vok", "x\n", "-LINK b b.vok", "cannot create output file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        // Needed by the row that links a.prg with b.vok; the others do not name it.
        d.write("a.prg", "? 1\n");
        d.write(c.file, c.text);
        const RunResult r = run_vok(d.dir(), c.args);
        // For the rows with a bad source this also shows which check comes first: 2 is the output
        // error, where a normal compile error would give 1.
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        // Compares the full text, since a source that was emptied or overwritten would still
        // exist.
        EXPECT_EQ(d.read(c.file), c.text);
    }
}

}  // namespace
}  // namespace vok::test
