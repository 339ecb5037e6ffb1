#include <cmath>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "product/factory_programs.h"
#include "tests/product/product_fixture.h"

namespace {

bool sameBytes(const EffectState& a, const EffectState& b) {
    return std::memcmp(&a, &b, sizeof(EffectState)) == 0;
}

// Every field of a record set to a value that no construction or reset produces.
EffectState scribbled() {
    EffectState state;
    float* words = reinterpret_cast<float*>(&state);
    const size_t floatCount = (sizeof(EffectState) - sizeof(int32_t)) / sizeof(float);
    for (size_t i = 0; i < floatCount; ++i) {
        words[i] = 0.5f + static_cast<float>(i) * 0.001f;
    }
    state.coeffStep = 17;
    return state;
}

TEST(EffectState, ConstructionValues) {
    SampleRateScope rate(44100.0f);
    auto product = std::make_unique<Kravlon>();
    const EffectState fresh;
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_TRUE(sameBytes(fresh, product->effectStates[k])) << k;
    }
    const Biquad& identity = fresh.preFilterLeft;
    EXPECT_EQ(1.0f, identity.b0);
    EXPECT_EQ(0.0f, identity.a1);
    EXPECT_EQ(0.1f, fresh.dcCoeffLeft);
    EXPECT_EQ(0.01f, fresh.inputAttack);
    EXPECT_EQ(0.001f, fresh.outputRelease);
    EXPECT_EQ(1.0f, fresh.lowStage1.a1);
    EXPECT_EQ(1.414f, fresh.highStage2.k);
    EXPECT_EQ(1.0f, fresh.autoGain);
    EXPECT_EQ(-1, fresh.coeffStep);

    EXPECT_TRUE(product->pitchBufferLeft.empty());
    EXPECT_TRUE(product->pitchBufferRight.empty());
    EXPECT_EQ(0, product->pitchWriteIndex);
    EXPECT_EQ(8192, product->pitchBufferSize);
    EXPECT_EQ(0.0f, product->pitchPhase);
    EXPECT_EQ(2205.0f, product->pitchWindow);
    EXPECT_EQ(0x9E3779B9u, product->noiseState);
    EXPECT_EQ(1.0f, product->stutterGate);
}

TEST(EffectState, DescriptionAndProgramsAtConstruction) {
    SampleRateScope rate(44100.0f);
    auto product = std::make_unique<Kravlon>();
    const plx::PluginInfo& info = product->info;
    EXPECT_STREQ("Kravlon", info.name);
    EXPECT_STREQ("MORVANTIK", info.vendor);
    EXPECT_EQ(0x5A71376B, info.uniqueId);
    EXPECT_EQ(('Z' << 24) | ('q' << 16) | ('7' << 8) | 'k', info.uniqueId);
    EXPECT_EQ(1500, info.version);
    EXPECT_FALSE(info.isSynth);
    EXPECT_EQ(2, info.numInputs);
    EXPECT_EQ(2, info.numOutputs);
    EXPECT_FALSE(info.receivesMidi);
    EXPECT_FALSE(info.sendsMidi);
    EXPECT_EQ(0, info.initialDelay);

    const std::vector<FactoryProgram> table = factoryPrograms();
    ASSERT_EQ(table.size(), product->programs.size());
    for (size_t p = 0; p < table.size(); ++p) {
        EXPECT_EQ(std::string(table[p].name), product->programs[p].name) << p;
        ASSERT_EQ(20u, product->programs[p].values.size()) << p;
        for (size_t v = 0; v < 20; ++v) {
            EXPECT_EQ(table[p].values[v], product->programs[p].values[v]) << p << " " << v;
        }
    }
}

// 0.2 s at the rate the process stands at when the instance is built, truncated, and not
// recomputed by later preparation.
TEST(EffectState, TailSamplesFollowTheRateAtConstruction) {
    struct Case {
        float rate;
        int32_t tail;
    };
    const Case cases[] = {
        {44100.0f, 8820}, {48000.0f, 9600},   {22050.0f, 4410}, {96000.0f, 19200},
        {8000.0f, 1600},  {384000.0f, 76800}, {44101.0f, 8820}, {11025.0f, 2205},
    };
    for (const Case& c : cases) {
        SampleRateScope rate(c.rate);
        auto product = std::make_unique<Kravlon>();
        EXPECT_EQ(c.tail, product->info.tailSamples) << c.rate;
        gridSampleRate.store(48000.0f);
        product->prepareEffects();
        EXPECT_EQ(c.tail, product->info.tailSamples) << c.rate;
    }
}

