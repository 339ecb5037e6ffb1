#include "vst2/vst2_transport.h"

namespace plx {

static_assert(kTimeRequestFlags == 0x3E00, "time request flags");

// Any thread; no allocation.
TransportInfo transportFrom(const vst2::VstTimeInfo& time) {
    const int32_t flags = time.flags;
    TransportInfo transport;
    transport.hostTimeValid = true;
    transport.playing = (flags & vst2::kVstTransportPlaying) != 0;
    transport.recording = (flags & vst2::kVstTransportRecording) != 0;
    transport.cycleActive = (flags & vst2::kVstTransportCycleActive) != 0;
    transport.tempoValid = (flags & vst2::kVstTempoValid) != 0;
    transport.ppqPositionValid = (flags & vst2::kVstPpqPosValid) != 0;
    if (transport.tempoValid) {
        transport.tempo = time.tempo;
    }
    if (transport.ppqPositionValid) {
        transport.ppqPosition = time.ppqPos;
    }
    if ((flags & vst2::kVstBarsValid) != 0) {
        transport.barStartPosition = time.barStartPos;
    }
    if ((flags & vst2::kVstCyclePosValid) != 0) {
        transport.cycleStartPosition = time.cycleStartPos;
        transport.cycleEndPosition = time.cycleEndPos;
    }
    transport.samplePosition = time.samplePos;
    if ((flags & vst2::kVstTimeSigValid) != 0) {
        transport.timeSigNumerator = time.timeSigNumerator;
        transport.timeSigDenominator = time.timeSigDenominator;
    }
    return transport;
}

} // namespace plx
