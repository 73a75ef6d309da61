// File names of tables, memos and indexes.
#include "runtime/db/db_names.h"

#include "platform/files.h"
#include "runtime/lib/file_names.h"

namespace vok {

namespace {

const char* made_name(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    make_file_name(text, length < max_len ? length : max_len, default_ext);
    return made_full_name;
}

}  // namespace

std::string db_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    return path_resolve(made_name(text, length, default_ext, max_len), true).path;
}

std::string db_new_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    return new_file_path(made_name(text, length, default_ext, max_len));
}

}  // namespace vok
