// The grid as a host hears it with every effect idle ("Single", "mix" 0): the input passes
// through the output gain and the soft limiter only.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "tests/support/host_fixture.h"

namespace {

using kravlon_test::kMix;
using kravlon_test::kMode;
using kravlon_test::kOutput;

struct PassCase {
    float input;
    float expected;
    float tolerance;
};

class GridPassthrough : public kravlon_test::HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        plugin->open();
        plugin->setSampleRate(44100.0f);
        plugin->setBlockSize(256);
        plugin->setParameter(kMode, 0.0f);
        plugin->setParameter(kMix, 0.0f);
    }

    // Resumes at the given "output" value (normalized), so the gain stands at its target, then
    // runs one block with `left` on the left and its negation on the right.
    void runAtOutput(float outputNormalized, const std::vector<float>& left) {
        plugin->suspend();
        plugin->setParameter(kOutput, outputNormalized);
        plugin->resume();
        inLeft = left;
        inRight.clear();
        for (float x : left) {
            inRight.push_back(-x);
        }
        outLeft.assign(left.size(), 9.0f);
        outRight.assign(left.size(), 9.0f);
        float* inputs[2] = {inLeft.data(), inRight.data()};
        float* outputs[2] = {outLeft.data(), outRight.data()};
        plugin->processReplacing(inputs, outputs, static_cast<int32_t>(left.size()));
    }

    void expectPasses(float outputNormalized, const std::vector<PassCase>& cases) {
        std::vector<float> left;
        for (const PassCase& c : cases) {
            left.push_back(c.input);
        }
        runAtOutput(outputNormalized, left);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            SCOPED_TRACE(cases[i].input);
            EXPECT_NEAR(outLeft[i], cases[i].expected, cases[i].tolerance);
            EXPECT_NEAR(outRight[i], -cases[i].expected, cases[i].tolerance);
            EXPECT_LE(std::fabs(outLeft[i]), 1.0f);
        }
    }

    std::vector<float> inLeft, inRight, outLeft, outRight;
};

TEST_F(GridPassthrough, UnityGainLimitsOnly) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    expectPasses(2.0f / 3.0f, {
                                  {0.5f, 0.5f, 1e-6f},
                                  {-0.25f, -0.25f, 1e-6f},
                                  {0.95f, 0.95f, 1e-6f},
                                  {1.0f, 0.98808f, 1e-5f},
                                  {2.0f, 1.0f, 0.0f},
                                  {-2.0f, -1.0f, 0.0f},
                                  {1e6f, 1.0f, 0.0f},
                                  {nan, 0.0f, 0.0f},
                                  {inf, 0.0f, 0.0f},
                                  {0.0f, 0.0f, 0.0f},
                              });
    EXPECT_EQ(plugin->parameterDisplay(kOutput), "0.0");
}

TEST_F(GridPassthrough, MinusSixDecibels) {
    expectPasses(0.5f, {
                           {0.5f, 0.25059362f, 1e-6f},
                           {1.0f, 0.50118723f, 1e-6f},
                           {2.0f, 0.98904142f, 1e-5f},
                           {-2.0f, -0.98904142f, 1e-5f},
                           {4.0f, 1.0f, 0.0f},
                       });
    EXPECT_EQ(plugin->parameterDisplay(kOutput), "-6.0");
}

TEST_F(GridPassthrough, InPlaceBuffersAndLongBlocks) {
    plugin->setParameter(kOutput, 2.0f / 3.0f);
    plugin->resume();
    std::vector<float> left(1000), right(1000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        left[i] = 0.001f * static_cast<float>(i) - 0.5f;
        right[i] = 0.25f;
    }
    const std::vector<float> original = left;
    float* channels[2] = {left.data(), right.data()};
    plugin->processReplacing(channels, channels, 1000);
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_NEAR(left[i], original[i], 1e-6f) << i;
        EXPECT_NEAR(right[i], 0.25f, 1e-6f) << i;
    }
}

} // namespace
