// The folding, rectifying and crushing effects: "Fold", "Rectify", "Bitcrush", "Downsample",
// "Crunch" and "Destroy", each followed by its record. Each runs one stereo sample in place with
// amount a (0..1), the left channel through every stage before the right; what costs a power of two
// comes from the amount alone, by its own function, so that a constant amount needs it once per
// chunk. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>

#include "product/chunk_stages.h"
#include "product/crush_primitives.h"
#include "product/effect_record.h"
#include "product/effect_state.h"
#include "product/filter_design.h"
#include "product/saturation_effects.h"
#include "product/signal_primitives.h"

// A wave folder with a gain of 1 to 8, then a 9 kHz low-pass; no DC blocker.
inline void fold(EffectState& state, float& left, float& right, float a) {
    const float g = std::fma(a, 7.0f, 1.0f);
    left = foldWave(left, g);
    right = foldWave(right, g);
    left = biquadStep(state.postFilterLeft, left);
    right = biquadStep(state.postFilterRight, right);
}

struct FoldEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Fold;
    static constexpr const char* kName = "Fold";
    static void designFilters(const PairDesigner& design, EffectState& state, float) {
        design.lowPass(state.postFilterLeft, state.postFilterRight, 9000.0, kButterworthDivisor);
    }
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        fold(state, left, right, a);
    }
    static constexpr bool kStaged = !kStepsOverlap;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float a,
                       const AmountTerms&) {
        const float g = std::fma(a, 7.0f, 1.0f);
        shapeFromDry(
            part, [g](auto x) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::foldWave<RoundingInstruction>(x, lanes::splat<V>(g));
            });
        biquadPairOver(state.postFilterLeft, state.postFilterRight, part.frame, part.count);
    }
};

// Morphs from the dry signal to 1.4 |x|, then removes the offset that creates.
inline void rectify(EffectState& state, float& left, float& right, float a) {
    left = std::fma(std::fabs(left) * 1.4f - left, a, left);
    right = std::fma(std::fabs(right) * 1.4f - right, a, right);
    left = dcBlock(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock(right, state.dcCoeffRight, state.dcStateRight);
}

struct RectifyEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Rectify;
    static constexpr const char* kName = "Rectify";
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        rectify(state, left, right, a);
    }
    static constexpr bool kStaged = true;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float a,
                       const AmountTerms&) {
        shapeFromDry(
            part, [a](auto x) __attribute__((always_inline)) {
                using V = decltype(x);
                const V folded =
                    lanes::sub(lanes::mul(lanes::absolute(x), lanes::splat<V>(1.4f)), x);
                return lanes::fusedMulAdd(folded, lanes::splat<V>(a), x);
            });
        dcBlockPairOver(state, part.frame, part.count);
    }
};

// 2^(12 - 9a) steps per unit (4096 down to 8), then a low-pass.
inline float bitcrushLevels(float a) { return fastPow2(std::fma(a, -9.0f, 12.0f)); }

inline void bitcrush(EffectState& state, float& left, float& right, float levels) {
    left = quantize(left, levels);
    right = quantize(right, levels);
    left = biquadStep(state.postFilterLeft, left);
    right = biquadStep(state.postFilterRight, right);
}

struct BitcrushEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Bitcrush;
    static constexpr const char* kName = "Bitcrush";
    static void designFilters(const PairDesigner& design, EffectState& state, float q) {
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(-6000.0f, q, 14000.0f)), kButterworthDivisor);
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.levels = bitcrushLevels(a);
        return terms;
    }
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float, const AmountTerms& terms) {
        bitcrush(state, left, right, terms.levels);
    }
    static constexpr bool kStaged = !kStepsOverlap;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float,
                       const AmountTerms& terms) {
        const float levels = terms.levels;
        shapeFromDry(
            part, [levels](auto x) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::quantize<RoundingInstruction>(x, lanes::splat<V>(levels));
            });
        biquadPairOver(state.postFilterLeft, state.postFilterRight, part.frame, part.count);
    }
};

// Holds each captured pair for 1 + 39 a^2 samples, then a low-pass.
inline void downsample(EffectState& state, float& left, float& right, float a) {
    const float hold = std::fma(a * 39.0f, a, 1.0f);
    sampleHold(state, left, right, hold);
    left = biquadStep(state.postFilterLeft, left);
    right = biquadStep(state.postFilterRight, right);
}

struct DownsampleEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Downsample;
    static constexpr const char* kName = "Downsample";
    static void designFilters(const PairDesigner& design, EffectState& state, float q) {
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(-6000.0f, q, 14000.0f)), kButterworthDivisor);
    }
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        downsample(state, left, right, a);
    }
    static constexpr bool kStaged = !kStepsOverlap;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float a,
                       const AmountTerms&) {
        interleavePair(part.left, part.right, part.frame, part.count);
        holdPairs(state, part.frame, part.count, std::fma(a * 39.0f, a, 1.0f));
        biquadPairOver(state.postFilterLeft, state.postFilterRight, part.frame, part.count);
    }
};

