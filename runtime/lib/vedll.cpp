// VEDLL extension libraries and native calls: LOADVEDLL, FREEVEDLL, the binding and
// calling of library functions through the host object of include/vok/vedll.h, and
// KXCALLAPI / KXCALLAPI_.
//
// The table holds 50 entries (49 usable). LOADVEDLL answers a small handle: the entry's
// index plus one, with the entry's generation above it. A bound function code holds the
// entry index (bits 16-21), the generation (bits 22-31) and the library's function number
// (bits 0-15), so a call bound to a library that was freed raises error 2 "VEDLL unloaded"
// even when another library took its entry since.
#include "runtime/lib/vedll.h"

#include <cstring>
#include <string>

#include "platform/code_placement.h"
#include "vok/vedll.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "platform/shlib.h"
#include "platform/text.h"
#include "runtime/core/arrays.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"
#include "runtime/lib/numbers.h"

namespace vok {

using ext::VedllHost;
using ext::VedllModule;

namespace {

// One slot of the library table. A slot in state kVedllLoaded owns its shared library and closes
// it when freed; one in state kVedllAttached holds a module supplied by the caller, with no
// library and no name.
struct VedllEntry {
    std::uint32_t state = kVedllFree;
    // Raised each time the slot is freed and kept across reuse, which is how handles and bound
    // function codes from an earlier occupant are recognised.
    std::uint32_t generation = 0;
    std::string name;
    VedllModule* module = nullptr;
    void* library = nullptr;
};

struct VedllTable {
    VedllEntry entries[kVedllEntries];
    // Slots below this mark can be free again, so each scan also has to look at the state.
    int count = 0;  // highest used index + 1
};

// The running call: its words (ArgDesc first) and the result it set.
struct CallState {
    // Word 0 is the descriptor, so argument n is args[n] and valid numbers run from 1 to count.
    const VWord* args = nullptr;
    unsigned count = 0;
    // The h_return_ methods only record a result here; push_result puts it on the value stack once
    // the library function has returned. Which of the fields below holds it depends on
    // result_type.
    bool result_set = false;
    std::uint8_t result_type = VT_LOG;
    std::string result_bytes;
    double result_number = 0;
    std::uint8_t result_log = 0;
};
// A native function called through the API routines, with its words.
struct NativeCall {
    unsigned count = 0;
    const VWord* words = nullptr;
    bool result_set = false;
};

// The attached modules, the call in progress, the result buffers and the native-call layer.
struct VedllLocal {
    VedllTable table;
    CallState call{};
    // Eight date characters and a closing NUL. The buffer is shared by all calls, so a pointer
    // from h_param_date shows the most recently fetched date.
    char date_buf[9]{};
    std::uint8_t dtime_buf[8]{};
    NativeCall native{};
};
VedllLocal g;

std::uint32_t handle_of(int index) {
    // For index 2 and generation 1 this gives (64 | 2) + 1 = 67, which vedll_free takes apart
    // again. The index stays below 50, so adding one never carries out of the low six bits and the
    // handle is never 0, the value that means failure.
    return (g.table.entries[index].generation << 6 | static_cast<std::uint32_t>(index)) + 1;
}

// ---- the host's argument access ----

[[noreturn]] void bad_arg(std::int32_t n) {
    // With a number outside the call there is no operand to name, and indexing args with it would
    // read past the words.
    if (n < 1 || static_cast<unsigned>(n) > g.call.count) rt_error(ERR_PARAM_TYPE);
    rt_error(ERR_PARAM_TYPE, arg_op(g.call.args[n]));
}

const std::uint8_t* arg_n(std::int32_t n) {
    if (n < 1 || static_cast<unsigned>(n) > g.call.count) rt_error(ERR_PARAM_TYPE);
    return arg_op(g.call.args[n]);
}

// True for an element reference and for a variable whose cell holds an array. The cell_find call
// overwrites value_acc, so callers load the value they need only after this test.
bool is_array_arg(const std::uint8_t* op) {
    const std::uint8_t* ref = arg_ref_of(op);
    return ref && (ref[0] == OK_ELEMENT || (cell_find(ref) && operand_state.value_acc.cell && operand_state.value_acc.cell->kind == OK_NAMETEXT));
}

// Loads argument n (or element elem of an array argument) into value_acc.
void load_arg(std::int32_t n, std::int32_t elem) {
    const std::uint8_t* op = arg_n(n);
    if (is_array_arg(op)) {
        ArrayDesc* d = arr_locate(arg_ref_of(op)).desc;
        // Elements are numbered from 1 for the library: 3 becomes index 2, while 0 and negative
        // numbers select the first element. An empty array fails the bounds test below even for
        // that one.
        const std::uint32_t i = elem <= 0 ? 0 : static_cast<std::uint32_t>(elem - 1);
        if (i >= d->count) bad_arg(n);
        operand_state.value_acc.cell = d->element(i);
        cell_load();
        return;
    }
    const std::uint8_t saved = operand_state.null_strict;
    // Strict null handling is off during the evaluation so that a null argument can be loaded and
    // judged by the caller: flags_of_acc reports it and expect refuses it. The earlier setting is
    // put back afterwards.
    operand_state.null_strict = 0;
    operand_eval(op, KM_ANY_VALUE);
    operand_state.null_strict = saved;
}

std::uint32_t flags_of_acc() {
    // Null is tested before the kind, so a null value reports VF_NULL alone and not its type as
    // well.
    if (operand_state.value_acc.length < 0 || operand_state.value_acc.kind == OK_NULL) return ext::VF_NULL;
    switch (operand_state.value_acc.kind) {
    case OK_TEXTZ: return ext::VF_CHARACTER;
    case OK_INT8: case OK_INT16: case OK_DOUBLE: return ext::VF_NUMERIC;
    case OK_LOGICAL: return ext::VF_LOGICAL;
    case OK_DATE: return ext::VF_DATE;
    case OK_DATETIME: return ext::VF_DATETIME;
    case OK_BINARY: return ext::VF_BINARY;
    case OK_PROCREF: return ext::VF_PROCREF;
    default: return 0;
    }
}

// Loads the argument and raises an error unless it has the wanted kind and is not null. OK_DOUBLE
// stands for all three number kinds. The value stays in value_acc, from which the accessors read
// it straight afterwards.
void expect(std::int32_t n, std::int32_t elem, std::uint8_t kind) {
    load_arg(n, elem);
    const bool number = kind == OK_DOUBLE;
    const bool ok = number ? (operand_state.value_acc.kind == OK_INT8 || operand_state.value_acc.kind == OK_INT16 || operand_state.value_acc.kind == OK_DOUBLE)
                           : operand_state.value_acc.kind == kind;
    if (!ok || operand_state.value_acc.length < 0) bad_arg(n);
}

double acc_number() {
    // Each number kind lies in a different field, so this is meaningful only after expect has
    // accepted a number.
    return operand_state.value_acc.kind == OK_INT8 ? operand_state.value_acc.u8 : operand_state.value_acc.kind == OK_INT16 ? operand_state.value_acc.u16 : operand_state.value_acc.dbl;
}


const char* h_param_text(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_TEXTZ);
    // No copy is made: the pointer leads to the loaded value's own bytes. The length has to be
    // asked for separately, which loads the argument again.
    return reinterpret_cast<const char*>(operand_state.value_acc.data);
}
std::int32_t h_param_text_len(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_TEXTZ);
    return operand_state.value_acc.length;
}
std::int32_t h_param_ref_len(VedllHost*, std::int32_t n, std::int32_t e) {
    // Worked out before expect runs, though the type check still applies to an argument passed by
    // value. Such an argument answers 0 whatever its length.
    const bool by_ref = arg_ref_of(arg_n(n)) != nullptr;
    expect(n, e, OK_TEXTZ);
    return by_ref ? operand_state.value_acc.length : 0;
}
const char* h_param_date(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_DATE);
    std::memcpy(g.date_buf, operand_state.value_acc.data, 8);
    g.date_buf[8] = 0;
    return g.date_buf;
}
const std::uint8_t* h_param_datetime(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_DATETIME);
    std::memcpy(g.dtime_buf, operand_state.value_acc.data, 8);
    return g.dtime_buf;
}
const std::uint8_t* h_param_bin(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_BINARY);
    return operand_state.value_acc.data;
}
std::int32_t h_param_bin_len(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_BINARY);
    return operand_state.value_acc.length;
}
std::uint32_t h_param_elem_flags(VedllHost*, std::int32_t n, std::int32_t e) {
    const std::uint8_t* op = arg_n(n);
    if (is_array_arg(op)) {
        // For an array, element 0 asks for the number of elements and not for flags: an array of
        // 12 answers 12. Other element numbers give the flags of that element.
        if (e == 0) return arr_locate(arg_ref_of(op)).desc->count;
        load_arg(n, e);
        return flags_of_acc();
    }
    load_arg(n, e);
    return flags_of_acc() | (arg_ref_of(op) ? ext::VF_BYREF : 0);
}
std::uint32_t h_param_flags(VedllHost*, std::int32_t n) {
    // Argument 0 asks for the argument count. An array is answered without loading an element, so
    // an empty one raises no error here.
    if (n == 0) return g.call.count;
    const std::uint8_t* op = arg_n(n);
    if (is_array_arg(op)) return ext::VF_ARRAY | ext::VF_BYREF;
    load_arg(n, 0);
    return flags_of_acc() | (arg_ref_of(op) ? ext::VF_BYREF : 0);
}
std::int32_t h_param_logical(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_LOGICAL);
    return operand_state.value_acc.data[0] ? 1 : 0;
}
double h_param_double(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_DOUBLE);
    return acc_number();
}
std::int32_t h_param_int(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_DOUBLE);
    // The number passes through a 64-bit integer before it is narrowed to 32 bits.
    return static_cast<std::int32_t>(trunc_to_i64(acc_number()));
}
const std::uint8_t* h_param_ptr(VedllHost*, std::int32_t n, std::int32_t e) {
    expect(n, e, OK_PROCREF);
    return operand_state.value_acc.data;
}
std::int32_t h_param_count(VedllHost*) { return static_cast<std::int32_t>(g.call.count); }

