// The saturating effects: "Soft Clip", "Hard Clip", "Tube", "Tape", "Fuzz" and
// "Blown Speaker", each followed by its record. Each runs one stereo sample in place with amount a
// (0..1), the left channel through every stage before the right; its drive g comes from the amount
// alone, by its own *Drive function, so that a constant amount needs it once per chunk. Inline,
// audio-thread safe, no allocation.
#pragma once

#include <cmath>

#include "grid/effect_context.h"
#include "product/chunk_stages.h"
#include "product/effect_record.h"
#include "product/filter_design.h"
#include "product/overlapped_pairs.h"
#include "product/signal_primitives.h"
#include "product/state_parts.h"

// Six distortion effects that share one pattern: a gain derived from the amount drives the signal
// into a bounded curve, and all but the two plain clippers place filters around that curve. Each
// effect exists twice, as a scalar function that its record's step calls for one stereo sample,
// and as stages, which takes a whole part through one pass after another using lane versions of
// the curve. Constants and stage order must agree between the two. Filter memory lives in the
// effect's state, whose biquads designFilters has to set up before either form runs and which both
// forms leave updated for the samples that follow.
inline float limitTo(float x, float lowest, float highest) {
    return x > highest ? highest : (x < lowest ? lowest : x);
}

// x - (4/27) x^3, meeting +-1 with zero slope at +-1.5.
template <bool FmaCode = false>
inline float softClipCurve(float x) {
    // The two early returns keep large inputs away from the cubic, which turns back down beyond
    // 1.5: at x = 3 it would give 3 - 4 = -1 instead of 1.
    if (x >= 1.5f) {
        return 1.0f;
    }
    if (x <= -1.5f) {
        return -1.0f;
    }
    // Computed as (-4/27 x * x) * x + x. An input of 1 gives about 0.852, and just below 1.5 the
    // result approaches 1.5 - 0.5 = 1, so there is no jump where the limits take over.
    return fusedMultiplyAdd<FmaCode>((x * -0.14814815f) * x, x, x);
}

// Up to 22 dB of drive into the cubic clipper; no filters.
template <bool FmaCode = false, class V>
inline V softClipDrive(V a) {
    // The amount is linear in decibels, not in gain: 0 gives unity, 0.5 gives 11 dB or about 3.5
    // times, and 1 gives about 12.6 times. V is float in amountTerms and whatever type the term
    // asks for in stages, so both paths share this constant.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(22.0f)));
}

// Nothing scales the level back after the curve, so more drive also makes quiet material louder.
// At the full gain of about 12.6, an input beyond roughly 0.12 in magnitude already comes out at
// 1.
template <bool FmaCode>
inline void softClip(float& left, float& right, float g) {
    left = softClipCurve<FmaCode>(left * g);
    right = softClipCurve<FmaCode>(right * g);
}

namespace lanes {

// softClipCurve on every lane.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V softClipCurve(V x) {
    // Lanes cannot return early, so the cubic is computed for all of them, and the selects below
    // replace the results that lie outside its valid range.
    const V cubic = fusedMulAdd<FmaCode>(mul(mul(x, splat<V>(-0.14814815f)), x), x, x);
    const V high = atLeastSelect(x, splat<V>(1.5f), splat<V>(1.0f), cubic);
    // The lower limit is tested as -1.5 >= x, with the operands swapped, which keeps it inclusive
    // like the scalar comparison.
    return atLeastSelect(splat<V>(-1.5f), x, splat<V>(-1.0f), high);
}

} // namespace lanes

// The record of the cubic clipper. It has no filters, so both forms ignore the state. The step
// form receives its drive ready-made in the terms, while stages derives it from the part's
// amounts; both go through softClipDrive, which is where a change of drive range belongs.
struct SoftClipEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::SoftClip;
    static constexpr const char* kName = "Soft Clip";
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = softClipDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State&, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        softClip<FmaCode>(left, right, terms.drive);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State&, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        // The gain is looked up by sample index, because the amount can move within a ramped part.
        // This effect works without interleaving the channels, hence a SampleTerm here and a
        // PairTerm in the filtered effects.
        const SampleTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return softClipDrive<FmaCode>(a); });
        shapeFromDry(
            part, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                // V is taken from x, so the lambda adapts to the type the pass hands it, and the
                // gain is fetched in the same type.
                return lanes::softClipCurve<FmaCode>(lanes::mul(x, g.template at<V>(i)));
            });
    }
};

