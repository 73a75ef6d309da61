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

std::uint8_t* g_image = nullptr;
UnitBuilder g_builder;
bool g_open = false;
std::string g_name;
std::uint8_t g_flags = 0;
std::vector<ProcImageRef> g_store;
int g_temp = -1;
long g_temp_offset = 0;
std::size_t g_memory_limit = static_cast<std::size_t>(-1);

constexpr std::uint32_t kBuilderRoom = kImageBufferSize - kImageFreeBytes - kQualifiedAreaSize;

void store_proc_image(std::uint32_t size) {
    if (static_cast<int>(g_store.size()) >= kMaxImagesPerFile) internal_error_exit("too many modules");
    ProcImageRef ref{'M', nullptr, 0, size, g_flags};
    if (size <= g_memory_limit) {
        // Whole 16-byte units plus one, as the pool would hand them out.
        ref.memory.reset(new (std::nothrow) std::uint8_t[(size + 15) / 16 * 16 + 16]);
    }
    if (ref.memory) {
        std::memcpy(ref.memory.get(), g_image, size);
    } else {
        if (g_temp < 0) {
            std::string name;
            g_temp = cf_temp(name);
            if (g_temp < 0) fatal_exit("cannot create temp file");
            cf_delete(name.c_str());  // the handle keeps it; no file is left behind
        }
        ref.kind = 'F';
        ref.offset = g_temp_offset;
        if (cf_seek(g_temp, 0, g_temp_offset) != g_temp_offset ||
            cf_write(g_temp, g_image, size) != static_cast<long>(size))
            fatal_exit("disk full writing temp file");
        g_temp_offset += size;
    }
    g_store.push_back(std::move(ref));
}

void load_proc_image(ProcImageRef& ref) {
    if (ref.kind == 'M') {
        std::memcpy(g_image, ref.memory.get(), ref.size);
        ref.memory.reset();
        return;
    }
    if (cf_seek(g_temp, 0, ref.offset) != ref.offset || cf_read(g_temp, g_image, ref.size) != static_cast<long>(ref.size))
        fatal_exit("reading temp file");
}

}  // namespace

bool proc_image_init() {
    if (g_image) return true;
    g_image = new (std::nothrow) std::uint8_t[kImageBufferSize];
    return g_image != nullptr;
}

UnitBuilder& proc_builder() { return g_builder; }

std::uint8_t* qualified_name_area() { return g_image + kImageBufferSize - kQualifiedAreaSize; }

void begin_proc_image(const char* name, std::uint8_t flags, unsigned line) {
    g_name = name;
    if (g_name.size() > kProcNameLimit) g_name.resize(kProcNameLimit - 1);
    ascii_upper_str(g_name);
    if (g_name == "USEREXIT") flags &= static_cast<std::uint8_t>(~kProcSwap);
    flags |= kProcSwap;                              // module mode: every procedure is p-code
    flags &= static_cast<std::uint8_t>(~kProcNative);
    g_flags = flags;
    init_unit_builder(g_builder, g_image + kImageFreeBytes, kBuilderRoom, true, kCompilerSegmentMarks);
    g_builder.kind = (flags & kProcSwap) ? ((flags & kProcNative) ? UNIT_NATIVE_OWN : UNIT_PCODE)
                                         : ((flags & kProcNative) ? UNIT_NATIVE : UNIT_SHARED_PCODE);
    // The constants-initialised byte, which the runtime sets once it has bound the
    // unit's constants, comes first in the pool, then the unit's own name.
    const std::uint8_t zero = 0;
    g_builder.consts_byte = add_pool_bytes(g_builder, &zero, 1);
    g_builder.name = add_pool_bytes(g_builder, g_name.c_str(), g_name.size() + 1);
    g_builder.first_line = line;
    g_open = true;
}

void end_proc_image() {
    if (!g_open) return;
    g_open = false;
    if (builder_code_length(g_builder) == 0) return;
    const std::uint32_t size = finish_unit(g_builder);
    if (size + kImageFreeBytes >= kImageBufferSize) fatal_exit("Procedure/UDF too big");
    store_proc_image(size + kImageFreeBytes);
}

bool proc_image_open() { return g_open; }
const std::string& current_proc_name() { return g_name; }
std::uint8_t current_proc_flags() { return g_flags; }

void rewind_image_store() {
    g_store.clear();
    g_temp_offset = 0;
    g_open = false;
}

int stored_image_count() { return static_cast<int>(g_store.size()); }

void write_output(const std::string& module_name) {
    for (ProcImageRef& ref : g_store) {
        load_proc_image(ref);
        switch (add_module_unit(module_name, g_image + kImageFreeBytes, ref.size - kImageFreeBytes)) {
        case ADD_OK: break;
        case ADD_CANNOT_CREATE: fatal_exit("cannot create output file");
        case ADD_TABLE_FULL: fatal_exit("too many procedures in a single source file");
        case ADD_NO_MEMORY: fatal_exit("insufficient working memory");
        default: fatal_exit("cannot write to output file");
        }
    }
    g_store.clear();
}

int finish_module(const std::vector<std::string>& extern_names, bool vsp) {
    set_module_mode(vsp ? 2 : 1);
    return close_module_file(extern_names);
}

void close_image_store() {
    g_store.clear();
    if (g_temp >= 0) cf_close(g_temp);
    g_temp = -1;
    g_temp_offset = 0;
}

void set_image_memory_limit(std::size_t bytes) { g_memory_limit = bytes; }

}  // namespace vok
