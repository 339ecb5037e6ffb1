// Finds the first output sample that no host should receive: NaN, infinite, subnormal, or
// above full scale in magnitude. Samples are classified by their bits, so the processor's
// flush-to-zero and denormals-are-zero modes cannot hide a subnormal.
#pragma once

#include <cstdint>
#include <string>

namespace validator {

struct SampleFault {
    enum class Kind { None, NotANumber, Infinite, Subnormal, OverFullScale };
    Kind kind = Kind::None;
    float value = 0.0f;
    int32_t channel = 0;
    int32_t frame = 0;

    explicit operator bool() const { return kind != Kind::None; }
    // "NaN at channel 1, frame 17", "1.25 (above 1.0) at ...".
    std::string describe() const;
};

// The largest magnitude an output sample may have.
constexpr float kFullScale = 1.0f;

SampleFault firstBadSample(float* const* channels, int32_t channelCount, int32_t frames);

// Largest magnitude over all channels.
float peakLevel(float* const* channels, int32_t channelCount, int32_t frames);
// Root mean square over all channels.
double rmsLevel(float* const* channels, int32_t channelCount, int32_t frames);
// 20 log10(level), with -999 for zero.
double toDecibels(double level);

} // namespace validator
