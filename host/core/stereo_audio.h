// A whole stereo signal held in memory, as the render tool reads, processes and writes it.
#pragma once

#include <cstddef>
#include <vector>

namespace hostcore {

// Two channels of equal length; a mono source is held in both.
struct StereoAudio {
    double sampleRate = 44100.0;
    std::vector<float> left;
    std::vector<float> right;

    std::size_t frames() const { return left.size(); }
};

} // namespace hostcore
