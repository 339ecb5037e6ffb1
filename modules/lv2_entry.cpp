// The LV2 module's one export. Hosts call it during discovery to list the module's plug-ins.
#include <lv2/core/lv2.h>

#include "lv2/descriptor.h"
#include "modules/kravlon_factory.h"
#include "modules/lv2_identity.h"

namespace {

constexpr plx::lv2::ModuleDescriptor kDescriptor =
    plx::lv2::makeDescriptor(kKravlonBundle.uri, &kravlon_module::makeKravlon);

} // namespace

// Discovery thread; no allocation. One plug-in, at index 0.
extern "C" __attribute__((visibility("default"))) const LV2_Descriptor*
lv2_descriptor(uint32_t index) {
    return index == 0 ? &kDescriptor.descriptor : nullptr;
}
