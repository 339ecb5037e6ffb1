// Rendering a signal through an instance, offline, the way a host plays a track: the instance
// is told the rate and block size and resumed, then gets consecutive blocks, streamed through
// host/render_stream.h. The host reports either a transport playing in 4/4 from beat 0 at a
// given tempo (host/transport_timeline.h), or a stopped one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/plugin_instance.h"
#include "host/render_stream.h"
#include "host/tool_host.h"

namespace vsthost {

struct RenderSettings {
    int32_t blockSize = 512;
    // Frames of silence processed after the input, for the effects' tails.
    int32_t tailFrames = 0;
    // Beats per minute of a playing transport; 0 leaves the transport stopped at the start,
    // with no tempo reported.
    double tempo = 0.0;
    // Called after every block with the frames rendered so far; may be empty.
    std::function<void(std::size_t done)> progress;
};

// Main thread; allocates a few blocks. Processes the input followed by the tail, in blocks of
// `blockSize` (the last one shorter). The host's time answer is set before each block. A stop
// asked for by a signal (host/stop_signals.h) ends the render after the current block.
RenderEnd renderThrough(PluginInstance& plugin, ToolHost& host, double sampleRate,
                        const RenderStream& stream, const RenderSettings& settings);

// The same render of a signal held whole, returned whole (tests and short signals).
StereoAudio renderThrough(PluginInstance& plugin, ToolHost& host, const StereoAudio& input,
                          const RenderSettings& settings);

} // namespace vsthost
