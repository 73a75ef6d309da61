// The statement compiler end to end: a source through `vok`, the module read back, and
// a procedure's code compared as a listing (one instruction a line; call targets by their
// external names, operands as "text", @name or #number).
#include "compiler_test_util.h"

namespace vok::test {
namespace {

struct ListingCase {
    const char* name;
    std::string source;  // compiled as t.prg
    const char* args;    // further vok arguments
    const char* proc;    // the procedure listed
    std::string listing;
};

std::string lines_then(int blank, const std::string& stmt) { return std::string(blank, '\n') + stmt; }

const std::vector<ListingCase>& listing_cases() {
    static const std::vector<ListingCase> cases = {
        {"main_procedure_named_after_file", "? \"x\"\n", "", "T",
         "LINE8 1\nPUSHD \"x\"\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nRET\n"},
        {"print_values_in_source_order", "? a, b\n", "", "T",
         "LINE8 1\nLDV @B\nTOSTK\nLDV @A\nTOSTK\nPUSH0 2\nCALL CMDO_PRIN\nDROP 12\nPOPSTK 2\nRET\n"},
        {"print_nothing", "?\n??\n", "", "T",
         "LINE8 1\nPUSH0 0\nCALL CMDO_PRIN\nDROP 4\nLINE8 2\nPUSH0 0\nCALL CMDO_PPRI\nDROP 4\nRET\n"},
        {"print_without_newline", "?? 'a'\n", "", "T", "LINE8 1\nPUSHD \"a\"\nPUSH0 1\nCALL CMDO_PPRI\nDROP 8\nRET\n"},
        {"assignments", "x := 1\nx = 2\nx += 3\nx++\n--x\nM->y = 4\nMEMVAR->z := 5\n", "", "T",
         "LINE8 1\nLDV @X\nLDI 1\nASSGNR\n"
         "LINE8 2\nLDV @X\nLDI 2\nASSGNR\n"
         "LINE8 3\nLDV @X\nLDI 3\nCPADD\nCALL POP_KXRPN\nDROP 0\n"
         "LINE8 4\nLDV @X\nPSINCR\n"
         "LINE8 5\nLDV @X\nPRDECR\n"
         "LINE8 6\nLDV @Y\nLDI 4\nASSGNR\n"
         "LINE8 7\nLDV @Z\nLDI 5\nASSGNR\nRET\n"},
        {"keyword_spelled_names", "do=1\nfor=2\nuse = 3\n", "", "T",
         "LINE8 1\nLDV @DO\nLDI 1\nASSGNR\nLINE8 2\nLDV @FOR\nLDI 2\nASSGNR\nLINE8 3\nLDV @USE\nLDI 3\nASSGNR\nRET\n"},
        {"line_32_bit", lines_then(299, "x := 1\n"), "", "T", "LINE32 300\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
        {"line_255_still_8_bit", lines_then(254, "x := 1\n"), "", "T", "LINE8 255\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
        {"no_line_information", "x := 1\n? x\n", "-NOLINE", "T", "LDV @X\nLDI 1\nASSGNR\nLDV @X\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        {"noline_abbreviated_lower_case", "x := 1\n", "-noli", "T", "LDV @X\nLDI 1\nASSGNR\nRET\n"},
        {"ext_is_extended", "? CDOW(d)\n", "-Ext", "T",
         "LINE8 1\nLDV @D\nTOSTK\nCALL CDOW\nDROP 4\nPOPSTK 1\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        {"clipper_directive_turns_compatibility_on", "$CLIPPER\n? CDOW(d)\n", "-EXTENDED", "T",
         "LINE8 2\nLDV @D\nTOSTK\nCALL CDOW_\nDROP 4\nPOPSTK 1\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        {"lineinfo_directives", "$NOLINEINFO\nx := 1\n$LINEINFO\nx := 2\n", "", "T",
         "LDV @X\nLDI 1\nASSGNR\nLINE8 4\nLDV @X\nLDI 2\nASSGNR\nRET\n"},
        {"linnum_directive", "$_LINNUM 100\nx := 1\n", "", "T", "LINE8 100\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
        {"source_name_change", "x := 1\n$_SRCNAME \"other.prg\"\nx := 2\n", "", "T",
         "LINE8 1\nLDV @X\nLDI 1\nASSGNR\nLINEN8 2 \"other.prg\"\nLDV @X\nLDI 2\nASSGNR\nRET\n"},
        {"procedure_with_parameters", "PROCEDURE P(a, b)\nRETURN\n", "", "P",
         "LINE8 1\nPUSHD @B\nPUSHD @A\nPUSH0 2\nCALL CMD_PARAM\nDROP 12\nLINE8 2\nRET\nRET\n"},
        {"function_returns_value", "FUNCTION F(n)\nRETURN n\n", "", "F",
         "LINE8 1\nPUSHD @N\nPUSH0 1\nCALL CMD_PARAM\nDROP 8\nLINE8 2\nLDV @N\nTOSTK\nPUSHV KLR_RETURN\nCALLST KXPSDVECALL\nDROP 4\nPOPSTK 1\nRET\nRET\n"},
        {"return_call_form", "FUNCTION F\nRETURN(5)\n", "", "F", "LINE8 1\nLINE8 2\nPUSHD #5\nPUSH0 1\nCALL _RETU\nDROP 8\nRET\nRET\n"},
        {"do_with_arguments", "DO sub WITH a, b[1], @c\n", "", "T",
         "LINE8 1\nLDV @C\nTOSTKX\nLDV k15\nTOSTK\nLDV @A\nTOSTKX\nPUSHD \"sub\"\nPUSH0 4\nPUSHV CMD_DOX\nCALLST KXPSDVECALL\nDROP 20\nPOPSTK 3\nRET\n"},
        {"do_name_in_variable", "DO (cName)\n", "", "T",
         "LINE8 1\nLDV @CNAME\nTOSTK\nPUSH0 1\nPUSHV CMD_DOX\nCALLST KXPSDVECALL\nDROP 8\nPOPSTK 1\nRET\n"},
        {"do_name_extended_is_an_expression", "DO sub\n", "-EXTENDED", "T",
         "LINE8 1\nLDV @SUB\nTOSTK\nPUSH0 1\nPUSHV CMD_DOX\nCALLST KXPSDVECALL\nDROP 8\nPOPSTK 1\nRET\n"},
        {"compatibility_variant", "? CDOW(d)\n", "", "T",
         "LINE8 1\nLDV @D\nTOSTK\nCALL CDOW_\nDROP 4\nPOPSTK 1\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        {"extended_calls_the_plain_routine", "? CDOW(d)\n", "-EXTENDED", "T",
         "LINE8 1\nLDV @D\nTOSTK\nCALL CDOW\nDROP 4\nPOPSTK 1\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        {"eval_goes_through_the_pcode_gate", "EVAL(b)\n", "", "T",
         "LINE8 1\nLDV @B\nTOSTK\nPUSH0 1\nPUSHV EVAL\nCALLST KXPSDVECALL\nDROP 8\nPOPSTK 1\nCALL POP_KXRPN\nDROP 0\nRET\n"},
        {"statement_call_discards_result", "ABS(1)\n", "", "T", "LINE8 1\nPUSH1 1\nPUSH0 257\nCALL _ABS\nDROP 8\nCALL POP_KXRPN\nDROP 0\nRET\n"},
        {"extra_characters_are_ignored", "x = 1 y\n", "", "T", "LINE8 1\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
        {"comments", "* c\n&& c\n// c\nNOTE c\nx := 1 // c\n", "", "T", "LINE8 5\nLDV @X\nLDI 1\nASSGNR\nRET\n"},
        // A LOCAL or STATIC declared again hands the runtime its own name once more, which
        // the runtime decorates; later references use the first declaration's name.
        {"local_declared_twice", "LOCAL x\nLOCAL x := 1\nx := 2\n", "", "T",
         "LINE8 1\nPUSH0 4294967295\nLDV @X\nTOSTKA\nPUSH0 514\nCALL CMD_LOCAL\nDROP 12\n"
         "LINE8 2\nPUSHDATA\nLDV @X\nTOSTKA\nPUSH0 2\nCALL CMD_LOCAL\nDROP 12\n"
         "LINE8 3\nLDV @@T:X\nLDI 2\nASSGNR\nRET\n"},
        {"static_declared_twice_in_one_statement", "STATIC s, s\n? s\n", "", "T",
         "LINE8 1\nPUSH0 4294967295\nLDV @S\nTOSTKA\nPUSH0 514\nCALL CMD_STATIC\nDROP 12\n"
         "PUSH0 4294967295\nLDV @S\nTOSTKA\nPUSH0 514\nCALL CMD_STATIC\nDROP 12\n"
         "LINE8 2\nLDV @#T:S\nTOSTK\nPUSH0 1\nCALL CMDO_PRIN\nDROP 8\nPOPSTK 1\nRET\n"},
        // A routine of the command tables called as a function is told its argument count,
        // as a function the dictionary does not hold is.
        {"command_routine_called_as_function", "CMD_SKIP(1)\n", "", "T",
         "LINE8 1\nPUSHD #1\nPUSH0 1\nPUSHV CMD_SKIP\nCALLST KXPSDVECALL\nDROP 8\nCALL POP_KXRPN\nDROP 0\nRET\n"},
    };
    return cases;
}

TEST(Compile, Listings) {
    for (const ListingCase& c : listing_cases()) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        d.write("t.prg", c.source);
        const RunResult r = run_vok(d.dir(), std::string(c.args) + " t.prg");
        ASSERT_EQ(r.status, 0) << r.out;
        const Module m = read_module(d.path("t.vok"));
        ASSERT_EQ(m.result, 0);
        EXPECT_EQ(m.code(c.proc), c.listing);
    }
}

TEST(Compile, FileSettingsLastUntilTheEndOfTheirFile) {
    // $CLIPPER and $NOLINEINFO in the first file: compatibility goes back to the command
    // line's setting for the next file, line information stays off.
    ScratchDir d;
    d.write("a.prg", "$CLIPPER\n$NOLINEINFO\n? CDOW(x)\n");
    d.write("b.prg", "? CDOW(x)\n");
    const RunResult r = run_vok(d.dir(), "-EXTENDED a.prg b.prg");
    ASSERT_EQ(r.status, 0) << r.out;
    const Module a = read_module(d.path("a.vok"));
    const Module b = read_module(d.path("b.vok"));
    ASSERT_EQ(a.result, 0);
    ASSERT_EQ(b.result, 0);
    EXPECT_NE(a.code("A").find("CALL CDOW_\n"), std::string::npos) << a.code("A");
    EXPECT_NE(b.code("B").find("CALL CDOW\n"), std::string::npos) << b.code("B");
    EXPECT_EQ(b.code("B").find("LINE"), std::string::npos) << b.code("B");
}

TEST(Compile, IncludedLinesNameTheirFile) {
    ScratchDir d;
    d.write("inc.ch", "x := 2\n");
    d.write("t.prg", "x := 1\n#include \"inc.ch\"\nx := 3\n");
    const RunResult r = run_vok(d.dir(), "t.prg");
    ASSERT_EQ(r.status, 0) << r.out;
    const Module m = read_module(d.path("t.vok"));
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.code("T"),
              "LINE8 1\nLDV @X\nLDI 1\nASSGNR\nLINEN8 1 \"inc.ch\"\nLDV @X\nLDI 2\nASSGNR\nLINE8 3\nLDV @X\nLDI 3\nASSGNR\nRET\n");
}

TEST(Compile, ProceduresInSourceOrderAfterTheMainProcedure) {
    ScratchDir d;
    d.write("Prog.PRG", "? 1\nPROCEDURE B\nFUNCTION A\nRETURN 1\n");
    const RunResult r = run_vok(d.dir(), "Prog.PRG");
    ASSERT_EQ(r.status, 0) << r.out;
    const Module m = read_module(d.path("prog.vok"));
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(m.img.proc_names, (std::vector<std::string>{"PROG", "B", "A"}));
    EXPECT_EQ(m.img.header.kind, 'r');
    for (std::size_t i = 0; i < m.img.procs.size(); ++i) {
        const std::uint8_t* u = m.file.data() + m.img.procs[i].unit_offset;
        EXPECT_EQ(u[0], 0x83);
        EXPECT_EQ(rd32(u + 13), 0u);
        EXPECT_STREQ(unit_name(u), m.img.proc_names[i].c_str());
        EXPECT_STREQ(unit_source_name(u), "prog.prg");
    }
}

TEST(Compile, ErrorsOfEveryStatementAreReported) {
    ScratchDir d;
    d.write("t.prg", "x\n? (1\ny := \nPROCEDURE P\nz\n");
    const RunResult r = run_vok(d.dir(), "t.prg");
    EXPECT_EQ(r.status, 1);
    for (const char* frag : {"t.prg(1): error E1004", "t.prg(2): error E6001", "t.prg(3): error E2011", "t.prg(5): error E1004"})
        EXPECT_NE(r.out.find(frag), std::string::npos) << frag << "\n" << r.out;
}

// ---- capacities of a procedure and messages of single statements ----

// PROCEDURE P with `count` parameters named by `name_of`.
std::string params_header(int count, const std::string& (*name_of)(int)) {
    std::string h = "PROCEDURE P(";
    for (int i = 0; i < count; ++i) h += (i ? ", " : "") + name_of(i);
    return h + ")\nRETURN\n";
}
// Parameter names of 20 characters (21 bytes with their ends), unique by their first four.
const std::string& twenty(int i) {
    static std::string n;
    n = "P" + std::to_string(1000 + i) + std::string(15, 'X');
    return n;
}
const std::string& short_name(int i) {
    static std::string n;
    n = "A" + std::to_string(i);
    return n;
}
// 35 names of 20 characters and one of `last` characters.
std::string params_ending_with(std::size_t last) {
    std::string h = params_header(35, twenty);
    h.insert(h.find(')'), ", Q" + std::string(last - 1, 'Y'));
    return h;
}

// One procedure whose statements name `count` different sources for line information.
std::string sources_named(int count) {
    std::string s = "PROCEDURE P\n";
    for (int i = 0; i < count; ++i) s += "$_SRCNAME \"s" + std::to_string(i) + ".prg\"\nx := 1\n";
    return s + "RETURN\n";
}

// LOCAL or STATIC names of a procedure whose name leaves `room` characters of the 63 that a
// variable name keeps for the variable's own name behind the decoration.
std::string long_proc_declaring(std::size_t room, const std::string& decl) {
    const std::string proc = "P" + std::string(63 - 2 - room - 1, 'R');
    return "PROCEDURE " + proc + "\n" + decl + "RETURN\n";
}

struct MessageCase {
    const char* name;
    std::string source;
    const char* args;
    int status;
    const char* shown;    // a fragment of the output, or ""
    const char* absent;   // a fragment that must not be shown, or ""
};

TEST(Compile, CapacitiesAndMessages) {
    const std::string v29 = std::string(29, 'V');
    const std::string v30 = v29 + "V";
    const MessageCase cases[] = {
        // The parameter list keeps its names in 750 bytes, the last one never reached.
        {"params_fill_749_bytes", params_ending_with(13), "", 0, "", "F1003"},
        {"params_reaching_byte_750", params_ending_with(14), "", 3, "t.prg(1): fatal error F1003 : internal error (Overflow PRMCTRL)", ""},
        {"forty_short_params", params_header(40, short_name), "", 0, "", "F1003"},
        {"forty_one_params", params_header(41, short_name), "", 3, "fatal error F1003", ""},
        // Up to 20 source names in the line information of one procedure.
        {"twenty_source_names", sources_named(20), "", 0, "", "F9001"},
        {"twenty_one_source_names", sources_named(21), "", 3, "s20.prg(22): fatal error F9001 : LINFO Overflow", ""},
        {"no_line_information_no_limit", sources_named(21), "-NOLINE", 0, "", "F9001"},
        // Two LOCALs whose decorated names agree in the 63 characters a variable name keeps
        // would be one variable at run time: the second is refused.
        {"locals_apart_within_63", long_proc_declaring(30, "LOCAL " + v29 + "A\nLOCAL " + v29 + "B\n"), "", 0, "", "F1005"},
        {"locals_apart_after_63", long_proc_declaring(30, "LOCAL " + v30 + "AX\nLOCAL " + v30 + "AY\n"), "", 3,
         "t.prg(3): fatal error F1005 : procedure or function too big : " "VVVVVVVVVVVVVVVVVVVVVVVVVVVVVVAY", ""},
        {"statics_apart_after_63", long_proc_declaring(30, "STATIC " + v30 + "AX, " + v30 + "AY\n"), "", 3,
         "t.prg(2): fatal error F1005", ""},
        // A LOCAL and a STATIC never share a decorated name; a name declared again is the
        // same variable.
        {"local_and_static_apart_after_63", long_proc_declaring(30, "LOCAL " + v30 + "AX\nSTATIC " + v30 + "AY\n"), "", 0, "", "F1005"},
        {"long_local_declared_again", long_proc_declaring(30, "LOCAL " + v30 + "AX\nLOCAL " + v30 + "AX\n"), "", 0, "", "F1005"},
        // A routine of the command tables called as a function needs no availability warning.
        {"command_routine_as_function", "? CMD_SKIP(1)\n", "-W3", 0, "", "W6151"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir d;
        d.write("t.prg", c.source);
        const RunResult r = run_vok(d.dir(), std::string(c.args) + " t.prg");
        EXPECT_EQ(r.status, c.status) << r.out;
        if (*c.shown) {
            EXPECT_NE(r.out.find(c.shown), std::string::npos) << r.out;
        }
        if (*c.absent) {
            EXPECT_EQ(r.out.find(c.absent), std::string::npos) << r.out;
        }
    }
}

}  // namespace
}  // namespace vok::test
