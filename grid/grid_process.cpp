#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "grid/buffer_overlap.h"
#include "grid/chunk_output.h"
#include "grid/fx_grid.h"
#include "grid/output_limiter.h"

#if defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace {

constexpr float kFallbackRate = 44100.0f;
constexpr double kFallbackTempo = 120.0;

// The tail length in whole samples, truncated towards zero. Negative, not-a-number and
// unrepresentably long tails are bounded here rather than converted as they are.
int32_t tailSamples(float seconds, float rate) {
    const float samples = seconds * rate;
    if (!(samples > 0.0f)) {
        return 0;
    }
    constexpr float kLongestTail = 2147483520.0f; // largest float below 2^31
    if (samples >= kLongestTail) {
        return static_cast<int32_t>(kLongestTail);
    }
    return static_cast<int32_t>(samples);
}

bool isFinite(double x) { return x >= -DBL_MAX && x <= DBL_MAX; }

// Copies `count` samples, or writes silence when the host gave no channel.
void copyChannel(const float* source, float* destination, int32_t count) {
    if (source == nullptr) {
        std::memset(destination, 0, sizeof(float) * static_cast<std::size_t>(count));
        return;
    }
    std::memcpy(destination, source, sizeof(float) * static_cast<std::size_t>(count));
}

// Bit k (of 16) set when current[k] != 0, target[k] != 0 or active[k]: the effects that can run.
// On ARM four amounts at a time (the NEON comparison with zero is the VFP's in flush-to-zero
// mode, not-a-number included), the sixteen lanes then narrowed to one byte each.
uint32_t runnableEffects(const float* current, const float* target, const bool* active) {
    static_assert(FxGrid::kNumEffects == 16, "one bit per effect, four groups of four");
#if defined(__ARM_NEON)
    // All ones in the lanes of effects g to g + 3 whose amount and target are both zero.
    const auto idle = [current, target](int32_t g) {
        const float32x4_t zero = vdupq_n_f32(0.0f);
        return vmovn_u32(vandq_u32(vceqq_f32(vld1q_f32(current + g), zero),
                                   vceqq_f32(vld1q_f32(target + g), zero)));
    };
    const uint8x16_t idleBytes = vcombine_u8(vmovn_u16(vcombine_u16(idle(0), idle(4))),
                                             vmovn_u16(vcombine_u16(idle(8), idle(12))));
    static_assert(sizeof(bool) == 1, "one byte per flag");
    const uint8x16_t flags = vld1q_u8(reinterpret_cast<const uint8_t*>(active));
    const uint8x16_t runnable = vornq_u8(vtstq_u8(flags, flags), idleBytes);
    const uint8x16_t weights = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t weighted = vandq_u8(runnable, weights);
    // Distinct bits, so their sums are their unions: the first eight flags, then the others.
    uint8x8_t sums = vpadd_u8(vget_low_u8(weighted), vget_high_u8(weighted));
    sums = vpadd_u8(sums, sums);
    sums = vpadd_u8(sums, sums);
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first sum is the low byte");
    return vget_lane_u16(vreinterpret_u16_u8(sums), 0);
#else
    uint32_t mask = 0;
    for (int32_t k = 0; k < 16; ++k) {
        mask |= current[k] != 0.0f || target[k] != 0.0f || active[k] ? 1u << k : 0u;
    }
    return mask;
#endif
}

