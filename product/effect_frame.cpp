#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "grid/buffer_overlap.h"
#include "product/chunk_stages.h"
#include "product/effect_table.h"
#include "product/frame_code.h"
#include "product/frame_lanes.h"
#include "product/kravlon.h"
#include "product/level_followers.h"

namespace {

constexpr int32_t kAmountSteps = 40;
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

// Whether every amount of the chunk equals the first, as it does once a ramp has settled. The
// loop then reads one amount, and what depends on it alone is computed once, before the loop.
// Four amounts at a time in vector registers where the compiler offers vector types (on ARM
// with the NEON comparison, which 32-bit ARM compares as the VFP does in flush-to-zero mode).
inline bool constantOver(const float* amounts, int32_t count) {
    const float first = amounts[0];
    int32_t i = 1;
    bool same = true;
#if defined(__ARM_NEON)
    const lanes::Four firstLanes = vdupq_n_f32(first);
    uint32x4_t equal = vdupq_n_u32(0xFFFFFFFFu);
    for (; i + 4 <= count; i += 4) {
        equal = vandq_u32(equal, lanes::equalMask(vld1q_f32(amounts + i), firstLanes));
    }
    const uint32x2_t halves = vand_u32(vget_low_u32(equal), vget_high_u32(equal));
    same = (vget_lane_u32(halves, 0) & vget_lane_u32(halves, 1)) != 0;
#elif defined(__GNUC__) || defined(__clang__)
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

// The frame's passes inlined into the loops of every record. GCC had left some out of line in
// x86_64's FMA loops, compiled for the baseline instruction set (each blend a call to libm's
// fmaf); the ARM targets' loops, flattened, inline them as they are.
#if defined(__x86_64__)
#define KRAVLON_FRAME_PASS [[gnu::always_inline]]
#else
#define KRAVLON_FRAME_PASS
#endif

// The frame's steps after the effect, over one part of a chunk: the level of the dry and of
// the processed pair, the two followers, the make-up gain and the blend. The memoryless steps
// run four samples at a time (frame_lanes.h) and the recursions sample by sample, each sample
// with exactly the operations, in the order, of one sample of the frame as written. An effect
// with stages runs them over the part, at a constant amount (the usual case once a ramp has
// settled) with what it derives from the amount computed once, while the amount ramps with
// that computed for every sample, four at a time; an effect without runs its step sample by
// sample.
constexpr int32_t kFramePart = kStagedPart;

template <class V>
inline V pairLevel(V left, V right) {
    return lanes::mul(lanes::add(lanes::absolute(left), lanes::absolute(right)),
                      lanes::splat<V>(0.5f));
}

// Make-up gain towards 0.92 times the input level, within -21.9 dB to +12 dB.
template <class V>
inline V makeUpRatio(V inputEnvelope, V outputEnvelope) {
    const V offset = lanes::splat<V>(0.00001f);
    V ratio = lanes::mul(
        lanes::div(lanes::add(inputEnvelope, offset), lanes::add(outputEnvelope, offset)),
        lanes::splat<V>(0.92f));
    const V highest = lanes::splat<V>(4.0f);
    const V lowest = lanes::splat<V>(0.08f);
    return lanes::atLeast(lanes::atMost(ratio, highest), lowest);
}

// Fully processed from amount 0.5 on; amount 0 passes the dry sample exactly.
template <class V>
inline V blendOf(V amount) {
    const V twice = lanes::mul(lanes::splat<V>(2.0f), amount);
    const V one = lanes::splat<V>(1.0f);
    return lanes::greaterSelect(one, twice, twice, one);
}

template <bool FmaCode, class V>
inline V blended(V wet, V dry, V gain, V blend) {
    return lanes::fusedMulAdd<FmaCode>(lanes::sub(lanes::mul(wet, gain), dry), blend, dry);
}

// The levels of one part, interleaved: input level, output level, per sample; `wet` holds the
// processed pairs interleaved.
KRAVLON_FRAME_PASS inline void pairLevels(const float* dryL, const float* dryR, const float* wet,
                                          float* levels, int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        const float32x4x2_t processed = vld2q_f32(wet + 2 * i);
        float32x4x2_t both;
        both.val[0] = pairLevel(lanes::load(dryL + i), lanes::load(dryR + i));
        both.val[1] = pairLevel(processed.val[0], processed.val[1]);
        vst2q_f32(levels + 2 * i, both);
    }
#elif defined(__GNUC__) || defined(__clang__)
    for (; i + 4 <= count; i += 4) {
        lanes::Four wetL;
        lanes::Four wetR;
        for (int32_t k = 0; k < 4; ++k) {
            wetL[k] = wet[2 * (i + k)];
            wetR[k] = wet[2 * (i + k) + 1];
        }
        const lanes::Four in = pairLevel(lanes::load(dryL + i), lanes::load(dryR + i));
        const lanes::Four out = pairLevel(wetL, wetR);
        for (int32_t k = 0; k < 4; ++k) {
            levels[2 * (i + k)] = in[k];
            levels[2 * (i + k) + 1] = out[k];
        }
    }
#endif
    for (; i < count; ++i) {
        levels[2 * i] = pairLevel(dryL[i], dryR[i]);
        levels[2 * i + 1] = pairLevel(wet[2 * i], wet[2 * i + 1]);
    }
}

// The input and the output follower over one part, in place: each level pair becomes the pair
// of envelopes after it. On the ARM targets the two followers are the two lanes of one
// vector.
template <bool FmaCode>
KRAVLON_FRAME_PASS inline void followLevels(FrameState& state, float* levels, int32_t count) {
#if defined(__ARM_NEON)
    float32x2_t envelope = {state.inputEnvelope, state.outputEnvelope};
    const float32x2_t attack = {state.inputAttack, state.outputAttack};
    const float32x2_t release = {state.inputRelease, state.outputRelease};
    const float32x2_t tiny = vdup_n_f32(kTinyLevel);
#pragma GCC unroll 2
    for (int32_t i = 0; i < count; ++i) {
        const float32x2_t level = vld1_f32(levels + 2 * i);
        const float32x2_t coefficient =
            vbsl_f32(lanes::greaterMask(level, envelope), attack, release);
        const float32x2_t next = vfma_f32(envelope, coefficient, vsub_f32(level, envelope));
        envelope = lanes::flushBelow(next, tiny);
        vst1_f32(levels + 2 * i, envelope);
    }
    state.inputEnvelope = vget_lane_f32(envelope, 0);
    state.outputEnvelope = vget_lane_f32(envelope, 1);
#else
    float inputEnvelope = state.inputEnvelope;
    float outputEnvelope = state.outputEnvelope;
    const float inputAttack = state.inputAttack;
    const float inputRelease = state.inputRelease;
    const float outputAttack = state.outputAttack;
    const float outputRelease = state.outputRelease;
    for (int32_t i = 0; i < count; ++i) {
        inputEnvelope =
            followLevel<FmaCode>(inputEnvelope, levels[2 * i], inputAttack, inputRelease);
        outputEnvelope =
            followLevel<FmaCode>(outputEnvelope, levels[2 * i + 1], outputAttack, outputRelease);
        levels[2 * i] = inputEnvelope;
        levels[2 * i + 1] = outputEnvelope;
    }
    state.inputEnvelope = inputEnvelope;
    state.outputEnvelope = outputEnvelope;
#endif
}

// The make-up gain of every sample of one part from the envelope pairs.
template <bool FmaCode>
KRAVLON_FRAME_PASS inline void makeUpGains(FrameState& state, const float* envelopes, float* gains,
                                           int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON)
    for (; i + 4 <= count; i += 4) {
        const float32x4x2_t both = vld2q_f32(envelopes + 2 * i);
        lanes::store(gains + i, makeUpRatio(both.val[0], both.val[1]));
    }
#elif defined(__GNUC__) || defined(__clang__)
    for (; i + 4 <= count; i += 4) {
        lanes::Four in;
        lanes::Four out;
        for (int32_t k = 0; k < 4; ++k) {
            in[k] = envelopes[2 * (i + k)];
            out[k] = envelopes[2 * (i + k) + 1];
        }
        lanes::store(gains + i, makeUpRatio(in, out));
    }
#endif
    for (; i < count; ++i) {
        gains[i] = makeUpRatio(envelopes[2 * i], envelopes[2 * i + 1]);
    }
    float autoGain = state.autoGain;
#pragma GCC unroll 4
    for (i = 0; i < count; ++i) {
        autoGain = fusedMultiplyAdd<FmaCode>(gains[i] - autoGain, 0.0015f, autoGain);
        gains[i] = autoGain;
    }
    state.autoGain = autoGain;
}

