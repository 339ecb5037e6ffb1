#include <utility>

#include "framework/plugin.h"

namespace plx {

namespace {

// What a host is shown when the product ships no programs at all.
constexpr const char* kDefaultProgramName = "Default";

} // namespace

// Constructor thread only; allocates (copies the name, takes over the values).
void Plugin::addProgram(const char* name, std::vector<float> values) {
    Program program;
    program.name = name != nullptr ? name : "";
    program.values = std::move(values);
    programs.push_back(std::move(program));
}

// Main thread; no allocation. Writes every value the program has (and the registry has
// room for), notifies each, and only then hands the reset to the audio thread.
void Plugin::setProgram(int32_t number) {
    if (number < 0 || number >= static_cast<int32_t>(programs.size())) {
        return;
    }
    currentProgram.store(number, std::memory_order_relaxed);
    const std::vector<float>& programValues = programs[static_cast<std::size_t>(number)].values;
    const std::size_t applied =
        programValues.size() < params.size() ? programValues.size() : params.size();
    for (std::size_t i = 0; i < applied; ++i) {
        const ParamSpec& descriptor = params[i];
        const float stored = clampNormalized(descriptor.plainToNormalized(programValues[i]));
        storeNormalized(i, stored);
        parameterChanged(static_cast<int32_t>(i), descriptor.normalizedToPlain(stored));
    }
    resetRequested.store(true, std::memory_order_release);
}

// Any thread; no allocation.
int32_t Plugin::programCount() const {
    return programs.empty() ? 1 : static_cast<int32_t>(programs.size());
}

// Any thread; no allocation. Null when there is no such program.
const char* Plugin::programName(int32_t number) const {
    if (programs.empty()) {
        return number == 0 ? kDefaultProgramName : nullptr;
    }
    if (number < 0 || number >= static_cast<int32_t>(programs.size())) {
        return nullptr;
    }
    return programs[static_cast<std::size_t>(number)].name.c_str();
}

// Any thread; no allocation. Never null: empty when currentProgram names no program.
const char* Plugin::currentProgramName() const {
    if (programs.empty()) {
        return kDefaultProgramName;
    }
    const char* name = programName(currentProgram.load(std::memory_order_relaxed));
    return name != nullptr ? name : "";
}

} // namespace plx
