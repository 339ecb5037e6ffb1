// A minimal plug-in for framework tests: it records what the framework asks of it (prepare,
// reset, process, parameter changes) into fixed storage, so its process call allocates nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/plugin.h"

namespace plx_test {

enum class Call : uint8_t { Prepare, Reset, Process };

struct ParameterChange {
    int32_t index;
    float plain;
};

class RecordingPlugin : public plx::Plugin {
public:
    // Whether a reset was requested since the last call, as the next block would find it.
    bool takeResetRequest() { return resetRequested.exchange(false); }

    static constexpr int32_t kMaxCalls = 16;
    static constexpr int32_t kRecordedSamples = 4;
    static constexpr int32_t kRecordedChannels = 2;

    static plx::PluginInfo testInfo() {
        return plx::PluginInfo{
            "Recorder", "Framework Tests", 0x52656331, 7, false, 2, 2, false, false, 3, 100};
    }

    explicit RecordingPlugin(plx::PluginInfo description = testInfo()) : Plugin(description) {
        changes.reserve(64);
    }

    void prepare(double rate, int32_t blockSize) override {
        log(Call::Prepare);
        preparedRate = rate;
        preparedBlockSize = blockSize;
    }

    void reset() override { log(Call::Reset); }

    void process(const plx::ProcessContext& context) override {
        log(Call::Process);
        lastContext = context;
        eventsSeen = context.eventCount;
        for (int32_t i = 0; i < context.eventCount && i < plx::kMaxMidiEvents; ++i) {
            events[i] = context.events[i];
        }
        for (int32_t channel = 0; channel < kRecordedChannels; ++channel) {
            float* output = channel < context.numOutputs ? context.outputs[channel] : nullptr;
            for (int32_t i = 0; i < kRecordedSamples && i < context.sampleCount; ++i) {
                outputsSeen[channel][i] = output != nullptr ? output[i] : -1.0f;
            }
        }
        volatile float tiny = 1e-30f;
        volatile float scale = 1e-10f;
        denormalProduct = tiny * scale;
    }

    void parameterChanged(int32_t index, float plain) override {
        changes.push_back({index, plain});
    }

    int32_t count(Call call) const {
        int32_t n = 0;
        for (int32_t i = 0; i < callCount; ++i) {
            n += calls[i] == call ? 1 : 0;
        }
        return n;
    }

    Call calls[kMaxCalls] = {};
    int32_t callCount = 0;
    double preparedRate = 0.0;
    int32_t preparedBlockSize = -1;
    plx::ProcessContext lastContext = {};
    plx::MidiEvent events[plx::kMaxMidiEvents] = {};
    int32_t eventsSeen = 0;
    float outputsSeen[kRecordedChannels][kRecordedSamples] = {};
    float denormalProduct = -1.0f;
    std::vector<ParameterChange> changes;

private:
    void log(Call call) {
        if (callCount < kMaxCalls) {
            calls[callCount++] = call;
        }
    }
};

} // namespace plx_test
