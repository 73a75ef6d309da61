// The ".vok" module file: the compiled procedures of one or more source files, the directory
// that names them, and the table of external names their calls refer to. The compiler writes
// it, the runtime's loader reads it; the reader and the writer below are the only code that
// knows its layout. All numbers are unsigned 32-bit little-endian; offsets are from the start
// of the file.
//
// Header, 163 bytes:
//   offset size  content
//      0    1   kind byte: 'o' while the writer is still adding procedures, 'r' when finished
//      1    2   CR LF
//      3   32   "Vok Virtual Machine Code Module."
//     35    2   CR LF
//     37   67   a fixed line of printable text
//    104    2   CR LF
//    106    1   0x1A, so that typing the file shows only the text lines
//    107    1   0
//    108    3   signature bytes 0xC8 'e' 'W'
//    111    1   mode byte: 1 normal, 2 compiled for VSP (0 in the template: unfinished)
//    112   23   reserved, zero; not read
//    135    4   offset of the procedure directory
//    139    4   number of procedures
//    143    4   size of the procedure name block
//    147    4   offset of the external reference table
//    151    4   number of external names
//    155    4   offset of the external name text
//    159    4   size of the external name text
//
// Body, in the order of writing:
//   from 163             the procedure units back to back (code units of kind 0x83)
//   directory offset     one 12-byte entry per procedure, in unit order:
//                        {name offset in the name block, file offset of the unit, unit size}
//   directly behind it   the name block: NUL-ended upper-case procedure names (the reader
//                        reads it from the end of the directory without a seek)
//   ext. table offset    one u32 offset into the external name text per external name; the
//                        first name has number 0
//   ext. text offset     the external names, NUL-ended, upper case
//
// A unit's call fix-ups hold external name numbers; all units of a module share the one
// external name table.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vok {

inline constexpr std::uint32_t kModuleHeaderSize = 163;
inline constexpr std::uint32_t kModuleProcEntrySize = 12;
inline constexpr std::uint8_t kModuleKindOpen = 'o';
inline constexpr std::uint8_t kModuleKindFinished = 'r';
inline constexpr std::uint8_t kModuleModeNormal = 1;
inline constexpr std::uint8_t kModuleModeVsp = 2;

// Result codes shared by the reader and the loader (mod_load); start-up maps them to errors.
enum ModuleResult : int {
    MOD_OK = 0,
    MOD_CANNOT_OPEN = 1,     // the file cannot be opened (no text)
    MOD_READ_ERROR = 2,      // "(READ Error)"                 -> error 86
    MOD_INVALID = 3,         // "(Invalid File)"               -> error 87
    MOD_NO_MEMORY = 5,       // no room for the directory      -> error 97
    MOD_TABLE_FULL = 6,      // procedure table or pool full   -> error 88
    MOD_REDEFINED = 7,       // redefinition without callback  -> error 89
    MOD_BAD_VERSION = 8,     // "(Incorrect Version: recompile)"  -> error 190
    MOD_NOT_VSP = 9,         // never given by this runtime       -> error 191
    MOD_VSP = 10,            // "(Compiled for VSP: recompile without -vsp)" -> error 192
};

// The reason text of a result code ("" for the codes without one).
const char* module_result_text(int code);

struct ModuleHeader {
    std::uint8_t kind = kModuleKindOpen;
    std::uint8_t mode = 0;
    std::uint32_t dir_offset = 0;
    std::uint32_t proc_count = 0;
    std::uint32_t name_block_size = 0;
    std::uint32_t ext_table_offset = 0;
    std::uint32_t ext_count = 0;
    std::uint32_t ext_text_offset = 0;
    std::uint32_t ext_text_size = 0;
};

struct ModuleProcEntry {
    std::uint32_t name_offset = 0;
    std::uint32_t unit_offset = 0;
    std::uint32_t unit_size = 0;
};

// ---- Reader -------------------------------------------------------------------------------

// Decodes and tests a 163-byte header, in the order the runtime tests it: signature (8),
// mode byte (10), kind byte (3). MOD_OK or the code; `h` is filled either way.
int module_header_decode(const std::uint8_t* raw, ModuleHeader& h);

// Checks the header's tables against the file size before anything is allocated: the
// directory with the name block behind it and both external tables lie inside the file
// (else MOD_READ_ERROR, the file is too short for them).
int module_layout_check(const ModuleHeader& h, std::uint64_t file_size);

ModuleProcEntry module_entry_decode(const std::uint8_t* raw);

// Checks the tables once read: every directory entry's name lies in the name block with
// its NUL, its unit lies inside the file behind the header and is at least a unit header;
// every external offset points at a NUL-ended name inside the text. MOD_OK or MOD_INVALID.
int module_tables_check(const ModuleHeader& h, std::uint64_t file_size, const std::uint8_t* dir,
                        const std::uint8_t* names, const std::uint8_t* ext_table,
                        const std::uint8_t* ext_text);

// External name `number`, or nullptr when out of range (tables already checked).
const char* module_ext_name(const ModuleHeader& h, const std::uint8_t* ext_table,
                            const std::uint8_t* ext_text, std::uint32_t number);

// A whole module held in memory, read with every check of the loader (tests, tools).
struct ModuleImage {
    ModuleHeader header;
    std::vector<ModuleProcEntry> procs;
    std::vector<std::string> proc_names;
    std::vector<std::string> ext_names;
};
int module_read_image(const std::uint8_t* file, std::size_t size, ModuleImage& out);

// ---- Writer -------------------------------------------------------------------------------

void module_header_encode(const ModuleHeader& h, std::uint8_t* raw);
void module_entry_encode(const ModuleProcEntry& e, std::uint8_t* raw);

// Where the writer puts its bytes: writes n bytes at a file offset; false on failure. The
// compiler passes its own file layer; module_writer_to_vector keeps the module in memory.
struct ModuleSink {
    void* ctx = nullptr;
    bool (*write_at)(void* ctx, std::uint64_t offset, const void* data, std::size_t n) = nullptr;
};
ModuleSink module_sink_vector(std::vector<std::uint8_t>& out);

// Writes a module in the order of the format: begin() the template header, add_unit() per
// procedure, finish() the tables and the final header. Any failed write makes every later
// call fail too, so the caller can check only finish().
class ModuleWriter {
public:
    explicit ModuleWriter(ModuleSink sink) : sink_(sink) {}
    bool begin();
    // Appends a finished unit under its procedure name (upper case, as the module keeps it).
    bool add_unit(const std::uint8_t* unit, std::uint32_t size, const char* name);
    // The number of an external name, adding it when new. Numbers count from 0 in order of
    // first appearance, so a caller that adds its names in its own order keeps its numbers.
    std::uint32_t add_external(const char* name);
    std::uint32_t external_count() const { return static_cast<std::uint32_t>(ext_.size()); }
    // Directory, name block, external table and text, then the header with kind 'r'.
    bool finish(std::uint8_t mode = kModuleModeNormal);
    bool failed() const { return failed_; }

private:
    bool put(const void* data, std::size_t n);
    ModuleSink sink_;
    bool failed_ = false;
    std::uint64_t end_ = 0;
    std::vector<ModuleProcEntry> procs_;
    std::string name_block_;
    std::vector<std::string> ext_;
};

}  // namespace vok
