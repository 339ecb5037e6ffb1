#include "host/lv2/hosted_lv2.h"

#include <lv2/core/lv2.h>
#include <lv2/units/units.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "host/core/parameter_lookup.h"

namespace lv2host {

namespace {

bool hasProperty(const PortInfo& port, const char* uri) {
    return std::binary_search(port.properties.begin(), port.properties.end(), std::string(uri));
}

// The units hosts show by their symbol; any other unit by the last part of its URI.
std::string unitLabel(const std::string& unit) {
    static const struct {
        const char* uri;
        const char* label;
    } kKnown[] = {
        {LV2_UNITS__db, "dB"},     {LV2_UNITS__pc, "%"},    {LV2_UNITS__hz, "Hz"},
        {LV2_UNITS__khz, "kHz"},   {LV2_UNITS__ms, "ms"},   {LV2_UNITS__s, "s"},
        {LV2_UNITS__bpm, "BPM"},   {LV2_UNITS__cent, "ct"}, {LV2_UNITS__semitone12TET, "semi"},
        {LV2_UNITS__beat, "beats"}};
    if (unit.empty()) {
        return {};
    }
    for (const auto& known : kKnown) {
        if (unit == known.uri) {
            return known.label;
        }
    }
    const std::size_t mark = unit.find_last_of("#/");
    return mark == std::string::npos ? unit : unit.substr(mark + 1);
}

std::string trimmed(const std::string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && std::isspace(static_cast<unsigned char>(text[first]))) {
        ++first;
    }
    while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1]))) {
        --last;
    }
    return text.substr(first, last - first);
}

} // namespace

HostedLv2::HostedLv2(Lv2Bundle& bundle, Lv2Instance& instance) : instance_(instance) {
    for (const PortInfo& candidate : bundle.ports()) {
        if (candidate.isControl && candidate.isInput &&
            candidate.designation != LV2_CORE__enabled) {
            parameters_.push_back(candidate);
        }
    }
    presets_ = bundle.presetLabels();
    std::sort(presets_.begin(), presets_.end());
}

HostedLv2::HostedLv2(Lv2Bundle& bundle, std::unique_ptr<Lv2Instance> instance)
    : HostedLv2(bundle, *instance) {
    owned_ = std::move(instance);
}

std::string HostedLv2::parameterLabel(int32_t index) { return unitLabel(port(index).unit); }

hostcore::ParameterEntries HostedLv2::parameterEntries(int32_t index) {
    const PortInfo& info = port(index);
    hostcore::ParameterEntries entries;
    if (hasProperty(info, LV2_CORE__toggled)) {
        entries.count = 2;
    } else if (hasProperty(info, LV2_CORE__integer) && info.maximum > info.minimum) {
        entries.first = static_cast<int32_t>(std::lround(info.minimum));
        entries.count = static_cast<int32_t>(std::lround(info.maximum)) - entries.first + 1;
    }
    return entries;
}

float HostedLv2::plainValue(int32_t index, double normalized) const {
    const PortInfo& info = port(index);
    const double unit = std::clamp(normalized, 0.0, 1.0);
    if (hasProperty(info, LV2_CORE__toggled)) {
        return unit >= 0.5 ? info.maximum : info.minimum;
    }
    const double plain = info.minimum + unit * (double{info.maximum} - info.minimum);
    return static_cast<float>(hasProperty(info, LV2_CORE__integer) ? std::round(plain) : plain);
}

double HostedLv2::parameterValue(int32_t index) {
    const PortInfo& info = port(index);
    const float plain = instance_.control(info.symbol);
    return info.maximum > info.minimum
               ? (double{plain} - info.minimum) / (double{info.maximum} - info.minimum)
               : 0.0;
}

void HostedLv2::setParameterValue(int32_t index, double normalized) {
    instance_.setControl(port(index).symbol, plainValue(index, normalized));
    portsChanged_ = true;
}

std::string HostedLv2::textOf(int32_t index, float plain) const {
    const PortInfo& info = port(index);
    for (std::size_t i = 0; i < info.scalePoints.size(); ++i) {
        if (info.scalePointValues[i] == plain) {
            return info.scalePoints[i];
        }
    }
    char text[32];
    std::snprintf(text, sizeof(text), "%g", static_cast<double>(plain));
    return text;
}

