#include "grid/fx_grid.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// Whether `plain` rounds (halves away from zero) to the whole number `index` >= 0. Compared
// in float so that no value, however large or not a number, is ever converted to an integer.
bool roundsTo(float plain, int32_t index) {
    const float whole = static_cast<float>(index);
    const bool aboveLower = index == 0 ? plain > -0.5f : plain >= whole - 0.5f;
    return aboveLower && plain < whole + 0.5f;
}

plx::ParamSpec percentParam(std::string id, const char* name, float defaultValue) {
    plx::ParamSpec descriptor;
    descriptor.id = std::move(id);
    descriptor.name = name;
    descriptor.unit = "%";
    descriptor.minValue = 0.0f;
    descriptor.maxValue = 100.0f;
    descriptor.defaultValue = defaultValue;
    descriptor.curve = 1.0f;
    descriptor.precision = 0;
    return descriptor;
}

// The bits of a parameter's normalized value as stored.
uint32_t normalizedBits(const plx::Plugin& plugin, int32_t index) {
    const float value =
        plugin.values[static_cast<std::size_t>(index)]->load(std::memory_order_relaxed);
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// What a parameter's plain value comes from, as bits: its modulation offset above its
// normalized value as stored.
uint64_t valueKey(uint32_t normalized, float offset) {
    uint32_t offsetBits;
    std::memcpy(&offsetBits, &offset, sizeof offsetBits);
    return static_cast<uint64_t>(offsetBits) << 32 | normalized;
}

} // namespace

// Constructor of the product's object, on whatever thread the entry point runs. Allocates the
// descriptors, the value cells and the amount ids; an allocation failure propagates after the
// members built so far have been destroyed.
FxGrid::FxGrid(const plx::PluginInfo& info, const char* const* effectNames, float mixDefault)
    : plx::Plugin(info) {
    // process writes every sample of the first two outputs, which are all a grid product has.
    writesEveryOutput = info.numOutputs <= 2;
    std::vector<std::string> names(effectNames, effectNames + kNumEffects);

    plx::ParamSpec output;
    output.id = "output";
    output.name = "Output";
    output.unit = "dB";
    output.minValue = -24.0f;
    output.maxValue = 12.0f;
    output.defaultValue = 0.0f;
    output.curve = 1.0f;
    output.precision = 1;
    addParameter(output);

    addParameter(plx::makeChoiceParam("effect", "Effect", names, 0));
    addParameter(plx::makeChoiceParam("mode", "Mode", {"Single", "Link"}, 0));
    addParameter(percentParam("mix", "Mix", mixDefault));

    for (int32_t k = 0; k < kNumEffects; ++k) {
        amountIds[k] = "amt" + std::to_string(k + 1);
        addParameter(percentParam(amountIds[k], names[static_cast<std::size_t>(k)].c_str(), 0.0f));
    }
}

// Destroys the amount ids, then the framework part. Main thread (the instance's closing).
FxGrid::~FxGrid() = default;

// Audio thread; no allocation. Products with longer tails override it.
float FxGrid::effectTailTime(int32_t) const { return 0.05f; }

// Audio thread, once per process call; a hook for products that derive per-block values.
void FxGrid::beginBlock() {}

// Audio or main thread, at the end of reset; a hook for products.
void FxGrid::afterReset() {}

// Audio thread (process, reset); no allocation, no lock. "Single" gives the selected effect
// the "mix" amount and every other effect 0; "Link" gives each effect its own amount.
float FxGrid::targetAmount(int32_t index) const {
    if (index < 0 || index >= kNumEffects) {
        return 0.0f;
    }
    if (roundsTo(plainValue(kModeParam), 1)) {
        return plainValue(kFirstAmountParam + index) * 0.01f;
    }
    if (roundsTo(plainValue(kEffectParam), index)) {
        return plainValue(kMixParam) * 0.01f;
    }
    return 0.0f;
}

// Audio thread, once per block; no allocation, no lock. The same values as targetAmount for
// each index, with the shared parameters read once instead of once per effect.
void FxGrid::targetAmounts(float* targets) const {
    if (roundsTo(plainValue(kModeParam), 1)) {
        for (int32_t k = 0; k < kNumEffects; ++k) {
            targets[k] = plainValue(kFirstAmountParam + k) * 0.01f;
        }
        return;
    }
    const float selected = plainValue(kEffectParam);
    const float mix = plainValue(kMixParam) * 0.01f;
    for (int32_t k = 0; k < kNumEffects; ++k) {
        targets[k] = roundsTo(selected, k) ? mix : 0.0f;
    }
}

// Audio thread, once per block. The values are read before the targets are computed, so a
// value changed meanwhile makes the next block compute them again.
const float* FxGrid::blockTargets() {
    const uint32_t mode = normalizedBits(*this, kModeParam);
    const uint64_t modeKey = valueKey(mode, modulationOffset(kModeParam));
    // While "mode" keeps its value it keeps its meaning, so the last block tells which values
    // the targets depend on.
    bool same = targetsKnown && modeKey == targetKey[0];
    if (same && targetsLinked) {
        for (int32_t k = 0; k < kNumEffects; ++k) {
            same = same && keyOf(kFirstAmountParam + k) == targetKey[1 + k];
        }
    } else if (same) {
        same = keyOf(kEffectParam) == targetKey[1] && keyOf(kMixParam) == targetKey[2];
    }
    if (!same) {
        float modeValue;
        std::memcpy(&modeValue, &mode, sizeof modeValue);
        const bool linked =
            roundsTo(params[static_cast<std::size_t>(kModeParam)].normalizedToPlain(modeValue), 1);
        targetKey[0] = modeKey;
        if (linked) {
            for (int32_t k = 0; k < kNumEffects; ++k) {
                targetKey[1 + k] = keyOf(kFirstAmountParam + k);
            }
        } else {
            targetKey[1] = keyOf(kEffectParam);
            targetKey[2] = keyOf(kMixParam);
        }
        targetsLinked = linked;
        targetsKnown = true;
        targetAmounts(lastTargets);
    }
    return lastTargets;
}

// Audio thread, once per block: 10^(output / 20) from the value as heard.
float FxGrid::blockGainTarget() {
    const uint64_t key = keyOf(kOutputParam);
    if (!gainKnown || key != gainKey) {
        lastGainTarget = std::pow(10.0f, 0.05f * plainValue(kOutputParam));
        gainKey = key;
        gainKnown = true;
    }
    return lastGainTarget;
}

float FxGrid::modulationOffset(int32_t index) const {
    return modulationOffsets[static_cast<std::size_t>(index)];
}

uint64_t FxGrid::keyOf(int32_t index) const {
    return valueKey(normalizedBits(*this, index), modulationOffset(index));
}
