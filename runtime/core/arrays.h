// Arrays: the value of a variable cell of kind 14.
//
// A cell of kind 14 holds the element count as its length and a pointer to the array's
// descriptor. The descriptor keeps the dimension sizes with their strides (row-major: the
// last dimension has stride 1, each earlier one the product of the later sizes), one block
// of element cells (each a VarCell of its own, so an element holds any scalar value but
// never another array) and an offset table: entry i is the byte offset, inside the block,
// of the cell that holds logical element i. Rows are inserted, deleted, exchanged and
// sorted by moving 32-bit table entries, never cells.
//
// A reference addresses a level of an array: a plain name (or an element reference with
// no indexes) the whole array, whose length is the first dimension's size; an element
// reference with n indexes (counted from 0) fewer than the dimensions the row at those
// leading positions, whose length and stride are those of dimension n + 1; with as many
// indexes as dimensions it addresses one element. Dimensions travel as their size less
// one: DECLARE a[10] carries 9.
//
// Elements of an expression (a[i, j] loaded or assigned) reach the cells through the hooks
// this component installs in the variable store (element resolution, freeing an array) and
// in the value stack (assignment of an array moves it).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/core/core_limits.h"
#include "format/vm_types.h"

namespace vok {

struct VarCell;

struct ArrayDim {
    std::uint32_t size;    // positions
    std::uint32_t stride;  // elements one step in this dimension skips
};

// The dimensions follow the record directly (ndims of them).
struct ArrayDesc {
    std::uint32_t ndims;
    std::uint32_t count;       // product of the sizes, 1 to kMaxArrayElements
    std::uint32_t* offsets;    // count entries: byte offset of logical element i's cell
    VarCell* cells;            // count cells
    ArrayDim* dims() { return reinterpret_cast<ArrayDim*>(this + 1); }
    const ArrayDim* dims() const { return reinterpret_cast<const ArrayDim*>(this + 1); }
    VarCell* element(std::uint32_t logical) {
        return reinterpret_cast<VarCell*>(reinterpret_cast<std::uint8_t*>(cells) + offsets[logical]);
    }
};

// Errors of the array operations.

// The level a reference addresses.
struct ArrayLevel {
    VarCell* cell;          // the variable's cell (kind 14)
    ArrayDesc* desc;
    std::uint32_t level;    // the reference's index count
    std::uint32_t base;     // logical number of the level's first element
    std::uint32_t length;   // positions of the level
    std::uint32_t stride;   // elements per position (the row width)
};

// Creation. ALLOC_ARR(element reference) makes the named variable an array with the
// reference's indexes as its dimension sizes less one. arr_dim1 makes n + 1 elements,
// arr_dimn k dimensions of sizes[i] + 1 positions. The reference may be a name or an
// element reference (only its symbol counts). No slot: a new one at the current level;
// else the old value is freed. No element or more than kMaxArrayElements: error 17 with
// the reference; memory: error 97.
void arr_dim1(const std::uint8_t* ref, std::uint32_t n);
void arr_dimn(const std::uint8_t* ref, std::uint32_t k, const std::uint32_t* sizes_less_one);

// The level a reference addresses (kinds 11-17, or a value record holding one). The
// variable must hold an array (error 16 with the reference); an index count not below
// the dimension count, or an index outside its dimension, raises error 102.
ArrayLevel arr_locate(const std::uint8_t* ref);
// The element cell a reference with one index per dimension addresses (else error 102).
VarCell* arr_element(const std::uint8_t* ref);
std::uint32_t arr_len(const std::uint8_t* ref);
std::uint32_t arr_ndims(const std::uint8_t* ref);

// Element i (from 0) of the addressed level: the cell of logical element base + i.
// i not below the level's length: error 17 (no operand).
void arr_load(const std::uint8_t* ref, std::uint32_t i);   // into value_acc
// Stores any value (mask 0x0FFE, an array refused with error 106) into element i.
void arr_store(const std::uint8_t* ref, std::uint32_t i, const std::uint8_t* operand);
// Stores the value in value_acc into an element cell (the store step of arr_store).
void arr_store_acc(VarCell* element);

// Row operations on the addressed level; positions count from 1. Insertion shifts rows
// from position on by n (the last n rows drop out) and gives the n rows at position the
// new-variable default; deletion is the mirror. They return true ("cut") when position
// lies beyond the level (nothing done) or n had to be lowered to the rows left.
bool arr_insert_rows(const std::uint8_t* ref, std::int64_t position, std::int64_t n);
bool arr_delete_rows(const std::uint8_t* ref, std::int64_t position, std::int64_t n);
// Exchanges rows i and j (from 1) of the level; outside 1..length: error 102, nothing
// exchanged.
void arr_swap(const std::uint8_t* ref, std::int64_t i, std::int64_t j);
// For an element reference: exchanges positions i and j in every sub-array that its
// last index ranges over (the columns of a table); a reference without indexes behaves
// as arr_swap.
void arr_swap_rows(const std::uint8_t* ref, std::int64_t i, std::int64_t j);
// Gives the addressed level's dimension a new size; the elements kept stay where they
// were, new ones get the default. A count of 0 or above the capacity: error 17 and the
// array unchanged; memory: error 97, unchanged.
void arr_resize(const std::uint8_t* ref, std::int64_t new_length);
// Writes the array's dimension sizes (not less one) into the element reference's index
// slots and sets its index count; false when there are more dimensions than `room`.
bool arr_dims(std::uint8_t* elem_ref, int room);
// The message text of an element reference, "A[ 2, 3 ]" (indexes from 1); returns the
// length written (the text is cut to cap - 1 bytes and NUL-ended).
std::size_t arr_elem_text(const std::uint8_t* ref, char* buffer, std::size_t cap);
// Frees every element's storage, the table, the block and the descriptor.
void arr_free(ArrayDesc* desc);

// The hidden variable that array literals are built in.
inline constexpr const char* kTempArrayName = "__KLRTMPARR";

// Installs the hooks into the variable store and the value stack (part of
// runtime_install_hooks; callable again after a test replaced them).
void arrays_install_hooks();

}  // namespace vok
