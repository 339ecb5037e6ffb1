// What the block driver hands to a plug-in's process call: buffers, queued MIDI and transport.
#pragma once

#include <cstdint>

namespace plx {

constexpr int32_t kMaxMidiEvents = 1024;

struct MidiEvent {
    int32_t sampleOffset; // within the block, never negative
    uint8_t status;
    uint8_t data1;
    uint8_t data2;
    uint8_t length; // meaningful MIDI bytes, 1 to 3, derived from status
};

// One snapshot of the host transport per block. A field whose host flag was clear keeps its
// default.
struct TransportInfo {
    bool hostTimeValid = false;
    bool playing = false;
    bool recording = false;
    bool cycleActive = false;
    bool tempoValid = false;
    bool ppqPositionValid = false;
    double tempo = 120.0;
    double ppqPosition = 0.0;
    double barStartPosition = 0.0;
    double cycleStartPosition = 0.0;
    double cycleEndPosition = 0.0;
    double samplePosition = 0.0;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
};

// Built on the stack for each block; valid only during the process call.
struct ProcessContext {
    float* const* inputs;  // host's input channel pointers; the array or an entry may be null
    float* const* outputs; // host's output channel pointers; an entry may be null
    int32_t numInputs;
    int32_t numOutputs;
    int32_t sampleCount;
    const MidiEvent* events;
    int32_t eventCount;
    double sampleRate;
    TransportInfo transport;
};

// Fixed storage for incoming events, filled before a block and emptied by every block.
struct MidiQueue {
    MidiEvent events[kMaxMidiEvents];
    int32_t count = 0;
};

} // namespace plx
