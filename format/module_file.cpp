// Reader and writer of the ".vok" module file (layout in module_file.h). Both work field by
// field through bytes_le.h; the reader checks every size, offset and count against the file
// before it is used, so a damaged module gives a result code and nothing is read out of
// bounds.
#include "format/module_file.h"

#include <cstring>

#include "platform/bytes_le.h"

namespace vok {

namespace {

// Encodes and decodes the module container: a fixed header, the code units, a procedure directory
// with its names, and a table of external names with its text. Reading runs in stages, from header
// fields to section bounds to the single table entries, and each stage relies on the one before.
// Writing appends through ModuleWriter in the order begin, add_unit for each unit, finish;
// directory and names are gathered in memory meanwhile, and the header is rewritten at the end.
// The writer's end_ is both the file length so far and the source of the stored offsets, and one
// failure blocks further writing until begin.
constexpr char kTitle[] = "Vok Virtual Machine Code Module.";
// The header encoder copies exactly 32 bytes to offset 3 and puts the line end at 35, so a text of
// another length would break the fixed layout. The subtracted byte is the NUL.
static_assert(sizeof kTitle - 1 == 32);
// The second text line, exactly 67 printable characters.
constexpr char kTextLine[] = "Compiled p-code for vokrun; this file is not meant to be edited.   ";
static_assert(sizeof kTextLine - 1 == 67);
constexpr std::uint8_t kSignature[3] = {0xC8, 'e', 'W'};

// Header field offsets.
constexpr std::uint32_t kOffKind = 0, kOffSignature = 108, kOffMode = 111, kOffDir = 135, kOffCount = 139,
                        kOffNameBlock = 143, kOffExtTable = 147, kOffExtCount = 151, kOffExtText = 155,
                        kOffExtTextSize = 159;

// The range test comes first because size - off would wrap for an offset beyond the block.
bool nul_within(const std::uint8_t* block, std::uint32_t size, std::uint32_t off) {
    return off < size && std::memchr(block + off, 0, size - off) != nullptr;
}

}  // namespace

const char* module_result_text(int code) {
    // MOD_OK and any code not listed give an empty text, never null.
    switch (code) {
        case MOD_READ_ERROR: return "(READ Error)";
        case MOD_INVALID: return "(Invalid File)";
        case MOD_BAD_VERSION: return "(Incorrect Version: recompile)";
        case MOD_NOT_VSP: return "(Not compiled for VSP: recompile with -vsp)";
        case MOD_VSP: return "(Compiled for VSP: recompile without -vsp)";
        default: return "";
    }
}

// ---- Reader ---------------------------------------------------------------------------------

int module_header_decode(const std::uint8_t* raw, ModuleHeader& h) {
    // The fields are filled in before the tests, so h holds the raw values even when the header is
    // refused. The caller supplies a full header's worth of bytes.
    h.kind = raw[kOffKind];
    h.mode = raw[kOffMode];
    h.dir_offset = rd32(raw + kOffDir);
    h.proc_count = rd32(raw + kOffCount);
    h.name_block_size = rd32(raw + kOffNameBlock);
    h.ext_table_offset = rd32(raw + kOffExtTable);
    h.ext_count = rd32(raw + kOffExtCount);
    h.ext_text_offset = rd32(raw + kOffExtText);
    h.ext_text_size = rd32(raw + kOffExtTextSize);
    // The order of the tests decides the answer: a wrong signature is reported before the mode,
    // and the mode before the kind.
    if (std::memcmp(raw + kOffSignature, kSignature, 3) != 0) return MOD_BAD_VERSION;
    if (h.mode != kModuleModeNormal) return MOD_VSP;
    if (h.kind != kModuleKindOpen && h.kind != kModuleKindFinished) return MOD_INVALID;
    return MOD_OK;
}

int module_layout_check(const ModuleHeader& h, std::uint64_t file_size) {
    // Each end is computed in 64 bits so that large offsets or counts can't wrap. A section may
    // end exactly at the file size: an external table at 1000 with 3 entries needs a file of at
    // least 1012 bytes.
    const std::uint64_t dir_end =
        std::uint64_t{h.dir_offset} + std::uint64_t{kModuleProcEntrySize} * h.proc_count + h.name_block_size;
    const std::uint64_t ext_end = std::uint64_t{h.ext_table_offset} + 4ull * h.ext_count;
    const std::uint64_t text_end = std::uint64_t{h.ext_text_offset} + h.ext_text_size;
    if (dir_end > file_size || ext_end > file_size || text_end > file_size) return MOD_READ_ERROR;
    return MOD_OK;
}

ModuleProcEntry module_entry_decode(const std::uint8_t* raw) {
    return {rd32(raw), rd32(raw + 4), rd32(raw + 8)};
}

// Expects that module_layout_check has succeeded and that the four blocks hold as many bytes as
// the header says. It then tests what the entries themselves point at.
int module_tables_check(const ModuleHeader& h, std::uint64_t file_size, const std::uint8_t* dir,
                        const std::uint8_t* names, const std::uint8_t* ext_table, const std::uint8_t* ext_text) {
    // A module without procedures has no entries to locate, so its directory offset is left
    // untested here.
    if (h.proc_count && h.dir_offset < kModuleHeaderSize) return MOD_INVALID;
    for (std::uint32_t i = 0; i < h.proc_count; ++i) {
        ModuleProcEntry e = module_entry_decode(dir + std::size_t{kModuleProcEntrySize} * i);
        // A procedure name must be NUL-ended within the block and not empty; an external name
        // below only needs its NUL.
        if (!nul_within(names, h.name_block_size, e.name_offset) || names[e.name_offset] == 0) return MOD_INVALID;
        // 69 bytes is the size of a code-unit header, so the smallest unit accepted here has an
        // empty body. The unit's content is not examined; that is the task of unit_is_valid.
        if (e.unit_offset < kModuleHeaderSize || e.unit_size < 69 ||
            std::uint64_t{e.unit_offset} + e.unit_size > file_size)
            return MOD_INVALID;
    }
    for (std::uint32_t i = 0; i < h.ext_count; ++i) {
        if (!nul_within(ext_text, h.ext_text_size, rd32(ext_table + 4 * std::size_t{i}))) return MOD_INVALID;
    }
    return MOD_OK;
}

// Repeats the bounds tests, so it can be called with any number; null means the number or its text
// offset is out of range. The result points into ext_text and is not a copy.
const char* module_ext_name(const ModuleHeader& h, const std::uint8_t* ext_table, const std::uint8_t* ext_text,
                            std::uint32_t number) {
    if (number >= h.ext_count) return nullptr;
    std::uint32_t off = rd32(ext_table + 4 * std::size_t{number});
    if (!nul_within(ext_text, h.ext_text_size, off)) return nullptr;
    return reinterpret_cast<const char*>(ext_text + off);
}

int module_read_image(const std::uint8_t* file, std::size_t size, ModuleImage& out) {
    // Clears what an earlier read left behind, so after a failure no old procedures remain in out.
    out = ModuleImage{};
    if (size < kModuleHeaderSize) return MOD_READ_ERROR;
    if (int rc = module_header_decode(file, out.header)) return rc;
    const ModuleHeader& h = out.header;
    if (int rc = module_layout_check(h, size)) return rc;
    const std::uint8_t* dir = file + h.dir_offset;
    // The name block has no offset of its own in the header; it starts where the directory ends.
    const std::uint8_t* names = dir + std::size_t{kModuleProcEntrySize} * h.proc_count;
    const std::uint8_t* table = file + h.ext_table_offset;
    const std::uint8_t* text = file + h.ext_text_offset;
    if (int rc = module_tables_check(h, size, dir, names, table, text)) return rc;
    for (std::uint32_t i = 0; i < h.proc_count; ++i) {
        ModuleProcEntry e = module_entry_decode(dir + std::size_t{kModuleProcEntrySize} * i);
        out.procs.push_back(e);
        out.proc_names.emplace_back(reinterpret_cast<const char*>(names + e.name_offset));
    }
    // module_ext_name can't return null here, since the table check has already accepted every
    // entry.
    for (std::uint32_t i = 0; i < h.ext_count; ++i) out.ext_names.emplace_back(module_ext_name(h, table, text, i));
    return MOD_OK;
}

// ---- Writer ---------------------------------------------------------------------------------

void module_header_encode(const ModuleHeader& h, std::uint8_t* raw) {
    // Zeroes the bytes that no field covers, such as 112 to 134 between the mode and the directory
    // offset, so equal headers give equal bytes.
    std::memset(raw, 0, kModuleHeaderSize);
    raw[kOffKind] = h.kind;
    raw[1] = '\r';
    raw[2] = '\n';
    std::memcpy(raw + 3, kTitle, 32);
    raw[35] = '\r';
    raw[36] = '\n';
    std::memcpy(raw + 37, kTextLine, 67);
    raw[104] = '\r';
    raw[105] = '\n';
    raw[106] = 0x1A;
    raw[107] = 0;
    std::memcpy(raw + kOffSignature, kSignature, 3);
    raw[kOffMode] = h.mode;
    wr32(raw + kOffDir, h.dir_offset);
    wr32(raw + kOffCount, h.proc_count);
    wr32(raw + kOffNameBlock, h.name_block_size);
    wr32(raw + kOffExtTable, h.ext_table_offset);
    wr32(raw + kOffExtCount, h.ext_count);
    wr32(raw + kOffExtText, h.ext_text_offset);
    wr32(raw + kOffExtTextSize, h.ext_text_size);
}

void module_entry_encode(const ModuleProcEntry& e, std::uint8_t* raw) {
    wr32(raw, e.name_offset);
    wr32(raw + 4, e.unit_offset);
    wr32(raw + 8, e.unit_size);
}

namespace {

// Grows the vector only when a write passes its end, so finish can overwrite the header at offset
// 0 without losing what follows.
bool vector_write(void* ctx, std::uint64_t offset, const void* data, std::size_t n) {
    auto& v = *static_cast<std::vector<std::uint8_t>*>(ctx);
    if (offset + n > v.size()) v.resize(offset + n);
    // An empty block may come with a null data pointer, which memcpy must not be given.
    if (n) std::memcpy(v.data() + offset, data, n);
    return true;
}

}  // namespace

// The sink keeps the address of the vector, which therefore has to outlive it.
ModuleSink module_sink_vector(std::vector<std::uint8_t>& out) { return {&out, vector_write}; }

bool ModuleWriter::put(const void* data, std::size_t n) {
    if (failed_) return false;
    // Offsets are stored in 32 bits, so the file may not grow past 0xFFFFFFFF bytes: at
    // 0xFFFFFFF0, 15 more bytes are accepted and 16 are refused.
    if (end_ + n > 0xFFFFFFFFull || !sink_.write_at || !sink_.write_at(sink_.ctx, end_, data, n)) {
        failed_ = true;
        return false;
    }
    end_ += n;
    return true;
}

// Resets all state, so a writer can be used again after a failure. Writing the template header
// moves end_ to the header size, which is how add_unit and finish recognise that begin has run.
bool ModuleWriter::begin() {
    procs_.clear();
    name_block_.clear();
    ext_.clear();
    failed_ = false;
    end_ = 0;
    std::uint8_t raw[kModuleHeaderSize];
    module_header_encode(ModuleHeader{}, raw);  // kind 'o', mode 0: unfinished
    return put(raw, sizeof raw);
}

bool ModuleWriter::add_unit(const std::uint8_t* unit, std::uint32_t size, const char* name) {
    if (failed_ || end_ < kModuleHeaderSize) return failed_ = true, false;
    // Built before put, because put moves end_ past the unit. The name offset is the block's
    // length before appending: "MAIN" and then "SUB" get 0 and 5.
    ModuleProcEntry e{static_cast<std::uint32_t>(name_block_.size()), static_cast<std::uint32_t>(end_), size};
    if (!put(unit, size)) return false;
    procs_.push_back(e);
    name_block_.append(name);
    name_block_.push_back('\0');
    return true;
}

// Returns the name's index in the external table, reusing it for an exact repeat: A, B, A give 0,
// 1, 0. Nothing is written until finish, so names can be added between units.
std::uint32_t ModuleWriter::add_external(const char* name) {
    for (std::size_t i = 0; i < ext_.size(); ++i)
        if (ext_[i] == name) return static_cast<std::uint32_t>(i);
    ext_.emplace_back(name);
    return static_cast<std::uint32_t>(ext_.size() - 1);
}

bool ModuleWriter::finish(std::uint8_t mode) {
    if (failed_ || end_ < kModuleHeaderSize) return false;
    ModuleHeader h;
    h.kind = kModuleKindFinished;
    h.mode = mode;
    h.dir_offset = static_cast<std::uint32_t>(end_);
    h.proc_count = static_cast<std::uint32_t>(procs_.size());
    std::vector<std::uint8_t> buf(kModuleProcEntrySize * procs_.size());
    for (std::size_t i = 0; i < procs_.size(); ++i) module_entry_encode(procs_[i], buf.data() + kModuleProcEntrySize * i);
    if (!put(buf.data(), buf.size())) return false;
    // The name block stands directly behind the directory: the reader does not seek to it.
    h.name_block_size = static_cast<std::uint32_t>(name_block_.size());
    if (!put(name_block_.data(), name_block_.size())) return false;
    std::string text;
    buf.assign(4 * ext_.size(), 0);
    for (std::size_t i = 0; i < ext_.size(); ++i) {
        // The offset is taken before the name is appended: "A" and "BC" get 0 and 2, and the text
        // is 5 bytes long.
        wr32(buf.data() + 4 * i, static_cast<std::uint32_t>(text.size()));
        text += ext_[i];
        text.push_back('\0');
    }
    // end_ is read right before each put, since it then holds the position where that block will
    // start.
    h.ext_table_offset = static_cast<std::uint32_t>(end_);
    h.ext_count = static_cast<std::uint32_t>(ext_.size());
    if (!put(buf.data(), buf.size())) return false;
    h.ext_text_offset = static_cast<std::uint32_t>(end_);
    h.ext_text_size = static_cast<std::uint32_t>(text.size());
    if (!put(text.data(), text.size())) return false;
    // The header goes last, so a module whose writing stopped early keeps the template's
    // mode byte 0 and is refused by the reader.
    std::uint8_t raw[kModuleHeaderSize];
    module_header_encode(h, raw);
    // Goes straight to the sink because put can only append, while this write replaces the
    // template header at offset 0.
    if (!sink_.write_at(sink_.ctx, 0, raw, sizeof raw)) return failed_ = true, false;
    return true;
}

}  // namespace vok
