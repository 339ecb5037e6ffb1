#include "framework/plugin.h"

#include <cmath>
#include <utility>

namespace plx {

// Every other member starts at its in-class initial value.
Plugin::Plugin(PluginInfo description) : info(description) {}

// The members release the value cells, the chunk buffer, the programs and the descriptors.
Plugin::~Plugin() = default;

void Plugin::prepare(double, int32_t) {}

void Plugin::reset() {}

void Plugin::parameterChanged(int32_t, float) {}

void Plugin::saveExtraState(std::vector<uint8_t>&) {}

void Plugin::loadExtraState(const uint8_t*, uint32_t) {}

bool Plugin::formatParameter(int32_t, std::string&, float) { return false; }

// Constructor thread; allocates. The cell is made before anything is appended, and a failed
// append undoes the other, so the two lists never differ in length.
int32_t Plugin::addParameter(const ParamSpec& descriptor) {
    auto cell =
        std::make_unique<std::atomic<float>>(descriptor.plainToNormalized(descriptor.defaultValue));
    modulationOffsets.push_back(0.0f);
    try {
        params.push_back(descriptor);
    } catch (...) {
        modulationOffsets.pop_back();
        throw;
    }
    try {
        values.push_back(std::move(cell));
    } catch (...) {
        params.pop_back();
        modulationOffsets.pop_back();
        throw;
    }
    return parameterCount() - 1;
}

// Any thread; no allocation, no lock. A value that is not finite (NaN or infinity) has no
// place on the 0..1 scale and is ignored like an index out of range.
void Plugin::setParameter(int32_t index, float normalized) {
    if (index < 0 || index >= parameterCount() || !std::isfinite(normalized)) {
        return;
    }
    const float stored = clampNormalized(normalized);
    storeNormalized(static_cast<std::size_t>(index), stored);
    parameterChanged(index, params[static_cast<std::size_t>(index)].normalizedToPlain(stored));
}

// Any thread; no allocation, no lock.
float Plugin::getParameter(int32_t index) const {
    if (index < 0 || index >= parameterCount()) {
        return 0.0f;
    }
    return values[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
}

// Main thread (typed values); no allocation. Reports the plain value read back from the
// stored normalized one, so a Choice or Integer parameter reports its rounded value. A plain
// value that is not finite is ignored.
void Plugin::setParameterPlain(int32_t index, float plain) {
    if (index < 0 || index >= parameterCount() || !std::isfinite(plain)) {
        return;
    }
    const ParamSpec& descriptor = params[static_cast<std::size_t>(index)];
    const float stored = clampNormalized(descriptor.plainToNormalized(plain));
    storeNormalized(static_cast<std::size_t>(index), stored);
    parameterChanged(index, descriptor.normalizedToPlain(stored));
}

// Any thread; no allocation.
float Plugin::storedPlainValue(int32_t index) const {
    const auto i = static_cast<std::size_t>(index);
    return params[i].normalizedToPlain(values[i]->load(std::memory_order_relaxed));
}

// The audio thread, or a thread that owns the processing; no allocation. Without modulation the
// stored value exactly.
float Plugin::plainValue(int32_t index) const {
    const float stored = storedPlainValue(index);
    const float offset = modulationOffsets[static_cast<std::size_t>(index)];
    if (offset == 0.0f) {
        return stored;
    }
    const ParamSpec& descriptor = params[static_cast<std::size_t>(index)];
    const float low = std::fmin(descriptor.minValue, descriptor.maxValue);
    const float high = std::fmax(descriptor.minValue, descriptor.maxValue);
    const float moved = stored + offset;
    return moved < low ? low : (moved > high ? high : moved);
}

void Plugin::setModulation(int32_t index, float plainOffset) {
    if (index < 0 || index >= parameterCount() || !std::isfinite(plainOffset)) {
        return;
    }
    modulationOffsets[static_cast<std::size_t>(index)] = plainOffset;
    valuesSeen.store(false, std::memory_order_release);
}

// Any thread; no allocation, no lock. The flag is lowered after the value is stored, so the
// consumer that raises it and then reads the values sees this one or a later one.
void Plugin::storeNormalized(std::size_t index, float normalized) {
    values[index]->store(normalized, std::memory_order_relaxed);
    valuesSeen.store(false, std::memory_order_release);
}

float Plugin::modulation(int32_t index) const {
    if (index < 0 || index >= parameterCount()) {
        return 0.0f;
    }
    return modulationOffsets[static_cast<std::size_t>(index)];
}

// Main thread; allocates the text.
std::string Plugin::parameterText(int32_t index) {
    return parameterTextFor(index, storedPlainValue(index));
}

// Main thread; allocates the text. What the hook wrote is discarded when it declines.
std::string Plugin::parameterTextFor(int32_t index, float plain) {
    std::string text;
    if (formatParameter(index, text, plain)) {
        return text;
    }
    return params[static_cast<std::size_t>(index)].defaultDisplayText(plain);
}

} // namespace plx
