// The test module writer: procedure units built with the unit builder, instruction by
// instruction, and written as a module file with the module file writer.
#include "support/module_writer.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "format/opcodes.h"
#include "runtime/core/link_table.h"
#include "runtime/core/loader.h"
#include "runtime/core/startup.h"

namespace vok::test {

TestProc& TestProc::op(std::uint8_t opcode) {
    emit_code_byte(b_, opcode);
    return *this;
}
TestProc& TestProc::imm8(std::uint8_t v) {
    emit_code_byte(b_, v);
    return *this;
}
TestProc& TestProc::imm32(std::uint32_t v) {
    emit_code_dword(b_, v);
    return *this;
}
// The fix-up is added before imm32 runs, while the code length is still the position of the
// operand. Adding it afterwards would mark the bytes behind the dword.
TestProc& TestProc::fixup_name(const std::string& name) {
    add_call_fixup(b_, b_.code.length);
    return imm32(module_->external(name));
}
TestProc& TestProc::call(const std::string& name) { return op(OP_CALL).fixup_name(name); }
TestProc& TestProc::ref(const std::string& name) { return op(OP_REFD).fixup_name(name); }
// Emits two instructions, each with its own name fix-up, so KXPSDVECALL becomes an external of the
// module along with the given name.
TestProc& TestProc::value_call(const std::string& name) {
    return op(OP_PUSHV).fixup_name(name).op(OP_CALLST).fixup_name("KXPSDVECALL");
}
TestProc& TestProc::push(std::uint32_t v) { return op(OP_PUSH0).imm32(v); }
// The operand is in bytes and one byte wide: 3 words give 12. The count must not exceed 63, since
// 64 * 4 = 256 would be cut to 0.
TestProc& TestProc::drop(std::uint8_t words) { return op(OP_DROP).imm8(static_cast<std::uint8_t>(words * 4)); }
TestProc& TestProc::line(std::uint32_t n) { return op(OP_LINE32).imm32(n); }
TestProc& TestProc::ret() { return op(OP_RET); }
TestProc& TestProc::push_operand(std::uint8_t kind, const void* data, std::size_t length) {
    op(OP_PUSHD);
    emit_operand_ref(b_, kind, data, length);
    return *this;
}

TestModule::TestModule() : writer_(module_sink_vector(image_)) { writer_.begin(); }

// There is a single current_ slot, so a reference from an earlier call now stands for the new
// procedure. The one before has to be ended first, while its buffer still holds its code.
TestProc& TestModule::proc(const std::string& name, const std::string& source, std::size_t buffer_size) {
    end_proc();
    current_ = TestProc{};
    current_.module_ = this;
    current_.name_ = name;
    // The buffer gets its full size before the builder takes its address. Resizing it later could
    // leave the builder writing to freed memory.
    current_.buffer_.assign(buffer_size, 0);
    UnitBuilder& b = current_.b_;
    init_unit_builder(b, current_.buffer_.data(), buffer_size, true);
    b.kind = UNIT_PCODE;
    b.name = add_pool_bytes(b, name.c_str(), name.size() + 1);
    b.source_name = add_pool_bytes(b, source.c_str(), source.size() + 1);
    const std::uint8_t zero = 0;
    b.consts_byte = add_pool_bytes(b, &zero, 1);
    b.first_line = 1;
    open_ = true;
    return current_;
}

void TestModule::end_proc() {
    if (!open_) return;
    UnitBuilder& b = current_.b_;
    // The length is tested first so that empty code is not read at index -1. A procedure without
    // instructions becomes a lone OP_RET.
    if (b.code.length == 0 || b.code.base[b.code.length - 1] != OP_RET) emit_code_byte(b, OP_RET);
    std::uint32_t size = finish_unit(b);
    // Only the bytes finish_unit reports are copied, without the unused tail of the buffer.
    std::vector<std::uint8_t> unit(current_.buffer_.begin(), current_.buffer_.begin() + size);
    add_raw_unit(unit, current_.name_);
    open_ = false;
}

void TestModule::add_raw_unit(const std::vector<std::uint8_t>& unit, const std::string& name) {
    writer_.add_unit(unit.data(), static_cast<std::uint32_t>(unit.size()), name.c_str());
    units_.push_back(unit);
}

const std::vector<std::uint8_t>& TestModule::bytes() {
    end_proc();
    // The writer is finished once, so write() after bytes() gives the same image again.
    if (!finished_) {
        writer_.finish();
        finished_ = true;
    }
    return image_;
}

bool TestModule::write(const std::string& path) { return write_file(path, bytes()); }

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first in the condition so that the file is closed even after a short write,
    // and a failure while flushing counts too.
    return std::fclose(f) == 0 && ok;
}

std::string make_temp_dir(const std::string& tag) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vok_" + tag + "_XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back(0);
    return mkdtemp(buf.data()) ? std::string(buf.data()) : std::string();
}

bool loader_test_begin(std::string& dir, const std::string& tag) {
    link_open();
    run_state.run_mode = 'R';
    // A nonzero result is a failure. The function then leaves before the hooks are installed and
    // with dir unchanged.
    if (proc_table_size(0)) return false;
    link_hooks_install(loader_hooks());
    dir = make_temp_dir(tag);
    return !dir.empty();
}

void loader_test_end(const std::string& dir) {
    proc_table_size(1);
    link_hooks_install(LinkHooks{});
    link_close();
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing.
    std::filesystem::remove_all(dir, ec);
}

}  // namespace vok::test
