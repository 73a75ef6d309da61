// File names along SET DEFAULT and SET PATH (see file_names.h).
#include "runtime/core/file_names.h"

#include "platform/files.h"
#include "runtime/core/set_state.h"

namespace vok {

namespace {

bool is_path(std::string_view name) { return name.find_first_of("/:") != std::string_view::npos; }

// A separator goes in only when dir is non-empty and does not end in one: "data" and "x" give
// "data/x", "C:" and "x" give "C:x", and an empty dir leaves the bare name.
std::string joined(std::string_view dir, std::string_view name) {
    std::string out(dir);
    if (!out.empty() && out.back() != '/' && out.back() != ':') out += '/';
    out += name;
    return out;
}

}  // namespace

bool file_name_exists(const std::string& name) {
    char os[4096];
    return fh_os_name(name.c_str(), os, sizeof os, true);
}

PathResult path_resolve(std::string_view name, bool search) {
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    // Trailing blanks are already gone, so they do not use up the limit.
    if (name.size() > kPathNameMax) name = name.substr(0, kPathNameMax);
    if (is_path(name)) {
        std::string p(name);
        const bool found = file_name_exists(p);
        return {p, found};
    }
    // Kept through the search, as it is also the answer when no directory holds the file.
    std::string first = joined(set_state.default_dir, name);
    if (file_name_exists(first)) return {first, true};
    if (search) {
        char entry[kPathElemRoom];
        for (const char* p = set_state.set_path; *p;) {
            p = path_list_next(p, entry);
            // An empty entry would join to the bare name, which lies in no listed directory.
            if (!entry[0]) continue;
            std::string cand = joined(entry, name);
            if (file_name_exists(cand)) return {cand, true};
        }
    }
    return {first, false};
}

std::string find_existing_file(std::string_view name) {
    PathResult r = path_resolve(name, true);
    return r.found ? r.path : std::string();
}

// The path is the same whether or not the file exists, so found is ignored.
std::string new_file_path(std::string_view name) { return path_resolve(name, false).path; }

// Works on the text alone, without trimming, cutting or testing existence: "data/cust.dbf" and
// "cust.idx" give "data/cust.idx".
std::string path_beside(std::string_view table_path, std::string_view name) {
    if (is_path(name)) return std::string(name);
    const std::size_t cut = table_path.find_last_of("/:");
    if (cut == std::string_view::npos) return std::string(name);
    return std::string(table_path.substr(0, cut + 1)) + std::string(name);
}

}  // namespace vok
