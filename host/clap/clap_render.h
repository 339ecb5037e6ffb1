// Rendering a whole signal through a CLAP instance, offline, as the VST 2 render does it
// (host/core/offline_render.h): activated and started, then consecutive blocks, each with the
// transport of a steady playing timeline or none, then stopped and deactivated.
#pragma once

#include <cstdint>

#include "clap/clap_interface.h"
#include "host/clap/clap_plugin.h"
#include "host/core/stereo_audio.h"
#include "host/core/transport_timeline.h"

namespace claphost {

// A playing transport where `position` stands, at `sampleRate`, in the interface's
// fixed-point time.
clap::TransportEvent transportFrom(const hostcore::TimelinePosition& position, double sampleRate);
// The transport at one position of `timeline`.
clap::TransportEvent transportAt(const hostcore::SteadyTimeline& timeline, double samplePosition);

// Main thread; allocates the result. Processes `input` and then `tailFrames` of silence in
// blocks of `blockSize` (the last one shorter); the events queued before it go with the first
// block. Returns empty channels when the instance refuses to start.
hostcore::StereoAudio renderThrough(ClapPlugin& plugin, const hostcore::StereoAudio& input,
                                    int32_t blockSize, int32_t tailFrames,
                                    const hostcore::SteadyTimeline* timeline);

} // namespace claphost
