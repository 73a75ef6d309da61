// Arrays: descriptors, element addressing, row operations, redimensioning, the array move
// of an assignment and the temporary array of array literals.
#include "runtime/core/arrays.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/arena.h"
#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/codeblocks.h"
#include "runtime/core/operand.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/varstore.h"

namespace vok {

namespace {

constexpr std::uint32_t kCellBytes = sizeof(VarCell);

// A finished literal moves out of the temporary array into a hidden variable of its own,
// "__KLRTMPARR" and a number, so that literals alive at once (two arguments of one call)
// are arrays of their own. Such a variable is free again once no value record refers to it
// (an assignment has moved its array away, or the call it was handed to is over); a value
// record can refer to one only while it is on the stack or handed to a call, so there are
// never more of them in use than records.
constexpr int kLiteralVars = kValueStackSize;

// The temporary array's state.
struct ArraysLocal {
    // The temporary array holds values once APPEND_TMPARR has stored some.
    bool tmp_filled = false;
    // The reference TORPN_TMPARR pushes; it must outlive the VAR record that points at it.
    std::uint8_t tmp_ref[5];
    // The references TORPN_TMPARR pushes; they must outlive the VAR records that point at them.
    std::uint8_t literal_refs[kLiteralVars][5];
};
ArraysLocal g;

[[noreturn]] void no_memory() { rt_error(ERR_NO_MEMORY); }

void* paras_alloc(std::uint64_t bytes) {
    return para_alloc(static_cast<std::uint32_t>((bytes + 15) / 16));
}

// A descriptor of k dimensions and count elements with its table and block; the sizes
// and strides are the caller's to fill. nullptr when memory ran out (nothing kept).
ArrayDesc* desc_alloc(std::uint32_t k, std::uint32_t count) {
    auto* d = static_cast<ArrayDesc*>(paras_alloc(sizeof(ArrayDesc) + std::uint64_t(k) * sizeof(ArrayDim)));
    if (!d) return nullptr;
    d->offsets = static_cast<std::uint32_t*>(paras_alloc(std::uint64_t(count) * 4));
    d->cells = d->offsets ? static_cast<VarCell*>(paras_alloc(std::uint64_t(count) * kCellBytes)) : nullptr;
    if (!d->offsets || !d->cells) {
        if (d->offsets) para_free(d->offsets);
        para_free(d);
        return nullptr;
    }
    d->ndims = k;
    d->count = count;
    for (std::uint32_t i = 0; i < count; ++i) d->offsets[i] = i * kCellBytes;
    return d;
}

// Strides from the last dimension backwards.
void set_strides(ArrayDesc* d) {
    std::uint32_t stride = 1;
    for (std::uint32_t j = d->ndims; j-- > 0;) {
        d->dims()[j].stride = stride;
        stride *= d->dims()[j].size;
    }
}

// The array a cell holds, or nullptr (a NULL array cell counts as no array).
ArrayDesc* cell_array(const VarCell* c) {
    if (!c || c->kind != OK_NAMETEXT || c->length < 0) return nullptr;
    return static_cast<ArrayDesc*>(c->array);
}

// A value record holding a reference stands for that reference.
const std::uint8_t* plain_ref(const std::uint8_t* ref) {
    if (ref && ref[0] == OK_VALUE) return varref_kxrpn(reinterpret_cast<const ValueRecord*>(ref));
    return ref;
}

std::uint32_t index_count(const std::uint8_t* ref) { return ref[0] == OK_ELEMENT ? ref[5] : 0; }
std::uint32_t index_at(const std::uint8_t* ref, std::uint32_t j) { return rd32(ref + 6 + 4 * j); }

// The cell of the variable a reference names (its indexes aside), or nullptr.
VarCell* variable_cell(const std::uint8_t* ref) {
    switch (ref[0]) {
    case OK_ELEMENT: {
        VarSlot* s = sym_slot(rd32(ref + 1));
        return s ? &s->cell : nullptr;
    }
    case OK_ALIASED: case OK_NAME: case OK_MEMVAR: case OK_BYREF:
        return cell_find(ref) ? operand_state.value_acc.cell : nullptr;
    case OK_NAMETEXT: case OK_NAMETEXT_MOD: {
        SymHandle h = sym_find_text(reinterpret_cast<const char*>(ref + 1));
        if (h == kNoSym) return nullptr;
        VarSlot* s = sym_slot(h);
        return s ? &s->cell : nullptr;
    }
    default:
        return nullptr;
    }
}

// The symbol a creation names; a name text not yet known is interned.
SymHandle creation_symbol(const std::uint8_t* ref, const std::uint8_t* shown) {
    switch (ref[0]) {
    case OK_ALIASED:
        if (ref[5] != 255) rt_error(ERR_ALIAS_ARRAY, shown);   // "ALIAS not allowed in ARRAY"
        return rd32(ref + 1);
    case OK_NAME: case OK_MEMVAR: case OK_ELEMENT: case OK_BYREF:
        return rd32(ref + 1);
    case OK_NAMETEXT: case OK_NAMETEXT_MOD: {
        const auto* t = ref + 1;
        return sym_intern_n(t, std::strlen(reinterpret_cast<const char*>(t)));
    }
    default:
        rt_error(ERR_BAD_ELEMENT, shown);
    }
}

// Makes the variable an array of k dimensions, dimension j having size_less_one(j) + 1
// positions. The count is checked in 64 bits, so that huge sizes cannot wrap into a small
// block addressed with huge strides.
template <class SizeLessOne>
void make_array(const std::uint8_t* shown, std::uint32_t k, SizeLessOne size_less_one) {
    const std::uint8_t* ref = plain_ref(shown);
    if (!ref) rt_error(ERR_BAD_ELEMENT, shown);
    std::uint64_t count = k ? 1 : 0;
    for (std::uint32_t j = 0; j < k && count <= kMaxArrayElements; ++j) count *= std::uint64_t(size_less_one(j)) + 1;
    if (count == 0 || count > kMaxArrayElements) rt_error(ERR_BAD_ELEMENT, shown);
    const SymHandle h = creation_symbol(ref, shown);
    ArrayDesc* d = desc_alloc(k, static_cast<std::uint32_t>(count));
    if (!d) no_memory();
    for (std::uint32_t j = 0; j < k; ++j) d->dims()[j].size = size_less_one(j) + 1;
    set_strides(d);
    for (std::uint32_t i = 0; i < d->count; ++i) newvar_init(&d->cells[i]);
    std::uint8_t name[5] = {OK_NAME};
    wr32(name + 1, h);
    VarCell* c = cell_make(name, OK_NAMETEXT, static_cast<std::int32_t>(count));
    c->array = d;
}

// Resets a cell to the new-variable default, freeing what it held.
void cell_reset(VarCell* c) {
    cell_free(c);
    newvar_init(c);
}

// The cell is left empty without freeing anything (its storage moved elsewhere).
void cell_forget(VarCell* c) {
    std::memset(c, 0, sizeof *c);
    c->kind = OK_NIL;
}

// True when the bytes lie in the cell's own storage (a store of the cell into itself).
bool in_cell_storage(VarCell* c, const std::uint8_t* p) {
    auto inside = [p](const std::uint8_t* lo, std::size_t n) { return p >= lo && p < lo + n; };
    if (inside(c->bytes, sizeof c->bytes)) return true;
    if ((c->kind == OK_TEXTZ && c->storage != kStoreInline) || c->kind == OK_BINARY)
        return c->blk.ptr && inside(c->blk.ptr, c->blk.cap);
    return false;
}

void reshape_or_fail(VarCell* c, std::uint8_t kind, std::int32_t length) {
    if (!cell_reshape(c, kind, length)) no_memory();
}

// A text or binary value copied into the cell; bytes that lie in the cell itself are
// taken out first, since reshaping may free them.
void store_bytes(VarCell* c, std::uint8_t kind, const std::uint8_t* p, std::int32_t n) {
    if (n > 0 && in_cell_storage(c, p)) {
        WslotBlock tmp = wslot_new(static_cast<std::uint32_t>(n));
        std::memcpy(tmp.ptr, p, static_cast<std::size_t>(n));
        reshape_or_fail(c, kind, n);
        std::memcpy(cell_data(c), tmp.ptr, static_cast<std::size_t>(n));
        wslot_free(tmp.handle);
        return;
    }
    reshape_or_fail(c, kind, n);
    if (n > 0) std::memmove(cell_data(c), p, static_cast<std::size_t>(n));
}

// ---- hooks of the variable store and the value stack --------------------------------------

// An element reference of an expression. Reading: a missing variable is not found; fewer
// indexes than dimensions address a row, for which the array's own cell stands (so the
// row is handed on by reference and read as an array). Creating (a store): the variable
// must exist as an array with one index per dimension, each inside its dimension.
VarCell* element_hook(const std::uint8_t* ref, bool create) {
    VarSlot* s = sym_slot(rd32(ref + 1));
    if (!s) {
        if (create) rt_error(ERR_NOT_ARRAY, ref);
        return nullptr;
    }
    ArrayDesc* d = cell_array(&s->cell);
    if (!d) rt_error(ERR_NOT_ARRAY, ref);
    const std::uint32_t n = ref[5];
    if (n > d->ndims) rt_error(ERR_ARRAY_SHAPE, ref);
    if (n < d->ndims) {
        if (create) rt_error(ERR_ARRAY_SHAPE, ref);
        return &s->cell;
    }
    std::uint32_t logical = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t i = index_at(ref, j);
        if (i >= d->dims()[j].size) rt_error(create ? ERR_BAD_ELEMENT : ERR_ARRAY_SHAPE, ref);
        logical += i * d->dims()[j].stride;
    }
    return d->element(logical);
}

void free_hook(void* desc) { arr_free(static_cast<ArrayDesc*>(desc)); }

// A whole array moves from the variable `sref` (its cell `scell`) into `target`, keeping its
// shape; the source variable is released.
void move_whole(const std::uint8_t* target, VarCell* scell, const std::uint8_t* sref) {
    ArrayDesc* d = cell_array(scell);
    cell_forget(scell);
    var_release(sref);
    VarCell* c = cell_make(target, OK_NAMETEXT, static_cast<std::int32_t>(d->count));
    c->array = d;
}

// Assignment of an array. A whole array moves into the target, keeping its shape, and the
// source variable is released. A row is copied: the target becomes an array of the row's
// own dimensions holding copies of its values, and the source array stays whole.
// Elements never hold arrays.
void move_hook(const std::uint8_t* target, ValueRecord* source) {
    VarCell* scell = source->cell;
    ArrayDesc* sd = cell_array(scell);
    if (!sd || target[0] == OK_ELEMENT) rt_error(ERR_RPN_TYPE);
    const std::uint8_t* sref = source->ptr;
    VarCell* tcell = cell_find(target) ? operand_state.value_acc.cell : nullptr;
    ArrayDesc* moved = sd;
    std::uint32_t count = sd->count;
    if (index_count(sref) == 0) {
        if (tcell == scell) return;   // a := a
        move_whole(target, scell, sref);
        return;
    } else {
        const ArrayLevel lvl = arr_locate(sref);
        const std::uint32_t k = sd->ndims - lvl.level;
        count = lvl.length * lvl.stride;
        moved = desc_alloc(k, count);
        if (!moved) no_memory();
        for (std::uint32_t j = 0; j < k; ++j) moved->dims()[j] = sd->dims()[lvl.level + j];
        for (std::uint32_t t = 0; t < count; ++t) {
            cell_forget(&moved->cells[t]);
            operand_state.value_acc.cell = sd->element(lvl.base + t);
            cell_load();
            arr_store_acc(&moved->cells[t]);
        }
    }
    // (A row assigned to its own array's variable replaces the array, which is freed.)
    VarCell* c = cell_make(target, OK_NAMETEXT, static_cast<std::int32_t>(count));
    c->array = moved;
}

// ---- the temporary array ----------------------------------------------------------------

const std::uint8_t* tmp_ref() {
    g.tmp_ref[0] = OK_NAME;
    wr32(g.tmp_ref + 1, sym_intern(kTempArrayName));
    return g.tmp_ref;
}

// True when a value record (on the stack or handed to a call) refers to the variable.
bool literal_in_use(SymHandle h) {
    for (const ValueRecord& r : rpn_state.pool) {
        if (r.type != VT_VAR || !r.ptr) continue;
        if ((r.ptr[0] == OK_NAME || r.ptr[0] == OK_ELEMENT) && rd32(r.ptr + 1) == h) return true;
    }
    return false;
}

// The reference of the lowest literal variable that no record refers to.
const std::uint8_t* free_literal_ref() {
    for (int i = 0; i < kLiteralVars; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%s%d", kTempArrayName, i + 1);
        const SymHandle h = sym_intern(name);
        if (literal_in_use(h)) continue;
        std::uint8_t* ref = g.literal_refs[i];
        ref[0] = OK_NAME;
        wr32(ref + 1, h);
        return ref;
    }
    rt_error(ERR_RPN_OVERFLOW);
}

}  // namespace

