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
// Flush-to-zero and denormals-are-zero act on both versions alike (the float inputs on their
// conversion, the float result on its rounding; no double step comes near double subnormals),
// and infinities and NaN pass through the plain sum.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

inline float fusedMultiplyAddFromDouble(float a, float b, float c) {
    const double product = static_cast<double>(a) * static_cast<double>(b);
    const double addend = static_cast<double>(c);
    const double sum = product + addend;
    const double addendPart = sum - product;
    const double productPart = sum - addendPart;
    const double error = (product - productPart) + (addend - addendPart);
    uint64_t bits;
    std::memcpy(&bits, &sum, sizeof bits);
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
