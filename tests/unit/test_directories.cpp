// Attribute letters and ATTRIB's change texts.
#include <gtest/gtest.h>

#include "runtime/lib/directories.h"

namespace vok {
namespace {

TEST(Attrib, ChangeTextsApplyToThePermissionWord) {
    struct Case {
        unsigned before;
        const char* change;
        unsigned after;
    } cases[] = {
        {0644, "-uw", 0444},        // owner write off
        {0444, "+UW", 0644},        // upper and lower case alike
        {0644, " + g w ", 0664},    // blanks dropped
        {0644, "+aw", 0666},        // any other class letter: all three
        {0777, "=ur", 0400},        // "=" clears the word first
        {0000, "+urwx", 0700},      // several permission letters after one class
        {0600, "+gr-uw", 0440},     // a series of changes
        {0644, "", 0644},           // nothing to change
        {0644, "w+", 0644},         // an operator without a class letter changes nothing
        {0644, "+o", 0644},         // a class without permission letters changes nothing
    };
    for (const Case& c : cases) EXPECT_EQ(attrib_apply(c.before, c.change), c.after) << c.change;
}

TEST(Attrib, LettersTellReadOnlyFilesAndDirectories) {
    FileStatus file;
    file.permissions = 0644;
    EXPECT_EQ(attrib_letters(file), "A");
    file.permissions = 0444;
    EXPECT_EQ(attrib_letters(file), "RA");
    FileStatus dir;
    dir.is_dir = true;
    dir.permissions = 0555;
    EXPECT_EQ(attrib_letters(dir), "D");
}

}  // namespace
}  // namespace vok
