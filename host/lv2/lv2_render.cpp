#include "host/lv2/lv2_render.h"

#include <algorithm>
#include <vector>

namespace lv2host {

vsthost::StereoAudio renderThrough(Lv2Instance& plugin, const vsthost::StereoAudio& input,
                                   int32_t blockSize, int32_t tailFrames,
                                   const vsthost::SteadyTimeline* timeline, bool inPlace) {
    const int32_t block = std::max<int32_t>(1, blockSize);
    const std::size_t inputFrames = input.frames();
    const std::size_t totalFrames = inputFrames + static_cast<std::size_t>(std::max(0, tailFrames));

    vsthost::StereoAudio output;
    output.sampleRate = input.sampleRate;
    output.left.resize(totalFrames);
    output.right.resize(totalFrames);

    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    float* writeLeft = inPlace ? inLeft.data() : outLeft.data();
    float* writeRight = inPlace ? inRight.data() : outRight.data();

    plugin.activate();
    for (std::size_t start = 0; start < totalFrames; start += block) {
        const auto frames = static_cast<int32_t>(std::min<std::size_t>(block, totalFrames - start));
        for (int32_t i = 0; i < frames; ++i) {
            const std::size_t source = start + i;
            inLeft[i] = source < inputFrames ? input.left[source] : 0.0f;
            inRight[i] = source < inputFrames ? input.right[source] : 0.0f;
        }
        if (timeline != nullptr) {
            plugin.sendPosition(timeline->at(static_cast<double>(start)));
        }
        plugin.run(inLeft.data(), inRight.data(), writeLeft, writeRight,
                   static_cast<uint32_t>(frames));
        std::copy(writeLeft, writeLeft + frames, output.left.begin() + start);
        std::copy(writeRight, writeRight + frames, output.right.begin() + start);
    }
    plugin.deactivate();
    return output;
}

} // namespace lv2host
