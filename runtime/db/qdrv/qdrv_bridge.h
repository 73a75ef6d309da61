// The bridge to outside database drivers (QDRV drivers, include/vok/qdrv.h): the second
// driver table of the runtime. Each of its operations forwards to a method of the driver
// object that opened the area and maps the results, values and failures back into the
// runtime's terms; the area keeps only FOUND, the lock state and the field list itself.
//
// Drivers are shared objects named by the DBTYPE table. A driver is loaded once per name
// (at most 49 names are remembered; a name beyond them is loaded again at its next use),
// is never unloaded, and gets the one host object of the run, through which it raises
// error 201.
#pragma once

#include "runtime/db/work_area.h"

namespace vok {

namespace ext {
struct QdrvDriver;
}

inline constexpr int kQdrvCacheEntries = 49;
inline constexpr int kQdrvNameMax = 251;

// The driver object of a library: loaded and set up on its first use. Error 200 when the
// library cannot be loaded or exports no driver object, error 202 when the driver was built
// for another interface version (checked at every call).
ext::QdrvDriver* load_qdrv_driver(const char* name);

// Opens a table in area a through the driver object that opened the area `like` (the new
// tables of COPY TO, TOTAL, JOIN and SORT are the source's kind): as the open operation,
// with no query, read-write, in the given mode.
int qdrv_open_like(const WorkArea* like, int a, const char* file, int file_len, const char* alias, std::uint8_t mode);

// The bridge's table of operations.
extern const DriverTable qdrv_bridge;

// The number of drivers remembered (tests).
int qdrv_cache_count();

// Gives the loader the QDRV binder (part of runtime_install_hooks).
void qdrv_install_hooks();

}  // namespace vok
