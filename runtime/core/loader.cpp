// The module loader and the procedure table (see loader.h).
//
// The table, its name pool and the open module's four blocks live in the arena. At most one
// module file is open at a time; a unit of another module reopens its file. Everything read
// from a module is checked before it is used: the header and table bounds against the file
// size, the directory's names and unit extents, and each unit's own layout and call fix-ups
// when it is first read.
#include "runtime/core/loader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/files.h"
#include "platform/hash_table.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/code_check.h"
#include "runtime/core/fase.h"
#include "runtime/core/interp.h"
#include "runtime/core/line_info.h"
#include "runtime/core/link_table.h"
#include "runtime/core/routines.h"
#include "runtime/core/startup.h"
#include "runtime/core/translate.h"

namespace vok {

namespace {

constexpr std::uint8_t* kNotLoaded = nullptr;

// The deferred name of a refused call starts with a byte no name holds, then the number of
// the error it raises.
constexpr char kRefusedCall = '\x01';

}  // namespace

ProcTable proc_table;

namespace {

// The one open module.
struct OpenModule {
    std::string path;
    int fh = kNoFile;
    std::uint64_t size = 0;
    ModuleHeader h;
    std::uint8_t* dir = nullptr;
    std::uint8_t* names = nullptr;
    std::uint8_t* ext_table = nullptr;
    std::uint8_t* ext_text = nullptr;
};
// The open module, the text of the last load message, and the binders the library and
// table floors give (runtime_install_hooks).
struct LoaderLocal {
    OpenModule om;
    char load_text[600];
    ExtBinder vedll;
    ExtBinder qdrv;
};
LoaderLocal g;

// ---- arena helpers ----

void* arena_take(std::uint64_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes > 0xFFFFFFF0ull) return nullptr;
    return para_alloc(static_cast<std::uint32_t>((bytes + 15) / 16));
}
void arena_give(void* p) {
    if (p) para_free(p);
}

// ---- hash index ----

HashKey entry_key(std::int32_t item) {
    const char* n = proc_table.pool + proc_table.entries[item].name;
    return {n, static_cast<std::uint32_t>(std::strlen(n))};
}
int entry_compare(std::int32_t a, std::int32_t b) {
    return std::strcmp(proc_table.pool + proc_table.entries[a].name, proc_table.pool + proc_table.entries[b].name);
}

std::uint32_t index_buckets(std::uint32_t capacity) {
    std::uint32_t c = capacity < 20 ? 20 : capacity;
    return c + capacity / 4;
}

void index_close() {
    if (proc_table.index >= 0) htab_close(proc_table.index);
    proc_table.index = -1;
}

// Rebuilds the index over every entry (after the table moved or was trimmed).
void index_rebuild() {
    index_close();
    proc_table.index = htab_open(index_buckets(proc_table.capacity), entry_compare, entry_key);
    if (proc_table.index < 0) rt_error_text(ERR_NO_MEMORY, "hTab");
    for (std::uint32_t i = 0; i < proc_table.count; ++i) {
        if (htab_insert(proc_table.index, static_cast<std::int32_t>(i)) != static_cast<std::int32_t>(i))
            rt_error_text(ERR_INTERNAL, "IHTab");
    }
}

// A new table of `capacity` entries (kept only when it can be had), or a new pool.
bool table_resize(std::uint32_t capacity) {
    // A table larger than the hash service can index is refused like one the arena cannot
    // hold: the old table stays, and the procedures that do not fit are reported.
    if (htab_bucket_count_for(index_buckets(capacity)) == 0) return false;
    auto* e = static_cast<ProcEntry*>(arena_take(std::uint64_t{capacity} * sizeof(ProcEntry)));
    if (!e) return false;
    if (proc_table.count) std::memcpy(e, proc_table.entries, proc_table.count * sizeof(ProcEntry));
    arena_give(proc_table.entries);
    proc_table.entries = e;
    proc_table.capacity = capacity;
    ++proc_table.generation;
    index_rebuild();
    return true;
}
bool pool_resize(std::uint32_t size) {
    auto* p = static_cast<char*>(arena_take(size));
    if (!p) return false;
    if (proc_table.pool_used) std::memcpy(p, proc_table.pool, proc_table.pool_used);
    arena_give(proc_table.pool);
    proc_table.pool = p;
    proc_table.pool_size = size;
    return true;
}

// Appends a NUL-ended text to the name pool; its offset, or -1 when there is no room.
std::int64_t pool_add(const char* text) {
    std::size_t n = std::strlen(text) + 1;
    if (std::uint64_t{proc_table.pool_used} + n > proc_table.pool_size) return -1;
    std::memcpy(proc_table.pool + proc_table.pool_used, text, n);
    std::uint32_t off = proc_table.pool_used;
    proc_table.pool_used += static_cast<std::uint32_t>(n);
    return off;
}

// ---- the open module ----

void module_close() {
    if (g.om.fh != kNoFile && g.om.fh > 0) fh_close(g.om.fh);
    g.om.fh = kNoFile;
    arena_give(g.om.dir);
    arena_give(g.om.names);
    arena_give(g.om.ext_table);
    arena_give(g.om.ext_text);
    g.om.dir = g.om.names = g.om.ext_table = g.om.ext_text = nullptr;
    g.om.path.clear();
}

bool read_exact(std::uint64_t bytes, std::uint8_t* into) {
    return bytes == 0 || (bytes <= 0xFFFFFFFFull && fh_read(g.om.fh, static_cast<std::uint32_t>(bytes), into) == bytes);
}

bool seek_to(std::uint64_t offset) { return fh_seek(g.om.fh, 0, static_cast<std::int64_t>(offset)) == static_cast<std::int64_t>(offset); }

// Opens a module and takes in its header and tables; MOD_OK or the result code.
int module_open(const char* path) {
    if (g.om.fh > 0 && g.om.path == path) return MOD_OK;
    module_close();
    int fh = fh_open(path, "rs");
    if (fh <= 0) return MOD_CANNOT_OPEN;
    g.om.fh = fh;
    g.om.path = path;
    auto fail = [](int code) {
        module_close();
        return code;
    };
    std::int64_t end = fh_seek(g.om.fh, 2, 0);
    if (end < 0 || fh_seek(g.om.fh, 0, 0) != 0) return fail(MOD_READ_ERROR);
    g.om.size = static_cast<std::uint64_t>(end);
    std::uint8_t raw[kModuleHeaderSize];
    if (!read_exact(kModuleHeaderSize, raw)) return fail(MOD_READ_ERROR);
    if (int rc = module_header_decode(raw, g.om.h)) return fail(rc);
    if (int rc = module_layout_check(g.om.h, g.om.size)) return fail(rc);
    const std::uint64_t dir_bytes = std::uint64_t{kModuleProcEntrySize} * g.om.h.proc_count;
    g.om.dir = static_cast<std::uint8_t*>(arena_take(dir_bytes));
    g.om.names = static_cast<std::uint8_t*>(arena_take(g.om.h.name_block_size));
    g.om.ext_table = static_cast<std::uint8_t*>(arena_take(4ull * g.om.h.ext_count));
    g.om.ext_text = static_cast<std::uint8_t*>(arena_take(g.om.h.ext_text_size));
    if (!g.om.dir || !g.om.names || !g.om.ext_table || !g.om.ext_text) return fail(MOD_NO_MEMORY);
    // The name block is read straight behind the directory, without a seek.
    if (!seek_to(g.om.h.dir_offset) || !read_exact(dir_bytes, g.om.dir) || !read_exact(g.om.h.name_block_size, g.om.names))
        return fail(MOD_READ_ERROR);
    if (!seek_to(g.om.h.ext_table_offset) || !read_exact(4ull * g.om.h.ext_count, g.om.ext_table))
        return fail(MOD_READ_ERROR);
    if (!seek_to(g.om.h.ext_text_offset) || !read_exact(g.om.h.ext_text_size, g.om.ext_text))
        return fail(MOD_READ_ERROR);
    if (int rc = module_tables_check(g.om.h, g.om.size, g.om.dir, g.om.names, g.om.ext_table, g.om.ext_text)) return fail(rc);
    return MOD_OK;
}

const char* open_ext_name(void*, std::uint32_t number) {
    return module_ext_name(g.om.h, g.om.ext_table, g.om.ext_text, number);
}

// The file part of a path: behind the last '\', '/' or ':'.
const char* file_part(const char* path) {
    const char* p = path;
    for (const char* c = path; *c; ++c)
        if (*c == '\\' || *c == '/' || *c == ':') p = c + 1;
    return p;
}

void form_redefinition(const char* name, const char* new_path, const char* old_path) {
    std::string t = name;
    t += " <";
    t += file_part(new_path);
    t += ", ";
    t += file_part(old_path);
    t += ">";
    std::size_t n = t.size() < sizeof g.load_text - 1 ? t.size() : sizeof g.load_text - 1;
    std::memcpy(g.load_text, t.data(), n);
    g.load_text[n] = 0;
}

// Error 87 with the module's path as a counted text, as the start-up reports a bad module.
[[noreturn]] void damaged_module(const char* path) {
    std::uint8_t operand[2 + 255];
    std::size_t n = std::strlen(path) < 255 ? std::strlen(path) : 255;
    operand[0] = 5;
    operand[1] = static_cast<std::uint8_t>(n);
    std::memcpy(operand + 2, path, n);
    rt_error(ERR_MODULE_CORRUPT, operand);
}

// ---- VECALL ----

[[noreturn]] void execfn() { rt_error_text(ERR_INTERNAL, "EXECFN"); }

void vecall_run(const VWord* args, const Callee& target) {
    if (!target) execfn();
    vecall_push();
    invoke(target, args + 2);
    vecall_pop();
}

// Inline into the call stub: a procedure call is the loader's hottest path.
[[gnu::always_inline]] inline void run_entry(std::int32_t index, const VWord* args);

void vecall_vedll_stub(const VWord* args) {
    vecall_run(args, Callee{nullptr, -1, link_hooks.vedll.call, static_cast<std::uint32_t>(args[1])});
}
void vecall_qdrv_stub(const VWord* args) {
    vecall_run(args, Callee{nullptr, -1, link_hooks.qdrv.call, static_cast<std::uint32_t>(args[1])});
}

// Runs a procedure's unit with its line information around it.
void run_procedure(std::uint8_t* unit, bool verified, const char* wrong_kind_tag) {
    LineSave saved = linfo_save();
    const char* source = unit_source_name(unit);
    linfo_set(0, source ? source : "", 0);
    if (unit_kind(unit) != UNIT_PCODE) rt_error_text(ERR_INTERNAL, wrong_kind_tag);
    fase_set_consts(unit_pool(unit));
    if (verified) run_unit_verified(unit);
    else run_unit(unit);
    linfo_restore(saved);
}

inline void run_entry(std::int32_t index, const VWord* args) {
    std::uint8_t* unit;
    if (index >= 0 && static_cast<std::uint32_t>(index) < proc_table.count && proc_table.entries[index].unit != kNotLoaded) {
        unit = proc_table.entries[index].unit;  // nearly every call
    } else if (!(unit = phs_code(index))) {
        PhsInfo info{};
        rt_error_text(ERR_PROC_NOT_FOUND, phs_info(index, &info) ? info.name : "");
    }
    // What the call needs of the entry is read now: a module loaded while the procedure
    // runs may move the table.
    const ProcEntry& e = proc_table.entries[index];
    open_fase(proc_run_name(e), args);
    if (!e.verified) {
        run_procedure(unit, false, "RUN PHASE");
        close_fase();
        return;
    }
    run_verified_level(e, unit);
}

}  // namespace