void arrays_install_hooks() {
    varstore_set_element_hook(element_hook);
    varstore_set_array_free_hook(free_hook);
    rpn_set_array_move_hook(move_hook);
}

// ---- creation ------------------------------------------------------------------------------

void arr_dim1(const std::uint8_t* ref, std::uint32_t n) {
    make_array(ref, 1, [n](std::uint32_t) { return n; });
}

void arr_dimn(const std::uint8_t* ref, std::uint32_t k, const std::uint32_t* sizes_less_one) {
    make_array(ref, k, [sizes_less_one](std::uint32_t j) { return sizes_less_one[j]; });
}

void arr_free(ArrayDesc* d) {
    if (!d) return;
    for (std::uint32_t i = 0; i < d->count; ++i) cell_free(&d->cells[i]);
    para_free(d->cells);
    para_free(d->offsets);
    para_free(d);
}

// ---- addressing ----------------------------------------------------------------------------

ArrayLevel arr_locate(const std::uint8_t* shown) {
    const std::uint8_t* ref = plain_ref(shown);
    VarCell* c = ref ? variable_cell(ref) : nullptr;
    ArrayDesc* d = cell_array(c);
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, shown);
    const std::uint32_t n = index_count(ref);
    if (n > 0 && n >= d->ndims) rt_error(ERR_ARRAY_SHAPE, shown);
    std::uint32_t base = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t i = index_at(ref, j);
        if (i >= d->dims()[j].size) rt_error(ERR_ARRAY_SHAPE, shown);
        base += i * d->dims()[j].stride;
    }
    return {c, d, n, base, d->dims()[n].size, d->dims()[n].stride};
}

