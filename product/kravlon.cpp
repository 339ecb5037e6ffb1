#include "product/kravlon.h"

#include "kravlon_identity.h"

#include <tuple>

#include "product/effect_table.h"
#include "product/factory_programs.h"
#include "product/filter_design.h"

namespace {

constexpr float kMixDefault = 50.0f;

// The tail is 0.2 s at the rate of an instance that has not been prepared, whatever rate
// other instances run at; it is not recomputed later.
plx::PluginInfo makeInfo() {
    const float rate = EffectContext::kInitialRate;
    plx::PluginInfo info{};
    info.name = kravlon_identity::kName;
    info.vendor = kravlon_identity::kVendor;
    info.uniqueId = kravlon_identity::kVst2UniqueId;
    info.version = kravlon_identity::kVersionNumber;
    info.isSynth = false;
    info.numInputs = 2;
    info.numOutputs = 2;
    info.receivesMidi = false;
    info.sendsMidi = false;
    info.initialDelay = 0;
    info.tailSamples = static_cast<int32_t>(rate * 0.2f);
    return info;
}

constexpr auto kTails = tailsOf(KravlonEffects{});

} // namespace

// Main thread (the instance's creation). The frame's and the effects' states start at their
// member initialisers; the factory programs are added last. Allocates; throws on failure.
Kravlon::Kravlon() : FxGrid(makeInfo(), kEffectNames.data(), kMixDefault) {
    for (const FactoryProgram& program : factoryPrograms()) {
        addProgram(program.name, programValues(program));
    }
}

// Main thread (the instance's closing). The effect states release the delay lines of "Demon Vox".
Kravlon::~Kravlon() = default;

// Thread of the grid's prepare (audio thread at the first block, or the main thread during
// resume), never while processing. The only allocation after construction: the delay lines of
// "Demon Vox", and only when they must grow. Every state is prepared before any is reset, and
// the one that allocates does so before it changes anything, so a failure (std::bad_alloc)
// leaves the previous lines and every effect state as they were.
void Kravlon::prepareEffects() {
    const float rate = effectContext.sampleRate;
    std::apply([rate](auto&... states) { (states.prepare(rate), ...); }, effectStates);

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
    const float rate = effectContext.sampleRate;
    frameStates[index].reset(rate);
    visitSlot(KravlonEffects{}, effectStates, index,
              [rate](auto, auto& state) { state.reset(rate); });
}

// Any thread; allocates nothing.
float Kravlon::effectTailTime(int32_t index) const {
    return isEffectSlot(index) ? kTails[static_cast<size_t>(index)] : EffectDefaults::kTailSeconds;
}

// Audio thread, from processEffect when the amount step changes; allocates nothing. q is the
// amount step divided by 40.
void Kravlon::updateCoefficients(Effect effect, float q) {
    const PairDesigner design(widened(effectContext.sampleRate));
    visitSlot(KravlonEffects{}, effectStates, slotOf(effect),
              [&design, q](auto record, auto& state) {
                  decltype(record)::designFilters(design, state, q);
              });
}

// Audio thread; never allocates. An effect outside the enum leaves the samples unchanged.
void Kravlon::processSample(Effect effect, float& left, float& right, int32_t sampleIndex,
                            float amount) {
    const EffectContext& context = effectContext;
    visitSlot(KravlonEffects{}, effectStates, slotOf(effect), [&](auto record, auto& state) {
        using Record = decltype(record);
        Record::template step<false>(context, state, left, right, sampleIndex, amount,
                                     Record::amountTerms(amount));
    });
}
