#include "host/offline_render.h"

#include <algorithm>
#include <vector>

#include "host/stop_signals.h"
#include "host/transport_timeline.h"

namespace vsthost {

RenderEnd renderThrough(PluginInstance& plugin, ToolHost& host, double sampleRate,
                        const RenderStream& stream, const RenderSettings& settings) {
    const auto block = static_cast<std::size_t>(std::max<int32_t>(1, settings.blockSize));
    std::size_t tailLeft = static_cast<std::size_t>(std::max(0, settings.tailFrames));
    const SteadyTimeline timeline{sampleRate, settings.tempo, 0.0, 4};

    plugin.setSampleRate(static_cast<float>(sampleRate));
    plugin.setBlockSize(static_cast<int32_t>(block));
    plugin.resume();

    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    float* inputs[] = {inLeft.data(), inRight.data()};
    float* outputs[] = {outLeft.data(), outRight.data()};

    RenderEnd end = RenderEnd::Complete;
    bool inputEnded = false;
    for (std::size_t start = 0;;) {
        const std::size_t read =
            inputEnded ? 0 : std::min(block, stream.read(inLeft.data(), inRight.data(), block));
        inputEnded = inputEnded || read < block;
        const std::size_t silence = std::min(block - read, tailLeft);
        tailLeft -= silence;
        const std::size_t frames = read + silence;
        if (frames == 0) {
            break;
        }
        std::fill(inLeft.begin() + static_cast<std::ptrdiff_t>(read), inLeft.end(), 0.0f);
        std::fill(inRight.begin() + static_cast<std::ptrdiff_t>(read), inRight.end(), 0.0f);
        if (settings.tempo > 0.0) {
            host.answerTimeInfo(timeInfoAt(timeline.at(static_cast<double>(start)), sampleRate));
        } else {
            host.answerTimeInfo(stoppedTimeInfo(sampleRate));
        }
        plugin.processReplacing(inputs, outputs, static_cast<int32_t>(frames));
        if (!stream.write(outLeft.data(), outRight.data(), inLeft.data(), inRight.data(), frames)) {
            end = RenderEnd::WriteFailed;
            break;
        }
        start += frames;
        if (settings.progress) {
            settings.progress(start);
        }
        if (stopSignal() != 0) {
            end = RenderEnd::Stopped;
            break;
        }
    }
    plugin.suspend();
    return end;
}

} // namespace vsthost
