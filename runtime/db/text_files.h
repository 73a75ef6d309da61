// The names of the text files the database commands read and write (LIST TO FILE, COPY TO
// and APPEND FROM with SDF or DELIMITED).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

// The file a name operand gives: cut to max_len characters, ".TXT" added when it has no
// extension; an existing file is looked for along SET DEFAULT and SET PATH (search: "" when
// there is none), a new one goes under SET DEFAULT.
std::string text_file_path(const std::uint8_t* name_op, std::size_t max_len, bool search);

}  // namespace vok
