#include "host/core/render_stream.h"

#include <algorithm>
#include <vector>

#include "host/core/stop_signals.h"

namespace hostcore {

std::size_t readHeld(const StereoAudio& audio, std::size_t& position, float* left, float* right,
                     std::size_t frames) {
    const std::size_t count = std::min(frames, audio.frames() - std::min(position, audio.frames()));
    const auto from = static_cast<std::ptrdiff_t>(position);
    std::copy_n(audio.left.begin() + from, count, left);
    std::copy_n(audio.right.begin() + from, count, right);
    position += count;
    return count;
}

RenderEnd streamBlocks(const RenderStream& stream, std::size_t blockSize, std::size_t tailFrames,
                       const BlockProcessor& process,
                       const std::function<void(std::size_t done)>& progress) {
    const std::size_t block = std::max<std::size_t>(1, blockSize);
    std::vector<float> inLeft(block), inRight(block), outLeft(block), outRight(block);
    std::size_t tailLeft = tailFrames;
    bool inputEnded = false;
    for (std::size_t start = 0;;) {
        const std::size_t read =
            inputEnded ? 0 : std::min(block, stream.read(inLeft.data(), inRight.data(), block));
        inputEnded = inputEnded || read < block;
        const std::size_t silence = std::min(block - read, tailLeft);
        tailLeft -= silence;
        const std::size_t frames = read + silence;
        if (frames == 0) {
            return RenderEnd::Complete;
        }
        std::fill(inLeft.begin() + static_cast<std::ptrdiff_t>(read), inLeft.end(), 0.0f);
        std::fill(inRight.begin() + static_cast<std::ptrdiff_t>(read), inRight.end(), 0.0f);
        process(start, inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), frames);
        if (!stream.write(outLeft.data(), outRight.data(), inLeft.data(), inRight.data(), frames)) {
            return RenderEnd::WriteFailed;
        }
        start += frames;
        if (progress) {
            progress(start);
        }
        if (stopSignal() != 0) {
            return RenderEnd::Stopped;
        }
    }
}

} // namespace hostcore