#if !defined(__ARM_NEON)
// followLevels and makeUpGains in one loop, sample by sample, for processors that execute out
// of order (x86_64): the two followers' recursions and the make-up gain's overlap, where in
// two passes the gain's recursion waits for the followers' over the whole part. Each value is
// computed as in the two passes; the ratio is the scalar makeUpRatio.
template <bool FmaCode>
[[gnu::always_inline]] inline void followAndGain(FrameState& state, const float* levels,
                                                 float* gains, int32_t count) {
    float inputRaw = state.inputEnvelope;
    float outputRaw = state.outputEnvelope;
    float autoGain = state.autoGain;
    const float inputAttack = state.inputAttack;
    const float inputRelease = state.inputRelease;
    const float outputAttack = state.outputAttack;
    const float outputRelease = state.outputRelease;
    for (int32_t i = 0; i < count; ++i) {
        inputRaw = followLevelRaw<FmaCode>(inputRaw, levels[2 * i], inputAttack, inputRelease);
        outputRaw =
            followLevelRaw<FmaCode>(outputRaw, levels[2 * i + 1], outputAttack, outputRelease);
        const float ratio = makeUpRatio(flushFollower(inputRaw), flushFollower(outputRaw));
        autoGain = fusedMultiplyAdd<FmaCode>(ratio - autoGain, 0.0015f, autoGain);
        gains[i] = autoGain;
    }
    state.inputEnvelope = flushFollower(inputRaw);
    state.outputEnvelope = flushFollower(outputRaw);
    state.autoGain = autoGain;
}
#endif