// Up to 26 dB of drive into a clip at half scale.
template <bool FmaCode = false, class V>
inline V hardClipDrive(V a) {
    // An amount of 0.5 gives 13 dB, about 4.5 times, and 1 gives about 20 times, at which point
    // inputs above roughly 0.025 in magnitude are clipped.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(26.0f)));
}

// The ceiling does not depend on g. Even at amount 0, where g is 1, a sample of 0.8 is cut to 0.5.
// There is no addition to fuse with the multiplication, so unlike the other effects this one takes
// no FmaCode parameter.
inline void hardClip(float& left, float& right, float g) {
    left = limitTo(left * g, -0.5f, 0.5f);
    right = limitTo(right * g, -0.5f, 0.5f);
}

// The record of the hard clipper, stateless like the soft one. The limits of 0.5 are written both
// in hardClip and in stages, so they have to be changed together.
struct HardClipEffect : EffectDefaults {
    static constexpr Effect kEffect = Effect::HardClip;
    static constexpr const char* kName = "Hard Clip";
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = hardClipDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State&, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        hardClip(left, right, terms.drive);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State&, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        const SampleTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return hardClipDrive<FmaCode>(a); });
        shapeFromDry(
            part, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::limitTo(lanes::mul(x, g.template at<V>(i)), -0.5f, 0.5f);
            });
    }
};

// The positive half saturates at 1, the negative half more softly towards -1.25.
template <bool FmaCode>
inline float tubeCurve(float x) {
    // Zero belongs to the positive branch. Both branches give 0 there, so the curve is continuous,
    // but its slope drops from 1 on the positive side to 0.6 * 1.25 = 0.75 on the negative side.
    if (x >= 0.0f) {
        return tanhApprox<FmaCode>(x);
    }
    const float scaled = x * 0.6f;
    // The test applies to the scaled value, so it takes effect for x below about -8.28. For
    // moderate inputs the asymmetry is already visible: 1 gives about 0.76, while -1 gives 1.25 *
    // tanh(-0.6), about -0.67.
    if (scaled < -4.97f) {
        return -1.25f;
    }
    return tanhApprox<FmaCode>(scaled) * 1.25f;
}

// A 900 Hz boost, a biased asymmetric curve, DC blocker and a 9 kHz low-pass.
template <bool FmaCode = false, class V>
inline V tubeDrive(V a) {
    // An amount of 0.5 gives 10 dB, about 3.2 times, and 1 gives exactly 20 dB, or 10 times.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(20.0f)));
}

// What "Tube" keeps from sample to sample.
using TubeState = StateOf<PreFilters, DcBlockers, PostFilters>;

