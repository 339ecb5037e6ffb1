// The fixed description a product hands to the framework when it is constructed.
#pragma once

#include <cstdint>

namespace plx {

struct PluginInfo {
    const char* name;     // effect and product name shown to hosts
    const char* vendor;   // vendor name shown to hosts
    int32_t uniqueId;     // four-character unique ID of the record
    int32_t version;      // plug-in version, also the vendor-version answer
    bool isSynth;         // an instrument rather than an effect
    int32_t numInputs;    // audio input channels
    int32_t numOutputs;   // audio output channels
    bool receivesMidi;    // accepts incoming MIDI
    bool sendsMidi;       // produces outgoing MIDI
    int32_t initialDelay; // latency in samples
    int32_t tailSamples;  // tail length in samples, the effGetTailSize answer
};

} // namespace plx
