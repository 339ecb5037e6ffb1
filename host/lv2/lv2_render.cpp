#include "host/lv2/lv2_render.h"

#include <algorithm>

namespace lv2host {

vsthost::RenderEnd renderThrough(Lv2Instance& plugin, const vsthost::RenderStream& stream,
                                 int32_t blockSize, int32_t tailFrames,
                                 const vsthost::SteadyTimeline* timeline, bool inPlace) {
    plugin.activate();
    const vsthost::RenderEnd end =
        vsthost::streamBlocks(stream, static_cast<std::size_t>(std::max<int32_t>(1, blockSize)),
                              static_cast<std::size_t>(std::max(0, tailFrames)),
                              [&](std::size_t start, float* inLeft, float* inRight, float* outLeft,
                                  float* outRight, std::size_t frames) {
                                  if (timeline != nullptr) {
                                      plugin.sendPosition(timeline->at(static_cast<double>(start)));
                                  }
                                  const auto count = static_cast<uint32_t>(frames);
                                  if (inPlace) {
                                      std::copy(inLeft, inLeft + frames, outLeft);
                                      std::copy(inRight, inRight + frames, outRight);
                                      plugin.run(outLeft, outRight, outLeft, outRight, count);
                                  } else {
                                      plugin.run(inLeft, inRight, outLeft, outRight, count);
                                  }
                              });
    plugin.deactivate();
    return end;
}

vsthost::StereoAudio renderThrough(Lv2Instance& plugin, const vsthost::StereoAudio& input,
                                   int32_t blockSize, int32_t tailFrames,
                                   const vsthost::SteadyTimeline* timeline, bool inPlace) {
    vsthost::StereoAudio output;
    output.sampleRate = input.sampleRate;
    std::size_t position = 0;
    vsthost::RenderStream stream;
    stream.read = [&](float* left, float* right, std::size_t frames) {
        return vsthost::readHeld(input, position, left, right, frames);
    };
    stream.write = [&](const float* left, const float* right, const float*, const float*,
                       std::size_t frames) {
        output.left.insert(output.left.end(), left, left + frames);
        output.right.insert(output.right.end(), right, right + frames);
        return true;
    };
    renderThrough(plugin, stream, blockSize, tailFrames, timeline, inPlace);
    return output;
}

} // namespace lv2host
