// The plug-in library's one export. Hosts call it once per instance with their callback.
#include "framework/effect_record.h"
#include "product/kravlon.h"

namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (defined in the statically linked runtime).
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

plx::Plugin* makeKravlon() { return new Kravlon(); }

// The C++ runtime is linked into this library, so its emergency exception pool is allocated
// when a host loads us. Hosts that scan plug-ins load and unload libraries many times; give
// the pool back when the library is unloaded so that each scan does not leak it.
[[gnu::destructor]] void releaseRuntimePool() { __gnu_cxx::__freeres(); }

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(plx::HostCallback callback) {
    return plx::createEffect(callback, &makeKravlon);
}
