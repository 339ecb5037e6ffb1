// Test signals shared by the suites: sine, impulse, white noise and DC, one channel each.
// All are deterministic and identical on every target (the noise is integer arithmetic).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kravlon_test {

// amplitude * sin(2 pi frequency n / sampleRate + phase), computed in double precision.
std::vector<float> sine(double frequency, double sampleRate, std::size_t frames,
                        float amplitude = 1.0f, double phase = 0.0);
// Zero everywhere except `amplitude` at `position` (no impulse when position >= frames).
std::vector<float> impulse(std::size_t frames, std::size_t position = 0, float amplitude = 1.0f);
// Uniform white noise in [-amplitude, amplitude) from a 32-bit xorshift generator; the same
// seed gives the same samples. A seed of 0 is replaced by 1 (xorshift would stay at 0).
std::vector<float> noise(std::size_t frames, uint32_t seed = 1, float amplitude = 1.0f);
std::vector<float> dc(std::size_t frames, float value);

} // namespace kravlon_test
