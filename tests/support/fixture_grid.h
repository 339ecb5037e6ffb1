// A small product on the effect grid for grid tests. Effect k blends its input towards
// 0.5 * x + offset(k) by the amount, so silence with amount 0 leaves the signal untouched and
// the order of a chain is visible in its output. Every hook call is logged into fixed storage,
// so the audio path of the fixture allocates nothing.
#pragma once

#include <cstdint>

#include "grid/fx_grid.h"

namespace grid_test {

enum class Hook : uint8_t { PrepareEffects, ResetEffect, ProcessEffect, BeginBlock, AfterReset };

struct HookCall {
    Hook hook;
    int32_t index;         // effect index, -1 for the hooks without one
    int32_t count;         // samples handed to processEffect
    float firstAmount;     // amounts[0] of processEffect
    float lastAmount;      // amounts[count - 1] of processEffect
    double chunkPosition;  // the grid's chunkPosition when the hook ran
    double beatsPerSample; // the grid's beatsPerSample when the hook ran
};

inline const char* const kFixtureEffectNames[FxGrid::kNumEffects] = {
    "Soft Clip", "Hard Clip",     "Tube",       "Tape",         "Fuzz",   "Fold",
    "Rectify",   "Bitcrush",      "Downsample", "808 Purr",     "Crunch", "Destroy",
    "Demon Vox", "Stutter Drive", "Radio Fry",  "Blown Speaker"};

class FixtureGrid final : public FxGrid {
public:
    static constexpr int32_t kLogCapacity = 16384;

    static plx::PluginInfo fixtureInfo() {
        return plx::PluginInfo{"Grid Fixture", "Grid Tests", 0x47726964, 1, false, 2, 2,
                               false,          false,        0,          0};
    }

    explicit FixtureGrid(float mixDefault = 50.0f)
        : FxGrid(fixtureInfo(), kFixtureEffectNames, mixDefault) {
        for (float& seconds : tailSeconds) {
            seconds = 0.05f;
        }
    }

    // The value effect k moves a sample towards at full amount.
    static float wetOffset(int32_t index) { return 0.01f * static_cast<float>(index + 1); }

    void prepareEffects() override { log(Hook::PrepareEffects, -1); }

    void resetEffect(int32_t index) override {
        log(Hook::ResetEffect, index);
        ++resets[index];
    }

    void processEffect(int32_t index, float* left, float* right, const float* amounts,
                       int32_t count) override {
        log(Hook::ProcessEffect, index, count, amounts[0], amounts[count - 1]);
        ++runs[index];
        for (int32_t j = 0; j < count; ++j) {
            left[j] += amounts[j] * (0.5f * left[j] + wetOffset(index) - left[j]);
            right[j] += amounts[j] * (0.5f * right[j] + wetOffset(index) - right[j]);
        }
    }

    float effectTailTime(int32_t index) const override { return tailSeconds[index]; }

    void beginBlock() override { log(Hook::BeginBlock, -1); }

    void afterReset() override { log(Hook::AfterReset, -1); }

    void clearLog() {
        logSize = 0;
        logOverflow = false;
        for (int32_t k = 0; k < kNumEffects; ++k) {
            runs[k] = 0;
            resets[k] = 0;
        }
    }

    // Sets a parameter from its plain value, as a host typing a value would.
    void setPlain(int32_t index, float plain) { setParameterPlain(index, plain); }

    float tailSeconds[kNumEffects];
    HookCall calls[kLogCapacity];
    int32_t logSize = 0;
    bool logOverflow = false;
    int32_t runs[kNumEffects] = {};
    int32_t resets[kNumEffects] = {};

private:
    void log(Hook hook, int32_t index, int32_t count = 0, float first = 0.0f, float last = 0.0f) {
        if (logSize >= kLogCapacity) {
            logOverflow = true;
            return;
        }
        calls[logSize++] = HookCall{hook,
                                    index,
                                    count,
                                    first,
                                    last,
                                    effectContext.chunkPosition,
                                    effectContext.beatsPerSample};
    }
};

} // namespace grid_test
