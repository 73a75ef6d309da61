// The one place where the database engine turns a name a program gives into the name of a
// table, memo or index file: cut to max_len characters, the default extension added when
// the name has none, and upper-cased; then placed as the shared file-name rules place it
// (runtime/core/file_names.h): a name with a directory part as it is, any other under SET
// DEFAULT, and an existing file also looked for along SET PATH (whatever the case of its
// name on disk).
#pragma once
#include <cstddef>
#include <string>

namespace vok {

// An existing file: the first place along SET DEFAULT and SET PATH that holds it (the SET
// DEFAULT place when none does). When base is given, the base name (kMadeNameRoom bytes,
// platform/files.h) is written there too.
std::string db_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len,
                         char* base = nullptr);
// A file to create: under SET DEFAULT, never along SET PATH.
std::string db_new_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len);

}  // namespace vok