// amounts[j] = current + step * (j + 1) for j < count. A settled amount has a zero step,
// which makes every entry current + step: then they are stored four at a time.
void fillRamp(float* amounts, float current, float step, int32_t count) {
    int32_t j = 0;
    if (step == 0.0f) {
        const float value = current + step;
#if defined(__GNUC__) || defined(__clang__)
        using Float4 = float __attribute__((vector_size(16)));
        const Float4 values = {value, value, value, value};
#pragma GCC unroll 4
        for (; j + 4 <= count; j += 4) {
            std::memcpy(amounts + j, &values, sizeof values);
        }
#endif
        for (; j < count; ++j) {
            amounts[j] = value;
        }
        return;
    }
#if defined(__ARM_NEON)
    // The same products and sums four at a time (j + 1 is exact in float); on 32-bit ARM NEON
    // multiplies and adds as the VFP does in flush-to-zero mode.
    float32x4_t index = {1.0f, 2.0f, 3.0f, 4.0f};
    const float32x4_t currents = vdupq_n_f32(current);
    const float32x4_t steps = vdupq_n_f32(step);
    for (; j + 4 <= count; j += 4) {
        vst1q_f32(amounts + j, vaddq_f32(currents, vmulq_f32(steps, index)));
        index = vaddq_f32(index, vdupq_n_f32(4.0f));
    }
#elif defined(__GNUC__) || defined(__clang__)
    // The same products and sums four at a time: j + 1 is exact in float.
    using Float4 = float __attribute__((vector_size(16)));
    Float4 index = {1.0f, 2.0f, 3.0f, 4.0f};
    const Float4 four = {4.0f, 4.0f, 4.0f, 4.0f};
    for (; j + 4 <= count; j += 4) {
        const Float4 values = current + step * index;
        std::memcpy(amounts + j, &values, sizeof values);
        index += four;
    }
#endif
    for (; j < count; ++j) {
        amounts[j] = current + step * static_cast<float>(j + 1);
    }
}

// The output gain moving towards `target` by `smoothing` of the distance a sample, then the
// limiter, into the host's channels (either may be null). Out of line: the gain settles within a
// few blocks, and inlined, its constants would be set up in every block.
__attribute__((noinline)) void rampGainChunk(const float* workLeft, const float* workRight,
                                             float* outLeft, float* outRight, int32_t count,
                                             float target, float smoothing, float& gain) {
    float level = gain;
    for (int32_t j = 0; j < count; ++j) {
        level = level + smoothing * (target - level);
        const float leftSample = limitOutput(workLeft[j] * level);
        const float rightSample = limitOutput(workRight[j] * level);
        if (outLeft != nullptr) {
            outLeft[j] = leftSample;
        }
        if (outRight != nullptr) {
            outRight[j] = rightSample;
        }
    }
    gain = level;
}

// The soft bypass's crossfade over one chunk: `wet` moves by `step` a sample towards 0
// (bypassing) or 1 and each output becomes dry + wet (output - dry); at 0 it is the dry sample
// itself, at 1 the output stays as it is. `right` may be `left` (one output, which holds the
// right channel as the grid writes it) and either may be null.
void blendWithDry(float* left, float* right, const float* dryLeft, const float* dryRight,
                  int32_t count, bool bypassing, float step, float& wet) {
    float level = wet;
    for (int32_t j = 0; j < count; ++j) {
        if (bypassing) {
            level = level - step > 0.0f ? level - step : 0.0f;
        } else {
            level = level + step < 1.0f ? level + step : 1.0f;
        }
        if (level == 1.0f) {
            continue;
        }
        if (left != nullptr && left != right) {
            left[j] = level == 0.0f ? dryLeft[j] : dryLeft[j] + (left[j] - dryLeft[j]) * level;
        }
        if (right != nullptr) {
            right[j] = level == 0.0f ? dryRight[j] : dryRight[j] + (right[j] - dryRight[j]) * level;
        }
    }
    wet = level;
}

} // namespace

// Audio thread (block driver) or main thread (resume) while processing is suspended.
// Allocates only what the product's prepareEffects allocates. The block size is not used.
void FxGrid::prepare(double sampleRate, int32_t) {
    const bool supported = sampleRate >= 8000.0 && sampleRate <= 384000.0;
    const float rate = supported ? static_cast<float>(sampleRate) : kFallbackRate;
    effectContext.sampleRate = rate;
    rampStep = 1.0f / (rate * 0.025f);
    gainSmoothing = 1.0f - std::exp(-1.0f / (rate * 0.02f));
    prepareEffects();
}

