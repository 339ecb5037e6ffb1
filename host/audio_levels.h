// Level figures the render tool prints: peak and RMS in dB relative to full scale, and the RMS
// of the difference between a render and its dry input.
#pragma once

#include "host/stereo_audio.h"

namespace vsthost {

// Floor of every figure, returned for silence.
constexpr double kSilenceDb = -200.0;

double peakDbfs(const StereoAudio& audio);
double rmsDbfs(const StereoAudio& audio);
// RMS of (processed - dry) over the processed length; the dry signal counts as silence past
// its end.
double rmsDifferenceDb(const StereoAudio& processed, const StereoAudio& dry);

} // namespace vsthost
