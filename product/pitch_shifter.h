// The octave-down pitch shifter of "Demon Vox": two taps sweep through the delay lines at
// half speed, half a sweep apart, each faded by a parabolic window that is zero where its
// delay jumps back. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>
#include <cstdint>

#include "product/kravlon.h"
#include "product/shared_effect_state.h"
#include "product/signal_primitives.h"

// Linear interpolation at fractional position `position` (0 <= position <= mask + 1).
inline float readDelayLine(const float* buffer, int32_t mask, float position) {
    const int32_t whole = static_cast<int32_t>(position);
    const float fraction = position - static_cast<float>(whole);
    const float here = buffer[whole & mask];
    return std::fma(buffer[(whole + 1) & mask] - here, fraction, here);
}

// 4 p (1 - p) for a tap phase p in 0..1.
template <bool RoundingInstruction = false>
inline float tapWeight(float phase) {
    const float half = phase * 0.5f;
    const float u = std::fma(half - floorFor<RoundingInstruction>(half), -2.0f, 1.0f);
    return (u * 4.0f) * (1.0f - std::fabs(u));
}

// Reads the octave-down output for the sample written at `write` and advances the tap phase.
// RoundingInstruction: see floorFor.
template <bool RoundingInstruction>
[[gnu::always_inline]] inline void pitchDownRead(SharedEffectState& shared, int32_t write,
                                                 float& pitchedLeft, float& pitchedRight) {
    const int32_t size = shared.pitchSize;
    const int32_t mask = size - 1;
    const float window = shared.pitchWindow;
    const float* bufferLeft = shared.pitchLeft;
    const float* bufferRight = shared.pitchRight;

    float phase1 = shared.pitchPhase + 0.5f / window;
    phase1 = phase1 - floorFor<RoundingInstruction>(phase1);
    shared.pitchPhase = phase1;
    float phase2 = phase1 + 0.5f;
    if (phase2 >= 1.0f) {
        phase2 = phase2 - 1.0f;
    }

    // Each tap lies 2 to window + 2 samples behind the write position, and prepareEffects
    // makes size at least 4.5 window + 8, so after the wrap 0 <= delay <= size (size itself
    // only by rounding, which the masks fold back to 0): the int conversions in
    // readDelayLine always hold their value.
    float delay1 = static_cast<float>(write) - std::fma(phase1, window, 2.0f);
    if (delay1 < 0.0f) {
        delay1 = delay1 + static_cast<float>(size);
    }
    float delay2 = static_cast<float>(write) - std::fma(phase2, window, 2.0f);
    if (delay2 < 0.0f) {
        delay2 = delay2 + static_cast<float>(size);
    }

    const float weight1 = tapWeight<RoundingInstruction>(phase1);
    const float weight2 = tapWeight<RoundingInstruction>(phase2);
    pitchedLeft = std::fma(readDelayLine(bufferLeft, mask, delay1), weight1,
                           weight2 * readDelayLine(bufferLeft, mask, delay2));
    pitchedRight = std::fma(readDelayLine(bufferRight, mask, delay1), weight1,
                            weight2 * readDelayLine(bufferRight, mask, delay2));
}

// Writes `count` stereo samples into the pitch delay lines ahead of their reads. The reads of
// a sample touch the lines only from window + 2 samples behind it to 1 behind it, and the
// sample rate is at least 8000 Hz, so window >= 440 and size >= 4.5 window + 8: fewer than
// size - window - 2 samples (far more than a chunk part) may be written before the first of
// them is read without any read seeing a later sample.
inline void pitchDownWrite(SharedEffectState& shared, const float* left, const float* right,
                           int32_t count) {
    const int32_t size = shared.pitchSize;
    const int32_t write = shared.pitchWrite;
    // Up to the end of the lines, then the rest from their start.
    const int32_t first = count < size - write ? count : size - write;
    for (int32_t i = 0; i < first; ++i) {
        shared.pitchLeft[write + i] = left[i];
        shared.pitchRight[write + i] = right[i];
    }
    for (int32_t i = first; i < count; ++i) {
        shared.pitchLeft[i - first] = left[i];
        shared.pitchRight[i - first] = right[i];
    }
    shared.pitchWrite = (write + count) & (size - 1);
}

// Writes one stereo sample into the pitch delay lines and reads the octave-down output.
// Needs the delay lines sized by prepareEffects, which the block driver always runs before
// the first block. RoundingInstruction: see floorFor.
template <bool RoundingInstruction>
inline void pitchDownAt(SharedEffectState& shared, float left, float right, float& pitchedLeft,
                        float& pitchedRight) {
    const int32_t write = shared.pitchWrite;
    shared.pitchLeft[write] = left;
    shared.pitchRight[write] = right;
    shared.pitchWrite = (write + 1) & (shared.pitchSize - 1);
    pitchDownRead<RoundingInstruction>(shared, write, pitchedLeft, pitchedRight);
}

// Audio thread; never allocates. Needs the delay lines sized by prepareEffects, which the
// block driver always runs before the first block.
inline void Kravlon::pitchDown(float left, float right, float& pitchedLeft, float& pitchedRight) {
    SharedEffectState shared = loadSharedState(*this);
    pitchDownAt<false>(shared, left, right, pitchedLeft, pitchedRight);
    storeSharedState(*this, shared);
}