// Audio thread (block driver) or main thread (resume); no allocation. Clears every
// effect and puts amounts and gain at their targets at once, with no tail pending.
void FxGrid::reset() {
    const bool bypassing = bypassed();
    wetLevel = bypassing ? 0.0f : 1.0f;
    for (int32_t k = 0; k < kNumEffects; ++k) {
        resetEffect(k);
        const float target = bypassing ? 0.0f : targetAmount(k);
        currentAmount[k] = target;
        tailCounter[k] = 0;
        effectActive[k] = target > 0.0f;
    }
    outputGain = std::pow(10.0f, 0.05f * plainValue(kOutputParam));
    freeRunPosition = 0.0;
    afterReset();
}

// Audio thread, once per host block; no allocation, no lock, no system call, and no library
// call per sample. Runs the block in chunks of at most kChunkSize samples through the chain.
void FxGrid::process(const plx::ProcessContext& context) {
    const plx::TransportInfo& transport = context.transport;
    const float rate = effectContext.sampleRate;

    const bool hostTempo =
        transport.tempoValid && transport.tempo > 1.0 && isFinite(transport.tempo);
    const double tempo = hostTempo ? transport.tempo : kFallbackTempo;
    const double beatsPerSample = tempo / (static_cast<double>(rate) * 60.0);
    effectContext.beatsPerSample = beatsPerSample;

    const bool hostPosition =
        transport.playing && transport.ppqPositionValid && isFinite(transport.ppqPosition);
    double position = hostPosition ? transport.ppqPosition : freeRunPosition;

    beginBlock();

    // Bypassed, every amount ramps to zero.
    static constexpr float kNoTargets[kNumEffects] = {};
    // The kept targets and gain are those of the values as they are while none has changed.
    if (takeValueChanges()) {
        blockTargets();
        blockGainTarget();
    }
    const bool bypassing = bypassed();
    const float* const target = bypassing ? kNoTargets : lastTargets;
    const float gainTarget = lastGainTarget;

    const float* inLeft = nullptr;
    const float* inRight = nullptr;
    if (context.inputs != nullptr && context.numInputs >= 1) {
        inLeft = context.inputs[0];
        inRight = context.numInputs >= 2 ? context.inputs[1] : inLeft;
    }
    float* outLeft = nullptr;
    float* outRight = nullptr;
    if (context.outputs != nullptr && context.numOutputs >= 1) {
        outLeft = context.outputs[0];
        outRight = context.numOutputs >= 2 ? context.outputs[1] : outLeft;
    }

    const int32_t sampleCount = context.sampleCount;
    // Whether a chunk may be read from the host's inputs while the outputs are written: both
    // exist and no output shares memory with an input. Only an idle chunk asks, so it is worked
    // out at the first that does.
    int32_t passThroughState = -1; // unknown, 0 no, 1 yes
    const auto passThrough = [&]() {
        if (passThroughState < 0) {
            passThroughState = inLeft != nullptr && inRight != nullptr && outLeft != nullptr &&
                                       outRight != nullptr &&
                                       !buffersOverlap(outLeft, inLeft, sampleCount) &&
                                       !buffersOverlap(outLeft, inRight, sampleCount) &&
                                       !buffersOverlap(outRight, inLeft, sampleCount) &&
                                       !buffersOverlap(outRight, inRight, sampleCount)
                                   ? 1
                                   : 0;
        }
        return passThroughState == 1;
    };
    // Only an effect with an amount, a target or a tail can run in this block: the others keep
    // all three as they are until the next block reads the targets again.
    const uint32_t candidates = runnableEffects(currentAmount, target, effectActive);
    // Whether an effect still has an amount, a target or a tail; only a chunk that runs the
    // effects changes it.
    bool effectsIdle = candidates == 0;
    int32_t n = 0;
    bool blending = false;
    int32_t blendOffset = 0;
    // Before the next chunk: the bypass crossfade of the chunk just written.
    const auto finishBlend = [&]() {
        if (blending) {
            blendWithDry(outLeft != nullptr ? outLeft + blendOffset : nullptr,
                         outRight != nullptr ? outRight + blendOffset : nullptr, dryLeft, dryRight,
                         n, bypassing, rampStep, wetLevel);
        }
    };
    for (int32_t offset = 0; offset < sampleCount; offset += n) {
        finishBlend();
        const int32_t remaining = sampleCount - offset;
        n = remaining < kChunkSize ? remaining : kChunkSize;
        const float count = static_cast<float>(n);
        blending = bypassing || wetLevel != 1.0f;
        blendOffset = offset;
        if (blending) {
            copyChannel(inLeft != nullptr ? inLeft + offset : nullptr, dryLeft, n);
            copyChannel(inRight != nullptr ? inRight + offset : nullptr, dryRight, n);
        }

        // With no effect to run and a settled gain the chunk goes from the host's input through
        // gain and limiter straight to its output, without the copy into the work buffers.
        if (effectsIdle && outputGain == gainTarget && passThrough()) {
            limitChunk(inLeft + offset, outputGain, outLeft + offset, n);
            limitChunk(inRight + offset, outputGain, outRight + offset, n);
            position += beatsPerSample * static_cast<double>(n);
            continue;
        }
        copyChannel(inLeft != nullptr ? inLeft + offset : nullptr, workLeft, n);
        copyChannel(inRight != nullptr ? inRight + offset : nullptr, workRight, n);
        effectContext.chunkPosition = position;

        // The candidates with neither an amount, a target nor a tail after this chunk: those
        // reset now and those reset before. Marked only there, off the usual path.
        uint32_t settled = 0;
        for (uint32_t mask = candidates; mask != 0; mask &= mask - 1u) {
            const int32_t k = __builtin_ctz(mask);
            const float current = currentAmount[k];
            if (current != 0.0f || target[k] != 0.0f) {
                const float limit = rampStep * count;
                float change = target[k] - current;
                if (change > limit) {
                    change = limit;
                } else if (change < -limit) {
                    change = -limit;
                }
                const float next = current + change;
                const float step = (next - current) / count;
                fillRamp(amountBuffer, current, step, n);
                currentAmount[k] = next;
                effectActive[k] = true;
                tailCounter[k] = tailSamples(effectTailTime(k), rate);
                processEffect(k, workLeft, workRight, amountBuffer, n);
            } else if (effectActive[k]) {
                if (tailCounter[k] <= 0) {
                    resetEffect(k);
                    effectActive[k] = false;
                    settled |= 1u << k;
                } else {
                    tailCounter[k] -= n;
                    for (int32_t j = 0; j < n; ++j) {
                        amountBuffer[j] = 0.0f;
                    }
                    processEffect(k, workLeft, workRight, amountBuffer, n);
                }
            } else {
                settled |= 1u << k;
            }
        }
        // An effect that ran keeps its tail at least.
        effectsIdle = (candidates & ~settled) == 0u;

        // A settled gain stays exactly where it is (the step towards the target is zero), so
        // the chunk takes it as a constant.
        if (outputGain == gainTarget) {
            limitChunk(workLeft, outputGain, outLeft != nullptr ? outLeft + offset : nullptr, n);
            limitChunk(workRight, outputGain, outRight != nullptr ? outRight + offset : nullptr, n);
            position += beatsPerSample * static_cast<double>(n);
            continue;
        }
        rampGainChunk(workLeft, workRight, outLeft != nullptr ? outLeft + offset : nullptr,
                      outRight != nullptr ? outRight + offset : nullptr, n, gainTarget,
                      gainSmoothing, outputGain);

        position += beatsPerSample * static_cast<double>(n);
    }
    finishBlend();

    if (!hostPosition) {
        freeRunPosition = position;
    }
}
