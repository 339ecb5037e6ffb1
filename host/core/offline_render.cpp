#include "host/core/offline_render.h"

#include <algorithm>

#include "host/core/transport_timeline.h"

namespace hostcore {

void followTimeline(RenderSettings& settings, const SteadyTimeline* timeline) {
    settings.tempo = timeline != nullptr ? timeline->tempo : 0.0;
    settings.startQuarterNotes = timeline != nullptr ? timeline->startQuarterNotes : 0.0;
    settings.beatsPerBar = timeline != nullptr ? timeline->beatsPerBar : 4;
}

RenderEnd renderThrough(HostedPlugin& plugin, double sampleRate, const RenderStream& stream,
                        const RenderSettings& settings) {
    const int32_t block = std::max<int32_t>(1, settings.blockSize);
    const SteadyTimeline timeline{sampleRate, settings.tempo, settings.startQuarterNotes,
                                  settings.beatsPerBar};
    const bool playing = settings.tempo > 0.0;
    if (!plugin.startProcessing(sampleRate, block)) {
        return RenderEnd::Refused;
    }
    const RenderEnd end = streamBlocks(
        stream, static_cast<std::size_t>(block),
        static_cast<std::size_t>(std::max(0, settings.tailFrames)),
        [&](std::size_t start, float* inLeft, float* inRight, float* outLeft, float* outRight,
            std::size_t frames) {
            const TimelinePosition position = timeline.at(static_cast<double>(start));
            const auto count = static_cast<int32_t>(frames);
            if (settings.inPlace) {
                std::copy(inLeft, inLeft + frames, outLeft);
                std::copy(inRight, inRight + frames, outRight);
                inLeft = outLeft;
                inRight = outRight;
            }
            plugin.process(inLeft, inRight, outLeft, outRight, count,
                           playing ? &position : nullptr);
        },
        settings.progress);
    plugin.stopProcessing();
    return end;
}

StereoAudio renderThrough(HostedPlugin& plugin, const StereoAudio& input,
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
    renderThrough(plugin, input.sampleRate, stream, settings);
    return output;
}

} // namespace hostcore
