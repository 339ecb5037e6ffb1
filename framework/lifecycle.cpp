// The core's lifecycle operations: configuring the rate and block size, preparing, resuming,
// requesting a reset and queueing MIDI for the next block.
#include "framework/plugin.h"

namespace plx {

// Main thread, processing suspended; no allocation.
void Plugin::setSampleRate(double sampleRate) {
    rate = sampleRate;
    prepared = false;
}

// Main thread, processing suspended; no allocation.
void Plugin::setMaxBlockSize(int32_t frames) {
    longestBlock = frames;
    prepared = false;
}

// Main thread while processing is suspended, with the caller's floating-point mode. Allocates
// only what the product's prepare allocates; a failure leaves the core unprepared.
void Plugin::ensurePrepared() {
    if (!prepared) {
        prepare(rate, longestBlock);
        prepared = true;
    }
}

// Main thread while processing is suspended (the host switching the plug-in on).
void Plugin::resume() {
    ensurePrepared();
    reset();
    midiInQueue.count = 0;
}

// Any thread; no allocation, no lock.
void Plugin::requestReset() { resetRequested.store(true, std::memory_order_release); }

// Audio thread, or the main thread while not processing; no allocation.
void Plugin::clearMidiQueue() { midiInQueue.count = 0; }

// Audio thread, before a block; no allocation.
bool Plugin::queueMidi(const MidiEvent& event) {
    if (midiInQueue.count >= kMaxMidiEvents) {
        return false;
    }
    midiInQueue.events[midiInQueue.count] = event;
    ++midiInQueue.count;
    return true;
}

} // namespace plx
