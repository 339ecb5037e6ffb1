// Effect stages over one part of a chunk, on an interleaved stereo buffer (left, right, left, ...),
// for the records' stages functions: the loop-carried ones (second-order sections, DC blockers,
// the sample-and-hold) run sample by sample, with both channels as one two-lane vector on the ARM
// targets; the memoryless ones (shapers) four values at a time (frame_lanes.h). Every value goes
// through exactly the operations, in the order, of its sample in the record's step; only the
// loops differ. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "product/crush_primitives.h"
#include "product/frame_lanes.h"
#include "product/pair_lanes.h"
#include "product/signal_primitives.h"
#include "product/state_parts.h"

// Whether the target runs a per-sample step's stages overlapped: x86_64 executes out of order,
// so the recursions of one sample overlap those of the next, which stage-by-stage passes
// serialise. There the staged effects run their recursions together, sample by sample, with
// both channels as lanes (overlapped_pairs.h), and their curves four values at a time between
// such loops where a curve's latency would hold the overlap back (measured per effect); on the
// ARM targets, where the instruction count decides, every stage is its own pass.
#if defined(__x86_64__)
inline constexpr bool kStepsOverlap = true;
#else
inline constexpr bool kStepsOverlap = false;
#endif

// The most samples one part holds.
constexpr int32_t kStagedPart = 64;

// One part of a chunk for an effect's stages: count samples (1 to kStagedPart), the first of
// them sample `first` of the chunk; the dry pairs in left and right, the pairs being processed
// interleaved in frame, which the first stage fills from the dry pairs (interleavePair,
// shapeFromDry, or the effect's own first stage).
struct StagedPart {
    const float* left;
    const float* right;
    float* frame;
    int32_t count;
    int32_t first;
};

// frame[2 i] = left[i], frame[2 i + 1] = right[i].
[[gnu::always_inline]] inline void interleavePair(const float* left, const float* right,
                                                  float* frame, int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        float32x4x2_t both;
        both.val[0] = vld1q_f32(left + i);
        both.val[1] = vld1q_f32(right + i);
        vst2q_f32(frame + 2 * i, both);
    }
#endif
    for (; i < count; ++i) {
        frame[2 * i] = left[i];
        frame[2 * i + 1] = right[i];
    }
}

// x = shape(x, i) for every value x = values[i] of `values` (count of them), four at a time
// (i is then the first lane's index); `shape` takes lanes::Four or float and computes the same
// on each lane.
template <class Shape>
[[gnu::always_inline]] inline void shapeOver(float* values, int32_t count, Shape shape) {
    int32_t i = 0;
#if defined(__ARM_NEON) || defined(__GNUC__) || defined(__clang__)
    for (; i + 4 <= count; i += 4) {
        lanes::store(values + i, shape(lanes::load(values + i), i));
    }
#endif
    for (; i < count; ++i) {
        values[i] = shape(values[i], i);
    }
}

// values[i] = shape(from[i], i), as shapeOver.
template <class Shape>
[[gnu::always_inline]] inline void shapeInto(const float* from, float* values, int32_t count,
                                             Shape shape) {
    int32_t i = 0;
#if defined(__ARM_NEON) || defined(__GNUC__) || defined(__clang__)
    for (; i + 4 <= count; i += 4) {
        lanes::store(values + i, shape(lanes::load(from + i), i));
    }
#endif
    for (; i < count; ++i) {
        values[i] = shape(from[i], i);
    }
}

// The first stage of an effect that starts with a shaper: frame[2 i] = shape(left[i], i) and
// frame[2 i + 1] = shape(right[i], i), four samples at a time; `shape` as for shapeOver.
template <class Shape>
[[gnu::always_inline]] inline void shapeFromDry(const StagedPart& part, Shape shape) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= part.count; i += 4) {
        float32x4x2_t both;
        both.val[0] = shape(vld1q_f32(part.left + i), i);
        both.val[1] = shape(vld1q_f32(part.right + i), i);
        vst2q_f32(part.frame + 2 * i, both);
    }
#elif defined(__GNUC__) || defined(__clang__)
    for (; i + 4 <= part.count; i += 4) {
        const lanes::Four left = shape(lanes::load(part.left + i), i);
        const lanes::Four right = shape(lanes::load(part.right + i), i);
        for (int32_t k = 0; k < 4; ++k) {
            part.frame[2 * (i + k)] = left[k];
            part.frame[2 * (i + k) + 1] = right[k];
        }
    }