VarCell* arr_element(const std::uint8_t* shown) {
    const std::uint8_t* ref = plain_ref(shown);
    VarCell* c = ref ? variable_cell(ref) : nullptr;
    ArrayDesc* d = cell_array(c);
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, shown);
    const std::uint32_t n = index_count(ref);
    if (n != d->ndims) rt_error(ERR_ARRAY_SHAPE, shown);
    std::uint32_t logical = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        const std::uint32_t i = index_at(ref, j);
        if (i >= d->dims()[j].size) rt_error(ERR_ARRAY_SHAPE, shown);
        logical += i * d->dims()[j].stride;
    }
    return d->element(logical);
}

std::uint32_t arr_len(const std::uint8_t* ref) { return arr_locate(ref).length; }

std::uint32_t arr_ndims(const std::uint8_t* shown) {
    const std::uint8_t* ref = plain_ref(shown);
    ArrayDesc* d = cell_array(ref ? variable_cell(ref) : nullptr);
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, shown);
    return d->ndims;
}

// ---- load and store ----------------------------------------------------------------------

void arr_load(const std::uint8_t* ref, std::uint32_t i) {
    const ArrayLevel lvl = arr_locate(ref);
    if (i >= lvl.length) rt_error(ERR_BAD_ELEMENT);
    operand_state.value_acc.cell = lvl.desc->element(lvl.base + i);
    cell_load();
}

