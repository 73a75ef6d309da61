// The arrays a table built-in fills (ADIR and AFIELDS, their compatibility forms and the
// matrix forms MDIR and MFIELDS): one array argument per column, each given an element per
// entry, or one two-dimensional array whose rows are the columns.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/vm_types.h"

namespace vok {

// The text operand of a string, as the tables are filled with it.
std::vector<std::uint8_t> text_operand(const std::string& t);

// The array argument i of a table filler, or nullptr when it is absent or NIL.
const std::uint8_t* table_arg(const VWord* args, unsigned i);

// The length an array argument gets for count entries: the compatibility form keeps the
// array's own length (0 when it holds none); otherwise an element reference keeps its
// row's length and a name becomes a one-dimensional array of count elements.
std::uint32_t table_length(const std::uint8_t* ref, std::uint32_t count, bool keep);

// MDIR and MFIELDS: the table made an array of nrows x count, each row addressed on its own.
void matrix_rows(const std::uint8_t* t, std::uint32_t nrows, std::uint32_t count, std::vector<std::uint8_t>* rows,
                 const std::uint8_t** refs, std::uint32_t* lengths);

}  // namespace vok
