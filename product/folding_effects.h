// The folding, rectifying and crushing effects: "Fold", "Rectify", "Bitcrush", "Downsample",
// "Crunch" and "Destroy", each followed by its record. Each runs one stereo sample in place with
// amount a (0..1), the left channel through every stage before the right; what costs a power of two
// comes from the amount alone, by its own function, so that a constant amount needs it once per
// chunk. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>

#include "grid/effect_context.h"
#include "product/chunk_stages.h"
#include "product/crush_primitives.h"
#include "product/effect_record.h"
#include "product/filter_design.h"
#include "product/overlapped_pairs.h"
#include "product/saturation_effects.h"
#include "product/signal_primitives.h"
#include "product/state_parts.h"

// A wave folder with a gain of 1 to 8, then a 9 kHz low-pass; no DC blocker.
// What "Fold" keeps from sample to sample.
using FoldState = StateOf<PostFilters>;

template <bool FmaCode = false>
inline void fold(FoldState& state, float& left, float& right, float a) {
    const float g = fusedMultiplyAdd<FmaCode>(a, 7.0f, 1.0f);
    left = foldWave<FmaCode>(left, g);
    right = foldWave<FmaCode>(right, g);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

struct FoldEffect : EffectDefaults {
    using State = FoldState;
    static constexpr Effect kEffect = Effect::Fold;
    static constexpr const char* kName = "Fold";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.lowPass(state.postFilterLeft, state.postFilterRight, 9000.0, kButterworthDivisor);
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        fold<FmaCode>(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> g(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(7.0f), lanes::splat<V>(1.0f));
            });
        shapeFromDry(
            part, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::foldWave<FmaCode>(x, g.template at<V>(i));
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// Morphs from the dry signal to 1.4 |x|, then removes the offset that creates.
// What "Rectify" keeps from sample to sample.
using RectifyState = StateOf<DcBlockers>;

template <bool FmaCode = false>
inline void rectify(RectifyState& state, float& left, float& right, float a) {
    left = fusedMultiplyAdd<FmaCode>(std::fabs(left) * 1.4f - left, a, left);
    right = fusedMultiplyAdd<FmaCode>(std::fabs(right) * 1.4f - right, a, right);
    left = dcBlock<FmaCode>(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock<FmaCode>(right, state.dcCoeffRight, state.dcStateRight);
}

struct RectifyEffect : EffectDefaults {
    using State = RectifyState;
    static constexpr Effect kEffect = Effect::Rectify;
    static constexpr const char* kName = "Rectify";
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        rectify<FmaCode>(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> a(
            amounts, [](auto amount) __attribute__((always_inline)) { return amount; });
        shapeFromDry(
            part, [&a](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                const V folded =
                    lanes::sub(lanes::mul(lanes::absolute(x), lanes::splat<V>(1.4f)), x);
                return lanes::fusedMulAdd<FmaCode>(folded, a.template at<V>(i), x);
            });
        dcBlockPairOver<FmaCode>(state, part.frame, part.count);
    }
};

// 2^(12 - 9a) steps per unit (4096 down to 8), then a low-pass.
template <bool FmaCode = false, class V>
inline V bitcrushLevels(V a) {
    return lanes::fastPow2<FmaCode>(
        lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(-9.0f), lanes::splat<V>(12.0f)));
}

// What "Bitcrush" keeps from sample to sample.
using BitcrushState = StateOf<PostFilters>;

template <bool FmaCode>
inline void bitcrush(BitcrushState& state, float& left, float& right, float levels) {
    left = quantize<FmaCode>(left, levels);
    right = quantize<FmaCode>(right, levels);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

struct BitcrushEffect : EffectDefaults {
    using State = BitcrushState;
    static constexpr Effect kEffect = Effect::Bitcrush;
    static constexpr const char* kName = "Bitcrush";
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(-6000.0f, q, 14000.0f)), kButterworthDivisor);
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.levels = bitcrushLevels(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        bitcrush<FmaCode>(state, left, right, terms.levels);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> levels(
            amounts,
            [](auto a) __attribute__((always_inline)) { return bitcrushLevels<FmaCode>(a); });
        shapeFromDry(
            part, [&levels](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::quantize<FmaCode>(x, levels.template at<V>(i));
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// Holds each captured pair for 1 + 39 a^2 samples, then a low-pass.
// What "Downsample" keeps from sample to sample.
using DownsampleState = StateOf<HeldPair, PostFilters>;

template <bool FmaCode = false>
inline void downsample(DownsampleState& state, float& left, float& right, float a) {
    const float hold = fusedMultiplyAdd<FmaCode>(a * 39.0f, a, 1.0f);
    sampleHold(state, left, right, hold);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

struct DownsampleEffect : EffectDefaults {
    using State = DownsampleState;
    static constexpr Effect kEffect = Effect::Downsample;
    static constexpr const char* kName = "Downsample";
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(-6000.0f, q, 14000.0f)), kButterworthDivisor);
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        downsample<FmaCode>(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
#if KRAVLON_OVERLAPPED_PAIRS
        if constexpr (kStepsOverlap && FmaCode) {
            // On x86_64 the hold and the section in one loop, the held pair in registers and
            // the channels as lanes (overlapped_pairs.h).
            const SampleTerm<Ramped> hold(
                amounts, [](auto a) __attribute__((always_inline)) {
                    using V = decltype(a);
                    return lanes::fusedMulAdd<FmaCode>(lanes::mul(a, lanes::splat<V>(39.0f)), a,
                                                       lanes::splat<V>(1.0f));
                });
            HeldPair held = state;
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            overlappedPairs(
                part, [&](lanes::Four x, int32_t i) __attribute__((always_inline)) {
                    float left = x[0];
                    float right = x[1];
                    sampleHold(held, left, right, hold.scalar(i));
                    return post.step<FmaCode>(lanes::pairLanes(left, right));
                });
            static_cast<HeldPair&>(state) = held;
            post.store(state.postFilterLeft, state.postFilterRight);
            return;
        }
#endif
        interleavePair(part.left, part.right, part.frame, part.count);
        const SampleTerm<Ramped> hold(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(lanes::mul(a, lanes::splat<V>(39.0f)), a,
                                                   lanes::splat<V>(1.0f));
            });
        holdPairs(state, part.frame, part.count, hold);
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// Adds a hard-clipped, low-passed copy of the upper band to the untouched input.
// What "Crunch" keeps from sample to sample.
using CrunchState = StateOf<PreFilters, PostFilters>;

template <bool FmaCode = false>
inline void crunch(CrunchState& state, float& left, float& right, float a) {
    const float highLeft = biquadStep<FmaCode>(state.preFilterLeft, left);
    const float highRight = biquadStep<FmaCode>(state.preFilterRight, right);
    const float clippedLeft = limitTo(highLeft * 25.0f, -0.4f, 0.4f);
    const float clippedRight = limitTo(highRight * 25.0f, -0.4f, 0.4f);
    const float lowLeft = biquadStep<FmaCode>(state.postFilterLeft, clippedLeft);
    const float lowRight = biquadStep<FmaCode>(state.postFilterRight, clippedRight);
    left = fusedMultiplyAdd<FmaCode>(lowLeft * 0.9f, a, left);
    right = fusedMultiplyAdd<FmaCode>(lowRight * 0.9f, a, right);
}

struct CrunchEffect : EffectDefaults {
    using State = CrunchState;
    static constexpr Effect kEffect = Effect::Crunch;
    static constexpr const char* kName = "Crunch";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.highPass(state.preFilterLeft, state.preFilterRight, 140.0, kButterworthDivisor);
        design.lowPass(state.postFilterLeft, state.postFilterRight, 7500.0, kButterworthDivisor);
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        crunch<FmaCode>(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
#if KRAVLON_OVERLAPPED_PAIRS
        if constexpr (kStepsOverlap && FmaCode) {
            // On x86_64 both sections in one loop, the channels as lanes (overlapped_pairs.h).
            const SampleTerm<Ramped> a(
                amounts, [](auto amount) __attribute__((always_inline)) { return amount; });
            BiquadLanes pre(state.preFilterLeft, state.preFilterRight);
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            overlappedPairs(
                part, [&](lanes::Four dry, int32_t i) __attribute__((always_inline)) {
                    using lanes::Four;
                    const Four high = pre.step<FmaCode>(dry);
                    const Four low = post.step<FmaCode>(
                        lanes::limitTo(lanes::mul(high, lanes::splat<Four>(25.0f)), -0.4f, 0.4f));
                    return lanes::fusedMulAdd<FmaCode>(lanes::mul(low, lanes::splat<Four>(0.9f)),
                                                       lanes::splat<Four>(a.scalar(i)), dry);
                });
            pre.store(state.preFilterLeft, state.preFilterRight);
            post.store(state.postFilterLeft, state.postFilterRight);
            return;
        }
#endif
        interleavePair(part.left, part.right, part.frame, part.count);
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count, [](auto x, int32_t) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::limitTo(lanes::mul(x, lanes::splat<V>(25.0f)), -0.4f, 0.4f);
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
        const SampleTerm<Ramped> a(
            amounts, [](auto amount) __attribute__((always_inline)) { return amount; });
        combineWithDry(
            part.frame, part.left, part.right,
            part.count, [&a](auto low, auto dry, int32_t i) __attribute__((always_inline)) {
                using V = decltype(low);
                return lanes::fusedMulAdd<FmaCode>(lanes::mul(low, lanes::splat<V>(0.9f)),
                                                   a.template at<V>(i), dry);
            });
    }
};

// Saturation, folding, bit reduction and sample holding in series, then a low-pass.
template <bool FmaCode = false, class V>
inline V destroyDrive(V a) {
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(30.0f)));
}
template <bool FmaCode = false, class V>
inline V destroyLevels(V a) {
    return lanes::fastPow2<FmaCode>(
        lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(-5.0f), lanes::splat<V>(9.0f)));
}

// What "Destroy" keeps from sample to sample.
using DestroyState = StateOf<HeldPair, PostFilters>;

template <bool FmaCode = false>
inline void destroy(DestroyState& state, float& left, float& right, float a, float g,
                    float levels) {
    const float foldGain = fusedMultiplyAdd<FmaCode>(a, 2.0f, 1.0f);
    left = foldWave<FmaCode>(tanhApprox<FmaCode>(left * g), foldGain);
    right = foldWave<FmaCode>(tanhApprox<FmaCode>(right * g), foldGain);
    left = quantize<FmaCode>(left, levels);
    right = quantize<FmaCode>(right, levels);
    const float hold = fusedMultiplyAdd<FmaCode>(a, 6.0f, 1.0f);
    sampleHold(state, left, right, hold);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

struct DestroyEffect : EffectDefaults {
    using State = DestroyState;
    static constexpr Effect kEffect = Effect::Destroy;
    static constexpr const char* kName = "Destroy";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.lowPass(state.postFilterLeft, state.postFilterRight, 6500.0, widened(1.8f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = destroyDrive(a);
        terms.levels = destroyLevels(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms& terms) {
        destroy<FmaCode>(state, left, right, a, terms.drive, terms.levels);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return destroyDrive<FmaCode>(a); });
        const SampleTerm<Ramped> foldGain(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(2.0f), lanes::splat<V>(1.0f));
            });
        const SampleTerm<Ramped> levels(
            amounts,
            [](auto a) __attribute__((always_inline)) { return destroyLevels<FmaCode>(a); });
        shapeFromDry(
            part, [&g, &foldGain, &levels ](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                const V folded = lanes::foldWave<FmaCode>(
                    lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i))),
                    foldGain.template at<V>(i));
                return lanes::quantize<FmaCode>(folded, levels.template at<V>(i));
            });
        const SampleTerm<Ramped> hold(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::fusedMulAdd<FmaCode>(a, lanes::splat<V>(6.0f), lanes::splat<V>(1.0f));
            });
        holdPairs(state, part.frame, part.count, hold);
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};
