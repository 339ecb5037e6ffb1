// The levels the plug-in publishes for its editor on its two output control ports: the peak
// of both channels of each block's input and output, held and falling back slowly, never
// touching the audio. A host that leaves the ports unconnected changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tests/lv2/lv2_fixture.h"

namespace kravlon_lv2_test {

namespace {

constexpr uint32_t kPiece = 256;

float peakOf(const std::vector<float>& left, const std::vector<float>& right) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < left.size(); ++i) {
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    }
    return peak;
}

class LevelPorts : public BothModules {};

TEST_F(LevelPorts, ArePeaksOfInputAndOutputThatFallBackInSilence) {
    lv2->setControl("effect", 4.0f); // "Fuzz": an output unlike its input
    lv2->setControl("mix", 100.0f);
    lv2->activate();
    std::vector<float> inLeft(kPiece, 0.0f), inRight(kPiece, 0.0f);
    std::vector<float> outLeft(kPiece), outRight(kPiece);
    inRight[100] = -0.75f; // the louder channel, and negative
    inLeft[10] = 0.5f;
    lv2->run(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), kPiece);
    EXPECT_EQ(lv2->control("level_in"), 0.75f);
    EXPECT_EQ(lv2->control("level_out"), peakOf(outLeft, outRight));
    EXPECT_GT(lv2->control("level_out"), 0.0f);

    // In silence both fall, the input's by 256 samples' worth of a 300 ms fall per block, and
    // reach zero rather than lingering among the denormals.
    std::fill(inLeft.begin(), inLeft.end(), 0.0f);
    std::fill(inRight.begin(), inRight.end(), 0.0f);
    lv2->run(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), kPiece);
    EXPECT_NEAR(lv2->control("level_in"), 0.75 * std::exp(-256.0 / (kRate * 0.3)), 1e-6);
    for (int32_t block = 0; block < 2000 && lv2->control("level_in") > 0.0f; ++block) {
        lv2->run(inLeft.data(), inRight.data(), outLeft.data(), outRight.data(), kPiece);
    }
    EXPECT_EQ(lv2->control("level_in"), 0.0f);
}

TEST_F(LevelPorts, MeasureTheInputBeforeAnInPlaceBlockOverwritesIt) {
    lv2->setControl("output", -24.0f);
    lv2->activate();
    std::vector<float> left(kPiece, 0.5f), right(kPiece, 0.5f);
    lv2->run(left.data(), right.data(), left.data(), right.data(), kPiece);
    EXPECT_EQ(lv2->control("level_in"), 0.5f);
    EXPECT_EQ(lv2->control("level_out"), peakOf(left, right));
    EXPECT_LT(lv2->control("level_out"), 0.5f);
}

} // namespace

} // namespace kravlon_lv2_test
