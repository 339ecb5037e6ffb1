// The render tool's built-in test material: four seconds of music-like signal, identical on
// every machine, that makes each effect audible. Two bars at 120 BPM: a kick drum on every beat
// with a bass line on eighth notes, then a sustained chord of saw-like tones, a short noise
// burst, and half a second of silence in which the effects' tails can be heard.
#pragma once

#include "host/stereo_audio.h"

namespace vsthost {

constexpr double kDemoSeconds = 4.0;

// Main thread; allocates. `sampleRate` below 8000 is raised to 8000.
StereoAudio makeDemoSignal(double sampleRate);

} // namespace vsthost
