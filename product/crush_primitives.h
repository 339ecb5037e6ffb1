// Primitives of the folding and crushing effects: triangle wave folder, quantizer and a
// sample-and-hold with a fractional period. Inline, single precision, audio-thread safe.
#pragma once

#include <cmath>

#include "product/signal_primitives.h"
#include "product/state_parts.h"

// Triangle wave of g * x with period 4: equal to g * x while |g * x| <= 1, folding back at
// every odd multiple of +-1.
template <bool FmaCode = false>
inline float foldWave(float x, float g) {
    const float t = fusedMultiplyAdd<FmaCode>(g * x, 0.25f, 0.25f);
    const float f = (t - floorFloat(t)) + (-0.5f);
    return fusedMultiplyAdd<FmaCode>(std::fabs(f), -4.0f, 1.0f);
}

// The nearest multiple of 1 / levels, halves rounded upwards.
template <bool FmaCode = false>
inline float quantize(float x, float levels) {
    return floorFloat(fusedMultiplyAdd<FmaCode>(x, levels, 0.5f)) / levels;
}

// Holds a stereo pair for `hold` samples (at least 1). The counter keeps the remainder, so a
// fractional period alternates between its neighbouring whole numbers with the right mean.
inline void sampleHold(HeldPair& state, float& left, float& right, float hold) {
    state.holdCounter = state.holdCounter + 1.0f;
    if (state.holdCounter >= hold) {
        state.holdCounter = state.holdCounter - hold;
        state.heldLeft = left;
        state.heldRight = right;
    }
    left = state.heldLeft;
    right = state.heldRight;
}