// Adds a hard-clipped, low-passed copy of the upper band to the untouched input.
inline void crunch(EffectState& state, float& left, float& right, float a) {
    const float highLeft = biquadStep(state.preFilterLeft, left);
    const float highRight = biquadStep(state.preFilterRight, right);
    const float clippedLeft = limitTo(highLeft * 25.0f, -0.4f, 0.4f);
    const float clippedRight = limitTo(highRight * 25.0f, -0.4f, 0.4f);
    const float lowLeft = biquadStep(state.postFilterLeft, clippedLeft);
    const float lowRight = biquadStep(state.postFilterRight, clippedRight);
    left = std::fma(lowLeft * 0.9f, a, left);
    right = std::fma(lowRight * 0.9f, a, right);
}

struct CrunchEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Crunch;
    static constexpr const char* kName = "Crunch";
    static void designFilters(const PairDesigner& design, EffectState& state, float) {
        design.highPass(state.preFilterLeft, state.preFilterRight, 140.0, kButterworthDivisor);
        design.lowPass(state.postFilterLeft, state.postFilterRight, 7500.0, kButterworthDivisor);
    }
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float a, const AmountTerms&) {
        crunch(state, left, right, a);
    }
    static constexpr bool kStaged = !kStepsOverlap;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float a,
                       const AmountTerms&) {
        interleavePair(part.left, part.right, part.frame, part.count);
        biquadPairOver(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count, [](auto x) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::limitTo(lanes::mul(x, lanes::splat<V>(25.0f)), -0.4f, 0.4f);
            });
        biquadPairOver(state.postFilterLeft, state.postFilterRight, part.frame, part.count);
        combineWithDry(
            part.frame, part.left, part.right,
            part.count, [a](auto low, auto dry) __attribute__((always_inline)) {
                using V = decltype(low);
                return lanes::fusedMulAdd(lanes::mul(low, lanes::splat<V>(0.9f)),
                                          lanes::splat<V>(a), dry);
            });
    }
};

// Saturation, folding, bit reduction and sample holding in series, then a low-pass.
inline float destroyDrive(float a) { return dbGain(a * 30.0f); }
inline float destroyLevels(float a) { return fastPow2(std::fma(a, -5.0f, 9.0f)); }

inline void destroy(EffectState& state, float& left, float& right, float a, float g, float levels) {
    const float foldGain = std::fma(a, 2.0f, 1.0f);
    left = foldWave(tanhApprox(left * g), foldGain);
    right = foldWave(tanhApprox(right * g), foldGain);
    left = quantize(left, levels);
    right = quantize(right, levels);
    const float hold = std::fma(a, 6.0f, 1.0f);
    sampleHold(state, left, right, hold);
    left = biquadStep(state.postFilterLeft, left);
    right = biquadStep(state.postFilterRight, right);
}

struct DestroyEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::Destroy;
    static constexpr const char* kName = "Destroy";
    static void designFilters(const PairDesigner& design, EffectState& state, float) {
        design.lowPass(state.postFilterLeft, state.postFilterRight, 6500.0, widened(1.8f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = destroyDrive(a);
        terms.levels = destroyLevels(a);
        return terms;
    }
    template <bool RoundingInstruction>
    static void step(SharedEffectState&, EffectState& state, float& left, float& right, int32_t,
                     float a, const AmountTerms& terms) {
        destroy(state, left, right, a, terms.drive, terms.levels);
    }
    static constexpr bool kStaged = true;
    template <bool RoundingInstruction>
    static void stages(SharedEffectState&, EffectState& state, const StagedPart& part, float a,
                       const AmountTerms& terms) {
        const float g = terms.drive;
        const float foldGain = std::fma(a, 2.0f, 1.0f);
        const float levels = terms.levels;
        shapeFromDry(
            part, [ g, foldGain, levels ](auto x) __attribute__((always_inline)) {
                using V = decltype(x);
                const V folded = lanes::foldWave<RoundingInstruction>(
                    lanes::tanhApprox(lanes::mul(x, lanes::splat<V>(g))),
                    lanes::splat<V>(foldGain));
                return lanes::quantize<RoundingInstruction>(folded, lanes::splat<V>(levels));
            });
        holdPairs(state, part.frame, part.count, std::fma(a, 6.0f, 1.0f));
        biquadPairOver(state.postFilterLeft, state.postFilterRight, part.frame, part.count);
    }
};
