// File names of tables, memos and indexes.
#include "runtime/db/db_names.h"

#include <cstring>

#include "platform/files.h"
#include "runtime/core/file_names.h"

namespace vok {

namespace {

// Lookup and creation share one step that cuts the name and adds the default extension, and differ
// only in how the full name is then placed.
MadeName made_name(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    return make_file_name(text, length < max_len ? length : max_len, default_ext);
}

}  // namespace

std::string db_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len,
                         char* base) {
    const MadeName m = made_name(text, length, default_ext, max_len);
    // The whole array is copied however short the name is, so base needs room for all of it.
    if (base) std::memcpy(base, m.base, sizeof m.base);
    return path_resolve(m.full, true).path;
}

std::string db_new_file_path(const char* text, std::size_t length, const char* default_ext, std::size_t max_len) {
    return new_file_path(made_name(text, length, default_ext, max_len).full);
}

}  // namespace vok
