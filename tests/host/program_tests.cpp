// The factory programs as a host sees them: count, names, selection, and the values every
// program sets, read back as normalized values and display texts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/vst2/plugin_instance.h"
#include "tests/support/host_fixture.h"
#include "vst2/vst2.h"

namespace kravlon_test {
namespace {

using FactoryPrograms = HostFixture;

// A program as the product's documentation lists it: effect slot, mode, mix, and the amounts
// that are not zero (1-based amount number, percent).
struct Listed {
    const char* name;
    int32_t effect;
    bool link;
    int32_t mix;
    std::vector<std::pair<int32_t, int32_t>> amounts;
};

const std::vector<Listed>& listedPrograms() {
    static const std::vector<Listed> programs = {
        {"Init", 0, false, 50, {{1, 50}}},
        {"Gentle Glue", 0, false, 30, {{1, 30}}},
        {"Brickwall Clip", 1, false, 60, {{2, 60}}},
        {"Warm Tube", 2, false, 35, {{3, 35}}},
        {"Tube Push", 2, false, 65, {{3, 65}}},
        {"Cassette Warmth", 3, false, 45, {{4, 45}}},
        {"Fuzz Lead", 4, false, 70, {{5, 70}}},
        {"Metal Fold", 5, false, 55, {{6, 55}}},
        {"Octave Grit", 6, false, 40, {{7, 40}}},
        {"12-Bit Sampler", 7, false, 45, {{8, 45}}},
        {"Aliasing Crunch", 8, false, 40, {{9, 40}}},
        {"Small Speaker 808", 9, false, 60, {{10, 60}}},
        {"808 Growl", 9, false, 90, {{10, 90}}},
        {"Drum Smash", 10, false, 60, {{11, 60}}},
        {"Total Destruction", 11, false, 80, {{12, 80}}},
        {"Demon Double", 12, false, 55, {{13, 55}}},
        {"Bar-End Stutter", 13, false, 65, {{14, 65}}},
        {"AM Radio", 14, false, 60, {{15, 60}}},
        {"Blown Car Speaker", 15, false, 70, {{16, 70}}},
        {"Hyperpop Vocal Fry", 1, true, 50, {{2, 45}, {6, 20}, {8, 35}}},
        {"Digicore Blown 808", 1, true, 50, {{2, 40}, {10, 70}, {16, 30}}},
        {"PlugnB Warm Keys", 2, true, 50, {{3, 25}, {4, 40}}},
        {"Future R&B Velvet", 0, true, 50, {{1, 25}, {3, 20}, {4, 30}}},
        {"K-pop Punch Drums", 0, true, 50, {{1, 30}, {11, 50}}},
        {"Slushwave Tape Rot", 3, true, 50, {{4, 60}, {8, 20}, {9, 25}}},
        {"Chiptune Crush", 1, true, 50, {{2, 20}, {8, 70}, {9, 50}}},
        {"Game Boy Lead", 5, true, 50, {{6, 15}, {8, 55}, {9, 35}}},
        {"Rage Synth Fuzz", 1, true, 50, {{2, 25}, {5, 50}, {6, 30}}},
        {"Lo-fi Phone Vocal", 3, true, 50, {{4, 20}, {15, 50}}},
        {"Demon Hook", 4, true, 50, {{5, 25}, {13, 45}}},
        {"Glitch Riot", 7, true, 50, {{8, 40}, {12, 20}, {14, 50}}},
        {"Speaker Blowout Bass", 6, true, 50, {{7, 25}, {10, 50}, {16, 45}}},
    };
    return programs;
}

const char* const kEffectNames[16] = {
    "Soft Clip", "Hard Clip",     "Tube",       "Tape",          "Fuzz",   "Fold",
    "Rectify",   "Bitcrush",      "Downsample", "808 Purr",      "Crunch", "Destroy",
    "Demon Vox", "Stutter Drive", "Radio Fry",  "Blown Speaker",
};

TEST_F(FactoryPrograms, HostSeesThirtyTwoNamedPrograms) {
    ASSERT_NE(plugin->effect(), nullptr);
    ASSERT_EQ(plugin->numPrograms(), 32);
    const std::vector<Listed>& listed = listedPrograms();
    for (int32_t number = 0; number < 32; ++number) {
        char name[64];
        std::memset(name, 0x7F, sizeof(name));
        ASSERT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, number, 0, name), 1) << number;
        EXPECT_STREQ(name, listed[static_cast<std::size_t>(number)].name);
        EXPECT_LE(std::strlen(name), 20u) << name;
    }
    for (int32_t number : {32, -1, 1000}) {
        char name[8] = "guard";
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, number, 0, name), 0);
        EXPECT_STREQ(name, "guard");
    }
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgramNameIndexed, 5, 0, nullptr), 1);
}