// ---- the host's results ----

void set_result(std::uint8_t type) {
    g.call.result_set = true;
    g.call.result_type = type;
    g.call.result_bytes.clear();
}
void h_return_false(VedllHost*) {
    set_result(VT_LOG);
    g.call.result_log = 0;
}
void h_return_text_len(VedllHost*, const char* t, std::int32_t len) {
    set_result(VT_CHR);
    if (t && len > 0) g.call.result_bytes.assign(t, static_cast<std::size_t>(len));
}
void h_return_text(VedllHost* h, const char* t) { h_return_text_len(h, t, t ? static_cast<std::int32_t>(std::strlen(t)) : 0); }
void h_return_date(VedllHost*, const char* d) {
    set_result(VT_DAT);
    // A null pointer gives a blank date of eight spaces; otherwise exactly eight characters are
    // read, so the caller must supply that many.
    g.call.result_bytes.assign(d ? d : "        ", 8);
}
void h_return_logical(VedllHost*, std::int32_t v) {
    set_result(VT_LOG);
    g.call.result_log = v ? 1 : 0;
}
// Rebuilds a double passed as two 32-bit words, the low word at the lower address in little-endian
// order. A low word of 0 and a high word of 0x3FF00000 give 1.0.
double halves(std::uint32_t low, std::uint32_t high) {
    std::uint8_t b[8];
    wr32(b, low);
    wr32(b + 4, high);
    return rdf64(b);
}
void h_return_double(VedllHost*, std::uint32_t low, std::uint32_t high) {
    set_result(VT_NUM);
    g.call.result_number = halves(low, high);
}
void h_return_int(VedllHost*, std::int32_t v) {
    set_result(VT_NUM);
    g.call.result_number = v;
}
void h_return_funcptr(VedllHost*, void (*fn)()) {
    set_result(VT_PTR);
    // The pointer leaves as a 'D' reference holding an index into the callables. call_api accepts
    // that form and turns it back into the routine with callable_at.
    const ProcRef r = make_ref('D', callable_index(reinterpret_cast<Routine>(fn)));
    g.call.result_bytes.assign(reinterpret_cast<const char*>(&r), sizeof(ProcRef));
}
void h_return_datetime(VedllHost*, const std::uint8_t* v) {
    set_result(VT_DTIME);
    g.call.result_bytes.assign(reinterpret_cast<const char*>(v), 8);
}
void h_return_bin(VedllHost*, const std::uint8_t* p, std::int32_t len) {
    set_result(VT_BIN);
    if (p && len > 0) g.call.result_bytes.assign(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
}

// Assigns the value on top of the value stack to argument n (element elem of an array).
void store_top(std::int32_t n, std::int32_t elem) {
    const std::uint8_t* op = arg_n(n);
    if (is_array_arg(op)) {
        // The array path moves the value through value_acc, so the stack top is loaded only after
        // is_array_arg has finished with that accumulator. The stack entry is popped once the
        // element holds the value.
        load_kxrpn(top_kxrpn());
        ArrayDesc* d = arr_locate(arg_ref_of(op)).desc;
        const std::uint32_t i = elem <= 0 ? 0 : static_cast<std::uint32_t>(elem - 1);
        if (i >= d->count) bad_arg(n);
        arr_store_acc(d->element(i));
        pop_kxrpn();
        return;
    }
    // Outside arrays only an argument passed by reference can receive a value; elem is then
    // ignored.
    if (!arg_ref_of(op)) bad_arg(n);
    assign_top_to(op);
}
void h_store_int(VedllHost*, std::int32_t v, std::int32_t n, std::int32_t e) {
    pshnum_kxrpn(static_cast<std::int16_t>(v));
    store_top(n, e);
}
void h_store_double(VedllHost*, std::uint32_t low, std::uint32_t high, std::int32_t n, std::int32_t e) {
    pshf_kxrpn(halves(low, high));
    store_top(n, e);
}
void h_store_text(VedllHost*, const char* t, std::int32_t n, std::int32_t e) {
    pshz_kxrpn(t ? t : "");
    store_top(n, e);
}
void h_raise_error(VedllHost*, const char* t) { rt_error_text(ERR_VEDLL, t ? t : ""); }

// The entries are matched to the method table by position, so their order must follow its
// declaration. h_param_int and h_return_int each fill two neighbouring slots.
const ext::VedllHostMethods kHostMethods = {
    h_param_text,  h_param_text_len,  h_param_ref_len, h_param_date,     h_param_datetime, h_param_bin,
    h_param_bin_len, h_param_elem_flags, h_param_flags, h_param_logical, h_param_double,   h_param_int,
    h_param_int,   h_param_ptr,       h_param_count,   h_return_false,   h_return_text,    h_return_text_len,
    h_return_date, h_return_logical,  h_return_double, h_return_int,     h_return_int,     h_return_funcptr,
    h_return_datetime, h_return_bin,  h_store_int,     h_store_double,   h_store_text,     h_raise_error,
};
// One host object serves all modules. Its methods ignore the host pointer they get and work on
// g.call, so they are meaningful only while call_function is running.
VedllHost g_host = {&kHostMethods};

void push_result() {
    const CallState& c = g.call;
    // A function that sets no result answers .F., the same as one that returns a false logical.
    if (!c.result_set) {
        pshfalse_kxrpn();
        return;
    }
    const auto* b = reinterpret_cast<const std::uint8_t*>(c.result_bytes.data());
    switch (c.result_type) {
    case VT_CHR: pshc_kxrpn(b, static_cast<std::int32_t>(c.result_bytes.size())); break;
    case VT_DAT: pshd_kxrpn(b); break;
    case VT_NUM: pshnum_kxrpn(c.result_number); break;
    case VT_PTR: pshp_kxrpn(b); break;
    case VT_DTIME: psht_kxrpn(b); break;
    case VT_BIN: pshbin_kxrpn(b, static_cast<std::int32_t>(c.result_bytes.size())); break;
    default: pshl_kxrpn(c.result_log); break;
    }
}

// ---- binding ----

std::int32_t find_function(const char* name) {
    // Libraries are asked in slot order and the first that knows the name is bound. A freed slot
    // is reused, so this need not be the order in which they were loaded.
    for (int i = 0; i < g.table.count; ++i) {
        VedllEntry& e = g.table.entries[i];
        if (e.state == kVedllFree || !e.module) continue;
        const std::int32_t fn = e.module->methods->find_function(e.module, name);
        if (fn != -1) {
            // Generation 1, slot 2 and function 5 pack into 0x420005. call_function takes out 2
            // with the shift by 16 and the six-bit mask, and 1 with the shift by 22.
            return static_cast<std::int32_t>(e.generation << 22 | static_cast<std::uint32_t>(i) << 16 |
                                             (static_cast<std::uint32_t>(fn) & 0xFFFF));
        }
    }
    return -1;
}

// Runs the library function the code names (library slot, its generation, function).
void call_function(std::uint32_t code, const VWord* args) {
    const int index = static_cast<int>((code >> 16) & 0x3F);
    // Six bits can express slots up to 63, more than the table has, so the index is checked before
    // it is used.
    if (index >= kVedllEntries) rt_error_text(ERR_INTERNAL, "VEDLL unloaded");
    VedllEntry& e = g.table.entries[index];
    if (e.state == kVedllFree || e.generation != (code >> 22) || !e.module)
        rt_error_text(ERR_INTERNAL, "VEDLL unloaded");
    // A library function can lead to another library call before it returns. Saving the outer
    // state keeps its arguments and its result for when the inner call is done.
    const CallState saved = g.call;
    g.call = CallState{};
    g.call.args = args;
    g.call.count = lib_argc(args);
    e.module->methods->call_function(e.module, static_cast<std::int32_t>(code & 0xFFFF));
    // Has to precede the restore, since the result is read from g.call.
    push_result();
    g.call = saved;
}

void free_entry(VedllEntry& e) {
    VedllModule* m = e.module;
    void* lib = e.library;
    const std::uint32_t state = e.state;
    // The slot is emptied and its generation raised before finish runs, so code reached from there
    // already sees it as free. finish has to run before shlib_close, because its code lies in the
    // library being closed.
    e.state = kVedllFree;
    e.module = nullptr;
    e.library = nullptr;
    e.name.clear();
    ++e.generation;
    if (m) m->methods->finish(m);
    if (state == kVedllLoaded) shlib_close(lib);
}

// Gives the same answer new_entry would act on, but without raising an error, so vedll_load can
// close the library it has just opened before it reports a full table.
bool has_room() {
    for (int i = 0; i < g.table.count; ++i)
        if (g.table.entries[i].state == kVedllFree) return true;
    return g.table.count + 1 < kVedllEntries;
}

int new_entry() {
    for (int i = 0; i < g.table.count; ++i)
        if (g.table.entries[i].state == kVedllFree) return i;
    // With 50 entries the last slot handed out is index 48: at a count of 49 the sum reaches 50
    // and the table is full.
    if (g.table.count + 1 >= kVedllEntries) rt_error_text(ERR_INTERNAL, "TOO MANY VEDLL");
    // The slot still counts as free until the caller sets its state, which must happen before the
    // next search for a slot.
    return g.table.count++;
}


// ---- KXCALLAPI ----

void call_api(const VWord* args, bool word_array) {
    const unsigned argc = lib_argc(args);
    if (argc < 1 || argdesc_is_immediate(args[0], 1)) rt_error(ERR_PARAM_TYPE);
    const std::uint8_t* fop = arg_op(args[1]);
    if (operand_eval(fop, KM_PTR)) rt_error(ERR_PARAM_TYPE, fop);
    // A procedure reference is a tag byte followed by a 32-bit index. Only the tag 'D' resolves to
    // a routine here; other tags, and an index callable_at does not know, raise the type error.
    const std::uint8_t tag = operand_state.value_acc.data[0];
    const std::uint32_t index = rd32(operand_state.value_acc.data + 1);
    Routine fn = tag == 'D' ? callable_at(index) : nullptr;
    if (!fn) rt_error(ERR_PARAM_TYPE, fop);
    const NativeCall saved = g.native;
    // The descriptor and the procedure reference are skipped, so the native function sees only the
    // words after them. The previous record is put back afterwards, as native calls can nest.
    g.native = NativeCall{argc - 1, args + 2, false};
    if (word_array) {
        // In this form the native function receives a single argument, the address of the word
        // list; in the other form each word is an argument of its own.
        const VWord array_address = reinterpret_cast<VWord>(args + 2);
        call_native_n(reinterpret_cast<void*>(fn), 1, &array_address);
    } else {
        call_native_n(reinterpret_cast<void*>(fn), static_cast<int>(argc - 1), args + 2);
    }
    g.native = saved;
    // What the native function returns is not passed on; the routine's own value is .F. in both
    // forms.
    pshfalse_kxrpn();
}

}  // namespace

