// The ".vok" module file: writer and reader side by side.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "format/code_unit.h"
#include "platform/bytes_le.h"
#include "format/module_file.h"
#include "support/module_writer.h"

namespace vok {
namespace {

using test::TestModule;

// Three procedures calling five distinct external names between them.
std::vector<std::uint8_t> three_proc_module() {
    // Hands out only the finished bytes; a test that compares single units has to keep its own
    // TestModule.
    TestModule m;
    m.proc("MAIN", "main.prg").line(1).call("CMD_USE").drop(0).call("SUB1").call("_ABS");
    m.end_proc();
    m.proc("SUB1", "main.prg").call("CMD_USE").ref("SUB2").call("QOUT");
    m.end_proc();
    m.proc("SUB2", "other.prg").value_call("EVAL");
    m.end_proc();
    return m.bytes();
}

TEST(ModuleFile, RoundTripFieldByField) {
    TestModule m;
    m.proc("MAIN", "main.prg").call("CMD_USE").call("SUB1").call("_ABS");
    m.end_proc();
    m.proc("SUB1").call("CMD_USE").ref("SUB2").call("QOUT");
    m.end_proc();
    m.proc("SUB2").value_call("EVAL");
    m.end_proc();
    const std::vector<std::uint8_t> f = m.bytes();
    ModuleImage img;
    ASSERT_EQ(module_read_image(f.data(), f.size(), img), MOD_OK);
    const ModuleHeader& h = img.header;
    EXPECT_EQ(h.kind, 'r');
    // Mode 1 marks a finished module; the damage table shows that 0 and 2 are both answered with
    // MOD_VSP.
    EXPECT_EQ(h.mode, 1);
    ASSERT_EQ(h.proc_count, 3u);
    EXPECT_EQ((std::vector<std::string>{"MAIN", "SUB1", "SUB2"}), img.proc_names);
    // Names are listed in order of first use across all procedures, so the second CMD_USE adds
    // nothing. ref enters its name like a call does, and value_call brings in KXPSDVECALL besides
    // EVAL, which makes seven.
    EXPECT_EQ((std::vector<std::string>{"CMD_USE", "SUB1", "_ABS", "SUB2", "QOUT", "EVAL", "KXPSDVECALL"}),
              img.ext_names);
    // Units back to back from byte 163, each exactly as built.
    std::uint32_t at = kModuleHeaderSize;
    // at runs along the expected start of each unit, so a gap or overlap fails here; after the
    // loop it is where the directory must begin.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(img.procs[i].unit_offset, at) << i;
        EXPECT_EQ(img.procs[i].unit_size, m.units()[i].size()) << i;
        EXPECT_EQ(std::memcmp(f.data() + at, m.units()[i].data(), m.units()[i].size()), 0) << i;
        EXPECT_TRUE(unit_is_valid(f.data() + at, img.procs[i].unit_size)) << i;
        at += img.procs[i].unit_size;
    }
    // Directory behind the units, name block directly behind the directory, then the tables.
    EXPECT_EQ(h.dir_offset, at);
    // Three names of four letters, each with its NUL: 3 * 5 = 15.
    EXPECT_EQ(h.name_block_size, 15u);
    const std::uint32_t names_at = h.dir_offset + 3 * kModuleProcEntrySize;
    EXPECT_EQ(std::memcmp(f.data() + names_at, "MAIN\0SUB1\0SUB2\0", 15), 0);
    EXPECT_EQ(h.ext_table_offset, names_at + 15);
    EXPECT_EQ(h.ext_count, 7u);
    // The table holds one 32-bit offset for each external name, 28 bytes here, and the texts
    // follow at once.
    EXPECT_EQ(h.ext_text_offset, h.ext_table_offset + 4 * 7);
    EXPECT_EQ(rd32(f.data() + h.ext_table_offset + 4), 8u);  // "SUB1" behind "CMD_USE\0"
    // The external texts are the last thing in the file, so cutting off even one byte damages
    // them.
    EXPECT_EQ(h.ext_text_offset + h.ext_text_size, f.size());
    // Entry name offsets point into the name block.
    EXPECT_EQ(img.procs[1].name_offset, 5u);
}

TEST(ModuleFile, HeaderBytes) {
    const std::vector<std::uint8_t> f = three_proc_module();
    ASSERT_GE(f.size(), kModuleHeaderSize);
    EXPECT_EQ(f[0], 'r');
    EXPECT_EQ(std::memcmp(f.data() + 1, "\r\nVok Virtual Machine Code Module.\r\n", 36), 0);
    for (int i = 37; i < 104; ++i) EXPECT_TRUE(f[i] >= 0x20 && f[i] < 0x7F) << i;
    // The literal is split after \xC8 because the 'e' is a hex digit and would be read as part of
    // the escape. The last byte, at 111, is the mode.
    EXPECT_EQ(std::memcmp(f.data() + 104, "\r\n\x1A\0\xC8" "eW\x01", 8), 0);
    for (int i = 112; i < 135; ++i) EXPECT_EQ(f[i], 0) << i;
}

TEST(ModuleFile, ZeroExternalNames) {
    // A procedure without calls leaves the external table and its text empty, and the reader must
    // take that as a valid module.
    TestModule m;
    m.proc("ONLY").line(3);
    m.end_proc();
    const std::vector<std::uint8_t> f = m.bytes();
    ModuleImage img;
    ASSERT_EQ(module_read_image(f.data(), f.size(), img), MOD_OK);
    EXPECT_EQ(img.header.ext_count, 0u);
    EXPECT_EQ(img.header.ext_text_size, 0u);
    EXPECT_EQ(unit_fixup_count(f.data() + img.procs[0].unit_offset), 0u);
}

TEST(ModuleFile, DamagedModulesGiveTheirCode) {
    const std::vector<std::uint8_t> good = three_proc_module();
    ModuleImage img;
    ASSERT_EQ(module_read_image(good.data(), good.size(), img), MOD_OK);
    // A copy, not a reference: the reads below fill img again, while the offsets in the table and
    // the truncations need the values of the good file.
    const ModuleHeader h = img.header;
    // A directory entry is 12 bytes: name offset at +0, unit offset at +4, unit size at +8.
    const std::uint32_t dir = h.dir_offset;
    // Each case changes one value in a sound module, so the code can be traced to that value. Some
    // values would wrap in 32-bit arithmetic: 0x40000000 external entries of 4 bytes make 2^32,
    // which would look like an empty table, yet MOD_READ_ERROR is expected.
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t value;
        int width;  // 1 a byte, 4 a 32-bit number
        int code;
    } cases[] = {
        {"signature byte", 108, 0xC9, 1, MOD_BAD_VERSION},
        {"last signature byte", 110, 'w', 1, MOD_BAD_VERSION},
        {"compiled for VSP", 111, 2, 1, MOD_VSP},
        {"unfinished mode 0", 111, 0, 1, MOD_VSP},
        {"kind byte", 0, 'x', 1, MOD_INVALID},
        {"kind 'o' is accepted", 0, 'o', 1, MOD_OK},
        {"directory beyond the end", 135, 0x7FFFFFF0, 4, MOD_READ_ERROR},
        {"procedure count too large", 139, 0x10000000, 4, MOD_READ_ERROR},
        {"name block too large", 143, 0xFFFFFFFF, 4, MOD_READ_ERROR},
        {"external table beyond the end", 147, 0xFFFFFFF0, 4, MOD_READ_ERROR},
        {"external count too large", 151, 0x40000000, 4, MOD_READ_ERROR},
        {"external text beyond the end", 159, 0x1000000, 4, MOD_READ_ERROR},
        {"directory inside the header", 135, 10, 4, MOD_INVALID},
        {"name offset outside the block", dir + 0, 1000, 4, MOD_INVALID},
        {"unit outside the file", dir + 4, 0xFFFFFF00, 4, MOD_INVALID},
        {"unit inside the header", dir + 4, 100, 4, MOD_INVALID},
        {"unit smaller than a header", dir + 8, 68, 4, MOD_INVALID},
        {"unit longer than the file", dir + 8, 0x7FFFFFFF, 4, MOD_INVALID},
        {"external offset outside the text", h.ext_table_offset, 5000, 4, MOD_INVALID},
        {"name block without its NUL", dir + 3 * 12 + h.name_block_size - 1, 'X', 1, MOD_INVALID},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh copy, so damage does not add up.
        std::vector<std::uint8_t> bad = good;
        if (c.width == 1) bad[c.offset] = static_cast<std::uint8_t>(c.value);
        else wr32(bad.data() + c.offset, c.value);
        EXPECT_EQ(module_read_image(bad.data(), bad.size(), img), c.code) << c.what;
    }
    // Truncations: inside the header, and inside the tables.
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{162}, good.size() - 1,
                             std::size_t{h.ext_table_offset}})
        EXPECT_EQ(module_read_image(good.data(), size, img), MOD_READ_ERROR) << size;
    // Ends the file after the first of three directory entries.
    EXPECT_EQ(module_read_image(good.data(), dir + 12, img), MOD_READ_ERROR);
}