LinkHooks link_hooks;
// Calls made through a call stub nest at most kVecallDepth deep. Code is never moved or
// swapped out, so no caller's saved instruction pointer ever needs re-basing and nothing
// but the depth is kept.
int vecall_top = 0;

void vecall_overflow() { rt_error_text(ERR_INTERNAL, "VECALL OVERFLOW"); }
void vecall_underflow() { rt_error_text(ERR_INTERNAL, "VECALL UNDERFLOW"); }

void vecall_proc_stub(const VWord* args) {
    std::int32_t index = static_cast<std::int32_t>(static_cast<std::uint32_t>(args[1]));
    if (index < 0 || static_cast<std::uint32_t>(index) >= proc_table.count) execfn();
    if (link_hooks.proc_call != phs_call) return vecall_run(args, Callee{nullptr, index});
    // The loader's own call of a procedure, without the detour through the hook.
    vecall_push();
    run_entry(index, args + 2);
    vecall_pop();
}

// ---- procedure table ----------------------------------------------------------------------

bool proc_table_size(int release) {
    if (release == 1) {
        module_close();
        index_close();
        arena_give(proc_table.entries);
        arena_give(proc_table.pool);
        const std::uint32_t generation = proc_table.generation;
        proc_table = ProcTable{};
        proc_table.generation = generation + 1;
        vecall_top = 0;
        return false;
    }
    vecall_top = 0;
    for (int n = kProcTableStart; n >= kProcTableMin; n -= kProcTableStep) {
        void* t = arena_take(std::uint64_t(n) * sizeof(ProcEntry));
        void* p = t ? arena_take(std::uint64_t(n) * kProcNameBytesPerEntry) : nullptr;
        void* probe = p ? fmbuf_alloc(kProcHeadroom) : nullptr;
        if (probe) {
            fmbuf_free(probe);
            proc_table.entries = static_cast<ProcEntry*>(t);
            proc_table.capacity = static_cast<std::uint32_t>(n);
            proc_table.pool = static_cast<char*>(p);
            proc_table.pool_size = static_cast<std::uint32_t>(n * kProcNameBytesPerEntry);
            proc_table.count = proc_table.pool_used = 0;
            ++proc_table.generation;
            return false;
        }
        arena_give(p);
        arena_give(t);
    }
    return true;
}

