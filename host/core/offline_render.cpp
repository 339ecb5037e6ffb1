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

StereoAudio renderThrough(PluginInstance& plugin, ToolHost& host, const StereoAudio& input,
                          const RenderSettings& settings) {
    StereoAudio output;
    output.sampleRate = input.sampleRate;
    std::size_t position = 0;
    RenderStream stream;
    stream.read = [&](float* left, float* right, std::size_t frames) {
        return readHeld(input, position, left, right, frames);
    };
    stream.write = [&](const float* left, const float* right, const float*, const float*,
                       std::size_t frames) {
        output.left.insert(output.left.end(), left, left + frames);
        output.right.insert(output.right.end(), right, right + frames);
        return true;
    };
    renderThrough(plugin, host, input.sampleRate, stream, settings);
    return output;
}

} // namespace vsthost
