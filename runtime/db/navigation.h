// Moving through the table of a work area as the commands do it, and what the commands
// ask of its index orders. Each takes an area number 0-249 and raises error 42 for an area
// without a table.
#pragma once
#include <cstdint>

namespace vok {

void go_top_area(int a);
void go_bottom_area(int a);
void goto_area_record(int a, std::int32_t n);
// One step forward (or back) past the records hidden by SET DELETED and the filter, the
// relations followed: true when the step reached the end (or the beginning) of the file.
bool skip_area_next(int a);
bool skip_area_prev(int a);
// The active order put back in step with the current record (nothing without one).
void resync_order(int a);
// The key, FOR condition, tag and file of order n (1-based) of the area; "" for an order
// that is not open.
const char* area_order_key(int a, int n);
const char* area_order_for(int a, int n);
const char* area_order_tag(int a, int n);
const char* area_order_file(int a, int n);

}  // namespace vok
