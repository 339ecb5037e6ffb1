/*
 * Adapts a VST 2 plug-in to the hostcore interface, so that a caller can set parameters, load
 * state and render audio without knowing the format. Vst2Module checks the record the plug-in
 * returns, opens the instance and hands it over bundled with the ToolHost it calls back into. The
 * HostedVst2 methods then forward to that instance. startProcessing must run before process,
 * because it stores the sample rate from which each block's time info is built.
 */
#include "host/vst2/hosted_vst2.h"

#include <cmath>

#include "host/core/parameter_lookup.h"

namespace vsthost {

namespace {

// Float steps finer than this do not describe a list a user picks from.
constexpr float kMaxEntriesFromSteps = 65536.0f;

// An instance with the host it answers through, owned together.
class OwnedVst2 final : public HostedVst2 {
public:
    // The base binds to the two objects before the pointers are moved into the members. Moving a
    // unique_ptr leaves its object in place, so those bindings stay good.
    explicit OwnedVst2(std::unique_ptr<ToolHost> host, std::unique_ptr<PluginInstance> instance)
        : HostedVst2(*instance, *host), ownedHost_(std::move(host)),
          ownedInstance_(std::move(instance)) {}

private:
    // Declared before the instance so that it is destroyed after it: the instance was built with a
    // pointer to this host.
    std::unique_ptr<ToolHost> ownedHost_;
    std::unique_ptr<PluginInstance> ownedInstance_;
};

} // namespace

hostcore::ParameterEntries HostedVst2::parameterEntries(int32_t index) {
    vst2::VstParameterProperties properties;
    hostcore::ParameterEntries entries;
    if (instance_.parameterProperties(index, properties) == 0) {
        return entries;
    }
    if ((properties.flags & vst2::kVstParameterUsesIntegerMinMax) != 0) {
        if (properties.maxInteger > properties.minInteger) {
            entries.first = properties.minInteger;
            entries.count = properties.maxInteger - properties.minInteger + 1;
        }
        // An integer range decides alone: if it is empty, the default entries are returned and the
        // float step is not tried.
        return entries;
    }
    if ((properties.flags & vst2::kVstParameterUsesFloatStep) != 0 && properties.stepFloat > 0.0f &&
        properties.stepFloat <= 1.0f) {
        // The step divides the 0..1 range, and both ends count as entries: 0.25 gives 4 spans and
        // 5 entries. The limit is tested before the cast, so a tiny step cannot overflow int32_t.
        const float spans = std::round(1.0f / properties.stepFloat);
        if (spans >= 1.0f && spans < kMaxEntriesFromSteps) {
            entries.count = static_cast<int32_t>(spans) + 1;
        }
    }
    return entries;
}

void HostedVst2::setParameterValue(int32_t index, double normalized) {
    instance_.setParameter(index, static_cast<float>(normalized));
}

std::string HostedVst2::parameterText(int32_t index) { return instance_.parameterDisplay(index); }

std::string HostedVst2::parameterTextAt(int32_t index, double normalized) {
    // The text is read by really setting the parameter, so the instance holds the probed value
    // until the previous one is put back.
    const float previous = instance_.getParameter(index);
    instance_.setParameter(index, static_cast<float>(normalized));
    std::string text = instance_.parameterDisplay(index);
    instance_.setParameter(index, previous);
    return text;
}

bool HostedVst2::setParameterFromText(int32_t index, const std::string& text) {
    return instance_.string2parameter(index, text) != 0;
}

bool HostedVst2::setProgram(int32_t program) {
    instance_.setProgram(program);
    return true;
}

bool HostedVst2::loadState(const std::vector<uint8_t>& chunk) {
    return instance_.setChunk(chunk, false) != 0;
}

bool HostedVst2::startProcessing(double sampleRate, int32_t maxBlock) {
    sampleRate_ = sampleRate;
    instance_.setSampleRate(static_cast<float>(sampleRate));
    instance_.setBlockSize(maxBlock);
    instance_.resume();
    return true;
}

void HostedVst2::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, const hostcore::TimelinePosition* transport) {
    // Set before processReplacing, since the plug-in may ask for the time from inside that call.
    if (host_ != nullptr) {
        host_->answerTimeInfo(transport != nullptr ? timeInfoAt(*transport, sampleRate_)
                                                   : stoppedTimeInfo(sampleRate_));
    }
    // Two channels suffice because instantiate refuses plug-ins with more.
    float* inputs[] = {const_cast<float*>(inLeft), const_cast<float*>(inRight)};
    float* outputs[] = {outLeft, outRight};
    instance_.processReplacing(inputs, outputs, frames);
}

std::string Vst2Module::loadError() const {
    return library_.lacksEntryPoint()
               ? library_.path() + " is not a VST 2 plug-in: " + library_.error()
               : "cannot load " + library_.path() + ": " + library_.error();
}

std::unique_ptr<hostcore::HostedPlugin> Vst2Module::instantiate(double, int32_t,
                                                                std::string& error) {
    auto host = std::make_unique<ToolHost>();
    auto plugin = std::make_unique<PluginInstance>(library_.entry(), host.get());
    if (!plugin->valid()) {
        error = library_.path() + ": VSTPluginMain returned no effect record";
        return nullptr;
    }
    // Checked before the channel counts, which mean nothing in a record without the magic.
    if (plugin->effect()->magic != vst2::kEffectMagic) {
        error = library_.path() + " is not a VST 2 plug-in: its record lacks the magic";
        return nullptr;
    }
    if (plugin->numInputs() < 0 || plugin->numInputs() > 2 || plugin->numOutputs() < 1 ||
        plugin->numOutputs() > 2) {
        error = library_.path() + " has " + std::to_string(plugin->numInputs()) + " inputs and " +
                std::to_string(plugin->numOutputs()) +
                " outputs; only mono and stereo plug-ins can be rendered";
        return nullptr;
    }
    // Opened only once every check has passed; rate and block size follow in startProcessing.
    plugin->open();
    return std::make_unique<OwnedVst2>(std::move(host), std::move(plugin));
}

} // namespace vsthost
