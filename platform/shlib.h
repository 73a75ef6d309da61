// Shared libraries: VEDLL extension libraries and QDRV database drivers are shared objects
// loaded at run time.
//
// A name that ends in ".dll" (any case) is read as the same name with ".so", and a name
// whose last part has no extension gets ".so". A name without
// a directory part is looked up the way the dynamic loader looks up libraries (its search
// path, never the current directory); a name with one is taken as it is.
#pragma once
#include <string>

namespace vok {

// -> the library, or nullptr when it cannot be loaded.
void* shlib_open(const std::string& name);
// The address of an exported symbol, or nullptr.
void* shlib_symbol(void* library, const char* symbol);
void shlib_close(void* library);
// The name shlib_open hands to the dynamic loader.
std::string shlib_file_name(const std::string& name);

}  // namespace vok
