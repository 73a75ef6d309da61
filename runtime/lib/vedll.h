// VEDLL extension libraries and native calls (LOADVEDLL, FREEVEDLL, KXCALLAPI and
// KXCALLAPI_; the routines are declared in runtime/core/routines.h). The interface the
// libraries see is include/vok/vedll.h.
//
// Libraries are found as platform/shlib.h says (".dll" read as ".so", no search of the
// current directory). ISFUNC and the late binding of calls by name ask the libraries in
// table order through the loader's VEDLL binder, which this component installs. KXCALLAPI
// calls only functions of the table of callables (a procedure reference of tag 'D', as a
// library's return_funcptr gives): any other value is error 4.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace vok {

namespace ext {
struct VedllHost;
struct VedllModule;
}  // namespace ext

inline constexpr int kVedllEntries = 50;            // at most 49 in use
inline constexpr std::size_t kVedllNameMax = 251;   // longer library names do not load
inline constexpr std::uint32_t kVedllFree = 0;
inline constexpr std::uint32_t kVedllLoaded = 1;     // by LOADVEDLL
inline constexpr std::uint32_t kVedllAttached = 2;   // a driver's extension object

// LOADVEDLL: the handle of the library loaded under exactly that name (loaded once), or 0
// when it cannot be loaded or exports no extension object.
std::uint32_t vedll_load(const std::string& name);
// FREEVEDLL: false when no loaded library has that handle.
bool vedll_free(std::uint32_t handle);
// A driver's extension object joins the table (once); its entry index.
int vedll_attach(ext::VedllModule* module);
// The end of the program: every library finished and released.
void vedll_release_all();
ext::VedllHost* vedll_host();
// Gives the loader the VEDLL binder (part of runtime_install_hooks).
void vedll_install_hooks();

}  // namespace vok
