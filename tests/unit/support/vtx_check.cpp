// The tests' own VTX reader: walks an index file's tree from its bytes, without the
// runtime's index code, and reports each fault it finds.
#include "support/vtx_check.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

namespace vok::test {

namespace {

// Each byte is widened to unsigned before its shift. As a plain int, a top byte of 0x80 or more
// would be shifted into the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// State of one walk, shared by all levels of the recursion. vtx_check fills it by position, so the
// order of the members matters.
struct Walker {
    const std::vector<std::uint8_t>& file;
    VtxReport& r;
    std::int32_t next_free;
    std::set<std::int32_t> seen;
    int leaf_depth = -1;

    // Keeps the first fault only, and returns false so that a check can report and leave in one
    // statement.
    bool fail(const std::string& what) {
        if (r.fault.empty()) r.fault = what;
        return false;
    }

    // Visits child i before entry i and the last child at the end, so the entries are collected in
    // key order when the tree is sound.
    bool walk(std::int32_t page, int depth) {
        if (page < 0 || page >= next_free) return fail("page " + std::to_string(page) + " outside the used pages");
        // Marking the page before going down also stops a loop of child pointers, which would
        // otherwise recurse again and again.
        if (!seen.insert(page).second) return fail("page " + std::to_string(page) + " reached twice");
        if (depth > 19) return fail("deeper than 19 levels");
        // The header takes the first 1024 bytes, so page 0 starts at 1024 and page 2 at 3072.
        const std::size_t at = static_cast<std::size_t>(page + 1) * 1024;
        if (at + 1024 > file.size()) return fail("page " + std::to_string(page) + " beyond the file");
        const std::uint8_t* p = file.data() + at;
        const int count = p[0] | p[1] << 8;
        // An entry is a child pointer (4 bytes), a record number (4) and the key. With 10-byte
        // keys the step is 18, so entry 1 starts at 3 + 18 = 21 and its key at 29.
        const int s = r.key_length + 8;
        if (count > r.keys_per_page) return fail("page " + std::to_string(page) + " holds " + std::to_string(count));
        if (p[2] != 0) return fail("changed flag written on page " + std::to_string(page));
        const bool leaf = static_cast<std::int32_t>(le32(p + 3)) == -1;
        // The bound is inclusive because a page with n keys has n + 1 child pointers. The last
        // slot is read for its child only.
        for (int i = 0; i <= count; ++i) {
            const std::int32_t child = static_cast<std::int32_t>(le32(p + 3 + i * s));
            if ((child == -1) != leaf) return fail("page " + std::to_string(page) + " mixes leaf and inner entries");
            if (!leaf && !walk(child, depth + 1)) return false;
            if (i == count) break;
            const std::uint8_t* e = p + 3 + i * s;
            r.entries.push_back({std::string(reinterpret_cast<const char*>(e + 8), static_cast<std::size_t>(r.key_length)), le32(e + 4)});
        }
        if (leaf) {
            if (leaf_depth < 0) leaf_depth = depth;
            else if (leaf_depth != depth) return fail("leaves at different depths");
        }
        return true;
    }
};

}  // namespace

VtxReport vtx_check(const std::string& path) {
    VtxReport r;
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (file.size() < 2048 || file.size() % 1024 != 0) {
        r.fault = "file size " + std::to_string(file.size());
        return r;
    }
    if (file[0] != 0x92 && file[0] != 0x93) {   // character or date keys; numeric keys
        r.fault = "signature";
        return r;
    }
    if (file[13] != 0) {
        r.fault = "changing mark";
        return r;
    }
    r.unique = file[1] != 0;
    const std::int32_t next_free = static_cast<std::int32_t>(le32(&file[2]));
    r.keys_per_page = file[6] | file[7] << 8;
    r.key_length = file[8];
    r.root = static_cast<std::int32_t>(le32(&file[9]));
    // For a key length of 10, 1013 / 18 is 56, less one gives 55. This also keeps the reads in
    // walk inside the page: the last child pointer then ends at byte 997.
    if (r.key_length < 2 || r.key_length > 200 || r.keys_per_page != 1013 / (r.key_length + 8) - 1) {
        r.fault = "key length or keys per page";
        return r;
    }
    // Pages 0 to next_free - 1 are in use, so a value of 1 needs 2048 bytes: the header and one
    // page.
    if (next_free < 1 || static_cast<std::size_t>(next_free + 1) * 1024 > file.size()) {
        r.fault = "next free page outside the file";
        return r;
    }
    Walker w{file, r, next_free, {}, -1};
    if (!w.walk(r.root, 0)) return r;
    // Depth counts from 0 at the root, so a tree that is a single leaf reports 1.
    r.depth = w.leaf_depth + 1;
    for (std::size_t i = 1; i < r.entries.size(); ++i) {
        const VtxEntry& a = r.entries[i - 1];
        const VtxEntry& b = r.entries[i];
        const int c = std::memcmp(a.key.data(), b.key.data(), a.key.size());
        // Equal keys need strictly rising record numbers: 5 then 7 passes, 5 then 5 is a fault.
        // This comes before the UNIQUE check, so equal keys with falling record numbers are
        // reported as out of order.
        if (c > 0 || (c == 0 && a.record >= b.record)) {
            r.fault = "entries out of order at " + std::to_string(i);
            return r;
        }
        if (r.unique && c == 0) {
            r.fault = "equal keys in a UNIQUE index";
            return r;
        }
    }
    return r;
}

}  // namespace vok::test
