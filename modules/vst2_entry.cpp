// The VST 2 module's one export. Hosts call it once per instance with their callback.
#include "modules/kravlon_factory.h"
#include "vst2/record.h"

extern "C" __attribute__((visibility("default"))) vst2::AEffect*
VSTPluginMain(vst2::audioMasterCallback callback) {
    return plx::createRecord(callback, &kravlon_module::makeKravlon);
}
