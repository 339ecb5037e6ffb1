#include "host/core/parameter_lookup.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace hostcore {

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

int32_t findParameter(HostedPlugin& plugin, const std::string& nameOrIndex) {
    int32_t number = 0;
    if (parseInteger(nameOrIndex, number)) {
        return number >= 0 && number < plugin.parameterCount() ? number : -1;
    }
    for (int32_t index = 0; index < plugin.parameterCount(); ++index) {
        if (equalIgnoringCase(plugin.parameterName(index), nameOrIndex)) {
            return index;
        }
    }
    for (int32_t index = 0; index < plugin.parameterCount(); ++index) {
        const std::string symbol = plugin.parameterSymbol(index);
        if (!symbol.empty() && equalIgnoringCase(symbol, nameOrIndex)) {
            return index;
        }
    }
    return -1;
}

double entryValue(const ParameterEntries& entries, int32_t entry) {
    return entries.count > 1 ? static_cast<double>(entry - entries.first) / (entries.count - 1)
                             : 0.0;
}

int32_t choiceCount(HostedPlugin& plugin, int32_t index) {
    return plugin.parameterEntries(index).count;
}

bool setChoice(HostedPlugin& plugin, int32_t index, const std::string& entryOrNumber) {
    const ParameterEntries entries = plugin.parameterEntries(index);
    if (entries.count == 0) {
        return false;
    }
    int32_t number = 0;
    if (parseInteger(entryOrNumber, number)) {
        if (number < entries.first || number - entries.first >= entries.count) {
            return false;
        }
        plugin.setParameterValue(index, entryValue(entries, number));
        return true;
    }
    if (plugin.setParameterFromText(index, entryOrNumber)) {
        return true;
    }
    for (int32_t entry = entries.first; entry - entries.first < entries.count; ++entry) {
        if (equalIgnoringCase(plugin.parameterTextAt(index, entryValue(entries, entry)),
                              entryOrNumber)) {
            plugin.setParameterValue(index, entryValue(entries, entry));
            return true;
        }
    }
    return false;
}

int32_t findProgram(HostedPlugin& plugin, const std::string& nameOrNumber) {
    int32_t number = 0;
    if (parseInteger(nameOrNumber, number)) {
        return number >= 0 && number < plugin.programCount() ? number : -1;
    }
    for (int32_t program = 0; program < plugin.programCount(); ++program) {
        if (equalIgnoringCase(plugin.programName(program), nameOrNumber)) {
            return program;
        }
    }
    return -1;
}

} // namespace hostcore
