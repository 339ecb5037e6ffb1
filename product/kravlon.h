// Kravlon: the sixteen distortion effects on the effect grid, with their state, filter
// designs, processing frame and factory programs.
#pragma once

#include <cstdint>
#include <vector>

#include "grid/fx_grid.h"
#include "product/effect.h"
#include "product/effect_state.h"

class Kravlon final : public FxGrid {
public:
    // Builds the grid, the effect states and the factory programs. Throws on allocation
    // failure.
    Kravlon();
    ~Kravlon() override;

    // Grid hooks. prepareEffects may allocate (the pitch delay lines); the others run on the
    // audio thread and never allocate.
    void prepareEffects() override;
    void resetEffect(int32_t index) override;
    void processEffect(int32_t index, float* left, float* right, const float* amounts,
                       int32_t count) override;
    float effectTailTime(int32_t index) const override;

    void resetEffect(Effect effect) { resetEffect(slotOf(effect)); }

    // Fills the filter coefficients of `state` for `effect` at amount step q (k / 40).
    void updateCoefficients(Effect effect, EffectState& state, float q);
    // Runs `effect` on one stereo sample in place, outside the frame (for tests).
    void processSample(Effect effect, EffectState& state, float& left, float& right,
                       int32_t sampleIndex, float amount);
    // Writes one stereo sample into the pitch delay lines and reads the octave-down output.
    void pitchDown(float left, float right, float& pitchedLeft, float& pitchedRight);

    // Fields, in this order, after those of FxGrid.
    EffectState effectStates[kNumEffects];
    std::vector<float> pitchBufferLeft;
    std::vector<float> pitchBufferRight;
    int32_t pitchWriteIndex = 0;
    int32_t pitchBufferSize = 8192;
    float pitchPhase = 0.0f;
    float pitchWindow = 2205.0f;
    uint32_t noiseState = 0x9E3779B9u;
    float stutterGate = 1.0f;
};