// The peak filter comes before the curve so that the boosted band is driven harder into
// saturation. The DC blocker has to follow the curve, since it removes the offset which the curve
// and its bias create, and the low-pass comes last to soften the harmonics added by the shaping.
template <bool FmaCode = false>
inline void tube(TubeState& state, float& left, float& right, float a, float g) {
    left = biquadStep<FmaCode>(state.preFilterLeft, left);
    right = biquadStep<FmaCode>(state.preFilterRight, right);
    // The bias is added after the drive, so it is not amplified: it is 0.1 at full amount whatever
    // g is. Silence then leaves the curve at about tanh(0.1), a constant near 0.1 that the DC
    // blocker takes out. The same factor appears twice in TubeEffect::stages.
    const float bias = a * 0.1f;
    left = tubeCurve<FmaCode>(fusedMultiplyAdd<FmaCode>(left, g, bias));
    right = tubeCurve<FmaCode>(fusedMultiplyAdd<FmaCode>(right, g, bias));
    left = dcBlock<FmaCode>(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock<FmaCode>(right, state.dcCoeffRight, state.dcStateRight);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

namespace lanes {

// tubeCurve on every lane.
// The negative half is tanh(0.6 x) times 1.25: tanhApprox's own limit gives its -1.25.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V tubeCurve(V x) {
    const V zero = splat<V>(0.0f);
    // Choosing the argument first means that one tanhApprox serves both halves. Only the factor
    // 1.25 still has to be selected afterwards.
    const V shaped = tanhApprox<FmaCode>(atLeastSelect(x, zero, x, mul(x, splat<V>(0.6f))));
    return atLeastSelect(x, zero, shaped, mul(shaped, splat<V>(1.25f)));
}

} // namespace lanes

// The record of the tube effect. Besides the drive its step needs the amount itself, because the
// bias is not part of the terms.
struct TubeEffect : EffectDefaults {
    using State = TubeState;
    static constexpr Effect kEffect = Effect::Tube;
    static constexpr const char* kName = "Tube";
    // Only the peak's last argument follows q, from 0 at q = 0 to 3 at q = 1; the low-pass stays
    // the same for every q.
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.peaking(state.preFilterLeft, state.preFilterRight, 900.0, widened(1.4f),
                       widened(3.0f * q));
        design.lowPass(state.postFilterLeft, state.postFilterRight, 9000.0, widened(1.2f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = tubeDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms& terms) {
        tube<FmaCode>(state, left, right, a, terms.drive);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
#if KRAVLON_OVERLAPPED_PAIRS
        // This path is taken only for FMA builds with overlapping steps, and it does the same work
        // in the same order as the passes further down. The filters run from local lane objects
        // made from the state, so the store calls must come before the return, or the next part
        // would start from old filter memory.
        if constexpr (kStepsOverlap && FmaCode) {
            const PairTerm<Ramped> g(
                amounts,
                [](auto a) __attribute__((always_inline)) { return tubeDrive<FmaCode>(a); });
            const PairTerm<Ramped> bias(
                amounts, [](auto a) __attribute__((always_inline)) {
                    using V = decltype(a);
                    return lanes::mul(a, lanes::splat<V>(0.1f));
                });
            BiquadLanes pre(state.preFilterLeft, state.preFilterRight);
            DcBlockLanes dc(state);
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            // This pass stands in for both interleavePair and the pre-filter pass: it starts from
            // the part itself and leaves the filtered pairs in part.frame for the curve.
            overlappedPairs(
                part, [&](lanes::Four x, int32_t)
                          __attribute__((always_inline)) { return pre.step<FmaCode>(x); });
            shapeOver(
                part.frame, 2 * part.count,
                [&g, &bias ](auto x, int32_t i) __attribute__((always_inline)) {
                    using V = decltype(x);
                    return lanes::tubeCurve<FmaCode>(lanes::fusedMulAdd<FmaCode>(
                        x, g.template at<V>(i), bias.template at<V>(i)));
                });
            // The DC blocker and the low-pass share one pass here. That gives the same order as
            // two separate passes, because each output depends only on the current and earlier
            // samples.
            overlappedFrame(
                part.frame, part.count, [&](lanes::Four x, int32_t) __attribute__((always_inline)) {
                    return post.step<FmaCode>(dc.step<FmaCode>(x));
                });
            pre.store(state.preFilterLeft, state.preFilterRight);
            dc.store(state);
            post.store(state.postFilterLeft, state.postFilterRight);
            return;
        }
#endif
        // From here on every pass works in place on part.frame, which holds both channels, so
        // interleaving has to come first. The curve covers 2 * part.count values, whereas the
        // filter passes are given the number of stereo samples.
        interleavePair(part.left, part.right, part.frame, part.count);
        // Positions in the frame count single values, two for each stereo sample, so PairTerm has
        // to give both channels of a sample the same gain.
        const PairTerm<Ramped> g(
            amounts, [](auto a) __attribute__((always_inline)) { return tubeDrive<FmaCode>(a); });
        const PairTerm<Ramped> bias(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::mul(a, lanes::splat<V>(0.1f));
            });
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count,
            [&g, &bias ](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::tubeCurve<FmaCode>(
                    lanes::fusedMulAdd<FmaCode>(x, g.template at<V>(i), bias.template at<V>(i)));
            });
        dcBlockPairOver<FmaCode>(state, part.frame, part.count);
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// A low shelf, gentle symmetric saturation and an amount-dependent top cut; no DC blocker.
template <bool FmaCode = false, class V>
inline V tapeDrive(V a) {
    // An amount of 0.5 gives 7 dB, about 2.2 times, and 1 gives about 5 times, the smallest range
    // of the six effects.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(14.0f)));
}

// What "Tape" keeps from sample to sample.
using TapeState = StateOf<PreFilters, PostFilters>;

// The curve is symmetric and gets no bias, so silence stays at zero without a DC blocker. The
// shelf comes before the curve and therefore also decides how strongly the lows saturate.
template <bool FmaCode>
inline void tape(TapeState& state, float& left, float& right, float g) {
    left = biquadStep<FmaCode>(state.preFilterLeft, left);
    right = biquadStep<FmaCode>(state.preFilterRight, right);
    left = tanhApprox<FmaCode>(left * g);
    right = tanhApprox<FmaCode>(right * g);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

// The record of the tape effect. Its stages has a single path, without the overlapped variant that
// the other filtered effects here have.
struct TapeEffect : EffectDefaults {
    using State = TapeState;
    static constexpr Effect kEffect = Effect::Tape;
    static constexpr const char* kName = "Tape";
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.lowShelf(state.preFilterLeft, state.preFilterRight, 100.0, widened(2.0f * q));
        // The cutoff falls as q rises: 12000 Hz at 0, 9500 Hz at 0.5 and 7000 Hz at 1, before
        // limitedFrequency is applied.
        design.lowPass(state.postFilterLeft, state.postFilterRight,
                       limitedFrequency(std::fma(-5000.0f, q, 12000.0f)), widened(1.2f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = tapeDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        tape<FmaCode>(state, left, right, terms.drive);
    }
    static constexpr bool kStaged = true;
    static constexpr bool kStepsOnX86Baseline = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
        interleavePair(part.left, part.right, part.frame, part.count);
        const PairTerm<Ramped> g(
            amounts, [](auto a) __attribute__((always_inline)) { return tapeDrive<FmaCode>(a); });
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i)));
            });
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// 1.8 s for positive s, 1.4 s for negative s, clipped to +-1.
template <bool FmaCode = false>
inline float fuzzCurve(float s) {
    // The fabs term adds to positive values and works against negative ones: 0.5 becomes 0.8 + 0.1
    // = 0.9, while -0.5 becomes -0.8 + 0.1 = -0.7. The positive side therefore reaches its limit
    // at s of about 0.56, the negative side only at about -0.71.
    return limitTo(fusedMultiplyAdd<FmaCode>(s, 1.6f, std::fabs(s) * 0.2f), -1.0f, 1.0f);
}

