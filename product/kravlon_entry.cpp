// The plug-in library's one export. Hosts call it once per instance with their callback.
#include "framework/effect_record.h"
#include "product/kravlon.h"

namespace {

plx::Plugin* makeKravlon() { return new Kravlon(); }

} // namespace

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(plx::HostCallback callback) {
    return plx::createEffect(callback, &makeKravlon);
}
