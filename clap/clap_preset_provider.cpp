#include "clap/clap_preset_provider.h"

#include <memory>
#include <new>
#include <string>

namespace plx {

namespace {

struct Provider {
    clap::PresetProvider table; // first, so that the host's pointer leads here
    const ClapProduct* product;
    const clap::PresetIndexer* indexer;
};

Provider& providerOf(const clap::PresetProvider* provider) {
    return *reinterpret_cast<Provider*>(provider->providerData);
}

// One location: the plug-in itself, holding factory content.
bool init(const clap::PresetProvider* provider) {
    const Provider& self = providerOf(provider);
    if (self.indexer->declareLocation == nullptr) {
        return false;
    }
    const clap::PresetLocation location{clap::kPresetIsFactoryContent, "Factory programs",
                                        clap::kPresetLocationPlugin, nullptr};
    return self.indexer->declareLocation(self.indexer, &location);
}

void destroy(const clap::PresetProvider* provider) { delete &providerOf(provider); }

// Every program of a core made for the purpose, until the receiver asks to stop.
bool metadata(const clap::PresetProvider* provider, uint32_t locationKind, const char*,
              const clap::PresetMetadataReceiver* receiver) {
    const Provider& self = providerOf(provider);
    if (locationKind != clap::kPresetLocationPlugin || receiver == nullptr ||
        receiver->beginPreset == nullptr) {
        return false;
    }
    try {
        const std::unique_ptr<Plugin> core(self.product->makeCore());
        const clap::UniversalPluginId plugin{"clap", self.product->descriptor->id};
        for (int32_t p = 0; p < core->programCount(); ++p) {
            const std::string key = std::to_string(p);
            if (!receiver->beginPreset(receiver, core->programName(p), key.c_str())) {
                break;
            }
            if (receiver->addPluginId != nullptr) {
                receiver->addPluginId(receiver, &plugin);
            }
            if (receiver->setFlags != nullptr) {
                receiver->setFlags(receiver, clap::kPresetIsFactoryContent);
            }
            if (receiver->addCreator != nullptr) {
                receiver->addCreator(receiver, self.product->descriptor->vendor);
            }
        }
        return true;
    } catch (...) {
        if (receiver->onError != nullptr) {
            receiver->onError(receiver, 0, "the factory programs could not be read");
        }
        return false;
    }
}

const void* extension(const clap::PresetProvider*, const char*) { return nullptr; }

} // namespace

const clap::PresetProvider* makePresetProvider(const ClapProduct& product,
                                               const clap::PresetIndexer& indexer) {
    auto* provider = new (std::nothrow) Provider{
        {product.presetProvider, nullptr, init, destroy, metadata, extension}, &product, &indexer};
    if (provider == nullptr) {
        return nullptr;
    }
    provider->table.providerData = provider;
    return &provider->table;
}

} // namespace plx