bool mod_load(const char* path, int* code, const char** text, RedefineCallback redefined) {
    g.load_text[0] = 0;
    if (text) *text = g.load_text;
    auto result = [&](int c) {
        if (code) *code = c;
        std::strncpy(g.load_text, module_result_text(c), sizeof g.load_text - 1);
        return c != MOD_OK && c != MOD_CANNOT_OPEN;
    };
    int rc = module_open(path);
    if (rc) return result(rc);
    if (!proc_table.entries || !proc_table.pool) {
        module_close();
        return result(MOD_TABLE_FULL);
    }
    const std::uint32_t n = g.om.h.proc_count;
    // Grow first, so that a module finds room for its path and its names.
    if (std::uint64_t{proc_table.count} + n + 1 >= proc_table.capacity) {
        std::uint64_t want = std::uint64_t{proc_table.count} + n + 1;
        if (want < std::uint64_t{proc_table.capacity} + kProcGrowEntries) want = std::uint64_t{proc_table.capacity} + kProcGrowEntries;
        if (want <= 0x7FFFFFFF) table_resize(static_cast<std::uint32_t>(want));
    }
    const std::uint64_t need = std::uint64_t{proc_table.pool_used} + g.om.h.name_block_size + std::strlen(path) + 1 + 200;
    if (need > proc_table.pool_size) {
        std::uint64_t want = need;
        if (want < std::uint64_t{proc_table.pool_size} + kProcGrowPool) want = std::uint64_t{proc_table.pool_size} + kProcGrowPool;
        if (want <= 0xFFFFFFF0ull) pool_resize(static_cast<std::uint32_t>(want));
    }
    std::int64_t module_off = pool_add(path);
    if (module_off < 0) {
        module_close();
        return result(MOD_TABLE_FULL);
    }
    int outcome = MOD_OK;
    for (std::uint32_t i = 0; i < n && outcome == MOD_OK; ++i) {
        ModuleProcEntry d = module_entry_decode(g.om.dir + std::size_t{kModuleProcEntrySize} * i);
        if (proc_table.index < 0) {
            proc_table.index = htab_open(index_buckets(proc_table.capacity), entry_compare, entry_key);
            if (proc_table.index < 0) {
                outcome = MOD_NO_MEMORY;
                break;
            }
        }
        const char* name = reinterpret_cast<const char*>(g.om.names + d.name_offset);
        if (proc_table.count + 1 >= proc_table.capacity) {
            outcome = MOD_TABLE_FULL;
            break;
        }
        std::int64_t name_off = pool_add(name);
        if (name_off < 0) {
            outcome = MOD_TABLE_FULL;
            break;
        }
        ProcEntry& e = proc_table.entries[proc_table.count];
        e = ProcEntry{static_cast<std::uint32_t>(module_off), static_cast<std::uint32_t>(name_off), d.unit_size,
                      d.unit_offset, kNotLoaded, false, {}, false, 0, 0, nullptr, nullptr};
        std::int32_t stored = htab_insert(proc_table.index, static_cast<std::int32_t>(proc_table.count));
        if (stored == static_cast<std::int32_t>(proc_table.count)) {
            ++proc_table.count;
            continue;
        }
        // A redefinition: the later module's procedure replaces the earlier one.
        proc_table.pool_used = static_cast<std::uint32_t>(name_off);
        ProcEntry& old = proc_table.entries[stored];
        form_redefinition(name, path, proc_table.pool + old.module);
        old.module = static_cast<std::uint32_t>(module_off);
        old.size = d.unit_size;
        old.file_offset = d.unit_offset;
        old.unit = kNotLoaded;
        old.verified = false;
        old.prologue = {};
        old.translated = 0;
        old.keeps_param = false;
        ++proc_table.generation;
        if (!redefined) {
            outcome = MOD_REDEFINED;
            break;
        }
        redefined(g.load_text);
    }
    module_close();
    if (outcome == MOD_REDEFINED) {
        if (code) *code = outcome;
        return true;
    }
    return result(outcome);
}