// A 90 Hz high-pass, up to 40 dB of drive into the biased curve, DC blocker, 3800 Hz low-pass.
template <bool FmaCode = false, class V>
inline V fuzzDrive(V a) {
    // An amount of 0.5 already gives 20 dB, or 10 times, and 1 gives 100 times.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(40.0f)));
}

// What "Fuzz" keeps from sample to sample.
using FuzzState = StateOf<PreFilters, DcBlockers, PostFilters>;

// The signal is shaped twice: tanhApprox first bounds the driven sample, then fuzzCurve makes it
// lopsided and clips it. The unequal halves produce an offset even from a symmetric wave, which is
// why the DC blocker follows directly.
template <bool FmaCode>
inline void fuzz(FuzzState& state, float& left, float& right, float g) {
    left = biquadStep<FmaCode>(state.preFilterLeft, left);
    right = biquadStep<FmaCode>(state.preFilterRight, right);
    left = fuzzCurve<FmaCode>(tanhApprox<FmaCode>(left * g));
    right = fuzzCurve<FmaCode>(tanhApprox<FmaCode>(right * g));
    left = dcBlock<FmaCode>(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock<FmaCode>(right, state.dcCoeffRight, state.dcStateRight);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

namespace lanes {

// fuzzCurve on every lane.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V fuzzCurve(V s) {
    return limitTo(fusedMulAdd<FmaCode>(s, splat<V>(1.6f), mul(absolute(s), splat<V>(0.2f))), -1.0f,
                   1.0f);
}

} // namespace lanes

// The record of the fuzz effect. Neither filter depends on the amount, so designFilters ignores
// its last parameter and only the drive changes the sound.
struct FuzzEffect : EffectDefaults {
    using State = FuzzState;
    static constexpr Effect kEffect = Effect::Fuzz;
    static constexpr const char* kName = "Fuzz";
    static void designFilters(const PairDesigner& design, State& state, float) {
        design.highPass(state.preFilterLeft, state.preFilterRight, 90.0, kButterworthDivisor);
        design.lowPass(state.postFilterLeft, state.postFilterRight, 3800.0, widened(1.6f));
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = fuzzDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t, float,
                     const AmountTerms& terms) {
        fuzz<FmaCode>(state, left, right, terms.drive);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
#if KRAVLON_OVERLAPPED_PAIRS
        // As in the tube effect, the local filter objects carry the memory through the passes and
        // must be stored back before the return.
        if constexpr (kStepsOverlap && FmaCode) {
            const PairTerm<Ramped> g(
                amounts,
                [](auto a) __attribute__((always_inline)) { return fuzzDrive<FmaCode>(a); });
            BiquadLanes pre(state.preFilterLeft, state.preFilterRight);
            DcBlockLanes dc(state);
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            overlappedPairs(
                part, [&](lanes::Four x, int32_t)
                          __attribute__((always_inline)) { return pre.step<FmaCode>(x); });
            shapeOver(
                part.frame, 2 * part.count, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                    using V = decltype(x);
                    return lanes::fuzzCurve<FmaCode>(
                        lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i))));
                });
            overlappedFrame(
                part.frame, part.count, [&](lanes::Four x, int32_t) __attribute__((always_inline)) {
                    return post.step<FmaCode>(dc.step<FmaCode>(x));
                });
            pre.store(state.preFilterLeft, state.preFilterRight);
            dc.store(state);
            post.store(state.postFilterLeft, state.postFilterRight);
            return;
        }
