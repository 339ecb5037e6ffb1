#include "host/core/audio_levels.h"

#include <algorithm>
#include <cmath>

namespace hostcore {

namespace {

double toDb(double amplitude) {
    return amplitude > 0.0 ? std::max(kSilenceDb, 20.0 * std::log10(amplitude)) : kSilenceDb;
}

double rmsDb(double sumSquares, std::size_t frames) {
    return frames > 0 ? toDb(std::sqrt(sumSquares / (2.0 * static_cast<double>(frames))))
                      : kSilenceDb;
}

} // namespace

void LevelMeter::add(const float* left, const float* right, const float* dryLeft,
                     const float* dryRight, std::size_t frames) {
    for (std::size_t i = 0; i < frames; ++i) {
        const double l = left[i];
        const double r = right[i];
        peak_ = std::max({peak_, std::fabs(l), std::fabs(r)});
        sumSquares_ += l * l + r * r;
        const double dl = left[i] - (dryLeft != nullptr ? dryLeft[i] : 0.0f);
        const double dr = right[i] - (dryRight != nullptr ? dryRight[i] : 0.0f);
        sumDifferenceSquares_ += dl * dl + dr * dr;
    }
    frames_ += frames;
}

double LevelMeter::peakDbfs() const { return toDb(peak_); }

double LevelMeter::rmsDbfs() const { return rmsDb(sumSquares_, frames_); }

double LevelMeter::differenceDb() const { return rmsDb(sumDifferenceSquares_, frames_); }

} // namespace hostcore