#endif
    for (; i < part.count; ++i) {
        part.frame[2 * i] = shape(part.left[i], i);
        part.frame[2 * i + 1] = shape(part.right[i], i);
    }
}

#if defined(__ARM_NEON)
// flushTiny on both lanes.
[[gnu::always_inline]] inline float32x2_t flushTinyPair(float32x2_t x) {
    return lanes::flushBelow(x, vdup_n_f32(1e-15f));
}
#endif

// frame[2 i] = frame[2 i + 1] = mono[i].
[[gnu::always_inline]] inline void duplicateToPair(const float* mono, float* frame, int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        float32x4x2_t both;
        both.val[0] = vld1q_f32(mono + i);
        both.val[1] = both.val[0];
        vst2q_f32(frame + 2 * i, both);
    }
#endif
    for (; i < count; ++i) {
        frame[2 * i] = mono[i];
        frame[2 * i + 1] = mono[i];
    }
}

// biquadStep of the left section on every left value and of the right one on every right value;
// FromMono: the pairs are first mono[i] on both channels (duplicateToPair).
template <bool FmaCode, bool FromMono = false>
[[gnu::always_inline]] inline void biquadPairOver(Biquad& left, Biquad& right, float* frame,
                                                  int32_t count, const float* mono = nullptr) {
#if defined(__ARM_NEON)
    const float32x2_t b0 = {left.b0, right.b0};
    const float32x2_t b1 = {left.b1, right.b1};
    const float32x2_t b2 = {left.b2, right.b2};
    // -(y a1) is y (-a1) exactly: the product's rounding is symmetric in sign.
    const float32x2_t negatedA1 = {-left.a1, -right.a1};
    const float32x2_t negatedA2 = {-left.a2, -right.a2};
    float32x2_t z1 = {left.z1, right.z1};
    float32x2_t z2 = {left.z2, right.z2};
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        float32x2_t x;
        if constexpr (FromMono) {
            x = vld1_dup_f32(mono + i);
        } else {
            x = vld1_f32(frame + 2 * i);
        }
        const float32x2_t y = vfma_f32(z1, b0, x);
        const float32x2_t nextZ1 = vadd_f32(z2, vfma_f32(vmul_f32(y, negatedA1), b1, x));
        const float32x2_t nextZ2 = vfma_f32(vmul_f32(y, negatedA2), b2, x);
        z1 = flushTinyPair(nextZ1);
        z2 = flushTinyPair(nextZ2);
        vst1_f32(frame + 2 * i, y);
    }
    left.z1 = vget_lane_f32(z1, 0);
    right.z1 = vget_lane_f32(z1, 1);
    left.z2 = vget_lane_f32(z2, 0);
    right.z2 = vget_lane_f32(z2, 1);
#else
    if constexpr (FromMono) {
        duplicateToPair(mono, frame, count);
    }
#if KRAVLON_PAIR_LANES
    // The FMA code only: the baseline builds each fused multiply-add from double precision,
    // which four lanes at a time costs more than the channels one by one.
    if constexpr (FmaCode) {
        BiquadLanes both(left, right);
        for (int32_t i = 0; i < count; ++i) {
            const lanes::Four y =
                both.step<FmaCode>(lanes::pairLanes(frame[2 * i], frame[2 * i + 1]));
            frame[2 * i] = y[0];
            frame[2 * i + 1] = y[1];
        }
        both.store(left, right);
        return;
    }
#endif
    Biquad l = left;
    Biquad r = right;
    for (int32_t i = 0; i < count; ++i) {
        frame[2 * i] = biquadStep<FmaCode>(l, frame[2 * i]);
        frame[2 * i + 1] = biquadStep<FmaCode>(r, frame[2 * i + 1]);
    }
    left = l;
    right = r;
#endif
}

