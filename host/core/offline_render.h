// Rendering a signal through an instance of any format, offline, the way a host plays a
// track: the instance is told the rate and block size and switched on, then gets consecutive
// blocks, streamed through host/core/render_stream.h, each with where the transport stands.
// The transport either plays in a steady metre from a start position at a given tempo
// (host/core/transport_timeline.h) or is stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/core/hosted_plugin.h"
#include "host/core/render_stream.h"
#include "host/core/stereo_audio.h"
#include "host/core/transport_timeline.h"

namespace hostcore {

struct RenderSettings {
    int32_t blockSize = 512;
    // Frames of silence processed after the input, for the effects' tails.
    int32_t tailFrames = 0;
    // Beats per minute of a playing transport; 0 leaves the transport stopped, with no tempo
    // reported.
    double tempo = 0.0;
    // Where a playing transport starts, in quarter notes, and its bar.
    double startQuarterNotes = 0.0;
    int32_t beatsPerBar = 4;
    // The plug-in gets one buffer per channel for its input and its output, as hosts that
    // process in place hand it.
    bool inPlace = false;
    // Called after every block with the frames rendered so far; may be empty.
    std::function<void(std::size_t done)> progress;
};

// Sets the transport of `settings` to `timeline`'s tempo, start and metre, or to a stopped one
// when `timeline` is null.
void followTimeline(RenderSettings& settings, const SteadyTimeline* timeline);

// Main thread; allocates a few blocks. Processes the input followed by the tail, in blocks of
// `blockSize` (the last one shorter). A stop asked for by a signal (host/core/stop_signals.h)
// ends the render after the current block. Failed, with nothing processed, when the plug-in
// refuses to start.
RenderEnd renderThrough(HostedPlugin& plugin, double sampleRate, const RenderStream& stream,
                        const RenderSettings& settings);

// The same render of a signal held whole, returned whole (tests and short signals); empty
// channels when the plug-in refuses to start.
StereoAudio renderThrough(HostedPlugin& plugin, const StereoAudio& input,
                          const RenderSettings& settings);

} // namespace hostcore
