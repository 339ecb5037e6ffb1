#include "host/vst3/vst3_render.h"

#include <algorithm>
#include <vector>

namespace vst3host {

vst3::ProcessContext contextAt(const vsthost::SteadyTimeline* timeline, double samplePosition,
                               double sampleRate) {
    vst3::ProcessContext context{};
    context.sampleRate = sampleRate;
    if (timeline == nullptr) {
        return context;
    }
    const vsthost::TimelinePosition p = timeline->at(samplePosition);
    using Flags = vst3::ProcessContext;
    context.state = Flags::kPlaying | Flags::kProjectTimeMusicValid | Flags::kTempoValid |
                    Flags::kBarPositionValid | Flags::kTimeSigValid;
    context.projectTimeSamples = static_cast<int64_t>(p.samplePosition);
    context.projectTimeMusic = p.quarterNotes;
    context.barPositionMusic = p.barStart;
    context.tempo = p.tempo;
    context.timeSigNumerator = p.beatsPerBar;
    context.timeSigDenominator = p.beatUnit;
    return context;
}

vsthost::StereoAudio renderThrough(Vst3Instance& plugin, const vsthost::StereoAudio& input,
                                   int32_t blockSize, int32_t tailFrames,
                                   const vsthost::SteadyTimeline* timeline) {
    vsthost::StereoAudio out;
    out.sampleRate = input.sampleRate;
    const int32_t block = std::max<int32_t>(1, blockSize);
    if (!plugin.start(input.sampleRate, block)) {
        return out;
    }
    const std::size_t total = input.frames() + static_cast<std::size_t>(std::max(0, tailFrames));
    out.left.resize(total);
    out.right.resize(total);
    std::vector<float> inL(block), inR(block), outL(block), outR(block);
    for (std::size_t start = 0; start < total; start += block) {
        const auto frames = static_cast<int32_t>(std::min<std::size_t>(block, total - start));
        for (int32_t i = 0; i < frames; ++i) {
            const std::size_t source = start + static_cast<std::size_t>(i);
            inL[i] = source < input.frames() ? input.left[source] : 0.0f;
            inR[i] = source < input.frames() ? input.right[source] : 0.0f;
        }
        const vst3::ProcessContext context =
            contextAt(timeline, static_cast<double>(start), input.sampleRate);
        plugin.process(inL.data(), inR.data(), outL.data(), outR.data(), frames, &context);
        std::copy(outL.begin(), outL.begin() + frames, out.left.begin() + start);
        std::copy(outR.begin(), outR.begin() + frames, out.right.begin() + start);
    }
    plugin.stop();
    return out;
}

} // namespace vst3host
