// The audio processor: bus arrangements, setup, and the process call.
#include <algorithm>
#include <cmath>

#include "vst3/parameter_ids.h"
#include "vst3/vst3_plugin.h"
#include "vst3/vst3_transport.h"

namespace plx {

namespace {

constexpr int32_t kChannels = 2;

bool allSilent(const float* channel, int32_t frames) {
    if (channel == nullptr) {
        return true;
    }
    for (int32_t i = 0; i < frames; ++i) {
        if (channel[i] != 0.0f) {
            return false;
        }
    }
    return true;
}

// The bus's first two channels; a missing bus or channel is null.
void channelsOf(const vst3::AudioBusBuffers* bus, int32_t busCount, float* (&channels)[2]) {
    channels[0] = nullptr;
    channels[1] = nullptr;
    if (bus == nullptr || busCount < 1 || bus->channelBuffers32 == nullptr) {
        return;
    }
    for (int32_t c = 0; c < kChannels && c < bus->numChannels; ++c) {
        channels[c] = bus->channelBuffers32[c];
    }
}

// The value of the queue's last point: the one the host counts last if it answers for it, or
// else the last one it answers for among the first `maxPoints`, found by halving the range.
bool lastPointOf(vst3::IParamValueQueue& queue, int32_t maxPoints, vst3::ParamValue& value) {
    const int32_t claimed = queue.getPointCount();
    int32_t offset = 0;
    if (claimed < 1) {
        return false;
    }
    if (queue.getPoint(claimed - 1, offset, value) == vst3::kResultOk) {
        return true;
    }
    int32_t answered = -1; // the highest index known to answer
    int32_t refused = claimed - 1 < maxPoints ? claimed - 1 : maxPoints; // the lowest known not to
    while (refused - answered > 1) {
        const int32_t middle = answered + (refused - answered) / 2;
        if (queue.getPoint(middle, offset, value) == vst3::kResultOk) {
            answered = middle;
        } else {
            refused = middle;
        }
    }
    return answered >= 0 && queue.getPoint(answered, offset, value) == vst3::kResultOk;
}

} // namespace

// One stereo input and one stereo output, nothing else. Anything other is refused, and the
// arrangement stays stereo, which getBusArrangement then offers the host instead.
vst3::tresult Vst3Plugin::setBusArrangements(vst3::SpeakerArrangement* inputs, int32_t numIns,
                                             vst3::SpeakerArrangement* outputs, int32_t numOuts) {
    if (numIns != 1 || numOuts != 1 || inputs == nullptr || outputs == nullptr ||
        inputs[0] != vst3::kStereo || outputs[0] != vst3::kStereo) {
        return vst3::kResultFalse;
    }
    return vst3::kResultTrue;
}

vst3::tresult Vst3Plugin::getBusArrangement(vst3::BusDirection direction, int32_t index,
                                            vst3::SpeakerArrangement& arrangement) {
    if (index != 0 || getBusCount(vst3::kAudio, direction) == 0) {
        return vst3::kInvalidArgument;
    }
    arrangement = vst3::kStereo;
    return vst3::kResultOk;
}

vst3::tresult Vst3Plugin::canProcessSampleSize(int32_t symbolicSampleSize) {
    return symbolicSampleSize == vst3::kSample32 ? vst3::kResultTrue : vst3::kResultFalse;
}

uint32_t Vst3Plugin::getLatencySamples() {
    return static_cast<uint32_t>(plugin->info.initialDelay);
}

// The rate and the longest block reach the core; it prepares for them when switched on. Hosts
// also set up an instance that is already on (some scanners switch it on first): a new rate or
// block size then prepares it again at once, as switching it on would, unless it is processing,
// when blocks may be running on another thread and the setup waits for the next switch-on.
vst3::tresult Vst3Plugin::setupProcessing(vst3::ProcessSetup& setup) {
    if (setup.symbolicSampleSize != vst3::kSample32 || !std::isfinite(setup.sampleRate) ||
        setup.sampleRate <= 0.0 || setup.maxSamplesPerBlock < 1) {
        return vst3::kResultFalse;
    }
    if (!active) {
        plugin->setSampleRate(setup.sampleRate);
        plugin->setMaxBlockSize(setup.maxSamplesPerBlock);
        pendingSetup = false;
        return vst3::kResultOk;
    }
    if (processing.load(std::memory_order_acquire)) {
        pendingRate = setup.sampleRate;
        pendingBlock = setup.maxSamplesPerBlock;
        pendingSetup = true;
        return vst3::kResultOk;
    }
    pendingSetup = false;
    if (setup.sampleRate == plugin->sampleRate() &&
        setup.maxSamplesPerBlock == plugin->maxBlockSize()) {
        return vst3::kResultOk;
    }
    plugin->setSampleRate(setup.sampleRate);
    plugin->setMaxBlockSize(setup.maxSamplesPerBlock);
    return setActive(1);
}

// Any thread (some hosts call it from the audio thread); no allocation.
vst3::tresult Vst3Plugin::setProcessing(vst3::TBool state) {
    processing.store(state != 0, std::memory_order_release);
    return vst3::kResultOk;
}

// The tail every format reports: the effects' tails at the rate of the instance's creation.
uint32_t Vst3Plugin::getTailSamples() { return static_cast<uint32_t>(plugin->info.tailSamples); }

// Each queue's last point is applied before the block: the core ramps every amount and the
// output gain over several blocks anyway, so a change lands in the block it comes in. A program
// change goes first, so that values set in the same block stay set.
//
// The counts are the host's word and are bounded by what they can mean: a host sends at most one
// queue per parameter id, and a queue holds at most one point per sample of the block (one for
// a block without samples). When the point a queue counts last does not answer, its last point
// is sought among those by halving. A host that claims more than it holds costs a few calls per
// queue, and the changes it really sent are still applied.
void Vst3Plugin::applyParameterChanges(vst3::IParameterChanges* changes, int32_t frames) {
    if (changes == nullptr) {
        return;
    }
    const int32_t ids = getParameterCount();
    const int32_t claimed = changes->getParameterCount();
    const int32_t count = claimed < ids ? claimed : ids;
    const int32_t maxPoints = frames > 1 ? frames : 1;
    for (const bool programPass : {true, false}) {
        for (int32_t q = 0; q < count; ++q) {
            vst3::IParamValueQueue* queue = changes->getParameterData(q);
            if (queue == nullptr ||
                (queue->getParameterId() == vst3params::kProgramChangeId) != programPass) {
                continue;
            }
            vst3::ParamValue value = 0.0;
            if (!lastPointOf(*queue, maxPoints, value)) {
                continue;
            }
            const vst3::ParamID id = queue->getParameterId();
            const int32_t index = coreIndex(id);
            if (index >= 0) {
                plugin->setParameter(index, static_cast<float>(value));
            } else if (id == vst3params::kProgramChangeId) {
                selectProgram(value, true);
            } else if (id == vst3params::kBypassId && std::isfinite(value)) {
                bypassed.store(value >= 0.5, std::memory_order_relaxed);
            }
        }
    }
}

// A program changed every value under the host's controls. The host hears of it here, in the
// output changes of the next block, rather than from restartComponent inside its own call
// that set the program: some hosts hold the lock that restartComponent takes while they set
// it.
void Vst3Plugin::reportProgramValues(vst3::IParameterChanges* changes) {
    // Read before the exchange, so that a block after no program change writes nothing.
    if (changes == nullptr || !programValuesUnreported.load(std::memory_order_relaxed) ||
        !programValuesUnreported.exchange(false, std::memory_order_acq_rel)) {
        return;
    }
    const int32_t count = plugin->parameterCount();
    for (int32_t i = 0; i < count; ++i) {
        const vst3::ParamID id = static_cast<vst3::ParamID>(i);
        int32_t slot = 0;
        vst3::IParamValueQueue* queue = changes->addParameterData(id, slot);
        if (queue != nullptr) {
            int32_t point = 0;
            queue->addPoint(0, plugin->getParameter(i), point);
        }
    }
}

double Vst3Plugin::levelNormalized(vst3::ParamID id) const {
    const float level = (id == vst3params::kInputLevelId ? inputLevel : outputLevel)
                            .load(std::memory_order_relaxed);
    const double normalized = level / vst3params::kLevelTop;
    return normalized < 1.0 ? normalized : 1.0;
}

// A level is reported when it moved, so that silence costs the host nothing once the levels
// have fallen to zero.
void Vst3Plugin::reportLevels(vst3::IParameterChanges* changes) {
    if (changes == nullptr) {
        return;
    }
    const vst3::ParamID ids[] = {vst3params::kInputLevelId, vst3params::kOutputLevelId};
    for (int32_t i = 0; i < 2; ++i) {
        const double normalized = levelNormalized(ids[i]);
        if (normalized == reportedLevels[i]) {
            continue;
        }
        int32_t slot = 0;
        vst3::IParamValueQueue* queue = changes->addParameterData(ids[i], slot);
        int32_t point = 0;
        if (queue != nullptr && queue->addPoint(0, normalized, point) == vst3::kResultOk) {
            reportedLevels[i] = normalized;
        }
    }
}

// A block before the instance is switched on (which the interface does not allow) takes its
// changes and is answered with silence: preparing the core here would allocate on the audio
// thread, at a rate no one set up.
vst3::tresult Vst3Plugin::process(vst3::ProcessData& data) {
    if (data.symbolicSampleSize != vst3::kSample32) {
        return vst3::kResultFalse;
    }
    const int32_t frames = data.numSamples;
    applyParameterChanges(data.inputParameterChanges, frames);
    plugin->setBypassed(bypassed.load(std::memory_order_relaxed));
    reportProgramValues(data.outputParameterChanges);

    if (frames < 1 || data.numOutputs < 1 || data.outputs == nullptr) {
        return active ? vst3::kResultOk : vst3::kNotInitialized; // only parameter changes
    }
    float* inputs[kChannels];
    float* outputs[kChannels];
    channelsOf(data.inputs, data.numInputs, inputs);
    channelsOf(data.outputs, data.numOutputs, outputs);
    if (!active) {
        for (float* channel : outputs) {
            if (channel != nullptr) {
                std::fill(channel, channel + frames, 0.0f);
            }
        }
        data.outputs[0].silenceFlags = (uint64_t{1} << kChannels) - 1;
        return vst3::kNotInitialized;
    }

    TransportInfo transport;
    const TransportInfo* told = nullptr;
    if (data.processContext != nullptr) {
        transport = vst3transport::transportFrom(*data.processContext);
        told = &transport;
    }
    // Before the block: a host that processes in place gets its input overwritten.
    inputLevel.store(
        inputPeak.take(inputs, kChannels, static_cast<uint32_t>(frames), plugin->sampleRate()),
        std::memory_order_relaxed);
    plugin->processBlock(inputs, outputs, frames, told);
    outputLevel.store(
        outputPeak.take(outputs, kChannels, static_cast<uint32_t>(frames), plugin->sampleRate()),
        std::memory_order_relaxed);
    reportLevels(data.outputParameterChanges);

    uint64_t silence = 0;
    for (int32_t c = 0; c < kChannels; ++c) {
        if (allSilent(outputs[c], frames)) {
            silence |= uint64_t{1} << c;
        }
    }
    data.outputs[0].silenceFlags = silence;
    return vst3::kResultOk;
}

} // namespace plx
