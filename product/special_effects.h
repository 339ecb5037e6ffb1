// The effects with stages of their own: "808 Purr" (bass crossover), "Demon Vox" (pitch
// shifter), "Stutter Drive" (tempo gate) and "Radio Fry" (noise), each followed by its record.
// Each runs one stereo sample in place with amount a (0..1), the left channel through every
// stage before the right; a drive g comes from the amount alone, by its own function, so that
// a constant amount needs it once per chunk. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>
#include <cstdint>

#include "grid/effect_context.h"
#include "product/chunk_stages.h"
#include "product/crossover.h"
#include "product/effect_record.h"
#include "product/filter_design.h"
#include "product/pitch_shifter.h"
#include "product/saturation_effects.h"
#include "product/signal_primitives.h"
#include "product/state_parts.h"

// Drives the mono bass below 180 Hz into an asymmetric curve (0.95 for large positive,
// -0.65 for large negative input) and puts it back in place of the dry bass.
template <bool FmaCode = false, class V>
inline V purr808Drive(V a) {
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(24.0f)));
}

// What "808 Purr" keeps from sample to sample.
using Purr808State = StateOf<Crossover, PostFilters, DcBlockers>;

template <bool FmaCode = false>
inline void purr808(Purr808State& state, float& left, float& right, float g) {
    const float mono = (left + right) * 0.5f;
    float low;
    float high;
    crossoverSplit<FmaCode>(state, mono, low, high);
    const float t = tanhApprox<FmaCode>(low * g);
    const float y = fusedMultiplyAdd<FmaCode>(t, 0.8f, std::fabs(t) * 0.15f);
    const float yLeft = biquadStep<FmaCode>(state.postFilterLeft, y);
    const float yRight = biquadStep<FmaCode>(state.postFilterRight, y);
    left = yLeft + (left - low);
    right = yRight + (right - low);
    left = dcBlock<FmaCode>(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock<FmaCode>(right, state.dcCoeffRight, state.dcStateRight);
}

struct Purr808Effect : EffectDefaults {
    using State = Purr808State;
    static constexpr Effect kEffect = Effect::Purr808;
    static constexpr const char* kName = "808 Purr";
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(1500.0f, q, 900.0f)), widened(1.6f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = purr808Drive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        purr808<FmaCode>(state, left, right, terms.drive);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        // The crossover sample by sample, then the low band's curve four at a time; the shaped
        // low band goes through both post filters and replaces the dry one in each channel.
        const SampleTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return purr808Drive<FmaCode>(a); });
#if KRAVLON_OVERLAPPED_PAIRS
        if constexpr (kStepsOverlap && FmaCode) {
            // On x86_64 the crossover's cascades as lanes, then the curve four at a time, then
            // the post filters and DC blockers of both channels as lanes in one loop
            // (overlapped_pairs.h). The curve's division stays out of the loops: in them it
            // would hold back the processor's overlap of their iterations.
            alignas(16) float lows[kStagedPart];
            alignas(16) float shaped[kStagedPart];
            CrossoverLanes crossover(state);
            for (int32_t i = 0; i < part.count; ++i) {
                lows[i] = crossover.low<FmaCode>((part.left[i] + part.right[i]) * 0.5f);
                shaped[i] = lows[i];
            }
            crossover.store(state);
            shapeOver(
                shaped, part.count, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                    using V = decltype(x);
                    const V t = lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i)));
                    return lanes::fusedMulAdd<FmaCode>(
                        t, lanes::splat<V>(0.8f),
                        lanes::mul(lanes::absolute(t), lanes::splat<V>(0.15f)));
                });
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            DcBlockLanes dc(state);
            overlappedPairs(
                part, [&](lanes::Four x, int32_t i) __attribute__((always_inline)) {
                    using lanes::Four;
                    const Four y = post.step<FmaCode>(lanes::splat<Four>(shaped[i]));
                    return dc.step<FmaCode>(
                        lanes::add(y, lanes::sub(x, lanes::splat<Four>(lows[i]))));
                });
            post.store(state.postFilterLeft, state.postFilterRight);
            dc.store(state);
            return;
        }