std::string HostedLv2::parameterText(int32_t index) {
    return textOf(index, instance_.control(port(index).symbol));
}

std::string HostedLv2::parameterTextAt(int32_t index, double normalized) {
    return textOf(index, plainValue(index, normalized));
}

bool HostedLv2::setParameterFromText(int32_t index, const std::string& text) {
    const PortInfo& info = port(index);
    const std::string typed = trimmed(text);
    for (std::size_t i = 0; i < info.scalePoints.size(); ++i) {
        if (hostcore::equalIgnoringCase(info.scalePoints[i], typed)) {
            instance_.setControl(info.symbol, info.scalePointValues[i]);
            portsChanged_ = true;
            return true;
        }
    }
    char* end = nullptr;
    const double number = std::strtod(typed.c_str(), &end);
    if (end == typed.c_str() || !std::isfinite(number)) {
        return false;
    }
    const std::string rest = trimmed(end);
    if (!rest.empty() && !hostcore::equalIgnoringCase(rest, unitLabel(info.unit))) {
        return false;
    }
    const auto plain = static_cast<float>(number);
    if (plain < info.minimum || plain > info.maximum ||
        (hasProperty(info, LV2_CORE__integer) && plain != std::round(plain))) {
        return false;
    }
    instance_.setControl(info.symbol, plain);
    portsChanged_ = true;
    return true;
}

std::string HostedLv2::programName(int32_t program) {
    return presets_[static_cast<std::size_t>(program)];
}

bool HostedLv2::setProgram(int32_t program) {
    if (program < 0 || program >= programCount() ||
        !instance_.applyPreset(presets_[static_cast<std::size_t>(program)])) {
        return false;
    }
    portsChanged_ = true;
    return true;
}

std::vector<uint8_t> HostedLv2::saveState() {
    if (portsChanged_ && !instance_.active()) {
        float silence[1] = {0.0f};
        float out[2] = {0.0f, 0.0f};
        instance_.activate();
        instance_.run(silence, silence, &out[0], &out[1], 0);
        instance_.deactivate();
        portsChanged_ = false;
    }
    return instance_.saveChunk();
}

bool HostedLv2::loadState(const std::vector<uint8_t>& chunk) {
    return instance_.restoreChunk(chunk) == LV2_STATE_SUCCESS;
}

bool HostedLv2::startProcessing(double sampleRate, int32_t maxBlock) {
    if (!instance_.valid() || sampleRate != instance_.sampleRate() || maxBlock < 1 ||
        static_cast<uint32_t>(maxBlock) > instance_.maxBlock()) {
        return false;
    }
    instance_.activate();
    return true;
}

void HostedLv2::process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                        int32_t frames, const hostcore::TimelinePosition* transport) {
    if (transport != nullptr) {
        instance_.sendPosition(*transport);
    }
    instance_.run(inLeft, inRight, outLeft, outRight, static_cast<uint32_t>(frames));
    portsChanged_ = false;
}

Lv2BundleModule::Lv2BundleModule(const std::string& bundle) : path_(bundle) {
    if (access((bundle + "/manifest.ttl").c_str(), R_OK) == 0) {
        bundle_ = std::make_unique<Lv2Bundle>(bundle, "");
    }
}

std::string Lv2BundleModule::loadError() const {
    return "cannot load " + path_ + ": " +
           (bundle_ != nullptr ? bundle_->error() : std::string("no manifest.ttl in it"));
}

std::unique_ptr<hostcore::HostedPlugin>
Lv2BundleModule::instantiate(double sampleRate, int32_t maxBlock, std::string& error) {
    auto instance =
        std::make_unique<Lv2Instance>(*bundle_, sampleRate, static_cast<uint32_t>(maxBlock));
    if (!instance->valid()) {
        error = path_ + ": the plug-in refused to instantiate";
        return nullptr;
    }
    return std::make_unique<HostedLv2>(*bundle_, std::move(instance));
}

} // namespace lv2host
