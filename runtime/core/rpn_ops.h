// The operators of the expression machine: arithmetic, concatenation, date arithmetic,
// increments and compound assignments, and the comparisons that leave their outcome in
// compare_flags (rpn.h) for the conditional jumps.
//
// Operands are the top records of the value stack; the left operand is the record below the
// top. Binary operators leave their result in the left record and free the right one.
// Numbers stay 16-bit unsigned integers while the operation keeps them whole and in range
// by the rules below, and become doubles otherwise; a negative number is always a double.
// The routines themselves (rtn_ADD_KXRPN ... rtn_CMPZR_KXRPN) are declared in routines.h.
#pragma once
#include <cstdint>
#include <cstring>

namespace vok {

struct ValueRecord;
struct VarCell;

// Type names in messages by operand kind: value_type_name (rpn.h) of the kind's value type,
// "<}" for a kind that holds no value.
const char* kind_type_name(std::uint8_t kind);

// The text rules of the comparisons, on unsigned bytes; -1 less, 0 equal, 1 greater.
// text_compare_set is "=" under SET EXACT (exact: trailing blanks ignored, the longer text
// greater; not exact: the right text's length decides, an empty right text is equal);
// text_compare_id is "==" (lengths as they are).
int text_compare_set(const std::uint8_t* a, std::int32_t la, const std::uint8_t* b, std::int32_t lb, bool exact);

// The common part of both: the shorter text's bytes, then the lengths. A few bytes are compared
// here, more by memcmp (inline: the loops compare texts of a byte or two at every pass).
inline int text_prefix_then_length(const std::uint8_t* a, std::uint32_t la, const std::uint8_t* b, std::uint32_t lb) {
    const std::uint32_t n = la < lb ? la : lb;
    if (n <= 8) {
        for (std::uint32_t i = 0; i < n; ++i)
            if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    } else if (const int m = std::memcmp(a, b, n)) {
        return m < 0 ? -1 : 1;
    }
    return (la > lb) - (la < lb);
}
// A text length as the comparisons read it: none below zero.
inline std::uint32_t text_length_of(std::int32_t n) { return n > 0 ? static_cast<std::uint32_t>(n) : 0; }

inline int text_compare_id(const std::uint8_t* a, std::int32_t la, const std::uint8_t* b, std::int32_t lb) {
    return text_prefix_then_length(a, text_length_of(la), b, text_length_of(lb));
}
// "$": the left text occurs in the right one (an empty left text does).
bool text_contained(const std::uint8_t* a, std::int32_t la, const std::uint8_t* b, std::int32_t lb);

// A date moved by a number of days (truncated toward zero); before day 1 gives "00000000",
// after the year 9999 the empty date of 8 blanks.
void date_add_days(const char* d8, double days, char* out8);

// The binary operators on two records in hand, both already values (not VAR): the result
// goes into the left record; the right one is left for the caller to free.
enum class BinOp : std::uint8_t { Add, Sub, Mul, Div, Exp, Rem, Unv };
void rpn_binop(BinOp op, ValueRecord* left, ValueRecord* right);

// The longest concatenation; reaching it is error 109 "string is too long".
inline constexpr std::uint32_t kMaxConcat = 1024000;

// The statement `s := s + x` at an ADD followed by ASSGNR, when the left operand is the text of
// the very variable assigned, held in a heap block, and x is a text: x is appended to the
// variable's block in place (with room to spare as it grows) and the three records leave the
// stack, as the ADD and the ASSGNR together would leave things. False when that does not
// apply: the two instructions then run as they are (the operands may have become values).
bool append_assign_kxrpn();
// Appends the text p, length bytes, to the text of cell c in place (cell_append_text), as long
// as the result stays below the longest concatenation; false, changing nothing, otherwise.
bool append_text_to_cell(VarCell* c, const std::uint8_t* p, std::int32_t length);

}  // namespace vok
