#include "vst3/vst3_transport.h"

namespace plx::vst3transport {

TransportInfo transportFrom(const vst3::ProcessContext& context) {
    using Flags = vst3::ProcessContext;
    const uint32_t state = context.state;
    TransportInfo transport;
    transport.hostTimeValid = true;
    transport.playing = (state & Flags::kPlaying) != 0;
    transport.recording = (state & Flags::kRecording) != 0;
    transport.cycleActive = (state & Flags::kCycleActive) != 0;
    transport.tempoValid = (state & Flags::kTempoValid) != 0;
    transport.ppqPositionValid = (state & Flags::kProjectTimeMusicValid) != 0;
    if (transport.tempoValid) {
        transport.tempo = context.tempo;
    }
    if (transport.ppqPositionValid) {
        transport.ppqPosition = context.projectTimeMusic;
    }
    if ((state & Flags::kBarPositionValid) != 0) {
        transport.barStartPosition = context.barPositionMusic;
    }
    if ((state & Flags::kCycleValid) != 0) {
        transport.cycleStartPosition = context.cycleStartMusic;
        transport.cycleEndPosition = context.cycleEndMusic;
    }
    transport.samplePosition = static_cast<double>(context.projectTimeSamples);
    if ((state & Flags::kTimeSigValid) != 0) {
        transport.timeSigNumerator = context.timeSigNumerator;
        transport.timeSigDenominator = context.timeSigDenominator;
    }
    return transport;
}

} // namespace plx::vst3transport
