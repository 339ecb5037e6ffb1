#include <gtest/gtest.h>

#include <vector>

#include "product/crush_primitives.h"

namespace {

TEST(FoldWave, TriangleOfScaledInput) {
    const struct {
        float x;
        float g;
        float expected;
    } cases[] = {{0.5f, 1.0f, 0.5f},  {1.5f, 1.0f, 0.5f},   {2.0f, 1.0f, 0.0f},
                 {3.0f, 1.0f, -1.0f}, {5.0f, 1.0f, 1.0f},   {-1.5f, 1.0f, -0.5f},
                 {-3.0f, 1.0f, 1.0f}, {0.125f, 8.0f, 1.0f}, {0.25f, 8.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(foldWave(c.x, c.g), c.expected) << "x = " << c.x << ", g = " << c.g;
    }
}

TEST(Quantize, NearestStepHalvesUpwards) {
    const struct {
        float x;
        float levels;
        float expected;
    } cases[] = {{0.3f, 8.0f, 0.25f},    {-0.3f, 8.0f, -0.25f}, {0.0625f, 8.0f, 0.125f},
                 {-0.0625f, 8.0f, 0.0f}, {0.99f, 8.0f, 1.0f},   {0.7f, 16.0f, 0.6875f},
                 {0.0f, 512.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_EQ(quantize(c.x, c.levels), c.expected) << "x = " << c.x;
    }
}

// Feeds samples 1, 2, 3 ... (right channel negated) and returns the left outputs.
std::vector<float> holdOutputs(float hold, int count) {
    HeldPair state;
    std::vector<float> outputs;
    for (int n = 1; n <= count; ++n) {
        float left = static_cast<float>(n);
        float right = -left;
        sampleHold(state, left, right, hold);
        EXPECT_EQ(right, -left);
        outputs.push_back(left);
    }
    return outputs;
}

TEST(SampleHold, CapturePatterns) {
    EXPECT_EQ(holdOutputs(2.5f, 13),
              (std::vector<float>{0, 0, 3, 3, 5, 5, 5, 8, 8, 10, 10, 10, 13}));
    EXPECT_EQ(holdOutputs(1.0f, 5), (std::vector<float>{1, 2, 3, 4, 5}));

    const std::vector<float> slow = holdOutputs(40.0f, 81);
    for (int n = 1; n <= 81; ++n) {
        const float expected = n < 40 ? 0.0f : (n < 80 ? 40.0f : 80.0f);
        EXPECT_EQ(slow[n - 1], expected) << "sample " << n;
    }
}

} // namespace
