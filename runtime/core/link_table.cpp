// The routine name table, its hash index, callable references and late-bound names.
#include "runtime/core/link_table.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/hash_table.h"
#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/startup.h"

namespace vok {

namespace {

// The second CMD_PRPT entry: a routine of its own that no name reaches (a lookup finds the
// first entry).
void prompt_second_entry(const VWord*) { rt_error_text(ERR_INTERNAL, "CMD_PRPT not available"); }

}  // namespace

// What each routine's row says of it, by its identifier, for the rows of its further names.
namespace row_of {
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) \
    inline constexpr RoutineArgs ID##_args = VOK_ROW_ARGS(ARGS); \
    inline constexpr const char* ID##_words = VOK_ROW_WORDS(ARGS); \
    inline constexpr bool ID##_built = RoutineState::STATE == RoutineState::BUILT;
#include "format/routines.def"
}  // namespace row_of

const LinkEntry link_table[kLinkEntries + 1] = {
#define VOK_ROUTINE(ID, NAME, ARGS, STATE) \
    {NAME, rtn_##ID, VOK_ROW_ARGS(ARGS), VOK_ROW_WORDS(ARGS), RoutineState::STATE == RoutineState::BUILT},
#define VOK_ALIAS(ID, NAME) {NAME, rtn_##ID, row_of::ID##_args, row_of::ID##_words, row_of::ID##_built},
#define VOK_MARKER(NAME) {NAME, debug_marker(), RoutineArgs::CALLER, nullptr, false},
#define VOK_UNREACHED(NAME) {NAME, prompt_second_entry, RoutineArgs::CALLER, nullptr, false},
#include "format/routines.def"
    {"", nullptr, RoutineArgs::CALLER, nullptr, false},
};

namespace {

constexpr std::int32_t kTableItems = kLinkEntries + 1;   // with the ending entry
constexpr std::int32_t kProbeItem = kTableItems;         // one past the end

// The link index and the late-bound names.
struct LinkLocal {
    int index = -1;             // the link index's hash table
    const char* probe = "";     // the name being looked up
    std::vector<std::string> late{};
};
LinkLocal g;

HashKey link_key(std::int32_t item) {
    const char* n = item == kProbeItem ? g.probe : link_table[item].name;
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int link_compare(std::int32_t stored, std::int32_t probe) {
    const char* a = stored == kProbeItem ? g.probe : link_table[stored].name;
    const char* b = probe == kProbeItem ? g.probe : link_table[probe].name;
    return std::strcmp(a, b) == 0 ? 0 : 1;
}

// The routine a call through callable index i may safely make for the marker entry.
void marker_called(const VWord*) { rt_error_text(ERR_INTERNAL, "KLR_KDEBUG"); }

}  // namespace

Callables callables{};

void link_open() {
    link_close();
    std::int32_t count = 0;
    while (link_table[count].name[0]) ++count;
    ++count;  // the ending entry is indexed too
    int t = htab_open(static_cast<std::uint32_t>(count + count / 4), link_compare, link_key);
    if (t < 0) rt_error(ERR_NO_MEMORY);
    // In table order: a name that is already present keeps its earlier entry.
    for (std::int32_t i = 0; i < count; ++i) htab_insert(t, i);
    g.index = t;
}

void link_close() {
    if (g.index >= 0) htab_close(g.index);
    g.index = -1;
}

int link_index_by_name(const char* name) {
    if (!name) return -1;
    std::int32_t i = -1;
    if (g.index >= 0 && htab_buckets(g.index) == 0) g.index = -1;  // gone with its arena
    if (g.index >= 0) {
        g.probe = name;
        i = htab_find(g.index, kProbeItem);
        g.probe = "";
    } else {
        // Before link_open (the compiler, early start-up): the same answer by a walk.
        for (std::int32_t k = 0; k < kTableItems; ++k)
            if (std::strcmp(link_table[k].name, name) == 0) {
                i = k;
                break;
            }
    }
    if (i < 0 || !link_table[i].routine) return -1;  // the ending entry names nothing
    return i;
}

Routine rtn_by_name(const char* name) {
    int i = link_index_by_name(name);
    return i < 0 ? nullptr : link_table[i].routine;
}

bool routine_built(Routine r) {
    if (!r) return false;
    for (int i = 0; i < kLinkEntries; ++i)
        if (link_table[i].routine == r) return link_table[i].built;
    return true;  // a routine of its own, registered beside the table
}

std::optional<ProcRef> ref_by_name(const char* name) {
    int i = link_index_by_name(name);
    if (i >= 0) return make_ref('D', static_cast<std::uint32_t>(i));
    if (run_state.run_mode == 'R' && link_hooks.find_proc) {
        std::int32_t p = link_hooks.find_proc(name);
        if (p >= 0) return make_ref('I', static_cast<std::uint32_t>(p));
    }
    return std::nullopt;
}

ProcRef ref_by_value(const void* operand) {
    const auto* op = static_cast<const std::uint8_t*>(operand);
    if (operand_eval(op, KM_TEXT) != 0 || operand_state.value_acc.length < 0 || operand_state.value_acc.length > 250) rt_error(ERR_PARAM_TYPE, op);
    char name[251];
    std::memcpy(name, operand_state.value_acc.data, static_cast<std::size_t>(operand_state.value_acc.length));
    name[operand_state.value_acc.length] = 0;
    upcase_text(name);
    const std::optional<ProcRef> r = ref_by_name(name);
    if (!r) rt_error(ERR_PROC_NOT_FOUND, op);
    return *r;
}

std::uint32_t callable_index(Routine r) {
    for (int i = 0; i < kLinkEntries; ++i)
        if (link_table[i].routine == r) return static_cast<std::uint32_t>(i);
    for (int i = 0; i < callables.extra_count; ++i)
        if (callables.extra[i] == r) return static_cast<std::uint32_t>(kLinkEntries + i);
    if (callables.extra_count == kMaxExtraCallables) rt_error_text(ERR_INTERNAL, "CALLABLES");
    callables.extra[callables.extra_count] = r;
    return static_cast<std::uint32_t>(kLinkEntries + callables.extra_count++);
}

Routine marker_routine() { return marker_called; }

std::uint32_t late_add(const char* name) {
    if (!name) name = "";
    for (std::size_t i = 0; i < g.late.size(); ++i)
        if (g.late[i] == name) return static_cast<std::uint32_t>(i);
    if (g.late.size() == g.late.capacity()) {
        // Grows by an eighth, at least 4 and at most 1,024 entries at a time.
        std::size_t step = std::clamp<std::size_t>(g.late.size() / 8, 4, 1024);
        g.late.reserve(g.late.size() + step);
    }
    g.late.emplace_back(name);
    return static_cast<std::uint32_t>(g.late.size() - 1);
}

const char* late_name(std::uint32_t index) {
    return index < g.late.size() ? g.late[index].c_str() : nullptr;
}

std::uint32_t late_count() { return static_cast<std::uint32_t>(g.late.size()); }

// EXEC text: the console is closed while the program would replace this one, and opened
// again when it could not be started.
void rtn_CMD_EXEC(const VWord* args) {
    TextArg t = arg_text(arg_op(args[0]));
    std::string text(reinterpret_cast<const char*>(t.data), t.length > 0 ? static_cast<std::size_t>(t.length) : 0);
    con_close();
    exec_command_text(text.c_str(), text.size());
    con_open();
}

}  // namespace vok
