// The closing sequence shared by QUIT, the normal end of the entry procedure and the
// fatal-error path (see closing.h).
#include "runtime/core/closing.h"

#include "runtime/core/call_gate.h"
#include "runtime/core/link_table.h"
#include "runtime/core/rpn.h"

namespace vok {

namespace {

// Fixed operands handed to the routines of the closing sequence.
const std::uint8_t kOpEmpty[] = {OK_TEXTZ, 0};
const std::uint8_t kOpAll[] = {OK_TEXTZ, 'A', 0};
const std::uint8_t kOpFalse[] = {OK_LOGICAL, 0};

VWord word_of(const std::uint8_t* op) { return reinterpret_cast<VWord>(op); }

bool g_closing = false;

}  // namespace

Routine built_routine(const char* name) {
    Routine r = rtn_by_name(name);
    return routine_built(r) ? r : nullptr;
}

void close_all_tables(RoutineFinder find) {
    if (Routine close = find("CMD_CLOSE")) {
        call_routine(close, {word_of(kOpAll), word_of(kOpEmpty)});
        return;
    }
    Routine use = find("CMD_USE");
    if (!use) return;
    Routine select = find("CMD_SELECT");
    for (int area = 0; area < 250; ++area) {
        // An 8-bit number n names area n - 1.
        const std::uint8_t num[2] = {OK_INT8, static_cast<std::uint8_t>(area + 1)};
        if (select) call_routine(select, {word_of(num)});
        // Without SELECT the area is named to USE itself, so that each is still closed.
        const std::uint8_t* where = select ? kOpEmpty : num;
        call_routine(use, {word_of(kOpEmpty), word_of(where), word_of(kOpEmpty), word_of(kOpFalse),
                           word_of(kOpFalse), word_of(kOpEmpty), word_of(kOpEmpty), word_of(kOpEmpty)});
    }
    if (select) {
        const std::uint8_t first[2] = {OK_INT8, 1};
        call_routine(select, {word_of(first)});
    }
}

bool closing_begun() { return g_closing; }

void quit_shutdown_with(RoutineFinder find) {
    g_closing = true;
    const VWord none[1] = {0};   // an argument descriptor of no arguments
    // A keystroke recording still running gets its header's count and is closed.
    if (Routine stop = find("AUTOCLOSE")) {
        const int depth = rpn_depth();
        call_routine(stop, none, 1);
        while (rpn_depth() > depth) pop_kxrpn();
    }
    close_all_tables(find);
    if (Routine flush = find("KLR_PRN_FLUSHALL")) call_routine(flush, none, 1);
    if (Routine release = find("KDB_FREE_KDEBUG")) call_routine(release, none, 1);
}

void quit_shutdown() { quit_shutdown_with(built_routine); }

}  // namespace vok
