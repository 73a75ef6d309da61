// A small module writer for runtime tests, until the compiler exists: builds procedure units
// with the unit builder and writes them with the module file writer.
//
//   TestModule m;
//   auto& p = m.proc("MAIN", "main.prg");
//   p.line(1);
//   p.call("SOMEPROC");         // opcode 3 with a call fix-up of the external name
//   p.drop(0);
//   m.end_proc();                // appends opcode 9 and finishes the unit
//   m.write("/tmp/x/main.vok");  // or m.bytes()
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/unit_builder.h"
#include "format/module_file.h"

namespace vok::test {

class TestModule;

// One procedure unit under construction. The unit's own name and source name go into its
// pool, followed by the constants-bound byte.
class TestProc {
public:
    UnitBuilder& builder() { return b_; }
    TestProc& op(std::uint8_t opcode);
    TestProc& imm8(std::uint8_t v);
    TestProc& imm32(std::uint32_t v);
    TestProc& call(const std::string& name);        // 3 <name>
    TestProc& ref(const std::string& name);         // 6 <name>
    TestProc& value_call(const std::string& name);  // 5 <name> 10 KXPSDVECALL
    TestProc& push(std::uint32_t v);                // 0 v
    TestProc& drop(std::uint8_t words);             // 4 words*4
    TestProc& line(std::uint32_t n);                // 72 n
    TestProc& ret();                                // 9
    // 2 with an operand of the pool (kind and payload as emit_operand_ref takes them).
    TestProc& push_operand(std::uint8_t kind, const void* data, std::size_t length);
    std::uint32_t code_length() const { return b_.code.length; }

private:
    friend class TestModule;
    TestProc& fixup_name(const std::string& name);
    TestModule* module_ = nullptr;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    UnitBuilder b_;
};

class TestModule {
public:
    TestModule();
    // Starts a procedure, ending the one before.
    TestProc& proc(const std::string& name, const std::string& source = "test.prg",
                   std::size_t buffer_size = 4096);
    // Appends opcode 9 unless the code already ends with it, finishes the unit and adds it.
    void end_proc();
    // Adds an already finished unit under a name (tests of damaged units).
    void add_raw_unit(const std::vector<std::uint8_t>& unit, const std::string& name);
    std::uint32_t external(const std::string& name) { return writer_.add_external(name.c_str()); }
    // Finishes the module (once) and gives its bytes.
    const std::vector<std::uint8_t>& bytes();
    // Finishes the module and writes it to a file; false on failure.
    bool write(const std::string& path);
    // The finished units by procedure, in order (before or after bytes()).
    const std::vector<std::vector<std::uint8_t>>& units() const { return units_; }

private:
    std::vector<std::uint8_t> image_;
    ModuleWriter writer_;
    TestProc current_;
    bool open_ = false;
    bool finished_ = false;
    std::vector<std::vector<std::uint8_t>> units_;
};

// Writes bytes to a file; false on failure.
bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);
// A fresh directory under the system's temporary directory.
std::string make_temp_dir(const std::string& tag);

// The loader made ready for a test that loads modules: the routine index, run mode 'R', an
// empty procedure table, the loader's hooks and a scratch directory (in `dir`); false when
// any of it fails. loader_test_end undoes it and removes the directory.
bool loader_test_begin(std::string& dir, const std::string& tag);
void loader_test_end(const std::string& dir);

}  // namespace vok::test
