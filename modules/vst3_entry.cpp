// The VST 3 module's exports: the factory, and the load and unload calls hosts make around it.
#include "modules/kravlon_factory.h"
#include "vst3/factory.h"

#ifndef KRAVLON_VERSION_TEXT
#error "KRAVLON_VERSION_TEXT must give the product's version"
#endif

namespace {

// Fixed forever: hosts find Kravlon in their projects by it. The README states it.
constexpr vst3::Uid kKravlonClassId = vst3::makeUid(0xBEC51D65, 0x90BA443F, 0x850D666C, 0x642C7AAA);

const plx::Vst3ClassDescription kDescription{
    kKravlonClassId, "Kravlon", "MORVANTIK", KRAVLON_VERSION_TEXT,
    "Fx|Distortion", "",        "",          &kravlon_module::makeKravlon};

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