// left[i] and right[i]: the dry pair blended with the gained processed pair (interleaved in
// `wet`).
template <bool FmaCode, bool ConstantAmount>
KRAVLON_FRAME_PASS inline void blendPart(float* left, float* right, const float* wet,
                                         const float* gains, const float* amounts, int32_t count) {
    int32_t i = 0;
#if defined(__ARM_NEON) || defined(__GNUC__) || defined(__clang__)
    const lanes::Four constantBlend = blendOf(lanes::splat<lanes::Four>(amounts[0]));
    for (; i + 4 <= count; i += 4) {
        const lanes::Four blend =
            ConstantAmount ? constantBlend : blendOf(lanes::load(amounts + i));
        const lanes::Four gain = lanes::load(gains + i);
#if defined(__ARM_NEON)
        const float32x4x2_t processed = vld2q_f32(wet + 2 * i);
        const lanes::Four wetL = processed.val[0];
        const lanes::Four wetR = processed.val[1];
#else
        lanes::Four wetL;
        lanes::Four wetR;
        for (int32_t k = 0; k < 4; ++k) {
            wetL[k] = wet[2 * (i + k)];
            wetR[k] = wet[2 * (i + k) + 1];
        }
#endif
        lanes::store(left + i, blended<FmaCode>(wetL, lanes::load(left + i), gain, blend));
        lanes::store(right + i, blended<FmaCode>(wetR, lanes::load(right + i), gain, blend));
    }
#endif
    for (; i < count; ++i) {
        const float blend = blendOf(ConstantAmount ? amounts[0] : amounts[i]);
        left[i] = blended<FmaCode>(wet[2 * i], left[i], gains[i], blend);
        right[i] = blended<FmaCode>(wet[2 * i + 1], right[i], gains[i], blend);
    }
}

