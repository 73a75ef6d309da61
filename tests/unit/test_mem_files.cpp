// Memory-variable files: the value groups SAVE writes, RESTORE of each layout from images
// built here byte by byte, malformed images (error 59, never a crash) and a fuzzed run.
#include "runtime/lib/mem_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/bytes_le.h"
#include "runtime/core/arrays.h"
#include "runtime/core/fase.h"
#include "runtime/core/operand.h"
#include "runtime/core/varstore.h"
#include "support/error_trap.h"
#include "support/lib_calls.h"
#include "support/module_writer.h"
#include "support/pcode_asm.h"
#include "runtime/core/call_gate.h"
#include "runtime/core/routines.h"
#include "runtime/core/set_state.h"

#include <filesystem>
#include <fstream>
#include <iterator>

namespace vok {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends the characters alone, with no length byte and no terminator, so an image that needs a
// length in front of a name or text must append it separately. A NUL inside the string is kept.
Bytes& operator<<(Bytes& b, const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    return b;
}
Bytes& operator<<(Bytes& b, std::uint8_t v) {
    b.push_back(v);
    return b;
}
// Gives the four-byte little-endian form that the length field of a value group uses; for an array
// of kind 14 the same field carries the number of dimensions.
Bytes u32le(std::uint32_t v) {
    Bytes b(4);
    wr32(b.data(), v);
    return b;
}
Bytes& operator<<(Bytes& b, const Bytes& more) {
    b.insert(b.end(), more.begin(), more.end());
    return b;
}
Bytes f64le(double v) {
    Bytes b(8);
    wrf64(b.data(), v);
    return b;
}

class MemFilesTest : public ::testing::Test {
protected:
    // Members are built in the order of declaration and destroyed in reverse, so the core state
    // exists before the call helper and the trap and outlives both.
    test::CoreFixture core;
    test::LibCalls lc;
    test::ErrorTrap trap;

    void SetUp() override { levels.fase_depth = 1; }

