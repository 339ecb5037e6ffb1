#include "host/clap/clap_preset_index.h"

namespace claphost {

namespace {

struct Indexing {
    PresetIndex* index;
    std::vector<clap::PresetLocation> pluginLocations;
};

Indexing& indexingOf(const clap::PresetIndexer* indexer) {
    return *static_cast<Indexing*>(indexer->indexerData);
}

PresetIndex& indexOf(const clap::PresetMetadataReceiver* receiver) {
    return *static_cast<PresetIndex*>(receiver->receiverData);
}

IndexedPreset* current(const clap::PresetMetadataReceiver* receiver) {
    PresetIndex& index = indexOf(receiver);
    return index.presets.empty() ? nullptr : &index.presets.back();
}

std::string textOf(const char* text) { return text != nullptr ? text : ""; }

bool declareFiletype(const clap::PresetIndexer*, const clap::PresetFiletype*) { return true; }

bool declareLocation(const clap::PresetIndexer* indexer, const clap::PresetLocation* location) {
    if (location == nullptr) {
        return false;
    }
    Indexing& indexing = indexingOf(indexer);
    indexing.index->locationNames.push_back(textOf(location->name));
    if (location->kind == clap::kPresetLocationPlugin) {
        indexing.pluginLocations.push_back(*location);
    }
    return true;
}

bool declareSoundpack(const clap::PresetIndexer*, const clap::PresetSoundpack*) { return true; }

const void* indexerExtension(const clap::PresetIndexer*, const char*) { return nullptr; }

void onError(const clap::PresetMetadataReceiver* receiver, int32_t, const char* message) {
    indexOf(receiver).errors.push_back(textOf(message));
}

bool beginPreset(const clap::PresetMetadataReceiver* receiver, const char* name,
                 const char* loadKey) {
    IndexedPreset preset;
    preset.name = textOf(name);
    preset.loadKey = textOf(loadKey);
    preset.locationKind = clap::kPresetLocationPlugin;
    indexOf(receiver).presets.push_back(preset);
    return true;
}

void addPluginId(const clap::PresetMetadataReceiver* receiver, const clap::UniversalPluginId* id) {
    if (IndexedPreset* preset = current(receiver); preset != nullptr && id != nullptr) {
        preset->pluginIds.push_back(textOf(id->abi) + ":" + textOf(id->id));
    }
}

void setSoundpack(const clap::PresetMetadataReceiver*, const char*) {}

void setFlags(const clap::PresetMetadataReceiver* receiver, uint32_t flags) {
    if (IndexedPreset* preset = current(receiver)) {
        preset->flags = flags;
    }
}

void addCreator(const clap::PresetMetadataReceiver* receiver, const char* creator) {
    if (IndexedPreset* preset = current(receiver)) {
        preset->creators.push_back(textOf(creator));
    }
}

void setDescription(const clap::PresetMetadataReceiver*, const char*) {}
void setTimestamps(const clap::PresetMetadataReceiver*, clap::Timestamp, clap::Timestamp) {}
void addFeature(const clap::PresetMetadataReceiver*, const char*) {}
void addExtraInfo(const clap::PresetMetadataReceiver*, const char*, const char*) {}

} // namespace

PresetIndex indexPresets(const ClapLibrary& library) {
    PresetIndex index;
    const clap::PresetDiscoveryFactory* factory = library.presets();
    if (factory == nullptr) {
        return index;
    }
    const clap::PresetMetadataReceiver receiver{
        &index,     onError,        beginPreset,   addPluginId, setSoundpack, setFlags,
        addCreator, setDescription, setTimestamps, addFeature,  addExtraInfo};
    const uint32_t count = factory->count(factory);
    for (uint32_t p = 0; p < count; ++p) {
        const clap::PresetProviderDescriptor* descriptor = factory->getDescriptor(factory, p);
        if (descriptor == nullptr || descriptor->id == nullptr) {
            index.errors.push_back("a provider without a descriptor");
            continue;
        }
        index.providerIds.push_back(descriptor->id);
        Indexing indexing{&index, {}};
        const clap::PresetIndexer indexer{
            clap::kVersion,  "Kravlon host",   "MORVANTIK",     "", "", &indexing, declareFiletype,
            declareLocation, declareSoundpack, indexerExtension};
        const clap::PresetProvider* provider = factory->create(factory, &indexer, descriptor->id);
        if (provider == nullptr) {
            index.errors.push_back(std::string("provider ") + descriptor->id + " was not made");
            continue;
        }
        if (provider->init(provider)) {
            for (const clap::PresetLocation& location : indexing.pluginLocations) {
                if (!provider->getMetadata(provider, location.kind, location.location, &receiver)) {
                    index.errors.push_back(std::string("no metadata from ") + descriptor->id);
                }
            }
        } else {
            index.errors.push_back(std::string("provider ") + descriptor->id + " failed to start");
        }
        provider->destroy(provider);
    }
    return index;
}

} // namespace claphost
