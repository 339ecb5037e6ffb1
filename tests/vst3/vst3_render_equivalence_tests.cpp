// The VST 3 module gives exactly the samples of the VST 2 module: every factory program
// (chosen through the program-change parameter), every effect alone and "Link", at several
// rates and block sizes, and "Stutter Drive" under a playing transport.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr std::size_t kFrames = 6000;
constexpr int32_t kTail = 2000;
constexpr vst3::ParamID kEffect = 1;
constexpr vst3::ParamID kMode = 2;
constexpr vst3::ParamID kMix = 3;
constexpr vst3::ParamID kFirstAmount = 4;

// A case: a program number, or -1 and the settings to make.
struct RenderCase {
    std::string name;
    int32_t program;
    std::vector<Setting> settings;
};

std::vector<RenderCase> allCases() {
    std::vector<RenderCase> cases;
    for (int32_t p = 0; p < kPrograms; ++p) {
        cases.push_back({"program " + std::to_string(p), p, {}});
    }
    for (int32_t k = 0; k < 16; ++k) {
        cases.push_back(
            {"effect " + std::to_string(k), -1, {{kMode, 0.0}, {kEffect, k / 15.0}, {kMix, 1.0}}});
    }
    RenderCase link{"Link, every amount at 50", -1, {{kMode, 1.0}}};
    for (vst3::ParamID id = kFirstAmount; id < kFirstAmount + 16; ++id) {
        link.settings.push_back({id, 0.5});
    }
    cases.push_back(link);
    return cases;
}

class Vst3RenderEquivalence : public BothModules {
protected:
    void fresh() {
        vst2 = makeVst2();
        vst3 = makeVst3();
    }
};

TEST_F(Vst3RenderEquivalence, EveryProgramEffectAndLinkGivesTheVst2Samples) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    for (const RenderCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.program >= 0) {
            vst2->setProgram(c.program);
            vst3->queueChange(kProgramChange, c.program / double(kPrograms - 1));
        }
        apply(c.settings);
        const hostcore::StereoAudio expected = renderVst2(input, kBlock, kTail, 120.0);
        const hostcore::StereoAudio actual = renderVst3(input, kBlock, kTail, 120.0);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
        EXPECT_FALSE(sameSamples(actual.left, std::vector<float>(actual.left.size(), 0.0f)));
    }
}

// Each rate is prepared as in VST 2, with the grid's fallback where it cannot run; "Demon Vox"
// sizes its delay lines by the rate. Blocks of odd sizes cut the grid's chunks anywhere.
TEST_F(Vst3RenderEquivalence, RatesAndBlockSizesGiveTheVst2Samples) {
    struct Case {
        double rate;
        int32_t block;
    };
    for (const Case c :
         {Case{4000.0, 1}, Case{48000.0, 63}, Case{96000.0, 1000}, Case{500000.0, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        fresh();
        const hostcore::StereoAudio input = testSignal(kFrames, c.rate);
        apply({{kEffect, 12 / 15.0}, {kMix, 0.8}});
        const hostcore::StereoAudio expected = renderVst2(input, c.block, kTail, 0.0);
        const hostcore::StereoAudio actual = renderVst3(input, c.block, kTail, 0.0);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
    }
}

// "Stutter Drive" gates in time with the host's process context exactly as with VST 2's time
// info, and the transport makes a difference.
TEST_F(Vst3RenderEquivalence, PlayingTransportReachesStutterDrive) {
    const hostcore::StereoAudio input = testSignal(kFrames * 2);
    const std::vector<Setting> stutter = {{kEffect, 13 / 15.0}, {kMix, 1.0}};
    apply(stutter);
    const hostcore::StereoAudio expected = renderVst2(input, kBlock, 0, 93.0);
    const hostcore::StereoAudio actual = renderVst3(input, kBlock, 0, 93.0);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));

    vst3 = makeVst3();
    for (const Setting& setting : stutter) {
        vst3->queueChange(setting.id, setting.normalized);
    }
    const hostcore::StereoAudio stopped = renderVst3(input, kBlock, 0, 0.0);
    EXPECT_FALSE(sameSamples(actual.left, stopped.left)) << "the transport made no difference";
}

// Of several points in one queue the last is applied before the block; a program change and a
// value in the same block give the program with that value.
TEST_F(Vst3RenderEquivalence, LastPointOfEachQueueAndProgramFirst) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    vst2->setProgram(5);
    vst2->setParameter(static_cast<int32_t>(kMix), 0.3f);
    vst3->queueChange(kMix, 0.9, 0);
    vst3->queueChange(kMix, 0.3, 100);
    vst3->queueChange(kProgramChange, 5 / double(kPrograms - 1), 50);
    const hostcore::StereoAudio expected = renderVst2(input, kBlock, kTail, 0.0);
    const hostcore::StereoAudio actual = renderVst3(input, kBlock, kTail, 0.0);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));
}

} // namespace

} // namespace kravlon_vst3_test
