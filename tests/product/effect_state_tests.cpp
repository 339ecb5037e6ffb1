#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "product/factory_programs.h"
#include "tests/product/product_fixture.h"

namespace {

// How many parts of type Part the own state of effect `slot` has.
template <class Part>
int32_t partsOfType(Kravlon& product, int32_t slot) {
    int32_t count = 0;
    forEachPart(product, slot, [&count](auto& part) {
        count += std::is_same_v<std::decay_t<decltype(part)>, Part> ? 1 : 0;
    });
    return count;
}

// The DC blockers of effect `slot`, or null where it has none.
DcBlockers* dcBlockersOf(Kravlon& product, int32_t slot) {
    DcBlockers* blockers = nullptr;
    forEachPart(product, slot, [&blockers](auto& part) {
        if constexpr (std::is_same_v<std::decay_t<decltype(part)>, DcBlockers>) {
            blockers = &part;
        }
    });
    return blockers;
}

TEST(EffectState, ConstructionValues) {
    auto product = std::make_unique<Kravlon>();
    const FrameState fresh;
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(0, std::memcmp(&fresh, &product->frameStates[k], sizeof(FrameState))) << k;
        visitSlot(KravlonEffects{}, product->effectStates, k, [k](auto, auto& state) {
            using State = std::decay_t<decltype(state)>;
            if constexpr (std::is_trivially_copyable_v<State>) {
                const State initial{};
                EXPECT_EQ(0, std::memcmp(&initial, &state, sizeof(State))) << k;
            }
        });
    }
    EXPECT_EQ(0.01f, fresh.inputAttack);
    EXPECT_EQ(0.001f, fresh.outputRelease);
    EXPECT_EQ(1.0f, fresh.autoGain);
    EXPECT_EQ(-1, fresh.coeffStep);

    const TubeState& tube = stateOf<TubeEffect>(product->effectStates);
    EXPECT_EQ(1.0f, tube.preFilterLeft.b0);
    EXPECT_EQ(0.0f, tube.preFilterLeft.a1);
    EXPECT_EQ(0.1f, tube.dcCoeffLeft);
    const Purr808State& purr = stateOf<Purr808Effect>(product->effectStates);
    EXPECT_EQ(1.0f, purr.lowStage1.a1);
    EXPECT_EQ(1.414f, purr.highStage2.k);

    const DemonVoxState& demon = stateOf<DemonVoxEffect>(product->effectStates);
    EXPECT_TRUE(demon.pitchPairs.empty());
    EXPECT_EQ(0, demon.pitchWrite);
    EXPECT_EQ(8192, demon.pitchSize);
    EXPECT_EQ(0.0f, demon.pitchPhase);
    EXPECT_EQ(2205.0f, demon.pitchWindow);
    EXPECT_EQ(0x9E3779B9u, stateOf<RadioFryEffect>(product->effectStates).noiseState);
    EXPECT_EQ(1.0f, stateOf<StutterDriveEffect>(product->effectStates).stutterGate);
}

// Each effect owns the parts its algorithm uses and no other: the crossover only "808 Purr",
// the delay lines only "Demon Vox", the gate only "Stutter Drive", the noise only "Radio Fry".
TEST(EffectState, EachEffectOwnsItsParts) {
    auto product = std::make_unique<Kravlon>();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const Effect effect = effectAt(k);
        EXPECT_EQ(effect == Effect::Purr808 ? 1 : 0, partsOfType<Crossover>(*product, k)) << k;
        EXPECT_EQ(effect == Effect::DemonVox ? 1 : 0, partsOfType<PitchLines>(*product, k)) << k;
        EXPECT_EQ(effect == Effect::StutterDrive ? 1 : 0, partsOfType<StutterGate>(*product, k))
            << k;
        EXPECT_EQ(effect == Effect::RadioFry ? 1 : 0, partsOfType<NoiseSource>(*product, k)) << k;
        const bool blocksDc = effect == Effect::Tube || effect == Effect::Fuzz ||
                              effect == Effect::Rectify || effect == Effect::Purr808 ||
                              effect == Effect::BlownSpeaker;
        EXPECT_EQ(blocksDc ? 1 : 0, partsOfType<DcBlockers>(*product, k)) << k;
        const bool holds = effect == Effect::Downsample || effect == Effect::Destroy;
        EXPECT_EQ(holds ? 1 : 0, partsOfType<HeldPair>(*product, k)) << k;
    }
}

TEST(EffectState, DescriptionAndProgramsAtConstruction) {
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

    const auto& table = factoryPrograms();
    ASSERT_EQ(table.size(), product->programs.size());
    for (size_t p = 0; p < table.size(); ++p) {
        EXPECT_EQ(std::string(table[p].name), product->programs[p].name) << p;
        EXPECT_EQ(programValues(table[p]), product->programs[p].values) << p;
    }
}

