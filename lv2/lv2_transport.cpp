#include "lv2/lv2_transport.h"

#include <cstdint>

namespace plx::lv2 {

namespace {

constexpr double kLargestMetre = 1000.0;

bool finite(double x) { return x - x == 0.0; }

bool usableMetre(double x) { return finite(x) && x >= 1.0 && x <= kLargestMetre; }

// Whole bars of `barLength` from `from` to `to`, towards minus infinity. A distance beyond any
// real song (or not a number) counts as none, which leaves the bar start where it was.
double wholeBarsBetween(double from, double to, double barLength) {
    constexpr double kLongestDistance = 1.0e15;
    const double bars = (to - from) / barLength;
    if (!(bars > -kLongestDistance && bars < kLongestDistance)) {
        return 0.0;
    }
    double whole = static_cast<double>(static_cast<int64_t>(bars));
    if (whole > bars) {
        whole -= 1.0;
    }
    return whole;
}

// Whether `beats` is the position `barBeat` stands for, `barBeat` having come as a float:
// within the rounding of a float at that size.
bool sameBeatAsFloat(double beats, double barBeat) {
    constexpr double kFloatRounding = 1.0 / 8388608.0; // 2^-23, one step of a float's mantissa
    const double magnitude = barBeat < 0.0 ? -barBeat : barBeat;
    const double tolerance = (magnitude > 1.0 ? magnitude : 1.0) * kFloatRounding;
    const double distance = beats - barBeat;
    return distance >= -tolerance && distance <= tolerance;
}

} // namespace

void HostTransport::update(const PositionFields& fields, uint32_t frameOffset, double sampleRate) {
    known = true;
    if (fields.hasSpeed && finite(fields.speed)) {
        speed = fields.speed;
    }
    if (fields.hasTempo && finite(fields.tempo)) {
        tempo = fields.tempo;
        tempoKnown = true;
    }
    if (fields.hasBeatsPerBar && usableMetre(fields.beatsPerBar)) {
        beatsPerBar = fields.beatsPerBar;
    }
    if (fields.hasBeatUnit && usableMetre(fields.beatUnit)) {
        beatUnit = fields.beatUnit;
    }
    if (fields.hasFrame && finite(fields.frame)) {
        samplePosition = fields.frame;
    }
    const double quarterPerBeat = 4.0 / beatUnit;
    const bool barPosition =
        fields.hasBar && fields.hasBarBeat && finite(fields.bar) && finite(fields.barBeat);
    // Hosts on JACK send time:beat as the beat within the bar, others as the running beat;
    // bar and barBeat mean the same everywhere, so they decide whenever both are there. But
    // barBeat is a float: where a running time:beat says the same position, its double gives
    // the position to the sample, as a host's own beat count does through the other formats.
    if (barPosition) {
        barStart = fields.bar * beatsPerBar * quarterPerBeat;
        quarterNotes = barStart + fields.barBeat * quarterPerBeat;
        if (fields.hasBeat && finite(fields.beat) &&
            sameBeatAsFloat(fields.beat - fields.bar * beatsPerBar, fields.barBeat)) {
            quarterNotes = fields.beat * quarterPerBeat;
        }
        positionKnown = true;
        barKnown = true;
    } else if (fields.hasBeat && finite(fields.beat)) {
        quarterNotes = fields.beat * quarterPerBeat;
        positionKnown = true;
        if (fields.hasBarBeat && finite(fields.barBeat)) {
            barStart = quarterNotes - fields.barBeat * quarterPerBeat;
            barKnown = true;
        }
    }
    if (frameOffset > 0 && sampleRate > 0.0) {
        const double frames = static_cast<double>(frameOffset) * speed;
        samplePosition -= frames;
        quarterNotes -= frames * tempo / (60.0 * sampleRate);
    }
}

TransportInfo HostTransport::snapshot() const {
    TransportInfo transport;
    if (!known) {
        return transport;
    }
    transport.hostTimeValid = true;
    transport.playing = speed != 0.0;
    transport.tempoValid = tempoKnown;
    if (tempoKnown) {
        transport.tempo = tempo;
    }
    transport.ppqPositionValid = positionKnown;
    if (positionKnown) {
        transport.ppqPosition = quarterNotes;
    }
    if (barKnown) {
        transport.barStartPosition = barStart;
    }
    transport.samplePosition = samplePosition;
    transport.timeSigNumerator = static_cast<int32_t>(beatsPerBar);
    transport.timeSigDenominator = static_cast<int32_t>(beatUnit);
    return transport;
}

void HostTransport::advance(uint32_t frames, double sampleRate) {
    if (!known || speed == 0.0 || !(sampleRate > 0.0)) {
        return;
    }
    const double played = static_cast<double>(frames) * speed;
    samplePosition += played;
    if (!positionKnown) {
        return;
    }
    quarterNotes += played * tempo / (60.0 * sampleRate);
    if (barKnown) {
        const double barLength = beatsPerBar * 4.0 / beatUnit;
        barStart += wholeBarsBetween(barStart, quarterNotes, barLength) * barLength;
    }
}

} // namespace plx::lv2
