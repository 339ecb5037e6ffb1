// The LV2 module's one export. Hosts call it during discovery to list the module's plug-ins.
#include <lv2/core/lv2.h>

#include "lv2/descriptor.h"
#include "product/kravlon.h"
#include "product/kravlon_lv2_identity.h"

namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (defined in the statically linked runtime).
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

plx::Plugin* makeKravlon() { return new Kravlon(); }

constexpr plx::lv2::ModuleDescriptor kDescriptor =
    plx::lv2::makeDescriptor(kKravlonBundle.uri, &makeKravlon);

// As in the VST 2 module: hosts that scan load and unload the library many times, so the
// runtime's emergency exception pool is given back when it is unloaded.
[[gnu::destructor]] void releaseRuntimePool() { __gnu_cxx::__freeres(); }

} // namespace

// Discovery thread; no allocation. One plug-in, at index 0.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor*
lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor.descriptor : nullptr;
}
