// The effects with stages of their own: "808 Purr" (bass crossover), "Demon Vox" (pitch
// shifter), "Stutter Drive" (tempo gate) and "Radio Fry" (noise). Each runs one stereo sample
// in place with amount a (0..1), the left channel through every stage before the right; a
// drive g comes from the amount alone, by its own function, so that a constant amount needs
// it once per chunk. Inline, audio-thread safe, no allocation.
#pragma once

#include <cmath>
#include <cstdint>

#include "product/crossover.h"
#include "product/effect_state.h"
#include "product/kravlon.h"
#include "product/pitch_shifter.h"
#include "product/saturation_effects.h"
#include "product/signal_primitives.h"

// Drives the mono bass below 180 Hz into an asymmetric curve (0.95 for large positive,
// -0.65 for large negative input) and puts it back in place of the dry bass.
inline float purr808Drive(float a) { return dbGain(a * 24.0f); }

inline void purr808(EffectState& state, float& left, float& right, float g) {
    const float mono = (left + right) * 0.5f;
    float low;
    float high;
    crossoverSplit(state, mono, low, high);
    const float t = tanhApprox(low * g);
    const float y = std::fma(t, 0.8f, std::fabs(t) * 0.15f);
    const float yLeft = biquadStep(state.postFilterLeft, y);
    const float yRight = biquadStep(state.postFilterRight, y);
    left = yLeft + (left - low);
    right = yRight + (right - low);
    left = dcBlock(left, state.dcCoeffLeft, state.dcStateLeft);
    right = dcBlock(right, state.dcCoeffRight, state.dcStateRight);
}

// An octave-down copy, high-passed, driven and low-passed, mixed under the dry signal.
template <bool RoundingInstruction = false>
inline void demonVox(SharedCursor& cursor, EffectState& state, float& left, float& right, float a) {
    float pitchedLeft;
    float pitchedRight;
    pitchDownAt<RoundingInstruction>(cursor, left, right, pitchedLeft, pitchedRight);
    const float highLeft = biquadStep(state.preFilterLeft, pitchedLeft);
    const float highRight = biquadStep(state.preFilterRight, pitchedRight);
    const float drive = std::fma(a, 8.0f, 2.0f);
    const float shapedLeft = tanhApprox(drive * highLeft);
    const float shapedRight = tanhApprox(drive * highRight);
    const float lowLeft = biquadStep(state.postFilterLeft, shapedLeft);
    const float lowRight = biquadStep(state.postFilterRight, shapedRight);
    const float dry = std::fma(a, -0.5f, 1.0f);
    left = std::fma(left, dry, lowLeft * 0.9f);
    right = std::fma(right, dry, lowRight * 0.9f);
}

// Whether the gate is open at a musical position in quarter notes. The thirty-second note
// step s = floor(8 position) is open when (s AND 24) = 24 or s is even, which depends only on
// s modulo 32: the step is reduced exactly in double (s - 32 floor(s / 32)) instead of being
// converted to a 32-bit integer, so far or negative positions cannot convert out of range.
// A position that is not finite has no step; the gate is then open, passing the signal.
inline bool stutterGateOpen(double position) {
    const double step = floorDouble(position * 8.0);
    const double stepInBar = step - 32.0 * floorDouble(step / 32.0);
    if (!(stepInBar >= 0.0 && stepInBar < 32.0)) {
        return true;
    }
    const int32_t index = static_cast<int32_t>(stepInBar);
    return (index & 24) == 24 || (index & 1) == 0;
}

// Up to 26 dB of drive, an 8 kHz low-pass, then the declicked thirty-second note gate.
// `gate` is the smoothed gate level kept across samples.
inline float stutterDriveGain(float a) { return dbGain(a * 26.0f); }

inline void stutterDrive(EffectState& state, float& left, float& right, float g,
                         double beatsPerSample, double chunkPosition, int32_t sampleIndex,
                         float& gate) {
    left = tanhApprox(left * g);
    right = tanhApprox(right * g);
    left = biquadStep(state.postFilterLeft, left);
    right = biquadStep(state.postFilterRight, right);
    const double position =
        std::fma(beatsPerSample, static_cast<double>(sampleIndex), chunkPosition);
    const float target = stutterGateOpen(position) ? 1.0f : 0.0f;
    gate = std::fma(target - gate, 0.05f, gate);
    left = left * gate;
    right = right * gate;
}

// One value of the xorshift32 generator (shifts 13, 17, 5) as noise of amplitude 0.01.
inline float nextNoise(uint32_t& noiseState) {
    noiseState = noiseState ^ (noiseState << 13);
    noiseState = noiseState ^ (noiseState >> 17);
    noiseState = noiseState ^ (noiseState << 5);
    const float u = static_cast<float>(noiseState >> 8) / 16777216.0f;
    return std::fma(u, 2.0f, -1.0f) * 0.01f;
}

// A mono 1500 Hz band, clipped, high-passed and noisy, on both channels. Only the left
// filters are used.
inline void radioFry(EffectState& state, float& left, float& right, float a, uint32_t& noiseState) {
    const float mono = (left + right) * 0.5f;
    const float band = biquadStep(state.preFilterLeft, mono);
    const float clipped = limitTo(std::fma(a, 20.0f, 4.0f) * band, -0.6f, 0.6f);
    const float high = biquadStep(state.postFilterLeft, clipped);
    const float noise = nextNoise(noiseState);
    const float out = std::fma(noise, a, high);
    left = out;
    right = out;
}
