// The interface of QDRV database drivers of vokrun.
//
// A QDRV driver is a shared object that exports a data symbol named "Qdrv" of type
// QdrvDriver. SET DBTYPE (or a USE, CREATE ... DBTYPE) names the library; vokrun loads it
// once, checks the version, sets the host pointer and calls init(100) and
// set_host_name("VOK"). From then on every database operation on a table the driver opened
// is one call of a method below, with the work-area number a (0-249) first. Drivers are
// never unloaded.
//
// A library name without an extension gets ".so" (".dll" is read as ".so"); a name without
// a directory part is looked up the way the dynamic loader looks up libraries, never in the
// current directory.
//
// Conventions:
//   - every method takes its object first; texts are NUL-terminated unless a length is
//     passed, and are bytes of code page 860;
//   - results are 32-bit, except the data pointer of get_field, which must stay valid while
//     the record stays current and unchanged (as a pointer into a record buffer does), and
//     the texts of the order methods, valid until the driver's next call; the number that
//     get_field points to is read at once;
//   - a failed open_table, create_table, set_order or open_index sets status nonzero;
//     vokrun reads it right after those calls (a driver clears it when a call succeeds);
//   - a driver reports its own errors by calling host->methods->raise_driver_error, which
//     raises error 201 "QDRV driver" with the text and does not return to the driver. The
//     error leaves the driver's frames by C++ unwinding: build a driver in C++, or in C
//     with -fexceptions.
//
//   extern "C" vok::ext::QdrvDriver Qdrv = {&my_methods, 0, vok::ext::kQdrvVersion};
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok::ext {

struct QdrvDriver;
struct QdrvHost;
struct VedllModule;  // vok/vedll.h

inline constexpr std::uint16_t kQdrvVersion = 0x0103;

// Flags of open_table: 1 read-only or 3 read-write, plus 8 when the table is shared.
inline constexpr std::int32_t QDRV_READ_ONLY = 1;
inline constexpr std::int32_t QDRV_READ_WRITE = 3;
inline constexpr std::int32_t QDRV_SHARED = 8;

// Results of seek and seek_next.
inline constexpr std::int32_t QDRV_SEEK_EOF = 1;    // not found, at end of file
inline constexpr std::int32_t QDRV_SEEK_FOUND = 2;
inline constexpr std::int32_t QDRV_SEEK_AFTER = 3;  // not found, on the record after the key

// Field type codes of field_info and get_field:
//   'B', 'N'  a double, 8 bytes at the number pointer    'F'  a 32-bit float there
//   'I'  a 32-bit integer there                           'C', 'Z'  text (data and length)
//   'D'  a date, 8 characters YYYYMMDD                    'L'  logical: 'T', 'Y', 'S' or 1 is true
//   'M'  memo text                                        'b'  binary data (data and length)
//   't'  a date-time value, 8 bytes
// create_table also receives 'Y' (length and decimals given).

// One entry of the array given to create_table: QDRV_FIELD_DEF_SIZE bytes, little-endian,
// at these offsets (an array of bytes, not a C struct).
inline constexpr int QDRV_FIELD_DEF_SIZE = 113;
inline constexpr int QDRV_FD_NAME = 0;       // 100 bytes: upper case, NUL-terminated
inline constexpr int QDRV_FD_TYPE = 100;     // 32-bit type code
inline constexpr int QDRV_FD_LENGTH = 104;   // 32-bit, 0-255
inline constexpr int QDRV_FD_DECIMALS = 108; // 32-bit, 0-255
inline constexpr int QDRV_FD_ZERO = 112;     // one byte 0

// The driver's methods in slot order. Slots 10 and 36 are never called.
struct QdrvMethods {
    std::int32_t (*init)(QdrvDriver*, std::int32_t value);                                         // 0 (100)
    std::int32_t (*set_host_name)(QdrvDriver*, const char* name);                                  // 1 ("VOK")
    std::int32_t (*open_table)(QdrvDriver*, std::int32_t a, const char* file, const char* query,
                               std::int32_t query_length, std::int32_t flags);                     // 2
    std::int32_t (*create_table)(QdrvDriver*, const char* file, const std::uint8_t* field_defs,
                                 std::int32_t count);                                              // 3
    std::int32_t (*lock_record)(QdrvDriver*, std::int32_t a, std::int32_t record);                 // 4 nonzero: locked
    std::int32_t (*lock_file)(QdrvDriver*, std::int32_t a);                                        // 5 nonzero: locked
    std::int32_t (*unlock)(QdrvDriver*, std::int32_t a);                                           // 6
    std::int32_t (*field_count)(QdrvDriver*, std::int32_t a);                                      // 7
    std::int32_t (*field_info)(QdrvDriver*, std::int32_t a, std::int32_t index, const char** name,
                               std::int32_t* type, std::int32_t* length, std::int32_t* decimals);   // 8 nonzero: done
    const void* (*get_field)(QdrvDriver*, std::int32_t a, const char* name, std::int32_t* type,
                             std::int32_t* length, const void** number);                           // 9 null: no field
    void (*unused10)();                                                                            // 10
    std::int32_t (*put_text)(QdrvDriver*, std::int32_t a, const char* name, const char* text,
                             std::int32_t length);                                                 // 11 nonzero: stored
    std::int32_t (*put_number)(QdrvDriver*, std::int32_t a, const char* name, double value);       // 12 nonzero: stored
    std::int32_t (*flush_table)(QdrvDriver*, std::int32_t a);                                      // 13
    std::int32_t (*close_table)(QdrvDriver*, std::int32_t a);                                      // 14
    std::int32_t (*zap)(QdrvDriver*, std::int32_t a);                                              // 15
    std::int32_t (*pack)(QdrvDriver*, std::int32_t a);                                             // 16
    std::int32_t (*go_record)(QdrvDriver*, std::int32_t a, std::int32_t record);                   // 17
    std::int32_t (*go_top)(QdrvDriver*, std::int32_t a);                                           // 18
    std::int32_t (*go_bottom)(QdrvDriver*, std::int32_t a);                                        // 19
    std::int32_t (*skip)(QdrvDriver*, std::int32_t a, std::int32_t direction);                     // 20 +1 or -1
    std::int32_t (*append)(QdrvDriver*, std::int32_t a);                                           // 21 nonzero: appended
    std::int32_t (*set_eof)(QdrvDriver*, std::int32_t a, std::int32_t flag);                       // 22
    std::int32_t (*set_bof)(QdrvDriver*, std::int32_t a, std::int32_t flag);                       // 23
    std::int32_t (*is_eof)(QdrvDriver*, std::int32_t a);                                           // 24
    std::int32_t (*is_bof)(QdrvDriver*, std::int32_t a);                                           // 25
    std::int32_t (*delete_record)(QdrvDriver*, std::int32_t a);                                    // 26
    std::int32_t (*recall_record)(QdrvDriver*, std::int32_t a);                                    // 27
    std::int32_t (*is_deleted)(QdrvDriver*, std::int32_t a);                                       // 28
    std::int32_t (*is_empty)(QdrvDriver*, std::int32_t a);                                         // 29 no record to move over
    std::int32_t (*has_indexes)(QdrvDriver*, std::int32_t a);                                      // 30
    std::int32_t (*get_order)(QdrvDriver*, std::int32_t a);                                        // 31 0: none
    std::int32_t (*set_order)(QdrvDriver*, std::int32_t a, std::int32_t order);                    // 32 nonzero: done
    std::int32_t (*set_order_tag)(QdrvDriver*, std::int32_t a, const char* tag);                   // 33 nonzero: done
    std::int32_t (*open_index)(QdrvDriver*, std::int32_t a, const char* file);                     // 34
    std::int32_t (*create_index)(QdrvDriver*, std::int32_t a, const char* file, const char* tag,
                                 const char* key, const char* for_condition, std::int32_t unique); // 35 nonzero: made
    void (*unused36)();                                                                            // 36
    std::int32_t (*seek)(QdrvDriver*, std::int32_t a, const char* key, std::int32_t length);       // 37 QDRV_SEEK_*
    std::int32_t (*seek_next)(QdrvDriver*, std::int32_t a, const char* key, std::int32_t length);  // 38 QDRV_SEEK_*
    std::int32_t (*sync_order)(QdrvDriver*, std::int32_t a, std::int32_t order_index);             // 39
    std::int32_t (*close_indexes)(QdrvDriver*, std::int32_t a);                                    // 40
    std::int32_t (*empty_indexes)(QdrvDriver*, std::int32_t a);                                    // 41
    std::int32_t (*reindex)(QdrvDriver*, std::int32_t a);                                          // 42
    std::int32_t (*order_count)(QdrvDriver*, std::int32_t a);                                      // 43
    std::int32_t (*unique_violation)(QdrvDriver*, std::int32_t a);                                 // 44
    const char* (*order_key)(QdrvDriver*, std::int32_t a, std::int32_t order_index);               // 45
    const char* (*order_for)(QdrvDriver*, std::int32_t a, std::int32_t order_index);               // 46
    const char* (*order_tag)(QdrvDriver*, std::int32_t a, std::int32_t order_index);               // 47
    const char* (*order_file)(QdrvDriver*, std::int32_t a, std::int32_t order_index);              // 48
    std::int32_t (*record_count)(QdrvDriver*, std::int32_t a);                                     // 49
    std::int32_t (*record_number)(QdrvDriver*, std::int32_t a);                                    // 50
    std::int32_t (*record_size)(QdrvDriver*, std::int32_t a);                                      // 51
};

// The exported driver object.
struct QdrvDriver {
    const QdrvMethods* methods;
    std::int32_t status;        // nonzero after a call that failed (see above)
    std::uint16_t version;      // kQdrvVersion
    VedllModule* extension;     // an extension library the driver brings along, or null
    void* reserved;             // not used by vokrun
    QdrvHost* host;             // set by vokrun before the first call
};

// The host: one object for the whole run.
struct QdrvHostMethods {
    // Raises error 201 "QDRV driver" with the text; does not return.
    void (*raise_driver_error)(QdrvHost*, const char* text);   // 0
    std::int32_t (*get_current_area)(QdrvHost*);               // 1 the current work area 0-249
    std::int32_t (*notify)(QdrvHost*, std::int32_t code);      // 2 returns the code
};

struct QdrvHost {
    const QdrvHostMethods* methods;
};

static_assert(sizeof(void*) != 8 || (offsetof(QdrvDriver, status) == 8 && offsetof(QdrvDriver, version) == 12 &&
                                     offsetof(QdrvDriver, extension) == 16 && offsetof(QdrvDriver, host) == 32),
              "the QdrvDriver layout of 64-bit drivers");
static_assert(sizeof(QdrvMethods) == 52 * sizeof(void*), "52 method slots");

}  // namespace vok::ext