TEST(EffectState, PrepareSizesThePitchLines) {
    struct Case {
        float rate;
        float window;
        int32_t size;
    };
    const Case cases[] = {
        {44100.0f, 2425.5f, 16384},    {48000.0f, 2640.0f, 16384},   {22050.0f, 1212.75f, 8192},
        {96000.0f, 5280.0f, 32768},    {192000.0f, 10560.0f, 65536}, {8000.0f, 440.0f, 2048},
        {384000.0f, 21120.0f, 131072},
    };
    SampleRateScope restore(44100.0f);
    auto product = std::make_unique<Kravlon>();
    for (const Case& c : cases) {
        gridSampleRate.store(c.rate);
        product->pitchWriteIndex = 77;
        product->pitchPhase = 0.4f;
        if (!product->pitchBufferLeft.empty()) {
            product->pitchBufferLeft[0] = 0.75f;
            product->pitchBufferRight.back() = -0.75f;
        }
        product->prepareEffects();
        EXPECT_FLOAT_EQ(c.window, product->pitchWindow) << c.rate;
        EXPECT_EQ(c.size, product->pitchBufferSize) << c.rate;
        ASSERT_EQ(static_cast<size_t>(c.size), product->pitchBufferLeft.size()) << c.rate;
        ASSERT_EQ(static_cast<size_t>(c.size), product->pitchBufferRight.size()) << c.rate;
        for (int32_t i = 0; i < c.size; ++i) {
            ASSERT_EQ(0.0f, product->pitchBufferLeft[i]) << c.rate << " at " << i;
            ASSERT_EQ(0.0f, product->pitchBufferRight[i]) << c.rate << " at " << i;
        }
        EXPECT_EQ(0, product->pitchWriteIndex);
        EXPECT_EQ(0.0f, product->pitchPhase);
    }
}

TEST(EffectState, PrepareResetsEverySixteenRecords) {
    SampleRateScope rate(44100.0f);
    auto product = std::make_unique<Kravlon>();
    for (EffectState& state : product->effectStates) {
        state = scribbled();
    }
    product->prepareEffects();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const EffectState& state = product->effectStates[k];
        EXPECT_EQ(-1, state.coeffStep) << k;
        EXPECT_EQ(1.0f, state.autoGain) << k;
        EXPECT_EQ(0.0f, state.inputEnvelope) << k;
        EXPECT_NEAR(0.0017083f, state.dcCoeffLeft, 1e-7f) << k;
    }
}

TEST(EffectState, ResetTimeConstantsAt44100) {
    SampleRateScope rate(44100.0f);
    auto product = makePreparedProduct();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const EffectState& s = product->effectStates[k];
        EXPECT_NEAR(0.0017083f, s.dcCoeffLeft, 5e-8f) << k;
        EXPECT_EQ(s.dcCoeffLeft, s.dcCoeffRight) << k;
        EXPECT_NEAR(0.00075555f, s.inputAttack, 5e-9f) << k;
        EXPECT_EQ(s.inputAttack, s.outputAttack) << k;
        EXPECT_NEAR(0.000056684f, s.inputRelease, 5e-10f) << k;
        EXPECT_EQ(s.inputRelease, s.outputRelease) << k;
    }
    const EffectState& purr = product->effectStates[slotOf(Effect::Purr808)];
    for (const SvfStage* stage :
         {&purr.lowStage1, &purr.lowStage2, &purr.highStage1, &purr.highStage2}) {
        EXPECT_NEAR(0.982029f, stage->a1, 5e-7f);
        EXPECT_NEAR(0.0125931f, stage->a2, 5e-8f);
        EXPECT_NEAR(0.00016149f, stage->a3, 5e-9f);
        EXPECT_EQ(1.4142271f, stage->k);
        EXPECT_NEAR(0.0128235f, stage->a2 / stage->a1, 5e-8f); // g
    }
    // Only the crossover of "808 Purr" gets its coefficients from a reset.
    EXPECT_EQ(1.0f, product->effectStates[slotOf(Effect::Downsample)].lowStage1.a1);
    EXPECT_EQ(1.414f, product->effectStates[slotOf(Effect::Crunch)].highStage2.k);
}

