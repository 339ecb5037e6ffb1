#include <array>
#include <atomic>
#include <cmath>
#include <cstring>

#include "grid/buffer_overlap.h"
#include "product/effect_table.h"
#include "product/frame_code.h"
#include "product/kravlon.h"
#include "product/shared_effect_state.h"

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

// Whether every amount of the chunk equals the first, as it does once a ramp has settled. The
// loop then reads one amount, and what depends on it alone is computed once, before the loop.
// Four amounts at a time in vector registers where the compiler offers vector types.
inline bool constantOver(const float* amounts, int32_t count) {
    const float first = amounts[0];
    int32_t i = 1;
    bool same = true;
#if defined(__GNUC__) || defined(__clang__)
    using Float4 = float __attribute__((vector_size(16)));
    using Mask4 = int32_t __attribute__((vector_size(16)));
    Mask4 equal = {-1, -1, -1, -1};
    for (; i + 4 <= count; i += 4) {
        Float4 v;
        std::memcpy(&v, amounts + i, sizeof v);
        equal &= v == first;
    }
    same = (equal[0] & equal[1] & equal[2] & equal[3]) != 0;
#endif
    for (; i < count; ++i) {
        same = same & (amounts[i] == first);
    }
    return same;
}

// The frame around the effect of `Record` over one chunk. Always inlined: each entry point
// below is specialised for one record, so the effect's step is called directly (no
// per-sample branch on the effect, no virtual or library call), and being flattened the entry
// points also inline the algorithm's own helpers, so each is one loop compiled for its
// instruction set.
template <class Record, bool ConstantAmount, bool RoundingInstruction>
[[gnu::always_inline]] inline void frameLoop(Kravlon& product, EffectState& state, float* left,
                                             float* right, const float* amounts, int32_t count) {
    const float firstAmount = amounts[0];
    SharedEffectState shared = loadSharedState(product);
    const AmountTerms constantTerms =
        ConstantAmount ? Record::amountTerms(firstAmount) : AmountTerms{};
    float inputEnvelope = state.inputEnvelope;
    float outputEnvelope = state.outputEnvelope;
    float autoGain = state.autoGain;
    const float inputAttack = state.inputAttack;
    const float inputRelease = state.inputRelease;
    const float outputAttack = state.outputAttack;
    const float outputRelease = state.outputRelease;

    for (int32_t i = 0; i < count; ++i) {
        const float a = ConstantAmount ? firstAmount : amounts[i];
        const float dryL = left[i];
        const float dryR = right[i];
        float wetL = dryL;
        float wetR = dryR;
        const AmountTerms terms = ConstantAmount ? constantTerms : Record::amountTerms(a);
        Record::template step<RoundingInstruction>(shared, state, wetL, wetR, i, a, terms);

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
    storeSharedState(product, shared);
}

using FrameLoop = void (*)(Kravlon&, EffectState&, float*, float*, const float*, int32_t);
using FrameLoops = std::array<FrameLoop, kEffectCount>;

// The channels and amounts are distinct arrays (processEffect sees to it). On the ARM
// targets the compiler is told so and keeps more of the effect's state in registers across
// the samples instead of reloading it after every store to a channel; on x86_64 that costs
// time instead (measured), so it is not told there.
#if defined(__x86_64__)
#define KRAVLON_DISTINCT
#else
#define KRAVLON_DISTINCT __restrict
#endif

// The baseline version, for every CPU of the target.
template <class Record>
[[gnu::flatten]] void runFrame(Kravlon& product, EffectState& state, float* KRAVLON_DISTINCT left,
                               float* KRAVLON_DISTINCT right, const float* KRAVLON_DISTINCT amounts,
                               int32_t count) {
    if (constantOver(amounts, count)) {
        frameLoop<Record, true, false>(product, state, left, right, amounts, count);
    } else {
        frameLoop<Record, false, false>(product, state, left, right, amounts, count);
    }
}

// For channels or amounts that share memory: the same frame with every store seen by the
// next load, as written.
template <class Record>
void runFrameOverlapping(Kravlon& product, EffectState& state, float* left, float* right,
                         const float* amounts, int32_t count) {
    frameLoop<Record, false, false>(product, state, left, right, amounts, count);
}

template <class... Records>
constexpr FrameLoops makeFrameLoops(EffectList<Records...>) {
    return FrameLoops{&runFrame<Records>...};
}

template <class... Records>
constexpr FrameLoops makeOverlappingLoops(EffectList<Records...>) {
    return FrameLoops{&runFrameOverlapping<Records>...};
}

constexpr FrameLoops kBaselineLoops = makeFrameLoops(KravlonEffects{});
constexpr FrameLoops kOverlappingLoops = makeOverlappingLoops(KravlonEffects{});

#if KRAVLON_FMA_FRAME_CODE
// The same loops for x86_64 CPUs with AVX2 and FMA: std::fma becomes one instruction instead of
// a call into the math library. Every operation and its order stay those of the baseline, so
// the samples are the same; only the instruction set differs.
template <class Record>
[[gnu::flatten, gnu::target("avx2,fma")]] void runFrameFma(Kravlon& product, EffectState& state,
                                                           float* left, float* right,
                                                           const float* amounts, int32_t count) {
    if (constantOver(amounts, count)) {
        frameLoop<Record, true, true>(product, state, left, right, amounts, count);
    } else {
        frameLoop<Record, false, true>(product, state, left, right, amounts, count);
    }
}

template <class... Records>
constexpr FrameLoops makeFmaFrameLoops(EffectList<Records...>) {
    return FrameLoops{&runFrameFma<Records>...};
}

constexpr FrameLoops kFmaLoops = makeFmaFrameLoops(KravlonEffects{});

// libgcc's and compiler-rt's checks include the operating system's support of the AVX state.
bool cpuHasFma() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#else
bool cpuHasFma() { return false; }
#endif

const FrameLoops* loopsFor(FrameCode code) {
#if KRAVLON_FMA_FRAME_CODE
    if (code == FrameCode::Fma) {
        return &kFmaLoops;
    }
#endif
    (void)code;
    return &kBaselineLoops;
}

// Chosen once while the module loads; only tests change it afterwards.
std::atomic<const FrameLoops*> activeLoops{
    loopsFor(cpuHasFma() ? FrameCode::Fma : FrameCode::Baseline)};

} // namespace

