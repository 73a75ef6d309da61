// An independent reader of VTX index files for the tests: walks the whole tree from the
// file's bytes and reports what is wrong with it.
//
// Checked: the header (signature, no changing mark, keys per page for the key length,
// root and next free page inside the file); every page reached once; counts within keys per page; every
// leaf at the same depth; keys in order over the whole tree, equal keys in record-number
// order; pages at or beyond the next free page unreferenced.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vok::test {

struct VtxEntry {
    std::string key;
    std::uint32_t record;
};

struct VtxReport {
    std::string fault;              // empty when the tree checks clean
    std::vector<VtxEntry> entries;  // in tree order
    int key_length = 0;
    int keys_per_page = 0;
    int depth = 0;
    std::int32_t root = -1;
    bool unique = false;
};

VtxReport vtx_check(const std::string& path);

}  // namespace vok::test
