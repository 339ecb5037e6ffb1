// The VST 3 module's exports: the factory, and the load and unload calls hosts make around it.
#include "product/kravlon.h"
#include "vst3/factory.h"

#ifndef KRAVLON_VERSION_TEXT
#error "KRAVLON_VERSION_TEXT must give the product's version"
#endif

namespace __gnu_cxx {
// Frees the C++ runtime's emergency exception pool (defined in the statically linked runtime).
void __freeres() noexcept;
} // namespace __gnu_cxx

namespace {

plx::Plugin* makeKravlon() { return new Kravlon(); }

// Fixed forever: hosts find Kravlon in their projects by it. The README states it.
constexpr vst3::Uid kKravlonClassId = vst3::makeUid(0xBEC51D65, 0x90BA443F, 0x850D666C, 0x642C7AAA);

const plx::Vst3ClassDescription kDescription{
    kKravlonClassId, "Kravlon", "MORVANTIK", KRAVLON_VERSION_TEXT,
    "Fx|Distortion", "",        "",          &makeKravlon};

plx::Vst3Factory factory(kDescription);

// As in the other modules: hosts that scan load and unload the library many times, so the
// runtime's emergency exception pool is given back when it is unloaded.
[[gnu::destructor]] void releaseRuntimePool() { __gnu_cxx::__freeres(); }

} // namespace

// Discovery and instantiation thread; no allocation. One factory for the module's lifetime.
extern "C" __attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory() {
    factory.addRef();
    return &factory;
}

// Called by the host once after loading and once before unloading; nothing to set up.
extern "C" __attribute__((visibility("default"))) bool ModuleEntry(void*) { return true; }
extern "C" __attribute__((visibility("default"))) bool ModuleExit() { return true; }