ext::VedllHost* vedll_host() { return &g_host; }

// Gives the loader its ways to find a function by name, call a bound code and release the
// libraries.
void vedll_install_hooks() { loader_set_vedll_binder(ExtBinder{find_function, call_function, vedll_release_all}); }

VOK_SELDOM void vedll_release_all() {
    for (int i = 0; i < g.table.count; ++i)
        if (g.table.entries[i].state != kVedllFree) free_entry(g.table.entries[i]);
    // Only the mark goes back to zero. The generations stay in the entries, so codes bound before
    // the release are refused after the slots are filled again.
    g.table.count = 0;
}

int vedll_attach(VedllModule* module) {
    // Attaching a module that is already in the table returns its index without a second init.
    for (int i = 0; i < g.table.count; ++i)
        if (g.table.entries[i].module == module && g.table.entries[i].state != kVedllFree) return i;
    const int i = new_entry();
    VedllEntry& e = g.table.entries[i];
    e.state = kVedllAttached;
    e.module = module;
    // The host is set before init, because the module may already use it there. The slot is in
    // state kVedllAttached, which vedll_free refuses, so it lasts until vedll_release_all.
    module->host = &g_host;
    module->methods->init(module);
    return i;
}

std::uint32_t vedll_load(const std::string& name) {
    // Loading a name again returns the handle it already has, without counting the loads, so a
    // single vedll_free ends it for everyone who holds that handle. The names must match exactly.
    for (int i = 0; i < g.table.count; ++i)
        if (g.table.entries[i].state == kVedllLoaded && g.table.entries[i].name == name) return handle_of(i);
    if (name.empty() || name.size() > kVedllNameMax) return 0;
    void* lib = shlib_open(name);
    if (!lib) return 0;
    // The symbol is the module object itself, not a function that creates one. A leading
    // underscore is accepted as a second spelling, and a library with neither, or without a method
    // table, is closed again.
    auto* module = static_cast<VedllModule*>(shlib_symbol(lib, "Vedll"));
    if (!module) module = static_cast<VedllModule*>(shlib_symbol(lib, "_Vedll"));
    if (!module || !module->methods) {
        shlib_close(lib);
        return 0;
    }
    if (!has_room()) {
        shlib_close(lib);
        rt_error_text(ERR_INTERNAL, "TOO MANY VEDLL");
    }
    const int i = new_entry();
    VedllEntry& e = g.table.entries[i];
    e.state = kVedllLoaded;
    e.name = name;
    e.module = module;
    e.library = lib;
    module->host = &g_host;
    // Handle and host are both filled in before init, so the module can rely on them from its
    // first call.
    module->module_handle = lib;
    module->methods->init(module);
    return handle_of(i);
}

