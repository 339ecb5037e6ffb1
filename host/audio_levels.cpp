/*
 * Reduces a stereo signal to single decibel figures. The three public functions gather a peak or a
 * sum of squares in double over both channels, then hand a linear amplitude to toDb, which applies
 * the floor.
 */
#include "host/audio_levels.h"

#include <algorithm>
#include <cmath>

namespace vsthost {

namespace {

double toDb(double amplitude) {
    // log10 never sees zero, and tiny amplitudes are lifted: 1e-12 would be -240 dB and returns
    // -200, while 0.5 gives about -6.02.
    return amplitude > 0.0 ? std::max(kSilenceDb, 20.0 * std::log10(amplitude)) : kSilenceDb;
}

} // namespace

double peakDbfs(const StereoAudio& audio) {
    double peak = 0.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        peak = std::max({peak, std::fabs(static_cast<double>(audio.left[i])),
                         std::fabs(static_cast<double>(audio.right[i]))});
    }
    return toDb(peak);
}

double rmsDbfs(const StereoAudio& audio) {
    if (audio.frames() == 0) {
        return kSilenceDb;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < audio.frames(); ++i) {
        sum += static_cast<double>(audio.left[i]) * audio.left[i] +
               static_cast<double>(audio.right[i]) * audio.right[i];
    }
    // Both channels count, so constant 1.0 on the left over a silent right gives sqrt(1/2), about
    // -3.01 dB.
    return toDb(std::sqrt(sum / (2.0 * audio.frames())));
}

double rmsDifferenceDb(const StereoAudio& processed, const StereoAudio& dry) {
    if (processed.frames() == 0) {
        return kSilenceDb;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < processed.frames(); ++i) {
        const bool inDry = i < dry.frames();
        const double left = processed.left[i] - (inDry ? dry.left[i] : 0.0f);
        const double right = processed.right[i] - (inDry ? dry.right[i] : 0.0f);
        sum += left * left + right * right;
    }
    return toDb(std::sqrt(sum / (2.0 * processed.frames())));
}

} // namespace vsthost