// Audio thread, once per chunk for each running effect; allocates nothing, locks nothing and
// calls the math library only through updateCoefficients, on a change of the amount step.
void Kravlon::processEffect(int32_t index, float* left, float* right, const float* amounts,
                            int32_t count) {
    if (count < 1 || !isEffectSlot(index) || left == nullptr || right == nullptr ||
        amounts == nullptr) {
        return;
    }
    EffectState& state = effectStates[index];

    const int32_t step = amountStep(amounts[count - 1]);
    if (step != state.coeffStep) {
        state.coeffStep = step;
        updateCoefficients(effectAt(index), state, static_cast<float>(step) / 40.0f);
    }

    if (buffersOverlap(left, right, count) || buffersOverlap(left, amounts, count) ||
        buffersOverlap(right, amounts, count)) {
        kOverlappingLoops[static_cast<size_t>(index)](*this, state, left, right, amounts, count);
    } else {
        const FrameLoops& loops = *activeLoops.load(std::memory_order_relaxed);
        loops[static_cast<size_t>(index)](*this, state, left, right, amounts, count);
    }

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

bool fmaFrameCodeAvailable() { return cpuHasFma(); }

FrameCode activeFrameCode() {
    return activeLoops.load(std::memory_order_relaxed) == &kBaselineLoops ? FrameCode::Baseline
                                                                          : FrameCode::Fma;
}

// Any thread, but not while an instance processes. Falls back to the baseline when this CPU
// cannot run the requested version.
void selectFrameCode(FrameCode code) {
    const bool usable = code == FrameCode::Baseline || fmaFrameCodeAvailable();
    activeLoops.store(loopsFor(usable ? code : FrameCode::Baseline), std::memory_order_relaxed);
}
