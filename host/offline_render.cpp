#include "host/offline_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vsthost {

namespace {

constexpr int32_t kBeatsPerBar = 4;

vst2::VstTimeInfo transportAt(double samplePosition, double sampleRate, double tempo) {
    vst2::VstTimeInfo info{};
    info.sampleRate = sampleRate;
    if (tempo <= 0.0) {
        return info;
    }
    info.samplePos = samplePosition;
    info.tempo = tempo;
    info.ppqPos = samplePosition / sampleRate * (tempo / 60.0);
    info.barStartPos = kBeatsPerBar * std::floor(info.ppqPos / kBeatsPerBar);
    info.timeSigNumerator = kBeatsPerBar;
    info.timeSigDenominator = 4;
    info.flags = vst2::kVstTransportPlaying | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
                 vst2::kVstBarsValid | vst2::kVstTimeSigValid;
    return info;
}

} // namespace

StereoAudio renderThrough(PluginInstance& plugin, TestHost& host, const StereoAudio& input,
                          const RenderSettings& settings) {
    const int32_t block = std::max<int32_t>(1, settings.blockSize);
    const std::size_t inputFrames = input.frames();
    const std::size_t totalFrames =
        inputFrames + static_cast<std::size_t>(std::max(0, settings.tailFrames));

    plugin.setSampleRate(static_cast<float>(input.sampleRate));
    plugin.setBlockSize(block);
    plugin.resume();

    StereoAudio output;
    output.sampleRate = input.sampleRate;
    output.left.resize(totalFrames);
    output.right.resize(totalFrames);

    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};

    for (std::size_t start = 0; start < totalFrames; start += block) {
        const int32_t frames =
            static_cast<int32_t>(std::min<std::size_t>(block, totalFrames - start));
        for (int32_t i = 0; i < frames; ++i) {
            const std::size_t source = start + i;
            inLeft[i] = source < inputFrames ? input.left[source] : 0.0f;
            inRight[i] = source < inputFrames ? input.right[source] : 0.0f;
        }
        host.answerTimeInfo(
            transportAt(static_cast<double>(start), input.sampleRate, settings.tempo));
        plugin.processReplacing(inputs, outputs, frames);
        std::copy(outLeft.begin(), outLeft.begin() + frames, output.left.begin() + start);
        std::copy(outRight.begin(), outRight.begin() + frames, output.right.begin() + start);
        if (settings.progress) {
            settings.progress(start + frames, totalFrames);
        }
    }
    plugin.suspend();
    return output;
}

} // namespace vsthost
