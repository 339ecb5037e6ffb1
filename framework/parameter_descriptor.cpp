#include "framework/parameter_descriptor.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include "framework/c_locale_numbers.h"

namespace plx {

namespace {

constexpr std::size_t kDisplayTextSize = 64;

// Clamps to 0..1. NaN fails both comparisons and becomes 0, so no mapping ever hands a NaN on.
float clampUnit(float x) {
    if (x >= 1.0f) {
        return 1.0f;
    }
    if (x >= 0.0f) {
        return x;
    }
    return 0.0f;
}

// Nearest whole number, halves away from zero. From 2^23 up every float is already whole
// (and lroundf could not hold it on a 32-bit target), so those, infinities and NaN pass as
// they are.
float roundHalfAway(float x) {
    if (!(std::fabs(x) < 8388608.0f)) {
        return x;
    }
    return static_cast<float>(std::lround(x));
}

// Rounds like roundHalfAway into an int32, saturating; NaN gives 0. Display texts receive
// arbitrary plain values, so no conversion here may leave the int32 range.
int32_t roundToInt32(float x) {
    if (std::isnan(x)) {
        return 0;
    }
    if (x >= 2147483648.0f) {
        return std::numeric_limits<int32_t>::max();
    }
    if (x <= -2147483648.0f) {
        return std::numeric_limits<int32_t>::min();
    }
    return static_cast<int32_t>(std::lround(x));
}

int32_t limitIndex(int32_t k, std::size_t count) {
    const int32_t last = static_cast<int32_t>(count - 1);
    if (k < 0) {
        return 0;
    }
    return k > last ? last : k;
}

} // namespace

float ParamSpec::normalizedToPlain(float normalized) const {
    const float n = clampUnit(normalized);
    switch (kind) {
    case ParamKind::Integer:
        return roundHalfAway(std::fma(n, maxValue - minValue, minValue));
    case ParamKind::Choice: {
        const std::size_t count = choices.size();
        if (count < 2) {
            return 0.0f;
        }
        const float k = roundHalfAway(n * static_cast<float>(count - 1));
        const float last = static_cast<float>(count - 1);
        return k < 0.0f ? 0.0f : (k > last ? last : k);
    }
    case ParamKind::Toggle:
        return n >= 0.5f ? 1.0f : 0.0f;
    case ParamKind::Continuous:
        break;
    }
    if (logarithmic && minValue > 0.0f && maxValue > 0.0f) {
        return minValue * std::pow(maxValue / minValue, n);
    }
    if (curve == 1.0f) {
        return std::fma(n, maxValue - minValue, minValue);
    }
    return std::fma(maxValue - minValue, std::pow(n, 1.0f / curve), minValue);
}

float ParamSpec::plainToNormalized(float plain) const {
    if (kind == ParamKind::Choice) {
        const std::size_t count = choices.size();
        if (count < 2) {
            return 0.0f;
        }
        return clampUnit(plain / static_cast<float>(count - 1));
    }
    if (kind == ParamKind::Toggle) {
        return plain >= 0.5f ? 1.0f : 0.0f;
    }
    if (maxValue == minValue) {
        return 0.0f;
    }
    const float low = minValue < maxValue ? minValue : maxValue;
    const float high = minValue < maxValue ? maxValue : minValue;
    const float x = plain < low ? low : (plain > high ? high : plain);
    if (kind == ParamKind::Continuous && logarithmic && minValue > 0.0f && maxValue > 0.0f) {
        return clampUnit(std::log(x / minValue) / std::log(maxValue / minValue));
    }
    const float r = (x - minValue) / (maxValue - minValue);
    if (kind == ParamKind::Integer || curve == 1.0f) {
        return clampUnit(r);
    }
    return clampUnit(std::pow(r, curve));
}

std::string ParamSpec::defaultDisplayText(float plain) const {
    char text[kDisplayTextSize] = {};
    switch (kind) {
    case ParamKind::Integer:
        std::snprintf(text, sizeof text, "%d", static_cast<int>(roundToInt32(plain)));
        return text;
    case ParamKind::Choice:
        if (choices.empty()) {
            return {};
        }
        return choices[static_cast<std::size_t>(limitIndex(roundToInt32(plain), choices.size()))];
    case ParamKind::Toggle:
        return plain >= 0.5f ? "On" : "Off";
    case ParamKind::Continuous:
        break;
    }
    formatFixedInCLocale(text, sizeof text, static_cast<int>(precision),
                         static_cast<double>(plain));
    // A value that rounds to zero never shows a minus sign: "-0.0" reads "0.0".
    if (text[0] == '-') {
        bool onlyZeros = true;
        for (const char* c = text + 1; *c != '\0'; ++c) {
            if (*c != '0' && *c != '.') {
                onlyZeros = false;
                break;
            }
        }
        if (onlyZeros) {
            return text + 1;
        }
    }
    return text;
}

ParamSpec makeChoiceParam(const char* id, const char* name, std::vector<std::string> choices,
                          int32_t defaultIndex) {
    ParamSpec descriptor;
    descriptor.kind = ParamKind::Choice;
    descriptor.id = id != nullptr ? id : "";
    descriptor.name = name != nullptr ? name : "";
    descriptor.minValue = 0.0f;
    descriptor.maxValue = choices.empty() ? 0.0f : static_cast<float>(choices.size() - 1);
    descriptor.defaultValue = static_cast<float>(defaultIndex);
    descriptor.choices = std::move(choices);
    return descriptor;
}

} // namespace plx
