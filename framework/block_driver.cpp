#include "framework/fp_mode.h"
#include "framework/midi_event_order.h"
#include "framework/plugin.h"

namespace plx {

namespace {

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

// Audio thread; no allocation, no lock, no system call. A block without frames, or without an
// output array to write, changes nothing (the queued events wait for the next block). Without
// a transport the block runs with the default one: stopped, nothing known.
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
            prepare(rate, longestBlock > 0 ? longestBlock : sampleCount);
        } catch (...) {
            writeSilence(outputs, info.numOutputs, sampleCount);
            midiInQueue.count = 0;
            return;
        }
        prepared = true;
    }
    // Read first, so that a block without a request writes nothing.
    if (resetRequested.load(std::memory_order_relaxed) &&
        resetRequested.exchange(false, std::memory_order_acq_rel)) {
        reset();
    }
    if (sampleCount > longestBlock) {
        longestBlock = sampleCount;
    }

    ProcessContext context{inputs,
                           outputs,
                           info.numInputs,
                           info.numOutputs,
                           sampleCount,
                           midiInQueue.events,
                           midiInQueue.count,
                           rate,
                           transport != nullptr ? *transport : TransportInfo{}};

    if (midiInQueue.count != 0) {
        if (midiInQueue.count > 1) {
            sortByOffset(midiInQueue.events, midiInQueue.count);
        }
        for (int32_t i = 0; i < midiInQueue.count; ++i) {
            if (midiInQueue.events[i].sampleOffset >= sampleCount) {
                midiInQueue.events[i].sampleOffset = sampleCount - 1;
            }
        }
    }

    // In-place buffers keep the input the plug-in is about to read; all others start silent,
    // unless the product writes them all anyway.
    for (int32_t channel = 0; channel < (writesEveryOutput ? 0 : info.numOutputs); ++channel) {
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

} // namespace plx
