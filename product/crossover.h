// The bass crossover: trapezoidal state-variable stages cascaded in pairs into a
// fourth-order low/high split. Inline, single precision, audio-thread safe.
#pragma once

#include <cmath>

#include "product/frame_lanes.h"
#include "product/fused_multiply_add.h"
#include "product/overlapped_pairs.h"
#include "product/signal_primitives.h"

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

// Sets a stage's coefficients and clears its integrators.
inline void setCrossover(SvfStage& stage, float a1, float a2, float a3, float k) {
    stage.ic1 = 0.0f;
    stage.ic2 = 0.0f;
    stage.a1 = a1;
    stage.a2 = a2;
    stage.a3 = a3;
    stage.k = k;
}

// The four stages of the bass crossover, a part of an effect's state (state_parts.h).
struct Crossover {
    SvfStage lowStage1;
    SvfStage lowStage2;
    SvfStage highStage1;
    SvfStage highStage2;
    // Every stage is a Butterworth section at 180 Hz, its integrators cleared: 565.4867 = pi
    // 180.
    void reset(float rate) {
        const float g = std::tan(565.4867f / rate);
        const float k = 1.4142271f;
        const float a1 = 1.0f / (1.0f + g * (g + k));
        const float a2 = g * a1;
        const float a3 = g * a2;
        setCrossover(lowStage1, a1, a2, a3, k);
        setCrossover(lowStage2, a1, a2, a3, k);
        setCrossover(highStage1, a1, a2, a3, k);
        setCrossover(highStage2, a1, a2, a3, k);
    }
};

// One sample through a state-variable stage (a1 = 1 / (1 + g (g + k)), a2 = g a1,
// a3 = g a2 with g = tan(pi corner / sr)); writes the stage's low, band and high outputs.
template <bool FmaCode = false>
inline void svfStep(SvfStage& stage, float x) {
    const float v = x - stage.ic2;
    const float low = fusedMultiplyAdd<FmaCode>(
        stage.a3, v, fusedMultiplyAdd<FmaCode>(stage.a2, stage.ic1, stage.ic2));
    const float band = fusedMultiplyAdd<FmaCode>(stage.a1, stage.ic1, v * stage.a2);
    const float high = fusedMultiplyAdd<FmaCode>(-stage.k, band, x) - low;
    stage.ic1 = flushTiny(fusedMultiplyAdd<FmaCode>(2.0f, band, -stage.ic1));
    stage.ic2 = flushTiny(fusedMultiplyAdd<FmaCode>(2.0f, low, -stage.ic2));
    stage.low = low;
    stage.band = band;
    stage.high = high;
}

// Splits x into a low and a high band, each through two cascaded stages.
template <bool FmaCode = false>
inline void crossoverSplit(Crossover& state, float x, float& low, float& high) {
    svfStep<FmaCode>(state.lowStage1, x);
    svfStep<FmaCode>(state.lowStage2, state.lowStage1.low);
    low = state.lowStage2.low;
    svfStep<FmaCode>(state.highStage1, x);
    svfStep<FmaCode>(state.highStage2, state.highStage1.high);
    high = state.highStage2.high;
}

#if defined(__ARM_NEON)
// Two state-variable stages as the lanes of one vector: svfStep on each lane.
struct SvfPair {
    float32x2_t ic1, ic2, a1, a2, a3, negatedK, low, band, high;
};

inline SvfPair loadSvfPair(const SvfStage& first, const SvfStage& second) {
    return SvfPair{{first.ic1, second.ic1}, {first.ic2, second.ic2},   {first.a1, second.a1},
                   {first.a2, second.a2},   {first.a3, second.a3},     {-first.k, -second.k},
                   {first.low, second.low}, {first.band, second.band}, {first.high, second.high}};
}

inline void storeSvfPair(const SvfPair& pair, SvfStage& first, SvfStage& second) {
    first.ic1 = vget_lane_f32(pair.ic1, 0);
    second.ic1 = vget_lane_f32(pair.ic1, 1);
    first.ic2 = vget_lane_f32(pair.ic2, 0);
    second.ic2 = vget_lane_f32(pair.ic2, 1);
    first.low = vget_lane_f32(pair.low, 0);
    second.low = vget_lane_f32(pair.low, 1);
    first.band = vget_lane_f32(pair.band, 0);
    second.band = vget_lane_f32(pair.band, 1);
    first.high = vget_lane_f32(pair.high, 0);
    second.high = vget_lane_f32(pair.high, 1);
}

// -k band is (-k) band exactly, and -ic is the negation svfStep takes.
[[gnu::always_inline]] inline void svfPairStep(SvfPair& pair, float32x2_t x) {
    const float32x2_t tiny = vdup_n_f32(1e-15f);
    const float32x2_t two = vdup_n_f32(2.0f);
    const float32x2_t v = vsub_f32(x, pair.ic2);
    const float32x2_t low = vfma_f32(vfma_f32(pair.ic2, pair.a2, pair.ic1), pair.a3, v);
    const float32x2_t band = vfma_f32(vmul_f32(v, pair.a2), pair.a1, pair.ic1);
    pair.high = vsub_f32(vfma_f32(x, pair.negatedK, band), low);
    pair.ic1 = lanes::flushBelow(vfma_f32(vneg_f32(pair.ic1), two, band), tiny);
    pair.ic2 = lanes::flushBelow(vfma_f32(vneg_f32(pair.ic2), two, low), tiny);
    pair.low = low;
    pair.band = band;
}
#endif

