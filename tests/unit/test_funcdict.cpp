// Function dictionary: lookups, abbreviations, the user table and the table's invariants.
#include "frontend/funcdict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/arena.h"
#include "runtime/core/link_table.h"

namespace vok {
namespace {

const WordEntry kUser[] = {{"CMD_USE", 0}, {"CMD_DOX", 1}, {"CMD_LIST", 3}, {nullptr, 0}};

struct FuncDictFixture : ::testing::Test {
    void SetUp() override {
        if (!mem_arena) fmbuf_create(kArenaDefaultSize);   // the hash tables live in the arena
        ASSERT_FALSE(init_func_dict(kBuiltinFuncs, kUser));
    }
    void TearDown() override { free_func_dict(); }
};

TEST_F(FuncDictFixture, Lookups) {
    struct Case {
        const char* name;
        const char* routine;    // nullptr: not found
        const char* signature;  // nullptr: none expected / not checked
        std::uint32_t flags;    // 0: not checked
    };
    const Case cases[] = {
        {"SUBSTR", "SUBSTR", "CCN[n", 0xcbe},
        {"SUBST", "SUBSTR", nullptr, 0},
        {"SUBS", "SUBSTR", nullptr, 0},
        {"SUB", nullptr, nullptr, 0},
        {"ABS", "_ABS", "NN", 0xc3e},
        {"_ABS", "_ABS", "NN", 0},
        {"LOG", "KLOG", "NN", 0},
        {"_LOG", "KLOG", "NN", 0},
        {"KLOG", "KLOG", "NN", 0},
        {"REPL", "REPLICATE", "CCN", 0},      // REPLACE has no abbreviation flag
        {"REPLACE", "_REPLACE", "L**", 0},
        {"RECC", "RECCOUNT", nullptr, 0},
        {"LAST", "LASTKEY", nullptr, 0},      // first in table order, not LASTREC
        {"PROC", "PROCLINE", nullptr, 0},     // not PROCNAME
        {"LOCK", "RLOCK", "L[n#", 0},
        {"RLOCK", "RLOCK", "L[n#", 0},
        {"TERMNAME", "KTERMNAME", "C", 0x014},
        {"CMD_USE", "CMD_USE", nullptr, 0},
        {"CMD_DOX", "CMD_DOX", nullptr, FF_PCODE},
        {"CMD_LIST", "CMD_LIST", nullptr, FF_PCODE | FF_COMPAT},
        {"CMD_US", nullptr, nullptr, 0},      // user names are found only whole
        {"SUBSTRING", nullptr, nullptr, 0},   // longer than the name
        {"", nullptr, nullptr, 0},
        {"substr", nullptr, nullptr, 0},      // names arrive upper-cased
        {"CMONTH_", nullptr, nullptr, 0},     // a variant is no dictionary name
    };
    for (const Case& c : cases) {
        const char* routine = nullptr;
        const char* sig = "unset";
        std::uint32_t flags = 0xFFFFFFFF;
        bool missing = lookup_func(c.name, &routine, &sig, &flags);
        if (!c.routine) {
            EXPECT_TRUE(missing) << c.name;
            continue;
        }
        ASSERT_FALSE(missing) << c.name;
        EXPECT_STREQ(routine, c.routine) << c.name;
        if (c.signature) { EXPECT_STREQ(sig, c.signature) << c.name; }
        if (c.flags) { EXPECT_EQ(flags, c.flags) << c.name; }
        if (std::strncmp(c.name, "CMD_", 4) == 0) { EXPECT_EQ(sig, nullptr) << c.name; }
    }
}

// A compatibility variant, written by its routine name: the row's signature, and no
// variant of its own.
TEST_F(FuncDictFixture, Variants) {
    const struct {
        const char* name;
        const char* signature;   // nullptr: no variant
        std::uint32_t flags;
    } cases[] = {
        {"CMONTH_", "CD", 0xc9c}, {"_TYPE_", "CX", 0xc1c}, {"_MEMORY_", "N[n", 0xc9c},
        {"TYPE_", nullptr, 0},      // the row's source name has no variant
        {"SUBSTR_", nullptr, 0},    // a row without FF_COMPAT
        {"CMONTH", nullptr, 0}, {"_", nullptr, 0}, {"", nullptr, 0},
    };
    for (const auto& c : cases) {
        const char* sig = nullptr;
        std::uint32_t flags = 0;
        const bool none = lookup_func_variant(c.name, &sig, &flags);
        EXPECT_EQ(none, c.signature == nullptr) << c.name;
        if (c.signature) {
            EXPECT_STREQ(sig, c.signature) << c.name;
            EXPECT_EQ(flags, c.flags) << c.name;
        }
    }
}

TEST_F(FuncDictFixture, EmptyUserTable) {
    ASSERT_FALSE(init_func_dict(kBuiltinFuncs, nullptr));
    EXPECT_TRUE(lookup_func("CMD_USE", nullptr, nullptr, nullptr));
    EXPECT_FALSE(lookup_func("UPPE", nullptr, nullptr, nullptr));
}

// The argument count of routines as their definitions give it, against the positions of
// their dictionary rows: a call with more arguments than the row holds is warned about
// (W6020) although the routine takes them.
TEST(FuncDictTable, RowsHoldTheRoutinesArguments) {
    const struct {
        const char* routine;
        int arguments;
    } cases[] = {
        {"ACHOICE", 17}, {"AUTOREC", 3},  {"AUTORUN", 3},  {"AUTOCLOSE", 0}, {"EDITING", 0},
        {"GOTOGET", 1},  {"LASTKEY", 1},  {"MEMOLINE", 6}, {"MLCOUNT", 5},   {"MLPOS", 6},
        {"NEXTKEY", 0},  {"READINSERT", 1}, {"UPDATED", 1}, {"VARREAD", 0},   {"XLASTKEY", 1},
    };
    if (!mem_arena) fmbuf_create(kArenaDefaultSize);
    ASSERT_FALSE(init_func_dict(kBuiltinFuncs, nullptr));
    for (const auto& c : cases) {
        const int row = lookup_func_row(c.routine);
        ASSERT_GE(row, 0) << c.routine;
        int positions = 0;
        for (const char* p = kBuiltinFuncs[row].signature + 1; *p && *p != ';'; ++p)
            positions += *p != '[' && *p != '@';
        EXPECT_EQ(positions, c.arguments) << c.routine << " " << kBuiltinFuncs[row].signature;
    }
    free_func_dict();
}

bool signature_well_formed(const char* s) {
    static const char* kTypes = "CNDTLIXB*#";
    if (!*s || !std::strchr("CNDTLIX*", *s)) return false;
    for (const char* p = s + 1; *p; ++p) {
        char c = *p;
        if (c == ';') return p[1] == 0;
        if (c == '[') continue;
        if (c == '@') {
            char n = p[1];
            if (!n || !std::strchr(kTypes, n >= 'a' && n <= 'z' ? n - 32 : n)) return false;
            continue;
        }
        char u = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
        if (!std::strchr(kTypes, u)) return false;
    }
    return true;
}

// Routines that the dictionary names but the runtime's routine name table does not hold:
// CALLVEDLL is bound by name when code is loaded; the two HTML routines have no runtime
// routine at all (a call fails when it runs).
const std::set<std::string> kNotInLinkTable = {"CALLVEDLL", "EXPANDHTML", "TRANSLATEHTML"};

TEST(FuncDictTable, Invariants) {
    int rows = 0;
    while (kBuiltinFuncs[rows].routine) ++rows;
    EXPECT_EQ(rows, kBuiltinFuncCount);
    EXPECT_EQ(kBuiltinFuncs[rows].source, nullptr);
    for (int r = 0; r < rows; ++r) {
        const FuncDictEntry& e = kBuiltinFuncs[r];
        EXPECT_TRUE(signature_well_formed(e.signature)) << e.routine << " " << e.signature;
        EXPECT_EQ(e.flags & (FF_NO_AVAIL_WARN | FF_CALLAPI), 0u) << e.routine;
        EXPECT_EQ(e.flags & ~0xFFFu, 0u) << e.routine;
        for (const char* p = e.routine; *p; ++p) EXPECT_FALSE(*p >= 'a' && *p <= 'z') << e.routine;
        if (!kNotInLinkTable.count(e.routine)) {
            EXPECT_GE(link_index_by_name(e.routine), 0) << "routine missing: " << e.routine;
        }
        // The compiler calls the variant (the name with "_") exactly for the rows flagged
        // FF_COMPAT: a flagged row needs the variant, and a routine that has one is flagged.
        const std::string variant = std::string(e.routine) + "_";
        const bool has_variant = link_index_by_name(variant.c_str()) >= 0;
        EXPECT_EQ(has_variant, (e.flags & FF_COMPAT) != 0)
            << (has_variant ? "variant of a row not flagged: " : "variant missing: ") << variant;
    }
}

}  // namespace
}  // namespace vok
