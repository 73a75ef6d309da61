// The routine name table: its entries and twin names against the routine list, the
// argument conventions against the function dictionary, lookups, stubs, callable indices,
// references by name and value, and late-bound names.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "frontend/funcdict.h"
#include "platform/arena.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/routines.h"
#include "runtime/core/startup.h"
#include "support/error_trap.h"

using namespace vok;

namespace {

struct LinkTableTest : ::testing::Test {
    void SetUp() override {
        fmbuf_create(1000000);
        link_open();
    }
    void TearDown() override {
        link_close();
        fmbuf_close();
    }
};

// What each row of the routine list declares, in the table's order.
enum class RowKind { ROUTINE, ALIAS, MARKER, UNREACHED };
struct DeclaredRow {
    RowKind kind;
    const char* name;
};
const DeclaredRow kDeclaredRows[] = {
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) {RowKind::ROUTINE, NAME},
#define VOK_ALIAS(ID, NAME) {RowKind::ALIAS, NAME},
#define VOK_MARKER(NAME) {RowKind::MARKER, NAME},
#define VOK_UNREACHED(NAME) {RowKind::UNREACHED, NAME},
#include "format/routines.def"
};

TEST(LinkTableShape, EntriesDuplicatesAndMarker) {
    int count = 0;
    while (link_table[count].name[0]) ++count;
    EXPECT_EQ(count, kLinkEntries);
    ASSERT_EQ(std::size(kDeclaredRows), static_cast<std::size_t>(count));
    EXPECT_STREQ(link_table[kDebugMarkerEntry].name, "KLR_KDEBUG");
    EXPECT_EQ(link_table[kDebugMarkerEntry].routine, debug_marker());
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(link_table[i].routine, nullptr) << link_table[i].name;
        for (const char* c = link_table[i].name; *c; ++c) EXPECT_FALSE(*c >= 'a' && *c <= 'z') << link_table[i].name;
    }
    // A name is in the table twice only where the list means it: the first entry is the
    // routine, and a later one is either a further name of that same routine or the
    // unreached entry, a routine of its own that lookups never find. Two routines that
    // share a name would leave the second unreachable by mistake.
    for (int i = 0; i < count; ++i) {
        const LinkEntry& e = link_table[i];
        int first = 0;
        while (std::strcmp(link_table[first].name, e.name) != 0) ++first;
        const RowKind kind = kDeclaredRows[i].kind;
        if (kind == RowKind::UNREACHED) {
            ASSERT_LT(first, i) << e.name << ": an unreached entry with no entry before it";
            EXPECT_NE(e.routine, link_table[first].routine) << e.name;
            EXPECT_FALSE(e.built) << e.name;
            continue;
        }
        if (first == i) continue;
        EXPECT_EQ(kDeclaredRows[first].kind, RowKind::ROUTINE) << e.name;
        EXPECT_EQ(kind, RowKind::ALIAS) << e.name << ": two routines of one name";
        EXPECT_EQ(e.routine, link_table[first].routine) << e.name;
    }
}

// The routine list and the function dictionary agree on how each function is called: the
// compiler pushes an argument descriptor exactly for the rows with FF_ARGDESC, so the
// routine (and its compatibility variant) must be the one that reads it.
TEST(LinkTableShape, ArgumentConventionsAgreeWithTheDictionary) {
    auto entry = [](const std::string& name) -> const LinkEntry* {
        for (int i = 0; i < kLinkEntries; ++i)
            if (name == link_table[i].name) return &link_table[i];
        return nullptr;
    };
    // Bound otherwise (CALLVEDLL through the extension libraries) or by no routine at all.
    const std::set<std::string> not_in_table = {"CALLVEDLL", "EXPANDHTML", "TRANSLATEHTML"};
    std::set<Routine> called_as_functions;
    for (int r = 0; r < kBuiltinFuncCount; ++r) {
        const FuncDictEntry& f = kBuiltinFuncs[r];
        std::vector<std::string> names = {f.routine};
        if (f.flags & FF_COMPAT) names.push_back(std::string(f.routine) + "_");
        for (const std::string& n : names) {
            const LinkEntry* e = entry(n);
            if (!e) {
                EXPECT_TRUE(not_in_table.count(f.routine)) << n << " has a dictionary row and no routine";
                continue;
            }
            called_as_functions.insert(e->routine);
            const RoutineArgs want = (f.flags & FF_ARGDESC) ? RoutineArgs::ARGDESC : RoutineArgs::OPERANDS;
            EXPECT_EQ(static_cast<int>(e->args), static_cast<int>(want)) << n;
        }
    }
    // A routine marked as a function is one the dictionary calls (under this or another name).
    for (int i = 0; i < kLinkEntries; ++i) {
        if (link_table[i].args == RoutineArgs::ARGDESC || link_table[i].args == RoutineArgs::OPERANDS) {
            EXPECT_TRUE(called_as_functions.count(link_table[i].routine)) << link_table[i].name;
        }
    }
}

