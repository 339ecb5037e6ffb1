#include "framework/fp_mode.h"
#include "framework/midi_event_order.h"
#include "framework/plugin.h"
#include "framework/vst2.h"

namespace plx {

namespace {

// The transport fields the driver asks the host for: positions, tempo, bars, cycle, metre.
constexpr intptr_t kTimeRequestFlags = vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                                       vst2::kVstBarsValid | vst2::kVstCyclePosValid |
                                       vst2::kVstTimeSigValid;
static_assert(kTimeRequestFlags == 0x3E00, "time request flags");

// Meaningful bytes of a MIDI message, from its status byte.
uint8_t midiLength(uint8_t status) {
    if (status == 0xF1 || status == 0xF3) {
        return 2;
    }
    if (status == 0xF2) {
        return 3;
    }
    if (status >= 0xF0) {
        return 1;
    }
    if (status >= 0xC0 && status <= 0xDF) {
        return 2;
    }
    return 3;
}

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

void writeSilence(float* const* outputs, int32_t numOutputs, int32_t sampleCount) {
    for (int32_t channel = 0; channel < numOutputs; ++channel) {
        if (float* output = outputs[channel]) {
            for (int32_t i = 0; i < sampleCount; ++i) {
                output[i] = 0.0f;
            }
        }
    }
}

bool isInput(const float* channel, float* const* inputs, int32_t numInputs) {
    for (int32_t i = 0; i < numInputs; ++i) {
        if (inputs[i] == channel) {
            return true;
        }
    }
    return false;
}

} // namespace

// Audio thread; no allocation, no lock, no system call. The transport is asked of the VST 2 host.
void Plugin::processBlock(float* const* inputs, float* const* outputs, int32_t sampleCount) {
    processBlock(inputs, outputs, sampleCount, nullptr);
}

// Audio thread; no allocation, no lock, no system call. A block without frames, or without an
// output array to write, changes nothing (the queued events wait for the next block). A given
// transport stands for the host's answer; without one the VST 2 host is asked, if there is one.
void Plugin::processBlock(float* const* inputs, float* const* outputs, int32_t sampleCount,
                          const TransportInfo* transport) {
    if (sampleCount < 1 || outputs == nullptr) {
        return;
    }
    const ScopedFlushToZero flushToZero;

    if (!prepared) {
        // The lazy preparation is the one step of a block that may allocate. If that fails,
        // nothing may escape into the host: this block is silent and the next one tries again.
        try {
            prepare(sampleRate, maxBlockSize > 0 ? maxBlockSize : sampleCount);
        } catch (...) {
            writeSilence(outputs, info.numOutputs, sampleCount);
            midiInQueue.count = 0;
            return;
        }
        prepared = true;
    }
    if (resetRequested.exchange(false, std::memory_order_acq_rel)) {
        reset();
    }
    if (sampleCount > maxBlockSize) {
        maxBlockSize = sampleCount;
    }

    ProcessContext context{inputs,
                           outputs,
                           info.numInputs,
                           info.numOutputs,
                           sampleCount,
                           midiInQueue.events,
                           midiInQueue.count,
                           sampleRate,
                           TransportInfo{}};

    sortByOffset(midiInQueue.events, midiInQueue.count);
    for (int32_t i = 0; i < midiInQueue.count; ++i) {
        if (midiInQueue.events[i].sampleOffset >= sampleCount) {
            midiInQueue.events[i].sampleOffset = sampleCount - 1;
        }
    }

    if (transport != nullptr) {
        context.transport = *transport;
    } else if (hostCallback != nullptr && effect != nullptr) {
        const intptr_t answer =
            hostCallback(effect, vst2::audioMasterGetTime, 0, kTimeRequestFlags, nullptr, 0.0f);
        if (const auto* time = reinterpret_cast<const vst2::VstTimeInfo*>(answer)) {
            context.transport = transportFrom(*time);
        }
    }

    // In-place buffers keep the input the plug-in is about to read; all others start silent.
    for (int32_t channel = 0; channel < info.numOutputs; ++channel) {
        float* output = outputs[channel];
        if (output == nullptr) {
            continue;
        }
        if (inputs == nullptr || !isInput(output, inputs, info.numInputs)) {
            for (int32_t i = 0; i < sampleCount; ++i) {
                output[i] = 0.0f;
            }
        }
    }

    process(context);

    midiInQueue.count = 0;
}

// effProcessEvents: audio thread, before a block; no allocation. Only MIDI events are queued,
// up to kMaxMidiEvents per block; the rest are dropped without notice.
void Plugin::enqueueEvents(const vst2::VstEvents* events) {
    if (events == nullptr) {
        return;
    }
    const int32_t count = events->numEvents;
    vst2::VstEvent* const* list = events->events;
    for (int32_t i = 0; i < count; ++i) {
        const vst2::VstEvent* event = list[i];
        if (event == nullptr || event->type != vst2::kVstMidiType) {
            continue;
        }
        if (midiInQueue.count >= kMaxMidiEvents) {
            return;
        }
        const auto* midi = reinterpret_cast<const vst2::VstMidiEvent*>(event);
        MidiEvent& queued = midiInQueue.events[midiInQueue.count];
        queued.sampleOffset = midi->deltaFrames < 0 ? 0 : midi->deltaFrames;
        queued.status = static_cast<uint8_t>(midi->midiData[0]);
        queued.data1 = static_cast<uint8_t>(midi->midiData[1]);
        queued.data2 = static_cast<uint8_t>(midi->midiData[2]);
        queued.length = midiLength(queued.status);
        ++midiInQueue.count;
    }
}

// effMainsChanged on: dispatcher thread while processing is suspended, with the caller's
// floating-point mode. Allocates only what the product's prepare allocates.
void Plugin::resume() {
    if (!prepared) {
        prepare(sampleRate, maxBlockSize);
        prepared = true;
    }
    reset();
    midiInQueue.count = 0;
}

} // namespace plx
