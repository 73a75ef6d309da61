// Fixed capacities of the platform layer shared by both programs.
#pragma once

namespace vok {

inline constexpr int kMaxFiles = 500;        // file-handle table slots; error 80 "too many files"
inline constexpr int kFirstHandle = 1000;    // handle numbers are 1000-1499
inline constexpr int kMaxHashTables = 30;    // hash-table service
inline constexpr int kMaxFileName = 67;      // made file names are cut to this length

}  // namespace vok
