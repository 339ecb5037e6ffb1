// The CLAP module's export: clap_entry, through which hosts reach the plug-in factory and the
// preset-discovery factory. One plug-in, whose id is fixed forever: hosts find Kravlon in their
// projects by it. The README states it.
#include "clap/clap_factory.h"
#include "clap/clap_interface.h"
#include "kravlon_identity.h"
#include "modules/kravlon_factory.h"

namespace {

const char* const kFeatures[] = {"audio-effect", "distortion", "stereo", nullptr};

const clap::PluginDescriptor kDescriptor{clap::kVersion,
                                         kravlon_identity::kClapId,
                                         kravlon_identity::kName,
                                         kravlon_identity::kVendor,
                                         "",
                                         "",
                                         "",
                                         kravlon_identity::kVersionText,
                                         kravlon_identity::kSummary,
                                         kFeatures};

const clap::PresetProviderDescriptor kPresetProvider{
    clap::kVersion, kravlon_identity::kClapPresetProviderId, "Kravlon factory programs",
    kravlon_identity::kVendor};

const plx::ClapProduct kProduct{&kDescriptor, &kPresetProvider, &kravlon_module::makeKravlon};

const plx::ClapFactories factories(kProduct);

// Called once after loading and once before unloading; nothing to set up.
bool init(const char*) { return true; }
void deinit() {}

// Any thread; no allocation.
const void* factory(const char* id) { return factories.factory(id); }

} // namespace

extern "C" __attribute__((visibility("default")))
const clap::PluginEntry clap_entry{clap::kVersion, init, deinit, factory};