void arr_store(const std::uint8_t* ref, std::uint32_t i, const std::uint8_t* operand) {
    const ArrayLevel lvl = arr_locate(ref);
    if (i >= lvl.length) rt_error(ERR_BAD_ELEMENT);
    if (operand_eval(operand, KM_ANY_VALUE) != 0) rt_error(ERR_PARAM_TYPE, operand);
    arr_store_acc(lvl.desc->element(lvl.base + i));
}

void arr_store_acc(VarCell* c) {
    const std::uint8_t kind = operand_state.value_acc.kind;
    const std::int32_t n = operand_state.value_acc.length;
    const std::uint8_t* d = operand_state.value_acc.data;
    if (kind == OK_NULL || n < 0) {
        reshape_or_fail(c, OK_NULL, -1);
        return;
    }
    std::uint8_t bytes[8] = {};
    switch (kind) {
    case OK_INT8: {
        const std::uint8_t v = operand_state.value_acc.u8;
        reshape_or_fail(c, OK_INT8, 1);
        c->bytes[0] = v;
        break;
    }
    case OK_INT16: {
        const std::uint16_t v = operand_state.value_acc.u16;
        reshape_or_fail(c, OK_INT16, 2);
        c->u16 = v;
        break;
    }
    case OK_DOUBLE: {
        const double v = operand_state.value_acc.dbl;
        reshape_or_fail(c, OK_DOUBLE, 8);
        c->dbl = v;
        break;
    }
    case OK_TEXTZ: case OK_TEXTC: store_bytes(c, OK_TEXTZ, d, n); break;
    case OK_BINARY: store_bytes(c, OK_BINARY, d, n); break;
    case OK_LOGICAL: case OK_DATE: case OK_PROCREF: case OK_DATETIME: {
        const std::size_t size = kind == OK_LOGICAL ? 1 : kind == OK_PROCREF ? 5 : 8;
        std::memcpy(bytes, d, size);
        reshape_or_fail(c, kind, static_cast<std::int32_t>(size));
        std::memcpy(c->bytes, bytes, size);
        break;
    }
    case OK_CODEBLOCK: {
        const std::uint32_t h = rd32(d);
        reshape_or_fail(c, OK_CODEBLOCK, 4);
        c->handle = h;
        cb_note_stored(h);
        break;
    }
    case OK_NIL: reshape_or_fail(c, OK_NIL, 0); break;
    default: rt_error(ERR_RPN_TYPE);   // an array (kind 14): elements never hold arrays
    }
}