// The mode byte stays 0 until finish, so a module whose writing was broken off is refused by the
// reader with the same code as one compiled for VSP.
TEST(ModuleFile, UnfinishedWriterLeavesMode0) {
    std::vector<std::uint8_t> out;
    ModuleWriter w(module_sink_vector(out));
    ASSERT_TRUE(w.begin());
    std::vector<std::uint8_t> unit(69, 0);
    ASSERT_TRUE(w.add_unit(unit.data(), 69, "P"));
    // Before finish there is only the header and the unit; no directory or name table has been
    // written.
    ASSERT_EQ(out.size(), kModuleHeaderSize + 69);
    EXPECT_EQ(out[0], 'o');
    EXPECT_EQ(out[111], 0);
    ModuleHeader h;
    EXPECT_EQ(module_header_decode(out.data(), h), MOD_VSP);
}

TEST(ModuleFile, WriterStopsAtTheFirstFailedWrite) {
    struct Failing {
        static bool write(void* ctx, std::uint64_t, const void*, std::size_t) {
            int& left = *static_cast<int*>(ctx);
            // The context counts the writes still allowed. Once it is used up every later write
            // fails too, as the count only goes further down.
            return left-- > 0;
        }
    };
    // Moves the failing write from the very first one to a later one; even three good writes are
    // too few to complete the module.
    for (int ok_writes : {0, 1, 2, 3}) {
        int left = ok_writes;
        ModuleWriter w(ModuleSink{&left, Failing::write});
        std::vector<std::uint8_t> unit(69, 0);
        // The results are left unchecked here because a failure must stick: finish and failed have
        // to report it whichever call met it.
        w.begin();
        w.add_unit(unit.data(), 69, "P");
        w.add_external("X");
        EXPECT_FALSE(w.finish()) << ok_writes;
        EXPECT_TRUE(w.failed()) << ok_writes;
    }
}

