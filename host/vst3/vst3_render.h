// Rendering a whole signal through a VST 3 instance, offline, as the VST 2 render does it
// (host/offline_render.h): set up and switched on, then consecutive blocks, each with the
// process context of a steady playing transport or of a stopped one, then switched off.
#pragma once

#include <cstdint>

#include "host/stereo_audio.h"
#include "host/transport_timeline.h"
#include "host/vst3/vst3_instance.h"

namespace vst3host {

// The process context at one position of `timeline`, or a stopped transport at 0 when
// `timeline` is null.
vst3::ProcessContext contextAt(const vsthost::SteadyTimeline* timeline, double samplePosition,
                               double sampleRate);

// Main thread; allocates the result. Processes `input` and then `tailFrames` of silence in
// blocks of `blockSize` (the last one shorter). Returns empty channels when the instance
// refuses to start.
vsthost::StereoAudio renderThrough(Vst3Instance& plugin, const vsthost::StereoAudio& input,
                                   int32_t blockSize, int32_t tailFrames,
                                   const vsthost::SteadyTimeline* timeline);

} // namespace vst3host
