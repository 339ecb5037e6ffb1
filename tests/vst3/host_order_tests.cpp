// The orders in which real hosts set up, switch on and feed an instance: each gives the samples
// of the usual order, set up before switching on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr double kOrderRate = 48000.0;
constexpr int32_t kOrderBlocks = 24;

enum class Call { Arrange, Setup, On, Off, Start, Stop, Play };

struct Order {
    const char* host; // and where it does so
    std::vector<Call> calls;
};

class Vst3HostOrders : public BothModules {
protected:
    // The calls of `order` on a fresh instance, every one accepted; Play renders the signal
    // with the settings in its first block.
    vsthost::StereoAudio run(const std::vector<Call>& order, double rate = kOrderRate) {
        auto instance = makeVst3();
        const vsthost::StereoAudio input = testSignal(kOrderBlocks * kBlock, rate);
        vsthost::StereoAudio out = input;
        for (const Call call : order) {
            vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, rate};
            vst3::SpeakerArrangement in = vst3::kStereo, outs = vst3::kStereo;
            switch (call) {
            case Call::Arrange:
                EXPECT_EQ(instance->processor->setBusArrangements(&in, 1, &outs, 1),
                          vst3::kResultTrue);
                break;
            case Call::Setup:
                EXPECT_EQ(instance->processor->setupProcessing(setup), vst3::kResultOk);
                break;
            case Call::On:
            case Call::Off:
                EXPECT_EQ(instance->component->setActive(call == Call::On), vst3::kResultOk);
                break;
            case Call::Start:
            case Call::Stop:
                EXPECT_EQ(instance->processor->setProcessing(call == Call::Start), vst3::kResultOk);
                break;
            case Call::Play:
                for (const Setting& setting : settings) {
                    instance->queueChange(setting.id, setting.normalized);
                }
                for (int32_t b = 0; b < kOrderBlocks; ++b) {
                    const std::size_t at = static_cast<std::size_t>(b) * kBlock;
                    EXPECT_EQ(instance->process(&input.left[at], &input.right[at], &out.left[at],
                                                &out.right[at], kBlock),
                              vst3::kResultOk);
                }
                break;
            }
        }
        return out;
    }

    const std::vector<Setting> settings{{0, 0.4}, {2, 0.9}, {6, 0.7}, {13, 0.6}};
    const std::vector<Call> usual{Call::Arrange, Call::Setup, Call::On, Call::Start,
                                  Call::Play,    Call::Stop,  Call::Off};
};

TEST_F(Vst3HostOrders, EachGivesTheSamplesOfTheUsualOrder) {
    const vsthost::StereoAudio expected = run(usual);
    const Order orders[] = {
        {"switched on, then set up, off and on again (a scanner)",
         {Call::On, Call::Setup, Call::Off, Call::On, Call::Start, Call::Play, Call::Stop,
          Call::Off}},
        {"set up while on, then processing",
         {Call::Arrange, Call::On, Call::Setup, Call::Start, Call::Play, Call::Stop, Call::Off}},
    };
    for (const Order& order : orders) {
        SCOPED_TRACE(order.host);
        const vsthost::StereoAudio got = run(order.calls);
        EXPECT_TRUE(sameSamples(got.left, expected.left));
        EXPECT_TRUE(sameSamples(got.right, expected.right));
    }
}

// A new rate that comes while blocks run waits for the next switch-on: until then the blocks
// go on as before, and afterwards the instance sounds as one set up at the new rate.
TEST_F(Vst3HostOrders, SetupWhileProcessingWaitsForTheNextSwitchOn) {
    const vsthost::StereoAudio input = testSignal(kOrderBlocks * kBlock, kOrderRate);
    const auto play = [&](vst3host::Vst3Instance& instance, int32_t from, int32_t to,
                          vsthost::StereoAudio& out) {
        for (int32_t b = from; b < to; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            instance.process(&input.left[at], &input.right[at], &out.left[at], &out.right[at],
                             kBlock);
        }
    };
    const int32_t half = kOrderBlocks / 2;
    vsthost::StereoAudio steady = input;
    ASSERT_TRUE(vst3->start(kOrderRate, kBlock));
    play(*vst3, 0, kOrderBlocks, steady);

    auto changed = makeVst3();
    vsthost::StereoAudio out = input;
    ASSERT_TRUE(changed->start(kOrderRate, kBlock));
    play(*changed, 0, half, out);
    vst3::ProcessSetup faster{vst3::kRealtime, vst3::kSample32, 2 * kBlock, 96000.0};
    EXPECT_EQ(changed->processor->setupProcessing(faster), vst3::kResultOk);
    play(*changed, half, kOrderBlocks, out);
    EXPECT_TRUE(sameSamples(out.left, steady.left));
    EXPECT_TRUE(sameSamples(out.right, steady.right));

    changed->processor->setProcessing(0);
    changed->component->setActive(0);
    changed->component->setActive(1);
    changed->processor->setProcessing(1);
    play(*changed, 0, kOrderBlocks, out);
    auto fresh = makeVst3();
    vsthost::StereoAudio expected = input;
    ASSERT_TRUE(fresh->start(96000.0, 2 * kBlock));
    play(*fresh, 0, kOrderBlocks, expected);
    EXPECT_TRUE(sameSamples(out.left, expected.left));
    EXPECT_TRUE(sameSamples(out.right, expected.right));
}

} // namespace

} // namespace kravlon_vst3_test