bool vedll_free(std::uint32_t handle) {
    if (handle == 0) return false;
    // Undoes handle_of: 67 - 1 is 66, whose low six bits give index 2. Comparing the complete
    // handle afterwards also covers the generation, so a handle from before the slot was reused is
    // refused.
    const int index = static_cast<int>((handle - 1) & 0x3F);
    if (index >= g.table.count) return false;
    VedllEntry& e = g.table.entries[index];
    if (e.state != kVedllLoaded || handle_of(index) != handle) return false;
    free_entry(e);
    return true;
}

void rtn_LOADVEDLL(const VWord* args) {
    const TextArg t = arg_text(arg_op(args[0]));
    const std::string name(reinterpret_cast<const char*>(t.data), static_cast<std::size_t>(t.length > 0 ? t.length : 0));
    pshnum_kxrpn(vedll_load(name));
}

void rtn_FREEVEDLL(const VWord* args) {
    // Starts at 0 so that an argument arg_double cannot read fails the range test below.
    double h = 0;
    arg_double(arg_op(args[0]), h);
    // The range is checked before the cast, because converting a double that does not fit the
    // unsigned type is undefined in C++.
    if (h < 1 || h > 4294967295.0 || !vedll_free(static_cast<std::uint32_t>(h))) rt_error(ERR_PARAM_TYPE, arg_op(args[0]));
    pshfalse_kxrpn();
}

void rtn_KXCALLAPI(const VWord* args) { call_api(args, false); }
void rtn_KXCALLAPI_(const VWord* args) { call_api(args, true); }

}  // namespace vok
