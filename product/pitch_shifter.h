// The octave-down pitch shifter of "Demon Vox": two taps sweep through the delay lines at
// half speed, half a sweep apart, each faded by a parabolic window that is zero where its
// delay jumps back. Inline, audio-thread safe, no allocation (the lines are allocated by
// prepare only).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "product/chunk_stages.h"
#include "product/frame_lanes.h"
#include "product/signal_primitives.h"

// The stereo delay lines and the taps' sweep over them, a part of an effect's state
// (state_parts.h). The lines hold pitchSize samples, a power of two.
struct PitchLines {
    std::vector<float> pitchLeft;
    std::vector<float> pitchRight;
    int32_t pitchSize = 8192;
    int32_t pitchWrite = 0;
    float pitchWindow = 2205.0f;
    float pitchPhase = 0.0f;

    // Thread of prepare, never while processing. Sizes the lines for the rate: the only
    // allocation, and only when they must grow. New lines are allocated before anything is
    // changed, so a failure (std::bad_alloc) leaves the previous lines, their size, window,
    // write position and phase as they were.
    void prepare(float rate) {
        const float window = rate * 0.055f;
        const int32_t target = static_cast<int32_t>(window * 4.5f) + 8;
        int32_t size = 1;
        while (size < target) {
            size *= 2;
        }

        const size_t length = static_cast<size_t>(size);
        if (pitchLeft.capacity() < length || pitchRight.capacity() < length) {
            std::vector<float> left(length, 0.0f);
            std::vector<float> right(length, 0.0f);
            pitchLeft.swap(left);
            pitchRight.swap(right);
        } else {
            // Same or smaller lines: reuse the storage, nothing is allocated.
            pitchLeft.assign(length, 0.0f);
            pitchRight.assign(length, 0.0f);
        }
        pitchSize = size;
        pitchWindow = window;
        pitchWrite = 0;
        pitchPhase = 0.0f;
    }

    // The lines fall silent and the taps start their sweep again; the write position stays.
    void reset(float) {
        std::fill(pitchLeft.begin(), pitchLeft.end(), 0.0f);
        std::fill(pitchRight.begin(), pitchRight.end(), 0.0f);
        pitchPhase = 0.0f;
    }
};

// Linear interpolation at fractional position `position` (0 <= position <= mask + 1).
template <bool FmaCode = false>
inline float readDelayLine(const float* buffer, int32_t mask, float position) {
    const int32_t whole = static_cast<int32_t>(position);
    const float fraction = position - static_cast<float>(whole);
    const float here = buffer[whole & mask];
    return fusedMultiplyAdd<FmaCode>(buffer[(whole + 1) & mask] - here, fraction, here);
}

// 4 p (1 - p) for a tap phase p in 0..1.
template <bool FmaCode>
inline float tapWeight(float phase) {
    const float half = phase * 0.5f;
    const float u = fusedMultiplyAdd<FmaCode>(half - floorFor<FmaCode>(half), -2.0f, 1.0f);
    return (u * 4.0f) * (1.0f - std::fabs(u));
}

// Reads the octave-down output for the sample written at `write` and advances the tap phase.
// FmaCode: see floorFor.
template <bool FmaCode>
[[gnu::always_inline]] inline void pitchDownRead(PitchLines& lines, int32_t write,
                                                 float& pitchedLeft, float& pitchedRight) {
    const int32_t size = lines.pitchSize;
    const int32_t mask = size - 1;
    const float window = lines.pitchWindow;
    const float* bufferLeft = lines.pitchLeft.data();
    const float* bufferRight = lines.pitchRight.data();

    float phase1 = lines.pitchPhase + 0.5f / window;
    phase1 = phase1 - floorFor<FmaCode>(phase1);
    lines.pitchPhase = phase1;
    float phase2 = phase1 + 0.5f;
    if (phase2 >= 1.0f) {
        phase2 = phase2 - 1.0f;
    }

    // Each tap lies 2 to window + 2 samples behind the write position, and prepare
    // makes size at least 4.5 window + 8, so after the wrap 0 <= delay <= size (size itself
    // only by rounding, which the masks fold back to 0): the int conversions in
    // readDelayLine always hold their value.
    float delay1 = static_cast<float>(write) - fusedMultiplyAdd<FmaCode>(phase1, window, 2.0f);
    if (delay1 < 0.0f) {
        delay1 = delay1 + static_cast<float>(size);
    }
    float delay2 = static_cast<float>(write) - fusedMultiplyAdd<FmaCode>(phase2, window, 2.0f);
    if (delay2 < 0.0f) {
        delay2 = delay2 + static_cast<float>(size);
    }

    const float weight1 = tapWeight<FmaCode>(phase1);
    const float weight2 = tapWeight<FmaCode>(phase2);
    pitchedLeft =
        fusedMultiplyAdd<FmaCode>(readDelayLine<FmaCode>(bufferLeft, mask, delay1), weight1,
                                  weight2 * readDelayLine<FmaCode>(bufferLeft, mask, delay2));
    pitchedRight =
        fusedMultiplyAdd<FmaCode>(readDelayLine<FmaCode>(bufferRight, mask, delay1), weight1,
                                  weight2 * readDelayLine<FmaCode>(bufferRight, mask, delay2));
}

