// The host's transport as an LV2 host reports it: time:Position objects on the control port,
// sent when something changes, and in between advanced by the plug-in itself by the frames it
// plays. Turned into the same TransportInfo the VST 2 shell derives from VstTimeInfo.
//
// Audio thread only; no allocation, no library call.
#pragma once

#include <cstdint>

#include "framework/process_context.h"

namespace plx::lv2 {

// The fields of one time:Position object; each is present only when its flag is set.
struct PositionFields {
    bool hasFrame = false, hasSpeed = false, hasTempo = false, hasBeat = false;
    bool hasBar = false, hasBarBeat = false, hasBeatsPerBar = false, hasBeatUnit = false;
    double frame = 0.0;
    double speed = 0.0;
    double tempo = 0.0;
    double beat = 0.0; // in beatUnit: the running beat, or the beat within the bar (JACK hosts)
    double bar = 0.0;
    double barBeat = 0.0;
    double beatsPerBar = 0.0;
    double beatUnit = 0.0;
};

class HostTransport {
public:
    // Takes a position that holds at `frameOffset` frames into the block about to be played, at
    // the host's `sampleRate`, and moves it back to the block's start. Non-finite fields and
    // metres outside 1 to 1000 are ignored. The position is bar × beatsPerBar + barBeat when
    // bar and barBeat are both there, else beat; without either the last one is carried on.
    void update(const PositionFields& fields, uint32_t frameOffset, double sampleRate);
    // The transport at the start of the block; the defaults until the host has told anything.
    TransportInfo snapshot() const;
    // Moves the transport on by `frames` played at `sampleRate` when it is rolling.
    void advance(uint32_t frames, double sampleRate);

private:
    bool known = false;
    bool tempoKnown = false;
    bool positionKnown = false;
    bool barKnown = false;
    double speed = 0.0;
    double tempo = 120.0;
    double quarterNotes = 0.0; // position in quarter notes
    double barStart = 0.0;     // quarter notes at the start of the current bar
    double samplePosition = 0.0;
    double beatsPerBar = 4.0;
    double beatUnit = 4.0;
};

} // namespace plx::lv2
