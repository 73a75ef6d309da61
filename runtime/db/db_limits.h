// Fixed capacities of the database engine. Exhausting one is an error (named beside it),
// never a reallocation.
#pragma once
#include <cstdint>

namespace vok {

inline constexpr int kWorkAreas = 250;            // work areas 0-249 (1-250 to programs); error 22
inline constexpr int kNoArea = 255;               // "no area" result of the alias resolvers
inline constexpr int kInvalidArea = 254;          // an alias that names nothing
inline constexpr int kMemvarArea = 253;           // the alias M: memory variables
inline constexpr int kAliasMax = 10;              // characters of an alias
inline constexpr int kAreaFileNameMax = 249;      // characters of a work area's file name
inline constexpr int kFieldNameRoom = 101;        // a field name and its NUL
inline constexpr int kMaxOrders = 15;             // index orders of one area
inline constexpr int kMaxRelations = 10;          // relation slots of one area (9 used)
inline constexpr int kTmpselDepth = 50;           // nested alias->(expression); error 2 "OVRFLW TMPSEL"
inline constexpr int kDbtypeEntries = 20;         // SET DBTYPE definitions; error 2 "Too Many DBTYPES"
inline constexpr int kDbtypeNameRoom = 100;
inline constexpr int kDbtypeDriverRoom = 250;

// The read-ahead pool that exclusive tables share for sequential reading.
inline constexpr std::uint32_t kPoolBytes = 30720;
inline constexpr int kPoolMembers = 5;
inline constexpr std::uint32_t kPoolProbeBytes = 409600;       // must be free to create it
inline constexpr std::uint32_t kPoolProbeBytesBuilding = 100000;  // the same during an index build

// DBT memo files.
inline constexpr std::uint32_t kMemoBlock = 512;
inline constexpr int kMemoFieldLen = 10;

// Byte locks of the network protocol (offsets in the table and memo files).
inline constexpr std::int64_t kLockBase = 1000000000;      // header lock; record n at base + n
inline constexpr std::uint32_t kFileLockLength = 1000000000;  // file lock: base + 1 onwards

}  // namespace vok
