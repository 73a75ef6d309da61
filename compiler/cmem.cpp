// The compiler's fixed memory pool over the platform arena, its own table of open files
// (so that a bad handle gives a result, never an error), and its small string helpers.
#include "compiler/cmem.h"

#include <cstring>

#include "platform/arena.h"
#include "platform/files.h"
#include "platform/text.h"

namespace vok {

// ---- memory pool ----------------------------------------------------------------------
//
// The pool is the platform arena, created at the fixed size on the first request. The
// arena raises its own error for a pointer it did not hand out; the compiler ignores such
// a free instead, so the descriptor table is consulted first.

namespace {

bool pool_create() {
    if (!mem_arena) fmbuf_create(static_cast<std::uint32_t>(kCompilerPoolSize));
    return mem_arena != nullptr;
}

}  // namespace

void* cm_alloc_units(std::size_t units) {
    if (units == 0 || units > kCompilerPoolSize / 16) return nullptr;
    if (!pool_create()) return nullptr;
    return para_alloc(static_cast<std::uint32_t>(units));
}

void* cm_alloc(std::size_t bytes) {
    if (bytes > kCompilerPoolSize) return nullptr;
    return cm_alloc_units((bytes + 15) / 16);
}

void cm_free(void* p) {
    if (!mem_arena || !p) return;
    const std::uint8_t* b = static_cast<const std::uint8_t*>(p);
    if (b < mem_arena || b >= mem_arena + fmbuf_size()) return;
    const std::uint32_t off = static_cast<std::uint32_t>(b - mem_arena);
    const ArenaDesc* d = fmbuf_descs();
    for (std::uint32_t i = 0, n = fmbuf_desc_count(); i < n; ++i) {
        if (d[i].offset == off) {
            if (d[i].used) para_free(p);
            return;
        }
    }
}

std::size_t cm_largest_free_units() {
    if (!mem_arena) return kCompilerPoolSize / 16;
    return para_avail();
}

bool cm_pool_created() { return mem_arena != nullptr; }

void cm_pool_release() { fmbuf_close(); }

// ---- files ----------------------------------------------------------------------------
//
// The platform primitives raise an error for a bad handle number; the compiler must answer
// with a result instead, so it keeps its own record of the handles it has open.

namespace {

struct CompilerFiles {
    bool open[kCompilerFiles];  // by handle - kCompilerFirstHandle
};
CompilerFiles g;

bool handle_open(int handle) {
    if (handle < kCompilerFirstHandle || handle >= kCompilerFirstHandle + kCompilerFiles) return false;
    return g.open[handle - kCompilerFirstHandle];
}

int note_open(int h) {
    if (h >= kCompilerFirstHandle && h < kCompilerFirstHandle + kCompilerFiles)
        g.open[h - kCompilerFirstHandle] = true;
    return h;
}

}  // namespace

std::string cf_existing_name(const std::string& name) {
    std::vector<char> out(name.size() + 512);
    if (!fh_os_name(name.c_str(), out.data(), out.size(), true)) return {};
    return std::string(out.data());
}

int cf_open(const char* name, const char* mode) {
    if (!name || !mode) return -1;
    if (fh_open_count() >= kCompilerFiles) return -1;  // the platform would raise "too many files"
    return note_open(fh_open(name, mode));
}

long cf_read(int handle, void* buf, std::size_t n) {
    if (!handle_open(handle)) return 0;
    return static_cast<long>(fh_read(handle, static_cast<std::uint32_t>(n), buf));
}

long cf_write(int handle, const void* buf, std::size_t n) {
    if (!handle_open(handle)) return 0;
    return static_cast<long>(fh_write(handle, static_cast<std::uint32_t>(n), buf));
}

long cf_seek(int handle, int whence, long offset) {
    if (!handle_open(handle)) return -1;
    return static_cast<long>(fh_seek(handle, whence, offset));
}

int cf_close(int handle) {
    if (!handle_open(handle)) return -1;
    g.open[handle - kCompilerFirstHandle] = false;
    return fh_close(handle);
}

int cf_delete(const char* name) { return fh_delete(name); }

int cf_temp(std::string& name_out) {
    if (fh_open_count() >= kCompilerFiles) return -1;
    char buf[kTempNameRoom];
    buf[0] = 0;
    const int h = fh_temp(buf);
    if (h < kCompilerFirstHandle) return -1;
    name_out = buf;
    return note_open(h);
}

std::string cf_env(const char* variable) {
    char buf[1024];
    env_copy(variable, buf, sizeof buf);
    return std::string(buf);
}

std::vector<std::string> cf_find_files(const std::string& pattern) {
    std::vector<std::string> out;
    std::vector<char> buf(pattern.size() + 1024);
    for (char* p = mod_find_first(pattern.c_str(), buf.data(), buf.size()); p; p = mod_find_next())
        out.emplace_back(buf.data());
    return out;
}

int cf_open_count() {
    int n = 0;
    for (bool b : g.open) n += b;
    return n;
}

// ---- strings --------------------------------------------------------------------------

void ascii_lower_str(std::string& s) {
    for (char& c : s) c = ascii_lower(c);
}

void ascii_upper_str(std::string& s) {
    for (char& c : s) c = ascii_upper(c);
}

std::size_t name_part_start(const std::string& name) {
    const std::size_t p = name.find_last_of("/\\");
    return p == std::string::npos ? 0 : p + 1;
}

bool has_extension(const std::string& name) {
    return name.find('.', name_part_start(name)) != std::string::npos;
}

void set_extension(std::string& name, const char* ext) {
    const std::size_t start = name_part_start(name);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot >= start) name.erase(dot);
    name += '.';
    name += ext;
}

long find_text(const char* hay, const char* needle) {
    const char* p = std::strstr(hay, needle);
    return p ? static_cast<long>(p - hay) : -1;
}

std::string join_message(const char* a, const char* b) { return std::string(a) + b; }

long find_counted_name(const std::uint8_t* table, std::size_t table_size, const char* name) {
    const std::size_t len = std::strlen(name);
    std::size_t pos = 0;
    while (pos < table_size) {
        const std::size_t n = table[pos];
        if (pos + 1 + n > table_size) break;  // a cut entry ends the table
        if (n == len && std::memcmp(table + pos + 1, name, n) == 0) return static_cast<long>(pos);
        pos += 1 + n;
    }
    return -1;
}

void append_bytes(std::uint8_t* dst, std::size_t& offset, const void* src, std::size_t n) {
    std::memcpy(dst + offset, src, n);
    offset += n;
}

}  // namespace vok
