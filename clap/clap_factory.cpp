#include "clap/clap_factory.h"

#include <cstring>
#include <memory>
#include <new>

#include "clap/clap_instance.h"
#include "clap/clap_preset_provider.h"

namespace plx {

namespace {

const ClapProduct& productOf(const clap::PluginFactory* factory) {
    return *reinterpret_cast<const ClapPluginFactory*>(factory)->product;
}

const ClapProduct& productOf(const clap::PresetDiscoveryFactory* factory) {
    return *reinterpret_cast<const ClapPresetFactory*>(factory)->product;
}

uint32_t pluginCount(const clap::PluginFactory*) { return 1; }

const clap::PluginDescriptor* pluginDescriptor(const clap::PluginFactory* factory, uint32_t index) {
    return index == 0 ? productOf(factory).descriptor : nullptr;
}

// Main thread; allocates. Null for another id, a host of an unknown version or a failure.
const clap::Plugin* createPlugin(const clap::PluginFactory* factory, const clap::Host* host,
                                 const char* id) {
    const ClapProduct& product = productOf(factory);
    if (host == nullptr || id == nullptr || !clap::isCompatible(host->clapVersion) ||
        std::strcmp(id, product.descriptor->id) != 0) {
        return nullptr;
    }
    try {
        std::unique_ptr<Plugin> core(product.makeCore());
        return (new ClapInstance(*product.descriptor, *host, std::move(core)))->object();
    } catch (...) {
        return nullptr;
    }
}

uint32_t providerCount(const clap::PresetDiscoveryFactory*) { return 1; }

const clap::PresetProviderDescriptor*
providerDescriptor(const clap::PresetDiscoveryFactory* factory, uint32_t index) {
    return index == 0 ? productOf(factory).presetProvider : nullptr;
}

const clap::PresetProvider* createProvider(const clap::PresetDiscoveryFactory* factory,
                                           const clap::PresetIndexer* indexer, const char* id) {
    const ClapProduct& product = productOf(factory);
    if (indexer == nullptr || id == nullptr || std::strcmp(id, product.presetProvider->id) != 0) {
        return nullptr;
    }
    return makePresetProvider(product, *indexer);
}

} // namespace

ClapFactories::ClapFactories(const ClapProduct& product)
    : plugins{{pluginCount, pluginDescriptor, createPlugin}, &product},
      presets{{providerCount, providerDescriptor, createProvider}, &product} {}

const void* ClapFactories::factory(const char* id) const {
    if (id == nullptr) {
        return nullptr;
    }
    if (std::strcmp(id, clap::kPluginFactoryId) == 0) {
        return &plugins.table;
    }
    if (std::strcmp(id, clap::kPresetDiscoveryFactoryId) == 0 ||
        std::strcmp(id, clap::kPresetDiscoveryFactoryDraftId) == 0) {
        return &presets.table;
    }
    return nullptr;
}

} // namespace plx