void proc_table_finish() {
    if (!proc_table.entries) rt_error(ERR_NO_MEMORY);
    // The table becomes count + spare entries, unless that is more than the name index can
    // hold: then the table it has (the largest the index allows) stays.
    const std::uint32_t cap = proc_table.count + kProcGrowEntries;
    const std::uint32_t pool = proc_table.pool_used + kProcGrowPool;
    const bool indexable = htab_bucket_count_for(index_buckets(cap)) != 0;
    if ((indexable && !table_resize(cap)) || !pool_resize(pool)) rt_error(ERR_NO_MEMORY);
}

std::int32_t phs_find(const char* name) {
    if (proc_table.count == 0 || proc_table.index < 0 || !name) return -1;
    // The name is placed at the end of the pool as the probe item, one entry past the last.
    std::size_t n = std::strlen(name) + 1;
    if (std::uint64_t{proc_table.pool_used} + n > proc_table.pool_size || proc_table.count >= proc_table.capacity) rt_error_text(ERR_INTERNAL, "PHSNAME");
    std::memcpy(proc_table.pool + proc_table.pool_used, name, n);
    proc_table.entries[proc_table.count].name = proc_table.pool_used;
    return htab_find(proc_table.index, static_cast<std::int32_t>(proc_table.count));
}