// 0.2 s at the rate of an unprepared instance, 44100, truncated: whatever rate another
// instance has been prepared at, and not recomputed when the instance itself is prepared.
TEST(EffectState, TailSamplesAreThoseOfAFreshInstance) {
    for (const double rate : {44100.0, 48000.0, 22050.0, 96000.0, 8000.0, 384000.0, 44101.0}) {
        auto other = std::make_unique<Kravlon>();
        other->prepare(rate, 512);
        auto product = std::make_unique<Kravlon>();
        EXPECT_EQ(8820, product->info.tailSamples) << rate;
        product->prepare(rate, 512);
        EXPECT_EQ(8820, product->info.tailSamples) << rate;
        EXPECT_EQ(8820, other->info.tailSamples) << rate;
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
    auto product = std::make_unique<Kravlon>();
    DemonVoxState& lines = stateOf<DemonVoxEffect>(product->effectStates);
    for (const Case& c : cases) {
        product->effectContext.sampleRate = c.rate;
        lines.pitchWrite = 77;
        lines.pitchPhase = 0.4f;
        if (!lines.pitchPairs.empty()) {
            lines.pitchPairs[0] = 0.75f;
            lines.pitchPairs[2 * static_cast<size_t>(lines.pitchSize) - 1] = -0.75f;
            lines.pitchPairs.back() = -0.75f;
        }
        product->prepareEffects();
        EXPECT_FLOAT_EQ(c.window, lines.pitchWindow) << c.rate;
        EXPECT_EQ(c.size, lines.pitchSize) << c.rate;
        // Both lines' samples as pairs, and pair 0 once more after them.
        ASSERT_EQ(2 * static_cast<size_t>(c.size) + 2, lines.pitchPairs.size()) << c.rate;
        for (size_t i = 0; i < lines.pitchPairs.size(); ++i) {
            ASSERT_EQ(0.0f, lines.pitchPairs[i]) << c.rate << " at " << i;
        }
        EXPECT_EQ(0, lines.pitchWrite);
        EXPECT_EQ(0.0f, lines.pitchPhase);
    }
}

TEST(EffectState, PrepareResetsEverySixteenRecords) {
    auto product = std::make_unique<Kravlon>();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        scribble(*product, k);
    }
    product->prepareEffects();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const FrameState& frame = product->frameStates[k];
        EXPECT_EQ(-1, frame.coeffStep) << k;
        EXPECT_EQ(1.0f, frame.autoGain) << k;
        EXPECT_EQ(0.0f, frame.inputEnvelope) << k;
        if (const DcBlockers* dc = dcBlockersOf(*product, k)) {
            EXPECT_NEAR(0.0017083f, dc->dcCoeffLeft, 1e-7f) << k;
        }
    }
}

TEST(EffectState, ResetTimeConstantsAt44100) {
    auto product = makePreparedProduct();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        const FrameState& s = product->frameStates[k];
        EXPECT_NEAR(0.00075555f, s.inputAttack, 5e-9f) << k;
        EXPECT_EQ(s.inputAttack, s.outputAttack) << k;
        EXPECT_NEAR(0.000056684f, s.inputRelease, 5e-10f) << k;
        EXPECT_EQ(s.inputRelease, s.outputRelease) << k;
        if (const DcBlockers* dc = dcBlockersOf(*product, k)) {
            EXPECT_NEAR(0.0017083f, dc->dcCoeffLeft, 5e-8f) << k;
            EXPECT_EQ(dc->dcCoeffLeft, dc->dcCoeffRight) << k;
        }
    }
    const Purr808State& purr = stateOf<Purr808Effect>(product->effectStates);
    for (const SvfStage* stage :
         {&purr.lowStage1, &purr.lowStage2, &purr.highStage1, &purr.highStage2}) {
        EXPECT_NEAR(0.982029f, stage->a1, 5e-7f);
        EXPECT_NEAR(0.0125931f, stage->a2, 5e-8f);
        EXPECT_NEAR(0.00016149f, stage->a3, 5e-9f);
        EXPECT_EQ(1.4142271f, stage->k);
        EXPECT_NEAR(0.0128235f, stage->a2 / stage->a1, 5e-8f); // g
    }
}