    // Evaluates a name reference (the kind byte, then the interned symbol in four bytes) and
    // returns the shared accumulator, not a copy. The next evaluation, cell_load or arr_load
    // changes what the returned reference shows, so a test must check one variable before it loads
    // another.
    const ValueAcc& var(const char* name) {
        std::uint8_t ref[5] = {OK_NAME};
        wr32(ref + 1, sym_intern(name));
        operand_eval(ref, KM_ANY_VALUE);
        return operand_state.value_acc;
    }
    // Copies the text out of the accumulator, so the result stays valid after later evaluations. A
    // length of zero or less gives an empty string without reading the data pointer.
    std::string text(const char* name) {
        const ValueAcc& a = var(name);
        EXPECT_EQ(a.kind, OK_TEXTZ) << name;
        return a.length > 0 ? std::string(reinterpret_cast<const char*>(a.data), a.length) : std::string();
    }
    // Makes a cell outside the variable store with all other fields zero. The test fills in the
    // bytes itself, which lets it offer the writer kinds and lengths directly.
    VarCell cell(std::uint8_t kind, std::int32_t length) {
        VarCell c{};
        c.kind = kind;
        c.length = length;
        return c;
    }
    // The name given here is the operand that the malformed-image test expects in every error 59.
    void restore(const Bytes& image, bool layout4 = false) { mem_restore_image(image, layout4, false, "T.MEM"); }
};

// A group is the kind byte, a four-byte length and then the data. "AB" therefore becomes 4, then 2
// 0 0 0, then the two letters, with no terminator.
TEST_F(MemFilesTest, ValueGroupsByKind) {
    Bytes out;
    VarCell small = cell(OK_INT8, 1);
    small.bytes[0] = 5;
    mem_write_value(out, &small, nullptr);
    EXPECT_EQ(out, (Bytes{1, 1, 0, 0, 0, 5}));
    out.clear();
    VarCell ab = cell(OK_TEXTZ, 2);
    std::memcpy(ab.bytes, "AB", 2);
    mem_write_value(out, &ab, nullptr);
    EXPECT_EQ(out, (Bytes{4, 2, 0, 0, 0, 'A', 'B'}));
    out.clear();
    // The cell's own kind and its 5 bytes do not reach the output: a procedure reference is
    // written as a group of kind 6 with a single zero byte.
    VarCell ptr = cell(OK_PROCREF, 5);
    mem_write_value(out, &ptr, nullptr);
    EXPECT_EQ(out, (Bytes{6, 1, 0, 0, 0, 0}));
    out.clear();
    VarCell nil = cell(OK_NIL, 0);
    mem_write_value(out, &nil, nullptr);
    EXPECT_EQ(out, (Bytes{9, 0, 0, 0, 0}));
    for (std::uint8_t k : {OK_DATETIME, OK_BINARY, OK_CODEBLOCK}) {
        VarCell c = cell(k, 8);
        EXPECT_VOK_ERROR(mem_write_value(out, &c, nullptr), 2);
    }
    // The kind is one that can be written, so it is the length of -1 that gets the cell refused.
    VarCell null_cell = cell(OK_TEXTZ, -1);
    EXPECT_VOK_ERROR(mem_write_value(out, &null_cell, nullptr), 2);
}

TEST_F(MemFilesTest, WritersLayoutReadBack) {
    Bytes img{0x07, 0x5C};
    img << std::uint8_t{1} << std::string("T") << std::uint8_t{4} << u32le(2) << std::string("AB");
    img << std::uint8_t{1} << std::string("N") << std::uint8_t{1} << u32le(1) << std::uint8_t{5};
    // For kind 14 the length field counts dimensions. The 16-bit sizes 3 and 2 follow, then 3 * 2
    // = 6 elements, each a value group without a name.
    img << std::uint8_t{1} << std::string("A") << std::uint8_t{14} << u32le(2) << Bytes{3, 0, 2, 0};
    for (int i = 0; i < 6; ++i) img << std::uint8_t{3} << u32le(8) << f64le(i + 0.5);
    restore(img);
    EXPECT_EQ(text("T"), "AB");
    EXPECT_EQ(var("N").kind, OK_INT8);
    EXPECT_EQ(var("N").u8, 5);
    std::uint8_t ref[5] = {OK_NAME};
    wr32(ref + 1, sym_intern("A"));
    EXPECT_EQ(arr_ndims(ref), 2u);
    EXPECT_EQ(arr_len(ref), 3u);
    ArrayDesc* d = arr_locate(ref).desc;
    ASSERT_EQ(d->count, 6u);
    operand_state.value_acc.cell = d->element(5);
    // The element is read by pointing the accumulator at its cell and loading it. Index 5 is the
    // last of the six, written as 5 + 0.5.
    cell_load();
    EXPECT_EQ(operand_state.value_acc.dbl, 5.5);
}

TEST_F(MemFilesTest, SignedLayoutWithLettersCutsLongTexts) {
    Bytes img{0x05, 0x5B};
    // The stored length exceeds kMemTextMax, so the value is cut. The reader must still step over
    // all 70000 bytes, or the records for ARR and NEXT would be read from the middle of the text.
    img << std::uint8_t{4} << std::string("LONG") << std::uint8_t{'C'} << u32le(70000) << std::string(70000, 'x');
    // In this layout the array's length field is the element count itself, and no list of sizes
    // follows it.
    img << std::uint8_t{3} << std::string("ARR") << std::uint8_t{'A'} << u32le(2);
    // Any nonzero byte will not do as the stored value: the 7 is expected back as 1.
    img << std::uint8_t{'L'} << u32le(1) << std::uint8_t{7};
    img << std::uint8_t{'W'} << u32le(2) << Bytes{0x34, 0x12};
    img << std::uint8_t{4} << std::string("NEXT") << std::uint8_t{'D'} << u32le(8) << std::string("20250314");
    restore(img);
    EXPECT_EQ(text("LONG").size(), kMemTextMax);
    const ValueAcc& d = var("NEXT");
    EXPECT_EQ(d.kind, OK_DATE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), 8), "20250314");
    std::uint8_t ref[5] = {OK_NAME};
    wr32(ref + 1, sym_intern("ARR"));
    // This load overwrites the accumulator that d refers to, so the date has to be checked before
    // it. Element indexes start at 0.
    arr_load(ref, 0);
    EXPECT_EQ(operand_state.value_acc.kind, OK_LOGICAL);
    EXPECT_EQ(operand_state.value_acc.data[0], 1);
    arr_load(ref, 1);
    EXPECT_EQ(operand_state.value_acc.u16, 0x1234);
}

TEST_F(MemFilesTest, UnsignedLayouts) {
    Bytes one;
    // Without a signature the name takes a fixed field of ten characters, and the blanks that pad
    // it are not part of the variable's name.
    one << std::string("NAME      ") << std::uint8_t{'C'} << u32le(3) << std::string("abc");
    restore(one);
    EXPECT_EQ(text("NAME"), "abc");

    // A layout-4 record is 32 bytes with the name at 0, the kind letter at 11 and a text's length
    // at 16; the data follows the record.
    Bytes rec(32, 0);
    std::memcpy(rec.data(), "WHEN", 4);
    rec[11] = 0xC4;  // "D" with bit 7
    Bytes four = rec;
    // A date is stored as a day number in a double: 2451545 is the Julian day of 1 January 2000.
    four << f64le(2451545);
    rec.assign(32, 0);
    std::memcpy(rec.data(), "SAY", 3);
    rec[11] = 'C';
    // The length counts the terminating NUL: 4 for "hey", which reads back as three characters.
    wr16(rec.data() + 16, 4);
    four << rec << std::string("hey") << std::uint8_t{0};
    rec.assign(32, 0);
    std::memcpy(rec.data(), "NUM", 3);
    rec[11] = 'N';
    // The byte 0x1A ends the records. The seven bytes after it are too few for a record and would
    // give a read error if they were taken as one.
    four << rec << f64le(-1.25) << std::uint8_t{0x1A} << std::string("ignored");
    restore(four, true);
    const ValueAcc& d = var("WHEN");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d.data), 8), "20000101");
    EXPECT_EQ(text("SAY"), "hey");
    EXPECT_EQ(var("NUM").dbl, -1.25);
}

