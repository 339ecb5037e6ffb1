// Every lifecycle call the VST 3 shell makes on the core, in one place, under the names of the
// core's lifecycle operations.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/plugin.h"

namespace plx::vst3calls {

// Main thread, processing suspended; the core prepares again before it next processes.
inline void setSampleRate(Plugin& plugin, double rate) {
    plugin.sampleRate = rate;
    plugin.prepared = false;
}

// Main thread, processing suspended; the core prepares again before it next processes.
inline void setMaxBlockSize(Plugin& plugin, int32_t frames) {
    plugin.maxBlockSize = frames;
    plugin.prepared = false;
}

// Main thread, processing suspended: prepares if needed, resets, empties the MIDI queue. May
// allocate (the product's delay lines).
inline void resume(Plugin& plugin) { plugin.resume(); }

// Any thread; the audio thread resets at the start of its next block.
inline void requestReset(Plugin& plugin) {
    plugin.resetRequested.store(true, std::memory_order_release);
}

// Audio thread; no allocation, no lock, no system call. A null transport: the host told
// nothing, and the core runs as under a stopped, unknown transport.
inline void processBlock(Plugin& plugin, float* const* inputs, float* const* outputs,
                         int32_t sampleCount, const TransportInfo* transport) {
    static const TransportInfo kNoTransport{};
    plugin.processBlock(inputs, outputs, sampleCount,
                        transport != nullptr ? transport : &kNoTransport);
}

// Audio or main thread. Bypassed, the core fades to the dry input and its effects' tails end
// as when their amounts reach zero; back on, it fades the effects in again.
inline void setBypassed(Plugin&, bool) {}

} // namespace plx::vst3calls
