// Level figures the render tool prints: peak and RMS in dB relative to full scale, and the RMS
// of the difference between a render and its dry input. They are summed block by block while
// a render streams, so no signal has to be held whole.
#pragma once

#include <cstddef>

namespace hostcore {

// Floor of every figure, returned for silence.
constexpr double kSilenceDb = -200.0;

class LevelMeter {
public:
    // One block of the processed signal and the dry signal at the same frames; `dryLeft` and
    // `dryRight` may be null past the dry signal's end, where it counts as silence.
    void add(const float* left, const float* right, const float* dryLeft, const float* dryRight,
             std::size_t frames);

    std::size_t frames() const { return frames_; }
    double peakDbfs() const;
    double rmsDbfs() const;
    // RMS of (processed - dry) over the processed length.
    double differenceDb() const;

private:
    std::size_t frames_ = 0;
    double peak_ = 0.0;
    double sumSquares_ = 0.0;
    double sumDifferenceSquares_ = 0.0;
};

} // namespace hostcore
