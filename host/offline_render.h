// Rendering a whole signal through an instance, offline, the way a host plays a track: the
// instance is told the rate and block size and resumed, then gets consecutive blocks. The host
// reports either a transport playing in 4/4 from beat 0 at a given tempo, or a stopped one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "host/plugin_instance.h"
#include "host/stereo_audio.h"
#include "host/test_host.h"

namespace vsthost {

struct RenderSettings {
    int32_t blockSize = 512;
    // Frames of silence processed after the input, for the effects' tails.
    int32_t tailFrames = 0;
    // Beats per minute of a playing transport; 0 leaves the transport stopped at the start,
    // with no tempo reported.
    double tempo = 0.0;
    // Called after every block with the frames rendered so far and the total; may be empty.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// Main thread; allocates the result. Processes `input` followed by the tail, in blocks of
// `blockSize` (the last one shorter). The host's time answer is set before each block.
StereoAudio renderThrough(PluginInstance& plugin, TestHost& host, const StereoAudio& input,
                          const RenderSettings& settings);

} // namespace vsthost
