// The CLAP module gives exactly the samples of the VST 2 module: every factory program (loaded
// as a host's preset browser loads it), every effect alone and "Link", at several rates and
// block sizes, and "Stutter Drive" under a playing transport.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/clap/clap_fixture.h"

namespace kravlon_clap_test {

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
    for (int32_t p = 0; p < kPrograms; ++p) {
        cases.push_back({"program " + std::to_string(p), p, {}});
    }
    for (int32_t k = 0; k < 16; ++k) {
        cases.push_back(
            {"effect " + std::to_string(k),
             -1,
             {{kMode, 0.0, 0.0f}, {kEffect, double(k), k / 15.0f}, {kMix, 100.0, 1.0f}}});
    }
    RenderCase link{"Link, every amount at 50", -1, {{kMode, 1.0, 1.0f}}};
    for (clap::Id id = kFirstAmount; id < kFirstAmount + 16; ++id) {
        link.settings.push_back({id, 50.0, 0.5f});
    }
    cases.push_back(link);
    return cases;
}

class ClapRenderEquivalence : public ClapModule {
protected:
    void fresh() {
        clap = makeClap();
        vst2 = makeVst2();
    }
};

TEST_F(ClapRenderEquivalence, EveryProgramEffectAndLinkGivesTheVst2Samples) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    for (const RenderCase& c : allCases()) {
        SCOPED_TRACE(c.name);
        fresh();
        if (c.program >= 0) {
            vst2->setProgram(c.program);
            ASSERT_TRUE(clap->loadProgram(c.program));
        }
        apply(c.settings);
        const hostcore::StereoAudio expected = renderVst2(input, kBlock, kTail, 120.0);
        const hostcore::StereoAudio actual = renderClap(input, kBlock, kTail, 120.0);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
        EXPECT_FALSE(allZero(actual.left));
    }
}

// Each rate is prepared as in VST 2, with the grid's fallback where it cannot run; "Demon Vox"
// sizes its delay lines by the rate. Blocks of odd sizes cut the grid's chunks anywhere.
TEST_F(ClapRenderEquivalence, RatesAndBlockSizesGiveTheVst2Samples) {
    struct Case {
        double rate;
        int32_t block;
    };
    for (const Case c :
         {Case{4000.0, 1}, Case{48000.0, 63}, Case{96000.0, 1000}, Case{500000.0, 4096}}) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, blocks of " << c.block);
        fresh();
        const hostcore::StereoAudio input = testSignal(kFrames, c.rate);
        apply({{kEffect, 12.0, 12 / 15.0f}, {kMix, 80.0, 0.8f}});
        const hostcore::StereoAudio expected = renderVst2(input, c.block, kTail, 0.0);
        const hostcore::StereoAudio actual = renderClap(input, c.block, kTail, 0.0);
        EXPECT_TRUE(sameSamples(expected.left, actual.left));
        EXPECT_TRUE(sameSamples(expected.right, actual.right));
    }
}

// "Stutter Drive" gates in time with the host's transport exactly as with VST 2's time info,
// and the transport makes a difference.
TEST_F(ClapRenderEquivalence, PlayingTransportReachesStutterDrive) {
    const hostcore::StereoAudio input = testSignal(kFrames * 2);
    const std::vector<Setting> stutter = {{kEffect, 13.0, 13 / 15.0f}, {kMix, 100.0, 1.0f}};
    apply(stutter);
    const hostcore::StereoAudio expected = renderVst2(input, kBlock, 0, 93.0);
    const hostcore::StereoAudio actual = renderClap(input, kBlock, 0, 93.0);
    EXPECT_TRUE(sameSamples(expected.left, actual.left));
    EXPECT_TRUE(sameSamples(expected.right, actual.right));

    clap = makeClap();
    for (const Setting& setting : stutter) {
        clap->queueValue(setting.id, setting.plain);
    }
    const hostcore::StereoAudio stopped = renderClap(input, kBlock, 0, 0.0);
    EXPECT_FALSE(sameSamples(actual.left, stopped.left)) << "the transport made no difference";
}

// The ports allow processing in place: the output written over the input gives the samples of
// separate buffers, also in a block cut by events.
TEST_F(ClapRenderEquivalence, InPlaceProcessingGivesTheSameSamples) {
    const hostcore::StereoAudio input = testSignal(kFrames);
    const auto render = [&](bool inPlace) {
        auto plugin = makeClap();
        EXPECT_TRUE(plugin->start(kRate, kBlock));
        plugin->queueValue(kMode, 1.0);
        plugin->queueValue(kFirstAmount + 2, 60.0);
        plugin->queueValue(kFirstAmount + 12, 40.0);
        hostcore::StereoAudio output = input;
        std::vector<float> left(kBlock), right(kBlock);
        for (std::size_t at = 0; at + kBlock <= kFrames; at += kBlock) {
            plugin->queueValue(kOutput, at % 512 == 0 ? -3.0 : 2.0, 77);
            plugin->queueModulation(kFirstAmount + 2, 20.0, 130);
            float* outLeft = inPlace ? output.left.data() + at : left.data();
            float* outRight = inPlace ? output.right.data() + at : right.data();
            plugin->process(output.left.data() + at, output.right.data() + at, outLeft, outRight,
                            kBlock);
            if (!inPlace) {
                std::copy(left.begin(), left.end(), output.left.begin() + at);
                std::copy(right.begin(), right.end(), output.right.begin() + at);
            }
        }
        return output;
    };
    const hostcore::StereoAudio separate = render(false);
    const hostcore::StereoAudio inPlace = render(true);
    EXPECT_TRUE(sameSamples(separate.left, inPlace.left));
    EXPECT_TRUE(sameSamples(separate.right, inPlace.right));
    EXPECT_FALSE(sameSamples(separate.left, input.left));
}

} // namespace

} // namespace kravlon_clap_test
