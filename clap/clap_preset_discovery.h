// The CLAP preset-discovery factory as this module uses it: a provider that tells a host's
// indexer where presets live (here: inside the plug-in) and, for each, its name and load key.
// Our own definitions, with the ids and layouts hosts use.
#pragma once

#include <cstdint>

#include "clap/clap_interface.h"

namespace clap {

constexpr const char* kPresetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// The name of the same factory while it was a draft, still asked for by older hosts.
constexpr const char* kPresetDiscoveryFactoryDraftId = "clap.preset-discovery-factory/draft-2";

// Where a preset lives: a file, or the plug-in itself (then the location is null).
enum PresetLocationKind : uint32_t {
    kPresetLocationFile = 0,
    kPresetLocationPlugin = 1,
};

enum PresetDiscoveryFlags : uint32_t {
    kPresetIsFactoryContent = 1u << 0,
    kPresetIsUserContent = 1u << 1,
    kPresetIsDemoContent = 1u << 2,
    kPresetIsFavorite = 1u << 3,
};

using Timestamp = uint64_t;

struct UniversalPluginId {
    const char* abi; // "clap" for a CLAP plug-in
    const char* id;
};

struct PresetMetadataReceiver {
    void* receiverData;
    void (*onError)(const PresetMetadataReceiver* receiver, int32_t osError, const char* message);
    bool (*beginPreset)(const PresetMetadataReceiver* receiver, const char* name,
                        const char* loadKey);
    void (*addPluginId)(const PresetMetadataReceiver* receiver, const UniversalPluginId* pluginId);
    void (*setSoundpackId)(const PresetMetadataReceiver* receiver, const char* soundpackId);
    void (*setFlags)(const PresetMetadataReceiver* receiver, uint32_t flags);
    void (*addCreator)(const PresetMetadataReceiver* receiver, const char* creator);
    void (*setDescription)(const PresetMetadataReceiver* receiver, const char* description);
    void (*setTimestamps)(const PresetMetadataReceiver* receiver, Timestamp creation,
                          Timestamp modification);
    void (*addFeature)(const PresetMetadataReceiver* receiver, const char* feature);
    void (*addExtraInfo)(const PresetMetadataReceiver* receiver, const char* key,
                         const char* value);
};

struct PresetFiletype {
    const char* name;
    const char* description;
    const char* fileExtension;
};

struct PresetLocation {
    uint32_t flags;
    const char* name;
    uint32_t kind; // PresetLocationKind
    const char* location;
};

struct PresetSoundpack {
    uint32_t flags;
    const char* id;
    const char* name;
    const char* description;
    const char* homepageUrl;
    const char* vendor;
    const char* imagePath;
    Timestamp releaseTimestamp;
};

struct PresetProviderDescriptor {
    Version clapVersion;
    const char* id;
    const char* name;
    const char* vendor;
};

struct PresetProvider {
    const PresetProviderDescriptor* descriptor;
    void* providerData;
    bool (*init)(const PresetProvider* provider);
    void (*destroy)(const PresetProvider* provider);
    bool (*getMetadata)(const PresetProvider* provider, uint32_t locationKind, const char* location,
                        const PresetMetadataReceiver* receiver);
    const void* (*getExtension)(const PresetProvider* provider, const char* id);
};

struct PresetIndexer {
    Version clapVersion;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexerData;
    bool (*declareFiletype)(const PresetIndexer* indexer, const PresetFiletype* filetype);
    bool (*declareLocation)(const PresetIndexer* indexer, const PresetLocation* location);
    bool (*declareSoundpack)(const PresetIndexer* indexer, const PresetSoundpack* soundpack);
    const void* (*getExtension)(const PresetIndexer* indexer, const char* id);
};

struct PresetDiscoveryFactory {
    uint32_t (*count)(const PresetDiscoveryFactory* factory);
    const PresetProviderDescriptor* (*getDescriptor)(const PresetDiscoveryFactory* factory,
                                                     uint32_t index);
    const PresetProvider* (*create)(const PresetDiscoveryFactory* factory,
                                    const PresetIndexer* indexer, const char* providerId);
};

} // namespace clap