#if KRAVLON_OVERLAPPED_PAIRS
// A low and a high state-variable stage as lanes {low, high, low, high}, for the stages run
// sample by sample on x86_64 (overlapped_pairs.h): svfStep on each lane.
struct SvfLanes {
    lanes::Four ic1, ic2, a1, a2, a3, negatedK, low, band, high;

    [[gnu::always_inline]] SvfLanes(const SvfStage& lowStage, const SvfStage& highStage)
        : ic1{lowStage.ic1, highStage.ic1, lowStage.ic1, highStage.ic1}, ic2{lowStage.ic2,
                                                                             highStage.ic2,
                                                                             lowStage.ic2,
                                                                             highStage.ic2},
          a1{lowStage.a1, highStage.a1, lowStage.a1, highStage.a1}, a2{lowStage.a2, highStage.a2,
                                                                       lowStage.a2, highStage.a2},
          a3{lowStage.a3, highStage.a3, lowStage.a3, highStage.a3}, negatedK{-lowStage.k,
                                                                             -highStage.k,
                                                                             -lowStage.k,
                                                                             -highStage.k},
          low{lowStage.low, highStage.low, lowStage.low, highStage.low}, band{lowStage.band,
                                                                              highStage.band,
                                                                              lowStage.band,
                                                                              highStage.band},
          high{lowStage.high, highStage.high, lowStage.high, highStage.high} {}

    // -k band is (-k) band exactly, and -ic is the negation svfStep takes.
    template <bool FmaCode>
    [[gnu::always_inline]] void step(lanes::Four x) {
        using namespace lanes;
        const Four two = splat<Four>(2.0f);
        const Four v = sub(x, ic2);
        low = fusedMulAdd<FmaCode>(a3, v, fusedMulAdd<FmaCode>(a2, ic1, ic2));
        band = fusedMulAdd<FmaCode>(a1, ic1, mul(v, a2));
        high = sub(fusedMulAdd<FmaCode>(negatedK, band, x), low);
        ic1 = flushTinyLanes(fusedMulAdd<FmaCode>(two, band, -ic1));
        ic2 = flushTinyLanes(fusedMulAdd<FmaCode>(two, low, -ic2));
    }

    [[gnu::always_inline]] void store(SvfStage& lowStage, SvfStage& highStage) const {
        lowStage.ic1 = ic1[0];
        highStage.ic1 = ic1[1];
        lowStage.ic2 = ic2[0];
        highStage.ic2 = ic2[1];
        lowStage.low = low[0];
        highStage.low = low[1];
        lowStage.band = band[0];
        highStage.band = band[1];
        lowStage.high = high[0];
        highStage.high = high[1];
    }
};

// The crossover's two cascades as lanes: the first stages take x, the second ones the first
// low and the first high.
struct CrossoverLanes {
    SvfLanes first;
    SvfLanes second;

    [[gnu::always_inline]] explicit CrossoverLanes(const Crossover& state)
        : first(state.lowStage1, state.highStage1), second(state.lowStage2, state.highStage2) {}

    // crossoverSplit's low band of x.
    template <bool FmaCode>
    [[gnu::always_inline]] float low(float x) {
        const lanes::FourBits lowLanes = {-1, 0, -1, 0};
        first.step<FmaCode>(lanes::splat<lanes::Four>(x));
        second.step<FmaCode>(lowLanes ? first.low : first.high);
        return second.low[0];
    }

    [[gnu::always_inline]] void store(Crossover& state) const {
        first.store(state.lowStage1, state.highStage1);
        second.store(state.lowStage2, state.highStage2);
    }
};
#endif

// crossoverSplit of every x[i] into low[i] (the high band only kept in the stages' state). On
// the ARM targets the low and the high cascade run as the two lanes of one vector: the first
// stages of both take x, the second ones the first low and the first high.
template <bool FmaCode>
inline void crossoverLowOver(Crossover& state, const float* x, float* low, int32_t count) {
#if defined(__ARM_NEON)
    SvfPair first = loadSvfPair(state.lowStage1, state.highStage1);
    SvfPair second = loadSvfPair(state.lowStage2, state.highStage2);
    const uint32x2_t lowLane = {0xFFFFFFFFu, 0u};
    // Two samples an iteration: the states then alternate between registers without copies.
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        svfPairStep(first, vdup_n_f32(x[i]));
        svfPairStep(second, vbsl_f32(lowLane, first.low, first.high));
        low[i] = vget_lane_f32(second.low, 0);
    }
    storeSvfPair(first, state.lowStage1, state.highStage1);
    storeSvfPair(second, state.lowStage2, state.highStage2);
#else
    for (int32_t i = 0; i < count; ++i) {
        float high;
        crossoverSplit<FmaCode>(state, x[i], low[i], high);
    }
#endif
}
