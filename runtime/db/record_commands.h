// What other commands and the interactive layer use of the record commands: the single
// field assignment (KLR_REPLACE) and the step that follows a change of the current record
// (KLR_SYNCKNX).
#pragma once
#include <cstdint>

namespace vok {

// Puts the value operand into the field a reference names (a field reference's area, the
// current area for a plain name; error 28 for any other operand) as replace_field does
// (command_units.h): error 29 on a read-only area, 18 at end of file, 82 without the lock
// the record needs.
void replace_field_ref(const std::uint8_t* field_op, const std::uint8_t* value_op);

// With an active order: the order put back in step with the changed record of area a, and
// its relations followed.
void sync_changed_record(int a);

}  // namespace vok
