#include "host/offline_render.h"

#include <algorithm>

#include "host/transport_timeline.h"

namespace vsthost {

RenderEnd renderThrough(PluginInstance& plugin, ToolHost& host, double sampleRate,
                        const RenderStream& stream, const RenderSettings& settings) {
    const int32_t block = std::max<int32_t>(1, settings.blockSize);
    const SteadyTimeline timeline{sampleRate, settings.tempo, 0.0, 4};
    plugin.setSampleRate(static_cast<float>(sampleRate));
    plugin.setBlockSize(block);
    plugin.resume();
    const RenderEnd end = streamBlocks(
        stream, static_cast<std::size_t>(block),
        static_cast<std::size_t>(std::max(0, settings.tailFrames)),
        [&](std::size_t start, float* inLeft, float* inRight, float* outLeft, float* outRight,
            std::size_t frames) {
            host.answerTimeInfo(
                settings.tempo > 0.0
                    ? timeInfoAt(timeline.at(static_cast<double>(start)), sampleRate)
                    : stoppedTimeInfo(sampleRate));
            float* inputs[] = {inLeft, inRight};
            float* outputs[] = {outLeft, outRight};
            plugin.processReplacing(inputs, outputs, static_cast<int32_t>(frames));
        },
        settings.progress);
    plugin.suspend();
    return end;
}

} // namespace vsthost