#endif
        alignas(16) float lows[kStagedPart];
        alignas(16) float shaped[kStagedPart];
        midOfPair(part.left, part.right, shaped, part.count);
        crossoverLowOver<FmaCode>(state, shaped, lows, part.count);
        shapeInto(
            lows, shaped, part.count, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                const V t = lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i)));
                return lanes::fusedMulAdd<FmaCode>(
                    t, lanes::splat<V>(0.8f),
                    lanes::mul(lanes::absolute(t), lanes::splat<V>(0.15f)));
            });
        biquadPairOver<FmaCode, true>(state.postFilterLeft, state.postFilterRight, part.frame,
                                      part.count, shaped);
        addDryLessBand(part.frame, part.left, part.right, lows, part.count);
        dcBlockPairOver<FmaCode>(state, part.frame, part.count);
    }
};

// An octave-down copy, high-passed, driven and low-passed, mixed under the dry signal.
// What "Demon Vox" keeps from sample to sample.
using DemonVoxState = StateOf<PitchLines, PreFilters, PostFilters>;

template <bool FmaCode>
inline void demonVox(DemonVoxState& state, float& left, float& right, float a) {
    float pitchedLeft;
    float pitchedRight;
    pitchDownAt<FmaCode>(state, left, right, pitchedLeft, pitchedRight);
    const float highLeft = biquadStep<FmaCode>(state.preFilterLeft, pitchedLeft);
    const float highRight = biquadStep<FmaCode>(state.preFilterRight, pitchedRight);
    const float drive = fusedMultiplyAdd<FmaCode>(a, 8.0f, 2.0f);
    const float shapedLeft = tanhApprox<FmaCode>(drive * highLeft);
    const float shapedRight = tanhApprox<FmaCode>(drive * highRight);
    const float lowLeft = biquadStep<FmaCode>(state.postFilterLeft, shapedLeft);
    const float lowRight = biquadStep<FmaCode>(state.postFilterRight, shapedRight);
    const float dry = fusedMultiplyAdd<FmaCode>(a, -0.5f, 1.0f);
    left = fusedMultiplyAdd<FmaCode>(left, dry, lowLeft * 0.9f);
    right = fusedMultiplyAdd<FmaCode>(right, dry, lowRight * 0.9f);
}

struct DemonVoxEffect : EffectDefaults {
    using State = DemonVoxState;
    static constexpr Effect kEffect = Effect::DemonVox;
    static constexpr const char* kName = "Demon Vox";
    static constexpr float kTailSeconds = 0.12f;
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.highPass(state.preFilterLeft, state.preFilterRight, 60.0, kButterworthDivisor);
        design.lowPass(state.postFilterLeft, state.postFilterRight, 3500.0, widened(1.6f));
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        demonVox<FmaCode>(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        // Every pair of the part into the delay lines first, then the taps: they never reach a
        // sample written after their own (pitchDownRead).
        pitchDownWrite(state, part.left, part.right, part.count);
        pitchDownReadPart<FmaCode>(state, (state.pitchWrite - part.count) & (state.pitchSize - 1),
                                   part.frame, part.count);
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        const PairTerm<Ramped> drive(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(8.0f), lanes::splat<V>(2.0f));
            });
        shapeOver(
            part.frame, 2 * part.count, [&drive](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::tanhApprox<FmaCode>(lanes::mul(drive.template at<V>(i), x));
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
        const SampleTerm<Ramped> dry(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(-0.5f),
                                                   lanes::splat<V>(1.0f));
            });
        combineWithDry(
            part.frame, part.left, part.right,
            part.count, [&dry](auto low, auto input, int32_t i) __attribute__((always_inline)) {
                using V = decltype(low);
                return lanes::fusedMulAdd<FmaCode>(input, dry.template at<V>(i),
                                                   lanes::mul(low, lanes::splat<V>(0.9f)));
            });
    }
};

// Whether the gate is open at a musical position in quarter notes. The thirty-second note
// step s = floor(8 position) is open when (s AND 24) = 24 or s is even, which depends only on
// s modulo 32: the step is reduced exactly in double (s - 32 floor(s / 32)) instead of being
// converted to a 32-bit integer, so far or negative positions cannot convert out of range.
// A position that is not finite has no step; the gate is then open, passing the signal.
inline bool stutterGateOpen(double position) {
    const double step = floorDouble(position * 8.0);
    const double stepInBar = step - 32.0 * floorDouble(step / 32.0);
    if (!(stepInBar >= 0.0 && stepInBar < 32.0)) {
        return true;
    }
    const int32_t index = static_cast<int32_t>(stepInBar);
    return (index & 24) == 24 || (index & 1) == 0;
}

// The smoothed gate level kept across samples; a reset opens the gate fully.
struct StutterGate {
    float stutterGate = 1.0f;
    void reset(float) { stutterGate = 1.0f; }
};

