// The soft limiter at the end of the grid's chain: the identity up to 0.95, then a tanh bend
// that reaches 1.0 at 1.1985, so no output sample exceeds full scale. Not-a-number and
// infinities come out as silence, so a fault in one effect never reaches the host.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

// One sample, single precision, inline and free of library calls: safe per sample on the
// audio thread of every target.
inline float limitOutput(float x) {
    constexpr uint32_t kSignBit = 0x80000000u;
    constexpr uint32_t kLargestFiniteBits = 0x7F7FFFFFu;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if ((bits & ~kSignBit) > kLargestFiniteBits) {
        return 0.0f;
    }
    const float magnitude = std::fabs(x);
    if (magnitude <= 0.95f) {
        return x;
    }
    const float t = 20.0f * (magnitude - 0.95f);
    float bent = 1.0f;
    if (!(t > 4.97f)) {
        // The [7/6] Pade approximant of tanh(t).
        const float t2 = t * t;
        const float t4 = t2 * t2;
        const float t6 = t4 * t2;
        const float numerator = t * (135135.0f + 17325.0f * t2 + 378.0f * t4 + t6);
        const float denominator = 135135.0f + 62370.0f * t2 + 3150.0f * t4 + 28.0f * t6;
        bent = 0.95f + 0.05f * (numerator / denominator);
    }
    uint32_t bentBits;
    std::memcpy(&bentBits, &bent, sizeof bentBits);
    bentBits |= bits & kSignBit;
    std::memcpy(&bent, &bentBits, sizeof bent);
    return bent;
}
