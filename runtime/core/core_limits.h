// Fixed capacities of the runtime core. Exhausting one is an error (named beside each),
// never a reallocation; only the procedure table with its name pool and the list of
// late-bound names grow. Components add their own capacities here, one line each.
#pragma once

namespace vok {

inline constexpr int kMaxNames = 10000;          // variable names of a run; error 94
inline constexpr int kMaxTempStrings = 250;      // temporary strings of the value records
inline constexpr int kMaxHiddenPrivates = 170;   // hidden PRIVATE entries; error 48
inline constexpr int kMaxByRefAliases = 25;      // by-reference aliases
inline constexpr int kVStackSize = 400;          // argument-stack words; error 2 "VStack Overflow"
inline constexpr int kVStackReserve = 25;        // words below the floor, never pushed or dropped
inline constexpr int kValueStackSize = 50;       // RPN value stack; errors 103/104
inline constexpr int kRpnScratchBytes = 300;     // RPN copies of reference operands; error 110
inline constexpr int kRpnScratchDescs = 50;      // pieces of that area; error 110
inline constexpr int kMaxLevels = 30;            // procedure activations
inline constexpr int kMaxCodeBlocks = 350;       // registered code blocks; error 90
inline constexpr int kMaxArrayElements = 17856;  // elements of one array
inline constexpr int kMaxEntryParams = 11;       // -P parameters passed to the entry procedure

}  // namespace vok
