// The grid's last step over one chunk once the output gain has settled: every sample times the
// same gain, through the soft limiter, into the host's channel. Four samples at a time in
// vector registers where the compiler offers vector types; a chunk whose samples all stay
// within the limiter's identity range (the usual case) is then written without the bend.
// Inline, single precision, audio-thread safe, no allocation.
#pragma once

#include <cstdint>
#include <cstring>

#include "grid/output_limiter.h"

#if defined(__arm__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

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
#if defined(__arm__) && defined(__ARM_NEON)
    // 32-bit ARM: NEON always flushes subnormal operands and results to zero, where the VFP
    // does so only in flush-to-zero mode, and answers the default NaN. So a lane that came out
    // as zero from a non-zero input is marked like one beyond the knee (not-a-number is
    // already): such a chunk is written again through the scalar path, and every sample is
    // what the VFP computes in the mode in force.
    const uint32x4_t knee = vdupq_n_u32(kLimiterKneeBits);
    const uint32x4_t magnitude = vdupq_n_u32(0x7FFFFFFFu);
    uint32x4_t beyondLanes = vdupq_n_u32(0u);
    for (; j + 4 <= count; j += 4) {
        const float32x4_t in = vld1q_f32(work + j);
        const float32x4_t scaled = vmulq_n_f32(in, gain);
        vst1q_f32(out + j, scaled);
        const uint32x4_t bits = vandq_u32(vreinterpretq_u32_f32(scaled), magnitude);
        const uint32x4_t flushed = vandq_u32(vceqq_u32(bits, vdupq_n_u32(0u)),
                                             vtstq_u32(vreinterpretq_u32_f32(in), magnitude));
        beyondLanes = vorrq_u32(beyondLanes, vorrq_u32(vcgtq_u32(bits, knee), flushed));
    }
    beyond = vgetq_lane_u32(beyondLanes, 0) | vgetq_lane_u32(beyondLanes, 1) |
             vgetq_lane_u32(beyondLanes, 2) | vgetq_lane_u32(beyondLanes, 3);
#elif defined(__GNUC__) || defined(__clang__)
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
