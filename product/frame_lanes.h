// Four float lanes for the memoryless steps of the effect frame, and the same operations on one
// float, so that a step written once runs four samples at a time and on the chunk's last few
// samples alone. Each lane computes exactly what the scalar operation computes in the block
// driver's flush-to-zero mode:
// - AArch64: Advanced SIMD is IEEE and follows FPCR as the scalar unit does.
// - 32-bit ARM: NEON always flushes subnormal operands and results to zero and rounds to
//   nearest, which is what the VFP does with FPSCR.FZ set; it answers the default NaN, which
//   changes only a NaN's payload (a NaN leaves the grid as silence and resets the effect).
//   NEON has no division, so a quotient is four VFP divisions, on the lanes in place.
// - Elsewhere the compiler's generic vectors, whose lanes are the scalar operations.
// Inline, audio-thread safe, no library call.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "product/fused_multiply_add.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace lanes {

// One float.
inline float add(float a, float b) { return a + b; }
inline float sub(float a, float b) { return a - b; }
inline float mul(float a, float b) { return a * b; }
inline float div(float a, float b) { return a / b; }
// FmaCode: whether the code runs on CPUs with an FMA instruction (see fused_multiply_add.h).
template <bool FmaCode>
inline float fusedMulAdd(float a, float b, float c) {
    return fusedMultiplyAdd<FmaCode>(a, b, c);
}
inline float absolute(float a) { return std::fabs(a); }
// a > b ? x : y
inline float greaterSelect(float a, float b, float x, float y) { return a > b ? x : y; }
// a >= b ? x : y
inline float atLeastSelect(float a, float b, float x, float y) { return a >= b ? x : y; }
// a > highest ? highest : a, and lowest > a ? lowest : a.
inline float atMost(float a, float highest) { return a > highest ? highest : a; }
inline float atLeast(float a, float lowest) { return lowest > a ? lowest : a; }
// Every lane x.
template <class V>
V splat(float x);
template <>
inline float splat<float>(float x) {
    return x;
}

#if defined(__ARM_NEON)
using Four = float32x4_t;

// Lane masks of a == b, a > b and a >= b. GCC writes the ARMv7 intrinsics for these as generic
// vector comparisons and, NEON not being IEEE, lowers them to one VFP comparison per lane; the NEON
// instruction compares exactly as the VFP does in flush-to-zero mode.
#if defined(__aarch64__)
inline uint32x4_t equalMask(Four a, Four b) { return vceqq_f32(a, b); }
inline uint32x4_t greaterMask(Four a, Four b) { return vcgtq_f32(a, b); }
inline uint32x4_t atLeastMask(Four a, Four b) { return vcgeq_f32(a, b); }
inline uint32x2_t greaterMask(float32x2_t a, float32x2_t b) { return vcgt_f32(a, b); }
#else
inline uint32x4_t equalMask(Four a, Four b) {
    uint32x4_t mask;
    __asm__("vceq.f32 %q0, %q1, %q2" : "=w"(mask) : "w"(a), "w"(b));
    return mask;
}
inline uint32x4_t greaterMask(Four a, Four b) {
    uint32x4_t mask;
    __asm__("vcgt.f32 %q0, %q1, %q2" : "=w"(mask) : "w"(a), "w"(b));
    return mask;
}
inline uint32x4_t atLeastMask(Four a, Four b) {
    uint32x4_t mask;
    __asm__("vcge.f32 %q0, %q1, %q2" : "=w"(mask) : "w"(a), "w"(b));
    return mask;
}
inline uint32x2_t greaterMask(float32x2_t a, float32x2_t b) {
    uint32x2_t mask;
    __asm__("vcgt.f32 %P0, %P1, %P2" : "=w"(mask) : "w"(a), "w"(b));
    return mask;
}
#endif

// Lane mask of |a| < |b|. GCC writes vcalt_f32 against a constant on AArch64 as an absolute
// value and a comparison; the one instruction compares the same.
inline uint32x2_t absLessMask(float32x2_t a, float32x2_t b) {
#if defined(__aarch64__)
    uint32x2_t mask;
    __asm__("facgt %0.2s, %2.2s, %1.2s" : "=w"(mask) : "w"(a), "w"(b));
    return mask;
#else
    return vcalt_f32(a, b);
#endif
}

// Each lane of x, or zero where its magnitude is below `tiny` (the filters' and followers'
// flush of decaying states; a NaN lane stays).
inline float32x2_t flushBelow(float32x2_t x, float32x2_t tiny) {
    return vreinterpret_f32_u32(vbic_u32(vreinterpret_u32_f32(x), absLessMask(x, tiny)));
}