#endif
        // The passes follow the order of fuzz: high-pass, both curves in one shaping pass, DC
        // blocker, low-pass. The curves keep no memory and can share a pass, while each filter
        // carries its state from one stereo sample to the next.
        interleavePair(part.left, part.right, part.frame, part.count);
        const PairTerm<Ramped> g(
            amounts, [](auto a) __attribute__((always_inline)) { return fuzzDrive<FmaCode>(a); });
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count, [&g](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::fuzzCurve<FmaCode>(
                    lanes::tanhApprox<FmaCode>(lanes::mul(x, g.template at<V>(i))));
            });
        dcBlockPairOver<FmaCode>(state, part.frame, part.count);
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};

// Hard positive limit at 0.7, soft negative one, then every non-zero value pulled `shift`
// towards zero (and across it for small values): the dead zone of a torn cone.
template <bool FmaCode = false>
inline float blownSpeakerCurve(float x, float shift) {
    float y;
    // Zero takes the else branch and comes out as zero. The positive side is linear up to its
    // limit, while the negative side bends gradually and starts with a slope of 0.7.
    if (x > 0.0f) {
        y = x > 0.7f ? 0.7f : x;
    } else {
        y = tanhApprox<FmaCode>(x * 0.7f);
    }
    // The sign is taken from the shaped value, with a separate case for zero, so that silence is
    // not moved by the shift.
    const float sign = y > 0.0f ? 1.0f : (y < 0.0f ? -1.0f : 0.0f);
    // The shift is zero or negative for amounts from 0 to 1. With -0.08, an input of 1 gives 0.7 -
    // 0.08 = 0.62, and a small 0.05 crosses zero to -0.03.
    return fusedMultiplyAdd<FmaCode>(shift, sign, y);
}