// Writes `count` stereo samples into the pitch delay lines ahead of their reads. The reads of
// a sample touch the lines only from window + 2 samples behind it to 1 behind it, and the
// sample rate is at least 8000 Hz, so window >= 440 and size >= 4.5 window + 8: fewer than
// size - window - 2 samples (far more than a chunk part) may be written before the first of
// them is read without any read seeing a later sample.
inline void pitchDownWrite(PitchLines& lines, const float* left, const float* right,
                           int32_t count) {
    const int32_t size = lines.pitchSize;
    const int32_t write = lines.pitchWrite;
    // Up to the end of the lines, then the rest from their start.
    const int32_t first = count < size - write ? count : size - write;
    for (int32_t i = 0; i < first; ++i) {
        lines.pitchLeft[write + i] = left[i];
        lines.pitchRight[write + i] = right[i];
    }
    for (int32_t i = first; i < count; ++i) {
        lines.pitchLeft[i - first] = left[i];
        lines.pitchRight[i - first] = right[i];
    }
    lines.pitchWrite = (write + count) & (size - 1);
}

// The second tap's phase, both delays and both weights of pitchDownRead from the first tap's
// phase and the write position, on one float or four lanes.
template <bool FmaCode, class V>
[[gnu::always_inline]] inline void tapTerms(V phase1, V writePosition, float window, float size,
                                            V& delay1, V& delay2, V& weight1, V& weight2) {
    const V one = lanes::splat<V>(1.0f);
    V phase2 = lanes::add(phase1, lanes::splat<V>(0.5f));
    phase2 = lanes::atLeastSelect(phase2, one, lanes::sub(phase2, one), phase2);
    const V zero = lanes::splat<V>(0.0f);
    const V lineSize = lanes::splat<V>(size);
    const V windowV = lanes::splat<V>(window);
    const V two = lanes::splat<V>(2.0f);
    delay1 = lanes::sub(writePosition, lanes::fusedMulAdd<FmaCode>(phase1, windowV, two));
    delay1 = lanes::greaterSelect(zero, delay1, lanes::add(delay1, lineSize), delay1);
    delay2 = lanes::sub(writePosition, lanes::fusedMulAdd<FmaCode>(phase2, windowV, two));
    delay2 = lanes::greaterSelect(zero, delay2, lanes::add(delay2, lineSize), delay2);
    const auto weight = [one](V phase) __attribute__((always_inline)) {
        const V half = lanes::mul(phase, lanes::splat<V>(0.5f));
        const V u = lanes::fusedMulAdd<FmaCode>(lanes::sub(half, lanes::floorOf<FmaCode>(half)),
                                                lanes::splat<V>(-2.0f), one);
        return lanes::mul(lanes::mul(u, lanes::splat<V>(4.0f)),
                          lanes::sub(one, lanes::absolute(u)));
    };
    weight1 = weight(phase1);
    weight2 = weight(phase2);
}

