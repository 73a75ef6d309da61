// Control structures through `vok`: the code of each construct as a listing in which every
// jump names the instruction it reaches ("JGT ->9" jumps to the tenth line of the
// listing), and the construct messages of unclosed and mismatched constructs with their
// line numbers.
#include <random>

#include "compiler_test_util.h"

namespace vok::test {
namespace {

// The listing of compiler_test_util.h with the jump targets added.
std::string listing_with_targets(const Module& m, const std::string& proc) {
    std::size_t index = m.img.proc_names.size();
    for (std::size_t i = 0; i < m.img.proc_names.size(); ++i)
        if (m.img.proc_names[i] == proc) index = i;
    if (index == m.img.proc_names.size()) return "<no procedure " + proc + ">";
    const std::uint8_t* u = m.file.data() + m.img.procs[index].unit_offset;
    const std::uint8_t* code = unit_code(u);
    const std::uint32_t len = unit_code_length(u);
    std::vector<std::uint32_t> starts;
    for (std::uint32_t pc = 0; pc < len;) {
        starts.push_back(pc);
        const OpcodeInfo& info = kOpcodeTable[code[pc]];
        if (info.size == 0) break;
        pc += info.size + (code[pc] == OP_PUSHDATA ? rd32(code + pc + 1) : 0);
    }
    std::istringstream plain(disassemble(m.file, m.img, index));
    std::ostringstream out;
    std::string line;
    for (std::size_t i = 0; std::getline(plain, line); ++i) {
        out << line;
        if (i < starts.size() && code[starts[i]] >= OP_JMP && code[starts[i]] <= OP_JLE) {
            const std::uint32_t target = starts[i] + 5 + rd32(code + starts[i] + 1);
            std::size_t k = 0;
            while (k < starts.size() && starts[k] != target) ++k;
            out << " ->" << k;
        }
        out << "\n";
    }
    return out.str();
}

struct ListingCase {
    const char* name;
    const char* source;   // compiled as t.prg with -NOLINE unless lines are asked for
    bool lines;
    std::string listing;  // of procedure T
};

const ListingCase kListings[] = {
    {"for_counts_up_to_the_end_value", "FOR i = 1 TO n\n  ? i\nNEXT\n", false,
     // 0-2 the start stored, its value kept for the test; 3 to the test; 4-5 the top:
     // the increment; 6-8 the test, out when greater; NEXT jumps back to the top
     "LDV @I\nLDI 1\nASSGNL\nJMP ->6\nLDV @I\nPRINCL\nLDV @N\nCMP\nJGT ->16\n"
     "LDV @I\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nJMP ->4\nRET\n"},
    {"for_step_tests_its_sign_at_every_pass", "FOR i = a TO b STEP s\nNEXT\n", false,
     // the top adds the step; the test looks at its sign: the negative test leaves when
     // less, the positive one (at 14) when greater; both reach the body at 17
     "LDV @I\nLDV @A\nASSGNL\nJMP ->7\n"
     "LDV @I\nLDV @S\nCPADD\n"
     "LDV @S\nCMPZR\nJGE ->14\n"
     "LDV @B\nCMP\nJLT ->18\nJMP ->17\n"
     "LDV @B\nCMP\nJGT ->18\n"
     "JMP ->4\nRET\n"},
    {"for_with_memvar_prefix_and_element", "FOR M->i = 1 TO 2\nNEXT\nFOR a[2] = 1 TO 2\nNEXT\n", false,
     "LDV @I\nLDI 1\nASSGNL\nJMP ->6\nLDV @I\nPRINCL\nLDI 2\nCMP\nJGT ->10\nJMP ->4\n"
     "LDV k15\nLDI 1\nASSGNL\nJMP ->16\nLDV k15\nPRINCL\nLDI 2\nCMP\nJGT ->20\nJMP ->14\nRET\n"},
    {"if_elseif_else", "IF a\n  x := 1\nELSEIF b\n  x := 2\nELSE\n  x := 3\nENDIF\n", false,
     "LDV @A\nCMPT\nJNE ->7\nLDV @X\nLDI 1\nASSGNR\nJMP ->17\n"
     "LDV @B\nCMPT\nJNE ->14\nLDV @X\nLDI 2\nASSGNR\nJMP ->17\n"
     "LDV @X\nLDI 3\nASSGNR\nRET\n"},
    {"if_on_a_comparison_jumps_on_it", "IF a > 1\n  x := 1\nEND\n", false,
     "LDV @A\nLDI 1\nCMP\nJLE ->7\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
    {"do_case_with_statements_before_the_first_case_and_otherwise",
     "DO CASE\n  x := 0\nCASE a\n  x := 1\nCASE b\n  x := 2\nOTHERWISE\n  x := 3\nENDCASE\n", false,
     "LDV @X\nLDI 0\nASSGNR\n"
     "LDV @A\nCMPT\nJNE ->10\nLDV @X\nLDI 1\nASSGNR\nJMP ->20\n"
     "LDV @B\nCMPT\nJNE ->17\nLDV @X\nLDI 2\nASSGNR\nJMP ->20\n"
     "LDV @X\nLDI 3\nASSGNR\nRET\n"},
    {"do_while_with_exit_inside_if_and_loop", "DO WHILE a\n  IF b\n    EXIT\n  ENDIF\n  LOOP\nENDDO\n", false,
     "LDV @A\nCMPT\nJNE ->9\nLDV @B\nCMPT\nJNE ->7\nJMP ->9\nJMP ->0\nJMP ->0\nRET\n"},
    {"do_until_loop_goes_to_the_top_without_the_test", "DO\n  LOOP\nWHILE a\n", false,
     "JMP ->0\nLDV @A\nCMPT\nJEQ ->0\nRET\n"},
    {"do_loop_ends_by_exit", "DO LOOP\n  EXIT\nENDLOOP\n", false, "JMP ->2\nJMP ->0\nRET\n"},
    {"exit_leaves_only_the_inner_loop", "DO WHILE a\n  DO WHILE b\n    EXIT\n  ENDDO\nENDDO\n", false,
     "LDV @A\nCMPT\nJNE ->9\nLDV @B\nCMPT\nJNE ->8\nJMP ->8\nJMP ->3\nJMP ->0\nRET\n"},
    {"line_opcodes_of_opening_and_closing_statements", "DO WHILE a\n  x := 1\nENDDO\nIF b\nENDIF\n", true,
     "LINE8 1\nLDV @A\nCMPT\nJNE ->10\nLINE8 2\nLDV @X\nLDI 1\nASSGNR\nLINE8 3\nJMP ->0\n"
     "LINE8 4\nLDV @B\nCMPT\nJNE ->14\nLINE8 5\nRET\n"},
    {"for_lines_at_header_exit_and_next", "FOR i = 1 TO 2\n  EXIT\nNEXT\n", true,
     "LINE8 1\nLDV @I\nLDI 1\nASSGNL\nJMP ->7\nLDV @I\nPRINCL\nLDI 2\nCMP\nJGT ->14\n"
     "LINE8 2\nJMP ->14\nLINE8 3\nJMP ->5\nRET\n"},
};

TEST(Control, Listings) {
    for (const ListingCase& c : kListings) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        d.write("t.prg", c.source);
        const RunResult r = run_vok(d.dir(), std::string(c.lines ? "" : "-NOLINE ") + "t.prg");
        ASSERT_EQ(r.status, 0) << r.out;
        const Module m = read_module(d.path("t.vok"));
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(listing_with_targets(m, "T"), c.listing);
    }
}

struct DiagnosticCase {
    const char* name;
    std::string source;
    int status;
    std::vector<std::string> want;     // fragments of the compiler's output, in order
    std::vector<std::string> absent;   // fragments that must not appear
};

std::string nested_ifs(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "IF a\nELSE\n";
    return s;
}

std::string repeated(const std::string& line, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += line;
    return s;
}

// Nested FOR statements whose end values are long sums: their pieces, kept while the
// loops are open, fill the area they are kept in.
std::string nested_long_fors(int n) {
    std::string sum = "n";
    for (int i = 0; i < 150; ++i) sum += "+n";
    return repeated("FOR i = 1 TO " + sum + "\n", n);
}

const std::vector<DiagnosticCase>& diagnostic_cases() {
    static const std::vector<DiagnosticCase> cases = {
        {"unclosed_if_at_the_end", "x := 1\nIF a\n  x := 2\n", 1,
         {"t.prg(4): error E4001  : EOF not expected", "t.prg(4): warning W4007 : IF: missing ENDIF"}, {}},
        {"unclosed_constructs_each_report", "DO WHILE a\nDO CASE\nCASE b\nFOR i = 1 TO 2\nDO\nDO LOOP\n", 1,
         {"W4004 : DO LOOP not closed", "W4003 : DO: missing WHILE (DO ... WHILE)", "W4006 : FOR: missing CASE",
          "W4005 : DO CASE: missing ENDCASE", "W4002 : DO WHILE: missing ENDDO"},
         {}},
        {"unclosed_loop_at_a_procedure", "DO WHILE a\n  x := 1\nPROCEDURE P\nRETURN\n", 1,
         {"t.prg(3): error E4002  : DO WHILE: missing ENDDO"}, {"E4001"}},
        {"compiling_goes_on_in_the_next_procedure", "DO WHILE a\nPROCEDURE P\nx\nIF b\n", 1,
         {"t.prg(2): error E4002", "t.prg(3): error E1004", "t.prg(5): error E4001", "t.prg(5): warning W4007"}, {}},
        {"else_after_else", "IF a\nELSE\nELSE\nELSEIF b\nENDIF\n", 1,
         {"t.prg(3): error E4008  : IF: invalid ELSE/ELSEIF", "t.prg(4): error E4008  : IF: invalid ELSE/ELSEIF"},
         {"E4007"}},
        {"case_after_otherwise", "DO CASE\nOTHERWISE\nCASE a\nOTHERWISE\nENDCASE\n", 1,
         {"t.prg(3): error E4009  : DO CASE: invalid CASE "}, {"E4005"}},
        {"end_closes_no_for", "FOR i = 1 TO 2\nEND\nNEXT\n", 1, {"t.prg(2): error E1002  : syntax error : END"}, {"E4006"}},
        {"mismatched_closing_word_is_a_syntax_error_and_the_construct_goes_on", "IF a\nENDDO\nENDIF\n", 1,
         {"t.prg(2): error E1002  : syntax error : ENDDO"}, {"E4007", "W4007"}},
        {"exit_and_loop_outside_a_loop", "EXIT\nIF a\n  LOOP\nENDIF\n", 1,
         {"t.prg(1): error E1002  : syntax error : EXIT", "t.prg(3): error E1002  : syntax error : LOOP"}, {}},
        {"conditions_must_be_given", "IF\nENDIF\nDO WHILE\nENDDO\nDO CASE\nCASE\nENDCASE\nDO\nWHILE\n", 1,
         {"t.prg(1): error E2011", "t.prg(3): error E2011", "t.prg(6): error E2011", "t.prg(9): error E2011"}, {}},
        {"extra_text_is_ignored_with_a_warning", "IF a b\nELSE c\nENDIF d\nDO CASE x\nENDCASE\n", 0,
         {"t.prg(1): warning W2012 : extra characters ignored : B", "t.prg(2): warning W2012 : extra characters ignored : C",
          "t.prg(4): warning W2012 : extra characters ignored : X"},
         {"ignored : D"}},
        {"for_header_errors", "FOR\nNEXT\nFOR i 1 TO 2\nNEXT\nFOR i = 1 2\nNEXT\nFOR i = 1 TO 2 3\nNEXT\nFOR = 1 TO 2\nNEXT\n", 1,
         {"t.prg(1): error E2011", "t.prg(3): error E1002  : syntax error : 1", "t.prg(5): error E1002  : syntax error : 2",
          "t.prg(7): error E1002  : syntax error : 3", "t.prg(9): error E2004"},
         {"E4006"}},
        {"for_step_extra_text", "FOR i = 1 TO 2 STEP 1 x\nNEXT\n", 0, {"t.prg(1): warning W2012 : extra characters ignored : X"}, {}},
        {"two_hundred_open_branches_fit", nested_ifs(200) + std::string(200, '\n') + "", 1, {"W4007"}, {"F1006"}},
        {"the_201st_open_branch_is_fatal", nested_ifs(201), 3,
         {"t.prg(402): fatal error F1006 : internal error (Overflow RELPOI)"}, {}},
        // Constructs that push no jump still nest only so deep: the compiler's own stack
        // would run out before a source of a million DO CASE lines ended.
        {"nine_hundred_ninety_nine_open_constructs_fit", repeated("DO CASE\n", 999) + repeated("ENDCASE\n", 999), 0, {}, {"F1006"}},
        {"open_for_pieces_fill_their_area", nested_long_fors(60), 3, {"t.prg(21): fatal error F6200"}, {}},
        {"the_thousandth_open_construct_is_fatal", repeated("DO CASE\n", 1000), 3,
         {"t.prg(1000): fatal error F1006 : internal error (Overflow RELPOI)"}, {}},
    };
    return cases;
}

TEST(Control, Diagnostics) {
    for (const DiagnosticCase& c : diagnostic_cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        d.write("t.prg", c.source);
        const RunResult r = run_vok(d.dir(), "t.prg");
        EXPECT_EQ(r.status, c.status) << r.out;
        std::size_t at = 0;
        for (const std::string& w : c.want) {
            const std::size_t p = r.out.find(w, at);
            EXPECT_NE(p, std::string::npos) << "missing, in order: " << w << "\n" << r.out;
            if (p != std::string::npos) at = p + w.size();
        }
        for (const std::string& a : c.absent) EXPECT_EQ(r.out.find(a), std::string::npos) << a << "\n" << r.out;
        if (c.status == 1) { EXPECT_FALSE(d.exists("t.vok")); }
    }
}

// Sources of control words, names, operators and values in random order: each compile
// ends with the compiler's own messages and exit code (0, 1 or 3), never a crash or a hang.
TEST(Control, TokenSoupEndsWithMessages) {
    static const char* const kWords[] = {
        "IF", "ELSE", "ELSEIF", "ENDIF", "END", "DO", "WHILE", "ENDDO", "CASE", "OTHERWISE", "ENDCASE",
        "LOOP", "ENDLOOP", "EXIT", "FOR", "NEXT", "TO", "STEP", "=", ":=", "x", "a[1]", "M->", "1", "-1",
        "0.5", "(", ")", ".T.", "&m", "PROCEDURE P", "FUNCTION F", "?", "++", ",", "\"s\"", "LOCAL",
    };
    std::mt19937 rng(20261215);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    ScratchDir d;
    for (int round = 0; round < 150; ++round) {
        std::string src;
        for (int line = pick(40) + 1; line > 0; --line) {
            for (int w = pick(6) + 1; w > 0; --w) src += std::string(kWords[pick(std::size(kWords))]) + " ";
            src += "\n";
        }
        d.write("t.prg", src);
        // A hang would end through timeout with status 124.
        const RunResult r = run_vok(d.dir(), "t.prg", "timeout 60");
        EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << "status " << r.status << " for:\n" << src;
    }
}

}  // namespace
}  // namespace vok::test
