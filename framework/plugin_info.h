// The fixed description a product hands to the framework when it is constructed.
#pragma once

#include <cstdint>

namespace plx {

struct PluginInfo {
    const char* name;     // the plug-in's name shown to hosts
    const char* vendor;   // vendor name shown to hosts
    int32_t uniqueId;     // four-character id hosts know the plug-in by
    int32_t version;      // plug-in version, as hosts are told it
    bool isSynth;         // an instrument rather than an audio processor
    int32_t numInputs;    // audio input channels
    int32_t numOutputs;   // audio output channels
    bool receivesMidi;    // accepts incoming MIDI
    bool sendsMidi;       // produces outgoing MIDI
    int32_t initialDelay; // latency in samples
    int32_t tailSamples;  // tail length in samples, as hosts are told it
};

} // namespace plx