// A 70 Hz high-pass, a resonant 110 Hz peak, the torn-cone curve, DC blocker and a 4500 Hz
// low-pass.
template <bool FmaCode = false, class V>
inline V blownSpeakerDrive(V a) {
    // An amount of 0.5 gives 9 dB, about 2.8 times, and 1 gives about 7.9 times.
    return lanes::dbGain<FmaCode>(lanes::mul(a, lanes::splat<V>(18.0f)));
}

// What "Blown Speaker" keeps from sample to sample.
using BlownSpeakerState = StateOf<InputFilters, PreFilters, DcBlockers, PostFilters>;

// Two filters precede the curve: the high-pass removes the lowest content before the resonant peak
// and the drive can raise it. The DC blocker then removes the offset caused by the curve's unequal
// halves.
template <bool FmaCode>
inline void blownSpeaker(BlownSpeakerState& state, float& left, float& right, float a, float g) {
    left = biquadStep<FmaCode>(state.inputFilterLeft, left);
    right = biquadStep<FmaCode>(state.inputFilterRight, right);
    left = biquadStep<FmaCode>(state.preFilterLeft, left);
    right = biquadStep<FmaCode>(state.preFilterRight, right);
    // Derived from the amount and not from the drive, so the dead zone is absent at 0 and widest
    // at 1. The factor is repeated in both paths of BlownSpeakerEffect::stages and has to match
    // there.
    const float shift = a * -0.08f;
    left = blownSpeakerCurve<FmaCode>(left * g, shift);
    right = blownSpeakerCurve<FmaCode>(right * g, shift);
    left = dcBlock<FmaCode>(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock<FmaCode>(right, state.dcCoeffRight, state.dcStateRight);
    left = biquadStep<FmaCode>(state.postFilterLeft, left);
    right = biquadStep<FmaCode>(state.postFilterRight, right);
}

namespace lanes {

// blownSpeakerCurve on every lane.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V blownSpeakerCurve(V x, V shift) {
    const V zero = splat<V>(0.0f);
    // This is meaningful only for lanes above zero. Negative lanes pass through it unchanged and
    // are then replaced by the tanhApprox result in the next select.
    const V positive = greaterSelect(x, splat<V>(0.7f), splat<V>(0.7f), x);
    const V y = greaterSelect(x, zero, positive, tanhApprox<FmaCode>(mul(x, splat<V>(0.7f))));
    // The nested select leaves 0 for lanes that are neither above nor below zero, matching the
    // scalar sign.
    const V sign =
        greaterSelect(y, zero, splat<V>(1.0f), greaterSelect(zero, y, splat<V>(-1.0f), zero));
    return fusedMulAdd<FmaCode>(shift, sign, y);
}

} // namespace lanes

