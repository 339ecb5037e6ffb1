#include "host/vst3/hosted_vst3.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "host/vst3/host_text.h"

namespace vst3host {

namespace {

// The program change and the bypass are the host's own controls; read-only parameters are the
// plug-in's outputs, not settings.
constexpr int32_t kHostOnlyFlags = vst3::ParameterInfo::kIsProgramChange |
                                   vst3::ParameterInfo::kIsBypass |
                                   vst3::ParameterInfo::kIsReadOnly;

} // namespace

vst3::ProcessContext contextFor(const hostcore::TimelinePosition* transport, double sampleRate) {
    vst3::ProcessContext context{};
    context.sampleRate = sampleRate;
    if (transport == nullptr) {
        return context;
    }
    const hostcore::TimelinePosition& p = *transport;
    using Flags = vst3::ProcessContext;
    context.state = Flags::kPlaying | Flags::kProjectTimeMusicValid | Flags::kTempoValid |
                    Flags::kBarPositionValid | Flags::kTimeSigValid;
    context.projectTimeSamples = static_cast<int64_t>(p.samplePosition);
    context.projectTimeMusic = p.quarterNotes;
    context.barPositionMusic = p.barStart;
    context.tempo = p.tempo;
    context.timeSigNumerator = p.beatsPerBar;
    context.timeSigDenominator = p.beatUnit;
    return context;
}

HostedVst3::HostedVst3(std::unique_ptr<Vst3Instance> instance, double sampleRate, int32_t maxBlock)
    : HostedVst3(*instance, sampleRate, maxBlock) {
    owned_ = std::move(instance);
}

HostedVst3::HostedVst3(Vst3Instance& instance, double sampleRate, int32_t maxBlock)
    : instance_(instance), sampleRate_(sampleRate), maxBlock_(maxBlock) {
    if (!instance_.valid()) {
        return;
    }
    vst3::IEditController& controller = *instance_.controller;
    const int32_t count = controller.getParameterCount();
    for (int32_t i = 0; i < count; ++i) {
        vst3::ParameterInfo info{};
        if (controller.getParameterInfo(i, info) != vst3::kResultOk) {
            continue;
        }
        if ((info.flags & vst3::ParameterInfo::kIsProgramChange) != 0 && !hasProgramChange_) {
            hasProgramChange_ = true;
            programChange_ = info;
        }
        if ((info.flags & kHostOnlyFlags) == 0) {
            parameters_.push_back(info);
        }
    }
    vst3::ProgramListInfo list{};
    if (instance_.units != nullptr && instance_.units->getProgramListCount() > 0 &&
        instance_.units->getProgramListInfo(0, list) == vst3::kResultOk) {
        programList_ = list.id;
        programCount_ = list.programCount;
    } else if (hasProgramChange_) {
        programCount_ = programChange_.stepCount + 1;
    }
    if (!hasProgramChange_) {
        programCount_ = 0;
    }
}

std::string HostedVst3::parameterName(int32_t index) {
    return fromUtf16(parameters_[static_cast<std::size_t>(index)].title);
}

std::string HostedVst3::parameterLabel(int32_t index) {
    return fromUtf16(parameters_[static_cast<std::size_t>(index)].units);
}

hostcore::ParameterEntries HostedVst3::parameterEntries(int32_t index) {
    const vst3::ParameterInfo& info = parameters_[static_cast<std::size_t>(index)];
    hostcore::ParameterEntries entries;
    if (info.stepCount > 0) {
        entries.first = static_cast<int32_t>(
            std::lround(instance_.controller->normalizedParamToPlain(info.id, 0.0)));
        entries.count = info.stepCount + 1;
    }
    return entries;
}

double HostedVst3::parameterValue(int32_t index) {
    return instance_.controller->getParamNormalized(
        parameters_[static_cast<std::size_t>(index)].id);
}

void HostedVst3::change(vst3::ParamID id, double normalized) {
    instance_.controller->setParamNormalized(id, normalized);
    const auto same = std::find_if(pending_.begin(), pending_.end(),
                                   [&](const auto& entry) { return entry.first == id; });
    if (same != pending_.end()) {
        same->second = normalized;
    } else {
        pending_.emplace_back(id, normalized);
    }
}

void HostedVst3::setParameterValue(int32_t index, double normalized) {
    change(parameters_[static_cast<std::size_t>(index)].id, normalized);
}

std::string HostedVst3::parameterText(int32_t index) {
    return parameterTextAt(index, parameterValue(index));
}

std::string HostedVst3::parameterTextAt(int32_t index, double normalized) {
    vst3::String128 text{};
    if (instance_.controller->getParamStringByValue(parameters_[static_cast<std::size_t>(index)].id,
                                                    normalized, text) != vst3::kResultOk) {
        return {};
    }
    return fromUtf16(text);
}

bool HostedVst3::setParameterFromText(int32_t index, const std::string& text) {
    vst3::String128 typed{};
    toUtf16(text, typed);
    vst3::ParamValue normalized = 0.0;
    if (instance_.controller->getParamValueByString(parameters_[static_cast<std::size_t>(index)].id,
                                                    typed, normalized) != vst3::kResultOk) {
        return false;
    }
    setParameterValue(index, normalized);
    return true;
}

std::string HostedVst3::programName(int32_t program) {
    vst3::String128 name{};
    if (programList_ >= 0 &&
        instance_.units->getProgramName(programList_, program, name) == vst3::kResultOk) {
        return fromUtf16(name);
    }
    return {};
}

// The program replaces every value: changes set before it are superseded, not sent after it.
bool HostedVst3::setProgram(int32_t program) {
    if (!hasProgramChange_ || program < 0 || program >= programCount_) {
        return false;
    }
    pending_.clear();
    const int32_t last = programChange_.stepCount;
    change(programChange_.id, last > 0 ? program / static_cast<double>(last) : 0.0);
    return true;
}

std::vector<uint8_t> HostedVst3::saveState() {
    if (!pending_.empty() && !instance_.active && startProcessing(sampleRate_, maxBlock_)) {
        float silence[1] = {0.0f};
        float out[2] = {0.0f, 0.0f};
        process(silence, silence, &out[0], &out[1], 0, nullptr);
        stopProcessing();
    }
    return instance_.saveState();
}

// A state replaces every value, so changes set before it are dropped.
bool HostedVst3::loadState(const std::vector<uint8_t>& chunk) {
    pending_.clear();
    return instance_.loadState(chunk);
}

int64_t HostedVst3::tailFrames() { return instance_.processor->getTailSamples(); }

bool HostedVst3::startProcessing(double sampleRate, int32_t maxBlock) {
    sampleRate_ = sampleRate;
    maxBlock_ = maxBlock;
    return instance_.start(sampleRate, maxBlock);
}

void HostedVst3::queuePending() {
    for (const auto& [id, value] : pending_) {
        instance_.queueChange(id, value);
    }
    pending_.clear();
}

void HostedVst3::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, const hostcore::TimelinePosition* transport) {
    if (!pending_.empty()) {
        queuePending();
    }
    const vst3::ProcessContext context = contextFor(transport, sampleRate_);
    instance_.process(inLeft, inRight, outLeft, outRight, frames, &context);
}

