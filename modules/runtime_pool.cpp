// Every module links the C++ runtime statically, so the runtime's emergency exception pool is
// allocated when a host loads the module. Hosts that scan plug-ins load and unload libraries
// many times; the pool is given back when the module is unloaded so that no scan leaks it.
namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (defined in the statically linked runtime).
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

[[gnu::destructor]] void releaseRuntimePool() { __gnu_cxx::__freeres(); }

} // namespace