// Up to 26 dB of drive, an 8 kHz low-pass, then the declicked thirty-second note gate.
// `gate` is the smoothed gate level kept across samples.
template <bool FmaCode = false, class V>
inline V stutterDriveGain(V a) {
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(26.0f)));
}

// What "Stutter Drive" keeps from sample to sample.
using StutterDriveState = StateOf<StutterGate, PostFilters>;

template <bool FmaCode = false>
inline void stutterDrive(StutterDriveState& state, float& left, float& right, float g,
                         double beatsPerSample, double chunkPosition, int32_t sampleIndex,
                         float& gate) {
    left = tanhApprox<FmaCode>(left * g);
    right = tanhApprox<FmaCode>(right * g);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
    const double position =
        std::fma(beatsPerSample, static_cast<double>(sampleIndex), chunkPosition);
    const float target = stutterGateOpen(position) ? 1.0f : 0.0f;
    gate = fusedMultiplyAdd<FmaCode>(target - gate, 0.05f, gate);
    left = left * gate;
    right = right * gate;
}

struct StutterDriveEffect : EffectDefaults {
    using State = StutterDriveState;
    static constexpr Effect kEffect = Effect::StutterDrive;
    static constexpr const char* kName = "Stutter Drive";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.lowPass(state.postFilterLeft, state.postFilterRight, 8000.0, kButterworthDivisor);
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = stutterDriveGain(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext& context, State& state, float& left, float& right,
                     int32_t sampleIndex, float, const AmountTerms& terms) {
        stutterDrive<FmaCode>(state, left, right, terms.drive, context.beatsPerSample,
                              context.chunkPosition, sampleIndex, state.stutterGate);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext& context, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return stutterDriveGain<FmaCode>(a); });
        shapeFromDry(
            part, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i)));
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
        float gate = state.stutterGate;
        for (int32_t i = 0; i < part.count; ++i) {
            const double position = std::fma(
                context.beatsPerSample, static_cast<double>(part.first + i), context.chunkPosition);
            const float target = stutterGateOpen(position) ? 1.0f : 0.0f;
            gate = fusedMultiplyAdd<FmaCode>(target - gate, 0.05f, gate);
            part.frame[2 * i] = part.frame[2 * i] * gate;
            part.frame[2 * i + 1] = part.frame[2 * i + 1] * gate;
        }
        state.stutterGate = gate;
    }
};

// The noise generator's state, seeded once at construction: a reset never reseeds it.
struct NoiseSource {
    uint32_t noiseState = 0x9E3779B9u;
    void reset(float) {}
};

// One value of the xorshift32 generator (shifts 13, 17, 5) as noise of amplitude 0.01.
template <bool FmaCode = false>
inline float nextNoise(uint32_t& noiseState) {
    noiseState = noiseState ^ (noiseState << 13);
    noiseState = noiseState ^ (noiseState >> 17);
    noiseState = noiseState ^ (noiseState << 5);
    const float u = static_cast<float>(noiseState >> 8) / 16777216.0f;
    return fusedMultiplyAdd<FmaCode>(u, 2.0f, -1.0f) * 0.01f;
}

// A mono 1500 Hz band, clipped, high-passed and noisy, on both channels. Only the left
// filters are used.
// What "Radio Fry" keeps from sample to sample.
using RadioFryState = StateOf<NoiseSource, PreFilters, PostFilters>;

template <bool FmaCode = false>
inline void radioFry(RadioFryState& state, float& left, float& right, float a,
                     uint32_t& noiseState) {
    const float mono = (left + right) * 0.5f;
    const float band = biquadStep<FmaCode>(state.preFilterLeft, mono);
    const float clipped = limitTo(fusedMultiplyAdd<FmaCode>(a, 20.0f, 4.0f) * band, -0.6f, 0.6f);
    const float high = biquadStep<FmaCode>(state.postFilterLeft, clipped);
    const float noise = nextNoise<FmaCode>(noiseState);
    const float out = fusedMultiplyAdd<FmaCode>(noise, a, high);
    left = out;
    right = out;
}

struct RadioFryEffect : EffectDefaults {
    using State = RadioFryState;
    static constexpr Effect kEffect = Effect::RadioFry;
    static constexpr const char* kName = "Radio Fry";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.bandPass(state.preFilterLeft, state.preFilterRight, 1500.0, 1.5);
        design.highPass(state.postFilterLeft, state.postFilterRight, 500.0, kButterworthDivisor);
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        radioFry<FmaCode>(state, left, right, a, state.noiseState);
    }
};