// Program 0 is reported current, but construction applies nothing: amt1 keeps its default.
TEST_F(FactoryPrograms, ConstructionAppliesNoProgram) {
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 0);
    EXPECT_EQ(plugin->currentProgramName(), "Init");
    EXPECT_EQ(plugin->getParameter(kFirstAmount), 0.0f);
    EXPECT_EQ(plugin->getParameter(kMix), 0.5f);
}

TEST_F(FactoryPrograms, NumbersOutsideTheBankAreIgnored) {
    plugin->setProgram(12);
    plugin->setParameter(kMix, 0.125f);
    const std::vector<float> before = parameters(*plugin);
    const intptr_t ignored[] = {32, -1, 1000, static_cast<intptr_t>(int32_t{-2147483647} - 1)};
    for (intptr_t number : ignored) {
        EXPECT_EQ(plugin->dispatch(vst2::effSetProgram, 0, number), 0);
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 12) << number;
        EXPECT_EQ(parameters(*plugin), before) << number;
    }
    plugin->setProgram(31);
    EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), 31);
    EXPECT_EQ(plugin->currentProgramName(), "Speaker Blowout Bass");
}

// Selecting each program sets every parameter, amounts not listed to 0, with nothing clamped.
TEST_F(FactoryPrograms, EverySelectionSetsTheListedValues) {
    const std::vector<Listed>& listed = listedPrograms();
    for (int32_t number = 0; number < 32; ++number) {
        for (int32_t i = 0; i < kParamCount; ++i) {
            plugin->setParameter(i, 0.37f);
        }
        plugin->setProgram(number);
        const Listed& program = listed[static_cast<std::size_t>(number)];
        SCOPED_TRACE(program.name);
        std::vector<float> expected(kParamCount, 0.0f);
        expected[kOutput] = 24.0f / 36.0f;
        expected[kEffect] = static_cast<float>(program.effect) / 15.0f;
        expected[kMode] = program.link ? 1.0f : 0.0f;
        expected[kMix] = static_cast<float>(program.mix) / 100.0f;
        for (const auto& [amount, percent] : program.amounts) {
            expected[static_cast<std::size_t>(kFirstAmount + amount - 1)] =
                static_cast<float>(percent) / 100.0f;
        }
        EXPECT_EQ(parameters(*plugin), expected);

        EXPECT_EQ(plugin->parameterDisplay(kOutput), "0.0");
        EXPECT_EQ(plugin->parameterDisplay(kEffect), kEffectNames[program.effect]);
        EXPECT_EQ(plugin->parameterDisplay(kMode), program.link ? "Link" : "Single");
        EXPECT_EQ(plugin->parameterDisplay(kMix), std::to_string(program.mix));
        for (const auto& [amount, percent] : program.amounts) {
            EXPECT_EQ(plugin->parameterDisplay(kFirstAmount + amount - 1), std::to_string(percent));
        }
        EXPECT_EQ(plugin->dispatch(vst2::effGetProgram), number);
        EXPECT_EQ(plugin->currentProgramName(), program.name);
    }
}

} // namespace
} // namespace kravlon_test
