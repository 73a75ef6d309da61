// The finished procedure images of a source file, kept in memory or in a temporary store
// file until the file has compiled cleanly, then appended to the module in order.
#include "compiler/proc_image.h"

#include <cstring>
#include <memory>
#include <new>

#include "compiler/cmem.h"
#include "compiler/messages.h"
#include "compiler/module_writer.h"
#include "platform/text.h"

namespace vok {

namespace {

// One stored image: a copy on the heap ('M') or a stretch of the temporary store ('F').
struct ProcImageRef {
    char kind;
    std::unique_ptr<std::uint8_t[]> memory;
    long offset;
    std::uint32_t size;   // the unit plus the free bytes in front of it
    std::uint8_t flags;
};

// The image being built, the procedure it is for, the stored images of the file and the
// temporary store they spill into.
struct ProcImageLocal {
    std::uint8_t* image = nullptr;
    UnitBuilder builder;
    bool open = false;
    std::string name;
    std::uint8_t flags = 0;
    std::vector<ProcImageRef> store;
    int temp = -1;
    long temp_offset = 0;
    std::size_t memory_limit = static_cast<std::size_t>(-1);
};
ProcImageLocal g;

constexpr std::uint32_t kBuilderRoom = kImageBufferSize - kImageFreeBytes - kQualifiedAreaSize;

void store_proc_image(std::uint32_t size) {
    if (static_cast<int>(g.store.size()) >= kMaxImagesPerFile) internal_error_exit("too many modules");
    ProcImageRef ref{'M', nullptr, 0, size, g.flags};
    if (size <= g.memory_limit) {
        // Whole 16-byte units plus one, as the pool would hand them out.
        ref.memory.reset(new (std::nothrow) std::uint8_t[(size + 15) / 16 * 16 + 16]);
    }
    if (ref.memory) {
        std::memcpy(ref.memory.get(), g.image, size);
    } else {
        if (g.temp < 0) {
            std::string name;
            g.temp = cf_temp(name);
            if (g.temp < 0) fatal_exit("cannot create temp file");
            cf_delete(name.c_str());  // the handle keeps it; no file is left behind
        }
        ref.kind = 'F';
        ref.offset = g.temp_offset;
        if (cf_seek(g.temp, 0, g.temp_offset) != g.temp_offset ||
            cf_write(g.temp, g.image, size) != static_cast<long>(size))
            fatal_exit("disk full writing temp file");
        g.temp_offset += size;
    }
    g.store.push_back(std::move(ref));
}

void load_proc_image(ProcImageRef& ref) {
    if (ref.kind == 'M') {
        std::memcpy(g.image, ref.memory.get(), ref.size);
        ref.memory.reset();
        return;
    }
    if (cf_seek(g.temp, 0, ref.offset) != ref.offset || cf_read(g.temp, g.image, ref.size) != static_cast<long>(ref.size))
        fatal_exit("reading temp file");
}

}  // namespace

bool proc_image_init() {
    if (g.image) return true;
    g.image = new (std::nothrow) std::uint8_t[kImageBufferSize];
    return g.image != nullptr;
}

UnitBuilder& proc_builder() { return g.builder; }

std::uint8_t* qualified_name_area() { return g.image + kImageBufferSize - kQualifiedAreaSize; }

void begin_proc_image(const char* name, std::uint8_t flags, unsigned line) {
    g.name = name;
    if (g.name.size() > kProcNameLimit) g.name.resize(kProcNameLimit - 1);
    ascii_upper_str(g.name);
    if (g.name == "USEREXIT") flags &= static_cast<std::uint8_t>(~kProcSwap);
    flags |= kProcSwap;                              // module mode: every procedure is p-code
    flags &= static_cast<std::uint8_t>(~kProcNative);
    g.flags = flags;
    init_unit_builder(g.builder, g.image + kImageFreeBytes, kBuilderRoom, true, kCompilerSegmentMarks);
    g.builder.kind = (flags & kProcSwap) ? ((flags & kProcNative) ? UNIT_NATIVE_OWN : UNIT_PCODE)
                                         : ((flags & kProcNative) ? UNIT_NATIVE : UNIT_SHARED_PCODE);
    // The constants-initialised byte, which the runtime sets once it has bound the
    // unit's constants, comes first in the pool, then the unit's own name.
    const std::uint8_t zero = 0;
    g.builder.consts_byte = add_pool_bytes(g.builder, &zero, 1);
    g.builder.name = add_pool_bytes(g.builder, g.name.c_str(), g.name.size() + 1);
    g.builder.first_line = line;
    g.open = true;
}

void end_proc_image() {
    if (!g.open) return;
    g.open = false;
    if (builder_code_length(g.builder) == 0) return;
    const std::uint32_t size = finish_unit(g.builder);
    if (size + kImageFreeBytes >= kImageBufferSize) fatal_exit("Procedure/UDF too big");
    store_proc_image(size + kImageFreeBytes);
}

bool proc_image_open() { return g.open; }
const std::string& current_proc_name() { return g.name; }
std::uint8_t current_proc_flags() { return g.flags; }

void rewind_image_store() {
    g.store.clear();
    g.temp_offset = 0;
    g.open = false;
}

int stored_image_count() { return static_cast<int>(g.store.size()); }

void write_output(const std::string& module_name) {
    for (ProcImageRef& ref : g.store) {
        load_proc_image(ref);
        switch (add_module_unit(module_name, g.image + kImageFreeBytes, ref.size - kImageFreeBytes)) {
        case ADD_OK: break;
        case ADD_CANNOT_CREATE: fatal_exit("cannot create output file");
        case ADD_TABLE_FULL: fatal_exit("too many procedures in a single source file");
        case ADD_NO_MEMORY: fatal_exit("insufficient working memory");
        default: fatal_exit("cannot write to output file");
        }
    }
    g.store.clear();
}

int finish_module(const std::vector<std::string>& extern_names, bool vsp) {
    set_module_mode(vsp ? 2 : 1);
    return close_module_file(extern_names);
}

void close_image_store() {
    g.store.clear();
    if (g.temp >= 0) cf_close(g.temp);
    g.temp = -1;
    g.temp_offset = 0;
}

void set_image_memory_limit(std::size_t bytes) { g.memory_limit = bytes; }

}  // namespace vok
