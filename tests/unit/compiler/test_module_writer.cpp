// Procedure images and the module writer in-process: the order of the procedures, the
// temporary store, the write buffer, and the finished module read back by the platform's
// reader.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "compiler/cmem.h"
#include "compiler/messages.h"
#include "compiler/module_writer.h"
#include "compiler/proc_image.h"
#include "compiler_test_util.h"
#include "format/code_unit.h"
#include "format/module_file.h"

namespace vok {
namespace {

// Builds procedure images, writes them to module files in a scratch directory and reads the
// results back. An image is begun, filled through the shared builder and ended, which stores it;
// write_output then puts the stored images into a module, and finish_module completes the file
// with the external names. The image store, the limits and the open module are global, so the
// fixture resets them around each test. Exits are thrown as ExitCalled to let a test observe a
// fatal stop.
struct ExitCalled {
    int code;
};
void throw_exit(int code) { throw ExitCalled{code}; }

class ModuleWriting : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here skips the test body, so no test runs without working image memory.
        ASSERT_TRUE(proc_image_init());
        set_output_capture(&out);
        set_exit_hook(throw_exit);
        // WriterFailures lowers the table capacity to 2 and leaves it so; setting the limits here
        // gives the next test the normal ones.
        set_module_limits(kModuleCapacity, kModuleWriteBuffer);
        // The largest size_t value means in effect no limit; a limit of 0 is what the temporary
        // store test uses.
        set_image_memory_limit(static_cast<std::size_t>(-1));
        rewind_image_store();
    }
    void TearDown() override {
        close_image_store();
        set_output_capture(nullptr);
        set_exit_hook(nullptr);
        set_image_memory_limit(static_cast<std::size_t>(-1));
    }
    // A procedure whose code is `code_bytes` bytes of RET padding after a line opcode.
    void add_proc(const char* name, std::uint32_t code_bytes) {
        begin_proc_image(name, 0, 1);
        UnitBuilder& b = proc_builder();
        // emit_code_byte returns false on success. A failed ASSERT leaves only this helper, with
        // the image begun but not ended.
        for (std::uint32_t i = 0; i < code_bytes; ++i) ASSERT_FALSE(emit_code_byte(b, 9));
        end_proc_image();
    }
    // A file that cannot be opened gives an empty vector rather than an error, so callers check
    // the size before indexing.
    std::vector<std::uint8_t> file(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string out;
    test::ScratchDir dir;
};

TEST_F(ModuleWriting, ProceduresInOrderOfStoring) {
    add_proc("main", 3);
    add_proc("second", 20000);  // larger than the write buffer: written directly
    add_proc("third", 5);
    begin_proc_image("empty", 0, 1);
    end_proc_image();  // no code: nothing stored
    EXPECT_EQ(stored_image_count(), 3);
    const std::string path = dir.path("m.vok");
    write_output(path);
    ASSERT_EQ(finish_module({"CMDO_PRIN", "MAIN"}, false), 0);
    const std::vector<std::uint8_t> f = file(path);
    ModuleImage img;
    ASSERT_EQ(module_read_image(f.data(), f.size(), img), MOD_OK);
    // Names are given in lower case and come back in upper case.
    EXPECT_EQ(img.proc_names, (std::vector<std::string>{"MAIN", "SECOND", "THIRD"}));
    EXPECT_EQ(img.ext_names, (std::vector<std::string>{"CMDO_PRIN", "MAIN"}));
    EXPECT_EQ(img.header.kind, 'r');
    EXPECT_EQ(img.header.mode, 1);
    EXPECT_EQ(img.procs[0].unit_offset, kModuleHeaderSize);
    // Units lie back to back without gaps: the first starts right behind the header, each next one
    // where its predecessor ends, and the directory follows the last.
    for (std::size_t i = 1; i < img.procs.size(); ++i)
        EXPECT_EQ(img.procs[i].unit_offset, img.procs[i - 1].unit_offset + img.procs[i - 1].unit_size);
    EXPECT_EQ(img.header.dir_offset, img.procs.back().unit_offset + img.procs.back().unit_size);
    EXPECT_EQ(f[img.procs[1].unit_offset], UNIT_PCODE);
    EXPECT_EQ(unit_code_length(f.data() + img.procs[1].unit_offset), 20000u);
}

TEST_F(ModuleWriting, TemporaryStoreGivesTheSameModule) {
    const std::string a = dir.path("a.vok"), b = dir.path("b.vok");
    for (const std::string& path : {a, b}) {
        rewind_image_store();
        // The first pass keeps the images in memory, the second has a limit of 0. The files must
        // match byte for byte, so where an image was held may leave no trace in the module.
        set_image_memory_limit(path == a ? static_cast<std::size_t>(-1) : 0);
        add_proc("one", 10);
        add_proc("two", 12000);
        write_output(path);
        ASSERT_EQ(finish_module({"X"}, false), 0);
    }
    EXPECT_EQ(file(a), file(b));
}

// The second call passes false, which would mean mode 1 for a fresh module, yet the file keeps its
// 2: with no module open, finish_module reports success and touches nothing.
TEST_F(ModuleWriting, SecondFinishWithoutModuleSucceeds) {
    add_proc("one", 1);
    write_output(dir.path("a.vok"));
    EXPECT_EQ(finish_module({}, true), 0);
    const std::vector<std::uint8_t> f = file(dir.path("a.vok"));
    ASSERT_GT(f.size(), 111u);
    EXPECT_EQ(f[111], 2);  // VSP mode byte
    EXPECT_EQ(finish_module({}, false), 0);
    EXPECT_EQ(file(dir.path("a.vok")), f);
}

TEST_F(ModuleWriting, UnfinishedModuleIsMarkedOpen) {
    add_proc("one", 1);
    write_output(dir.path("a.vok"));
    EXPECT_EQ(open_module_name(), dir.path("a.vok"));
    // While the module is open the header on disk still says "being written"; the file
    // written is the work file beside the module, which takes its place when finished.
    const std::vector<std::uint8_t> f = file(dir.path("a.vok") + ".$$$");
    // Byte 111 is read below, so the file needs at least 112 bytes.
    ASSERT_GE(f.size(), 112u);
    EXPECT_EQ(f[0], 'o');
    EXPECT_EQ(f[111], 0);
    EXPECT_EQ(finish_module({}, false), 0);
    EXPECT_EQ(file(dir.path("a.vok"))[0], 'r');
    // The work file is gone after the finish; a missing file reads as empty here.
    EXPECT_TRUE(file(dir.path("a.vok") + ".$$$").empty());
}

TEST_F(ModuleWriting, WriterFailures) {
    add_proc("one", 1);
    EXPECT_EQ(add_module_unit(dir.path("nodir/a.vok"), nullptr, 0), ADD_CANNOT_CREATE);
    // A bare unit header without code is enough to fill table entries; its name offset is set to
    // kNoOffset, so it refers to no name.
    std::vector<std::uint8_t> unit(kUnitHeaderSize, 0);
    wr32(unit.data() + unit_hdr::name, kNoOffset);
    set_module_limits(2, kModuleWriteBuffer);
    const std::string path = dir.path("full.vok");
    EXPECT_EQ(add_module_unit(path, unit.data(), kUnitHeaderSize), ADD_OK);
    EXPECT_EQ(add_module_unit(path, unit.data(), kUnitHeaderSize), ADD_OK);
    // With a capacity of 2 the third unit is refused, but the module stays usable and still closes
    // with 0.
    EXPECT_EQ(add_module_unit(path, unit.data(), kUnitHeaderSize), ADD_TABLE_FULL);
    EXPECT_EQ(close_module_file({}), 0);
}

TEST_F(ModuleWriting, ThousandthImageIsAnInternalError) {
    // Filling the store exactly to its limit must succeed: this loop stands outside the try, so an
    // early exit would fail the test.
    for (int i = 0; i < kMaxImagesPerFile; ++i) add_proc(("p" + std::to_string(i)).c_str(), 1);
    int code = -1;
    try {
        add_proc("last", 1);
    } catch (const ExitCalled& e) {
        code = e.code;
    }
    EXPECT_EQ(code, kExitInternal);
    EXPECT_NE(out.find("internal error: too many modules"), std::string::npos);
}

// A name of 120 characters is cut to 98, while one of 99 is kept whole, so the cut length is not
// the longest length allowed. The name can still be asked for after the image has ended.
TEST_F(ModuleWriting, LongProcedureNamesAreCut) {
    const std::string longname(120, 'q');
    add_proc(longname.c_str(), 1);
    EXPECT_EQ(current_proc_name(), std::string(98, 'Q'));
    add_proc(std::string(99, 'r').c_str(), 1);
    EXPECT_EQ(current_proc_name(), std::string(99, 'R'));
}

}  // namespace
}  // namespace vok
