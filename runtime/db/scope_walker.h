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

}  // namespace vok
