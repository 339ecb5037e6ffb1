// The parameters extension: the core's parameters under their registry index with their
// plain ranges, then the bypass; their values and texts. A text is the VST 2 module's display
// text followed by its unit, written and read in the C locale whatever the host's locale is.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "clap/clap_instance.h"
#include "framework/parameter_text_entry.h"

namespace plx {

namespace {

constexpr const char* kBypassName = "Bypass";
constexpr const char* kBypassOn = "On";
constexpr const char* kBypassOff = "Off";

// Flags of a core parameter: a continuous one is modulatable, the others are stepped, and a
// choice is an enumeration whose values have names.
uint32_t flagsOf(const ParamSpec& descriptor) {
    uint32_t flags = descriptor.automatable ? clap::kParamIsAutomatable : 0u;
    switch (descriptor.kind) {
    case ParamKind::Continuous:
        if (descriptor.automatable) {
            flags |= clap::kParamIsModulatable;
        }
        break;
    case ParamKind::Choice:
        flags |= clap::kParamIsStepped | clap::kParamIsEnum;
        break;
    case ParamKind::Integer:
    case ParamKind::Toggle:
        flags |= clap::kParamIsStepped;
        break;
    }
    return flags;
}

// Copies the text whole, or fails when the host's buffer cannot hold it.
bool copyText(const std::string& text, char* to, uint32_t capacity) {
    if (capacity == 0 || text.size() >= capacity) {
        return false;
    }
    std::memcpy(to, text.c_str(), text.size() + 1);
    return true;
}

} // namespace

uint32_t ClapInstance::parameterCount() const {
    return static_cast<uint32_t>(core->parameterCount()) + 1;
}

bool ClapInstance::parameterInfo(uint32_t index, clap::ParamInfo& info) const {
    const auto count = static_cast<uint32_t>(core->parameterCount());
    if (index > count) {
        return false;
    }
    std::memset(&info, 0, sizeof(info));
    if (index == count) {
        info.id = kClapBypassId;
        info.flags = clap::kParamIsStepped | clap::kParamIsBypass | clap::kParamIsAutomatable;
        std::snprintf(info.name, sizeof(info.name), "%s", kBypassName);
        info.minValue = 0.0;
        info.maxValue = 1.0;
        info.defaultValue = 0.0;
        return true;
    }
    const ParamSpec& descriptor = core->params[index];
    info.id = index;
    info.flags = flagsOf(descriptor);
    std::snprintf(info.name, sizeof(info.name), "%s", descriptor.name.c_str());
    info.minValue = descriptor.minValue;
    info.maxValue = descriptor.maxValue;
    info.defaultValue = descriptor.defaultValue;
    return true;
}

// The value as set and saved, never the modulated one.
bool ClapInstance::parameterValue(clap::Id id, double& value) const {
    if (id == kClapBypassId) {
        value = core->bypassed() ? 1.0 : 0.0;
        return true;
    }
    if (!isCoreParameter(id)) {
        return false;
    }
    value = core->storedPlainValue(static_cast<int32_t>(id));
    return true;
}

bool ClapInstance::valueToText(clap::Id id, double value, char* text, uint32_t capacity) const {
    if (!std::isfinite(value)) {
        return false;
    }
    try {
        if (id == kClapBypassId) {
            return copyText(value >= 0.5 ? kBypassOn : kBypassOff, text, capacity);
        }
        if (!isCoreParameter(id)) {
            return false;
        }
        const ParamSpec& descriptor = core->params[id];
        const double plain = descriptor.kind == ParamKind::Continuous ? value : std::trunc(value);
        std::string shown =
            core->parameterTextFor(static_cast<int32_t>(id), static_cast<float>(plain));
        if (!descriptor.unit.empty()) {
            shown += ' ';
            shown += descriptor.unit;
        }
        return copyText(shown, text, capacity);
    } catch (...) {
        return false;
    }
}

// A typed value means what it means to the VST 2 module: a choice's entry spelled exactly, or a
// number with a decimal point (a unit after it is ignored), held to the range.
bool ClapInstance::textToValue(clap::Id id, const char* text, double& value) const {
    if (id == kClapBypassId) {
        const bool on = std::strcmp(text, kBypassOn) == 0;
        if (!on && std::strcmp(text, kBypassOff) != 0) {
            return false;
        }
        value = on ? 1.0 : 0.0;
        return true;
    }
    if (!isCoreParameter(id)) {
        return false;
    }
    const ParamSpec& descriptor = core->params[id];
    float plain = 0.0f;
    if (!plainFromText(descriptor, text, plain)) {
        return false;
    }
    const double low = descriptor.minValue;
    const double high = descriptor.maxValue;
    value = plain < low ? low : (plain > high ? high : plain);
    return true;
}

} // namespace plx
