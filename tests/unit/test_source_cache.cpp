// The source viewer's line cache: every line it gives, in any order of moves, is the line a
// plain split of the whole file gives; lines longer than the window, many short lines,
// CR-only files and a last line without LF included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "runtime/debugger/source_cache.h"

namespace vok {
namespace {

// The cache reads through these two functions; the tests hand it the real file routines and so
// work on real files.
const SourceIo kIo{fh_read, fh_seek};

// Gives each test a directory of its own, removed afterwards, and a helper that puts a text on
// disk and opens the cache on it.
class SourceCacheTest : public ::testing::Test {
protected:
    std::string dir;
    int handle = -1;
    void SetUp() override {
        // Must be a writable array: mkdtemp() replaces the X characters in place with the name it
        // made.
        char t[] = "/tmp/issue27b-cacheXXXXXX";
        ASSERT_NE(mkdtemp(t), nullptr);
        dir = t;
    }
    void TearDown() override {
        if (handle > 0) fh_close(handle);
        std::system(("rm -rf " + dir).c_str());
    }
    void open(LineCache& cache, const std::string& content) {
        std::string name = dir + "/src.prg";
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading. Binary mode keeps the CR and LF bytes as
        // given.
        std::ofstream(name, std::ios::binary) << content;
        handle = fh_open_exact(name.c_str(), "rs");
        ASSERT_GT(handle, 0);
        cache.open(kIo, handle, static_cast<std::int64_t>(content.size()));
    }
};

// The lines of a text split at LF, as the cache should give them (raw bytes, no LF).
std::vector<std::string> split(const std::string& s) {
    // A final LF ends the last line and does not start another: "a\n" gives one line, "a\n\n"
    // gives "a" and an empty one, and an empty text gives none. A CR stays in the line.
    std::vector<std::string> out;
    std::size_t b = 0;
    while (b < s.size()) {
        std::size_t e = s.find('\n', b);
        if (e == std::string::npos) e = s.size();
        out.push_back(s.substr(b, e - b));
        b = e + 1;
    }
    return out;
}

std::string numbered(int count, bool crlf) {
    std::string s;
    for (int i = 1; i <= count; ++i) s += "line " + std::to_string(i) + (crlf ? "\r\n" : "\n");
    return s;
}

struct FileCase {
    const char* name;
    std::string content;
};

// The expected lines come from split(), so a new case needs just a name and its content. The
// window-sized case puts 4000 bytes (3999 and the LF) next to 4001. The CR-only text has no LF at
// all and so counts as one line of 5006 bytes.
const FileCase kFiles[] = {
    {"numbered LF lines", numbered(3000, false)},
    {"numbered CRLF lines", numbered(2000, true)},
    {"last line without LF", numbered(700, false) + "the end"},
    {"more lines than a window indexes", std::string(5000, '\n') + "x\n"},
    {"a line longer than the window", numbered(10, false) + std::string(6000, 'L') + "\n" + numbered(10, false)},
    {"long lines in a row", std::string(4500, 'a') + "\n" + std::string(9000, 'b') + "\n" + std::string(4000, 'c') +
                                "\n" + numbered(5, false)},
    {"a long last line without LF", numbered(3, false) + std::string(8000, 'z')},
    {"a window-sized line", std::string(3999, 'w') + "\n" + std::string(4000, 'v') + "\nend\n"},
    {"CR-only line ends", std::string("a\rb\rc\r") + std::string(5000, 'q')},
    {"one short line", "only"},
};

TEST_F(SourceCacheTest, RandomMovesGiveTheLinesOfTheFile) {
    for (const FileCase& fc : kFiles) {
        SCOPED_TRACE(fc.name);
        LineCache cache;
        open(cache, fc.content);
        std::vector<std::string> want = split(fc.content);
        std::uint32_t count = static_cast<std::uint32_t>(want.size());
        // A fixed seed, started again for each file, so a failing step comes back on the next run.
        std::mt19937 rng(27);
        std::uint32_t at = 1;
        for (int step = 0; step < 400; ++step) {
            // Kinds 4 and 5 both step one line down, which makes that the most frequent move.
            int kind = static_cast<int>(rng() % 6);
            // The remainder runs from 0 to count + 2, so the jump lands on 1 to count + 3, at most
            // three lines past the end.
            if (kind == 0) at = 1 + rng() % (count + 3);       // a jump, sometimes past the end
            else if (kind == 1) at = at > 22 ? at - 22 : 1;    // a page up
            else if (kind == 2) at += 22;                      // a page down
            else if (kind == 3) at = at > 1 ? at - 1 : 1;
            else at += 1;
            bool ok = cache.load(at, at > 3 ? at - 3 : 1);
            ASSERT_EQ(ok, at <= count) << "line " << at;
            if (!ok) {
                // After a miss the walk goes on from the last line; otherwise the downward moves
                // would soon leave it outside the file for good.
                at = count;
                continue;
            }
            // A line longer than the window is held by its first bytes.
            std::string raw(cache.raw_line(at));
            ASSERT_EQ(raw.size(), std::min<std::size_t>(want[at - 1].size(), kSourceWindowBytes)) << "line " << at;
            // Compared inside ASSERT_TRUE, so a failure prints the line number and not thousands
            // of bytes.
            ASSERT_TRUE(want[at - 1].compare(0, raw.size(), raw) == 0) << "line " << at;
        }
        EXPECT_EQ(cache.last_line(), count);
        ASSERT_TRUE(cache.load(1));
        EXPECT_EQ(line_text(cache.raw_line(1)), line_text(want[0]));
    }
}

TEST_F(SourceCacheTest, EmptyFileHasNoLinesAndNoFileOneEmptyLine) {
    LineCache cache;
    open(cache, "");
    EXPECT_FALSE(cache.load(1));
    LineCache none;
    none.open(kIo, -1, 0);
    ASSERT_TRUE(none.load(1));
    EXPECT_EQ(line_text(none.raw_line(1)), "");
    EXPECT_FALSE(none.load(2));
}

// A tab becomes four blanks wherever it stands, not a move to a tab stop. CR, 0x1A and 0x8D each
// end the text. The limit of 250 counts the widened text: 248 characters and a tab leave room for
// two of its blanks, and "END" is dropped.
TEST(SourceLineText, TabsEndsAndTheLimit) {
    struct Case {
        std::string raw, shown;
    } cases[] = {
        {"a\tb", "a    b"},
        {"\t\t", "        "},
        {"text\r", "text"},
        {"up to\x1A rest", "up to"},
        {"soft\x8Dreturn", "soft"},
        {std::string(300, 'x'), std::string(250, 'x')},
        {std::string(248, 'x') + "\tEND", std::string(248, 'x') + "  "},
    };
    for (const Case& c : cases) EXPECT_EQ(line_text(c.raw), c.shown) << c.raw.substr(0, 20);
}

}  // namespace
}  // namespace vok