TEST_F(LinkTableTest, LookupIsExactAndFindsTheFirstOfTwins) {
    EXPECT_EQ(rtn_by_name("CMD_USE"), &rtn_CMD_USE);
    struct Case { const char* name; } absent[] = {{"cmd_use"}, {"CMD_USE "}, {"CMD_US"}, {""}, {"MAIN"}, {nullptr}};
    for (auto c : absent) EXPECT_EQ(rtn_by_name(c.name), nullptr) << (c.name ? c.name : "(null)");
    int first_prpt = -1;
    for (int i = 0; i < kLinkEntries && first_prpt < 0; ++i)
        if (std::strcmp(link_table[i].name, "CMD_PRPT") == 0) first_prpt = i;
    EXPECT_EQ(link_index_by_name("CMD_PRPT"), first_prpt);
    EXPECT_EQ(rtn_by_name("CMD_PRPT"), &rtn_CMD_PRPT);
    EXPECT_EQ(rtn_by_name("_ABS"), &rtn_uABS);
    EXPECT_EQ(rtn_by_name("KLR_KDEBUG"), debug_marker());
}

TEST_F(LinkTableTest, NamesOfOneRoutine) {
    struct Case { const char* a; const char* b; } same[] = {
        {"RLOCK", "LOCK"}, {"_TIME", "KTIME"}, {"KLR_EXPNDSTRMC", "EXPNDSTRMC_KXRPN"},
    };
    for (auto c : same) {
        ASSERT_NE(rtn_by_name(c.a), nullptr);
        EXPECT_EQ(rtn_by_name(c.a), rtn_by_name(c.b)) << c.a;
        EXPECT_NE(link_index_by_name(c.a), link_index_by_name(c.b));
    }
}

TEST_F(LinkTableTest, IndexAndWalkAgree) {
    // Every entry is found at the index of its first occurrence, with and without the index.
    for (int i = 0; i < kLinkEntries; ++i) {
        int expect = i;
        for (int k = 0; k < i; ++k)
            if (std::strcmp(link_table[k].name, link_table[i].name) == 0) {
                expect = k;
                break;
            }
        EXPECT_EQ(link_index_by_name(link_table[i].name), expect) << link_table[i].name;
    }
    fmbuf_create(100000);  // the index went away with the old arena: lookups still work
    EXPECT_EQ(rtn_by_name("CMD_USE"), &rtn_CMD_USE);
    link_close();
    EXPECT_EQ(link_index_by_name("CMD_PRPT"), 493);
    EXPECT_EQ(rtn_by_name("cmd_use"), nullptr);
    EXPECT_EQ(rtn_by_name("CMD_USE"), &rtn_CMD_USE);
}