TEST_F(MemFilesTest, MalformedImagesAreReadErrors) {
    // The length field is given separately from the data, so a case can claim more bytes than it
    // holds, such as a text of 10 with one byte present.
    auto rec3 = [](const std::string& name, std::uint8_t kind, std::uint32_t len, const Bytes& data) {
        Bytes b{0x07, 0x5C};
        b << static_cast<std::uint8_t>(name.size()) << name << kind << u32le(len) << data;
        return b;
    };
    Bytes dbase_bad(32, 0);
    dbase_bad[0] = 'X';
    dbase_bad[11] = 'Q';
    Bytes dbase_c0(32, 0);
    dbase_c0[0] = 'X';
    // The length at offset 16 stays 0, which is malformed because a text's length includes its NUL
    // and so is at least 1.
    dbase_c0[11] = 'C';
    const struct {
        const char* what;
        Bytes image;
        bool layout4;
    } cases[] = {
        {"a procedure reference", rec3("X", 8, 5, Bytes(5, 0)), false},
        {"a code block", rec3("X", 19, 4, Bytes(4, 0)), false},
        {"an unknown kind", rec3("X", 200, 0, {}), false},
        {"kind 1 of 1000 bytes", rec3("X", 1, 1000, Bytes(1000, 0)), false},
        {"a double of 4 bytes", rec3("X", 3, 4, Bytes(4, 0)), false},
        {"dimensions 0xFFFFFFFF", rec3("X", 14, 0xFFFFFFFFu, {}), false},
        {"11 dimensions", rec3("X", 14, 11, Bytes(22, 1)), false},
        {"a size of 0", rec3("X", 14, 1, Bytes{0, 0}), false},
        {"too many elements", rec3("X", 14, 2, Bytes{200, 0, 200, 0}), false},
        {"an array element", rec3("X", 14, 1, Bytes{1, 0, 14, 1, 0, 0, 0, 1, 0}), false},
        {"an empty name", rec3("", 9, 0, {}), false},
        {"a NUL in the name", rec3(std::string("A\0B", 3), 9, 0, {}), false},
        {"cut in the name", Bytes{0x07, 0x5C, 5, 'A', 'B'}, false},
        {"cut in the length", Bytes{0x07, 0x5C, 1, 'A', 4, 2, 0}, false},
        {"cut in the text", rec3("X", 4, 10, Bytes{'a'}), false},
        {"cut in the elements", rec3("X", 14, 1, Bytes{2, 0, 9, 0, 0, 0, 0}), false},
        {"a layout-2 array too long", Bytes{0x05, 0x5B, 1, 'X', 'A', 0xFF, 0xFF, 0, 0}, false},
        {"a cut fixed name", Bytes{'A', 'B', 'C'}, false},
        {"a layout-4 unknown letter", dbase_bad, true},
        {"a layout-4 text of length 0", dbase_c0, true},
        {"a cut layout-4 record", Bytes(20, 'A'), true},
    };
    for (const auto& c : cases) {
        auto e = test::catch_vok_error([&] { restore(c.image, c.layout4); });
        ASSERT_TRUE(e.has_value()) << c.what;
        EXPECT_EQ(e->code, 59) << c.what;
        EXPECT_EQ(e->operand, "T.MEM") << c.what;
    }
}

