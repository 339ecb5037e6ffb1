// The VST 3 module's exports: the factory, and the load and unload calls hosts make around it.
#include "kravlon_identity.h"
#include "modules/kravlon_factory.h"
#include "vst3/factory.h"

namespace {

// Fixed forever: hosts find Kravlon in their projects by it. The README states it.
constexpr vst3::Uid kKravlonClassId =
    vst3::makeUid(kravlon_identity::kVst3ClassWords[0], kravlon_identity::kVst3ClassWords[1],
                  kravlon_identity::kVst3ClassWords[2], kravlon_identity::kVst3ClassWords[3]);

const plx::Vst3ClassDescription kDescription{kKravlonClassId,
                                             kravlon_identity::kName,
                                             kravlon_identity::kVendor,
                                             kravlon_identity::kVersionText,
                                             "Fx|Distortion",
                                             "",
                                             "",
                                             &kravlon_module::makeKravlon};

plx::Vst3Factory factory(kDescription);

} // namespace

// Discovery and instantiation thread; no allocation. One factory for the module's lifetime.
extern "C" __attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() {
    factory.addRef();
    return &factory;
}

// Called by the host once after loading and once before unloading; nothing to set up.
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
