// Fixed capacities of the compiler, each with what it raises when it is exhausted.
#pragma once
#include <cstddef>
#include <cstdint>

namespace vok {

// ---- command line and run ----------------------------------------------------------------
inline constexpr int kMaxArguments = 500;           // program name included; fatal "too many arguments in command line"
inline constexpr int kMaxSourceFiles = 500;         // fatal "too many files to compile"
inline constexpr std::size_t kSourceNameCut = 245;  // a source name argument is cut to this
inline constexpr std::size_t kOptionNameCut = 249;  // -LINK and -MAIN names are cut to this
inline constexpr int kTreeEntries = 2000;           // -M table; internal error "Proc/Func table overflow"
inline constexpr std::size_t kTreeNameLimit = 150;  // longer -M names are not entered

// ---- memory pool and files -----------------------------------------------------------------
inline constexpr std::size_t kCompilerPoolSize = 1200000;                  // "insufficient working memory"
inline constexpr std::size_t kCompilerPoolDescs = kCompilerPoolSize / 200;  // blocks of the pool
inline constexpr int kCompilerFiles = 500;                                 // an open beyond them fails (-1)
inline constexpr int kCompilerFirstHandle = 1000;                          // handle numbers 1000-1499

// ---- preprocessor ----------------------------------------------------------------------------
inline constexpr std::size_t kPpOutputRequest = 102400;  // output buffer asked for
inline constexpr std::size_t kPpOutputMinimum = 2048;    // below this: 5002 "PREPROCESSOR: out of memory"
inline constexpr int kPpSpoolBlocks = 50;                // a 51st spill: 5003 "PREPROCESSOR: overflow"
inline constexpr int kPpMaxDefines = 800;                // an 801st name: 5008 "#DEFINE: space exceeded"
inline constexpr std::size_t kPpDefinePool = 15360;      // 5007 "#DEFINE: quantity exceeded"
inline constexpr std::uint32_t kPpDefineSlots = 1000;    // hash index of the defines
inline constexpr int kPpMaxIncludes = 10;                // 5030 "#INCLUDE: Too deeply nested"
inline constexpr std::size_t kPpIncludeNamePool = 300;   // 5031 "#INCLUDE: nesting buffer overflow"
inline constexpr std::size_t kPpPredefBlock = 976;       // -D names; a full list ignores the name
inline constexpr std::size_t kPpNameRoom = 249;          // error texts are cut to this
// #IFDEF and #IFNDEF blocks open inside each other; one more is 5003 "PREPROCESSOR: overflow".
// Each open block is a level of the preprocessor's own call stack, so a source of nothing
// but #IFDEF lines must not be able to nest until that stack runs out.
inline constexpr int kPpMaxIfNesting = 1000;

// ---- procedure images and the module ---------------------------------------------------------
inline constexpr std::uint32_t kImageBufferSize = 307200;  // fatal "Procedure/UDF too big"
inline constexpr std::uint32_t kImageFreeBytes = 17;       // kept free in front of the unit
inline constexpr std::uint32_t kQualifiedAreaSize = 1024;  // the image buffer's last bytes
inline constexpr int kMaxImagesPerFile = 999;              // the 1000th: internal error "too many modules"
inline constexpr std::size_t kProcNameLimit = 99;          // longer procedure names are cut to 98
inline constexpr std::uint32_t kModuleCapacity = 10000;    // fatal "too many procedures in a single source file"
inline constexpr std::uint32_t kModuleWriteBuffer = 10240; // bytes gathered before a write
inline constexpr std::uint32_t kModuleNameBlockRoom = 10;  // name-block bytes per procedure of the capacity
inline constexpr std::uint32_t kExternCapacity = 10000;    // external names of a module; fatal 9001 "No Memory"
inline constexpr std::uint32_t kExternBlock = 102400;      // their text; fatal 9001 "No Memory"

// ---- statements ------------------------------------------------------------------------------
inline constexpr int kMaxParams = 40;                 // header parameters; fatal 1003
// The header's parameter names, each with its end byte, stay short of the last byte of
// this area; a name that would reach it is fatal 1003.
inline constexpr std::size_t kParamListText = 750;
inline constexpr int kMaxDoSlots = 400;               // DO arguments; fatal 1005
inline constexpr std::size_t kMaxTargetName = 48;     // a longer assignment target: fatal 1005
inline constexpr int kMaxProcsPerFile = 1000;         // the 1001st: fatal 1010
inline constexpr int kQualifiedCapacity = static_cast<int>(kQualifiedAreaSize / 28);  // LOCAL/STATIC names; fatal 1005
inline constexpr std::size_t kQualifiedText = kQualifiedCapacity * 20;                // their text
inline constexpr std::size_t kQualifiedProcName = 68; // the procedure's name in qualified names
// The run time keeps this many characters of a variable's name: two qualified names that
// agree in them would be one variable, so the second is fatal 1005 with its name.
inline constexpr std::size_t kRuntimeNameKept = 63;
inline constexpr int kMaxLineSources = 20;            // source names of one procedure's line
                                                      // information; one more: fatal 9001 "LINFO Overflow"
inline constexpr int kMaxPrototypes = 500;            // fatal 9004 "too many prototypes"
inline constexpr std::size_t kPrototypeText = 8072;   // names and signatures; fatal 9004
inline constexpr std::size_t kMaxSignature = 50;      // a longer signature: fatal 9004
inline constexpr std::size_t kShownTextLimit = 249;   // token texts shown in messages

// ---- control structures ----------------------------------------------------------------------
inline constexpr int kJumpStackSize = 200;   // positions per jump stack; one more: fatal 1006
// Constructs open inside each other at one time; one more is fatal 1006 too. A construct
// that pushes no jump (DO CASE without a branch, IF without ELSE) would otherwise let a
// hostile source nest until the compiler's own stack runs out.
inline constexpr int kMaxOpenConstructs = 1000;
// The FOR variable, end value and step of the open FOR statements, compiled aside; less
// than kForPieceMinFree bytes free is fatal 1003.
inline constexpr std::uint32_t kForPieceArea = 40960;
inline constexpr std::uint32_t kForPieceMinFree = 400;

}  // namespace vok
