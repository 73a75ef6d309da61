// Key scripts: the keys a headless run types, read from the file VOK_KEYS names.
//
// A script is literal text plus names in braces: "abc{Enter}{F2}{C-Left}{A-x}" (the names
// of key_by_name, platform/key_codes.h). "{snap name}" dumps the screen under that name
// when the program next waits for a key; "{{" is a literal "{". Line ends in the file
// separate nothing and type nothing (Enter is {Enter}). Text is UTF-8 and becomes code
// page 860.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/key_codes.h"

namespace vok {

struct ScriptItem {
    KeyPair key;        // when snap is empty
    std::string snap;   // a {snap name}
};

// Parses a script; false with a message naming the line and column of the fault.
bool parse_key_script(std::string_view text, std::vector<ScriptItem>& out, std::string& error);

}  // namespace vok
