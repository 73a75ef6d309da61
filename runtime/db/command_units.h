// What the scoped database commands share: the compiled conditions and values they are
// handed (registered as code blocks for the length of the command), the area they work in,
// and the field copy of the commands that move records between tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "format/vm_types.h"
#include "runtime/db/work_area.h"

namespace vok {

// A compiled condition or value handed to a command: registered as a code block, -1 when
// the clause is absent (error 90 when the table of blocks is full).
int register_unit(VWord w);
void free_unit(int h);

// True when a shared area in network mode holds neither a file lock nor the lock of its
// current record.
bool record_lock_missing(const WorkArea* w);

// A field reference (a plain name, alias->name or a name text): its name and its area
// (the current one for a plain name); error 28 for any other operand.
struct FieldTarget {
    const char* name;
    int area;
};
FieldTarget field_target(const std::uint8_t* op);
// The field a FIELDS reference of COPY STRUCTURE, COPY TO and JOIN names: in the
// reference's own area, the first field whose name begins with the reference's name;
// nullptr when there is none.
const AreaField* structure_field(const std::uint8_t* op);

// The units one command registered, freed when it ends however it ends.
struct CommandUnits {
    std::vector<int> handles;
    int add(VWord w) {
        const int h = register_unit(w);
        if (h >= 0) handles.push_back(h);
        return h;
    }
    ~CommandUnits() {
        for (int h : handles) free_unit(h);
    }
};

// The current area of the moment, made current again when the command ends.
struct CurrentAreaKept {
    int saved;
    CurrentAreaKept();
    ~CurrentAreaKept();
};

// A logical operand of a command, i counted from 1 after the descriptor `args[0]` (the
// compiler passes the constants .T. and .F. of such commands as immediates): false for
// anything that is not a logical.
bool logical_arg(const VWord* args, unsigned i);

// The count operand (NEXT n, RECORD n) of a command with a descriptor, i counted from 1.
// The compiler passes a constant count as an immediate word, which the descriptor marks
// for the first 8 positions; beyond them a word too small to be an address is one. An
// immediate is turned into a number operand in `room`.
const std::uint8_t* count_arg(const VWord* args, unsigned i, std::uint8_t (&room)[9]);

// The number in the value accumulator (a field or value just read); error 4 for anything
// else.
double acc_number();

// Pushes the value in the value accumulator (a field just read) onto the value stack.
void push_acc_value();

// One field assignment as compiled code makes it: read-only area error 29, then the
// driver's replace frame (end of file error 18, a missing record lock error 82) puts the
// value operand into the field.
void replace_field(int area, const char* name, const std::uint8_t* value_op);

// Copies the field `name` of the current record of area `from` into the field of that
// name of area `to`: false, and nothing changed, when `from` has no such field. A unique
// key violation the target reports raises error 69.
bool copy_field(int from, int to, const char* name);

// Opens a table in the lowest free area (error 22 when none is left) with alias ("" for
// the default) and open mode (0 by SET EXCLUSIVE, 1 exclusive), through the driver that
// opened the area `like` (an outside driver's table: the same driver object), or the
// built-in driver when `like` is null: the area, or -1 when the driver opened nothing
// (NETERR).
int open_in_free_area(const WorkArea* like, const std::string& file, const char* alias, std::uint8_t mode);

// A table a command opened for itself, closed when the command ends however it ends.
struct AreaClosed {
    int area;
    ~AreaClosed() { close_area(area); }
};

// The table COPY TO or SORT writes from another. The built-in driver's table is made and
// written under a work name beside its own ('%' before its base name) and takes its name
// only when it is whole (place, after its area is closed): a program killed while it
// writes leaves the old table of that name, or none, never one cut short that opens as if
// it were whole. The work files go when the command fails. Another driver's table is made
// under its own name.
struct MadeTable {
    MadeTable(const WorkArea* like, const std::uint8_t* file_op);
    ~MadeTable();
    MadeTable(const MadeTable&) = delete;
    MadeTable& operator=(const MadeTable&) = delete;
    // The name operand to make the table under, and the name to open it by.
    const std::uint8_t* name_op() const { return work.empty() ? file_op : work_op.data(); }
    std::string file;
    // The open area's errors name the table, not its work file.
    void opened(int area) const;
    void place();

    const std::uint8_t* file_op;
    std::string table, work, work_memo;   // full names; work empty: made in place
    std::vector<std::uint8_t> work_op;
    int held = 0;   // the table under the name, held until it is replaced
    bool placed = false;
};

// Assigns a number to the variable a reference operand names.
void assign_number(const std::uint8_t* ref_op, double v);

}  // namespace vok
