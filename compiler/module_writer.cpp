// The one open module of a compile: procedures appended through a write buffer over the
// platform module writer, and the directory and name tables written when it closes.
#include "compiler/module_writer.h"

#include <cstring>
#include <memory>

#include "compiler/cmem.h"
#include "format/code_unit.h"
#include "format/module_file.h"

#include "platform/files.h"

namespace vok {

namespace {

struct OpenModule {
    std::string name;
    std::string work;                // the file written, put in the name's place when complete
    int handle = -1;
    std::uint8_t* buffer = nullptr;  // the write buffer, from the compiler's pool
    std::uint32_t fill = 0;
    std::uint64_t buffer_at = 0;     // file offset of the buffer's first byte
    bool write_failed = false;
    std::uint32_t name_bytes = 0;    // name block used so far
    std::uint32_t procs = 0;
    std::unique_ptr<ModuleWriter> writer;
};

// The limits and mode the driver set, and the module being written.
struct ModuleWriterLocal {
    std::uint32_t capacity = kModuleCapacity;
    std::uint32_t buffer_size = kModuleWriteBuffer;
    std::uint8_t mode = 1;
    OpenModule mod;
};
ModuleWriterLocal g;

bool flush_buffer() {
    if (g.mod.fill == 0) return true;
    if (cf_seek(g.mod.handle, 0, static_cast<long>(g.mod.buffer_at)) != static_cast<long>(g.mod.buffer_at) ||
        cf_write(g.mod.handle, g.mod.buffer, g.mod.fill) != static_cast<long>(g.mod.fill))
        return false;
    g.mod.buffer_at += g.mod.fill;
    g.mod.fill = 0;
    return true;
}

// The sink under the platform writer. Bytes that continue the buffered stretch are
// gathered in the write buffer, so small procedures reach the file in few system calls;
// a piece as large as the buffer goes out directly after the buffer has been emptied; a
// write elsewhere (the final header at offset 0) empties the buffer first.
bool buffered_write(void*, std::uint64_t offset, const void* data, std::size_t n) {
    if (!g.mod.buffer || offset != g.mod.buffer_at + g.mod.fill || n >= g.buffer_size) {
        if (!flush_buffer()) return false;
        if (cf_seek(g.mod.handle, 0, static_cast<long>(offset)) != static_cast<long>(offset) ||
            cf_write(g.mod.handle, data, n) != static_cast<long>(n))
            return false;
        g.mod.buffer_at = offset + n;
        return true;
    }
    if (g.mod.fill + n > g.buffer_size && !flush_buffer()) return false;
    std::memcpy(g.mod.buffer + g.mod.fill, data, n);
    g.mod.fill += static_cast<std::uint32_t>(n);
    return true;
}

void release_module() {
    if (g.mod.handle >= 0) cf_close(g.mod.handle);
    if (!g.mod.work.empty()) {
        cf_delete(g.mod.work.c_str());
        fh_work_file_drop(g.mod.work.c_str());
    }
    cm_free(g.mod.buffer);
    g.mod = OpenModule{};
}

}  // namespace

void set_module_limits(std::uint32_t capacity, std::uint32_t buffer_size) {
    g.capacity = capacity;
    g.buffer_size = buffer_size;
}

void set_module_mode(std::uint8_t mode) { g.mode = mode; }

const std::string& open_module_name() { return g.mod.name; }

int add_module_unit(const std::string& module_name, const std::uint8_t* unit, std::uint32_t size) {
    if (g.mod.handle < 0) {
        // The module is written beside its target and put in its place only when complete,
        // so that a compile that cannot finish (a full disk) leaves the module that was there.
        const std::string work = module_name + ".$$$";
        const int h = cf_open(work.c_str(), "c");
        if (h <= 0) return ADD_CANNOT_CREATE;
        fh_work_file_add(work.c_str());
        g.mod.handle = h;
        g.mod.name = module_name;
        g.mod.work = work;
        // The header template goes to the file at once (the buffer does not exist yet), so
        // a module left by a stop on the way is recognisable by its kind byte 'o'.
        g.mod.writer = std::make_unique<ModuleWriter>(ModuleSink{nullptr, buffered_write});
        if (!g.mod.writer->begin()) return ADD_CANNOT_CREATE;
        g.mod.buffer = static_cast<std::uint8_t*>(cm_alloc(g.buffer_size));
        if (!g.mod.buffer) return ADD_CANNOT_CREATE;
    }
    const char* name = unit_name(unit);
    if (!name) name = "";
    const std::uint32_t need = static_cast<std::uint32_t>(std::strlen(name) + 1);
    if (g.mod.procs == g.capacity || g.mod.name_bytes + need > g.capacity * kModuleNameBlockRoom)
        return ADD_TABLE_FULL;
    if (!g.mod.writer->add_unit(unit, size, name)) return ADD_WRITE_FAILED;
    g.mod.name_bytes += need;
    ++g.mod.procs;
    return ADD_OK;
}

int close_module_file(const std::vector<std::string>& extern_names) {
    if (g.mod.handle < 0) return 0;
    for (const std::string& n : extern_names) g.mod.writer->add_external(n.c_str());
    bool ok = g.mod.writer->finish(g.mode) && flush_buffer();
    if (cf_close(g.mod.handle) != 0) ok = false;
    g.mod.handle = -1;
    if (ok && fh_replace(g.mod.work.c_str(), g.mod.name.c_str())) {
        fh_work_file_drop(g.mod.work.c_str());
        g.mod.work.clear();
    } else {
        ok = false;
    }
    release_module();
    return ok ? 0 : 1;
}

}  // namespace vok