// A reset clears every state word and forces a new design, but keeps the coefficients and
// the crossover's gains of other effects.
TEST(EffectState, ResetClearsStatesAndKeepsCoefficients) {
    SampleRateScope rate(44100.0f);
    auto product = makePreparedProduct();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const EffectState before = scribbled();
        product->effectStates[k] = before;
        product->resetEffect(k);
        const EffectState& after = product->effectStates[k];
        const Biquad* was = &before.preFilterLeft;
        const Biquad* now = &after.preFilterLeft;
        for (int32_t f = 0; f < 6; ++f) {
            EXPECT_EQ(was[f].b0, now[f].b0) << k << " filter " << f;
            EXPECT_EQ(was[f].b1, now[f].b1) << k << " filter " << f;
            EXPECT_EQ(was[f].b2, now[f].b2) << k << " filter " << f;
            EXPECT_EQ(was[f].a1, now[f].a1) << k << " filter " << f;
            EXPECT_EQ(was[f].a2, now[f].a2) << k << " filter " << f;
            EXPECT_EQ(0.0f, now[f].z1) << k << " filter " << f;
            EXPECT_EQ(0.0f, now[f].z2) << k << " filter " << f;
        }
        for (float word :
             {after.dcStateLeft, after.dcStateRight, after.inputEnvelope, after.outputEnvelope,
              after.holdCounter, after.heldLeft, after.heldRight}) {
            EXPECT_EQ(0.0f, word) << k;
        }
        const SvfStage* stagesBefore = &before.lowStage1;
        const SvfStage* stagesAfter = &after.lowStage1;
        for (int32_t st = 0; st < 4; ++st) {
            EXPECT_EQ(0.0f, stagesAfter[st].ic1) << k << " stage " << st;
            EXPECT_EQ(0.0f, stagesAfter[st].ic2) << k << " stage " << st;
            if (k != 9) {
                EXPECT_EQ(stagesBefore[st].a1, stagesAfter[st].a1) << k << " stage " << st;
                EXPECT_EQ(stagesBefore[st].k, stagesAfter[st].k) << k << " stage " << st;
            }
        }
        EXPECT_EQ(1.0f, after.autoGain) << k;
        EXPECT_EQ(-1, after.coeffStep) << k;
    }
}

TEST(EffectState, ResetOutsideTheSixteenChangesNothing) {
    SampleRateScope rate(44100.0f);
    auto product = makePreparedProduct();
    for (EffectState& state : product->effectStates) {
        state = scribbled();
    }
    product->stutterGate = 0.25f;
    product->pitchPhase = 0.5f;
    product->pitchBufferLeft[3] = 0.5f;
    for (int32_t index : {-1, 16, 100, INT32_MIN}) {
        product->resetEffect(index);
    }
    const EffectState expected = scribbled();
    for (const EffectState& state : product->effectStates) {
        EXPECT_TRUE(sameBytes(expected, state));
    }
    EXPECT_EQ(0.25f, product->stutterGate);
    EXPECT_EQ(0.5f, product->pitchPhase);
    EXPECT_EQ(0.5f, product->pitchBufferLeft[3]);
}

// The product-wide fields each belong to one effect; only its reset touches them, and the
// noise generator is never reseeded.
TEST(EffectState, ResetOfProductFieldsByOwner) {
    SampleRateScope rate(44100.0f);
    auto product = makePreparedProduct();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        for (size_t i = 0; i < product->pitchBufferLeft.size(); i += 97) {
            product->pitchBufferLeft[i] = 0.5f;
            product->pitchBufferRight[i] = -0.5f;
        }
        product->pitchPhase = 0.3f;
        product->pitchWriteIndex = 1234;
        product->stutterGate = 0.2f;
        product->noiseState = 0x12345678u;

        product->resetEffect(k);

        const bool pitchCleared = effectAt(k) == Effect::DemonVox;
        EXPECT_EQ(pitchCleared ? 0.0f : 0.5f, product->pitchBufferLeft[97 * 5]) << k;
        EXPECT_EQ(pitchCleared ? 0.0f : -0.5f, product->pitchBufferRight[0]) << k;
        EXPECT_EQ(pitchCleared ? 0.0f : 0.3f, product->pitchPhase) << k;
        EXPECT_EQ(1234, product->pitchWriteIndex) << k;
        EXPECT_EQ(effectAt(k) == Effect::StutterDrive ? 1.0f : 0.2f, product->stutterGate) << k;
        EXPECT_EQ(0x12345678u, product->noiseState) << k;
    }
    product->noiseState = 0xCAFEF00Du;
    product->prepareEffects();
    EXPECT_EQ(0xCAFEF00Du, product->noiseState);
}

TEST(EffectState, TailTimes) {
    auto product = std::make_unique<Kravlon>();
    for (int32_t k = -1; k <= FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(effectAt(k) == Effect::DemonVox ? 0.12f : 0.05f, product->effectTailTime(k)) << k;
    }
}

} // namespace
