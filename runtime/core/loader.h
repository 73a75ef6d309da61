// The module loader and the procedure table.
//
// The loader takes the directory of each module file into one procedure table that spans all
// loaded modules, finds procedures by name, reads a procedure's code unit from its module the
// first time it is called, binds the unit's constants and call sites, and runs procedures
// called by name. A unit once read stays where it is until the program ends.
//
// Binding writes 32-bit numbers into the code, never addresses: a routine of the name table
// becomes its callable index (runtime/core/link_table.h), a procedure its index in this table,
// a name that is neither yet becomes a deferred opcode holding a late-bound name index.
#pragma once
#include <cstdint>
#include <vector>

#include "format/module_file.h"
#include "format/vm_types.h"
#include "platform/rt_error.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/interp.h"

namespace vok {

// ---- Procedure table ------------------------------------------------------------------------

inline constexpr int kProcTableStart = 10000;    // first size tried at start-up
inline constexpr int kProcTableStep = 300;       // ... then smaller by this step
inline constexpr int kProcTableMin = 100;        // ... down to this; below it error 97
inline constexpr int kProcNameBytesPerEntry = 20;
inline constexpr int kProcHeadroom = 350000;     // bytes that must stay free after sizing
inline constexpr int kProcGrowEntries = 50;      // least growth of the table; spare at finish
inline constexpr int kProcGrowPool = 10240;      // least growth of the name pool; spare at finish
inline constexpr int kVecallDepth = 50;          // VECALL records; error 2 "VECALL OVERFLOW"

// release = 1 releases every table of the loader (exit path). Otherwise sizes the table at
// start-up; true on failure (start-up raises error 97).
bool proc_table_size(int release);

// Called when a module redefines a procedure; gets the redefinition text
// "NAME <new.vok, old.vok>" and loading goes on.
using RedefineCallback = void (*)(const char* text);

// Loads a module's directory. False when the directory was taken in (*code = 0) or when the
// file cannot be opened (*code = 1); true with *code 2-10 (ModuleResult) on failure.
// *text (when not null) receives the reason text or the redefinition text; it stays valid
// until the next mod_load.
bool mod_load(const char* path, int* code, const char** text, RedefineCallback redefined);

// After the last module of the command line: trims the table and the pool to what is used
// plus their spare, and rebuilds the index; error 97 on failure.
void proc_table_finish();

// Procedure index of an exact, case-sensitive name, or -1.
std::int32_t phs_find(const char* name);
// The procedure's unit, read and bound on first use; null for an index out of range or a
// unit that cannot be read.
std::uint8_t* phs_code(std::int32_t index);

struct PhsInfo {
    const char* name;
    const char* module;   // path of the module file that holds the procedure
    std::uint32_t size;
    bool loaded;
};
bool phs_info(std::int32_t index, PhsInfo* out);  // false for an index out of range
std::int32_t proc_count();
std::int32_t proc_capacity();  // entries the table has room for (tests, diagnostics)

// Binds the call sites of a unit (its call fix-up list) with the external names of the
// module it came from: `ext_name(number)` gives the name, or null for a bad number. Every
// number is checked before anything is rewritten. A routine of the name table gets its
// callable index; in run mode 'R' other names go to the link hook, then the defer hook.
// Outside run mode 'R' the first name that is not a routine is *unresolved. The sites in
// `refused` (sorted by site; the load check's refused calls) are bound to raise their
// error with their routine's name when they run (outside run mode 'R': *unresolved).
enum FixupResult { FIXUP_OK = 0, FIXUP_BAD_UNIT = 1, FIXUP_UNRESOLVED = 2 };
using ExtNameFn = const char* (*)(void* ctx, std::uint32_t number);
// A program's call of a routine whose words it does not hand over (code_check.h): the
// position of its call operand, and the error its binding raises when it runs.
struct RefusedCall {
    std::uint32_t site;
    ErrorCode error;
};
int phs_fixup(std::uint8_t* unit, ExtNameFn ext_name, void* ctx, const char** unresolved,
              const std::vector<RefusedCall>& refused = {});

// Written into a call site whose name nothing can bind (a call-gate index that names nothing).
inline constexpr std::uint32_t kUnboundCallable = 0xFFFFFFFFu;

// ---- Link hooks -----------------------------------------------------------------------------

// A binder of outside functions (VEDLL libraries, QDRV drivers): `find` gives a function code
// for a name or -1; `call` runs the function with that code and its argument words.
// `release_all` lets go of every library at the end of the program.
struct ExtBinder {
    std::int32_t (*find)(const char* name) = nullptr;
    void (*call)(std::uint32_t code, const VWord* args) = nullptr;
    void (*release_all)() = nullptr;
};

// `code` is the unit's code (byte 69), `pos` the position of the 32-bit operand (its opcode
// is at pos - 1), `length` the code length.
struct LinkHooks {
    int (*defer)(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name) = nullptr;
    // The interpreter met opcode 78, 79 or 80 at `ip`; rewrites it so that it can run again.
    void (*bind)(std::uint8_t* ip) = nullptr;
    ExtBinder vedll;
    // Runs procedure `index` with the words it is called with (the descriptor, then the
    // operand pointers).
    void (*proc_call)(std::int32_t index, const VWord* args) = nullptr;
    int (*link)(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name) = nullptr;
    std::int32_t (*find_proc)(const char* name) = nullptr;
    ExtBinder qdrv;
};

extern LinkHooks link_hooks;

// Installs the hooks (start-up). The loader's own hooks are given by loader_hooks(); the
// start-up adds the VEDLL and QDRV binders to them.
void link_hooks_install(const LinkHooks& hooks);
LinkHooks loader_hooks();
// The VEDLL binder that loader_hooks() includes (the library component registers its own);
// also put into the hooks in force.
void loader_set_vedll_binder(const ExtBinder& binder);
// The same for the QDRV binder (the database driver bridge registers its own).
void loader_set_qdrv_binder(const ExtBinder& binder);

// Link hook: a loaded procedure's name rewrites opcode 3 to 11, 6 to 7, and 5 (followed by
// 10) to the procedure index with the procedure VECALL stub in the 10. 0 not a procedure or
// another opcode, 1 linked, 2 linked and the next fix-up (the 10's) is taken care of.
int phs_link(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name);
// Defer hook: the name becomes a late-bound name; opcode 3/5/6 becomes 78/79/80 with the
// name's index. 1 deferred, 0 another opcode (the position keeps 0).
int phs_defer(std::uint8_t* code, std::uint32_t length, std::uint32_t pos, const char* name);
// Bind hook: rewrites a deferred opcode at ip to its procedure, VEDLL or QDRV form; error 49
// with the name when nothing has it.
void phs_bind(std::uint8_t* ip);

// Runs procedure `index` with an argument list that starts with the descriptor (calls from
// p-code, the start-up's entry call, the companion procedures); a null list is no
// arguments. The loader's proc_call hook.
void phs_call(std::int32_t index, const VWord* args);

// The procedure table's entries. The loader keeps them; the dispatch loop reads a callee's
// entry inline when it takes a call itself (proc_direct_entry below).
struct ProcEntry {
    std::uint32_t module;       // offset of the module's path in the name pool
    std::uint32_t name;         // offset of the procedure name in the name pool
    std::uint32_t size;         // unit size, header included
    std::uint32_t file_offset;  // of the unit in its module
    std::uint8_t* unit;         // loaded unit, or kNotLoaded
    bool verified;              // the unit's code passed pcode_verify (code never moves
                                // or is swapped out, so this holds while it is loaded)
    ParamPrologue prologue;     // of a verified unit (in the bytes behind `verified`)
    // Its steps read its one parameter alone, so that a call they take into it may leave the
    // parameter's binding pending (fase.h; translation_keeps_param).
    bool keeps_param;
    std::uint32_t spare;        // kept so that an entry costs the table what it always has
    std::uint32_t translated;   // the verified unit's translation (translate.h), 0 for none
    // Found in the unit once when it is loaded, for the calls: the name the level runs
    // under and the source name of its lines.
    const char* run_name;       // the unit's own name, or nullptr
    const char* source;
};
// What one procedure costs of the memory the table is given stays as it was.
static_assert(sizeof(ProcEntry) == 56);

struct ProcTable {
    ProcEntry* entries = nullptr;
    std::uint32_t count = 0;
    std::uint32_t capacity = 0;
    int index = -1;             // hash table over the names; -1 while not open
    char* pool = nullptr;
    std::uint32_t pool_size = 0;
    std::uint32_t pool_used = 0;
    // Goes up whenever an entry a call may have kept (proc_direct_entry) may be another one
    // or no longer callable that way: the table moved or was released, a module redefined a
    // procedure, the link hooks changed. A call step keeps its callee's entry with the
    // generation it found it under.
    std::uint32_t generation = 1;
};
extern ProcTable proc_table;

// The procedure stub that a call of a loaded procedure's name is bound to (behind its index on
// the argument stack: the index, the argument descriptor and the arguments).
void vecall_proc_stub(const VWord* args);

// The verified, loaded entry of procedure `index`, for the dispatch loop's own call while the
// loader's hook is in force; nullptr otherwise (the call then goes through the stub, which
// loads, checks and reports what the entry lacks).
inline ProcEntry* proc_direct_entry(std::uint32_t index);

// Callable indices of the three VECALL stubs (registered with the routine name table).
std::uint32_t vecall_proc_stub_index();
std::uint32_t vecall_vedll_stub_index();
std::uint32_t vecall_qdrv_stub_index();

// The VECALL record stack depth (0 between calls; at most kVecallDepth), kept by the loader;
// read inline by the interpreter's return path and by tests.
extern int vecall_top;
inline int vecall_depth() { return vecall_top; }
// A call stub's record on the VECALL stack: taken (error 2 "VECALL OVERFLOW" beyond
// kVecallDepth) and given back with the stub's two words on the argument stack.
[[noreturn]] void vecall_overflow();
[[noreturn]] void vecall_underflow();
inline void vecall_push() {
    if (vecall_top >= kVecallDepth) vecall_overflow();
    ++vecall_top;
}
inline void vecall_pop() {
    vstack_drop(8);
    if (vecall_top <= 0) vecall_underflow();
    --vecall_top;
}

// The name a procedure's level runs under.
inline const char* proc_run_name(const ProcEntry& e) { return e.run_name ? e.run_name : proc_table.pool + e.name; }

inline ProcEntry* proc_direct_entry(std::uint32_t index) {
    if (index >= proc_table.count || link_hooks.proc_call != phs_call) return nullptr;
    ProcEntry& e = proc_table.entries[index];
    return e.unit && e.verified ? &e : nullptr;
}

// Routines of the name table: rtn_KXEXESWP, rtn_KXPSDVECALL, rtn_KXREAVECALL,
// rtn_GETSWAP_OVKLDR (runtime/core/routines.h).
//   KXEXESWP     args[0] the procedure name (const char*), args[1] not read, args[2] the
//                ArgDesc, args[3...] the operand pointers
//   KXPSDVECALL  args[0] the interpreter state, args[1] the routine's callable index,
//                args[2...] the routine's own arguments

}  // namespace vok