std::int32_t proc_count() { return static_cast<std::int32_t>(proc_table.count); }
std::int32_t proc_capacity() { return static_cast<std::int32_t>(proc_table.capacity); }

bool phs_info(std::int32_t index, PhsInfo* out) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= proc_table.count) return false;
    const ProcEntry& e = proc_table.entries[index];
    if (out) *out = {proc_table.pool + e.name, proc_table.pool + e.module, e.size, e.unit != kNotLoaded};
    return true;
}

std::uint8_t* phs_code(std::int32_t index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= proc_table.count) return nullptr;
    ProcEntry& e = proc_table.entries[index];
    if (e.unit != kNotLoaded) return e.unit;
    auto* unit = static_cast<std::uint8_t*>(arena_take(e.size));
    if (!unit) rt_error_text(ERR_NO_MEMORY, "STATIC LOAD PHASE");
    const char* path = proc_table.pool + e.module;
    if (module_open(path) != MOD_OK || !seek_to(e.file_offset) || !read_exact(e.size, unit)) {
        arena_give(unit);
        return nullptr;
    }
    // A unit that does not hold together is a damaged module, reported as such.
    UnitHeader h;
    unit_header_read(unit, h);
    std::vector<RefusedCall> refused;
    if (!unit_is_valid(unit, e.size) || h.consts_byte >= h.oref_offset - h.pool_offset ||
        !code_check(unit, open_ext_name, nullptr, &refused)) {
        arena_give(unit);
        damaged_module(path);
    }
    // The constant area is the unit's own pool; its variable references are bound anew.
    wr32(unit + unit_hdr::const_area, 0);
    unit_pool(unit)[h.consts_byte] = 0;
    kx_init_const(unit);
    const char* unresolved = nullptr;
    int rc = phs_fixup(unit, open_ext_name, nullptr, &unresolved, refused);
    if (rc == FIXUP_BAD_UNIT) {
        arena_give(unit);
        damaged_module(path);
    }
    if (rc == FIXUP_UNRESOLVED) {
        run_state.cur_proc_name = proc_table.pool + e.name;
        rt_error_text(ERR_PROC_NOT_FOUND, unresolved);
    }
    e.unit = unit;
    e.verified = pcode_verify(unit);
    e.prologue = e.verified ? pcode_param_prologue(unit) : ParamPrologue{};
    e.translated = e.verified && translate_enabled() ? translation_make(unit) : 0;
    e.keeps_param = e.translated && translation_keeps_param(e.translated);
    const char* name = unit_name(unit);
    const char* source = unit_source_name(unit);
    e.run_name = name;   // without one, the table's name (its pool may move) is taken
    e.source = source ? source : "";
    return e.unit;
}

