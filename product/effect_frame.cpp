#include <array>
#include <cmath>
#include <utility>

#include "product/kravlon.h"
#include "product/process_sample.h"

namespace {

constexpr int32_t kAmountSteps = 40;
constexpr float kTinyLevel = 1e-15f;

// Below this magnitude a follower is stored as zero, so long silences leave no denormals.
inline float flushFollower(float value) { return std::fabs(value) < kTinyLevel ? 0.0f : value; }

// A follower envelope above this level (+120 dBFS, a million times full scale and 60 dB above
// the hottest signal a host plausibly sends) can only come from garbage input or an overflow
// inside the algorithm. Left alone it releases over seconds (0.4 s for every 8.7 dB), holding
// the make-up gain at a limit all the while: a chunk of 1e30 would give some 27 s of
// full-scale output. Such an effect is reset like a non-finite one. Bounding the level also
// bounds that hold after input just below it to about 5.5 s.
constexpr float kRunawayLevel = 1.0e6f;

// The amount step of the chunk: its last amount times 40, truncated. Amounts outside 0..1
// (and not-a-number) are held to the designed range so the conversion is always defined.
inline int32_t amountStep(float lastAmount) {
    const float scaled = lastAmount * static_cast<float>(kAmountSteps);
    if (!(scaled > 0.0f)) {
        return 0;
    }
    if (scaled >= static_cast<float>(kAmountSteps)) {
        return kAmountSteps;
    }
    return static_cast<int32_t>(scaled);
}

// One level follower: attack when the level rises above the envelope, release otherwise
// (a tie releases).
inline float followLevel(float envelope, float level, float attack, float release) {
    const float coefficient = level > envelope ? attack : release;
    return flushFollower(std::fma(coefficient, level - envelope, envelope));
}

// The frame around effect Index over one chunk. Index is a template argument so that the
// inlined processSample resolves its dispatch at compile time: no per-sample branch on the
// effect, no virtual or library call. Flattening also inlines the algorithm's own helpers,
// which the compiler would otherwise leave as a call per sample for the larger effects.
template <int32_t Index>
[[gnu::flatten]] void runFrame(Kravlon& product, EffectState& state, float* left, float* right,
                               const float* amounts, int32_t count) {
    float inputEnvelope = state.inputEnvelope;
    float outputEnvelope = state.outputEnvelope;
    float autoGain = state.autoGain;
    const float inputAttack = state.inputAttack;
    const float inputRelease = state.inputRelease;
    const float outputAttack = state.outputAttack;
    const float outputRelease = state.outputRelease;

    for (int32_t i = 0; i < count; ++i) {
        const float a = amounts[i];
        const float dryL = left[i];
        const float dryR = right[i];
        float wetL = dryL;
        float wetR = dryR;
        product.processSample(Index, state, wetL, wetR, i, a);

        const float inputLevel = (std::fabs(dryL) + std::fabs(dryR)) * 0.5f;
        inputEnvelope = followLevel(inputEnvelope, inputLevel, inputAttack, inputRelease);
        const float outputLevel = (std::fabs(wetL) + std::fabs(wetR)) * 0.5f;
        outputEnvelope = followLevel(outputEnvelope, outputLevel, outputAttack, outputRelease);

        // Make-up gain towards 0.92 times the input level, within -21.9 dB to +12 dB.
        float ratio = (inputEnvelope + 0.00001f) / (outputEnvelope + 0.00001f) * 0.92f;
        if (ratio > 4.0f) {
            ratio = 4.0f;
        } else if (ratio < 0.08f) {
            ratio = 0.08f;
        }
        autoGain = std::fma(ratio - autoGain, 0.0015f, autoGain);

        // Fully processed from amount 0.5 on; amount 0 passes the dry sample exactly.
        const float blend = 2.0f * a < 1.0f ? 2.0f * a : 1.0f;
        const float gainedL = wetL * autoGain;
        left[i] = std::fma(gainedL - dryL, blend, dryL);
        const float gainedR = wetR * autoGain;
        right[i] = std::fma(gainedR - dryR, blend, dryR);
    }

    state.inputEnvelope = inputEnvelope;
    state.outputEnvelope = outputEnvelope;
    state.autoGain = autoGain;
}

using FrameLoop = void (*)(Kravlon&, EffectState&, float*, float*, const float*, int32_t);

template <int32_t... Indices>
constexpr auto makeFrameLoops(std::integer_sequence<int32_t, Indices...>) {
    return std::array<FrameLoop, sizeof...(Indices)>{&runFrame<Indices>...};
}

constexpr std::array<FrameLoop, FxGrid::kNumEffects> kFrameLoops =
    makeFrameLoops(std::make_integer_sequence<int32_t, FxGrid::kNumEffects>{});

} // namespace

// Audio thread, once per chunk for each running effect; allocates nothing, locks nothing and
// calls the math library only through updateCoefficients, on a change of the amount step.
void Kravlon::processEffect(int32_t index, float* left, float* right, const float* amounts,
                            int32_t count) {
    if (count < 1 || index < 0 || index >= kNumEffects || left == nullptr || right == nullptr ||
        amounts == nullptr) {
        return;
    }
    EffectState& state = effectStates[index];

    const int32_t step = amountStep(amounts[count - 1]);
    if (step != state.coeffStep) {
        state.coeffStep = step;
        updateCoefficients(index, state, static_cast<float>(step) / 40.0f);
    }

    kFrameLoops[static_cast<size_t>(index)](*this, state, left, right, amounts, count);

    // A non-finite host sample, or one that overflowed inside the algorithm, would stay in the
    // followers and filter states for good and, through autoGain, turn even a zero-amount
    // tail into not-a-number; a huge but finite one would hold the make-up gain at a limit for
    // many seconds. The chunk itself is output as computed (the grid's limiter writes
    // non-finite samples as 0.0); the effect then starts clean from the next chunk. The
    // comparisons are false for not-a-number, and the envelopes are never negative.
    if (!(state.inputEnvelope <= kRunawayLevel) || !(state.outputEnvelope <= kRunawayLevel) ||
        !std::isfinite(state.autoGain)) {
        resetEffect(index);
    }
}