// Whether the x86_64 baseline code runs a staged record's step sample by sample instead
// (kStepsOnX86Baseline): records whose stages pay there only with the FMA instruction.
template <class Record, class = void>
struct StepsOnX86Baseline : std::false_type {};
template <class Record>
struct StepsOnX86Baseline<Record, std::void_t<decltype(Record::kStepsOnX86Baseline)>>
    : std::bool_constant<Record::kStepsOnX86Baseline && kStepsOverlap> {};

// The frame around the effect of `Record` over one part of a chunk (at most kFramePart
// samples, the first of them sample `first` of the chunk). Always inlined: each entry point
// below is specialised for one record, so the effect's step is called directly (no
// per-sample branch on the effect, no virtual or library call), and being flattened the entry
// points also inline the algorithm's own helpers, so each is one loop compiled for its
// instruction set.
template <class Record, bool ConstantAmount, bool FmaCode>
[[gnu::always_inline]] inline void framePart(const EffectContext& context, FrameState& state,
                                             typename Record::State& own, float* left, float* right,
                                             const float* amounts, int32_t first, int32_t count) {
    alignas(16) float wet[2 * kFramePart];
    alignas(16) float levels[2 * kFramePart];
    alignas(16) float gains[kFramePart];
    if constexpr (Record::kStaged && (FmaCode || !StepsOnX86Baseline<Record>::value)) {
        Record::template stages<FmaCode, !ConstantAmount>(
            context, own, StagedPart{left, right, wet, count, first},
            PartAmounts<!ConstantAmount>{amounts, count});
    } else {
        const float firstAmount = amounts[0];
        const AmountTerms constantTerms =
            ConstantAmount ? Record::amountTerms(firstAmount) : AmountTerms{};
        for (int32_t i = 0; i < count; ++i) {
            const float a = ConstantAmount ? firstAmount : amounts[i];
            float wetLeft = left[i];
            float wetRight = right[i];
            const AmountTerms terms = ConstantAmount ? constantTerms : Record::amountTerms(a);
            Record::template step<FmaCode>(context, own, wetLeft, wetRight, first + i, a, terms);
            wet[2 * i] = wetLeft;
            wet[2 * i + 1] = wetRight;
        }
    }
    pairLevels(left, right, wet, levels, count);
#if defined(__ARM_NEON)
    followLevels<FmaCode>(state, levels, count);
    makeUpGains<FmaCode>(state, levels, gains, count);
#else
    followAndGain<FmaCode>(state, levels, gains, count);
#endif
    blendPart<FmaCode, ConstantAmount>(left, right, wet, gains, amounts, count);
}

// The effect's own state by reference, and a copy of the instance's context, which stays in
// registers while the chunk's channels are written.
template <class Record, bool ConstantAmount, bool FmaCode>
[[gnu::always_inline]] inline void
frameLoop(const EffectContext& instanceContext, FrameState& state, typename Record::State& own,
          float* left, float* right, const float* amounts, int32_t count) {
    const EffectContext context = instanceContext;
    for (int32_t first = 0; first < count; first += kFramePart) {
        const int32_t n = count - first < kFramePart ? count - first : kFramePart;
        framePart<Record, ConstantAmount, FmaCode>(context, state, own, left + first, right + first,
                                                   amounts + first, first, n);
    }
}

using FrameLoop = void (*)(Kravlon&, FrameState&, float*, float*, const float*, int32_t);
using FrameLoops = std::array<FrameLoop, kEffectCount>;

