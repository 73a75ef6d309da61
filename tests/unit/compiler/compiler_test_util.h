// Helpers of the compiler-side tests: a scratch directory, running the `vok` program, and
// reading back the module it wrote with the platform's module reader, with a disassembler
// that names call targets and text operands.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "format/opcodes.h"
#include "platform/bytes_le.h"
#include "format/module_file.h"

namespace vok::test {

// Gives a compiler test one round trip: write a source, run the vok program on it, load the module
// it produced and list a procedure as text. ScratchDir holds the files for as long as the object
// lives and removes them in its destructor, so it must outlive the run_vok and read_module calls
// that use its paths. run_vok returns exit status and output, and is meant to be checked before
// read_module loads the result. A Module carries the raw bytes together with the parsed image,
// because Module::code passes both to disassemble.
class ScratchDir {
public:
    ScratchDir() {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable
        // array.
        char tmpl[] = "/tmp/vokcompXXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    ~ScratchDir() { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string write(const std::string& name, const std::string& text) const {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned and vok is started.
        std::ofstream(path(name), std::ios::binary) << text;
        return path(name);
    }
    bool exists(const std::string& name) const { return std::ifstream(path(name)).good(); }
    std::string read(const std::string& name) const {
        std::ifstream in(path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
};

// The vok program built beside the test executables.
inline std::string vok_program() {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating zero, so the length comes from its result; a failure gives an
    // empty string.
    std::string self(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    // The program is looked for one directory above the running test: /b/tests/t gives
    // /b/tests/../vok.
    return self.substr(0, self.rfind('/')) + "/../vok";
}

struct RunResult {
    // The exit code, or -1 when the command could not be started or did not exit normally.
    int status;
    std::string out;  // stdout with "\r" removed
};

// Runs vok in a directory with the given arguments (a shell command line) and environment.
inline RunResult run_vok(const std::string& dir, const std::string& args, const std::string& env = {}) {
    // env stands directly before the program, so it can hold assignments or a wrapper such as
    // "timeout 60". Input comes from /dev/null so that a read cannot wait for a terminal, and
    // stderr is merged into the captured output.
    const std::string cmd = "cd '" + dir + "' && " + env + " '" + vok_program() + "' " + args + " </dev/null 2>&1";
    RunResult r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::string clean;
    for (char c : r.out)
        if (c != '\r') clean += c;
    r.out = clean;
    return r;
}

// One procedure's code as text, an instruction a line: "NAME operand", where call targets
// are external names and text operands are shown quoted.
inline std::string disassemble(const std::vector<std::uint8_t>& file, const ModuleImage& img, std::size_t proc) {
    // proc is not checked here; it must be an index into img.procs.
    const ModuleProcEntry& e = img.procs[proc];
    const std::uint8_t* u = file.data() + e.unit_offset;
    const std::uint32_t code_len = unit_code_length(u);
    const std::uint8_t* code = unit_code(u);
    const std::uint8_t* pool = unit_pool(u);
    // One flag for each code position: fixup marks operands that index the external names, oref
    // marks operands that are offsets into the unit's pool.
    std::vector<bool> fixup(code_len + 4, false), oref(code_len + 4, false);
    for (std::uint32_t i = 0; i < unit_fixup_count(u); ++i) fixup[unit_fixup_pos(u, i)] = true;
    for (std::uint32_t i = 0; i < unit_oref_count(u); ++i) oref[unit_oref_pos(u, i)] = true;
    std::ostringstream out;
    std::uint32_t pc = 0;
    while (pc < code_len) {
        const std::uint8_t op = code[pc];
        const OpcodeInfo& info = kOpcodeTable[op];
        // Without a known size the next instruction cannot be found, so the listing ends after "?"
        // and the opcode number.
        if (!info.name || info.size == 0) {
            out << "?" << int(op) << "\n";
            break;
        }
        out << info.name;
        std::uint32_t size = info.size;
        std::uint32_t first_operand = pc + 1;
        // The LINEN forms hold a line number before their source name, so the operand scan has to
        // start behind it: at pc + 2 after one byte, at pc + 5 after four.
        if (op == OP_LINEN8) {
            out << " " << int(code[pc + 1]);
            first_operand = pc + 2;
        } else if (op == OP_LINEN32) {
            out << " " << rd32(code + pc + 1);
            first_operand = pc + 5;
        }
        // The inline data lengthens the step to the next instruction, but the scan below stops at
        // info.size, so data bytes are not taken for operands.
        if (op == OP_PUSHDATA) size += rd32(code + pc + 1);
        for (std::uint32_t p = first_operand; p + 4 <= pc + info.size; ++p) {
            if (fixup[p]) {
                const std::uint32_t n = rd32(code + p);
                out << " " << (n < img.ext_names.size() ? img.ext_names[n] : "?");
                // With the loop's own increment this passes all four operand bytes.
                p += 3;
            } else if (oref[p]) {
                // The entry's first byte selects how it is shown: zero-ended or counted text in
                // quotes, a name with @, a number with #. Other kinds appear as k and that byte,
                // for example k15.
                const std::uint8_t* entry = pool + rd32(code + p);
                if (entry[0] == 4 || entry[0] == 16)
                    out << " \"" << reinterpret_cast<const char*>(entry + 1) << "\"";
                else if (entry[0] == 5)
                    out << " \"" << std::string(reinterpret_cast<const char*>(entry + 2), entry[1]) << "\"";
                else if (entry[0] == 12 || entry[0] == 13)
                    out << " @" << reinterpret_cast<const char*>(unit_names(u) + rd32(entry + 1));
                else if (entry[0] == 2)
                    out << " #" << rd16(entry + 1);
                else if (entry[0] == 1 || entry[0] == 6)
                    out << " #" << int(entry[1]);
                else
                    out << " k" << int(entry[0]);
                p += 3;
            }
        }
        if (op == OP_LINE8 || op == OP_DROP || op == OP_POPSTK || op == OP_LDL) out << " " << int(code[pc + 1]);
        if (op == OP_LINE32 || op == OP_PUSH0 || op == OP_PUSH1 || op == OP_LDI)
            out << " " << rd32(code + pc + 1);
        out << "\n";
        pc += size;
    }
    return out.str();
}

struct Module {
    // Stays -1 until read_module stores the reader's result; the tests expect 0 before they look
    // at img.
    int result = -1;
    std::vector<std::uint8_t> file;
    ModuleImage img;
    // Lists the first procedure with this exact name. A missing one gives a message instead of a
    // failure, so a comparison shows which name was sought.
    std::string code(const std::string& proc) const {
        for (std::size_t i = 0; i < img.proc_names.size(); ++i)
            if (img.proc_names[i] == proc) return disassemble(file, img, i);
        return "<no procedure " + proc + ">";
    }
};

inline Module read_module(const std::string& path) {
    Module m;
    std::ifstream in(path, std::ios::binary);
    // The bytes stay in the Module because the unit offsets in img count from their start.
    m.file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    m.result = module_read_image(m.file.data(), m.file.size(), m.img);
    return m;
}

}  // namespace vok::test
