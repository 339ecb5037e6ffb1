// The grid's last step over one chunk once the output gain has settled: every sample times the
// same gain, through the soft limiter, into the host's channel. Four samples at a time in
// vector registers where the compiler offers vector types; a chunk whose samples all stay
// within the limiter's identity range (the usual case) is then written without the bend.
// Inline, single precision, audio-thread safe, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "grid/output_limiter.h"

// The limiter's identity range as float bits: a magnitude is within it exactly when its bits,
// compared as an integer, are at most these (not-a-number and infinities are above).
constexpr uint32_t kLimiterKneeBits = 0x3F733333u; // 0.95f
static_assert(sizeof(float) == sizeof(uint32_t), "32-bit float");

#if defined(__GNUC__) || defined(__clang__)
using Float4 = float __attribute__((vector_size(16)));
using Bits4 = uint32_t __attribute__((vector_size(16)));
#endif

// out[j] = limitOutput(work[j] * gain) for j < count (at most 64); `out` may be null, which
// writes nothing. The scaled samples go straight out; a chunk that reaches the bend is then
// written again, sample by sample, through the limiter.
inline void limitChunk(const float* work, float gain, float* out, int32_t count) {
    if (out == nullptr) {
        return;
    }
    uint32_t beyond = 0;
    int32_t j = 0;
#if defined(__GNUC__) || defined(__clang__)
    Bits4 beyondLanes = {0u, 0u, 0u, 0u};
    for (; j + 4 <= count; j += 4) {
        Float4 v;
        std::memcpy(&v, work + j, sizeof v);
        v = v * gain;
        std::memcpy(out + j, &v, sizeof v);
        Bits4 bits;
        std::memcpy(&bits, &v, sizeof bits);
        beyondLanes |= (bits & 0x7FFFFFFFu) > kLimiterKneeBits;
    }
    beyond = beyondLanes[0] | beyondLanes[1] | beyondLanes[2] | beyondLanes[3];
#endif
    for (; j < count; ++j) {
        const float scaled = work[j] * gain;
        out[j] = scaled;
        uint32_t bits;
        std::memcpy(&bits, &scaled, sizeof bits);
        beyond |= (bits & 0x7FFFFFFFu) > kLimiterKneeBits ? 1u : 0u;
    }
    if (beyond == 0u) {
        return;
    }
    for (j = 0; j < count; ++j) {
        out[j] = limitOutput(work[j] * gain);
    }
}
