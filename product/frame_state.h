// What the effect frame keeps for each effect around the effect's own state: the level
// followers of the dry and of the processed pair, the make-up gain, and the amount step of
// the current filter coefficients. Plain data; audio thread.
#pragma once

#include <cmath>
#include <cstdint>

struct FrameState {
    float inputAttack = 0.01f;
    float inputRelease = 0.001f;
    float inputEnvelope = 0.0f;
    float outputAttack = 0.01f;
    float outputRelease = 0.001f;
    float outputEnvelope = 0.0f;
    float autoGain = 1.0f;
    int32_t coeffStep = -1; // amount step (0..40) of the current coefficients; -1 = none

    // Audio thread or that of prepare; no allocation. Clears the followers and the gain, and
    // coeffStep -1 makes the next chunk design the effect's filters.
    void reset(float rate) {
        inputEnvelope = 0.0f;
        outputEnvelope = 0.0f;
        autoGain = 1.0f;
        coeffStep = -1;
        const float attackPole = std::exp(-1.0f / (rate * 0.03f));
        inputAttack = 1.0f - attackPole;
        outputAttack = 1.0f - attackPole;
        const float releasePole = std::exp(-1.0f / (rate * 0.4f));
        inputRelease = 1.0f - releasePole;
        outputRelease = 1.0f - releasePole;
    }
};
