// The arrays of the table built-ins (see array_tables.h).
#include "runtime/lib/array_tables.h"

#include <cstring>

#include "runtime/core/arrays.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/lib/array_refs.h"

namespace vok {

// The text operand of a string, as the tables are filled with it.
std::vector<std::uint8_t> text_operand(const std::string& t) {
    std::vector<std::uint8_t> op(t.size() + 2, 0);
    op[0] = OK_TEXTZ;
    std::memcpy(op.data() + 1, t.data(), t.size());
    return op;
}

// The array argument i of a table filler, or nullptr when it is absent or NIL.
const std::uint8_t* table_arg(const VWord* args, unsigned i) {
    if (!lib_arg_given(args, i) || argdesc_is_immediate(args[0], i)) return nullptr;
    return array_arg(arg_op(args[i]));
}

// The length an array argument gets for count entries: the compatibility form keeps the
// array's own length (0 when it holds none); otherwise an element reference keeps its
// row's length and a name becomes a one-dimensional array of count elements.
std::uint32_t table_length(const std::uint8_t* ref, std::uint32_t count, bool keep) {
    if (keep || ref[0] == OK_ELEMENT) return holds_array(ref) ? arr_len(ref) : 0;
    arr_dim1(ref, count - 1);
    return count;
}

// MDIR and MFIELDS: the table made an array of nrows x count, each row addressed on its own.
void matrix_rows(const std::uint8_t* t, std::uint32_t nrows, std::uint32_t count, std::vector<std::uint8_t>* rows,
                 const std::uint8_t** refs, std::uint32_t* lengths) {
    const std::uint32_t sizes[2] = {nrows - 1, count - 1};
    arr_dimn(t, 2, sizes);
    for (std::uint32_t r = 0; r < nrows; ++r) {
        rows[r] = sub_ref(t, r);
        refs[r] = rows[r].data();
        lengths[r] = count;
    }
}

}  // namespace vok