// A reset clears every state word of the frame and of the effect's own state and forces a
// new design, but keeps the filter coefficients; the crossover gets its 180 Hz gains anew.
TEST(EffectState, ResetClearsStatesAndKeepsCoefficients) {
    auto product = makePreparedProduct();
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        scribble(*product, k);
        const std::vector<float> before = partWords(*product, k, true);
        product->resetEffect(k);
        const std::vector<float> after = partWords(*product, k, true);
        ASSERT_EQ(before.size(), after.size()) << k;
        size_t word = 0;
        forEachPart(*product, k, [&](auto& part) {
            using Part = std::decay_t<decltype(part)>;
            const auto biquad = [&](int32_t f) {
                for (int32_t c = 0; c < 5; ++c, ++word) {
                    EXPECT_EQ(before[word], after[word]) << k << " filter " << f << " coeff " << c;
                }
                EXPECT_EQ(0.0f, after[word++]) << k << " filter " << f << " z1";
                EXPECT_EQ(0.0f, after[word++]) << k << " filter " << f << " z2";
            };
            if constexpr (std::is_same_v<Part, PreFilters> || std::is_same_v<Part, PostFilters> ||
                          std::is_same_v<Part, InputFilters>) {
                biquad(0);
                biquad(1);
            } else if constexpr (std::is_same_v<Part, DcBlockers>) {
                EXPECT_EQ(0.0f, part.dcStateLeft) << k;
                EXPECT_EQ(0.0f, part.dcStateRight) << k;
                word += 4;
            } else if constexpr (std::is_same_v<Part, HeldPair>) {
                for (float held : {part.holdCounter, part.heldLeft, part.heldRight}) {
                    EXPECT_EQ(0.0f, held) << k;
                }
                word += 3;
            } else if constexpr (std::is_same_v<Part, Crossover>) {
                for (const SvfStage* stage :
                     {&part.lowStage1, &part.lowStage2, &part.highStage1, &part.highStage2}) {
                    EXPECT_EQ(0.0f, stage->ic1) << k;
                    EXPECT_EQ(0.0f, stage->ic2) << k;
                    EXPECT_EQ(1.4142271f, stage->k) << k;
                }
                word += sizeof(Crossover) / sizeof(float);
            } else if constexpr (std::is_same_v<Part, StutterGate>) {
                EXPECT_EQ(1.0f, part.stutterGate) << k;
                word += 1;
            } else if constexpr (std::is_same_v<Part, NoiseSource>) {
                EXPECT_EQ(before[word], after[word]) << k << " noise";
                word += 1;
            } else {
                static_assert(std::is_same_v<Part, PitchLines>);
                EXPECT_EQ(0.0f, part.pitchPhase) << k;
                EXPECT_EQ(77, part.pitchWrite) << k;
                word += 4;
            }
        });
        EXPECT_EQ(before.size(), word) << k;
        const FrameState& frame = product->frameStates[k];
        EXPECT_EQ(0.0f, frame.inputEnvelope) << k;
        EXPECT_EQ(0.0f, frame.outputEnvelope) << k;
        EXPECT_EQ(1.0f, frame.autoGain) << k;
        EXPECT_EQ(-1, frame.coeffStep) << k;
    }
}

TEST(EffectState, ResetOutsideTheSixteenChangesNothing) {
    auto product = makePreparedProduct();
    std::vector<std::vector<float>> expected;
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        scribble(*product, k);
        expected.push_back(partWords(*product, k, true));
    }
    const std::vector<FrameState> frames(product->frameStates,
                                         product->frameStates + FxGrid::kNumEffects);
    DemonVoxState& demon = stateOf<DemonVoxEffect>(product->effectStates);
    demon.pitchPairs[2 * 3] = 0.5f;
    for (int32_t index : {-1, 16, 100, INT32_MIN}) {
        product->resetEffect(index);
    }
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(expected[k], partWords(*product, k, true)) << k;
        EXPECT_EQ(0, std::memcmp(&frames[k], &product->frameStates[k], sizeof(FrameState))) << k;
    }
    EXPECT_EQ(0.5f, demon.leftAt(3));
}

// The delay lines, the gate and the noise each belong to one effect; only its reset touches
// them, and the noise generator is never reseeded.
TEST(EffectState, ResetOfOwnPartsByOwner) {
    auto product = makePreparedProduct();
    DemonVoxState& demon = stateOf<DemonVoxEffect>(product->effectStates);
    float& gate = stateOf<StutterDriveEffect>(product->effectStates).stutterGate;
    uint32_t& noise = stateOf<RadioFryEffect>(product->effectStates).noiseState;
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        for (size_t i = 0; i < static_cast<size_t>(demon.pitchSize); i += 97) {
            demon.pitchPairs[2 * i] = 0.5f;
            demon.pitchPairs[2 * i + 1] = -0.5f;
        }
        demon.pitchPhase = 0.3f;
        demon.pitchWrite = 1234;
        gate = 0.2f;
        noise = 0x12345678u;

        product->resetEffect(k);

        const bool pitchCleared = effectAt(k) == Effect::DemonVox;
        EXPECT_EQ(pitchCleared ? 0.0f : 0.5f, demon.leftAt(97 * 5)) << k;
        EXPECT_EQ(pitchCleared ? 0.0f : -0.5f, demon.rightAt(0)) << k;
        EXPECT_EQ(pitchCleared ? 0.0f : 0.3f, demon.pitchPhase) << k;
        EXPECT_EQ(1234, demon.pitchWrite) << k;
        EXPECT_EQ(effectAt(k) == Effect::StutterDrive ? 1.0f : 0.2f, gate) << k;
        EXPECT_EQ(0x12345678u, noise) << k;
    }
    noise = 0xCAFEF00Du;
    product->prepareEffects();
    EXPECT_EQ(0xCAFEF00Du, noise);
}

TEST(EffectState, TailTimes) {
    auto product = std::make_unique<Kravlon>();
    for (int32_t k = -1; k <= FxGrid::kNumEffects; ++k) {
        EXPECT_EQ(effectAt(k) == Effect::DemonVox ? 0.12f : 0.05f, product->effectTailTime(k)) << k;
    }
}

} // namespace
