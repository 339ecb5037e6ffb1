#include "clap/clap_transport.h"

namespace plx::claptransport {

namespace {

double beatsFrom(clap::BeatTime time) {
    return static_cast<double>(time) / static_cast<double>(clap::kFixedPointFactor);
}

} // namespace

TransportInfo transportFrom(const clap::TransportEvent& event) {
    const uint32_t flags = event.flags;
    TransportInfo transport;
    transport.hostTimeValid = true;
    transport.playing = (flags & clap::kTransportIsPlaying) != 0;
    transport.recording = (flags & clap::kTransportIsRecording) != 0;
    transport.cycleActive = (flags & clap::kTransportIsLoopActive) != 0;
    transport.tempoValid = (flags & clap::kTransportHasTempo) != 0;
    transport.ppqPositionValid = (flags & clap::kTransportHasBeatsTimeline) != 0;
    if (transport.tempoValid) {
        transport.tempo = event.tempo;
    }
    if (transport.ppqPositionValid) {
        transport.ppqPosition = beatsFrom(event.songPositionBeats);
        transport.barStartPosition = beatsFrom(event.barStart);
        transport.cycleStartPosition = beatsFrom(event.loopStartBeats);
        transport.cycleEndPosition = beatsFrom(event.loopEndBeats);
    }
    if ((flags & clap::kTransportHasTimeSignature) != 0) {
        transport.timeSigNumerator = event.timeSignatureNumerator;
        transport.timeSigDenominator = event.timeSignatureDenominator;
    }
    return transport;
}

TransportInfo advancedBy(const TransportInfo& transport, uint32_t frames, double sampleRate) {
    TransportInfo later = transport;
    if (frames == 0 || !transport.playing) {
        return later;
    }
    later.samplePosition += frames;
    if (transport.tempoValid && transport.ppqPositionValid && sampleRate > 0.0) {
        later.ppqPosition += frames * (transport.tempo / (60.0 * sampleRate));
    }
    return later;
}

} // namespace plx::claptransport