// pitchDownRead for every sample of a part at once, the part's pairs written into the lines at
// write, write + 1, ... (masked): the tap phases sample by sample (each needs the last), the
// delays, weights and read positions four samples at a time, then the interpolated reads pair
// by pair into frame. Every value takes exactly pitchDownRead's operations. Without NEON
// (x86_64) the passes cost more than they save (measured): there the part reads sample by
// sample.
template <bool FmaCode>
[[gnu::always_inline]] inline void pitchDownReadPart(PitchLines& lines, int32_t write, float* frame,
                                                     int32_t count) {
#if !defined(__ARM_NEON)
    const int32_t lineMask = lines.pitchSize - 1;
    for (int32_t k = 0; k < count; ++k) {
        pitchDownRead<FmaCode>(lines, (write + k) & lineMask, frame[2 * k], frame[2 * k + 1]);
    }
#else
    const int32_t size = lines.pitchSize;
    const int32_t mask = size - 1;
    const float window = lines.pitchWindow;
    const float lineSize = static_cast<float>(size);
    alignas(16) float phases[kStagedPart];
    alignas(16) int32_t here1[kStagedPart];
    alignas(16) int32_t next1[kStagedPart];
    alignas(16) int32_t here2[kStagedPart];
    alignas(16) int32_t next2[kStagedPart];
    alignas(16) float fraction1[kStagedPart];
    alignas(16) float fraction2[kStagedPart];
    alignas(16) float weights1[kStagedPart];
    alignas(16) float weights2[kStagedPart];

    float phase = lines.pitchPhase;
    for (int32_t i = 0; i < count; ++i) {
        phase = phase + 0.5f / window;
        phase = phase - floorFor<FmaCode>(phase);
        phases[i] = phase;
    }
    lines.pitchPhase = phase;

    int32_t i = 0;
#if defined(__ARM_NEON)
    const int32x4_t laneOffsets = {0, 1, 2, 3};
    const int32x4_t masks = vdupq_n_s32(mask);
    for (; i + 4 <= count; i += 4) {
        const int32x4_t written = vandq_s32(vaddq_s32(vdupq_n_s32(write + i), laneOffsets), masks);
        lanes::Four delay1;
        lanes::Four delay2;
        lanes::Four weight1;
        lanes::Four weight2;
        tapTerms<FmaCode>(lanes::load(phases + i), vcvtq_f32_s32(written), window, lineSize, delay1,
                          delay2, weight1, weight2);
        const int32x4_t whole1 = vcvtq_s32_f32(delay1);
        const int32x4_t whole2 = vcvtq_s32_f32(delay2);
        vst1q_s32(here1 + i, vandq_s32(whole1, masks));
        vst1q_s32(next1 + i, vandq_s32(vaddq_s32(whole1, vdupq_n_s32(1)), masks));
        vst1q_s32(here2 + i, vandq_s32(whole2, masks));
        vst1q_s32(next2 + i, vandq_s32(vaddq_s32(whole2, vdupq_n_s32(1)), masks));
        lanes::store(fraction1 + i, lanes::sub(delay1, vcvtq_f32_s32(whole1)));
        lanes::store(fraction2 + i, lanes::sub(delay2, vcvtq_f32_s32(whole2)));
        lanes::store(weights1 + i, weight1);
        lanes::store(weights2 + i, weight2);
    }
#endif
    for (; i < count; ++i) {
        float delay1;
        float delay2;
        tapTerms<FmaCode>(phases[i], static_cast<float>((write + i) & mask), window, lineSize,
                          delay1, delay2, weights1[i], weights2[i]);
        const int32_t whole1 = static_cast<int32_t>(delay1);
        const int32_t whole2 = static_cast<int32_t>(delay2);
        here1[i] = whole1 & mask;
        next1[i] = (whole1 + 1) & mask;
        here2[i] = whole2 & mask;
        next2[i] = (whole2 + 1) & mask;
        fraction1[i] = delay1 - static_cast<float>(whole1);
        fraction2[i] = delay2 - static_cast<float>(whole2);
    }

    const auto readAt = [](const float* buffer, int32_t here, int32_t next, float fraction)
        __attribute__((always_inline)) {
        const float value = buffer[here];
        return fusedMultiplyAdd<FmaCode>(buffer[next] - value, fraction, value);
    };
    const float* bufferLeft = lines.pitchLeft.data();
    const float* bufferRight = lines.pitchRight.data();
    for (i = 0; i < count; ++i) {
        frame[2 * i] = fusedMultiplyAdd<FmaCode>(
            readAt(bufferLeft, here1[i], next1[i], fraction1[i]), weights1[i],
            weights2[i] * readAt(bufferLeft, here2[i], next2[i], fraction2[i]));
        frame[2 * i + 1] = fusedMultiplyAdd<FmaCode>(
            readAt(bufferRight, here1[i], next1[i], fraction1[i]), weights1[i],
            weights2[i] * readAt(bufferRight, here2[i], next2[i], fraction2[i]));
    }
#endif
}

// Writes one stereo sample into the pitch delay lines and reads the octave-down output.
// Needs the delay lines sized by prepare, which the block driver always runs before
// the first block. FmaCode: see floorFor.
template <bool FmaCode>
inline void pitchDownAt(PitchLines& lines, float left, float right, float& pitchedLeft,
                        float& pitchedRight) {
    const int32_t write = lines.pitchWrite;
    lines.pitchLeft[write] = left;
    lines.pitchRight[write] = right;
    lines.pitchWrite = (write + 1) & (lines.pitchSize - 1);
    pitchDownRead<FmaCode>(lines, write, pitchedLeft, pitchedRight);
}
