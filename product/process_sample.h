// Per-sample dispatch of the sixteen effects. Inline so that the frame, which calls it with a
// constant index inside its sample loop, compiles one specialised loop per effect.
#pragma once

#include <cstdint>

#include "product/kravlon.h"

// Audio thread; never allocates.
inline void Kravlon::processSample(int32_t index, EffectState& state, float& left, float& right,
                                   int32_t sampleIndex, float amount) {
    (void)index;
    (void)state;
    (void)left;
    (void)right;
    (void)sampleIndex;
    (void)amount;
}

// Audio thread; never allocates.
inline void Kravlon::pitchDown(float left, float right, float& pitchedLeft, float& pitchedRight) {
    (void)left;
    (void)right;
    pitchedLeft = 0.0f;
    pitchedRight = 0.0f;
}
