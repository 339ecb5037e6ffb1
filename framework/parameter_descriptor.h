// One parameter's descriptor and the mappings between its normalized (0..1, what hosts see)
// and plain (dB, percent, choice index) forms, with the default display text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plx {

// Holds a value to the normalized range 0..1. Any thread; no allocation. Not-a-number passes
// unchanged: every caller refuses non-finite values before it gets here.
inline float clampNormalized(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

enum class ParamKind : int32_t {
    Continuous = 0,
    Integer = 1,
    Toggle = 2,
    Choice = 3,
};

struct ParamSpec {
    ParamKind kind = ParamKind::Continuous;
    std::string id;   // stable key of the value in the state chunk
    std::string name; // shown to the host
    std::string unit; // label shown beside the value
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float defaultValue = 0.0f;
    float curve = 1.0f; // skew exponent of the Continuous mapping; 1 is linear
    bool logarithmic = false;
    int32_t precision = 2; // decimals of a Continuous display text
    bool automatable = true;
    std::vector<std::string> choices;

    // Pure functions of the descriptor; they allocate nothing and are safe on the audio thread.
    float normalizedToPlain(float normalized) const;
    float plainToNormalized(float plain) const;

    // Builds the text in a fixed buffer before it becomes a string: main thread only.
    std::string defaultDisplayText(float plain) const;
};

// A Choice descriptor: range 0..count-1, default `defaultIndex`, `choices` taken over.
ParamSpec makeChoiceParam(const char* id, const char* name, std::vector<std::string> choices,
                          int32_t defaultIndex);

} // namespace plx
