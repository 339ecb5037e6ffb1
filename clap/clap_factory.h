// The module's factories: the plug-in factory, holding the one plug-in the module describes,
// and the preset-discovery factory, whose provider lists that plug-in's factory programs.
#pragma once

#include "clap/clap_interface.h"
#include "clap/clap_preset_discovery.h"
#include "framework/plugin.h"

namespace plx {

// What a module tells the shell of its plug-in: how hosts know it, and how to make its core.
struct ClapProduct {
    const clap::PluginDescriptor* descriptor;
    // The provider of its factory programs, for hosts' preset browsers.
    const clap::PresetProviderDescriptor* presetProvider;
    Plugin* (*makeCore)(); // allocates; may throw
};

// Each table first, so that the pointer a host hands back leads to the product.
struct ClapPluginFactory {
    clap::PluginFactory table;
    const ClapProduct* product;
};

struct ClapPresetFactory {
    clap::PresetDiscoveryFactory table;
    const ClapProduct* product;
};

class ClapFactories {
public:
    // `product` must live as long as the factories (the module's lifetime).
    explicit ClapFactories(const ClapProduct& product);

    // The factory of `id` (plug-ins or presets), or null for any other id. Any thread; no
    // allocation.
    const void* factory(const char* id) const;

private:
    ClapPluginFactory plugins;
    ClapPresetFactory presets;
};

} // namespace plx
