// The stereo signal the format suites render through each module: bass, a mid tone and noise,
// different on each channel, the same on every target.
#pragma once

#include <cstddef>
#include <vector>

#include "host/core/stereo_audio.h"
#include "tests/support/signals.h"

namespace kravlon_test {

inline hostcore::StereoAudio stereoTestSignal(std::size_t frames, double rate) {
    hostcore::StereoAudio in;
    in.sampleRate = rate;
    in.left = sine(110.0, rate, frames, 0.35f);
    in.right = sine(220.0, rate, frames, 0.3f);
    const std::vector<float> mid = sine(1700.0, rate, frames, 0.15f);
    const std::vector<float> hiss = noise(frames, 7, 0.05f);
    for (std::size_t i = 0; i < frames; ++i) {
        in.left[i] += mid[i];
        in.right[i] += hiss[i];
    }
    return in;
}

} // namespace kravlon_test
