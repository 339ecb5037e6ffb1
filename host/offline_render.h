// Rendering a signal through an instance, offline, the way a host plays a track: the instance
// is told the rate and block size and resumed, then gets consecutive blocks. The input is
// pulled and the output pushed a block at a time, so a render of any length holds only a few
// blocks. The host reports either a transport playing in 4/4 from beat 0 at a given tempo
// (host/transport_timeline.h), or a stopped one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/plugin_instance.h"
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

// Where the input comes from and where the output goes.
struct RenderStream {
    // Fills up to `frames` frames of both channels; fewer only where the input ends.
    std::function<std::size_t(float* left, float* right, std::size_t frames)> read;
    // Takes one processed block with the dry input of the same frames (silence in the tail);
    // false stops the render.
    std::function<bool(const float* left, const float* right, const float* dryLeft,
                       const float* dryRight, std::size_t frames)>
        write;
};

enum class RenderEnd { Complete, WriteFailed, Stopped };

// Main thread; allocates a few blocks. Processes the input followed by the tail, in blocks of
// `blockSize` (the last one shorter). The host's time answer is set before each block. A stop
// asked for by a signal (host/stop_signals.h) ends the render after the current block.
RenderEnd renderThrough(PluginInstance& plugin, ToolHost& host, double sampleRate,
                        const RenderStream& stream, const RenderSettings& settings);

} // namespace vsthost
