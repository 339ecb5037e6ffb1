// The preset provider of the preset-discovery factory: it tells a host's indexer that the
// presets live inside the plug-in and lists the core's factory programs there, by name, with
// their number as the key that preset loading takes.
#pragma once

#include "clap/clap_factory.h"
#include "clap/clap_preset_discovery.h"

namespace plx {

// Main or indexing thread; allocates. Null when it cannot be made. The host destroys it.
const clap::PresetProvider* makePresetProvider(const ClapProduct& product,
                                               const clap::PresetIndexer& indexer);

} // namespace plx
