// The database command layer: choosing work areas, resolving aliases, opening and closing
// tables, and picking the driver (SET DBTYPE).
//
// Area results of the alias resolvers: 0-249 an area, kMemvarArea the memory variables
// (the alias M), kInvalidArea an alias that names nothing, kNoArea no area.
#pragma once
#include <cstdint>

#include "runtime/core/translate.h"
#include "runtime/db/work_area.h"

namespace vok {

// Once per run, before the first database operation: the areas cleared, area 0 current,
// every driver initialised, and field names made readable in expressions.
void init_work_areas();

// Alias operands: a NIL or empty text (the current area), an 8-bit number, a literal text
// (a letter A-J, M, an alias, or the digits of an area number), or any other operand
// evaluated to a number or a text.
int resolve_alias(const std::uint8_t* op);
// The area of SELECT, USE IN and alias->(expression); it need not hold a table. Error 22
// when a free area is asked for and none is left.
int area_from_value(const std::uint8_t* op);
// resolve_alias for commands: an area that holds a table; error 10 for an invalid alias or
// M, error 42 when there is no table.
int alias_to_area(const std::uint8_t* op);
// The area, or kNoArea for every other result.
int alias_to_area_or_none(const std::uint8_t* op);
// The [alias] argument of the query built-ins: an alias text, a letter A-J or a 1-based
// area number (0: the current area); kNoArea when that area holds no table. Error 4 for an
// argument that is neither a number nor a text.
int area_of_query_arg(const std::uint8_t* op);
// A number operand (8-bit, 16-bit or double, truncated) as a whole number; error 4 for any
// other operand.
std::int64_t number_operand(const std::uint8_t* op);

// The driver table chosen by a DBTYPE name operand (empty: the current type), with the
// library name of an outside driver ("" for the built-in one).
struct DriverChoice {
    const DriverTable* table;
    const char* driver;
};
DriverChoice choose_driver(const std::uint8_t* op);

// The lowest free area; error 22 when all are in use.
int first_free_area();

// The value of a field: false before the work areas exist, for kNoArea or a free area, and
// when the area has no such field; else the value is in value_acc. area -1: the current one.
bool read_field_value(const char* name, int area);
// The same for a translated step (translate.h): a field of the current area; None before the
// work areas exist and for a free area.
StepFieldFound step_field_value(const char* name, StepField& out);

}  // namespace vok