TEST_F(LinkTableTest, StubsRaiseAndAreToldApart) {
    // A routine nobody has built raises "not available" instead of doing nothing; the
    // marker is neither a routine nor built.
    EXPECT_FALSE(routine_built(debug_marker()));
    EXPECT_FALSE(routine_built(nullptr));
    Routine r = rtn_by_name("KDB_CHKBKPT");
    ASSERT_NE(r, nullptr);
    if (!routine_built(r)) {
        auto e = test::catch_vok_error([&] { r(nullptr); });
        ASSERT_TRUE(e.has_value());
        EXPECT_EQ(e->code, 2);
        EXPECT_EQ(e->operand, "KDB_CHKBKPT not available");
    }
    EXPECT_TRUE(routine_built(rtn_by_name("CMD_EXEC")));  // defined here, not a stand-in
    auto e = test::catch_vok_error([] { callable_at(kDebugMarkerEntry)(nullptr); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->operand, "KLR_KDEBUG");
}

void internal_routine(const VWord*) {}
void other_internal_routine(const VWord*) {}

TEST_F(LinkTableTest, CallableIndices) {
    EXPECT_EQ(callable_index(&rtn_CMD_USE), static_cast<std::uint32_t>(link_index_by_name("CMD_USE")));
    EXPECT_EQ(callable_at(callable_index(&rtn_CMD_USE)), &rtn_CMD_USE);
    std::uint32_t a = callable_index(internal_routine);
    std::uint32_t b = callable_index(other_internal_routine);
    EXPECT_GE(a, static_cast<std::uint32_t>(kLinkEntries));
    EXPECT_NE(a, b);
    EXPECT_EQ(callable_index(internal_routine), a);
    EXPECT_EQ(callable_at(a), internal_routine);
    EXPECT_EQ(callable_at(b), other_internal_routine);
    EXPECT_EQ(callable_at(100000), nullptr);
    EXPECT_EQ(callable_at(0xFFFFFFFFu), nullptr);
}

std::int32_t fake_find_proc(const char* name) { return std::strcmp(name, "MAIN") == 0 ? 7 : -1; }

TEST_F(LinkTableTest, ReferencesByNameAndByValue) {
    std::optional<ProcRef> r = ref_by_name("CMD_USE");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tag, 'D');
    EXPECT_EQ(callable_at(r->value), &rtn_CMD_USE);

    LinkHooks saved = link_hooks;
    std::uint8_t saved_mode = run_state.run_mode;
    link_hooks.find_proc = fake_find_proc;
    run_state.run_mode = 'R';
    r = ref_by_name("MAIN");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->tag, 'I');
    EXPECT_EQ(r->value, 7u);
    EXPECT_FALSE(ref_by_name("OTHER").has_value());
    run_state.run_mode = 'C';  // outside run mode R procedures are not asked for
    EXPECT_FALSE(ref_by_name("MAIN").has_value());
    run_state.run_mode = 'R';

    // Values: upper-cased first; counted and NUL-ended texts.
    const std::uint8_t textz[] = {4, 'c', 'm', 'd', '_', 'u', 's', 'e', 0};
    r = ref_by_value(textz);
    EXPECT_EQ(r->tag, 'D');
    EXPECT_EQ(callable_at(r->value), &rtn_CMD_USE);
    const std::uint8_t textc[] = {5, 4, 'm', 'a', 'i', 'n'};
    r = ref_by_value(textc);
    EXPECT_EQ(r->tag, 'I');
    EXPECT_EQ(r->value, 7u);

    const std::uint8_t unknown[] = {4, 'n', 'o', 'n', 'e', 0};
    auto e = test::catch_vok_error([&] { ref_by_value(unknown); });
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->code, 49);
    const std::uint8_t number[] = {1, 5};
    EXPECT_VOK_ERROR(ref_by_value(number), 4);
    std::uint8_t longer[253];
    longer[0] = 5;
    longer[1] = 251;
    std::memset(longer + 2, 'A', 251);
    EXPECT_VOK_ERROR(ref_by_value(longer), 4);
    longer[1] = 250;  // 250 characters are still read (and not found)
    EXPECT_VOK_ERROR(ref_by_value(longer), 49);

    link_hooks = saved;
    run_state.run_mode = saved_mode;

    const ProcRef m = make_ref('I', 42);
    EXPECT_EQ(m.tag, 'I');
    EXPECT_EQ(m.value, 42u);
}

TEST(ExecRoutine, ReturnsWhenTheProgramCannotStart) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        const std::uint8_t text[] = {5, 11, 'v', 'o', 'k', '-', 'n', 'o', '-', 's', 'u', 'c', 'h'};
        VWord args[1] = {reinterpret_cast<VWord>(text)};
        rtn_CMD_EXEC(args);
        _exit(42);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 42);
}

TEST(LateNames, AddFindAndCount) {
    std::uint32_t base = late_count();
    std::uint32_t a = late_add("ALPHA");
    std::uint32_t b = late_add("BETA");
    EXPECT_EQ(late_add("ALPHA"), a);
    EXPECT_EQ(late_count(), base + 2);
    EXPECT_STREQ(late_name(a), "ALPHA");
    EXPECT_STREQ(late_name(b), "BETA");
    EXPECT_EQ(late_name(late_count()), nullptr);
    EXPECT_NE(late_add("alpha"), a);  // byte for byte
    // Names stay where they are while the list grows.
    const char* kept = late_name(a);
    std::string copy = kept;
    for (int i = 0; i < 3000; ++i) late_add(("N" + std::to_string(i)).c_str());
    EXPECT_EQ(late_name(a), copy);
    EXPECT_EQ(late_add("N2999"), late_count() - 1);
}

}  // namespace
