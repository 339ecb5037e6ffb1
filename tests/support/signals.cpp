#include "tests/support/signals.h"

#include <cmath>

namespace kravlon_test {

namespace {

constexpr double kTwoPi = 6.28318530717958647692;
// 2^-31: maps an int32 onto [-1, 1) exactly in single precision.
constexpr float kInt32ToUnit = 1.0f / 2147483648.0f;

} // namespace

std::vector<float> sine(double frequency, double sampleRate, std::size_t frames, float amplitude,
                        double phase) {
    std::vector<float> samples(frames);
    const double step = kTwoPi * frequency / sampleRate;
    for (std::size_t n = 0; n < frames; ++n) {
        samples[n] =
            amplitude * static_cast<float>(std::sin(step * static_cast<double>(n) + phase));
    }
    return samples;
}

std::vector<float> impulse(std::size_t frames, std::size_t position, float amplitude) {
    std::vector<float> samples(frames, 0.0f);
    if (position < frames) {
        samples[position] = amplitude;
    }
    return samples;
}

std::vector<float> noise(std::size_t frames, uint32_t seed, float amplitude) {
    std::vector<float> samples(frames);
    uint32_t state = seed != 0 ? seed : 1u;
    for (float& sample : samples) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        sample = amplitude * (static_cast<float>(static_cast<int32_t>(state)) * kInt32ToUnit);
    }
    return samples;
}

std::vector<float> dc(std::size_t frames, float value) { return std::vector<float>(frames, value); }

} // namespace kravlon_test
