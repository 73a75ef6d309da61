// Shared libraries (see shlib.h).
#include "platform/shlib.h"

#include <dlfcn.h>

#include <algorithm>

namespace vok {

std::string shlib_file_name(const std::string& name) {
    std::string n = name;
    std::replace(n.begin(), n.end(), '\\', '/');
    if (n.size() >= 4) {
        std::string ext = n.substr(n.size() - 4);
        // OR with 0x20 lowers ASCII letters and leaves '.' (0x2E) as it is, so ".DLL" and ".Dll"
        // both match.
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(c | 0x20); });
        if (ext == ".dll") n = n.substr(0, n.size() - 4) + ".so";
    }
    // A name without an extension is a library name: ".so" is added, as ".dll" was.
    const std::size_t slash = n.find_last_of('/');
    const std::string base = slash == std::string::npos ? n : n.substr(slash + 1);
    // Only the last part is searched, so a dot in a directory name does not count: "LIB\FOO" gives
    // "LIB/FOO.so".
    if (!base.empty() && base.find('.') == std::string::npos) n += ".so";
    return n;
}

void* shlib_open(const std::string& name) {
    const std::string n = shlib_file_name(name);
    if (n.empty()) return nullptr;
    // RTLD_NOW resolves the library's function references at once, so an unresolved one fails
    // here, not at its first call.
    return ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* shlib_symbol(void* library, const char* symbol) { return library ? ::dlsym(library, symbol) : nullptr; }

void shlib_close(void* library) {
    if (library) ::dlclose(library);
}

}  // namespace vok
