// Kravlon: the sixteen distortion effects on the effect grid, with their states, filter
// designs, processing frame and factory programs.
#pragma once

#include <cstdint>

#include "grid/fx_grid.h"
#include "product/effect.h"
#include "product/effect_table.h"
#include "product/frame_state.h"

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

    // Fills the filter coefficients of `effect`'s own state at amount step q (k / 40).
    void updateCoefficients(Effect effect, float q);
    // Runs `effect` with its own state on one stereo sample in place, outside the frame (for
    // tests).
    void processSample(Effect effect, float& left, float& right, int32_t sampleIndex, float amount);

    // Fields, in this order, after those of FxGrid: what the frame keeps for each effect, and
    // each effect's own state (stateOf<Record>(effectStates)).
    FrameState frameStates[kNumEffects];
    KravlonStates effectStates;
};
