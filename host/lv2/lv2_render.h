// Rendering a signal through an LV2 instance, offline, the way the VST 2 render does it
// (host/offline_render.h), over the same block loop (host/render_stream.h): activated, then
// consecutive blocks, each with the position of a steady playing transport sent to the atom
// port, then deactivated.
#pragma once

#include <cstdint>

#include "host/lv2/lv2_plugin.h"
#include "host/render_stream.h"
#include "host/stereo_audio.h"
#include "host/transport_timeline.h"

namespace lv2host {

// Main thread; allocates a few blocks. Streams the input and then `tailFrames` of silence in
// blocks of `blockSize` (the last one shorter; at most the instance's maxBlock). Without a
// timeline no position is sent. With `inPlace` the plug-in writes over its input buffers.
vsthost::RenderEnd renderThrough(Lv2Instance& plugin, const vsthost::RenderStream& stream,
                                 int32_t blockSize, int32_t tailFrames,
                                 const vsthost::SteadyTimeline* timeline, bool inPlace = false);

// The same for a signal held whole; allocates the result.
vsthost::StereoAudio renderThrough(Lv2Instance& plugin, const vsthost::StereoAudio& input,
                                   int32_t blockSize, int32_t tailFrames,
                                   const vsthost::SteadyTimeline* timeline, bool inPlace = false);

} // namespace lv2host
