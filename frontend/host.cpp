// Host record, ExternNamePool and the error classes of the front end (see host.h). The
// compile entry points live in expr.cpp beside the parser they drive.
#include "frontend/host.h"

#include <cstring>

#include "frontend/expr.h"
#include "frontend/rt_emitter.h"
#include "platform/hash_table.h"
#include "platform/text.h"

namespace vok {

namespace {

// ExternNamePool. The hash index stores ids; the probe item is the id the new name would
// get (its copy already sits at the end of the text block).
struct NamePool {
    std::uint32_t* offsets = nullptr;
    std::uint32_t capacity = 0;
    char* block = nullptr;
    std::uint32_t block_size = 0;
    std::uint32_t count = 0;
    std::uint32_t used = 0;
    int index = -1;
};
// The host the compiler was given, and its pool of external names.
struct HostLocal {
    CompilerHost* host = nullptr;
    NamePool pool;
};
HostLocal g;

const char* pool_name(std::int32_t id) { return g.pool.block + g.pool.offsets[id]; }
HashKey pool_key(std::int32_t id) {
    const char* n = pool_name(id);
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int pool_compare(std::int32_t a, std::int32_t b) { return std::strcmp(pool_name(a), pool_name(b)) != 0; }

}  // namespace

void set_compiler_host(CompilerHost* host) {
    g.host = host;
    init_emitter(host ? host->routine_lookup : nullptr);
    reset_parser_state();
}

CompilerHost* compiler_host() { return g.host; }

void reset_extern_names() {
    if (g.pool.index >= 0) htab_close(g.pool.index);
    g.pool.index = -1;
    g.pool.count = 0;
    g.pool.used = 0;
}

void init_extern_names(std::uint32_t* offsets, std::uint32_t capacity, char* block, std::uint32_t block_size) {
    reset_extern_names();
    g.pool.offsets = offsets;
    g.pool.capacity = capacity;
    g.pool.block = block;
    g.pool.block_size = block_size;
}

std::int32_t intern_extern_name(const char* name) {
    if (!name || !g.pool.offsets || !g.pool.block) return -1;
    if (g.pool.index < 0) {
        g.pool.index = htab_open(g.pool.capacity + g.pool.capacity / 4, pool_compare, pool_key);
        if (g.pool.index < 0) return -1;
    }
    if (g.pool.count >= g.pool.capacity) {
        // Full: an existing name is still found.
        std::size_t len = std::strlen(name);
        char up[256];
        if (len >= sizeof up) return -1;
        std::memcpy(up, name, len + 1);
        upcase_text(up);
        for (std::uint32_t i = 0; i < g.pool.count; ++i)
            if (std::strcmp(pool_name(static_cast<std::int32_t>(i)), up) == 0) return static_cast<std::int32_t>(i);
        return -1;
    }
    std::size_t len = std::strlen(name);
    if (g.pool.used + len + 1 >= g.pool.block_size) return -1;   // strictly below the block size
    char* copy = g.pool.block + g.pool.used;
    std::memcpy(copy, name, len + 1);
    upcase_text(copy);
    std::int32_t id = static_cast<std::int32_t>(g.pool.count);
    g.pool.offsets[id] = g.pool.used;
    std::int32_t found = htab_insert(g.pool.index, id);
    if (found != id) return found;   // an equal name: the copy is dropped
    ++g.pool.count;
    g.pool.used += static_cast<std::uint32_t>(len + 1);
    return id;
}

const char* extern_names_text() { return g.pool.block; }
const std::uint32_t* extern_names_offsets() { return g.pool.offsets; }
std::uint32_t extern_names_count() { return g.pool.count; }
std::uint32_t extern_names_size() { return g.pool.used; }
const char* extern_name_at(std::int32_t id) {
    if (id < 0 || static_cast<std::uint32_t>(id) >= g.pool.count) return nullptr;
    return pool_name(id);
}

FrontClass classify_front_code(int code) {
    switch (code) {
    case 22: case 23: case 100: case 101: case 200: return FrontClass::Fatal;
    case 150: return FrontClass::Warning4;
    case 20: case 21: case 24: case 151: case 152: case 153: case 154: case 155: return FrontClass::Warning3;
    case 8: case 17: return FrontClass::ErrorNoText;
    default: return FrontClass::Error;
    }
}

void host_use_token_stream(CompilerHost& h) {
    h.token = &current_token();
    h.read_raw_token = read_raw_token;
    h.read_token = read_token;
    h.unread_token = unread_token;
    h.save_token_state = save_token_state;
    h.restore_token_state = restore_token_state;
    h.classify_word = classify_word;
}

}  // namespace vok
