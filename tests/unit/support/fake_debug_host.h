// A host record for the debugger's unit tests: the console model's cells (written directly,
// so that no byte is taken as a control character), a queue of keys, the file-handle table,
// and the runtime's SET and work-area state. Installed as kdb_host while it lives.
#pragma once
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <utility>

#include "runtime/debugger/debug_host.h"

namespace vok::test {

struct FakeDebugHost {
    FakeDebugHost();
    ~FakeDebugHost();
    FakeDebugHost(const FakeDebugHost&) = delete;
    FakeDebugHost& operator=(const FakeDebugHost&) = delete;

    // Keys as (ASCII, scan); key("abc") types characters, key(0, 0x48) an extended key.
    void key(std::uint8_t ascii, std::uint8_t scan);
    void type(const std::string& text);
    // The text of a row of the drawn buffer (trailing blanks kept), an attribute of a cell.
    std::string row(int r, int from = 0, int to = 79) const;
    std::uint8_t attr(int r, int c) const;

    DebugHost host{};
    std::deque<std::pair<std::uint8_t, std::uint8_t>> keys;
    std::string last_message;   // the status line when the bell rang
    int beeps = 0;
    std::function<void()> before_key;  // runs before each key is taken (looks at the screen)
    DebugHost* saved = nullptr;
};

// The fake in use (its functions reach it through this).
extern FakeDebugHost* fake_host;

}  // namespace vok::test