// ---- rows ----------------------------------------------------------------------------------

namespace {

// The n rows of width w from row r of the level get the default value.
void reset_rows(const ArrayLevel& lvl, std::uint32_t r, std::uint32_t n) {
    std::uint32_t* e = lvl.desc->offsets + lvl.base + std::size_t(r) * lvl.stride;
    for (std::size_t t = 0; t < std::size_t(n) * lvl.stride; ++t)
        cell_reset(reinterpret_cast<VarCell*>(reinterpret_cast<std::uint8_t*>(lvl.desc->cells) + e[t]));
}

// Position and count of a row insertion or deletion, cut to the level; false when
// nothing is to be done.
bool row_range(const ArrayLevel& lvl, std::int64_t position, std::int64_t& n, bool& cut) {
    cut = false;
    if (position < 1 || position > lvl.length || n < 0) {
        cut = true;
        return false;
    }
    const std::int64_t rest = lvl.length - (position - 1);
    if (n > rest) {
        n = rest;
        cut = true;
    }
    return n > 0;
}

void swap_in(const ArrayLevel& lvl, std::uint32_t base, std::uint32_t i, std::uint32_t j) {
    std::uint32_t* t = lvl.desc->offsets + base;
    std::swap_ranges(t + std::size_t(i) * lvl.stride, t + std::size_t(i + 1) * lvl.stride, t + std::size_t(j) * lvl.stride);
}

void check_positions(const ArrayLevel& lvl, std::int64_t i, std::int64_t j, const std::uint8_t* shown) {
    if (i < 1 || i > lvl.length || j < 1 || j > lvl.length) rt_error(ERR_ARRAY_SHAPE, shown);
}

}  // namespace

