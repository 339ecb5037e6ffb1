#include "product/kravlon.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "product/effect_table.h"
#include "product/factory_programs.h"
#include "product/filter_design.h"
#include "product/shared_effect_state.h"

namespace {

constexpr float kMixDefault = 50.0f;

// The tail is 0.2 s at the rate the process runs at when this instance is created; it is not
// recomputed later.
plx::PluginInfo makeInfo() {
    const float rate = gridSampleRate.load(std::memory_order_relaxed);
    plx::PluginInfo info{};
    info.name = "Kravlon";
    info.vendor = "MORVANTIK";
    info.uniqueId = 0x5A71376B; // 'Zq7k'
    info.version = 1500;
    info.isSynth = false;
    info.numInputs = 2;
    info.numOutputs = 2;
    info.receivesMidi = false;
    info.sendsMidi = false;
    info.initialDelay = 0;
    info.tailSamples = static_cast<int32_t>(rate * 0.2f);
    return info;
}

void clearStates(Biquad& filter) {
    filter.z1 = 0.0f;
    filter.z2 = 0.0f;
}

constexpr auto kTails = tailsOf(KravlonEffects{});
constexpr auto kDesigns = designsOf(KravlonEffects{});
constexpr auto kResets = resetsOf(KravlonEffects{});

using SampleStep = void (*)(Kravlon&, EffectState&, float&, float&, int32_t, float);

// One sample of one effect outside the frame, with the product's shared state loaded and
// stored around it.
template <class Record>
void sampleStep(Kravlon& product, EffectState& state, float& left, float& right,
                int32_t sampleIndex, float amount) {
    SharedEffectState shared = loadSharedState(product);
    Record::template step<false>(shared, state, left, right, sampleIndex, amount,
                                 Record::amountTerms(amount));
    storeSharedState(product, shared);
}

template <class... Records>
constexpr std::array<SampleStep, sizeof...(Records)> sampleStepsOf(EffectList<Records...>) {
    return {&sampleStep<Records>...};
}

constexpr auto kSampleSteps = sampleStepsOf(KravlonEffects{});

} // namespace

// Dispatcher thread (the entry point). The effect states and product fields start at their
// member initialisers; the factory programs are added last. Allocates; throws on failure.
Kravlon::Kravlon() : FxGrid(makeInfo(), kEffectNames.data(), kMixDefault) {
    for (const FactoryProgram& program : factoryPrograms()) {
        addProgram(program.name,
                   std::vector<float>(std::begin(program.values), std::end(program.values)));
    }
}

// Dispatcher thread (effClose). The members release pitchBufferRight, then pitchBufferLeft.
Kravlon::~Kravlon() = default;

// Thread of the grid's prepare (audio thread at the first block, or the dispatcher during
// resume), never while processing. The only allocation after construction: the two delay
// lines, and only when they must grow. New lines are allocated before anything is changed,
// so a failure (std::bad_alloc) leaves the previous lines, their size and every effect state
// as they were.
void Kravlon::prepareEffects() {
    const float rate = gridSampleRate.load(std::memory_order_relaxed);
    const float window = rate * 0.055f;
    const int32_t target = static_cast<int32_t>(window * 4.5f) + 8;
    int32_t size = 1;
    while (size < target) {
        size *= 2;
    }

    const size_t length = static_cast<size_t>(size);
    if (pitchBufferLeft.capacity() < length || pitchBufferRight.capacity() < length) {
        std::vector<float> left(length, 0.0f);
        std::vector<float> right(length, 0.0f);
        pitchBufferLeft.swap(left);
        pitchBufferRight.swap(right);
    } else {
        // Same or smaller lines: reuse the storage, nothing is allocated.
        pitchBufferLeft.assign(length, 0.0f);
        pitchBufferRight.assign(length, 0.0f);
    }
    pitchBufferSize = size;
    pitchWindow = window;
    pitchWriteIndex = 0;
    pitchPhase = 0.0f;

    for (int32_t k = 0; k < kNumEffects; ++k) {
        resetEffect(k);
    }
}

// Audio thread (grid reset, end of a tail) or the thread of prepare. Allocates nothing; the
// filter coefficients stay, and coeffStep -1 makes the next processEffect recompute them.
void Kravlon::resetEffect(int32_t index) {
    if (!isEffectSlot(index)) {
        return;
    }
    EffectState& state = effectStates[index];
    clearStates(state.preFilterLeft);
    clearStates(state.preFilterRight);
    clearStates(state.postFilterLeft);
    clearStates(state.postFilterRight);
    clearStates(state.inputFilterLeft);
    clearStates(state.inputFilterRight);
    state.dcStateLeft = 0.0f;
    state.dcStateRight = 0.0f;
    state.inputEnvelope = 0.0f;
    state.outputEnvelope = 0.0f;
    state.holdCounter = 0.0f;
    state.heldLeft = 0.0f;
    state.heldRight = 0.0f;
    for (SvfStage* stage :
         {&state.lowStage1, &state.lowStage2, &state.highStage1, &state.highStage2}) {
        stage->ic1 = 0.0f;
        stage->ic2 = 0.0f;
    }
    state.autoGain = 1.0f;
    state.coeffStep = -1;

    const float rate = gridSampleRate.load(std::memory_order_relaxed);
    // 75.398224 = 2 pi 12: the DC blockers' corner lies at 12 Hz.
    const float dcPole = std::exp(-75.398224f / rate);
    state.dcCoeffLeft = 1.0f - dcPole;
    state.dcCoeffRight = 1.0f - dcPole;
    const float attackPole = std::exp(-1.0f / (rate * 0.03f));
    state.inputAttack = 1.0f - attackPole;
    state.outputAttack = 1.0f - attackPole;
    const float releasePole = std::exp(-1.0f / (rate * 0.4f));
    state.inputRelease = 1.0f - releasePole;
    state.outputRelease = 1.0f - releasePole;

    kResets[static_cast<size_t>(index)](*this, state, rate);
}

// Any thread; allocates nothing.
float Kravlon::effectTailTime(int32_t index) const {
    return isEffectSlot(index) ? kTails[static_cast<size_t>(index)] : EffectDefaults::kTailSeconds;
}

// Audio thread, from processEffect when the amount step changes; allocates nothing. q is the
// amount step divided by 40.
void Kravlon::updateCoefficients(Effect effect, EffectState& state, float q) {
    const int32_t slot = slotOf(effect);
    if (!isEffectSlot(slot)) {
        return;
    }
    const PairDesigner design(widened(gridSampleRate.load(std::memory_order_relaxed)));
    kDesigns[static_cast<size_t>(slot)](design, state, q);
}

// Audio thread; never allocates. An effect outside the enum leaves the samples unchanged.
void Kravlon::processSample(Effect effect, EffectState& state, float& left, float& right,
                            int32_t sampleIndex, float amount) {
    const int32_t slot = slotOf(effect);
    if (isEffectSlot(slot)) {
        kSampleSteps[static_cast<size_t>(slot)](*this, state, left, right, sampleIndex, amount);
    }
}