// dcBlock with each channel's coefficient and state.
template <bool FmaCode>
[[gnu::always_inline]] inline void dcBlockPairOver(DcBlockers& state, float* frame, int32_t count) {
#if defined(__ARM_NEON)
    const float32x2_t coefficient = {state.dcCoeffLeft, state.dcCoeffRight};
    float32x2_t offset = {state.dcStateLeft, state.dcStateRight};
    for (int32_t i = 0; i < count; ++i) {
        const float32x2_t x = vld1_f32(frame + 2 * i);
        offset = flushTinyPair(vfma_f32(offset, coefficient, vsub_f32(x, offset)));
        vst1_f32(frame + 2 * i, vsub_f32(x, offset));
    }
    state.dcStateLeft = vget_lane_f32(offset, 0);
    state.dcStateRight = vget_lane_f32(offset, 1);
#else
#if KRAVLON_PAIR_LANES
    // The FMA code only: the baseline builds each fused multiply-add from double precision,
    // which four lanes at a time costs more than the channels one by one.
    if constexpr (FmaCode) {
        DcBlockLanes both(state);
        for (int32_t i = 0; i < count; ++i) {
            const lanes::Four y =
                both.step<FmaCode>(lanes::pairLanes(frame[2 * i], frame[2 * i + 1]));
            frame[2 * i] = y[0];
            frame[2 * i + 1] = y[1];
        }
        both.store(state);
        return;
    }
#endif
    const float coefficientLeft = state.dcCoeffLeft;
    const float coefficientRight = state.dcCoeffRight;
    float left = state.dcStateLeft;
    float right = state.dcStateRight;
    for (int32_t i = 0; i < count; ++i) {
        frame[2 * i] = dcBlock<FmaCode>(frame[2 * i], coefficientLeft, left);
        frame[2 * i + 1] = dcBlock<FmaCode>(frame[2 * i + 1], coefficientRight, right);
    }
    state.dcStateLeft = left;
    state.dcStateRight = right;
#endif
}

// mono[i] = (left[i] + right[i]) * 0.5, four at a time.
[[gnu::always_inline]] inline void midOfPair(const float* left, const float* right, float* mono,
                                             int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        vst1q_f32(mono + i, vmulq_f32(vaddq_f32(vld1q_f32(left + i), vld1q_f32(right + i)),
                                      vdupq_n_f32(0.5f)));
    }
#endif
    for (; i < count; ++i) {
        mono[i] = (left[i] + right[i]) * 0.5f;
    }
}

// frame[2 i] += left[i] - low[i] and frame[2 i + 1] += right[i] - low[i]: a processed pair
// with the dry pair less a band of it, four samples at a time.
[[gnu::always_inline]] inline void addDryLessBand(float* frame, const float* left,
                                                  const float* right, const float* low,
                                                  int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        float32x4x2_t both = vld2q_f32(frame + 2 * i);
        const float32x4_t band = vld1q_f32(low + i);
        both.val[0] = vaddq_f32(both.val[0], vsubq_f32(vld1q_f32(left + i), band));
        both.val[1] = vaddq_f32(both.val[1], vsubq_f32(vld1q_f32(right + i), band));
        vst2q_f32(frame + 2 * i, both);
    }
#endif
    for (; i < count; ++i) {
        frame[2 * i] = frame[2 * i] + (left[i] - low[i]);
        frame[2 * i + 1] = frame[2 * i + 1] + (right[i] - low[i]);
    }
}

// frame[2 i] = combine(frame[2 i], left[i], i) and frame[2 i + 1] = combine(frame[2 i + 1],
// right[i], i): a processed pair with its dry pair, four samples at a time.
template <class Combine>
[[gnu::always_inline]] inline void combineWithDry(float* frame, const float* left,
                                                  const float* right, int32_t count,
                                                  Combine combine) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        float32x4x2_t both = vld2q_f32(frame + 2 * i);
        both.val[0] = combine(both.val[0], vld1q_f32(left + i), i);
        both.val[1] = combine(both.val[1], vld1q_f32(right + i), i);
        vst2q_f32(frame + 2 * i, both);
    }
#endif
    for (; i < count; ++i) {
        frame[2 * i] = combine(frame[2 * i], left[i], i);
        frame[2 * i + 1] = combine(frame[2 * i + 1], right[i], i);
    }
}

