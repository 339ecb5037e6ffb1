// The LV2 state interface: the framework's state chunk, stored whole as one atom:Chunk
// property and restored with the chunk's all-or-nothing rule.
#pragma once

#include <lv2/state/state.h>

#include <string>

namespace plx::lv2 {

extern const LV2_State_Interface kStateInterface;

// The property the chunk is stored under, derived from the plug-in's URI.
std::string stateKeyFor(const char* pluginUri);

} // namespace plx::lv2