TEST(ModuleFile, ExternalNumbersFollowFirstAppearance) {
    std::vector<std::uint8_t> out;
    ModuleWriter w(module_sink_vector(out));
    w.begin();
    EXPECT_EQ(w.add_external("A"), 0u);
    EXPECT_EQ(w.add_external("B"), 1u);
    // A repeated name returns its first number and adds no entry, so the count stays at 2.
    EXPECT_EQ(w.add_external("A"), 0u);
    EXPECT_EQ(w.external_count(), 2u);
    ASSERT_TRUE(w.finish());
    ModuleImage img;
    ASSERT_EQ(module_read_image(out.data(), out.size(), img), MOD_OK);
    // A module with external names but no procedures is still valid to the reader.
    EXPECT_EQ(img.header.proc_count, 0u);
    const ModuleHeader& h = img.header;
    EXPECT_STREQ(module_ext_name(h, out.data() + h.ext_table_offset, out.data() + h.ext_text_offset, 1), "B");
    // Index 2 is one past the last name and must give a null pointer, not whatever follows the
    // table.
    EXPECT_EQ(module_ext_name(h, out.data() + h.ext_table_offset, out.data() + h.ext_text_offset, 2), nullptr);
}

TEST(ModuleFile, ReasonTexts) {
    struct Case {
        int code;
        const char* text;
    } cases[] = {
        {MOD_OK, ""},
        {MOD_CANNOT_OPEN, ""},
        {MOD_READ_ERROR, "(READ Error)"},
        {MOD_INVALID, "(Invalid File)"},
        {MOD_NO_MEMORY, ""},
        {MOD_BAD_VERSION, "(Incorrect Version: recompile)"},
        {MOD_NOT_VSP, "(Not compiled for VSP: recompile with -vsp)"},
        {MOD_VSP, "(Compiled for VSP: recompile without -vsp)"},
    };
    // EXPECT_STREQ tells a null pointer from "", so codes without a reason must return an empty
    // string and callers can append it unchecked.
    for (const Case& c : cases) EXPECT_STREQ(module_result_text(c.code), c.text) << c.code;
}

}  // namespace
}  // namespace vok
