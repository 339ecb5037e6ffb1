// The block loop every offline render shares, whatever the plug-in format: the input is
// pulled and the output pushed a block at a time, so a render of any length holds only a few
// blocks. The input is followed by a tail of silence; a block may hold the input's end and
// the tail's start, as a host playing on past the end of a region gives them.
#pragma once

#include <cstddef>
#include <functional>

#include "host/core/stereo_audio.h"

namespace hostcore {

// Where the input comes from and where the output goes.
struct RenderStream {
    // Fills up to `frames` frames of both channels; fewer only where the input ends.
    std::function<std::size_t(float* left, float* right, std::size_t frames)> read;
    // Takes one processed block with the dry input of the same frames (silence in the tail);
    // false stops the render.
    std::function<bool(const float* left, const float* right, const float* dryLeft,
                       const float* dryRight, std::size_t frames)>
        write;
};

// A RenderStream's read from a signal held whole: up to `frames` frames from `position` on,
// which it advances.
std::size_t readHeld(const StereoAudio& audio, std::size_t& position, float* left, float* right,
                     std::size_t frames);

// Refused: the plug-in would not start, and nothing was processed.
enum class RenderEnd { Complete, WriteFailed, Stopped, Refused };

// Processes one block of `frames` starting at frame `start` from the input buffers into the
// output buffers. The input buffers are the dry signal the output is compared with.
using BlockProcessor = std::function<void(std::size_t start, float* inLeft, float* inRight,
                                          float* outLeft, float* outRight, std::size_t frames)>;

// Main thread; allocates four blocks. Runs the input and then `tailFrames` of silence through
// `process` in blocks of `blockSize` (the last one shorter). `progress`, when given, hears the
// frames done after each block. A stop asked for by a signal (host/stop_signals.h) ends the
// loop after the current block.
RenderEnd streamBlocks(const RenderStream& stream, std::size_t blockSize, std::size_t tailFrames,
                       const BlockProcessor& process,
                       const std::function<void(std::size_t done)>& progress = {});

} // namespace hostcore
