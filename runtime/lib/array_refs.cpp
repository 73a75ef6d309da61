// Array references (see array_refs.h).
#include "runtime/lib/array_refs.h"

#include <cstring>

#include "platform/bytes_le.h"
#include "platform/rt_error.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/varstore.h"

namespace vok {

// The array reference of an argument; a plain value is error 4 with it.
const std::uint8_t* array_arg(const std::uint8_t* op) {
    const std::uint8_t* ref = arg_ref_of(op);
    if (!ref) rt_error(ERR_PARAM_TYPE, op);
    return ref;
}

// True when the reference's variable holds an array (an element reference: always, its
// errors come from locating it).
bool holds_array(const std::uint8_t* ref) {
    if (ref[0] == OK_ELEMENT) return true;
    return cell_find(ref) && operand_state.value_acc.cell->kind == OK_NAMETEXT;
}

// The reference of row `index` (from 0) below a reference: an element reference with one
// index more.
std::vector<std::uint8_t> sub_ref(const std::uint8_t* ref, std::uint32_t index) {
    const std::uint32_t k = ref[0] == OK_ELEMENT ? ref[5] : 0;
    std::vector<std::uint8_t> r(6 + 4 * (k + 1));
    r[0] = OK_ELEMENT;
    std::memcpy(r.data() + 1, ref + 1, 4);
    r[5] = static_cast<std::uint8_t>(k + 1);
    if (k) std::memcpy(r.data() + 6, ref + 6, 4 * k);
    wr32(r.data() + 6 + 4 * k, index);
    return r;
}

}  // namespace vok