// A loop of the tables: looks up the instance's context and the record's own state, and calls
// `entry`, the loop of one record (never inlined here, so that it reaches the own state's
// fields from a pointer of its own, within reach of paired loads, as it does the frame's).
template <class Record, auto entry>
void withOwnState(Kravlon& product, FrameState& state, float* left, float* right,
                  const float* amounts, int32_t count) {
    entry(product.effectContext, state, stateOf<Record>(product.effectStates), left, right, amounts,
          count);
}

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
[[gnu::flatten, gnu::noinline]] void
runFrame(const EffectContext& context, FrameState& state, typename Record::State& own,
         float* KRAVLON_DISTINCT left, float* KRAVLON_DISTINCT right,
         const float* KRAVLON_DISTINCT amounts, int32_t count) {
    if (constantOver(amounts, count)) {
        frameLoop<Record, true, false>(context, state, own, left, right, amounts, count);
    } else {
        frameLoop<Record, false, false>(context, state, own, left, right, amounts, count);
    }
}

// For channels or amounts that share memory: the frame sample by sample, every store seen by
// the next load.
template <class Record>
[[gnu::noinline]] void runFrameOverlapping(const EffectContext& instanceContext, FrameState& state,
                                           typename Record::State& own, float* left, float* right,
                                           const float* amounts, int32_t count) {
    const EffectContext context = instanceContext;
    for (int32_t i = 0; i < count; ++i) {
        const float a = amounts[i];
        const float dryL = left[i];
        const float dryR = right[i];
        float wetL = dryL;
        float wetR = dryR;
        Record::template step<false>(context, own, wetL, wetR, i, a, Record::amountTerms(a));
        state.inputEnvelope = followLevel<false>(state.inputEnvelope, pairLevel(dryL, dryR),
                                                 state.inputAttack, state.inputRelease);
        state.outputEnvelope = followLevel<false>(state.outputEnvelope, pairLevel(wetL, wetR),
                                                  state.outputAttack, state.outputRelease);
        const float ratio = makeUpRatio(state.inputEnvelope, state.outputEnvelope);
        state.autoGain = fusedMultiplyAdd<false>(ratio - state.autoGain, 0.0015f, state.autoGain);
        const float blend = blendOf(a);
        left[i] = blended<false>(wetL, dryL, state.autoGain, blend);
        right[i] = blended<false>(wetR, dryR, state.autoGain, blend);
    }
}

template <class... Records>
constexpr FrameLoops makeFrameLoops(EffectList<Records...>) {
    return FrameLoops{&withOwnState<Records, &runFrame<Records>>...};
}

template <class... Records>
constexpr FrameLoops makeOverlappingLoops(EffectList<Records...>) {
    return FrameLoops{&withOwnState<Records, &runFrameOverlapping<Records>>...};
}

constexpr FrameLoops kBaselineLoops = makeFrameLoops(KravlonEffects{});
constexpr FrameLoops kOverlappingLoops = makeOverlappingLoops(KravlonEffects{});

#if KRAVLON_FMA_FRAME_CODE
// The same loops for x86_64 CPUs with AVX2 and FMA: each fused multiply-add is one instruction
// instead of the baseline's exact construction from double precision. Every operation and its
// order stay those of the baseline, so the samples are the same; only the instruction set
// differs.
template <class Record>
[[gnu::flatten, gnu::noinline, gnu::target("avx2,fma")]] void
runFrameFma(const EffectContext& context, FrameState& state, typename Record::State& own,
            float* left, float* right, const float* amounts, int32_t count) {
    if (constantOver(amounts, count)) {
        frameLoop<Record, true, true>(context, state, own, left, right, amounts, count);
    } else {
        frameLoop<Record, false, true>(context, state, own, left, right, amounts, count);
    }
}

template <class... Records>
constexpr FrameLoops makeFmaFrameLoops(EffectList<Records...>) {
    return FrameLoops{&withOwnState<Records, &runFrameFma<Records>>...};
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
    FrameState& state = frameStates[index];

    const int32_t step = amountStep(amounts[count - 1]);
    if (step != state.coeffStep) {
        state.coeffStep = step;
        updateCoefficients(effectAt(index), static_cast<float>(step) / 40.0f);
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
