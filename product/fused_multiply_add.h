// a × b + c rounded once, as std::fma gives it, for every target's per-sample code. AArch64,
// 32-bit ARM (VFPv4) and the x86_64 frame code for AVX2 and FMA have it as one instruction.
// Elsewhere, the x86_64 baseline code, std::fma is a call into the math library, which also
// makes the compiler spill every vector register around it. There it is built inline from
// double precision instead, exactly:
// - the product of two floats fits a double exactly;
// - the sum is rounded to odd (Boldo and Melquiond, "Emulation of FMA and correctly rounded
//   sums: proved algorithms using rounding to odd", 2008): the round-to-nearest sum, moved to
//   its odd neighbour on the side of the exact sum when it is inexact and even, using the
//   exact error of Knuth's TwoSum;
// - rounding that to float, 29 bits shorter, then gives the correctly rounded a × b + c.
// The round-to-nearest sum already rounds right except on a float midpoint or below the normal
// floats (a nearer double would otherwise lie between it and the exact sum), so the rounding
// to odd is taken only there.
// Flush-to-zero and denormals-are-zero act on both versions alike (the float inputs on their
// conversion, the float result on its rounding; no double step comes near double subnormals),
// and infinities and NaN pass through the plain sum.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// Whether a double sum's bit pattern (one, or a vector of them) needs the rounding to odd
// before it is rounded to float. Rounding the double sum to float gives the right float unless
// the sum landed exactly on a midpoint between two normal floats (the 29 bits below a float's
// precision are 1 and 28 zeros) or lies below the normal floats, where the midpoints sit
// elsewhere; zero, infinities and NaN round right as they are. Nonzero in `needed` where it
// does (through references, so that vectors of bits cross no function boundary by value).
template <class Bits>
inline void markRoundingToOdd(const Bits& bits, Bits& needed) {
    constexpr int64_t kBelowFloat = (int64_t{1} << 29) - 1;
    constexpr int64_t kMidpoint = int64_t{1} << 28;
    constexpr int64_t kMagnitude = ~(int64_t{1} << 63);
    constexpr int64_t kSmallestNormalFloat = 0x3810000000000000; // 2^-126 as a double
    const Bits magnitude = bits & kMagnitude;
    needed = ((bits & kBelowFloat) == kMidpoint) |
             ((magnitude < kSmallestNormalFloat) & (magnitude != 0));
}

inline float fusedMultiplyAddFromDouble(float a, float b, float c) {
    const double product = static_cast<double>(a) * static_cast<double>(b);
    const double addend = static_cast<double>(c);
    const double sum = product + addend;
    int64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
    int64_t roundToOdd;
    markRoundingToOdd(bits, roundToOdd);
    if (roundToOdd == 0) {
        return static_cast<float>(sum);
    }
    const double addendPart = sum - product;
    const double productPart = sum - addendPart;
    const double error = (product - productPart) + (addend - addendPart);
    if (error != 0.0 && (bits & 1u) == 0 && sum - sum == 0.0) {
        const bool awayFromZero = (error > 0.0) == (sum > 0.0);
        bits = awayFromZero ? bits + 1 : bits - 1;
    }
    double roundedToOdd;
    std::memcpy(&roundedToOdd, &bits, sizeof roundedToOdd);
    return static_cast<float>(roundedToOdd);
}

// For code templated on whether it runs on CPUs with an FMA instruction (as floorFor is on
// the rounding instruction).
template <bool FmaInstruction>
inline float fusedMultiplyAdd(float a, float b, float c) {
#if defined(__x86_64__)
    if constexpr (!FmaInstruction) {
        return fusedMultiplyAddFromDouble(a, b, c);
    }
#endif
    return std::fma(a, b, c);
}

// Doubles keep std::fma: this one is for floats only, and would round a double's operands.
template <bool FmaCode>
double fusedMultiplyAdd(double a, double b, double c) = delete;
