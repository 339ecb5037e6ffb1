// The VST 3 audio path allocates and frees nothing: blocks of changing sizes with parameter
// changes, program changes, bypass, process contexts and none. The counter is the realtime
// suite's, linked into this executable too; it is seen counting the module's own allocations
// first, so that the proof cannot pass because nothing was counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/realtime/allocation_counter.h"
#include "tests/vst3/vst3_fixture.h"

namespace kravlon_vst3_test {

namespace {

constexpr int32_t kMaxBlock = 4096;

class Vst3Realtime : public BothModules {};

TEST_F(Vst3Realtime, ProcessAllocatesNothing) {
    const realtime_test::AllocationCounts making =
        realtime_test::countAllocations([] { makeVst3(); });
    ASSERT_GT(making.allocations, 0u) << "the counter does not see the module's heap";

    std::vector<float> left = kravlon_test::noise(kMaxBlock, 3, 0.8f);
    std::vector<float> right = kravlon_test::noise(kMaxBlock, 5, 0.8f);
    std::vector<float> outLeft(kMaxBlock), outRight(kMaxBlock);
    const hostcore::SteadyTimeline timeline{kRate, 97.0, 0.5, 4};
    ASSERT_TRUE(vst3->start(kRate, kMaxBlock));
    vst3->queueChange(2, 1.0);
    vst3->process(left.data(), right.data(), outLeft.data(), outRight.data(), 64);

    constexpr int32_t kSizes[] = {1, 7, 64, 65, 300, 1024, 4096};
    const realtime_test::AllocationCounts counts = realtime_test::countAllocations([&] {
        double position = 64.0;
        for (int round = 0; round < 40; ++round) {
            const int32_t frames = kSizes[round % 7];
            vst3->queueChange(static_cast<vst3::ParamID>(4 + round % 16), round * 7 % 101 / 100.0);
            vst3->queueChange(0, round % 5 == 0 ? 1.0 : 0.4, frames / 2);
            if (round % 9 == 0) {
                vst3->queueChange(kProgramChange, round % 32 / 31.0);
            }
            vst3->queueChange(kBypass, round % 4 == 0 ? 1.0 : 0.0);
            const vst3::ProcessContext context =
                vst3host::contextAt(round % 3 == 0 ? nullptr : &timeline, position, kRate);
            vst3->process(left.data(), right.data(), outLeft.data(), outRight.data(), frames,
                          round % 6 == 5 ? nullptr : &context);
            position += frames;
        }
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
}

// Neither a block before switching on nor the first block after a new setup while switched on
// prepares the core on the audio thread: the one is silent, the other was prepared for by the
// setup itself.
TEST_F(Vst3Realtime, BlocksAroundSetupsAllocateNothing) {
    std::vector<float> in(kBlock, 0.25f), left(kBlock), right(kBlock);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, kBlock, kRate};
    const realtime_test::AllocationCounts before = realtime_test::countAllocations([&] {
        vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
        vst3->processor->setupProcessing(setup);
        vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
    });
    EXPECT_EQ(before.allocations, 0u);

    ASSERT_EQ(vst3->component->setActive(1), vst3::kResultOk);
    vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock);
    vst3::ProcessSetup faster{vst3::kRealtime, vst3::kSample32, 2 * kBlock, 2 * kRate};
    ASSERT_EQ(vst3->processor->setupProcessing(faster), vst3::kResultOk);
    const realtime_test::AllocationCounts after = realtime_test::countAllocations(
        [&] { vst3->process(in.data(), in.data(), left.data(), right.data(), kBlock); });
    EXPECT_EQ(after.allocations, 0u);
    vst3->component->setActive(0);
}

} // namespace

} // namespace kravlon_vst3_test
