// The names of the text files the database commands read and write.
#include "runtime/db/text_files.h"

#include "platform/files.h"
#include "runtime/core/file_names.h"
#include "runtime/core/operand.h"

namespace vok {

std::string text_file_path(const std::uint8_t* name_op, std::size_t max_len, bool search) {
    TextArg t = arg_text(name_op);
    std::size_t n = t.length > 0 ? static_cast<std::size_t>(t.length) : 0;
    if (n > max_len) n = max_len;
    const MadeName m = make_file_name(reinterpret_cast<const char*>(t.data), n, "txt");
    return search ? find_existing_file(m.full) : new_file_path(m.full);
}

}  // namespace vok
