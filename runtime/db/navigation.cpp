// Movement and order queries of the commands (see navigation.h).
#include "runtime/db/navigation.h"

#include "runtime/db/work_area.h"

namespace vok {

namespace {

// Each function hands its work to the driver table of area a, taken through area_in_use, so the
// commands behave alike whichever driver opened the table. Callers count orders from 1 and the
// drivers' text slots from 0; the conversion is made here.
const DriverTable& table_of(int a) { return *area_in_use(a)->table; }

const char* order_text(const char* (*slot)(int, int), int a, int n) {
    area_in_use(a);
    if (!slot || n < 1) return "";
    const char* s = slot(a, n - 1);
    return s ? s : "";
}

}  // namespace

void go_top_area(int a) { table_of(a).go_top(a); }
void go_bottom_area(int a) { table_of(a).go_bottom(a); }
void goto_area_record(int a, std::int32_t n) { table_of(a).go_record(n, a); }

bool skip_area_next(int a) {
    const DriverTable& t = table_of(a);
    // The hidden-record skip is tried only when the step itself did not reach the end.
    return t.skip_next(a) != 0 || t.skip_hidden(a, +1);
}

bool skip_area_prev(int a) {
    const DriverTable& t = table_of(a);
    return t.skip_prev(a) != 0 || t.skip_hidden(a, -1);
}

void resync_order(int a) {
    WorkArea* w = area_in_use(a);
    const int order = w->table->get_order(w);
    // get_order gives 0 for none, so active order 3 goes to the driver as 2.
    if (order > 0 && w->table->sync_order) w->table->sync_order(a, order - 1);
}

const char* area_order_key(int a, int n) { return order_text(table_of(a).order_key, a, n); }
const char* area_order_for(int a, int n) { return order_text(table_of(a).order_for, a, n); }
const char* area_order_tag(int a, int n) { return order_text(table_of(a).order_tag, a, n); }
const char* area_order_file(int a, int n) { return order_text(table_of(a).order_file, a, n); }

}  // namespace vok