namespace {

// Insertion rotates the level's last n rows round to position, deletion the n rows at
// position round to the end; the rows that came round take the default value.
bool move_rows(const std::uint8_t* ref, std::int64_t position, std::int64_t n, bool insert) {
    const ArrayLevel lvl = arr_locate(ref);
    bool cut;
    if (!row_range(lvl, position, n, cut)) return cut;
    const std::uint32_t a = static_cast<std::uint32_t>(position - 1), m = static_cast<std::uint32_t>(n);
    const std::size_t span = std::size_t(m) * lvl.stride;
    std::uint32_t* first = lvl.desc->offsets + lvl.base + std::size_t(a) * lvl.stride;
    std::uint32_t* last = lvl.desc->offsets + lvl.base + std::size_t(lvl.length) * lvl.stride;
    std::rotate(first, insert ? last - span : first + span, last);
    reset_rows(lvl, insert ? a : lvl.length - m, m);
    return cut;
}

}  // namespace

bool arr_insert_rows(const std::uint8_t* ref, std::int64_t position, std::int64_t n) {
    return move_rows(ref, position, n, true);
}

bool arr_delete_rows(const std::uint8_t* ref, std::int64_t position, std::int64_t n) {
    return move_rows(ref, position, n, false);
}

void arr_swap(const std::uint8_t* ref, std::int64_t i, std::int64_t j) {
    const ArrayLevel lvl = arr_locate(ref);
    check_positions(lvl, i, j, ref);
    if (i != j) swap_in(lvl, lvl.base, static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(j - 1));
}

void arr_swap_rows(const std::uint8_t* ref, std::int64_t i, std::int64_t j) {
    const std::uint8_t* r = plain_ref(ref);
    if (!r || index_count(r) == 0) {
        arr_swap(ref, i, j);
        return;
    }
    const ArrayLevel lvl = arr_locate(ref);
    check_positions(lvl, i, j, ref);
    if (i == j) return;
    // The last index ranges over its whole dimension; the ones before it stay.
    const std::uint32_t q = lvl.level - 1;
    const ArrayDim dim = lvl.desc->dims()[q];
    const std::uint32_t base0 = lvl.base - index_at(r, q) * dim.stride;
    for (std::uint32_t v = 0; v < dim.size; ++v)
        swap_in(lvl, base0 + v * dim.stride, static_cast<std::uint32_t>(i - 1), static_cast<std::uint32_t>(j - 1));
}

// ---- redimensioning ------------------------------------------------------------------------

void arr_resize(const std::uint8_t* ref, std::int64_t s) {
    const ArrayLevel lvl = arr_locate(ref);
    ArrayDesc* old = lvl.desc;
    const std::uint32_t n = lvl.level, before = lvl.length, w = lvl.stride;
    if (s == before) return;
    // A size beyond the element limit is refused before it is multiplied: the product with
    // the other dimensions could otherwise wrap round 64 bits into a count in range.
    const bool in_range = s >= 1 && s <= std::int64_t(kMaxArrayElements);
    const std::uint64_t count = in_range ? std::uint64_t(old->count) / before * std::uint64_t(s) : 0;
    if (count == 0 || count > kMaxArrayElements) rt_error(ERR_BAD_ELEMENT, ref);
    const std::uint32_t size = static_cast<std::uint32_t>(s);
    ArrayDesc* d = desc_alloc(old->ndims, static_cast<std::uint32_t>(count));
    if (!d) no_memory();
    for (std::uint32_t j = 0; j < old->ndims; ++j) d->dims()[j] = old->dims()[j];
    d->dims()[n].size = size;
    set_strides(d);
    // One block of rows of dimension n for each combination of the leading positions.
    const std::uint32_t blocks = old->count / (before * w);
    const std::uint32_t kept = std::min(before, size);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t from = b * before * w, to = b * size * w;
        for (std::uint32_t t = 0; t < kept * w; ++t) {
            VarCell* src = old->element(from + t);
            d->cells[to + t] = *src;
            cell_forget(src);
        }
        for (std::uint32_t t = kept * w; t < size * w; ++t) newvar_init(&d->cells[to + t]);
    }
    // Rows beyond the new size still hold their values: freeing the old array frees them.
    lvl.cell->array = d;
    lvl.cell->length = static_cast<std::int32_t>(count);
    arr_free(old);
}

