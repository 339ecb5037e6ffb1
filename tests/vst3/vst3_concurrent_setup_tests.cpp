// The main thread of a host that sets up, restores and reads an instance while its audio thread
// processes blocks, as JUCE's host, Carla and sushi may: a new setup waits for the next
// switch-on, and nothing the two threads share races (the tsan preset shows it).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr int32_t kRounds = 200;

class Vst3ConcurrentSetup : public BothModules {};

TEST_F(Vst3ConcurrentSetup, SetupsAndStatesWhileBlocksRun) {
    auto source = makeVst3();
    source->controller->setParamNormalized(kProgramChange, 12 / 31.0);
    const std::vector<uint8_t> saved = source->saveState();

    ASSERT_TRUE(vst3->start(kRate, kBlock));
    std::atomic<bool> done{false};
    std::atomic<int32_t> blocks{0}, badSamples{0};
    std::thread audio([&] {
        const std::vector<float> left = kravlon_test::noise(kBlock, 3, 0.9f);
        const std::vector<float> right = kravlon_test::noise(kBlock, 5, 0.9f);
        std::vector<float> outLeft(kBlock), outRight(kBlock);
        while (!done.load()) {
            vst3->process(left.data(), right.data(), outLeft.data(), outRight.data(), kBlock);
            for (int32_t i = 0; i < kBlock; ++i) {
                if (!(std::fabs(outLeft[i]) <= 1.0f && std::fabs(outRight[i]) <= 1.0f)) {
                    ++badSamples;
                }
            }
            ++blocks;
        }
    });
    for (int32_t round = 0; round < kRounds; ++round) {
        while (blocks.load() <= round) { // a block at least between two rounds
            std::this_thread::yield();
        }
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock * (1 + round % 3),
                                 round % 2 == 0 ? 96000.0 : 48000.0};
        EXPECT_EQ(vst3->processor->setupProcessing(setup), vst3::kResultOk);
        vst3host::MemoryStream stream(saved);
        EXPECT_EQ(vst3->component->setState(&stream), vst3::kResultOk);
        EXPECT_EQ(vst3->saveState(), saved);
        vst3->controller->setParamNormalized(static_cast<vst3::ParamID>(round % kParameters),
                                             round % 7 / 6.0);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(badSamples.load(), 0);

    // The last setup (48 kHz, two blocks long) takes effect at the next switch-on.
    const hostcore::StereoAudio input = testSignal(8 * kBlock, 48000.0);
    const auto render = [&](vst3host::Vst3Instance& instance) {
        hostcore::StereoAudio out = input;
        for (int32_t b = 0; b < 8; ++b) {
            const std::size_t at = static_cast<std::size_t>(b) * kBlock;
            instance.process(&input.left[at], &input.right[at], &out.left[at], &out.right[at],
                             kBlock);
        }
        return out;
    };
    vst3host::MemoryStream stream(saved);
    ASSERT_EQ(vst3->component->setState(&stream), vst3::kResultOk);
    vst3->stop();
    ASSERT_EQ(vst3->component->setActive(1), vst3::kResultOk);
    vst3->processor->setProcessing(1);
    const hostcore::StereoAudio got = render(*vst3);
    auto fresh = makeVst3();
    vst3host::MemoryStream again(saved);
    ASSERT_EQ(fresh->component->setState(&again), vst3::kResultOk);
    ASSERT_TRUE(fresh->start(48000.0, 2 * kBlock));
    EXPECT_TRUE(sameSamples(got.left, render(*fresh).left));
    vst3->processor->setProcessing(0);
    vst3->component->setActive(0);
}

} // namespace

} // namespace kravlon_vst3_test
