// FxGrid: the effect-grid engine between the framework and a product with sixteen effects.
// It registers the grid's twenty parameters and runs each host block in chunks of at most 64
// samples through a serial chain of effect hooks, with amount ramps, tails, a smoothed output
// gain and a soft limiter. Bypassed (plx::Plugin::setBypassed), it ramps every amount to zero,
// so the effects' tails end and reset as at amount zero, and crossfades linearly to the exact
// dry input over the amount ramps' 25 ms; taken out of bypass it fades back in from there.
#pragma once

#include <cstdint>
#include <string>

#include "framework/plugin.h"
#include "grid/effect_context.h"

class FxGrid : public plx::Plugin {
public:
    static constexpr int32_t kNumEffects = 16;
    static constexpr int32_t kChunkSize = 64;

    // Parameter indices, fixed by the order of registration.
    static constexpr int32_t kOutputParam = 0;
    static constexpr int32_t kEffectParam = 1;
    static constexpr int32_t kModeParam = 2;
    static constexpr int32_t kMixParam = 3;
    static constexpr int32_t kFirstAmountParam = 4;

    // Registers the twenty parameters. `effectNames` holds kNumEffects names in slot order
    // and is read during construction only. Throws on allocation failure.
    FxGrid(const plx::PluginInfo& info, const char* const* effectNames, float mixDefault);

    // Virtual operations, in slot order after those of plx::Plugin.
    ~FxGrid() override;
    void prepare(double sampleRate, int32_t maxBlockSize) override;
    void reset() override;
    void process(const plx::ProcessContext& context) override;
    // Allocates and clears what depends on effectContext.sampleRate; called by prepare after
    // it has set the rate.
    virtual void prepareEffects() = 0;
    // Clears one effect's state.
    virtual void resetEffect(int32_t index) = 0;
    // Runs effect `index` in place over `count` (1..64) samples, one amount per sample.
    virtual void processEffect(int32_t index, float* left, float* right, const float* amounts,
                               int32_t count) = 0;
    // Seconds an effect keeps running with zero amount before it is reset.
    virtual float effectTailTime(int32_t index) const;
    // Called once per process call, after the tempo is known and before targets are read.
    virtual void beginBlock();
    // Called at the end of reset.
    virtual void afterReset();

    // The effect's target amount, 0..1, from "mode", "effect", "mix" and the amounts.
    float targetAmount(int32_t index) const;
    // targetAmount of every effect into targets[0..15], reading "mode", "effect" and "mix"
    // once. Audio thread; no allocation.
    void targetAmounts(float* targets) const;
    // targetAmounts, and the linear gain of "output", of this block: those of the last block
    // when the values they come from are unchanged. The targets stay valid until the next
    // call. Audio thread; no allocation.
    const float* blockTargets();
    float blockGainTarget();

    // Fields, in this order.
    EffectContext effectContext;  // this instance's rate and beat position, for the effects
    double freeRunPosition = 0.0; // the grid's own position while the host gives none
    std::string amountIds[kNumEffects];
    float currentAmount[kNumEffects] = {};
    float rampStep = 0.001f;
    float outputGain = 1.0f;
    float gainSmoothing = 0.001f;
    int32_t tailCounter[kNumEffects] = {};
    bool effectActive[kNumEffects] = {};
    float workLeft[kChunkSize] = {};
    float workRight[kChunkSize] = {};
    float amountBuffer[kChunkSize] = {};
    // Soft bypass (see plx::Plugin::setBypassed): how much of the processed signal is heard,
    // 1 when not bypassed, 0 when the output is the dry input itself; it moves by rampStep a
    // sample. The dry chunk is kept here while the two are blended.
    float wetLevel = 1.0f;
    float dryLeft[kChunkSize] = {};
    float dryRight[kChunkSize] = {};
    // The last block's targets and the values they were computed from, as keyOf gives them:
    // "mode", then the sixteen amounts in "Link", "effect" and "mix" in "Single".
    uint64_t targetKey[1 + kNumEffects] = {};
    float lastTargets[kNumEffects] = {};
    bool targetsKnown = false;
    bool targetsLinked = false;
    uint64_t gainKey = 0;
    float lastGainTarget = 1.0f;
    bool gainKnown = false;

private:
    float modulationOffset(int32_t index) const;
    // The bits of a parameter's normalized value as stored and of its modulation offset:
    // equal keys give equal plain values.
    uint64_t keyOf(int32_t index) const;
};
