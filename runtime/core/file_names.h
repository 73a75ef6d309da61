// Where a program's file names lead: the one place where SET DEFAULT and SET PATH apply.
//
// A name that holds "/" or ":" anywhere is taken as it is ("\" does not count). Any other
// name goes under the SET DEFAULT directory; when no such file exists and a search is asked
// for, each SET PATH directory is tried in turn, and the first that holds the file gives
// the path. Existence is tested on the name as the file layer reads it ("\" as "/", an
// existing file found whatever the case of its name).
//
// Every component that opens an existing file by a program's name (tables, text files,
// COPY FILE, RESTORE, SET VOKLIB, FILE()) finds it through find_existing_file; every one
// that creates a file (COPY TO, SAVE, SET ALTERNATE, SET PRINTER, new tables) names it
// through new_file_path.
#pragma once
#include <string>
#include <string_view>

namespace vok {

// Names are cut to this many characters (after their trailing blanks are dropped).
inline constexpr std::size_t kPathNameMax = 250;

struct PathResult {
    std::string path;  // where the name leads (SET DEFAULT and the name when not found)
    bool found;        // the file exists there
};

// The path of a name, with or without the SET PATH search.
PathResult path_resolve(std::string_view name, bool search);
// An existing file: its path, or "" when no such file exists along SET DEFAULT and SET PATH.
std::string find_existing_file(std::string_view name);
// A file to create: the name under SET DEFAULT (a name with "/" or ":" as it is).
std::string new_file_path(std::string_view name);
// A file beside a table (its indexes): a name with "/" or ":" as it is; otherwise the
// directory part of the table's path (through its last "/" or ":") and the name.
std::string path_beside(std::string_view table_path, std::string_view name);

// True when a file of that name exists, as the file layer finds it.
bool file_name_exists(const std::string& name);

}  // namespace vok