Vst3BundleModule::Vst3BundleModule(const std::string& bundle, const std::string& archFolder)
    : bundle_(bundle), module_(bundle, archFolder) {
    if (!module_.loaded()) {
        return;
    }
    vst3::IPluginFactory& factory = *module_.factory();
    for (int32_t i = 0; i < factory.countClasses(); ++i) {
        vst3::PClassInfo info{};
        if (factory.getClassInfo(i, &info) == vst3::kResultOk &&
            std::strncmp(info.category, vst3::kAudioEffectClass, sizeof(info.category)) == 0) {
            std::memcpy(classId_, info.cid, sizeof(classId_));
            hasClass_ = true;
            return;
        }
    }
}

std::string Vst3BundleModule::loadError() const {
    if (!module_.loaded()) {
        return "cannot load " + bundle_ + ": " + module_.error();
    }
    return bundle_ + " holds no audio effect class";
}

std::unique_ptr<hostcore::HostedPlugin>
Vst3BundleModule::instantiate(double sampleRate, int32_t maxBlock, std::string& error) {
    auto plugin = std::make_unique<HostedVst3>(
        std::make_unique<Vst3Instance>(*module_.factory(), classId_), sampleRate, maxBlock);
    if (!plugin->valid()) {
        error = bundle_ + ": the factory made no component with a processor and a controller";
        return nullptr;
    }
    return plugin;
}

} // namespace vst3host
