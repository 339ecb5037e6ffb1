// Signal primitives shared by the effects: floors without a library call, denormal guard,
// fast power of two and decibel gain, rational tanh, the biquad step and the DC blocker.
// All inline and single precision (floorDouble aside); none allocates or calls a library
// function, so they are safe on the audio thread of every target.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "product/fused_multiply_add.h"
#include "product/state_parts.h"

// floor(x) for every float. On AArch64 std::floor is the one rounding instruction frintm;
// elsewhere it is a libm call (32-bit ARM, x86_64 without SSE 4.1), so the floor is built
// here: values of magnitude 2^23 and above (and infinities) are already whole and NaN
// passes through, so the int conversion only ever sees values it can hold. copysign keeps
// floor(-0) = -0.
inline float floorFloat(float x) {
#if defined(__aarch64__)
    return std::floor(x);
#else
    if (!(std::fabs(x) < 8388608.0f)) {
        return x;
    }
    float whole = static_cast<float>(static_cast<int32_t>(x));
    if (whole > x) {
        whole -= 1.0f;
    }
    return std::copysign(whole, x);
#endif
}

// floorFloat for code that runs only on CPUs with a rounding instruction for floats (the
// x86_64 version of the frame for AVX2 and FMA, which includes SSE 4.1): there std::floor
// compiles to that one instruction. Both give the floor of every float.
template <bool FmaCode>
inline float floorFor(float x) {
    if constexpr (FmaCode) {
        return __builtin_floorf(x);
    } else {
        return floorFloat(x);
    }
}

// floor(x) for every double. A double to 64-bit integer conversion is a library call on
// 32-bit ARM, so this rounds with the 2^52 shift instead: below 2^52 in magnitude, adding
// and removing 2^52 rounds to a whole number exactly; the correction makes it the floor.
inline double floorDouble(double x) {
    constexpr double kTwoPow52 = 4503599627370496.0;
    if (!(std::fabs(x) < kTwoPow52)) {
        return x;
    }
    double whole = x >= 0.0 ? (x + kTwoPow52) - kTwoPow52 : (x - kTwoPow52) + kTwoPow52;
    if (whole > x) {
        whole -= 1.0;
    }
    return std::copysign(whole, x);
}

// Filter, follower and DC-blocker states this small are stored as zero so that decays never
// reach denormal numbers.
inline float flushTiny(float x) { return std::fabs(x) < 1e-15f ? 0.0f : x; }

// 2^p, relative error below about 0.007 %; whole p from -94 to 6 give exact powers of two.
// Builds the float's bit pattern from p with a rational correction of the fraction. The
// constants are the single-precision values of 121.2740575, 27.7280233, 4.84252568 and
// 1.49012907.
template <bool FmaCode = false>
inline float fastPow2(float p) {
    const float clamped = p > 126.0f ? 126.0f : (p < -126.0f ? -126.0f : p);
    const float fraction = clamped - floorFloat(clamped);
    float v = clamped + 121.2740575f;
    v = v + 27.7280233f / (4.84252568f - fraction);
    v = fusedMultiplyAdd<FmaCode>(fraction, -1.49012907f, v);
    v = v * 8388608.0f;
    uint32_t bits;
    if (!(v > 0.0f)) {
        bits = 0u;
    } else if (v >= 4294967296.0f) {
        bits = 0xFFFFFFFFu;
    } else {
        bits = static_cast<uint32_t>(v);
    }
    float result;
    std::memcpy(&result, &bits, sizeof result);
    return result;
}

// Linear gain of d decibels; 0.1660964 is log2(10) / 20.
inline float dbGain(float d) { return fastPow2(d * 0.1660964f); }

// The [7/6] Pade approximant of tanh, limited to exactly +-1 beyond +-4.97. NaN passes
// through (neither limit test holds).
template <bool FmaCode = false>
inline float tanhApprox(float x) {
    if (x > 4.97f) {
        return 1.0f;
    }
    if (x < -4.97f) {
        return -1.0f;
    }
    const float t = x * x;
    float n = t + 378.0f;
    n = fusedMultiplyAdd<FmaCode>(t, n, 17325.0f);
    float d = fusedMultiplyAdd<FmaCode>(t, 28.0f, 3150.0f);
    d = fusedMultiplyAdd<FmaCode>(t, d, 62370.0f);
    n = fusedMultiplyAdd<FmaCode>(t, n, 135135.0f);
    return (x * n) / fusedMultiplyAdd<FmaCode>(t, d, 135135.0f);
}

// One sample through a second-order section in transposed direct form II.
template <bool FmaCode = false>
inline float biquadStep(Biquad& filter, float x) {
    const float y = fusedMultiplyAdd<FmaCode>(filter.b0, x, filter.z1);
    const float z1 = filter.z2 + fusedMultiplyAdd<FmaCode>(filter.b1, x, -(y * filter.a1));
    const float z2 = fusedMultiplyAdd<FmaCode>(filter.b2, x, -(y * filter.a2));
    filter.z1 = flushTiny(z1);
    filter.z2 = flushTiny(z2);
    return y;
}

// One-pole high-pass: the state follows the input's offset, which is subtracted.
template <bool FmaCode = false>
inline float dcBlock(float x, float coefficient, float& state) {
    state = flushTiny(fusedMultiplyAdd<FmaCode>(coefficient, x - state, state));
    return x - state;
}