int phs_fixup(std::uint8_t* unit, ExtNameFn ext_name, void* ctx, const char** unresolved,
              const std::vector<RefusedCall>& refused) {
    std::uint8_t* code = unit + kUnitHeaderSize;
    const std::uint32_t length = unit_code_length(unit);
    const std::uint32_t n = unit_fixup_count(unit);
    // Every number must name an external, and no two call sites may share bytes: binding
    // rewrites a site's number and the opcode in front of it, which would corrupt a site
    // that overlaps it. Sites of real code stand at least 5 bytes apart.
    std::vector<std::uint32_t> sites(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t pos = unit_fixup_pos(unit, i);
        if (pos < 1 || std::uint64_t{pos} + 4 > length || !ext_name(ctx, rd32(code + pos))) return FIXUP_BAD_UNIT;
        sites[i] = pos;
    }
    std::sort(sites.begin(), sites.end());
    for (std::uint32_t i = 1; i < n; ++i)
        if (sites[i] - sites[i - 1] < 5) return FIXUP_BAD_UNIT;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t pos = unit_fixup_pos(unit, i);
        const char* name = ext_name(ctx, rd32(code + pos));
        auto at = std::lower_bound(refused.begin(), refused.end(), pos,
                                   [](const RefusedCall& c, std::uint32_t site) { return c.site < site; });
        if (at != refused.end() && at->site == pos) {
            if (run_state.run_mode != 'R') {
                if (unresolved) *unresolved = name;
                return FIXUP_UNRESOLVED;
            }
            // Bound as a deferred call whose binding, when it runs, raises the error.
            std::uint8_t& op = code[pos - 1];
            if (op != OP_CALL && op != OP_PUSHV) return FIXUP_BAD_UNIT;
            op = op == OP_CALL ? OP_DEFCALL : OP_DEFVAL;
            const char mark[] = {kRefusedCall, static_cast<char>(at->error), 0};
            wr32(code + pos, late_add((std::string(mark) + name).c_str()));
            continue;
        }
        int routine = link_index_by_name(name);
        if (routine >= 0) {
            wr32(code + pos, static_cast<std::uint32_t>(routine));
            continue;
        }
        if (run_state.run_mode != 'R') {
            if (unresolved) *unresolved = name;
            return FIXUP_UNRESOLVED;
        }
        int answer = link_hooks.link ? link_hooks.link(code, length, pos, name) : 0;
        if (answer == 0 && link_hooks.defer) answer = link_hooks.defer(code, length, pos, name);
        if (answer == 0) wr32(code + pos, kUnboundCallable);
        // The link hook has bound the opcode 10 behind an opcode 5 as well; its own fix-up,
        // when it is the next one, must not bind it again.
        if (answer == 2 && i + 1 < n && unit_fixup_pos(unit, i + 1) == pos + 5) ++i;
    }
    return FIXUP_OK;
}

// ---- hooks --------------------------------------------------------------------------------

void link_hooks_install(const LinkHooks& hooks) {
    link_hooks = hooks;
    ++proc_table.generation;
}

void loader_set_vedll_binder(const ExtBinder& binder) {
    g.vedll = binder;
    link_hooks.vedll = binder;
}

void loader_set_qdrv_binder(const ExtBinder& binder) {
    g.qdrv = binder;
    link_hooks.qdrv = binder;
}

LinkHooks loader_hooks() {
    LinkHooks h;
    h.vedll = g.vedll;
    h.qdrv = g.qdrv;
    h.defer = phs_defer;
    h.bind = phs_bind;
    h.proc_call = phs_call;
    h.link = phs_link;
    h.find_proc = phs_find;
    return h;
}

std::uint32_t vecall_proc_stub_index() { return callable_index(vecall_proc_stub); }
std::uint32_t vecall_vedll_stub_index() { return callable_index(vecall_vedll_stub); }
std::uint32_t vecall_qdrv_stub_index() { return callable_index(vecall_qdrv_stub); }

