// File names of tables, memos and indexes.
#include "runtime/db/db_names.h"

#include <cstring>

#include "platform/files.h"
#include "runtime/core/set_state.h"

namespace vok {

namespace {

bool has_directory(const char* name) { return std::strpbrk(name, "/\\:") != nullptr; }

}  // namespace

std::string db_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    make_file_name(text, length < max_len ? length : max_len, default_ext);
    std::string name = made_full_name;
    const std::string dir = set_state.default_dir;
    if (dir.empty() || has_directory(made_full_name)) return name;
    const char last = dir.back();
    return dir + (last == '/' || last == '\\' || last == ':' ? "" : "/") + name;
}

}  // namespace vok
