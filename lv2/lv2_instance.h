// One LV2 instance: the plug-in object, the host's port buffers, the mapped URIs and what the
// shell remembers between blocks. Built by instantiate, which does every allocation.
#pragma once

#include <lv2/atom/atom.h>
#include <lv2/urid/urid.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/falling_peak.h"
#include "framework/plugin.h"
#include "lv2/lv2_transport.h"
#include "lv2/port_layout.h"

namespace plx::lv2 {

// All zero when the host offers no urid:map: then no atom is ever read and no state is kept.
struct MappedUris {
    bool mapped;
    LV2_URID atomBlank;
    LV2_URID atomObject;
    LV2_URID atomFloat;
    LV2_URID atomDouble;
    LV2_URID atomInt;
    LV2_URID atomLong;
    LV2_URID atomChunk;
    LV2_URID timePosition;
    LV2_URID timeFrame;
    LV2_URID timeSpeed;
    LV2_URID timeBeatsPerMinute;
    LV2_URID timeBeat;
    LV2_URID timeBar;
    LV2_URID timeBarBeat;
    LV2_URID timeBeatsPerBar;
    LV2_URID timeBeatUnit;
    LV2_URID stateKey; // the property the state chunk is stored under
};

struct Instance {
    std::unique_ptr<Plugin> plugin;
    MappedUris uris{};
    double hostSampleRate = 0.0;
    const float* inputs[kAudioChannels] = {};
    float* outputs[kAudioChannels] = {};
    const LV2_Atom_Sequence* control = nullptr;
    std::vector<const float*> parameterPorts; // one per parameter, null until connected
    std::vector<uint32_t> lastSeen;           // bit patterns of the port values last applied
    const float* enabled = nullptr;           // the lv2:enabled port, null until connected
    // The level ports the editor reads, null until connected, and the levels they show.
    float* inputLevelPort = nullptr;
    float* outputLevelPort = nullptr;
    FallingPeak inputLevel;
    FallingPeak outputLevel;
    // Set by a state restore: the next run applies every port's value, changed or not.
    std::atomic<bool> portsAfterRestore{false};
    HostTransport transport;
};

// Maps every URI the shell uses; `stateKey` is the plug-in's own property URI.
MappedUris mapUris(const LV2_URID_Map& map, const std::string& stateKey);

} // namespace plx::lv2