int phs_link(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name) {
    std::int32_t index = phs_find(name);
    if (index < 0) return 0;
    std::uint8_t& op = code[pos - 1];
    switch (op) {
        case OP_CALL:
            op = OP_CALLPROC;
            wr32(code + pos, static_cast<std::uint32_t>(index));
            return 1;
        case OP_REFD:
            op = OP_REFI;
            wr32(code + pos, static_cast<std::uint32_t>(index));
            return 1;
        case OP_PUSHV:
            if (std::uint64_t{pos} + 9 > length || code[pos + 4] != OP_CALLST) rt_error_text(ERR_INTERNAL, "RUNFIX");
            wr32(code + pos, static_cast<std::uint32_t>(index));
            wr32(code + pos + 5, vecall_proc_stub_index());
            return 2;
        default:
            return 0;
    }
}

int phs_defer(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name) {
    std::uint8_t& op = code[pos - 1];
    // The binding of a deferred value push rewrites the opcode 10 behind it as well: it
    // must stand inside the code.
    if (op == OP_PUSHV && std::uint64_t{pos} + 9 > length) rt_error_text(ERR_INTERNAL, "RUN2FIX");
    std::uint8_t to;
    switch (op) {
        case OP_CALL: to = OP_DEFCALL; break;
        case OP_PUSHV: to = OP_DEFVAL; break;
        case OP_REFD: to = OP_DEFREF; break;
        default: return 0;
    }
    op = to;
    wr32(code + pos, late_add(name));
    return 1;
}

void phs_bind(std::uint8_t* ip) {
    const std::uint8_t op = ip[0];
    if (op != OP_DEFCALL && op != OP_DEFVAL && op != OP_DEFREF) rt_error_text(ERR_INTERNAL, "RUN2FIX");
    const char* name = late_name(rd32(ip + 1));
    if (!name) rt_error_text(ERR_PROC_NOT_FOUND, "");
    if (name[0] == kRefusedCall && name[1]) rt_error_text(static_cast<ErrorCode>(name[1]), name + 2);
    // The three kinds of target, in the order they are asked, with what each opcode becomes.
    struct Target {
        std::int32_t value;
        std::uint8_t call, ref;
        std::uint32_t stub;
        const char* tag;
    } t{};
    std::int32_t (*find)(const char*) = link_hooks.find_proc ? link_hooks.find_proc : phs_find;
    if ((t.value = find(name)) >= 0) {
        t = {t.value, OP_CALLPROC, OP_REFI, vecall_proc_stub_index(), "RUN2FIX"};
    } else if (link_hooks.vedll.find && (t.value = link_hooks.vedll.find(name)) != -1) {
        t = {t.value, OP_VEDLLCALL, 82, vecall_vedll_stub_index(), "RUN2FIX_VEDLL"};
    } else if (link_hooks.qdrv.find && (t.value = link_hooks.qdrv.find(name)) != -1) {
        t = {t.value, OP_QDRVCALL, 84, vecall_qdrv_stub_index(), "RUN2FIX_QDRV"};
    } else {
        rt_error_text(ERR_PROC_NOT_FOUND, name);
    }
    const std::uint32_t value = static_cast<std::uint32_t>(t.value);
    if (op == OP_DEFVAL) {
        if (ip[5] != OP_CALLST) rt_error_text(ERR_INTERNAL, t.tag);
        wr32(ip + 6, t.stub);
        wr32(ip + 1, value);
        ip[0] = OP_PUSHV;
        return;
    }
    wr32(ip + 1, value);
    ip[0] = op == OP_DEFCALL ? t.call : t.ref;
}

void phs_call(std::int32_t index, const VWord* args) {
    static const VWord no_args[kGateMaxWords] = {};
    run_entry(index, args ? args : no_args);
}

// ---- routines of the name table -----------------------------------------------------------

void rtn_KXEXESWP(const VWord* args) {
    const char* name = reinterpret_cast<const char*>(args[0]);
    open_fase(name, args + 2);
    const std::int32_t index = phs_find(name);
    std::uint8_t* unit = phs_code(index);
    if (!unit) rt_error_text(ERR_PROC_NOT_FOUND, name ? name : "");
    run_procedure(unit, proc_table.entries[index].verified, "SWAP PHASE");
    close_fase();
}

void rtn_KXPSDVECALL(const VWord* args) {
    const Routine r = callable_at(static_cast<std::uint32_t>(args[1]));
    if (!r) execfn();
    vecall_push();
    r(args + 2);
    vecall_pop();
}

void rtn_KXREAVECALL(const VWord*) { rt_error_text(ERR_INTERNAL, "Dummy"); }

// No procedure code is ever swapped out, so no address lies in swapped code.
void rtn_GETSWAP_OVKLDR(const VWord*) {}

}  // namespace vok
