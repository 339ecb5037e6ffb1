#include "host/clap/hosted_clap.h"

#include <cmath>
#include <utility>

#include "host/clap/clap_render.h"

namespace claphost {

namespace {

bool stepped(const clap::ParamInfo& info) { return (info.flags & clap::kParamIsStepped) != 0; }

} // namespace

HostedClap::HostedClap(std::unique_ptr<ClapPlugin> plugin) : plugin_(std::move(plugin)) {
    const uint32_t count = plugin_->parameterCount();
    for (uint32_t index = 0; index < count; ++index) {
        clap::ParamInfo info{};
        if (plugin_->parameterInfo(index, info) && (info.flags & clap::kParamIsBypass) == 0) {
            parameters_.push_back(info);
        }
    }
}

std::string HostedClap::parameterName(int32_t index) {
    return parameters_[static_cast<size_t>(index)].name;
}

HostedClap::SplitText HostedClap::splitText(int32_t index, double plain) const {
    const clap::ParamInfo& info = parameters_[static_cast<size_t>(index)];
    std::string text = plugin_->text(info.id, plain);
    const size_t space = text.rfind(' ');
    if (stepped(info) || space == std::string::npos) {
        return {text, ""};
    }
    return {text.substr(0, space), text.substr(space + 1)};
}

std::string HostedClap::parameterLabel(int32_t index) {
    double plain = 0.0;
    plugin_->value(parameters_[static_cast<size_t>(index)].id, plain);
    return splitText(index, plain).unit;
}

hostcore::ParameterEntries HostedClap::parameterEntries(int32_t index) {
    const clap::ParamInfo& info = parameters_[static_cast<size_t>(index)];
    hostcore::ParameterEntries entries;
    if (stepped(info) && info.maxValue > info.minValue) {
        entries.first = static_cast<int32_t>(info.minValue);
        entries.count = static_cast<int32_t>(info.maxValue - info.minValue) + 1;
    }
    return entries;
}

double HostedClap::plainFrom(int32_t index, double normalized) const {
    const clap::ParamInfo& info = parameters_[static_cast<size_t>(index)];
    const double span = info.maxValue - info.minValue;
    const double plain = info.minValue + normalized * span;
    return stepped(info) ? std::round(plain) : plain;
}

double HostedClap::parameterValue(int32_t index) {
    const clap::ParamInfo& info = parameters_[static_cast<size_t>(index)];
    double plain = info.minValue;
    plugin_->value(info.id, plain);
    const double span = info.maxValue - info.minValue;
    return span > 0.0 ? (plain - info.minValue) / span : 0.0;
}

void HostedClap::setPlain(int32_t index, double plain) {
    plugin_->queueValue(parameters_[static_cast<size_t>(index)].id, plain);
    if (!plugin_->isProcessing()) {
        plugin_->flush();
    }
}

void HostedClap::setParameterValue(int32_t index, double normalized) {
    setPlain(index, plainFrom(index, normalized));
}

std::string HostedClap::parameterText(int32_t index) {
    double plain = 0.0;
    plugin_->value(parameters_[static_cast<size_t>(index)].id, plain);
    return splitText(index, plain).value;
}

std::string HostedClap::parameterTextAt(int32_t index, double normalized) {
    return splitText(index, plainFrom(index, normalized)).value;
}

bool HostedClap::setParameterFromText(int32_t index, const std::string& text) {
    double plain = 0.0;
    if (!plugin_->valueOfText(parameters_[static_cast<size_t>(index)].id, text, plain)) {
        return false;
    }
    setPlain(index, plain);
    return true;
}

std::string HostedClap::programName(int32_t program) {
    const std::vector<std::string> names = plugin_->programNames();
    return program >= 0 && static_cast<size_t>(program) < names.size()
               ? names[static_cast<size_t>(program)]
               : std::string();
}

bool HostedClap::loadState(const std::vector<uint8_t>& chunk) { return plugin_->loadState(chunk); }

int64_t HostedClap::tailFrames() {
    if (plugin_->tail == nullptr) {
        return -1;
    }
    const uint32_t frames = plugin_->tail->get(plugin_->plugin);
    // The interface's "infinite" (a tail that never ends) is no length to render.
    return frames == UINT32_MAX ? -1 : static_cast<int64_t>(frames);
}

bool HostedClap::startProcessing(double sampleRate, int32_t maxBlock) {
    return plugin_->start(sampleRate, static_cast<uint32_t>(maxBlock));
}

void HostedClap::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                         int32_t frames, const hostcore::TimelinePosition* transport) {
    if (transport != nullptr) {
        const clap::TransportEvent event = transportFrom(*transport, plugin_->sampleRate());
        plugin_->process(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(frames), &event);
        return;
    }
    plugin_->process(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(frames));
}

ClapModule::ClapModule(const std::string& path) : path_(path), library_(path) {}

std::unique_ptr<hostcore::HostedPlugin> ClapModule::instantiate(double, int32_t,
                                                                std::string& error) {
    auto plugin = std::make_unique<ClapPlugin>(library_);
    if (!plugin->valid()) {
        error = path_ + ": " + plugin->error();
        return nullptr;
    }
    return std::make_unique<HostedClap>(std::move(plugin));
}

} // namespace claphost