// The lane forms of the shared shapers: each lane gets exactly the scalar function's value (the
// scalar functions branch; these compute every branch's value and select). The effects' own
// curves have their lane forms beside their scalar ones.
namespace lanes {

template <bool FmaCode, class V>
[[gnu::always_inline]] inline V tanhApprox(V x) {
    const V t = mul(x, x);
    V n = add(t, splat<V>(378.0f));
    n = fusedMulAdd<FmaCode>(t, n, splat<V>(17325.0f));
    V d = fusedMulAdd<FmaCode>(t, splat<V>(28.0f), splat<V>(3150.0f));
    d = fusedMulAdd<FmaCode>(t, d, splat<V>(62370.0f));
    n = fusedMulAdd<FmaCode>(t, n, splat<V>(135135.0f));
    const V ratio = div(mul(x, n), fusedMulAdd<FmaCode>(t, d, splat<V>(135135.0f)));
    const V limited = greaterSelect(x, splat<V>(4.97f), splat<V>(1.0f), ratio);
    return greaterSelect(splat<V>(-4.97f), x, splat<V>(-1.0f), limited);
}

template <class V>
[[gnu::always_inline]] inline V limitTo(V x, float lowest, float highest) {
    const V high = greaterSelect(x, splat<V>(highest), splat<V>(highest), x);
    return greaterSelect(splat<V>(lowest), x, splat<V>(lowest), high);
}

// floorFor on every lane: one instruction on AArch64 (and with the rounding instruction on
// x86_64); elsewhere floorFloat's steps on the four lanes at once: magnitudes of 2^23 and above,
// infinities and NaN pass unchanged, others truncate through the integers (exact below 2^23),
// step down where that rounded up and keep the sign of x, as -0.5 floors to -1 and -0.0 to -0.0.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V floorOf(V x) {
    if constexpr (sizeof(V) == sizeof(float)) {
        return floorFor<FmaCode>(x);
    } else {
#if defined(__aarch64__)
        return vrndmq_f32(x);
#elif defined(__ARM_NEON)
        const uint32x4_t inRange = vcaltq_f32(x, vdupq_n_f32(8388608.0f));
        const Four clamped = vbslq_f32(inRange, x, vdupq_n_f32(0.0f));
        Four whole = vcvtq_f32_s32(vcvtq_s32_f32(clamped));
        whole = vbslq_f32(greaterMask(whole, clamped), vsubq_f32(whole, vdupq_n_f32(1.0f)), whole);
        whole = vbslq_f32(vdupq_n_u32(0x80000000u), x, whole);
        return vbslq_f32(inRange, whole, x);
#else
        if constexpr (FmaCode) {
#if defined(__x86_64__)
            // The FMA code runs only on CPUs with AVX: one rounding instruction for the four
            // lanes, towards minus infinity and without the inexact exception, as floorf.
            // Written out because the builtin would need the instruction set on this function
            // rather than on the FMA loops it is inlined into; lane by lane through memory it
            // cost a stalled reload.
            V values;
            __asm__("vroundps $9, %1, %0" : "=x"(values) : "x"(x));
            return values;
#else
            V values;
            for (int k = 0; k < 4; ++k) {
                values[k] = __builtin_floorf(x[k]);
            }
            return values;
#endif
        } else {
            using Whole = int32_t __attribute__((vector_size(16)));
            const Whole inRange = absolute(x) < splat<V>(8388608.0f);
            const V clamped = inRange ? x : splat<V>(0.0f);
            V whole = __builtin_convertvector(__builtin_convertvector(clamped, Whole), V);
            whole = whole > clamped ? whole - splat<V>(1.0f) : whole;
            Whole wholeBits;
            Whole signBits;
            std::memcpy(&wholeBits, &whole, sizeof whole);
            std::memcpy(&signBits, &x, sizeof x);
            wholeBits = (wholeBits & 0x7FFFFFFF) | (signBits & static_cast<int32_t>(0x80000000u));
            std::memcpy(&whole, &wholeBits, sizeof whole);
            return inRange ? whole : x;
        }
#endif
    }
}

template <bool FmaCode, class V>
[[gnu::always_inline]] inline V foldWave(V x, V g) {
    const V t = fusedMulAdd<FmaCode>(mul(g, x), splat<V>(0.25f), splat<V>(0.25f));
    const V f = add(sub(t, floorOf<FmaCode>(t)), splat<V>(-0.5f));
    return fusedMulAdd<FmaCode>(absolute(f), splat<V>(-4.0f), splat<V>(1.0f));
}

template <bool FmaCode, class V>
[[gnu::always_inline]] inline V quantize(V x, V levels) {
    return div(floorOf<FmaCode>(fusedMulAdd<FmaCode>(x, levels, splat<V>(0.5f))), levels);
}

