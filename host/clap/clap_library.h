// A CLAP module loaded into this process as hosts load it: the file opened with dlopen, its
// clap_entry initialized with the module's path, its factories taken, and the entry's deinit
// called before the file is closed again.
#pragma once

#include <string>

#include "clap/clap_interface.h"
#include "clap/clap_preset_discovery.h"

namespace claphost {

class ClapLibrary {
public:
    // Main thread; allocates. Never throws: a failure leaves loaded() false and error() set.
    explicit ClapLibrary(const std::string& path);
    // Calls deinit and unloads. Every instance and provider must be destroyed before.
    ~ClapLibrary();
    ClapLibrary(const ClapLibrary&) = delete;
    ClapLibrary& operator=(const ClapLibrary&) = delete;

    bool loaded() const { return plugins_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }
    const clap::PluginEntry* entry() const { return entry_; }
    const clap::PluginFactory* plugins() const { return plugins_; }
    // The preset-discovery factory, or null when the module has none.
    const clap::PresetDiscoveryFactory* presets() const { return presets_; }
    // The module's own symbol, or null: for checks of the exports.
    void* symbol(const char* name) const;

private:
    std::string path_;
    std::string error_;
    void* handle_ = nullptr;
    const clap::PluginEntry* entry_ = nullptr;
    bool initialized_ = false;
    const clap::PluginFactory* plugins_ = nullptr;
    const clap::PresetDiscoveryFactory* presets_ = nullptr;
};

} // namespace claphost
