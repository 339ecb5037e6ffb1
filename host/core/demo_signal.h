// The render tool's built-in test material: four seconds of music-like signal, identical on
// every machine, that makes each effect audible. Two bars at 120 BPM: a kick drum on every beat
// with a bass line on eighth notes, then a sustained chord of saw-like tones, a short noise
// burst, and half a second of silence in which the effects' tails can be heard.
#pragma once

#include "host/core/stereo_audio.h"

namespace hostcore {

constexpr double kDemoSeconds = 4.0;
// The lowest rate that carries the demo's material; the tools refuse a lower --rate.
constexpr int kMinDemoRate = 8000;

// Main thread; allocates. `sampleRate` below kMinDemoRate is raised to it.
StereoAudio makeDemoSignal(double sampleRate);

} // namespace hostcore
