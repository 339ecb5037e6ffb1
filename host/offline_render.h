// Rendering a whole signal through an instance, offline, the way a host plays a track: the
// instance is told the rate and block size and resumed, then gets consecutive blocks while the
// host reports a steady 120 BPM transport that is playing in 4/4.
#pragma once

#include <cstdint>

#include "host/plugin_instance.h"
#include "host/test_host.h"
#include "host/wav_file.h"

namespace vsthost {

constexpr double kRenderTempo = 120.0;

// Main thread; allocates the result. Processes `input` followed by `tailFrames` of silence, in
// blocks of `blockSize` (the last one shorter). The host's time answer is set for each block.
StereoAudio renderThrough(PluginInstance& plugin, TestHost& host, const StereoAudio& input,
                          int32_t blockSize, int32_t tailFrames);

} // namespace vsthost
