#include "framework/falling_peak.h"

#include <cmath>

namespace plx {

float FallingPeak::take(const float* const* channels, int32_t channelCount, uint32_t frames,
                        double rate) {
    float peak = 0.0f;
    for (int32_t channel = 0; channel < channelCount; ++channel) {
        const float* samples = channels[channel];
        for (uint32_t i = 0; samples != nullptr && i < frames; ++i) {
            const float magnitude = std::fabs(samples[i]);
            peak = magnitude > peak ? magnitude : peak;
        }
    }
    const float fall =
        rate > 0.0 ? std::exp(-static_cast<float>(frames) / static_cast<float>(rate * 0.3)) : 0.0f;
    const float falling = held_ * fall;
    held_ = peak > falling ? peak : falling;
    held_ = held_ > 1e-6f && held_ < 1e30f ? held_ : 0.0f;
    return held_;
}

} // namespace plx
