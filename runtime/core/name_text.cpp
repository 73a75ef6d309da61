// Names given as text (see name_text.h).
#include "runtime/core/name_text.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "platform/text.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/link_table.h"
#include "runtime/core/operand.h"
#include "runtime/core/routine_args.h"
#include "runtime/core/routines.h"
#include "runtime/core/rpn.h"
#include "runtime/core/value_text.h"
#include "runtime/core/varstore.h"

namespace vok {

namespace {

// A byte whose upper and lower forms differ counts as a letter, which admits lower-case letters
// and accented ones that have a case pair.
bool name_char(std::uint8_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_' || cp_upper(c) != cp_lower(c);
}

// The work-area number KLR_GETAREAX gives for an alias text, or -1 when the routine is
// not part of this run or gave no number.
int area_of_alias(const std::string& alias) {
    Routine r = rtn_by_name("KLR_GETAREAX");
    if (!routine_built(r)) return -1;
    // Two bytes more than the alias: the kind in front and the closing NUL, so CUST takes 6.
    std::vector<std::uint8_t> op(alias.size() + 2);
    op[0] = OK_TEXTZ;
    std::memcpy(op.data() + 1, alias.data(), alias.size());
    op[alias.size() + 1] = 0;
    const int depth = rpn_depth();
    call_routine(r, {reinterpret_cast<VWord>(op.data())});
    // Only a call that left exactly one value is read and popped; otherwise the pop could take a
    // value belonging to the caller.
    if (rpn_depth() != depth + 1) return -1;
    std::int32_t area = -1;
    arg_long(reinterpret_cast<const std::uint8_t*>(top_kxrpn()), area);
    pop_kxrpn();
    // The number must fit the single byte that an aliased reference keeps for it.
    return area < 0 || area > 255 ? -1 : area;
}

}  // namespace

// Fills five bytes, the kind and the 32-bit symbol; callers needing another kind overwrite ref[0]
// afterwards.
void name_ref(std::uint8_t* ref, const std::uint8_t* p, std::size_t n) {
    ref[0] = OK_NAME;
    wr32(ref + 1, sym_intern_n(p, n));
}

bool parse_name_text(const std::uint8_t* text, std::size_t length, std::uint8_t* ref_out) {
    std::string s;
    // The limit counts kept characters, so blanks never use it up.
    for (std::size_t i = 0; i < length && s.size() < static_cast<std::size_t>(kNameTextMax); ++i)
        if (text[i] != ' ') s += static_cast<char>(cp_upper(text[i]));
    if (s.empty() || !name_char(static_cast<std::uint8_t>(s[0]))) return false;
    std::size_t sep = std::string::npos, name_at = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(s[i]);
        if (name_char(c)) continue;
        const bool arrow = c == '-' && i + 1 < s.size() && s[i + 1] == '>';
        if ((c != '.' && !arrow) || sep != std::string::npos) return false;
        sep = i;
        // CUST->NAME gives sep 4 and name_at 6; CUST.NAME gives 4 and 5.
        name_at = i + (arrow ? 2 : 1);
        // Steps over the > of the arrow, which would otherwise be refused as a non-name character.
        if (arrow) ++i;
    }
    // Refuses a separator with nothing after it, as in CUST->.
    if (name_at >= s.size() && sep != std::string::npos) return false;
    const auto* name = reinterpret_cast<const std::uint8_t*>(s.data()) + name_at;
    const std::size_t name_len = s.size() - name_at;
    if (sep == std::string::npos) {
        name_ref(ref_out, name, name_len);
        return true;
    }
    if (sep == 1 && s[0] == 'M') {
        name_ref(ref_out, name, name_len);
        ref_out[0] = OK_MEMVAR;
        return true;
    }
    // Resolved before anything is written, so an unknown alias leaves ref_out untouched.
    const int area = area_of_alias(s.substr(0, sep));
    if (area < 0) return false;
    name_ref(ref_out, name, name_len);
    ref_out[0] = OK_ALIASED;
    ref_out[5] = static_cast<std::uint8_t>(area);
    return true;
}

}  // namespace vok
