// The record walker of the scoped commands.
#include "runtime/db/scope_walker.h"

#include <cstdint>

#include "platform/rt_error.h"
#include "platform/text.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/set_state.h"
#include "platform/bytes_le.h"
#include "runtime/db/area_commands.h"
#include "runtime/db/navigation.h"
#include "runtime/db/relations.h"

namespace vok {

namespace {

const DriverTable& table_of(int a) { return *area_in_use(a)->table; }

// A negative handle stands for an absent condition, which counts as met.
bool holds(int block) { return block < 0 || cb_test(block); }

// One step forward: false at end of file.
bool step(int a) {
    const DriverTable& t = table_of(a);
    return t.skip_next(a) == 0 && !t.skip_hidden(a, +1);
}

// The filter block is evaluated in whichever area is current, so a must be the current area here.
bool hidden(int a) {
    WorkArea* w = area_in_use(a);
    if (set_state.on(SET_DELETED) && w->table->is_deleted(a)) return true;
    return w->filter >= 0 && !cb_test(w->filter);
}

}  // namespace

// Gives 0 for an operand that is not text or is empty; otherwise only the first letter counts, in
// upper case.
char scope_code(const std::uint8_t* op) {
    if (op[0] != OK_TEXTZ && op[0] != OK_TEXTC) return 0;
    TextArg t = arg_text(op);
    return t.length > 0 ? cp_upper(static_cast<char>(t.data[0])) : 0;
}

void walk_scope(void (*record)(void*), void* context, const std::uint8_t* scope_op, const std::uint8_t* count_op,
                int while_block, int for_block) {
    const int a = areas.current_area;
    const DriverTable& t = table_of(a);
    char scope = scope_code(scope_op);
    if (scope == 0) {
        if (while_block < 0 && for_block < 0) {
            // The end of file is not tested on this path, so the callback has to cope with it, as
            // note_record of SORT does.
            record(context);
            return;
        }
        // A WHILE starts at the current record, whereas a FOR alone covers the table from its top.
        scope = while_block >= 0 ? 'R' : 'A';
    }
    switch (scope) {
    case 'A':
        t.go_top(a);
        [[fallthrough]];
    case 'R':
        while (!t.is_eof(area_in_use(a))) {
            if (!holds(while_block)) return;
            if (holds(for_block)) record(context);
            if (!step(a)) return;
        }
        return;
    case 'N': {
        std::int64_t left = number_operand(count_op);
        if (left < 1) rt_error(ERR_PARAM_TYPE, count_op);
        for (;;) {
            if (!holds(while_block)) return;
            if (holds(for_block)) record(context);
            // Leaving before the skip keeps the last counted record current.
            if (--left == 0) return;
            if (t.skip_next(a)) return;
            // The children must be in place before hidden() runs, since a filter may read their
            // fields.
            sync_relations(a);
            // Hidden records use up the count without being handed over: with NEXT 3 and the
            // second record hidden, left goes 3, 2, 1, 0 and only the first and third reach the
            // callback.
            while (hidden(a)) {
                if (--left == 0) return;
                if (t.skip_next(a)) return;
                sync_relations(a);
            }
        }
    }
    case 'E': {
        const std::int64_t n = number_operand(count_op);
        if (n == 0) return;
        // Clamping keeps a huge number from wrapping onto a real record, as 4294967297 would
        // become 1 in 32 bits.
        t.go_record(n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(n), a);
        resync_order(a);
        if (!holds(while_block) || !holds(for_block)) return;
        record(context);
        return;
    }
    default: return;
    }
}

void walk_kept(KeptScope& kept, void (*record)(void*), void* context) {
    if (!kept.active || !area_at(areas.current_area)) return;
    KeptScopeBusy busy(kept);
    walk_scope(record, context, kept.scope, kept.count, kept.while_block, kept.for_block);
}

}  // namespace vok
