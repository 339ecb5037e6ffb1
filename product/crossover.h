// The bass crossover: trapezoidal state-variable stages cascaded in pairs into a
// fourth-order low/high split. Inline, single precision, audio-thread safe.
#pragma once

#include <cmath>

#include "product/effect_state.h"
#include "product/signal_primitives.h"

// Sets a stage's coefficients and clears its integrators.
inline void setCrossover(SvfStage& stage, float a1, float a2, float a3, float k) {
    stage.ic1 = 0.0f;
    stage.ic2 = 0.0f;
    stage.a1 = a1;
    stage.a2 = a2;
    stage.a3 = a3;
    stage.k = k;
}

// One sample through a state-variable stage (a1 = 1 / (1 + g (g + k)), a2 = g a1,
// a3 = g a2 with g = tan(pi corner / sr)); writes the stage's low, band and high outputs.
inline void svfStep(SvfStage& stage, float x) {
    const float v = x - stage.ic2;
    const float low = std::fma(stage.a3, v, std::fma(stage.a2, stage.ic1, stage.ic2));
    const float band = std::fma(stage.a1, stage.ic1, v * stage.a2);
    const float high = std::fma(-stage.k, band, x) - low;
    stage.ic1 = flushTiny(std::fma(2.0f, band, -stage.ic1));
    stage.ic2 = flushTiny(std::fma(2.0f, low, -stage.ic2));
    stage.low = low;
    stage.band = band;
    stage.high = high;
}

// Splits x into a low and a high band, each through two cascaded stages.
inline void crossoverSplit(EffectState& state, float x, float& low, float& high) {
    svfStep(state.lowStage1, x);
    svfStep(state.lowStage2, state.lowStage1.low);
    low = state.lowStage2.low;
    svfStep(state.highStage1, x);
    svfStep(state.highStage2, state.highStage1.high);
    high = state.highStage2.high;
}