// The record of the torn-cone effect, the only one here with a third pair of biquads, the input
// filters. Its step passes on the amount as well as the drive, because the shift needs it.
struct BlownSpeakerEffect : EffectDefaults {
    using State = BlownSpeakerState;
    static constexpr Effect kEffect = Effect::BlownSpeaker;
    static constexpr const char* kName = "Blown Speaker";
    static void designFilters(const PairDesigner& design, State& state, float q) {
        design.peaking(state.preFilterLeft, state.preFilterRight, 110.0, 5.0, widened(8.0f * q));
        design.lowPass(state.postFilterLeft, state.postFilterRight, 4500.0, widened(2.4f));
        // Designed last but run first: the order of these calls does not matter, since each fills
        // its own pair of filters, and the processing order is set in blownSpeaker and stages. Of
        // the three, only the peak depends on q.
        design.highPass(state.inputFilterLeft, state.inputFilterRight, 70.0, kButterworthDivisor);
    }
    static AmountTerms amountTerms(float a) {
        AmountTerms terms;
        terms.drive = blownSpeakerDrive(a);
        return terms;
    }
    template <bool FmaCode>
    static void step(const EffectContext&, State& state, float& left, float& right, int32_t,
                     float a, const AmountTerms& terms) {
        blownSpeaker<FmaCode>(state, left, right, a, terms.drive);
    }
    static constexpr bool kStaged = true;
    template <bool FmaCode, bool Ramped>
    static void stages(const EffectContext&, State& state, const StagedPart& part,
                       const PartAmounts<Ramped>& amounts) {
#if KRAVLON_OVERLAPPED_PAIRS
        // Here four filter objects are copied out of the state, and all four have to be stored
        // again before the return.
        if constexpr (kStepsOverlap && FmaCode) {
            const PairTerm<Ramped> g(
                amounts, [](auto a) __attribute__((always_inline)) {
                    return blownSpeakerDrive<FmaCode>(a);
                });
            const PairTerm<Ramped> shift(
                amounts, [](auto a) __attribute__((always_inline)) {
                    using V = decltype(a);
                    return lanes::mul(a, lanes::splat<V>(-0.08f));
                });
            BiquadLanes input(state.inputFilterLeft, state.inputFilterRight);
            BiquadLanes pre(state.preFilterLeft, state.preFilterRight);
            DcBlockLanes dc(state);
            BiquadLanes post(state.postFilterLeft, state.postFilterRight);
            overlappedPairs(
                part, [&](lanes::Four x, int32_t) __attribute__((always_inline)) {
                    // The nesting sets the order: the high-pass runs inside, the resonant peak on
                    // its result.
                    return pre.step<FmaCode>(input.step<FmaCode>(x));
                });
            shapeOver(
                part.frame, 2 * part.count,
                [&g, &shift ](auto x, int32_t i) __attribute__((always_inline)) {
                    using V = decltype(x);
                    return lanes::blownSpeakerCurve<FmaCode>(lanes::mul(x, g.template at<V>(i)),
                                                             shift.template at<V>(i));
                });
            overlappedFrame(
                part.frame, part.count, [&](lanes::Four x, int32_t) __attribute__((always_inline)) {
                    return post.step<FmaCode>(dc.step<FmaCode>(x));
                });
            input.store(state.inputFilterLeft, state.inputFilterRight);
            pre.store(state.preFilterLeft, state.preFilterRight);
            dc.store(state);
            post.store(state.postFilterLeft, state.postFilterRight);
            return;
        }
#endif
        interleavePair(part.left, part.right, part.frame, part.count);
        const PairTerm<Ramped> g(
            amounts,
            [](auto a) __attribute__((always_inline)) { return blownSpeakerDrive<FmaCode>(a); });
        const PairTerm<Ramped> shift(
            amounts, [](auto a) __attribute__((always_inline)) {
                using V = decltype(a);
                return lanes::mul(a, lanes::splat<V>(-0.08f));
            });
        // The input filters must run before the pre-filters, as in the scalar form. Each pass
        // finishes the whole part before the next one starts and leaves its filter memory in the
        // state.
        biquadPairOver<FmaCode>(state.inputFilterLeft, state.inputFilterRight, part.frame,
                                part.count);
        biquadPairOver<FmaCode>(state.preFilterLeft, state.preFilterRight, part.frame, part.count);
        shapeOver(
            part.frame, 2 * part.count,
            [&g, &shift ](auto x, int32_t i) __attribute__((always_inline)) {
                using V = decltype(x);
                return lanes::blownSpeakerCurve<FmaCode>(lanes::mul(x, g.template at<V>(i)),
                                                         shift.template at<V>(i));
            });
        dcBlockPairOver<FmaCode>(state, part.frame, part.count);
        biquadPairOver<FmaCode>(state.postFilterLeft, state.postFilterRight, part.frame,
                                part.count);
    }
};