bool arr_dims(std::uint8_t* elem_ref, int room) {
    ArrayDesc* d = cell_array(variable_cell(elem_ref));
    if (!d) rt_error(ERR_ARRAY_UNDECLARED, elem_ref);
    if (room < 0 || d->ndims > static_cast<std::uint32_t>(room) || d->ndims > 255) return false;
    elem_ref[0] = OK_ELEMENT;
    elem_ref[5] = static_cast<std::uint8_t>(d->ndims);
    for (std::uint32_t j = 0; j < d->ndims; ++j) wr32(elem_ref + 6 + 4 * j, d->dims()[j].size);
    return true;
}

std::size_t arr_elem_text(const std::uint8_t* shown, char* buffer, std::size_t cap) {
    if (cap == 0) return 0;
    const std::uint8_t* ref = plain_ref(shown);
    std::size_t len = 0;
    auto put = [&](const char* s) {
        while (*s && len + 1 < cap) buffer[len++] = *s++;
    };
    put(ref ? ref_name(ref) : "");
    const std::uint32_t n = ref ? index_count(ref) : 0;
    if (n > 0) {
        put("[ ");
        for (std::uint32_t j = 0; j < n; ++j) {
            char digits[16];
            std::snprintf(digits, sizeof digits, "%u", static_cast<unsigned>(index_at(ref, j) + 1u));
            if (j) put(", ");
            put(digits);
        }
        put(" ]");
    }
    buffer[len] = 0;
    return len;
}

// ---- routines ------------------------------------------------------------------------------

void rtn_ALLOC_ARR(const VWord* args) {
    const std::uint8_t* shown = arg_op(args[0]);
    const std::uint8_t* ref = plain_ref(shown);
    if (!ref || ref[0] != OK_ELEMENT) rt_error(ERR_BAD_ELEMENT, shown);
    make_array(shown, ref[5], [ref](std::uint32_t j) { return index_at(ref, j); });
}

void rtn_CREAT_TMPARR(const VWord*) {
    arr_dim1(tmp_ref(), 0);
    g.tmp_filled = false;
}

// The values arrive last first; they are stored from the end of the new room backwards,
// so that they stand in source order behind what earlier calls appended.
void rtn_APPEND_TMPARR(const VWord* args) {
    const std::uint32_t n = argdesc_count(args[0]);
    if (n == 0) return;
    const std::uint8_t* ref = tmp_ref();
    const std::uint32_t c = g.tmp_filled ? arr_len(ref) : 0;
    arr_resize(ref, std::int64_t(c) + n);
    g.tmp_filled = true;
    const ArrayLevel lvl = arr_locate(ref);
    for (std::uint32_t k = 1; k <= n; ++k) {
        const std::uint8_t* op = arg_op(args[k]);
        // A code block is a value like any other here; only arrays stay out.
        if (operand_eval(op, KM_ANY_VALUE | KM_CODEBLOCK) != 0) rt_error(ERR_PARAM_TYPE, op);
        arr_store_acc(lvl.desc->element(lvl.base + c + n - k));
    }
}

// The finished literal moves into a variable of its own, and a reference to that goes on
// the stack.
void rtn_TORPN_TMPARR(const VWord*) {
    const std::uint8_t* tmp = tmp_ref();
    VarCell* cell = variable_cell(tmp);
    if (!cell_array(cell)) rt_error(ERR_ARRAY_UNDECLARED, tmp);
    const std::uint8_t* ref = free_literal_ref();
    move_whole(ref, cell, tmp);
    ldv_kxrpn(ref);
}

}  // namespace vok
