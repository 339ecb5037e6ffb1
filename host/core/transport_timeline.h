// A steady host transport as the offline renders report it, whatever the plug-in format: a
// fixed tempo and metre, playing from a start position. Both the VST 2 time answer and the
// LV2 time:Position are built from the same positions, so the two formats hear one transport.
#pragma once

#include <cmath>
#include <cstdint>

namespace hostcore {

struct TimelinePosition {
    double samplePosition;
    double tempo;        // beats per minute
    double quarterNotes; // musical position
    double barStart;     // quarter notes at the start of the bar
    int32_t beatsPerBar;
    int32_t beatUnit;
};

struct SteadyTimeline {
    double sampleRate = 44100.0;
    double tempo = 120.0;
    double startQuarterNotes = 0.0;
    int32_t beatsPerBar = 4;

    TimelinePosition at(double samplePosition) const {
        TimelinePosition position{};
        position.samplePosition = samplePosition;
        position.tempo = tempo;
        position.quarterNotes = startQuarterNotes + samplePosition / sampleRate * (tempo / 60.0);
        position.barStart = beatsPerBar * std::floor(position.quarterNotes / beatsPerBar);
        position.beatsPerBar = beatsPerBar;
        position.beatUnit = 4;
        return position;
    }
};

} // namespace hostcore
