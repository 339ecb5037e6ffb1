// The LV2 module gives exactly the samples of the VST 2 module: for every factory program
// (applied as the LV2 preset of its name and as the VST 2 program), every effect alone and all
// sixteen linked, with the same input, block size and playing transport.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/lv2/lv2_fixture.h"

namespace kravlon_lv2_test {

namespace {

constexpr std::size_t kFrames = 6000;
constexpr int32_t kTail = 2000;

// A case: a program number, or -1 and the settings to make.
struct RenderCase {
    std::string name;
    int32_t program;
    std::vector<Setting> settings;
};

std::vector<RenderCase> allCases() {
    std::vector<RenderCase> cases;
    const Kravlon product;
    for (int32_t p = 0; p < product.programCount(); ++p) {
        cases.push_back({"program " + std::string(product.programName(p)), p, {}});
    }
    for (int32_t k = 0; k < FxGrid::kNumEffects; ++k) {
        cases.push_back({"effect " + std::to_string(k),
                         -1,
                         {{"mode", 0.0f}, {"effect", static_cast<float>(k)}, {"mix", 100.0f}}});
    }
    RenderCase link{"Link, every amount at 50", -1, {{"mode", 1.0f}}};
    static const char* const kAmountIds[] = {"amt1",  "amt2",  "amt3",  "amt4",  "amt5",  "amt6",
                                             "amt7",  "amt8",  "amt9",  "amt10", "amt11", "amt12",
                                             "amt13", "amt14", "amt15", "amt16"};
    for (const char* id : kAmountIds) {
        link.settings.push_back({id, 50.0f});
    }
    cases.push_back(link);
    return cases;
}

class RenderEquivalence : public BothModules {};

TEST_F(RenderEquivalence, EveryProgramEffectAndLinkGivesTheVstSamples) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    const hostcore::SteadyTimeline timeline{kRate, 120.0, 0.0, 4};
    for (const RenderCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        auto vstInstance = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
        auto lv2Instance = makeLv2();
        vst.swap(vstInstance);
        lv2.swap(lv2Instance);
        if (c.program >= 0) {
            vst->setProgram(c.program);
            ASSERT_TRUE(lv2->applyPreset(vst->programName(c.program)));
        }
        apply(c.settings);
        const hostcore::StereoAudio expected = renderVst(input, kTail, timeline);
        const hostcore::StereoAudio actual = renderLv2(*lv2, input, kTail, &timeline);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
        EXPECT_FALSE(sameSamples(actual.left, std::vector<float>(actual.left.size(), 0.0f)));
    }
}

// Each instance prepares at its host's rate, with the grid's fallback where the rate is one it
// cannot run at, in both formats alike. "Demon Vox" sizes its delay lines by the rate.
TEST_F(RenderEquivalence, EveryRateIsPreparedAsInVst) {
    for (const double rate : {4000.0, 48000.0, 96000.0, 500000.0}) {
        SCOPED_TRACE(rate);
        hostcore::StereoAudio input = testSignal(kFrames);
        input.sampleRate = rate;
        const hostcore::SteadyTimeline timeline{rate, 120.0, 0.0, 4};
        auto vstInstance = std::make_unique<vsthost::PluginInstance>(vstLibrary().entry(), &host);
        auto lv2Instance = makeLv2(rate);
        vst.swap(vstInstance);
        lv2.swap(lv2Instance);
        apply({{"effect", 12.0f}, {"mix", 80.0f}});
        const hostcore::StereoAudio expected = renderVst(input, kTail, timeline);
        const hostcore::StereoAudio actual = renderLv2(*lv2, input, kTail, &timeline);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
    }
}

// LV2 hosts may hand the same buffer as input and output.
TEST_F(RenderEquivalence, InPlaceBuffersGiveTheSameSamples) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    const hostcore::SteadyTimeline timeline{kRate, 120.0, 0.0, 4};
    auto second = makeLv2();
    for (lv2host::Lv2Instance* instance : {lv2.get(), second.get()}) {
        instance->setControl("mode", 1.0f);
        instance->setControl("amt3", 70.0f);
        instance->setControl("amt13", 40.0f);
    }
    const hostcore::StereoAudio separate = renderLv2(*lv2, input, kTail, &timeline, false);
    const hostcore::StereoAudio inPlace = renderLv2(*second, input, kTail, &timeline, true);
    EXPECT_TRUE(sameSamples(separate.left, inPlace.left));
    EXPECT_TRUE(sameSamples(separate.right, inPlace.right));
}

// "Stutter Drive" gates in time with the host: at another tempo and from another position
// than the plug-in's own count, the LV2 module follows the time:Position it is sent exactly as
// the VST 2 module follows VstTimeInfo, and a position sent once is carried on by the module.
TEST_F(RenderEquivalence, TransportReachesStutterDrive) {
    const hostcore::StereoAudio input = testSignal(kFrames * 2);
    const hostcore::SteadyTimeline timeline{kRate, 93.0, 1.75, 3};
    const std::vector<Setting> stutter = {{"effect", 13.0f}, {"mix", 100.0f}};
    apply(stutter);
    const hostcore::StereoAudio expected = renderVst(input, 0, timeline);
    const hostcore::StereoAudio actual = renderLv2(*lv2, input, 0, &timeline);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));

    auto freeRunning = makeLv2();
    freeRunning->setControl("effect", 13.0f);
    freeRunning->setControl("mix", 100.0f);
    const hostcore::StereoAudio own = renderLv2(*freeRunning, input, 0, nullptr);
    EXPECT_FALSE(sameSamples(expected.left, own.left)) << "the transport made no difference";

    auto toldOnce = makeLv2();
    toldOnce->setControl("effect", 13.0f);
    toldOnce->setControl("mix", 100.0f);
    toldOnce->sendPosition(timeline.at(0.0));
    const hostcore::StereoAudio carried = renderLv2(*toldOnce, input, 0, nullptr);
    EXPECT_TRUE(sameSamples(expected.left, carried.left));
}

} // namespace

} // namespace kravlon_lv2_test
