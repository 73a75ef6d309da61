// When programs lock records and whole tables, and how long they wait: RLOCK, FLOCK,
// UNLOCK and the record lock that GET/READ and BROWSE take before they write a field.
//
// Locks matter only on a table opened shared while NETWORK is on; everywhere else a lock
// is granted at once without touching the file. A refused lock is not an error: the
// functions answer .F. and NETERR() becomes .T.
#pragma once
#include "runtime/db/work_area.h"

namespace vok {

// The lock of the current record of area a, tried without pause until it is granted or
// `seconds` (0-255) have passed; 0 makes exactly one attempt. A table without records is
// refused. On success the record is read again, so that the buffer holds what other
// programs wrote. Error 42 for a free area.
bool lock_current_record(int a, int seconds);

// The file lock of area a, retried the same way; the current record is read again.
bool lock_whole_file(int a, int seconds);

// Releases the lock that area a holds (its pending changes written first); NETERR is
// cleared.
void unlock_area(int a);

}  // namespace vok
