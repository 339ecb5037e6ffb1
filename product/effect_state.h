// Per-effect state: plain records, one contiguous EffectState per effect so that an effect
// touches only its own record per sample.
#pragma once

#include <cstdint>

// Second-order section in transposed direct form II; a0 is normalised to 1.
struct Biquad {
    float b0 = 1.0f;
    float b1 = 0.0f;
    float b2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    float z1 = 0.0f;
    float z2 = 0.0f;
};

// One trapezoidal state-variable stage of the crossover.
struct SvfStage {
    float ic1 = 0.0f;
    float ic2 = 0.0f;
    float a1 = 1.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float k = 1.414f;
    float low = 0.0f;
    float band = 0.0f;
    float high = 0.0f;
};

struct EffectState {
    Biquad preFilterLeft;
    Biquad preFilterRight;
    Biquad postFilterLeft;
    Biquad postFilterRight;
    Biquad inputFilterLeft;
    Biquad inputFilterRight;
    float dcCoeffLeft = 0.1f;
    float dcStateLeft = 0.0f;
    float dcCoeffRight = 0.1f;
    float dcStateRight = 0.0f;
    float inputAttack = 0.01f;
    float inputRelease = 0.001f;
    float inputEnvelope = 0.0f;
    float outputAttack = 0.01f;
    float outputRelease = 0.001f;
    float outputEnvelope = 0.0f;
    float holdCounter = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
    SvfStage lowStage1;
    SvfStage lowStage2;
    SvfStage highStage1;
    SvfStage highStage2;
    float autoGain = 1.0f;
    int32_t coeffStep = -1; // amount step (0..40) of the current coefficients; -1 = none
};
