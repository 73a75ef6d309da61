// The one place where the database engine turns a name a program gives into the name of a
// table, memo or index file: cut to max_len characters, the default extension added when
// the name has none, upper-cased, and placed in the SET DEFAULT directory when it has no
// directory of its own. Every file name of runtime/db goes through here, so that the search
// along SET PATH can be added in one place.
#pragma once
#include <cstddef>
#include <string>

namespace vok {

// Also leaves the base name in made_base_name (platform/files.h).
std::string db_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len);

}  // namespace vok
