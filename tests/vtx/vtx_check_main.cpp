// vtx_check FILE [RECORDS]: checks an index file's tree; with RECORDS, also that it holds
// one entry for each record number 1..RECORDS. Prints "clean N" (N entries) or the fault,
// and exits 0 only when clean.
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/vtx_check.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const vok::test::VtxReport r = vok::test::vtx_check(argv[1]);
    if (!r.fault.empty()) {
        std::printf("fault: %s\n", r.fault.c_str());
        return 1;
    }
    if (argc > 2) {
        const long n = std::strtol(argv[2], nullptr, 10);
        std::vector<int> seen(static_cast<std::size_t>(n) + 1, 0);
        for (const auto& e : r.entries) {
            if (e.record < 1 || e.record > static_cast<unsigned long>(n) || seen[e.record]++) {
                std::printf("fault: record %u\n", e.record);
                return 1;
            }
        }
        if (static_cast<long>(r.entries.size()) != n) {
            std::printf("fault: %zu entries for %ld records\n", r.entries.size(), n);
            return 1;
        }
    }
    std::printf("clean %zu\n", r.entries.size());
    return 0;
}
