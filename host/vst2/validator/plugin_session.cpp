#include "host/vst2/validator/plugin_session.h"

#include <algorithm>
#include <cmath>

#include "host/vst2/validator/call_interposer.h"

namespace validator {

PluginSession::PluginSession(const std::string& path, CheckReport& report)
    : report_(report), library_(path) {
    if (!library_.loaded()) {
        report_.fail("cannot load the module: " + library_.error());
        return;
    }
    vst2::VstTimeInfo time{};
    time.sampleRate = 44100.0;
    time.tempo = 120.0;
    time.timeSigNumerator = 4;
    time.timeSigDenominator = 4;
    time.flags = vst2::kVstTransportPlaying | vst2::kVstTempoValid | vst2::kVstPpqPosValid |
                 vst2::kVstTimeSigValid;
    host_.answerTimeInfo(time);
}

Instance PluginSession::create() {
    if (!library_.loaded()) {
        return nullptr;
    }
    auto instance = std::make_unique<vsthost::PluginInstance>(library_.entry(), &host_);
    if (!instance->valid()) {
        report_.fail("VSTPluginMain returned no effect record");
        return nullptr;
    }
    if (instance->effect()->magic != vst2::kEffectMagic) {
        report_.fail("the effect record has the wrong magic number");
        return nullptr;
    }
    instance->open();
    return instance;
}

AudioBuffers::AudioBuffers(int32_t inputs, int32_t outputs, int32_t maxFrames)
    : inputCount_(inputs > 0 ? inputs : 0), outputCount_(outputs > 0 ? outputs : 0),
      maxFrames_(maxFrames), in_(static_cast<std::size_t>(inputCount_ > 0 ? inputCount_ : 1),
                                 std::vector<float>(static_cast<std::size_t>(maxFrames), 0.0f)),
      out_(static_cast<std::size_t>(outputCount_ > 0 ? outputCount_ : 1),
           std::vector<float>(static_cast<std::size_t>(maxFrames), 0.0f)),
      inPointers_(in_.size()), outPointers_(out_.size()) {}

float** AudioBuffers::inputs(int32_t offset) {
    for (std::size_t channel = 0; channel < in_.size(); ++channel) {
        inPointers_[channel] = in_[channel].data() + offset;
    }
    return inPointers_.data();
}

float** AudioBuffers::outputs(int32_t offset) {
    for (std::size_t channel = 0; channel < out_.size(); ++channel) {
        outPointers_[channel] = out_[channel].data() + offset;
    }
    return outPointers_.data();
}

void AudioBuffers::fillSignal(Random& random, float peak, int32_t frames) {
    constexpr double kStep = 2.0 * 3.14159265358979323846 * 220.0 / 44100.0;
    for (int32_t frame = 0; frame < frames; ++frame) {
        const float sine = static_cast<float>(std::sin(phase_));
        phase_ += kStep;
        for (std::size_t channel = 0; channel < in_.size(); ++channel) {
            const float tone = channel % 2 == 0 ? sine : -sine;
            in_[channel][static_cast<std::size_t>(frame)] =
                peak * (0.6f * tone + 0.4f * random.bipolar());
        }
    }
    phase_ = std::fmod(phase_, 2.0 * 3.14159265358979323846);
}

void AudioBuffers::fillConstant(float value, int32_t frames) {
    for (std::vector<float>& channel : in_) {
        std::fill(channel.begin(), channel.begin() + frames, value);
    }
}

void AudioBuffers::fillOutputs(float value) {
    for (std::vector<float>& channel : out_) {
        std::fill(channel.begin(), channel.end(), value);
    }
}

void prepare(vsthost::PluginInstance& instance, float sampleRate, int32_t maxBlock) {
    instance.dispatch(vst2::effStopProcess);
    instance.suspend();
    instance.setSampleRate(sampleRate);
    instance.setBlockSize(maxBlock);
    instance.resume();
    instance.dispatch(vst2::effStartProcess);
}

void unprepare(vsthost::PluginInstance& instance) {
    instance.dispatch(vst2::effStopProcess);
    instance.suspend();
}

void processBlock(vsthost::PluginInstance& instance, AudioBuffers& buffers, int32_t frames,
                  int32_t offset) {
    float** inputs = buffers.inputs(offset);
    float** outputs = buffers.outputs(offset);
    ProcessScope scope;
    instance.processReplacing(inputs, outputs, frames);
}

} // namespace validator