inline Four load(const float* p) { return vld1q_f32(p); }
inline void store(float* p, Four v) { vst1q_f32(p, v); }
template <>
inline Four splat<Four>(float x) {
    return vdupq_n_f32(x);
}
inline Four add(Four a, Four b) { return vaddq_f32(a, b); }
inline Four sub(Four a, Four b) { return vsubq_f32(a, b); }
inline Four mul(Four a, Four b) { return vmulq_f32(a, b); }
inline Four div(Four a, Four b) {
#if defined(__aarch64__)
    return vdivq_f32(a, b);
#else
    // Four VFP divisions on the lanes in place: the single registers s0 to s7 are the lanes of
    // q0 and q1. GCC passes lanes to the VFP only through memory or core registers.
    register Four x asm("q0") = a;
    register Four y asm("q1") = b;
    __asm__("vdiv.f32 s0, s0, s4\n\t"
            "vdiv.f32 s1, s1, s5\n\t"
            "vdiv.f32 s2, s2, s6\n\t"
            "vdiv.f32 s3, s3, s7"
            : "+w"(x)
            : "w"(y));
    return x;
#endif
}
template <bool FmaCode>
inline Four fusedMulAdd(Four a, Four b, Four c) {
    return vfmaq_f32(c, a, b);
}
inline Four absolute(Four a) { return vabsq_f32(a); }
inline Four greaterSelect(Four a, Four b, Four x, Four y) {
    return vbslq_f32(greaterMask(a, b), x, y);
}
// The minimum and maximum instructions give the same as the selections, a NaN lane staying NaN.
inline Four atMost(Four a, Four highest) { return vminq_f32(a, highest); }
inline Four atLeast(Four a, Four lowest) { return vmaxq_f32(a, lowest); }
inline Four atLeastSelect(Four a, Four b, Four x, Four y) {
    return vbslq_f32(atLeastMask(a, b), x, y);
}
#elif defined(__GNUC__) || defined(__clang__)
using Four = float __attribute__((vector_size(16)));
using FourBits = int32_t __attribute__((vector_size(16)));

inline Four load(const float* p) {
    Four v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void store(float* p, Four v) { std::memcpy(p, &v, sizeof v); }
template <>
inline Four splat<Four>(float x) {
    return Four{x, x, x, x};
}
inline Four add(Four a, Four b) { return a + b; }
inline Four sub(Four a, Four b) { return a - b; }
inline Four mul(Four a, Four b) { return a * b; }
inline Four div(Four a, Four b) { return a / b; }
template <bool FmaCode>
inline Four fusedMulAdd(Four a, Four b, Four c) {
    if constexpr (!FmaCode) {
        // fusedMultiplyAddFromDouble's common case on four lanes at once: the double sums,
        // rounded to float where none needs the rounding to odd; lane by lane otherwise.
        using FourDoubles = double __attribute__((vector_size(32)));
        using FourDoubleBits = int64_t __attribute__((vector_size(32)));
        const FourDoubles sum =
            __builtin_convertvector(a, FourDoubles) * __builtin_convertvector(b, FourDoubles) +
            __builtin_convertvector(c, FourDoubles);
        FourDoubleBits bits;
        std::memcpy(&bits, &sum, sizeof bits);
        FourDoubleBits rare;
        markRoundingToOdd(bits, rare);
        if ((rare[0] | rare[1] | rare[2] | rare[3]) == 0) {
            return __builtin_convertvector(sum, Four);
        }
    }
    Four r;
    for (int k = 0; k < 4; ++k) {
        r[k] = fusedMultiplyAdd<FmaCode>(a[k], b[k], c[k]);
    }
    return r;
}
inline Four absolute(Four a) {
    FourBits bits;
    std::memcpy(&bits, &a, sizeof bits);
    bits &= 0x7FFFFFFF;
    std::memcpy(&a, &bits, sizeof a);
    return a;
}
inline Four greaterSelect(Four a, Four b, Four x, Four y) { return a > b ? x : y; }
inline Four atMost(Four a, Four highest) { return a > highest ? highest : a; }
inline Four atLeast(Four a, Four lowest) { return lowest > a ? lowest : a; }
inline Four atLeastSelect(Four a, Four b, Four x, Four y) { return a >= b ? x : y; }
#endif

} // namespace lanes
