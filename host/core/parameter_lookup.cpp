#include "host/parameter_lookup.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vsthost {

namespace {

// The entries of a stepped parameter as its properties give them: an integer range, or float
// steps that divide the normalized range into whole steps.
struct EntryRange {
    bool valid = false;
    int32_t min = 0;
    int32_t max = 0;
};

// Float steps finer than this do not describe a list a user picks from.
constexpr float kMaxEntriesFromSteps = 65536.0f;

EntryRange entryRange(PluginInstance& plugin, int32_t index) {
    vst2::VstParameterProperties properties;
    EntryRange range;
    if (plugin.parameterProperties(index, properties) == 0) {
        return range;
    }
    if ((properties.flags & vst2::kVstParameterUsesIntegerMinMax) != 0) {
        if (properties.maxInteger > properties.minInteger) {
            range.valid = true;
            range.min = properties.minInteger;
            range.max = properties.maxInteger;
        }
        return range;
    }
    if ((properties.flags & vst2::kVstParameterUsesFloatStep) != 0 && properties.stepFloat > 0.0f &&
        properties.stepFloat <= 1.0f) {
        const float spans = std::round(1.0f / properties.stepFloat);
        if (spans >= 1.0f && spans < kMaxEntriesFromSteps) {
            range.valid = true;
            range.max = static_cast<int32_t>(spans);
        }
    }
    return range;
}

float entryValue(const EntryRange& range, int32_t entry) {
    return static_cast<float>(entry - range.min) / static_cast<float>(range.max - range.min);
}

} // namespace

bool equalIgnoringCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool parseInteger(const std::string& text, int32_t& number) {
    if (text.empty()) {
        return false;
    }
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end != text.c_str() + text.size() || value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    number = static_cast<int32_t>(value);
    return true;
}

int32_t findParameter(PluginInstance& plugin, const std::string& nameOrIndex) {
    int32_t number = 0;
    if (parseInteger(nameOrIndex, number)) {
        return number >= 0 && number < plugin.numParams() ? number : -1;
    }
    for (int32_t index = 0; index < plugin.numParams(); ++index) {
        if (equalIgnoringCase(plugin.parameterName(index), nameOrIndex)) {
            return index;
        }
    }
    return -1;
}

int32_t choiceCount(PluginInstance& plugin, int32_t index) {
    const EntryRange range = entryRange(plugin, index);
    return range.valid ? range.max - range.min + 1 : 0;
}

bool setChoice(PluginInstance& plugin, int32_t index, const std::string& entryOrNumber) {
    const EntryRange range = entryRange(plugin, index);
    if (!range.valid) {
        return false;
    }
    int32_t number = 0;
    if (parseInteger(entryOrNumber, number)) {
        if (number < range.min || number > range.max) {
            return false;
        }
        plugin.setParameter(index, entryValue(range, number));
        return true;
    }
    if (plugin.string2parameter(index, entryOrNumber) != 0) {
        return true;
    }
    const float previous = plugin.getParameter(index);
    for (int32_t entry = range.min; entry <= range.max; ++entry) {
        plugin.setParameter(index, entryValue(range, entry));
        if (equalIgnoringCase(plugin.parameterDisplay(index), entryOrNumber)) {
            return true;
        }
    }
    plugin.setParameter(index, previous);
    return false;
}

int32_t findProgram(PluginInstance& plugin, const std::string& nameOrNumber) {
    int32_t number = 0;
    if (parseInteger(nameOrNumber, number)) {
        return number >= 0 && number < plugin.numPrograms() ? number : -1;
    }
    for (int32_t program = 0; program < plugin.numPrograms(); ++program) {
        if (equalIgnoringCase(plugin.programName(program), nameOrNumber)) {
            return program;
        }
    }
    return -1;
}

} // namespace vsthost
