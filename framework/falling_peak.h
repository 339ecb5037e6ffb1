// The level a meter shows of a signal: the peak of each block's channels, held and falling back
// with a 300 ms time constant while the signal is quieter. The format shells publish it for the
// editor, each through its own channel. Audio thread; no allocation.
#pragma once

#include <cstdint>

namespace plx {

class FallingPeak {
public:
    // Takes a block of `frames` samples of each of `channelCount` channels (a null channel is
    // skipped) at `rate` and returns the new level, linear. Silence ends at exactly zero, not
    // among the denormals; anything not finite starts over from zero.
    float take(const float* const* channels, int32_t channelCount, uint32_t frames, double rate);
    float level() const { return held_; }

private:
    float held_ = 0.0f;
};

} // namespace plx
