// Helpers shared by the grid tests: a fixture grid on the heap at a chosen rate and a stereo
// buffer pair for blocks.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "grid/fx_grid.h"
#include "tests/support/fixture_grid.h"

namespace grid_test {

// A fixture grid whose first block will prepare it at `rate`; the log starts empty.
inline std::unique_ptr<FixtureGrid> makeGrid(double rate = 44100.0) {
    auto grid = std::make_unique<FixtureGrid>();
    grid->setSampleRate(rate);
    return grid;
}

// "Single" mode with the selected effect at `mix` percent.
inline void selectSingle(FixtureGrid& grid, int32_t effect, float mix) {
    grid.setPlain(FxGrid::kModeParam, 0.0f);
    grid.setPlain(FxGrid::kEffectParam, static_cast<float>(effect));
    grid.setPlain(FxGrid::kMixParam, mix);
}

// Every effect idle: "Single" with "mix" 0.
inline void makeIdle(FixtureGrid& grid) { selectSingle(grid, 0, 0.0f); }

struct StereoBlock {
    explicit StereoBlock(int32_t frames, float left = 0.0f, float right = 0.0f)
        : inLeft(frames, left), inRight(frames, right), outLeft(frames, -7.0f),
          outRight(frames, -7.0f) {}

    float* inputs[2] = {};
    float* outputs[2] = {};
    std::vector<float> inLeft, inRight, outLeft, outRight;

    float* const* in() {
        inputs[0] = inLeft.data();
        inputs[1] = inRight.data();
        return inputs;
    }
    float* const* out() {
        outputs[0] = outLeft.data();
        outputs[1] = outRight.data();
        return outputs;
    }
    void run(FixtureGrid& grid) {
        grid.processBlock(in(), out(), static_cast<int32_t>(inLeft.size()), nullptr);
    }
};

// A process context as the block driver builds it, for tests that set the transport or the
// buffers themselves.
inline plx::ProcessContext contextFor(float* const* inputs, float* const* outputs, int32_t frames,
                                      int32_t numInputs = 2, int32_t numOutputs = 2) {
    return plx::ProcessContext{inputs,  outputs, numInputs, numOutputs,          frames,
                               nullptr, 0,       44100.0,   plx::TransportInfo{}};
}

// The gain the grid aims for at the current "output" value; 0 dB is stored as 0.6666667,
// which is a hair above 0 dB.
inline float gainTarget(const FixtureGrid& grid) {
    return std::pow(10.0f, 0.05f * grid.plainValue(FxGrid::kOutputParam));
}

// The processEffect calls of effect `index` in the log, in order.
inline std::vector<HookCall> runsOf(const FixtureGrid& grid, int32_t index) {
    std::vector<HookCall> found;
    for (int32_t i = 0; i < grid.logSize; ++i) {
        if (grid.calls[i].hook == Hook::ProcessEffect && grid.calls[i].index == index) {
            found.push_back(grid.calls[i]);
        }
    }
    return found;
}

} // namespace grid_test
