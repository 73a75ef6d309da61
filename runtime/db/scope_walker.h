// The record walker of the scoped commands (DELETE, RECALL, REPLACE, COUNT, SUM, COPY TO,
// LIST, ...): ALL, REST, NEXT n and RECORD n with WHILE and FOR conditions, over the
// current work area.
#pragma once
#include <cstdint>

#include "format/vm_types.h"

namespace vok {

// Scope codes (the second byte of the scope operand's text): 0 none, 'A' ALL, 'R' REST,
// 'N' NEXT n, 'E' RECORD n.
char scope_code(const std::uint8_t* scope_op);

// Calls `record` for each record of the current area that the scope, WHILE and FOR (code
// block handles, -1 when absent) let through. The steps of NEXT n follow the relations as
// every other step does. Error 4 with the count operand for a NEXT
// count below 1 or a count that is not a number.
void walk_scope(void (*record)(void* context), void* context, const std::uint8_t* scope_op,
                const std::uint8_t* count_op, int while_block, int for_block);

// The scope, count, WHILE and FOR of a command that hands its work to a companion
// procedure (SORT, LABEL FORM, REPORT FORM), kept for the runtime routine through which
// that procedure walks them.
struct KeptScope {
    bool active = false;
    const std::uint8_t* scope = nullptr;
    const std::uint8_t* count = nullptr;
    int while_block = -1, for_block = -1;
};

// A kept scope not active while this lives: what a walk of it calls cannot walk it again.
struct KeptScopeBusy {
    KeptScope& kept;
    explicit KeptScopeBusy(KeptScope& k) : kept(k) { kept.active = false; }
    ~KeptScopeBusy() { kept.active = true; }
    KeptScopeBusy(const KeptScopeBusy&) = delete;
    KeptScopeBusy& operator=(const KeptScopeBusy&) = delete;
};

// walk_scope over the current area with the kept scope, busy meanwhile; nothing when it is
// not active or the current area holds no table.
void walk_kept(KeptScope& kept, void (*record)(void* context), void* context);

}  // namespace vok
