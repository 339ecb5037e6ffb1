// What a host's preset browser learns of a CLAP module through its preset-discovery factory:
// every provider made, its locations declared, and the presets inside the plug-in listed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/clap/clap_library.h"

namespace claphost {

struct IndexedPreset {
    std::string name;
    std::string loadKey;
    uint32_t locationKind = 0;
    std::vector<std::string> pluginIds; // "abi:id", such as "clap:com.example.plugin"
    uint32_t flags = 0;
    std::vector<std::string> creators;
};

struct PresetIndex {
    std::vector<std::string> providerIds;
    std::vector<std::string> locationNames;
    std::vector<IndexedPreset> presets;
    std::vector<std::string> errors;
};

// Main thread; allocates. Presets in files are not read: only those inside the plug-in.
PresetIndex indexPresets(const ClapLibrary& library);

} // namespace claphost
