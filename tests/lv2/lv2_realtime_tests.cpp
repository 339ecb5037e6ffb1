// The LV2 audio path allocates and frees nothing: run with changing port values, transport
// positions, stops and in-place buffers, across block sizes. The counter is the realtime
// suite's, linked into this executable too; it is seen counting the module's own allocations
// first, so that the proof cannot pass because nothing was counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/lv2/lv2_fixture.h"
#include "tests/realtime/allocation_counter.h"

namespace kravlon_lv2_test {

namespace {

class Lv2Realtime : public BothModules {};

TEST_F(Lv2Realtime, RunAllocatesNothing) {
    const realtime_test::AllocationCounts instantiating =
        realtime_test::countAllocations([] { makeLv2(); });
    ASSERT_GT(instantiating.allocations, 0u) << "the counter does not see the module's heap";

    std::vector<float> left = kravlon_test::noise(kMaxBlock, 3, 0.8f);
    std::vector<float> right = kravlon_test::noise(kMaxBlock, 5, 0.8f);
    std::vector<float> outLeft(kMaxBlock), outRight(kMaxBlock);
    const hostcore::SteadyTimeline timeline{kRate, 97.0, 0.5, 4};
    lv2->setControl("mode", 1.0f);
    lv2->activate();
    // The first block maps the host's URIs; only what follows is counted.
    lv2->sendPosition(timeline.at(0.0));
    lv2->run(left.data(), right.data(), outLeft.data(), outRight.data(), 64);

    constexpr uint32_t kSizes[] = {1, 7, 64, 65, 300, 1024, 4096};
    const realtime_test::AllocationCounts counts = realtime_test::countAllocations([&] {
        double position = 64.0;
        for (int round = 0; round < 40; ++round) {
            const uint32_t frames = kSizes[round % 7];
            lv2->setControl("amt" + std::to_string(1 + round % 16), float(round * 7 % 101));
            lv2->setControl("output", round % 5 == 0 ? 40.0f : -3.0f);
            lv2->setControl("enabled", round % 8 < 5 ? 1.0f : 0.0f);
            if (round % 3 == 0) {
                lv2->sendPosition(timeline.at(position), round % 6 == 0 ? 0.0 : 1.0);
            }
            const bool inPlace = round % 2 == 0;
            lv2->run(left.data(), right.data(), inPlace ? left.data() : outLeft.data(),
                     inPlace ? right.data() : outRight.data(), frames);
            position += frames;
        }
    });
    EXPECT_EQ(counts.allocations, 0u);
    EXPECT_EQ(counts.frees, 0u);
}

} // namespace

} // namespace kravlon_lv2_test
