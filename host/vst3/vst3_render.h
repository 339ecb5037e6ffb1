// The VST 3 render under its earlier names, over the one render loop
// (host/core/offline_render.h) through the VST 3 adapter, for callers that drive a
// Vst3Instance directly.
#pragma once

#include <cstdint>

#include "host/core/stereo_audio.h"
#include "host/core/transport_timeline.h"
#include "host/vst3/vst3_instance.h"

namespace vst3host {

// The process context at one position of `timeline`, or a stopped transport when `timeline`
// is null.
vst3::ProcessContext contextAt(const hostcore::SteadyTimeline* timeline, double samplePosition,
                               double sampleRate);

// Main thread; allocates the result. Processes `input` and then `tailFrames` of silence in
// blocks of `blockSize` (the last one shorter). Returns empty channels when the instance
// refuses to start.
hostcore::StereoAudio renderThrough(Vst3Instance& plugin, const hostcore::StereoAudio& input,
                                    int32_t blockSize, int32_t tailFrames,
                                    const hostcore::SteadyTimeline* timeline);

} // namespace vst3host