// An image without records (nothing at all, the signature alone, or the end-of-file byte
// alone in layout 4) holds no variables: it restores without an error, makes no variable
// and leaves the ones there alone (releasing them is the command's part, not the image's).
TEST_F(MemFilesTest, EmptyImageRestoresNothing) {
    auto names = [] {
        std::vector<std::string> out;
        VarWalkItem item;
        // The walk keeps its position between calls, so it must be rewound before each listing.
        vars_rewind();
        while (vars_next(item)) out.push_back(item.name);
        return out;
    };
    struct Case { const char* what; Bytes image; bool layout4; } cases[] = {
        {"an empty file", Bytes{}, false},
        {"the signature alone", Bytes{0x07, 0x5C}, false},
        {"the end-of-file byte alone", Bytes{0x1A}, true},
    };
    Bytes one{0x07, 0x5C};
    one << std::uint8_t{1} << std::string("T") << std::uint8_t{4} << u32le(2) << std::string("AB");
    for (const auto& c : cases) {
        // The previous case leaves T behind, which would make the first check for an empty store
        // fail.
        vars_clear();
        auto e = test::catch_vok_error([&] { restore(c.image, c.layout4); });
        EXPECT_FALSE(e.has_value()) << c.what;
        EXPECT_TRUE(names().empty()) << c.what;
        restore(one);
        e = test::catch_vok_error([&] { restore(c.image, c.layout4); });
        EXPECT_FALSE(e.has_value()) << c.what;
        EXPECT_EQ(names(), std::vector<std::string>{"T"}) << c.what;
        EXPECT_EQ(text("T"), "AB") << c.what;
    }
}

TEST_F(MemFilesTest, FuzzedImagesNeverGoWrong) {
    Bytes good{0x07, 0x5C};
    good << std::uint8_t{1} << std::string("T") << std::uint8_t{4} << u32le(3) << std::string("abc");
    good << std::uint8_t{2} << std::string("AR") << std::uint8_t{14} << u32le(2) << Bytes{2, 0, 2, 0};
    for (int i = 0; i < 4; ++i) good << std::uint8_t{2} << u32le(2) << Bytes{static_cast<std::uint8_t>(i), 0};
    good << std::uint8_t{1} << std::string("L") << std::uint8_t{6} << u32le(1) << std::uint8_t{1};
    // The fixed seed makes each run produce the same images, so a failing round can be repeated.
    std::mt19937 rng(25);
    for (int round = 0; round < 3000; ++round) {
        Bytes img = good;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t at = rng() % img.size();
            switch (rng() % 3) {
            case 0: img[at] = static_cast<std::uint8_t>(rng()); break;
            // At least one byte is kept, so the next edit's remainder by the image size never
            // divides by zero.
            case 1: img.resize(at + 1); break;
            default: img.insert(img.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng())); break;
            }
        }
        if (round % 2) img[0] = 0x05, img[1] = 0x5B;
        auto e = test::catch_vok_error([&] { restore(img, round % 3 == 0); });
        if (e) {
            // A damaged image may restore or fail, but only with the read error 59 or with error
            // 97.
            EXPECT_TRUE(e->code == 59 || e->code == 97) << e->code << " " << e->operand;
        }
        // Whatever a round managed to restore is dropped, so variables do not pile up over the
        // 3000 rounds.
        vars_clear();
    }
}

// SAVE makes the whole content before it touches the file: a variable it cannot write
// leaves the old file as it was; a successful SAVE replaces it.
TEST_F(MemFilesTest, FailedSaveKeepsTheOldFile) {
    namespace fs = std::filesystem;
    const fs::path dir = test::make_temp_dir("memfiles");
    ASSERT_FALSE(dir.empty());
    std::snprintf(set_state.default_dir, sizeof set_state.default_dir, "%s/", dir.string().c_str());
    auto slurp = [&] {
        std::ifstream in(dir / "KEEP.MEM", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::uint8_t ref[5] = {OK_NAME};
    wr32(ref + 1, sym_intern("V"));
    cell_make(ref, OK_INT8, 1)->bytes[0] = 7;
    const VWord save[] = {4, lc.text("keep"), lc.text("A"), lc.text("*")};
    call_routine(rtn_CMD_SAVE, save, 4);
    const std::string first = slurp();
    // Signature, name length 1, "V", kind 1, length 1 and the value 7 make ten bytes. The explicit
    // count is needed because the literal contains NULs.
    EXPECT_EQ(first, std::string("\x07\x5C\x01V\x01\x01\x00\x00\x00\x07", 10));
    wr32(ref + 1, sym_intern("W"));
    cell_make(ref, OK_CODEBLOCK, 4)->handle = 1;
    // The command reports 7 here, whereas mem_write_value called directly on a code block cell
    // raises 2.
    EXPECT_VOK_ERROR(call_routine(rtn_CMD_SAVE, save, 4), 7);
    EXPECT_EQ(slurp(), first);
    // The listing shows that neither SAVE left a second file in the directory.
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"KEEP.MEM"});
    var_release(ref);
    cell_make(ref, OK_NIL, 0);
    call_routine(rtn_CMD_SAVE, save, 4);
    // V's image of 10 bytes plus 7 for W: name length, name, kind and a four-byte length of 0,
    // since NIL has no data.
    EXPECT_EQ(slurp().size(), 17u);
    // The setting is global state and names the directory that is about to be removed.
    set_state.default_dir[0] = 0;
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
}  // namespace vok