// fastPow2 on every lane. The conversion of the scaled value to the bit pattern saturates as
// fastPow2's limits do: zero for not-a-number and values not above zero, all ones from 2^32.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V fastPow2(V p) {
    if constexpr (sizeof(V) == sizeof(float)) {
        return ::fastPow2<FmaCode>(p);
    } else {
#if defined(__ARM_NEON)
        const V low = splat<V>(-126.0f);
        const V high = splat<V>(126.0f);
        const V clamped = greaterSelect(p, high, high, greaterSelect(low, p, low, p));
        const V fraction = sub(clamped, floorOf<FmaCode>(clamped));
        V v = add(clamped, splat<V>(121.2740575f));
        v = add(v, div(splat<V>(27.7280233f), sub(splat<V>(4.84252568f), fraction)));
        v = fusedMulAdd<FmaCode>(fraction, splat<V>(-1.49012907f), v);
        v = mul(v, splat<V>(8388608.0f));
        return vreinterpretq_f32_u32(vcvtq_u32_f32(v));
#else
        V result;
        for (int k = 0; k < 4; ++k) {
            result[k] = ::fastPow2<FmaCode>(p[k]);
        }
        return result;
#endif
    }
}

// dbGain on every lane.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline V dbGain(V d) {
    return fastPow2<FmaCode>(mul(d, splat<V>(0.1660964f)));
}

} // namespace lanes

// sampleHold on every pair of the part, pair i held for hold.scalar(i) samples.
template <class Term>
[[gnu::always_inline]] inline void holdPairs(HeldPair& state, float* frame, int32_t count,
                                             const Term& hold) {
    for (int32_t i = 0; i < count; ++i) {
        sampleHold(state, frame[2 * i], frame[2 * i + 1], hold.scalar(i));
    }
}

// The amounts of one part of a chunk: `Ramped` false when every one equals amounts[0] (a
// settled amount), true while it ramps, one per sample.
template <bool Ramped>
struct PartAmounts {
    const float* amounts;
    int32_t count;
};

// What an effect derives from its amount (a drive, a number of levels...) over one part, as its
// stages read it: at a constant amount one value, computed once; while the amount ramps one per
// sample, computed four samples at a time by the same `derive` (which takes lanes::Four or float
// and computes the same on each lane), so every sample gets exactly the value of its own amount.
// A SampleTerm is read by sample index (shapeFromDry, combineWithDry, the mono band of
// "808 Purr"), a PairTerm by the index of a value of the interleaved frame (shapeOver on it),
// where samples i / 2 take their value twice.
template <bool Ramped, bool Paired>
class PartTerm;

template <bool Paired>
class PartTerm<false, Paired> {
public:
    template <class Derive>
    [[gnu::always_inline]] PartTerm(const PartAmounts<false>& part, Derive derive)
        : value(derive(part.amounts[0])) {}
    template <class V>
    [[gnu::always_inline]] V at(int32_t) const {
        return lanes::splat<V>(value);
    }
    [[gnu::always_inline]] float scalar(int32_t) const { return value; }

private:
    float value;
};

template <bool Paired>
class PartTerm<true, Paired> {
public:
    template <class Derive>
    [[gnu::always_inline]] PartTerm(const PartAmounts<true>& part, Derive derive) {
        int32_t i = 0;
#if defined(__ARM_NEON) || defined(__GNUC__) || defined(__clang__)
        for (; i + 4 <= part.count; i += 4) {
            const lanes::Four v = derive(lanes::load(part.amounts + i));
            if constexpr (Paired) {
#if defined(__ARM_NEON)
                float32x4x2_t twice;
                twice.val[0] = v;
                twice.val[1] = v;
                vst2q_f32(values + 2 * i, twice);
#else
                for (int32_t k = 0; k < 4; ++k) {
                    values[2 * (i + k)] = v[k];
                    values[2 * (i + k) + 1] = v[k];
                }
#endif
            } else {
                lanes::store(values + i, v);
            }
        }
#endif
        for (; i < part.count; ++i) {
            const float v = derive(part.amounts[i]);
            if constexpr (Paired) {
                values[2 * i] = v;
                values[2 * i + 1] = v;
            } else {
                values[i] = v;
            }
        }
    }
    template <class V>
    [[gnu::always_inline]] V at(int32_t i) const {
        if constexpr (sizeof(V) == sizeof(float)) {
            return values[i];
        } else {
            return lanes::load(values + i);
        }
    }
    [[gnu::always_inline]] float scalar(int32_t i) const { return values[i]; }

private:
    alignas(16) float values[Paired ? 2 * kStagedPart : kStagedPart];
};

template <bool Ramped>
using SampleTerm = PartTerm<Ramped, false>;
template <bool Ramped>
using PairTerm = PartTerm<Ramped, true>;
